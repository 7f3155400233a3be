// The demo level's unit scenes: the room-B guard called through the door when
// the player's soldier crosses room A, the room-C lookout kneeling on his
// post, a soldier who comes in later at a waypoint and is given a rifle and
// magazines, a rifle over the yard firing timed bursts, the
// yard's barrel pushed whenever it has come to rest, and a pad in room A that
// flashes and sends the player's soldier on to room C.

#include "DemoUnits.h"

#include "LevelFrame.h"

namespace
{
constexpr HLOID ROOM_B_GUARD = 503;
constexpr HLOID LOOKOUT = 504;
constexpr HLOID REINFORCEMENT = 520;
constexpr HLOID SPARE_RIFLE = 310;
constexpr HLOID YARD_GUN = 311;
constexpr HLOID YARD_BARREL = 205;
constexpr HLOID DOOR_AB = 201;
// The route markers of rooms A and B, on either side of the door.
constexpr int32_t ROOM_A_MARKER = 0;
constexpr int32_t ROOM_B_MARKER = 1;

constexpr int32_t ROOM_A_POST = 20;
constexpr int32_t DOORWAY_B = 23;
constexpr int32_t TELEPORT_EXIT = 21;
constexpr int32_t ROOM_C_POST = 22;

// The level's first regions are the doorway, the lever's area and the yard;
// the demo's own follow, found by a point that lies in each.
constexpr int32_t FIRST_OWN_REGION = 3;
constexpr int32_t LAST_REGION = 15;
const float kTeleportPadPoint[3] = {80.0f, 0.0f, 550.0f};
const float kGuardCallPoint[3] = {700.0f, 0.0f, 500.0f};

// Game-clock milliseconds, timed by the ring's events.
constexpr float REINFORCEMENT_MS = 20000.0f;
constexpr float BURST_MS = 6000.0f;
constexpr float PUSH_MS = 8000.0f;

// The called guard's walk: to the doorway on room B's side, then through it.
enum GuardWalk : int32_t
{
    GUARD_ON_BEAT,
    GUARD_TO_DOORWAY,
    GUARD_THROUGH_DOOR,
    GUARD_AT_POST,
};
// Frames between two asks for a route the router turned down.
constexpr int32_t ROUTE_RETRY_FRAMES = 25;
constexpr float DOORWAY_REACHED = 160.0f;

struct DemoUnits
{
    int32_t teleportPad;
    int32_t guardCall;
    int32_t guardWalk;
    int32_t routeAsked;
    int32_t routeRetry;
};
DemoUnits s_units;

int32_t FindRegion(const float* point)
{
    for (int32_t region = FIRST_OWN_REGION; region <= LAST_REGION; ++region)
        if (g_Script->IsPointInRegion(point, region))
            return region;
    return -1;
}

// The guard leaves his beat for the post in room A: a route to the doorway,
// the door opened, and on through it; a route the router turns down is
// asked again a little later.
void WalkGuard()
{
    if (g_Script->UnitIsDead(ROOM_B_GUARD))
        return;
    if (s_units.guardWalk == GUARD_TO_DOORWAY &&
        g_Script->UnitIsNearWaypoint(ROOM_B_GUARD, DOORWAY_B, DOORWAY_REACHED))
    {
        s_units.guardWalk = GUARD_THROUGH_DOOR;
        s_units.routeAsked = 0;
        s_units.routeRetry = 0;
    }
    if (s_units.routeAsked)
        return;
    if (s_units.routeRetry > 0)
    {
        --s_units.routeRetry;
        return;
    }
    const int32_t goal = s_units.guardWalk == GUARD_TO_DOORWAY ? DOORWAY_B : ROOM_A_POST;
    if (!g_Script->GruntRouteToWaypoint(ROOM_B_GUARD, goal))
    {
        s_units.routeRetry = ROUTE_RETRY_FRAMES;
        return;
    }
    s_units.routeAsked = 1;
    if (goal == ROOM_A_POST)
        s_units.guardWalk = GUARD_AT_POST;
}

void CallGuard()
{
    s_units.guardWalk = GUARD_TO_DOORWAY;
    g_Script->DoorOpenAndHold(DOOR_AB);
    g_Script->UnitSetStateFlag10(ROOM_B_GUARD, 0);
    g_Script->GruntModeRun(ROOM_B_GUARD);
}

// He comes in at the post in room C with nothing, then takes the spare rifle
// in hand and three magazines.
void Reinforce(TimedCallbackRecord*)
{
    g_Script->UnitActivate(REINFORCEMENT);
    g_Script->GruntPlaceAtWaypoint(REINFORCEMENT, ROOM_C_POST, 1);
    g_Script->GruntEmptyInventory(REINFORCEMENT);
    if (g_Script->GruntGiveItem(REINFORCEMENT, SPARE_RIFLE))
        g_Script->GruntEquipItemByKey(REINFORCEMENT, SPARE_RIFLE);
    g_Script->WeaponAddMagazines(SPARE_RIFLE, 3, 0);
}

// A burst now and the next one queued.
void FireBurst(TimedCallbackRecord*)
{
    const float aim[3] = {2200.0f, 0.0f, -1400.0f};
    g_Script->AddTimedEvent(YARD_GUN, aim, -1, 40.0f, 6, 0, 120);
    g_Script->QueueCameraEvent(FireBurst, 0, 0, BURST_MS);
}

// A shove up and sideways once the barrel has settled from the last.
void PushBarrel(TimedCallbackRecord*)
{
    if (g_Script->FeatureIsAtRest(YARD_BARREL))
    {
        const float force[3] = {150000.0f, 250000.0f, 0.0f};
        const float offset[3] = {0.0f, 30.0f, 0.0f};
        g_Script->FeaturePushAt(YARD_BARREL, force, offset);
    }
    g_Script->QueueCameraEvent(PushBarrel, 0, 0, PUSH_MS);
}
} // namespace

void DemoUnitsStart()
{
    s_units = DemoUnits{};
    s_units.teleportPad = FindRegion(kTeleportPadPoint);
    s_units.guardCall = FindRegion(kGuardCallPoint);
    g_Script->GruntModeKneel(LOOKOUT);
    g_Script->UnitSetBehaviour(LOOKOUT, 1);
    g_Script->FeatureMakeDynamic(YARD_BARREL);
    g_Script->QueueCameraEvent(Reinforce, 0, 0, REINFORCEMENT_MS);
    g_Script->QueueCameraEvent(FireBurst, 0, 0, BURST_MS);
    g_Script->QueueCameraEvent(PushBarrel, 0, 0, PUSH_MS);
}

void DemoLinkDoorRoutes()
{
    // Routes run through the door between rooms A and B both ways.
    g_Script->DoorAddRouterLinks(DOOR_AB, ROOM_A_MARKER, ROOM_B_MARKER, 1);
}

void DemoUnitsFrame()
{
    if (s_units.guardWalk == GUARD_ON_BEAT && s_units.guardCall >= 0 &&
        g_Script->IsPlayerInRegion(s_units.guardCall))
        CallGuard();
    if (s_units.guardWalk == GUARD_TO_DOORWAY || s_units.guardWalk == GUARD_THROUGH_DOOR)
        WalkGuard();
    if (s_units.teleportPad >= 0 && g_Script->IsPlayerInRegion(s_units.teleportPad))
        g_Script->TeleportPlayerToWaypoint(TELEPORT_EXIT);
}
