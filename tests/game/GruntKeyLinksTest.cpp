// The soldier's unlock action with the level's key locks: when the unlock
// animation ends, the doors the key in his hand locks together with his use
// target open, those locks are cleared and his previous item is back in hand.

#include "game/GruntKeyLinks.h"
#include "game/KeyLockList.h"
#include "units/GruntTestWorld.h"
#include "units/objects/HLODoor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class GruntKeyLinks : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        InstallGruntKeyLinks();
        g_pKeyLockList = &locks;
    }
    void TearDown() override
    {
        g_pKeyLockList = nullptr;
        GruntWorld::TearDown();
    }
    CHLODoor* Door(HLOID id)
    {
        CHLODoor* door = MakePackDoor("Door_Wood", id);
        if (door)
            door->doorFlags = DOOR_CLOSED;
        return door;
    }
    // He ends the unlock action with the key in hand and the door as his target.
    void Unlock(CHLOGrunt* soldier, CHLOItem* key, CHLO* door)
    {
        soldier->EquipItem(key);
        soldier->useTarget = door;
        soldier->SetAction(87);
        soldier->unitFlags |= UNIT_ACTION_ANIM_STARTED;
        FVEC3 position = soldier->GetPosition();
        FVEC3 rotation(0, 0, 0);
        soldier->EvaluateMovementRules(position, rotation);
    }
    CKeyLockList locks;
};

TEST_F(GruntKeyLinks, TheUnlockActionOpensTheDoorsTheKeyLocksAndClearsTheirLocks)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    CHLODoor* gate = Door(900);
    CHLODoor* pair = Door(901);
    CHLODoor* other = Door(902);
    ASSERT_TRUE(soldier && gate && pair && other);
    CHLOItem* rifle = soldier->AddInventoryItem(Item("M16", STAT_WEAPON), 1, 0);
    CHLOItem* key = soldier->AddInventoryItem(Item("Gate_Key", STAT_KEY), 1, 0);
    CHLOItem* otherKey = Item("Gate_Key", STAT_KEY);
    ASSERT_TRUE(rifle && key && otherKey);
    key->id = 50;
    otherKey->id = 51;
    soldier->EquipItem(rifle);
    // The key locks the gate with a second door; another key locks a third.
    locks.Add(50, 900, 901);
    locks.Add(51, 902, -1);

    Unlock(soldier, key, gate);
    EXPECT_EQ(soldier->useTarget, nullptr);
    EXPECT_EQ(soldier->heldItem, rifle) << "the previous item is back in his hand";
    for (CHLODoor* door : {gate, pair})
    {
        EXPECT_EQ(door->doorFlags & DOOR_CLOSED, 0u) << door->id;
        EXPECT_NE(door->doorFlags & DOOR_AUTO_OPEN, 0u) << door->id;
    }
    EXPECT_NE(other->doorFlags & DOOR_CLOSED, 0u);
    EXPECT_EQ(locks.IsLocked(900), 0);
    EXPECT_EQ(locks.IsLocked(901), 0);
    EXPECT_EQ(locks.IsLocked(902), 1);

    // A key that does not fit the target opens nothing and leaves the lock.
    soldier->AddInventoryItem(otherKey, 1, 0);
    Unlock(soldier, key, other);
    EXPECT_NE(other->doorFlags & DOOR_CLOSED, 0u);
    EXPECT_EQ(locks.IsLocked(902), 1);
}

TEST_F(GruntKeyLinks, WithoutAKeyLockListTheUnlockActionStillEnds)
{
    g_pKeyLockList = nullptr;
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    CHLODoor* gate = Door(900);
    ASSERT_TRUE(soldier && gate);
    CHLOItem* key = soldier->AddInventoryItem(Item("Gate_Key", STAT_KEY), 1, 0);
    ASSERT_NE(key, nullptr);
    Unlock(soldier, key, gate);
    EXPECT_EQ(soldier->useTarget, nullptr);
    EXPECT_NE(gate->doorFlags & DOOR_CLOSED, 0u);
}
} // namespace
