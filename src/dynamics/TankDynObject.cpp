/*
 * Drives a tracked vehicle as one rigid hull with a box model and a sphere for each road wheel
 * that asks for one. Track inputs are scaled by the drive factor, PreStep eases the track speeds
 * towards them, and the road wheel contact callback turns those speeds into moving contact
 * surfaces that push the hull along. PostStep then poses the hull, tracks, hinged parts and wheels
 * from the body. PreStep also turns over the touch masks that let an impact on the world be
 * charged once per new touch. Init has to succeed before the vehicle can move.
 */
#include "dynamics/TankDynObject.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "dynamics/DustEffects.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/EnvTriangleSource.h"
#include "dynamics/KitUnits.h"
#include "render/mesh/VAnimObject.h"
#include "render/textures/SurfaceManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float DEGREES_TO_RADIANS = float(M_PI) / 180.0f;
constexpr float RADIANS_TO_DEGREES = 180.0f / float(M_PI);
constexpr float FALL_SPEED = -2.5f;
// Set by MakeWreck and read by both contact callbacks, which then give endless friction so that
// the wreck does not slide.
constexpr uint32_t TANKFLAG_WRECK = 0x10;

// Shared by the road wheel and hull callbacks: the normal of contact 0, with which later contacts
// are compared.
FVEC3 s_FirstNormal(0.0f, 1.0f, 0.0f);
// Bit 6 of a surface's effect byte: tracks rolling over it raise dust.
constexpr uint32_t SURFACE_DUSTY = 0x40;
constexpr float TRACK_DUST_FIRST_COUNTDOWN = 0.5f;
EffectCountdown s_TrackDustCountdown = {TRACK_DUST_FIRST_COUNTDOWN, -1.0f};

// Dust from a road wheel's contact on a dusty surface while its wheel is in
// sight, now and then; darker where the touched instance is not lit by the
// first light.
void TrackContactEffects(const CTankDynObject::RoadWheel& wheel, const McdContact* contact, float penetration)
{
    const auto* source = static_cast<const EnvTriangleSourceEntry*>(contact->element);
    const auto* surface = source ? static_cast<const _SURFACEPROP*>(source->surface) : nullptr;
    // The countdown comes last in the chain, so contacts that are unseen or on plain ground do not
    // reach it.
    if (!wheel.instance || wheel.instance->GetFramesSinceDrawn() > 1 || !surface ||
        !(surface->m_Flags & SURFACE_DUSTY) || !s_TrackDustCountdown.RunOut(DynamicsNowSeconds(), 0.3f, 0.7f))
        return;
    uint32_t colour = surface->m_Colours[0];
    const CEnvInstance* touched = source->instance;
    // Halves red, green and blue in one shift and leaves the top byte alone. The mask clears the
    // bit each channel would pass down into its neighbour: 0xFF806040 becomes 0xFF403020.
    if (!touched || touched->m_LightCount == 0 || touched->m_Lights[0] != 0)
        colour = (colour & 0xFF000000u) | ((colour >> 1) & 0x007F7F7Fu);
    SpawnDustSwirl(KitToWorld(contact->position), RandomFloatRange(0.0f, 3000.0f * penetration), 500.0f,
                   2000.0f, 3000, colour);
}

// The turn of Init: the identity turned in place about z by rotation x, about
// x by -rotation z and about y by 90 - rotation y.
_MATRIX HullOrientation(const FVEC3& rotation)
{
    _MATRIX m;
    m.Identity();
    m.RotateZ(rotation.x);
    m.RotateX(-rotation.z);
    m.RotateY(90.0f - rotation.y);
    return m;
}

// The frames of the instance's vertex animation, at least 1.
int32_t TrackFrames(const CEnvInstance* instance)
{
    int32_t faces = 0, vertices = 0, frames = 0;
    if (instance && instance->m_pObject && instance->m_pObject->m_pVAnim)
        instance->m_pObject->m_pVAnim->GetCounts(&faces, &vertices, &frames);
    // ScrollTrack divides by this count, so an instance without a vertex animation counts as one
    // frame.
    return std::max(frames, 1);
}

// Null for no body, for a body without an owner and for an owner of another class; the tag has to
// be checked before the cast.
CTankDynObject* TankOfBody(MdtBody* body)
{
    CDynObject* owner = body ? static_cast<CDynObject*>(MdtBodyGetUserData(body)) : nullptr;
    return owner && owner->HasTag("TNKD") ? static_cast<CTankDynObject*>(owner) : nullptr;
}

// Closes three times dt of the gap in each call and snaps to the target within 0.01, so the value
// does reach it. From 0 towards 5 with dt 0.02 the first step gives 0.3.
float Approach(float value, float target, float dt)
{
    return std::fabs(target - value) < 0.01f ? target : value + (target - value) * dt * 3.0f;
}
} // namespace

