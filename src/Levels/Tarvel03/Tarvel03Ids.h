#pragma once
// Mission 3's ids: every unit, vehicle, feature, door, waypoint, path, region,
// spawn point, objective, camera, sound event, speech line and text the script
// passes, so that its level can be built from this list, and its state's flag
// bits.

#include "script/LevelScriptInterface.h"

// The squad, the leader it escorts and the squad's vehicle.
constexpr HLOID SQUAD_0 = 0;
constexpr HLOID SQUAD_3 = 3;
constexpr HLOID SQUAD_31 = 31;
constexpr HLOID SQUAD_32 = 32;
constexpr HLOID LEADER = 33;
constexpr HLOID VEHICLE = 2;
// The driver who speaks when the vehicle is lost.
constexpr HLOID VEHICLE_DRIVER = 99;
// The two who open the level and must not die by the squad's hand.
constexpr HLOID OPENING_35 = 35;
constexpr HLOID OPENING_36 = 36;
// The demolition soldiers who place the charges of objective 4.
constexpr HLOID DEMOLITION_22 = 22;
constexpr HLOID DEMOLITION_61 = 61;
constexpr HLOID DEMOLITION_68 = 68;
// The finale's two vehicles, their driver, and the feature the blast throws.
constexpr HLOID FINALE_VEHICLE_86 = 86;
constexpr HLOID FINALE_VEHICLE_87 = 87;
constexpr HLOID CONVOY_DRIVER = 89;
constexpr HLOID FINALE_FEATURE = 209;
constexpr HLOID BRIDGE_FEATURE = 114;

// Every placed object the script names, by kind. The level holds each of them.
// Soldiers (the squad, the leader, the escorted, the enemy and the spawned).
// Unit 99, the driver who speaks when the squad's vehicle is lost, is also
// the one the shell at waypoint 132 strikes.
constexpr HLOID LEVEL_SOLDIERS[] = {
    0,  3,  4,  5,  6,  7,  8,  9,  17, 18, 19, 20, 21, 22, 23,  24,  26,  29,  30,  31,  32,  33,  35,
    36, 37, 38, 39, 40, 41, 46, 47, 52, 53, 54, 58, 59, 60, 61,  64,  65,  68,  70,  71,  72,  73,  74,
    75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 88, 89, 99, 178, 179, 180, 181, 182, 187, 188, 200,
};
// Vehicles: the squad's vehicle and the finale's two (86 and 87 also take the
// crew animations); 119 and 177 are those unit 32 may board; 16, 69 and 186
// drive their own paths (16 and 186 with a searchlight).
constexpr HLOID LEVEL_VEHICLES[] = {2, 16, 69, 86, 87, 119, 177, 186};
// Objects the mortar shells and the script destroy (killed by id), and the
// finale's objects.
constexpr HLOID LEVEL_DESTRUCTIBLES[] = {97,  98,  100, 101, 102, 103, 104, 105, 106, 108,
                                         109, 110, 111, 115, 204, 205, 206, 207, 208, 210};
constexpr HLOID LEVEL_FEATURES[] = {114, 209};
// The charges the finale detonates.
constexpr HLOID LEVEL_CHARGES[] = {121, 122, 123};
// Doors: 113 and 112 open the street, 116 the leader's first kick, 211 and 212
// his second; 185, 184 and 192 are opened by spawned soldiers.
constexpr HLOID LEVEL_DOORS[] = {112, 113, 116, 184, 185, 192, 211, 212};
// Route markers linked through doors (door, marker, marker) and the bridge's
// link made once feature 114 is destroyed.
struct Tarvel03DoorLink
{
    HLOID door;
    int32_t a;
    int32_t b;
};
constexpr Tarvel03DoorLink LEVEL_DOOR_LINKS[] = {{116, 3, 4},   {185, 139, 111}, {184, 251, 252},
                                                 {211, 37, 78}, {192, 134, 133}, {112, 0, 1}};
constexpr int32_t BRIDGE_MARKER_A = 66;
constexpr int32_t BRIDGE_MARKER_B = 86;

// Waypoints: those units report reaching, the shells' targets, the finale's
// places and the debug teleport.
constexpr int32_t LEVEL_WAYPOINTS[] = {
    9,   11,  15,  16,  17,  18,  19,  20,  21,  22,  25,  26,  28,  30,  37,  40,  41,  43,  44,
    45,  56,  57,  71,  72,  80,  81,  83,  88,  93,  100, 101, 102, 103, 119, 120, 121, 122, 123,
    124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 141, 146, 162, 164, 166, 215, 223,
};
// Waypoint paths.
constexpr int32_t LEVEL_PATHS[] = {5,   11,  12,  18,  19,  20,  24,  47,  50,  75,  76,
                                   77,  78,  81,  88,  99,  118, 134, 139, 141, 144, 147,
                                   148, 154, 159, 165, 166, 172, 210, 216, 233};
