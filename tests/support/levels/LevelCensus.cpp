#include "support/levels/LevelCensus.h"

#include "Tessaro3/Base/Hashes.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "platform/module/Module.h"
#include "render/lights/Lights.h"
#include "render/text/Locale.h"
#include "routing/WaypointManager.h"
#include "script/LevelScriptInterface.h"
#include "script/ScriptFunctionTable.h"
#include "sound/SoundBank.h"
#include "sound/SoundManager.h"
#include "support/demo/DemoLevelSession.h"
#include "support/files/CheckoutPaths.h"
#include "support/world/RecordingScriptTable.h"
#include "units/objects/HLO.h"
#include "units/objects/HLOManager.h"
#include "world/SwitchManager.h"
#include "world/WorldGlobals.h"
#include "world/effects/EmitterManager.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace
{
// Each slot's name, result type and argument types, as the slot list gives them.
struct SlotInfo
{
    const char* name;
    const char* result;
    const char* args;
};

const SlotInfo kSlots[] = {
#define SCRIPT_SLOT(number, name, result, args, kind, family) {#name, #result, #args},
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT
};
static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == LEVEL_SCRIPT_SLOT_COUNT);

std::vector<std::string> ArgTypes(const char* list)
{
    std::vector<std::string> types;
    std::string type;
    for (const char* c = list; *c; ++c)
    {
        if (*c == '(' || *c == ' ')
            continue;
        if (*c == ',' || *c == ')')
        {
            types.push_back(type);
            type.clear();
        }
        else
            type += *c;
    }
    return types;
}

int32_t SlotNumber(const char* name)
{
    for (int32_t i = 0; i < LEVEL_SCRIPT_SLOT_COUNT; ++i)
        if (std::strcmp(kSlots[i].name, name) == 0)
            return i;
    return -1;
}

enum class Kind
{
    None,
    Object,
    Grunt,
    Door,
    Target,
    Item,
    Vehicle,
    Speaker, // a soldier, or a vehicle whose crew speaks (a helicopter's pilot)
    Mortal,  // what lives and dies: a soldier, a vehicle, a structure or a feature
    Region,
    Waypoint,
    WaypointOrNone,
    Light,
    Emitter,
    Text,
    Line,
    RegionOrAll,
    Camera,
    SpawnPoint,
    Objective,
    SoundEnvironment,
    Switch,
};

bool Named(const std::string& slot, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (slot == name)
            return true;
    return false;
}

bool Starts(const std::string& slot, const char* prefix)
{
    return slot.rfind(prefix, 0) == 0;
}

// What an argument of a slot names.
Kind ArgKind(const std::string& slot, size_t arg, const std::string& type)
{
    if (type == "HLOID")
    {
        if (arg == 0 && Starts(slot, "Door"))
            return Kind::Door;
        if (arg == 0 && Starts(slot, "Target"))
            return Kind::Target;
        if (arg == 1 && Named(slot, {"GruntHasItem", "GruntIsHoldingItem", "GruntGiveItem",
                                     "GruntTakeItemObject", "GruntEquipItemByKey"}))
            return Kind::Item;
        if (arg == 0 && Named(slot, {"UnitSay", "UnitIsSpeaking"}))
            return Kind::Speaker;
        if (arg == 0 && slot == "UnitIsDead")
            return Kind::Mortal;
        if (arg == 0 && (Starts(slot, "Grunt") || slot == "UnitIsReallyDead"))
            return Kind::Grunt;
        // A weapon fires, and a timed event fires a weapon.
        if (arg == 0 && (Starts(slot, "Weapon") || slot == "AddTimedEvent"))
            return Kind::Item;
        if (arg == 0 && slot == "VehicleSetThrottle")
            return Kind::Vehicle;
        return Kind::Object;
    }
    if (type == "uint32_t" && arg == 0 && slot == "SetSwitchValue")
        return Kind::Switch;
    if (type != "int32_t")
        return Kind::None;
    if ((arg == 1 && slot == "UnitIsInRegion") || (arg == 0 && slot == "IsInRegion"))
        return Kind::Region;
    if (arg == 1 && slot == "UnitSetWaypointPath")
        return Kind::WaypointOrNone;
    if (arg == 1 && Named(slot, {"UnitSetPositionRotation", "UnitSetPosition", "UnitFaceWaypoint",
                                 "GetWaypointPosition"}))
        return Kind::Waypoint;
    if (arg == 0 && Named(slot, {"SwitchOnLight", "SwitchOffLight"}))
        return Kind::Light;
    if (arg == 0 && Named(slot, {"TriggerParticleEmitter", "StopParticleEmitter"}))
        return Kind::Emitter;
    if (arg == 0 && Named(slot, {"ShowMessage", "SetMissionTextId"}))
        return Kind::Text;
    if (arg == 1 && Named(slot, {"UnitSay", "PlayBankSoundAt", "UnitSay3D", "PlayBankSound"}))
        return Kind::Line;
    if (arg == 0 && slot == "SetLightOn")
        return Kind::Light;
    if (arg == 0 && slot == "TeleportPlayerToWaypoint")
        return Kind::Waypoint;
    if (arg == 0 && slot == "DeactivateUnitsInRegion")
        return Kind::RegionOrAll;
    if (arg == 0 && slot == "ActivateCamera")
        return Kind::Camera;
    if (arg == 0 && Named(slot, {"EnableSpawnPoint", "DisableSpawnPoint"}))
        return Kind::SpawnPoint;
    if (arg == 0 && Named(slot, {"ActivateObjective", "CompleteObjective"}))
        return Kind::Objective;
    if (arg == 0 && Named(slot, {"EnableSoundEnvironment", "DisableSoundEnvironment"}))
        return Kind::SoundEnvironment;
    return Kind::None;
}