float TrackedImpactDamage(float mass, float speed)
{
    return VehicleImpactDamage(mass, speed, 3.0f, 100.0f);
}

CTankDynObject::CTankDynObject()
    : m_FallTime(0.0f), m_InertiaBox(0.0f, 0.0f, 0.0f), m_CentreOfMass(0.0f, 0.0f, 0.0f),
      m_NegatedCentreOfMass(0.0f, 0.0f, 0.0f), m_RideHeight(0.0f), m_Mass(1.0f), m_DriveFactor(5.0f),
      m_SecondDriveFactor(5.0f), m_FirstDriveFactor(5.0f), m_WheelCount(0),
      m_PartCount(0), m_Parts{}, m_PartAxis{},
      m_pHull(nullptr), m_HullRecord{nullptr, nullptr, nullptr, nullptr}, m_LeftInput(0.0f),
      m_RightInput(0.0f), m_LeftSpeed(0.0f), m_RightSpeed(0.0f), m_pLeftTrack(nullptr),
      m_pRightTrack(nullptr), m_TrackLength(0.0f), m_LeftScroll(0.0f), m_RightScroll(0.0f)
{
    SetTag("TNKD");
    m_pInstance = nullptr;
    m_HullModel.TakeMatrices();
}

// The models go first, while the wheel array that holds their records still exists, and the hull
// body they hang on goes last. Its user data is cleared before it is destroyed, so TankOfBody can
// no longer find this object through it.
CTankDynObject::~CTankDynObject()
{
    for (int32_t i = 0; i < m_WheelCount; ++i)
        m_pWheels[size_t(i)].model.Destroy();
    m_pWheels.reset();
    m_HullModel.Destroy();
    if (m_pHull)
    {
        MdtBodyDisable(m_pHull);
        MdtBodySetUserData(m_pHull, nullptr);
        MdtBodyDestroy(m_pHull);
    }
}

// Replaces all the wheels with blank ones. A count of 0 is a success with no wheels; a failed
// allocation returns 0 and also leaves none. Each record points back at its own wheel, so the
// array must not be moved or copied once it is filled.
int32_t CTankDynObject::SetNumWheels(int32_t count)
{
    count = std::clamp(count, 0, DYN_MAX_ROAD_WHEELS);
    // The old models have to be destroyed while the old count and array still match.
    for (int32_t i = 0; i < m_WheelCount; ++i)
        m_pWheels[size_t(i)].model.Destroy();
    m_pWheels.reset();
    m_WheelCount = 0;
    if (count == 0)
        return 1;
    m_pWheels = TrackedNewArray<RoadWheel>("CTankDynObject::SetNumWheels", MEMCAT_DEFAULT, size_t(count));
    if (!m_pWheels)
        return 0;
    for (int32_t i = 0; i < count; ++i)
    {
        RoadWheel& w = m_pWheels[size_t(i)];
        w.flags = 0;
        w.radius = 0.0f;
        w.keptFloat = 0.0f;
        w.keptInt = 0;
        w.position = FVEC3(0.0f, 0.0f, 0.0f);
        w.spin = 0.0f;
        w.model.TakeMatrices();
        w.record = DynModelRecord{nullptr, nullptr, nullptr, &w};
        w.instance = nullptr;
        w.vehicle = this;
    }
    // Set only when every wheel has been filled in, because the other methods loop up to this
    // count.
    m_WheelCount = count;
    return 1;
}

