// Doors: opening and closing with their route links, the motion between the
// closed and open poses, opening and closing by themselves near soldiers.

#include "units/objects/HLODoor.h"

#include "Tessaro3/Core/SystemFunctions.h"
#include "sound/SoundManager.h"
#include "units/objects/DoorRouteLinks.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/space/Portal.h"

#include <cstdio>
#include <cstring>

namespace
{
// Moves doors between a closed and an open pose and keeps their portals, route links, sounds and
// the level script in step. DOOR_CLOSED names the pose a door stands in or is heading for, while
// DOOR_MOVING says it is still on its way. SetClosed starts or reverses a motion, Update carries
// it to its end, and SecondaryUpdate starts motions for soldiers nearby and refreshes the route
// links. A door affects portals only after BindDoorsToPortals has filled its portal slots. Script
// requests to open or close go through SetClosed, but the flag functions write doorFlags directly.
constexpr float DOOR_REACH_SQUARED = 250000.0f;
constexpr uint32_t DOOR_AUTO_CLOSE_MS = 10000;
constexpr uint32_t INSTANCE_DOOR_FLAG2 = 0x8000;
constexpr float DOOR_PORTAL_REACH_SQUARED = 122500.0f;
constexpr uint16_t DOOR_SOUND_MOVING = 2206;
constexpr uint16_t DOOR_SOUND_START = 2782;
constexpr uint16_t DOOR_SOUND_STOP = 3221;
constexpr float DOOR_SOUND_RANGE = 500.0f;
constexpr uint32_t DOOR_SOUND_PRIORITY = 7;

float SquaredDistance(const FVEC3& a, const FVEC3& b)
{
    const FVEC3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The angles are negated and applied in the order Z, X, Y; rotations do not commute, so the order
// matters. Pose turns the use point with the same negated signs.
FVEC3 TurnedUseOffset(const FVEC3& offset, const FVEC3& rotation)
{
    _MATRIX turn;
    turn.Identity();
    turn.RotateZ(-rotation.z);
    turn.RotateX(-rotation.x);
    turn.RotateY(-rotation.y);
    FVEC3 out;
    turn.TransformNormal(offset, out);
    return out;
}

// A copy of the door's instance under the zone on the other side of the
// portal, so that the door is drawn from both rooms; null when that zone is
// not found.
CEnvInstance* MakeSecondInstance(const CHLODoor& door, const CPortal& portal)
{
    // The counter gives each copy a name of its own.
    static int32_t s_SecondInstances = 0;
    CEnvInstance* own = door.instance;
    if (!own || !own->m_pObject || !g_pEnvironment)
        return nullptr;
    // A portal joins two zones. If its owner is the door's own zone, the other side is the
    // neighbour; otherwise the owner already is the other side.
    const CEnvInstance* side = portal.m_pOwner;
    if (side && door.zone && side->m_NameHash == door.zone->m_NameHash)
        side = portal.m_pNeighbour;
    CEnvInstance* other = side ? g_pEnvironment->FindInstanceByHash(side->m_NameHash) : nullptr;
    if (!other)
        return nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "DOORINST2#_%d", s_SecondInstances++);
    // The copy starts in the closed pose because only closed doors get one; from then on Pose
    // moves both instances together.
    CEnvInstance* second = g_pEnvironment->CreateInstance(
        name, own->m_pObject, &own->m_Scale, door.closedPosition, door.closedRotation, own->m_Kind, 0);
    if (!second)
        return nullptr;
    other->AttachChild(second);
    second->m_LightCount = own->m_LightCount;
    std::memcpy(second->m_Lights, own->m_Lights, sizeof second->m_Lights);
    second->SetCollidable(!(own->m_Flags & EIFLAG_NO_LINE_TESTS), 0);
    return second;
}

CHLODoor* DoorByID(int32_t id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetTypedHLOByID(id, HLOTYPE_DOOR, 0) : nullptr;
    return object && object->type == HLOTYPE_DOOR ? static_cast<CHLODoor*>(object) : nullptr;
}
} // namespace