bool IsUnused(uint32_t hash, uint32_t (*hasher)(const char*), int64_t index)
{
    return hash == hasher(("Unused" + std::to_string(index)).c_str());
}

// The level as the game loaded it.
class Inventory
{
public:
    explicit Inventory(CSoundBank* bank) : m_bank(bank)
    {
        if (g_pPlayerManager && g_pPlayerManager->m_Players[0].m_pControlledUnit)
            m_player = g_pPlayerManager->m_Players[0].m_pControlledUnit->id;
        if (g_pHLOManager)
            for (HLOID id = 0; id < 4096; ++id)
                if (CHLO* object = g_pHLOManager->GetHLOByID(id))
                {
                    m_ids.push_back(id);
                    m_byType[object->type & 15].push_back(id);
                }
    }
    const std::vector<HLOID>& Ids() const { return m_ids; }
    // The player's soldier as the level starts, or -1.
    HLOID Player() const { return m_player; }
    // The level's objects of the type, or all when it has none.
    bool Has(int32_t type) const { return !m_byType[type & 15].empty(); }
    const std::vector<HLOID>& IdsOf(int32_t type) const
    {
        return m_byType[type & 15].empty() ? m_ids : m_byType[type & 15];
    }

    // Why the value does not name what the argument needs, or "".
    // A probe asks whether a unit is gone: -1 (no unit) is an answer too.
    std::string Check(Kind kind, int64_t value, bool probe = false) const
    {
        const std::string n = std::to_string(value);
        switch (kind)
        {
        case Kind::None:
            return "";
        case Kind::Object:
        case Kind::Grunt:
        case Kind::Door:
        case Kind::Target:
        case Kind::Item:
        case Kind::Vehicle:
        case Kind::Speaker:
        case Kind::Mortal:
        {
            if (value == -1 && kind != Kind::Object && probe)
                return "";
            CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(HLOID(value)) : nullptr;
            if (!object)
                return "no object has id " + n;
            const int32_t type = object->type;
            const bool right =
                kind == Kind::Object || (kind == Kind::Grunt && type == HLOTYPE_GRUNT) ||
                (kind == Kind::Door && type == HLOTYPE_DOOR) ||
                (kind == Kind::Target && type == HLOTYPE_TARGET) ||
                (kind == Kind::Item && (type == HLOTYPE_ITEM || type == HLOTYPE_WEAPON)) ||
                (kind == Kind::Vehicle && type == HLOTYPE_VEHICLE) ||
                (kind == Kind::Speaker && (type == HLOTYPE_GRUNT || type == HLOTYPE_VEHICLE)) ||
                (kind == Kind::Mortal && (type == HLOTYPE_GRUNT || type == HLOTYPE_VEHICLE ||
                                          type == HLOTYPE_DESTRUCTIBLE || type == HLOTYPE_FEATURE));
            return right ? "" : "object " + n + " is of type " + std::to_string(type);
        }
        case Kind::RegionOrAll:
            if (value == -1)
                return "";
            [[fallthrough]];
        case Kind::Region:
        {
            const _REGION* region = g_pRegionManager && value >= 0 && value < g_pRegionManager->GetCount()
                                        ? g_pRegionManager->GetRegion(int32_t(value))
                                        : nullptr;
            if (!region)
                return "no region has index " + n;
            return IsUnused(region->nameHash, HashName, value) ? "region " + n + " is unused" : "";
        }
        case Kind::WaypointOrNone:
            if (value == -1)
                return "";
            [[fallthrough]];
        case Kind::Waypoint:
        {
            const WaypointRecord* waypoint =
                g_pWaypointManager ? g_pWaypointManager->GetWaypoint(int32_t(value)) : nullptr;
            if (!waypoint)
                return "no waypoint has index " + n;
            return IsUnused(waypoint->id, HashStringNoCase, value) ? "waypoint " + n + " is unused" : "";
        }
        case Kind::Light:
        {
            const LightRecord* light = g_pLights && value >= 0 && value < g_pLights->GetCount()
                                           ? g_pLights->GetLight(int32_t(value))
                                           : nullptr;
            return light && light->nameKey ? "" : "no light has index " + n;
        }
        case Kind::Emitter:
        {
            const CEmitter* emitter =
                g_pEmitterManager && value >= 0 && value < g_pEmitterManager->GetSlotCount()
                    ? g_pEmitterManager->GetEmitter(int32_t(value))
                    : nullptr;
            if (!emitter || !emitter->nameHash)
                return "no emitter has index " + n;
            return IsUnused(emitter->nameHash, HashString, value) ? "emitter " + n + " is unused" : "";
        }
        case Kind::Text:
        {
            if (!g_pLocale)
                return "no strings";
            const uint32_t misses = g_pLocale->GetMissCount();
            g_pLocale->GetString(uint32_t(value));
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", uint32_t(value));
            return g_pLocale->GetMissCount() != misses ? std::string("no text has id ") + hex : "";
        }
        case Kind::Line:
            if (value < 0 || value > 0xFFFF || !m_bank || !m_bank->FindEvent(SoundEventId(value)))
                return "the level's bank has no line " + n;
            return "";
        case Kind::Camera:
        {
            const CameraRecord* camera =
                g_pCameraManager && value >= 0 && value < g_pCameraManager->GetCount()
                    ? g_pCameraManager->GetRecord(int32_t(value))
                    : nullptr;
            if (!camera)
                return "no camera has index " + n;
            return IsUnused(camera->nameHash, HashStringNoCase, value) ? "camera " + n + " is unused" : "";
        }
        case Kind::SpawnPoint:
            return g_pLevelInformation && value >= 0 && g_pLevelInformation->GetSpawnPoint(uint32_t(value))
                       ? ""
                       : "no spawn point has index " + n;
        case Kind::Objective:
            return g_pLevelInformation && g_pLevelInformation->GetObjective(int32_t(value))
                       ? ""
                       : "no objective has index " + n;
        case Kind::SoundEnvironment:
            return g_pSoundManager && value >= 0 && g_pSoundManager->GetEnvironment(uint32_t(value))
                       ? ""
                       : "no sound environment has index " + n;
        case Kind::Switch:
        {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", uint32_t(value));
            return g_pSwitchManager && g_pSwitchManager->FindSwitch(uint32_t(value))
                       ? ""
                       : std::string("no switch has the key ") + hex;
        }
        }
        return "";
    }

private:
    CSoundBank* m_bank;
    std::vector<HLOID> m_ids;
    std::vector<HLOID> m_byType[16];
    HLOID m_player = -1;
};

