// Joint tracks: the text block reader, the connector-name table and sampling.

#include "anim/PRSAnim.h"
#include "AnimFixtures.h"
#include "Tessaro3/Base/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Key k sits at (k, 2, 3) with the identity rotation. The default tail closes PRSInfo and then
// Track; a test passes a shorter one to leave a block open.
std::string Block(const char* name, int keys, const char* tail = "}\n}\n")
{
    std::string s = std::string("Track {\nName \"") + name + "\"\nParent \"BIP01\"\nKeys " +
                    std::to_string(keys) + "\nFps 30\nPRSInfo {\n";
    for (int k = 0; k < keys; ++k)
        s += "Pos " + std::to_string(k) + " 2 3 Rot 0 0 0 Scl 1 1 1 Quat 0 0 0 1\n";
    return s + tail;
}
} // namespace

// The name in the text is lower case, but the hash must equal that of the upper-case form, so
// lookups do not depend on how a file spells it. An ordinary joint carries the used flag alone.
TEST(PRSAnim, ReadsBlockAndHashesUpperCaseName)
{
    std::string text = Block("bip01 r hand", 3);
    // The reader takes the address of a writable char pointer, so it gets a local copy of the text
    // that outlives the call.
    char* cursor = text.data();
    CPRSAnim t;
    ASSERT_EQ(t.Read(&cursor), 1);
    EXPECT_EQ(t.m_NameHash, HashString("BIP01 R HAND"));
    EXPECT_EQ(t.m_Flags, CPRSAnim::FLAG_USED);
    EXPECT_EQ(t.KeyCount(), 3);
    EXPECT_EQ(t.m_FramesPerSecond, 30);
    EXPECT_FLOAT_EQ(t.m_Keys[2].position.x, 2.0f);
    EXPECT_FLOAT_EQ(t.m_Keys[2].rotation.w, 1.0f);
}

// A connector keeps the used flag only if the table names it. One the table lacks still gets the
// connector flag, but not the used flag. With no table set, every connector tried here counts as
// used.
TEST(PRSAnim, ConnectorTracksFollowTheNameTable)
{
    // The entry with a null name ends the table. The table is a local array, so the pointer handed
    // over must be reset to null before the test returns.
    AnimConnectorName table[] = {{"BIP01 GUNR CONNECTOR", 0}, {nullptr, 0}};
    animSetConnectorNameTable(table);
    struct Case
    {
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"BIP01 GUNR CONNECTOR", CPRSAnim::FLAG_USED | CPRSAnim::FLAG_CONNECTOR},
        {"BIP01 BACK CONNECTOR", CPRSAnim::FLAG_CONNECTOR},
    };
    for (const Case& c : cases)
    {
        std::string text = Block(c.name, 1);
        char* cursor = text.data();
        CPRSAnim t;
        t.Read(&cursor);
        EXPECT_EQ(t.m_Flags, c.flags) << c.name;
    }
    animSetConnectorNameTable(nullptr);
    std::string text = Block("BIP01 BACK CONNECTOR", 1);
    char* cursor = text.data();
    CPRSAnim t;
    t.Read(&cursor);
    EXPECT_EQ(t.m_Flags, CPRSAnim::FLAG_USED | CPRSAnim::FLAG_CONNECTOR);
}

// Each block must return 0 without running past the text. The first one still has two whole keys
// before the missing brace, hence a bound of 2 on the count rather than 0. The count of 60000 fits
// 16 bits, so it is the lack of keys in the text that has to stop the reader.
TEST(PRSAnim, DamagedBlocksFail)
{
    Quiet quiet;
    const std::string cases[] = {
        Block("BIP01", 2, "}\n"), // one closing brace missing
        "Track {\nName \"BIP01\"\nParent \"X\"\nKeys 1\nFps 30\nNoInfo {\n}\n}\n",      // no PRSInfo
        "Track {\nName \"BIP01\"\nParent \"X\"\nKeys 70000\nFps 30\nPRSInfo {\n}\n}\n", // over 16 bits
        "Track {\nName \"BIP01\"\nParent \"X\"\nKeys -4\nFps 30\nPRSInfo {\n}\n}\n",
        "Track {\nName \"BIP01\"\nParent \"X\"\nKeys 60000\nFps 30\nPRSInfo {\n}\n}\n", // more than the text
                                                                                        // holds
    };
    for (const std::string& c : cases)
    {
        std::string text = c;
        char* cursor = text.data();
        CPRSAnim t;
        EXPECT_EQ(t.Read(&cursor), 0) << c;
        EXPECT_LE(t.KeyCount(), 2);
    }
}

