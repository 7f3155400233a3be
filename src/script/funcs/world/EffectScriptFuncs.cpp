// The script functions of the level's particle emitters, the full-screen bar
// wipe, the sound mute, the reserved unit slots and the movie version.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameCalls.h"
#include "game/mission/LevelInformation.h"
#include "render/screen/ScreenEffects.h"
#include "render/textures/TextureManager.h"
#include "rules/RuleSet.h"
#include "script/CutSceneControl.h"
#include "script/ScriptFunctionTable.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/effects/EmitterManager.h"

#include <vector>

namespace
{
constexpr int32_t SCREEN_BRIEFING = 25;
constexpr int32_t SOLDIER_SLOTS = 16;

int32_t s_MovieVersion = -1;

CEmitter* Emitter(int32_t index, const char* caller)
{
    CEmitter* emitter = g_pEmitterManager ? g_pEmitterManager->GetEmitter(index & 0xFF) : nullptr;
    if (!emitter)
        LogWarning(caller, "emitter %d does not exist", int(index & 0xFF));
    return emitter;
}

// The bar wipe closes or opens the screen in the given time: half a screen
// height (the most a bar covers) over half the time. A time under 2 ms
// would give no half, so the wipe is then at its end at once.
float BarWipeRate(uint32_t milliseconds)
{
    const uint32_t half = milliseconds / 2;
    return half ? 1000.0f / float(half) : 1.0e6f;
}
} // namespace

extern "C" void Script_TriggerParticleEmitter(int32_t index)
{
    if (CEmitter* emitter = Emitter(index, "TriggerParticleEmitter"))
        g_pEmitterManager->TriggerEmitter(emitter);
}

extern "C" int32_t Script_StopParticleEmitter(int32_t index)
{
    CEmitter* emitter = Emitter(index, "StopParticleEmitter");
    if (!emitter)
        return 0;
    g_pEmitterManager->StopEmitter(emitter);
    return 1;
}

// The script reads and writes the emitter's values from its third word (its
// position) on.
extern "C" int32_t* Script_GetParticleEmitter(int32_t index)
{
    CEmitter* emitter = Emitter(index, "GetParticleEmitter");
    return emitter ? reinterpret_cast<int32_t*>(&emitter->position.x) : nullptr;
}

extern "C" int32_t Script_SetFadeDownTime(uint32_t milliseconds)
{
    if (!g_pScreenEffects)
        return 0;
    g_pScreenEffects->SetFadeRate(-BarWipeRate(milliseconds));
    return 1;
}

extern "C" int32_t Script_SetFadeUpTime(int32_t milliseconds)
{
    if (!g_pScreenEffects)
        return 0;
    g_pScreenEffects->SetFadeRate(BarWipeRate(milliseconds > 0 ? uint32_t(milliseconds) : 0u));
    return 1;
}

extern "C" void Script_SetSoundMute(int32_t mute)
{
    if (g_pSoundManager)
        g_pSoundManager->SetMute(mute, 1);
}

extern "C" void Script_SetStaticOverlay(int32_t on)
{
    if (g_pScreenEffects)
        g_pScreenEffects->SetStaticOverlay(on == 1);
}

extern "C" void Script_SetReservedSlots(int32_t count)
{
    if (g_pLevelInformation)
        g_pLevelInformation->SetReservedSlots(count);
}

extern "C" int32_t Script_GetReservedSlots()
{
    return g_pLevelInformation ? g_pLevelInformation->GetReservedSlots() : 0;
}

extern "C" int32_t Script_GetFreeSlotCount()
{
    int32_t active = 0;
    if (g_pHLOManager && g_pHLOManager->typeCount > HLOTYPE_GRUNT)
        for (int32_t side = 0; side < g_pHLOManager->sideCount && side < 3; ++side)
            g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT, [&active](CHLO*) { ++active; });
    return SOLDIER_SLOTS - Script_GetReservedSlots() - active;
}

extern "C" int32_t Script_GetFrameCount()
{
    return g_pGameClock ? int32_t(g_pGameClock->m_FrameCount) : 0;
}