// The first word of an event's block: what the game sends with that code
// (the unit that was killed, reached a waypoint, landed or was spawned, the
// soldier who boarded or left a vehicle or asks whether he may fire, the door
// that moved, the target that was hit), else any object.
int32_t EventSubjectType(int32_t code)
{
    switch (code)
    {
    case EVENT_UNIT_KILLED:
    case EVENT_UNIT_REACHED_WAYPOINT:
    case EVENT_UNIT_WAYPOINTS_ENDED:
    case EVENT_UNIT_LANDED:
    case EVENT_SPAWNED_UNIT:
    case EVENT_UNIT_EMBARKED:
    case EVENT_UNIT_DISEMBARKED:
    case EVENT_QUERY_FIRE:
    case EVENT_UNIT_ALARMED:
        return HLOTYPE_GRUNT;
    case EVENT_DOOR_STATE:
        return HLOTYPE_DOOR;
    case EVENT_OBJECT_HIT:
        return HLOTYPE_TARGET;
    default:
        return -1;
    }
}

// The word of an event's block that names the soldier the game sends it
// for, or -1: the defuse action's events (the queries' first word is the
// answer), the damage a soldier took and the charge he placed (after its
// position's pointer).
int32_t SoldierWordOf(int32_t code)
{
    switch (code)
    {
    case EVENT_CHARGE_PLACED:
        return int32_t(offsetof(EventChargePlacedArgs, unit) / sizeof(int32_t));
    case EVENT_QUERY_DEFUSE:
    case EVENT_QUERY_DEFUSE_DONE:
        return 1;
    case EVENT_DEFUSE_STARTED:
    case EVENT_DEFUSE_ENDED:
    case EVENT_QUERY_DEFUSE_PROGRESS:
    case EVENT_UNIT_DAMAGED:
        return 0;
    default:
        return -1;
    }
}

