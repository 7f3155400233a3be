// A loaded game's level state, put back once the level start has made the
// level and its objects again from the level's files: the records after the
// header and the mission, in the order they were written.

#include "game/Game.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameCalls.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/PlayerManager.h"
#include "game/save/ObjectRecords.h"
#include "movie/CameraManager.h"
#include "movie/TimedCallbackRing.h"
#include "render/lights/Lights.h"
#include "render/screen/ScreenEffects.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOManager.h"
#include "units/objects/TimedEventList.h"
#include "units/weapons/HLOItem.h"
#include "world/Glazier.h"
#include "world/Sky.h"
#include "world/WorldGlobals.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Puts a saved game back from one buffer, in an order the records depend on. RestoreLevel compares
// the saved level number and record counts with the running level, sets clocks, flags and script
// state, and checks the object and environment records before it applies them. One cursor then
// passes from loader to loader; once it turns null, the later cursor steps are skipped but the
// game still goes on. Players, sky and sound environments come last, straight from the header.
// RestoreNightVision is a separate step with its own pending flag, and ForgetLoadedGame drops both
// steps.
constexpr int32_t EVENT_GAME_LOADED = 71;
constexpr int32_t SCREEN_GAME = 19;
constexpr uint32_t EMITTER_BLOCK = 640;
constexpr int32_t EMITTER_RECORDS = 40;
// The night-vision item's bank events: switched on, switched off.
constexpr int32_t SOUND_NIGHT_VISION_ON = 1214;
constexpr int32_t SOUND_NIGHT_VISION_OFF = 3046;

// Also handed to the timed event list as its way of turning saved ids into objects. Null without
// an object manager.
CHLO* ObjectById(int32_t id)
{
    return g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
}

// The header's masks: damage zones on, objective descriptions completed and
// active (32 of each at most).
void RestoreWorldFlags(const uint8_t* header)
{
    if (!g_pLevelInformation)
        return;
    // One bit per zone: a mask of 5 switches on zones 0 and 2. A clear bit switches nothing off,
    // so such a zone keeps what the level start gave it.
    const uint32_t zones = LoadLE32(header + 112);
    for (uint32_t z = 0; z < g_pLevelInformation->GetDamageZoneCount() && z < 32; ++z)
        if ((zones >> z) & 1u)
            if (DamageZone* zone = const_cast<DamageZone*>(g_pLevelInformation->GetDamageZone(z)))
                zone->active = 1;
    const uint32_t completed = LoadLE32(header + 116);
    const uint32_t active = LoadLE32(header + 120);
    // Here each description is written, unlike the zones. From number 32 on there is no bit to
    // read, so the status becomes inactive; the test on d also keeps the shift below the width of
    // the mask.
    for (uint32_t d = 0; d < g_pLevelInformation->GetObjectiveCount(); ++d)
        if (ObjectiveDescription* description = g_pLevelInformation->GetObjective(int32_t(d)))
        {
            description->status =
                d < 32 && ((completed >> d) & 1u) ? OBJECTIVE_STATUS_COMPLETED : OBJECTIVE_STATUS_INACTIVE;
            // Tested second, so active wins when both masks carry the bit.
            if (d < 32 && ((active >> d) & 1u))
                description->status = OBJECTIVE_STATUS_ACTIVE;
        }
}

// Whether the saved game was written on this level: its mission's level
// number, and as many records of each kind of object and of environment
// instances as the level has. 0 with why filled when not.
int32_t CheckSavedOnThisLevel(const uint8_t* buffer, char* why, size_t whySize)
{
    if (g_pMission)
        if (const int32_t saved = LoadLES32(buffer + CGame::HEADER_SIZE); saved != g_pMission->m_LevelIndex)
        {
            std::snprintf(
                why, whySize,
                "it was saved on level number %d, and this level is number %d: the game was saved on "
                "another level",
                saved, g_pMission->m_LevelIndex);
            return 0;
        }
    // The header holds 16-bit counts from byte 12 on, placed by countSlot and not by the order of
    // this table: slot 3 is read at byte 18.
    for (const SavedObjectType& saved : SAVED_OBJECT_TYPES)
        if (const uint32_t count = LoadLE16(buffer + 12 + 2 * saved.countSlot),
            level = CGame::CountSavedObjects(saved.type);
            count != level)
        {
            std::snprintf(
                why, whySize,
                "it holds %u %s records, and this level has %u of them: the game was saved on another "
                "level",
                count, saved.name, level);
            return 0;
        }
    if (const uint32_t count = LoadLE16(buffer + 30), level = CGame::CountSavedEnvInstances(); count != level)
    {
        std::snprintf(why, whySize,
                      "it holds %u environment damage records, and this level has %u: the game was saved on "
                      "another level",
                      count, level);
        return 0;
    }
    return 1;
}

