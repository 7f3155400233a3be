/*
 * Keeps the game's stat tables as global arrays with counts, and answers questions about them:
 * which record has a name or key, which code a table word stands for, what a weapon class implies
 * and what level a number of points earns. Records named through setStatName carry a hash key, and
 * the look-ups by key search a sorted index per table that is rebuilt when the table, its count or
 * a name has changed. Word look-ups turn table text into codes, some of which are then used as
 * array indexes. The find functions return pointers into the tables, which hold until
 * statsShutDown frees them.
 */
#include "game/stats/StatTables.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "game/stats/StatRowReader.h"
#include "world/SwitchStats.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

// A table pointer and its count belong together. The searches below treat a null pointer as an
// empty table, whatever the count says.
WeaponStats* g_WeaponStats = nullptr;
uint32_t g_NumWeaponStats = 0;
InventoryStats* g_InventoryStats = nullptr;
uint32_t g_NumInventoryStats = 0;
PropulsionStats* g_PropulsionStats = nullptr;
uint32_t g_NumPropulsionStats = 0;
BaseHumanStats* g_BaseHumanStats = nullptr;
uint32_t g_NumBaseHumanStats = 0;
BaseVehicleStats* g_BaseVehicleStats = nullptr;
uint32_t g_NumBaseVehicleStats = 0;
NameRecord* g_FirstNames = nullptr;
uint32_t g_NumFirstNames = 0;
NameRecord* g_Surnames = nullptr;
uint32_t g_NumSurnames = 0;
CharSkinStats* g_CharSkinStats[SKIN_SIDES][SKIN_CLASSES] = {};
uint32_t g_NumCharSkinStats[SKIN_SIDES][SKIN_CLASSES] = {};
ConnectorObjectEntry g_ConnectorObjects[CONNECTOR_GROUPS][CONNECTORS_PER_GROUP] = {};
HumanStats* g_HumanStats = nullptr;
uint32_t g_NumHumanStats = 0;
VehicleStats* g_VehicleStats = nullptr;
uint32_t g_NumVehicleStats = 0;
ObjectStats* g_ObjectStats = nullptr;
uint32_t g_NumObjectStats = 0;
StructureStats* g_StructureStats = nullptr;
uint32_t g_NumStructureStats = 0;
FeatureStats* g_FeatureStats = nullptr;
uint32_t g_NumFeatureStats = 0;
DoorStats* g_DoorStats = nullptr;
uint32_t g_NumDoorStats = 0;
TargetStats* g_TargetStats = nullptr;
uint32_t g_NumTargetStats = 0;
ExperienceModifiers g_ExperienceModifiers[EXPERIENCE_LEVELS] = {};

WeaponStats* g_pGrenadeLauncherStats = nullptr;
WeaponStats* g_pGrenadeLauncherRifleStats = nullptr;
WeaponStats* g_pFistStats = nullptr;
WeaponStats* g_pGrenadeStats = nullptr;
float grenadeThrowRange = 0.0f;

