#pragma once
// The unit: the common base of soldiers and vehicles. It adds to the
// high-level object what every acting unit has: health and its script
// notifications, the route state, the behaviour and movement-state machines,
// alertness, the target and the engaged enemy, aim angles, the base pose it
// returns to, the waypoint it follows, the noise it makes, and the side rules
// that decide who may hurt it and whose AI runs.

#include "routing/MoveInfo.h"
#include "units/objects/HLO.h"
#include "world/WorldMover.h"

#include <cstdint>

class CHLOGrunt;
class CHLOItem;
class CHLOWeapon;
class CHLOUnit;
class CLocalPlayer;
class CQuadTree;
class CWaypointManager;
struct WorldEventRequest;

// What the unit has been told or has decided to do.
enum UnitBehaviour : int32_t
{
    BEHAVIOUR_FOLLOW_WAYPOINTS = 0,
    BEHAVIOUR_HOLD_POSITION = 1,
    BEHAVIOUR_FOLLOW_LEADER = 2,
    BEHAVIOUR_FOLLOW_ROUTE = 3,
    BEHAVIOUR_HUNT_ENEMY = 4,
    BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY = 5,
    BEHAVIOUR_RETURN_TO_WAYPOINTS = 6,
    BEHAVIOUR_TURN_ON_SPOT_TO_BASE_ROTATION = 7,
    BEHAVIOUR_CLIMB_UP_LADDER = 8,
    BEHAVIOUR_CLIMB_DOWN_LADDER = 9,
    BEHAVIOUR_LEGGING_IT = 10,
    BEHAVIOUR_FIRE_GUN_INTO_AIR = 11,
    BEHAVIOUR_WANDER_RANDOMLY = 12,
};
constexpr int32_t UNIT_BEHAVIOUR_COUNT = 13;

// What the unit's legs or wheels are doing now.
enum UnitMoveState : int32_t
{
    MOVESTATE_FOLLOW_WAYPOINTS = 0,
    MOVESTATE_HOLD_POSITION = 1,
    MOVESTATE_FOLLOW_ROUTE = 2,
    MOVESTATE_ROUTE_SCANNING = 3,
    MOVESTATE_WAITING_FOR_ROUTER = 4,
    MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION = 5,
    MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET = 6,
    MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION = 7,
    MOVESTATE_CLIMB_UP_LADDER = 8,
    MOVESTATE_CLIMB_DOWN_LADDER = 9,
    MOVESTATE_FIRE_GUN_INTO_AIR = 10,
};
constexpr int32_t UNIT_MOVE_STATE_COUNT = 11;

// The names of both machines, in the order of their values.
extern const char* const UnitBehaviourNames[UNIT_BEHAVIOUR_COUNT];
extern const char* const UnitMoveStateNames[UNIT_MOVE_STATE_COUNT];

enum UnitAlertness : int32_t
{
    // A soldier placed without an alertness; the view distance takes it to
    // ALERTNESS_RELAXED.
    ALERTNESS_UNSET = 0,
    ALERTNESS_SLEEPING = 1,
    ALERTNESS_RELAXED = 2,
    ALERTNESS_WARY = 3,
    ALERTNESS_ALARMED = 4,
};

// unitFlags.
enum : uint32_t
{
    UNIT_LOW_ABOVE_GROUND = 0x2,
    UNIT_NO_FLEE = 0x20,
    UNIT_TARGETS_IGNORED = 0x80,
    UNIT_MAY_PURSUE = 0x100,
    UNIT_SILENT = 0x200,
    UNIT_ACQUIRES_TARGETS = 0x400,
    UNIT_IDLE_FIDGETS = 0x800,
    UNIT_HELD = 0x1000,
    UNIT_SIDESTEP_ANIM = 0x2000,
    UNIT_SIDESTEP_LEFT = 0x4000,
    UNIT_ON_FOOT = 0x20000,
    UNIT_ACTION_ANIM_STARTED = 0x40000,
    UNIT_STAY = 0x80000,
    UNIT_NO_CONTACT = 0x400000,
    UNIT_DAMAGE_IMMUNE = 0x800000,
    UNIT_AI_ACTIVE = 0x1000000,
    UNIT_SCRIPT_ANIM_LOCK = 0x2000000,
    UNIT_MOVE_BLOCKED = 0x4000000,
    UNIT_PLACING_CHARGE = 0x8000000,
    UNIT_IDLE_VARIANT = 0x10000000,
    UNIT_NIGHT_VISION = 0x20000000,
};

