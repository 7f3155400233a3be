#pragma once
// The soldier: every infantry man of a level, whether a player controls him,
// he belongs to the player's squad, or he is an enemy or a civilian. His whole
// body does one action at a time (a row of GruntActionTable); his upper body
// has a state of its own (a row of UpperBodyStateTable); rule tables give the
// next action and upper-body state for each event.
//
// The damage and death, speech and inventory operations live in files of
// their own (GruntDamage, GruntSpeech, GruntInventory); this header declares
// the whole object.

#include "anim/TmController.h"
#include "routing/CoverPointManager.h"
#include "routing/WaypointManager.h"
#include "units/HLOUnit.h"
#include "world/env/FloorContact.h"

#include <cstdint>

class CAnim;
class CCoverPoint;
struct AnimEvent;
class CAnimInstance;
class CEnvInstance;
class CHLODoor;
class CHLOItem;
class CHLOVehicle;
class CParticleGroup;
struct CollisionResult;
class CRuleSet;
class CHLOWeapon;
class CSwitch;
class CTmKeyAnim;
struct WeaponStats;
struct CharSkinStats;
struct ConnectorObjectEntry;
struct HumanStats;
struct ExperienceModifiers;

constexpr int32_t GRUNT_ACTION_COUNT = 139;
constexpr int32_t GRUNT_UPPER_BODY_STATE_COUNT = 39;
// The upper-body state of a blow with a knife or a fist.
constexpr int32_t UPPER_BODY_STRIKE = 15;
constexpr int32_t GRUNT_INVENTORY_SLOTS = 25;
constexpr int32_t GRUNT_MOVEMENT_KINDS = 42;
constexpr int32_t GRUNT_WEAPON_ANIM_SETS = 3;
constexpr int32_t GRUNT_SKILLS = 11;
constexpr int32_t GRUNT_EXPERIENCE_LEVELS = 10;
// An animation value meaning "no animation" (one past the last anim slot).
constexpr int32_t GRUNT_NO_ANIM = 258;

// How an action's or upper-body state's animation plays.
enum ActionPlayMode : int32_t
{
    PLAY_ONCE = 0,
    PLAY_NOTHING = 1,
    PLAY_HOLD_FRAME = 2,
    PLAY_LOOP = 3,
    PLAY_ONCE_UNINTERRUPTIBLE = 4,
    PLAY_ONCE_REPLAY = 5,
    PLAY_ONCE_INTERRUPTIBLE = 6,
};

// What an animation reference's value names.
enum ActionAnimKind : int32_t
{
    ANIMKIND_MOVEMENT = 0,
    ANIMKIND_SLOT = 1,
    ANIMKIND_WEAPON = 2,
    ANIMKIND_SEAT = 3,
    ANIMKIND_PENDING = 4,
};

// A row of GruntActionTable. Slot animations are named; the slot index is
// resolved through the anim slot table when the row is first played.
struct GruntAction
{
    int32_t animValue;
    int32_t animKind;
    int32_t playMode;
    int32_t holdAtEnd;
    int32_t upperBodyLocked;
    float speed;
    float acceleration;
    float moveHeading;
    int32_t turnKind;
    float turnRate;
    int32_t sideStepLeft;
    int32_t sideStepRight;
    int32_t posture;
    int32_t blendGroup;
    const char* slotName;
};

struct GruntUpperBodyState
{
    int32_t animValue;
    int32_t animKind;
    int32_t playMode;
    int32_t holdAtEnd;
    int32_t aimFree;
    const char* slotName;
};

extern GruntAction GruntActionTable[GRUNT_ACTION_COUNT];
extern const GruntUpperBodyState UpperBodyStateTable[GRUNT_UPPER_BODY_STATE_COUNT];

// The action plays an animation: its row names an anim slot, or another
// animation than 258 (none).
inline bool ActionHasAnimation(int32_t action)
{
    const GruntAction& row = GruntActionTable[action];
    return row.slotName || row.animValue != GRUNT_NO_ANIM;
}

// The actions a soldier may side-step in: the stances, the turns on the spot,
// walking and running, upright and kneeling. Their rows name a side-step kind
// for either side (258, no animation, names none).
inline bool ActionAllowsSideStep(int32_t action)
{
    const GruntAction& row = GruntActionTable[action];
    return row.sideStepLeft != GRUNT_NO_ANIM && row.sideStepRight != GRUNT_NO_ANIM;
}

// Postures of an action.
enum : int32_t
{
    POSTURE_LYING = 0,
    POSTURE_KNEELING = 1,
    POSTURE_UPRIGHT = 2,
};

// Stances (the unit's `stance`).
enum : int32_t
{
    STANCE_CRAWL = 0,
    STANCE_KNEEL = 1,
    STANCE_WALK = 2,
    STANCE_RUN = 3,
};

// flags2.
enum : uint32_t
{
    GRUNT2_UPPER_ANIM_VALID = 0x1,
    GRUNT2_AIM_ON_BODY = 0x2,
    GRUNT2_ITEM_MODEL_SHOWN = 0x4,
    GRUNT2_HEAD_LOOK_RESET = 0x10,
    // The squad line the leader says once his voice is free: the follow
    // order, the lock and unlock remarks (none: the hold order), and whether
    // he says its quiet variant.
    GRUNT2_LINE_FOLLOW = 0x40,
    GRUNT2_LINE_LOCK = 0x80,
    GRUNT2_LINE_UNLOCK = 0x100,
    GRUNT2_LINE_QUIET = 0x200,
    // The arming latch: set by a change of item in hand and by a throw; his
    // player's trigger is not pressed again until the fire key comes up.
    GRUNT2_ARMING_LATCH = 0x400,
    GRUNT2_RESTORE_ITEM = 0x800,
    // A script holds his fire: his firing decision answers no.
    GRUNT2_HOLD_FIRE = 0x10000,
    GRUNT2_REALLY_DEAD = 0x200000,
    // The two script flags whose pair makes a soldier run in panic.
    GRUNT2_SCRIPT_PANIC_A = 0x40000,
    GRUNT2_SCRIPT_PANIC_B = 0x2000000,
    GRUNT2_FACIAL_ANIM = 0x800000,
    // His remarks are not made (a script function sets it).
    GRUNT2_SILENT = 0x1000000,
    // The pending squad stance order is to stand up (clear: to go prone).
    GRUNT2_STANCE_ORDER_UP = 0x4000000,
};

// flags3.
enum : uint32_t
{
    GRUNT3_RAG_DOLL = 0x1,
    GRUNT3_STEPPING_UP = 0x2,
    GRUNT3_INIT_8 = 0x8,
    GRUNT3_REMOVAL = 0x10,
    GRUNT3_REMOVAL_START = 0x20,
    GRUNT3_ROTATED = 0x40,
    GRUNT3_SLOW_GROUND = 0x80,
    GRUNT3_TARGET_IN_ARC = 0x100,
    GRUNT3_WANTS_FIRE = 0x200,
    GRUNT3_CAN_HIT_TARGET = 0x400,
    GRUNT3_REROUTE = 0x800,
    GRUNT3_REREAD_GROUND = 0x1000,
    GRUNT3_FLEE_REQUEST = 0x2000,
    GRUNT3_KILLED = 0x4000,
    GRUNT3_EXHALE = 0x20000,
    GRUNT3_SPEAKING = 0x80000,
    GRUNT3_PROBE_PUSH = 0x100000,
    // His line of fire is clear (the AI keeps it); his shots carry tracers.
    GRUNT3_LINE_OF_FIRE = 0x10000,
};

// The state rule tables the start-up reads ("MovementStateRules.txt",
// "UpperBodyStateRules.txt"); rules never apply while a table is missing.
extern CRuleSet* g_pMovementRules;
extern CRuleSet* g_pUpperBodyRules;

// The anim slot table of the loader and level scripts, reached through the
// two look-ups its owner installs: a slot's index by name (-1 for none) and
// the animation loaded into a slot (null for none).
struct GruntAnimSlotLinks
{
    int32_t (*find)(const char* name);
    const CAnim* (*get)(int32_t slot);
};
extern GruntAnimSlotLinks g_GruntAnimSlots;

// One movement probe record (ground probe and probe ahead).
struct GruntProbe
{
    const void* hit;
    uint32_t mask;
    const void* hitInstance;
    const void* hitPolygon;
    FVEC3 start;
    FVEC3 normal;
    float distance;
};

class CHLOGrunt;

// The steps of the soldier's per-frame update, told to the update trace as
// they pass (the trace does nothing unless a tool installs one).
enum GruntUpdateStep : int32_t
{
    GRUNT_UPDATE_BEGIN,
    GRUNT_UPDATE_UNIT,
    GRUNT_UPDATE_SUSPENDED,
    GRUNT_UPDATE_ANIMATION,
    GRUNT_UPDATE_MOVEMENT,
    GRUNT_UPDATE_BEHAVIOUR,
    GRUNT_UPDATE_END,
};
using GruntUpdateTrace = void (*)(const CHLOGrunt* soldier, GruntUpdateStep step);
extern GruntUpdateTrace g_pfnGruntUpdateTrace;
// Told of each own-side soldier as he is made, with his squad slot (his
// soldier class, 0 to 3): the front end keeps his model for the squad display.
using SquadMemberModelHook = void (*)(int32_t member, CHLOGrunt* soldier);
extern SquadMemberModelHook g_pfnSetSquadMemberModel;

// The banked points at which an experience level begins.
float GruntExperienceThreshold(int32_t level);

// The experience rows of the stat tables (15 levels; the game rules install
// theirs), zero rows until then.
extern const ExperienceModifiers* g_pGruntExperienceRows;

// One step of a soldier's world mover: CWorldMover::Step with his instance,
// the fall-impact callback, the soldier, the surface mask and the slide
// out-value (a test may put a double of the world in its place).
using GruntMoverStep = int32_t (*)(CHLOGrunt* soldier, uint32_t surfaceMask, float* slide);
extern GruntMoverStep g_pfnGruntMoverStep;

// Forgets the anim slot indexes looked up by name (the slots were reloaded).
void ResetGruntAnimSlots();

// ---- Rules: what the rule conditions and effects ask of the player, the
// other soldier operations and the world. Every entry holds an answer from
// the start (no player, nothing in use, nothing done); the code that builds
// an operation installs its own. ----

// His player's inputs and screen state as the rules read them.
struct GruntPlayerInputs
{
    int32_t onPlayScreen = 0;   // the play screen (19) is up
    int32_t busyScreen = 0;     // screen 18, 20 or 25 is up
    int32_t menuStates = 0;     // any of his player's three menu states
    int32_t locked = 0;         // his player's lock state
    int32_t weaponMenuOpen = 0; // the weapon menu is open
    int32_t directTurn = 0;     // the direct (mouse) turn input is active
    int32_t peekLeft = 0;       // PEEK_LEFT held
    int32_t peekRight = 0;      // PEEK_RIGHT held
    int32_t triggerHeld = 0;    // the fire control held
    float turn = 0.0f;          // negative left
    float forward = 0.0f;       // negative forwards
    float strafe = 0.0f;        // negative left
};

// The upper body's wishes, computed once per evaluation.
struct GruntUpperBodyWishes
{
    int32_t wantsToFire = 0;
    int32_t opticsInUse = 0; // BINOCULARS or LASER DESIGNATOR
    int32_t nightVisionInUse = 0;
    int32_t radioInUse = 0;
};

