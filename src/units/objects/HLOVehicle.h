#pragma once
// The vehicle: a unit with crew seats (a driver's seat, the seats of its
// mounted weapons and passenger seats) that soldiers board. These are the
// operations the soldiers and the players ask of it: the crew screen's seat
// questions, boarding and leaving, and the mounts a gunner turns. Each is
// virtual, so a vehicle of any propulsion (and a test's recording double)
// answers for itself.

#include "Tessaro3/Base/MemoryTracker.h"
#include "anim/JointOverrideList.h"
#include "units/HLOUnit.h"
#include "units/objects/VehicleArms.h"
#include "world/env/EnvInstance.h"

#include <cstdint>

class CCoverPoint;
class CLights;
class CHLOGrunt;
struct CEmitter;
struct SoundObject;
class CVehicleStates;
class IVehicleStateHost;
class CWheeledDynObject;
class CTankDynObject;
class CHeliDynamics;
class CPlaneDynamics;
struct VehicleStats;
struct WheeledVehicleDynData;
struct TrackedVehicleDynData;
struct HeliDynData;
struct PlaneDynData;

// Seat roles as CHLOVehicle::GetCrewSeat answers them.
enum CrewSeatKind : int32_t
{
    CREW_SEAT_DRIVER = 0,
    CREW_SEAT_WEAPON = 1,
    CREW_SEAT_OTHER = 2,
    CREW_SEAT_NOT_ABOARD = 3,
};

// The world's report of an impact on a vehicle's instance (amount of
// damage, the other instance or none for the ground and scenery): the
// vehicle records what its next AI slice applies; 1 always.
int32_t VehicleCollisionCallback(CEnvInstance* instance, float amount, CEnvInstance* other);

// Unit flag of a vehicle a soldier may board.
constexpr uint32_t UNIT_ENTERABLE = 0x200000;
// Unit flag of a vehicle that a driver may drive.
constexpr uint32_t UNIT_DRIVABLE = 0x100000;
// Unit flag: no player controls the vehicle.
constexpr uint32_t UNIT_NO_PLAYER_CONTROL = 0x40000000;

// vehicleFlags.
enum : uint32_t
{
    VEHICLEFLAG_INERTIA_OFF = 0x4,
    VEHICLEFLAG_BODY = 0x8,
    VEHICLEFLAG_HUNTING = 0x10,
    VEHICLEFLAG_GOAT_ALARMED = 0x20,
    VEHICLEFLAG_VERTICAL_LEG = 0x40,
    // The Hellfire rack has fired: the second launcher is in use until rearmed.
    VEHICLEFLAG_HELLFIRES_FIRED = 0x80,
    // The model has the second launcher's connector, "CONNECTOR_WEAPON03".
    VEHICLEFLAG_HELLFIRE_RACK = 0x100,
    // A rider climbs out through a door of a wheeled vehicle: its door set
    // is busy until he is out.
    VEHICLEFLAG_DOORS_BUSY = 0x200,
};

// The instance's second flag word: the AI drives the vehicle; a driver sits
// in its driver's seat.
constexpr uint32_t EIFLAG2_AI_DRIVEN = 0x80;
constexpr uint32_t EIFLAG2_DRIVER_SEATED = 0x200;

// The vehicle's drive modes.
enum : int32_t
{
    DRIVE_IDLE = 0,
    DRIVE_WAYPOINTS = 1,
    DRIVE_GUNNER_PAUSE = 2,
};

// The instance's first flag word: the placement asks for a dynamics body.
constexpr uint32_t EIFLAG_VEHICLE_DYNAMICS = 0x200000;
// The waypoint radius a vehicle reaches its waypoints within.
constexpr float VEHICLE_WAYPOINT_RADIUS = 200.0f;
// World units per second above which a vehicle counts as moving for its
// riders (a walking pace).
constexpr float VEHICLE_MOVING_SPEED = 50.0f;

// A cut-scene runs (vehicles steer and stop by it).
int32_t VehicleCutSceneRunning();
// Once a level is loaded: each light of the set that belongs to a living
// searchlight with a seat and a weapon in it becomes that searchlight's
// light (switched off when it is destroyed), hung on the weapon's joint; then
// the spot cones are widened.
void AttachVehicleSearchlights(CLights* lights);
// A saved game is being restored (the game installs it; none: never).
extern int32_t (*g_pfnVehicleRidersRestoring)();
// The follow camera's record of a vehicle.
struct VehicleCameraSetup
{
    int32_t smoothLook = 1;
    FVEC3 chase{0.0f, 0.0f, 0.0f};
    FVEC3 look{0.0f, 0.0f, 0.0f};
};