// Copies the record into kit units, makes the hull body, sets up the material pairs and callbacks,
// and only then creates the collision models. Returns 0 without a record or physics world, or when
// the wheels or the hull cannot be made; m_pHull is then null and most methods do nothing.
int32_t CTankDynObject::Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance,
                             const TrackedVehicleDynData* record)
{
    if (!record || !g_pMdtWorld)
        return 0;
    m_pInstance = instance;
    m_Mass = record->mass > 0.0f ? record->mass : 1.0f;
    m_InertiaBox = DynTripleToKit(record->inertiaBox);
    m_RideHeight = record->rideHeight * KIT_METRES_PER_UNIT;
    m_CentreOfMass = DynTripleToKit(record->centreOfMass);
    m_NegatedCentreOfMass = -m_CentreOfMass;
    m_pLeftTrack = record->leftTrack;
    m_pRightTrack = record->rightTrack;
    m_TrackLength = record->trackLength * KIT_METRES_PER_UNIT;
    m_LeftScroll = m_RightScroll = 0.0f;
    for (CEnvInstance* track : {m_pLeftTrack, m_pRightTrack})
        if (track && instance)
            track->CopyStateFlags(*instance);
    if (!SetNumWheels(record->roadWheelCount))
        return 0;
    for (int32_t i = 0; i < m_WheelCount; ++i)
    {
        const RoadWheelDynData& from = record->roadWheels[i];
        RoadWheel& w = m_pWheels[size_t(i)];
        w.flags = from.flags;
        w.radius = from.radius * KIT_METRES_PER_UNIT;
        w.keptFloat = from.keptFloat;
        w.keptInt = from.keptInt;
        w.position = DynTripleToKit(from.position);
        w.instance = from.instance;
        w.spin = 0.0f;
        if (w.instance && instance)
            w.instance->CopyStateFlags(*instance);
    }
    m_PartCount = std::clamp(record->partCount, 0, DYN_MAX_PARTS);
    for (int32_t i = 0; i < m_PartCount; ++i)
    {
        const TrackedPartDynData& from = record->parts[i];
        VehiclePart& p = m_Parts[i];
        p.hinge = DynTripleToKit(from.hingePosition);
        p.openAngle = from.openAngle * DEGREES_TO_RADIANS;
        p.closedAngle = from.closedAngle * DEGREES_TO_RADIANS;
        // Parts start at their closed angle, so the ClosePart calls at the end of Init set them
        // moving without a visible swing.
        p.angle = p.closedAngle;
        p.speed = from.speed;
        // The axis is read from the record in reverse order, third component first, as are the
        // edges of the collision box below.
        const FVEC3 axis = FVEC3(from.hingeAxis[2], from.hingeAxis[1], from.hingeAxis[0]);
        // A zero axis cannot be normalised, so such a part hinges about the vertical.
        m_PartAxis[i] = LengthSquared(axis) > 0.0f ? Normalised(axis) : FVEC3(0.0f, 1.0f, 0.0f);
        p.instance = from.instance;
        p.open = p.moving = 0;
        if (p.instance && instance)
            p.instance->CopyStateFlags(*instance);
    }

    const FVEC3 start = WorldToKit(position) + m_CentreOfMass;
    const _MATRIX orientation = HullOrientation(rotation);
    float q[4];
    MeQuaternionFromMatrix(orientation.m, q);
    m_pHull = MdtBodyCreate(g_pMdtWorld);
    if (!m_pHull)
    {
        LogError("CTankDynObject::Init", "no room for the hull of a tracked vehicle");
        return 0;
    }
    MdtBodySetUserData(m_pHull, this);
    MdtBodySetQuaternion(m_pHull, q);
    MdtBodySetLinearVelocityDamping(m_pHull, 0.0f);
    MdtBodySetAngularVelocityDamping(m_pHull, 0.0f);
    SetBoxInertia(m_pHull, m_Mass, m_InertiaBox);
    MdtBodySetPosition(m_pHull, start.x, start.y, start.z);

    // A negative id means the tracked materials have not been taken yet, so the first tank
    // registers them. This has to come before the pairs below, which use the ids.
    if (g_TrackedHullMaterial < 0 || g_TrackedRoadWheelMaterial < 0)
        RegisterTrackedMaterials();
    // These values hold for the pair of materials; RoadWheelContactCallback replaces the friction
    // on each contact that belongs to a road wheel.
    if (MdtContactParams* p =
            MstBridgeGetContactParams(g_pMstBridge, g_WorldMaterial, g_TrackedRoadWheelMaterial))
    {
        MdtContactParamsSetType(p, MDT_CONTACT_TYPE_FRICTION_2D);
        MdtContactParamsSetFriction(p, m_Mass * 10.0f);
        MdtContactParamsSetSoftness(p, 0.001f);
    }
    if (MdtContactParams* p = MstBridgeGetContactParams(g_pMstBridge, g_WorldMaterial, g_TrackedHullMaterial))
    {
        MdtContactParamsSetType(p, MDT_CONTACT_TYPE_FRICTION_2D);
        MdtContactParamsSetFriction(p, m_Mass * 10.0f);
        MdtContactParamsSetSoftness(p, 0.0002f);
    }
    // The world's material is named first in these pairs, and the callbacks accordingly look for
    // the tank in model2.
    MstBridgeSetPerContactCB(g_pMstBridge, g_WorldMaterial, g_TrackedRoadWheelMaterial,
                             RoadWheelContactCallback);
    MstBridgeSetPerContactCB(g_pMstBridge, g_WorldMaterial, g_TrackedHullMaterial, HullContactCallback);
    MstBridgeSetPerPairCB(g_pMstBridge, g_WorldMaterial, g_TrackedRoadWheelMaterial, TrackedGroupCallback);
    MstBridgeSetPerPairCB(g_pMstBridge, g_WorldMaterial, g_TrackedHullMaterial, TrackedGroupCallback);
    // Two own materials against twelve vehicle materials, the tracked ones included, so tanks also
    // strike one another.
    for (const int32_t own : {g_TrackedRoadWheelMaterial, g_TrackedHullMaterial})
        for (const int32_t other :
             {g_WheeledWheelMaterial, g_WheeledChassisMaterial, g_VehicleMaterialB1, g_VehicleMaterialB3,
              g_VehicleMaterialA1, g_VehicleMaterialA2, g_VehicleMaterialC1, g_VehicleMaterialC2,
              g_TrackedHullMaterial, g_TrackedRoadWheelMaterial, g_VehicleMaterialD1, g_VehicleMaterialD2})
            SetVehicleImpactPairs(own, other);

    if (m_HullModel.CreateBox(m_pHull, g_TrackedHullMaterial,
                              std::fabs(record->collisionBox[2]) * KIT_METRES_PER_UNIT,
                              std::fabs(record->collisionBox[1]) * KIT_METRES_PER_UNIT,
                              std::fabs(record->collisionBox[0]) * KIT_METRES_PER_UNIT))
    {
        m_HullModel.SetOffset(DynTripleToKit(record->collisionOffset));
        m_HullRecord = DynModelRecord{instance, nullptr, m_pHull, nullptr};
        m_HullModel.SetUserData(&m_HullRecord);
        m_HullModel.AddToSpace();
    }
    for (int32_t i = 0; i < m_WheelCount; ++i)
    {
        RoadWheel& w = m_pWheels[size_t(i)];
        const RoadWheelDynData& from = record->roadWheels[i];
        // A wheel without this flag has no collision model: it is still posed and turned but does
        // not carry or drive the hull.
        if (!(w.flags & ROADWHEEL_MODEL))
            continue;
        if (!w.model.CreateSphere(m_pHull, g_TrackedRoadWheelMaterial,
                                  std::fabs(from.collisionRadius) * KIT_METRES_PER_UNIT))
            continue;
        // Wheel positions are measured from the vehicle's origin while the body stands at its
        // centre of mass, so the centre is taken off.
        w.model.SetOffset(w.position - m_CentreOfMass + DynTripleToKit(from.collisionOffset));
        // The last field leads RoadWheelContactCallback from the model back to its wheel, and from
        // there to the tank.
        w.record = DynModelRecord{w.instance, nullptr, m_pHull, &w};
        w.model.SetUserData(&w.record);
        w.model.AddToSpace();
        // Wheel spheres may overlap the hull box and each other; without this they would push
        // against the body they belong to.
        DisableModelPair(&w.model, &m_HullModel);
        // Looking only at earlier wheels covers each pair once: wheel 2 is paired with 0 and 1,
        // and wheel 1 with 0.
        for (int32_t j = 0; j < i; ++j)
            if (m_pWheels[size_t(j)].model.m_pModel)
                DisableModelPair(&w.model, &m_pWheels[size_t(j)].model);
    }
    MdtBodyEnable(m_pHull);
    MdtBodySetPosition(m_pHull, start.x, start.y, start.z);
    m_DriveFactor = m_FirstDriveFactor = record->driveFactor;
    m_SecondDriveFactor = record->secondDriveFactor;
    for (int32_t i = 0; i < m_PartCount; ++i)
        ClosePart(i);
    m_Flags |= DYNFLAG_ENABLED;
    m_FallTime = DynamicsNowSeconds();
    return 1;
}

