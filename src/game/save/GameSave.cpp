// The saved game: the whole running game in one buffer of 232,182 bytes, a
// chain of records each written at the cursor the one before left (header,
// mission, level script and level information, the objects, the environment's
// destructible instances, then the world systems' blocks), zero after them.
// The file is the buffer; loading reads it back, applies the header and the
// mission at once, and leaves the rest for the level start (GameRestore.cpp).

#include "game/Game.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/files/Files.h"
#include "game/DifficultySettings.h"
#include "game/GameCalls.h"
#include "game/GameOptions.h"
#include "game/UserFolder.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/LevelPack.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "game/player/PlayerManager.h"
#include "game/save/ObjectRecords.h"
#include "movie/CameraManager.h"
#include "movie/TimedCallbackRing.h"
#include "platform/fs/TemporaryFiles.h"
#include "render/lights/Lights.h"
#include "render/screen/ScreenEffects.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOManager.h"
#include "units/objects/TimedEventList.h"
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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

GameSaveCalls g_GameSaveCalls = {
    [] { return static_cast<CTimedEventList*>(nullptr); },
    [] { return 0; },
    [](uint8_t* cursor) { return cursor; },
    [](uint8_t* cursor) { return cursor; },
    [] { return 0; },
    [](int32_t) {},
    [] { return 0u; },
    [](uint32_t textId, int32_t) { LogInfo("CGame", "message %08X", textId); },
    [] { LogError("CGame::LoadGame", "the saved game is of another version"); },
};

namespace
{
constexpr uint32_t TEXT_CANNOT_SAVE = 0x1D9B121Fu;
constexpr uint32_t TEXT_GAME_SAVED = 0xB4C9C719u;
constexpr int32_t MESSAGE_MS = 3000;
constexpr uint32_t EMITTER_BLOCK = 640;
constexpr int32_t EMITTER_RECORDS = 40;
constexpr uint32_t SKIP_NOT_SAVED = 0x20000;
// Environment instances that keep their damage in a saved game.
constexpr uint32_t ENV_SAVED = 0x400000;
constexpr uint32_t ENV_DESTROYED_MINUS_ONE = 0x4;

// Objects whose instance is marked not to be saved are left out (the HLO
// manager's mask test).
bool Saved(const CHLO* object)
{
    return !(object->instance && (object->instance->m_Flags & SKIP_NOT_SAVED));
}

bool EnvInstanceSaved(const CEnvInstance* instance)
{
    return instance && !instance->m_pOwner && (instance->m_Flags & ENV_SAVED) &&
           !(instance->m_Flags & SKIP_NOT_SAVED) && instance->m_pDamage;
}

// A block of the size given, written at the cursor when it fits before the
// end; null (the game does not fit) otherwise, or when a block before it did
// not fit. A block of no size (a system the game does not have) writes
// nothing.
template <class F> uint8_t* Put(uint8_t* cursor, uint8_t* end, size_t size, F write)
{
    if (!cursor || size_t(end - cursor) < size)
        return nullptr;
    if (size)
        write(cursor);
    return cursor + size;
}

// The saved game's file in the user folder: the player's name made safe as a
// file name, with ".sav".
bool SaveFilePath(const char* name, char* path, size_t size)
{
    if (MakeUserFilePath(name, ".sav", path, size))
        return true;
    LogError("CGame", "\"%s\": no saved game can have this name", name);
    return false;
}

// The whole file when it is exactly a saved game's size; its size otherwise.
long ReadSaveFile(const char* path, uint8_t* out, size_t size)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return -1;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    const bool whole = length == long(size) && std::fread(out, 1, size, file) == size;
    std::fclose(file);
    return whole ? long(size) : (length == long(size) ? -1 : length);
}
// The header's and the mission record's numbers that are applied as soon as
// the file is loaded: the sky's hour and day speed, the sound's fade, the
// squad's health. Null when all are sound, else what is wrong.
const char* CheckAppliedNumbers(const uint8_t* buffer, char* why, size_t size)
{
    struct Number
    {
        uint32_t at;
        const char* name;
        float lowest, highest;
    };
    constexpr uint32_t SQUAD_HEALTH = CGame::HEADER_SIZE + 248;
    const Number numbers[] = {
        {44, "the time of day", 0.0f, 24.0f},
        {48, "the day's speed", -LARGEST_SAVED_NUMBER, LARGEST_SAVED_NUMBER},
        {88, "the sound's fade", 0.0f, 1.0f},
        {92, "the sound's fade rate", -LARGEST_SAVED_NUMBER, LARGEST_SAVED_NUMBER},
        {SQUAD_HEALTH, "squad member 1's health", -LARGEST_SAVED_NUMBER, LARGEST_SAVED_NUMBER},
        {SQUAD_HEALTH + 4, "squad member 2's health", -LARGEST_SAVED_NUMBER, LARGEST_SAVED_NUMBER},
        {SQUAD_HEALTH + 8, "squad member 3's health", -LARGEST_SAVED_NUMBER, LARGEST_SAVED_NUMBER},
        {SQUAD_HEALTH + 12, "squad member 4's health", -LARGEST_SAVED_NUMBER, LARGEST_SAVED_NUMBER},
        {SQUAD_HEALTH + 16, "squad member 5's health", -LARGEST_SAVED_NUMBER, LARGEST_SAVED_NUMBER},
    };
    for (const Number& n : numbers)
        if (const float v = LoadLEFloat(buffer + n.at); !(v >= n.lowest && v <= n.highest))
        {
            std::snprintf(why, size, "%s is %g, outside %g to %g", n.name, double(v), double(n.lowest),
                          double(n.highest));
            return why;
        }
    return nullptr;
}
// The saved game's level, which the shell starts by that name: it must name
// a level of the pack. It is looked for from the program's data folder, as
// the level start opens it, whichever folder the load menu made current.
const char* CheckSavedLevelName(const uint8_t* buffer, char* why, size_t size)
{
    constexpr uint32_t LEVEL_NAME_AT = CGame::HEADER_SIZE + 20;
    constexpr size_t LEVEL_NAME_BYTES = 35;
    char name[LEVEL_NAME_BYTES + 1] = {};
    std::memcpy(name, buffer + LEVEL_NAME_AT, LEVEL_NAME_BYTES);
    const std::string current = GetWorkDirectory();
    const std::string program = GetProgramFolder();
    if (program != current)
        SetWorkDirectoryTo(program.c_str());
    CheckedLevelName level;
    const int32_t named = CheckLevelName(name, &level, why, size);
    if (program != current)
        SetWorkDirectoryTo(current.c_str());
    return named ? nullptr : why;
}
} // namespace