// unitFlags2.
enum : uint32_t
{
    UNIT2_CYCLE_DIRECTION = 0x1,
    UNIT2_AIM_AT_FORCED = 0x2,
    UNIT2_TRACK_FORCED = 0x4,
    UNIT2_WANDER_WHEN_LOST = 0x10,
    // His stance follows his behaviour, his route and his leader (the AI's
    // mode step runs for him).
    UNIT2_MODE_CONTROL = 0x20,
    UNIT2_ANTI_VEHICLE = 0x40,
    UNIT2_ANNOUNCED = 0x80,
    UNIT2_ROUTE_PENDING = 0x100,
    UNIT2_NOTIFY_ARRIVAL = 0x200,
    // Spotted by a unit of the local side (the radar shows him); cleared
    // every level frame and set again while he stays in sight.
    UNIT2_SPOTTED = 0x400,
    UNIT2_HUNT_POINT = 0x1000,
    UNIT2_SEARCH_POINT = 0x2000,
    UNIT2_BASE_FACING_SET = 0x4000,
};

// Bits of the CHLO state word the unit reads.
enum : uint32_t
{
    HLOFLAG_RUSH = 0x10,
    HLOFLAG_BEHAVIOUR_LOCKED = 0x1000,
    HLOFLAG_NO_DAMAGE = 0x8000,
};

// One tracked threat of the senses. Awareness grows while he looks at it;
// above 1.0 he is fully aware of it.
struct UnitThreat
{
    CHLO* object = nullptr;
    uint32_t firstSeenTime = 0;
    uint32_t lastCheckTime = 0;
    uint32_t fullyAwareTime = 0;
    float awareness = 0.0f;
    int32_t lostCount = 0;
};

// The side relation: nonzero where the first side is hostile to the second.
extern uint16_t SideRelation[8][8];
int32_t IsSideHostile(int32_t a, int32_t b);

// While 0 no soldier rises to a standing stance (walk or run); a script
// function sets it and the creation of any unit sets it back to 1.
extern int32_t g_UnitStandingSwitch;

// The level's waypoints (made by the start-up).
extern CWaypointManager* g_pWaypointManager;

// The game options and AI switches the units read: friendly damage (1: the
// local side can be hurt), whether the AI of the local side and of the other
// sides runs, whether soldiers may crawl.
struct UnitGameOptions
{
    int32_t friendlyDamage = 0;
    int32_t ownSideAI = 1;
    int32_t otherSidesAI = 1;
    int32_t crawlingAllowed = 1;
    int32_t difficulty = 1;
    // The cheat level bonus of the local side's soldiers, and the cheat
    // option that makes every other soldier a novice.
    int32_t cheatLevelBonus = 0;
    int32_t cheatOption4 = 0;
};
extern UnitGameOptions g_UnitOptions;

// The switch that lets soldiers change stance on their own.
extern int32_t g_UnitsMayChangeStance;

// The eyes the players look through: the camera of each player view, then
// the camera manager's current one. Writes at most `capacity` positions and
// gives their count; the game rules install it (null: none).
using UnitViewerPositions = int32_t (*)(FVEC3* out, int32_t capacity);
extern UnitViewerPositions g_pfnUnitViewerPositions;

