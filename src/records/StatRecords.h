/*
 * Lays out the rows of the stat tables as plain structs without methods. Records of placed objects
 * derive from StatHead, so soldiers, vehicles, items, features, structures, doors and targets can
 * all be handled through one pointer type. Figures that several rows can share sit in separate
 * records reached by pointer, such as BaseHumanStats or ObjectStats. Slot lists are fixed arrays,
 * and arrays of the same length in one record are read together by index.
 */
#pragma once
// The records of the stat tables: one per row of a table, read once at
// start-up and kept, unmoved, for the whole run. Objects placed in a level keep
// plain pointers to them. Field sizes are the tables' own: a name field of N
// characters holds N - 1 characters and a zero.

#include <cstdint>

// Resources a record names; filled when a level starts.
class CEnvObject;
struct StatTexture;
class CTexturePage;
struct StatAnimation;

// The type code at the start of every object record; tables name it by word.
enum StatType : int32_t
{
    STAT_HUMAN = 1,
    STAT_MACHINE = 2,
    STAT_BUILDING = 3,
    STAT_FEATURE = 4,
    STAT_WEAPON = 5,
    STAT_UNIFORM = 6,
    STAT_PHRASE_BOOK = 7,
    STAT_MEDI_KIT = 8,
    STAT_C4_DETONATOR = 9,
    STAT_RADIO = 10,
    STAT_BODY_ARMOUR = 11,
    STAT_HEAD_ARMOUR = 12,
    STAT_UNNAMED_13 = 13,
    STAT_AMMO = 14,
    STAT_DOOR = 15,
    STAT_BINOCULARS = 16,
    STAT_NIGHT_VISION_GOGGLES = 17,
    STAT_LASER_DESIGNATOR = 18,
    STAT_SWITCH = 19,
    STAT_KEY = 20,
    STAT_TARGET = 21,
    STAT_MISCELLANEOUS = 22,
    STAT_UNNAMED_23 = 23,
    STAT_COMPUTER_HACKING_KIT = 24,
    STAT_WIRECUTTERS = 25,
    STAT_BOMB_DEFUSING_KIT = 26,
    STAT_SPANNER = 27,
    // The codes start at 1 and the code for no type is 28, so a record that is merely zeroed
    // matches none of them.
    STAT_NONE = 28,
};

// The fields every object record begins with.
struct StatHead
{
    // StatHead has no virtual destructor, so a record must be deleted as its real type and not
    // through a StatHead pointer. It also must not be copied by plain assignment: both copies
    // would then hold the same name block, which is freed with the table.
    int32_t statType;
    char* name; // a heap block of its own, freed with the table
    // HashName of the name, taken once when the name is set: the key the
    // look-ups by name compare.
    uint32_t lookUpKey;
    char ModelName[35];
    char DestroyedModelName[35];
    char textureName[38];
    CEnvObject* model;
    CEnvObject* destroyedModel;
    StatTexture* texture;
};

// ---- Soldiers ----

struct BaseHumanStats
{
    char name[36];
    uint16_t maxHealth;
    int16_t column3;
    int16_t column4;
    int16_t column6; // stored before column 5, as the table's users read them
    int16_t column5;
    uint16_t viewAngle; // degrees
    float visualRange;  // cm
    int16_t column9;
    float column10;
    float column11;
    float column12;
    float column13;
    uint16_t column14;
    float column15; // percent
    uint16_t skillScale;
    float column17;
    int32_t sightDelayMs;
};

struct NameRecord
{
    // Soldier and skin records both refer to names through pointers to this type, so a change to
    // one entry shows in every record that points to it.
    char name[36];
    uint32_t key;
};

constexpr int32_t UNIT_ITEM_SLOTS = 25;
constexpr int32_t SKILL_COUNT = 11;

struct HumanStats : StatHead
{
    char column4Text[40];
    NameRecord* firstName;
    NameRecord* surname;
    BaseHumanStats* baseStats;
    int32_t characterType;
    int16_t experiencePoints;
    int32_t experienceLevel;
    int16_t interfaceImage;
    uint32_t skills;
    uint32_t classSkills;
    uint8_t skillLevels[SKILL_COUNT];
    uint8_t classSkillLevels[SKILL_COUNT];
    // A byte can count to 255, but the two arrays below have UNIT_ITEM_SLOTS entries, so the count
    // must not exceed 25. Entry i of itemCounts belongs to entry i of items.
    uint8_t itemSlotCount;
    // The word struct declares InventoryStats here, ahead of its definition further down; without
    // it this line would not compile.
    struct InventoryStats* items[UNIT_ITEM_SLOTS];
    int32_t itemCounts[UNIT_ITEM_SLOTS];
    char column12Text[35];
    uint8_t soldierClass;
    uint32_t profileKey;
};