// Regions: 0 the end of unit 35's run, 1 the convoy's gathering place, 2, 3,
// 6, 7, 8, 10, 11, 12 entered by the squad, 14 the birds', 15 unit 3's remark.
constexpr int32_t LEVEL_REGIONS[] = {0, 1, 2, 3, 6, 7, 8, 10, 11, 12, 14, 15};
// Spawn points. 13 to 17 belong to units 37 to 41 in that order; the points
// the script caps (13 to 17, 7, 9, 10 and 12) are unlimited in the level and
// the script counts their spawns itself.
constexpr int32_t LEVEL_SPAWN_POINTS[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
constexpr int32_t STREET_SPAWN_FIRST = 13;
constexpr HLOID STREET_SPAWN_OWNER_FIRST = 37;
// Objectives. 1 the street, 2 and 3 the escort, 4 the charges (markers on
// units 22, 61 and 68), 6 and 8 the wounded, 9, 10, 11, 15 and 17 the convoy
// and the way out (17 completed starts the finale), 13 and 14 the doors.
// Objective 0 fails the mission when the leader dies.
constexpr int32_t LEVEL_OBJECTIVES[] = {0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 13, 14, 15, 17};
constexpr int32_t OBJECTIVE_STREET = 1;
constexpr int32_t OBJECTIVE_ESCORT = 3;
constexpr int32_t OBJECTIVE_CHARGES = 4;
constexpr int32_t OBJECTIVE_FINALE = 17;
// Cameras of the level's camera block and its cut-scene.
constexpr int32_t LEVEL_CAMERAS[] = {1, 5, 6, 7, 8, 9, 10};
constexpr int32_t LEVEL_CUTSCENE = 0;
constexpr int32_t LEVEL_PARTICLE_EMITTER = 0;

// Speech lines and sound events of the level bank "Tarvel03.sbk".
constexpr int32_t LEVEL_LINES[] = {215,  427,  595,  981,  1156, 1172, 1220, 1404, 1523, 1595,
                                   1819, 1892, 2003, 2103, 2127, 2229, 2345, 2448, 2489, 2667,
                                   2730, 2731, 2732, 2779, 2995, 3044, 3379, 3448, 3472, 3511,
                                   3545, 3570, 3571, 3574, 3598, 3620, 3991, 4066};
// Sound events of the mortar bank "Mortar.sbk".
constexpr int32_t MORTAR_EVENTS[] = {0, 31, 2119};
// The timed event a shell raises at its target.
constexpr int32_t SHELL_TIMED_EVENT = 172;

// Texts of "M03Strs.loc".
constexpr int32_t TEXT_VEHICLE_DAMAGED = 0x7B5949CD;
constexpr int32_t TEXT_DEMOLITION_22_LOST = int32_t(0xE14665DD);
constexpr int32_t TEXT_DEMOLITION_61_LOST = int32_t(0xE22B0861);
constexpr int32_t TEXT_DEMOLITION_68_LOST = 0x5517824D;
constexpr int32_t TEXT_CONVOY = int32_t(0xA971C7FB);

// The debug keys, by the key codes the script tests.
constexpr int32_t KEY_2 = 2;
constexpr int32_t KEY_3 = 3;
constexpr int32_t KEY_4 = 4;
constexpr int32_t KEY_5 = 5;
constexpr int32_t KEY_6 = 6;

// Flag word A.
constexpr uint32_t A_36_AT_19 = 0x1;
constexpr uint32_t A_REGION_2 = 0x2;
constexpr uint32_t A_LEADER_AT_57 = 0x4;
constexpr uint32_t A_OBJECTIVE_1_DONE = 0x8;
constexpr uint32_t A_LEADER_AT_22 = 0x10;
constexpr uint32_t A_REGION_6 = 0x20;
constexpr uint32_t A_LEADER_AT_26 = 0x40;
constexpr uint32_t A_REMARK_PARKED = 0x80;
constexpr uint32_t A_STREET_SPAWNS = 0x100;
constexpr uint32_t A_VEHICLE_ACTIVE = 0x200;
constexpr uint32_t A_REMARK_DRIVING = 0x400;
constexpr uint32_t A_REMARK_BADLY = 0x800;
constexpr uint32_t A_WOUNDED_SCENE = 0x1000;
constexpr uint32_t A_INJURED_SCENE = 0x2000;
constexpr uint32_t A_OPENING_STOPPED = 0x4000;
constexpr uint32_t A_LEADER_ANSWER = 0x8000;
constexpr uint32_t A_OBJECTIVE_9_DONE = 0x10000;
constexpr uint32_t A_STREET_WAVE = 0x20000;
constexpr uint32_t A_REGION_11 = 0x40000;
constexpr uint32_t A_REGION_12 = 0x80000;
constexpr uint32_t A_DOOR_113_OPEN = 0x1000000;
constexpr uint32_t A_DOOR_112_OPEN = 0x2000000;
constexpr uint32_t A_32_BOARDED_LINE = 0x4000000;
constexpr uint32_t A_16_AT_72 = 0x8000000;
constexpr uint32_t A_BARRAGE_OVER = 0x10000000; // every shell of the barrage has fallen
constexpr uint32_t A_REGION_3 = 0x20000000;
constexpr uint32_t A_REGION_7 = 0x40000000;

// Flag word B.
constexpr uint32_t B_LINE_3991 = 0x1;
constexpr uint32_t B_VEHICLE_SENT = 0x2;
// A squad member at the end of his finale path, in the order 0, 3, 32, 31.
constexpr uint32_t B_PATH_ENDED_0 = 0x10;
constexpr uint32_t B_PATH_ENDED_3 = 0x20;
constexpr uint32_t B_PATH_ENDED_32 = 0x40;
constexpr uint32_t B_PATH_ENDED_31 = 0x80;
// A capped spawn point turned off for good by its cap, one bit per capped
// point from here on.
constexpr uint32_t B_CAP_SPENT_FIRST = 0x100;

// Flag word C.
constexpr uint32_t C_OBJECTIVE_3_HIDDEN = 0x1;
constexpr uint32_t C_68_AT_93 = 0x4;
constexpr uint32_t C_MARKER_68 = 0x10;
constexpr uint32_t C_MARKER_22 = 0x20;
constexpr uint32_t C_MARKER_61 = 0x40;
constexpr uint32_t C_DOORS_211_212 = 0x80;
