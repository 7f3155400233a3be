// Glass: panes read from the level text, a pane broken by a segment into
// shards that fall to its floor height and vanish there, the broken state in
// the saved game, and broken section text refused.

#include "world/Glazier.h"

#include "Tessaro3/Base/Random.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// A window 100 wide and 100 high in the plane z = 0, its floor 200 below on both sides.
std::string Pane(float x = 0.0f)
{
    // The four corners run round the rectangle from the lower left; x = 200 gives a pane from 150
    // to 250.
    const std::string l = std::to_string(x - 50.0f);
    const std::string r = std::to_string(x + 50.0f);
    return "<PANE> 0.5 0.8 0.9 1.0  0.2 0.2 0.2 16  0 2  -200 -200  300 200  2  0 0 1 0  4  " + l + " 0 0  " +
           r + " 0 0  " + r + " 100 0  " + l + " 100 0  1 3  0.5 NOTEXTURE  0 </PANE> ";
}

std::string Section(const std::vector<std::string>& panes, int32_t capacity = 64)
{
    std::string text = "<GLAZIER> " + std::to_string(capacity) + " ";
    for (const std::string& pane : panes)
        text += pane;
    return text + "</GLAZIER> ";
}

// Reads section text into one glazier. The random numbers are seeded in the constructor, so a pane
// breaks the same way on each run.
class GlazierTest : public ::testing::Test
{
protected:
    GlazierTest() { SeedRand15(11); }
    int32_t Read(std::string text)
    {
        m_Glass.CreateGeometry();
        // The reader moves a cursor through writable text, which is why Read takes its own copy of
        // the string.
        char* cursor = text.data();
        return m_Glass.Read(&cursor, 106);
    }
    CGlazier m_Glass{400};
};

TEST_F(GlazierTest, ASegmentBreaksThePaneAndItsShardsFallToTheFloorAndVanish)
{
    ASSERT_EQ(Read(Section({Pane()})), 1);
    ASSERT_EQ(m_Glass.GetPaneCount(), 1);
    CollisionResult hit;
    hit.Clear();
    // The distance starts far beyond the segment, leaving room for a nearer hit to be recorded.
    hit.distance = 1e14f;
    ASSERT_EQ(m_Glass.LineTest(FVEC3(10, 40, -100), FVEC3(10, 40, 100), &hit), 1);
    EXPECT_EQ(hit.glassPane, 0);
    // The distance is a fraction of the segment: the pane at z = 0 is 100 of the 200 units along,
    // which is 0.5.
    EXPECT_FLOAT_EQ(hit.distance, 0.5f);
    EXPECT_NEAR(hit.glassPoint.x, 10.0f, 0.001f);
    EXPECT_NE(hit.flags & 0xC800u, 0u);

    // Four fan shards and two more for each of the two splits.
    EXPECT_EQ(m_Glass.Shatter(hit.glassPane, -1, &hit.glassPoint), 8);
    EXPECT_EQ(m_Glass.CountLiveShards(), 8);
    hit.Clear();
    hit.distance = 1e14f;
    EXPECT_EQ(m_Glass.LineTest(FVEC3(10, 40, -100), FVEC3(10, 40, 100), &hit), 0)
        << "a broken pane lets shots through";
    EXPECT_EQ(m_Glass.CountShardsInBox(FVEC3(0, 50, 0), 20.0f, 200.0f), 8);

    float lowest = 0.0f;
    int32_t frames = 0;
    // The limit of 2000 frames, 40 seconds at 0.02 each, only keeps the loop from running on if a
    // shard never goes.
    for (; frames < 2000 && m_Glass.CountLiveShards() > 0; frames++)
    {
        m_Glass.Update(0.02f);
        // Slots without a shard, or with one that belongs to no pane, are passed over, so stale
        // corners can't lower the result.
        for (int32_t i = 0; i < m_Glass.GetShardCapacity(); i++)
            if (const CShard* s = m_Glass.GetShard(i); s && s->pane >= 0)
                for (const FVEC3& corner : s->worldCorners)
                    lowest = std::min(lowest, corner.y);
    }
    EXPECT_EQ(m_Glass.CountLiveShards(), 0) << "every shard comes to rest and goes";
    // Each corner below the floor is lifted back on the next update: one
    // frame's fall (at most about 20 units here) is all it ever sinks.
    EXPECT_GT(lowest, -200.0f - 25.0f);
    // Together with the check above, this holds the lowest corner between -225 and -180.
    EXPECT_LT(lowest, -200.0f + 20.0f) << "the shards reach their floor";
}