extern "C" void Script_CheckMovieVersion(int32_t version)
{
    if (s_MovieVersion == -1)
        s_MovieVersion = version;
    else if (version != s_MovieVersion)
        LogInfo("CheckMovieVersion",
                "We have different movie versions used together ... Re-export the old movie please (%d,%d)",
                int(s_MovieVersion), int(version));
}

extern "C" int32_t Script_GetMovieVersion()
{
    return s_MovieVersion;
}

void ResetScriptMovieVersion()
{
    s_MovieVersion = -1;
}

extern "C" int32_t Script_ShowBriefingScreen()
{
    g_GameCalls.goToScreen(SCREEN_BRIEFING);
    return 1;
}

extern "C" int32_t Script_GruntKill(HLOID id, int32_t rule)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!object || !object->IsUnit())
    {
        LogWarning("GruntKill", "no unit has id %d", int(id));
        return 0;
    }
    auto* unit = static_cast<CHLOUnit*>(object);
    unit->ApplyHit(unit->health * 2.0f, nullptr);
    return unit->ApplyStateRule(rule);
}

extern "C" int32_t Script_GruntSetReallyDead(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!object || object->type != HLOTYPE_GRUNT)
    {
        LogWarning("GruntSetReallyDead", "no soldier has id %d", int(id));
        return 0;
    }
    static_cast<CHLOGrunt*>(object)->SetReallyDead();
    return 1;
}

// ---- The scripted animation's finishing state ----

namespace
{
constexpr int32_t RULE_ANIM_FINISHED = 72;
// The movement rules are the game's for the whole run: the entries a level
// script changes are kept as they were and put back when the level stops.
std::vector<int32_t, OwnedAllocator<int32_t>> s_SavedFinishRow{OwnedAllocator<int32_t>("SetAnimFinishState")};
} // namespace

// Every state's scripted animation finishes in the given state.
extern "C" void Script_SetAnimFinishState(int32_t state)
{
    CRuleSet* rules = g_pMovementRules;
    if (!rules || RULE_ANIM_FINISHED >= rules->GetRuleCount())
        return;
    if (state < -1 || state >= rules->GetStateCount())
    {
        LogWarning("SetAnimFinishState", "state %d is not one of the %d movement states", int(state),
                   int(rules->GetStateCount()));
        return;
    }
    if (s_SavedFinishRow.empty())
        for (int32_t s = 0; s < rules->GetStateCount(); ++s)
            s_SavedFinishRow.push_back(rules->GetEntry(RULE_ANIM_FINISHED, s));
    for (int32_t s = 0; s < rules->GetStateCount(); ++s)
        rules->SetEntry(RULE_ANIM_FINISHED, s, state);
}

void RestoreAnimFinishStates()
{
    CRuleSet* rules = g_pMovementRules;
    for (size_t s = 0; rules && s < s_SavedFinishRow.size(); ++s)
        rules->SetEntry(RULE_ANIM_FINISHED, int32_t(s), s_SavedFinishRow[s]);
    s_SavedFinishRow.clear();
}

// ---- Night vision and textures ----

namespace
{
// The night vision of the four player views, then of the full screen, as
// NightVisionOff found them.
int32_t s_SavedNightVision[VIEWPORT_EFFECTS + 1] = {};

CScreenEffects* View(int32_t n)
{
    return n < VIEWPORT_EFFECTS ? g_pViewScreenEffects[n] : g_pScreenEffects;
}
} // namespace

extern "C" void Script_NightVisionOn()
{
    for (CScreenEffects* effects : g_pViewScreenEffects)
        if (effects)
            effects->SetNightVisionFlag(1);
}

extern "C" void Script_NightVisionOff()
{
    for (int32_t n = 0; n <= VIEWPORT_EFFECTS; ++n)
        if (CScreenEffects* effects = View(n))
        {
            s_SavedNightVision[n] = effects->GetNightVision();
            effects->SetNightVisionFlag(0);
        }
}

extern "C" void Script_RestoreNightVision()
{
    for (int32_t n = 0; n <= VIEWPORT_EFFECTS; ++n)
        if (CScreenEffects* effects = View(n))
            effects->SetNightVisionFlag(s_SavedNightVision[n]);
}

extern "C" int32_t Script_LoadPendingTextures()
{
    if (!g_pTextureManager)
        return 0;
    g_pTextureManager->LoadPending(nullptr, 0);
    return 1;
}