class CHLOVehicle : public CHLOUnit
{
public:
    // Never fails: a missing record or body leaves a vehicle that moves by
    // its states.
    CHLOVehicle(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash = 0);
    ~CHLOVehicle() override;

    void Update() override;
    void SetActive(int32_t flag) override;
    void OnWorldChanged() override;
    float GetHitZoneFactor(int32_t) override { return 0.0f; }
    int32_t ApplyStateRule(int32_t rule) override;

    // ---- Dynamics set-up ----
    void InitDynamics();
    void InitWheeledDynamics(WheeledVehicleDynData* record, int32_t withBody);
    void InitTrackedDynamics(TrackedVehicleDynData* record, int32_t withBody);
    void InitHeliDynamics(HeliDynData* record);
    void InitPlaneDynamics(PlaneDynData* record);
    // A wheel or part model of the file "<name>.pi2" at the offset from the
    // vehicle, its child, not drawn; null without the file.
    CEnvInstance* MakeModel(const char* name, int32_t kind, const FVEC3& offset);
    // A wheel's (wheel 1: marked as the vehicle's wheels are) or part's model
    // of its own in the record's slot, which keeps what it held when the
    // model cannot be made; the slot's model.
    CEnvInstance* MakeSlotModel(const char* name, const FVEC3& offset, CEnvInstance*& slot, int32_t wheel);
    // Shows or hides the separate models and enables or disables the body.
    void SetDynamicsActive(int32_t on);
    void SetPositionAndRotation(const FVEC3& position, const FVEC3& rotation);
    int32_t HasBody() const { return (vehicleFlags & VEHICLEFLAG_BODY) ? 1 : 0; }
    // A wheeled or tracked body's roll, heading and pitch in degrees, as
    // SetPositionAndRotation takes them: the body poses the instance's matrix
    // and leaves the HLO's own rotation as it was placed. 0 (and the zero
    // vector) without such a body.
    int32_t GetBodyAngles(FVEC3& angles) const;
    // The body's speed in world units per second (the unit's speed without one).
    float GetBodySpeed() const;
    // A wheeled or tracked body's mass (kit kilograms), else 1.
    float GetDynamicsFactor();
    // An impulse of direction x strength (kit newton seconds) on an enabled
    // wheeled or tracked body, through the world point or its centre; other
    // vehicles take none.
    void ApplyImpulse(const FVEC3& direction, float strength, const FVEC3* point);
    // ---- end of dynamics set-up ----

    // ---- Driving ----
    void SetSpeedLimit(float limit);
    // Either link may be null; a gap of 0 keeps no distance.
    void LinkInChain(CHLOVehicle* front, CHLOVehicle* rear, float gap);
    int32_t ReachedWaypoint(float radius);
    void FollowWaypoints();
    void StopFollowingWaypoints(int32_t withSound);
    void SteerToDestination(const FVEC3& position, const FVEC3& rotation);
    void SteerToPoint(const FVEC3& target, const FVEC3& position);
    void DriveOnFromWaypoint();
    // A helicopter's height over the ground at the target (a line test 50
    // either side of it), 10000 when none lies there.
    float MeasureClearance(const FVEC3& target);
    void FollowChain();
    int32_t IsDriverInputBlocked();
    // A player's soldier sits in the driver's seat of a vehicle he may drive.
    int32_t HasPlayerDriver();
    // Without a player driver: the first (else the second) gunner with a
    // player who shares the driver's friendly slot; null for none.
    CHLOGrunt* GetPlayerGunner();
    // The rider whose player's controller the vehicle reads: the player
    // driver, else the player gunner.
    CHLOGrunt* GetControllingRider();
    // The controlling player's steering (-1..1, negative left; a gunner's
    // second steering axis) and throttle axis (-1..1, negative forward);
    // both 0 without one.
    void GetDriverAxes(float* throttleAxis, float* steering);
    // The player driver's input reaches the body (nothing but a stop while
    // a rider climbs out).
    void ApplyDriverInput();
    void DriverInputWheeled(float throttleAxis, float steering);
    void DriverInputTracked(float throttleAxis, float steering);
    // The follow camera's record: its look smoothing, and its chase and look
    // offsets from the vehicle.
    const VehicleCameraSetup* GetCameraSetup() const { return &cameraSetup; }
    // The grunt in the driver's seat (null when it is empty or there is none).
    CHLOGrunt* GetDriver() const;
    // ---- end of driving ----