namespace
{
// The count goes to zero along with the array, so loops bounded by it do nothing afterwards.
template <class T> void FreeTable(const char* owner, T*& table, uint32_t& count)
{
    TrackedDeleteArray(owner, table);
    count = 0;
}

// Frees the heap names of a table of object records, then the table.
template <class T> void FreeNamedTable(const char* owner, T*& table, uint32_t& count)
{
    // The names are reached through the records, so they have to go before the array does.
    for (uint32_t i = 0; table && i < count; ++i)
        TrackedDeleteArray("statsShutDown", table[i].name);
    FreeTable(owner, table, count);
}

// Bumped whenever a record's name (and so its key) is set: an index made
// before then is made again.
uint32_t s_NameGeneration = 0;

// A table's keys in order with the first record that holds each, so that a
// look-up by key is a binary search: loaders look rows up as they read (every
// item row its soldier), and a walk over the table for each would cost the
// square of the rows. Made again on the first look-up after the table, its
// count or any name changed.
struct KeyIndex
{
    // The table, count and generation are those the index was made from; a difference in one of
    // them makes it stale. The generation is shared by all tables, so naming a record in one table
    // also makes the indexes of the others be rebuilt at their next look-up.
    const void* table = nullptr;
    uint32_t count = 0;
    uint32_t generation = 0;
    // Pairs of key and row number, sorted by key. Rows with equal keys all stay in, the lowest row
    // first.
    std::vector<std::pair<uint32_t, uint32_t>, OwnedAllocator<std::pair<uint32_t, uint32_t>>> firsts{
        OwnedAllocator<std::pair<uint32_t, uint32_t>>("StatKeyIndex")};
};

// The first record whose name's key is the key (the name when one is given).
// Each record's key was taken when its name was set, so a look-up hashes at
// most the asked name.
template <class T> T* FindByKey(KeyIndex& index, T* table, uint32_t count, const char* name, uint32_t key)
{
    // A given name wins over the key argument; callers that have a key pass a null name.
    if (name)
        key = HashName(name);
    if (!table)
        return nullptr;
    // Filling a row's name in place changes neither the address nor the count, so those two alone
    // would miss it; the generation catches it.
    if (index.table != table || index.count != count || index.generation != s_NameGeneration ||
        index.firsts.size() > count)
    {
        index.firsts.clear();
        for (uint32_t i = 0; i < count; ++i)
            if (table[i].name)
                index.firsts.emplace_back(table[i].lookUpKey, i);
        // Stable, so that among equal keys the first record stays first.
        std::stable_sort(index.firsts.begin(), index.firsts.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        index.table = table;
        index.count = count;
        index.generation = s_NameGeneration;
    }
    // Finds the first entry whose key is not below the one asked. With entries (5, row 2), (9, row
    // 0), (9, row 3), key 9 lands on row 0, the first of the two.
    const auto found = std::lower_bound(index.firsts.begin(), index.firsts.end(), key,
                                        [](const auto& entry, uint32_t k) { return entry.first < k; });
    // Key 7 in that example also lands on (9, row 0), so equality must be tested. The names
    // themselves are not compared: two names with the same hash count as one, and the earlier row
    // is returned.
    return found != index.firsts.end() && found->first == key ? &table[found->second] : nullptr;
}

KeyIndex s_HumanIndex;
KeyIndex s_VehicleIndex;
KeyIndex s_StructureIndex;
KeyIndex s_FeatureIndex;
KeyIndex s_WeaponIndex;
KeyIndex s_DoorIndex;
KeyIndex s_TargetIndex;
KeyIndex s_InventoryIndex;

// Clearing the table pointer matters as much as giving back the memory: a later table could get
// the same address and count, and the old row numbers would then be taken as current.
void ReleaseKeyIndexes()
{
    for (KeyIndex* index : {&s_HumanIndex, &s_VehicleIndex, &s_StructureIndex, &s_FeatureIndex,
                            &s_WeaponIndex, &s_DoorIndex, &s_TargetIndex, &s_InventoryIndex})
    {
        index->firsts.clear();
        index->firsts.shrink_to_fit();
        index->table = nullptr;
    }
}

// A plain walk comparing the text itself, case included. It suits tables without a stored key and
// needs a non-null name in every row it passes.
template <class T> T* FindByExactName(T* table, uint32_t count, const char* name)
{
    if (!name)
        return nullptr;
    for (uint32_t i = 0; table && i < count; ++i)
        if (strcmp(table[i].name, name) == 0)
            return &table[i];
    return nullptr;
}

// The word must match the table's text exactly, with its case and spaces.
struct WordCode
{
    const char* word;
    int32_t code;
};

// The first match wins. A null word is treated like an unknown one, so the caller's fallback code
// covers both.
int32_t CodeOfWord(const WordCode* table, size_t count, const char* word, int32_t otherwise)
{
    if (!word)
        return otherwise;
    for (size_t i = 0; i < count; ++i)
        if (strcmp(table[i].word, word) == 0)
            return table[i].code;
    return otherwise;
}

// Takes the length from the array type, so adding a word to a table needs no count changed
// elsewhere.
template <size_t N> int32_t CodeOfWord(const WordCode (&table)[N], const char* word, int32_t otherwise)
{
    return CodeOfWord(table, N, word, otherwise);
}

// The codes are the record types that findStatRecordByHash switches on. No word here yields 13, 19
// or 23, so those types cannot be asked for by word.
const WordCode STAT_TYPE_WORDS[] = {
    {"HUMAN", 1},
    {"MACHINE", 2},
    {"BUILDING", 3},
    {"FEATURE", 4},
    {"WEAPON", 5},
    {"UNIFORM", 6},
    {"PHRASE BOOK", 7},
    {"MEDI KIT", 8},
    {"C4 DETONATOR", 9},
    {"RADIO", 10},
    {"BODY ARMOUR", 11},
    {"HEAD ARMOUR", 12},
    {"AMMO", 14},
    {"DOOR", 15},
    {"BINOCULARS", 16},
    {"NIGHT VISION GOGGLES", 17},
    {"LASER DESIGNATOR", 18},
    {"KEY", 20},
    {"TARGET", 21},
    {"MISCELLANEOUS", 22},
    {"COMPUTER HACKING KIT", 24},
    {"WIRECUTTERS", 25},
    {"BOMB DEFUSING KIT", 26},
    {"SPANNER", 27},
};

const WordCode CHARACTER_TYPE_WORDS[] = {
    {"SOLDIER", 0}, {"GOAT HERDER", 1}, {"CIVILIAN", 2}, {"EMIR", 3}, {"MISSILE EXPERT", 4}, {"POW", 5},
};

const WordCode SOLDIER_CLASS_WORDS[] = {
    {"RIFLEMAN", 0},
    {"SNIPER", 1},
    {"HEAVY WEAPONS", 2},
    {"COMBAT ENGINEER", 3},
};

// The words go up to 14, while experienceLevelFromPoints stops at 9 ("Elite"). The levels from
// "Specialist" on can be had by word but not earned by points.
const WordCode EXPERIENCE_LEVEL_WORDS[] = {
    {"Rookie", 0},      {"Green", 1},        {"Trained", 2},    {"Regular", 3},      {"Veteran", 4},
    {"Expert", 5},      {"Professional", 6}, {"Guard", 7},      {"Crack", 8},        {"Elite", 9},
    {"Specialist", 10}, {"Skill One", 11},   {"Skill Two", 12}, {"Skill Three", 13}, {"Skill Four", 14},
};

// Each code is a single bit, so several skills can be held in one mask; skillIndexFromBit turns a
// bit back into its position.
const WordCode SKILL_WORDS[] = {
    {"PISTOL", 1},
    {"SMG/ASSAULT RIFLE", 2},
    {"SNIPER", 4},
    {"MACHINE GUN", 8},
    {"A-T/GRENADE", 16},
    {"SHOTGUN", 32},
    {"MEDIC", 64},
    {"STEALTH", 128},
    {"COMBAT ENG", 256},
    {"ELECTRICS/COMPUTER", 512},
    {"FORWARD OBSERVER", 1024},
};

const WordCode SIDE_WORDS[] = {{"SAS", 0}, {"US", 1}, {"RUSSIAN", 2}, {"OPFOR", 3}};

// "None" is a proper type with its own code, distinct from the fallback that
// propulsionTypeFromName gives for an unknown word.
const WordCode PROPULSION_WORDS[] = {
    {"Wheels", 0},   {"Tracks", 1}, {"Infantry", 2},     {"Amphibious", 3}, {"Ski", 4},
    {"Airplane", 5}, {"Rocket", 6}, {"Halftracks", 7},   {"Goat", 8},       {"Chinook", 9},
    {"Apache", 10},  {"None", 11},  {"Searchlight", 12}, {"Huey", 13},
};

// These codes index WEAPON_CLASS_ROWS, so a new class needs a word here and a row there at the
// same position.
const WordCode WEAPON_CLASS_WORDS[] = {
    {"ASSAULT RIFLE", 0},
    {"SUB-MACHINE GUN", 1},
    {"SNIPER RIFLE", 2},
    {"PISTOL", 3},
    {"MACHINE GUN", 4},
    {"ANTI TANK", 5},
    {"ANTI TANK WITH DELAY", 6},
    {"C4 CHARGE", 7},
    {"GRENADE", 8},
    {"GRENADE LAUNCHER", 9},
    {"COMBAT KNIFE", 10},
    {"SHOTGUN", 11},
    {"AUTOMATIC_SHOTGUN", 12},
    {"SMOKE GRENADE", 13},
    {"GRENADE LAUNCH/RIFLE", 14},
    {"PHOS GRENADE", 15},
    {"FIST", 16},
    {"CLAYMORE", 17},
    {"FLARE GUN", 18},
    {"FAKE MORTAR", 19},
    {"VEHICLE GRENADE LAUNCHER", 20},
};

const WordCode MOVEMENT_MODEL_WORDS[] = {
    {"DIRECT", 0},          {"INDIRECT", 1},       {"HOMING-DIRECT", 2},
    {"HOMING-INDIRECT", 3}, {"ERRATIC-DIRECT", 4}, {"SWEEP", 5},
};

const WordCode FEATURE_TYPE_WORDS[] = {
    {"FURNITURE", 0},   {"WALL", 1}, {"FENCE", 2}, {"LIGHT", 3}, {"BARBED WIRE", 4},
    {"COMBUSTIBLE", 5}, {"TREE", 6}, {"CRATE", 7}, {"BIRD", 8},  {"ROCK", 9},
};

// The interface image of each icon name, in the order it is searched.
const WordCode INTERFACE_IMAGE_WORDS[] = {
    {"IMAGE_MK19", 67},
    {"IMAGE_WEAPON_M16M203", 166},
    {"IMAGE_WEAPON_DESERTEAGLE", 161},
    {"IMAGE_WEAPON_KNIFE", 162},
    {"IMAGE_WEAPON_MEDIPACK", 168},
    {"IMAGE_WEAPON_C4", 157},
    {"IMAGE_WEAPON_RADIO", 171},
    {"IMAGE_WEAPON_AK47", 150},
    {"IMAGE_WEAPON_AK74", 151},
    {"IMAGE_WEAPON_SAW", 173},
    {"IMAGE_WEAPON_MP5_SUBMG", 169},
    {"IMAGE_WEAPON_REMINGTON870", 172},
    {"IMAGE_GRENADE_SMOKE", 41},
    {"IMAGE_GRENADE_FRAG", 39},
    {"IMAGE_GRENADE_FLASHBANG", 38},
    {"IMAGE_WEAPON_BARRETSNIPER", 154},
    {"IMAGE_WEAPON_SIG_P228", 175},
    {"IMAGE_WEAPON_MAKAROV", 167},
    {"IMAGE_WEAPON_COMMANDO", 159},
    {"IMAGE_WEAPON_PSG1SNIPER", 170},
    {"IMAGE_WEAPON_ACCINTSNIPER", 149},
    {"IMAGE_WEAPON_LAW66", 164},
    {"IMAGE_WEAPON_NIGHTGOGGLES", 73},
    {"IMAGE_WEAPON_C4DETONATOR", 158},
    {"IMAGE_MINE03_ANTITANK", 65},
    {"IMAGE_WEAPON_BINOCULARS", 156},
    {"IMAGE_MINE_CLAYMORE", 66},
    {"IMAGE_LMGO4_M6OE3", 60},
    {"IMAGE_WEAPON_AP_MINE", 153},
    {"IMAGE_SMG02_61SKORPION", 133},
    {"IMAGE_LMGO3_RPK", 59},
    {"IMAGE_LMGO2_PKGPMG", 58},
    {"IMAGE_RIFLE_AKSU", 111},
    {"IMAGE_WEAPON_SOCOM", 176},
    {"IMAGE_SNIPER04_SVDDRAGUNOV", 134},
    {"IMAGE_LAW80_ANTITANKLAUNCHER", 57},
    {"IMAGE_RPG7_ANTITANKLAUNCHER", 113},
    {"IMAGE_AA01_FIM_92STINGER", 20},
    {"IMAGE_AA02_SA7GRAIL", 21},
    {"IMAGE_SHOTGUN_FRANCHI_SPAS12", 116},
    {"IMAGE_WEAPON_BOMBDEFUSING", 177},
    {"IMAGE_WEAPON_COMPUTERHACKING", 160},
    {"IMAGE_WEAPON_LASERDESIGNATOR", 163},
    {"IMAGE_WEAPON_AMMOPACK", 152},
    {"IMAGE_KEY1", 53},
    {"IMAGE_KEY2", 54},
    {"IMAGE_WIRECUTTERS", 177},
    {"IMAGE_PLUTONIUMCASE", 83},
    {"IMAGE_FLOPPYDISK", 36},
    {"IMAGE_GRENADERUSKIE", 42},
    {"IMAGE_KEYCARD1", 55},
    {"IMAGE_NSV", 74},
    {"IMAGE_TOWROCKET", 148},
    {"IMAGE_CHAINGUN", 30},
    {"IMAGE_BROWNING50", 28},
    {"IMAGE_PKCLIP", 81},
    {"IMAGE_DRAGONOVCLIP", 34},
    {"IMAGE_AKCLIP", 23},
    {"IMAGE_PISTOL_CLIP", 79},
    {"IMAGE_RIFLE_AKSU_SILENCED", 112},
    {"IMAGE_WEAPON_SAW_SILENCED", 174},
    {"IMAGE_SPANNER", 135},
    {"IMAGE_PISTOL_FLARE_GUN", 80},
    {"IMAGE_GRENADE_PHOSPHOR", 40},
};

// Per weapon class: explosive, gun, category.
struct WeaponClassRow
{
    // Smoke grenades count as explosive here along with C4, claymores and the other grenades.
    // Grenade launchers do not: they are guns.
    uint8_t explosive;
    // The knife and the fist are neither gun nor explosive, so a class that is not a gun must not
    // be taken for an explosive one.
    uint8_t gun;
    // 2 for the two anti-tank classes and 1 for most other guns. 0 covers the pistol, the flare
    // gun, the fake mortar and everything that is not a gun.
    uint8_t category;
};

// Rows stand in the order of the class codes: the fourth row, {0, 1, 0}, is class 3, "PISTOL".
const WeaponClassRow WEAPON_CLASS_ROWS[WEAPON_CLASS_INVALID] = {
    {0, 1, 1}, {0, 1, 1}, {0, 1, 1}, {0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {0, 1, 2},
    {1, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 0, 0}, {0, 1, 1}, {0, 1, 1}, {1, 0, 0},
    {0, 1, 1}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 1},
};

const WeaponClassRow* ClassRow(const WeaponStats* weapon)
{
    // An unknown class word is stored as WEAPON_CLASS_INVALID, which is one past the last row, so
    // the upper bound is needed for real data and not just for damaged records.
    if (!weapon || weapon->weaponClass < 0 || weapon->weaponClass >= WEAPON_CLASS_INVALID)
        return nullptr;
    return &WEAPON_CLASS_ROWS[weapon->weaponClass];
}
} // namespace

// ---- Life cycle ----

void statsInit()
{
    // Forgets the pointers without freeing anything, so it belongs before the first load or after
    // statsShutDown; called on loaded tables it would lose their memory. Tables not listed here
    // keep what they hold.
    g_BaseHumanStats = nullptr;
    g_NumBaseHumanStats = 0;
    g_InventoryStats = nullptr;
    g_NumInventoryStats = 0;
    g_WeaponStats = nullptr;
    g_NumWeaponStats = 0;
    g_PropulsionStats = nullptr;
    g_NumPropulsionStats = 0;
    g_StructureStats = nullptr;
    g_NumStructureStats = 0;
    g_VehicleStats = nullptr;
    g_NumVehicleStats = 0;
    g_BaseVehicleStats = nullptr;
    g_NumBaseVehicleStats = 0;
    g_HumanStats = nullptr;
    g_NumHumanStats = 0;
}

int32_t statsShutDown()
{
    // The indexes go first, since they describe tables that are about to be freed.
    ReleaseKeyIndexes();
    FreeTable("statsShutDown", g_BaseHumanStats, g_NumBaseHumanStats);
    FreeTable("statsShutDown", g_BaseVehicleStats, g_NumBaseVehicleStats);
    // Tables whose records own a heap name need FreeNamedTable; FreeTable alone would free the
    // records and lose the names.
    FreeNamedTable("statsShutDown", g_HumanStats, g_NumHumanStats);
    FreeNamedTable("statsShutDown", g_VehicleStats, g_NumVehicleStats);
    FreeNamedTable("statsShutDown", g_WeaponStats, g_NumWeaponStats);
    FreeTable("statsShutDown", g_PropulsionStats, g_NumPropulsionStats);
    FreeNamedTable("statsShutDown", g_InventoryStats, g_NumInventoryStats);
    FreeTable("statsShutDown", g_ObjectStats, g_NumObjectStats);
    FreeNamedTable("statsShutDown", g_FeatureStats, g_NumFeatureStats);
    FreeNamedTable("statsShutDown", g_StructureStats, g_NumStructureStats);
    FreeNamedTable("statsShutDown", g_DoorStats, g_NumDoorStats);
    FreeNamedTable("statsShutDown", g_TargetStats, g_NumTargetStats);
    releaseSwitchStats();
    FreeTable("statsShutDown", g_FirstNames, g_NumFirstNames);
    FreeTable("statsShutDown", g_Surnames, g_NumSurnames);
    for (int32_t side = 0; side < SKIN_SIDES; ++side)
        for (int32_t soldierClass = 0; soldierClass < SKIN_CLASSES; ++soldierClass)
            FreeTable("statsShutDown", g_CharSkinStats[side][soldierClass],
                      g_NumCharSkinStats[side][soldierClass]);
    // These shortcuts are cleared and not deleted, so nothing keeps using them to reach weapon
    // records after the tables are gone.
    g_pGrenadeLauncherStats = nullptr;
    g_pGrenadeLauncherRifleStats = nullptr;
    g_pFistStats = nullptr;
    g_pGrenadeStats = nullptr;
    return 1;
}

// ---- Look-ups ----

void* findStatRecord(const char* name, int32_t type)
{
    // The result is untyped, so the caller must cast it to the record that belongs to the type it
    // asked for.
    if (type < 1 || type > 27 || !name)
        return nullptr;
    // Switches are kept outside these tables and are looked up by name, so they have to branch off
    // before the name is reduced to a hash.
    if (type == STAT_SWITCH)
        return FindSwitchStats(name);
    return findStatRecordByHash(HashName(name), type);
}

void* findStatRecordByHash(uint32_t key, int32_t type)
{
    switch (type)
    {
    case STAT_HUMAN:
        // The null name makes the look-up use the key as given.
        return findHumanStats(nullptr, key);
    case STAT_MACHINE:
        return findVehicleStats(nullptr, key);
    case STAT_BUILDING:
        return findStructureStats(nullptr, key);
    case STAT_FEATURE:
        return findFeatureStats(nullptr, key);
    case STAT_WEAPON:
        return findWeaponStats(nullptr, key);
    case STAT_DOOR:
        return findDoorStats(nullptr, key);
    case STAT_TARGET:
        return findTargetStats(nullptr, key);
    // A switch cannot be found by key here, so callers holding a switch name have to go through
    // findStatRecord.
    case STAT_SWITCH:
    case STAT_UNNAMED_13:
    case STAT_UNNAMED_23:
        return nullptr;
    default:
        // Checked again because this function can be called directly, without the range test in
        // findStatRecord.
        if (type < 1 || type > 27)
            return nullptr;
        // The remaining types share the inventory table. The type merely selects the table: the
        // statType of the record found is not compared with it.
        return findInventoryStats(nullptr, key);
    }
}

HumanStats* findHumanStats(const char* name, uint32_t key)
{
    return FindByKey(s_HumanIndex, g_HumanStats, g_NumHumanStats, name, key);
}

VehicleStats* findVehicleStats(const char* name, uint32_t key)
{
    return FindByKey(s_VehicleIndex, g_VehicleStats, g_NumVehicleStats, name, key);
}

StructureStats* findStructureStats(const char* name, uint32_t key)
{
    return FindByKey(s_StructureIndex, g_StructureStats, g_NumStructureStats, name, key);
}

FeatureStats* findFeatureStats(const char* name, uint32_t key)
{
    return FindByKey(s_FeatureIndex, g_FeatureStats, g_NumFeatureStats, name, key);
}

// Searches the weapon table alone. Weapons have a table apart from the other items even though
// WeaponStats can be used as an InventoryStats.
WeaponStats* findWeaponStats(const char* name, uint32_t key)
{
    return FindByKey(s_WeaponIndex, g_WeaponStats, g_NumWeaponStats, name, key);
}

DoorStats* findDoorStats(const char* name, uint32_t key)
{
    return FindByKey(s_DoorIndex, g_DoorStats, g_NumDoorStats, name, key);
}

TargetStats* findTargetStats(const char* name, uint32_t key)
{
    return FindByKey(s_TargetIndex, g_TargetStats, g_NumTargetStats, name, key);
}

InventoryStats* findInventoryStats(const char* name, uint32_t key)
{
    return FindByKey(s_InventoryIndex, g_InventoryStats, g_NumInventoryStats, name, key);
}

PropulsionStats* findPropulsionStats(const char* name, uint32_t key)
{
    if (name)
        key = HashName(name);
    // These records are searched without a stored key, so every name passed is hashed again on
    // each call. Keep the result instead of asking repeatedly in a busy loop.
    for (uint32_t i = 0; g_PropulsionStats && i < g_NumPropulsionStats; ++i)
        if (HashName(g_PropulsionStats[i].PropulsionName) == key)
            return &g_PropulsionStats[i];
    return nullptr;
}

BaseHumanStats* findBaseHumanStats(const char* name)
{
    return FindByExactName(g_BaseHumanStats, g_NumBaseHumanStats, name);
}

BaseVehicleStats* findBaseVehicleStats(const char* name)
{
    return FindByExactName(g_BaseVehicleStats, g_NumBaseVehicleStats, name);
}

ObjectStats* findObjectStats(const char* name)
{
    return FindByExactName(g_ObjectStats, g_NumObjectStats, name);
}

CharSkinStats* findCharSkin(uint32_t key, int32_t side, int32_t soldierClass)
{
    // Key 0 means no skin was named, and CLASS_NONE is what soldierClassFromName gives for an
    // unknown word; both give null without a search.
    if (key == 0 || soldierClass == CLASS_NONE)
        return nullptr;
    // Side and class index a two-dimensional array directly, so both have to be in range before
    // the next line.
    if (side < 0 || side >= SKIN_SIDES || soldierClass < 0 || soldierClass >= SKIN_CLASSES)
        return nullptr;
    CharSkinStats* table = g_CharSkinStats[side][soldierClass];
    for (uint32_t i = 0; table && i < g_NumCharSkinStats[side][soldierClass]; ++i)
        if (table[i].key == key)
            return &table[i];
    return nullptr;
}

FeatureStats* findBirdFeature()
{
    // The first bird in table order is the one used; further bird rows have no effect here, and a
    // table without one gives null.
    for (uint32_t i = 0; g_FeatureStats && i < g_NumFeatureStats; ++i)
        if (g_FeatureStats[i].featureType == FEATURE_BIRD)
            return &g_FeatureStats[i];
    return nullptr;
}

// ---- Word tables ----

int32_t statTypeFromName(const char* word)
{
    return CodeOfWord(STAT_TYPE_WORDS, word, STAT_NONE);
}

int32_t characterTypeFromName(const char* word)
{
    int32_t type = CodeOfWord(CHARACTER_TYPE_WORDS, word, CHARACTER_UNKNOWN);
    // The unknown code is returned even after the report, so the caller decides whether loading
    // goes on.
    if (type == CHARACTER_UNKNOWN)
        ReportError("Unknown Character Type");
    return type;
}

int32_t soldierClassFromName(const char* word)
{
    return CodeOfWord(SOLDIER_CLASS_WORDS, word, CLASS_NONE);
}

int32_t experienceLevelFromName(const char* word)
{
    // An unknown word gives EXPERIENCE_LEVELS, one past the last entry of g_ExperienceModifiers.
    // Test for it before using the result as an index.
    return CodeOfWord(EXPERIENCE_LEVEL_WORDS, word, EXPERIENCE_LEVELS);
}

uint32_t skillFromName(const char* word)
{
    // An unknown word gives 0, which adds no bit when it is combined into a mask, and nothing is
    // reported.
    return uint32_t(CodeOfWord(SKILL_WORDS, word, 0));
}

// The reverse of the bit codes: 8 is 1 << 3 and gives 3. A mask of several bits, such as 3,
// matches no single bit and gives 255, as does 0.
int32_t skillIndexFromBit(uint32_t bit)
{
    for (int32_t i = 0; i < SKILL_COUNT; ++i)
        if (bit == (1u << i))
            return i;
    return 255;
}

int32_t sideFromName(const char* word)
{
    // An unknown word falls back to 0, the same code as "SAS", so the result does not tell a
    // misspelt side from a real one.
    return CodeOfWord(SIDE_WORDS, word, 0);
}

int32_t propulsionTypeFromName(const char* word)
{
    return CodeOfWord(PROPULSION_WORDS, word, PROPULSION_INVALID);
}

int32_t weaponClassFromName(const char* word)
{
    // The fallback is the value ClassRow refuses, so a weapon with an unknown class answers 0 to
    // the class questions below.
    return CodeOfWord(WEAPON_CLASS_WORDS, word, WEAPON_CLASS_INVALID);
}

int32_t movementModelFromName(const char* word)
{
    int32_t model = CodeOfWord(MOVEMENT_MODEL_WORDS, word, MOVEMENT_INVALID);
    if (model == MOVEMENT_INVALID)
        ReportError("Invalid movement model - ");
    return model;
}

int32_t featureTypeFromName(const char* word)
{
    int32_t type = CodeOfWord(FEATURE_TYPE_WORDS, word, FEATURE_UNKNOWN);
    if (type == FEATURE_UNKNOWN)
        ReportError("Unknown Feature Type");
    return type;
}

int32_t interfaceImageFromName(const char* word)
{
    // "-1" is the tables' word for none, so it gives -1 without a message; an unknown name gives
    // -1 too, but is reported.
    if (!word || strcmp(word, "-1") == 0)
        return -1;
    // No entry has the code -1, so getting it back proves that the name was not found. Names may
    // share an image: the wirecutters and the bomb defusing kit both give 177.
    int32_t image = CodeOfWord(INTERFACE_IMAGE_WORDS, word, -1);
    if (image == -1)
        ReportError("Warning - unable to find interface ID %s", word);
    return image;
}

// ---- Predicates ----

int32_t isInventoryStatType(const void* record)
{
    if (!record)
        return 0;
    // The record is read through its StatHead whatever its real type, so the pointer must be to a
    // record that starts with one.
    int32_t type = static_cast<const StatHead*>(record)->statType;
    // Weapons, type 5, fall outside the range and are not counted as items here. Doors (15) and
    // targets (21) lie inside it but are taken out, as are 13, 19 and 23, which have no word.
    return type >= 6 && type <= 27 && type != 13 && type != 15 && type != 19 && type != 21 && type != 23;
}

int32_t isExplosiveWeaponClass(const WeaponStats* weapon)
{
    const WeaponClassRow* row = ClassRow(weapon);
    return row ? row->explosive : 0;
}

int32_t isGunWeaponClass(const WeaponStats* weapon)
{
    const WeaponClassRow* row = ClassRow(weapon);
    return row ? row->gun : 0;
}

int32_t weaponClassCategory(const WeaponStats* weapon)
{
    // A weapon with no valid class gets 0, which is also the pistol's category, so 0 does not
    // prove that the class is known.
    const WeaponClassRow* row = ClassRow(weapon);
    return row ? row->category : 0;
}

int32_t isDirectFireWeapon(const WeaponStats* weapon)
{
    // Defined by exclusion: every model but the two indirect ones counts as direct, and so does
    // MOVEMENT_INVALID from an unknown word.
    return weapon && weapon->movementModel != MOVEMENT_INDIRECT &&
           weapon->movementModel != MOVEMENT_HOMING_INDIRECT;
}

int32_t forbidsRunning(const InventoryStats* item)
{
    // The type is tested before the cast, because allowRun exists in weapon records alone; other
    // items and a null item forbid nothing.
    return item && item->statType == STAT_WEAPON && static_cast<const WeaponStats*>(item)->allowRun == 0;
}

// ---- Experience ----

int32_t experienceLevelFromPoints(uint32_t points)
{
    float value = float(points);
    // Returns the level before the first threshold that lies above the points. Were thresholds 1
    // and 2 set to 100 and 250, 120 points would give level 1, and exactly 100 would already reach
    // it. The thresholds have to rise with the level, as the first higher one ends the search.
    for (int32_t level = 0; level < 9; ++level)
        if (g_ExperienceModifiers[level + 1].threshold > value)
            return level;
    return 9;
}

int32_t experienceRankFromPoints(uint32_t points)
{
    float value = float(points);
    // Gives the index of the next threshold still to be reached, so 120 points in the same example
    // give rank 2. That is the level plus one, held at 9: levels 8 and 9 both give 9, and
    // threshold 9 is not looked at.
    for (int32_t rank = 1; rank < 9; ++rank)
        if (g_ExperienceModifiers[rank].threshold > value)
            return rank;
    return 9;
}

// ---- Shared by the loaders ----

int32_t setStatName(StatHead& head, const char* name)
{
    // The name must not be null. A name already in the record is not freed, so this is for records
    // that have none yet.
    size_t length = strlen(name);
    TrackedArray<char> copy = TrackedNewArray<char>("allocateStatName", MEMCAT_DEFAULT, length + 1);
    // On a failed allocation the record is left as it was, without a name or key from this call.
    if (!copy)
        return 0;
    memcpy(copy.get(), name, length + 1);
    // The record owns the copy from here on, and FreeNamedTable gives it back at shut-down.
    head.name = copy.release();
    head.lookUpKey = HashName(head.name);
    // Bumped after the key is in place, so that the next look-up rebuilds its index with the new
    // key. Code that sets a name or key by another route has to do the same.
    ++s_NameGeneration;
    return 1;
}

int32_t setStatModelName(StatHead* head, CStatRowReader& reader, int32_t column)
{
    // A model of "-1" gives 0 without a message, the same result as a refused name. The destroyed
    // model and the texture differ: for them "-1" leaves the field empty and succeeds.
    if (reader.IsNone(column))
        return 0;
    return reader.CopyName(head->ModelName, sizeof head->ModelName, column, "ModelName", nullptr, 0);
}

int32_t setStatDestroyedModelName(StatHead* head, CStatRowReader& reader, int32_t column)
{
    return reader.CopyName(head->DestroyedModelName, sizeof head->DestroyedModelName, column,
                           "DestroyedModelName");
}

int32_t setStatTextureName(StatHead* head, CStatRowReader& reader, int32_t column)
{
    return reader.CopyName(head->textureName, sizeof head->textureName, column, "textureName");
}

uint32_t connectorKeyFromName(const char* name)
{
    // The buffer has the size of a text column, so a name taken from the reader, at most 255
    // characters, is not cut. A longer one from elsewhere is hashed by its first 255.
    char upper[CStatRowReader::TEXT_COLUMN_SIZE];
    size_t i = 0;
    // Only a to z are raised, independent of locale, so "Hinge_a" and "HINGE_A" give one key. Keys
    // compared with this one must be made from upper-case text as well.
    for (; name[i] && i + 1 < sizeof upper; ++i)
        upper[i] = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
    upper[i] = 0;
    return HashName(upper);
}