// The drive factor is applied when the input is set, so a later SetDriveMode changes nothing until
// the next call. An input of 0.5 with a factor of 5 asks for a track speed of 2.5.
void CTankDynObject::SetTrackInputs(float left, float right)
{
    m_LeftInput = left * m_DriveFactor;
    m_RightInput = right * m_DriveFactor;
}

// Bit 0x8 records that the second drive factor is in use. The result depends on the request alone,
// 0 for on and 1 for off, whether or not the mode changed.
int32_t CTankDynObject::SetDriveMode(int32_t on)
{
    if (!!on == !!(m_Flags & 0x8))
        return !on;
    if (on)
    {
        m_DriveFactor = m_SecondDriveFactor;
        m_Flags |= 0x8;
        return 0;
    }
    m_DriveFactor = m_FirstDriveFactor;
    m_Flags &= ~0x8u;
    return 1;
}

// Only marks the part; UpdateVehicleParts, called from PreStep, does the moving. An index outside
// the parts in use, or with bit 0x80 set, is ignored.
void CTankDynObject::OpenPart(int32_t index)
{
    if ((index & 0x80) || index < 0 || index >= m_PartCount)
        return;
    m_Parts[index].moving = 1;
    m_Parts[index].open = 1;
}

void CTankDynObject::ClosePart(int32_t index)
{
    if ((index & 0x80) || index < 0 || index >= m_PartCount)
        return;
    m_Parts[index].moving = 1;
    m_Parts[index].open = 0;
}

