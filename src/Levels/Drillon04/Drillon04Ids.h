#pragma once
// The stealth and demolition course's ids: every unit, item, door, light,
// waypoint, path, region, speech line and text the script passes, so that
// the level can be made from this list alone.

#include "script/LevelScriptInterface.h"

enum : HLOID
{
    PLAYER = 226,
    INSTRUCTOR = 39,
    // The guards of the sneaking yard.
    GUARD_13 = 13,
    GUARD_14 = 14,
    GUARD_15 = 15,
    // The smoke lesson: the machine gunner and the soldier who runs under cover.
    GUNNER = 17,
    RUNNER = 18,
    // The medi-kit lesson's soldier, and a unit whose death does not count.
    WOUNDED = 224,
    SPARE_34 = 34,
    // A vehicle whose end takes two units with it.
    VEHICLE_222 = 222,
    CREW_205 = 205,
    CREW_206 = 206,
    // The charge that goes off as the wounded soldier passes it.
    BLAST_31 = 31,
    // The weapon kept supplied one magazine at a time.
    WEAPON_24 = 24,
    // Items of the pick-up lessons.
    ITEM_23 = 23,
    ITEM_25 = 25,
    ITEM_26 = 26,
    ITEM_27 = 27,
    ITEM_30 = 30,
    ITEM_31 = 31,
    ITEM_148 = 148,
    ITEM_149 = 149,
    ITEM_185 = 185,
    ITEM_186 = 186,
    ITEM_187 = 187,
    ITEM_223 = 223,
    ITEM_225 = 225,
    // A medi kit in the hand, as GruntIsHoldingItem names it.
    HELD_MEDI_KIT = -2,
};

// Units the cover lesson takes away.
constexpr HLOID COVER_UNITS[] = {71, 72, 73, 74};
// Features counted when destroyed: 107, 117, 118 and 195 to 206.
constexpr HLOID COUNTED_FEATURES_FIXED[] = {107, 117, 118};
constexpr HLOID COUNTED_FEATURES_FIRST = 195;
constexpr HLOID COUNTED_FEATURES_LAST = 206;

// Doors 166-180; those released at the start, in order.
constexpr HLOID DOORS_AT_START[] = {180, 168, 170, 166, 167, 169, 171, 172,
                                    173, 174, 177, 178, 179, 175, 176};
// Lights 38-43 stand at the lesson areas, switched off at the start.
constexpr int32_t LIGHTS_AT_START[] = {38, 39, 43, 41, 42, 40};

// Regions: 0 the cover start, 1 the cover, 2 and 4 the yard's ends, 3 the
// yard's start, 5-7 the instructor's posts, 8 the smoke lane, 9 the smoke
// cover, 11 the grenade range door, 12 and 13 the grenade ranges, 14 the
// charge place, 15 the instructor's corner.
// Waypoints: 11 (18's cover), 22-25 and 39 (instructor), 26, 27 (guards'
// facing), 30, 35, 37, 38 (aims), 40, 46, 55 (the wounded soldier's way).
// Paths: 13 (18), 14, 22, 23, 24, 25, 31 (39), 40 and 47 (224).

// Texts.
constexpr uint32_t TEXT_MISSION_0 = 0xEC87AF1C;
constexpr uint32_t TEXT_MISSION_1 = 0xEC8782A7;
constexpr uint32_t TEXT_MISSION_2 = 0x0E86A524;
constexpr uint32_t PROMPT_CAUGHT = 0x4EAA4741;
constexpr uint32_t PROMPT_SNEAK = 0x01C877BE;
constexpr uint32_t PROMPT_GO_ON = 0x93853D9B;
constexpr uint32_t PROMPT_PICK_UP = 0xCCBD7C05;
constexpr uint32_t PROMPT_SMOKE = 0x4E926594;
constexpr uint32_t PROMPT_TAKE_LAUNCHER = 0x8BF1610F;
constexpr uint32_t PROMPT_GRENADES = 0x0E5752F0;
constexpr uint32_t PROMPT_KIT = 0x164275EC;
constexpr uint32_t PROMPT_TO_COVER_START = 0x652102DF;
constexpr uint32_t PROMPT_TO_CHARGE = 0x645B39CC;
constexpr uint32_t PROMPT_PLACE_CHARGE = 0x2B754B25;
constexpr uint32_t PROMPT_TAKE_COVER = 0x01EF4231;
constexpr uint32_t PROMPT_STAY_IN_COVER = 0xBAF2328D;
constexpr uint32_t PROMPT_SELECT_KIT = 0x281CEF72;
constexpr uint32_t PROMPT_HEAL = 0x281CEFC4;
constexpr uint32_t PROMPT_BACK_TO_CHARGE = 0xF062A068;
constexpr uint32_t PROMPT_LAST_CHARGE = 0x109E20ED;
constexpr uint32_t PROMPT_DETONATE = 0x45A1DF7B;

// Speech lines of "Drillon04.sbk": the instructor's 3409, 1421, 3414, 3410,
// 3411, 3415, 3416, 3419, 3420, 1424-1430, 1432-1434, 1410, 1411, 1414, 1415,
// 3505-3507, 1418, 1420, 2514; the player's 754; the runner's 1471; the
// wounded soldier's 1556; the guards' 2273-2275.
constexpr int32_t GUARD_LINES[3] = {2273, 2274, 2275};