constexpr int32_t EXPERIENCE_LEVELS = 15;
constexpr int32_t EXPERIENCE_MODIFIERS = 16;

struct ExperienceModifiers
{
    float threshold;
    float modifiers[EXPERIENCE_MODIFIERS];
};

// The page pointer is mutable so that code holding a const record can still fill it in on first
// use.
struct CharSkinStats
{
    uint32_t key;
    char faceTextureName[35];
    char profileTextureName[37];
    // The portrait page, loaded when a soldier first takes the profile.
    mutable CTexturePage* profileTexture;
    NameRecord* firstName;
    NameRecord* surname;
};

struct ConnectorObjectEntry
{
    // Since 0 marks a free entry, a connector whose key is 0 cannot be stored, and objectName
    // counts only when the key is not 0.
    uint32_t connectorKey; // 0: a free entry
    char objectName[36];
};

constexpr int32_t CONNECTOR_GROUPS = 8;
constexpr int32_t CONNECTORS_PER_GROUP = 8;
constexpr int32_t SKIN_SIDES = 4;
constexpr int32_t SKIN_CLASSES = 4;
constexpr int32_t SKINS_PER_TABLE = 2;

enum CharacterType : int32_t
{
    CHARACTER_SOLDIER = 0,
    CHARACTER_GOAT_HERDER = 1,
    CHARACTER_CIVILIAN = 2,
    CHARACTER_EMIR = 3,
    CHARACTER_MISSILE_EXPERT = 4,
    CHARACTER_POW = 5,
    CHARACTER_UNKNOWN = 6,
};

enum SoldierClass : uint8_t
{
    CLASS_RIFLEMAN = 0,
    CLASS_SNIPER = 1,
    CLASS_HEAVY_WEAPONS = 2,
    CLASS_COMBAT_ENGINEER = 3,
    // The value 255 is the highest the byte in HumanStats can hold. A zeroed soldierClass
    // therefore reads as CLASS_RIFLEMAN, not as no class.
    CLASS_NONE = 255,
};

// ---- Vehicles ----

enum PropulsionType : int32_t
{
    // The values count up from here, so PROPULSION_NONE is 11 and PROPULSION_INVALID is 14. An
    // entry put in the middle would renumber those after it.
    PROPULSION_WHEELS = 0,
    PROPULSION_TRACKS,
    PROPULSION_INFANTRY,
    PROPULSION_AMPHIBIOUS,
    PROPULSION_SKI,
    PROPULSION_AIRPLANE,
    PROPULSION_ROCKET,
    PROPULSION_HALFTRACKS,
    PROPULSION_GOAT,
    PROPULSION_CHINOOK,
    PROPULSION_APACHE,
    PROPULSION_NONE,
    PROPULSION_SEARCHLIGHT,
    PROPULSION_HUEY,
    PROPULSION_INVALID,
};

struct PropulsionStats
{
    char PropulsionName[36];
    int32_t propulsionType;
    char SoundBankName[36];
};

constexpr int32_t VEHICLE_SEATS = 8;
constexpr int32_t VEHICLE_GEARS = 5;
constexpr int32_t VEHICLE_WEAPON_SLOTS = 25;

struct BaseVehicleStats
{
    char name[36];
    uint16_t maxHealth;
    int16_t frontArmour;
    int16_t sideArmour;
    int16_t rearArmour;
    int16_t mount1YawArc;
    float column7; // cm: the visual range
    int16_t mount2YawArc;
    float column9;
    uint8_t column10Flag;
    int16_t column11;
    uint8_t crewSize;
    PropulsionStats* propulsion;
    float column14;
    float column15; // top speed
    float column16;
    int16_t mount1PitchLimit1;
    int16_t mount1PitchLimit2;
    int16_t mount2PitchLimit1;
    int16_t mount2PitchLimit2;
    float cameraEyeOffset[3];
    float cameraAimOffset[3];
    float engineSoundRange;
    // Only the first gearCount entries of gearValues can be in use, so the count must stay within
    // VEHICLE_GEARS, which is 5.
    uint8_t gearCount;
    float gearValues[VEHICLE_GEARS];
};

