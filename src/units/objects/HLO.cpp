// The high-level object base: construction from a placement, its zone and
// region links, ground placement, orientation and the moved tests.

#include "units/objects/HLO.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "anim/AnimInstance.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "world/WorldGlobals.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/MarkerPairList.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// The constructor masks this bit out last, so a placement's instanceFlags cannot leave it set.
constexpr uint32_t INSTANCE_CLEARED_FLAG = 0x10000000;
constexpr float WORLD_TOP = 1.0e6f;
constexpr float WORLD_BOTTOM = -1.0e6f;
constexpr float OUTSIDE_MARGIN = 100.0f;

// The instance that holds a zone above the given one (itself included), else its root.
CEnvInstance* AreaAncestor(CEnvInstance* instance)
{
    // The walk starts at the instance itself, so a region that holds a zone is its own answer.
    // Null in gives null out.
    for (CEnvInstance* walk = instance; walk; walk = walk->m_pParent)
        if (walk->m_pZone)
            return walk;
    return instance ? instance->GetRoot() : nullptr;
}

float SquaredDistance(const FVEC3& a, const FVEC3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
} // namespace

// IsOwnSide reads this as a signed byte, so a value from 0x80 up makes no object count as own.
uint8_t LocalSide = 0;

uint32_t HLOGameTime()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

// The unsigned subtraction stays right when the clock wraps, and a zero duration ends at once.
// With start 1000, duration 400 and the time at 1100, t is 0.25: forwards gives 0.25, backwards
// 0.75. At 1500 t is 1.25, so ended is set and the result is clamped to 1 or 0.
float HLOMoveFraction(uint32_t start, uint32_t duration, int32_t backwards, int32_t& ended)
{
    const float t = duration ? float(HLOGameTime() - start) / float(duration) : 1.0f;
    const float f = backwards ? 1.0f - t : t;
    ended = backwards ? f <= 0.0f : f >= 1.0f;
    if (ended)
        return backwards ? 0.0f : 1.0f;
    return f;
}

// Turns by angles.y and angles.x in that order, which matters because rotations do not commute;
// angles.z is ignored.
FVEC3 HLOTurnOffset(const FVEC3& offset, const FVEC3& angles)
{
    _MATRIX turn;
    turn.Identity();
    turn.RotateY(angles.y);
    turn.RotateX(angles.x);
    FVEC3 out;
    turn.TransformNormal(offset, out);
    return out;
}

CHLO::CHLO(const HLOPlacement& placement, const void* statRecord, uint32_t statName)
    : type(uint32_t(placement.objectType)), id(placement.id),
      flags(placement.objectFlags), explosionRing{0xff, 0xff, 0xff, 0xff}, explosionRingCursor(0),
      side(placement.bytes[0]), listPriority(static_cast<int8_t>(placement.bytes[1])), next(nullptr),
      zone(nullptr), regionLink(nullptr), stat(statRecord), statNameHash(statRecord ? statName : 0),
      key(placement.key), instance(nullptr), lastPosition(placement.position), soundBank(nullptr),
      activationTime(0), dueTime(0), soundKey(g_pSoundManager ? g_pSoundManager->NewSoundKey() : 0),
      moveRadius(0.0f), lightsFromRegion(placement.inheritLights ? 1 : 0)
{
    // CreateInstance builds the instance name from id, which the initialiser list has already set.
    // Kind -1 takes the model's own type.
    if (placement.objectName[0])
        instance = CreateInstance(placement.objectName, placement.object, -1, FVEC3(1.0f, 1.0f, 1.0f),
                                  placement.position, placement.rotation);
    // The object lives on without an instance, zone or region link. This is why the methods below
    // test instance and answer with zeros or do nothing.
    if (!instance)
        return;
    ApplyOverrideTexture(placement.texture);
    instance->InitRenderInfo(placement.renderInfo);
    instance->m_pOwner = this;
    instance->m_Flags |= placement.instanceFlags;
    instance->m_Flags2 |= placement.instanceFlags2;
    // A model with a bottom and a top connector is a ladder.
    g_LadderList.AddFromObject(this, *instance);

    // The region is taken from the placement's parent, then from the ground under its x and z,
    // then from the first instance of kind 5. If all three fail the object keeps null links.
    CEnvInstance* region = placement.parent;
    if (!region)
    {
        CollisionResult probe;
        probe.Clear();
        if (ProbeEnvironment(placement.position.x, placement.position.z, &probe))
            region = probe.instance;
    }
    if (!region)
    {
        if (placement.objectFlags & HLOFLAG_ACTIVE)
            ReportError("Failed to find HLO ground point \"%s %d\"\nSetting to default", placement.name,
                        placement.id);
        for (CEnvInstance* walk = g_pEnvironment ? g_pEnvironment->m_pInstances : nullptr; walk;
             walk = walk->m_pNext)
            if (walk->m_Kind == 5)
            {
                region = walk;
                break;
            }
    }
    if (region)
        AttachToRegion(region);
    // Needs the region link made just above. An object meant to inherit lights but left without a
    // region falls back to the placement's own lights, capped at HLO_PLACEMENT_LIGHTS.
    if (lightsFromRegion && regionLink)
        instance->CopyLights(*regionLink);
    else
        for (int32_t i = 0; i < placement.lightCount && i < HLO_PLACEMENT_LIGHTS; ++i)
            instance->AddLight(placement.lights[i]);
    instance->m_Flags &= ~INSTANCE_CLEARED_FLAG;
}

