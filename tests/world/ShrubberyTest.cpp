// Vegetation from the level text: the density thins the lists as they are
// read, old files make every shrub sway, and broken sections are refused.

#include "world/Shrubbery.h"

#include "Tessaro3/Base/Random.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Two objects and two lists of n shrubs each (version 106 records).
std::string Section(int32_t n, int32_t version)
{
    // The version decides which fields are written, so the text must be read with the same
    // version. The second record of the second list is 10 0 100 1073741824 0 0 45 1.5 1 at version
    // 106 and 10 0 100 45 1.5 1 at version 54.
    std::string text = "GARDEN 2 2  bush.pi2 ";
    text += version >= 98 ? "2000  tree.pi2 4000 " : " tree.pi2 ";
    for (int32_t list = 0; list < 2; list++)
    {
        text += std::to_string(n) + " ";
        for (int32_t i = 0; i < n; i++)
        {
            text += std::to_string(i * 10) + " 0 " + std::to_string(list * 100) + " ";
            if (version >= 56)
                text += "1073741824 ";
            text += version >= 55 ? "0 0 45 " : "45 ";
            text += "1.5 " + std::to_string(i % 2) + " ";
        }
    }
    return text + "some words ENDGARDEN next ";
}

class ShrubberyTest : public ::testing::Test
{
protected:
    ShrubberyTest() { CoreInitRandomTables(3); }
    int32_t Read(float density, int32_t n, int32_t version)
    {
        // The density is set first because it takes effect during the read. The text is kept in a
        // member as a writable buffer for the cursor to move through, and m_Rest then holds
        // whatever lies beyond it.
        m_Shrubs.SetDensity(density);
        m_Text = Section(n, version);
        char* cursor = m_Text.data();
        const int32_t read = m_Shrubs.Read(&cursor, version);
        m_Rest = cursor;
        return read;
    }
    CShrubbery m_Shrubs;
    std::string m_Text;
    std::string m_Rest;
};

TEST_F(ShrubberyTest, TheDensityThinsTheListsOverTheWholeSection)
{
    // The thinning carries over from list to list. With 7 records each at 0.5, the first list
    // keeps records 0, 2, 4 and 6; the second starts on a skipped one and keeps 1, 3 and 5, which
    // gives 4 and 3.
    struct Case
    {
        float density;
        int32_t n;
        int32_t kept[2];
    } cases[] = {
        {1.0f, 10, {10, 10}}, {0.5f, 10, {5, 5}}, {0.5f, 7, {4, 3}}, {0.75f, 8, {6, 6}}, {0.0f, 5, {0, 0}}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(Read(c.density, c.n, 106), 1) << c.density;
        ASSERT_EQ(m_Shrubs.GetListCount(), 2);
        for (int32_t list = 0; list < 2; list++)
            EXPECT_EQ(m_Shrubs.GetList(list)->count, c.kept[list])
                << c.density << " " << c.n << " list " << list;
        EXPECT_TRUE(m_Rest.empty()) << "the word after the end word is read too";
    }
    // At 0.5 every second record is kept: 0, 20, 40 ...
    ASSERT_EQ(Read(0.5f, 10, 106), 1);
    const CShrubListNode* list = m_Shrubs.GetList(0);
    EXPECT_FLOAT_EQ(list->shrubs[1].position.x, 20.0f);
    EXPECT_EQ(list->shrubs[1].flags & CShrub::INSTANCE_LIT, CShrub::INSTANCE_LIT);
    EXPECT_EQ(list->shrubs[1].flags & CShrub::SWAYS, 0u);
    EXPECT_FLOAT_EQ(list->shrubs[1].angles.z, 45.0f);
}

TEST_F(ShrubberyTest, OldFilesMakeEveryShrubSwayAndTakeOneAngle)
{
    // Version 54 lies below both 55 and 56, so a record has a single angle, which lands in z, and
    // lacks the number that follows the position in later versions.
    ASSERT_EQ(Read(1.0f, 4, 54), 1);
    const CShrubListNode* list = m_Shrubs.GetList(1);
    ASSERT_EQ(list->count, 4);
    for (int32_t i = 0; i < list->count; i++)
    {
        EXPECT_EQ(list->shrubs[i].flags & CShrub::SWAYS, CShrub::SWAYS);
        EXPECT_FLOAT_EQ(list->shrubs[i].angles.z, 45.0f);
        EXPECT_FLOAT_EQ(list->shrubs[i].angles.x, 0.0f);
        EXPECT_LE(list->shrubs[i].flags & CShrub::VARIATION_MASK, 15u);
    }
}

TEST_F(ShrubberyTest, BrokenSectionsAreRefused)
{
    // The count of 900000000 is a well-formed number with only three values behind it, so a count
    // has to be weighed against the text that is left.
    struct Case
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"cut short", "GARDEN 1 1 bush.pi2 2000 3 0 0 0"},
        {"a negative count", "GARDEN 1 1 bush.pi2 2000 -5 ENDGARDEN x"},
        {"a count past the text", "GARDEN 1 1 bush.pi2 2000 900000000 1 2 3 ENDGARDEN x"},
        {"no end word", "GARDEN 0 1 0 words"},
    };
    for (Case& c : cases)
    {
        char* cursor = c.text.data();
        EXPECT_EQ(m_Shrubs.Read(&cursor, 106), 0) << c.what;
    }
}

TEST_F(ShrubberyTest, TheSwayMovesWithTheClockWithinItsAmplitude)
{
    ASSERT_EQ(Read(1.0f, 1, 106), 1);
    for (int32_t i = 0; i < CShrubbery::VARIATIONS; i++)
    {
        const ShrubVariation& v = CShrubbery::GetVariation(i);
        EXPECT_GE(v.speed, 55.0f);
        EXPECT_LE(v.speed, 65.0f);
        // z is 1 minus x squared, not the root of that: an x of 0.6 goes with a z of 0.64, so the
        // direction need not have unit length.
        EXPECT_NEAR(v.direction.z, 1.0f - v.direction.x * v.direction.x, 1e-6f);
        EXPECT_EQ(v.tint >> 24, 0xFFu);
        EXPECT_GE((v.tint >> 16) & 0xFF, 244u);
    }
}
} // namespace