void CTankDynObject::Place(const FVEC3& position, const FVEC3& rotation)
{
    if (!m_pHull)
        return;
    float q[4];
    MeQuaternionFromMatrix(HullOrientation(rotation).m, q);
    const FVEC3 start = WorldToKit(position) + m_CentreOfMass;
    MdtBodySetQuaternion(m_pHull, q);
    MdtBodySetPosition(m_pHull, start.x, start.y, start.z);
    if (m_Flags & DYNFLAG_ENABLED)
    {
        m_Flags &= ~DYNFLAG_DISABLED;
        WakeBody(m_pHull);
        // Makes the next PostStep pose everything even if the body is asleep by then.
        m_Flags |= 0x4;
    }
    if (m_pInstance)
        m_pInstance->SetPosition(position, 1);
    // The wheels are put at the vehicle's position for the moment; PostStep sets each at its own
    // place on the hull.
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (CEnvInstance* wheel = m_pWheels[size_t(i)].instance)
            wheel->SetPosition(position, 1);
}

// The hull's record no longer names a body, but the callbacks ask the model for it and so still
// find the tank. The new mass of 1000 also enters the impact damage, and the inertia is made again
// from the same box to match it.
void CTankDynObject::MakeWreck()
{
    m_HullRecord = DynModelRecord{m_pInstance, nullptr, nullptr, nullptr};
    m_Flags |= TANKFLAG_WRECK;
    m_Mass = 1000.0f;
    if (m_pHull)
        SetBoxInertia(m_pHull, m_Mass, m_InertiaBox);
}

void CTankDynObject::ApplyForce(const FVEC3& direction, float scale, const FVEC3* point)
{
    if (m_Flags & DYNFLAG_ENABLED)
        PushBody(m_pHull, direction, scale, point);
}

void CTankDynObject::GetAngles(FVEC3& out) const
{
    if (!m_pHull)
    {
        out = FVEC3(0.0f, 0.0f, 0.0f);
        return;
    }
    // Init's turn is Rz(a) Rx(b) Ry(c) with a = rotation x, b = -rotation z
    // and c = 90 - rotation y; each comes back out of the hull's matrix.
    const _MATRIX m = BodyTransform(m_pHull);
    // Rounding can carry the element just past 1, where asin has no answer, hence the clamp. The
    // other two angles come from pairs of elements that share the factor cos b, which atan2
    // cancels while cos b is positive.
    const float b = std::asin(std::clamp(m.m[2][1], -1.0f, 1.0f));
    const float c = std::atan2(-m.m[2][0], m.m[2][2]);
    const float a = std::atan2(-m.m[0][1], m.m[1][1]);
    out = FVEC3(a * RADIANS_TO_DEGREES, 90.0f - c * RADIANS_TO_DEGREES, -b * RADIANS_TO_DEGREES);
}

// The angular velocity goes through the same unit conversion as the linear one, so it is not in
// radians per second. RestoreSaveState undoes it, and the two have to change together.
void CTankDynObject::GetSaveState(FVEC3& velocity, FVEC3& angularVelocity, float& left, float& right) const
{
    velocity = angularVelocity = FVEC3(0.0f, 0.0f, 0.0f);
    if (m_pHull)
    {
        float w[3];
        MdtBodyGetAngularVelocity(m_pHull, w);
        velocity = KitToWorld(BodyVelocity(m_pHull));
        angularVelocity = KitToWorld(w);
    }
    left = m_LeftSpeed;
    right = m_RightSpeed;
}

void CTankDynObject::RestoreSaveState(const FVEC3& velocity, const FVEC3& angularVelocity, float left,
                                      float right)
{
    if (m_pHull)
    {
        const FVEC3 v = WorldToKit(velocity);
        const FVEC3 w = WorldToKit(angularVelocity);
        MdtBodySetLinearVelocity(m_pHull, v.x, v.y, v.z);
        MdtBodySetAngularVelocity(m_pHull, w.x, w.y, w.z);
    }
    // The eased speeds are restored rather than the inputs, so PreStep goes on from the saved
    // speed instead of starting at 0.
    m_LeftSpeed = left;
    m_RightSpeed = right;
}

// Turns the distance run into animation frames and wraps it to the range from 0 up to the frame
// count. A track of 10 m with 20 frames has 0.5 m to a frame, so a speed of 2 for 0.1 s adds 0.4.
// A track without a length stays at frame 0.
float CTankDynObject::ScrollTrack(float scroll, float speed, float dt, const CEnvInstance* instance) const
{
    if (!(m_TrackLength > 0.0f))
        return 0.0f;
    const float n = float(TrackFrames(instance));
    float value = scroll + speed * dt / (m_TrackLength / n);
    value = std::fmod(value, n);
    // fmod keeps the sign of its first argument, so running backwards gives a negative rest: -0.4
    // of 20 frames becomes 19.6.
    return value < 0.0f ? value + n : value;
}

