#pragma once
// Mission 7's units, places, lines and texts, and its state's flag bits: every
// id, index and key the script hands the game, for the level to be made from.

#include "script/LevelScriptInterface.h"

// What the level holds for this script, by id or index:
// - Files: "Tarvel07.sbk", "M07Strs.loc", "Tarvel07.env", "GWTarvel7.img"; animations "Choke_Standing.prs",
//   "Choke_Kneeling.prs", "Choke_Prone.prs" and the defuse animation; map corners (16980, 0, 17441) and
//   (-13629, 0, -13392).
// - Soldiers of the squad 0, 17, 19, 18. Vehicle 5 (the only one the squad may board, with crew animations).
// - Opening: truck 140 with driver 139 (boards it, leaves it at waypoint 75, runs path 76); runner 93 (path 110).
// - Guards: 269 (region 41); 280, 281, 282 (region 34); 283, 284 (region 35); 42 (runner from region 1, routed
//   to waypoint 42 then 45, then path 43); 207; 43 (second alert's runner); tank 35 (reaches waypoint 27) with
//   36, 37; vehicle 79 (waypoint 67) with 80, 81; vehicle 85 (waypoint 74) with 86, 87; 94, 95 (region 10),
//   102, 103 (region 12), each on a path that ends; 104, 105, 178 (when the charges are done); 275.
//   Alarms: 20-23 and 28-30 raise the first alert, 36, 37, 42, 45, 126 the second, 74-78 and 275 the third.
// - Spawned: 267, 268 (rush, or hunt once nodes 42-43 are linked); hunters 31-34, 38-41, 82-84, 88-92,
//   96-101, 106-112, 181-194, 262, 263, 278, 279, 313-316, 392-396.
// - Armoured vehicles 388-391 (own spot and kill lines, kills counted); 391 takes chain objects 116 and 119.
// - Chain objects (features, activated by region 29): 114, 122, 113, 121, 120, 117, 119, 116, 123, 125, 118, 124,
//   115; 122 also destroys features 242 and 243 (either links nodes 1-0).
// - Gas features -> emitters, sound environment: 328/329 -> 11, 20; 321 -> 9, 21; 322 -> 12 10, 20;
//   331/332 -> 3, 24; 330 -> 4 0, 24; 326 -> 5 7 8, 25; 333 -> 13 6, 25; 334 -> 15 14, 26; 336 -> 16, 26.
// - Feature 295 (blown by a charge placed or exploding in region 40; links nodes 42-43).
// - Doors released: 228, 208, 219, 141, 175, 317, 221, 260. Router links (door: nodes): 213: 20-21,
//   214: 19-30, 255: 247-248, 208: 218-204, 261: 217-267, 260: 214-265, 228: 354-268, 258: 273-60,
//   259: 61-274, 221: 266-283, 141: 87-88, 219: 212-213, 317: 264-276, 175: 359-361, 201-355, 201-362.
//   Doors 255, 258, 259 lose flag 8. Opened: 228, 141, 219, 175; held open: 317, 213, 141, 208, 214, 260,
//   221, 261. Route nodes 1-0 and 42-43 start unlinked.
// - Charges: regions 13, 14, 15, 16, 24 with waypoints 98, 97, 96, 95, 94 and lights 4, 5, 8, 7, 6.
// - Regions: 1, 2, 4, 5, 8, 9 (opening), 10, 12, 17, 19, 21 (extraction), 29, 32, 34, 35, 36, 37, 38,
//   40 (breach), 41, 42, 43 and 44 (flocks of birds), 48, 49, 50, 51, 52, 54 (enemies here hold the
//   extraction).
// - Waypoints also: 76, 90, 99 (debug teleports). Cut-scene 1; cameras 0, 2, 9, 10, 11 (opening), 4, 6, 8.
// - Spawn points 0-19 (3 opens door 141, 12 door 208, 14 door 214; 6 -> 7 -> 8 -> 9 -> 10 and 11 as each ends;
//   15, 18, 19 are the reinforcements). Light 74. Sound environments 0-3, 20, 21, 24, 25, 26.
// - Objectives 2 (defuse, active from the start, position markers; the lights pulse only while it is active),
//   3, 4, 5, 6 (hidden once 4 is done), 7 (hold for the extraction).
// - Switch 0xE7AF852A. Level bank sounds 1908, 1316, 2660. Lines 1287, 1435, 3815, 1074, 1612, 1667, 3695,
//   1716, 1594, 2437, 3906, 1603, 3554, 2402, 1042, 1368, 3734, 2881, 3364, 1154, 3573.
// - Texts 0xA9B2462A, 0x696B8C13, 0x649B682B, 0xDF2A1C77.

// The squad.
constexpr HLOID LEADER = 0;
constexpr HLOID MEMBER_17 = 17;
constexpr HLOID MEMBER_19 = 19;
constexpr HLOID MEMBER_18 = 18;

// The opening: the truck 140 driven by 139 along its path to waypoint 75;
// unit 5 (the vehicle the squad may board) and the runner 93.
constexpr HLOID OPENING_TRUCK = 140;
constexpr HLOID OPENING_DRIVER = 139;
constexpr HLOID SQUAD_VEHICLE = 5;
constexpr HLOID RUNNER_93 = 93;
constexpr int32_t TRUCK_STOP_WAYPOINT = 75;
constexpr int32_t DRIVER_PATH = 76;
constexpr int32_t RUNNER_PATH = 110;

