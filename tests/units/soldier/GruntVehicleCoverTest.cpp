// A soldier's cover at a standing vehicle: the corner he takes against an
// enemy from each side (and with the vehicle turned so that the cover faces
// due south), the record it fills, and the vehicles and enemies that give no
// such cover.

#include "Tessaro3/Base/Random.h"
#include "routing/CoverPointManager.h"
#include "support/world/RecordingVehicle.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float DEG = 3.14159265f / 180.0f;
const FVEC3 CENTRE(1000, 0, 1000);

// Offsets turned by a yaw as the world turns them: (x, z) to
// (x cos + z sin, z cos - x sin).
FVEC3 Turned(const FVEC3& offset, float yaw)
{
    const float c = std::cos(yaw * DEG), s = std::sin(yaw * DEG);
    return FVEC3(offset.x * c + offset.z * s, offset.y, offset.z * c - offset.x * s);
}

// A square vehicle 400 across, turned by its yaw; its corners answer its
// footprint, in the order the vehicle gives them.
class BoxVehicle : public RecordingVehicle
{
public:
    using RecordingVehicle::RecordingVehicle;
    void GetFootprintCorners(FVEC3* out, float margin) override
    {
        const float h = 200.0f + margin;
        const FVEC3 local[4] = {FVEC3(-h, 0, -h), FVEC3(-h, 0, h), FVEC3(h, 0, h), FVEC3(h, 0, -h)};
        for (int32_t i = 0; i < 4; ++i)
            out[i] = GetPosition() + Turned(local[i], yaw);
        out[4] = out[0];
    }
    float yaw = 0.0f;
};

class GruntVehicleCover : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        CoreInitTrigLookupTable(4096);
        savedCovers = g_pCoverPointManager;
        covers = TrackedNew<CCoverPointManager>("GruntVehicleCoverTest", MEMCAT_DEFAULT);
        g_pCoverPointManager = covers.get();
        car = std::make_unique<BoxVehicle>(PROPULSION_WHEELS, 1);
        car->instance->SetPosition(CENTRE, 0);
        car->lastPosition = CENTRE;
        car->Join();
        soldier = Place("Enemy_Soldier", 1, 3);
        enemy = Place("SAS_Rifleman", 0, 3);
        ASSERT_TRUE(soldier && enemy);
        soldier->SetActive(1);
        enemy->SetActive(1);
        soldier->engageTarget = enemy;
    }
    void TearDown() override
    {
        soldier->engageTarget = nullptr;
        car->Leave();
        car.reset();
        g_pCoverPointManager = savedCovers;
        covers.reset();
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    // The soldier at the offset from the vehicle, facing it; the enemy at his.
    void Stand(const FVEC3& soldierOffset, const FVEC3& enemyOffset)
    {
        const FVEC3 at = CENTRE + soldierOffset;
        soldier->instance->SetPosition(at, 0);
        soldier->SetRotation(FVEC3(0, std::atan2(-soldierOffset.x, -soldierOffset.z) / DEG, 0));
        enemy->instance->SetPosition(CENTRE + enemyOffset, 0);
        soldier->nextVehicleCoverTime = 0;
    }

    TrackedPtr<CCoverPointManager> covers;
    CCoverPointManager* savedCovers = nullptr;
    std::unique_ptr<BoxVehicle> car;
    CHLOGrunt* soldier = nullptr;
    CHLOGrunt* enemy = nullptr;
};
} // namespace

// South of the vehicle, with the enemy far off to the north-east, he takes
// its south-east corner, facing north-east along its east side toward the
// enemy. Turned with the vehicle the answer turns the same way; at a yaw of
// 150 the cover faces due south and its back due north (0, not 360).
TEST_F(GruntVehicleCover, HeTakesTheCornerWhoseSideRunsTowardTheEnemy)
{
    for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f, 150.0f})
    {
        SCOPED_TRACE(yaw);
        car->yaw = yaw;
        Stand(Turned(FVEC3(-50, 0, -400), yaw), Turned(FVEC3(400, 0, 1400), yaw));
        CCoverPoint* record = soldier->SeekVehicleCover();
        ASSERT_NE(record, nullptr);
        const FVEC3 corner = CENTRE + Turned(FVEC3(210, 0, -210), yaw);
        EXPECT_NEAR(record->m_Position.x, corner.x, 0.1f);
        EXPECT_NEAR(record->m_Position.z, corner.z, 0.1f);
        const float facing = std::fmod(30.0f + yaw, 360.0f);
        EXPECT_NEAR(record->m_Facing, facing, 0.01f);
        EXPECT_NEAR(record->m_Param4, std::fmod(facing + 180.0f, 360.0f), 0.01f);
        EXPECT_LT(record->m_Param4, 360.0f);
        EXPECT_EQ(record->m_Flags & (COVER_IN_USE | COVER_ENABLED | COVER_KIND_MASK),
                  COVER_IN_USE | COVER_ENABLED | 0x20000000u);
        EXPECT_EQ(record->m_Word2 & (COVER_DYNAMIC | 0x3u), COVER_DYNAMIC | 0x1u);
        EXPECT_EQ(record->m_Range, 1500.0f);
        EXPECT_EQ(record->m_Arc, 60.0f);
        EXPECT_EQ(record, car->GetCornerCoverRecord(3)) << "the record the vehicle keeps for that corner";
        EXPECT_EQ(soldier->SeekVehicleCover(), nullptr) << "the next look comes 2 to 3 s later";
    }
}