// Each wheel has a bit of its own, and the one above the highest wheel stands for the hull or any
// other model. The touch is new only if the bit is clear in the last step and in this one, so
// resting on the ground does not count as a fresh strike each step.
int32_t CTankDynObject::NoteWorldTouch(const McdModel* model)
{
    uint32_t bit = 1u << DYN_MAX_ROAD_WHEELS;
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (m_pWheels[size_t(i)].model.m_pModel == model)
            bit = 1u << i;
    const int32_t fresh = !(m_WorldTouchBefore & bit) && !(m_WorldTouch & bit);
    m_WorldTouch |= bit;
    return fresh;
}

void CTankDynObject::PreStep(float dt)
{
    if (!m_pHull)
        return;
    // The masks have to be turned over before this step's contacts are made, or NoteWorldTouch
    // would take continued contact for a new touch.
    m_WorldTouchBefore = m_WorldTouch;
    m_WorldTouch = 0;
    if (!(m_Flags & DYNFLAG_ENABLED))
    {
        // Keeps the fall time current while disabled, so that enabling the tank does not look like
        // the end of a long fall.
        m_FallTime = DynamicsNowSeconds();
        return;
    }
    if (m_PartCount > 0)
        UpdateVehicleParts(m_Parts, m_PartCount, dt);
    m_LeftSpeed = Approach(m_LeftSpeed, m_LeftInput, dt);
    m_RightSpeed = Approach(m_RightSpeed, m_RightInput, dt);
    // The tracks drive only through contacts, and a sleeping hull would not respond to them, so
    // any track speed wakes it.
    if (m_LeftSpeed != 0.0f || m_RightSpeed != 0.0f)
        WakeBody(m_pHull);
    float w[3];
    MdtBodyGetAngularVelocity(m_pHull, w);
    const float spin = Length(FVEC3(w[0], w[1], w[2]));
    // Limits the turn rate to 1 and keeps the axis: (0, 2, 0) becomes (0, 1, 0).
    if (spin > 1.0f)
        MdtBodySetAngularVelocity(m_pHull, w[0] / spin, w[1] / spin, w[2] / spin);
    // The time stops being renewed once the hull drops faster than 2.5, so it then marks when the
    // fast fall began. TrackedEnvironmentImpact passes it on with the damage.
    if (BodyVelocity(m_pHull).y > FALL_SPEED)
        m_FallTime = DynamicsNowSeconds();
}

void CTankDynObject::PostStep(float dt)
{
    if ((m_Flags & DYNFLAG_DISABLED) || !m_pHull)
        return;
    // A moving part is posed only while the hull is, so the hull is kept awake until the part
    // stops.
    for (int32_t i = 0; i < m_PartCount; ++i)
        if (m_Parts[i].moving)
            WakeBody(m_pHull);
    const bool awake = MdtBodyIsEnabled(m_pHull);
    // Bit 0x4 says the last step ended awake or that Place moved the hull. It gives one more pose
    // after the body falls asleep, so the instances end where the body came to rest; the step
    // after that is skipped.
    if (awake || (m_Flags & 0x4))
    {
        const _MATRIX body = BodyTransform(m_pHull);
        CEnvInstance* zone = PoseVehicleInstance(m_pInstance, body, m_NegatedCentreOfMass);
        m_HullRecord.secondInstance = zone;
        const _MATRIX pose = m_pInstance ? m_pInstance->m_Matrix : body;
        const FVEC3 position = m_pInstance ? m_pInstance->m_Matrix.GetTranslation() : FVEC3(0.0f, 0.0f, 0.0f);
        for (int side = 0; side < 2; ++side)
        {
            CEnvInstance* track = side == 0 ? m_pLeftTrack : m_pRightTrack;
            float& scroll = side == 0 ? m_LeftScroll : m_RightScroll;
            if (!track)
                continue;
            // Tracks have no place of their own on the hull: they take its pose whole, and their
            // movement is shown by the animation frame alone.
            SetInstancePose(track, pose, position);
            scroll = ScrollTrack(scroll, side == 0 ? m_LeftSpeed : m_RightSpeed, dt, track);
            track->SetVertexAnimFrame(scroll);
        }
        for (int32_t i = 0; i < m_PartCount; ++i)
        {
            const VehiclePart& p = m_Parts[i];
            if (!p.instance)
                continue;
            // A quaternion takes half the angle: a part at 90 degrees has a scalar of cos 45,
            // about 0.707, and its axis scaled by sin 45.
            const float half = p.angle * 0.5f;
            const FVEC3 axis = m_PartAxis[i] * std::sin(half);
            const float q[4] = {std::cos(half), axis.x, axis.y, axis.z};
            _MATRIX local;
            MeMatrixFromQuaternion(q, local.m);
            // The hinge is measured from the vehicle's origin, so the centre of mass is taken off
            // to place it relative to the body.
            local.SetTranslation(p.hinge - m_CentreOfMass);
            PoseInstance(p.instance, local, body);
        }
        for (int32_t i = 0; i < m_WheelCount; ++i)
        {
            RoadWheel& w = m_pWheels[size_t(i)];
            w.record.secondInstance = zone;
            MarkBehindPortal(w.instance, zone);
            const float speed = (w.flags & ROADWHEEL_LEFT) ? m_LeftSpeed : m_RightSpeed;
            // A road wheel of no radius does not turn.
            if (w.radius > 0.0f)
                w.spin -= dt * 2.0f * speed / (w.radius * float(M_PI));
            if (!w.instance)
                continue;
            _MATRIX local;
            local.Identity();
            local.RotateZ(w.spin * RADIANS_TO_DEGREES);
            local.SetTranslation(w.position - m_CentreOfMass);
            PoseInstance(w.instance, local, body);
        }
    }
    // Set from the state read before posing, so the bit tells the next call whether this one was
    // awake.
    if (awake)
        m_Flags |= 0x4;
    else
        m_Flags &= ~0x4u;
}

