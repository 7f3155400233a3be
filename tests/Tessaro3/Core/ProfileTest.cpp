/*
 * Exercises the profiler's entry tree, the hop that walks it and the global root. Before each
 * fixture test a tree of seven entries is linked by hand under a manual clock, so that links,
 * counters and stamps can be compared with exact values. The last test works on process-wide state
 * instead, the global root and the frame counter, and returns the hop it is given.
 */
#include "Tessaro3/Core/Profile.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/time/PlatformTime.h"

#include <gtest/gtest.h>

namespace
{
CProfEntry* AddChild(CProfEntry* parent, const char* name)
{
    CProfEntry* entry =
        TrackedNew<CProfEntry>("ProfileTest::AddChild", MEMCAT_DEFAULT, name, parent).release();
    // New children go to the end of the parent's list.
    CProfEntry** link = &parent->m_FirstChild;
    // link is the slot to fill, first the parent's m_FirstChild and then each m_NextSibling, so an
    // empty list needs no case of its own.
    while (*link)
        link = &(*link)->m_NextSibling;
    *link = entry;
    return entry;
}

// root -> a (a1, a2), b, c (c1)
class ProfileTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A clock that moves when told to makes the stamp taken by Reset predictable.
        PlatformTimeUseManualCounter(1000000, 1000);
        root = TrackedNew<CProfEntry>("ProfileTest::SetUp", MEMCAT_DEFAULT, "root", nullptr).release();
        a = AddChild(root, "a");
        a1 = AddChild(a, "a1");
        a2 = AddChild(a, "a2");
        b = AddChild(root, "b");
        c = AddChild(root, "c");
        c1 = AddChild(c, "c1");
    }
    void TearDown() override
    {
        TrackedDelete("ProfileTest::TearDown", root); // takes the whole tree with it
        // The clock is process-wide, so it must go back for the tests that run afterwards.
        PlatformTimeUseRealCounter();
    }

    CProfEntry *root, *a, *a1, *a2, *b, *c, *c1;
};
} // namespace

TEST_F(ProfileTree, ResetOnTheRootClearsAndStampsEveryEntry)
{
    CProfEntry* all[] = {root, a, a1, a2, b, c, c1};
    for (CProfEntry* entry : all)
    {
        entry->m_Counters[3] = 5;
        entry->m_FrameValues[1] = 6;
        entry->m_Totals[2] = 7;
    }
    // A value not used in SetUp, so finding it in m_StartStamp shows that Reset took the stamp.
    PlatformTimeSetCounter(424242);
    root->Reset();
    for (CProfEntry* entry : all)
    {
        EXPECT_EQ(entry->m_Counters[3], 0u) << entry->m_Name;
        EXPECT_EQ(entry->m_FrameValues[1], 0u) << entry->m_Name;
        EXPECT_EQ(entry->m_Totals[2], 7u) << entry->m_Name; // kept: cleared only when made
        EXPECT_EQ(entry->m_StartStamp, 424242u) << entry->m_Name;
    }
}

TEST_F(ProfileTree, ResetOfAnEntryAlsoResetsTheSiblingsAfterItButNotBefore)
{
    a->m_Counters[0] = 1;
    c->m_Counters[0] = 1;
    b->Reset();
    EXPECT_EQ(a->m_Counters[0], 1u);
    EXPECT_EQ(c->m_Counters[0], 0u);
}

TEST_F(ProfileTree, HopWalksOneLevelAndEntersChildren)
{
    CProfHop hop;
    hop.Begin(root);
    EXPECT_EQ(hop.m_Parent, root);
    ASSERT_FALSE(hop.IsDone());
    EXPECT_TRUE(hop.HasNext());
    // Next returns the entry the hop stands on and then moves on, so after a and b the hop stands
    // on c.
    EXPECT_EQ(hop.Next(), a);
    EXPECT_EQ(hop.Next(), b);
    EXPECT_FALSE(hop.HasNext()); // c is last
    hop.Enter();
    EXPECT_EQ(hop.m_Parent, c);
    EXPECT_EQ(hop.Next(), c1);
    EXPECT_TRUE(hop.IsDone());
    EXPECT_EQ(hop.Next(), nullptr);
}

TEST_F(ProfileTree, EnterOnALeafOrAtTheEndStaysPut)
{
    CProfHop hop;
    hop.Begin(root);
    hop.Next(); // current: b, which has no children
    hop.Enter();
    EXPECT_EQ(hop.m_Parent, root);
    EXPECT_EQ(hop.m_Current, b);
    // These two steps pass b and then c, leaving no current entry for Enter to go into.
    hop.Next();
    hop.Next();
    hop.Enter();
    EXPECT_TRUE(hop.IsDone());
    EXPECT_EQ(hop.m_Parent, root);
}

TEST_F(ProfileTree, HopOnAnEntryWithoutChildrenIsDoneAtOnce)
{
    CProfHop hop;
    hop.Begin(b);
    EXPECT_TRUE(hop.IsDone());
    EXPECT_FALSE(hop.HasNext());
}

TEST(ProfileRoot, GlobalRootFrameCounterAndHops)
{
    EXPECT_STREQ(g_ProfileRoot.m_Name, "TOP_OF_TREE");
    EXPECT_EQ(g_ProfileRoot.m_Parent, nullptr);
    CountProfiledFrame();
    CountProfiledFrame();
    // Tests that ran earlier may have counted frames too, so two is a lower bound until
    // ProfileReset.
    EXPECT_GE(g_ProfileFrameCounter, 2u);
    ProfileReset();
    EXPECT_EQ(g_ProfileFrameCounter, 0u);

    CProfHop* hop = CProfManager::GetHop();
    ASSERT_NE(hop, nullptr);
    EXPECT_EQ(hop->m_Parent, &g_ProfileRoot);
    EXPECT_TRUE(hop->IsDone()); // the game makes only the root
    CProfManager::ReleaseHop(hop);
    CProfManager::ReleaseHop(nullptr);
}
