// The soldier's actions: the action and upper-body tables, the change of
// action by rule, the start of an action's animation on the body layer and
// how the action drives speed and direction of motion.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "rules/RuleSet.h"
#include "units/objects/HLOEvents.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"

#include <algorithm>
#include <cmath>
#include <string>

// Turns a soldier's action number into animation, turning and motion. ApplyStateRule looks up the
// next action for a rule and the current action and passes it to SetAction, which clears the
// started and upper-body flags; StartActionAnimation and StartUpperBodyAnimation then put the
// matching animations on layers 0 and 1. Speed follows the same table row through ComputeMaxSpeed,
// UpdateBody and GetActionMotion. Slot names are resolved to indexes once and kept for every
// soldier. Many methods test bare action and state numbers, which are row positions in the two
// tables, so the tables and those tests must change together.
CRuleSet* g_pMovementRules = nullptr;
CRuleSet* g_pUpperBodyRules = nullptr;
// The defaults find no slot and return no animation, so the lookups below can run before real
// links are installed. Indexes found through them stay cached, so ResetGruntAnimSlots must follow
// a later change of these links.
GruntAnimSlotLinks g_GruntAnimSlots = {[](const char*) { return -1; },
                                       [](int32_t) -> const CAnim* { return nullptr; }};

namespace
{
// A row of the most common pattern: a slot animation played once, held at
// its end, the upper body locked, no motion, no turning, upright.
struct Row : GruntAction
{
    // Adds no fields to GruntAction, so a finished Row can be copied into the table as its plain
    // base without losing anything. Turn kind 3 means neither left nor right, as CanTurnLeft and
    // CanTurnRight read it.
    explicit Row(int32_t kind, int32_t value, const char* slot = nullptr)
        : GruntAction{
              value,         kind,          PLAY_ONCE_INTERRUPTIBLE, 1, 1,   0.0f, 0.0f, 0.0f, 3, 0.0f,
              GRUNT_NO_ANIM, GRUNT_NO_ANIM, POSTURE_UPRIGHT,         0, slot}
    {
    }
    // Each setter changes the row in place and returns it, so calls chain in whatever order; when
    // two calls set the same column, the later one wins.
    Row& Mode(int32_t m) { return playMode = m, *this; }
    Row& Hold(int32_t h) { return holdAtEnd = h, *this; }
    Row& Free() { return upperBodyLocked = 0, *this; }
    // The heading is in degrees relative to the way the soldier faces: 0 moves him forwards, 180
    // backwards, 90 to his right and 270 to his left, as the two crawling rolls use it.
    Row& Move(float s, float a, float heading = 0.0f)
    {
        speed = s, acceleration = a, moveHeading = heading;
        return *this;
    }
    Row& Turn(int32_t kind, float rate) { return turnKind = kind, turnRate = rate, *this; }
    // Both values are movement kinds, not slots: StartActionAnimation passes them to
    // SelectAnimation, so a side step also follows the weapon in hand. A left value of
    // GRUNT_NO_ANIM makes SetAction cancel a side step in progress.
    Row& Side(int32_t left, int32_t right) { return sideStepLeft = left, sideStepRight = right, *this; }
    Row& Post(int32_t p) { return posture = p, *this; }
    // Rows that share a nonzero group carry the stride over when one replaces the other: the new
    // animation continues from the old one's frame instead of its first.
    Row& Group(int32_t g) { return blendGroup = g, *this; }
};
Row K(int32_t kind)
{
    return Row(ANIMKIND_MOVEMENT, kind);
}
Row S(const char* slot)
{
    // The value stays GRUNT_NO_ANIM because the slot's index is not known when the table is built;
    // StartActionAnimation takes it from s_ActionSlots instead.
    return Row(ANIMKIND_SLOT, GRUNT_NO_ANIM, slot);
}
Row W(int32_t value)
{
    // The value numbers one of the six animations in the held weapon's record, so the same row
    // looks different with each weapon.
    return Row(ANIMKIND_WEAPON, value);
}
Row None()
{
    // PLAY_NOTHING makes StartActionAnimation mark the action as started and leave the body layer
    // as it is, so a soldier already on the ground keeps his last pose.
    return Row(ANIMKIND_SLOT, GRUNT_NO_ANIM).Mode(PLAY_NOTHING).Hold(0).Post(POSTURE_LYING);
}
// The stance rows' common columns.
Row Stand(int32_t kind)
{
    return K(kind).Free().Turn(0, 135.0f).Side(9, 12).Group(1);
}
Row OnSpot(int32_t kind, int32_t turn, int32_t left, int32_t right, int32_t posture, float rate = 135.0f)
{
    // The turn kind limits the soldier to the direction his feet are animated for: row 5 passes 1
    // and can only turn left, row 6 passes 2 and can only turn right.
    return K(kind).Mode(PLAY_LOOP).Free().Turn(turn, rate).Side(left, right).Post(posture);
}
} // namespace