CHLO::~CHLO()
{
    // The instance is not destroyed here. Its back pointer is cleared so that it does not point at
    // a dead object, unless another owner has taken it over meanwhile.
    if (instance && instance->m_pOwner == this)
        instance->m_pOwner = nullptr;
}

// Needs an instance; the constructor calls it after its null test. An animated instance takes the
// page through SetTexture, any other directly in its member.
void CHLO::ApplyOverrideTexture(const char* textureName)
{
    // The environment file writes "NOTEXTURE" where a placement keeps its
    // model's own texture.
    if (!textureName[0] || strcasecmp(textureName, "NOTEXTURE") == 0)
        return;
    CTexturePage* page = g_pTextureManager ? g_pTextureManager->AddTexture(textureName, 0) : nullptr;
    if (CAnimInstance* animated = dynamic_cast<CAnimInstance*>(instance))
        animated->SetTexture(page);
    else
        instance->m_pTexture = page;
}

void CHLO::StartEmitter(CEnvObject* model, int32_t pieces, int32_t big, float spread, int32_t burning)
{
    if (!g_pAttachedEmitters || !instance)
        return;
    const uint32_t level = (flags & HLOFLAG_WIDE_EFFECT_MASK) ? 0x4FFFFFFFu : 0x3FFFFFFFu;
    g_pAttachedEmitters->Start(instance, model, pieces, level, big, spread, burning);
}

uint32_t CHLO::GetLastDrawnTime() const
{
    return instance ? uint32_t(instance->m_DrawTime) : 0u;
}

int32_t CHLO::GetFramesSinceDrawn() const
{
    return instance ? instance->GetFramesSinceDrawn() : 0;
}

int32_t CHLO::WasEverDrawn() const
{
    return instance && instance->m_LastDrawnFrame != EIFRAME_NEVER_DRAWN ? 1 : 0;
}

// Keeps two links: zone is the root of the region's tree, while regionLink is the very piece that
// was hit. For a floor inside a building, zone becomes the building and regionLink the floor. If
// the piece is the object's own instance, the link goes to what AreaAncestor finds from it.
void CHLO::AttachToRegion(CEnvInstance* region)
{
    if (region != zone)
        SetZoneInstance(AreaAncestor(region) ? AreaAncestor(region)->GetRoot() : nullptr);
    regionLink = region == instance ? AreaAncestor(region) : region;
}

CEnvInstance* CHLO::CreateInstance(const char* objectName, CEnvObject* object, int32_t kind,
                                   const FVEC3& scale, const FVEC3& position, const FVEC3& rotation)
{
    // Recorded before anything can fail, so the moved tests measure from the placement's position.
    lastPosition = position;
    if (!g_pEnvironment)
        return nullptr;
    if (!object)
        object = g_pEnvironment->FindOrLoadObject(kind, objectName, 1, nullptr);
    if (!object)
    {
        ReportError("Failed to open...\n%s", objectName);
        return nullptr;
    }
    // The id is appended to the name, so "crate" with id 12 becomes "crate12". An overlong name is
    // cut to fit the buffer.
    char instanceName[HLO_NAME_SIZE + 16];
    std::snprintf(instanceName, sizeof instanceName, "%s%d", objectName, id);
    const int32_t instanceKind = kind == -1 ? object->m_Type : kind;
    if (instanceKind == 4)
    {
        CEnvInstance* made = g_pEnvironment->CreateAnimInstance(instanceName, object, &scale, position,
                                                                rotation, instanceKind, 3);
        if (made)
            made->m_Flags |= EIFLAG_HIERARCHICAL;
        return made;
    }
    return g_pEnvironment->CreateInstance(instanceName, object, &scale, position, rotation, instanceKind, 3);
}