// Declared ahead because the types refer to each other: InventoryStats holds a WeaponStats
// pointer, while WeaponStats derives from InventoryStats.
struct WeaponStats;

struct VehicleStats : StatHead
{
    BaseVehicleStats* baseStats;
    int16_t experiencePoints;
    uint8_t weaponSlotCount;
    WeaponStats* weapons[VEHICLE_WEAPON_SLOTS];
    int32_t weaponCounts[VEHICLE_WEAPON_SLOTS];
    // From here to seatValues the arrays run in parallel: one seat index, 0 to 7, picks the
    // connector keys, the animation names, the loaded animations and the value of the same seat.
    uint32_t seatConnectorKeys[VEHICLE_SEATS];
    uint32_t exitConnectorKeys[VEHICLE_SEATS];
    char embarkAnimNames[VEHICLE_SEATS][35];
    StatAnimation* embarkAnims[VEHICLE_SEATS];
    char disembarkAnimNames[VEHICLE_SEATS][35];
    StatAnimation* disembarkAnims[VEHICLE_SEATS];
    int16_t seatValues[VEHICLE_SEATS];
    char destructionEffectName[36];
    CEnvObject* destructionEffect;
    float boardingRange; // cm
    uint32_t driverLabelId;
    uint32_t passengerLabelId;
    int32_t tailFlag;
    // Side s is found at index s - 1, so side 3 is at index 2, and side 0 has no entry and must be
    // ruled out before indexing.
    VehicleStats* alternatives[3]; // for sides 1, 2 and 3
};

// ---- Weapons and items ----

struct InventoryStats : StatHead
{
    // The item lists of soldiers point to this type for plain items and weapons alike. With no
    // virtual functions a dynamic_cast is not possible, so the statType has to show a weapon
    // before a pointer is cast down to WeaponStats.
    uint32_t nameKey;
    int16_t interfaceImage;
    uint8_t optionFlag;
    float repeatTimeMs;
    float column14;
    uint16_t damage;
    uint16_t roundsPerPack; // RoundsPerMag in weapons
    uint32_t connectorKey;
    WeaponStats* ammoWeapon;
    char SoundBankName[36];
};

enum WeaponClass : int32_t
{
    WEAPON_ASSAULT_RIFLE = 0,
    WEAPON_SUB_MACHINE_GUN,
    WEAPON_SNIPER_RIFLE,
    WEAPON_PISTOL,
    WEAPON_MACHINE_GUN,
    WEAPON_ANTI_TANK,
    WEAPON_ANTI_TANK_WITH_DELAY,
    WEAPON_C4_CHARGE,
    WEAPON_GRENADE,
    WEAPON_GRENADE_LAUNCHER,
    WEAPON_COMBAT_KNIFE,
    WEAPON_SHOTGUN,
    WEAPON_AUTOMATIC_SHOTGUN,
    WEAPON_SMOKE_GRENADE,
    WEAPON_GRENADE_LAUNCH_RIFLE,
    WEAPON_PHOS_GRENADE,
    WEAPON_FIST,
    WEAPON_CLAYMORE,
    WEAPON_FLARE_GUN,
    WEAPON_FAKE_MORTAR,
    WEAPON_VEHICLE_GRENADE_LAUNCHER,
    // The last value, 21, equals the number of classes before it, so a class is valid when it is
    // at least 0 and below this.
    WEAPON_CLASS_INVALID,
};

enum MovementModel : int32_t
{
    MOVEMENT_DIRECT = 0,
    MOVEMENT_INDIRECT,
    MOVEMENT_HOMING_DIRECT,
    MOVEMENT_HOMING_INDIRECT,
    MOVEMENT_ERRATIC_DIRECT,
    MOVEMENT_SWEEP,
    MOVEMENT_INVALID,
};

enum FireOnMove : int32_t
{
    FIRE_ON_MOVE_NO = 0,
    FIRE_ON_MOVE_PARTIAL = 1,
    FIRE_ON_MOVE_YES = 2,
};

// Fire mode bits.
constexpr uint32_t FIREMODE_SINGLE = 1;
// Each mode is a bit of its own, so one fireModes word can hold several: single and burst together
// give 3, and each is tested with a bitwise and.
constexpr uint32_t FIREMODE_BURST = 2;
constexpr uint32_t FIREMODE_4 = 4;
constexpr uint32_t FIREMODE_8 = 8;
constexpr uint32_t FIREMODE_16 = 16;
constexpr uint32_t FIREMODE_TIMED = 32;
constexpr uint32_t FIREMODE_64 = 64;
constexpr uint32_t FIREMODE_128 = 128;
constexpr uint32_t FIREMODE_GRENADE = 256;
constexpr uint32_t FIREMODE_TIMED_2 = 512;