// ---- Behaviours, routes, leaders and keeping apart ----
// The world's switch that turns the soldiers' repulsion off.
extern int32_t g_NoRepulsion;
// The route bit of the unit code: the unit backs along its route, facing
// away from its destination.
constexpr uint32_t ROUTE_UNIT_ORIENT = 0x1;
// The state rules of a route step: walking on facing the destination, and
// backing toward it with the route's orient bit.
constexpr int32_t RULE_ROUTE_FORWARD = 28;
constexpr int32_t RULE_ROUTE_BACKING = 29;
// The AI's guard area of an object (-1 outside every area).
int32_t GetHLOGuardAreaIndex(int32_t hloId);
// Whether a player's soldier threatens the unit with an anti-tank weapon
// (the players install it; null answers no).
using UnitThreatQuery = int32_t (*)(CHLOUnit* unit);
extern UnitThreatQuery g_pfnUnitThreatenedByAntiTank;
// The stuck meter's smoothing switch (on): a held-up unit's meter fills by
// 1 - sin(f x 90 degrees) of the frame instead of 1 - f.
extern int32_t g_StuckMeterSmoothing;
// ---- The senses' line of sight (GruntMoveState) ----
// The senses' line-of-sight test from a unit to a bone of an object (a test
// may put a double in its place): the unit's full sight test, no memo.
using UnitSightTest = int32_t (*)(CHLOUnit* unit, CHLO* object, int32_t bone);
extern UnitSightTest g_pfnUnitCanSee;
// The level's sight factor (1.0 unless the sky or a level script change it)
// and its sight limit: inside the sky's far fog distance.
extern float g_LevelSightFactor;
float GetLevelSightLimit();
// A soldier's memo of his last sight rays to one target, a slot per joint:
// the eye and target points of the ray and whether it saw.
constexpr int32_t SIGHT_MEMO_JOINTS = 22;
struct UnitSightMemo
{
    CHLO* object = nullptr;
    int32_t valid = 0;
    FVEC3 eye[SIGHT_MEMO_JOINTS] = {};
    FVEC3 point[SIGHT_MEMO_JOINTS] = {};
    uint32_t mask = 0;
};
// ---- end of the senses' line of sight ----

class CHLOUnit : public CHLO
{
public:
    CHLOUnit(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash = 0);
    ~CHLOUnit() override;

    // CHLO slots.
    void Update() override;
    void SetActive(int32_t flag) override;
    int32_t IsUnit() override { return 1; }
    void OnWorldChanged() override;

    // Unit slots 17 to 50, in slot order.
    virtual void SetWaypoint(int32_t waypointId);
    virtual void Heal(float amount);
    virtual void ApplyHit(float amount, CHLO* attacker);
    virtual void ResetToStart();
    virtual int32_t IsCivilian() { return 0; }
    virtual int32_t CanFight() { return IsCivilian() ? 0 : 1; }
    virtual int32_t QueryState(int32_t /*code*/) { return 0; }
    virtual void GetViewAngles(FVEC3* /*out*/) {}
    virtual int32_t GetBonePosition(int32_t /*joint*/, FVEC3* /*out*/) { return 0; }
    virtual float GetHitZoneFactor(int32_t /*joint*/) { return 1.0f; }
    virtual float GetSkillFactor(int32_t /*kind*/, float value) { return value; }
    virtual int32_t IsOnLadder() { return 0; }
    virtual int32_t GetLadder() { return -1; }
    // 1 when he left his ladder.
    virtual int32_t JumpOffLadder() { return 0; }
    virtual int32_t HoldsItem() { return 0; }
    virtual int32_t ApplyStateRule(int32_t /*rule*/) { return 0; }
    virtual CHLOItem* GetCurrentItem() { return nullptr; }
    virtual void SetMayPursue(int32_t /*on*/) {}
    virtual int32_t MayPursue() { return 0; }
    virtual int32_t IsNearRouteDestination() { return 0; }
    virtual void TwoArgumentHook(int32_t, int32_t) {}
    virtual int32_t IsRouteNearLeader() { return 0; }
    virtual float GetTurnRate() { return 0.0f; }
    virtual void FollowRouteStep() {}
    virtual void FollowLeaderStep() {}
    virtual int32_t FollowersLagging() { return 0; }
    virtual void PlaceFollowers() {}
    virtual CHLOGrunt* GetLeader() { return nullptr; }
    virtual void LookAround(int32_t /*value*/) {}
    virtual void StampHeldItem() {}
    virtual float GetHealthFraction() { return 1.0f; }
    virtual void UpdateBody(float /*acceleration*/) {}
    virtual int32_t IsTurningBlocked() { return 0; }
    virtual void ClampAim(FVEC3* angles, float rate);

