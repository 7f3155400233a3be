// A saved game (".sav") applied as a loaded game to a mission's world, as the
// level start applies it: the header and the mission record, then the level's
// records. The world is made once: soldiers of both sides with their start
// inventories, vehicles, features, structures, items, weapons, a door and the
// corpse pool, made by the game's factory from the pack's stat tables; mission
// 3's level script (its own code, linked in) bound to a table that answers
// every slot with nothing; and the world systems whose blocks the file holds.
//
// A save of that world made at start-up is the base: the input after its first
// five bytes is laid over it at the offset its second to fifth bytes pick, so
// that most inputs reach the soldiers', vehicles' and items' records and the
// script's state. The first byte's bits: 1 leaves the version as it came, 2
// leaves the level's name, number and state and the header's counts as they
// came (else they are stamped back from the base, so the load's own checks
// pass), 4 lays the input over zeros instead of the base. After each input
// the base is loaded again, so every input meets the same world.

#include "FuzzWorld.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "game/Game.h"
#include "game/GameCalls.h"
#include "game/HLOFactory.h"
#include "game/mission/Mission.h"
#include "movie/TimedCallbackRing.h"
#include "platform/module/Module.h"
#include "records/StatRecords.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/StatTablePack.h"
#include "support/world/RecordingScriptTable.h"
#include "units/objects/HLOManager.h"
#include "world/Glazier.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/files/HLOPlacement.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

// The library's one export, linked in.
extern "C" LevelCallbacks* LevelSetup(const ScriptFunctionTable* table);