CGame::CGame()
{
    std::memset(m_ProfileBuffer, 0, sizeof(m_ProfileBuffer));
    m_SaveBuffer = TrackedNewArray<uint8_t>("CGame::CGame", MEMCAT_DEFAULT, SAVE_BUFFER_SIZE);
}

CGame::~CGame() = default;

uint8_t* CGame::WriteHeader(uint8_t* cursor)
{
    uint8_t* h = cursor;
    std::memset(h, 0, HEADER_SIZE);
    StoreLE32(h + 0, uint32_t(g_pMission ? g_pMission->GetProgress() : -1));
    StoreLE32(h + 4, g_GameSaveCalls.profileId());
    StoreLE32(h + 8, SAVE_VERSION);
    StoreLE32(h + 36, g_pGameClock ? g_pGameClock->m_Time : 0);
    StoreLE32(h + 40, g_pInterfaceClock ? g_pInterfaceClock->m_Time : 0);
    StoreLEFloat(h + 44, g_pSky ? g_pSky->GetHour() : 0.0f);
    StoreLEFloat(h + 48, g_pSky ? g_pSky->GetDaySpeed() : 0.0f);
    uint32_t nightVision = 0;
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i)
    {
        CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(i) : nullptr;
        StoreLE32(h + 52 + 4 * i,
                  uint32_t(player && player->m_pControlledUnit ? player->m_pControlledUnit->id : -1));
        if (player && i < VIEWPORT_EFFECTS && g_pViewScreenEffects[i] &&
            g_pViewScreenEffects[i]->GetNightVision())
            nightVision |= 1u << i;
    }
    StoreLE32(h + 68, nightVision);
    StoreLE32(h + 72, uint32_t(g_GameSaveCalls.languageVariant()));
    StoreLE32(h + 76, uint32_t(getDifficultyLevel()));
    StoreLE32(h + 80, (getFriendlyDamage() ? 1u : 0u) | (getCheatOption2() ? 2u : 0u) |
                          (getSecondUnitOption() ? 4u : 0u) | (getCheatOption4() ? 8u : 0u) |
                          (getCheatOption1() ? 16u : 0u));
    StoreLE16(h + 84, uint16_t(getCheatLevelBonus()));
    StoreLEFloat(h + 88, g_pSoundManager ? g_pSoundManager->masterFade : 1.0f);
    StoreLEFloat(h + 92, g_pSoundManager ? g_pSoundManager->masterFadeRate : 0.0f);
    uint32_t environments[2] = {0, 0};
    for (uint32_t e = 0; g_pSoundManager && e < g_pSoundManager->GetEnvironmentCount() && e < 50; ++e)
        if (const SoundEnvironment* environment = g_pSoundManager->GetEnvironment(e);
            environment && environment->active)
            environments[e / 25] |= 1u << (e % 25);
    StoreLE32(h + 96, environments[0]);
    StoreLE32(h + 100, environments[1]);
    uint32_t zones = 0, completed = 0, active = 0;
    if (g_pLevelInformation)
    {
        for (uint32_t z = 0; z < g_pLevelInformation->GetDamageZoneCount() && z < 32; ++z)
            if (const DamageZone* zone = g_pLevelInformation->GetDamageZone(z); zone && zone->active)
                zones |= 1u << z;
        for (uint32_t d = 0; d < g_pLevelInformation->GetObjectiveCount() && d < 32; ++d)
            if (const ObjectiveDescription* description = g_pLevelInformation->GetObjective(int32_t(d)))
            {
                completed |= description->status == OBJECTIVE_STATUS_COMPLETED ? 1u << d : 0u;
                active |= description->status == OBJECTIVE_STATUS_ACTIVE ? 1u << d : 0u;
            }
    }
    StoreLE32(h + 112, zones);
    StoreLE32(h + 116, completed);
    StoreLE32(h + 120, active);
    return cursor + HEADER_SIZE;
}