    // A round hit him at the joint: the damage, weighted by the difficulty and
    // the joint's hit-zone factor, reaches his health through ApplyHit.
    void ReactToIncomingFire(float yaw, int32_t joint, int32_t damage, int32_t weaponClass, CHLO* shooter,
                             CollisionResult* hit);

    // Health.
    float GetMaxHealth() const;
    void SetHealthFraction(float fraction);
    int32_t CanBeDamaged() const;
    void SetDamageImmune(int32_t on);
    void RefreshSideFlags();
    int32_t IsAlive() const { return health > 0.0f ? 1 : 0; }

    // Flags.
    void SetStay(int32_t on);
    void SetCanAcquireTargets(int32_t on, int32_t forget);
    void SetTargetsIgnored(int32_t on);
    void SetAntiVehicle(int32_t on);
    // Held in place by a squad order; an unarmed soldier held takes his
    // default item in hand.
    void SetLocked(int32_t on);

    // Position, waypoint and base pose.
    void SetMoveDestination(const FVEC3& point);
    int32_t HasReachedDestination(float radius) const;
    void StoreBasePose();
    void SetBaseFacing(const FVEC3& angles, int32_t flag);
    void SetInitialState();

    // Alertness.
    void SetAlertnessLevel(int32_t level);
    void UpdateAlertness(int32_t level);

    // Targets and engagement.
    int32_t SetTarget(CHLO* newTarget);
    // The target becomes the object; the engaged enemy follows it when it
    // was the target.
    void SwitchTarget(CHLO* object);
    // The tracked threat (not the target) nearest to him and nearer than the
    // target; null when none is, or when he has no target.
    CHLO* FindCloserThreat();
    // The object is his target and he hunts it.
    int32_t IsHunting(CHLO* object) const;
    // He saw his target less than the milliseconds ago; for 0, whether he
    // tracks any threat.
    int32_t SawTargetWithin(uint32_t milliseconds) const;
    int32_t HasTrackedThreat() const;
    // A pending target that was not pending before.
    int32_t HasNewPendingTarget() const;
    // The item in hand when it is a weapon, else null.
    CHLOWeapon* GetCurrentWeapon();
    // In hand a weapon that lobs its shot: a hand grenade, a grenade
    // launcher, a flare gun, the grenade mode of a grenade rifle.
    int32_t HasIndirectWeapon();
    // A gunner of a tracked vehicle: the target stands inside his gun's
    // minimum range (its stat's targeting range) of the vehicle.
    int32_t IsInsideGunMinRange(CHLO* target);
    void ResetEngageTimer();
    // The AI step's narrowing of the engage range while he fires at an
    // engaged enemy who has not hit him for a second.
    void NarrowEngageRange();
    // ---- Hostile range (UnitHostileRange.cpp) ----
    // The other object is of a side his own is hostile to and stands within
    // 8000 (10000 for a soldier riding a vehicle).
    int32_t IsHostileInRange(CHLO* other);
    // ---- end of hostile range ----
    // ---- Noises (UnitNoise.cpp) ----
    // A noise the units around may hear, into the world event ring: a
    // soldier's noise that cannot reach the nearest of the player's soldiers
    // is dropped, a silent unit makes none, and one noise a second at most.
    // A shout (unlimited) is not held back by the one-a-second limit, so a
    // man firing his weapon is still heard to shout.
    void BroadcastNoise(const WorldEventRequest& noise, int32_t unlimited = 0);
    // ---- end of noises ----
    float GetEngageRange();
    int32_t GetKindCount(int32_t kind) const;
    // The armour points he wears at a joint: body armour on the torso, head
    // armour on neck and head.
    float GetArmour(int32_t joint) const { return float(GetKindCount(joint)); }
    float GetViewAngle() const;
    void SetVisualRange(float range) { visualRange = range; }
    void RestoreVisualRange() { visualRange = defaultVisualRange; }
    void ForgetTargets();
    // The pending target moves to the previous one and the tracked threats
    // are cleared.
    void ClearPendingAndThreats();
    // The three tracked threats are emptied.
    void ClearThreats();

