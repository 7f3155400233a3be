// Bodies touching the soldiers of the demo level, through the level frame:
// the contact reaches a soldier through his body's instance, and only a
// vehicle's contact hurts him. A crate landing on him or a contact with
// nothing leaves him unhurt (the bodies still collide); a parked jeep barely
// touching him does nothing, the same jeep driven at him runs him down at his
// next AI turn, and an enemy touched by the player's side's jeep is burst at
// once.

#include "game/GameOptions.h"
#include "records/StatRecords.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace demo_ids;

// Played, not unattended: the mission (and with it the AI) goes on.
using DemoBodyContact = recorded_input::PlayedDemoLevelIn<"demobodycontact">;

} // namespace

TEST_F(DemoBodyContact, OnlyAVehicleRunningHimDownHurtsASoldier)
{
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(PARKED_JEEP));
    CHLO* crate = g_pHLOManager->GetHLOByID(DROPPED_CRATE);
    ASSERT_TRUE(jeep && crate && jeep->instance && crate->instance);
    ASSERT_EQ(jeep->type, uint32_t(HLOTYPE_VEHICLE));
    // The player's side takes damage, as in a new game (a game loaded
    // earlier may have switched it off).
    setFriendlyDamage(1);
    struct Case
    {
        HLOID soldier;
        CEnvInstance* other;
        float throttle;
        int32_t hurt;
        int32_t kept; // the contact's answer: 0 drops its contacts
        const char* what;
    };
    const Case cases[] = {
        {ENGINEER, crate->instance, 0.0f, 0, 1, "a crate coming down on him"},
        {SNIPER, nullptr, 0.0f, 0, 1, "a contact with nothing"},
        {SQUAD_HEAVY, jeep->instance, 0.0f, 0, 1, "his side's jeep standing against him"},
        {SQUAD_HEAVY, jeep->instance, 0.5f, 1, 1, "the same jeep driven at him"},
        {SENTRY, jeep->instance, 0.0f, 1, 0, "an enemy touched by the player's side's jeep"},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* soldier = Soldier(c.soldier);
        ASSERT_TRUE(soldier && soldier->instance) << c.what;
        EnvDamageCallback contact = soldier->instance->m_DamageCallback;
        ASSERT_NE(contact, nullptr) << c.what << ": his body answers contacts";
        const float health = soldier->health;
        jeep->throttle = c.throttle;
        EXPECT_EQ(contact(soldier->instance, 40.0f, c.other), c.kept) << c.what;
        jeep->throttle = 0.0f;
        // The hit of a contact lands at his next AI turn.
        for (int32_t frame = 0; frame < 100 && soldier->health == health; ++frame)
            DemoLevelSession::PlayFrame();
        if (c.hurt)
            EXPECT_LE(soldier->health, 0.0f) << c.what;
        else
            EXPECT_EQ(soldier->health, health) << c.what;
    }
}

// A round that hits a soldier on foot in an arm or the chest and leaves him
// alive knocks him a few units the way it flew; a hit in the head or a foot
// does not.
TEST_F(DemoBodyContact, AHitInAnArmOrTheChestKnocksHimTheWayTheRoundFlew)
{
    ASSERT_NE(g_pAIHandler, nullptr);
    g_pAIHandler->SetOwnSideAIFlag(0);
    CHLOGrunt* sniper = Soldier(SNIPER);
    ASSERT_NE(sniper, nullptr);
    DemoLevelSession::PlayFrames(20);
    struct Case
    {
        int32_t joint;
        int32_t knocked;
        const char* what;
    };
    const Case cases[] = {
        {17, 1, "the chest"},
        {11, 1, "an arm"},
        {21, 0, "the head"},
        {1, 0, "a foot"},
    };
    for (const Case& c : cases)
    {
        const FVEC3 before = sniper->GetPosition();
        // A round flying east (yaw 90) with the least damage.
        sniper->ReactToIncomingFire(90.0f, c.joint, 1, WEAPON_ASSAULT_RIFLE, nullptr, nullptr);
        DemoLevelSession::PlayFrames(2);
        ASSERT_GT(sniper->health, 0.0f) << c.what;
        const FVEC3 moved = sniper->GetPosition() - before;
        if (c.knocked)
        {
            EXPECT_NEAR(moved.x, 3.0f, 0.5f) << c.what;
            EXPECT_NEAR(moved.z, 0.0f, 0.5f) << c.what;
        }
        else
            EXPECT_LT(std::hypot(moved.x, moved.z), 0.5f) << c.what;
    }
}
