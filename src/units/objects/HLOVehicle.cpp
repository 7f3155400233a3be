// The vehicle object: its making from the placement and its stat records,
// the dynamics body its propulsion chooses, the per-frame update that runs
// its states and its driving, and its work in the AI handler's slice.

#include "units/objects/HLOVehicle.h"

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "anim/Anim.h"
#include "anim/AnimInstance.h"
#include "dynamics/AircraftDynamics.h"
#include "dynamics/DynamicDataManager.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/KitUnits.h"
#include "dynamics/TankDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "records/StatRecords.h"
#include "routing/WaypointManager.h"
#include "sound/SoundManager.h"
#include "units/AIHandler.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/VehicleStates.h"
#include "units/objects/VehicleSteering.h"
#include "units/soldier/HLOGrunt.h"
#include "world/Sky.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// A vehicle turned by more than this many degrees in a frame tumbles.
constexpr float TUMBLE_DEGREES = 1.0f;
// Returned as the clearance when the line test finds nothing. It lies far above HELI_LOW, so such
// a waypoint is flown to and not landed at.
constexpr float HELI_NO_GROUND = 10000.0f;
// A helicopter whose waypoint lies this near the ground under it lands there.
constexpr float HELI_LOW = 20.0f;
// How far a convoy follower keeps behind its wheeled leader besides its gap.
constexpr float WHEELED_CHAIN_LENGTH = 400.0f;

// The flattened forward axis of the instance.
FVEC3 InstanceForward(const CEnvInstance* instance)
{
    // Without an instance the world's +Z axis stands in. Otherwise two local points are
    // transformed and subtracted, which cancels the instance's position: an origin of (5, 0, 5)
    // and a tip of (5, 0, 6) give (0, 0, 1).
    FVEC3 f(0.0f, 0.0f, 1.0f);
    if (instance)
    {
        FVEC3 origin, tip;
        instance->TransformPoint(FVEC3(0.0f, 0.0f, 0.0f), origin);
        instance->TransformPoint(FVEC3(0.0f, 0.0f, 1.0f), tip);
        f = tip - origin;
    }
    return f;
}
// What the vehicle states ask of their vehicle.
class VehicleStateHost : public IVehicleStateHost
{
public:
    // The host only borrows the vehicle. The vehicle makes the host in its constructor and deletes
    // it in its destructor, so the pointer holds for the host's whole life.
    explicit VehicleStateHost(CHLOVehicle* owner) : vehicle(owner) {}
    void PlayLayer0(int32_t slot, int32_t loops, int32_t option) override;
    int32_t Layer0LoopsForever(int32_t slot) override;
    int32_t Layer0Playing() override;
    int32_t Layer0Cycle(int32_t* frames, float* rate) override;
    float GetSpeed() override { return vehicle->currentSpeed; }
    void SetSpeed(float speed) override { vehicle->currentSpeed = speed; }
    float GetTopSpeed() override { return vehicle->maxSpeed; }
    void SetTopSpeed(float speed) override { vehicle->maxSpeed = speed; }
    float GetRecordTopSpeed() override;
    float GetHealth() override { return vehicle->health; }
    int32_t IsWaiting() override;
    int32_t IsDriverInputBlocked() override { return vehicle->IsDriverInputBlocked(); }
    void GetDriverAxes(float* throttle, float* steering) override;
    void ApplyDriverRule(int32_t) override {}
    uint32_t Now() override { return HLOGameTime(); }
    float FrameTime() override { return GameFrameDelta(); }
    void PlayBankEvent(int32_t event, float range) override;

private:
    // Layer 0 of the vehicle's animated model; null without one.
    CAnimLayer* Layer0() const;
    // Looked up anew on each call. A null instance and one that is not animated both give null, so
    // callers need a single test.
    CAnimInstance* Model() const { return dynamic_cast<CAnimInstance*>(vehicle->instance); }

    CHLOVehicle* vehicle;
};

// Null for a negative slot or while no slot lookup is installed; Layer0LoopsForever has to allow
// for that null.
const CAnim* SlotAnimation(int32_t slot)
{
    return slot >= 0 && g_GruntAnimSlots.get ? g_GruntAnimSlots.get(slot) : nullptr;
}
} // namespace

// ---- The states' animation on layer 0 ----

CAnimLayer* VehicleStateHost::Layer0() const
{
    CAnimInstance* model = Model();
    return model ? model->GetLayer(0) : nullptr;
}

void VehicleStateHost::PlayLayer0(int32_t slot, int32_t loops, int32_t option)
{
    if (Layer0())
        Model()->PlayAnim(0, SlotAnimation(slot), loops, option, 3.0f);
}

int32_t VehicleStateHost::Layer0LoopsForever(int32_t slot)
{
    // The layer's own animation is tested for null before the comparison. Without that test an
    // empty layer would match a slot that has no animation, since both pointers would be null.
    const CAnimLayer* layer = Layer0();
    return layer && layer->m_pAnim && layer->m_pAnim == SlotAnimation(slot) &&
                   layer->m_Loops == ANIM_LOOP_FOREVER
               ? 1
               : 0;
}

int32_t VehicleStateHost::Layer0Playing()
{
    return Layer0() && Model()->IsLayerPlaying(0) ? 1 : 0;
}

int32_t VehicleStateHost::Layer0Cycle(int32_t* frames, float* rate)
{
    // On a return of 0 neither output is written, so the caller must test the result before it
    // reads the frame count or rate.
    const CAnimLayer* layer = Layer0();
    if (!layer || !layer->m_pAnim)
        return 0;
    *frames = layer->m_pAnim->m_FrameCount;
    *rate = layer->m_pAnim->m_FramesPerSecond;
    return 1;
}

// ---- The states' questions ----

void VehicleStateHost::PlayBankEvent(int32_t event, float range)
{
    // A goat's bleat: an event of its own bank, heard round where it stands.
    if (!g_pSoundManager || !vehicle->soundBank || event < 0)
        return;
    const FVEC3 at = vehicle->GetPosition();
    g_pSoundManager->PlayEvent(vehicle->soundBank, SoundEventId(event), &at, range, 0, 7);
}

float VehicleStateHost::GetRecordTopSpeed()
{
    // Reads the record and not maxSpeed, because SetTopSpeed overwrites maxSpeed; this is how a
    // state finds the unaltered value. Only a vehicle without base stats falls back to the current
    // maxSpeed.
    const VehicleStats* stats = vehicle->GetVehicleStats();
    return stats && stats->baseStats ? stats->baseStats->column15 : vehicle->maxSpeed;
}

int32_t VehicleStateHost::IsWaiting()
{
    // A vehicle under player control never counts as waiting, whatever its drive mode or waypoint
    // timer says.
    if (vehicle->GetPlayerControl())
        return 0;
    // Any mode other than waypoint driving counts as waiting, as does an unfinished waypoint wait.
    // With waypointWaitUntil at 5000 the answer is 1 at time 4999 and 0 at 5000.
    return vehicle->driveMode != DRIVE_WAYPOINTS || HLOGameTime() < vehicle->waypointWaitUntil ? 1 : 0;
}

void VehicleStateHost::GetDriverAxes(float* throttleAxis, float* steering)
{
    vehicle->GetDriverAxes(throttleAxis, steering);
}

// ---- Making and unmaking ----

