#pragma once
// Mission 6's units, objectives, switches and its state's flag bits.

#include "script/LevelScriptInterface.h"

// The squad: the leader and the three who wait behind their doors.
constexpr HLOID LEADER = 0;
constexpr HLOID MEMBER_52 = 52;
constexpr HLOID MEMBER_66 = 66;
constexpr HLOID MEMBER_61 = 61;
// The two guards of the spoken scene, and the truck of the closing.
constexpr HLOID GUARD_30 = 30;
constexpr HLOID GUARD_31 = 31;
constexpr HLOID TRUCK = 416;

constexpr int32_t OBJECTIVE_SQUAD_LOST = 0;

constexpr uint32_t SWITCH_A = 0xE7AF852A;
constexpr uint32_t SWITCH_B = 0xE7AF85F1;
constexpr uint32_t SWITCH_C = 0xE7AF8547;

// The debug keys, by the key codes the script tests.
constexpr int32_t KEY_2 = 2;
constexpr int32_t KEY_3 = 3;
constexpr int32_t KEY_4 = 4;
constexpr int32_t KEY_5 = 5;
constexpr int32_t KEY_6 = 6;

// Flag word A.
constexpr uint32_t A_52_RELEASED = 0x1;
constexpr uint32_t A_66_RELEASED = 0x2;
constexpr uint32_t A_61_RELEASED = 0x4;
constexpr uint32_t A_EACH_RELEASED = 0x7;
constexpr uint32_t A_ALL_RELEASED = 0x8;
constexpr uint32_t A_GREETING_DONE = 0x10;
constexpr uint32_t A_66_REMARK_DONE = 0x20;
constexpr uint32_t A_61_REMARK_DONE = 0x40;
constexpr uint32_t A_52_LINE_STARTED = 0x80;
constexpr uint32_t A_LEADER_ANSWER_PENDING = 0x100;
constexpr uint32_t A_66_KIT_LINE_DONE = 0x200;
constexpr uint32_t A_LEADER_1269_DONE = 0x400;
constexpr uint32_t A_LEADER_3029_DONE = 0x800;
constexpr uint32_t A_61_3539_DONE = 0x1000;
constexpr uint32_t A_52_171_DONE = 0x2000;
constexpr uint32_t A_LEADER_3365_DONE = 0x4000;
constexpr uint32_t A_REGION_2 = 0x8000;
constexpr uint32_t A_REGION_9 = 0x10000;
constexpr uint32_t A_REGION_11 = 0x20000;
constexpr uint32_t A_REGION_40 = 0x40000;
constexpr uint32_t A_REGION_15 = 0x80000;
constexpr uint32_t A_REGION_17 = 0x100000;
constexpr uint32_t A_OBJECTIVE_1_DONE = 0x200000;
constexpr uint32_t A_REGION_27 = 0x400000;
constexpr uint32_t A_34_35_ALARMED = 0x800000;
constexpr uint32_t A_34_LINE_SAID = 0x1000000;
constexpr uint32_t A_DOOR10_OPENED = 0x4000000;
constexpr uint32_t A_SPAWN3_DISABLED = 0x8000000;
constexpr uint32_t A_REGION_20 = 0x10000000;
constexpr uint32_t A_LEADER_IN_31 = 0x20000000;
constexpr uint32_t A_SWITCH_A = 0x40000000;
constexpr uint32_t A_SWITCH_B = 0x80000000;

// Flag word B.
constexpr uint32_t B_SWITCH_C = 0x1;
constexpr uint32_t B_DAY_RUNNING = 0x2;
constexpr uint32_t B_LIGHTS_OFF = 0x4;
constexpr uint32_t B_REGION_30 = 0x8;
constexpr uint32_t B_ALERT_SOUND = 0x10;
constexpr uint32_t B_REGION_43 = 0x40;
constexpr uint32_t B_LEADER_PATH_ENDED = 0x80;
constexpr uint32_t B_52_PATH_ENDED = 0x100;
constexpr uint32_t B_66_PATH_ENDED = 0x200;
constexpr uint32_t B_61_PATH_ENDED = 0x400;