// The key count is kept in 16 bits: a count past them keeps its low 16 bits
// and the keys in the text are read.
TEST(PRSAnim, KeyCountsBeyondSixteenBitsKeepTheKeysThere)
{
    Quiet quiet;
    struct Case
    {
        const char* count;
        int32_t result;
    } cases[] = {
        {"65539", 1}, // 0x10003: three keys, as stored
        {"70000", 0}, // 4464 keys asked, three there: kept, the block counted damaged
    };
    for (const Case& c : cases)
    {
        std::string text = Block("BIP01", 3);
        // "Keys 3" is six characters long, and only the count changes: the block still holds its
        // three keys.
        text.replace(text.find("Keys 3"), 6, std::string("Keys ") + c.count);
        char* cursor = text.data();
        CPRSAnim t;
        EXPECT_EQ(t.Read(&cursor), c.result) << c.count;
        // Stops the test on a wrong count, since key 2 is indexed next.
        ASSERT_EQ(t.KeyCount(), 3) << c.count;
        EXPECT_FLOAT_EQ(t.m_Keys[2].position.x, 2.0f);
        EXPECT_FLOAT_EQ(t.m_Keys[2].rotation.w, 1.0f);
    }
}

// Key k lies at x = k, so the sampled x shows directly which keys were blended. At frame 9.5 the
// wrap gives 9 * 0.5 + 0 * 0.5 = 4.5, and frame 13 of 10 keys is 13 - 10 = 3.
TEST(PRSAnim, SamplingWrapsWhileLoopsRemainAndHoldsAtTheEnd)
{
    CPRSAnim t = MakeTrack("BIP01", 10, FVEC3(0.0f, 0.0f, 0.0f), 1.0f);
    _MATRIX m;
    POSROTKEY key;
    struct Case
    {
        float frame;
        // Nonzero when no loops remain, so the last key is not blended towards key 0.
        int hold;
        float x;
    } cases[] = {
        {3.0f, 0, 3.0f},  // exact key
        {3.5f, 0, 3.5f},  // between keys
        {9.5f, 0, 4.5f},  // last frame blends towards key 0 (9 and 0 at 0.5)
        {9.5f, 1, 9.0f},  // no loops left: the last key holds
        {13.0f, 0, 3.0f}, // past the end wraps
        {9.0f, 1, 9.0f},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(t.Sample(c.frame, c.hold, m, &key), 1);
        EXPECT_NEAR(key.position.x, c.x, 1e-4f) << c.frame << " hold " << c.hold;
        // Row 3 of the matrix holds the translation, which must agree with the key returned beside
        // it.
        EXPECT_NEAR(m.m[3][0], c.x, 1e-4f);
    }
}

// With one key each frame has only that key to blend with, so fractions and frames far past the
// end give the same pose. A track without keys returns 0, and its outputs are not looked at.
TEST(PRSAnim, OneKeyYieldsItEverywhereAndNoKeysSampleNothing)
{
    CPRSAnim one = MakeTrack("BIP01", 1, FVEC3(4.0f, 5.0f, 6.0f), 0.0f);
    _MATRIX m;
    POSROTKEY key;
    for (float f : {0.0f, 0.7f, 5.0f, 123.25f})
    {
        ASSERT_EQ(one.Sample(f, 0, m, &key), 1);
        EXPECT_FLOAT_EQ(key.position.y, 5.0f);
    }
    CPRSAnim none;
    EXPECT_EQ(none.Sample(2.0f, 0, m, &key), 0);
}