CHLODoor::CHLODoor(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash,
                   const DoorMotion& motion)
    : CHLO(placement, statRecord, statNameHash), doorFlags(motion.flags), portals{nullptr, nullptr},
      secondInstance(nullptr), closedPosition(placement.position), closedRotation(placement.rotation),
      closedUsePoint(GetPosition() + TurnedUseOffset(motion.useOffset, placement.rotation)),
      usePoint(closedUsePoint), openPosition(placement.position + motion.openOffset),
      openRotation(placement.rotation + motion.openRotation),
      openUsePoint(closedUsePoint + motion.openOffset), motionStart(0), motionDuration(motion.durationMs)
{
    // Without an instance the use points are worked out again from the placement itself. This has
    // to come before openUsePoint is derived from closedUsePoint below.
    if (!instance)
        closedUsePoint = usePoint =
            placement.position + TurnedUseOffset(motion.useOffset, placement.rotation);
    openUsePoint = closedUsePoint + motion.openOffset;
    for (DoorRouterLink& link : routerLinks)
        link = DoorRouterLink{DOOR_NO_MARKER, DOOR_NO_MARKER, 0};
    // A door whose open rotation equals its closed one can only shift, so it counts as sliding.
    // The flag decides which sounds it plays and whether DOOR_AUTO_OPEN is enough to open it by
    // itself.
    if (openRotation.x == closedRotation.x && openRotation.y == closedRotation.y &&
        openRotation.z == closedRotation.z)
        doorFlags |= DOOR_SLIDING;
    if (motion.soundBankName && motion.soundBankName[0] && g_pSoundManager)
        soundBank = g_pSoundManager->LoadSoundBank(motion.soundBankName, 0);
    if (instance)
        instance->m_Flags2 |= INSTANCE_DOOR_FLAG2;
}

void CHLODoor::PlaySound(uint16_t event, uint32_t key)
{
    if (!g_pSoundManager || !soundBank)
        return;
    const FVEC3 position = GetPosition();
    g_pSoundManager->PlayEvent(soundBank, event, &position, DOOR_SOUND_RANGE, key, DOOR_SOUND_PRIORITY);
}

void CHLODoor::SendState(int32_t state)
{
    int32_t args[2] = {id, state};
    g_pfnHLOLevelEvent(HLOEVENT_DOOR_STATE, args);
}

void CHLODoor::SetClosed(int32_t closed)
{
    if (closed == 0)
    {
        // The flag holds the target, so a door already open or opening only reports the state
        // again; its motion and sounds are left alone.
        if (!(doorFlags & DOOR_CLOSED))
        {
            SendState(DOORSTATE_OPEN);
            return;
        }
        doorFlags &= ~DOOR_CLOSED;
        SendState(DOORSTATE_OPENING);
        // The moving sound is played under soundKey so that Update can stop it when the motion
        // ends; the start sound has key 0 and is not stopped there.
        PlaySound(DOOR_SOUND_MOVING, soundKey);
        PlaySound(DOOR_SOUND_START, 0);
    }
    else if (closed == 1)
    {
        if (doorFlags & DOOR_CLOSED)
        {
            SendState(DOORSTATE_CLOSED);
            return;
        }
        doorFlags |= DOOR_CLOSED;
        SendState(DOORSTATE_CLOSING);
        PlaySound(DOOR_SOUND_MOVING, soundKey);
        if (doorFlags & DOOR_SLIDING)
            PlaySound(DOOR_SOUND_START, 0);
    }
    const uint32_t now = HLOGameTime();
    // Turning back mirrors the elapsed time, so the door goes on from where it is. With a duration
    // of 1000, a start of 5000 and now at 5300, the new start is 4600: 700 ms count as done and
    // the 300 ms already travelled remain.
    if (doorFlags & DOOR_MOVING)
        motionStart = 2 * now - motionDuration - motionStart;
    else
    {
        doorFlags |= DOOR_MOVING;
        motionStart = now;
    }
}

void CHLODoor::SetPortalsClosed(int32_t closed)
{
    for (CPortal* portal : portals)
        if (portal)
            portal->m_Closed = closed;
}

void CHLODoor::BindPortals(CHLO* head)
{
    BindDoorsToPortals(head);
}

void BindDoorsToPortals(CHLO* head)
{
    if (!g_pEnvironment)
        return;
    for (CHLO* object = head; object; object = object->next)
    {
        if (object->type != HLOTYPE_DOOR)
            continue;
        auto* door = static_cast<CHLODoor*>(object);
        if (!(door->doorFlags & DOOR_BIND_PORTALS))
            continue;
        int32_t bound = 0;
        for (uint32_t z = 0; z < g_pEnvironment->m_ZoneCount; ++z)
        {
            CEnvInstance* zoneInstance = g_pEnvironment->m_ppZones ? g_pEnvironment->m_ppZones[z] : nullptr;
            CZone* zone = zoneInstance ? zoneInstance->m_pZone : nullptr;
            for (CPortal* portal = zone ? zone->GetPortals() : nullptr; portal; portal = portal->m_pNext)
            {
                if (SquaredDistance(portal->m_Bounds.centre, door->closedPosition) >=
                    DOOR_PORTAL_REACH_SQUARED)
                    continue;
                // Both slots are filled here, so the two names in the message can be read. Further
                // portals are reported and left unbound.
                if (bound == 2)
                {
                    ReportError(
                        "Door '%s' has at least 3 portals near it.\nOnly 2 are allowed.\nPortals are:\n%s "
                        "\n %s \n%s.\n",
                        door->instance ? door->instance->GetName() : "", door->portals[0]->m_Name,
                        door->portals[1]->m_Name, portal->m_Name);
                    continue;
                }
                door->portals[bound++] = portal;
                // An open door keeps the portal for later but neither closes it nor gets a second
                // instance.
                if (!(door->doorFlags & DOOR_CLOSED))
                    continue;
                portal->m_Closed = 1;
                // One copy serves both portals; the second portal is tried only if the first gave
                // none.
                if (!door->secondInstance)
                    door->secondInstance = MakeSecondInstance(*door, *portal);
            }
        }
    }
}

