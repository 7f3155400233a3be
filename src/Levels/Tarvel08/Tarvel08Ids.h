#pragma once
// Mission 8's ids: every unit, door, charge, waypoint, path, region, spawn
// point, camera, light, sound environment, objective, speech line and text the
// script passes, so that the level can be made from this list alone.

#include "script/LevelScriptInterface.h"

// ---------------------------------------------------------------------------
// Units (placed objects, by id).

// The squad: the leader and his three men.
constexpr HLOID SOLDIER_0 = 0;
constexpr HLOID SOLDIER_3 = 3;
constexpr HLOID SOLDIER_4 = 4;
constexpr HLOID SOLDIER_5 = 5;

// The opening cut-scene: the officer who walks off, the vehicle 9 that brings
// 13 and 14, the driver's escort 11, and the men who wait beside the road.
constexpr HLOID OFFICER_12 = 12;
constexpr HLOID VEHICLE_9 = 9;
constexpr HLOID CREW_13 = 13;
constexpr HLOID CREW_14 = 14;
constexpr HLOID ESCORT_11 = 11;
constexpr HLOID DROPPED_15 = 15;
constexpr HLOID DROPPED_16 = 16;
constexpr HLOID RUNNER_20 = 20;

// The briefing: the contact 178 and the four who arrive by truck (98-101).
constexpr HLOID CONTACT_178 = 178;
constexpr HLOID TRUCKMAN_98 = 98;
constexpr HLOID TRUCKMAN_99 = 99;
constexpr HLOID TRUCKMAN_100 = 100;
constexpr HLOID TRUCKMAN_101 = 101;

// The vehicle to destroy, its crew and the escort that follows its end.
constexpr HLOID VEHICLE_71 = 71;
constexpr HLOID CREW_96 = 96;
constexpr HLOID CREW_97 = 97;
constexpr HLOID LEADER_70 = 70;
constexpr HLOID ESCORT_94 = 94;
constexpr HLOID ESCORT_95 = 95;

// The pair released by the first counted kill, and the speaker of the pair.
constexpr HLOID GUARD_77 = 77;
constexpr HLOID GUARD_102 = 102;

// The prisoner of region 8 and his guard.
constexpr HLOID PRISONER_151 = 151;
constexpr HLOID GUARD_152 = 152;

// The man behind door 134.
constexpr HLOID GUARD_203 = 203;

// The end cut-scene's two vehicles.
constexpr HLOID VEHICLE_103 = 103;
constexpr HLOID VEHICLE_104 = 104;

// The four units of the respawning waves.
constexpr HLOID WAVE_157 = 157;
constexpr HLOID WAVE_158 = 158;
constexpr HLOID WAVE_159 = 159;
constexpr HLOID WAVE_160 = 160;

// Units the opening's end activates, in its order.
constexpr HLOID OPENING_CAST[] = {0,   3,   4,   5,   11,  17,  169, 163, 200, 201, 164,
                                  166, 165, 195, 192, 194, 193, 191, 187, 177, 196, 186,
                                  185, 184, 183, 190, 189, 188, 176, 197, 198, 199};
// Units the opening's start activates (besides charge 161 and officer 12).
constexpr HLOID OPENING_ARRIVALS[] = {9, 13, 14, 18, 21, 20};
// Units region 8 wakes, in two groups around the prisoner.
constexpr HLOID REGION8_FIRST[] = {175, 179, 180, 182, 181, 151};
constexpr HLOID REGION8_SECOND[] = {152, 153, 70};
// Units each region trigger wakes.
constexpr HLOID REGION1_UNITS[] = {29, 93};
constexpr HLOID REGION2_UNITS[] = {140, 141, 155};
constexpr HLOID REGION5_UNITS[] = {51, 54, 52, 53, 55, 56, 154};
constexpr HLOID BRIEFING_UNITS[] = {178, 100, 99, 101, 98};
// Units the charges wake (by charge follow-ups).
constexpr HLOID CHARGE161_UNITS[] = {22, 156};
constexpr HLOID CHARGE170_UNIT = 30;
constexpr HLOID CHARGE173_UNITS[] = {46, 105};
constexpr HLOID CHARGE174_UNIT = 63;
constexpr HLOID PAIR_HUNTERS[] = {41, 40};
constexpr HLOID PAIR_UNITS[] = {45, 42, 43, 44};
// Units spawn points 4 and 6 wake when they are disabled.
constexpr HLOID SPAWN4_UNIT = 139;
constexpr HLOID SPAWN6_UNITS[] = {142, 143};
// Spawned units that take a position before they hunt: unit, waypoint.
constexpr HLOID POSTED_66 = 66;
constexpr HLOID POSTED_67 = 67;
constexpr HLOID POSTED_68 = 68;
constexpr HLOID POSTED_69 = 69;
// Counted kills (objective 6).
constexpr HLOID COUNTED_KILLS[] = {98, 100, 101, 99, 72, 74, 75, 76, 102};

// ---------------------------------------------------------------------------
// The six charges: charge id, the region whose occupant may defuse it, the
// light and the sound environment switched off when it is defused.
constexpr HLOID CHARGE_161 = 161;
constexpr HLOID CHARGE_170 = 170;
constexpr HLOID CHARGE_171 = 171;
constexpr HLOID CHARGE_172 = 172;
constexpr HLOID CHARGE_173 = 173;
constexpr HLOID CHARGE_174 = 174;
// Regions 22-27 (one per charge), lights 4-9, sound environments 0-5.

