// The player's rifleman in the demo level fires the rifle by the fire key, as
// the program runs it: every shot counts as fired in the game's statistics,
// the music hears the local side firing, and the AI hears the shot as a noise
// of the rifle's noise radius from him.

#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/GameStats.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/WorldEventRing.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoShotNoise = PlayedDemoLevelIn<"demoshotnoise">;

TEST_F(DemoShotNoise, TheFireKeysShotsAreCountedHeardAndRaiseTheMusic)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_EQ(rifleman->player, player);
    CHLO* object = g_pHLOManager->GetHLOByID(RIFLE);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->type, uint32_t(HLOTYPE_WEAPON));
    auto* rifle = static_cast<CHLOWeapon*>(object);
    ASSERT_NE(g_pGameStats, nullptr);
    ASSERT_NE(g_pWorldEventRing, nullptr);
    ASSERT_NE(g_pSoundManager, nullptr);
    rifleman->heldItem = rifle;
    rifle->owner = rifleman;
    // Only his shots are counted: nobody else's AI fights.
    ASSERT_NE(g_pAIHandler, nullptr);
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    // A unit of the player's stands by him: his noises are worth making.
    rifleman->nearestPlayerUnitDistance = 0.0f;
    g_pSoundManager->musicIntensity.Reset();
    const uint32_t firedBefore = g_pGameStats->GetCount(CGameStats::SHOTS_FIRED);
    const uint32_t spentBefore = rifle->spentRounds;

    // A soldier's noises come at most one a second: the level runs past its
    // first second, then the trigger is held.
    Frames(30);
    Hold(KEY_LCTRL, 10);
    Frames(1);
    const uint32_t shots = rifle->spentRounds - spentBefore;
    EXPECT_GE(shots, 1u);
    EXPECT_EQ(g_pGameStats->GetCount(CGameStats::SHOTS_FIRED) - firedBefore, shots);
    EXPECT_GT(g_pSoundManager->musicIntensity.GetContribution(5), 0.0f) << "the local side fired";
    int32_t heard = 0;
    for (int32_t i = 0; i < g_pWorldEventRing->GetCapacity(); ++i)
    {
        const WorldEvent* event = g_pWorldEventRing->GetEvent(i);
        if (event && event->state == WORLD_EVENT_LIVE && event->owner == rifleman &&
            event->radius == rifle->GetWeaponStats()->noiseRadius)
            ++heard;
    }
    EXPECT_GE(heard, 1) << "his shots are heard";
    rifleman->heldItem = nullptr;
    rifle->owner = nullptr;
}
} // namespace