struct GruntRuleLinks
{
    // Fills his player's inputs; 0 when no player controls him.
    int32_t (*playerInputs)(const CHLOGrunt* soldier, GruntPlayerInputs* out);
    void (*upperBodyWishes)(CHLOGrunt* soldier, GruntUpperBodyWishes* out);
    // The cover and evasion code: its lean request (0 none, 1 left, 2
    // right), whether he stands in a friend's line of fire, its hold test
    // and side-step (a side-step his new action or stance no longer allows
    // ends before the action's animation starts), the time of his last
    // reaction to fire.
    int32_t (*leanRequest)(CHLOGrunt* soldier);
    int32_t (*inFriendsLineOfFire)(CHLOGrunt* soldier);
    void (*coverSideStep)(CHLOGrunt* soldier);
    uint32_t (*lastFireReactionTime)(CHLOGrunt* soldier);
    // Reloading: a further reload started (1), the shotgun cocked, the
    // reload remark.
    int32_t (*tryReload)(CHLOGrunt* soldier);
    void (*cockShotgun)(CHLOGrunt* soldier);
    void (*sayReloading)(CHLOGrunt* soldier);
    // Damage and death.
    int32_t (*isReallyDead)(CHLOGrunt* soldier);
    void (*endRagDoll)(CHLOGrunt* soldier, int32_t restart);
    // Inventory.
    void (*restorePreviousItem)(CHLOGrunt* soldier);
    void (*removeInventoryItem)(CHLOGrunt* soldier, CHLOItem* item);
    int32_t (*hasGeigerCounter)(CHLOGrunt* soldier);
    // Squad and speech: a member of the player's squad; the dying call
    // (speech event 78 unless his sound key plays) with its radius.
    int32_t (*inPlayerSquad)(CHLOGrunt* soldier);
    void (*dyingCall)(CHLOGrunt* soldier, float radius);
    // Vehicles: the embark animation ended (he takes his seat), the
    // disembark animation ended (he leaves).
    void (*takeSeat)(CHLOGrunt* soldier);
    void (*leaveVehicle)(CHLOGrunt* soldier);
    // The world: the switch next to him, the doors a key opens with his use
    // target, whether a line meets no world geometry.
    void (*operateSwitch)(CHLOGrunt* soldier);
    void (*openDoorsWithKey)(CHLOGrunt* soldier, CHLOItem* key, CHLO* door);
    int32_t (*lineClear)(CHLOGrunt* soldier, const FVEC3& from, const FVEC3& to);
    // Sounds of an item's bank at his position, the stop of the sound under
    // its key, and a noise he makes.
    void (*itemSound)(CHLOGrunt* soldier, CHLOItem* item, int32_t event, float radius);
    void (*stopItemSound)(CHLOGrunt* soldier, CHLOItem* item);
    void (*noise)(CHLOGrunt* soldier, uint32_t ms, float radius);
    // The animation loaded for a weapon record's animation field (0..5 in
    // the record's order) and for his seat's embark (6) or disembark (7)
    // animation; null for none.
    const CAnim* (*weaponAnimation)(const WeaponStats* weapon, int32_t field);
    const CAnim* (*seatAnimation)(CHLOGrunt* soldier, int32_t value);
    // Whether a cut-scene plays; the ticker message and interface sound of a
    // silent kill credited to the soldier.
    int32_t (*cutSceneRunning)();
    void (*silentKillNotice)(CHLOGrunt* killer);
    // Whether a vehicle's propulsion type is not None.
    int32_t (*vehicleHasPropulsion)(CHLOVehicle* vehicle);
};
extern GruntRuleLinks g_GruntRuleLinks;
// The ticker line "name : text" and the interface sound of a silent kill.
void ShowSilentKillNotice(CHLOGrunt* killer);

// The kit models of each side and class (8 groups of 8 connector objects;
// the game rules install their table, empty groups until then).
extern const ConnectorObjectEntry (*g_pGruntConnectorObjects)[8];
// ---- end of the rules' links ----
// ---- The vehicles a follower boards (GruntLeaderVehicle.cpp) ----
// What the follow step asks of the vehicles: whether one is a fixed mount,
// its boarding range and position, whether it has a seat for him, and his
// boarding and leaving (1 when he boards, or leaves or is leaving).
struct GruntVehicleLinks
{
    int32_t (*isFixedMount)(CHLOVehicle* vehicle);
    float (*boardingRange)(CHLOVehicle* vehicle);
    FVEC3 (*position)(CHLOVehicle* vehicle);
    int32_t (*hasSeatFor)(CHLOVehicle* vehicle, CHLOGrunt* soldier);
    int32_t (*enterVehicle)(CHLOGrunt* soldier, CHLOVehicle* vehicle);
    int32_t (*leaveVehicle)(CHLOGrunt* soldier);
};
extern GruntVehicleLinks g_GruntVehicleLinks;
// ---- end of the vehicles a follower boards ----
// ---- Inventory, firing effects and speech ----
// The level event codes the inventory sends (the query blocks carry the
// answer 1, which stands while no level script answers).
enum : int32_t
{
    GRUNTEVENT_ITEM_DROPPED = 2,
    GRUNTEVENT_ITEM_PICKED_UP = 3,
    GRUNTEVENT_QUERY_DROP_ITEM = 37,
    GRUNTEVENT_QUERY_PICKUP = 38,
};

// What the inventory asks of the game rules and the players: the default
// item's record (the FIST), which records are inventory kinds, the pick-up
// notice on a player's screen (with interface sound 2272) and the pick-up
// objectives of the level. An entry left null gives no default item, only
// WEAPON records, no notice and no objective.
struct GruntInventoryLinks
{
    const void* (*defaultItemStat)();
    int32_t (*isInventoryStatType)(const void* record);
    void (*pickupNotice)(CHLOGrunt* soldier, CHLOItem* item, int32_t merged);
    void (*completePickupObjective)(CHLOGrunt* soldier, CHLOItem* item);
};
extern GruntInventoryLinks g_GruntInventoryLinks;

// Gives items and weapons the soldier's answers (skills, heals, speech,
// inventory, stance, aim and joints).
void InstallGruntItemLinks();
// The point a soldier's weapon (null: the item in his hand) fires from: the
// muzzle of its model, else his weapon hand, else his position; 0 for a
// shooter who is not a soldier.
// The weapon's connector, when its muzzle was found on one, goes to
// `connector`.
int32_t GruntMuzzlePoint(CHLO* shooter, CHLOItem* weapon, FVEC3& out, const _MATRIX** connector = nullptr);

// The two callbacks of a dropped item's fall (game callback codes 102, 108).
void DroppedItemHitCallback(CParticleGroup* group, CollisionResult* hit);
void DroppedItemLandCallback(CParticleGroup* group);

// The speech timers shared by all soldiers (index by GRUNT_SPEECH_*), the
// shared speech stamp, the idle chatter's next time and the switch that
// allows notice remarks.
enum : int32_t
{
    GRUNT_SPEECH_SIGHTING = 0,
    GRUNT_SPEECH_FRIENDLY_FIRE,
    GRUNT_SPEECH_HIT_OWN,
    GRUNT_SPEECH_HIT_OTHER,
    GRUNT_SPEECH_UNDER_FIRE,
    GRUNT_SPEECH_WARNING,
    GRUNT_SPEECH_DEATH_CRY,
    GRUNT_SPEECH_FIRE_CRY,
    GRUNT_SPEECH_TIMERS = 13,
};
extern uint32_t g_GruntSpeechTimers[GRUNT_SPEECH_TIMERS];
extern uint32_t g_GruntSpeechStamp;
extern uint32_t g_GruntChatterTime;
extern int32_t g_GruntNoticeRemarks;
// Zeroes the shared timers and sets the next chatter time (every soldier's
// construction).
void ResetGruntSpeechTimers();
// The local side's remark cool-downs cleared (with the speech timers).
void ResetRemarkCoolDowns();
// His voice bank, named by his stat record (column 4), unless his instance
// suppresses banks; null for none.
CSoundBank* LoadGruntVoiceBank(const CHLOGrunt& soldier);
// What speech asks of the level scripts and the AI: the key animation a
// script registered for a line (null: none) and the shout a hit soldier of a
// hostile side prepares at his position.
struct GruntSpeechLinks
{
    const CTmKeyAnim* (*scriptKeyAnim)(int32_t line);
    void (*prepareShout)(CHLOGrunt* soldier);
};
extern GruntSpeechLinks g_GruntSpeechLinks;
// ---- end of inventory, firing effects and speech ----
// ---- Combat links ----
// Unit flag: a soldier of another side than the player's drops his inventory
// when he dies (a script function sets it).
constexpr uint32_t UNIT_DROP_INVENTORY = 0x10000;
// ---- end of combat links ----
// The request bits of an evasive move: the sides (left, right) or a given
// point, keeping the point, and the clearance tests to skip (the soldier
// strip, the ground gap, the world line). After a start 0x01 and 0x02 say
// which sides are clear and 0x10 asks for the evasion to be chosen again.
enum : uint32_t
{
    EVASIVE_LEFT = 0x01,
    EVASIVE_RIGHT = 0x02,
    EVASIVE_TO_POINT = 0x04,
    EVASIVE_KEEP_POINT = 0x08,
    EVASIVE_CHOOSE_AGAIN = 0x10,
    EVASIVE_NO_STRIP_TEST = 0x20,
    EVASIVE_NO_GAP_TEST = 0x40,
    EVASIVE_NO_LINE_TEST = 0x80,
    // A route's first step toward a point beside him: the point kept, no test.
    EVASIVE_ROUTE_STEP = 0xE8,
};
// The squared distance from a point to a segment (to its nearer end beyond
// either end).
float PointSegmentDistanceSq(const FVEC3& p, const FVEC3& a, const FVEC3& b);
// Whether two segments cross in the ground plane (x, z), and where (its
// height from the first segment); parallel segments never do.
int32_t SegmentsIntersectXZ(const FVEC3& a0, const FVEC3& a1, const FVEC3& b0, const FVEC3& b1, FVEC3* at);
// ---- Death beside vehicles and civilians (GruntDeathCases.cpp) ----
// What the death path asks of the vehicle a soldier rides (its stat record,
// the vehicle's own by default; the weapon he works there, the gun of his
// weapon seat or what he holds by default), and the notice of a civilian
// killed by a soldier of the local side (the message with text 0xf11507c8 for
// 3000 ms and interface sound 2052 by default).
struct VehicleStats;
struct GruntDeathLinks
{
    const VehicleStats* (*vehicleStats)(CHLOVehicle* vehicle);
    void (*civilianKilled)(CHLOGrunt* civilian);
    CHLOItem* (*ridingItem)(CHLOGrunt* rider);
};
extern GruntDeathLinks g_GruntDeathLinks;
// ---- end of death beside vehicles and civilians ----
// ---- Giblets (GruntGiblets.cpp) ----
// The nine giblet models a body bursts into, in the order of their names;
// the level start fills the table (a missing model leaves its entry null).
class CEnvObject;
constexpr int32_t GIBLET_MODEL_COUNT = 9;
extern const char* const g_GibletModelNames[GIBLET_MODEL_COUNT];
extern CEnvObject* g_GibletModels[GIBLET_MODEL_COUNT];
// Any object's body bursting into the giblets from its position (a goat's);
// nothing in the language that shows no gore.
void SpawnGiblets(CHLO* body);
// The language whose players see no blood, giblets or pieces.
constexpr int32_t LANGUAGE_WITHOUT_GORE = 2;
int32_t GoreIsShown();
// ---- end of giblets ----

class CHLOGrunt : public CHLOUnit
{
public:
    CHLOGrunt(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash = 0);
    ~CHLOGrunt() override;

    // CHLO slots.
    void Update() override;
    void SetActive(int32_t flag) override;
    int32_t IsGrunt() override { return 1; }
    int32_t BlocksVehicles() override { return 0; }
    int32_t IsOwnSide() override;
    int32_t IsOtherSide() override;
    float GetStimulusRangeScale() override { return stimulusRangeScale; }

