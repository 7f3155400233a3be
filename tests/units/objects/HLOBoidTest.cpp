// Flocks: the members and attractors a flock asked for in a region gets, the
// refusals, and the flocking rules on members with bare instances: cohesion,
// separation and alignment among flock-mates, the pull of the attractor, the
// top speed, a startled member's fall and spin (and the ground it stops at),
// the regrouping, and a flock far from every camera that sleeps.

#include "units/objects/HLOBoid.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "support/LogCapture.h"
#include "support/files/PackObjects.h"
#include "units/HLOUnit.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The region: a box 2000 wide and 400 high, centred 1000 above the origin.
const FVEC3 REGION_CENTRE(0.0f, 1000.0f, 0.0f);
// Half extents, so the box runs from 800 to 1200 in height and from -1000 to 1000 on the other two
// axes.
const FVEC3 REGION_HALF(1000.0f, 200.0f, 1000.0f);

// Kept at file scope because the viewer hook is a captureless lambda; a test moves the camera by
// assigning here.
FVEC3 s_Viewer(0.0f, 0.0f, 0.0f);

// Sets up one region, at index 0, one camera and a clock that moves only when a test moves it.
// Flocks come from putBoidsIntoRegion, either directly or through FlockAt, which trims one down to
// known birds at known points.
class Flocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed seed makes the random targets, speeds and delays repeat from run to run; the
        // tests still check ranges, not exact draws.
        CoreInitRandomTables(7);
        pack.Start("HLOBoidTest");
        regions = TrackedNew<CRegionManager>("HLOBoidTest", MEMCAT_DEFAULT);
        _REGION region{};
        region.kind = REGION_BOX;
        region.box.centre = REGION_CENTRE;
        region.box.halfExtents = REGION_HALF;
        regions->Add(region);
        savedRegions = g_pRegionManager;
        g_pRegionManager = regions.get();
        savedClock = g_pGameClock;
        clock.m_Time = 1000;
        // The frame length in seconds, which must match the 40 ms that Step adds to the clock.
        clock.m_FrameDelta = 0.04f;
        g_pGameClock = &clock;
        savedViewers = g_pfnUnitViewerPositions;
        s_Viewer = REGION_CENTRE;
        // Returns how many positions were written, so a caller with no room gets 0 and nothing is
        // stored.
        g_pfnUnitViewerPositions = [](FVEC3* out, int32_t capacity)
        {
            if (capacity < 1)
                return 0;
            out[0] = s_Viewer;
            return 1;
        };
    }
    void TearDown() override
    {
        // The flocks go while the object manager, the clock and the region manager they were made
        // with are still in place.
        boidManagerShutDown();
        pack.Stop();
        g_pfnUnitViewerPositions = savedViewers;
        g_pGameClock = savedClock;
        g_pRegionManager = savedRegions;
    }
    std::vector<CBoid*> Members(const CBoidBox* flock)
    {
        std::vector<CBoid*> members;
        // Birds are listed under side 1, and several flocks share that list, hence the check of
        // the owner. The order is the list's, which is what lets a test take members[0] as the
        // bird at the first point.
        for (CHLO* object = pack.manager->GetFirstActive(1, HLOTYPE_BOID); object; object = object->next)
            if (static_cast<CBoid*>(object)->flock == flock)
                members.push_back(static_cast<CBoid*>(object));
        return members;
    }
    // A flock of the given members, each at rest at its point with a bare
    // instance, all steering to attractor 0 at the point given.
    CBoidBox* FlockAt(const std::vector<FVEC3>& points, const FVEC3& attractor)
    {
        // Ten is the smallest flock to be had, so the birds beyond the given points are put away
        // below.
        CBoidBox* flock = putBoidsIntoRegion(0, 10);
        EXPECT_NE(flock, nullptr);
        if (!flock)
            return nullptr;
        std::vector<CBoid*> members = Members(flock);
        for (size_t i = 0; i < members.size(); ++i)
        {
            if (i >= points.size())
            {
                // The loop runs over a copy of the list, so taking a bird off the active list
                // doesn't disturb it.
                pack.manager->Deactivate(members[i]);
                continue;
            }
            // The fixture owns the instance and the bird only borrows it. Growth of the vector
            // moves the owning pointers, not the instances, so the borrowed pointers stay valid.
            bodies.push_back(TrackedNew<CEnvInstance>("HLOBoidTest", MEMCAT_DEFAULT));
            members[i]->instance = bodies.back().get();
            members[i]->instance->SetPosition(points[i], 0);
            members[i]->velocity = FVEC3(0, 0, 0);
            members[i]->target = 0;
        }
        for (uint32_t i = 0; i < flock->attractorCount; ++i)
        {
            flock->attractors[i].point = attractor;
            // The next move is 100 s away, so no attractor wanders off during a test that steps 40
            // ms at a time.
            flock->attractors[i].nextMove = clock.m_Time + 100000;
        }
        // Set by hand because these tests don't call the flock's Update, and the birds of an
        // inactive flock don't move.
        flock->active = 1;
        return flock;
    }
    void Step()
    {
        clock.m_Time += 40;
        // Covers the active lists of sides 0 to 2, though the flocks made here are read back from
        // side 1.
        for (int32_t side = 0; side < 3; ++side)
            UpdateBoids(pack.manager->GetFirstActive(side, HLOTYPE_BOID));
    }

    PackObjects pack;
    TrackedPtr<CRegionManager> regions;
    CRegionManager* savedRegions = nullptr;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    UnitViewerPositions savedViewers = nullptr;
    std::vector<TrackedPtr<CEnvInstance>> bodies;
};