    // Aim.
    void SetAimPoint(const FVEC3& angles);
    void JoltAim(const FVEC3& delta);
    void SetFacePoint(const FVEC3& angles);
    void GetAimDirection(FVEC3* out) const { *out = aim; }
    // The head turns toward the point from his eyes.
    void AimAtPoint(const FVEC3& point);
    // A glance in a new direction now and then while nothing holds his look.
    void IdleLook();
    // The unit's aiming step: while it fires into the air a new point above
    // it now and then; while it tracks its engaged enemy with its threats
    // frozen, its aim turns to the enemy's aim point.
    void UpdateAim();

    // Distances kept for other code: to the nearest living soldier of the
    // local side, and to the nearest eye the players look through.
    void UpdateNearestPlayerUnit();
    void UpdateViewerDistance();

    // The behaviour and movement-state machines.
    int32_t SetBehaviour(int32_t newBehaviour);
    int32_t SetMoveState(int32_t newState);
    void UpdateBehaviour();
    void StopAndFace();
    void ResumeWaypoints();
    void CheckArrival(const FVEC3& position);
    float TurnTowardDestination(const FVEC3& position, FVEC3& rotation);

    // ---- Behaviour steps, routes, leaders and keeping apart ----
    // Change the behaviour unless locked, keeping the previous one and the
    // time; leaving FOLLOW_WAYPOINTS stores the base pose when asked.
    void ChangeBehaviour(int32_t newBehaviour, int32_t storeBasePose);
    void HuntStep();
    void GiveUpHunt();
    void StopHunting();
    void RestorePreviousBehaviour();
    void ReturnToWaypointsStep();
    void WanderStep();
    void CheckFlee();
    int32_t IsThreatenedByAntiTank();
    int32_t FindFleePointToComrade(FVEC3* out);
    void ClearHuntPoint();
    void ClearSearchPoint();
    // No new route is asked of him: the router is at work for him, or the
    // route he follows already ends near his leader's place, his hunted
    // target or his base point.
    int32_t IsRoutingBusy();
    int32_t IsHuntRouteNearTarget();
    int32_t IsReturnNearBase();
    void SetLeader(CHLOGrunt* newLeader);
    // The unit vector away from the soldiers near him and its strength.
    void ComputeSeparation(FVEC3* direction, float* strength);
    // The arrival's work: at a waypoint, at the end of a route, and the
    // destination that follows.
    void ArriveAtWaypoint(uint32_t now);
    void ArriveAtRouteEnd();
    void NextDestination();
    // The start of a route's walk: backing off toward a point close behind,
    // a side-step toward one beside him; then the route's first point.
    void BeginRouteMove(const FVEC3& point);
    int32_t EnterRoute();

    // ---- Hunt moves (UnitHuntMoves.cpp) ----
    // The next move of a hunt: a cover point toward his enemy, the tracked
    // target, the search point, a random point round the target, else the
    // target; 1 when a route was requested.
    int32_t HuntMove();
    // The move point (huntPoint, UNIT2_HUNT_POINT) and the search point,
    // kept 100 above the point given (UNIT2_SEARCH_POINT).
    void SetMovePoint(const FVEC3& point);
    void SetSearchPoint(const FVEC3& point);
    // A point round the target: off the line to it by at most the search
    // table's angle and out to its distance share, for experience 0 to 9.
    FVEC3 RandomSearchPoint(int32_t level);
    // 1 while he follows a route to the move point he chose.
    int32_t IsWalkingToHuntPoint() const;