uint8_t* CGame::WriteAll(uint8_t* cursor, uint8_t* end)
{
    uint8_t* header = cursor;
    cursor = WriteHeader(cursor);
    // Instances are named by their number in the environment's table.
    if (g_pEnvironment)
        g_pEnvironment->BuildInstanceTable();
    struct TableRelease
    {
        ~TableRelease()
        {
            if (g_pEnvironment)
                g_pEnvironment->FreeInstanceTable();
        }
    } release;
    if (!g_pMission)
        return cursor;
    cursor = g_pMission->WriteSaveRecord(cursor, g_GameSaveCalls.profileId());
    if (g_pMission->m_State == MISSION_STATE_COMPLETED)
        return cursor;
    if (g_GameCalls.levelScriptBound())
    {
        // The script's record is as long as its save callback makes it (a
        // mission's whole slot), and the records after it follow where the
        // script's load callback will leave the cursor.
        const size_t room =
            std::max(size_t(SCRIPT_STATE_SLOT), size_t(std::max(g_GameSaveCalls.scriptStateSize(), 0)));
        if (!cursor || size_t(end - cursor) < room)
            return nullptr;
        uint8_t* after = g_GameSaveCalls.scriptSave(cursor);
        if (!after || after < cursor || size_t(after - cursor) > room)
        {
            LogError("CGame::WriteAll", "the level script's save callback left the cursor outside its slot");
            return nullptr;
        }
        cursor = after;
        if (g_pLevelInformation)
            cursor = Put(cursor, end, g_pLevelInformation->GetSaveSize(),
                         [](uint8_t* at) { g_pLevelInformation->WriteSave(at); });
    }

    // The objects, type by type, side by side, the active list then the
    // inactive one; the header counts what was written.
    for (const SavedObjectType& saved : SAVED_OBJECT_TYPES)
    {
        uint16_t count = 0;
        for (int32_t side = 0; g_pHLOManager && side < g_pHLOManager->sideCount; ++side)
            for (CHLO* list : {g_pHLOManager->GetFirstActive(side, int32_t(saved.type)),
                               g_pHLOManager->GetFirstInactive(side, int32_t(saved.type))})
                for (CHLO* object = list; object; object = object->next)
                {
                    if (!Saved(object))
                        continue;
                    cursor = Put(cursor, end, ObjectRecordSize(saved.type),
                                 [&](uint8_t* at) { WriteObjectRecord(object, at); });
                    ++count;
                }
        if (!cursor)
            return nullptr;
        StoreLE16(header + 12 + 2 * saved.countSlot, count);
    }

    // The environment's destructible instances.
    uint16_t envCount = 0;
    if (g_pEnvironment && g_pEnvironment->m_ppInstanceTable)
        for (uint32_t n = 0; n < g_pEnvironment->m_InstanceTableCount; ++n)
        {
            const CEnvInstance* instance = g_pEnvironment->m_ppInstanceTable[n];
            if (!EnvInstanceSaved(instance))
                continue;
            if (end - cursor < 12)
                return nullptr;
            const float health = instance->m_pDamage->health;
            StoreLE32(cursor, instance->m_TableNumber);
            StoreLEFloat(cursor + 4, instance->m_pDamage->armour);
            StoreLEFloat(cursor + 8, health > 0.0f
                                         ? health
                                         : ((instance->m_Flags & ENV_DESTROYED_MINUS_ONE) ? -1.0f : 0.0f));
            cursor += 12;
            ++envCount;
        }
    StoreLE16(header + 30, envCount);

    // The world systems, each at the cursor the one before left.
    cursor =
        Put(cursor, end,
            g_pTrailManager ? size_t(g_pTrailManager->GetCapacity()) * CTrailManager::SAVE_RECORD_SIZE : 0,
            [](uint8_t* at) { g_pTrailManager->Save(at); });
    cursor = Put(
        cursor, end,
        g_pParticleSystem ? size_t(g_pParticleSystem->GetCapacity()) * CParticleSystem::SAVE_RECORD_SIZE : 0,
        [](uint8_t* at) { g_pParticleSystem->Save(at); });
    cursor = Put(cursor, end,
                 g_pParticleGroupManager ? size_t(g_pParticleGroupManager->GetCapacity()) *
                                               CParticleGroupManager::SAVE_RECORD_SIZE
                                         : 0,
                 [](uint8_t* at) { g_pParticleGroupManager->Save(at); });
    if (!cursor)
        return nullptr;
    // The ring writes only the callbacks that fit; the header counts them.
    uint8_t* callbacks = cursor;
    if (g_pTimedCallbackRing)
        cursor = g_pTimedCallbackRing->WriteSave(cursor, size_t(end - cursor), 1);
    header[32] = uint8_t((cursor - callbacks) / 72);
    cursor = Put(cursor, end, CTimedEventList::SAVE_SIZE,
                 [](uint8_t* at)
                 {
                     if (CTimedEventList* events = g_GameSaveCalls.timedEvents())
                         events->WriteSave(at);
                 });
    cursor = Put(cursor, end,
                 g_pAttachedEmitters
                     ? size_t(g_pAttachedEmitters->GetCapacity()) * CAttachedEmitters::SAVE_RECORD_SIZE
                     : 0,
                 [](uint8_t* at) { g_pAttachedEmitters->Save(at); });
    cursor = Put(cursor, end, EMITTER_BLOCK,
                 [](uint8_t* at)
                 {
                     std::memset(at, 0xFF, EMITTER_BLOCK);
                     if (g_pEmitterManager)
                         g_pEmitterManager->SaveState(&at, EMITTER_RECORDS);
                 });
    cursor = Put(cursor, end, g_pPlayerManager ? CPlayerManager::SAVE_SIZE : 0,
                 [](uint8_t* at) { g_pPlayerManager->WriteSave(at); });
    cursor = Put(cursor, end, g_pCameraManager ? CCameraManager::SAVE_SIZE : 0,
                 [](uint8_t* at) { g_pCameraManager->WriteSave(at); });
    cursor = Put(cursor, end, g_pLights ? size_t(g_pLights->GetSaveSize()) : 0,
                 [](uint8_t* at) { g_pLights->SaveState(&at); });
    cursor = Put(cursor, end, g_pGlazier ? CGlazier::SAVE_SIZE : 0,
                 [](uint8_t* at) { g_pGlazier->SaveState(&at); });
    return cursor;
}