void ExpectVector(const FVEC3& got, const FVEC3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 0.01f) << what;
    EXPECT_NEAR(got.y, want.y, 0.01f) << what;
    EXPECT_NEAR(got.z, want.z, 0.01f) << what;
}
} // namespace

TEST_F(Flocks, AFlockHasAtLeastTenMembersAndOneAttractorForEveryFive)
{
    struct Case
    {
        int32_t asked;
        uint32_t members;
        uint32_t attractors;
    };
    // A request under ten is raised to ten. Attractors are the members divided by five, rounded
    // down: 14 still gives 2, 15 gives 3.
    for (const Case& c : {Case{5, 10, 2}, Case{10, 10, 2}, Case{14, 14, 2}, Case{15, 15, 3}})
    {
        SCOPED_TRACE(c.asked);
        CBoidBox* flock = putBoidsIntoRegion(0, c.asked);
        ASSERT_NE(flock, nullptr);
        EXPECT_EQ(GetFirstBoidBox(), flock) << "the newest flock heads the list";
        EXPECT_EQ(flock->memberCount, c.members);
        EXPECT_EQ(flock->attractorCount, c.attractors);
        const std::vector<CBoid*> members = Members(flock);
        EXPECT_EQ(members.size(), c.members);
        for (CBoid* member : members)
        {
            // The cast turns a negative target into a huge number, so this one check covers both
            // ends of the range.
            EXPECT_LT(uint32_t(member->target), c.attractors);
            EXPECT_GE(member->topSpeed, 800.0f);
            EXPECT_LE(member->topSpeed, 1100.0f);
        }
        for (uint32_t i = 0; i < flock->attractorCount; ++i)
        {
            const FVEC3 offset = flock->attractors[i].point - REGION_CENTRE;
            EXPECT_LE(std::fabs(offset.x), REGION_HALF.x);
            EXPECT_LE(std::fabs(offset.y), REGION_HALF.y);
            // The clock hasn't moved since the flock was made, so the first move falls 5 to 10 s
            // after its making.
            EXPECT_GE(flock->attractors[i].nextMove, clock.m_Time + 5000);
            EXPECT_LE(flock->attractors[i].nextMove, clock.m_Time + 10000);
        }
    }
}

TEST_F(Flocks, NoFlockWithoutItsRegionOrItsBird)
{
    LogCapture log;
    // Only region 0 exists, so 7 lies past the end and -1 before the start.
    EXPECT_EQ(putBoidsIntoRegion(7, 20), nullptr);
    EXPECT_EQ(putBoidsIntoRegion(-1, 20), nullptr);
    // The links are global; the whole set is copied so that both replacements below are undone by
    // one assignment.
    const BoidLinks saved = g_BoidLinks;
    g_BoidLinks.birdFeature = []() -> const FeatureStats* { return nullptr; };
    EXPECT_EQ(putBoidsIntoRegion(0, 20), nullptr);
    // A bird record the factory finds no stat row for: no member is made.
    static char name[] = "NoSuchBird";
    // Static so that the captureless link function can return its address.
    static FeatureStats stray{};
    stray.statType = STAT_FEATURE;
    stray.name = name;
    g_BoidLinks.birdFeature = []() -> const FeatureStats* { return &stray; };
    EXPECT_EQ(putBoidsIntoRegion(0, 20), nullptr);
    g_BoidLinks = saved;
    // None of the four refusals may leave anything behind, neither an empty flock in the list nor
    // a bird in the manager.
    EXPECT_EQ(GetFirstBoidBox(), nullptr);
    EXPECT_EQ(pack.manager->GetFirstActive(1, HLOTYPE_BOID), nullptr);
}

