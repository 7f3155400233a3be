#pragma once
// What a soldier reads of the local player who controls him: the player's
// move, turn and aim inputs, his control mode, the state of the FIRE control
// and whether the game screen is up with no menu of his open. The player code
// installs the reader; until it does, a soldier reads a player who does
// nothing.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CLocalPlayer;

// The sight distance of a sight line that hit nothing.
constexpr float PLAYER_SIGHT_NOTHING = 99900.0f;

struct PlayerUnitView
{
    float turnInput = 0.0f;    // -1..1, negative left
    float forwardInput = 0.0f; // -1..1, negative forward
    float strafeInput = 0.0f;  // -1..1, negative left
    float aimYawInput = 0.0f;
    float aimPitchInput = 0.0f;
    float lookYawRate = 0.0f;     // this frame's first-person yaw step in degrees
    float mousePitchDelta = 0.0f; // this frame's scaled mouse pitch
    int32_t controlMode = 0;      // 0 direct, 1 first person, 2 the soldier acts on his own
    int32_t headViewWanted = 0;
    int32_t mouseAimed = 0;     // the mouse aimed this frame
    int32_t mouseAimedLast = 0; // ... and in the last
    int32_t aimRate = 0;        // the profile's aim-rate switch
    int32_t mouseAcceleration = 1;
    int32_t fireState = 1;    // the FIRE control's state: 1 up, 2 went down, 4 down, 8 went up
    int32_t reading = 0;      // the player reads input at all
    int32_t onPlayScreen = 0; // the game screen shows and none of his three menu screens is open
    int32_t inputLocked = 0;  // his order screen is open
    int32_t cameraMode = 0;   // his camera's mode: 2 looks from the soldier's head
    // His crew screen (the seats of the vehicle he rides) is open.
    int32_t crewScreenOpen = 0;
    // ---- His sight line, which his shots in first person aim along ----
    // How far it reached the point it hit; 99900 when it hit nothing.
    float sightDistance = PLAYER_SIGHT_NOTHING;
    FVEC3 sightHitPoint{0.0f, 0.0f, 0.0f};
    // ---- end of his sight line ----
};

using PlayerUnitReader = void (*)(const CLocalPlayer* player, PlayerUnitView* out);
extern PlayerUnitReader g_pfnReadPlayerUnitView;

// The view of a player (a player who does nothing for none).
PlayerUnitView ReadPlayerUnitView(const CLocalPlayer* player);

// ---- What a soldier's code tells the player who controls him ----
// The player code installs the answers; until it does, nobody is told.
class CHLO;
struct PlayerUnitNotices
{
    // Force-feedback effect 0..19 on the player's controller at a strength
    // of 0..1.
    void (*rumble)(CLocalPlayer* player, int32_t effect, float strength);
    // The item in the soldier's hand changed: the head camera's zoom follows.
    void (*itemChanged)(CLocalPlayer* player);
    // The soldier went down: the weapon, item and crew screens close, input
    // is unlocked and the scope view ends.
    void (*soldierDown)(CLocalPlayer* player);
};
extern PlayerUnitNotices g_PlayerUnitNotices;

// ---- What a shot asks of the players ----
// The player code installs the answers; until it does, one player plays and
// no camera shakes.
struct PlayerShotLinks
{
    // How many local players play.
    int32_t (*playerCount)();
    // The player's camera, when he has one, shakes (magnitude, delay and
    // duration in ms).
    void (*shakeCamera)(CLocalPlayer* player, float magnitude, float delay, float duration);
};
extern PlayerShotLinks g_PlayerShotLinks;
// ---- end of what a shot asks of the players ----

// The force-feedback effects a soldier's player feels: landing after a fall,
// being hit, and a shot by a weapon of each class.
constexpr int32_t RUMBLE_LANDED = 17;
constexpr int32_t RUMBLE_HIT = 18;
int32_t RumbleEffectForWeaponClass(int32_t weaponClass);
// Plays the effect on the controller of the unit's player, when a player
// controls it.
void RumbleUnitPlayer(CHLO* unit, int32_t effect, float strength);