    // ---- The AI handler's slice: AIStep, then IsAsleep, and when awake Think ----
    void AIStep();
    int32_t IsAsleep();
    int32_t UpdateSleep();
    void Think();
    // A goat takes fright (its alarmed flag) at another vehicle of its side
    // close by that was hit a moment ago.
    void CheckGoatAlarm();
    // A vehicle driving its waypoints pauses while a gunner of its crew
    // fires, and drives on when none does.
    void CheckGunnerPause();
    // ---- end of the AI slice ----

    // ---- Riders from the placement ----
    // The seat kind and index of a placement's seat number; 1 when that seat
    // is there and free.
    int32_t ResolvePlacementSeat(int32_t seatNumber, int32_t* kind, int32_t* index);
    // Each rider the placement names boards his seat when it is free.
    void BoardPlacementRiders(const HLOPlacement& placement);
    // ---- end of riders ----
    // The kind of the grunt's seat and its index.
    virtual int32_t GetCrewSeat(CHLOGrunt* grunt, int32_t* index);
    // The grunt moves to the seat; 1 when he did.
    virtual int32_t ChangeSeat(CHLOGrunt* grunt, int32_t seat);
    // The vehicle's stat record (its weapons and base record with the crew
    // size and propulsion).
    virtual const VehicleStats* GetVehicleStats() const;
    // The mounted weapon of a weapon seat (counted from 0), null for none.
    virtual CHLOItem* GetSeatWeapon(int32_t weaponSeat);

