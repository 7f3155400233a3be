/*
 * Feeds waypoint sections of level text to a manager and checks the records, counts and capacities
 * that result. The later tests use those records as a chain, following next links, random branches
 * and a spline patrol. Reading comes first, since the chain tests work on what the text has filled
 * in. The random and spline tests also depend on shared state, the Rand15 seed and the test clock,
 * which they set before measuring.
 */
#include "routing/WaypointManager.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "support/LogCapture.h"
#include "support/world/RoutingGridWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class Waypoints : public ::testing::Test
{
protected:
    int32_t Read(const std::string& section, int32_t version, int32_t append = 0)
    {
        // Read moves a cursor through writable text, so the section is copied into a member first.
        text = section;
        char* cursor = text.data();
        const int32_t result = waypoints.Read(&cursor, version, append);
        // What the cursor has not consumed, kept to show where the reader stopped.
        rest = cursor;
        return result;
    }

    LogCapture log;
    RoutingTestClock clock;
    CWaypointManager waypoints;
    std::string text;
    std::string rest;
};

// index, dropped value, name, position, facing, wait, next, two values, percent, dropped value.
const char* IN_ORDER = "10\n"
                       "NEWENVWAYPT 0 0 WP0 100 0 100 0 0 1 500 1 3 4 0 0\n"
                       "NEWENVWAYPT 1 0 WP1 200 0 100 1 0 0 0 2 7 7 0 0\n"
                       "NEWENVWAYPT 2 0 WP2 300 0 100 0 0 0 250 -1 7 7 0 0\n"
                       "ENDWAYPTS after";

TEST_F(Waypoints, TheLevelTextFillsTheWaypoints)
{
    ASSERT_EQ(Read(IN_ORDER, 106), 1);
    EXPECT_EQ(rest, "after");
    EXPECT_EQ(waypoints.GetCount(), 3);
    EXPECT_EQ(waypoints.GetCapacity(), 10);
    // Ids are hashes of the name without regard to case, so wp1 finds WP1.
    const int32_t index = waypoints.FindIndexByID(HashStringNoCase("wp1"));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(waypoints.GetPosition(1).x, 200.0f);
    EXPECT_EQ(waypoints.GetFacing(1).x, 1.0f);
    EXPECT_EQ(waypoints.GetWait(0), 500);
    EXPECT_EQ(waypoints.GetWaypoint(0)->valueA, 3);
    EXPECT_EQ(waypoints.GetWaypoint(0)->valueB, 4);
    EXPECT_EQ(waypoints.GetNext(0), 1);
    EXPECT_EQ(waypoints.GetNext(2), -1);
    EXPECT_EQ(waypoints.FindIndexByID(12345), -1);
    EXPECT_EQ(waypoints.GetWaypoint(-1), nullptr);
    // The bound is the count of 3, not the capacity of 10.
    EXPECT_EQ(waypoints.GetWaypoint(3), nullptr);
}

// Mend: every waypoint's fields go to the record its index names.
TEST_F(Waypoints, WaypointsListedOutOfOrderKeepTheirOwnFields)
{
    ASSERT_EQ(Read("10\n"
                   "NEWENVWAYPT 2 0 C 300 0 0 0 0 0 30 -1 7 7 0 0\n"
                   "NEWENVWAYPT 0 0 A 100 0 0 0 0 0 10 1 7 7 0 0\n"
                   "NEWENVWAYPT 1 0 B 200 0 0 0 0 0 20 2 7 7 0 0\n"
                   "ENDWAYPTS",
                   106),
              1);
    ASSERT_EQ(waypoints.GetCount(), 3);
    for (int32_t i = 0; i < 3; i++)
    {
        // Index 2 is listed first, yet must hold x 300, wait 30 and the id of C.
        EXPECT_EQ(waypoints.GetPosition(i).x, 100.0f * float(i + 1)) << i;
        EXPECT_EQ(waypoints.GetWait(i), 10 * (i + 1)) << i;
        EXPECT_EQ(waypoints.GetWaypoint(i)->id, HashStringNoCase(std::string(1, char('A' + i)).c_str())) << i;
    }
}

struct WaypointTextCase
{
    const char* name;
    const char* text;
    int32_t version;
    int32_t result;
    int32_t count;
    int32_t capacity;
};

// Versions 9 and 20 carry no capacity and get 800; the version 106 texts begin with it. The count
// is the highest index taken plus one: index 1 alone gives 2. A capacity of 1 still takes index 1
// and drops index 5. A section that breaks off returns 0 but keeps the record already read.
const WaypointTextCase WAYPOINT_TEXTS[] = {
    {"an old file keeps 800", "NEWENVWAYPT 0 W 1 2 3 0 -1 ENDWAYPTS", 9, 1, 1, 800},
    {"the older keyword", "ENVWAYPT 0 W 1 2 3 -1\nENVWAYPT 1 V 4 5 6 0\nENDWAYPTS", 20, 1, 2, 800},
    {"a text that ends without ENDWAYPTS", "2 NEWENVWAYPT 0 0 W 1 2 3 0 0 0 0 -1 7 7 0 0", 106, 0, 1, 2},
    {"another keyword", "2 ENDCOVERPOINTS", 106, 0, 0, 2},
    {"an index past the capacity is dropped",
     "1 NEWENVWAYPT 5 0 W 1 2 3 0 0 0 0 -1 7 7 0 0 NEWENVWAYPT 1 0 V 1 2 3 0 0 0 0 -1 7 7 0 0 ENDWAYPTS", 106,
     1, 2, 1},
    {"a negative index is dropped", "4 NEWENVWAYPT -1 0 W 1 2 3 0 0 0 0 -1 7 7 0 0 ENDWAYPTS", 106, 1, 0, 4},
    {"a negative capacity", "-5 ENDWAYPTS", 106, 0, 0, 0},
    {"a capacity past 16-bit indices", "100000 ENDWAYPTS", 106, 0, 0, 0},
};

