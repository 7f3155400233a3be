// The player throws a grenade on the demo level with his own keys: the
// rifleman takes a grenade from his kit on the weapon screen (INVENTORY held,
// the explosive grenade shortcut), holds the fire key to cook it and lets go;
// the throw lets the grenade go, it flies off, bounces on room A's
// floor and bursts when its fuse has burned, and his upper body comes back to
// rest with the next grenade in hand.

#include "records/StatRecords.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/UpperBodyStates.h"
#include "support/devices/ParticleFlights.h"
#include "support/world/LiveExplosions.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ExplosionManager.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;

// A grenade burns 3 s from the press of the trigger: frames of 40 ms.
constexpr int32_t GRENADE_FUSE_FRAMES = 3000 / 40;

class DemoThrowKey : public PlayedDemoLevelTest
{
protected:
    DemoThrowKey() : PlayedDemoLevelTest("demothrowkey") {}

    // INVENTORY held until the weapon screen is open, the explosive grenade
    // shortcut, INVENTORY let go: the grenade is taken in hand.
    void TakeGrenade()
    {
        Play({{KEY_I}, {}});
        for (int32_t i = 0; i < 5 && !player->m_WeaponScreenOpen; ++i)
            Play({});
        ASSERT_EQ(player->m_WeaponScreenOpen, 1);
        Tap(KEY_F4);
        Play({{}, {KEY_I}});
        for (int32_t i = 0; i < 5 && player->m_WeaponScreenOpen; ++i)
            Play({});
        ASSERT_EQ(player->m_WeaponScreenOpen, 0);
    }
};
} // namespace

TEST_F(DemoThrowKey, TheFireKeyCooksAndThrowsAGrenadeThatBouncesAndBursts)
{
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    TakeGrenade();
    ASSERT_NE(rifleman->heldItem, nullptr);
    ASSERT_EQ(rifleman->heldItem->WeaponClass(), WEAPON_GRENADE);
    auto* grenade = static_cast<CHLOWeapon*>(rifleman->heldItem);
    const uint32_t carried = grenade->GetCount();
    ASSERT_GT(carried, 1u);
    // The grenade comes up in his hand and his upper body rests.
    for (int32_t i = 0; i < 50 && rifleman->upperBodyState != UPPER_NONE; ++i)
        Play({});
    ASSERT_EQ(rifleman->upperBodyState, UPPER_NONE);

    // The fire key held: the grenade is cooked, and nothing leaves his hand.
    Play({{KEY_LCTRL}, {}});
    Frames(10);
    EXPECT_EQ(rifleman->upperBodyState, UPPER_GRENADE_COOK);
    EXPECT_EQ(grenade->GetCount(), carried);
    EXPECT_EQ(ParticleFlightOf(grenade), nullptr);

    // Let go: the throw plays and the grenade leaves his hand on its way.
    Play({{}, {KEY_LCTRL}});
    CParticleGroup* flight = nullptr;
    int32_t frames = 0;
    for (; frames < GRENADE_FUSE_FRAMES && !flight; ++frames)
    {
        EXPECT_EQ(grenade->GetCount(), carried) << "thrown before the animation let it go";
        Play({});
        flight = ParticleFlightOf(grenade);
        if (!flight)
        {
            EXPECT_EQ(rifleman->upperBodyState, UPPER_GRENADE_THROW);
        }
    }
    ASSERT_NE(flight, nullptr) << "the throw never let the grenade go";
    EXPECT_EQ(grenade->GetCount(), carried - 1);
    EXPECT_NE(rifleman->flags2 & GRUNT2_ARMING_LATCH, 0u);

    // It flies, comes down on the floor and bounces, and bursts by its fuse.
    const FVEC3 released = flight->m_Position;
    FVEC3 start = flight->m_Start, last = flight->m_Position;
    int32_t bounces = 0;
    for (frames = 0; frames < GRENADE_FUSE_FRAMES && ParticleFlightOf(grenade) == flight; ++frames)
    {
        last = flight->m_Position;
        if (Length(flight->m_Start - start) > 1.0f)
            ++bounces;
        start = flight->m_Start;
        Play({});
    }
    EXPECT_LT(frames, GRENADE_FUSE_FRAMES) << "the fuse never burned out";
    EXPECT_GT(Length(last - released), 100.0f) << "the grenade never flew off";
    EXPECT_GE(bounces, 1) << "the grenade never bounced";
    EXPECT_NE(ExplosionNear(last, 100.0f), nullptr) << "no burst where the grenade came to its end";

    // His upper body comes back to rest, the next grenade in his hand.
    for (int32_t i = 0; i < 50 && rifleman->upperBodyState != UPPER_NONE; ++i)
        Play({});
    EXPECT_EQ(rifleman->upperBodyState, UPPER_NONE);
    EXPECT_EQ(rifleman->heldItem, grenade);
    EXPECT_NE(rifleman->flags2 & GRUNT2_ITEM_MODEL_SHOWN, 0u);
}