    // ---- Boarding, riding and leaving ----
    // Its propulsion type (PropulsionType of the vehicle table).
    virtual int32_t GetPropulsion();
    // A None or Searchlight mount: a gun on a stand, with no driver.
    virtual int32_t IsFixedMount();
    // The type's boarding range in world units.
    virtual float GetBoardingRange();
    // Its record lets passengers keep their weapons in hand.
    virtual int32_t PassengersHoldWeapons();
    // It drives: moved this frame or has speed.
    virtual int32_t IsMoving();
    // A seat for the grunt (kind and index out); 1 when there is one.
    virtual int32_t FindSeatForGrunt(CHLOGrunt* grunt, int32_t* kind, int32_t* index);
    // The grunt takes the seat; 0 when he could not be placed in it.
    virtual int32_t TakeSeat(CHLOGrunt* grunt, int32_t kind, int32_t index);
    // The grunt's index in the crew, -1 when he is not aboard.
    virtual int32_t GetCrewIndex(CHLOGrunt* grunt);
    // The weapon index of a seat.
    virtual int32_t SeatToWeaponIndex(int32_t seat);
    // The seat of a weapon index.
    int32_t WeaponIndexToSeat(int32_t weapon);
    // The seat of the first weapon (0 on a fixed mount, 1 otherwise).
    int32_t FirstWeaponSeat();
    // The weapon entry i exists on this vehicle (its weapon was made).
    int32_t HasWeaponAt(int32_t i);
    // The seat whose exit lies nearest the grunt, when it is free (kind,
    // index and that exit's position out).
    int32_t FindNearestSeat(CHLOGrunt* grunt, int32_t* kind, int32_t* index, FVEC3* position);
    // Moves the grunt's model out of his old seat and, for kinds 0..2, onto
    // the new seat's connector; 0 when the model has no such connector.
    int32_t PlaceCrewMember(CHLOGrunt* grunt, int32_t newKind, int32_t newIndex);
    // The world position of the seat's exit connector (exitConnector 1) or
    // of its weapon's connector; 0 when the model lacks it.
    virtual int32_t GetSeatPosition(FVEC3* point, int32_t seat, int32_t exitConnector);
    // The rotation a rider leaving at the seat's exit faces.
    int32_t GetExitFacing(FVEC3* rotation, int32_t seat);
    // Ground under the point within the depth where a standing soldier fits
    // and which the vehicle's position sees; the ground point and its zone
    // out.
    virtual int32_t FindClearSpot(const FVEC3& point, CEnvInstance* pointZone, FVEC3* outPoint,
                                  CEnvInstance** outZone, float depth);
    // The grunt of the first (first 1) or second (first 0) occupied weapon
    // seat; null for none.
    CHLOGrunt* GetGunner(int32_t first);
    // Seats with nobody in them (a fixed mount answers 1).
    int32_t CountFreeSeats();
    // Nobody sits in it (or it has no seats).
    int32_t IsEmpty();
    // A grunt of the local side sits in it.
    int32_t HasLocalCrew();
    // The grunt of its first taken seat is of the side or not hostile to it;
    // 0 when no seat is taken.
    int32_t CrewFriendlyTo(int32_t side);
    // Whether the side takes it for an enemy: by its own side (one of the
    // local side only while crewed), else by any hostile rider.
    int32_t IsHostileTo(int32_t side);
    // A rider engages a target; a flying vehicle without seats answers for
    // itself.
    int32_t CrewHasTarget();
    int32_t AnyCrewInAction62();
    // The exit points of the first three (two) free seats, in seat order; 1
    // only when that many were found.
    int32_t GetFreeSeatPositions(FVEC3* a, FVEC3* b, FVEC3* c);
    int32_t GetTwoFreeSeatPositions(FVEC3* a, FVEC3* b);
    // The exit point of the free seat nearest the unit; 0 when none is free.
    int32_t GetNearestFreeSeatPosition(CHLO* unit, FVEC3* point);
    // Shows the vehicle's tree again; inside a tank the riders' own rule
    // then hides those under its hatches.
    void UpdateCrewVisibility();
    // The instance's AI-driven and driver-seated marks, and its wheels'.
    void MarkAIDriven(int32_t on);
    void MarkDriverSeated(int32_t on);
    // 0 when his own exit is clear, 1 when another seat's is, 2 when none.
    virtual int32_t FindExitPoint(CHLOGrunt* grunt);
    // The grunt is set down at an exit; 0 (he stays aboard) when none is clear.
    virtual int32_t PutGruntOut(CHLOGrunt* grunt);
    // The seats' embark and disembark animations of its type, loaded when
    // its stat models are resolved unless the level script declines them.
    void LoadCrewAnimations();
    // Clears the seat that holds him.
    virtual void RemoveFromSeat(CHLOGrunt* grunt);
    // A mount's angles in its own order: (yaw, 0, pitch).
    virtual void GetMountAngles(int32_t mount, FVEC3* angles);
    // The mount's wanted aim, (yaw, roll, pitch); hold 1 keeps it there.
    virtual void AimMount(int32_t mount, const FVEC3& angles, int32_t hold);
    virtual int32_t IsMountAtYawMin(int32_t mount);
    virtual int32_t IsMountAtYawMax(int32_t mount);
    // A fixed mount whose first weapon has no rounds left.
    virtual int32_t IsMountOutOfAmmo();
    // The gunner may fire (no other gunner of the same turret outranks him).
    virtual int32_t MayGunnerFire(CHLOGrunt* gunner);
    // The world angles of a weapon's connector; 0 when it has none.
    virtual int32_t GetWeaponConnectorPos(FVEC3* angles, int32_t index);
    // ---- end of boarding, riding and leaving ----
    // ---- Flight, as the weapons ask ----
    // An aircraft: Airplane, Rocket, Chinook or Apache.
    virtual int32_t IsFlying();
    // ---- end of flight ----

    // ---- Seat kinds, doors and hatches, and the driver's input ----
    // The kind of a seat by its number (CrewSeatKind), counted from the
    // record's weapon slots.
    virtual int32_t GetSeatKind(int32_t seat);
    // 1 while a player drives it (the AI leaves it alone).
    virtual int32_t GetPlayerControl();
    // The throttle (-1..1); withSound 1 plays the engine's change.
    virtual void SetThrottle(float value, int32_t withSound);
    virtual void SetDriveInput(float value);
    // A dynamics body drives it, with its list of doors (wheeled) or
    // hatches (tracked).
    virtual int32_t HasDoors();
    // How many doors or hatches that list holds.
    virtual int32_t GetDoorCount();
    // The number of the door nearest a point, 0xff for none.
    virtual int32_t FindNearestDoor(const FVEC3& point);
    // Asks a door or hatch to open (1) or close (0).
    virtual void RequestDoorOpen(int32_t door, int32_t open);
    // Marks the door set busy while a rider climbs out, and frees it again.
    virtual void SetDoorsBusy(int32_t busy);
    // ---- end of seat kinds, doors and the driver's input ----