CHLOVehicle::CHLOVehicle(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash)
    : CHLOUnit(placement, statRecord, statNameHash)
{
    // The host is made first because the states are built with a pointer to it. Both are held as
    // raw pointers from here on and the destructor deletes them, states before host.
    stateHost = TrackedNew<VehicleStateHost>("CHLOVehicle::CHLOVehicle", MEMCAT_DEFAULT, this).release();
    states =
        TrackedNew<CVehicleStates>("CHLOVehicle::CHLOVehicle", MEMCAT_DEFAULT, stateHost, g_pVehicleRules)
            .release();
    flags |= HLOFLAG_WIDE_EFFECT_MASK;
    unitFlags |= UNIT_DRIVABLE;
    // An aircraft takes its own targets; ground vehicles leave it to their crews.
    SetCanAcquireTargets(1, 0);
    currentSpeed = 0.0f;
    const VehicleStats* stats = GetVehicleStats();
    // Null when the record is not a machine's or has no base stats. Each later use of base or
    // stats in this constructor is guarded for that reason.
    const BaseVehicleStats* base = stats ? stats->baseStats : nullptr;
    if (base)
    {
        maxSpeed = base->column15;
        cameraSetup.chase =
            FVEC3(base->cameraEyeOffset[0], base->cameraEyeOffset[1], base->cameraEyeOffset[2]);
        cameraSetup.look =
            FVEC3(base->cameraAimOffset[0], base->cameraAimOffset[1], base->cameraAimOffset[2]);
    }
    // Every joint record starts out blank while the count covers the full capacity. The count
    // therefore doesn't tell which records are taken; InitHeliDynamics looks at their active marks
    // instead.
    for (JointOverride& entry : mountJoints.entries)
        entry = JointOverride{};
    mountJoints.count = JOINT_OVERRIDE_CAPACITY;
    states->m_StateStartTime = HLOGameTime();
    states->m_StateStartSpeed = currentSpeed;
    // A placement that names a waypoint starts the vehicle on its route; -1 means it was given
    // none.
    driveMode = waypoint != -1 ? DRIVE_WAYPOINTS : DRIVE_IDLE;

    // The first row by propulsion; the kinds without one still hold a
    // defined row before the update reads it.
    states->m_State = VEHSTATE_PLANE_IDLE;
    switch (GetPropulsion())
    {
    case PROPULSION_WHEELS:
    case PROPULSION_TRACKS:
    case PROPULSION_AMPHIBIOUS:
    case PROPULSION_NONE:
    case PROPULSION_SEARCHLIGHT:
        states->EnterState(VEHSTATE_GROUND_IDLE);
        break;
    case PROPULSION_AIRPLANE:
    case PROPULSION_ROCKET:
        states->EnterState(VEHSTATE_PLANE_IDLE);
        break;
    case PROPULSION_GOAT:
    {
        // Its model faces the other way: turned round from the start.
        flags |= HLOFLAG_REVERSED;
        FVEC3 facing;
        GetRotation(facing);
        SetRotation(facing);
        // An animal: its states play their animations on one layer.
        if (CAnimInstance* model = dynamic_cast<CAnimInstance*>(instance))
            model->CreatePRSLayers(1);
        states->EnterState(VEHSTATE_GOAT_STAND);
        break;
    }
    case PROPULSION_CHINOOK:
    case PROPULSION_APACHE:
        states->EnterState(VEHSTATE_HELI_ACCELERATE);
        break;
    default:
        break;
    }

    // Only ground vehicles get seats. For a flying one the record's crew size is reported as an
    // error, and neither the seat array nor the enterable flag is set.
    if (base && base->crewSize)
    {
        if (IsFlying())
            ReportError("CHLOVehicle():Cannot have crew for flying vehicle %s", stats->name);
        else
        {
            // The record's crew size is cut to VEHICLE_SEATS, so the array never has more seats
            // than a vehicle may hold.
            crewCount = base->crewSize > VEHICLE_SEATS ? VEHICLE_SEATS : base->crewSize;
            crew = TrackedNewArray<CHLOGrunt*>("CHLOVehicle::CHLOVehicle", MEMCAT_DEFAULT, size_t(crewCount));
            // Seats must read as empty before anyone boards, since GetDriver and UpdateSleep take
            // a null entry to mean nobody sits there.
            for (int32_t i = 0; i < crewCount; ++i)
                crew[i] = nullptr;
            unitFlags |= UNIT_ENTERABLE;
        }
    }
    if (instance)
        instance->m_Kind = 8;
    // Its engine's bank: the propulsion record's, for a goat, an aeroplane
    // or a vehicle placed with a dynamics body.
    const PropulsionStats* propulsionRecord = base ? base->propulsion : nullptr;
    const int32_t propulsionType = GetPropulsion();
    if (propulsionRecord && g_pSoundManager && propulsionRecord->SoundBankName[0] &&
        std::strcmp(propulsionRecord->SoundBankName, "-1") != 0 &&
        (propulsionType == PROPULSION_GOAT || propulsionType == PROPULSION_AIRPLANE ||
         (instance && (instance->m_Flags & EIFLAG_VEHICLE_DYNAMICS))))
        soundBank = g_pSoundManager->LoadSoundBank(propulsionRecord->SoundBankName, 1);
    CreateMountedWeapons();
    // The riders board once the mounted weapons are there: the seats are
    // numbered by the weapons present, and the pose boarding takes holds the
    // mounts' connectors.
    BoardPlacementRiders(placement);
    if (stats)
    {
        InitEnvObjectSwap(&wreckSwap,
                          std::strcmp(stats->DestroyedModelName, "-1") != 0 ? stats->DestroyedModelName : "",
                          0);
        destructionModel = stats->destructionEffect;
        // Room for the longest name in the record plus the four characters of the extension; the
        // terminator is already in the sizeof. A 32 byte field holds 31 characters, and 31 + 4 + 1
        // = 36 bytes.
        char effect[sizeof stats->destructionEffectName + 4];
        if (!destructionModel && g_pEnvironment && stats->destructionEffectName[0] &&
            std::strcmp(stats->destructionEffectName, "-1") != 0 &&
            std::snprintf(effect, sizeof effect, "%s.pi2", stats->destructionEffectName) < int(sizeof effect))
            destructionModel = g_pEnvironment->FindOrLoadObject(-1, effect, 1, nullptr);
    }
    if (base)
        engineSoundRange = base->engineSoundRange;
    // Has to follow the making of the mounted weapons, because a helicopter's rotors take the
    // first joint records behind those already active.
    InitDynamics();
    FindExhaustConnectors();
    if (instance)
        instance->SetDamageCallback(VehicleCollisionCallback);
    // The separate models are made hidden; an active vehicle shows them.
    SetDynamicsActive(IsActive());
    // A goat's root is a ghost outside the particle groups' step.
    if (GetPropulsion() == PROPULSION_GOAT && instance)
    {
        instance->SetVisible(0, 0);
        instance->SetCollidable(0, 0);
    }
    ForgetTargets();
    MountHellfireRack();
    if (base)
    {
        // The first mount's arc is also how far round the vehicle looks.
        viewAngle = float(base->mount1YawArc);
        // Half the arc: a first mount with an arc of 120 gives a view angle of 120 and 60 here.
        secondViewValue = viewAngle * 0.5f;
        visualRange = defaultVisualRange = base->column7;
    }
    // SetActive starts the engine sound only when the active state changes. A vehicle that is
    // active from the start passes through no such change, so the sound is begun here.
    if (IsActive())
        UpdateEngineSound();
}

CHLOVehicle::~CHLOVehicle()
{
    ReleaseSounds();
    CDynObject* bodies[4] = {wheeledDynamics, trackedDynamics, heliDynamics, planeDynamics};
    // A body leaves the manager before it is deleted below; otherwise the manager would be left
    // holding a pointer to freed memory.
    for (CDynObject* body : bodies)
        if (body && g_pDynamicsManager)
            g_pDynamicsManager->RemoveObject(body);
    TrackedDelete("CHLOVehicle::~CHLOVehicle", wheeledDynamics);
    TrackedDelete("CHLOVehicle::~CHLOVehicle", trackedDynamics);
    TrackedDelete("CHLOVehicle::~CHLOVehicle", heliDynamics);
    TrackedDelete("CHLOVehicle::~CHLOVehicle", planeDynamics);
    // The states hold a pointer to the host, so they go first and the host after them.
    TrackedDelete("CHLOVehicle::~CHLOVehicle", states);
    TrackedDelete("CHLOVehicle::~CHLOVehicle", stateHost);
    ReleaseCornerCover(0);
}