    // Unit slots.
    void ResetToStart() override;
    int32_t IsCivilian() override;
    int32_t CanFight() override;
    float GetHitZoneFactor(int32_t joint) override;
    // The world position of a joint by the game's joint index (0 when his model has no such joint).
    int32_t GetBonePosition(int32_t joint, FVEC3* out) override;
    float GetSkillFactor(int32_t kind, float value) override;
    // As GetSkillFactor, with his skill for the given item in place of the
    // one in his hands (a round in flight hurts with the weapon that fired it).
    float GetSkillFactorWith(int32_t kind, float value, const CHLOItem* item);
    int32_t IsOnLadder() override;
    int32_t GetLadder() override { return ladder; }
    int32_t HoldsItem() override { return heldItem ? 1 : 0; }
    int32_t ApplyStateRule(int32_t rule) override;
    CHLOItem* GetCurrentItem() override { return vehicle ? GetRidingItem() : heldItem; }
    void SetMayPursue(int32_t on) override;
    int32_t MayPursue() override { return (unitFlags & UNIT_MAY_PURSUE) ? 1 : 0; }
    float GetTurnRate() override;
    CHLOGrunt* GetLeader() override { return leader; }
    float GetHealthFraction() override;
    void UpdateBody(float acceleration) override;
    void ClampAim(FVEC3* angles, float rate) override;
    void StampHeldItem() override;
    // The operator of a Searchlight: his patrol starts from his waypoint, and
    // each frame the beam follows its point on the spline while he has no
    // enemy to light.
    CHLOVehicle* OperatedSearchlight() const;
    void StartSearchlightPatrol();
    void SearchlightCursorStep();

    // Resets.
    void Reset();
    void ResetState();
    void ResetAI();
    void ResetAIState();

    // Actions and state rules.
    void SetAction(int32_t newAction);
    int32_t IsRuleAllowed(int32_t rule) const;
    int32_t ApplyUpperBodyRule(int32_t rule);
    void SetUpperBodyState(int32_t state);
    void StartActionAnimation(int32_t actionId, int32_t force);
    void SetPendingAction(const CAnim* animation, int32_t playMode);
    int32_t IsRunningAction() const;
    int32_t IsStationaryAction() const;
    int32_t IsInAction62() const { return action == 62; }
    int32_t IsUpperBodyUnlocked() const;
    int32_t IsNotThrowing() const;
    int32_t CanTurnLeft() const;
    int32_t CanTurnRight() const;
    int32_t GetActionRagDollFlag() const;
    int32_t HasDeathPoseEnded();
    void ComputeMaxSpeed();
    // The wanted direction and speed of his action, from his facing angles.
    void GetActionMotion(const FVEC3& facing, FVEC3& direction, float& speed) const;
    void SetAnimSpeedFactor(float factor);
    void UpdatePlayerMovementRules();
    void PlayFlinch();

    // Rule evaluation.
    void EvaluateMovementRules(FVEC3& position, const FVEC3& rotation);
    void EvaluateUpperBodyRules();

    // Animation selection and body.
    const CAnim* SelectAnimation(int32_t animValue, int32_t animKind);
    void StartUpperBodyAnimation();
    int32_t IsLayerFinished(int32_t layer);
    void SetUpHeadControllers();
    void UpdateExertion(int32_t moving);
    void OnLanded(float strength);
    void UpdateCollisionShape();
    void SetModelScale(float height, float width, int32_t keep);
    CAnimInstance* GetAnimInstance() const;

    // Movement.
    void UpdateMovement();
    // His mover has come to rest (no step under way).
    int32_t IsMoverResting() const;
    // His zone and region follow the mover's zone; an instance placed before
    // the level's zones were made joins its zone's movables.
    void KeepZoneLinks(CEnvInstance* moverZone);
    // The strength of his last landing (the fall height), 0 before any.
    float lastLandingStrength;
    int32_t RuleEntry26Holds();

    // ---- Movement: routes, leaders, keeping apart, step-up and ladders ----
    void FollowRouteStep() override;
    void FollowLeaderStep() override;
    void PlaceFollowers() override;
    int32_t JumpOffLadder() override;
    // The push of the soldiers near him on his mover, and the distance he
    // is pushed back against his route.
    void RepulsionStep();
    // A blocked upright soldier is pushed up a step his hips met.
    void StepUp(const FVEC3& direction);
    // The hold-and-face reaction of a soldier pushed back off his route.
    void StallReaction(int32_t stepResult);
    // The nearest ladder end he may climb: 1 with its ladder and end.
    int32_t FindUsableLadder(int32_t* ladderOut, int32_t* endOut, int32_t ignoreLimits);
    int32_t ClimbLadder(int32_t ladderIndex, int32_t end);
    // Keeps his height between his ladder's ends and leaves it at an end.
    void LadderClimbStep(FVEC3& position);
    void LeaveLadder();
    // The push of his last repulsion step (length of the summed push).
    float pushLength;
    // The probes of a soldier under a player's control (the others' read
    // nothing), and the push back from a wall that a lying probe asked for.
    void UpdateProbes();
    void RunProbe(GruntProbe& probe, const FVEC3& start, const FVEC3& end, float radius);
    void ApplyProbePush(const FVEC3& rotation, FVEC3& direction, float& speed) const;

    // ---- The movement step's cases (GruntMovementSteps.cpp) ----
    // In the defuse action (113) the level script is asked whether the
    // defusing is done; then rule 94 ends it, and when he is still in the
    // action the script hears of the end and the item in hand shows again.
    void DefuseEndStep();
    // The door kick (action 135): past frame 7.5 of his action's animation
    // the door he uses opens in 500 ms with its kick sound.
    void DoorKickStep();
    // A soldier the AI moves: layer 0 holds the length of its animation.
    void CopyLayerLength();
    // The placements without the mover: riding (not leaving), with his zone
    // and region those of the vehicle; in a rag doll, at the doll's place;
    // in the knife actions 48 and 49, where he stands. position holds where
    // he now stands; 1 when one of these cases applied.
    int32_t PlaceWithoutMover(FVEC3& position);
    // The mover step (wanted motion, door on the route, shape, ground,
    // collision class, strafe, repulsion, the step, step-up, platform, the
    // mover's heights and zone); the step's result, -1 when it did not step.
    int32_t MoverStep(const FVEC3& position, const FVEC3& startRotation, const FVEC3& rotation, FVEC3& moved);
    // A soldier the AI moves along a route: a closed door between two door
    // markers opens when he reaches the first of them.
    void DoorOnRouteStep();
    // After the mover: the slow ground under him, his exertion and the
    // distance walked from the point given to the game's statistics.
    void AfterMoverStep(const FVEC3& from, int32_t stepped);
    // His player's camera in the head view: the instance's pose is refreshed.
    void RefreshHeadView();
    // The player's squad selection has chosen him: his backing distance
    // clears and, standing still on foot and off a ladder, he takes the area
    // of the ground under him.
    void RefreshGroundZone();
    // While GRUNT3_REREAD_GROUND is set the ground area under him is read
    // again within 100 units; the bit clears once groundZoneDeadline passes.
    void GroundZoneRereadStep(uint32_t now);
    // The route marker he was heading for in the last frame.
    uint16_t lastRouteMarker = 0xFFFF;
    // ---- end of the movement step's cases ----

    // Skills, experience and profiles.
    uint8_t GetSkillLevel(uint32_t bit) const;
    uint8_t GetSkillLevelByIndex(int32_t index) const;
    void SetSkillLevelByIndex(int32_t index, uint8_t level);
    int32_t RaiseSkill(uint32_t bit);
    void GrantAward(uint32_t bits, int32_t raise);
    int32_t GetExpLevel() const;
    void SetExpLevel(int32_t level);
    int32_t AddExperiencePoints(int32_t points);
    void ApplyExperience(int32_t cap);
    void SnapshotExperience();
    void AwardKillExperience(CHLO* victim);
    uint16_t GetClassIconID() const;
    void AssignFriendlySlot() { squadSlot = 0; }
    // His squad key: -1 for another side, his squad slot in the two-player
    // mode, else his side.
    int32_t GetFriendlySlot();
    // In the two-player mode a MISSILE EXPERT or an EMIR joins squad slot 1
    // while a soldier of that slot lives (AI pre-step).
    void UpdateSquadSlot();
    int32_t MustWalk();
    void SetProfile(const CharSkinStats* newProfile);

    // Aiming, looking, player turning and firing, and the state queries
    // (GruntAiming); the checked stance changes (GruntStance).
    int32_t QueryState(int32_t code) override;
    void GetViewAngles(FVEC3* out) override;
    void TurnAimAndHead();
    void ClearAimAngles();
    void SetLookPoint(const FVEC3& angles);
    void AddRecoil(float amount, float direction);
    void UpdateAimError();
    int32_t IsAimSteady();
    int32_t IsAimTurnLarge(float* out) const;
    int32_t IsTargetInArc();
    // Whether the weapon in hand can hurt the engaged enemy.
    int32_t CanHitTarget();
    // Each frame: keeps GRUNT3_CAN_HIT_TARGET and GRUNT3_TARGET_IN_ARC; a
    // gunner's gun locks on (targetLockTime) when his enemy comes into its arc.
    void UpdateTargetFlags();
    int32_t MayAim();
    // He takes targets by himself in the AI handler's threat update: not
    // riding without an item, not while told not to acquire or to ignore
    // targets or while the AI is off, no civilian but a goat herder; a
    // player's soldier not while the player turns or aims by hand.
    int32_t CanAutoTarget();
    float GetStanceFactor() const;
    float GetPlayerTurnStep();
    void ApplyPlayerTurn(FVEC3& rotation);
    int32_t PlayerWantsToFire();
    int32_t WantsToFire();
    void PlayerTriggerStep();
    // The weapon in hand takes its trigger step each frame: a pressed trigger
    // fires as its fire mode allows while he wants to fire.
    void TriggerAndReloadStep();
    // ---- Weapon use by the AI (GruntWeaponUse.cpp) ----
    // His aim turns to the enemy he engages.
    void FaceEnemy();
    // His aim lies on the engaged enemy.
    int32_t IsAimedAtEnemy();
    // The weapon in his hand can be brought to a new aim: his upper body is
    // free to aim it.
    int32_t CanTakeAim();
    // His body's base facing turns toward the enemy he is aware of, or else
    // toward a hostile target: his aim alone turns only so far from his body.
    // 1 when he aimed at something.
    int32_t TurnToAimPoint();
    // Each frame before the trigger step: whether a soldier the AI controls
    // holds the trigger of the weapon in hand.
    void UpdateFiring(CHLOWeapon* weapon);
    // ---- end of weapon use by the AI ----
    int32_t IsUsingBinoculars() const;
    int32_t IsUsingLaserDesignator() const;
    int32_t IsIncapacitated() const;
    int32_t TrySetStance(int32_t newStance, int32_t test);
    void ToggleCrouch();
    int32_t HasHeadroom();
    uint32_t stanceChangeTime = 0; // when his stance last changed

    // The soldier's stat record (its Units.txt row), null for none.
    const HumanStats* GetHumanStats() const;