namespace
{
// Mission 3's level number and library, as the campaign names it.
constexpr int32_t MISSION_LEVEL = 2;
constexpr const char* MISSION_LIBRARY = "Tarvel03.dll";
// The mission record's level number and state (two words), its name, and the
// header's counts.
constexpr uint32_t LEVEL_NUMBER_AT = CGame::HEADER_SIZE;
constexpr uint32_t LEVEL_NAME_AT = CGame::HEADER_SIZE + 20;
constexpr uint32_t LEVEL_NAME_BYTES = 35;
constexpr uint32_t COUNTS_AT = 12;
constexpr uint32_t COUNTS_BYTES = 20;

struct Placed
{
    const char* stat;
    int32_t statType;
    uint32_t type; // 0: the stat's own kind
    uint8_t side;
    HLOID id;
};
// The squad (ids 0, 3, 31 and 32, as mission 3 names them), their opponents,
// the convoy's vehicles, the square's crates, barrels and huts, loose items
// and weapons, a door and a corpse; the soldiers' start inventories add their
// own items and weapons.
const Placed kPlaced[] = {
    {"SAS_Rifleman", STAT_HUMAN, 0, 0, 0},     {"SAS_Rifleman", STAT_HUMAN, 0, 0, 3},
    {"SAS_Rifleman", STAT_HUMAN, 0, 0, 31},    {"SAS_Rifleman", STAT_HUMAN, 0, 0, 32},
    {"Enemy_Soldier", STAT_HUMAN, 0, 1, 40},   {"Enemy_Soldier", STAT_HUMAN, 0, 1, 41},
    {"Enemy_Soldier", STAT_HUMAN, 0, 1, 186},  {"Enemy_Soldier", STAT_HUMAN, 0, 2, 187},
    {"Jeep", STAT_MACHINE, 0, 0, 2},           {"Tank", STAT_MACHINE, 0, 1, 86},
    {"Heli", STAT_MACHINE, 0, 1, 87},          {"Crate", STAT_FEATURE, 0, 0, 97},
    {"Barrel", STAT_FEATURE, 0, 0, 98},        {"Hut", STAT_BUILDING, 0, 0, 100},
    {"Crate_Stack", STAT_BUILDING, 0, 0, 101}, {"MediKit", STAT_MEDI_KIT, 0, 0, 120},
    {"M16", STAT_WEAPON, 0, 0, 121},           {"LAW", STAT_WEAPON, 0, 0, 122},
    {"Grenade", STAT_WEAPON, 0, 0, 123},       {"Door_Wood", STAT_DOOR, 0, 0, 113},
    {"", 0, HLOTYPE_CORPSE, 0, 209},
};

CRecordingScriptTable* s_Table = nullptr;
CGame* s_Game = nullptr;
CMission* s_Mission = nullptr;
std::vector<uint8_t> s_Base;

void Place(const Placed& placed)
{
    HLOPlacement placement{};
    std::strncpy(placement.statName, placed.stat, sizeof placement.statName - 1);
    placement.statType = placed.statType;
    placement.objectType = placed.type;
    placement.bytes[0] = placed.side;
    placement.objectFlags = HLOFLAG_ACTIVE;
    placement.id = placed.id;
    CreateHLO_callback(&placement);
}

// The buffer applied as a loaded game, and the level's state restored as the
// level start does once the mission's library is bound again.
void LoadAndRestore()
{
    if (!s_Game->LoadGame(nullptr))
        return;
    s_Mission->m_LevelIndex = MISSION_LEVEL;
    s_Game->RestoreLevel();
    s_Table->Clear();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeFuzzSectionWorld();
    statsInit();
    if (!LoadStatTableTexts(ReadStatTableTexts(SourceDir() + "/data/tree")))
        return 1;
    g_pHLOManager = TrackedNew<CHLOManager>("SavedGameFuzz", MEMCAT_DEFAULT, 3, 10, 1).release();
    InstallHLOCallbacks();
    for (const Placed& placed : kPlaced)
        Place(placed);
    g_pHLOManager->AssignIDs();
    g_pHLOManager->BuildIDLookupArray();

    g_pTrailManager = new CTrailManager(16);
    g_pParticleSystem = new CParticleSystem(nullptr, 64, nullptr);
    g_pParticleGroupManager = new CParticleGroupManager(8, 980.0f);
    g_pTimedCallbackRing = new CTimedCallbackRing(32);
    g_pAttachedEmitters = new CAttachedEmitters(8, 4);
    g_pEmitterManager = new CEmitterManager(40);
    g_pGlazier = new CGlazier(16);
    g_pGlazier->CreateGeometry();

    // The pack as the load looks for the level: its library in the plug-in
    // folder (a file of that name is all the look needs).
    const std::filesystem::path plugins = std::filesystem::current_path() / "savedgame-plugins";
    std::filesystem::create_directories(plugins);
    std::ofstream(plugins / "Tarvel03.so") << "";
    SetPluginFolder(plugins.c_str());

    s_Mission = new CMission;
    g_pMission = s_Mission;
    s_Mission->m_LevelIndex = MISSION_LEVEL;
    std::snprintf(s_Mission->m_LevelName, sizeof s_Mission->m_LevelName, "%s", MISSION_LIBRARY);

    // Mission 3's script bound as the level start binds it.
    s_Table = new CRecordingScriptTable;
    s_Table->SetAnswer(0, 1);
    static LevelCallbacks* s_Script = LevelSetup(s_Table->Table());
    if (!s_Script)
        return 1;
    s_Table->Clear();
    g_GameCalls.levelScriptBound = [] { return 1; };
    g_GameSaveCalls.scriptStateSize = [] { return s_Script->LevelStateSize(); };
    g_GameSaveCalls.scriptSave = [](uint8_t* cursor) { return s_Script->LevelSaveState(cursor); };
    g_GameSaveCalls.scriptLoad = [](uint8_t* cursor) { return s_Script->LevelLoadState(cursor); };

    s_Game = new CGame;
    if (!s_Game->SaveGame(nullptr, 0))
        return 1;
    s_Base.assign(s_Game->GetSaveBuffer(), s_Game->GetSaveBuffer() + CGame::SAVE_BUFFER_SIZE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || s_Base.empty())
        return 0;
    const uint8_t flags = data[0];
    const uint32_t offset = LoadLE32(data + 1) % CGame::SAVE_BUFFER_SIZE;
    data += 5;
    size -= 5;

    uint8_t* buffer = s_Game->GetSaveBuffer();
    if (flags & 4)
        std::memset(buffer, 0, CGame::SAVE_BUFFER_SIZE);
    else
        std::memcpy(buffer, s_Base.data(), CGame::SAVE_BUFFER_SIZE);
    std::memcpy(buffer + offset, data, std::min<size_t>(size, CGame::SAVE_BUFFER_SIZE - offset));
    if (!(flags & 1))
        StoreLE32(buffer + 8, CGame::SAVE_VERSION);
    if (!(flags & 2))
    {
        std::memcpy(buffer + LEVEL_NUMBER_AT, s_Base.data() + LEVEL_NUMBER_AT, 8);
        std::memcpy(buffer + LEVEL_NAME_AT, s_Base.data() + LEVEL_NAME_AT, LEVEL_NAME_BYTES);
        std::memcpy(buffer + COUNTS_AT, s_Base.data() + COUNTS_AT, COUNTS_BYTES);
    }
    LoadAndRestore();

    // The base again, so that the next input meets the same world.
    std::memcpy(buffer, s_Base.data(), CGame::SAVE_BUFFER_SIZE);
    LoadAndRestore();
    return 0;
}
