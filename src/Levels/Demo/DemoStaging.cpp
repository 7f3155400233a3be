// The demo level's staging, driven through the script functions that place,
// turn and animate units, light them and spread particles over a region.

#include "DemoStaging.h"

#include "LevelFrame.h"

namespace
{
// The crate that drops in room A, under the signal lamp.
constexpr HLOID DROPPED_CRATE = 206;
constexpr HLOID REINFORCEMENT = 520;
constexpr int32_t SIGNAL_LAMP = 14;
constexpr int32_t ROOM_C_POST = 22;
// The level's regions by index, in the order the level lists them: the yard
// is the third.
constexpr int32_t YARD_REGION = 2;
// Smoke (the particle system's alpha smoke) over the yard: this many puffs
// spread over a few seconds, again every so often.
constexpr int32_t SMOKE_PARTICLE = 6;
constexpr int32_t SMOKE_PUFFS = 40;
constexpr int32_t SMOKE_MS = 4000;
constexpr float SMOKE_EVERY_MS = 7000.0f;
// Just after the reinforcement has come in at room C's post.
constexpr float WAVE_AT_MS = 21000.0f;
const char* const WAVE_ANIMATION = "data\\Characters\\Anims\\SignalFollow.prs";
// And the lookout on room C's post changes his rifle's magazine.
constexpr HLOID LOOKOUT = 504;
constexpr float RELOAD_AT_MS = 24000.0f;

void DriftSmoke(TimedCallbackRecord*)
{
    g_Script->RegionParticles(YARD_REGION, SMOKE_MS, SMOKE_PUFFS, SMOKE_PARTICLE);
    g_Script->QueueCameraEvent(DriftSmoke, 0, 0, SMOKE_EVERY_MS);
}

// He turns his back on the post's facing and waves the squad on, once.
void WaveSquadOn(TimedCallbackRecord*)
{
    if (!g_Script->UnitIsActive(REINFORCEMENT) || g_Script->UnitIsDead(REINFORCEMENT))
        return;
    g_Script->UnitSetRotation(REINFORCEMENT, ROOM_C_POST);
    if (ScriptAnimation* wave = g_Script->LoadAnim(WAVE_ANIMATION))
        g_Script->GruntPlayAnimOnce(REINFORCEMENT, wave, 0);
}

void ChangeMagazine(TimedCallbackRecord*)
{
    if (g_Script->UnitIsActive(LOOKOUT) && !g_Script->UnitIsDead(LOOKOUT))
        g_Script->GruntReloadWeapon(LOOKOUT);
}
} // namespace

void DemoStagingStart()
{
    // The lamp's pulse shows on the crate beneath it.
    g_Script->UnitAddLight(DROPPED_CRATE, SIGNAL_LAMP);
    DriftSmoke(nullptr);
    g_Script->QueueCameraEvent(WaveSquadOn, 0, 0, WAVE_AT_MS);
    g_Script->QueueCameraEvent(ChangeMagazine, 0, 0, RELOAD_AT_MS);
}