// Gives a goat's root its collision back; MakeGoatGhost takes it away again. Both accept any
// object and do nothing for null, for other types and for other propulsions, so a caller can run
// them over a mixed list.
void CHLOVehicle::MakeGoatSolid(CHLO* object)
{
    auto* vehicle = object && object->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(object) : nullptr;
    if (vehicle && vehicle->instance && vehicle->GetPropulsion() == PROPULSION_GOAT)
        vehicle->instance->SetCollidable(1, 0);
}

// Sets collision off outright and does not restore an earlier value, so nested pairs of these two
// calls don't work: the first ghost call ends them all.
void CHLOVehicle::MakeGoatGhost(CHLO* object)
{
    auto* vehicle = object && object->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(object) : nullptr;
    if (vehicle && vehicle->instance && vehicle->GetPropulsion() == PROPULSION_GOAT)
        vehicle->instance->SetCollidable(0, 0);
}

int32_t CHLOVehicle::ApplyStateRule(int32_t rule)
{
    return states->ApplyStateRule(rule);
}

const VehicleStats* CHLOVehicle::GetVehicleStats() const
{
    // The record's leading type tag is checked before the cast. A vehicle placed with another kind
    // of record gets null here, and every caller has to handle that.
    const auto* head = static_cast<const StatHead*>(stat);
    return head && head->statType == STAT_MACHINE ? static_cast<const VehicleStats*>(stat) : nullptr;
}

int32_t CHLOVehicle::GetPropulsion()
{
    const VehicleStats* stats = GetVehicleStats();
    // With any link of the record chain missing the vehicle counts as wheeled. It then behaves as
    // a ground vehicle, but without stats InitDynamics still gives it no body.
    if (!stats || !stats->baseStats || !stats->baseStats->propulsion)
        return PROPULSION_WHEELS;
    return stats->baseStats->propulsion->propulsionType;
}

int32_t CHLOVehicle::IsFixedMount()
{
    // Vehicles of these two kinds don't drive: Update runs their mounts but skips waypoints and
    // steering, and GetPlayerControl answers 0 for them.
    const int32_t propulsion = GetPropulsion();
    return propulsion == PROPULSION_NONE || propulsion == PROPULSION_SEARCHLIGHT ? 1 : 0;
}

int32_t CHLOVehicle::IsFlying()
{
    switch (GetPropulsion())
    {
    case PROPULSION_AIRPLANE:
    case PROPULSION_ROCKET:
    case PROPULSION_CHINOOK:
    case PROPULSION_APACHE:
        return 1;
    default:
        return 0;
    }
}

// ---- Dynamics set-up ----

void CHLOVehicle::InitDynamics()
{
    // Picks the dynamics data by the stat record's name and the body by propulsion. At most one of
    // the four body pointers is set. Amphibious vehicles and goats have no case here, so Update
    // moves them through their states.
    const VehicleStats* stats = GetVehicleStats();
    if (!stats || !instance || !g_pDynamicDataManager)
        return;
    const char* name = stats->name;
    // Read only for wheels and tracks, which make their separate models either way and a body just
    // when the instance carries the flag. Aircraft get a body without it.
    const int32_t withBody = (instance->m_Flags & EIFLAG_VEHICLE_DYNAMICS) ? 1 : 0;
    switch (GetPropulsion())
    {
    case PROPULSION_WHEELS:
        if (WheeledVehicleDynData* record = g_pDynamicDataManager->GetWheeledVehicleData(name))
            InitWheeledDynamics(record, withBody);
        break;
    case PROPULSION_TRACKS:
        if (TrackedVehicleDynData* record = g_pDynamicDataManager->GetTrackedVehicleData(name))
            InitTrackedDynamics(record, withBody);
        break;
    case PROPULSION_AIRPLANE:
    case PROPULSION_ROCKET:
        if (PlaneDynData* record = g_pDynamicDataManager->GetPlaneData(name))
            InitPlaneDynamics(record);
        break;
    case PROPULSION_CHINOOK:
    case PROPULSION_APACHE:
        if (HeliDynData* record = g_pDynamicDataManager->GetHeliData(name))
            InitHeliDynamics(record);
        break;
    default:
        break;
    }
}

CEnvInstance* CHLOVehicle::MakeModel(const char* name, int32_t kind, const FVEC3& offset)
{
    // Returns null when a name, the environment or the instance is missing, and later when a load
    // or creation fails. A caller then simply has no model in that place.
    if (!name || !name[0] || !g_pEnvironment || !instance)
        return nullptr;
    char fileName[96];
    // snprintf returns the length it wanted to write, so a result at or above the buffer size
    // means a cut name. That is refused, as it could name a different file.
    if (std::snprintf(fileName, sizeof fileName, "%s.pi2", name) >= int(sizeof fileName))
        return nullptr;
    CEnvObject* object = g_pEnvironment->FindOrLoadObject(kind, fileName, 1, nullptr);
    if (!object)
        return nullptr;
    // At the vehicle's matrix moved by the offset, turned as the vehicle.
    FVEC3 at;
    instance->TransformPoint(offset, at);
    FVEC3 rotation;
    GetRotation(rotation);
    const FVEC3 scale(1.0f, 1.0f, 1.0f);
    CEnvInstance* model = g_pEnvironment->CreateInstance(fileName, object, &scale, at, rotation, 12, 1);
    if (!model)
        return nullptr;
    model->m_pOwner = this;
    // The model becomes a child of the vehicle's instance. It was created at a world position,
    // which is why the offset was first put through the vehicle's matrix.
    instance->AttachChild(model);
    model->CopyLights(*instance);
    model->SetVisible(0, 0);
    return model;
}

CEnvInstance* CHLOVehicle::MakeSlotModel(const char* name, const FVEC3& offset, CEnvInstance*& slot,
                                         int32_t wheel)
{
    // Every vehicle of the kind makes models of its own: the record's slot
    // hands this vehicle's to its body, which is made next.
    if (CEnvInstance* model = MakeModel(name, 0, offset))
        slot = model;
    // Bit 0x2 is replaced by the vehicle's own and 0x1000 is added, with the other bits kept: a
    // wheel with 0x3 on a vehicle without 0x2 ends up with 0x1001.
    if (slot && wheel)
        slot->m_Flags = (slot->m_Flags & ~0x2u) | (instance->m_Flags & 0x2u) | 0x1000u;
    return slot;
}