// A row's position is its action number, and the rule tables, IsOnLadder, IsStationaryAction,
// HasDeathPoseEnded and others use these numbers directly. Inserting a row in the middle would
// shift every later action; 50 to 57, for instance, are the ladder rows with a fall at 55. The
// table is not const because SetPendingAction writes the play mode of row 72.
GruntAction GruntActionTable[GRUNT_ACTION_COUNT] = {
    Stand(0),
    Stand(0).Hold(0),
    Stand(1),
    Stand(1).Mode(PLAY_LOOP).Hold(0),
    S("PRESS_SWITCH").Hold(0),
    OnSpot(6, 1, 9, 12, POSTURE_UPRIGHT),
    OnSpot(7, 2, 9, 12, POSTURE_UPRIGHT),
    K(2).Mode(PLAY_LOOP).Free().Move(130, 195).Turn(0, 135).Side(11, 14).Group(1),
    S("WALK_WITH_STAFF").Mode(PLAY_LOOP).Move(90, 195).Turn(0, 135),
    K(3).Mode(PLAY_LOOP).Free().Move(400, 1600).Turn(0, 135).Side(10, 13).Group(1),
    K(8).Mode(PLAY_LOOP).Free().Move(130, 195, 180).Turn(0, 135).Side(8, 8).Group(1),
    K(20).Free().Turn(0, 135).Side(16, 18).Post(POSTURE_KNEELING),
    K(20).Free().Turn(0, 135).Side(16, 18).Post(POSTURE_KNEELING).Mode(PLAY_LOOP).Hold(0),
    OnSpot(21, 1, 16, 18, POSTURE_KNEELING),
    OnSpot(22, 2, 16, 18, POSTURE_KNEELING),
    K(23).Mode(PLAY_LOOP).Free().Move(100, 195).Turn(0, 135).Side(17, 19).Post(POSTURE_KNEELING).Group(2),
    K(24)
        .Mode(PLAY_LOOP)
        .Free()
        .Move(100, 195, 180)
        .Turn(0, 135)
        .Side(16, 18)
        .Post(POSTURE_KNEELING)
        .Group(2),
    S("FALLING_MID_AIR").Mode(PLAY_LOOP).Free().Turn(0, 135),
    S("FALLING_LAND").Free().Turn(0, 135),
    S("FALLING_LAND_DIE"),
    S("FALLING_LAND_INJURED"),
    S("STANDING_KNOCKED_DOWN_FORWARD").Hold(0),
    S("STANDING_KNOCKED_DOWN_BACK").Hold(0),
    S("STANDING_KNOCKED_DOWN_LEFT").Hold(0),
    S("STANDING_KNOCKED_DOWN_RIGHT").Hold(0),
    S("FALL_FROM_TOWER_FORWARD"),
    S("FALL_FROM_TOWER_BACKWARD"),
    S("FALL_FROM_TOWER_LEFT"),
    S("FALL_FROM_TOWER_RIGHT"),
    W(1).Mode(PLAY_LOOP).Post(POSTURE_KNEELING),
    S("DEFUSE_EXPLOSIVES").Mode(PLAY_LOOP).Post(POSTURE_KNEELING),
    S("IDLE_SCRATCH_BUM"),
    S("IDLE_DRAG_ON_CIGARETTE"),
    S("IDLE_LOOK_AROUND_WITH_GUN"),
    S("IDLE_SNEEZE"),
    S("IDLE_WIPE_BROW"),
    S("SHOTGUN_DEATH_FORWARD").Hold(0),
    S("SHOTGUN_DEATH_BACK").Hold(0),
    S("SHOTGUN_DEATH_LEFT").Hold(0),
    S("SHOTGUN_DEATH_RIGHT").Hold(0),
    S("MG_DEATH_FORWARD"),
    S("MG_DEATH_BACK"),
    S("MG_DEATH_LEFT"),
    S("MG_DEATH_RIGHT"),
    S("MG_INJURED_FORWARD").Mode(PLAY_LOOP).Hold(0),
    S("MG_INJURED_BACK").Mode(PLAY_LOOP).Hold(0),
    S("MG_INJURED_LEFT").Mode(PLAY_LOOP).Hold(0),
    S("MG_INJURED_RIGHT").Mode(PLAY_LOOP).Hold(0),
    W(1).Hold(0),
    S("KNIFE_KILL_STEALTH").Hold(0),
    S("MOUNT_LADDER_BOTTOM"),
    S("MOUNT_LADDER_TOP").Hold(0),
    S("STATIONARY_ON_LADDER"),
    S("CLIMB_LADDER_UP").Mode(PLAY_ONCE_REPLAY).Hold(0).Move(125, 0),
    S("CLIMB_LADDER_DOWN").Mode(PLAY_ONCE_REPLAY).Hold(0).Move(125, 0, 180),
    S("FALLING_MID_AIR").Move(129, 387, 180),
    S("DISMOUNT_LADDER_BOTTOM"),
    S("DISMOUNT_LADDER_TOP"),
    S("DRIVE_VEHICLE").Mode(PLAY_LOOP),
    S("STEER_VEHICLE").Mode(PLAY_LOOP),
    S("STAND_IN_VEHICLE").Mode(PLAY_LOOP).Turn(0, 135),
    W(0).Mode(PLAY_HOLD_FRAME).Turn(0, 135),
    W(0).Mode(PLAY_HOLD_FRAME).Turn(0, 65),
    S("PASSENGER_IN_VEHICLE").Mode(PLAY_LOOP),
    S("PASSENGER_IN_VEHICLE").Mode(PLAY_LOOP).Free(),
    S("IDLE01_IN_VEHICLE"),
    S("IDLE02_IN_VEHICLE"),
    S("IDLE03_IN_VEHICLE"),
    S("IDLE04_IN_VEHICLE"),
    S("POP_DOWN_VEHICLE").Turn(0, 135),
    Row(ANIMKIND_SEAT, 6).Hold(0),
    Row(ANIMKIND_SEAT, 7).Hold(0),
    Row(ANIMKIND_PENDING, 0),
    S("PRONE_TRANSITION").Post(POSTURE_LYING),
    S("PRONE_TRANSITION").Post(POSTURE_LYING),
    K(25).Free().Post(POSTURE_LYING),
    K(25).Mode(PLAY_LOOP).Hold(0).Free().Turn(0, 44.55f).Post(POSTURE_LYING),
    K(26).Mode(PLAY_LOOP).Hold(0).Free().Turn(1, 44.55f).Post(POSTURE_LYING),
    K(27).Mode(PLAY_LOOP).Hold(0).Free().Turn(2, 44.55f).Post(POSTURE_LYING),
    K(28).Mode(PLAY_LOOP).Move(95, 142.5f).Turn(0, 44.55f).Post(POSTURE_LYING),
    K(29).Mode(PLAY_LOOP).Hold(0).Move(95, 142.5f, 180).Turn(0, 44.55f).Post(POSTURE_LYING),
    S("CRAWLING_ROLL_LEFT").Mode(PLAY_ONCE_REPLAY).Hold(0).Move(237.5f, 356.25f, 270).Turn(0, 44.55f).Post(0),
    S("CRAWLING_ROLL_RIGHT").Mode(PLAY_ONCE_REPLAY).Hold(0).Move(237.5f, 356.25f, 90).Turn(0, 44.55f).Post(0),
    S("PRONE_DEATH").Post(POSTURE_LYING),
    K(25).Post(POSTURE_LYING),
    K(15).Mode(PLAY_LOOP).Free().Move(400, 600, 180).Turn(0, 135).Side(15, 15).Group(1),
    S("STANDING_FLINCH").Free().Turn(3, 135),
    S("UNLOCK_DOOR").Hold(0),
    S("HEADSHOT_DEATH").Hold(0),
    S("HEADSHOT_DEATH_FROM_BACK").Hold(0),
    S("HEADSHOT_DEATH_FROM_LEFT").Hold(0),
    S("HEADSHOT_DEATH_FROM_RIGHT").Hold(0),
    S("RECOVER_FROM_FORWARDS_DEATH"),
    S("RECOVER_FROM_BACKWARDS_DEATH"),
    S("RECOVER_FROM_LEFT_DEATH"),
    S("RECOVER_FROM_RIGHT_DEATH"),
    S("PRONE_PLANT_EXPLOSIVES").Mode(PLAY_LOOP).Post(POSTURE_LYING),
    S("PRONE_PLANT_EXPLOSIVES").Mode(PLAY_LOOP).Post(POSTURE_LYING),
    S("HELP_ME_FRONT").Mode(PLAY_ONCE_REPLAY).Post(POSTURE_LYING),
    S("HELP_ME_BACK").Mode(PLAY_ONCE_REPLAY).Post(POSTURE_LYING),
    S("HELP_ME_LEFT").Mode(PLAY_ONCE_REPLAY).Post(POSTURE_LYING),
    S("HELP_ME_RIGHT").Mode(PLAY_ONCE_REPLAY).Post(POSTURE_LYING),
    None(),
    None(),
    None(),
    None(),
    S("TANK_COMMANDER_DEATH"),
    S("WAVE_ON"),
    S("SALUTE"),
    S("COWER").Mode(PLAY_LOOP),
    S("SCRIPTED_UNCONSCIOUS").Hold(0),
    S("THANKYOU_1").Hold(0),
    S("THANKYOU_2").Hold(0),
    S("DEFUSE_NUKE").Mode(PLAY_LOOP),
    S("STANDING_SLEEPING").Mode(PLAY_LOOP),
    S("TALKING").Mode(PLAY_LOOP).Turn(0, 135),
    S("DISEMBARK_VEHICLE_LEFT").Mode(PLAY_LOOP).Hold(0),
    S("DISEMBARK_VEHICLE_RIGHT").Mode(PLAY_LOOP).Hold(0),
    K(1).Side(9, 12).Group(1),
    S("STRETCH").Mode(PLAY_LOOP),
    S("UNLOCK_DOOR").Hold(0),
    S("GAS_CHOKE"),
    S("GAS_CHOKE_KNEELING").Post(POSTURE_KNEELING),
    S("GAS_CHOKE_PRONE").Post(POSTURE_LYING),
    S("SCRIPTED_ANIM_1").Mode(PLAY_LOOP),
    S("SCRIPTED_ANIM_2").Mode(PLAY_LOOP),
    S("SCRIPTED_ANIM_3").Free(),
    S("SCRIPTED_ANIM_4"),
    S("SCRIPTED_ANIM_5").Mode(PLAY_LOOP),
    S("STANDING_FLINCH").Free().Turn(3, 135),
    S("STANDING_ON_FIRE"),
    S("STANDING_ON_FIRE2"),
    S("STANDING_ON_FIRE3"),
    S("STANDING_ON_FIRE4"),
    S("PRONE_ON_FIRE").Post(POSTURE_LYING),
    S("OPEN_DOOR"),
    K(40),
    K(41),
    K(39).Mode(PLAY_LOOP).Free().Move(400, 1600).Turn(0, 135).Group(1),
};