// Null keeps the present zone and hangs the instance under it again, which undoes DetachFromZone,
// as that leaves zone untouched. The instance leaves its old parent before it joins the new one,
// and is never attached to itself.
void CHLO::SetZoneInstance(CEnvInstance* zoneInstance)
{
    if (zoneInstance)
        zone = zoneInstance;
    if (zone && instance && zone != instance)
    {
        instance->Detach();
        zone->AttachChild(instance);
    }
}

void CHLO::DetachFromZone()
{
    if (instance)
        instance->Detach();
}

// Null forgets the zone without detaching the instance. Any other target is resolved to its root
// first, so zone keeps holding a root.
void CHLO::SetZone(CEnvInstance* target)
{
    if (!target)
    {
        zone = nullptr;
        return;
    }
    if (target == zone)
        return;
    if (CEnvInstance* area = AreaAncestor(target))
        SetZoneInstance(area->GetRoot());
}

void CHLO::SetRegionLink(CEnvInstance* target)
{
    if (!target)
        regionLink = nullptr;
    else if (target != regionLink)
        regionLink = target == instance ? AreaAncestor(target) : target;
}

// Lights do not follow by themselves when regionLink changes; callers run this after setting the
// link.
void CHLO::SyncZoneLink()
{
    if (lightsFromRegion && regionLink && instance)
        instance->CopyLights(*regionLink);
}

void CHLO::FindZone()
{
    const FVEC3 position = GetPosition();
    CollisionResult probe;
    probe.Clear();
    if (ProbeEnvironment(position.x, position.z, &probe) && probe.instance)
        AttachToRegion(probe.instance);
    else
        zone = regionLink = nullptr;
}

int32_t CHLO::ProbeEnvironment(float x, float z, CollisionResult* record)
{
    if (!g_pEnvironment)
        return 0;
    // The object's own collision is off during the search, or it could find itself as the ground.
    // It must be switched on again before returning.
    if (instance)
        instance->SetCollidable(0, 0);
    const int32_t result = g_pEnvironment->FindGroundXZ(x, z, record);
    if (instance)
        instance->SetCollidable(1, 0);
    return result;
}

// Uses the environment and the instance unchecked, so callers test both first.
int32_t CHLO::VerticalLineTest(const FVEC3& point, CollisionResult& hit)
{
    hit.Clear();
    instance->SetCollidable(0, 0);
    const int32_t found = g_pEnvironment->LineTestNearZones(
        FVEC3(point.x, WORLD_TOP, point.z), FVEC3(point.x, WORLD_BOTTOM, point.z), 0.0f, &hit, 0);
    instance->SetCollidable(1, 0);
    return found;
}

void CHLO::PlaceOnGround(const FVEC3& point, int32_t, int32_t keepPoint, int32_t, int32_t)
{
    if (!g_pEnvironment || !instance)
        return;
    CollisionResult hit;
    if (!VerticalLineTest(point, hit))
        return;
    // With keepPoint the object stays at the given height, yet its zone and region still come from
    // the ground that was hit.
    instance->SetPosition(keepPoint ? point : hit.GetWorldPoint(), 0);
    if (hit.instance)
        AttachToRegion(hit.instance);
    else
        zone = regionLink = nullptr;
    SyncZoneLink();
}

// The line is vertical, so the distance is in effect the height difference. With a limit of 2 and
// ground 3 below, 9 exceeds 4 and nothing changes. A limit of zero or less means no limit.
void CHLO::UpdateGroundZone(float maximumDistance)
{
    if (!g_pEnvironment || !instance)
        return;
    const FVEC3 position = GetPosition();
    CollisionResult hit;
    if (!VerticalLineTest(position, hit) || !hit.instance)
        return;
    const FVEC3 point = hit.GetWorldPoint();
    if (maximumDistance > 0.0f && SquaredDistance(point, position) > maximumDistance * maximumDistance)
        return;
    CEnvInstance* root = hit.instance->GetRoot();
    // While the root is unchanged neither the position nor regionLink is touched, even if another
    // piece of the same zone lies below.
    if (root == zone)
        return;
    instance->SetPosition(point, 0);
    SetZone(root);
    SetRegionLink(hit.instance);
    SyncZoneLink();
}