int32_t CGame::SaveGame(const char* name, int32_t messageOnly)
{
    if (messageOnly)
    {
        g_GameSaveCalls.showMessage(TEXT_CANNOT_SAVE, MESSAGE_MS);
        return 1;
    }
    m_SaveWriteError = 0;
    uint8_t* buffer = m_SaveBuffer.get();
    if (!buffer)
        return 0;
    std::memset(buffer, 0, SAVE_BUFFER_SIZE);
    if (!WriteAll(buffer, buffer + SAVE_BUFFER_SIZE))
    {
        LogError("CGame::SaveGame", "%s: the game does not fit in a saved game; nothing was written",
                 name ? name : "(memory)");
        std::memset(buffer, 0, SAVE_BUFFER_SIZE);
        return 0;
    }
    if (name)
    {
        // Written beside the old save and put in its place once whole.
        char path[1024];
        if (!SaveFilePath(name, path, sizeof path))
            return 0;
        if (!FsWriteFileAtomic(path, buffer, SAVE_BUFFER_SIZE))
        {
            m_SaveWriteError = errno ? errno : EIO;
            LogError("CGame::SaveGame", "%s: the saved game cannot be written (%s)", path,
                     std::strerror(errno));
            return 0;
        }
    }
    g_GameSaveCalls.showMessage(TEXT_GAME_SAVED, MESSAGE_MS);
    if (g_pMission && g_pMission->m_State == MISSION_STATE_COMPLETED)
        g_pMission->m_SavedFlag = 1;
    return 1;
}