    // ---- Rules, body and profile (GruntRules.cpp, GruntBody.cpp, GruntProfile.cpp) ----
    // The rule conditions' timers.
    void ScheduleDyingCall();
    int32_t IsVehicleIdleDue();
    int32_t IsIdleFidgetDue();
    // A due idle fidget, chosen among those that suit his weapon set.
    void PlayIdleFidget();
    // The conditions of the automatic movement and upper-body rules; the
    // first may move the position (the ladder top) and return 1 to end the
    // frame's scan.
    int32_t MovementRuleHolds(int32_t rule);
    int32_t UpperBodyRuleHolds(int32_t rule, const GruntUpperBodyWishes& wishes);
    int32_t ApplyAnimationEndRule(FVEC3& position, const FVEC3& rotation);
    void ApplyUpperBodyRuleWithEffect(int32_t rule);
    // The item in hand as a weapon, null when it is none.
    CHLOWeapon* GetHeldWeapon() const;
    // ---- The reload read-out (GruntReloadProgress) ----
    // 1 while his upper body changes a magazine; how far that has come, 0..1.
    int32_t IsReloading() const;
    float GetReloadProgress();
    // A reload asked for from outside his rules (a level script): refused
    // while his player's weapon menu is open, or when his upper body takes
    // neither reload rule (9, then 75); 1 when it began.
    int32_t StartReload();
    // The reload his rules ask for next: begun when the weapon in hand has
    // spent rounds and rounds to load (1 when it began).
    int32_t TryReload();
    // The reload a player may ask for now: the weapon in hand has spent
    // rounds and rounds to load, and his movement rules let him (the reload
    // rule of the movement table, 9, is open in his action).
    int32_t CanReloadNow() const;
    // The shotgun cocked once no further round goes in: the cocking rule and
    // its sound.
    void CockShotgun();
    // His reload remark, unless he is muted, holds nothing, or loads a
    // shotgun round by round or an anti-tank weapon.
    void SayReloading();
    // A RADIO in the hand of a MISSILE EXPERT reads radiation.
    int32_t HasGeigerCounter() const;
    // The start of a reload heard and timed: the bar's start, the weapon's
    // reload sound and noise, his remark.
    void AnnounceReload(CHLOWeapon* weapon);
    // An armed C4 CHARGE or CLAYMORE trigger in hand, not yet thrown.
    int32_t HoldsArmedChargeTrigger() const;
    void SetWeaponAnimSet(CHLOItem* item);
    void PlayFaceAnimation(const CTmKeyAnim* list);
    void HideHeldItemModel();
    void ShowHeldItemModel();
    // The head and torso tracks take the look and aim angles; the face
    // controller steps with the game clock.
    void UpdateHeadControllers();
    uint32_t GetSkillForItem(const CHLOItem* item) const;
    void CreditSilentKill(CHLO* victim, const WeaponStats* weapon, int32_t silent);
    int32_t GetRankAboveClassDefault();
    uint32_t GetExtraSkills();
    int32_t ExpLevelDiffersFromClassDefault();
    int32_t SkillDiffersFromClassDefault(int32_t index);
    const char* GetDisplayName() const;
    const char* GetFirstName() const;
    void AttachFaceItem(CHLOItem* item);
    void CheckNightVisionGoggles();
    void AttachKitModels(int32_t soldierClass, int32_t kitSide);
    // The head and face controller's channel block.
    JointOverrideList faceChannels;
    // ---- end of rules, body and profile ----
    // ---- Body steps: fire, breath, footsteps and blood (GruntBodySteps.cpp) ----
    // The coloured vertices his skin keeps for blood marks.
    static constexpr int32_t GRUNT_BLOOD_MARK_ENTRIES = 200;
    // The animation layer's messages: code 1 a foot touched the ground, 2
    // and 3 clear and set GRUNT3_EXHALE.
    void HandleMessage(const int32_t* message) override;
    // Fire on his body: towards the level over the seconds (0: at once).
    void SetBurning(float level, float seconds);
    void BurnStep();
    void SetLensFlare(float seconds);
    void BreathStep();
    void PlayFootstep(const AnimEvent* message);
    void LeaveFootprint(const AnimEvent* message);
    // The speed at which his run makes itself heard.
    float GetRunSpeedThreshold() const;
    void AddRandomBloodMark();
    void AddBloodMarkAt(const CollisionResult* hit);
    // His instance was drawn in one of the last frames (one per player view).
    int32_t WasDrawnRecently() const;
    // ---- end of body steps ----
    // ---- The glow at his head (GruntLensFlare.cpp) ----
    // While the glow lasts or still shines, the update steps the current
    // view's lens flare at his head and keeps the brightness it answers.
    void LensFlareStep();
    // ---- end of the glow at his head ----
    // ---- Squad orders, interaction finders and poses (GruntSquadOrders, GruntInteractions) ----
    // The squad orders of the leader (this soldier) go through
    // g_GruntSquadOrders.
    void OrderHoldPosition(CHLOGrunt* member, int32_t acknowledge);
    int32_t OrderFollow(CHLOGrunt* member, int32_t acknowledge);
    void OrderSquadHold();
    void OrderSquadFollow();
    void OrderToggleLock(CHLOGrunt* member);
    void ToggleSquadLock(int32_t flag);
    // Clears the pending squad line (the quiet variant stays chosen while he
    // is on foot out of contact) and its time.
    void ResetSquadLine();
    // The leader's pending squad line, once its time has come and his voice
    // is free; dropped when his voice keeps playing 3000 ms past its time.
    void SpeakSquadOrder();
    // His line, then the other soldier's answer, queued as one sequence; a
    // soldier whose voice still plays is left out.
    void SpeakExchange(int32_t line, int32_t quietLine, CHLOGrunt* other, int32_t otherLine,
                       int32_t otherQuietLine);
    // Whether he may gesture to the member (null: to any soldier of his side
    // near him): standing still, not lying, the member in his zone within 2000.
    int32_t CanGestureTo(CHLOGrunt* member);
    // The switch in reach that he may work (in front of him, off, rule 41
    // allowed); null for none.
    CSwitch* FindUsableSwitch();
    // The first unlocked door whose use point lies within 150 units and in
    // front of him; null for none.
    CHLODoor* FindUsePoint();
    // The first shut, locked door whose use point lies within 200 of his
    // hand and inside his view (the AI step's door check).
    CHLODoor* FindLockedDoorAhead();
    // A comrade in front of him with a MEDI KIT in his hand; null for none.
    CHLOGrunt* FindHealTarget();
    // The MEDI KIT in his hand whose trigger is pressed treats the comrade
    // his player sights near him in the first-person view, else himself.
    void MediKitStep();
    // The soldier his player's sight line rests on (first-person view only).
    CHLOGrunt* GetSightedSoldier(int32_t allowAllied);
    // The comrade nearest his view line within range, 60 degrees wide.
    CHLOGrunt* FindSoldierInFront(float range, int32_t allowAllied);
    // He stands distance units back from the point, facing along angles.
    void PlaceAtPose(const FVEC3& point, const FVEC3& angles, float distance, int32_t onGround,
                     int32_t keepHeight);
    // The state rule applied, he takes the pose 100 units back; 0 refused.
    int32_t StartAtPose(const FVEC3& point, const FVEC3& angles, int32_t rule);
    // The level script lets him defuse and rule 93 is allowed.
    int32_t CanDefuse();
    void StartDefusing();
    void StopDefusing(int32_t applyRule);
    // An armed charge trigger in hand, and letting it go.
    int32_t IsHoldingArmedCharge() const { return HoldsArmedChargeTrigger(); }
    void ReleaseChargeTrigger();
    // He dies at once (the damage is the largest finite float); the result
    // of TryGib.
    int32_t KillOutright();
    // How much he matters to the player: health, nearness, being on screen,
    // engaging the player's side, being tracked by it, riding a vehicle.
    float ThreatScore();
    // ---- end of squad orders, interaction finders and poses ----
    // ---- Give-and-take partners and dropped explosives (GruntTransferFinders) ----
    // The dead comrade in front of him (or in his sight) whose items he may
    // take, null for none.
    CHLOGrunt* FindDeadSquadMate();
    // The living comrade in front of him (or in his sight) he may hand items
    // to, null for none.
    CHLOGrunt* FindTransferPartner();
    // Of the dropped explosives he tracks, the nearest lying in his zone
    // within 150 units; null for none.
    CHLOWeapon* FindNearbyDroppedWeapon();
    int32_t HoldsBombDefusingKit() const;
    // He holds a live explosive grenade with its trigger held.
    int32_t IsCookingGrenade();
    int32_t IsArmingDelayedAntiTank() const;
    // Kind 19 starts the wait on a placed charge (or the work on a dropped
    // explosive): flag, item and time kept, rule 43; kind 20 ends it, rule 45.
    void ChargeWait(CHLOItem* item, int32_t kind);
    // The dropped explosives he keeps track of.
    CHLOWeapon* droppedWeapons[4] = {};
    // ---- end of give-and-take partners and dropped explosives ----
    // ---- Inventory ----
    CHLOItem* CreateInventoryHLO(const void* stat);
    // The slots, the default item and the items of his stat record and
    // placement, the item in hand and the carried ammunition absorbed.
    void CreateStartInventory(const HLOPlacement& placement);
    void AbsorbCarriedAmmo();
    CHLOItem* AddInventoryItem(CHLOItem* item, int32_t creating, int32_t noEquip);
    void EquipItem(CHLOItem* item, int32_t spare = 0);
    void RestorePreviousItem();
    void RemoveInventoryItem(CHLOItem* item, int32_t putInWorld, int32_t noEquip);
    void EmptyInventory(int32_t removeFist);
    int32_t PickUpWithMessage(CHLOItem* item);
    int32_t CanPickUp(CHLOItem* item);
    CHLOItem* FindNearestPickup();
    int32_t DropItem(CHLOItem* item, int32_t placed);
    CHLOItem* FindMediKit();
    CHLOItem* FindAmmoForWeapon(CHLOItem* item, int32_t wantEmpty);
    CHLOItem* FindWeaponForAmmo(CHLOItem* ammo);
    CHLOItem* FindAmmoPackFor(CHLOItem* weapon);
    CHLOItem* FindSameWeapon(CHLOItem* item);
    int32_t HasItemWithID(HLOID itemId);
    CHLOItem* FindItemByID(HLOID itemId);
    int32_t HasUsableItem(int32_t excludeSpecial);
    int32_t CanSwitchItem();
    int32_t CarriedCount() const;

