// A soldier's body follows his aim: his base facing turns toward the enemy he
// is aware of while his weapon can take a new aim (and for a while after it
// could not), else toward a hostile target with his idle look's offset; a
// facing given by an order is held, and a player turns his own soldier.

#include "Tessaro3/Base/Random.h"
#include "units/GruntTestWorld.h"
#include "units/weapons/HLOItem.h"

#include <cmath>

namespace
{
class GruntAimTurn : public GruntWorld
{
protected:
    // The watcher at the origin facing north (yaw 0), and the one he looks
    // at 300 east of him (yaw 90).
    void SetUp() override
    {
        GruntWorld::SetUp();
        watcher = Place("Enemy_Soldier", 1, 3);
        ASSERT_NE(watcher, nullptr);
        watcher->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
        watcher->SetBaseFacing(FVEC3(0.0f, 0.0f, 0.0f), 0);
        watcher->SetMoveState(MOVESTATE_HOLD_POSITION);
        watcher->unitFlags |= UNIT_AI_ACTIVE;
    }
    CHLOGrunt* Other(const char* stat, uint8_t side)
    {
        CHLOGrunt* other = Place(stat, side, 3);
        if (other)
            other->instance->SetPosition(FVEC3(300.0f, 0.0f, 0.0f), 0);
        return other;
    }
    void Hold(CHLOItem* item)
    {
        if (item)
            item = watcher->AddInventoryItem(item, 0, 1);
        watcher->EquipItem(item);
    }
    CHLOGrunt* watcher = nullptr;
};

TEST_F(GruntAimTurn, HisBaseFacingTurnsTowardWhatHeAimsAtWhenTheRulesAllowIt)
{
    enum Knows
    {
        AWARE_ENEMY,    // engaged and aware of him
        UNAWARE_TARGET, // tracked but not yet aware: his current target only
    };
    const struct
    {
        const char* what;
        const char* otherStat;
        uint8_t otherSide;
        Knows knows;
        bool rifle;
        uint32_t sinceLastAim; // game ms since he last turned after his aim
        bool holdFacing;
        bool playerControlled;
        bool civilian;
        float lookOffset;
        int32_t answer;
        float baseYaw;
    } rows[] = {
        {"aware of an enemy, rifle ready", "SAS_Rifleman", 0, AWARE_ENEMY, true, 5000, false, false, false,
         10.0f, 1, 90.0f},
        {"a facing given by an order is held", "SAS_Rifleman", 0, AWARE_ENEMY, true, 5000, true, false, false,
         0.0f, 1, 0.0f},
        {"no weapon to aim, the last aim long past", "SAS_Rifleman", 0, AWARE_ENEMY, false, 1000, false,
         false, false, 0.0f, 0, 0.0f},
        {"no weapon to aim, the last aim just now", "SAS_Rifleman", 0, AWARE_ENEMY, false, 999, false, false,
         false, 0.0f, 1, 90.0f},
        {"a player turns his own soldier", "SAS_Rifleman", 0, AWARE_ENEMY, true, 5000, false, true, false,
         0.0f, 0, 0.0f},
        {"a hostile target, with his idle look's offset", "SAS_Rifleman", 0, UNAWARE_TARGET, true, 5000,
         false, false, false, 10.0f, 1, 100.0f},
        {"a target of his own side", "Enemy_Soldier", 1, UNAWARE_TARGET, true, 5000, false, false, false,
         10.0f, 0, 0.0f},
        {"a civilian does not turn after a target", "SAS_Rifleman", 0, UNAWARE_TARGET, true, 5000, false,
         false, true, 0.0f, 0, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        if (row.civilian)
        {
            watcher = Place("Villager", 1, 3);
            ASSERT_NE(watcher, nullptr);
            watcher->SetBaseFacing(FVEC3(0.0f, 0.0f, 0.0f), 0);
            watcher->unitFlags |= UNIT_AI_ACTIVE;
        }
        CHLOGrunt* other = Other(row.otherStat, row.otherSide);
        ASSERT_NE(other, nullptr);
        Hold(row.rifle ? Item("M16", STAT_WEAPON) : nullptr);
        ASSERT_EQ(watcher->CanTakeAim(), row.rifle ? 1 : 0);
        watcher->ClearThreats();
        watcher->TrackThreat(other, 0);
        if (row.knows == AWARE_ENEMY)
        {
            watcher->MakeFullyAware(other);
            watcher->SetEngageTarget(other);
        }
        else
        {
            watcher->SetEngageTarget(nullptr);
            watcher->target = other;
        }
        watcher->aimTurnTime = HLOGameTime() - row.sinceLastAim;
        watcher->lookYawOffset = row.lookOffset;
        if (row.holdFacing)
            watcher->SetBaseFacing(FVEC3(0.0f, 0.0f, 0.0f), 1);
        int32_t standIn = 0;
        watcher->player = row.playerControlled ? reinterpret_cast<CLocalPlayer*>(&standIn) : nullptr;

        EXPECT_EQ(watcher->TurnToAimPoint(), row.answer);
        EXPECT_NEAR(AngleDifference(watcher->baseRotation.y, row.baseYaw), 0.0f, 0.01f)
            << "base yaw " << watcher->baseRotation.y;

        watcher->player = nullptr;
        watcher->SetBaseFacing(FVEC3(0.0f, 0.0f, 0.0f), 0);
        other->SetActive(0);
    }
}

TEST_F(GruntAimTurn, BusyWithHisWeaponPastTheWaitHeStopsTurningButWalksOnAlongHisWay)
{
    CHLOGrunt* enemy = Other("SAS_Rifleman", 0);
    ASSERT_NE(enemy, nullptr);
    Hold(nullptr);
    watcher->TrackThreat(enemy, 0);
    watcher->MakeFullyAware(enemy);
    watcher->SetEngageTarget(enemy);
    const struct
    {
        UnitMoveState moveState;
        bool stops;
    } rows[] = {
        {MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET, true},
        {MOVESTATE_HOLD_POSITION, true},
        {MOVESTATE_FOLLOW_WAYPOINTS, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.moveState);
        watcher->SetMoveState(row.moveState);
        ASSERT_EQ(watcher->moveState, row.moveState);
        watcher->aimTurnTime = HLOGameTime() - 1000;
        watcher->currentSpeed = 50.0f;
        EXPECT_EQ(watcher->TurnToAimPoint(), 0);
        EXPECT_EQ(watcher->currentSpeed == 0.0f, row.stops) << "speed " << watcher->currentSpeed;
    }
}
} // namespace