// The ids the script passed lately: the answers and events speak of them
// often, as the game's do (the unit the script asked about is the one that
// answers, the weapon it gave is the one fired).
struct RecentIds
{
    HLOID ids[32] = {};
    uint32_t count = 0;
    // The item the script last gave each soldier: what he fires.
    std::map<HLOID, HLOID> held;
    void Add(HLOID id) { ids[count++ % 32] = id; }
    bool Empty() const { return count == 0; }
    HLOID Pick(uint32_t r) const { return ids[r % (count < 32 ? count : 32)]; }
};

// The answers of one frame, drawn from the generator.
class Answers
{
public:
    Answers(CRecordingScriptTable& fake, const Inventory& inventory, const RecentIds& recent)
        : m_fake(fake), m_inventory(inventory), m_recent(recent)
    {
        for (int32_t i = 0; i < LEVEL_SCRIPT_SLOT_COUNT; ++i)
            m_results[i] = kSlots[i].result;
        m_time = SlotNumber("GetGameTime");
        m_area = SlotNumber("GetPlayerUnitArea");
        m_key = SlotNumber("GetNameKey");
        m_leader = SlotNumber("UnitGetLeaderId");
        m_playerUnit = SlotNumber("GetPlayerUnit");
        for (const char* name :
             {"UnitIsDead", "UnitIsReallyDead", "UnitIsInactiveAndDead", "GetMissionResult"})
            m_deaths.push_back(SlotNumber(name));
        // Queries that name a soldier answer one of the level's soldiers, or
        // none.
        for (const char* name : {"UnitGetLeaderId", "GetPlayerUnit", "FindPlayerUnitInRegion",
                                 "FindPlayerUnitNearUnit", "VehicleGetGunner"})
            m_soldierQueries.push_back(SlotNumber(name));
    }
    // Late in a run, deaths come too (until then they would end the run
    // at its start).
    void Draw(std::mt19937& random, int32_t now, bool late)
    {
        const std::vector<HLOID>& ids = m_inventory.Ids();
        for (int32_t i = 1; i < LEVEL_SCRIPT_SLOT_COUNT; ++i)
        {
            const std::string& result = m_results[i];
            const uint32_t r = random();
            if (result == "void")
                continue;
            if (result == "HLOID")
                m_fake.SetAnswer(i, ids.empty() || (i == m_leader && r % 4 == 0) ? -1
                                    : r % 4 == 1 && m_inventory.Player() >= 0 ? int64_t(m_inventory.Player())
                                    : r % 2 && !m_recent.Empty()              ? int64_t(m_recent.Pick(r >> 3))
                                                                 : int64_t(ids[(r >> 3) % ids.size()]));
            else if (result == "float" || result == "double")
                m_fake.SetAnswerFloat(i,
                                      (r % 4 == 0) ? -40.0 : (r % 4 == 1 ? 0.0 : (r % 4 == 2 ? 1.0 : 250.0)));
            else if (result == "ScriptVector3")
                m_fake.SetAnswerVector(i, r % 2 ? ScriptVector3{-40.0f, 0.0f, 0.0f}
                                                : ScriptVector3{0.0f, 0.0f, 0.0f});
            else if (result.find("char16_t") != std::string::npos)
                m_fake.SetAnswerPointer(i, const_cast<char16_t*>(u"K"));
            else if (result.back() == '*')
                m_fake.SetAnswerPointer(i, r % 4 == 0 ? nullptr : static_cast<void*>(m_buffer));
            else
                m_fake.SetAnswer(i, r % 2);
        }
        const std::vector<HLOID>& soldiers = m_inventory.IdsOf(HLOTYPE_GRUNT);
        for (int32_t slot : m_soldierQueries)
        {
            const uint32_t r = random();
            if (slot >= 0)
                m_fake.SetAnswer(slot, r % 4 == 0 || soldiers.empty()
                                           ? -1
                                           : int64_t(soldiers[(r >> 2) % soldiers.size()]));
        }
        // The script's own checks hold often enough to move on.
        m_fake.SetAnswer(0, 1);
        if (!late)
            for (int32_t slot : m_deaths)
                m_fake.SetAnswer(slot, 0);
        // The player controls a soldier: his own, or one of his squad he
        // switched to.
        const uint32_t r = random();
        m_fake.SetAnswer(m_playerUnit, r % 2 && m_inventory.Player() >= 0 ? int64_t(m_inventory.Player())
                                       : soldiers.empty()                 ? -1
                                                          : int64_t(soldiers[(r >> 1) % soldiers.size()]));
        m_fake.SetAnswer(m_time, now);
        m_fake.SetAnswer(m_key, 0x5EED);
        m_fake.SetAnswerPointer(m_area, random() % 2 ? reinterpret_cast<void*>(uintptr_t(0x5EED)) : nullptr);
    }

private:
    CRecordingScriptTable& m_fake;
    const Inventory& m_inventory;
    const RecentIds& m_recent;
    std::string m_results[LEVEL_SCRIPT_SLOT_COUNT];
    int32_t m_time, m_area, m_key, m_leader, m_playerUnit;
    std::vector<int32_t> m_deaths;
    std::vector<int32_t> m_soldierQueries;
    alignas(16) float m_buffer[64] = {-40.0f};
};