    // ---- Route requests and upkeep (UnitRoutes.cpp) ----
    // Sends him to the point: straight across open ground, else along the
    // router's path (1); 1 too while he waits for the router or scans for
    // the markers of an end off the marker graph; 0 when routing is off for
    // him, the point lies outside the ground or no path reaches it.
    int32_t RequestRoute(const FVEC3& point, int32_t notify);
    // To a soldier (10 above his feet; none gives 0), to any object (moved
    // onto routable ground first).
    int32_t RequestRouteToGrunt(CHLOGrunt* soldier);
    int32_t RequestRouteToHLO(CHLO* object);
    // A one-leg route straight to the point, behaviour FOLLOW_ROUTE.
    void FollowRouteTo(const FVEC3& point);
    // The end of a route: arrival on its last leg, else (held up) he is put
    // down at its destination; 0 under a player or without route markers.
    int32_t EndRoute();
    // The scan for the markers of an end off the graph, then its search.
    void PrepareScan();
    void ScanStep();
    // The stuck meter (0 to 4): code STUCK_HELD while he is held on his
    // path, f the share of his wanted pace he made; any other code lets
    // the meter fall.
    static constexpr int32_t STUCK_HELD = 2;
    void UpdateStuckMeter(int32_t code, float f);
    // The soldier's route upkeep, run by the stuck meter's update: on the
    // move, StepPastNearMarker; standing idle off the route markers' ground
    // (pushed or placed there) he looks for the marker nearest him, a few
    // markers a frame, so that a route asked of him there starts from it at
    // once.
    void CheckRouteUpkeep();
    // A moving soldier who has reached his route's next marker steps the
    // route on to it.
    void StepPastNearMarker();
    // A step that goes against the way he is turned fills the meter too, by
    // the angle between them times the turn factor (the soldiers' movement
    // step turns him by the push of those round him, its length the factor).
    void AddTurnToStuckMeter(const FVEC3& movement, const FVEC3& turnedTo, float turnFactor);
    int32_t IsStuck();
    // Of another side than the local one, hunting a target he does not engage.
    int32_t IsHuntingVisibleTarget();
    // Within 750 and 45 to 135 degrees off his facing.
    int32_t IsBesidePoint(const FVEC3& point);
    void PlaceAtDestination(const FVEC3& point, int32_t onMarker);
    // The destination of his last route request.
    FVEC3 routeDestination{0.0f, 0.0f, 0.0f};
    // The marker a search from off the graph started at.
    uint16_t lastStartMarker = 0xFFFF;
    uint32_t lastMovedTime = 0;
    uint32_t lastStillTime = 0;

    // ---- Tracked threats and the player's target cycling (UnitThreatCycle) ----
    // unitFlags2: the engaged enemy was chosen by the player's cycling.
    static constexpr uint32_t UNIT2_PLAYER_PICK = 0x800;
    // Degrees in [-180, 180]: his facing yaw less the yaw toward the object.
    float GetBearingTo(CHLO* object);
    int32_t IsTrackedThreat(CHLO* object) const;
    // The engaged enemy; a forced target refuses every other object.
    void SetEngageTarget(CHLO* object);
    // The tracked threat of the next greater (smaller) bearing than the
    // engaged enemy's becomes engaged; 1 when one did.
    int32_t SelectNextThreat();
    int32_t SelectPreviousThreat();
    // The player's TARGET_NEXT: on in the direction last taken, turning
    // back at the end.
    int32_t CycleThreat();

    // ---- Looking (GruntLook) ----
    // unitFlags: a look pattern turns him while he holds his place.
    static constexpr uint32_t UNIT_LOOK_PATTERN = 0x8000;
    // An object a holding soldier turns to face (script functions).
    CHLO* faceObject = nullptr;
    // When a gunner last stopped scanning toward a stimulus point.
    uint32_t scanPauseTime = 0;
    // The comrade's corpse whose sight sent him hunting the killer.
    CHLO* alarmCorpse = nullptr;
    // When his last route ended.
    uint32_t routeEndTime = 0;