// Indexed by upper-body state, the number that the upper-body rules return and that SetAction and
// IsNotThrowing compare with. Weapon rows take their animation from the item in hand; a slot row
// without a name has no animation of its own. Several slots appear twice with different end
// handling, so equal names do not make two states interchangeable.
const GruntUpperBodyState UpperBodyStateTable[GRUNT_UPPER_BODY_STATE_COUNT] = {
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 0, 0, 1, nullptr},
    {0, ANIMKIND_WEAPON, 6, 1, 1, nullptr},
    {0, ANIMKIND_WEAPON, 6, 0, 1, nullptr},
    {3, ANIMKIND_WEAPON, 6, 1, 1, nullptr},
    {3, ANIMKIND_WEAPON, 6, 0, 1, nullptr},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 0, 1, "GRENADE_PULL_PIN"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 3, 0, 1, "GRENADE_PULL_PIN2"},
    {1, ANIMKIND_WEAPON, 6, 0, 1, nullptr},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 1, 0, 1, nullptr},
    {2, ANIMKIND_WEAPON, 5, 1, 1, nullptr},
    {5, ANIMKIND_WEAPON, 5, 1, 1, nullptr},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "STANDING_GIVE_STOP_SIGNAL"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "STANDING_GIVE_ATTACK_SIGNAL"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "STANDING_GIVE_FOLLOW_ME_SIGNAL"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 1, 0, 1, nullptr},
    {0, ANIMKIND_WEAPON, 6, 0, 1, nullptr},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "USE_BINOCULARS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 0, 1, "USE_BINOCULARS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "CRAWLING_USE_BINOCULARS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 0, 1, "CRAWLING_USE_BINOCULARS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "USE_COMMS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 0, 1, "USE_COMMS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "CRAWLING_USE_COMMS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 0, 1, "CRAWLING_USE_COMMS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "KNEELING_DISCARD_LAW"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "CRAWLING_DISCARD_LAW"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "CRAWLING_GRENADE_PULL_PIN"},
    {4, ANIMKIND_WEAPON, 6, 1, 1, nullptr},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "USE_BINOCULARS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 0, 1, "USE_BINOCULARS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "CRAWLING_USE_BINOCULARS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 0, 1, "CRAWLING_USE_BINOCULARS"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "USE_DETONATOR"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "PRONE_USE_DETONATOR"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "COCK_SHOTGUN"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "PRONE_COCK_SHOTGUN"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 0, "USE_GEIGER_COUNTER"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "USE_MEDIKIT"},
    {GRUNT_NO_ANIM, ANIMKIND_SLOT, 6, 1, 1, "PRONE_USE_MEDIKIT"},
};