// The banks a script loads, each answered with a handle of its own: the
// level's bank and the others.
char g_OwnBankHandle;
char g_OtherBankHandle;

bool OfTheLevelsBank(const ScriptCall& call, const std::string& slot)
{
    const size_t bankArg = Named(slot, {"PlayBankSound", "PlayBankSoundAt"}) ? 0 : 2;
    const void* bank = call.Pointer(bankArg);
    return bank != &g_OtherBankHandle;
}

// Checks the calls recorded since the last check and forgets them.
void CheckCalls(CRecordingScriptTable& fake, const Inventory& inventory, std::set<std::string>& faults,
                RecentIds& recent)
{
    for (const ScriptCall& call : fake.calls)
    {
        if (call.slot < 0 || call.slot >= LEVEL_SCRIPT_SLOT_COUNT)
            continue;
        const std::string slot = kSlots[call.slot].name;
        const std::vector<std::string> types = ArgTypes(kSlots[call.slot].args);
        if (Named(slot, {"GruntGiveItem", "GruntEquipItemByKey"}))
            recent.held[HLOID(call.Int(0))] = HLOID(call.Int(1));
        for (size_t a = 0; a < types.size() && a < call.args.size(); ++a)
        {
            const Kind kind = ArgKind(slot, a, types[a]);
            if (types[a] == "HLOID" && int32_t(call.Int(a)) >= 0)
                recent.Add(HLOID(call.Int(a)));
            const bool probe = Named(slot, {"UnitIsSpeaking", "UnitIsDead", "UnitIsReallyDead"});
            // An object after the first (a killer, a shot's target) may be
            // none.
            if (types[a] == "HLOID" && a > 0 && int32_t(call.Int(a)) == -1)
                continue;
            // A line of another bank the script loaded (the mortar's) is that bank's.
            if (kind == Kind::Line && !OfTheLevelsBank(call, slot))
                continue;
            const std::string fault = inventory.Check(kind, int64_t(int32_t(call.Int(a))), probe);
            if (!fault.empty())
                faults.insert(slot + ": " + fault);
        }
    }
    fake.Clear();
}
} // namespace

