#pragma once
// What the test player (support/play/Player.h) sees of the world beside his
// own soldier: whether a door stands open, how his soldier holds himself,
// what he carries and holds; and the fixture of a play test.

#include "support/play/Player.h"

#include "game/player/ContextActionCodes.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOTarget.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <string>

namespace player_sees
{
// A door standing open or swinging.
inline bool DoorOpen(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    return object && object->type == HLOTYPE_DOOR &&
           ((static_cast<CHLODoor*>(object)->doorFlags & DOOR_MOVING) ||
            !(static_cast<CHLODoor*>(object)->doorFlags & DOOR_CLOSED));
}

// A range target standing up and at rest.
inline bool TargetStanding(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    return object && object->type == HLOTYPE_TARGET &&
           (static_cast<CHLOTarget*>(object)->targetState & (TARGET_MOVING | TARGET_LOWERED)) == 0;
}

inline CHLOGrunt* SoldierGrunt()
{
    return dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
}

// His soldier's stance is between the two.
inline bool StanceIn(int32_t low, int32_t high)
{
    CHLOGrunt* soldier = SoldierGrunt();
    return soldier && soldier->stance >= low && soldier->stance <= high;
}

// The item is among what his soldier carries (as the weapon screen lists).
inline bool Carries(HLOID item)
{
    CHLOGrunt* soldier = SoldierGrunt();
    return soldier && soldier->HasItemWithID(item);
}

// The first item he carries, with a count left, that the test picks (as the
// weapon screen shows each item's kind and count); HLOID_NONE when none.
template <class Test> HLOID CarriedItem(Test test)
{
    CHLOGrunt* soldier = SoldierGrunt();
    for (int32_t i = 0; soldier && i < GRUNT_INVENTORY_SLOTS; ++i)
        if (CHLOItem* item = soldier->inventory[i]; item && item->GetCount() > 0 && test(*item))
            return item->id;
    return HLOID_NONE;
}

// The item in his soldier's hands (HLOID_NONE when none).
inline HLOID Holds()
{
    CHLOGrunt* soldier = SoldierGrunt();
    CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr;
    return item ? item->id : HLOID_NONE;
}
// Walked up to the item and picked up by the action key once the prompt
// offers it; whether he carries it.
inline bool PickUp(CPlayer& player, HLOID item)
{
    CHLO* object = CPlayer::Object(item);
    if (!object)
        return false;
    player.WalkTo(object->GetPosition(), 30000, 50.0f);
    for (int32_t tries = 0; tries < 3 && !Carries(item); ++tries)
    {
        player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 3000);
        player.Press("ACTION", 120);
        player.Until([item] { return Carries(item); }, 2000);
    }
    return Carries(item);
}

// A play test's fixture: the player (his tag names his settings folder),
// skipped without the built pack, and where he stands for a failure's
// message.
class PlayFixture : public ::testing::Test
{
protected:
    explicit PlayFixture(const std::string& tag) : player(tag) {}
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }

    // Where he stands and what the prompt says.
    std::string Here() const
    {
        const FVEC3 at = CPlayer::Where();
        return "at " + std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " " +
               std::to_string(int(at.z)) + ", prompt \"" + player.PromptText() + "\"";
    }

    CPlayer player;
};
} // namespace player_sees