void CHLOVehicle::InitWheeledDynamics(WheeledVehicleDynData* record, int32_t withBody)
{
    wheelModelCount = record->wheelCount;
    for (int32_t i = 0; i < wheelModelCount && i < DYN_MAX_WHEELS; ++i)
    {
        WheelDynData& wheel = record->wheels[i];
        // The record's x runs the other way from the model's, so it is negated, and the height is
        // the ride height and not the wheel's own. Position (1, 0.4, 2) with a ride height of 0.5
        // gives (-1, 0.5, 2).
        wheelOffsets[i] = FVEC3(-wheel.position[0], record->rideHeight, wheel.position[2]);
        wheelModels[i] = MakeSlotModel(wheel.objectName, wheelOffsets[i], wheel.instance, 1);
    }
    partModelCount = record->partCount;
    for (int32_t i = 0; i < partModelCount && i < DYN_MAX_PARTS; ++i)
    {
        WheeledPartDynData& part = record->parts[i];
        // A part keeps its hinge height and has the ride height added: 1.0 on a ride height of 0.5
        // stands at 1.5.
        partOffsets[i] =
            FVEC3(-part.hingePosition[0], part.hingePosition[1] + record->rideHeight, part.hingePosition[2]);
        partModels[i] = MakeSlotModel(part.objectName, partOffsets[i], part.instance, 0);
    }
    vehicleFlags &= ~VEHICLEFLAG_INERTIA_OFF;
    // Wheels and parts have been made by now, so a vehicle without a body still shows them; it
    // only lacks the simulation.
    if (!withBody || !g_pDynamicsManager)
        return;
    FVEC3 rotation;
    GetRotation(rotation);
    // The smart pointer owns the body until Init and AddObject have both succeeded. On a failed
    // step the return frees it, and wheeledDynamics and the body flag stay as they were. Init
    // comes after the models, whose instances it finds in the record.
    TrackedPtr<CWheeledDynObject> made =
        TrackedNew<CWheeledDynObject>("CHLOVehicle::InitWheeledDynamics", MEMCAT_DEFAULT);
    if (!made || !made->Init(GetPosition(), rotation, instance, record, 1) ||
        !g_pDynamicsManager->AddObject(made.get()))
        return;
    wheeledDynamics = made.release();
    vehicleFlags |= VEHICLEFLAG_BODY;
}

void CHLOVehicle::InitTrackedDynamics(TrackedVehicleDynData* record, int32_t withBody)
{
    // Cut to the array size before the loop, so the stored count can serve as a limit on the
    // arrays afterwards.
    wheelModelCount = std::min(record->roadWheelCount, int32_t(DYN_MAX_ROAD_WHEELS));
    for (int32_t i = 0; i < wheelModelCount; ++i)
    {
        RoadWheelDynData& wheel = record->roadWheels[i];
        // Road wheels keep the height in their record; unlike wheeled vehicles, no ride height
        // enters into it. Only x is mirrored.
        wheelOffsets[i] = FVEC3(-wheel.position[0], wheel.position[1], wheel.position[2]);
        wheelModels[i] = MakeSlotModel(wheel.objectName, wheelOffsets[i], wheel.instance, 1);
    }
    partModelCount = std::min(record->partCount, int32_t(DYN_MAX_PARTS));
    for (int32_t i = 0; i < partModelCount; ++i)
    {
        TrackedPartDynData& part = record->parts[i];
        partOffsets[i] = FVEC3(-part.hingePosition[0], part.hingePosition[1], part.hingePosition[2]);
        partModels[i] = MakeSlotModel(part.objectName, partOffsets[i], part.instance, 0);
    }
    // The tracks stand at the vehicle's own position and turn with it.
    const std::pair<char*, CEnvInstance**> tracks[2] = {{record->leftTrackName, &record->leftTrack},
                                                        {record->rightTrackName, &record->rightTrack}};
    for (const auto& [name, slot] : tracks)
        if (CEnvInstance* model = MakeModel(name, 3, FVEC3(0.0f, 0.0f, 0.0f)))
        {
            *slot = model;
            // The index advances only for a model that was really made. If the left track fails,
            // the right one takes entry 0 and the list has no gap.
            trackModels[trackModelCount++] = model;
        }
    // Done once all wheels, parts and tracks have been attached as children, so the root takes the
    // instance with its full set of models.
    if (instance)
        instance->ReattachToRoot();
    if (!withBody || !g_pDynamicsManager)
        return;
    FVEC3 rotation;
    GetRotation(rotation);
    TrackedPtr<CTankDynObject> made =
        TrackedNew<CTankDynObject>("CHLOVehicle::InitTrackedDynamics", MEMCAT_DEFAULT);
    if (!made || !made->Init(GetPosition(), rotation, instance, record) ||
        !g_pDynamicsManager->AddObject(made.get()))
        return;
    // Ownership passes to the vehicle only here, after the manager has accepted the body; the
    // destructor takes it out of the manager and deletes it.
    trackedDynamics = made.release();
    vehicleFlags |= VEHICLEFLAG_BODY;
}

void CHLOVehicle::InitHeliDynamics(HeliDynData* record)
{
    if (!g_pDynamicsManager)
        return;
    FVEC3 rotation;
    GetRotation(rotation);
    // The rotors take the two joint records after the mounts' own; with
    // every record a mount's there are none left for them.
    int32_t n = 0;
    // Finds the record after the last active one, not the first free one, so a gap among the
    // mounts is left alone. With entries 0 and 2 active n becomes 3, and the rotors use 3 and 4.
    for (int32_t i = 0; i < JOINT_OVERRIDE_CAPACITY; ++i)
        if (mountJoints.entries[i].active == 1)
            n = i + 1;
    TrackedPtr<CHeliDynamics> made =
        TrackedNew<CHeliDynamics>("CHLOVehicle::InitHeliDynamics", MEMCAT_DEFAULT);
    made->Init(GetPosition(), rotation, instance, record, &mountJoints, n, n + 1);
    if (!g_pDynamicsManager->AddObject(made.get()))
        return;
    // A body the manager refuses is freed by the return above, and the helicopter goes on without
    // one; SetPositionAndRotation has a branch for that case.
    heliDynamics = made.release();
    vehicleFlags |= VEHICLEFLAG_BODY;
}

void CHLOVehicle::InitPlaneDynamics(PlaneDynData* record)
{
    // A plane without a manager is left with no body. GetBodySpeed then falls back to
    // currentSpeed.
    if (!g_pDynamicsManager)
        return;
    FVEC3 rotation;
    GetRotation(rotation);
    // The record is handed over as read: its propeller flag turns the
    // propeller.
    TrackedPtr<CPlaneDynamics> made =
        TrackedNew<CPlaneDynamics>("CHLOVehicle::InitPlaneDynamics", MEMCAT_DEFAULT);
    made->Init(GetPosition(), rotation, instance, record, &mountJoints, 0);
    if (!g_pDynamicsManager->AddObject(made.get()))
        return;
    planeDynamics = made.release();
    vehicleFlags |= VEHICLEFLAG_BODY;
}

void CHLOVehicle::SetDynamicsActive(int32_t on)
{
    // The model arrays can hold null entries, for places the record doesn't fill or whose model
    // failed to load, so each entry is tested in both directions.
    const auto showOrHide = [on](CEnvInstance* model)
    {
        if (model && on)
            model->ShowTree();
        else if (model)
            model->HideTree();
    };
    for (CEnvInstance* model : wheelModels)
        showOrHide(model);
    for (CEnvInstance* model : partModels)
        showOrHide(model);
    for (CEnvInstance* model : trackModels)
        showOrHide(model);
    // InitDynamics makes at most one body, so the first pointer that is set is the one in use. If
    // all are null the last branch yields null and the function ends after the models.
    CDynObject* body = wheeledDynamics   ? static_cast<CDynObject*>(wheeledDynamics)
                       : trackedDynamics ? static_cast<CDynObject*>(trackedDynamics)
                       : heliDynamics    ? static_cast<CDynObject*>(heliDynamics)
                                         : static_cast<CDynObject*>(planeDynamics);
    if (!body)
        return;
    // SetEnabled is called only when the state differs, so repeating a request doesn't disturb a
    // body that is already running or already stopped.
    const int32_t enabled = (body->m_Flags & DYNFLAG_ENABLED) ? 1 : 0;
    if (on && !enabled)
        body->SetEnabled(1);
    else if (!on && enabled)
        body->SetEnabled(0);
}

int32_t CHLOVehicle::GetBodyAngles(FVEC3& angles) const
{
    // Zeroed first, so aircraft and vehicles without a body hand back defined angles along with
    // the 0. Update relies on this when it stores them as lastRotation.
    angles = FVEC3(0.0f, 0.0f, 0.0f);
    if (wheeledDynamics)
        wheeledDynamics->GetAngles(angles);
    else if (trackedDynamics)
        trackedDynamics->GetAngles(angles);
    return wheeledDynamics || trackedDynamics ? 1 : 0;
}