namespace
{
// The pistol set's slot of each movement kind; the rifle and anti-tank sets
// name the same slots with RIFLE or LAW in place of PISTOL.
const char* const PISTOL_SET[GRUNT_MOVEMENT_KINDS] = {
    "STANDING_PATROL_STANCE_WITH_PISTOL",
    "STANDING_STANCE_WITH_PISTOL",
    "STANDING_WALK_WITH_PISTOL",
    "STANDING_RUN_WITH_PISTOL",
    "STANDING_LIMPING_RUN_WITH_PISTOL",
    "RUNNING_PANIC",
    "STANDING_TURN_LEFT_WITH_PISTOL",
    "STANDING_TURN_RIGHT_WITH_PISTOL",
    "STANDING_WALK_BACKWARDS_WITH_PISTOL",
    "STANDING_STRAFE_LEFT_WITH_PISTOL",
    "STANDING_STRAFE_LEFT_FORWARDS_WITH_PISTOL",
    "STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_PISTOL",
    "STANDING_STRAFE_RIGHT_WITH_PISTOL",
    "STANDING_STRAFE_RIGHT_FORWARDS_WITH_PISTOL",
    "STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_PISTOL",
    "STANDING_JOG_BACKWARDS_WITH_PISTOL",
    "KNEELING_STRAFE_LEFT_WITH_PISTOL",
    "KNEELING_STRAFE_LEFT_FORWARDS_WITH_PISTOL",
    "KNEELING_STRAFE_RIGHT_WITH_PISTOL",
    "KNEELING_STRAFE_RIGHT_FORWARDS_WITH_PISTOL",
    "KNEELING_STANCE_WITH_PISTOL",
    "KNEELING_TURN_LEFT_WITH_PISTOL",
    "KNEELING_TURN_RIGHT_WITH_PISTOL",
    "KNEELING_WALK_WITH_PISTOL",
    "KNEELING_WALK_BACKWARDS_WITH_PISTOL",
    "CRAWLING_STANCE_WITH_PISTOL",
    "CRAWLING_TURN_LEFT_WITH_PISTOL",
    "CRAWLING_TURN_RIGHT_WITH_PISTOL",
    "CRAWLING_FORWARDS_WITH_PISTOL",
    "CRAWLING_BACKWARDS_WITH_PISTOL",
    "GUARD_PATROL_WITH_PISTOL",
    "STANDING_UPRIGHT_PISTOL_IDLE_0",
    "STANDING_UPRIGHT_PISTOL_IDLE_1",
    "STANDING_UPRIGHT_PISTOL_IDLE_2",
    "STANDING_UPRIGHT_PISTOL_IDLE_3",
    "KNEELING_PISTOL_IDLE_0",
    "KNEELING_PISTOL_IDLE_1",
    "KNEELING_PISTOL_IDLE_2",
    "KNEELING_PISTOL_IDLE_3",
    "STANDING_RUN_LOW_WITH_PISTOL",
    "LEAN_LEFT_PISTOL",
    "LEAN_RIGHT_PISTOL",
};

// Derives the other sets' names from the pistol list: set 2 with kind 39 turns
// STANDING_RUN_LOW_WITH_PISTOL into STANDING_RUN_LOW_WITH_LAW. The kind must lie within
// PISTOL_SET, as it is not checked here.
std::string WeaponSetSlotName(int32_t set, int32_t kind)
{
    // The rifle's lean slots carry no weapon name, so the replacement below would produce names of
    // a different form.
    if (set == 1 && kind == 40)
        return "LEAN_LEFT";
    if (set == 1 && kind == 41)
        return "LEAN_RIGHT";
    std::string name = PISTOL_SET[kind];
    if (set == 0)
        return name;
    // A name without PISTOL, such as RUNNING_PANIC, passes through unchanged, and all three sets
    // then share that slot.
    const size_t at = name.find("PISTOL");
    if (at != std::string::npos)
        name.replace(at, 6, set == 1 ? "RIFLE" : "LAW");
    return name;
}

// The knife walks that replace four walks of the pistol set.
struct KnifeWalk
{
    int32_t kind;
    const char* slot;
};
// The kinds are positions in PISTOL_SET, and the order of the rows must match s_KnifeSlots, which
// is filled and read by the same index.
constexpr KnifeWalk KNIFE_WALKS[4] = {
    {2, "STANDING_WALK_WITH_KNIFE"},
    {8, "STANDING_WALK_BACKWARDS_WITH_KNIFE"},
    {11, "STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_KNIFE"},
    {14, "STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_KNIFE"},
};

// Slot indexes looked up once by name; -2 until looked up.
int32_t s_KnifeSlots[4];
int32_t s_WeaponSetSlots[GRUNT_WEAPON_ANIM_SETS][GRUNT_MOVEMENT_KINDS];
int32_t s_ActionSlots[GRUNT_ACTION_COUNT];
int32_t s_UpperBodySlots[GRUNT_UPPER_BODY_STATE_COUNT];
// This flag alone tells whether the four arrays hold looked-up indexes; their contents before that
// mean nothing, so every reader has to call ResolveSlots first.
bool s_SlotsResolved = false;

// Fills all the slot arrays in one pass, on the first animation request after start or reset. A
// name that is not found is not tried again until ResetGruntAnimSlots clears the flag.
void ResolveSlots()
{
    if (s_SlotsResolved)
        return;
    s_SlotsResolved = true;
    for (int32_t set = 0; set < GRUNT_WEAPON_ANIM_SETS; ++set)
        for (int32_t kind = 0; kind < GRUNT_MOVEMENT_KINDS; ++kind)
            s_WeaponSetSlots[set][kind] = g_GruntAnimSlots.find(WeaponSetSlotName(set, kind).c_str());
    for (int32_t i = 0; i < 4; ++i)
        s_KnifeSlots[i] = g_GruntAnimSlots.find(KNIFE_WALKS[i].slot);
    for (int32_t i = 0; i < GRUNT_ACTION_COUNT; ++i)
        s_ActionSlots[i] =
            GruntActionTable[i].slotName ? g_GruntAnimSlots.find(GruntActionTable[i].slotName) : -1;
    for (int32_t i = 0; i < GRUNT_UPPER_BODY_STATE_COUNT; ++i)
        s_UpperBodySlots[i] =
            UpperBodyStateTable[i].slotName ? g_GruntAnimSlots.find(UpperBodyStateTable[i].slotName) : -1;
}

// Returns -1 when no rule set is loaded, which the callers treat like a rule that does not apply
// in this state: the soldier simply keeps his action.
int32_t RuleEntry(const CRuleSet* rules, int32_t rule, int32_t state)
{
    return rules ? rules->GetEntry(rule, state) : -1;
}

// The loop count of a play mode on the body or upper-body layer.
int32_t LoopCount(int32_t mode)
{
    if (mode == PLAY_HOLD_FRAME)
        return -99998;
    if (mode == PLAY_LOOP)
        return -99999;
    return 0;
}

// A layer counts as finished both when nothing plays on it, or there is no body, and when its
// animation still plays but has reached its end and is being held there.
bool LayerFinished(CAnimInstance* body, int32_t layer)
{
    if (!body || !body->IsLayerPlaying(layer))
        return true;
    const CAnimLayer* played = body->GetLayer(layer);
    return played && (played->m_Flags & CAnimLayer::ENDED);
}

// Plays an animation on a layer as the soldier's tables ask, blending in
// from the pose he had unless told not to.
void Play(CAnimInstance* body, int32_t layer, const CAnim* anim, int32_t loops, int32_t hold, float speed,
          int32_t blend = 1)
{
    // The speed argument sets how fast the pose blends in, not how fast the animation runs;
    // SetAnimSpeedFactor changes the latter. The mask 120 selects bits 3 to 6, so an upper-body
    // animation leaves the legs to layer 0.
    AnimPlayRequest request;
    request.layer = layer;
    request.anim = anim;
    request.loops = loops;
    request.blendRate = speed;
    request.blend = blend;
    request.keepAtEnd = hold;
    // The body layer drives every joint; the others only the upper body.
    request.mask = layer == 0 ? 0xffffu : 120u;
    request.priority = 25;
    body->ApplyPlayRequest(request);
}
} // namespace

// Makes the next request look up every name again. It is needed whenever the links in
// g_GruntAnimSlots or the slots behind them change, since old indexes would otherwise stay in use.
void ResetGruntAnimSlots()
{
    s_SlotsResolved = false;
}