// The object records and the environment's records, checked before any of
// them is applied; 0 with why filled for the first that is out of range.
int32_t CheckLevelRecords(const uint8_t* buffer, const uint8_t* cursor, const uint8_t* end, char* why,
                          size_t whySize)
{
    // Walks the records in the same order as RestoreLevel does, without changing the level. The
    // caller must pass why empty: a null cursor with a reason in it refuses the game, while a null
    // cursor without one only ends the walk and still returns 1.
    for (const SavedObjectType& saved : SAVED_OBJECT_TYPES)
    {
        const uint32_t count = LoadLE16(buffer + 12 + 2 * saved.countSlot);
        for (uint32_t i = 0; i < count && cursor; ++i)
        {
            cursor = CheckObjectRecord(cursor, end, saved.type, why, whySize);
            if (!cursor && why[0])
                return 0;
        }
    }
    const uint32_t envCount = LoadLE16(buffer + 30);
    // Bytes 4 and 8 of each 12-byte record are the armour and the health. The comparison is
    // negated so that a NaN, which fails every ordered comparison, is caught along with infinities
    // and oversized values.
    for (uint32_t i = 0; cursor && i < envCount && end - cursor >= 12; ++i, cursor += 12)
        for (const uint32_t at : {4u, 8u})
            if (const float value = LoadLEFloat(cursor + at); !(std::fabs(value) <= LARGEST_SAVED_NUMBER))
            {
                std::snprintf(why, whySize,
                              "the damage record of environment instance %u: %g is no number or too large",
                              LoadLE32(cursor), double(value));
                return 0;
            }
    return 1;
}

// Needs the environment's instance table, since each record names its instance by an index into
// it. A record whose index is out of range, or whose instance has no damage data, is passed over
// with the cursor still moving 12 bytes, so the following records stay aligned. Returns null when
// fewer than 12 bytes are left for a record.
const uint8_t* RestoreEnvObjectStates(const uint8_t* cursor, const uint8_t* end, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, cursor += 12)
    {
        if (end - cursor < 12)
            return nullptr;
        const uint32_t number = LoadLE32(cursor);
        if (!g_pEnvironment || !g_pEnvironment->m_ppInstanceTable ||
            number >= g_pEnvironment->m_InstanceTableCount)
            continue;
        CEnvInstance* instance = g_pEnvironment->m_ppInstanceTable[number];
        if (!instance || !instance->m_pDamage)
            continue;
        instance->m_pDamage->armour = LoadLEFloat(cursor + 4);
        const float health = LoadLEFloat(cursor + 8);
        instance->m_pDamage->health = health;
        // Exactly zero passes 1 and a negative health passes 0; with health above zero the
        // destroyed state is not touched.
        if (health <= 0.0f)
            instance->SetDestroyed(health == 0.0f ? 1 : 0);
    }
    return cursor;
}

// Reads only the header, so it works even if the level records ended early. It must follow the
// object records, because it looks units up by their saved ids.
void RestorePlayersAndWorld(const uint8_t* header)
{
    if (g_pSky)
    {
        g_pSky->SetTimeOfDay(LoadLEFloat(header + 44));
        g_pSky->SetTimeRate(LoadLEFloat(header + 48));
    }
    for (int32_t i = 0; g_pPlayerManager && i < MAX_LOCAL_PLAYERS; ++i)
    {
        // Four bytes per player from byte 52, with -1 for no unit. An id that finds no object, or
        // one that is not a unit, leaves the player as he is.
        const int32_t id = LoadLES32(header + 52 + 4 * i);
        CLocalPlayer* player = g_pPlayerManager->GetPlayer(i);
        CHLO* unit = id == -1 ? nullptr : ObjectById(id);
        if (!player || !unit || !unit->IsUnit())
            continue;
        player->SetControlledUnit(unit);
        if (unit->type == HLOTYPE_GRUNT)
            player->SetControlMode(0);
    }
    const uint32_t environments[2] = {LoadLE32(header + 96), LoadLE32(header + 100)};
    // Each word carries 25 environments: number 30 is bit 5 of the second word. Clear bits switch
    // their environments off, so the saved set replaces the current one.
    for (uint32_t e = 0; g_pSoundManager && e < 50 && e < g_pSoundManager->GetEnvironmentCount(); ++e)
        g_pSoundManager->SetEnvironmentActive(e, (environments[e / 25] >> (e % 25)) & 1u);
}
} // namespace

