// The level's key locks as the script function fills them and the game asks
// them: which objects are locked, which key fits, unlocking, and the doors a
// key opens.

#include "game/KeyLockList.h"
#include "script/ScriptFunctionTable.h"
#include "units/HLOTestWorld.h"
#include "units/objects/HLODoor.h"

#include <gtest/gtest.h>

namespace
{
class KeyLocks : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                const DoorMotion motion{FVEC3(0, 0, 0), FVEC3(0, 90, 0), DOOR_CLOSED,
                                        1000,           FVEC3(0, 0, 0),  ""};
                return TrackedNew<CHLODoor>("KeyLockListTest", MEMCAT_DEFAULT, *placement, nullptr, 0u,
                                            motion)
                    .release();
            },
            1000);
        g_pKeyLockList = &locks;
    }
    void TearDown() override
    {
        g_pKeyLockList = nullptr;
        HLOTestWorld::TearDown();
    }
    CKeyLockList locks;
};
} // namespace

TEST_F(KeyLocks, TheScriptLocksObjectsThatTheGameThenFindsLocked)
{
    Script_LinkItemToObject(50, 7);
    Script_LinkItemToObject(51, 7);
    Script_LinkItemToObject(51, 8);
    EXPECT_EQ(locks.count, 3u);
    const struct
    {
        int32_t object;
        int32_t locked;
        int32_t key;
        int32_t fits50;
        int32_t fits51;
    } cases[] = {
        // An object named twice gives the key of the first entry.
        {7, 1, 50, 1, 1},
        {8, 1, 51, 0, 1},
        {9, 0, -1, 0, 0},
        // No object (-1, the empty second object of every entry) is never locked.
        {-1, 0, -1, 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(locks.IsLocked(c.object), c.locked) << c.object;
        EXPECT_EQ(locks.GetKeyItem(c.object), c.key) << c.object;
        EXPECT_EQ(locks.KeyFits(50, c.object), c.fits50) << c.object;
        EXPECT_EQ(locks.KeyFits(51, c.object), c.fits51) << c.object;
    }
    // Unlocking clears only that key's entries; the cleared entry keeps its place.
    locks.Unlock(50, 7);
    EXPECT_EQ(locks.GetKeyItem(7), 51);
    locks.Unlock(51, 7);
    EXPECT_EQ(locks.IsLocked(7), 0);
    EXPECT_EQ(locks.IsLocked(8), 1);
    EXPECT_EQ(locks.count, 3u);
}

TEST_F(KeyLocks, TheListHoldsTenLocksAndRefusesMore)
{
    for (int32_t i = 0; i < KEYLOCK_ENTRIES; i++)
        EXPECT_EQ(locks.Add(100 + i, i, -1), 1) << i;
    EXPECT_EQ(locks.Add(200, 20, -1), 0);
    Script_LinkItemToObject(201, 21);
    EXPECT_EQ(locks.count, uint32_t(KEYLOCK_ENTRIES));
    EXPECT_EQ(locks.IsLocked(20), 0);
    EXPECT_EQ(locks.IsLocked(21), 0);
    // Without a level's list the script function does nothing.
    g_pKeyLockList = nullptr;
    Script_LinkItemToObject(202, 22);
}

TEST_F(KeyLocks, AKeyOpensTheDoorsItLocksTogetherAndSetsThemOpeningByThemselves)
{
    CHLODoor* first = static_cast<CHLODoor*>(Make(HLOTYPE_DOOR, 4));
    CHLODoor* second = static_cast<CHLODoor*>(Make(HLOTYPE_DOOR, 5));
    CHLODoor* other = static_cast<CHLODoor*>(Make(HLOTYPE_DOOR, 6));
    manager->BuildIDLookupArray();
    locks.Add(50, 4, 5);
    locks.Add(51, 6, -1);
    // The wrong key opens nothing.
    locks.OpenDoors(51, 4);
    EXPECT_TRUE(first->doorFlags & DOOR_CLOSED);
    locks.OpenDoors(50, 5);
    for (CHLODoor* door : {first, second})
    {
        EXPECT_FALSE(door->doorFlags & DOOR_CLOSED) << door->id;
        EXPECT_TRUE(door->doorFlags & DOOR_AUTO_OPEN) << door->id;
    }
    EXPECT_TRUE(other->doorFlags & DOOR_CLOSED);
    EXPECT_FALSE(other->doorFlags & DOOR_AUTO_OPEN);
}
