/*
 * Covers the marker graph kept by CMarkerManager: its limited links, the flood that assigns
 * groups, the gradual decay of weights, the tie to quad tree leaves and the reading of its text
 * section. Most tests build a small manager by hand and add links directly. The leaf test instead
 * builds the global routing data from a test world and must remove it again at the end. Links are
 * directed, and both grouping and isolation follow from that.
 */
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "support/LogCapture.h"
#include "support/world/RoutingGridWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(MarkerManagerLinks, LinksAreRefusedWhenFullRepeatedOrOutOfRange)
{
    // Eight markers, so valid indexes are 0 to 7.
    CMarkerManager markers(8);
    for (uint32_t t = 1; t <= 5; t++)
        EXPECT_EQ(markers.AddLink(0, t), 1);
    EXPECT_EQ(markers.AddLink(0, 6), 0) << "a sixth link";
    EXPECT_EQ(markers.AddLink(1, 1), 0) << "to itself";
    EXPECT_EQ(markers.AddLink(1, 8), 0) << "past the markers";
    EXPECT_EQ(markers.AddLink(1, 0xFFFF), 0);
    EXPECT_EQ(markers.AddLink(9, 1), 0) << "from past the markers";
    EXPECT_EQ(markers.AddLink(1, 2), 1);
    EXPECT_EQ(markers.AddLink(1, 2), 0) << "again";
    // The second argument is the target, not the slot: target 3 sits in slot 2.
    EXPECT_EQ(markers.RemoveLink(0, 3), 1);
    EXPECT_EQ(markers.RemoveLink(0, 3), 0);
    EXPECT_EQ(markers.AddLink(0, 6), 1) << "into the freed slot";
    // Removal leaves a hole and the other links keep their slots; the new link fills the hole.
    EXPECT_EQ(markers.GetLink(0, 2), 6);
    EXPECT_EQ(markers.RemoveMarker(8), nullptr);
}

TEST(MarkerManagerGroups, IsolatedMarkersGetGroupsOfTheirOwn)
{
    CMarkerManager markers(5);
    markers.AddLink(0, 1);
    markers.AddLink(1, 2);
    markers.AddLink(3, 4);
    ASSERT_EQ(markers.Validate(), 1);
    // Groups follow outgoing links, giving {0, 1, 2} and {3, 4}. Marker 2 joins the group that
    // reached it although it is flagged isolated for having no link of its own.
    markers.AssignGroups();
    EXPECT_EQ(markers.GetMarker(0).group, markers.GetMarker(2).group);
    EXPECT_NE(markers.GetMarker(0).group, markers.GetMarker(3).group);
    EXPECT_EQ(markers.GetGroupCount(), 2u);
    EXPECT_EQ(markers.GetMarker(2).flags & MARKER_ISOLATED, MARKER_ISOLATED) << "marker 2 links to nothing";
    EXPECT_EQ(markers.GetLink(1, 0), 2) << "one-way links between markers of no leaf stay one-way";
}

TEST(MarkerManagerGroups, AMarkerChainOfTheWholeIndexRangeFloodsWithoutRecursion)
{
    CMarkerManager markers(60000);
    for (uint32_t i = 0; i + 1 < 60000; i++)
        markers.AddLink(i + 1, i);
    markers.AssignGroups();
    // Marker 0 leads nowhere and forms a group; marker 1 leads only to 0, which is already taken,
    // and so on up the range.
    EXPECT_EQ(markers.GetGroupCount(), 60000u)
        << "links run backwards: each flood reaches nothing new but itself";
    CMarkerManager chain(60000);
    for (uint32_t i = 0; i + 1 < 60000; i++)
        chain.AddLink(i, i + 1);
    chain.AssignGroups();
    // Linked forwards, the flood from marker 0 reaches all the others in one go. At one call per
    // marker, recursion would go 60000 deep.
    EXPECT_EQ(chain.GetGroupCount(), 1u);
    EXPECT_EQ(chain.GetMarker(59999).group, 1);
}