constexpr int32_t WEAPON_MODEL_SLOTS = 7;
constexpr int32_t WEAPON_ANIM_SLOTS = 6;

struct WeaponModelSlot
{
    char modelSlotName[36];
    CEnvObject* modelSlot;
};

struct WeaponStats : InventoryStats
{
    int32_t weaponClass;
    uint8_t allowRun;
    uint8_t numRoundsPerBurst;
    float column13Ms;
    uint8_t numBullets;
    uint8_t numExplosions;
    uint8_t maxMagazines;
    float aiFireDelayMs;
    float explosionRadius;
    uint16_t explosiveDamage;
    float column20Ms;
    uint16_t incenDamage;
    float column22;
    float projectileSpeed; // cm/s
    int32_t fireOnMove;
    uint8_t column27Flag;
    uint8_t column28Flag;
    uint8_t column29Flag;
    uint8_t surfaceToAir;
    int32_t movementModel;
    float column25;
    float muzzleSize;
    float muzzle2Size;
    float ejectSize;
    float flashSize;
    uint32_t secondConnectorKey;
    char extraTextureName[36];
    CTexturePage* extraTexture;
    WeaponModelSlot modelSlots[WEAPON_MODEL_SLOTS];
    char shadowName[36];
    CEnvObject* shadowModel;
    uint8_t tracer;
    float tracerRed;
    float tracerGreen;
    float tracerBlue;
    float tracerAlpha;
    float column49; // fire cone, degrees
    uint32_t fireModes;
    int32_t timerMs;
    uint8_t fieldOfView;
    uint8_t minFOV;
    float column67; // recoil
    uint16_t recoilDirection;
    char animName0[38];
    StatAnimation* anim0;
    // The first of the WEAPON_ANIM_SLOTS animations is held apart in animName0 and anim0, so this
    // array has 5 entries and animation n, from 1 to 5, is at index n - 1.
    struct
    {
        char name[36];
        StatAnimation* anim;
    } anims[WEAPON_ANIM_SLOTS - 1];
    float noiseRadius;
    float reloadNoiseRadius;
    float engageRange;
    float column73Range;
    float column74;
    float column75;
    float column76;
    float lineCheckLength;
    float audioRadius;
    float column79;
};

// ---- World objects ----

struct ObjectStats
{
    char name[36];
    uint16_t maxHealth;
    int16_t armour;
    float explosionRadius; // cm
    uint16_t explosionDamage;
};

enum FeatureType : int32_t
{
    FEATURE_FURNITURE = 0,
    FEATURE_WALL,
    FEATURE_FENCE,
    FEATURE_LIGHT,
    FEATURE_BARBED_WIRE,
    FEATURE_COMBUSTIBLE,
    FEATURE_TREE,
    FEATURE_CRATE,
    FEATURE_BIRD,
    FEATURE_ROCK,
    FEATURE_UNKNOWN,
};

struct FeatureStats : StatHead
{
    ObjectStats* objectStats;
    int16_t experiencePoints;
    int32_t featureType;
    uint8_t column9;
    // The length of this field differs by record: 35 here, 36 in VehicleStats and 38 in
    // StructureStats. A copy between them needs the size of its own target, since a name of 36
    // characters fits only the last.
    char destructionEffectName[35];
    CEnvObject* destructionEffect;
};

struct StructureStats : StatHead
{
    ObjectStats* objectStats;
    int16_t experiencePoints;
    char destructionEffectName[38];
    CEnvObject* destructionEffect;
};

struct DoorStats : StatHead
{
    float poseOffset[3];
    float rotationOffset[3];
    int32_t initialFlags;
    int32_t moveTimeMs;
    float pivotOffset[3]; // cm
    char SoundBankName[36];
};

struct TargetStats : StatHead
{
    // The fields up to moveTimeMs have the same types and order as in DoorStats, but the two
    // structs are unrelated and differ after that, so one must not be cast to the other.
    float poseOffset[3];
    float rotationOffset[3];
    int32_t initialState;
    int32_t moveTimeMs;
    float column12Vector[3];
};