    // ---- Sight (UnitSight.cpp) ----
    // How far he sees now: by alertness, daylight and the level's sight limit.
    float GetViewDistance();
    int32_t HasNightVision();
    // The yaw he looks along and the full angle of his view cone: a soldier
    // no player controls looks where his head turns, a player's soldier sees
    // a narrower cone.
    void GetViewCone(float* yaw, float* coneAngle);
    // 1 when he sees the target: fog, view cone, range, clouds, the vertical
    // cone (verticalTest) and the ray to the target's joint (lineTest); a
    // soldier looking at a soldier may reuse his last answer (useMemo).
    int32_t CanSee(CHLO* object, int32_t joint, int32_t lineTest, int32_t verticalTest, int32_t useMemo);
    // A null object makes the memo invalid; a new object clears the old bits.
    void StoreSightMemo(CHLO* object, const FVEC3& eye, const FVEC3& point, int32_t joint, int32_t seen);
    // 1 with the stored answer when the eye and the target point stayed close
    // to the joint's last ray.
    int32_t LookUpSightMemo(CHLO* object, const FVEC3& eye, const FVEC3& point, int32_t joint, int32_t* seen);
    UnitSightMemo sightMemo;
    // ---- end of sight ----

    // ---- Threat tracking and target choice (UnitThreats.cpp) ----
    void TrackThreat(CHLO* object, int32_t replaceAll);
    // In his AI slice: re-checks, searches and the choice of the enemy he engages.
    void UpdateThreats();
    int32_t RecheckThreat(UnitThreat& threat);
    int32_t SearchSoldierThreats(int32_t wanted, int32_t have);
    // Hostile vehicles placed with the threat switch (HLOFLAG_20), and the
    // raised pop-up targets of a training level, in sight; each answers the
    // new number tracked.
    int32_t SearchVehicleThreats(int32_t wanted, int32_t have);
    int32_t SearchTargetThreats(int32_t wanted, int32_t have);
    int32_t IsTargetCandidate(CHLO* soldier, int32_t gunnerCheck);
    CHLO* ChooseTarget();
    void DropThreat(CHLO* object);
    // Every frame: the awareness of each tracked threat grows while he looks.
    void UpdateAttention();
    float GetAwareness(CHLO* object) const;
    // A tracked object's awareness rises to full; 1 when it is tracked.
    int32_t MakeFullyAware(CHLO* object);
    // No other object is tracked or engaged for the milliseconds.
    void ForceTarget(CHLO* object, uint32_t durationMs);
    // He was attacked: he turns on the attacker unless he fights another
    // enemy his weapon suits.
    void RetaliateAgainst(CHLO* attacker);
    int32_t IsAwareOf(CHLO* object);
    int32_t IsFullyAwareOf(CHLO* object) const;
    // The time his threats were last updated and last held, and where the
    // next search for soldiers in his view cone starts.
    uint32_t lastThreatUpdateTime = 0;
    uint32_t threatHeldTime = 0;
    int32_t searchCursor = 0;
    // ---- end of threat tracking ----

    // ---- Alerts and remarks (UnitAlerts.cpp) ----
    // Attacks it received this frame and last frame; the AI handler rolls
    // them once a frame.
    uint32_t attacksThisFrame = 0;
    uint32_t attacksLastFrame = 0;
    // When its remark is next allowed (a soldier of the local side remarks
    // on an enemy at most once a minute).
    uint32_t remarkDueTime = 0;
    int32_t JustCameUnderAttack() const { return attacksThisFrame != 0 && attacksLastFrame == 0 ? 1 : 0; }
    // He attacks his engaged enemy, a unit and no civilian: the first attacker
    // of a fresh enemy raises the alarm (another side) or remarks on it (the
    // local side); the enemy is marked reported (UNIT2_ANNOUNCED).
    void ReportAttack(CHLO* enemy);
    // He (a vehicle: one of its crew) fired within the last 3 seconds.
    int32_t FiredRecently();
    // The quiet flag (UNIT_NO_CONTACT) of a local-side unit not held by a
    // squad order: set while neither his squad nor an enemy soldier or
    // vehicle he tracks has fired within 3 seconds; cleared for any other.
    void UpdateQuietFlag();
    // ---- end of alerts ----

