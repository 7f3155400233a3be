// The enemy jeep's gunner through the level frame, the enemies on foot out
// of play: he sits at the jeep's M2 as it drives the yard's loop; when a
// soldier of the squad is out in the yard he turns the gun onto him, the jeep halts while he fires, and once
// the soldier is down it drives on, its gunner watching from his seat for
// the next one.

#include "app/DebugKeys.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace demo_ids;

class DemoJeepGunner : public DemoLevelIn<"demojeepgunner">
{
protected:
    void SetUp() override
    {
        DemoLevelIn::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(ENEMY_JEEP));
        gunner = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(JEEP_GUNNER));
        ASSERT_NE(jeep, nullptr);
        ASSERT_NE(gunner, nullptr);
        gun = jeep->GetSeatWeapon(0);
        ASSERT_NE(gun, nullptr) << "the jeep's M2";
        // The enemies on foot leave play: only the jeep's gun fires on the
        // squad's soldiers in the yard.
        std::vector<CHLO*> onFoot;
        g_pHLOManager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                           [&](CHLO* object)
                                           {
                                               if (object->side != 0 && !static_cast<CHLOGrunt*>(object)->vehicle)
                                                   onFoot.push_back(object);
                                           });
        for (CHLO* soldier : onFoot)
            soldier->SetActive(0);
    }

    // How far the gun's aim lies (degrees of yaw) from the soldier, seen from
    // where the gunner sits, as his aim turns it.
    float GunOffTarget(CHLO* soldier) const
    {
        FVEC3 angles;
        if (!jeep->GetWeaponConnectorPos(&angles, 0))
            return 360.0f;
        const FVEC3 to = soldier->GetPosition() - gunner->GetPosition();
        const float yaw = std::atan2(to.x, to.z) * 180.0f / float(M_PI);
        return std::fabs(std::remainder(angles.y - yaw, 360.0f));
    }

    // A squad soldier stands out in the yard, north of the jeep's loop; the
    // frames run until the gunner has fired at him (at most 40 s). The jeep's
    // place when it halted for him.
    void FiredOn(CHLOGrunt* soldier, const FVEC3& at, FVEC3& halted)
    {
        soldier->instance->SetPosition(at, 1);
        const uint32_t rounds = gun->GetCount();
        halted = jeep->GetPosition();
        int32_t wasPaused = jeep->driveMode == DRIVE_GUNNER_PAUSE;
        for (int32_t frame = 0; frame < 25 * 40 && gun->GetCount() == rounds; ++frame)
        {
            DemoLevelSession::PlayFrame();
            if (jeep->driveMode == DRIVE_GUNNER_PAUSE && !wasPaused)
                halted = jeep->GetPosition();
            wasPaused = jeep->driveMode == DRIVE_GUNNER_PAUSE;
        }
        ASSERT_LT(gun->GetCount(), rounds) << "the gunner fired the M2";
    }

    CHLOVehicle* jeep = nullptr;
    CHLOGrunt* gunner = nullptr;
    CHLOItem* gun = nullptr;
};
} // namespace

TEST_F(DemoJeepGunner, TheJeepHaltsWhileHisGunnerFiresTheM2AtTheSoldierInTheYardThenDrivesOn)
{
    ASSERT_TRUE(gunner->IsActive()) << "in play from the start";
    EXPECT_EQ(jeep->GetCrewIndex(gunner), 1) << "seated at the M2";
    EXPECT_EQ(gunner->IsVehicleGunner(), 1);
    ASSERT_EQ(jeep->driveMode, DRIVE_WAYPOINTS) << "the jeep drives its loop";
    CHLOGrunt* rifleman = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    ASSERT_NE(rifleman, nullptr);
    const float health = rifleman->health;
    FVEC3 halted;
    ASSERT_NO_FATAL_FAILURE(FiredOn(rifleman, FVEC3(1500.0f, 0.0f, -700.0f), halted));
    EXPECT_EQ(jeep->driveMode, DRIVE_GUNNER_PAUSE) << "it halts while he fires";
    EXPECT_LT(GunOffTarget(rifleman), 6.0f) << "the gun turned onto him";
    // He fires on until the soldier is down; the jeep stands meanwhile.
    halted = jeep->GetPosition();
    float drift = 0.0f;
    for (int32_t frame = 0; frame < 25 * 15 && rifleman->health > 0.0f; ++frame)
    {
        DemoLevelSession::PlayFrame();
        drift = std::max(drift, Length(jeep->GetPosition() - halted));
    }
    EXPECT_LT(rifleman->health, health) << "his rounds hit";
    EXPECT_LE(rifleman->health, 0.0f) << "down within 15 s";
    EXPECT_LT(drift, 30.0f) << "the jeep stood while he fired";
    // Then it drives on along its loop.
    int32_t frame = 0;
    for (; frame < 25 * 10 && Length(jeep->GetPosition() - halted) < 300.0f; ++frame)
        DemoLevelSession::PlayFrame();
    EXPECT_EQ(jeep->driveMode, DRIVE_WAYPOINTS);
    EXPECT_LT(frame, 25 * 10) << "it drives on within 10 s";
}