// Places the door at fraction f of its way, 0 being closed and 1 open. The use point turns with
// the swing about the closed position, so on a sliding door, whose swing is zero, it stays where
// it was.
void CHLODoor::Pose(float f)
{
    const FVEC3 swing = (openRotation - closedRotation) * f;
    const FVEC3 rotation = closedRotation + swing;
    const FVEC3 position = closedPosition + HLOTurnOffset((openPosition - closedPosition) * f, rotation);
    if (instance)
        instance->SetPosition(position, 0);
    SetRotation(rotation);
    if (secondInstance)
    {
        secondInstance->SetPosition(position, 0);
        secondInstance->SetRotation(rotation);
    }
    _MATRIX useTurn;
    useTurn.Identity();
    useTurn.RotateX(-swing.x);
    useTurn.RotateY(-swing.y);
    FVEC3 useOffset;
    useTurn.TransformNormal(closedUsePoint - closedPosition, useOffset);
    usePoint = closedPosition + useOffset;
}

void CHLODoor::Update()
{
    if (!(doorFlags & DOOR_MOVING))
        return;
    const int32_t closing = (doorFlags & DOOR_CLOSED) != 0;
    int32_t ended = 0;
    const float f = HLOMoveFraction(motionStart, motionDuration, closing, ended);
    // Portals open as soon as the door starts to open but close only once it is fully shut, so the
    // view through a partly open door is not cut off.
    if (!closing)
        SetPortalsClosed(0);
    if (ended)
    {
        doorFlags &= ~DOOR_MOVING;
        if (closing)
            SetPortalsClosed(1);
        SendState(closing ? DOORSTATE_CLOSED : DOORSTATE_OPEN);
        // A hinged door ends its opening without a stop sound, just as it starts closing without a
        // start sound.
        if (closing || (doorFlags & DOOR_SLIDING))
            PlaySound(DOOR_SOUND_STOP, 0);
        if (g_pSoundManager)
            g_pSoundManager->StopKey(soundKey);
    }
    Pose(f);
}

void CHLODoor::RestoreState(uint32_t flags, uint32_t start)
{
    doorFlags = flags;
    motionStart = start;
    // A moving door is left to Update. A door at rest gets nothing from Update, so its portals,
    // pose and links are set here, without sounds or script events.
    if (doorFlags & DOOR_MOVING)
        return;
    const int32_t closed = (doorFlags & DOOR_CLOSED) != 0;
    SetPortalsClosed(closed);
    Pose(closed ? 0.0f : 1.0f);
    UpdateRouterLinks(closed ? 0 : 1);
}

void CHLODoor::SecondaryUpdate()
{
    if (g_pHLOManager)
        for (CHLO* soldier = g_pHLOManager->GetFirstActive(0, HLOTYPE_GRUNT); soldier;
             soldier = soldier->next)
        {
            const FVEC3 p = soldier->GetPosition();
            // The mask asks for closed, self-opening and not moving. Flags 0x2A (sliding) or 0x4A
            // (hinged with the extra flag) pass, while 0x0A alone does not. The reach is 500
            // units, compared squared.
            if ((doorFlags & 0x0B) == 0x0A && (doorFlags & (DOOR_SLIDING | DOOR_AUTO_OPEN_SWINGING)) &&
                SquaredDistance(closedPosition, p) <= DOOR_REACH_SQUARED)
                SetClosed(0);
            // Asks for self-closing, open and not moving, more than ten seconds after motionStart,
            // which is when the motion began rather than ended. SetClosed sets DOOR_MOVING, so
            // once either test has fired, both fail for the remaining soldiers.
            if ((doorFlags & 0x13) == 0x10 && HLOGameTime() > motionStart + DOOR_AUTO_CLOSE_MS &&
                SquaredDistance(openPosition, p) > DOOR_REACH_SQUARED)
                SetClosed(1);
        }
    // Follows the target flag, so links are added as soon as a door begins to open and removed as
    // soon as it begins to close.
    UpdateRouterLinks((doorFlags & DOOR_CLOSED) ? 0 : 1);
}