// ---------------------------------------------------------------------------
// Doors (route links through them are made at set-up: door, waypoint a, b).
// 137 (14-13), 131 (327-330), 130 (311-321), 129 (358-281), 118 (253-2),
// 128 (227-250), 135 (360-138), 127 (129-130), 126 (382-127), 125 (107-361),
// 114 (105-111), 113 (392-362), 124 (74-371), 119 (66-75), 112 (61-69),
// 123 (372-65), 202 (463-57), 122 (53-60), 121 (55-56), 120 (383-56),
// 134 (347-595).
constexpr HLOID DOOR_134 = 134;
constexpr HLOID DOOR_137 = 137;

// ---------------------------------------------------------------------------
// Regions: 0 the opening, 1-6 the chain that wakes the defenders, 7 the
// briefing, 8 the prisoner, 20 and 21 the wave areas, 22-27 the charges.
constexpr int32_t REGION_OPENING = 0;
constexpr int32_t REGION_BRIEFING = 7;
constexpr int32_t REGION_PRISONER = 8;
constexpr int32_t REGION_WAVE_A = 20;
constexpr int32_t REGION_WAVE_B = 21;

// Spawn points: 0 (region 1), 1 and 2 (region 2), 3, 4, 5 and 6, 7-9, 10-13
// (vehicle 71 destroyed), 14-17 (the truckmen killed).
constexpr int32_t SPAWN_WAVES_GATE = 2;

// Waypoints: 1 (officer 12 after the opening), 40 -> 183 and 45 -> 87 (links
// made by the script), 56 (debug), 57 (178's stop), 80, 83, 86, 88, 150, 164,
// 173, 176, 179 (posts), 89-92 (the end cut-scene's places).
// Paths: 0 (12), 2 (9), 4 (14), 6 (13), 8 (15), 11 (16), 31 (70), 58-60
// (100, 98, 101), 87 (77), 93-96 (3, 4, 0, 5 in the end), 152 (11), 183 (178),
// 184 (103).
// Cameras: 5 and 6 (opening), 9 and 10 (end).

// Objectives: 1 opening seen, 2 a charge went off (failure), 3 all charges
// defused, 4 vehicle 71 destroyed (hidden once 3 is done), 5 the end
// reached, 6 the counted kills.
constexpr int32_t OBJECTIVE_OPENING = 1;
constexpr int32_t OBJECTIVE_CHARGE_LOST = 2;
constexpr int32_t OBJECTIVE_CHARGES = 3;
constexpr int32_t OBJECTIVE_VEHICLE = 4;
constexpr int32_t OBJECTIVE_END = 5;
constexpr int32_t OBJECTIVE_KILLS = 6;

// Texts.
constexpr int32_t TEXT_CHARGE_DEFUSED = int32_t(0xd9ba28d3u);
constexpr int32_t TEXT_DEFUSE_PROMPT = int32_t(0xe38b6818u);
constexpr int32_t TEXT_COUNTED_KILL = int32_t(0x554eea13u);

// Music and timing.
constexpr int32_t TIME_OF_DAY_EVENT = 70;

// The debug keys, by the key codes the script tests.
constexpr int32_t KEY_2 = 2;
constexpr int32_t KEY_3 = 3;
constexpr int32_t KEY_4 = 4;
constexpr int32_t KEY_5 = 5;
constexpr int32_t KEY_6 = 6;

// Speech lines of "Tarvel08.sbk": per squad soldier 0, 3, 4, 5 (0 says none).
constexpr int32_t LINES_OPENER[4] = {1484, 3923, 2848, 237};
constexpr int32_t LINES_REGION2[4] = {2627, 1619, 3940, 1781};
constexpr int32_t LINES_DEFUSED[4] = {3173, 2999, 1475, 911};
constexpr int32_t LINES_CHARGE_FAR[4] = {1845, 3717, 469, 0};
constexpr int32_t LINES_CHARGE_NEAR[4] = {3828, 1158, 982, 2836};
constexpr int32_t LINES_BRIEFING_A[4] = {2979, 2658, 706, 2962};
constexpr int32_t LINES_BRIEFING_B[4] = {1992, 1961, 2777, 3223};
// Single lines: 2832 (soldier 0 at the start), 3150, 2163, 3303 (178), 2264,
// 2126 (103), 84 (98), 1840 (104).

// Flag word A.
constexpr uint32_t A_REGION_1 = 0x1;
constexpr uint32_t A_REGION_2 = 0x2;
constexpr uint32_t A_REGION_3 = 0x4;
constexpr uint32_t A_REGION_4 = 0x8;
constexpr uint32_t A_REGION_5 = 0x10;
constexpr uint32_t A_REGION_6 = 0x20;
constexpr uint32_t A_REGION_8 = 0x40;
constexpr uint32_t A_VEHICLE_71_DONE = 0x80;
constexpr uint32_t A_71_RELEASED = 0x100;
constexpr uint32_t A_77_RELEASED = 0x200;
constexpr uint32_t A_LINE_2126_SAID = 0x400;
constexpr uint32_t A_END_ARMED = 0x800;
constexpr uint32_t A_WAVES_ALLOWED = 0x1000;

// Flag word B.
constexpr uint32_t B_LINE_2264_SAID = 0x1;
constexpr uint32_t B_151_RELEASED = 0x2;
constexpr uint32_t B_LINE_3303_PENDING = 0x4;
// One bit per counted unit killed, in the order of COUNTED_KILLS.
constexpr uint32_t B_FIRST_KILL_BIT = 0x8;