    // ---- Mounted weapons a shot leaves from ----
    // The index of a weapon among the vehicle's weapons, -1 when it is not
    // one of them.
    virtual int32_t GetMountIndex(CHLOItem* weapon);
    // The world point of the weapon model's muzzle point `muzzle` on the
    // connector the weapon is mounted on (the connector's position when the
    // model has no such point); the connector's matrix, null when the
    // vehicle's model lacks the connector.
    virtual const _MATRIX* GetMuzzlePosition(int32_t muzzle, CHLOItem* weapon, FVEC3* out);
    // ---- end of mounted weapons a shot leaves from ----

    // ---- Damage ----
    // A bullet, shell or missile struck its model in the hit region given.
    virtual void ProjectileHit(uint16_t amount, CHLO* attacker, int32_t region);
    // ---- end of damage ----

    // The vehicle's row of the state table and what the states ask of it
    // (owned).
    IVehicleStateHost* stateHost = nullptr;
    CVehicleStates* states = nullptr;
    int32_t driveMode = DRIVE_IDLE;
    float collisionDamage = 0.0f;
    CHLO* collisionOther = nullptr;
    // Seat i holds the grunt in seat i or null; none for a flying vehicle.
    TrackedArray<CHLOGrunt*> crew;
    int32_t crewCount = 0;
    JointOverrideList mountJoints{};
    CWheeledDynObject* wheeledDynamics = nullptr;
    CTankDynObject* trackedDynamics = nullptr;
    CHeliDynamics* heliDynamics = nullptr;
    CPlaneDynamics* planeDynamics = nullptr;
    int32_t wheelModelCount = 0;
    CEnvInstance* wheelModels[22] = {};
    FVEC3 wheelOffsets[22] = {};
    int32_t partModelCount = 0;
    CEnvInstance* partModels[4] = {};
    FVEC3 partOffsets[4] = {};
    int32_t trackModelCount = 0;
    CEnvInstance* trackModels[2] = {};
    CHLOVehicle* chainFront = nullptr;
    CHLOVehicle* chainRear = nullptr;
    float chainGap = 0.0f;
    float throttle = 0.0f;
    float throttleLimit = 1.0f;
    int32_t pivoting = 0;
    float heliClearance = 10000.0f;
    int32_t lastWaypoint = -1;
    float heliTrackTimer = 0.0f;
    float forwardSpeed = 0.0f;
    uint32_t vehicleFlags = 0;
    // The unit may sleep: with it clear the asleep word is kept but never
    // stops the vehicle.
    int32_t sleepEnabled = 0;
    FVEC3 lastRotation{0.0f, 0.0f, 0.0f};
    VehicleCameraSetup cameraSetup{};
    FVEC3 rotationChange{0.0f, 0.0f, 0.0f};
    // ---- What the level scripts ask of a vehicle ----
    // Drive along its waypoints from the one it was given (1), or stop
    // where it is (0).
    virtual void SetRunFlag(int32_t run);
    // Any crew seat is taken.
    virtual int32_t HasCrew();
    // The grunt may board a seat of the kind (CrewSeatKind; a weapon seat
    // for kind 1, the driver's seat or else a passenger seat otherwise); its
    // index out.
    virtual int32_t CanBoard(CHLOGrunt* grunt, int32_t kind, int32_t* index);
    // The missile models go back on both launchers once the rack has fired.
    virtual void RearmHellfires();
    // ---- end of what the level scripts ask ----
    // ---- Mounted weapons (VehicleMounts.cpp) ----
    // The mounted weapons are made with the vehicle (HLOs of the HLO
    // manager; the vehicle owns only the array).
    void CreateMountedWeapons();
    // A mount's limits; 1 when its yaw is unlimited.
    int32_t GetMountLimits(int32_t mount, MountLimits* limits);
    int32_t IsMountAtLimit(int32_t mount);
    // The gunner of a mount's seat, null for none.
    CHLOGrunt* GetMountGunner(int32_t mount);
    // Turns the mounts' joints toward their aims (once a frame).
    void UpdateMounts();
    // Fires a mounted weapon whose trigger is pressed, at the target or
    // along its mount.
    void FireMount(CHLOItem* weapon, CHLO* target);
    // The aircraft gun and a scripted burst, once a frame while alive.
    void UpdateWeapons();
    // ---- The aircraft gun and the Hellfire rack ----
    // The first weapon with a magazine of two rounds or more, VEHICLE_NO_WEAPON for none.
    int32_t FirstAircraftGun();
    // The target the aircraft gun fights: the engaged target it may engage,
    // else the target it is forced to track; null for none.
    CHLO* GetAircraftGunTarget();
    // Mount i turns from where its connector points toward that target.
    void AimAircraftGun(int32_t i);
    // Presses weapon i's trigger while a target it suits lies before its
    // connector and the weapon is ready; releases it otherwise.
    void UpdateAircraftTrigger(int32_t i);
    // The scripted burst of `fireWeapon` at `fireTarget`, then cleared.
    void FireAtTarget();
    // An Apache whose model has the second launcher's connector takes the
    // rack's flag and a missile model on it (at construction).
    void MountHellfireRack();
    // ---- end of the aircraft gun and the Hellfire rack ----
    int32_t GetGunnerPriority(CHLOGrunt* gunner, CHLOItem* gun);
    // The vehicle model's connector a weapon is mounted on, -1 for none.
    int32_t FindWeaponConnector(int32_t index);
    TrackedArray<CHLOItem*> weapons;
    int32_t weaponCount = 0;
    // The node that carries each mount's weapon connector, null for none;
    // a turret node is shared by the gunners of the mounts it carries.
    const CEnvObject* mountControllers[VEHICLE_MAX_MOUNTS] = {};
    int32_t mountTurreted[VEHICLE_MAX_MOUNTS] = {};
    // Per joint record: x is the yaw of record 2m, z the pitch of record 2m + 1.
    FVEC3 aimTarget[VEHICLE_AIM_RECORDS] = {};
    FVEC3 aimCurrent[VEHICLE_AIM_RECORDS] = {};
    CHLOItem* mainGun = nullptr;
    CHLO* fireTarget = nullptr;
    int32_t fireWeapon = VEHICLE_NO_WEAPON;
    SoundObject* turretSound = nullptr;
    // ---- end of mounted weapons ----