void CHLOVehicle::SetPositionAndRotation(const FVEC3& position, const FVEC3& rotation)
{
    // A vehicle with a body is moved through the body, which drives the instance. Without one only
    // a flying vehicle is moved, by its instance; a ground vehicle without a body stays where it
    // is.
    if (wheeledDynamics)
        wheeledDynamics->Place(position, rotation);
    else if (trackedDynamics)
        trackedDynamics->Place(position, rotation);
    else if (planeDynamics)
    {
        planeDynamics->SetPosition(position);
        planeDynamics->SetRotation(rotation);
    }
    else if (heliDynamics)
    {
        heliDynamics->SetPosition(position);
        heliDynamics->SetRotation(rotation);
    }
    else if (IsFlying() && instance)
    {
        SetRotation(rotation);
        instance->SetPosition(position, 1);
    }
}

float CHLOVehicle::GetBodySpeed() const
{
    // Gives a magnitude without direction, whichever source applies. Wheeled, tracked and
    // helicopter bodies have a velocity whose length is taken; a plane has a signed speed, so the
    // absolute value is used. A tracked body without a hull falls through to currentSpeed.
    FVEC3 v(0.0f, 0.0f, 0.0f);
    if (wheeledDynamics)
        wheeledDynamics->GetVelocity(v);
    else if (trackedDynamics && trackedDynamics->m_pHull)
        v = KitToWorld(BodyVelocity(trackedDynamics->m_pHull));
    else if (heliDynamics)
        v = heliDynamics->m_Velocity;
    else if (planeDynamics)
        return std::fabs(planeDynamics->m_Speed);
    else
        return std::fabs(currentSpeed);
    return Length(v);
}

void CHLOVehicle::OnWorldChanged()
{
    CHLOUnit::OnWorldChanged();
    // A body at rest isn't simulated until something wakes it, so it would stay in place if the
    // ground under it changed. Disabled bodies are left alone, since they are not meant to move.
    if (wheeledDynamics && (wheeledDynamics->m_Flags & DYNFLAG_ENABLED) && wheeledDynamics->m_pChassis)
        WakeBody(wheeledDynamics->m_pChassis);
    else if (trackedDynamics && (trackedDynamics->m_Flags & DYNFLAG_ENABLED) && trackedDynamics->m_pHull)
        WakeBody(trackedDynamics->m_pHull);
}

// The body's weight, by which pushes and shakes are scaled: a wheeled or
// tracked body's mass, 1 for any other vehicle.
float CHLOVehicle::GetDynamicsFactor()
{
    if (wheeledDynamics)
        return wheeledDynamics->GetDamageFactor();
    if (trackedDynamics)
        return trackedDynamics->GetDamageFactor();
    return 1.0f;
}

void CHLOVehicle::ApplyImpulse(const FVEC3& direction, float strength, const FVEC3* point)
{
    // Only ground bodies can be pushed. For aircraft and for vehicles without a body the call has
    // no effect.
    if (wheeledDynamics)
        wheeledDynamics->ApplyForce(direction, strength, point);
    else if (trackedDynamics)
        trackedDynamics->ApplyForce(direction, strength, point);
}

// ---- Activation and the frame ----

void CHLOVehicle::SetActive(int32_t flag)
{
    // The flag is reduced to 0 or 1 before the comparison, so SetActive(5) on an active vehicle
    // counts as no change. A repeated call must not notify the AI handler or start the sounds
    // again.
    if (IsActive() == (flag ? 1 : 0))
        return;
    // The handler is told before the base class runs, so during this call the vehicle still has
    // its earlier active state.
    if (g_pAIHandler)
        g_pAIHandler->OnHLOActivated(this);
    CHLOUnit::SetActive(flag);
    SetDynamicsActive(flag);
    if (flag)
        UpdateEngineSound();
    else
    {
        ReleaseSounds();
        ReleaseCornerCover(1);
    }
}

int32_t CHLOVehicle::IsMoving()
{
    // Uses the turn that the last Update measured for a wheeled or tracked body. A change of (0.2,
    // 1.5, 0) counts as moving through its y part. For other vehicles the change is zero and only
    // the speed test decides.
    for (float change : {rotationChange.x, rotationChange.y, rotationChange.z})
        if (std::fabs(change) > TUMBLE_DEGREES)
            return 1;
    // Driving straight at speed is moving too: nobody steps out then.
    return GetBodySpeed() > VEHICLE_MOVING_SPEED ? 1 : 0;
}

void CHLOVehicle::Update()
{
    CHLOUnit::Update();
    // The base class has already had its update. A staying vehicle skips everything else, and the
    // stored request keeps it marked for sleep until UpdateSleep decides otherwise.
    if (unitFlags & UNIT_STAY)
    {
        stayRequested = 1;
        return;
    }
    if (IsAsleep())
        return;
    FVEC3 position = GetPosition();
    FVEC3 rotation;
    GetRotation(rotation);
    // Runs before the health test, so the state rules go on being checked for a vehicle with no
    // health left.
    if (stat)
        states->CheckStateRules();
    if (health > 0.0f)
    {
        // Turned over: the vehicle is wrecked.
        if (instance)
        {
            FVEC3 origin, up;
            instance->TransformPoint(FVEC3(0.0f, 0.0f, 0.0f), origin);
            instance->TransformPoint(FVEC3(0.0f, 1.0f, 0.0f), up);
            // The local up axis is measured in the world. Below zero it points downward, meaning
            // the vehicle has rolled past 90 degrees: at 100 degrees the difference is about -0.17
            // and the vehicle is lost.
            if (up.y - origin.y < 0.0f)
            {
                // Overturning wrecks even a vehicle that is protected from damage. The protection
                // is noted, lifted for this one hit and put back. The amount exceeds what is left:
                // with health at 40 the hit is 41.
                const int32_t couldBeDamaged = CanBeDamaged();
                flags &= ~HLOFLAG_NO_DAMAGE;
                ApplyVehicleHit(Hit{health + 1.0f, nullptr, 1, 1.0f, 0});
                if (!couldBeDamaged)
                    flags |= HLOFLAG_NO_DAMAGE;
            }
        }
        if (weaponCount > 0)
            UpdateMounts();
        if (!IsFixedMount())
        {
            if (!GetPlayerControl())
            {
                // Comes before the steering below, so a vehicle that has just reached a waypoint
                // already turns toward the next one in the same frame.
                FollowWaypoints();
                if (HasCrew() && !VehicleCutSceneRunning())
                    CheckGunnerPause();
            }
            else if (IsDriverInputBlocked())
            {
                // ApplyDriverInput is skipped while input is blocked. The body would go on with
                // the last input it got, so throttle and drive are brought to zero here.
                SetThrottle(0.0f, 1);
                SetDriveInput(0.0f);
            }
            // Waypoints and mounts are handled for an inactive vehicle as well; only the movement
            // itself waits for it to be active.
            if (IsActive())
            {
                states->UpdateStateSpeed();
                const int32_t propulsion = GetPropulsion();
                if (!GetPlayerControl())
                {
                    if (propulsion == PROPULSION_AIRPLANE || propulsion == PROPULSION_ROCKET)
                    {
                        // A plane or rocket starts its drive state at once on a route. A ground
                        // vehicle without a body must first be turned toward its waypoint, which
                        // SteerToDestination sees to.
                        if (driveMode == DRIVE_WAYPOINTS)
                            states->ApplyStateRule(VEHRULE_DRIVE_START);
                    }
                    if (IsFlying() || propulsion == PROPULSION_WHEELS || propulsion == PROPULSION_TRACKS ||
                        propulsion == PROPULSION_AMPHIBIOUS || propulsion == PROPULSION_GOAT)
                        SteerToDestination(position, rotation);
                }
                else
                {
                    MarkAIDriven(0);
                    if (!IsDriverInputBlocked())
                    {
                        // With a body the driver's input goes to the simulation. Without one the
                        // state turns the local rotation, which has to be written back to the
                        // instance.
                        if (HasBody())
                            ApplyDriverInput();
                        else
                        {
                            states->TurnByState(rotation);
                            SetRotation(rotation);
                        }
                    }
                }
                if (driveMode == DRIVE_WAYPOINTS && !IsFlying())
                {
                    // This runs after the steering, so the throttle chosen here reaches a wheeled
                    // or tracked body through SteerToPoint in the next update.
                    if (HasBody())
                        DriveOnFromWaypoint();
                    else
                    {
                        FVEC3 direction(0.0f, 0.0f, 0.0f);
                        float speed = 0.0f;
                        states->StateMovement(rotation, direction, speed);
                        if (speed != 0.0f && instance)
                        {
                            // The step is speed times frame time: speed 10 over a frame of 0.05
                            // moves the vehicle 0.5 along the direction. At zero speed neither
                            // position nor rotation is written.
                            position = position + direction * (speed * GameFrameDelta());
                            instance->SetPosition(position, 1);
                            SetRotation(rotation);
                        }
                    }
                }
            }
        }
    }
    // A body carries the instance from zone to zone: the vehicle follows it
    // there and takes its region's lights.
    if (HasBody() && instance)
    {
        SetZone(instance->GetRoot());
        SetRegionLink(instance);
        CopyRegionLights();
    }
    if (GetPropulsion() == PROPULSION_GOAT)
        if (CAnimInstance* model = dynamic_cast<CAnimInstance*>(instance))
        {
            model->UpdateAnimation();
            // Posed seen or not: its blends run out (a one-shot row ends only
            // then) and its collision trees stand where its joints are.
            model->UpdatePose(0, 0);
        }
    // Health is tested a second time because the overturning hit above may have used it up in this
    // very frame; a fresh wreck gets no engine or weapon step.
    if (health > 0.0f)
    {
        SoundStep();
        UpdateWeapons();
    }
    UpdateEffects();
    if (flags & HLOFLAG_DESTROYED)
        WreckStep();
    // How far the body turned this frame.
    rotationChange = FVEC3(0.0f, 0.0f, 0.0f);
    // Wheeled and tracked bodies report their angles; for others the change stays zero.
    // AngleDifference takes the place of a plain subtraction because an angle may wrap round
    // between frames. Frames that returned early above left lastRotation alone, so the first frame
    // after a sleep measures the turn over the whole gap.
    FVEC3 angles;
    if (GetBodyAngles(angles))
        rotationChange =
            FVEC3(AngleDifference(lastRotation.x, angles.x), AngleDifference(lastRotation.y, angles.y),
                  AngleDifference(lastRotation.z, angles.z));
    lastRotation = angles;
}