TEST_F(GlazierTest, TheSaveKeepsTheBrokenStateOfTheFirstFiftyPanes)
{
    std::vector<std::string> panes;
    for (int i = 0; i < 51; i++)
        panes.push_back(Pane(float(i) * 200.0f));
    ASSERT_EQ(Read(Section(panes)), 1);
    ASSERT_EQ(m_Glass.GetPaneCount(), 51);
    // Pane i is kept in byte 1 + i / 8 at bit i % 8. Pane 0 gives 0x01 in byte 1, pane 9 gives
    // 0x02 in byte 2 and pane 49 gives 0x02 in byte 7. Pane 50 would add 0x04 to byte 7, so its
    // absence there shows that it was left out.
    for (int i : {0, 9, 49, 50})
        m_Glass.Shatter(i, 1, nullptr);
    uint8_t block[CGlazier::SAVE_SIZE + 1] = {};
    // A guard byte behind the block, checked after the save, shows that nothing is written past
    // SAVE_SIZE.
    block[CGlazier::SAVE_SIZE] = 0xAB;
    uint8_t* cursor = block;
    m_Glass.SaveState(&cursor);
    EXPECT_EQ(cursor, block + CGlazier::SAVE_SIZE);
    EXPECT_EQ(block[0], 50);
    EXPECT_EQ(block[1], 0x01);
    EXPECT_EQ(block[2], 0x02);
    EXPECT_EQ(block[7], 0x02);
    EXPECT_EQ(block[CGlazier::SAVE_SIZE], 0xAB);

    // All panes are made whole again first, so a broken pane after the load can only come from the
    // block.
    m_Glass.ResetForReplay();
    EXPECT_EQ(m_Glass.GetPane(9)->flags & 3u, uint32_t(PANE_INTACT));
    const uint8_t* in = block;
    m_Glass.LoadState(&in);
    EXPECT_EQ(m_Glass.GetPane(9)->flags & 3u, uint32_t(PANE_BROKEN));
    EXPECT_EQ(m_Glass.GetPane(50)->flags & 3u, uint32_t(PANE_INTACT)) << "the 51st pane is not saved";
    EXPECT_EQ(m_Glass.CountLiveShards(), 0) << "a loaded broken pane has no shards";
}

TEST_F(GlazierTest, BrokenSectionsAreRefusedAndExtraPanesDropped)
{
    struct Case
    {
        const char* what;
        std::string text;
        int32_t read;
        int32_t panes;
    } cases[] = {
        {"no opening word", "<GLASS> 4 </GLAZIER>", 0, 0},
        {"no closing word", "<GLAZIER> 4 " + Pane() + "</GLASS>", 0, 1},
        {"a pane without its end", "<GLAZIER> 4 <PANE> 1 1 1 1", 0, 0},
        {"a pane of 40 vertices",
         "<GLAZIER> 4 <PANE> 1 1 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 40 </PANE> </GLAZIER>", 0, 0},
        {"more panes than room", Section({Pane(), Pane(200), Pane(400)}, 2), 1, 2},
    };
    for (Case& c : cases)
    {
        // Each case gets a glazier of its own, so that what a refused section leaves behind can't
        // reach the next one.
        CGlazier glass(10);
        char* cursor = c.text.data();
        EXPECT_EQ(glass.Read(&cursor, 106), c.read) << c.what;
        // The pane count is compared only for a section that was read; a refused one may already
        // have taken in some panes.
        if (c.read)
        {
            EXPECT_EQ(glass.GetPaneCount(), c.panes) << c.what;
        }
    }
}

TEST_F(GlazierTest, ABlastBreaksOnlyTheIntactPanesItReaches)
{
    ASSERT_EQ(Read(Section({Pane(0), Pane(1000)})), 1);
    // The blast is 300 in front of the first pane's plane and reaches 400. The second pane starts
    // at x = 950, nearly 1000 away.
    m_Glass.BreakInSphere(FVEC3(0, 50, -300), 400.0f);
    EXPECT_NE(m_Glass.GetPane(0)->flags & PANE_BROKEN, 0u);
    EXPECT_EQ(m_Glass.GetPane(1)->flags & 3u, uint32_t(PANE_INTACT));
    // A second blast at the same place finds the pane already broken, so it must add no shards.
    const int32_t shards = m_Glass.CountLiveShards();
    m_Glass.BreakInSphere(FVEC3(0, 50, -300), 400.0f);
    EXPECT_EQ(m_Glass.CountLiveShards(), shards);
}
} // namespace