std::set<std::string> RunLevelCensus(const CensusLevel& level, const std::string& tag)
{
    std::set<std::string> faults;
    DemoLevelSession session(tag);
    // The script runs on a recording table, not the game's: the world has
    // none of the instances it would make.
    session.AllowOctreeRebuilt();
    session.Start(level.environment);
    if (::testing::Test::HasFatalFailure())
        return faults;
    // The level's texts and lines, as its script loads them.
    g_ScriptFunctionTable.LoadStringTable(level.strings);
    CSoundBank* bank = g_pSoundManager ? g_pSoundManager->LoadSoundBank(level.bank, 0) : nullptr;
    if (!bank)
        faults.insert(std::string(level.bank) + " cannot be loaded");
    const Inventory inventory(bank);

    SetPluginFolder((BinaryDir() + "/Levels").c_str());
    ModuleHandle module = LoadLibraryA(level.library);
    if (!module)
    {
        faults.insert(std::string(level.library) + " cannot be loaded: " + ModuleLastError());
        return faults;
    }
    auto setup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(module, "LevelSetup"));
    if (!setup)
    {
        FreeLibrary(module);
        faults.insert(std::string(level.library) + " has no LevelSetup");
        return faults;
    }
    // Runs of ten minutes of game time in steps of a fifth of a second, each
    // from a fresh start of the script, each with answers and events of its
    // own.
    constexpr int32_t RUNS = 12;
    constexpr int32_t FRAMES = 6000;
    constexpr int32_t STEP_MS = 200;
    std::mt19937 random(20261216u);
    const std::vector<HLOID>& ids = inventory.Ids();
    const int32_t endSlot = SlotNumber("EndMission");
    bool reachedEnd = false;
    for (int32_t run = 0; run < RUNS; ++run)
    {
        CRecordingScriptTable fake;
        RecentIds recent;
        Answers answers(fake, inventory, recent);
        // A slot that fills the caller's vector fills it as the answers do.
        for (const char* name : {"GruntGetAimDirection", "GetWaypointPosition", "UnitGetPosition"})
            if (const int32_t slot = SlotNumber(name);
                slot >= 0 && ArgTypes(kSlots[slot].args)[0] == "float*")
                fake.SetHook(slot,
                             [](const ScriptCall& call)
                             {
                                 if (float* out = static_cast<float*>(const_cast<void*>(call.Pointer(0))))
                                     out[0] = -40.0f, out[1] = 0.0f, out[2] = 0.0f;
                             });
        const int32_t loadBank = SlotNumber("LoadSoundBank");
        fake.SetHook(loadBank,
                     [&fake, &level, loadBank](const ScriptCall& call)
                     {
                         // The library's own bank (named as the library) is the level's.
                         const std::string name = call.Text(0);
                         const std::string library = level.library;
                         const bool own =
                             name == level.bank || name == library.substr(0, library.rfind('.')) + ".sbk";
                         fake.SetAnswerPointer(loadBank, own ? &g_OwnBankHandle : &g_OtherBankHandle);
                     });
        // Whom a soldier follows is asked of one soldier after another in
        // one frame (the squad lessons ask of both): each call draws its own
        // answer, no leader, the player's soldier or another.
        const int32_t leaderSlot = SlotNumber("UnitGetLeaderId");
        fake.SetHook(leaderSlot,
                     [&fake, &random, &inventory, &ids, leaderSlot](const ScriptCall&)
                     {
                         const uint32_t r = random();
                         fake.SetAnswer(leaderSlot,
                                        r % 3 == 0 ? -1
                                        : r % 3 == 1 && inventory.Player() >= 0
                                            ? int64_t(inventory.Player())
                                            : int64_t(ids.empty() ? -1 : ids[(r >> 2) % ids.size()]));
                     });
        int32_t now = 1000;
        answers.Draw(random, now, false);
        LevelCallbacks* callbacks = setup(fake.Table());
        if (!callbacks)
        {
            faults.insert(std::string(level.library) + ": LevelSetup answers no callbacks");
            break;
        }
        CheckCalls(fake, inventory, faults, recent);
        for (int32_t frame = 0; frame < FRAMES; ++frame)
        {
            now += STEP_MS;
            const bool late = frame > FRAMES - FRAMES / 20;
            answers.Draw(random, now, late);
            callbacks->LevelUpdate();
            // The end the step machine reaches, not the one an event asks for.
            for (const ScriptCall& call : fake.calls)
                if (call.slot == endSlot && call.Int(0) == MISSION_STATE_COMPLETED)
                    reachedEnd = true;
            if (random() % 3 == 0)
            {
                // Half the events are of the codes the game sends while a
                // level plays (waypoints reached and paths ended, doors,
                // hits, shots, fire modes, zooms, landings), the rest any.
                static const int32_t kPlayCodes[] = {8, 9, 21, 25, 51, 55, 56, 67};
                const uint32_t pick = random();
                const int32_t code = pick % 2 ? kPlayCodes[(pick >> 1) % 8] : int32_t((pick >> 1) % 100);
                if (!late && (code == EVENT_UNIT_KILLED || code == EVENT_MISSION_FAILED))
                    continue;
                // Words of the level's ids, small numbers and, often, the
                // player's soldier (who shoots, hits and lands).
                int32_t args[16];
                for (int32_t& arg : args)
                {
                    const uint32_t r = random();
                    arg = r % 4 == 0 && inventory.Player() >= 0 ? int32_t(inventory.Player())
                          : r % 4 == 1 && !recent.Empty()       ? int32_t(recent.Pick(r >> 2))
                          : r % 4 == 2 && !ids.empty()          ? int32_t(ids[(r >> 2) % ids.size()])
                                                                : int32_t((r >> 2) % 120);
                }
                // An event that speaks of a kind of object the level has none
                // of (a target hit on a level without targets) never comes.
                const int32_t type = EventSubjectType(code);
                if (type >= 0 && !inventory.Has(type))
                    continue;
                if (type >= 0)
                    args[0] = int32_t(inventory.IdsOf(type)[random() % inventory.IdsOf(type).size()]);
                // A defusing is started, worked at, asked about and ended by a
                // soldier of the level (the queries' first word is the answer),
                // drawn from the word already there so that the other events'
                // draws stay as they were.
                if (code >= EVENT_QUERY_DEFUSE && code <= EVENT_QUERY_DEFUSE_PROGRESS &&
                    inventory.Has(HLOTYPE_GRUNT))
                {
                    const bool query = code == EVENT_QUERY_DEFUSE || code == EVENT_QUERY_DEFUSE_DONE;
                    const std::vector<HLOID>& soldiers = inventory.IdsOf(HLOTYPE_GRUNT);
                    int32_t& soldier = args[query ? 1 : 0];
                    soldier = int32_t(soldiers[uint32_t(soldier) % soldiers.size()]);
                }
                // A switch that changed is one of the level's.
                if (code == EVENT_SWITCH_CHANGED && g_pSwitchManager && g_pSwitchManager->GetCount() > 0)
                    args[0] =
                        int32_t(g_pSwitchManager
                                    ->GetSwitch(int32_t(random() % uint32_t(g_pSwitchManager->GetCount())))
                                    ->m_NameHash);
                // Whoever works a switch is a soldier of the level.
                if (code == EVENT_SWITCH_CHANGED && inventory.Has(HLOTYPE_GRUNT))
                    args[2] = int32_t(
                        inventory.IdsOf(HLOTYPE_GRUNT)[random() % inventory.IdsOf(HLOTYPE_GRUNT).size()]);
                // What the player's sight or designator rests on is an
                // object of the level.
                if ((code == EVENT_QUERY_SIGHTED_TARGET || code == EVENT_QUERY_DESIGNATOR) && !ids.empty())
                    args[0] = int32_t(ids[random() % ids.size()]);
                if (code == EVENT_QUERY_DESIGNATE && !ids.empty())
                    args[1] = int32_t(ids[random() % ids.size()]);
                // A shot is fired with the weapon its shooter was given.
                if (code == EVENT_WEAPON_FIRED && recent.held.count(HLOID(args[0])))
                    args[1] = int32_t(recent.held[HLOID(args[0])]);
                // The defuse events and a unit's damage come from one of the
                // level's soldiers: the second word of a query's block
                // ({answer, soldier}), the first of the others.
                if (const int32_t word = SoldierWordOf(code); word >= 0 && inventory.Has(HLOTYPE_GRUNT))
                    args[word] = int32_t(
                        inventory.IdsOf(HLOTYPE_GRUNT)[random() % inventory.IdsOf(HLOTYPE_GRUNT).size()]);
                callbacks->LevelEvent(code, args);
            }
            CheckCalls(fake, inventory, faults, recent);
        }
    }
    // The runs pass through every step: the script's own steps end the
    // level as won.
    if (level.reachesEnd && !reachedEnd)
        faults.insert(std::string(level.library) + ": no run reached the end of the level (EndMission(2))");
    FreeLibrary(module);
    session.Stop();
    return faults;
}