    // ---- Damage and destruction (VehicleDamage.cpp) ----
    struct Hit
    {
        float amount;
        CHLO* attacker;
        // 0 removes the vehicle at its final stage instead of leaving a wreck.
        int32_t allowWreck;
        float blastScale;
        // A saved game puts the wreck back: no explosion, no emitters.
        int32_t restoring;
    };
    void ApplyHit(float amount, CHLO* attacker) override;
    // A blow of a knife or a fist (an animal is struck this way).
    void TakeBlow(float damage, CHLO* striker) { ApplyHit(damage, striker); }
    void TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                    int32_t incendiary) override;
    void ApplyVehicleHit(const Hit& hit);
    float ArmourReducedDamage(float amount, int32_t region);
    void ApplyScaledDamage(float amount, CHLO* attacker);
    void AfterHit(CHLO* attacker, int32_t levelMaxed, int32_t region);
    int32_t IsDamaged();
    // The wreck's smoke and fire for that many seconds.
    void StartWreckSmoke(float seconds);
    void StartWreckFire(float seconds);
    // Once a frame while the fuse runs: the small blasts and the crew thrown out.
    void WreckStep();
    // A vehicle lit by its region passes the region's lights on to its wheel
    // and track models, and its own to its part models.
    void CopyRegionLights();
    // A saved wreck made again (no blast) and its smoke and fire relit for
    // what was left of their time since it was made.
    void RestoreWreck(uint32_t madeAt);
    // The crew when the vehicle is destroyed (the crew's own rules answer).
    virtual void ReleaseCrewOnDestruction(CHLO* attacker);
    // Throws a seated grunt out of a destroyed vehicle; 1 when there was room.
    virtual int32_t EjectCrewMember(CHLOGrunt* grunt);
    // A destroyed searchlight's sparks, on about half the frames of the
    // first three seconds after its destruction.
    void SearchlightSparks();
    int32_t propulsionDamage = 0;
    int32_t weaponDamage = 0;
    CEmitter* smokeEmitter = nullptr;
    int32_t smokeEmitterIndex = -1;
    int32_t fireEmitterIndex = -1;
    float burnTimer = 0.0f;
    // When a searchlight was destroyed.
    uint32_t destroyedTime = 0;
    // A searchlight's light in its world's light set, switched off when it
    // is destroyed (255: none).
    uint8_t lightIndex = 255;
    // When the wreck was made (a saved game keeps it).
    uint32_t wreckTime = 0;
    EnvObjectSwap wreckSwap{};
    // The debris the final blast throws (the record's destruction effect).
    CEnvObject* destructionModel = nullptr;
    // Where the crew of a wreck is thrown: radius factor, angle, angle step.
    float ejectSpiral[3] = {1.0f, 3.1415927f, 1.0471976f};
    // ---- end of damage and destruction ----

    // ---- Effects and engine sounds (VehicleSounds.cpp) ----
    void EngineThrottleSound(float oldThrottle, float newThrottle);
    void UpdateEngineSound();
    // A driver takes (1) or leaves (0) the driver's seat: the engine starts
    // and idles, or stops.
    void DriverSeatSound(int32_t entering);
    // The engine's sound step, once a frame while alive.
    void SoundStep();
    void UpdateEffects();
    void ReleaseSounds();
    void FindExhaustConnectors();
    SoundObject* engineSound = nullptr;
    SoundObject* engineSound2 = nullptr;
    SoundObject* cannonSound = nullptr;
    float engineSoundRange = 0.0f;
    int32_t exhaustConnector = -1;
    // An aeroplane's two afterburner connectors, -1 for none.
    int32_t afterburnerConnectors[2] = {-1, -1};
    // The exhaust puffs and damage smoke of a crewed vehicle, and the
    // afterburner flames, of the frame.
    void CrewedEffectsStep();
    void AfterburnerStep();
    float exhaustTimer = 0.0f;
    float speedSamples[8] = {};
    int32_t speedSampleIndex = 0;
    int32_t speedSampleFrame = -1;
    EngineGearState gearState{};
    // The reload loop's wait was logged for this loop.
    int32_t cannonWaitLogged = 0;
    // ---- end of effects and engine sounds ----

    // ---- What the level scripts set on a vehicle (VehicleControls.cpp) ----
    // A searchlight's hunt: all round view while on.
    void SetHunting(int32_t on);
    // A wheeled or tracked body's shake by the body's weight; 1 when it has one.
    int32_t Shake(float strength, float duration);
    // Inertia 0: the next input an aircraft body takes applies at once.
    void SetInertia(int32_t inertia);
    // A light wheeled body (half its mass, a quarter's inertia) or its full one.
    void SetLightBody(int32_t light);
    float shakeTimer = 0.0f;
    float shakeStrength = 0.0f;
    float shakeDuration = -1.0f;
    // ---- end of what the level scripts set ----
    // ---- A goat's root in the world (HLOVehicle.cpp) ----
    // A goat's root instance takes part in no line or sphere test, except
    // while the particle groups step: the level frame makes every active
    // goat solid just before that update and a ghost again just after it, so
    // rounds and debris strike a goat but movers and sight lines pass it.
    static void MakeGoatSolid(CHLO* object);
    static void MakeGoatGhost(CHLO* object);
    // ---- end of a goat's root ----
    // ---- Cover at its corners (VehicleCoverCorners.cpp) ----
    // The four corners of its box footprint in the ground plane, pushed out
    // by the margin, in order round the box (each edge, from a corner to the
    // next, has the outside on its left seen from above), and the first again
    // as the fifth point that closes the outline. Without a model every point
    // is its position.
    virtual void GetFootprintCorners(FVEC3* out, float margin);
    // The cover record it keeps for a corner (0 to 3), taken from the cover
    // points' free records on first use; null for another corner, when none
    // is free, or while a soldier holds it.
    virtual CCoverPoint* GetCornerCoverRecord(int32_t corner);
    CCoverPoint* cornerCover[4] = {nullptr, nullptr, nullptr, nullptr};
    // The corner records go back to the free records when the vehicle leaves
    // the world (deactivated or destroyed): every soldier who holds, heads
    // for or weighs one of them lets his covers go first. Freeing the vehicle
    // frees the records only (its soldiers go with it).
    void ReleaseCornerCover(int32_t tellSoldiers);
    // ---- end of cover at its corners ----
};