int32_t CGame::LoadGame(const char* name)
{
    uint8_t* buffer = m_SaveBuffer.get();
    if (!buffer)
        return 0;
    if (name)
    {
        char path[1024];
        if (!SaveFilePath(name, path, sizeof path))
            return 0;
        // Read aside first: a file that is refused leaves the running game
        // and its buffer as they are.
        std::vector<uint8_t> bytes(SAVE_BUFFER_SIZE);
        const long read = ReadSaveFile(path, bytes.data(), bytes.size());
        if (read < 0)
        {
            LogError("CGame::LoadGame", "%s: the saved game cannot be read", path);
            return 0;
        }
        if (read != long(SAVE_BUFFER_SIZE))
        {
            LogError("CGame::LoadGame", "%s: %ld bytes, where a saved game has %u", path, read,
                     uint32_t(SAVE_BUFFER_SIZE));
            g_GameSaveCalls.refuseVersion();
            return 0;
        }
        if (LoadLE32(bytes.data() + 8) != SAVE_VERSION)
        {
            LogError("CGame::LoadGame", "%s: saved-game version %u, where this game reads %u", path,
                     LoadLE32(bytes.data() + 8), uint32_t(SAVE_VERSION));
            g_GameSaveCalls.refuseVersion();
            return 0;
        }
        char why[256];
        if (CheckAppliedNumbers(bytes.data(), why, sizeof why))
        {
            LogError("CGame::LoadGame", "%s: the saved game is damaged: %s", path, why);
            g_GameSaveCalls.refuseVersion();
            return 0;
        }
        if (CheckSavedLevelName(bytes.data(), why, sizeof why))
        {
            LogError("CGame::LoadGame", "%s: the saved game is refused: %s", path, why);
            g_GameSaveCalls.refuseVersion();
            return 0;
        }
        std::memcpy(buffer, bytes.data(), SAVE_BUFFER_SIZE);
        std::snprintf(m_LoadedFrom, sizeof m_LoadedFrom, "%s", path);
    }
    else
    {
        char why[256];
        if (LoadLE32(buffer + 8) != SAVE_VERSION || CheckAppliedNumbers(buffer, why, sizeof why) ||
            CheckSavedLevelName(buffer, why, sizeof why))
        {
            g_GameSaveCalls.refuseVersion();
            return 0;
        }
        std::snprintf(m_LoadedFrom, sizeof m_LoadedFrom, "(memory)");
    }
    ApplyLoadedGame();
    return 1;
}