TEST_F(GruntVehicleCover, NoCoverFromAVehicleOutOfReachOrMovingOrAgainstAnEnemyItCannotShelterFrom)
{
    enum Setup
    {
        NONE,
        MOVING,
        TRACKED,
        PLANE,
        ENEMY_RIDES,
    };
    const struct
    {
        const char* what;
        FVEC3 soldier, enemy;
        Setup setup;
        bool covered;
    } cases[] = {
        {"the corner case", FVEC3(-50, 0, -400), FVEC3(400, 0, 1400), NONE, true},
        {"a tracked vehicle shelters too", FVEC3(-50, 0, -400), FVEC3(400, 0, 1400), TRACKED, true},
        {"an aircraft does not", FVEC3(-50, 0, -400), FVEC3(400, 0, 1400), PLANE, false},
        {"it moved this frame", FVEC3(-50, 0, -400), FVEC3(400, 0, 1400), MOVING, false},
        {"farther than 1500", FVEC3(-50, 0, -1600), FVEC3(400, 0, 2400), NONE, false},
        {"farther than the enemy", FVEC3(-50, 0, -400), FVEC3(-50, 0, -700), NONE, false},
        {"an enemy in a vehicle", FVEC3(-50, 0, -400), FVEC3(400, 0, 1400), ENEMY_RIDES, false},
        {"the enemy straight beyond a side", FVEC3(0, 0, -400), FVEC3(0, 0, 1500), NONE, false},
        {"the enemy within the footprint", FVEC3(0, 0, -400), FVEC3(50, 0, 50), NONE, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Stand(c.soldier, c.enemy);
        car->propulsion = c.setup == TRACKED ? PROPULSION_TRACKS
                          : c.setup == PLANE ? PROPULSION_AIRPLANE
                                             : PROPULSION_WHEELS;
        car->lastPosition = c.setup == MOVING ? CENTRE + FVEC3(50, 0, 0) : CENTRE;
        car->flags &= ~HLOFLAG_MOVED;
        enemy->vehicle = c.setup == ENEMY_RIDES ? car.get() : nullptr;
        EXPECT_EQ(soldier->SeekVehicleCover() != nullptr, c.covered);
    }
    enemy->vehicle = nullptr;

    // Behind him the vehicle is out of his sight.
    Stand(FVEC3(-50, 0, -400), FVEC3(400, 0, 1400));
    soldier->SetRotation(FVEC3(0, 180, 0));
    EXPECT_EQ(soldier->SeekVehicleCover(), nullptr);
}

// A vehicle that leaves the world gives its corner records back to the free
// records: the soldier sheltering at one lets his covers go and forgets it
// as his best cover. A vehicle that is freed gives its records back too.
TEST_F(GruntVehicleCover, TheCornerRecordsGoBackWhenTheVehicleLeavesTheWorld)
{
    enum Removal
    {
        DEACTIVATED,
        DESTROYED,
        FREED,
    };
    for (Removal removal : {DEACTIVATED, DESTROYED, FREED})
    {
        SCOPED_TRACE(removal);
        Stand(FVEC3(-50, 0, -400), FVEC3(400, 0, 1400));
        CCoverPoint* record = soldier->SeekVehicleCover();
        ASSERT_NE(record, nullptr);
        soldier->bestCover = record;
        soldier->HeadForCover(record);
        soldier->MoveToNextCover();
        ASSERT_EQ(soldier->coverPoint, record);
        ASSERT_EQ(record->m_pOccupant, soldier);
        switch (removal)
        {
        case DEACTIVATED:
            car->SetActive(0);
            break;
        case DESTROYED:
            car->ApplyHit(1000.0f, enemy);
            ASSERT_TRUE(car->GetFlags() & HLOFLAG_DESTROYED);
            break;
        case FREED:
            car->Leave();
            car.reset();
            break;
        }
        EXPECT_FALSE(record->InUse());
        EXPECT_FALSE(record->Enabled());
        EXPECT_EQ(record->m_pOccupant, nullptr);
        EXPECT_EQ(covers->FindFreeRecord(), record) << "free for the next taker";
        if (removal == FREED)
            soldier->ClearCoverState();
        else
        {
            EXPECT_EQ(soldier->coverPoint, nullptr);
            EXPECT_EQ(soldier->coverTarget, nullptr);
            EXPECT_EQ(soldier->coverCandidate, nullptr);
            EXPECT_EQ(soldier->bestCover, nullptr);
            for (CCoverPoint* corner : car->cornerCover)
                EXPECT_EQ(corner, nullptr);
            car->Leave();
        }
        car = std::make_unique<BoxVehicle>(PROPULSION_WHEELS, 1);
        car->instance->SetPosition(CENTRE, 0);
        car->lastPosition = CENTRE;
        car->Join();
    }
}

// A corner record is the vehicle's own from the moment it is taken: another
// vehicle's corners and the cover search pass it over until a soldier fills
// it.
TEST_F(GruntVehicleCover, ACornerRecordTakenIsNoOtherVehiclesNorOfferedEmpty)
{
    CCoverPoint* first = car->GetCornerCoverRecord(0);
    ASSERT_NE(first, nullptr);
    BoxVehicle other(PROPULSION_WHEELS, 1, 901);
    CCoverPoint* second = other.GetCornerCoverRecord(0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(covers->FindFreeRecord(), first);
    EXPECT_EQ(covers->FindBestCover(CENTRE, CENTRE + FVEC3(0, 0, 1000), 0, nullptr), nullptr);
}