TEST_F(Flocks, FlockMatesPullTogetherAndPushApartOnlyWithinTheirTarget)
{
    struct Case
    {
        const char* name;
        FVEC3 mate;
        int32_t mateTarget;
        FVEC3 cohesion, alignment, separation;
    };
    const FVEC3 here(100.0f, 1000.0f, 0.0f);
    // Cohesion is the way to the mate and separation the same way reversed, but only when close:
    // at 50 it is -50, at 100 it is zero, so the limit lies between. Alignment gives the mate's
    // velocity of 10, the bird's own being zero.
    const Case cases[] = {
        {"a mate 100 away pulls, does not push", here + FVEC3(100, 0, 0), 0, FVEC3(100, 0, 0),
         FVEC3(10, 0, 0), FVEC3(0, 0, 0)},
        {"a mate 50 away pulls and pushes", here + FVEC3(50, 0, 0), 0, FVEC3(50, 0, 0), FVEC3(10, 0, 0),
         FVEC3(-50, 0, 0)},
        {"a bird of another target is no neighbour", here + FVEC3(50, 0, 0), 1, FVEC3(0, 0, 0),
         FVEC3(0, 0, 0), FVEC3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBoidBox* flock = FlockAt({here, c.mate}, FVEC3(0, 1000, 0));
        ASSERT_NE(flock, nullptr);
        std::vector<CBoid*> members = Members(flock);
        members[1]->target = c.mateTarget;
        members[1]->velocity = FVEC3(10, 0, 0);
        FVEC3 cohesion, alignment, separation;
        // Called directly rather than through Step, so the attractor's pull and the speed limit
        // don't mix into the three forces.
        members[0]->ComputeFlockForces(cohesion, alignment, separation);
        ExpectVector(cohesion, c.cohesion, "cohesion");
        ExpectVector(alignment, c.alignment, "alignment");
        ExpectVector(separation, c.separation, "separation");
        // Clears the flock and then its birds, so the next case starts with no neighbours left
        // over. The pointers were gathered beforehand and still serve here.
        boidManagerShutDown();
        for (CBoid* member : members)
            pack.manager->Deactivate(member);
    }
}

TEST_F(Flocks, ALoneMemberSteersToItsAttractorAndKeepsToItsTopSpeed)
{
    const FVEC3 at(0.0f, 1000.0f, 0.0f), attractor(1000.0f, 1000.0f, 0.0f);
    CBoidBox* flock = FlockAt({at}, attractor);
    ASSERT_NE(flock, nullptr);
    CBoid* bird = Members(flock)[0];
    Step();
    // The attractor is 1000 away along x, and 1000 x 0.004 = 4. The position then moves by the new
    // velocity, 4 x 0.04 = 0.16, not by the old one of zero.
    ExpectVector(bird->velocity, FVEC3(4.0f, 0, 0),
                 "0.004 of the way to the attractor, and no pull elsewhere");
    ExpectVector(bird->GetPosition(), at + FVEC3(4.0f * 0.04f, 0, 0), "moved by velocity x step");
    FVEC3 rotation;
    bird->GetRotation(rotation);
    EXPECT_NEAR(rotation.y, 90.0f, 0.5f) << "it faces where it flies";
    // A speed of 5000, far over the highest top speed of 1100. The attractor pulls along x only,
    // so the ratio of z to y stays 4 to 3 if the limit scales the whole vector.
    bird->velocity = FVEC3(0.0f, 3000.0f, 4000.0f);
    Step();
    EXPECT_NEAR(Length(bird->velocity), bird->topSpeed, 0.5f);
    EXPECT_NEAR(bird->velocity.z / bird->velocity.y, 4.0f / 3.0f, 0.01f) << "its direction stays";
}

TEST_F(Flocks, AStartledMemberDropsAndSpinsThenFlocksAgainAndStopsAtTheGround)
{
    const FVEC3 at(0.0f, 30.0f, 0.0f);
    // The attractor sits on the bird itself, so steering adds nothing to the motion checked below.
    CBoidBox* flock = FlockAt({at}, at);
    ASSERT_NE(flock, nullptr);
    // The ground is given by hand, 30 units below the bird.
    flock->groundFound = 1;
    flock->groundHeight = 0.0f;
    CBoid* bird = Members(flock)[0];
    // The upward 50 is there so that Startle's clearing of the vertical speed shows.
    bird->velocity = FVEC3(100.0f, 50.0f, 0.0f);
    bird->Startle();
    EXPECT_TRUE(bird->boidFlags & BOID_STARTLED);
    EXPECT_EQ(bird->velocity.y, 0.0f);
    const uint32_t end = bird->startleEnd;
    EXPECT_GE(end, clock.m_Time + 1000);
    EXPECT_LE(end, clock.m_Time + 1500);
    clock.m_Time += 10;
    bird->Startle();
    EXPECT_EQ(bird->startleEnd, end) << "a startled bird is not startled again";
    FVEC3 before;
    bird->GetRotation(before);
    Step();
    // One frame of gravity from a vertical speed of zero: 981 x 0.04 = 39.24 downwards.
    EXPECT_NEAR(bird->velocity.y, -981.0f * 0.04f, 0.01f) << "it falls";
    EXPECT_EQ(bird->velocity.x, 100.0f) << "no flocking while startled";
    FVEC3 after;
    bird->GetRotation(after);
    // Adding 720 before the remainder keeps the turn positive across the wrap: from 350 to 30 is
    // -320, then 400, then 40. The 40 is 1000 x 0.04.
    EXPECT_NEAR(std::fmod(after.y - before.y + 720.0f, 360.0f), 40.0f, 0.5f) << "1000 degrees a second";
    // Eleven frames of free fall would cover about 100 units, well past the 30 available, so the
    // bird must have been stopped.
    for (int32_t i = 0; i < 10; ++i)
        Step();
    EXPECT_GE(bird->GetPosition().y, 0.0f) << "it does not fall through the ground";
    while (clock.m_Time < end)
        Step();
    // One more frame puts the clock past the end time, not merely on it, before the flag is
    // checked.
    Step();
    EXPECT_FALSE(bird->boidFlags & BOID_STARTLED);
}

TEST_F(Flocks, AFlockFarFromEveryCameraSleepsAndASingleAttractorNeverRegroups)
{
    CBoidBox* flock = putBoidsIntoRegion(0, 15);
    ASSERT_NE(flock, nullptr);
    s_Viewer = REGION_CENTRE + FVEC3(1.0e6f, 0, 0);
    flock->Update();
    EXPECT_EQ(flock->active, 0);
    std::vector<CBoid*> members = Members(flock);
    // Only the first bird gets an instance, since its position is the one read. At a speed of 100
    // it would shift about 4 units in the step if the flock were awake.
    bodies.push_back(TrackedNew<CEnvInstance>("HLOBoidTest", MEMCAT_DEFAULT));
    members[0]->instance = bodies.back().get();
    members[0]->instance->SetPosition(REGION_CENTRE, 0);
    members[0]->velocity = FVEC3(100, 0, 0);
    Step();
    ExpectVector(members[0]->GetPosition(), REGION_CENTRE, "a sleeping flock's members stay");
    s_Viewer = REGION_CENTRE;
    flock->Update();
    EXPECT_EQ(flock->active, 1);

    // Regrouping turns members to other attractors, among those that exist
    // even when fewer remain than were made.
    for (size_t i = 2; i < members.size(); ++i)
        pack.manager->Deactivate(members[i]);
    int32_t changes = 0;
    for (int32_t i = 0; i < 200; ++i)
    {
        const int32_t a = members[0]->target, b = members[1]->target;
        // A regrouping is due at most 2000 ms after the last, so each round reaches one. A new
        // target may equal the old, which is why only some change over 200 rounds is asked for.
        clock.m_Time += 2000;
        flock->Update();
        changes += (members[0]->target != a) + (members[1]->target != b);
    }
    EXPECT_GT(changes, 0);
    EXPECT_GE(flock->nextRegroup, clock.m_Time + 1000);
    EXPECT_LE(flock->nextRegroup, clock.m_Time + 2000);

    CBoidBox* small = putBoidsIntoRegion(0, 4);
    ASSERT_NE(small, nullptr);
    // A request for 4 gives ten birds and two attractors. The count is cut to one, and the targets
    // are reset because some birds may have drawn the second.
    small->attractorCount = 1;
    std::vector<CBoid*> few = Members(small);
    for (CBoid* member : few)
        member->target = 0;
    for (int32_t i = 0; i < 20; ++i)
    {
        clock.m_Time += 2000;
        small->Update();
    }
    for (CBoid* member : few)
        EXPECT_EQ(member->target, 0);
    // Still zero after 40 s: with a single attractor no regrouping is even scheduled.
    EXPECT_EQ(small->nextRegroup, 0u);
}