TEST(MarkerManagerDecay, WeightsReturnToRestFiftyMarkersAFrame)
{
    RoutingTestClock clock;
    // The second value is the frame time, which scales the decay.
    clock.Set(1000, 0.05f);
    CMarkerManager markers(100);
    for (uint32_t i = 0; i < 100; i++)
        markers.AddWeight(i, 0.25f);
    int32_t changed = 0;
    static int32_t* s_changed = nullptr;
    // The callback captures nothing and reaches the counter through a static pointer. That pointer
    // refers to a local, so it is good only while this test runs.
    s_changed = &changed;
    markers.SetChangedCallback([] { ++*s_changed; });
    markers.MarkDirty();
    // Set to a non-zero value to show that each decay pass restarts this per-frame counter.
    markers.m_LineTestsThisFrame = 3;
    markers.DecayWeights();
    EXPECT_EQ(markers.GetMarker(0).weight, 1.0f) << "1.25 less 5 x 0.05";
    EXPECT_EQ(markers.GetMarker(49).weight, 1.0f);
    EXPECT_EQ(markers.GetMarker(50).weight, 1.25f) << "visited on the next frame";
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(markers.m_LineTestsThisFrame, 0u);
    // The second pass continues at marker 50 and finishes the remaining fifty. Nothing was marked
    // dirty in between, so the callback stays silent.
    markers.DecayWeights();
    EXPECT_EQ(markers.GetMarker(99).weight, 1.0f);
    EXPECT_EQ(changed, 1) << "reported once";
}

TEST(MarkerManagerGround, RemovingALeafMarkerBlocksItsLeaf)
{
    LogCapture log;
    RoutingGridWorld world(4, 120.0f);
    world.Set(0, 0, RoutingGridWorld::BLOCKED);
    constructRoutingData(world);
    // 50 above the 120 that the world was built with.
    EXPECT_EQ(TheMarkerManager->GetMarker(0).position.y, 170.0f);
    const FVEC3 point = RoutingGridWorld::Centre(2, 2);
    const uint16_t marker = CQuadTree::FindLeafAt(point)->m_Marker;
    // Confirms that the point is routable beforehand, so the 0 further down can only come from the
    // removal.
    ASSERT_EQ(CQuadTree::IsRoutable(point), 1);
    TheMarkerManager->RemoveMarker(marker);
    EXPECT_EQ(CQuadTree::IsRoutable(point), 0);
    // The marker's record stays readable after removal and is merely flagged.
    EXPECT_EQ(TheMarkerManager->GetMarker(marker).flags & MARKER_ISOLATED, MARKER_ISOLATED);
    // Must come after the last use of TheMarkerManager.
    RemoveRoutingData();
}

struct MarkerText
{
    const char* name;
    int32_t version;
    const char* text;
    int32_t result;
    // Text expected at the cursor after a successful read; null where reading fails and the cursor
    // is not checked.
    const char* rest;
};

// In version 50 a flags value and five groups of three numbers follow the position, one group per
// link slot, such as 5 1.5 0. Version 20 has just five link numbers. With flag 0x80 (128) a second
// name follows, and B would be taken for a keyword if it were not read.
const MarkerText MARKER_TEXTS[] = {
    {"an empty section", 50, "ENDMARKERS NEXT", 1, "NEXT"},
    {"a version 43 marker with weights", 50,
     "NEWENVMARKER 0 1 2 3 0 5 1.5 0 -1 1 0 -1 1 0 -1 1 0 -1 1 0 Name ENDMARKERS NEXT", 1, "NEXT"},
    {"a second name behind flag 0x80", 50,
     "NEWENVMARKER 0 1 2 3 128 -1 1 0 -1 1 0 -1 1 0 -1 1 0 -1 1 0 A B NEWENVMARKER 1 4 5 6 0 0 1 0 -1 1 0 -1 "
     "1 0 -1 "
     "1 0 -1 1 0 C ENDMARKERS NEXT",
     1, "NEXT"},
    {"an old marker without flags or weights", 20, "NEWENVMARKER 0 1 2 3 -1 -1 -1 -1 -1 N ENDMARKERS", 1, ""},
    {"a wrong keyword", 50, "NEWENVMARKER 0 1 2 3 0 -1 1 0 -1 1 0 -1 1 0 -1 1 0 -1 1 0 N ENDWAYPTS", 0,
     nullptr},
    {"a text that ends first", 50, "NEWENVMARKER 0 1 2 3 0 -1 1 0", 0, nullptr},
    {"nothing at all", 50, "", 0, nullptr},
};

TEST(MarkerManagerText, TheSectionIsReadToItsEndOrRefused)
{
    LogCapture log;
    for (const MarkerText& c : MARKER_TEXTS)
    {
        // Reading needs a writable buffer, so the constant text is copied first.
        std::string text = c.text;
        char* cursor = text.data();
        EXPECT_EQ(CMarkerManager::ReadText(&cursor, c.version), c.result) << c.name;
        if (c.rest)
        {
            EXPECT_STREQ(cursor, c.rest) << c.name;
        }
    }
}
} // namespace
