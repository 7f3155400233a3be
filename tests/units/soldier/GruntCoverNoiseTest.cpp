// A soldier's cover points when he dies (the held cover counts a use, every
// cover lets him go) and his noises into the world event ring (dropped when
// nobody of the player's is near enough, when silent, and within a second of
// the last).

#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "routing/CoverPointManager.h"
#include "units/GruntTestWorld.h"
#include "world/effects/WorldEventRing.h"

#include <gtest/gtest.h>

namespace
{
class GruntCoverNoise : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        savedCovers = g_pCoverPointManager;
        g_pCoverPointManager = &covers;
        savedRing = g_pWorldEventRing;
        ring.SetClock(&clock);
        ASSERT_EQ(ring.Allocate(&buffer), 1);
        g_pWorldEventRing = &ring;
    }
    void TearDown() override
    {
        g_pWorldEventRing = savedRing;
        g_pCoverPointManager = savedCovers;
        GruntWorld::TearDown();
    }
    int32_t LiveNoises() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < ring.GetCapacity(); ++i)
            n += ring.GetEvent(i)->state == WORLD_EVENT_LIVE;
        return n;
    }

    CCoverPointManager covers;
    CCoverPointManager* savedCovers = nullptr;
    CLinearBuffer buffer{65536, "GruntCoverNoiseTest"};
    CWorldEventRing ring{50};
    CWorldEventRing* savedRing = nullptr;
};

TEST_F(GruntCoverNoise, ADyingSoldierCountsAUseOfHisCoverAndLetsGoOfEveryCover)
{
    for (uint8_t side : {uint8_t(0), uint8_t(1)})
    {
        CHLOGrunt* soldier = Place("SAS_Rifleman", side, 3);
        ASSERT_NE(soldier, nullptr);
        CCoverPoint* held = covers.GetCoverPoint(1);
        CCoverPoint* chosen = covers.GetCoverPoint(2);
        CCoverPoint* indexed = covers.GetCoverPoint(3);
        for (CCoverPoint* cover : {held, chosen, indexed})
        {
            cover->m_Flags |= COVER_IN_USE | COVER_ENABLED;
            cover->m_Word2 &= ~COVER_USE_MASK;
            cover->SetOccupant(soldier);
        }
        soldier->coverPoint = held;
        soldier->coverTarget = chosen;
        soldier->coverRecords[0] = 3;
        soldier->SetActive(1);
        // Friendly damage on: the own side can be hurt too.
        soldier->SetDamageImmune(0);
        soldier->ApplyHit(10000.0f, nullptr);
        ASSERT_LE(soldier->health, 0.0f);
        EXPECT_EQ(held->UseCount(), 1u) << "side " << int(side);
        EXPECT_EQ(chosen->UseCount(), 0u);
        EXPECT_EQ(held->m_pOccupant, nullptr);
        EXPECT_EQ(chosen->m_pOccupant, nullptr);
        EXPECT_EQ(soldier->coverPoint, nullptr);
        EXPECT_EQ(soldier->coverTarget, nullptr);
        // Only a soldier of the local side gives up his record indices.
        if (side == LocalSide)
        {
            EXPECT_EQ(indexed->m_pOccupant, nullptr);
            EXPECT_EQ(soldier->coverRecords[0], 0xffff);
        }
        else
        {
            EXPECT_EQ(indexed->m_pOccupant, soldier);
            EXPECT_EQ(soldier->coverRecords[0], 3);
        }
        indexed->SetOccupant(nullptr);
        soldier->SetActive(0);
    }
}

TEST_F(GruntCoverNoise, ASoldiersNoiseReachesTheRingOnlyWhenItCanBeHeard)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->instance->SetPosition(FVEC3(10, 0, 20), 0);
    clock.m_Time = 5000;
    // Nobody of the player's within the radius: dropped.
    soldier->nearestPlayerUnitDistance = 600.0f;
    soldier->MakeNoise(500, 400.0f);
    EXPECT_EQ(LiveNoises(), 0);
    soldier->MakeNoise(500, 800.0f);
    ASSERT_EQ(LiveNoises(), 1);
    const WorldEvent* noise = ring.GetEvent(0);
    EXPECT_EQ(noise->position, FVEC3(10, 0, 20));
    EXPECT_EQ(noise->owner, soldier);
    EXPECT_EQ(noise->duration, 500u);
    EXPECT_EQ(noise->radius, 800.0f);
    // Within a second of the last (exactly 1000 ms included) another is dropped.
    clock.m_Time = 6000;
    soldier->MakeNoise(500, 800.0f);
    EXPECT_EQ(LiveNoises(), 1);
    clock.m_Time = 6001;
    soldier->MakeNoise(500, 800.0f);
    EXPECT_EQ(LiveNoises(), 2);
    // A silent unit makes none.
    clock.m_Time = 9000;
    soldier->unitFlags |= UNIT_SILENT;
    soldier->MakeNoise(500, 800.0f);
    EXPECT_EQ(LiveNoises(), 2);
}

TEST_F(GruntCoverNoise, AHardLandingOfAnOwnSideSoldierIsHeard)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_TRUE(soldier && enemy);
    clock.m_Time = 5000;
    for (CHLOGrunt* s : {soldier, enemy})
        s->nearestPlayerUnitDistance = 0.0f;
    soldier->OnLanded(100.0f);
    EXPECT_EQ(LiveNoises(), 0) << "a landing of 100 is soft";
    enemy->OnLanded(400.0f);
    EXPECT_EQ(LiveNoises(), 0) << "only the own side's landings are heard";
    soldier->OnLanded(400.0f);
    ASSERT_EQ(LiveNoises(), 1);
    EXPECT_EQ(ring.GetEvent(0)->radius, 1000.0f);
    EXPECT_EQ(ring.GetEvent(0)->duration, 1000u);
}
} // namespace