void CGame::ReadHeader(const uint8_t* cursor)
{
    std::memset(m_HeaderImage, 0, HEADER_SIZE);
    std::memcpy(m_HeaderImage, cursor, 12);
    if (LoadLE32(cursor + 8) != SAVE_VERSION)
        return;
    std::memcpy(m_HeaderImage, cursor, HEADER_SIZE);
    ApplyHeader();
}

void CGame::ApplyHeader()
{
    const uint8_t* h = m_HeaderImage;
    if (g_pGameClock)
        g_pGameClock->m_Time = LoadLE32(h + 36);
    if (g_pInterfaceClock)
        g_pInterfaceClock->m_Time = LoadLE32(h + 40);
    if (g_pDifficultySettings)
        g_pDifficultySettings->level = LoadLES32(h + 76);
    const int32_t variant = LoadLES32(h + 72);
    m_VariantChanged = variant != g_GameSaveCalls.languageVariant() ? 1 : 0;
    g_GameSaveCalls.setLanguageVariant(variant);
    setCheatLevelBonus(int16_t(LoadLE16(h + 84)));
    if (g_pSoundManager)
    {
        g_pSoundManager->masterFade = LoadLEFloat(h + 88);
        g_pSoundManager->masterFadeRate = LoadLEFloat(h + 92);
    }
    const uint32_t options = LoadLE32(h + 80);
    setFriendlyDamage((options & 1u) ? 1 : 0);
    setCheatOption2((options & 2u) ? 1 : 0);
    setSecondUnitOption((options & 4u) ? 1 : 0);
    setCheatOption4((options & 8u) ? 1 : 0);
    setCheatOption1((options & 16u) ? 1 : 0);
}

void CGame::ApplyLoadedGame()
{
    const uint8_t* buffer = m_SaveBuffer.get();
    if (g_pSoundManager)
        g_pSoundManager->SetMute(1, 0);
    ReadHeader(buffer);
    if (LoadLE32(buffer + 8) == SAVE_VERSION && g_pMission)
    {
        g_pMission->ReadSaveRecord(buffer + HEADER_SIZE);
        // The shell makes the saved level again: its campaign entry when it is
        // the current one, else the campaign entry of its name, else the level
        // by its name (a custom level) with no entry current, wherever the
        // load was chosen (the front end is an entry of its own).
        CMissionSequence* sequence = g_pMissionSequence;
        const char* level = g_pMission->m_LevelName;
        if (sequence && sequence->GetEntry() && !m_VariantChanged && !sequence->m_Custom &&
            GetNameKey(level) == sequence->GetEntryNameKey())
            sequence->Restart(0);
        else if (sequence && level[0] && !sequence->SelectByName(level, 0))
        {
            std::snprintf(sequence->m_CustomLevelName, sizeof sequence->m_CustomLevelName, "%s", level);
            sequence->m_Custom = 1;
        }
        m_RestorePending = g_pMission->m_State != MISSION_STATE_COMPLETED ? 1 : 0;
        m_HeaderRestorePending = 1;
    }
    if (g_pMission)
        g_pMission->m_SingleMission = 0;
    if (!m_RestorePending && g_pSoundManager)
        g_pSoundManager->SetMute(0, 0);
}

uint32_t CGame::CountSavedObjects(uint32_t type)
{
    int32_t count = 0;
    for (int32_t side = 0; g_pHLOManager && side < g_pHLOManager->sideCount; ++side)
        count += g_pHLOManager->CountHLOs(int32_t(type), 3, side, SKIP_NOT_SAVED);
    return uint32_t(count);
}

uint32_t CGame::CountSavedEnvInstances()
{
    uint32_t count = 0;
    if (g_pEnvironment)
        for (const CEnvInstance* instance = g_pEnvironment->m_pInstances; instance;
             instance = instance->m_pNext)
            count += EnvInstanceSaved(instance) ? 1 : 0;
    return count;
}

void CGame::CountObjects()
{
    if (m_RestorePending)
        return;
    for (const SavedObjectType& saved : SAVED_OBJECT_TYPES)
        StoreLE16(m_HeaderImage + 12 + 2 * saved.countSlot, uint16_t(CountSavedObjects(saved.type)));
    StoreLE16(m_HeaderImage + 30, uint16_t(CountSavedEnvInstances()));
}
