#pragma once
// The 2-D elements drawn over one local player's view after the world: the
// level script's two timed images, the satellite frame, the third-person
// crosshair and the first-person view of what the soldier holds (sniper
// scope, anti-tank sight, gun crosshair, binocular mask, medical kit hint,
// laser designator, radio sight, the pointing arrow of an advance order).

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CHLO;
class CLocalPlayer;

constexpr int32_t VIEW_OVERLAY_RECORDS = 4;
constexpr int32_t TIMED_IMAGES = 2;

struct ViewOverlayRecord
{
    int32_t hasPoint;
    FVEC3 worldPoint;
    int32_t screenX, screenY;
    float depth;
    float rhw;
    int32_t designationAccepted;
    float stanceFactor;
    float displayFactor;
    uint32_t lastFrame;
    uint32_t consecutiveFrames;
};

struct TimedImage
{
    int32_t imageId; // -1: free
    float secondsLeft;
    int32_t x, y, width, height;
};

struct SatelliteOverlay
{
    int32_t enabled;
    uint32_t colour; // ARGB
};

extern ViewOverlayRecord viewOverlayRecords[VIEW_OVERLAY_RECORDS];
extern TimedImage timedImages[TIMED_IMAGES];
extern SatelliteOverlay satelliteOverlay;
extern int32_t overlayNightVision;
extern uint32_t designatorPulseColour;
extern int32_t designatorLockSoundPlayed;
extern uint32_t designatorLastBeepTime;

// What the overlay reads of the player and his soldier beyond the player
// record. The player and soldier code install the answers; the defaults give
// no pointing view, no sway and no joint position (the unit's position
// serves); the stance factor is the soldier's and the item's sound plays from
// its own bank.
struct OverlayPlayerCalls
{
    int32_t (*pointingView)(CLocalPlayer* player);
    float (*advanceFacing)(CLocalPlayer* player);
    // The sway of the held weapon: pitch (x) and yaw (y).
    FVEC3 (*swayTarget)(CLocalPlayer* player);
    float (*stanceFactor)(CHLO* soldier);
    int32_t (*jointPosition)(CHLO* soldier, int32_t joint, FVEC3* out);
    // Plays an event of the soldier's current item's bank in 2-D.
    void (*playItemEvent)(CHLO* soldier, int32_t event);
};
extern OverlayPlayerCalls g_OverlayPlayerCalls;
// The start-up installs the players' answers (PlayerOverlayLinks) and the
// view reset at the end of a cut-scene.
void InstallPlayerOverlayLinks();

void drawPlayerViewOverlay(CLocalPlayer* player);
void setTimedImage(TimedImage* entry, int32_t image, float seconds, const float fractions[4]);
TimedImage* findFreeTimedImage();
void clearTimedImages();
void clearOverlayEntries();
void setOverlaySightPoint(const FVEC3& point, int32_t index);
void resetPlayerOverlay(int32_t index);
void resetOverlayState();
// The range text of the sight line: "XXX.XXm" with nothing sighted.
void formatRangeReadout(float sightDistance, char* out, uint32_t size);
