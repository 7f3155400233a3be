// The route builder's joins of a level's own markers to the routing squares:
// along clear lines as wide as a soldier, never through a wall, with the
// fallbacks where a marker sees no square.

#include "tools/common/MarkerLinks.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Walls as segments in the ground plane.
struct Wall
{
    float x0, z0, x1, z1;
};

float Cross(float ax, float az, float bx, float bz)
{
    return ax * bz - az * bx;
}

bool Crosses(const Wall& w, const FVEC3& a, const FVEC3& b)
{
    const float d1 = Cross(w.x1 - w.x0, w.z1 - w.z0, a.x - w.x0, a.z - w.z0);
    const float d2 = Cross(w.x1 - w.x0, w.z1 - w.z0, b.x - w.x0, b.z - w.z0);
    const float d3 = Cross(b.x - a.x, b.z - a.z, w.x0 - a.x, w.z0 - a.z);
    const float d4 = Cross(b.x - a.x, b.z - a.z, w.x1 - a.x, w.z1 - a.z);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// A graph whose first `own` markers are the level's own and the rest squares
// (leaf markers at the given points, 50 above the ground as the build drops
// them), with the walls the sight lines meet.
class MarkerJoins : public ::testing::Test
{
protected:
    void Make(const std::vector<FVEC3>& ownAt, const std::vector<FVEC3>& squares)
    {
        ownCount = uint32_t(ownAt.size());
        markers = TrackedNew<CMarkerManager>("MarkerJoins", MEMCAT_DEFAULT, uint32_t(ownAt.size() + squares.size()));
        for (uint32_t i = 0; i < ownCount; ++i)
        {
            markers->SetMarkerPosition(i, ownAt[i]);
            own.push_back(OwnMarker{i, "Own" + std::to_string(i), {}});
        }
        for (size_t i = 0; i < squares.size(); ++i)
        {
            RouteMarkerRecord& square = markers->SetMarkerPosition(ownCount + uint32_t(i), squares[i]);
            square.position.y = 50.0f;
            square.flags = MARKER_LEAF;
        }
    }
    std::vector<MarkerJoinResult> Join()
    {
        for (const OwnMarker& marker : own)
            for (uint32_t link : marker.links)
                markers->AddLink(marker.index, link);
        const ClearLineTest clear = [this](const FVEC3& a, const FVEC3& b)
        {
            ++lineTests;
            return std::none_of(walls.begin(), walls.end(), [&](const Wall& w) { return Crosses(w, a, b); });
        };
        return JoinOwnMarkers(*markers, ownCount, own, clear);
    }
    bool Links(uint32_t a, uint32_t b) const
    {
        const RouteMarkerRecord& m = markers->GetMarker(a);
        return std::find(std::begin(m.links), std::end(m.links), b) != std::end(m.links);
    }

    TrackedPtr<CMarkerManager> markers;
    uint32_t ownCount = 0;
    std::vector<OwnMarker> own;
    std::vector<Wall> walls;
    int32_t lineTests = 0;
};
} // namespace

// A wall between a marker and its nearest square: the marker is joined both
// ways with the nearest square it sees, not through the wall.
TEST_F(MarkerJoins, AWallBetweenAMarkerAndItsNearestSquareJoinsItToTheNearestItSees)
{
    // Own marker 0 at (0, 0); square 1 behind the wall at z 100, square 2
    // farther off on the marker's own side.
    Make({FVEC3(0, 0, 0)}, {FVEC3(0, 0, 200), FVEC3(400, 0, -100)});
    walls = {{-1000, 100, 1000, 100}};
    const std::vector<MarkerJoinResult> joined = Join();
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].join, MarkerJoin::CLEAR);
    EXPECT_EQ(joined[0].square, 2u);
    EXPECT_TRUE(Links(0, 2) && Links(2, 0));
    EXPECT_FALSE(Links(0, 1) || Links(1, 0));
}

