#pragma once
// The ids of the demo level's objects and route markers
// (data/levels/Demo.level), one name each for the demo tests.

#include "units/objects/HLO.h"

#include <cstdint>

namespace demo_ids
{
// Vehicles: the parked jeep, and in the yard the enemy jeep, the fixed gun's
// stand, the tank, the helicopter and the goat.
inline constexpr HLOID PARKED_JEEP = 101;
inline constexpr HLOID ENEMY_JEEP = 111;
inline constexpr HLOID GUN_STAND = 112;
inline constexpr HLOID TANK = 113;
inline constexpr HLOID HELICOPTER = 114;
inline constexpr HLOID GOAT = 115;
// Objects with behaviour.
inline constexpr HLOID DOOR = 201; // between rooms A and B
inline constexpr HLOID CRATE_STACK = 202;
inline constexpr HLOID YARD_BARREL = 205;
inline constexpr HLOID DROPPED_CRATE = 206;
inline constexpr HLOID LADDER = 207;
// Items: the rifle, pistol, grenade and medical kit by the squad in room A.
inline constexpr HLOID RIFLE = 301;
inline constexpr HLOID PISTOL = 302;
inline constexpr HLOID GRENADE = 303;
inline constexpr HLOID MEDI_KIT = 304;
inline constexpr HLOID SPARE_RIFLE = 310;
inline constexpr HLOID YARD_GUN = 311;
// The player's squad in room A, and the three who follow its leader, the
// rifleman.
inline constexpr HLOID RIFLEMAN = 401;
inline constexpr HLOID SNIPER = 402;
inline constexpr HLOID SQUAD_HEAVY = 403;
inline constexpr HLOID ENGINEER = 404;
inline constexpr HLOID SQUAD[] = {RIFLEMAN, SNIPER, SQUAD_HEAVY, ENGINEER};
inline constexpr HLOID FOLLOWERS[] = {SNIPER, SQUAD_HEAVY, ENGINEER};
// The opponents.
inline constexpr HLOID YARD_GUARD = 501;      // walks the yard's patrol
inline constexpr HLOID ROOM_B_BEAT = 503;     // walks a beat in room B
inline constexpr HLOID LOOKOUT = 504;         // stands in room C
inline constexpr HLOID ROOM_B_CROSSING = 505; // his beat crosses the first
inline constexpr HLOID SENTRY = 507;          // the east end of room B
inline constexpr HLOID ROOM_B_GUARD = 560;    // out of play until the squad enters room B
inline constexpr HLOID REINFORCEMENT = 520;
inline constexpr HLOID JEEP_DRIVER = 562;
inline constexpr HLOID JEEP_GUNNER = 563;   // at the enemy jeep's M2
// The level's own route markers either side of the doorway between rooms A
// and B, which the door's route link joins while it is open.
inline constexpr uint16_t ROOM_A_DOOR_MARKER = 0;
inline constexpr uint16_t ROOM_B_DOOR_MARKER = 1;
// The level's own route markers either side of room B's south doorway into
// the yard, linked to each other.
inline constexpr uint16_t ROOM_B_SOUTH_MARKER = 5;
inline constexpr uint16_t YARD_NORTH_MARKER = 6;
// The yard's region, and a point amid the yard.
inline constexpr int32_t YARD_REGION = 2;
inline const FVEC3 YARD_CENTRE(1000.0f, 0.0f, -1100.0f);
} // namespace demo_ids
