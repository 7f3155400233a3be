#pragma once
// The one header shared by the game and every level-script library (with the
// timed callback ring's record, which it includes).
//
// A library sees nothing else of the game: it is handed the script function
// table when it is bound, returns its six callbacks, and hears about the level
// through numbered level events. Only plain C types cross this boundary (no
// classes, no exceptions, nothing one side frees for the other), and every
// entry has C linkage so that both sides agree on the calls whatever compiler
// built them.

#include "movie/TimedCallbackRecord.h"

#include <cstddef>
#include <cstdint>

extern "C"
{

    // ---------------------------------------------------------------------------
    // Version. A library passes the triple it was built with to slot 0 when it is
    // bound; the third number is the table's byte size on this target, so a
    // library built against a table with slots added or removed is refused.
    enum : int32_t
    {
        LEVEL_SCRIPT_VERSION_MAJOR = 1,
        LEVEL_SCRIPT_VERSION_MINOR = 7,
        LEVEL_SCRIPT_SLOT_COUNT = 636,
    };

    // A mission's saved game keeps a fixed slot for its script's state.
    enum : int32_t
    {
        LEVEL_SCRIPT_SAVE_SLOT_BYTES = 140,
        LEVEL_SCRIPT_STATE_MAX_BYTES = 136,
    };

    // ---------------------------------------------------------------------------
    // How objects cross the boundary.

    // A placed high-level object (soldier, vehicle, feature, door, target, item).
    typedef int32_t HLOID;
    enum : HLOID
    {
        HLOID_NONE = -1,
    };

    // A 3-float vector returned by value (x, y, z).
    struct ScriptVector3
    {
        float x;
        float y;
        float z;
    };

    // Handles a script only passes back to the game; it never looks inside them.
    struct ScriptObject;      // a placed object
    struct ScriptSoundBank;   // a loaded sound bank
    struct ScriptLoopedSound; // a looping sound object
    struct ScriptAnimation;   // a cached skeletal or key-frame animation
    struct ScriptInstance;    // an environment instance
    struct ScriptArea;        // the area of a world zone
    struct ScriptMovie;       // an in-engine cut-scene
    struct ScriptSkyRecord;   // a saved copy of the sky's settings

    // ---------------------------------------------------------------------------
    // Records scripts read or write.

    // The timed callback ring's record (movie/TimedCallbackRecord.h) is what a
    // ring callback receives and what the ring slots answer; records whose
    // callback lies inside a library are dropped before that library is
    // unloaded and are never saved.

    // A spawn point as the level information holds it (read-only for scripts).
    struct SpawnPointRecord
    {
        float position[3];
        int32_t groupSize;
        int32_t state; // 0 never enabled, 1 off for now, 2 on, 3 off for good
        int32_t remaining;
        int32_t area;
        int32_t currentGroup;
        int32_t groupCount;
        HLOID* const* groups; // groupCount lists of groupSize ids
        int32_t rearmDelay;   // seconds
        int32_t rearmTime;    // game-clock ms, 0 none
        int32_t enablingRegionCount;
        const int32_t* enablingRegions;
        int32_t disablingRegionCount;
        const int32_t* disablingRegions;
    };

    // One member entry of a guard area.
    struct GuardAreaMember
    {
        HLOID unit;
        int32_t flag;
    };

    // One entry of a library's key-frame animation table (a negative id ends the
    // table); the game fills in the animation when the table is handed over.
    struct KeyFrameAnimEntry
    {
        int32_t id;
        const char* fileName;
        ScriptAnimation* animation;
    };

    // ---------------------------------------------------------------------------
    // The script function table: one typed entry per slot, in slot order.

#define SCRIPT_SLOT(number, name, result, args, kind, family) typedef result(*ScriptFn_##name) args;
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT

    struct ScriptFunctionTable
    {
#define SCRIPT_SLOT(number, name, result, args, kind, family) ScriptFn_##name name;
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT
    };

    // ---------------------------------------------------------------------------
    // Level events.

    enum LevelEventCode : int32_t
    {
        EVENT_UNIT_KILLED = 0,
        EVENT_DEAD_UNIT_REMOVED = 1,
        EVENT_ITEM_DROPPED = 2,
        EVENT_ITEM_PICKED_UP = 3,
        EVENT_UNIT_ALARMED = 4,
        EVENT_OBJECT_DESTROYED = 5,
        EVENT_VEHICLE_DESTROYED = 6,
        EVENT_FEATURE_DESTROYED = 7,
        EVENT_UNIT_REACHED_WAYPOINT = 8,
        EVENT_UNIT_WAYPOINTS_ENDED = 9,
        EVENT_UNIT_ARRIVED = 10,
        EVENT_UNIT_HEALED = 11,
        EVENT_UNIT_DAMAGED = 12,
        EVENT_SWITCH_CHANGED = 13,
        EVENT_RADIO_USED = 14,
        EVENT_QUERY_DESIGNATE = 15,
        EVENT_SPAWN_POINT_SPAWNED = 16,
        EVENT_MISSION_COMPLETE = 17,
        EVENT_MISSION_FAILED = 18,
        EVENT_CUTSCENE_ENDED = 19,
        EVENT_SCRIPT_ACTION = 20,
        EVENT_DOOR_STATE = 21,
        EVENT_TIMED = 22,
        EVENT_CHARGE_PLACED = 23,
        EVENT_EXPLOSIVE_DETONATED = 24,
        EVENT_OBJECT_HIT = 25,
        EVENT_QUERY_EMBARK = 26,
        EVENT_QUERY_DISEMBARK = 27,
        EVENT_UNIT_EMBARKED = 28,
        EVENT_UNIT_DISEMBARKED = 29,
        EVENT_UNIT_CHANGED_SEAT = 30,
        EVENT_ANTITANK_DISCARDED = 31,
        EVENT_VEHICLE_HIT = 32,
        EVENT_OBJECTIVES_SCREEN = 33,
        EVENT_QUERY_SCRIPT_ACTION = 35,
        EVENT_QUERY_PLACE_CHARGE = 36,
        EVENT_QUERY_DROP_ITEM = 37,
        EVENT_QUERY_PICKUP = 38,
        EVENT_QUERY_VEHICLE_MENU = 39,
        EVENT_QUERY_SWITCH_SOLDIER = 40,
        EVENT_QUERY_RADIO_COUNT = 41,
        EVENT_QUERY_SELECT_ITEM = 46,
        EVENT_THREAT_TRACKED = 47,
        EVENT_PLAY_STARTED = 50,
        EVENT_WEAPON_FIRED = 51,
        EVENT_TARGET_CYCLED_UP = 53,
        EVENT_TARGET_CYCLED_DOWN = 54,
        EVENT_FIRE_MODE_CHANGED = 55,
        EVENT_ZOOM_CHANGED = 56,
        EVENT_CHARGE_DETONATED = 57,
        EVENT_QUERY_SIGHTED_TARGET = 58,
        EVENT_QUERY_FIRE = 59,
        EVENT_QUERY_FIRE_MODE = 60,
        EVENT_QUERY_LADDER = 61,
        EVENT_QUERY_ORDERS = 62,
        EVENT_QUERY_FORCE_SPAWN_POINT = 63,
        EVENT_USE_ITEM_EQUIPPED = 64,
        EVENT_QUERY_INVENTORY_MENU = 66,
        EVENT_UNIT_LANDED = 67,
        EVENT_QUERY_RADIO = 68,
        EVENT_QUERY_DESIGNATOR = 69,
        EVENT_GAME_LOADED = 71,
        EVENT_QUERY_TRAINING = 72,
        EVENT_AREA_ACTIVATED = 73,
        EVENT_AREA_DEACTIVATED = 74,
        EVENT_SPAWNED_UNIT = 75,
        EVENT_SPAWN_POINT_ENABLED = 76,
        EVENT_SPAWN_POINT_DISABLED = 77,
        EVENT_SPAWN_POINT_EXHAUSTED = 78,
        EVENT_OBJECTIVE_COMPLETED = 79,
        EVENT_QUERY_DEFUSE = 80,
        EVENT_DEFUSE_STARTED = 81,
        EVENT_QUERY_DEFUSE_DONE = 82,
        EVENT_DEFUSE_ENDED = 83,
        EVENT_QUERY_DEFUSE_PROGRESS = 84,
        EVENT_UNIT_ALERTED = 85,
        EVENT_QUERY_NIGHT_VISION = 86,
        EVENT_SMOKE_LANDED = 87,
        EVENT_QUERY_ORDERS_ENABLED = 88,
        EVENT_QUERY_CREW_ANIMATIONS = 90,
        EVENT_QUERY_SPOT_LINE = 91,
        EVENT_QUERY_KILL_LINE = 92,
        EVENT_USE_POSITION = 93,
        EVENT_QUERY_USE = 94,
        EVENT_QUERY_SHOW_PANEL = 95,
        EVENT_QUERY_CULL_UNIT = 96,
        EVENT_QUERY_DAMAGE_FLASH = 97,
        EVENT_QUERY_COUNT_KILL = 98,
        EVENT_QUERY_DESTRUCTION = 99,

        // Never raised by the game; scripts may still list them.
        EVENT_RESERVED_34 = 34,
        EVENT_RESERVED_42 = 42,
        EVENT_RESERVED_43 = 43,
        EVENT_RESERVED_44 = 44,
        EVENT_RESERVED_45 = 45,
        EVENT_RESERVED_48 = 48,
        EVENT_RESERVED_49 = 49,
        EVENT_RESERVED_52 = 52,
        EVENT_RESERVED_65 = 65,
        EVENT_RESERVED_70 = 70,
        EVENT_RESERVED_89 = 89,

        LEVEL_EVENT_CODE_COUNT = 100,
    };

    // Argument blocks, one per code that carries one, words in the order the
    // sender fills them. A block lives on the sender's stack for the duration of
    // the call; a query's `answer` is pre-filled by the sender and read back.
    // Blocks of plain 32-bit words may equally be read as an int32_t array.

    struct EventUnitKilledArgs
    {
        HLOID unit;
        HLOID killer;
        int32_t timeOfDeath;
    };
    struct EventDeadUnitRemovedArgs
    {
        HLOID unit;
    };
    struct EventItemDroppedArgs
    {
        HLOID unit;
        HLOID item;
    };
    struct EventItemPickedUpArgs
    {
        HLOID unit;
        HLOID item;
        int32_t merged;
    };
    struct EventUnitAlarmedArgs
    {
        HLOID unit;
    };
    struct EventObjectDestroyedArgs
    {
        HLOID object;
        HLOID attacker;
        int32_t answer;
    };
    struct EventVehicleDestroyedArgs
    {
        HLOID vehicle;
        HLOID credited;
    };
    struct EventFeatureDestroyedArgs
    {
        HLOID feature;
        HLOID attacker;
    };
    struct EventUnitReachedWaypointArgs
    {
        HLOID unit;
        int32_t waypoint;
    };
    struct EventUnitWaypointsEndedArgs
    {
        HLOID unit;
    };
    struct EventUnitArrivedArgs
    {
        HLOID unit;
    };
    struct EventUnitHealedArgs
    {
        HLOID unit;
    };
    struct EventUnitDamagedArgs
    {
        HLOID unit;
        int32_t pad;
        ScriptObject* attacker;
    };
    struct EventSwitchChangedArgs
    {
        uint32_t key;
        float one;
        int32_t value;
    };
    struct EventRadioUsedArgs
    {
        HLOID unit;
        int32_t pointValid;
        HLOID sighted;
        float x;
        float y;
        float z;
    };
    struct EventQueryDesignateArgs
    {
        int32_t answer;
        HLOID sighted;
    };
    struct EventSpawnPointSpawnedArgs
    {
        int32_t point;
    };
    struct EventCutsceneEndedArgs
    {
        intptr_t first;
        intptr_t second;
    };
    struct EventScriptActionArgs
    {
        HLOID unit;
        int32_t action;
    };
    struct EventDoorStateArgs
    {
        HLOID door;
        int32_t state;
    };
    struct EventTimedArgs
    {
        intptr_t object;
        intptr_t value;
        intptr_t third;
    };
    struct EventChargePlacedArgs
    {
        const float* position;
        HLOID unit;
        int32_t isC4;
    };
    struct EventExplosiveDetonatedArgs
    {
        const float* position;
        HLOID explosive;
    };
    struct EventObjectHitArgs
    {
        HLOID object;
        HLOID attacker;
    };
    struct EventQueryEmbarkArgs
    {
        HLOID unit;
        HLOID vehicle;
        int32_t answer;
    };
    struct EventQueryDisembarkArgs
    {
        HLOID unit;
        HLOID vehicle;
        int32_t answer;
    };
    struct EventUnitEmbarkedArgs
    {
        HLOID unit;
        HLOID vehicle;
    };
    struct EventUnitDisembarkedArgs
    {
        HLOID unit;
        HLOID vehicle;
    };
    struct EventUnitChangedSeatArgs
    {
        HLOID unit;
        HLOID vehicle;
        int32_t seatRole;
    };
    struct EventAntitankDiscardedArgs
    {
        HLOID unit;
        HLOID weapon;
    };
    struct EventVehicleHitArgs
    {
        HLOID vehicle;
        HLOID attacker;
    };
    struct EventObjectivesScreenArgs
    {
        int32_t opened;
    };
    struct EventQueryScriptActionArgs
    {
        HLOID unit;
        int32_t answer;
    };
    struct EventQueryPlaceChargeArgs
    {
        HLOID unit;
        int32_t answer;
    };
    struct EventQueryDropItemArgs
    {
        HLOID unit;
        HLOID item;
        int32_t answer;
    };
    struct EventQueryPickupArgs
    {
        HLOID unit;
        HLOID item;
        int32_t answer;
    };
    struct EventQueryVehicleMenuArgs
    {
        HLOID unit;
        HLOID vehicle;
        int32_t answer;
    };
    struct EventQuerySwitchSoldierArgs
    {
        int32_t answer;
    };
    struct EventQueryRadioCountArgs
    {
        HLOID unit;
        int32_t answer;
    };
    struct EventQuerySelectItemArgs
    {
        HLOID unit;
        HLOID inHand;
        HLOID chosen;
        int32_t answer;
    };
    struct EventThreatTrackedArgs
    {
        HLOID unit;
        HLOID soldier;
    };
    struct EventWeaponFiredArgs
    {
        HLOID shooter;
        HLOID weapon;
    };
    struct EventTargetCycledArgs
    {
        HLOID unit;
    };
    struct EventFireModeChangedArgs
    {
        HLOID unit;
    };
    struct EventZoomChangedArgs
    {
        HLOID unit;
    };
    struct EventChargeDetonatedArgs
    {
        HLOID detonator;
        HLOID charge;
    };
    struct EventQuerySightedTargetArgs
    {
        HLOID unit;
        int32_t answer;
    };
    struct EventQueryFireArgs
    {
        HLOID unit;
        HLOID weapon;
        int32_t answer;
    };
    struct EventQueryFireModeArgs
    {
        HLOID unit;
        HLOID inHand;
        int32_t answer;
    };
    struct EventQueryLadderArgs
    {
        HLOID unit;
        int32_t answer;
    };
    struct EventQueryOrdersArgs
    {
        HLOID unit;
        int32_t answer;
    };
    struct EventQueryForceSpawnPointArgs
    {
        int32_t point;
        int32_t answer;
    };
    struct EventUseItemEquippedArgs
    {
        HLOID unit;
        HLOID inHand;
    };
    struct EventQueryInventoryMenuArgs
    {
        HLOID unit;
        HLOID inHand;
        int32_t answer;
    };
    struct EventUnitLandedArgs
    {
        HLOID unit;
        float impact;
    };
    struct EventQueryRadioArgs
    {
        HLOID sighted;
        int32_t answer;
    };
    struct EventQueryDesignatorArgs
    {
        HLOID sighted;
        int32_t answer;
    };
    struct EventAreaArgs
    {
        int32_t area;
    };
    struct EventSpawnedUnitArgs
    {
        HLOID unit;
    };
    struct EventSpawnPointArgs
    {
        int32_t point;
    };
    struct EventObjectiveCompletedArgs
    {
        int32_t objective;
    };
    struct EventQueryDefuseArgs
    {
        int32_t answer;
        HLOID unit;
    };
    struct EventDefuseStartedArgs
    {
        HLOID unit;
    };
    struct EventQueryDefuseDoneArgs
    {
        int32_t answer;
        HLOID unit;
    };
    struct EventDefuseEndedArgs
    {
        HLOID unit;
    };
    struct EventQueryDefuseProgressArgs
    {
        HLOID unit;
        float answer;
    };
    struct EventUnitAlertedArgs
    {
        HLOID unit;
    };
    struct EventQueryNightVisionArgs
    {
        HLOID unit;
        int32_t on;
        int32_t answer;
    };
    struct EventSmokeLandedArgs
    {
        const float* position;
    };
    struct EventQueryOrdersEnabledArgs
    {
        int32_t answer;
    };
    struct EventQueryCrewAnimationsArgs
    {
        int32_t answer;
        HLOID vehicle;
    };
    struct EventQuerySpeechLineArgs
    {
        HLOID speaker;
        HLOID vehicle;
        uint32_t lines;
        int32_t value1;
        int32_t value2;
    };
    struct EventUsePositionArgs
    {
        int32_t usePoint;
        int32_t pad;
        float* position;
        float* orientation;
    };
    struct EventQueryUseArgs
    {
        HLOID unit;
        int32_t usePoint;
        int32_t answer;
    };
    struct EventQueryShowPanelArgs
    {
        HLOID unit;
        int32_t answer;
    };
    struct EventQueryCullUnitArgs
    {
        HLOID unit;
        int32_t answer;
    };
    struct EventQueryDamageFlashArgs
    {
        int32_t answer;
    };
    struct EventQueryCountKillArgs
    {
        HLOID vehicle;
    };
    struct EventQueryDestructionArgs
    {
        HLOID object;
    };

    // Values pre-filled in the answer words, as the senders fill them.
    enum : int32_t
    {
        EVENT_ORDERS_ALL = 255,
        EVENT_NO_SIGHTED_UNIT = 0x7fffffff,
        EVENT_SPOT_LINES = 1460 | (3090 << 16),
        EVENT_KILL_LINES = 1396 | (1396 << 16),
    };

    // ---------------------------------------------------------------------------
    // The six callbacks a library returns from LevelSetup.

    struct LevelCallbacks
    {
        void (*LevelInit)(void);
        int32_t (*LevelUpdate)(void); // result ignored
        int32_t (*LevelEvent)(int32_t code, int32_t* args);
        uint8_t* (*LevelSaveState)(uint8_t* cursor);
        // The cursor after what it read; null when the library refuses the
        // saved state as one its level cannot reach, with the reason (text,
        // ended within the slot's bytes) written at the cursor.
        uint8_t* (*LevelLoadState)(uint8_t* cursor);
        int32_t (*LevelStateSize)(void);
    };

    // The one export of every library.
    typedef LevelCallbacks* (*LevelSetupFunction)(const ScriptFunctionTable* table);
#define LEVEL_SETUP_EXPORT_NAME "LevelSetup"

} // extern "C"

// The triple this header describes; the third number is the table's size on
// this target.
enum : int32_t
{
    LEVEL_SCRIPT_TABLE_BYTES = int32_t(sizeof(ScriptFunctionTable)),
};

static_assert(sizeof(ScriptFunctionTable) == LEVEL_SCRIPT_SLOT_COUNT * sizeof(void*),
              "the script function table is one pointer per slot, nothing else");

// Every slot sits at its number: a slot that moved would call the wrong function.
#define SCRIPT_SLOT(number, name, result, args, kind, family)                                                \
    static_assert(offsetof(ScriptFunctionTable, name) == (number) * sizeof(void*), "slot " #number " " #name);
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT

// Blocks that carry pointers keep them pointer-sized and aligned.
static_assert(offsetof(EventUnitDamagedArgs, attacker) == 8);
static_assert(offsetof(EventChargePlacedArgs, unit) == sizeof(void*));
static_assert(offsetof(EventUsePositionArgs, position) == 8);
static_assert(sizeof(EventUnitKilledArgs) == 12 && sizeof(EventRadioUsedArgs) == 24);
