// The scene list's purge and the section readers of the ".pi2" text formats.

#include "render/mesh/SceneList.h"
#include "render/mesh/Pi2Sections.h"
#include "render/mesh/Scene.h"
#include "render/mesh/TriObject.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Checks ownership in the scene list and word matching in the section readers. The first test
// fills a list with scenes whose objects hold several allocated blocks, then relies on one purge
// to free them. The other two run the readers over short strings through a cursor that the calls
// move, so the cursor is set anew before each independent check.
TEST(SceneListTest, PurgeDeletesEveryScene)
{
    CSceneList list(nullptr);
    list.Purge(); // an empty list: nothing happens
    EXPECT_EQ(list.GetSceneCount(), 0);
    for (int i = 0; i < 3; ++i)
    {
        CScene* scene = list.AddScene();
        ASSERT_NE(scene, nullptr);
        // Nothing here deletes the object: once AddObject takes it, freeing it and its three
        // allocations falls to the list's purge.
        CTriObject* object = new CTriObject;
        ASSERT_EQ(object->AllocateFaces(4, 20), 1);
        ASSERT_EQ(object->AllocateMatrices(2), 1);
        ASSERT_EQ(object->AllocatePhysique(5, 3), 1);
        ASSERT_EQ(scene->AddObject(object), 1);
    }
    EXPECT_EQ(list.GetSceneCount(), 3);
    list.Purge(); // the sanitizer and the tracker see every block freed
    EXPECT_EQ(list.GetSceneCount(), 0);
    // This object belongs to no scene, so its destructor still runs after CleanUp has emptied it.
    CTriObject object;
    ASSERT_EQ(object.AllocatePhysique(2, 2), 1);
    object.CleanUp();
    EXPECT_EQ(object.GetPhysiqueCount(), 0);
    EXPECT_EQ(object.GetFaceCount(), 0);
}

TEST(Pi2SectionsTest, SectionsOpenAndCloseOnWholeWords)
{
    struct Case
    {
        const char* text;
        const char* expected; // for pi2ExpectSection
        int32_t opens;
        int32_t expects;
    };
    // Opening accepts any name before a separate brace, expecting also compares the name:
    // "anything", newline, tab, brace gives 1 and 0.
    const Case cases[] = {
        {"Track {", "Track", 1, 1}, {"anything\n\t{", "Track", 1, 0},
        {"track {", "Track", 1, 0}, // letter case differs
        {"Track{", "Track", 0, 0},  // one word
        {"Track", "Track", 0, 0},   // no brace
        {"", "Track", 0, 0},        {"Track } ", "Track", 0, 0},
    };
    for (const Case& c : cases)
    {
        const char* cursor = c.text;
        char name[256];
        EXPECT_EQ(pi2OpenSection(&cursor, name), c.opens) << c.text;
        // Opening may have moved the cursor, so both readers start from the same text.
        cursor = c.text;
        EXPECT_EQ(pi2ExpectSection(&cursor, c.expected), c.expects) << c.text;
    }
    const char* cursor = "Keys { 1 2 }";
    char name[256];
    ASSERT_EQ(pi2OpenSection(&cursor, name), 1);
    EXPECT_STREQ(name, "Keys");
    EXPECT_EQ(std::strstr(cursor, "{"), nullptr); // left after the brace
    EXPECT_NE(std::strstr(cursor, "1 2 }"), nullptr);
    // With a null expected name, the brace alone opens the section.
    cursor = "{ 5";
    EXPECT_EQ(pi2ExpectSection(&cursor, nullptr), 1);
}

TEST(Pi2SectionsTest, OnlyAWholeClosingBraceClosesAndAnythingElseIsReported)
{
    // The first word is the file id that the error message prints in hex.
    const uint32_t owner[2] = {0xBEEF, 7};
    const char* cursor = "  }  next";
    EXPECT_EQ(pi2CloseSection(owner, &cursor), 1);
    LogCapture log;
    cursor = "}x";
    EXPECT_EQ(pi2CloseSection(owner, &cursor), 0);
    EXPECT_TRUE(log.Contains("Error reading end section in PI2 file 0xBEEF")) << log.Text();
    cursor = "";
    EXPECT_EQ(pi2CloseSection(owner, &cursor), 0);
}
} // namespace