// With both flags down, later calls of RestoreLevel and RestoreNightVision return without touching
// the level.
void CGame::ForgetLoadedGame()
{
    m_RestorePending = 0;
    m_HeaderRestorePending = 0;
    if (g_pSoundManager)
        g_pSoundManager->SetMute(0, 0);
}

// Works from the header in the save buffer, which must therefore outlive RestoreLevel. Bit i of
// the mask stands for viewport i.
void CGame::RestoreNightVision()
{
    if (!m_HeaderRestorePending)
        return;
    const uint32_t wearing = LoadLE32(m_SaveBuffer.get() + 68);
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS && i < VIEWPORT_EFFECTS; ++i)
        if (((wearing >> i) & 1u) && g_pViewScreenEffects[i])
            g_pViewScreenEffects[i]->SetNightVision(1, g_pNightVisionSoundBank, SOUND_NIGHT_VISION_ON,
                                                    SOUND_NIGHT_VISION_OFF);
    // Cleared here and not in RestoreLevel, so the goggles are put on once per load.
    m_HeaderRestorePending = 0;
}

// Returns 1 when nothing is pending or the game was restored, even if its records ended early, and
// 0 when it was refused, with the reason in m_RestoreFailure.
int32_t CGame::RestoreLevel()
{
    m_RestoreFailure[0] = 0;
    if (!m_RestorePending)
        return 1;
    const uint8_t* buffer = m_SaveBuffer.get();
    const uint8_t* end = buffer + SAVE_BUFFER_SIZE;
    const uint8_t* cursor = buffer + LEVEL_STATE_OFFSET;
    // A refused game leaves the level for the level start to take down.
    const auto refuse = [&](const char* why) -> int32_t
    {
        // A reason too long for the message is cut, never overrun.
        if (std::snprintf(m_RestoreFailure, sizeof m_RestoreFailure, "the saved game %s is refused: %s",
                          m_LoadedFrom, why) < 0)
            m_RestoreFailure[0] = 0;
        LogError("CGame::RestoreLevel", "%s", m_RestoreFailure);
        m_RestorePending = 0;
        // A refusal by the script or by the record check comes after the table was built, so it
        // has to be released on this way out too.
        if (g_pEnvironment)
            g_pEnvironment->FreeInstanceTable();
        if (g_pSoundManager)
            g_pSoundManager->SetMute(0, 0);
        return 0;
    };
    char why[512] = "";
    // A game saved on another level would put its records and its script's
    // state on whatever shares their ids here.
    if (!CheckSavedOnThisLevel(buffer, why, sizeof why))
        return refuse(why);
    // The clocks go back to the saved times after the level start reset them.
    if (g_pGameClock)
        g_pGameClock->m_Time = LoadLE32(buffer + 36);
    if (g_pInterfaceClock)
        g_pInterfaceClock->m_Time = LoadLE32(buffer + 40);
    RestoreWorldFlags(buffer);
    // Must stand before RestoreEnvObjectStates runs, and is freed once those records are applied.
    if (g_pEnvironment)
        g_pEnvironment->BuildInstanceTable();
    if (g_GameCalls.levelScriptBound())
    {
        // The script reads a copy of its slot: a state it refuses comes back
        // with the reason written in it, and the file's buffer stays whole.
        uint8_t slot[SCRIPT_STATE_SLOT + 1] = {};
        // The copy has one zeroed byte beyond the slot, which ends the reason text even if it
        // fills the whole slot.
        std::memcpy(slot, cursor, SCRIPT_STATE_SLOT);
        const uint8_t* after = g_GameSaveCalls.scriptLoad(slot);
        if (!after)
        {
            std::snprintf(why, sizeof why, "the level script refuses its saved state: %s",
                          reinterpret_cast<const char*>(slot));
            return refuse(why);
        }
        if (after < slot || after - slot > SCRIPT_STATE_SLOT)
            return refuse("the level script's load callback left the cursor outside its slot");
        // Carries the distance read in the copy over to the real buffer: a script that used 120
        // bytes moves the cursor by 120, not by the size of the slot.
        cursor += after - slot;
        if (g_pLevelInformation && uint32_t(end - cursor) >= g_pLevelInformation->GetSaveSize())
            cursor = g_pLevelInformation->ReadSave(cursor);
    }
    // Can't run sooner, because the script's own length decides where the object records begin.
    // Clocks, flags and script state have already changed if it refuses.
    if (!CheckLevelRecords(buffer, cursor, end, why, sizeof why))
        return refuse(why);
    for (const SavedObjectType& saved : SAVED_OBJECT_TYPES)
    {
        const uint32_t count = LoadLE16(buffer + 12 + 2 * saved.countSlot);
        for (uint32_t i = 0; i < count && cursor; ++i)
            cursor = RestoreObjectRecord(cursor, end, saved.type);
    }
    // Reads the mission's block at its fixed place behind the header, so it doesn't depend on the
    // cursor.
    if (g_pMission)
        g_pMission->RestoreObjectivesFromSave(buffer + HEADER_SIZE);
    if (cursor)
        cursor = RestoreEnvObjectStates(cursor, end, LoadLE16(buffer + 30));
    if (g_pEnvironment)
        g_pEnvironment->FreeInstanceTable();
    if (cursor && g_pTrailManager)
        cursor = g_pTrailManager->Load(cursor, end, g_pTrailManager->GetCapacity());
    if (cursor && g_pParticleSystem)
        cursor = g_pParticleSystem->Load(cursor, end, int32_t(g_pParticleSystem->GetCapacity()));
    if (cursor && g_pParticleGroupManager)
        cursor = g_pParticleGroupManager->Load(cursor, end, g_pParticleGroupManager->GetCapacity());
    // The count is a single header byte; zero means there is nothing to read and the cursor stays
    // put.
    if (cursor && g_pTimedCallbackRing && buffer[32])
        cursor = g_pTimedCallbackRing->ReadSave(cursor, size_t(end - cursor), buffer[32]);
    if (cursor && uint32_t(end - cursor) >= CTimedEventList::SAVE_SIZE)
    {
        if (CTimedEventList* events = g_GameSaveCalls.timedEvents())
            events->ReadSave(cursor, ObjectById);
        // Moves on by the full block even when there is no list to receive it, which keeps the
        // next reader in place.
        cursor += CTimedEventList::SAVE_SIZE;
    }
    if (cursor && g_pAttachedEmitters)
        cursor = g_pAttachedEmitters->Load(cursor, end);
    if (cursor && uint32_t(end - cursor) >= EMITTER_BLOCK)
    {
        // The manager advances this separate pointer, so the cursor moves by exactly EMITTER_BLOCK
        // however much was read.
        const uint8_t* at = cursor;
        if (g_pEmitterManager)
            g_pEmitterManager->LoadState(&at, cursor + EMITTER_BLOCK, EMITTER_RECORDS);
        cursor += EMITTER_BLOCK;
    }
    // The fixed blocks are read only when they lie whole before the end.
    auto fits = [&](size_t size) { return cursor && size_t(end - cursor) >= size; };
    // From here a block that doesn't fit sets the cursor to null, and fits then fails for each
    // block after it, so none is read from a wrong place.
    if (g_pPlayerManager)
        cursor = fits(CPlayerManager::SAVE_SIZE) ? g_pPlayerManager->ReadSave(cursor) : nullptr;
    if (g_pCameraManager)
        cursor = fits(CCameraManager::SAVE_SIZE) ? g_pCameraManager->ReadSave(cursor) : nullptr;
    if (g_pLights && fits(size_t(g_pLights->GetSaveSize())))
        g_pLights->LoadState(&cursor);
    else if (g_pLights)
        cursor = nullptr;
    if (g_pGlazier && fits(CGlazier::SAVE_SIZE))
        g_pGlazier->LoadState(&cursor);
    else if (g_pGlazier)
        cursor = nullptr;
    // Too late to refuse, as objects and effects have already been changed; the shortage is logged
    // and the game starts.
    if (!cursor)
        LogError("CGame::RestoreLevel",
                 "the saved game's level records end early; the rest stays as the level began");
    RestorePlayersAndWorld(buffer);
    // Sent after players have their units back, so whatever handles the event finds the restored
    // level.
    g_GameCalls.levelEvent(EVENT_GAME_LOADED, nullptr);
    m_RestorePending = 0;
    g_GameCalls.goToScreen(SCREEN_GAME);
    if (g_pSoundManager)
        g_pSoundManager->SetMute(0, 0);
    return 1;
}