// Maps a table value to an animation according to its kind, and returns null where nothing fits.
// Movement kinds are first adjusted to the soldier's condition, then looked up in his weapon's
// set; slot values must already be resolved indexes.
const CAnim* CHLOGrunt::SelectAnimation(int32_t animValue, int32_t animKind)
{
    ResolveSlots();
    switch (animKind)
    {
    case ANIMKIND_MOVEMENT:
    {
        int32_t kind = animValue;
        if (kind < 0 || kind >= GRUNT_MOVEMENT_KINDS)
            return nullptr;
        // A known threat or an alarm replaces the patrol stance and guard walk with the ready
        // ones, and a calm soldier's walk becomes the guard walk. The walk of action 7, kind 2,
        // thus plays as kind 30 until he is alert.
        const bool alert = threats[0].object || alertness == ALERTNESS_ALARMED;
        if (alert && kind == 0)
            kind = 1;
        else if (alert && kind == 30)
            kind = 2;
        else if (!alert && kind == 2)
            kind = 30;
        // Only the run is affected, and the limp takes precedence over panic: with a maximum
        // health of 100, a soldier at 29 limps even if both panic flags are set.
        if (kind == 3 && health < 0.3f * GetMaxHealth())
            kind = 4;
        else if (kind == 3 && (flags2 & GRUNT2_SCRIPT_PANIC_A) && (flags2 & GRUNT2_SCRIPT_PANIC_B))
            kind = 5;
        const int32_t set = std::clamp(weaponAnimSet, 0, GRUNT_WEAPON_ANIM_SETS - 1);
        int32_t slot = s_WeaponSetSlots[set][kind];
        const CHLOWeapon* weapon = GetHeldWeapon();
        // The comparison uses the adjusted kind, so a calm soldier's forward walk, already turned
        // into kind 30, keeps the guard walk even with a knife. The loop variable must stay a
        // reference, because its address gives the index into s_KnifeSlots.
        if (set == 0 && weapon && weapon->WeaponClass() == WEAPON_COMBAT_KNIFE)
            for (const KnifeWalk& walk : KNIFE_WALKS)
                if (kind == walk.kind)
                    slot = s_KnifeSlots[&walk - KNIFE_WALKS];
        return g_GruntAnimSlots.get(slot);
    }
    case ANIMKIND_SLOT:
        return animValue == GRUNT_NO_ANIM ? nullptr : g_GruntAnimSlots.get(animValue);
    case ANIMKIND_WEAPON:
    {
        // The record's six fields in the order the references number them.
        static constexpr int32_t FIELD_OF_VALUE[WEAPON_ANIM_SLOTS] = {0, 2, 1, 3, 5, 4};
        // At a weapon seat the weapon in his hands is the seat's gun.
        CHLOItem* item = GetCurrentItem();
        // The cast below relies on IsWeapon, and the range check protects the small mapping array.
        // Value 1 reads field 2 and value 2 reads field 1, so table values must not be used as
        // field numbers directly.
        if (!item || !item->IsWeapon() || animValue < 0 || animValue >= WEAPON_ANIM_SLOTS)
            return nullptr;
        return g_GruntRuleLinks.weaponAnimation(static_cast<CHLOWeapon*>(item)->GetWeaponStats(),
                                                FIELD_OF_VALUE[animValue]);
    }
    case ANIMKIND_SEAT:
        return vehicle && (animValue == 6 || animValue == 7) ? g_GruntRuleLinks.seatAnimation(this, animValue)
                                                             : nullptr;
    case ANIMKIND_PENDING:
        return pendingAnimation;
    default:
        return nullptr;
    }
}

// Switches the action and resets what belonged to the old one, but starts no animation itself;
// clearing UNIT_ACTION_ANIM_STARTED marks that as still to do. Setting the current action again is
// not ignored: it renews the start time and these resets.
void CHLOGrunt::SetAction(int32_t newAction)
{
    if (newAction < 0 || newAction >= GRUNT_ACTION_COUNT)
        return;
    // While a pending animation holds the lock, only action 72, which plays such animations, gets
    // through; otherwise a routine rule could cut a scripted animation short.
    if (pendingAnimation && newAction != 72 && (unitFlags & UNIT_SCRIPT_ANIM_LOCK))
        return;
    // Must run while action still holds the old number. Leaving the defusing action for any reason
    // reports its end and brings the held item's model back; setting 113 again does neither.
    if (action == 113 && newAction != 113)
    {
        int32_t args[1] = {id};
        g_pfnHLOLevelEvent(HLOEVENT_DEFUSE_ENDED, args);
        ShowHeldItemModel();
    }
    unitFlags &= ~UNIT_ACTION_ANIM_STARTED;
    action = newAction;
    actionStartTime = HLOGameTime();
    const GruntAction& row = GruntActionTable[newAction];
    if (row.upperBodyLocked)
    {
        // States 9 and 10 are the two weapon states whose item sound has to be stopped by hand, so
        // this test must come before the state is reset to 0.
        if ((upperBodyState == 9 || upperBodyState == 10) && heldItem)
            g_GruntRuleLinks.stopItemSound(this, heldItem);
        upperBodyState = 0;
        flags2 &= ~GRUNT2_UPPER_ANIM_VALID;
    }
    if (row.sideStepLeft == GRUNT_NO_ANIM)
    {
        // 2 stands for no side step, 0 for a step to the left. Without this reset, a step begun in
        // a walk would survive into an action that has no side-step animation.
        coverMode = 2;
        unitFlags &= ~(UNIT_SIDESTEP_ANIM | UNIT_SIDESTEP_LEFT);
    }
}

// Rule 27 stops the soldier at once, even when the table has no entry for his action. A result of
// 1 means that an entry was found; SetAction can still keep the old action while a script
// animation holds the lock.
int32_t CHLOGrunt::ApplyStateRule(int32_t rule)
{
    if (rule == 27)
    {
        currentSpeed = 0.0f;
        backingDistance = 0.0f;
    }
    const int32_t next = RuleEntry(g_pMovementRules, rule, action);
    if (next < 0)
        return 0;
    SetAction(next);
    return 1;
}

// Asks the table the same question as ApplyStateRule without changing anything, so a caller can
// test a rule before committing to it.
int32_t CHLOGrunt::IsRuleAllowed(int32_t rule) const
{
    return RuleEntry(g_pMovementRules, rule, action) >= 0 ? 1 : 0;
}

// Refuses every rule while the action owns the whole body. On success it clears the valid flag,
// without which StartUpperBodyAnimation would return early and keep the old animation.
int32_t CHLOGrunt::ApplyUpperBodyRule(int32_t rule)
{
    if (GruntActionTable[action].upperBodyLocked)
        return 0;
    const int32_t next = RuleEntry(g_pUpperBodyRules, rule, upperBodyState);
    if (next < 0 || next >= GRUNT_UPPER_BODY_STATE_COUNT)
        return 0;
    upperBodyState = next;
    flags2 &= ~GRUNT2_UPPER_ANIM_VALID;
    return 1;
}

