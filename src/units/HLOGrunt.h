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
#include "units/HLOUnit.h"

#include <cstdint>

class CAnim;
class CAnimInstance;
class CHLODoor;
class CHLOItem;
class CHLOVehicle;
class CRuleSet;
struct CharSkinStats;
struct HumanStats;
struct ExperienceModifiers;

constexpr int32_t GRUNT_ACTION_COUNT = 139;
constexpr int32_t GRUNT_UPPER_BODY_STATE_COUNT = 39;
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
    GRUNT2_RESTORE_ITEM = 0x800,
    GRUNT2_REALLY_DEAD = 0x200000,
    GRUNT2_FACIAL_ANIM = 0x800000,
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

// One tracked floor contact of his feet or body.
struct GruntFloorContact
{
    int32_t id;
    void* instance;
    void* polygon;
};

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

// The spline patrol cursor of a Searchlight operator.
struct GruntSplineCursor
{
    int32_t waypoints[4];
    uint32_t segmentStart;
    float t;
    uint8_t flags;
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
    float GetSkillFactor(int32_t kind, float value) override;
    int32_t IsOnLadder() override;
    int32_t GetLadder() override { return ladder; }
    int32_t HoldsItem() override { return heldItem ? 1 : 0; }
    int32_t ApplyStateRule(int32_t rule) override;
    CHLOItem* GetCurrentItem() override { return heldItem; }
    void SetMayPursue(int32_t on) override;
    int32_t MayPursue() override { return (unitFlags & UNIT_MAY_PURSUE) ? 1 : 0; }
    float GetTurnRate() override;
    CHLOGrunt* GetLeader() override { return leader; }
    float GetHealthFraction() override;
    void UpdateBody(float acceleration) override;
    void ClampAim(FVEC3* angles, float rate) override;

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
    void JumpOffLadder() override;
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
    int32_t GetFriendlySlot();
    int32_t MustWalk();
    void SetProfile(const CharSkinStats* newProfile);

    // The soldier's stat record (its Units.txt row), null for none.
    const HumanStats* GetHumanStats() const;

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
    uint32_t nextFireTime;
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
    GruntFloorContact floorContacts[6];
    GruntSplineCursor searchlightCursor;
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
    uint16_t coverRecords[4];
    uint32_t flags3;
};

// The wanted world mover's landing call for a soldier: the fall height is the
// strength of the landing.
void GruntFallImpactCallback(void* soldier, float strength);