TEST_F(Waypoints, SectionsEndOrAreRefusedWithinTheirCapacity)
{
    for (const WaypointTextCase& c : WAYPOINT_TEXTS)
    {
        // Empties the manager between rows, so that a refused row is not judged by the count or
        // capacity of the row before.
        waypoints.ReleaseMemory(0);
        EXPECT_EQ(Read(c.text, c.version), c.result) << c.name;
        EXPECT_EQ(waypoints.GetCount(), c.count) << c.name;
        EXPECT_EQ(waypoints.GetCapacity(), c.capacity) << c.name;
    }
}

TEST_F(Waypoints, AddingStopsAtTheCapacityAndAReplayKeepsTheRecords)
{
    ASSERT_EQ(Read("1 ENDWAYPTS", 106), 1);
    EXPECT_EQ(waypoints.AddWaypoint(FVEC3(1, 0, 0), nullptr), 0);
    // A capacity of 1 has room for indices 0 and 1, so the third call is the first to fail.
    EXPECT_EQ(waypoints.AddWaypoint(FVEC3(2, 0, 0), nullptr), 1);
    EXPECT_EQ(waypoints.AddWaypoint(FVEC3(3, 0, 0), nullptr), -1);
    // The last argument 1 reads over the present records: index 0 is overwritten, and the added
    // record 1 stays in the count.
    ASSERT_EQ(Read("1 NEWENVWAYPT 0 0 W 9 0 0 0 0 0 0 -1 7 7 0 0 ENDWAYPTS", 106, 1), 1);
    EXPECT_EQ(waypoints.GetCount(), 2);
    EXPECT_EQ(waypoints.GetPosition(0).x, 9.0f);
    EXPECT_EQ(waypoints.ReleaseMemory(1), 1);
    EXPECT_EQ(waypoints.GetCount(), 2);
    waypoints.ReleaseMemory(0);
    EXPECT_EQ(waypoints.GetCount(), 0);
}

TEST_F(Waypoints, BranchesTakeTheFirstForPercentPlusOneInAHundred)
{
    ASSERT_EQ(Read(IN_ORDER, 106), 1);
    waypoints.SetNext(0, 1, -1, 50);
    EXPECT_EQ(waypoints.GetNext(0), 1) << "one link when b is -1";
    EXPECT_EQ(waypoints.GetWaypoint(0)->branchPercent, 0);
    waypoints.SetNext(0, 1, 2, 50);
    SeedRand15(77);
    int32_t expectedFirst = 0, first = 0;
    // The remainders 0 to 50 pass, 51 values out of 100 for a percent of 50.
    for (int32_t i = 0; i < 1000; i++)
        expectedFirst += Rand15() % 100 <= 50;
    // The same seed replays the same draws, so the two sums agree as long as GetNext takes one
    // Rand15 value per call.
    SeedRand15(77);
    for (int32_t i = 0; i < 1000; i++)
        first += waypoints.GetNext(0) == 1;
    EXPECT_EQ(first, expectedFirst);
}

// Mend: chains shorter than four never ask for the waypoint after index -1.
TEST_F(Waypoints, ASplineOverAShortChainRunsBetweenItsWaypoints)
{
    ASSERT_EQ(Read(IN_ORDER, 106), 1);
    SplinePatrol patrol;
    waypoints.StartSplinePatrol(0, patrol);
    // The chain 0, 1, 2 fills three of the four indices, which leaves the full flag clear and the
    // last index at -1.
    EXPECT_EQ(patrol.flags & SPLINE_PATROL_FULL, 0);
    EXPECT_EQ(patrol.indices[3], -1);
    EXPECT_EQ(patrol.indices[2], 2);
    clock.Set(1000, 0.04f);
    FVEC3 point;
    ASSERT_EQ(waypoints.GetSplinePatrolPoint(patrol, point), 1);
    // One call moves t by a third of the 0.04 frame time. At that rate t reaches 1 after about 75
    // calls, so the 200 calls below go well past the end.
    EXPECT_NEAR(patrol.t, 0.0133f, 0.0001f);
    EXPECT_EQ(patrol.startTime, 1000u);
    EXPECT_GT(point.x, 200.0f);
    EXPECT_LT(point.x, 300.0f);
    for (int32_t frame = 0; frame < 200; frame++)
        waypoints.GetSplinePatrolPoint(patrol, point);
    EXPECT_EQ(patrol.indices[3], -1);
    EXPECT_EQ(waypoints.GetSplinePatrolPoint(patrol, point), 0) << "the chain has run out";
    waypoints.StartSplinePatrol(-1, patrol);
    // Starting from -1 must also overwrite the indices left in a used patrol.
    EXPECT_EQ(patrol.indices[0], -1);
}
} // namespace