    // ---- Sight questions of the senses (GruntMoveState) ----
    // The senses' line-of-sight test to a bone of the object.
    int32_t CanSee(CHLO* object, int32_t bone);
    // A unit of another side hunting a target he does not engage.
    int32_t IsSearchingTarget();
    // ---- end of sight questions of the senses ----

    // Fields, in the order the design lists them.
    float health;
    float lastHealthFraction;
    CWorldMover mover;
    float startHealth;
    int32_t startWaypoint;
    FVEC3 startPosition;
    FVEC3 startRotation;
    CEnvInstance* startRegion;
    int32_t startAlertness;
    int32_t startRequestedAlertness;
    int32_t waypoint;
    FVEC3 moveDestination;
    int32_t moveTargetKind;
    CHLO* target;
    FVEC3 huntPoint;
    FVEC3 searchPoint;
    uint32_t waypointWaitUntil;
    float moveDistance;
    FVEC3 moveStart;
    uint32_t lastNoiseTime;
    uint32_t nextImpactNoiseTime;
    uint32_t senseWord;
    CHLO* pendingTarget;
    CHLO* previousPendingTarget;
    int32_t pendingCount;
    int32_t previousPendingCount;
    const class CAnim* pendingAnimation;
    int32_t pendingAnimationSet;
    float nearestPlayerUnitDistance;
    float nearestViewerDistance;
    uint32_t nearestPlayerUnitTime;
    int32_t stayRequested;
    uint32_t unitFlags;
    uint32_t updateCount;
    uint32_t fireReactionWord;
    UnitThreat threats[3];
    int32_t alertness;
    int32_t requestedAlertness;
    float visualRange;
    float defaultVisualRange;
    float viewAngle;
    float secondViewValue;
    uint32_t engageTargetTime;
    uint32_t targetSeenTime;
    uint32_t targetTime;
    uint32_t alertnessFallTime;
    uint32_t alertnessRiseTime;
    uint32_t nextLookTime;
    uint32_t playerControlWord;
    FVEC3 headAngles;
    FVEC3 wantedAim;
    FVEC3 aim;
    FVEC3 faceAngles;
    int32_t stance;
    uint16_t kindCountA;
    uint16_t kindCountB;
    float fleeThreshold;
    const CQuadTree* groundLeaf;
    float backingDistance;
    FVEC3 basePosition;
    FVEC3 baseRotation;
    int32_t baseStance;
    FVEC3 followPoint;
    FVEC3 secondFollowPoint;
    // Set by the AI when the follow point is to take the second follow point
    // on its next step.
    int32_t followPointUpdate = 0;
    CMoveInfo moveInfo;
    int32_t behaviour;
    int32_t moveState;
    uint32_t moveStateTime;
    // When the aim into the air moves on to a new point.
    uint32_t airAimTime = 0;
    uint32_t behaviourTime;
    int32_t previousBehaviour;
    int32_t previousMoveState;
    float maxSpeed;
    float currentSpeed;
    uint32_t nextWaypointLookTime;
    float unarmedEngageRange;
    float placementEngageRange;
    float engageRange;
    int32_t rangeNarrowing;
    int32_t rangeNarrowingCopy;
    float engageRangeStep;
    FVEC3 followOffset;
    CLocalPlayer* player;
    CHLO* engageTarget;
    uint32_t lastHitTime;
    CHLO* lastAttacker;
    uint32_t engageTimer;
    uint32_t announcedTime;
    float lastDestinationDistance;
    int32_t routeRequestResult;
    CHLO* nearestPlayerUnit;
    uint32_t unitFlags2;
    CHLO* forcedTarget;
    uint32_t forcedTargetTime;
    uint32_t scriptRouteTime;
    // Where a level script last sent him along a route.
    FVEC3 scriptRouteGoal{0.0f, 0.0f, 0.0f};
};
