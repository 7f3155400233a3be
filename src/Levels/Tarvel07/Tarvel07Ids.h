#pragma once
// Mission 7's units, places, lines and texts, and its state's flag bits: every
// id, index and key the script hands the game, for the level to be made from.

#include "script/LevelScriptInterface.h"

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