// Enabling puts the models back into the collision space and switches off the pairs within the
// vehicle again, as Init did. Disabling stops the body before its models are taken out.
void CTankDynObject::SetEnabled(int32_t on)
{
    if (!m_pHull)
        return;
    if (on)
    {
        m_Flags = (m_Flags | DYNFLAG_ENABLED) & ~DYNFLAG_DISABLED;
        m_HullModel.AddToSpace();
        for (int32_t i = 0; i < m_WheelCount; ++i)
        {
            CDynModel& model = m_pWheels[size_t(i)].model;
            if (!model.m_pModel)
                continue;
            model.AddToSpace();
            DisableModelPair(&model, &m_HullModel);
            for (int32_t j = 0; j < i; ++j)
                if (m_pWheels[size_t(j)].model.m_pModel)
                    DisableModelPair(&model, &m_pWheels[size_t(j)].model);
        }
        MdtBodyEnable(m_pHull);
    }
    else
    {
        m_Flags = (m_Flags & ~DYNFLAG_ENABLED) | DYNFLAG_DISABLED;
        MdtBodyDisable(m_pHull);
        m_HullModel.RemoveFromSpace();
        for (int32_t i = 0; i < m_WheelCount; ++i)
            m_pWheels[size_t(i)].model.RemoveFromSpace();
    }
}

float CTankDynObject::GetImpactDamage(float impactSpeed)
{
    return TrackedImpactDamage(m_Mass, impactSpeed);
}

void CTankDynObject::DisableCollisionWith(CDynModel* model)
{
    DisableModelPair(&m_HullModel, model);
    for (int32_t i = 0; i < m_WheelCount; ++i)
        if (m_pWheels[size_t(i)].model.m_pModel)
            DisableModelPair(&m_pWheels[size_t(i)].model, model);
}

void RestartTrackContactEffects()
{
    s_TrackDustCountdown.Restart(TRACK_DUST_FIRST_COUNTDOWN);
}