    // ---- Speech ----
    void Speak(int32_t line, int32_t quietLine, int32_t notUnderControl, int32_t keyed, int32_t positional,
               int32_t forceQuiet, CSoundBank* bank);
    // The speech call a level script's answer fills: its first word takes
    // the bank's place (0 his own; a 32-bit word names no bank this engine
    // can trust, so any other value speaks from his own bank and is
    // reported), its second word has no place in the speech.
    void Speak(int32_t line, int32_t quietLine, int32_t notUnderControl, int32_t keyed, int32_t positional,
               int32_t forceQuiet, int32_t bankWord, int32_t spareWord);
    void SayHit();
    // His update and AI slice rest: he stands still, told to stay.
    int32_t IsUpdateSuspended();
    // ---- The AI slice's own steps (GruntAISteps.cpp, GruntHearing.cpp) ----
    // Before the behaviour step: a pending contact hit lands, an old
    // stimulus is dropped, dead targets are let go.
    void AIPreStep();
    // After the threat update: what he hears, the weapon choice.
    void AIStep();
    // His aim spread (sightFactor) by stance, the weapon in hand and whether
    // he moved: it scales his shots' cone, his throws and his scope's sway.
    void UpdateAimSpread();
    void HearWorldEvents();
    void ExpireStimulus();
    // A gunner of another side leaves his fixed gun when an enemy who
    // tracks him stands within 300 behind it, and hunts that enemy (1 when
    // he left); any gunner leaves a gun that is empty (not a searchlight).
    int32_t LeaveGunWhenFlanked();
    void LeaveEmptyGun();
    // Every frame while alive: a round passing near his head alerts him and
    // turns him on its shooter.
    void ReactToHazard();
    // Whether this enemy soldier may sleep (stayRequested): at rest, and
    // never seen, or his body lies still, or he is far beyond the fog from
    // every player's soldier and eye.
    int32_t UpdateStayRequest();
    // A soldier of his side or of a side at peace with it, but himself,
    // stands within the weapon's blast radius of the target; never for an
    // enemy of side 0 with a rocket.
    int32_t FriendNearTarget(const WeaponStats* weaponStat, CHLO* target);
    // The world event of the ring's slot index.
    int32_t AcceptsStimulus(int32_t index) override;
    void OnEvent(int32_t index) override;
    // ---- end of the AI slice's own steps ----
    // ---- Alerts (UnitAlerts.cpp) ----
    // A shout due a second from now at the point.
    void PrepareShout(const FVEC3& point);
    void CancelShout();
    // His cry and a noise of radius 3000 at his position, which the units
    // around hear; the music rises.
    void Shout();
    // Every frame: healing, a shout that has come due, the alertness decay.
    void CombatStep();
    // The pending heal flows into his health at 0.0075 a millisecond, never
    // more than is pending.
    void UpdateHealing();
    // Tracking a threat he is wary at once and alarmed seven seconds after;
    // with none for five minutes his alertness falls a step toward its base.
    void DecayAlertness();
    // Below three tenths of his health with what is pending, his last wound
    // five seconds old; never on the hardest difficulty.
    int32_t IsBadlyWounded();
    int32_t shoutPending = 0;
    uint32_t shoutDueTime = 0;
    FVEC3 shoutPoint{};
    // When the pending heal last flowed into his health.
    uint32_t healStepTime = 0;
    // ---- end of alerts ----
    void SayUnderFire();
    void SayWarning();
    void SayDeathCry();
    void SayFireCry();
    void CallManDown();
    void IdleChatter();
    void CheckFriendlyFireRemark();
    void SayRouteAnswer(int32_t found);
    void UpdateSpeechState();
    void StopSpeech();
    // ---- end of inventory and speech ----
    // ---- Combat links (GruntCombat.cpp) ----
    // A connector point (0 the muzzle) of the model of an item he carries, at
    // the connector its stat names, in the world; the connector's matrix, or
    // null (out untouched) when the connector is missing, empty or inactive,
    // or the model lacks that point.
    const _MATRIX* GetWeaponConnectorPoint(int32_t index, CHLOItem* item, FVEC3* out);
    // The item's model hung at the connector its stat names.
    void HangItemModel(CHLOItem* item);
    // A dead soldier of another side with the drop flag tosses every item
    // but the FIST into the world, each as the level script allows.
    void DropInventoryAtDeath();
    // The speech of a round's hit: the death cry when it killed him, the hit
    // remark when he lives on.
    void SayRoundHit(int32_t wasAlive);
    // ---- end of combat links ----
    // ---- His shots (GruntShotAim.cpp, SoldierAIStub.cpp) ----
    // What his fire cone widens by when he shoots at the soldier he engages:
    // the less of him he sees, the more (twice for another side than the
    // player's), shared between the local players.
    float GetTargetAimError();
    // The soldier AI keeps where his last shot went (its origin and a point
    // along it), for friends who step out of his line of fire.
    void RecordShotLine(const FVEC3& origin, const FVEC3& end);
    // ---- end of his shots ----
    // ---- Stance change with a hold (GruntStanceDelay.cpp) ----
    // The AI's and scripts' stance change: rising from crawl or kneel needs
    // headroom (own side, with test 1); the change draws a hold of 0.2 to
    // 0.8 s. 1 when the stance is now set.
    int32_t SetStanceWithDelay(int32_t newStance, int32_t test);
    // His hold before he answers a stance change: drawn at his own changes;
    // a soldier who has not changed yet draws his first one here.
    uint32_t StanceHold();
    // ---- end of stance change with a hold ----
    // ---- The AI's stance choice (GruntModes.cpp) ----
    // His AI pre-step's stance choice, while his mode control bit is set and
    // no player controls him: the follower rule for the player's side, the
    // behaviour rule for the others.
    void UpdateMode();
    void FollowerMode();
    void BehaviourMode();
    // The stance a fighting soldier takes away from his enemy.
    int32_t CombatStance() const;
    // Within 350 of where his route ends.
    bool IsNearRouteEnd() const;
    // ---- end of the AI's stance choice ----
    // ---- Cover at a vehicle (GruntVehicleCover.cpp) ----
    // Every 2 to 3 s, a soldier of another side than the player's who
    // engages a soldier on foot takes a cover record at a corner of a
    // standing vehicle nearer than that enemy; the record, or null.
    CCoverPoint* SeekVehicleCover();
    // The first standing wheeled, tracked or half-tracked vehicle in front of
    // him, within 1500 and nearer than the squared distance given.
    CHLOVehicle* FindCoverVehicle(float limitSq);
    // The record of the vehicle's corner nearer to him of the two that flank
    // the faces the enemy sees, filled to face along the vehicle's side
    // toward the enemy; null when that side looks more than 30 degrees away
    // from the enemy or he stands within the footprint.
    CCoverPoint* PickVehicleCoverPoint(CHLOVehicle* coverVehicle, const FVEC3& enemy);
    uint32_t nextVehicleCoverTime = 0;
    // ---- end of cover at a vehicle ----
    // ---- Guard areas, profile textures and the leader's vehicle (GruntGuard.cpp,
    // GruntProfileTextures.cpp, GruntLeaderVehicle.cpp) ----
    // A guard the area bookkeeping brings into play: an inactive soldier goes
    // back to his start and is activated; a pending removal is called off.
    void Spawn();
    // The area bookkeeping takes him away: he is removed by his removal step.
    void MarkForRemoval();
    void CancelRemoval();
    // The removal step of his AI pre-step: nothing unless flagged; the first
    // step stops his hunting; he is deactivated once 6000 ms have passed
    // since he was last drawn or since he was flagged.
    void RemovalStep();
    // His profile's portrait and the face his model wears (SetProfile).
    void LoadProfileTextures();
    // The follower's share of his leader's vehicle: he boards the vehicle his
    // leader rides, or leaves his own; 1 when the follow step ends here.
    int32_t LeaderVehicleStep();
    // Boards the vehicle his leader rides (not a fixed mount) when he is in
    // its boarding range and it has a seat for him; 1 when he rides it.
    int32_t BoardLeadersVehicle();
    // He holds and faces his engaged enemy instead of following: near his
    // leader, armed, settled in his behaviour, his leader on foot.
    int32_t FacesTargetInsteadOfFollowing();
    // ---- end of guard areas, profile textures and the leader's vehicle ----
    // ---- The ground under his body and the platform (GruntGround.cpp); his
    // noises (UnitNoise.cpp) ----
    // The movement step's ground handling by his action's posture: a living
    // kneeling or upright soldier whose ground probe found a polygon near his
    // head is laid on it by the platform instance; a lying or dead soldier
    // takes the lying-body ground step. 1 when he hangs under the platform
    // instance for this step.
    int32_t GroundStep(const FVEC3& position, const FVEC3& startRotation, const FVEC3& rotation);
    // Lays a lying or dead body on the ground under three points of it: sets
    // groundSlope and groundSlopeSide, asks a lying soldier on a slope of
    // more than 35 degrees to kneel, and places the platform instance at the
    // body's centre. 1 when all three points of a lying body found ground.
    int32_t LyingGroundStep();
    // After the mover step: off the platform instance; when the step took
    // him into no other zone than the one it began in, the floor under his
    // feet is looked for from 10 units above them (his position lifted onto
    // it, the floor in the mover's floor list, the zone the floor's).
    void LeavePlatform(CEnvInstance* zoneBeforeStep, FVEC3& position);
    // A noise at his position heard within the radius for the time
    // (CHLOUnit::BroadcastNoise, kind 0, priority 0, himself the source).
    void MakeNoise(uint32_t ms, float radius);
    // The sounds playing under his voice's key and his held item's key move
    // with him (the end of the movement step).
    void MoveSoundKeys();
    // ---- end of the ground under his body, the platform and his noises ----
    // ---- Cover points at death (GruntCover.cpp) ----
    // Lets go of the covers he chose, heads for and holds, and (unless he is
    // of another side than the local one) of his cover record indices.
    void ReleaseCoverPoints();
    // At his death the cover he holds counts a use; then ReleaseCoverPoints.
    void ReleaseCoverAtDeath();
    // ---- end of cover points at death ----
    // ---- Cover use and evasion (GruntCover.cpp, GruntEvasion.cpp) ----
    // His cover pointers: coverCandidate the cover he chose last (kept out
    // of his next search), coverTarget the one he heads for, coverPoint the
    // one he occupies; coverTime the end of his wait there; coverValueA and
    // coverValueB his two peek flags (left and right).
    // The best cover his last search found.
    const void* bestCover = nullptr;
    // Clears the peek flags, the wait and his occupied cover (which he
    // leaves) and ends any evasion.
    void ResetCoverWait();
    // A destination close behind him: he backs off along the route.
    int32_t ShouldBackOff(const FVEC3& point);
    // Upper-body states 9, 10, 34 or 35.
    int32_t IsInCoverState();
    // His weapon is raised to fire: the hold and fire states of either of its
    // fire modes (upper-body states 1 to 4).
    int32_t IsWeaponRaised() const { return upperBodyState >= 1 && upperBodyState <= 4 ? 1 : 0; }
    int32_t IsCoverWaitOver();
    // The best free cover against his engaged enemy (else his target), the
    // cover he chose last left out; null without either.
    CCoverPoint* FindHuntCover();
    void TakeCoverFromThreat();
    // He heads for the cover (and it counts as chosen last), occupying it;
    // the covers he headed for or chose before are let go.
    void HeadForCover(CCoverPoint* cover);
    // The cover he headed for becomes the one he occupies, his wait there
    // is drawn from its bytes, and he steps onto it.
    void MoveToNextCover();
    void ReleaseCovers();
    void LeaveCover();
    void ClearCoverState();
    void UpdateCover();
    // His cover search in his AI slice: the upkeep, and a hunting soldier
    // without a cover takes the best one against his enemy.
    void UpdateCoverSearch();
    // Hiding and peeking at his cover: the stance code 0 (crawl), 1 (kneel)
    // or 2 (stand) of the posture it calls for.
    int32_t CoverStep();
    // A step onto the cover he occupies when he stands more than 15 away.
    int32_t ArriveAtCover();
    // At his death: up to four cover points round his body (routable ground
    // only). They go with the body: the corpse that takes it over is passed
    // them (PassBodyCover) and frees them when it goes; a body that no corpse
    // takes frees them when the soldier is put away (ReleaseBodyCover).
    void LeaveBodyCover();
    void ReleaseBodyCover();
    void PassBodyCover(uint16_t (&to)[BODY_COVER_RECORDS]);
    // The cover search, the evasion check and the posture of his cover, run
    // with his AI.
    void CoverAndEvasionStep();
    // Evade states 0 to 5 and their end; no new evasion before the block.
    int16_t evadeState = 0;
    int16_t peekSide = 0;
    uint32_t evadeUntil = 0;
    uint32_t evasionBlock = 0;
    // The evasive move: its EVASIVE_* bits, its stored point, the yaw at the
    // last check and whether a side-step of his runs for it.
    uint32_t evasiveFlags = 0;
    FVEC3 evasiveTarget{0.0f, 0.0f, 0.0f};
    int32_t evasiveTargetSet = 0;
    float evasionYaw = 0.0f;
    uint8_t sideStepActive = 0;
    void SetEvadeState(int32_t state);
    int32_t IsEvading();
    void EndEvade();
    // A side-step 170 to either side (point null) or toward the point, where
    // the ground, the other soldiers and the world leave room: 1 when a side
    // (or the point) is clear.
    int32_t StartEvasiveMove(uint32_t bits, const FVEC3* point);
    int32_t IsEvasiveMoveClear(uint32_t bits, const FVEC3& candidate, const FVEC3& from);
    // A local player's soldier aims at him, his weapon raised (not a sniper
    // rifle); unless playersOnly, also a soldier of another side firing at him.
    int32_t IsAimedAtByPlayer(int32_t playersOnly);
    // Which side enemy shots pass him: EVASIVE_LEFT or EVASIVE_RIGHT, 0 for
    // none or both.
    int32_t GetThreatSide();
    int32_t IsThreatened();
    // The evasion check of his AI slice and the choice it makes.
    void UpdateEvasion();
    void ChooseEvasion();
    // The movement step's side-step of an evasive move.
    void DriveSideStep();
    void UpdateEvasiveMove();
    void StopEvasiveMove();
    float GetEvasionSpeed();
    // A side-step of his runs (coverMode not 2).
    int32_t IsSideStepRunning() const { return coverMode != 2 ? 1 : 0; }
    // Not crawling, an action with an animation, and either a route step
    // (0x08 kept, no back-off) or an action that allows side-steps.
    int32_t CanSideStep();
    // The shot record (his last shot's line) and the friends' line of fire.
    int32_t shotRecorded = 0;
    FVEC3 shotOrigin{0.0f, 0.0f, 0.0f};
    FVEC3 shotEnd{0.0f, 0.0f, 0.0f};
    int32_t inLineOfFire = 0;
    void CheckFriendlyLineOfFire();
    // The movement step's call: DriveSideStep, then CheckFriendlyLineOfFire.
    void UpdateEvasionAndLineOfFire();
    // ---- end of cover use and evasion ----
    // ---- Flight and finders (GruntFlight.cpp) ----
    // The flee point 800 from his danger point in the open direction that
    // leads farthest away from it (1); none open: 0, and out is the point
    // 600 on from him straight away from the danger.
    int32_t FindFleePointFromDanger(FVEC3* out);
    // A one-leg route straight to the point (backing off toward a point
    // behind him, side-stepping toward one beside him).
    void MoveDirectlyTo(const FVEC3& point);
    // A flee request taken: 1 when it (or his flight) handled him.
    int32_t CheckFleeRequest();
    // An enemy hunting a foe nearer than 500 backs off to 750 from him.
    void KeepDistance();
    // The flight step of his behaviour: a flee request, else keeping his distance.
    void FlightStep();
    CHLOGrunt* FindRandomComrade(int32_t sameZone);
    // As PlaceAtPose at his own height, then onto ground found within 20.
    void PlaceAtPoseOnGround(const FVEC3& point, const FVEC3& angles, float distance);
    // The defuse progress the level script reports (0 without one).
    float GetDefuseProgress();
    // ---- end of flight and finders ----
    // ---- The player's side-step (GruntSideStep.cpp) ----
    // His player's strafe keys on the play screen: coverMode 0 (left) or 1
    // (right) and a sideways speed along his yaw + 90 degrees added to his
    // mover's wanted motion; 2 and no speed without one key alone, while he
    // moves or turns by his player's input, in an action without animation
    // or off the play screen. A new side moves nothing in its first frame.
    void PlayerStrafeStep();
    float sideStepSpeed = 0.0f;
    FVEC3 sideStepDirection{0.0f, 0.0f, 0.0f};
    // No side-step: coverMode 2, no speed, no direction.
    void StopSideStep();
    // The side-step's speed along its direction added to the motion his
    // mover is asked for.
    void AddSideStepMotion();
    // ---- end of the player's side-step ----
    // ---- A medical kit's heal (GruntMediKit.cpp) ----
    // A kit used on him by the user: he gets up from a rag doll, is revived
    // when his health is gone (UNIT_REVIVED, revive time, his cover points
    // released), his heal time is stamped, the amount restores his health,
    // and a user other than himself stamps his healed-by-another time.
    void TakeMediKitHeal(float amount, CHLO* user);
    // ---- end of a medical kit's heal ----
    // ---- Damage, death and rag doll (GruntDamage) ----
    // Blasts and other area damage (slot 5), every amount that reaches his
    // health (slot 19) and heals (slot 18).
    void TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                    int32_t incendiary) override;
    void ApplyHit(float amount, CHLO* attacker) override;
    void Heal(float amount) override;
    // A one-off horizontal displacement of his next mover step (a knock).
    void Push(const FVEC3& push);
    // 1 when the damage killed him (his body bursts unless he is of the own side).
    int32_t TryGib(float damage, int32_t gibValue, CHLO* attacker, int32_t force);
    void OnDeath(CHLO* attacker);
    void BeginRagDoll();
    void EndRagDoll(int32_t restart);
    // His rag doll is taken for another: his body comes back at once.
    void DropRagDoll();
    void FallImpact(float strength);
    int32_t IsReallyDead();
    void SetReallyDead();
    int32_t IsDeadLongEnough();
    int32_t DiedRecently() const;
    int32_t IsRagDollDone() const;
    void StopTalkingIfStartled();
    void HeavyFireReaction();
    void LightFireReaction();
    // Set ablaze by a flare round, for five seconds.
    void CatchFire();
    void ShowDamageFlash(float amount, CHLO* attacker);
    // Asked to flee from a point (a grenade at rest); a player's soldier or
    // one already legging it ignores it.
    void RequestFlee(const FVEC3& point);
    // The joint of his skeleton (0 to 21) nearest the point.
    int32_t NearestJointToPoint(const FVEC3& point, int32_t useJointPoints);
    // The hand-over of a dead soldier's body: a dead enemy becomes a corpse,
    // anyone else gets up from his rag doll.
    void DeathHandOver();
    // ---- Death beside vehicles and civilians (GruntDeathCases.cpp) ----
    // The propulsion type of the vehicle he rides; -1 on foot or when the
    // vehicle has no record.
    int32_t RiddenPropulsion();
    // He rides inside a vehicle: any propulsion but Goat, None and
    // Searchlight (a rider of those sits in the open).
    int32_t RidesInside();
    // He rides a fixed mount (propulsion None or Searchlight).
    int32_t RidesFixedMount();
    // The civilian-killed notice when he is an active civilian and the
    // killer a soldier of the local side.
    void NoticeCivilianKilled(CHLO* killer);
    // ---- end of death beside vehicles and civilians ----
    // ---- Giblets (GruntGiblets.cpp) ----
    // His body flies apart: one giblet from each of nine joints, each with a
    // puff of blood; nothing in the language that shows no gore.
    void BurstIntoGiblets(int32_t gibValue);
    // ---- end of giblets ----
    // ---- What harm sets off (GruntDamageReactions.cpp) ----
    // The game-wide AI-disabled word or his own flag keeps him from taking
    // targets.
    int32_t IgnoresTargets() const;
    // An enemy of side 0's foes, still alive after a blast, hunts the unit
    // that set it off when it is a hostile in range and nothing holds him.
    void TurnOnBlastAttacker(CHLO* attacker);
    // Killed while readying a throw (before its release frame), the grenade
    // falls from his hand live and his hand is emptied.
    void DropReadiedGrenade();
    // After healing, alive again: no longer really dead, the blood washed
    // off above half health, and his body blocks line tests again.
    void HealBody();
    // ---- end of what harm sets off ----
    // ---- The sighting remark (GruntSpeech.cpp) ----
    // Seeing an enemy: line 2837 when no soldier made the remark within
    // 3000 ms.
    void SaySighting();
    // ---- end of the sighting remark ----
    // ---- The squad's wedge (GruntFormation.cpp) ----
    // His follower list: the first free entry takes a soldier (1), none when
    // all three are used or the soldier is null (0).
    int32_t AddFollower(CHLOGrunt* soldier);
    int32_t RemoveFollower(CHLOGrunt* soldier);
    int32_t CountFollowers() const;
    // Empties his follower entries; with tell, each follower loses his leader.
    void ClearFollowers(int32_t tell);
    // Where formation slot 0..2 lies about him; 0 for a bad slot or no output.
    int32_t GetFormationSlotPoint(uint32_t slot, FVEC3* out);
    // A follower's new formation point (ignored near where he settled; the
    // leader himself when a wall stands between the leader and the point).
    void SetFormationPoint(const FVEC3& point);
    int32_t FollowersLagging() override;
    int32_t IsNearRouteDestination() override;
    int32_t IsRouteNearLeader() override;
    int32_t IsNearSettledPoint();
    // He comes to rest where he stands: his place and his goal are here.
    void SettleHere();
    // The follower's place, renewed by his AI step from the goal his leader
    // gave him last; valid once settledPointSet.
    FVEC3 settledPoint;
    int32_t settledPointSet;
    // 1 while his formation goal (his follow point) is yet to become his place.
    int32_t goalSet;
    // ---- end of the squad's wedge ----

    // ---- Looking, turning on the spot and the state queries (GruntLook) ----
    // The idle look timers: a yaw offset every 1 to 2.5 s, a face turn every
    // 2 to 4 s; a reaction to fire looks straight again.
    void UpdateLookYawOffset();
    void UpdateIdleFaceAngles();
    void ResetLookYawOffset();
    // A follower's aim strays while he holds a squad order, the less the
    // longer since his last route ended.
    void UpdateAimJitter();
    void LookAround(int32_t leaderMoved) override;
    // The placed look pattern: a fixed yaw, a random sweep or a cycle of four.
    void LookPatternStep();
    // One frame of a turn toward the wanted yaw; 1 on arrival.
    int32_t TurnOnSpotStep(FVEC3& rotation, const FVEC3& wanted);
    void SetFaceObject(CHLO* object) { faceObject = object; }
    void ClearFaceObject() { faceObject = nullptr; }
    void MarkSpoken();
    uint8_t GetSpeakingIndicatorAlpha() const;
    int32_t IsUsingNightVision() const;
    int32_t IsUsingDetonator() const;
    int32_t IsUsingRadio() const;
    int32_t IsBelowFleeThreshold();
    int32_t IsPointBehind(const FVEC3& point);
    int32_t CountVisibleBodyBits() const;
    int32_t SeesAnyBodyBit() const;
    float GetTargetVisibleFraction() const;
    int32_t GetEngageMode() const;

    // ---- Vehicles: boarding, riding, the gunner's aim and the AI's
    // movement states (GruntVehicle, GruntRiding, GruntMoveState) ----
    // Boards at the seat (the script may refuse); 1 when he sits in it.
    int32_t EnterVehicle(CHLOVehicle* ride, int32_t seatRole, int32_t seatIndex, int32_t spare,
                         int32_t doorMode);
    // Leaves the crew (at once or through the leaving animation); 1 when he did.
    int32_t ExitVehicle(int32_t onlyWhenStopped, int32_t spare, int32_t immediate);
    void TakeSeatPose(int32_t seatRole, int32_t seatIndex);
    // The pose of the seat the vehicle holds him in (his embark animation ended).
    void TakeSeatPoseOfVehicle();
    void SitDown(int32_t seatRole, int32_t seatIndex, int32_t posed, int32_t doorMode);
    void BeginLeaving(int32_t crewIndex, int32_t immediate);
    void FinishLeaving();
    int32_t IsVehicleGunner();
    int32_t IsVehicleDriver();
    int32_t RidesClosedVehicle();
    void UpdateRiderVisibility();
    int32_t NeedsEmbarkAtOnce();
    int32_t NeedsDisembarkAtOnce();
    // With a SPANNER in hand: the first damaged vehicle standing still
    // within 300 units in front of him, in his zone; null for none.
    CHLOVehicle* FindVehicleToRepair();
    // The first vehicle in reach he may board, with the seat it offers.
    CHLOVehicle* FindEnterableVehicle(int32_t* seatKind, int32_t* seatIndex);
    // The weapon index of his seat (-1 on foot).
    int32_t GetSeatMount();
    // The item he aims: in hand on foot and in action 64, the seat's weapon
    // at a weapon seat, none in other seats.
    CHLOItem* GetRidingItem();
    // The movement step's aiming and turning: the player's turn or gun, the
    // rider's gun, or the AI's movement state.
    void AimAndTurnStep(const FVEC3& position, FVEC3& rotation);
    void PlayerGunnerStep();
    void ApplyGunnerInput(FVEC3& mountAngles);
    void RidingAimStep(const FVEC3& position, const FVEC3& rotation);
    void TurnMountToward(const FVEC3& rotation, const FVEC3& wanted);
    void MoveStateStep(const FVEC3& position, FVEC3& rotation);
    void DropTargetOutOfView();
    // A comrade's corpse or a comrade who knows of the enemy sends a soldier
    // of another side hunting; 1 when it did.
    int32_t SightReaction();
    // The game-wide AI-disabled word (script functions).
    void SetAIDisabledWord(int32_t word);
    // ---- end of vehicles and movement states ----

    // ---- Riders: seat labels, doors and hatches, the gunner's pose
    // (GruntVehicle, GruntRiderBody) ----
    // The label of a seat of his vehicle (by crew index) in the locale:
    // the driver's, the seat weapon's name or the passengers'; null on
    // foot or when the record has no text.
    const char16_t* GetVehicleSeatLabel(int32_t crewIndex);
    // The AI handler's explosion check reaches him while he rides.
    int32_t NeedsRiderUpdate();
    // The door or hatch of his vehicle he uses at a seat: the one nearest
    // him on a wheeled vehicle, the seat's own on a tracked one; NO_DOOR
    // (0xff) for none.
    uint8_t ChooseVehicleDoor(int32_t seatIndex);
    // The movement step's rider poses: the gunner's body (actions 61, 62
    // and 69) and the door or hatch he climbs through (actions 70, 71).
    void RiderBodyStep();
    void GunnerBodyStep();
    void HatchStep();
    // ---- end of riders ----
    // ---- Body contacts (GruntVehicleContact.cpp) ----
    // His body touched another object's body (other may be null) with the
    // strength of the impact. Only a vehicle's contact hurts him: he is run
    // down (a hit of strength + 1000, left pending for his next AI pre-step)
    // by a fast vehicle, or gibbed when he is an enemy touched by the own
    // side's or a crewed vehicle outside a cut-scene; a crate or any other
    // body falling on him does him no contact damage (and its contact is
    // kept). The answer is the contact's result: 0 drops its contacts.
    int32_t OnVehicleContact(CEnvInstance* self, float strength, CEnvInstance* other);
    // The contact callback his body's instance carries.
    static int32_t VehicleContactCallback(CEnvInstance* self, float strength, CEnvInstance* other);
    // ---- end of body contacts ----
    // ---- The grenade throw (GruntThrow.cpp) ----
    // Each frame of the throw states (7 and 27) while a hand grenade is in
    // his hand: once the throw animation passes its release frame (2.6 in
    // state 27, else 3.5 on the upper-body layer) or ends short of it, or at
    // once when an explosive grenade still held has burned more than 3 s,
    // and when no scenery lies between his chest and his hand, the grenade
    // leaves his hand (CHLOWeapon::ThrowGrenade). He shouts the warning, his side warns
    // his enemy's, upper-body rule 8 follows, the arming latch holds the
    // trigger until the fire key comes up, and a soldier left without
    // grenades takes another item in hand.
    void ThrowStep();
    // ---- Setting charges down (GruntCharges.cpp) ----
    // The placing step of the kneeling and lying placing actions.
    void PlaceChargeStep();
    int32_t IsPlacingAction() const;
    // Placing begins (and is timed) at the first call; the charge in his
    // hand leaves it once he may place it and it lies placed and armed: its
    // sound, his remark, his previous item in hand, the charge registered as
    // his and EVENT_CHARGE_PLACED; then movement rule 44. 1 when placed.
    int32_t PlaceCharge();
    // A C4 CHARGE or CLAYMORE with pieces in hand, on foot off a ladder in a
    // placing action, his hand at the ground (1000 ms after placing began,
    // solid ground within 100 below it) and the level script not refusing.
    int32_t CanPlaceCharge();
    // The charge he set down becomes his placed charge.
    void RegisterCharge(CHLOItem* item);
    // ---- Knife and fist (GruntMelee.cpp) ----
    // The strike state's step: the blow of MeleeStrike.
    void KnifeStep();
    // With a COMBAT KNIFE or the FIST ready in hand: the first living enemy
    // soldier in his zone whose neck (chest when he crawls) lies within 100
    // of the strike point, inside his view cone and in sight is struck. From
    // behind (outside the victim's view cone), when both kill rules may
    // apply, the victim is grabbed; otherwise, once the strike animation
    // passes its hitting frame, the blow's sound plays and the victim takes
    // the hit (damage type 10, 16 for the fist). With no soldier in reach an
    // animal in front of him takes the blow. 1 when something was struck.
    int32_t MeleeStrike();
    // The silent kill: the striker's kill rule, the victim off a fixed mount
    // and turned with the striker, his death rule, blood from his neck and
    // damage of twice his health.
    void GrabVictim(CHLOGrunt* victim);
    // A spray of blood from the joint along the direction (a yaw): three
    // drops for each step of size; none where gore is not shown.
    void SprayBlood(int32_t joint, float direction, int32_t size);
    // The point his blow reaches: ahead of his head along his aim.
    FVEC3 GetStrikePoint();
    int32_t StrikeAnimationHits();
    CHLOGrunt* FindStrikeVictim(const FVEC3& strikePoint);
    // ---- Weapon choice (GruntWeaponChoice.cpp) ----
    // With equip, a usable weapon is taken in hand; 1 when one is (or would
    // be) in hand. A grenade launcher serves only with a round.
    int32_t ChooseWeapon(int32_t equip);
    // The candidate beats the best so far: a better class, or an equal one
    // that is his preferred weapon.
    int32_t PrefersWeapon(CHLOItem* best, CHLOItem* candidate);
    // A grenade from his hand reaches the enemy along a clear arc.
    int32_t CanThrowAt(CHLO* enemy);
    // His AI step keeps a usable weapon in hand, and takes a grenade in hand
    // to throw when the throw is due, the arc is clear and his enemy is worth
    // one (ShouldThrowGrenade).
    void UpdateWeaponChoice();
    // A live enemy within the throw's range standing among other threats he
    // tracks, or a vehicle target, or a weak enemy.
    int32_t ShouldThrowGrenade();
    // Another threat he tracks stands within the radius of his enemy.
    int32_t ThreatsNear(float radius);
    // His enemy is a fixed gun that still stands, or a soldier riding a wheeled
    // vehicle or a fixed gun.
    int32_t IsVehicleTarget();
    // His enemy is not of the own side and has less than half its health.
    int32_t IsWeakEnemy();
    // An explosive hand grenade with a count, in hand or else in his slots
    // (none: null); the second also takes it in hand (1 when it is there).
    CHLOItem* FindGrenade();
    int32_t EquipGrenade();
    // The item that wins a tie of preference.
    CHLOItem* preferredWeapon = nullptr;
    // Fight flags: he is throwing a grenade; he scans his enemy's joints
    // (set while he engages a soldier); the joint scanned last was hidden.
    static constexpr uint32_t FIGHT_THROWING = 0x04;
    static constexpr uint32_t FIGHT_SCAN_JOINTS = 0x08;
    static constexpr uint32_t FIGHT_JOINT_HIDDEN = 0x8000;
    uint32_t fightFlags = 0;
    // ---- Aim joints (GruntWeaponUse.cpp) ----
    // One joint of the soldier he engages tested for sight each AI update;
    // the aim joint moves to one he sees once the re-aim interval of his
    // level has passed.
    void ScanAimJoints();
    // The first seen joint: from 17 up round to 5 for the local side, from 5
    // up to 21 for the others; 1 when one was found.
    int32_t PickFirstVisibleJoint();
    // Joint 17 (18 with a shotgun) while seen, else the next seen one above;
    // a tank's gunner with a rocket aims low instead. 1 when one was found.
    int32_t PickNextAimJoint();
    // No joint seen, aim joint and cursor 17, no scan.
    void ResetAimJoints();
    // A new enemy soldier: his first aim joint (17 for the local side, else
    // 5), taken as seen, and the scan starts there.
    void SelectAimJoint();
    // Bit j set: the enemy's joint j was seen at its last test.
    uint32_t jointMask = 0;
    int32_t scanCursor = 17;
    uint32_t nextAimChange = 0;
    // ---- end of aim joints ----
    // ---- end of weapon choice ----
    // ---- end of the grenade throw ----

    // Fields, in the order the design lists them.
    int32_t startStance;
    uint32_t orderAckTime;
    uint32_t stanceOrderTime;
    CHLOItem* faceItem;
    float pendingHitAmount;
    CHLO* pendingHitSource;
    int32_t action;
    int32_t lastBlendGroup;
    CHLOVehicle* vehicle;
    uint8_t vehicleDoor;
    uint32_t chargeTime;
    CHLOItem* placedCharge;
    // placedCharge is a charge he set down himself (not one he works on).
    int32_t placedChargeOwn = 0;
    // He is setting a charge down, since chargePlaceStart.
    int32_t chargePlacing = 0;
    uint32_t chargePlaceStart = 0;
    int32_t upperBodyState;
    float speedFactor;
    uint32_t actionStartTime;
    int32_t moverStamp;
    float fallSpeed;
    float heightAboveGround;
    CHLOGrunt* leader;
    uint32_t leaderLostTime;
    float stimulusRangeScale;
    float skillScale;
    CHLOItem* heldItem;
    CHLOItem* previousItem;
    TrackedArray<CHLOItem*> inventory;
    const void* stimulus;
    uint32_t reactionDelayUntil;
    uint32_t stimulusTime;
    FVEC3 stimulusPoint;
    float stimulusRange;
    int32_t faceChannelCount;
    CTmController faceController;
    CTmTrackPlayer* headTrack;
    CTmTrackPlayer* torsoTrack;
    uint32_t reloadStartTime;
    int32_t weaponAnimSet;
    int32_t aimBone;
    int32_t sightBone;
    int32_t coverValue;
    FVEC3 aimError;
    FVEC3 aimErrorRate;
    uint32_t lastShotTime;
    uint32_t lastLoudShotTime;
    uint32_t targetLockTime;
    uint32_t deathTime;
    // When a round last made him react (game ms); his fall waits on it.
    uint32_t lastFireReactionTime = 0;
    uint32_t nextFireTime;
    // When his body last turned after his aim (game ms).
    uint32_t aimTurnTime;
    int32_t upperBodyValue;
    float sightFactor;
    int32_t expLevel;
    uint32_t skills;
    uint8_t skillLevels[GRUNT_SKILLS];
    int32_t expPoints;
    int32_t expTotal;
    uint32_t kills;
    uint32_t awards;
    int32_t ladder;
    uint32_t leaderYawTime;
    float leaderYaw;
    float aimJitter;
    uint32_t aimJitterTime;
    CHLOGrunt* followers[3];
    uint32_t followerCheckTime;
    int32_t coverMode;
    uint16_t profileId;
    const CharSkinStats* profile;
    float groundSlope;
    float groundSlopeSide;
    float hstatValue;
    uint32_t sightDelay;
    uint32_t lookPatternTime;
    int32_t lookPatternMode;
    struct
    {
        float yaw;
        uint32_t durationMs;
    } lookPattern[4];
    int32_t lookPatternIndex;
    float exertionBase;
    float exertion;
    uint32_t ownSideStepTime;
    int32_t placementMode;
    CHLO* useTarget;
    CHLO* killer;
    uint32_t moveCheckTime;
    int32_t expSnapshot[4];
    void* ragDoll;
    int32_t ragDollSlot;
    int32_t cutsceneValue;
    uint32_t lastThrowTime;
    CHLODoor* doorInPassage;
    uint32_t spineConnectorHash;
    CEnvObject* spineKitObject;
    int32_t squadSlot;
    uint32_t lastSpeechTime;
    uint32_t stateBits;
    uint32_t lookYawTime;
    uint32_t idleFaceTime;
    float lookYawOffset;
    FVEC3 idleFaceAngles;
    uint32_t dyingCallTime;
    uint32_t removalTime;
    uint32_t healTime;
    uint32_t healedByOtherTime;
    uint32_t reviveTime;
    uint32_t upperBodyTime;
    float pendingHeal;
    float damageFactor;
    float leaderDistance;
    float scaleY;
    float scaleXZ;
    uint32_t stanceHoldTime;
    uint32_t groundZoneDeadline;
    FVEC3 dangerPoint;
    uint32_t coverTime;
    int32_t coverValueA;
    int32_t coverValueB;
    const void* coverCandidate;
    const void* coverTarget;
    const void* coverPoint;
    uint32_t counters[8];
    uint32_t lastUpdateTime;
    CFloorContact floorContacts[6];
    // The spline patrol of the Searchlight he operates, and the point on it
    // his beam sweeps to.
    SplinePatrol searchlightCursor;
    FVEC3 cursorPoint;
    uint32_t flags2;
    uint32_t lastTargetTime;
    GruntProbe probes[2];
    int32_t senseValue;
    int32_t mediKitCount;
    CHLO* rememberedTarget;
    uint32_t stateBits2;
    float burnLevel;
    float burnParticleTimer;
    float burnRate;
    float burnRampTime;
    uint32_t burnEndTime;
    uint8_t charLevel;
    float lensFlareLevel;
    float lensFlareTime;
    uint16_t coverRecords[BODY_COVER_RECORDS];
    uint32_t flags3;

    // ---- What the level scripts count and stamp on a soldier ----
    // Alerts counted (0..4) and when the count last rose.
    int32_t alertCount = 0;
    uint32_t alertCountTime = 0;
    // A timer a script starts and clears.
    uint32_t scriptTimer = 0;
    // Vehicles he destroyed (`kills` counts the soldiers).
    uint32_t vehicleKills = 0;
    // The least of his health he has had, as a fraction of 255.
    uint8_t lowestHealth = 255;
    // ---- end of what the level scripts count ----
};

