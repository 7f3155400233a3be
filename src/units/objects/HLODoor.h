#pragma once
// Doors and features: the scenery objects with behaviour that the factory
// builds from DOOR and FEATURE stat records.

#include "units/objects/HLO.h"

class CPortal;

// What a door takes from its stat record.
struct DoorMotion
{
    FVEC3 openOffset;
    FVEC3 openRotation;
    uint32_t flags;
    uint32_t durationMs;
    FVEC3 useOffset;
    // The door's sound bank file; empty for none.
    const char* soundBankName;
};

enum : uint32_t
{
    DOOR_MOVING = 0x01,
    DOOR_CLOSED = 0x02,
    DOOR_BIND_PORTALS = 0x04,
    DOOR_AUTO_OPEN = 0x08,
    DOOR_AUTO_CLOSE = 0x10,
    DOOR_SLIDING = 0x20,
    // Self-opening also for a door that swings: with DOOR_AUTO_OPEN, a held
    // hinged door opens again by itself when approached, as a sliding one does.
    DOOR_AUTO_OPEN_SWINGING = 0x40,
};

// The states a door reports to the level script.
enum : int32_t
{
    DOORSTATE_OPENING = 0,
    DOORSTATE_CLOSING = 1,
    DOORSTATE_OPEN = 2,
    DOORSTATE_CLOSED = 3,
};

constexpr int32_t DOOR_ROUTER_LINKS = 7;
constexpr uint16_t DOOR_NO_MARKER = 0xffff;

struct DoorRouterLink
{
    uint16_t markerA;
    uint16_t markerB;
    int32_t twoWay;
};

class CHLODoor : public CHLO
{
public:
    CHLODoor(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash,
             const DoorMotion& motion);

    void Update() override;
    void SecondaryUpdate() override;

    // 1 closes, 0 opens; a moving door turns back from where it is.
    void SetClosed(int32_t closed);
    // The entry used (0 to 6), 7 when all are in use, 0 without a marker graph.
    int32_t AddRouterLink(uint16_t markerA, uint16_t markerB, int32_t twoWay);
    // A saved state back: the flags; a door at rest stands at once where
    // they put it (a moving one goes on from its saved start time).
    void RestoreState(uint32_t flags, uint32_t start);
    void UpdateRouterLinks(int32_t open);
    // Plays one of the door's sound events at the door (radius 500).
    void PlaySound(uint16_t event, uint32_t key);
    // The door type's set-up handler: binds the doors of an active list to
    // the portals next to them.
    static void BindPortals(CHLO* head);

    uint32_t doorFlags;
    CPortal* portals[2];
    CEnvInstance* secondInstance;
    FVEC3 closedPosition;
    FVEC3 closedRotation;
    FVEC3 closedUsePoint;
    FVEC3 usePoint;
    FVEC3 openPosition;
    FVEC3 openRotation;
    FVEC3 openUsePoint;
    uint32_t motionStart;
    uint32_t motionDuration;
    DoorRouterLink routerLinks[DOOR_ROUTER_LINKS];

private:
    void SendState(int32_t state);
    void SetPortalsClosed(int32_t closed);
    void Pose(float f);
};

// Script functions: open (any value but 0) or close (0) a door by ID, rewrite
// its flags, list route links through it.
void DoorSetOpen(int32_t id, float value);
void DoorSetFlags(int32_t id, uint32_t clearMask, uint32_t setMask);
int32_t DoorAddRouterLinks(int32_t id, uint16_t markerA, uint16_t markerB, int32_t twoWay);
// Open and keep it so: it no longer closes by itself and opens by itself again.
void DoorOpenAndHold(int32_t id);
void DoorEnableAutoClose(int32_t id);
// Neither opening nor closing by itself.
void DoorRelease(int32_t id);
int32_t DoorIsSliding(int32_t id);
// The flags of every door of every side, active then inactive.
void SetAllDoorsStateBits(uint32_t clearMask, uint32_t setMask);
// Binds each door of the list that asks for it (flag 0x04) to the first two
// portals within 350 units of its closed position; a closed door closes them.
void BindDoorsToPortals(CHLO* head);
// A world switch works a door: the same rule as DoorSetOpen.
void DoorSwitchCallback(CHLO* door, float value);