void CHLODoor::UpdateRouterLinks(int32_t open)
{
    IDoorRouteLinks* graph = GetDoorRouteLinks();
    if (!graph->HasGraph())
        return;
    const uint32_t markers = graph->MarkerCount();
    int32_t changed = 0;
    for (const DoorRouterLink& link : routerLinks)
    {
        // AddRouterLink fills entries from the front, so the first empty one ends the list.
        if (link.markerA == DOOR_NO_MARKER && link.markerB == DOOR_NO_MARKER)
            break;
        // Marker numbers beyond the current graph are skipped, not removed from the door's list.
        if (link.markerA >= markers || link.markerB >= markers)
            continue;
        changed |=
            open ? graph->AddLink(link.markerA, link.markerB) : graph->RemoveLink(link.markerA, link.markerB);
        if (link.twoWay)
            changed |= open ? graph->AddLink(link.markerB, link.markerA)
                            : graph->RemoveLink(link.markerB, link.markerA);
    }
    // The graph is marked only when a call reported a change, since this runs on every secondary
    // update.
    if (changed)
        graph->MarkDirty();
}

int32_t CHLODoor::AddRouterLink(uint16_t markerA, uint16_t markerB, int32_t twoWay)
{
    if (!GetDoorRouteLinks()->HasGraph())
        return 0;
    for (int32_t i = 0; i < DOOR_ROUTER_LINKS; ++i)
    {
        DoorRouterLink& link = routerLinks[i];
        // A pair already listed keeps its entry and its old twoWay value. The match is by
        // direction, so B to A is a different pair from A to B.
        if (link.markerA == markerA && link.markerB == markerB)
            return i;
        if (link.markerA == DOOR_NO_MARKER && link.markerB == DOOR_NO_MARKER)
        {
            // Only the list changes here; the graph follows at the next UpdateRouterLinks.
            link = DoorRouterLink{markerA, markerB, twoWay};
            return i;
        }
    }
    return DOOR_ROUTER_LINKS;
}

void DoorSwitchCallback(CHLO* object, float value)
{
    if (!object || object->type != HLOTYPE_DOOR)
        return;
    auto* door = static_cast<CHLODoor*>(object);
    // Requests made while the door is moving are dropped, not queued. Calling SetClosed directly
    // is what turns a moving door back.
    if (!(door->doorFlags & DOOR_MOVING))
        door->SetClosed(value == 0.0f ? 1 : 0);
}

void DoorSetOpen(int32_t id, float value)
{
    DoorSwitchCallback(DoorByID(id), value);
}

void DoorSetFlags(int32_t id, uint32_t clearMask, uint32_t setMask)
{
    // Bits are cleared before others are set, so a bit in both masks ends up set. Changing
    // DOOR_CLOSED this way starts no motion and leaves the portals as they are.
    if (CHLODoor* door = DoorByID(id))
        door->doorFlags = (door->doorFlags & ~clearMask) | setMask;
}

void DoorOpenAndHold(int32_t id)
{
    // If the door is moving this request is dropped, yet the flags below still change.
    DoorSetOpen(id, 1.0f);
    DoorSetFlags(id, DOOR_AUTO_CLOSE, DOOR_AUTO_OPEN | DOOR_AUTO_OPEN_SWINGING);
}

void DoorEnableAutoClose(int32_t id)
{
    DoorSetFlags(id, 0, DOOR_AUTO_CLOSE);
}

void DoorRelease(int32_t id)
{
    // DOOR_AUTO_OPEN_SWINGING may stay set, as it has no effect without DOOR_AUTO_OPEN.
    DoorSetFlags(id, DOOR_AUTO_CLOSE | DOOR_AUTO_OPEN, 0);
}

int32_t DoorIsSliding(int32_t id)
{
    const CHLODoor* door = DoorByID(id);
    return door && (door->doorFlags & DOOR_SLIDING) ? 1 : 0;
}

void SetAllDoorsStateBits(uint32_t clearMask, uint32_t setMask)
{
    if (!g_pHLOManager)
        return;
    for (int32_t side = 0; side < g_pHLOManager->sideCount; side++)
        for (CHLO* first : {g_pHLOManager->GetFirstActive(side, HLOTYPE_DOOR),
                            g_pHLOManager->GetFirstInactive(side, HLOTYPE_DOOR)})
            for (CHLO* object = first; object; object = object->next)
            {
                // The cast relies on the lists being fetched by door type.
                auto* door = static_cast<CHLODoor*>(object);
                door->doorFlags = (door->doorFlags & ~clearMask) | setMask;
            }
}

int32_t DoorAddRouterLinks(int32_t id, uint16_t markerA, uint16_t markerB, int32_t twoWay)
{
    CHLODoor* door = DoorByID(id);
    // An unknown ID gives 0, the same value as the first entry, so 0 does not prove that a link
    // was stored.
    return door ? door->AddRouterLink(markerA, markerB, twoWay) : 0;
}