// ---- Squad orders and interaction finders ----
// The squad orders reach the squad's AI through these calls (a test may put
// a double in their place); GruntSquadOrders.cpp installs the orders.
struct GruntSquadOrderCalls
{
    void (*holdPosition)(CHLOGrunt* leader, CHLOGrunt* member, int32_t acknowledge);
    int32_t (*follow)(CHLOGrunt* leader, CHLOGrunt* member, int32_t acknowledge);
    void (*squadHold)(CHLOGrunt* leader);
    void (*squadFollow)(CHLOGrunt* leader);
    void (*toggleLock)(CHLOGrunt* leader, CHLOGrunt* member);
    void (*toggleSquadLock)(CHLOGrunt* leader, int32_t flag);
};
extern GruntSquadOrderCalls g_GruntSquadOrders;
// What the squad slots ask of the game: the two-player mode's split value
// (-1 outside the mode), and the game screens rebuilt after a soldier's squad
// slot changed.
struct GruntSquadSlotLinks
{
    int32_t (*twoPlayerSplit)();
    void (*squadSlotChanged)();
};
extern GruntSquadSlotLinks g_GruntSquadSlotLinks;
// What the interaction finders ask of the game rules: whether the key lock
// list locks an object (by HLO id), and the object his player's sight line
// rests on. Null entries: nothing locked, nothing sighted.
struct GruntInteractionLinks
{
    int32_t (*isLocked)(int32_t objectId);
    CHLO* (*sightedObject)(const CHLOGrunt* soldier);
    // The number of player views (a soldier drawn within as many frames is
    // on screen); null: one.
    int32_t (*playerViewCount)();
};
extern GruntInteractionLinks g_GruntInteractionLinks;
// The soldier's rules work the switch next to him when his press ends.
void InstallGruntInteractionLinks();
// The enemy soldier of lowest threat score among the first 16 acceptable
// ones of the sides hostile to the local side (the level script may refuse a
// soldier), null for none: the one to remove when the soldier pool is full.
CHLOGrunt* ChooseSoldierToRemove();
// ---- end of squad orders and interaction finders ----