// Sets the state directly, bypassing both the rules and the action's upper-body lock; numbers
// outside the table are clamped to its first or last row.
void CHLOGrunt::SetUpperBodyState(int32_t state)
{
    upperBodyState = std::clamp(state, 0, GRUNT_UPPER_BODY_STATE_COUNT - 1);
    flags2 &= ~GRUNT2_UPPER_ANIM_VALID;
}

// Only stores the animation; it is played once action 72 is set and started. The play mode goes
// into the shared table row, so it is the most recent call that decides it.
void CHLOGrunt::SetPendingAction(const CAnim* animation, int32_t playMode)
{
    pendingAnimation = animation;
    pendingAnimationSet = 1;
    GruntActionTable[72].playMode = playMode;
}

// Puts the action's animation on layer 0, or its side-step variant, and leaves the layer alone if
// it already plays what is wanted. It is built to be called repeatedly: later calls time the idle
// variants and replay finished PLAY_ONCE_REPLAY rows. A nonzero force restarts the animation and
// skips the idle variants.
void CHLOGrunt::StartActionAnimation(int32_t actionId, int32_t force)
{
    if (actionId < 0 || actionId >= GRUNT_ACTION_COUNT)
        return;
    ResolveSlots();
    const GruntAction& row = GruntActionTable[actionId];
    // Has to be compared before lastBlendGroup is overwritten. Going from walk 7 to run 9 stays in
    // group 1 and keeps step, while going to the kneeling walk 15, group 2, starts afresh.
    bool sync = row.blendGroup != 0 && row.blendGroup == lastBlendGroup;
    lastBlendGroup = row.blendGroup;
    CAnimInstance* body = GetAnimInstance();
    const uint32_t now = HLOGameTime();
    float speed = 3.0f;
    int32_t loops = 0;
    int32_t hold = 0;
    const CAnim* anim = nullptr;

    // The side-step variant of the stance and walk rows.
    bool sideStep = false;
    if (coverMode != 2 && ActionAllowsSideStep(actionId))
    {
        GruntPlayerInputs in;
        // A soldier of another side steps aside whenever his state says so. On the local side only
        // a player does, and only while his inputs count: on the play screen, with no menu open,
        // not locked, and outside a vehicle except in action 64.
        sideStep =
            side != LocalSide || (player && g_GruntRuleLinks.playerInputs(this, &in) && in.onPlayScreen &&
                                  !in.menuStates && !in.locked && (!vehicle || action == 64));
    }
    if (sideStep)
    {
        const bool left = coverMode == 0;
        // For the walk of action 7 this gives kind 11 to the left and 14 to the right, whereas the
        // stance rows give 9 and 12.
        anim = SelectAnimation(left ? row.sideStepLeft : row.sideStepRight, ANIMKIND_MOVEMENT);
        if (left)
            unitFlags |= UNIT_SIDESTEP_LEFT;
        else
            unitFlags &= ~UNIT_SIDESTEP_LEFT;
        // The step's animation repeats until the step ends, for every
        // soldier: an evasive step outlasts one pass of it (170 units at a
        // kneeling, hurt or slow soldier's speed), and a pass played once
        // would leave him gliding aside in its held last frame.
        loops = ANIM_LOOP_FOREVER;
        hold = 1;
        unitFlags |= UNIT_SIDESTEP_ANIM;
    }
    else
    {
        if (row.playMode == PLAY_NOTHING)
        {
            unitFlags |= UNIT_ACTION_ANIM_STARTED;
            return;
        }
        loops = LoopCount(row.playMode);
        // UNIT_SIDESTEP_ANIM here still tells of the previous call, so the first animation after a
        // side step is held at its end whatever the row says. The flag may only be cleared further
        // down.
        hold = (unitFlags & UNIT_SIDESTEP_ANIM) ? 1 : row.holdAtEnd;
        unitFlags &= ~UNIT_SIDESTEP_LEFT;
        const int32_t value = row.animKind == ANIMKIND_SLOT ? s_ActionSlots[actionId] : row.animValue;
        anim =
            row.animKind == ANIMKIND_SLOT && !row.slotName ? nullptr : SelectAnimation(value, row.animKind);

        // Idle variants of a quiet own-side soldier's stance.
        int32_t base = -1;
        // The base is the first of four consecutive idle kinds: 31 to 34 for standing, 35 to 38
        // for kneeling. It stays at -1 for rows that have no variants.
        if (row.animKind == ANIMKIND_MOVEMENT && row.animValue == 1)
            base = 31;
        else if (row.animKind == ANIMKIND_MOVEMENT && row.animValue == 20)
            base = 35;
        else if (row.animKind == ANIMKIND_SLOT && row.slotName &&
                 (std::string(row.slotName) == "THANKYOU_1" || std::string(row.slotName) == "THANKYOU_2"))
            base = 31;
        // Idle variants are meant for undisturbed soldiers, so contact or a target seen within the
        // last 30000 units of game time leads to the plain stance instead.
        if (!force && side == LocalSide && (unitFlags & UNIT_NO_CONTACT) && now - targetSeenTime > 30000u &&
            base >= 0)
        {
            bool start = true;
            // A newly started stance, one that follows a side step, or a busy upper body plays the
            // stance itself and puts the next variant 10000 to 15000 units ahead. At time 100000,
            // it becomes due between 110000 and 115000.
            if (!(unitFlags & UNIT_ACTION_ANIM_STARTED) || (unitFlags & UNIT_SIDESTEP_ANIM) ||
                upperBodyState != 0)
            {
                nextWaypointLookTime = now + 5000u + uint32_t(RandomFloatRange(5000.0f, 10000.0f));
                unitFlags &= ~UNIT_IDLE_VARIANT;
            }
            else if (body && body->IsLayerPlaying(0) &&
                     !(body->GetLayer(0)->m_Flags & CAnimLayer::CLEAR_AT_END))
                start = false;
            else if (unitFlags & UNIT_IDLE_VARIANT)
            {
                // Waits for the variant to run out, then returns to the stance with half the usual
                // blend rate and sets the time for the next one.
                start = LayerFinished(body, 0);
                if (start)
                {
                    unitFlags &= ~UNIT_IDLE_VARIANT;
                    nextWaypointLookTime = now + 5000u + uint32_t(RandomFloatRange(5000.0f, 10000.0f));
                    speed = 1.5f;
                    hold = 1;
                }
            }
            else if (now < nextWaypointLookTime)
                start = false;
            else
            {
                anim = SelectAnimation(base + RandomIntBelow(4), ANIMKIND_MOVEMENT);
                loops = 0;
                hold = 1;
                // A variant has to begin at its own first frame; synchronised with the stance, it
                // would start two frames past wherever the stance happened to be.
                sync = false;
                unitFlags |= UNIT_IDLE_VARIANT;
                nextWaypointLookTime = now + 5000u + uint32_t(RandomFloatRange(5000.0f, 10000.0f));
            }
            unitFlags &= ~UNIT_SIDESTEP_ANIM;
            // This return skips the started flag at the end, which does no harm: start is false
            // only in branches reached when that flag was already set.
            if (!start)
                return;
        }
        else
            unitFlags &= ~UNIT_SIDESTEP_ANIM;
    }

    if (body && body->GetLayerCount() > 0)
    {
        const CAnimLayer* layer = body->GetLayer(0);
        // A play-once request matches a layer with any count of zero or more, so an animation is
        // not restarted merely because its remaining loop count differs.
        const bool same = layer && layer->m_pAnim == anim &&
                          (layer->m_Loops == loops || (layer->m_Loops >= 0 && loops == 0));
        const bool replay = force || (row.playMode == PLAY_ONCE_REPLAY && LayerFinished(body, 0));
        if (!same || replay)
        {
            // The order matters: a replay of the same animation is not held at its end, unless it
            // was forced, in which case the next test turns the hold back on.
            if (same)
                hold = 0;
            if (force)
                hold = 1;
            // Continues two frames past the current one, at twice the blend rate, so the legs keep
            // their stride when the gait changes.
            if (sync && anim)
                body->PlayAnimBlend(0, anim, loops, body->GetLayerFrame(0) + 2.0f, 1, 2.0f * speed);
            else
                // A seat's climb in or out starts in its own first frame at
                // once: he is already linked to the seat, where the pose he
                // had would stand him inside the vehicle, and a blend from it
                // would glide him out to the door before the climb begins.
                Play(body, 0, anim, loops, hold, speed, row.animKind == ANIMKIND_SEAT ? 0 : 1);
            flags3 &= ~GRUNT3_EXHALE;
        }
    }
    if (!sideStep)
    {
        // The lock is what SetAction checks while a pending animation exists. Looping and
        // frame-holding rows leave it as it was, and a side step does not touch it either.
        if (row.playMode == PLAY_ONCE_UNINTERRUPTIBLE)
            unitFlags |= UNIT_SCRIPT_ANIM_LOCK;
        else if (row.playMode == PLAY_ONCE_REPLAY || row.playMode == PLAY_ONCE_INTERRUPTIBLE)
            unitFlags &= ~UNIT_SCRIPT_ANIM_LOCK;
    }
    unitFlags |= UNIT_ACTION_ANIM_STARTED;
}

