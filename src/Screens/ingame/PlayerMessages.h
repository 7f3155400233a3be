#pragma once
// The player message lines shown over each local player's view, the player's
// heads-up radar, and the table that links units to marker objects.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CHLO;

constexpr int32_t PLAYER_MESSAGE_PLAYERS = 4;
constexpr int32_t PLAYER_MESSAGE_LINES = 3;
constexpr int32_t PLAYER_MESSAGE_LENGTH = 256;
// Milliseconds a line is shown.
constexpr uint32_t PLAYER_MESSAGE_LIFE = 2500;

struct PlayerMessageLine
{
    char16_t text[PLAYER_MESSAGE_LENGTH];
    uint32_t start; // game-clock milliseconds; 0xFFFFFFFF: free
};

// Every player's lines are dropped.
void clearPlayerMessages();
// A line for a local player (0-3): the first free entry, or the oldest gives way.
void pushPlayerMessage(const char16_t* text, int32_t player);
// Ages the lines of one local player (0-3) by a frame.
void updatePlayerMessages(int32_t player);
// Line n (0-2) of a player, or null for an index outside the table.
const PlayerMessageLine* getPlayerMessage(int32_t player, int32_t n);
// The message lines of player n drawn over viewport n (the in-game screen).
void drawViewportOverlay(int32_t viewport);

// What the radar asks of the players and the units. The players and the
// soldiers install the real answers; the defaults give no controlled unit,
// so no radar is drawn.
struct HudCalls
{
    CHLO* (*controlledUnit)(int32_t player);
    // The unit's heading in degrees (a passenger's is his seat's).
    float (*heading)(CHLO* unit);
    // Set by the senses while a unit is noticed (unit flag 0x400); cleared each frame.
    int32_t (*isNoticed)(CHLO* unit);
    void (*clearNoticed)(CHLO* unit);
    float (*health)(CHLO* unit);
    int32_t (*isReallyDead)(CHLO* unit);
    int32_t (*isCivilian)(CHLO* unit);
    // 1 when side `other` is hostile to side `side`.
    int32_t (*isHostile)(int32_t side, int32_t other);
    // The environment's radar range in world units.
    float (*radarRange)();
    // The player's recent alert: 1 with its end time and point while one is held.
    int32_t (*alert)(int32_t player, uint32_t* endTime, FVEC3* point);
};
extern HudCalls g_HudCalls;
// The radar's answers from the player manager and the units: each player's
// controlled unit, health, deaths, civilians and the side relation.
void InstallHudUnitCalls();

// The radar of one local player over the game view.
void drawPlayerHud(int32_t player);
// Clears the noticed mark of every unit of sides 0 and 1.
void clearUnitHudMarks();

// Units linked to marker objects (the weapons' designations), four pairs.
int32_t setUnitMarker(CHLO* unit, void* marker);
void clearUnitMarker(CHLO* unit);
void* findUnitMarker(CHLO* unit);

// The script message drawing's fixed setting.
int32_t isScriptMessageShown();