// Gives each contact of a road wheel with the world its friction, rolling direction and surface
// speed, which is how the tracks move the tank. Returns 0 to drop the contact: too shallow, or
// with a normal within about 53 degrees of the first one, since a sphere needs one contact for
// each direction.
int32_t RoadWheelContactCallback(McdModelPair* pair, McdContact* contact, MdtContact* d)
{
    if (contact->penetration < 0.001f)
        return 0;
    const FVEC3 normal(contact->normal[0], contact->normal[1], contact->normal[2]);
    if (contact->dims == 0)
        s_FirstNormal = normal;
    else if (Dot(normal, s_FirstNormal) > 0.6f)
        return 0;
    const DynModelRecord* record = static_cast<const DynModelRecord*>(McdModelGetUserData(pair->model2));
    const CTankDynObject::RoadWheel* wheel =
        record ? static_cast<const CTankDynObject::RoadWheel*>(record->spare) : nullptr;
    // Without a wheel to read speeds from, the contact is kept with the settings of its material
    // pair.
    if (!wheel || !wheel->vehicle)
        return 1;
    const CTankDynObject& tank = *wheel->vehicle;
    const _MATRIX hull = BodyTransform(tank.m_pHull);
    const FVEC3 n = -normal;
    const FVEC3 third(hull.m[2][0], hull.m[2][1], hull.m[2][2]);
    // The direction lies in the contact plane, at right angles to the hull's third axis. On flat
    // ground with an unturned hull, (0, 1, 0) crossed with (0, 0, 1) gives (1, 0, 0). The fallback
    // serves a normal parallel to that axis, whose product is zero.
    FVEC3 rolling = Cross(n, third);
    rolling = LengthSquared(rolling) > 0.0f ? Normalised(rolling) : FVEC3(1.0f, 0.0f, 0.0f);
    float friction = ME_INFINITY;
    if (!(tank.m_Flags & TANKFLAG_WRECK))
    {
        // The worse of the ground's slope and the hull's tilt decides the grip. At 45 degrees or
        // more there is none, so tanks slide off steep ground; from there it rises to full at
        // about 32 degrees. A cosine of 0.7778 lies halfway and gives half.
        const float c = std::min(n.y, hull.m[1][1]);
        friction = c <= 0.7071f ? 0.0f : tank.m_Mass * 10.0f;
        if (c > 0.7071f && c < 0.84852815f)
            friction *= (c - 0.7071f) * 7.0710673f;
    }
    MdtContactParamsSetType(&d->params, MDT_CONTACT_TYPE_FRICTION_2D);
    MdtContactParamsSetFriction(&d->params, friction);
    MdtContactSetDirection(d, rolling.x, rolling.y, rolling.z);
    const float difference = std::fabs(tank.m_LeftSpeed - tank.m_RightSpeed);
    // A drive factor of 0 gives no pivot slow-down rather than dividing by it.
    const float e =
        tank.m_DriveFactor != 0.0f ? 1.0f - difference * 0.75f / (tank.m_DriveFactor * 2.0f) : 1.0f;
    const float speed = (wheel->flags & ROADWHEEL_RIGHT) ? tank.m_RightSpeed : tank.m_LeftSpeed;
    MdtContactSetSurfaceSpeed(d, e * speed);
    MdtContactParamsSetPrimarySlip(&d->params, 0.0f);
    // The more the tracks differ, the more the wheels may slip sideways, which a turn on the spot
    // needs: a difference of 10 gives 0.1.
    MdtContactParamsSetSecondarySlip(&d->params, difference * 0.01f);
    if (MdtBodyIsEnabled(tank.m_pHull))
        TrackContactEffects(*wheel, contact, contact->penetration);
    return 1;
}

// Sets the friction of the hull box on the world. Models whose body is not a tank's keep the
// settings of the material pair.
int32_t HullContactCallback(McdModelPair* pair, McdContact* contact, MdtContact* d)
{
    CTankDynObject* tank = TankOfBody(McdModelGetBody(pair->model2));
    if (!tank)
        return 1;
    const FVEC3 normal(contact->normal[0], contact->normal[1], contact->normal[2]);
    if (tank->m_Flags & TANKFLAG_WRECK)
        MdtContactParamsSetFriction(&d->params, ME_INFINITY);
    else
    {
        // Flat ground under the hull has a normal pointing well down here and gets almost no
        // friction, so a grounded hull does not hold the tracks back. An upright wall gives the
        // full mass times 10, capped at 10000: a mass of 500 gives 5000, one of 2000 meets the
        // cap.
        const float c = normal.y < -0.35355338f ? 0.0001f : std::max(1.0f - std::fabs(normal.y), 0.0001f);
        MdtContactParamsSetFriction(&d->params, std::min(c * tank->m_Mass * 10.0f, 10000.0f));
    }
    if (McdGeometryGetKind(McdModelGetGeometry(pair->model2)) == MCD_SPHERE)
    {
        if (contact->penetration < 0.001f)
            return 0;
        if (contact->dims == 0)
            s_FirstNormal = normal;
        else if (Dot(normal, s_FirstNormal) > 0.6f)
            return 0;
    }
    return 1;
}

// A pair that made no contacts is passed over, so it neither marks a touch nor does damage.
int32_t TrackedGroupCallback(McdModelPair* pair, MdtContactGroup* group)
{
    return group->count > 0 ? TrackedEnvironmentImpact(pair, group) : 1;
}

int32_t TrackedEnvironmentImpact(McdModelPair* pair, MdtContactGroup* group)
{
    CTankDynObject* tank = TankOfBody(McdModelGetBody(pair->model2));
    // NoteWorldTouch also records the touch, so it has to run for each group with contacts, even
    // when the touch turns out not to be new.
    if (!tank || !tank->NoteWorldTouch(pair->model2))
        return 1;
    // The mean size of the two inputs is added to the damage from speed, so a tank driving hard
    // into a wall does more than one rolling into it: inputs of 5 and -3 add 4.
    const float damage = TrackedImpactDamage(tank->m_Mass, Length(BodyVelocity(tank->m_pHull))) +
                         (std::fabs(tank->m_LeftInput) + std::fabs(tank->m_RightInput)) * 0.5f;
    return VehicleStrikesWorld(group, damage, tank->m_pInstance, tank->m_FallTime, 500.0f);
}