// ---- Give-and-take partners ----
// The game-wide item-transfer switch (1 allows transfers): the give partner
// search and the give-and-take list ask it, a script sets it.
extern int32_t g_ItemTransferSwitch;
// ---- end of give-and-take partners ----

// ---- The ground under a soldier (GruntGround.cpp) ----
// HLO flag: his rotation changed in the frame of a lying-body ground step.
constexpr uint32_t HLOFLAG_TURNED = 0x20;
// The height of the ground under a point: the contact's polygon while the
// point stays over it (1, or 0 when that floor lies below the lowest
// height), else a ray from 50 above the point down to the lowest height in
// the instance's zone, when that zone has an octree (the contact takes the
// floor hit, or is cleared). The point takes the ground's height.
int32_t GetGruntGroundPos(CEnvInstance* instance, FVEC3& point, float lowest, CFloorContact* contact);
// ---- end of the ground under a soldier ----

// The rules' damage and death links answer from the soldier's own
// operations (GruntDamage).
void InstallGruntDamageLinks();

// The wanted world mover's landing call for a soldier: the fall height is the
// strength of the landing.
void GruntFallImpactCallback(void* soldier, float strength);

// The environment's sphere query calls it for every polygon near a probe: the
// probe keeps the nearest front-facing polygon, its distance and direction.
struct SphereTriangleRequest;
int32_t GruntProbeCallback(SphereTriangleRequest& request, const FBSPPOLY& polygon, const FPLANE& plane);
// The radius of a lying soldier's probe ahead (0: a segment).
extern float g_GruntAheadProbeRadius;
// ---- The AI-disabled word (GruntMoveState) ----
// Set by the script functions: no soldier reacts to what he sees.
extern int32_t g_GruntAIDisabledWord;
// ---- end of the AI-disabled word ----