void CHLOVehicle::CopyRegionLights()
{
    if (!lightsFromRegion || !regionLink || !instance)
        return;
    instance->CopyLights(*regionLink);
    for (CEnvInstance* model : trackModels)
        if (model)
            model->CopyLights(*regionLink);
    for (CEnvInstance* model : wheelModels)
    {
        if (!model)
            break;
        model->CopyLights(*regionLink);
    }
    // The parts copy from the vehicle's instance and not from the region, so this must come after
    // the instance has received the region's lights at the top.
    for (CEnvInstance* model : partModels)
        if (model)
            model->CopyLights(*instance);
}

// ---- Control ----

CHLOGrunt* CHLOVehicle::GetDriver() const
{
    // Seat 0 is the driver's. Null covers a vehicle without seats as well as an empty driver's
    // seat.
    return crewCount > 0 && crew ? crew[0] : nullptr;
}

int32_t CHLOVehicle::GetPlayerControl()
{
    // The refusals are tested first, so a vehicle barred from player control, or a fixed mount,
    // answers 0 even with the player seated in it.
    if (unitFlags & UNIT_NO_PLAYER_CONTROL)
        return 0;
    if (IsFixedMount())
        return 0;
    if (HasPlayerDriver())
        return 1;
    // A driver of the player's side with the player at the gun beside him;
    // an empty driver's seat has nobody to answer for it.
    CHLOGrunt* driver = GetDriver();
    return driver && driver->IsOwnSide() && GetPlayerGunner() ? 1 : 0;
}

// ---- Throttle, limits and the convoy ----

void CHLOVehicle::SetThrottle(float value, int32_t withSound)
{
    if (value == throttle)
        return;
    const float old = throttle;
    // Limited from above only: a request of 1 under a limit of 0.6 gives 0.6, while a negative
    // value for reversing passes unchanged.
    throttle = value > throttleLimit ? throttleLimit : value;
    if (withSound && IsActive())
        EngineThrottleSound(old, throttle);
}

void CHLOVehicle::SetSpeedLimit(float limit)
{
    // A lower limit pulls a running throttle down at once and without a throttle sound. A higher
    // one leaves the throttle where it is until someone sets it again.
    throttleLimit = limit;
    if (throttle > limit)
        throttle = limit;
}

void CHLOVehicle::LinkInChain(CHLOVehicle* front, CHLOVehicle* rear, float gap)
{
    // Links are kept on both sides, so the neighbours are updated along with this vehicle. The gap
    // is the one this vehicle keeps to its front; the neighbours keep theirs.
    chainGap = gap;
    chainFront = front;
    chainRear = rear;
    // A chain's head has no vehicle in front to tell.
    if (front)
        front->chainRear = this;
    if (rear)
        rear->chainFront = this;
}

void CHLOVehicle::SetDriveInput(float value)
{
    // One value drives the whole vehicle straight: both tracks get the same input, and a
    // helicopter gets it for speed and climb with no yaw. Planes have no branch and are not
    // affected. Callers here pass 0 to bring the vehicle to rest.
    if (wheeledDynamics)
        wheeledDynamics->SetDriveInput(value);
    else if (trackedDynamics)
        trackedDynamics->SetTrackInputs(value, value);
    else if (heliDynamics)
    {
        const int32_t now = (vehicleFlags & VEHICLEFLAG_INERTIA_OFF) ? 1 : 0;
        heliDynamics->SetSpeedInput(value, now);
        heliDynamics->SetClimbInput(value, now);
        heliDynamics->SetYawInput(0.0f);
    }
}

// ---- Waypoints ----

int32_t CHLOVehicle::ReachedWaypoint(float radius)
{
    if (heliDynamics)
    {
        FVEC3 p = GetPosition();
        const FVEC3 d = moveDestination - p;
        // What counts as arrival depends on the mode that SteerToPoint chose for this leg.
        // Hovering needs a horizontal distance inside the radius and a height within 5: with
        // radius 10, an offset of (6, 4, 7) passes, as 36 + 49 = 85 is below 100.
        switch (heliDynamics->m_Mode)
        {
        case HELI_MODE_HOVER:
            return d.x * d.x + d.z * d.z < radius * radius && std::fabs(d.y) < 5.0f ? 1 : 0;
        // In this mode only the height matters, however far away the waypoint lies across the
        // ground.
        case HELI_MODE_LEVEL:
            return std::fabs(d.y) < 5.0f ? 1 : 0;
        default:
            // The second test catches a waypoint that was flown past: on a leg of 100, being 101
            // from the start counts as arrival, so the helicopter doesn't circle back for a near
            // miss.
            return Dot(d, d) < radius * radius || Length(p - moveStart) > moveDistance ? 1 : 0;
        }
    }
    return HasReachedDestination(radius);
}

