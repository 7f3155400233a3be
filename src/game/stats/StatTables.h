#pragma once
// The stat tables: the loaders the data table step calls (each takes the whole
// file text and its length and returns 1 when the table was built, 0 when
// loading must stop), the look-ups by name and StatType, the word tables and
// the release of everything at shut-down.

#include "records/StatRecords.h"

#include <cstdint>

class CStatRowReader;

// ---- The tables (a record array and its count, both empty until loaded) ----
extern WeaponStats* g_WeaponStats;
extern uint32_t g_NumWeaponStats;
extern InventoryStats* g_InventoryStats;
extern uint32_t g_NumInventoryStats;
extern PropulsionStats* g_PropulsionStats;
extern uint32_t g_NumPropulsionStats;
extern BaseHumanStats* g_BaseHumanStats;
extern uint32_t g_NumBaseHumanStats;
extern BaseVehicleStats* g_BaseVehicleStats;
extern uint32_t g_NumBaseVehicleStats;
extern NameRecord* g_FirstNames;
extern uint32_t g_NumFirstNames;
extern NameRecord* g_Surnames;
extern uint32_t g_NumSurnames;
extern CharSkinStats* g_CharSkinStats[SKIN_SIDES][SKIN_CLASSES];
extern uint32_t g_NumCharSkinStats[SKIN_SIDES][SKIN_CLASSES];
extern ConnectorObjectEntry g_ConnectorObjects[CONNECTOR_GROUPS][CONNECTORS_PER_GROUP];
extern HumanStats* g_HumanStats;
extern uint32_t g_NumHumanStats;
extern VehicleStats* g_VehicleStats;
extern uint32_t g_NumVehicleStats;
extern ObjectStats* g_ObjectStats;
extern uint32_t g_NumObjectStats;
extern StructureStats* g_StructureStats;
extern uint32_t g_NumStructureStats;
extern FeatureStats* g_FeatureStats;
extern uint32_t g_NumFeatureStats;
extern DoorStats* g_DoorStats;
extern uint32_t g_NumDoorStats;
extern TargetStats* g_TargetStats;
extern uint32_t g_NumTargetStats;
extern ExperienceModifiers g_ExperienceModifiers[EXPERIENCE_LEVELS];

// The four weapons the game finds without a look-up, and the grenade's
// longest throw in centimetres.
extern WeaponStats* g_pGrenadeLauncherStats;
extern WeaponStats* g_pGrenadeLauncherRifleStats;
extern WeaponStats* g_pFistStats;
extern WeaponStats* g_pGrenadeStats;
extern float grenadeThrowRange;

// ---- Life cycle ----
void statsInit();
int32_t statsShutDown();

// ---- Loaders, in the order the data table step calls them ----
int32_t loadWeaponStats(char* text, int32_t length);
int32_t loadInventoryStats(char* text, int32_t length);
int32_t loadPropulsionStats(char* text, int32_t length);
int32_t loadBaseHumanStats(char* text, int32_t length);
int32_t loadBaseVehicleStats(char* text, int32_t length);
int32_t loadFirstNames(char* text, int32_t length);
int32_t loadSurnames(char* text, int32_t length);
// side 0 ("SAS_") or 1 ("US_"); soldierClass 0 to 3 (R, S, H, C).
int32_t loadCharSkinStats(char* text, int32_t length, int32_t side, int32_t soldierClass);
int32_t loadConnectorObjectsStats(char* text, int32_t length);
int32_t loadHumanStats(char* text, int32_t length);
int32_t loadVehicleStats(char* text, int32_t length);
int32_t loadObjectStats(char* text, int32_t length);
int32_t loadStructureStats(char* text, int32_t length);
int32_t loadFeatureStats(char* text, int32_t length);
int32_t loadDoorStats(char* text, int32_t length);
int32_t loadTargetStats(char* text, int32_t length);
// soldiers 1 for "UnitWpns.txt", 0 for "VehWpns.txt".
int32_t loadUnitItems(char* text, int32_t length, int32_t soldiers);
int32_t loadHumanSkills(char* text, int32_t length);
int32_t loadAlternativeVehs(char* text, int32_t length);
int32_t loadExperienceModifiers(char* text, int32_t length);

