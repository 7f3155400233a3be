// The movement step's own cases: the end of defusing, the door kick, the
// animation length of a soldier the AI moves, the placements that need no
// mover (riding, a rag doll, the knife actions), the door on a route, what
// follows the mover (slow ground, exertion, the distance walked) and the
// head view's pose refresh.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/Anim.h"
#include "anim/AnimInstance.h"
#include "dynamics/RagDollDynObject.h"
#include "render/textures/SurfaceManager.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "units/GameStats.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <algorithm>

namespace
{
constexpr int32_t ACTION_KNIFE_ATTACK = 48;
constexpr int32_t ACTION_KNIFE_KILL_STEALTH = 49;
constexpr int32_t ACTION_DISEMBARKING = 71;
constexpr int32_t ACTION_DEFUSE_NUKE = 113;
constexpr int32_t ACTION_KICK_DOOR = 135;
constexpr int32_t RULE_DEFUSE_END = 94;
// The kick meets the door past this frame of the kick's animation.
constexpr float DOOR_KICK_FRAME = 7.5f;
// A kicked door flies open in this time, with this sound of its bank.
constexpr uint32_t DOOR_KICK_OPENING_MS = 500;
constexpr uint16_t DOOR_KICK_SOUND = 12;
// The floor's surface flags that slow a soldier down.
constexpr uint32_t SLOW_SURFACE_FLAGS = 0x2000 | 0x2;
// The head view of his player's camera.
constexpr int32_t CAMERA_HEAD_VIEW = 2;

int32_t IsDoorMarker(uint16_t marker)
{
    return TheMarkerManager && marker < TheMarkerManager->GetCount() &&
                   (TheMarkerManager->GetMarker(marker).flags & MARKER_DOOR)
               ? 1
               : 0;
}
} // namespace

GruntMovementLinks g_GruntMovementLinks = {[] { return 0; }};

void CHLOGrunt::DefuseEndStep()
{
    if (action != ACTION_DEFUSE_NUKE)
        return;
    int32_t args[2] = {0, id};
    g_pfnHLOLevelEvent(HLOEVENT_QUERY_DEFUSE_DONE, args);
    if (args[0] != 1)
        return;
    ApplyStateRule(RULE_DEFUSE_END);
    // Leaving the action tells the script and shows the item already; the
    // script hears of the end once.
    if (action != ACTION_DEFUSE_NUKE)
        return;
    int32_t ended[1] = {id};
    g_pfnHLOLevelEvent(HLOEVENT_DEFUSE_ENDED, ended);
    ShowHeldItemModel();
}

void CHLOGrunt::DoorKickStep()
{
    if (action != ACTION_KICK_DOOR || !useTarget || !(unitFlags & UNIT_ACTION_ANIM_STARTED))
        return;
    const CAnimInstance* body = GetAnimInstance();
    if (!body || body->GetLayerFrame(0) <= DOOR_KICK_FRAME)
        return;
    if (useTarget->type == HLOTYPE_DOOR)
    {
        auto* door = static_cast<CHLODoor*>(useTarget);
        door->motionDuration = DOOR_KICK_OPENING_MS;
        DoorSetOpen(door->id, 1.0f);
        door->PlaySound(DOOR_KICK_SOUND, 0);
    }
    useTarget = nullptr;
}

void CHLOGrunt::CopyLayerLength()
{
    CAnimInstance* body = GetAnimInstance();
    CAnimLayer* layer = body ? body->GetLayer(0) : nullptr;
    if (layer && layer->m_pAnim)
        layer->m_Length = float(layer->m_pAnim->m_FrameCount);
}

int32_t CHLOGrunt::PlaceWithoutMover(FVEC3& position)
{
    if (vehicle && action != ACTION_DISEMBARKING)
    {
        // He goes where the vehicle takes him: its zone is his.
        if (CEnvInstance* ride = vehicle->instance)
        {
            zone = ride->GetRoot();
            regionLink = ride;
        }
        SyncZoneLink();
        return 1;
    }
    if (ragDoll)
    {
        // The doll carries his instance (the world re-homes it as it
        // falls): his zone and region are where it now hangs.
        const auto* doll = static_cast<const CRagDollDynObject*>(ragDoll);
        if (instance && doll->GetCharacterPosition(position))
            instance->SetPosition(position, 1);
        if (CEnvInstance* root = instance ? instance->GetRoot() : nullptr; root && root != instance)
            zone = root;
        SetRegionLink(instance);
        SyncZoneLink();
        return 1;
    }
    if (action == ACTION_KNIFE_ATTACK || action == ACTION_KNIFE_KILL_STEALTH)
    {
        position = GetPosition();
        SyncZoneLink();
        return 1;
    }
    return 0;
}

void CHLOGrunt::DoorOnRouteStep()
{
    const uint16_t marker = moveInfo.GetCurrentMarker();
    const int32_t changed = marker != lastRouteMarker;
    lastRouteMarker = marker;
    if (player || moveState != MOVESTATE_FOLLOW_ROUTE || !doorInPassage || !changed || moveInfo.IsOnLastLeg())
        return;
    if (IsDoorMarker(marker) && IsDoorMarker(moveInfo.GetNextMarker()) &&
        (doorInPassage->doorFlags & DOOR_CLOSED))
        doorInPassage->SetClosed(0);
}

void CHLOGrunt::AfterMoverStep(const FVEC3& from, int32_t stepped)
{
    const _SURFACEPROP* floor = mover.m_pFloorSurface;
    if (floor && (floor->m_Flags & SLOW_SURFACE_FLAGS))
        flags3 |= GRUNT3_SLOW_GROUND;
    else
        flags3 &= ~GRUNT3_SLOW_GROUND;
    UpdateExertion(stepped && mover.GetSpeed() > 0.0f ? 1 : 0);
    if (g_pGameStats)
        g_pGameStats->Add(player        ? CGameStats::DISTANCE_PLAYER
                          : IsOwnSide() ? CGameStats::DISTANCE_OWN_SIDE
                                        : CGameStats::DISTANCE_OTHERS,
                          Length(mover.m_Position - from));
}

void CHLOGrunt::RefreshGroundZone()
{
    backingDistance = 0.0f;
    followPointUpdate = 0;
    if (IsMoverResting() && !IsOnLadder() && !vehicle)
        UpdateGroundZone(0.0f);
}

void CHLOGrunt::GroundZoneRereadStep(uint32_t now)
{
    if (!(flags3 & GRUNT3_REREAD_GROUND))
        return;
    UpdateGroundZone(100.0f);
    if (now > groundZoneDeadline)
        flags3 &= ~GRUNT3_REREAD_GROUND;
}

void CHLOGrunt::UpdateExertion(int32_t moving)
{
    exertion = std::clamp(exertion + (moving ? GameFrameDelta() : -GameFrameDelta()), 0.0f, 5.0f);
    if (CAnimInstance* body = GetAnimInstance())
    {
        const float e = exertion * 0.2f;
        body->SetSimpleAnimParams(e * 150.0f + exertionBase, e * 1.5f + 1.0f, 10.0f);
    }
}

void CHLOGrunt::RefreshHeadView()
{
    if (player && instance && ReadPlayerUnitView(player).cameraMode == CAMERA_HEAD_VIEW)
        instance->UpdatePose(0, 0);
}