// With the first soldier down the gunner stays at his gun, watching: he
// does not set off after anyone from his seat, and turns the M2 onto the
// next soldier who comes into the yard and fires at him too.
TEST_F(DemoJeepGunner, HisHuntOverTheGunnerTurnsTheM2OntoTheNextSoldier)
{
    CHLOGrunt* rifleman = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    CHLOGrunt* heavy = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(SQUAD_HEAVY));
    ASSERT_TRUE(rifleman && heavy);
    FVEC3 halted;
    ASSERT_NO_FATAL_FAILURE(FiredOn(rifleman, FVEC3(1500.0f, 0.0f, -700.0f), halted));
    for (int32_t frame = 0; frame < 25 * 15 && rifleman->health > 0.0f; ++frame)
        DemoLevelSession::PlayFrame();
    ASSERT_LE(rifleman->health, 0.0f);
    DemoLevelSession::PlayFrames(25 * 5);
    EXPECT_EQ(gunner->behaviour, BEHAVIOUR_FOLLOW_WAYPOINTS) << "back to his watch";
    EXPECT_NE(gunner->moveState, MOVESTATE_FOLLOW_ROUTE) << "no route to walk from a seat";
    EXPECT_EQ(jeep->GetCrewIndex(gunner), 1);
    // The next soldier steps out into the yard 6 m before the gun, where it
    // was left pointing.
    FVEC3 angles;
    ASSERT_TRUE(jeep->GetWeaponConnectorPos(&angles, 0));
    const float yaw = angles.y * float(M_PI) / 180.0f;
    const FVEC3 at = jeep->GetPosition() + FVEC3(600.0f * std::sin(yaw), 0.0f, 600.0f * std::cos(yaw));
    ASSERT_NO_FATAL_FAILURE(FiredOn(
        heavy, FVEC3(std::clamp(at.x, 200.0f, 3800.0f), 0.0f, std::clamp(at.z, -1900.0f, -300.0f)), halted));
    EXPECT_EQ(gunner->engageTarget, heavy);
    EXPECT_LT(GunOffTarget(heavy), 6.0f) << "the gun turned onto him";
}

// The debug key "Kill all enemy Grunts" kills the gunner as he fires at a
// soldier in the yard. The M2 lets go of its trigger and fires no more; the
// dead man no longer aims it (it went on turning after the soldier as the
// jeep drove on). A second after his death his body leaves play without
// a corpse: it stood upright at the gun for good, its seat pose never ending.
TEST_F(DemoJeepGunner, KilledAtHisGunTheGunnerNeitherFiresNorAimsTheM2AndLeavesPlay)
{
    CHLOGrunt* rifleman = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    ASSERT_NE(rifleman, nullptr);
    FVEC3 halted;
    ASSERT_NO_FATAL_FAILURE(FiredOn(rifleman, FVEC3(1500.0f, 0.0f, -700.0f), halted));
    ASSERT_TRUE(gun->triggerPressed) << "he fires";
    int32_t corpses = 0;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_CORPSE, [&](CHLO*) { ++corpses; });
    int32_t count = 0;
    const DebugKeyRow* rows = GetDebugKeyTable(&count);
    const DebugKeyRow* kill = std::find_if(rows, rows + count, [](const DebugKeyRow& row)
                                           { return std::string(row.description) == "Kill all enemy Grunts"; });
    ASSERT_NE(kill, rows + count);
    kill->effect();
    EXPECT_EQ(gunner->health, 0.0f);
    EXPECT_EQ(jeep->GetCrewIndex(gunner), 1) << "he stays in his seat";
    EXPECT_FALSE(gun->triggerPressed);
    ASSERT_GT(rifleman->health, 0.0f) << "the soldier stands on in the yard";
    const uint32_t rounds = gun->GetCount();
    const FVEC3 wanted = jeep->aimTarget[0];
    const FVEC3 from = jeep->GetPosition();
    float aimed = 0.0f;
    int32_t frame = 0;
    for (; frame < 25 * 3 && gunner->IsActive(); ++frame)
    {
        DemoLevelSession::PlayFrame();
        aimed = std::max(aimed, std::fabs(jeep->aimTarget[0].x - wanted.x));
    }
    EXPECT_GT(Length(jeep->GetPosition() - from), 50.0f) << "the jeep drove on meanwhile";
    EXPECT_EQ(aimed, 0.0f) << "degrees the dead man moved the M2's aim";
    EXPECT_FALSE(gunner->IsActive()) << "out of play within 3 s";
    EXPECT_GE(frame, 25) << "not before a second has passed";
    ASSERT_NE(gunner->instance, nullptr);
    EXPECT_TRUE(gunner->instance->m_Flags & EIFLAG_HIDDEN) << "his body is no longer drawn";
    int32_t corpsesAfter = 0;
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_CORPSE, [&](CHLO*) { ++corpsesAfter; });
    EXPECT_EQ(corpsesAfter, corpses) << "no corpse for a man in a vehicle";
    DemoLevelSession::PlayFrames(25 * 5);
    EXPECT_EQ(gun->GetCount(), rounds) << "rounds fired";
    EXPECT_FALSE(gun->triggerPressed);
}