// The feature blown open with a charge between route nodes 42 and 43, from
// inside region 40.
constexpr HLOID BREACH_295 = 295;
constexpr int32_t BREACH_REGION = 40;

// The vehicle that takes two chain objects with it, and the chain's trigger.
constexpr HLOID CHAIN_VEHICLE = 391;
constexpr HLOID CHAIN_TRIGGER = 122;

// Vehicles 388 to 391 have the mission's own spot and kill lines.
constexpr HLOID SPOT_VEHICLE_FIRST = 388;
constexpr HLOID SPOT_VEHICLE_LAST = 391;

constexpr uint32_t SWITCH_UNLOCK = 0xE7AF852A; // unlocks the fifth charge

// Objectives.
constexpr int32_t OBJECTIVE_DEFUSE = 2;
constexpr int32_t OBJECTIVE_3 = 3;
constexpr int32_t OBJECTIVE_4 = 4;
constexpr int32_t OBJECTIVE_5 = 5;
constexpr int32_t OBJECTIVE_HIDDEN_6 = 6;
constexpr int32_t OBJECTIVE_HOLD_7 = 7;

// Texts.
constexpr int32_t TEXT_CHARGE_DEFUSED = int32_t(0xA9B2462A);
constexpr int32_t TEXT_EXTRACTION_WAIT = int32_t(0x696B8C13);
constexpr int32_t TEXT_EXTRACTION_GO = int32_t(0x649B682B);
constexpr int32_t TEXT_BREACH_HINT = int32_t(0xDF2A1C77);

// Sounds of the level bank.
constexpr int32_t SOUND_BEEP = 1908;
constexpr int32_t SOUND_GAS = 1316;
constexpr int32_t SOUND_AFTER_93 = 2660;

// Regions.
constexpr int32_t REGION_EXTRACTION = 21;
constexpr int32_t REGION_EXTRACTION_ENEMY = 54; // side 1 here holds the extraction back
constexpr int32_t REGION_OPENING = 9;

// The debug keys, by the key codes the script tests.
constexpr int32_t KEY_2 = 2;
constexpr int32_t KEY_3 = 3;
constexpr int32_t KEY_4 = 4;
constexpr int32_t KEY_5 = 5;
constexpr int32_t KEY_6 = 6;

// Flag word A.
constexpr uint32_t A_ALERT_1 = 0x1;
constexpr uint32_t A_ALERT_2 = 0x2;
constexpr uint32_t A_ALERT_3 = 0x4;
constexpr uint32_t A_UNITS_35_37 = 0x8;
constexpr uint32_t A_REGION_4 = 0x10;
constexpr uint32_t A_REGION_5 = 0x20;
constexpr uint32_t A_SPAWN_3 = 0x40;
constexpr uint32_t A_REGION_10 = 0x100;
constexpr uint32_t A_REGION_12 = 0x200;
constexpr uint32_t A_REGION_17 = 0x400;
constexpr uint32_t A_REGION_19 = 0x800;
constexpr uint32_t A_CHOKING = 0x1000;
constexpr uint32_t A_SOUND_AFTER_93 = 0x2000;
constexpr uint32_t A_REGION_29 = 0x4000;
constexpr uint32_t A_LINE_1667 = 0x8000;
constexpr uint32_t A_LINE_3695 = 0x10000;
constexpr uint32_t A_LINE_1716 = 0x20000;
constexpr uint32_t A_LINE_1594 = 0x40000;
constexpr uint32_t A_LINE_2437 = 0x80000;

// Flag word B.
constexpr uint32_t B_REGION_41 = 0x1;
constexpr uint32_t B_REGION_42 = 0x2;
constexpr uint32_t B_REGION_34 = 0x4;
constexpr uint32_t B_REGION_35 = 0x8;
constexpr uint32_t B_SPAWN_14 = 0x20;
constexpr uint32_t B_42_SENT = 0x40;
constexpr uint32_t B_BREACHED = 0x80;
constexpr uint32_t B_SWITCH_WORKED = 0x100;
constexpr uint32_t B_FIFTH_UNLOCKED = 0x200;
constexpr uint32_t B_REINFORCEMENTS = 0x400;
constexpr uint32_t B_LINK_1_0 = 0x800;
constexpr uint32_t B_LINK_42_43 = 0x1000;
constexpr uint32_t B_OBJECTIVE_6_HIDDEN = 0x2000;
constexpr uint32_t B_LINE_1042_PENDING = 0x4000;
constexpr uint32_t B_GAS_TOP = 0x8000;
constexpr uint32_t B_GAS_RELEASED = 0x10000;
constexpr uint32_t B_REGION_40_LINE = 0x20000;
constexpr uint32_t B_REGION_1 = 0x80000;
constexpr uint32_t B_EXTRACTION_ALLOWED = 0x100000;
constexpr uint32_t B_EXTRACTION_OPEN = 0x200000;
constexpr uint32_t B_REINFORCEMENTS_CLOSED = 0x400000;
constexpr uint32_t B_ENDED = 0x800000;