void CHLOVehicle::FollowWaypoints()
{
    if (driveMode != DRIVE_WAYPOINTS || !ReachedWaypoint(VEHICLE_WAYPOINT_RADIUS))
        return;
    // Kind 1 marks a destination that came from a waypoint. Only then are the wait taken, the
    // level told and the route advanced.
    if (moveTargetKind == 1 && g_pWaypointManager && waypoint != -1)
    {
        // A negative wait is raised to 0 before the cast; as an unsigned number it would otherwise
        // become a huge value and corrupt the end time.
        waypointWaitUntil = HLOGameTime() + uint32_t(std::max(g_pWaypointManager->GetWait(waypoint), 0));
        int32_t args[2] = {id, waypoint};
        g_pfnHLOLevelEvent(HLOEVENT_UNIT_REACHED_WAYPOINT, args);
        // Once the route advances the two numbers differ, which tells SteerToPoint to measure the
        // ground at the new waypoint of a helicopter.
        lastWaypoint = waypoint;
        waypoint = g_pWaypointManager->GetNext(waypoint);
    }
    const WaypointRecord* next =
        waypoint != -1 && g_pWaypointManager ? g_pWaypointManager->GetWaypoint(waypoint) : nullptr;
    // The route ends at -1 or at a number without a record. The destination kind is still
    // unchanged here, so the stop can report the end of a waypoint route.
    if (!next)
    {
        StopFollowingWaypoints(1);
        return;
    }
    SetMoveDestination(next->position);
    moveTargetKind = 1;
    if (GetPropulsion() == PROPULSION_TRACKS)
        states->ApplyStateRule(VEHRULE_WAIT);
}

void CHLOVehicle::SetRunFlag(int32_t run)
{
    if (!run)
    {
        // Only a vehicle on its route is stopped, so switching off one that is already idle sends
        // no event.
        if (driveMode == DRIVE_WAYPOINTS)
            StopFollowingWaypoints(1);
        return;
    }
    // Without a valid waypoint the request is ignored and the drive mode stays what it was.
    if (waypoint == -1 || !g_pWaypointManager || !g_pWaypointManager->GetWaypoint(waypoint))
        return;
    // On from the waypoint it was given, with no wait left of an earlier one.
    driveMode = DRIVE_WAYPOINTS;
    waypointWaitUntil = 0;
    SetMoveDestination(g_pWaypointManager->GetPosition(waypoint));
    moveTargetKind = 1;
}

void CHLOVehicle::StopFollowingWaypoints(int32_t withSound)
{
    SetThrottle(0.0f, withSound);
    // The kind is tested before it is reset below, so the end of a route is reported once;
    // stopping again sends nothing.
    if (moveTargetKind == 1)
    {
        int32_t args[1] = {id};
        g_pfnHLOLevelEvent(HLOEVENT_UNIT_WAYPOINTS_ENDED, args);
    }
    driveMode = DRIVE_IDLE;
    moveTargetKind = 0;
    states->ApplyStateRule(VEHRULE_WAIT);
}

// ---- Steering ----

void CHLOVehicle::SteerToDestination(const FVEC3& position, const FVEC3& rotation)
{
    if (driveMode == DRIVE_WAYPOINTS)
    {
        // A body is steered toward the destination even when not yet facing it. Without a body the
        // vehicle turns on the spot first and drives only when lined up.
        if (HasBody())
        {
            SteerToPoint(moveDestination, position);
            return;
        }
        FVEC3 facing;
        DirectionFromAngles(FVEC3(0.0f, rotation.y, 0.0f), facing);
        const SteerAim aim = AimAt(facing, position, moveDestination);
        // The aim angle is in radians and the limit in degrees: 0.04 is about 2.3 degrees and
        // starts the drive, 0.1 is about 5.7 and stops the vehicle to turn.
        if (aim.angle * 180.0f / float(M_PI) < 3.0f)
            states->ApplyStateRule(VEHRULE_DRIVE_START);
        else
        {
            states->ApplyStateRule(VEHRULE_DRIVE_STOP);
            if (states->m_StateTurnRate > 0.0f)
            {
                FVEC3 turned = rotation;
                FVEC3 wanted;
                GetAnglesBetweenPoints(position, moveDestination, wanted);
                // The turn passed for this frame is rate times frame time: a rate of 90 over 0.05
                // allows 4.5. Only the y angle changes; the other two are kept.
                turned.y = TurnAngleTowards(rotation.y, wanted.y, states->m_StateTurnRate * GameFrameDelta(),
                                            3.0f, 1);
                SetRotation(turned);
            }
        }
        return;
    }
    // With no route to follow, the body's inputs are set to zero every frame, or it would keep
    // driving on the last ones.
    if (HasBody())
    {
        SetDriveInput(0.0f);
        SetThrottle(0.0f, 1);
    }
}

void CHLOVehicle::SteerToPoint(const FVEC3& target, const FVEC3& position)
{
    SteerAim aim = AimAt(InstanceForward(instance), position, target);
    if (wheeledDynamics)
    {
        wheeledDynamics->SetPlayerDriven(0);
        // The body's positive steering turns its front wheels to the left of
        // the world's facing (its kit frame is mirrored), the AI's steering
        // is positive toward the right: the sign changes on the way in.
        wheeledDynamics->SetSteerInput(-WheeledSteering(aim, wheeledDynamics->m_SteeringMaximum));
        wheeledDynamics->SetDriveInput(throttle);
    }
    else if (trackedDynamics)
    {
        trackedDynamics->SetPlayerDriven(0);
        // Steering and throttle come together as one input for each track, since a tracked vehicle
        // turns by running its tracks at different speeds.
        const TrackInputs tracks = TrackedSteering(aim, throttle, pivoting);
        trackedDynamics->SetTrackInputs(tracks.left, tracks.right);
    }
    else if (planeDynamics || heliDynamics)
    {
        // A helicopter steers by its flight: the heading and point it flies
        // on, not its nose, which turns to face what it engages and sways.
        // Steered by the nose turned aside it would fly round its waypoint.
        const FVEC3 from = heliDynamics ? heliDynamics->m_Position : position;
        if (heliDynamics)
        {
            FVEC3 heading;
            DirectionFromAngles(FVEC3(0.0f, heliDynamics->m_Rotation.y, 0.0f), heading);
            aim = AimAt(heading, from, target);
        }
        // Height and ground distance are kept apart. From (0, 10, 0) to (30, 50, 40) dy is 40 and
        // the horizontal distance 50.
        const float dy = target.y - from.y;
        const float horizontal =
            std::sqrt((target.x - from.x) * (target.x - from.x) + (target.z - from.z) * (target.z - from.z));
        // Read and cleared together, so the flag works for one steering step only. The inputs set
        // in this step receive it and later ones build up as usual.
        const int32_t now = (vehicleFlags & VEHICLEFLAG_INERTIA_OFF) ? 1 : 0;
        vehicleFlags &= ~VEHICLEFLAG_INERTIA_OFF;
        if (planeDynamics)
        {
            // Speed and climb are scaled by the throttle but the turn is not, so a plane at zero
            // throttle still gets its steering. The return keeps planes out of the helicopter code
            // that follows.
            const FlightInputs in = PlaneSteering(aim, dy, horizontal);
            planeDynamics->SetYawInput(in.turn, 0);
            planeDynamics->SetSpeedInput(in.forward * throttle, now);
            planeDynamics->SetClimbInput(in.climb * throttle, 0);
            return;
        }
        // It turns to face what it engages; it hovers while it waits at its
        // waypoint, then flies on at its limit.
        if (!(unitFlags & UNIT_TARGETS_IGNORED) && engageTarget)
            heliDynamics->FacePoint(engageTarget->GetPosition());
        else
            heliDynamics->ClearHeadingOffset();
        // Returning here leaves lastWaypoint unequal to waypoint, so the new leg is measured in
        // the first step after the wait.
        if (HLOGameTime() < waypointWaitUntil)
        {
            SetThrottle(0.0f, 1);
            heliDynamics->SetYawInput(0.0f);
            heliDynamics->SetSpeedInput(0.0f, now);
            heliDynamics->SetClimbInput(0.0f, now);
            return;
        }
        SetThrottle(throttleLimit, 1);
        // The line test is needed once for each leg, so it runs only when the waypoint has
        // changed; the last line of this branch marks the leg as measured.
        if (lastWaypoint != waypoint)
        {
            heliClearance = MeasureClearance(target);
            // The leg is flown vertically when it climbs or sinks more than it travels: 40 up
            // against 50 across is not vertical. Close to the ground the earlier choice is kept,
            // since landing decides there.
            if (std::fabs(heliClearance) >= HELI_LOW)
                vehicleFlags = std::fabs(dy) > horizontal ? vehicleFlags | VEHICLEFLAG_VERTICAL_LEG
                                                          : vehicleFlags & ~VEHICLEFLAG_VERTICAL_LEG;
        }
        const HeliSteer steer = HeliSteering(aim, dy, horizontal, std::fabs(heliClearance) < HELI_LOW ? 1 : 0,
                                             (vehicleFlags & VEHICLEFLAG_VERTICAL_LEG) ? 1 : 0);
        // The mode is stored in the body because ReachedWaypoint reads it in the next update to
        // choose its arrival test.
        heliDynamics->m_Mode = steer.mode;
        heliDynamics->SetYawInput(steer.inputs.turn);
        heliDynamics->SetSpeedInput(steer.inputs.forward * throttle, now);
        heliDynamics->SetClimbInput(steer.inputs.climb * throttle, 0);
        lastWaypoint = waypoint;
    }
}