// ---- Body steps' links (GruntBodySteps.cpp) ----
// What the body steps ask of the game: the shared bank of common effects
// (the landing sound), the landing dust scheduled after a fall (position,
// floor surface, zone and the delay), the cover and evasion code's landing
// step and the world's wind. Null entries: no sound, no dust, no step and
// no wind.
struct GruntBodyLinks
{
    CSoundBank* (*commonBank)();
    void (*landingDust)(const FVEC3& position, int32_t surface, CEnvInstance* zone, uint32_t delayMs);
    void (*coverLanding)(CHLOGrunt* soldier);
    FVEC3 (*wind)();
};
extern GruntBodyLinks g_GruntBodyLinks;
// The footstep of a stance on a surface: the surface's sound id (0: none),
// its radius and whether the step is a noise the AI hears. A run is silent
// while both his speed and his run threshold are at most 130; an armed
// runner (a weapon other than the COMBAT KNIFE) is heard further.
struct FootstepSound
{
    int32_t event;
    float radius;
    int32_t noise;
};
struct _SURFACEPROP;
FootstepSound ChooseFootstepSound(const _SURFACEPROP& surface, int32_t stance, float speed,
                                  float runThreshold, int32_t armed);
// ---- end of body steps' links ----
// ---- Hit reactions (GruntDamage.cpp) ----
// The rows of the hit reaction rules, by cause.
enum : int32_t
{
    HIT_ROW_ALIVE,
    HIT_ROW_GENERAL,
    HIT_ROW_SHOTGUN,
    HIT_ROW_AUTOMATIC,
    HIT_ROW_STILL,
    HIT_ROW_HEAD,
    HIT_REACTION_ROWS,
};
// The quadrant a hit came from (0 front, 2 back, 1 and 3 the sides) by his
// facing and the direction the shot travelled (degrees).
int32_t HitQuadrant(float facingYaw, float directionYaw);
// The row of a hit: alive, or killed by the damage type (the weapon class),
// at the joint, while he may not flee, while throwing.
int32_t HitReactionRow(int32_t killed, int32_t damageType, int32_t joint, int32_t mayNotFlee,
                       int32_t throwing);
// The state rule of a row and quadrant; -1 for none (or outside the table).
int32_t HitReactionRule(int32_t row, int32_t quadrant);
// A hit in this joint (the arms' and the chest's) knocks a living soldier
// on foot horizontally the way the round flew.
int32_t IsKnockJoint(int32_t joint);
// ---- end of hit reactions ----
// ---- The movement step's links (GruntMovementSteps.cpp) ----
// What the movement step asks of the game rules: the mission's state (the
// soldiers' movers stand still while it is MISSION_STEP_HALTED). The game
// rules install the answer; until then the mission runs.
constexpr int32_t MISSION_STEP_HALTED = 2;
struct GruntMovementLinks
{
    int32_t (*missionState)();
};
extern GruntMovementLinks g_GruntMovementLinks;
// ---- end of the movement step's links ----
// ---- The grenade throw (GruntThrow.cpp) ----
// flags2 bits the throw step writes besides the arming latch (his thrown
// bit): the bit that blocks evasion (the same bit as the script flag
// GRUNT2_SCRIPT_PANIC_A), cleared, and the bit a throw leaves set.
enum : uint32_t
{
    GRUNT2_EVADE_BLOCKED = GRUNT2_SCRIPT_PANIC_A,
    GRUNT2_AFTER_THROW = 0x1000,
};
// Whether scenery lies on a line between two points of his body: the
// world's line test from his zone with QFLAG_ZONE_CALLER, his own body left
// out (a test may put a double of the world in its place).
using GruntBodyLineTest = int32_t (*)(CHLOGrunt* soldier, const FVEC3& from, const FVEC3& to);
extern GruntBodyLineTest g_pfnGruntBodyLineBlocked;
// The game-wide throw: the least distance to an enemy, the speed a grenade
// leaves the hand at and the gravity it falls by.
struct ThrowSettings
{
    float minimumDistance = 500.0f;
    float speed = 1400.0f;
    float gravity = 981.0f;
    // How far an enemy may stand for the AI to throw at him (range plus
    // margin), and how near other threats must stand to him to make a group
    // worth a grenade.
    float range = 1800.0f;
    float rangeMargin = 100.0f;
    float clusterRadius = 400.0f;
    // The game time before which nobody throws again: one for all soldiers.
    uint32_t nextGrenadeTime = 0;
};
extern ThrowSettings g_ThrowSettings;
// The elevations (degrees, lower first) that send a body from `from` to `to`
// at the speed under the gravity; 0 when the point lies out of reach (both 0).
int32_t SolveLaunchAngles(const FVEC3& from, const FVEC3& to, float* low, float* high, float gravity,
                          float speed);
// ---- end of the grenade throw ----