// Brings layer 1 and the aim in line with the upper-body state. The valid flag makes it run once
// per change, so code that changes upperBodyState must clear that flag.
void CHLOGrunt::StartUpperBodyAnimation()
{
    if (flags2 & GRUNT2_UPPER_ANIM_VALID)
        return;
    flags2 |= GRUNT2_UPPER_ANIM_VALID;
    ResolveSlots();
    const GruntUpperBodyState& row = UpperBodyStateTable[std::clamp(upperBodyState, 0, 38)];
    CAnimInstance* body = GetAnimInstance();

    // The aim passes between the torso and the head as the upper body
    // becomes free to aim or stops being so.
    const FVEC3 zero(0.0f, 0.0f, 0.0f);
    if (QueryState(16))
    {
        if (!(flags2 & GRUNT2_AIM_ON_BODY))
        {
            // The head's angles have to be copied before they are zeroed below, so that the aim
            // continues from where the soldier was looking. Handing the aim back in the other
            // branch copies first for the same reason.
            aim = faceAngles = headAngles;
            if (body)
                body->SetPoseValid(1);
        }
        headAngles = zero;
        flags2 |= GRUNT2_HEAD_LOOK_RESET | GRUNT2_AIM_ON_BODY;
        SetAimPoint(zero);
    }
    else if (flags2 & GRUNT2_AIM_ON_BODY)
    {
        headAngles = aim;
        aim = zero;
        SetFacePoint(zero);
        if (body)
            body->SetPoseValid(1);
        flags2 &= ~GRUNT2_AIM_ON_BODY;
    }
    // Comes after the handover of the aim, which is thus done even for a body that lacks a second
    // layer.
    if (!body || body->GetLayerCount() < 2)
        return;
    if (row.playMode == PLAY_ONCE)
    {
        // These states ask for no animation on layer 1, blended like any other, whereas
        // PLAY_NOTHING and PLAY_HOLD_FRAME below leave the layer untouched.
        Play(body, 1, nullptr, 0, 1, 3.0f);
        return;
    }
    if (row.playMode == PLAY_NOTHING || row.playMode == PLAY_HOLD_FRAME)
        return;
    const int32_t loops = LoopCount(row.playMode);
    const int32_t value = row.slotName ? s_UpperBodySlots[upperBodyState] : row.animValue;
    const CAnim* anim =
        row.animKind == ANIMKIND_SLOT && !row.slotName ? nullptr : SelectAnimation(value, row.animKind);
    const CAnimLayer* layer = body->GetLayer(1);
    // Keeps an animation that already plays as wanted, except a PLAY_ONCE_REPLAY one that has
    // finished, which is started again.
    if (layer && layer->m_pAnim == anim && (layer->m_Loops == loops || (layer->m_Loops >= 0 && loops == 0)))
        if (!(row.playMode == PLAY_ONCE_REPLAY && LayerFinished(body, 1)))
            return;
    Play(body, 1, anim, loops, row.holdAtEnd, 3.0f);
}

int32_t CHLOGrunt::IsLayerFinished(int32_t layer)
{
    return LayerFinished(GetAnimInstance(), layer) ? 1 : 0;
}

int32_t CHLOGrunt::IsOnLadder()
{
    // Action 55 lies within the range but is left out because it is the fall from the ladder.
    // GetActionMotion repeats this test, so both must change together.
    return (action >= 50 && action <= 54) || action == 56 || action == 57 ? 1 : 0;
}

int32_t CHLOGrunt::IsRunningAction() const
{
    // These are the three rows with a speed of 400: the run, the backwards jog and the low run.
    return action == 9 || action == 85 || action == 138 ? 1 : 0;
}

int32_t CHLOGrunt::IsStationaryAction() const
{
    // Covers the stances and turns on the spot, standing, kneeling and lying, plus the passenger
    // row whose upper body is free. Other rows without speed, such as pressing a switch, do not
    // count.
    return (action >= 0 && action <= 3) || action == 5 || action == 6 || (action >= 11 && action <= 14) ||
                   action == 64 || (action >= 75 && action <= 78)
               ? 1
               : 0;
}

int32_t CHLOGrunt::IsUpperBodyUnlocked() const
{
    return GruntActionTable[action].upperBodyLocked ? 0 : 1;
}

int32_t CHLOGrunt::IsNotThrowing() const
{
    // An action that locks the upper body has already reset its state to 0, so no throw can be in
    // progress.
    if (GruntActionTable[action].upperBodyLocked)
        return 1;
    const int32_t s = upperBodyState;
    return (s >= 5 && s <= 8) || s == 26 || s == 27 ? 0 : 1;
}