// The join is as wide as a soldier: a gap his middle passes but his sides do
// not is no way to a square; a marker that sees only through such gaps is
// joined along the narrow line and reported, and with no line at all to
// nothing.
TEST_F(MarkerJoins, AGapNarrowerThanASoldierIsNoClearWay)
{
    struct Case
    {
        const char* what;
        float gap;          // the wall's opening on the line, across
        bool otherSquare;   // a square farther off in the open
        MarkerJoin join;
        uint32_t square;
    } cases[] = {
        {"a doorway a soldier passes", 100.0f, true, MarkerJoin::CLEAR, 1},
        {"a slit, another square in the open", 20.0f, true, MarkerJoin::CLEAR, 2},
        {"a slit, no other square", 20.0f, false, MarkerJoin::NARROW, 1},
        {"no opening", 0.0f, false, MarkerJoin::NONE, 0xFFFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        own.clear();
        std::vector<FVEC3> squares = {FVEC3(0, 0, 300)};
        if (c.otherSquare)
            squares.push_back(FVEC3(-500, 0, -300));
        Make({FVEC3(0, 0, 0)}, squares);
        walls = {{-1000, 100, -c.gap / 2, 100}, {c.gap / 2, 100, 1000, 100}};
        if (c.gap == 0.0f)
            walls = {{-1000, 100, 1000, 100}};
        const std::vector<MarkerJoinResult> joined = Join();
        EXPECT_EQ(joined[0].join, c.join);
        EXPECT_EQ(joined[0].square, c.square);
        if (c.square != 0xFFFF)
            EXPECT_TRUE(Links(0, c.square) && Links(c.square, 0));
        else
            EXPECT_EQ(markers->GetMarker(0).links[0], 0xFFFF);
    }
}

// A marker in a room without squares whose own links lead to a joined marker
// stays off the grid: routes come to it through its links, not through the
// room's wall. Its links count either way round, as a level writes them once.
TEST_F(MarkerJoins, AMarkerThatSeesNoSquareIsReachedThroughItsLinks)
{
    // Own 0 before the room's wall (z 50) sees square 3; own 1 and 2 are in
    // the room behind it.
    Make({FVEC3(0, 0, -100), FVEC3(0, 0, 100), FVEC3(0, 0, 400)}, {FVEC3(0, 0, -400)});
    walls = {{-1000, 50, 1000, 50}};
    own[0].links = {1};
    own[2].links = {1};
    const std::vector<MarkerJoinResult> joined = Join();
    EXPECT_EQ(joined[0].join, MarkerJoin::CLEAR);
    EXPECT_EQ(joined[0].square, 3u);
    EXPECT_EQ(joined[1].join, MarkerJoin::THROUGH);
    EXPECT_EQ(joined[2].join, MarkerJoin::THROUGH);
    EXPECT_FALSE(Links(3, 1) || Links(3, 2));
    EXPECT_TRUE(Links(2, 1));
}

// A square whose five links are taken is passed over (its way back would be
// lost), and squares beyond the join's reach are never tried.
TEST_F(MarkerJoins, FullSquaresAndFarSquaresAreNotJoined)
{
    Make({FVEC3(0, 0, 0)}, {FVEC3(100, 0, 0), FVEC3(-300, 0, 0), FVEC3(MARKER_JOIN_REACH + 100, 0, 0),
                            FVEC3(0, 0, 1000), FVEC3(0, 0, -1000), FVEC3(1000, 0, 1000), FVEC3(-1000, 0, 1000),
                            FVEC3(1000, 0, -1000)});
    for (uint32_t i = 4; i <= 8; ++i)
        markers->AddLink(1, i);
    const std::vector<MarkerJoinResult> joined = Join();
    EXPECT_EQ(joined[0].join, MarkerJoin::CLEAR);
    EXPECT_EQ(joined[0].square, 2u);
    EXPECT_FALSE(Links(1, 0));

    // Only a square beyond reach: never looked at, nothing joined.
    own.clear();
    Make({FVEC3(0, 0, 0)}, {FVEC3(MARKER_JOIN_REACH + 100, 0, 0)});
    lineTests = 0;
    EXPECT_EQ(Join()[0].join, MarkerJoin::NONE);
    EXPECT_EQ(lineTests, 0);
}

// The two ends of a way through a wall (a gate) join the ground each on its
// own side: the south end does not take the square beyond the gate that it
// sees through the opening, though that is its nearest, but the one on its
// side round the crates stacked before it.
TEST_F(MarkerJoins, TheEndsOfAWayThroughJoinTheGroundEachOnItsOwnSide)
{
    // Gate wall at z 2000 with an opening at |x| < 100; own 0 south of it,
    // own 1 north; crates across x -350..350 at z 1600.
    Make({FVEC3(0, 0, 1850), FVEC3(0, 0, 2300)},
         {FVEC3(375, 0, 2375), FVEC3(-125, 0, 1375), FVEC3(625, 0, 1625)});
    walls = {{-1000, 2000, -100, 2000}, {100, 2000, 1000, 2000}, {-350, 1600, 350, 1600}};
    own[0].links = {1};
    own[1].links = {0};
    const std::vector<MarkerJoinResult> joined = Join();
    EXPECT_EQ(joined[0].join, MarkerJoin::CLEAR);
    EXPECT_EQ(joined[0].square, 4u);
    EXPECT_EQ(joined[1].join, MarkerJoin::CLEAR);
    EXPECT_EQ(joined[1].square, 2u);
    EXPECT_FALSE(Links(0, 2) || Links(0, 3));
}