float CHLOVehicle::MeasureClearance(const FVEC3& target)
{
    if (!g_pEnvironment)
        return HELI_NO_GROUND;
    // The vehicle's own collision is switched off during the test, or the line could hit the
    // vehicle itself. The call returns the earlier setting, which is put back afterwards.
    const int32_t collidable = instance ? instance->SetCollidable(0, 1) : 0;
    CollisionResult hit;
    // The line runs from 50 above the target to 50 below it, so ground farther down than that
    // counts as no ground at all.
    const int32_t found =
        g_pEnvironment->LineTest(instance ? instance->GetRoot() : nullptr, target + FVEC3(0.0f, 50.0f, 0.0f),
                                 target - FVEC3(0.0f, 50.0f, 0.0f), &hit, 0x1000000, nullptr);
    if (instance)
        instance->SetCollidable(collidable, 1);
    // A target at height 30 over ground at 18 gives 12, which is below HELI_LOW. A target under
    // the surface gives a negative value, so SteerToPoint compares absolute values.
    return found ? target.y - hit.worldPoint.y : HELI_NO_GROUND;
}

void CHLOVehicle::DriveOnFromWaypoint()
{
    // The throttle is assigned directly here and may be changed again by FollowChain. Keeping the
    // entry value lets one sound be made for the net change instead of one for each step.
    const float entry = throttle;
    // Full throttle once the wait is over, held to the limit: a limit of 0.6 gives 0.6 and one of
    // 2 gives 1. During the wait it is 0, or the limit if that is negative.
    if (HLOGameTime() >= waypointWaitUntil)
        throttle = 1.0f > throttleLimit ? throttleLimit : 1.0f;
    else
        throttle = throttleLimit < 0.0f ? throttleLimit : 0.0f;
    FollowChain();
    if (throttle != entry && IsActive())
        EngineThrottleSound(entry, throttle);
}

void CHLOVehicle::FollowChain()
{
    if (!chainFront || !(wheeledDynamics || trackedDynamics))
        return;
    const int32_t tracked = trackedDynamics ? 1 : 0;
    // Measured between the two positions. A wheeled vehicle takes its chain length off, so 650
    // apart counts as 250; a tracked one uses the full 650.
    float gap = Length(chainFront->GetPosition() - GetPosition());
    if (!tracked)
        gap -= WHEELED_CHAIN_LENGTH;
    const ConvoyStep step =
        FollowChainStep(gap, chainGap, throttle, throttleLimit, chainFront->driveMode, tracked);
    throttle = step.throttle;
    // A negative damping means that the step leaves the body's damping as it is.
    if (wheeledDynamics && step.damping >= 0.0f)
    {
        wheeledDynamics->SetLinearDamping(step.damping);
        wheeledDynamics->SetAngularDamping(step.damping);
    }
    if (step.stop)
    {
        SetDriveInput(0.0f);
        // A leader that has gone idle ends the follower's route too. No sound is asked for,
        // because DriveOnFromWaypoint compares the throttle afterwards and makes it.
        if (chainFront->driveMode == DRIVE_IDLE)
            StopFollowingWaypoints(0);
    }
}

// ---- The AI slice ----

void CHLOVehicle::AIStep()
{
    // Collision damage is stored until this slice and applied as one hit. It is cleared afterwards
    // so that the next slice doesn't apply it again.
    if (collisionDamage != 0.0f)
    {
        // A vehicle wrecked by a collision is removed, its blast four times as wide.
        ApplyVehicleHit(Hit{collisionDamage, collisionOther, 0, 4.0f, 0});
        collisionDamage = 0.0f;
        collisionOther = nullptr;
    }
    if (IsOtherSide())
    {
        if (!IsFixedMount())
            UpdateNearestPlayerUnit();
        // The distances are brought up to date before UpdateSleep, which compares them with the
        // end of the fog.
        UpdateViewerDistance();
        UpdateSleep();
    }
    // A ground vehicle that has left the world is switched off. Aircraft are exempt, as their
    // flight may take them beyond its bounds.
    if (!IsFlying() && IsOutsideWorld())
        SetActive(0);
}

int32_t CHLOVehicle::UpdateSleep()
{
    if (unitFlags & UNIT_STAY)
        return stayRequested = 1;
    for (int32_t i = 0; i < crewCount; ++i)
        if (CHLOGrunt* rider = crew[i])
        {
            // The first rider found speaks for the whole crew: unless he belongs to the other side
            // and is hostile, the vehicle stays awake. The loop ends with him, so later seats
            // aren't looked at.
            if (!rider->IsOtherSide() || !IsSideHostile(rider->side, 0))
                return stayRequested = 0;
            break;
        }
    if (!IsOtherSide() || (flags & 0x8))
        return stayRequested = 0;
    const uint32_t drawn = GetLastDrawnTime();
    const float fogEnd = g_pSky ? g_pSky->GetFogEnd() : 0.0f;
    // Sleep is asked for when the vehicle was never drawn, was last drawn more than 30000 ago, or
    // lies beyond the fog from both the nearest player unit and the nearest viewer. Last drawn at
    // 10000, it qualifies by time from 40001 on. Without a sky the fog test is left out.
    stayRequested = !drawn || HLOGameTime() - drawn > 30000 ||
                            (g_pSky && nearestPlayerUnitDistance > fogEnd && nearestViewerDistance > fogEnd)
                        ? 1
                        : 0;
    return stayRequested;
}

int32_t CHLOVehicle::IsAsleep()
{
    if (unitFlags & UNIT_STAY)
        return stayRequested = 1;
    // A destroyed vehicle stays awake so that Update keeps reaching its effects and WreckStep. The
    // stay flag above still takes precedence.
    if (flags & HLOFLAG_DESTROYED)
        return 0;
    // The request alone isn't enough: sleep must be enabled and 1000 must have passed since
    // activation. A vehicle activated at 5000 stays awake until 6000 even if it was never drawn.
    return stayRequested && sleepEnabled && HLOGameTime() - activationTime >= 1000 ? 1 : 0;
}