// Turns the object towards the point without roll and takes the zone found there; the position
// itself is not written.
void CHLO::PlaceAt(const FVEC3& point)
{
    FVEC3 angles;
    GetAnglesBetweenPoints(GetPosition(), point, angles);
    angles.z = 0.0f;
    SetRotation(angles);
    CollisionResult probe;
    probe.Clear();
    if (ProbeEnvironment(point.x, point.z, &probe) && probe.instance)
        SetZone(probe.instance);
}

void CHLO::SetRotation(const FVEC3& angles)
{
    if (!instance)
        return;
    if (flags & HLOFLAG_REVERSED)
        instance->SetRotationFlipped(angles);
    else
        instance->SetRotation(angles);
}

void CHLO::GetRotation(FVEC3& angles) const
{
    angles = instance ? instance->m_Rotation : FVEC3(0.0f, 0.0f, 0.0f);
}

FVEC3 CHLO::GetPosition() const
{
    FVEC3 position(0.0f, 0.0f, 0.0f);
    if (instance)
        instance->GetPosition(position);
    return position;
}

int32_t CHLO::MovedSinceLastFrame() const
{
    // A zero moveRadius makes the slightest change count; otherwise the distance must exceed the
    // radius.
    const FVEC3 position = GetPosition();
    if (moveRadius == 0.0f)
        return position.x != lastPosition.x || position.y != lastPosition.y || position.z != lastPosition.z;
    return SquaredDistance(position, lastPosition) > moveRadius * moveRadius;
}

int32_t CHLO::HasMoved() const
{
    if (flags & HLOFLAG_MOVED)
        return 1;
    // Unlike MovedSinceLastFrame, a zero moveRadius means 1 here: a shift of 0.8 counts there but
    // not here.
    const float radius = moveRadius > 0.0f ? moveRadius : 1.0f;
    return SquaredDistance(GetPosition(), lastPosition) > radius * radius;
}

int32_t CHLO::IsOutsideWorld() const
{
    if (!g_pEnvironment)
        return 0;
    // With an upper x bound of 500, an object is outside once past 600. One without an instance is
    // judged at the origin.
    const FVEC3 p = GetPosition();
    const FVEC3& lo = g_pEnvironment->m_BoundsMin;
    const FVEC3& hi = g_pEnvironment->m_BoundsMax;
    return p.x < lo.x - OUTSIDE_MARGIN || p.y < lo.y - OUTSIDE_MARGIN || p.z < lo.z - OUTSIDE_MARGIN ||
           p.x > hi.x + OUTSIDE_MARGIN || p.y > hi.y + OUTSIDE_MARGIN || p.z > hi.z + OUTSIDE_MARGIN;
}

void CHLO::SetActiveTellingAI(int32_t flag)
{
    if ((flag != 0) == (IsActive() != 0))
        return;
    // The handler must hear first, because it reads the old state: an object still active is
    // leaving, so a cursor on it moves on while its next link still holds. An inactive one is
    // arriving and may fill an empty cursor.
    if (g_pAIHandler)
        g_pAIHandler->OnHLOActivated(this);
    CHLO::SetActive(flag);
}

void CHLO::SetActive(int32_t flag)
{
    if (!g_pHLOManager)
        return;
    // A repeated call with the same state does nothing, so activationTime keeps the moment of the
    // first activation.
    if (!(flags & HLOFLAG_ACTIVE) && flag)
    {
        g_pHLOManager->Activate(this);
        activationTime = HLOGameTime();
    }
    else if ((flags & HLOFLAG_ACTIVE) && !flag)
        g_pHLOManager->Deactivate(this);
}

int32_t CHLO::IsOwnSide()
{
    return static_cast<int8_t>(LocalSide) >= 0 && side == LocalSide;
}

// Not the plain opposite of IsOwnSide: with LocalSide at 0xff, an object of side 0 is not own and
// is other.
int32_t CHLO::IsOtherSide()
{
    return side != LocalSide;
}

void CHLO::SetSide(uint8_t newSide)
{
    if (newSide == side || newSide >= HLO_SIDE_COUNT)
        return;
    // The manager looks up its lists by side, so the object is unlinked while side still holds the
    // old value and linked once it holds the new one.
    if (g_pHLOManager)
        g_pHLOManager->Unlink(this);
    side = newSide;
    if (g_pHLOManager)
        g_pHLOManager->Link(this);
}