// ---- Look-ups ----
// The record of that name and type, or null. Type 19 searches the switch
// records of the world; 13, 23 and types outside 1 to 27 give null; every
// item type searches the whole item table.
void* findStatRecord(const char* name, int32_t type);
// The same with the name's key already computed (type 19 gives null).
void* findStatRecordByHash(uint32_t key, int32_t type);
// By name, or by key when the name is null; the first match.
HumanStats* findHumanStats(const char* name, uint32_t key = 0);
VehicleStats* findVehicleStats(const char* name, uint32_t key = 0);
StructureStats* findStructureStats(const char* name, uint32_t key = 0);
FeatureStats* findFeatureStats(const char* name, uint32_t key = 0);
WeaponStats* findWeaponStats(const char* name, uint32_t key = 0);
DoorStats* findDoorStats(const char* name, uint32_t key = 0);
TargetStats* findTargetStats(const char* name, uint32_t key = 0);
InventoryStats* findInventoryStats(const char* name, uint32_t key = 0);
PropulsionStats* findPropulsionStats(const char* name, uint32_t key = 0);
// By exact name (letter case counts).
BaseHumanStats* findBaseHumanStats(const char* name);
BaseVehicleStats* findBaseVehicleStats(const char* name);
ObjectStats* findObjectStats(const char* name);
// Null for key 0 or class 255; the first record of the side's class table
// whose key matches otherwise.
CharSkinStats* findCharSkin(uint32_t key, int32_t side, int32_t soldierClass);
// The first feature of type BIRD, or null.
FeatureStats* findBirdFeature();

// ---- Word tables (exact, case-sensitive comparison) ----
int32_t statTypeFromName(const char* word);        // 28 for any other word
int32_t characterTypeFromName(const char* word);   // 6, with a message
int32_t soldierClassFromName(const char* word);    // 255
int32_t experienceLevelFromName(const char* word); // 15
uint32_t skillFromName(const char* word);          // 0
int32_t skillIndexFromBit(uint32_t bit);           // 255
int32_t sideFromName(const char* word);            // 0
int32_t propulsionTypeFromName(const char* word);  // 14
int32_t weaponClassFromName(const char* word);     // 21
int32_t movementModelFromName(const char* word);   // 6, with a message
int32_t featureTypeFromName(const char* word);     // 10, with a message
int32_t interfaceImageFromName(const char* word);  // -1

// ---- Predicates ----
int32_t isInventoryStatType(const void* record);
int32_t isExplosiveWeaponClass(const WeaponStats* weapon);
int32_t isGunWeaponClass(const WeaponStats* weapon);
int32_t weaponClassCategory(const WeaponStats* weapon);
int32_t isDirectFireWeapon(const WeaponStats* weapon);
int32_t forbidsRunning(const InventoryStats* item);

// ---- Experience ----
int32_t experienceLevelFromPoints(uint32_t points); // 0 to 9
int32_t experienceRankFromPoints(uint32_t points);  // 1 to 9

// ---- Shared by the loaders ----
// Gives the record a heap copy of the name and the key its look-ups compare;
// 0 when memory is exhausted.
int32_t setStatName(StatHead& head, const char* name);
// ModelName from a column: 0 without a message for "-1", 0 with one when the
// name does not fit.
int32_t setStatModelName(StatHead* head, CStatRowReader& reader, int32_t column);
int32_t setStatDestroyedModelName(StatHead* head, CStatRowReader& reader, int32_t column);
int32_t setStatTextureName(StatHead* head, CStatRowReader& reader, int32_t column);
// The key of a connector name: HashName of its upper-cased text.
uint32_t connectorKeyFromName(const char* name);