int32_t CHLOGrunt::CanTurnLeft() const
{
    // Turn kind 0 allows both directions, 1 only left, 2 only right and 3 neither. A row may
    // therefore have a turn rate and still refuse to turn, as the flinch rows do.
    const int32_t kind = GruntActionTable[action].turnKind;
    return kind == 0 || kind == 1 ? 1 : 0;
}

int32_t CHLOGrunt::CanTurnRight() const
{
    const int32_t kind = GruntActionTable[action].turnKind;
    return kind == 0 || kind == 2 ? 1 : 0;
}

int32_t CHLOGrunt::GetActionRagDollFlag() const
{
    return GruntActionTable[action].posture;
}

float CHLOGrunt::GetTurnRate()
{
    GruntPlayerInputs in;
    // Direct turning overrides the row completely, even one whose own rate is 0.
    if (player && g_GruntRuleLinks.playerInputs(this, &in) && in.directTurn)
        return 360.0f;
    return GruntActionTable[action].turnRate;
}

void CHLOGrunt::PlayFlinch()
{
    // 116 and 76 are rule numbers, not actions; the flinch happens only if the movement rules have
    // an entry for the soldier's current action.
    ApplyStateRule(side == LocalSide ? 116 : 76);
}

void CHLOGrunt::ComputeMaxSpeed()
{
    // The catch-up bonus is added before the factors are applied. A follower walking at 130,
    // undrawn for 40 frames, gets 130 + 200 = 330, and with a speed factor of 1 but less than 30%
    // health 231. The bonus stops growing at 500.
    maxSpeed = GruntActionTable[action].speed;
    // An unseen follower catches up with his leader.
    if (behaviour == BEHAVIOUR_FOLLOW_LEADER && moveState == MOVESTATE_FOLLOW_ROUTE && instance)
        maxSpeed += 5.0f * float(std::clamp(instance->GetFramesSinceDrawn(), 0, 100));
    maxSpeed *= speedFactor;
    if (health < 0.3f * GetMaxHealth())
        maxSpeed *= 0.7f;
}

// Sets this frame's speed. Players and climbers take the row's speed at once, others build it up
// or lose it through the acceleration passed in; the clamp applies to all, so a badly hurt player
// runs at 280 instead of 400.
void CHLOGrunt::UpdateBody(float acceleration)
{
    ComputeMaxSpeed();
    if (IsOnLadder() || player)
        currentSpeed = GruntActionTable[action].speed;
    else
        currentSpeed += acceleration * GameFrameDelta();
    // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
    // its bounds are reversed.
    currentSpeed = std::clamp(currentSpeed, 0.0f, std::max(maxSpeed, 0.0f));
    // Another side's soldier steps his legs at the pace he really moves.
    if (IsOtherSide() && maxSpeed > 0.0f)
    {
        const float dt = GameFrameDelta();
        // Off the floor the mover's own distance is divided by the frame time, with a guard for a
        // frame of zero length. A measured 50 against a maximum of 400 gives 0.125, which is
        // raised to 0.2 so that the legs never quite stop.
        const float measured = mover.m_OnFloor ? currentSpeed : dt > 0.0f ? mover.GetSpeed() / dt : 0.0f;
        if (measured != 0.0f)
            SetAnimSpeedFactor(std::clamp(measured / maxSpeed, 0.2f, 1.0f));
    }
}

void CHLOGrunt::GetActionMotion(const FVEC3& facing, FVEC3& direction, float& speed) const
{
    speed = currentSpeed;
    direction = FVEC3(0, 0, 0);
    const GruntAction& row = GruntActionTable[action];
    if ((action >= 50 && action <= 54) || action == 56 || action == 57)
    {
        // On a ladder the motion is purely vertical, and a heading of 180 means down rather than
        // backwards. Rows without speed still get a direction, but they have no speed to go with
        // it.
        direction = FVEC3(0.0f, row.moveHeading == 180.0f ? -1.0f : 1.0f, 0.0f);
        return;
    }
    if (speed == 0.0f)
        return;
    // fmod keeps the sign of its argument, hence the correction for negative angles. Facing 270
    // with a heading of 180 gives 450, then 90, which is motion along positive x; an angle of 0
    // points along positive z.
    float yaw = std::fmod(facing.y + row.moveHeading, 360.0f);
    if (yaw < 0.0f)
        yaw += 360.0f;
    const float radians = yaw * 3.14159265f / 180.0f;
    direction = FVEC3(std::sin(radians), 0.0f, std::cos(radians));
    // Limits only the speed handed out; currentSpeed stays as it is, so the soldier is back at
    // full pace as soon as he leaves the slow ground.
    if (flags3 & GRUNT3_SLOW_GROUND)
        speed = std::min(speed, 300.0f);
}

void CHLOGrunt::SetAnimSpeedFactor(float factor)
{
    CAnimInstance* body = GetAnimInstance();
    CAnimLayer* layer = body ? body->GetLayer(0) : nullptr;
    if (!layer || !layer->m_pAnim || factor == 0.0f)
        return;
    // Computed from the animation's own rate rather than the layer's current one, so repeated
    // calls do not multiply up. A factor of 0 is ignored above and would otherwise freeze the
    // pose.
    layer->m_FrameRate = layer->m_pAnim->m_FramesPerSecond * factor;
}

// Tells whether a dead soldier has come to rest. A living one never has; an inactive one, a rag
// doll, or one in actions 98 to 105, where he already lies on the ground, has at once.
int32_t CHLOGrunt::HasDeathPoseEnded()
{
    if (health > 0.0f)
        return 0;
    if (!IsActive() || (flags3 & GRUNT3_RAG_DOLL))
        return 1;
    if (action >= 98 && action <= 105)
        return 1;
    const int32_t a = action;
    // These are row positions for deaths, falls, burning and the vehicle seats. An action not
    // listed returns 0, so a new death row must be added here or its pose would never count as
    // ended.
    const bool dying = a == 19 || (a >= 21 && a <= 28) || (a >= 36 && a <= 43) || a == 49 ||
                       (a >= 58 && a <= 70) || a == 83 || (a >= 88 && a <= 91) || a == 106 || a == 110 ||
                       (a >= 130 && a <= 134);
    // Until the animation has started, layer 0 still shows the previous action, and its end would
    // be mistaken for the end of the death pose.
    if (!dying || !(unitFlags & UNIT_ACTION_ANIM_STARTED))
        return 0;
    // An action that loops or holds its frame (the seat poses among them)
    // never finishes: a man who died in it has ended his death pose once it
    // has started.
    const int32_t mode = GruntActionTable[a].playMode;
    return mode == PLAY_LOOP || mode == PLAY_HOLD_FRAME || IsLayerFinished(0) ? 1 : 0;
}
