/*
 * Keeps one global table that ties fixed slot names to loaded animations, and fills it on request
 * from scripts. A request names its slot by text or by index; both ways end in FillSlot, which
 * gets the animation through the AddAnimation loader service and stores the pointer. A filled slot
 * is not replaced, so ClearAnimSlots has to run before a different set can be loaded. While the
 * loader services report a level replay, clearing and loading by name do nothing, and the slots
 * keep what they hold.
 */
#include "script/AnimSlots.h"
#include "Tessaro3/Base/Log.h"

#include "script/LoaderServices.h"
#include "script/ScriptFunctionTable.h"

#include <cstdio>
#include <cstring>

// A slot's position is its index for LoadAnimSlotByIndex, so inserting or reordering entries
// changes which slot an index means. The table opens with three runs of 29 slots in the same
// order: pistol from 0, rifle from 29, LAW from 58. STANDING_WALK is therefore 2, 31 and 60 in
// turn. From FALLING_MID_AIR at 87 on, that spacing no longer holds, and later weapon slots such
// as the jog and idle ones stand in groups of their own. Every entry needs a name, since
// FindAnimSlot hands each one it passes to strcmp.
AnimSlot AnimSlotTable[ANIM_SLOT_COUNT] = {
    {"STANDING_PATROL_STANCE_WITH_PISTOL", nullptr},
    {"STANDING_STANCE_WITH_PISTOL", nullptr},
    {"STANDING_WALK_WITH_PISTOL", nullptr},
    {"STANDING_RUN_WITH_PISTOL", nullptr},
    {"STANDING_LIMPING_RUN_WITH_PISTOL", nullptr},
    {"STANDING_TURN_LEFT_WITH_PISTOL", nullptr},
    {"STANDING_TURN_RIGHT_WITH_PISTOL", nullptr},
    {"STANDING_WALK_BACKWARDS_WITH_PISTOL", nullptr},
    {"STANDING_STRAFE_LEFT_WITH_PISTOL", nullptr},
    {"STANDING_STRAFE_LEFT_FORWARDS_WITH_PISTOL", nullptr},
    {"STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_PISTOL", nullptr},
    {"STANDING_STRAFE_RIGHT_WITH_PISTOL", nullptr},
    {"STANDING_STRAFE_RIGHT_FORWARDS_WITH_PISTOL", nullptr},
    {"STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_PISTOL", nullptr},
    {"KNEELING_STRAFE_LEFT_WITH_PISTOL", nullptr},
    {"KNEELING_STRAFE_LEFT_FORWARDS_WITH_PISTOL", nullptr},
    {"KNEELING_STRAFE_RIGHT_WITH_PISTOL", nullptr},
    {"KNEELING_STRAFE_RIGHT_FORWARDS_WITH_PISTOL", nullptr},
    {"KNEELING_STANCE_WITH_PISTOL", nullptr},
    {"KNEELING_TURN_LEFT_WITH_PISTOL", nullptr},
    {"KNEELING_TURN_RIGHT_WITH_PISTOL", nullptr},
    {"KNEELING_WALK_WITH_PISTOL", nullptr},
    {"KNEELING_WALK_BACKWARDS_WITH_PISTOL", nullptr},
    {"CRAWLING_STANCE_WITH_PISTOL", nullptr},
    {"CRAWLING_TURN_LEFT_WITH_PISTOL", nullptr},
    {"CRAWLING_TURN_RIGHT_WITH_PISTOL", nullptr},
    {"CRAWLING_FORWARDS_WITH_PISTOL", nullptr},
    {"CRAWLING_BACKWARDS_WITH_PISTOL", nullptr},
    {"GUARD_PATROL_WITH_PISTOL", nullptr},
    {"STANDING_PATROL_STANCE_WITH_RIFLE", nullptr},
    {"STANDING_STANCE_WITH_RIFLE", nullptr},
    {"STANDING_WALK_WITH_RIFLE", nullptr},
    {"STANDING_RUN_WITH_RIFLE", nullptr},
    {"STANDING_LIMPING_RUN_WITH_RIFLE", nullptr},
    {"STANDING_TURN_LEFT_WITH_RIFLE", nullptr},
    {"STANDING_TURN_RIGHT_WITH_RIFLE", nullptr},
    {"STANDING_WALK_BACKWARDS_WITH_RIFLE", nullptr},
    {"STANDING_STRAFE_LEFT_WITH_RIFLE", nullptr},
    {"STANDING_STRAFE_LEFT_FORWARDS_WITH_RIFLE", nullptr},
    {"STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_RIFLE", nullptr},
    {"STANDING_STRAFE_RIGHT_WITH_RIFLE", nullptr},
    {"STANDING_STRAFE_RIGHT_FORWARDS_WITH_RIFLE", nullptr},
    {"STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_RIFLE", nullptr},
    {"KNEELING_STRAFE_LEFT_WITH_RIFLE", nullptr},
    {"KNEELING_STRAFE_LEFT_FORWARDS_WITH_RIFLE", nullptr},
    {"KNEELING_STRAFE_RIGHT_WITH_RIFLE", nullptr},
    {"KNEELING_STRAFE_RIGHT_FORWARDS_WITH_RIFLE", nullptr},
    {"KNEELING_STANCE_WITH_RIFLE", nullptr},
    {"KNEELING_TURN_LEFT_WITH_RIFLE", nullptr},
    {"KNEELING_TURN_RIGHT_WITH_RIFLE", nullptr},
    {"KNEELING_WALK_WITH_RIFLE", nullptr},
    {"KNEELING_WALK_BACKWARDS_WITH_RIFLE", nullptr},
    {"CRAWLING_STANCE_WITH_RIFLE", nullptr},
    {"CRAWLING_TURN_LEFT_WITH_RIFLE", nullptr},
    {"CRAWLING_TURN_RIGHT_WITH_RIFLE", nullptr},
    {"CRAWLING_FORWARDS_WITH_RIFLE", nullptr},
    {"CRAWLING_BACKWARDS_WITH_RIFLE", nullptr},
    {"GUARD_PATROL_WITH_RIFLE", nullptr},
    {"STANDING_PATROL_STANCE_WITH_LAW", nullptr},
    {"STANDING_STANCE_WITH_LAW", nullptr},
    {"STANDING_WALK_WITH_LAW", nullptr},
    {"STANDING_RUN_WITH_LAW", nullptr},
    {"STANDING_LIMPING_RUN_WITH_LAW", nullptr},
    {"STANDING_TURN_LEFT_WITH_LAW", nullptr},
    {"STANDING_TURN_RIGHT_WITH_LAW", nullptr},
    {"STANDING_WALK_BACKWARDS_WITH_LAW", nullptr},
    {"STANDING_STRAFE_LEFT_WITH_LAW", nullptr},
    {"STANDING_STRAFE_LEFT_FORWARDS_WITH_LAW", nullptr},
    {"STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_LAW", nullptr},
    {"STANDING_STRAFE_RIGHT_WITH_LAW", nullptr},
    {"STANDING_STRAFE_RIGHT_FORWARDS_WITH_LAW", nullptr},
    {"STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_LAW", nullptr},
    {"KNEELING_STRAFE_LEFT_WITH_LAW", nullptr},
    {"KNEELING_STRAFE_LEFT_FORWARDS_WITH_LAW", nullptr},
    {"KNEELING_STRAFE_RIGHT_WITH_LAW", nullptr},
    {"KNEELING_STRAFE_RIGHT_FORWARDS_WITH_LAW", nullptr},
    {"KNEELING_STANCE_WITH_LAW", nullptr},
    {"KNEELING_TURN_LEFT_WITH_LAW", nullptr},
    {"KNEELING_TURN_RIGHT_WITH_LAW", nullptr},
    {"KNEELING_WALK_WITH_LAW", nullptr},
    {"KNEELING_WALK_BACKWARDS_WITH_LAW", nullptr},
    {"CRAWLING_STANCE_WITH_LAW", nullptr},
    {"CRAWLING_TURN_LEFT_WITH_LAW", nullptr},
    {"CRAWLING_TURN_RIGHT_WITH_LAW", nullptr},
    {"CRAWLING_FORWARDS_WITH_LAW", nullptr},
    {"CRAWLING_BACKWARDS_WITH_LAW", nullptr},
    {"GUARD_PATROL_WITH_LAW", nullptr},
    {"FALLING_MID_AIR", nullptr},
    {"FALLING_LAND", nullptr},
    {"FALLING_LAND_DIE", nullptr},
    {"FALLING_LAND_INJURED", nullptr},
    {"STANDING_GIVE_STOP_SIGNAL", nullptr},
    {"STANDING_GIVE_ATTACK_SIGNAL", nullptr},
    {"STANDING_GIVE_FOLLOW_ME_SIGNAL", nullptr},
    {"STANDING_KNOCKED_DOWN_BACK", nullptr},
    {"STANDING_KNOCKED_DOWN_FORWARD", nullptr},
    {"STANDING_KNOCKED_DOWN_LEFT", nullptr},
    {"STANDING_KNOCKED_DOWN_RIGHT", nullptr},
    {"FALL_FROM_TOWER_FORWARD", nullptr},
    {"FALL_FROM_TOWER_BACKWARD", nullptr},
    {"FALL_FROM_TOWER_LEFT", nullptr},
    {"FALL_FROM_TOWER_RIGHT", nullptr},
    {"WALK_WITH_STAFF", nullptr},
    {"IDLE_SCRATCH_BUM", nullptr},
    {"IDLE_DRAG_ON_CIGARETTE", nullptr},
    {"IDLE_LOOK_AROUND_WITH_GUN", nullptr},
    {"IDLE_SNEEZE", nullptr},
    {"IDLE_WIPE_BROW", nullptr},
    {"GOAT_STANDING", nullptr},
    {"GOAT_GRAZING", nullptr},
    {"GOAT_WALK", nullptr},
    {"GOAT_DEATH", nullptr},
    {"PRESS_SWITCH", nullptr},
    {"SHOTGUN_DEATH_BACK", nullptr},
    {"SHOTGUN_DEATH_FORWARD", nullptr},
    {"SHOTGUN_DEATH_LEFT", nullptr},
    {"SHOTGUN_DEATH_RIGHT", nullptr},
    {"MG_INJURED_BACK", nullptr},
    {"MG_INJURED_FORWARD", nullptr},
    {"MG_INJURED_LEFT", nullptr},
    {"MG_INJURED_RIGHT", nullptr},
    {"MG_DEATH_BACK", nullptr},
    {"MG_DEATH_FORWARD", nullptr},
    {"MG_DEATH_LEFT", nullptr},
    {"MG_DEATH_RIGHT", nullptr},
    {"KNIFE_KILL_STEALTH", nullptr},
    {"FIST_KILL_STEALTH", nullptr},
    {"USE_BINOCULARS", nullptr},
    {"MOUNT_LADDER_BOTTOM", nullptr},
    {"MOUNT_LADDER_TOP", nullptr},
    {"STATIONARY_ON_LADDER", nullptr},
    {"CLIMB_LADDER_UP", nullptr},
    {"CLIMB_LADDER_DOWN", nullptr},
    {"DISMOUNT_LADDER_BOTTOM", nullptr},
    {"DISMOUNT_LADDER_TOP", nullptr},
    {"KNEELING_DISCARD_LAW", nullptr},
    {"USE_COMMS", nullptr},
    {"DRIVE_VEHICLE", nullptr},
    {"STAND_IN_VEHICLE", nullptr},
    {"AIM_VEHICLE_GUN", nullptr},
    {"STEER_VEHICLE", nullptr},
    {"PASSENGER_IN_VEHICLE", nullptr},
    {"IDLE01_IN_VEHICLE", nullptr},
    {"IDLE02_IN_VEHICLE", nullptr},
    {"IDLE03_IN_VEHICLE", nullptr},
    {"IDLE04_IN_VEHICLE", nullptr},
    {"POP_DOWN_VEHICLE", nullptr},
    {"AIM_TANK_GUN", nullptr},
    {"PRONE_DEATH", nullptr},
    {"CRAWLING_USE_COMMS", nullptr},
    {"CRAWLING_USE_BINOCULARS", nullptr},
    {"STANDING_JOG_BACKWARDS_WITH_PISTOL", nullptr},
    {"STANDING_JOG_BACKWARDS_WITH_RIFLE", nullptr},
    {"STANDING_JOG_BACKWARDS_WITH_LAW", nullptr},
    {"CRAWLING_DISCARD_LAW", nullptr},
    {"STANDING_FLINCH", nullptr},
    {"UNLOCK_DOOR", nullptr},
    {"HEADSHOT_DEATH", nullptr},
    {"HEADSHOT_DEATH_FROM_BACK", nullptr},
    {"HEADSHOT_DEATH_FROM_LEFT", nullptr},
    {"HEADSHOT_DEATH_FROM_RIGHT", nullptr},
    {"RECOVER_FROM_FORWARDS_DEATH", nullptr},
    {"RECOVER_FROM_BACKWARDS_DEATH", nullptr},
    {"RECOVER_FROM_LEFT_DEATH", nullptr},
    {"RECOVER_FROM_RIGHT_DEATH", nullptr},
    {"PRONE_PLANT_EXPLOSIVES", nullptr},
    {"DEFUSE_EXPLOSIVES", nullptr},
    {"HELP_ME_FRONT", nullptr},
    {"HELP_ME_BACK", nullptr},
    {"HELP_ME_LEFT", nullptr},
    {"HELP_ME_RIGHT", nullptr},
    {"TANK_COMMANDER_DEATH", nullptr},
    {"PRONE_TRANSITION", nullptr},
    {"WAVE_ON", nullptr},
    {"SALUTE", nullptr},
    {"COWER", nullptr},
    {"STANDING_UPRIGHT_PISTOL_IDLE_0", nullptr},
    {"STANDING_UPRIGHT_PISTOL_IDLE_1", nullptr},
    {"STANDING_UPRIGHT_PISTOL_IDLE_2", nullptr},
    {"STANDING_UPRIGHT_PISTOL_IDLE_3", nullptr},
    {"STANDING_UPRIGHT_RIFLE_IDLE_0", nullptr},
    {"STANDING_UPRIGHT_RIFLE_IDLE_1", nullptr},
    {"STANDING_UPRIGHT_RIFLE_IDLE_2", nullptr},
    {"STANDING_UPRIGHT_RIFLE_IDLE_3", nullptr},
    {"STANDING_UPRIGHT_LAW_IDLE_0", nullptr},
    {"STANDING_UPRIGHT_LAW_IDLE_1", nullptr},
    {"STANDING_UPRIGHT_LAW_IDLE_2", nullptr},
    {"STANDING_UPRIGHT_LAW_IDLE_3", nullptr},
    {"KNEELING_PISTOL_IDLE_0", nullptr},
    {"KNEELING_PISTOL_IDLE_1", nullptr},
    {"KNEELING_PISTOL_IDLE_2", nullptr},
    {"KNEELING_PISTOL_IDLE_3", nullptr},
    {"KNEELING_RIFLE_IDLE_0", nullptr},
    {"KNEELING_RIFLE_IDLE_1", nullptr},
    {"KNEELING_RIFLE_IDLE_2", nullptr},
    {"KNEELING_RIFLE_IDLE_3", nullptr},
    {"KNEELING_LAW_IDLE_0", nullptr},
    {"KNEELING_LAW_IDLE_1", nullptr},
    {"KNEELING_LAW_IDLE_2", nullptr},
    {"KNEELING_LAW_IDLE_3", nullptr},
    {"USE_DETONATOR", nullptr},
    {"PRONE_USE_DETONATOR", nullptr},
    {"COCK_SHOTGUN", nullptr},
    {"PRONE_COCK_SHOTGUN", nullptr},
    {"THANKYOU_1", nullptr},
    {"THANKYOU_2", nullptr},
    {"DEFUSE_NUKE", nullptr},
    {"USE_GEIGER_COUNTER", nullptr},
    {"USE_MEDIKIT", nullptr},
    {"PRONE_USE_MEDIKIT", nullptr},
    {"STANDING_SLEEPING", nullptr},
    {"SCRIPTED_UNCONSCIOUS", nullptr},
    {"TALKING", nullptr},
    {"DISEMBARK_VEHICLE_LEFT", nullptr},
    {"DISEMBARK_VEHICLE_RIGHT", nullptr},
    {"STANDING_WALK_WITH_KNIFE", nullptr},
    {"STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_KNIFE", nullptr},
    {"STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_KNIFE", nullptr},
    {"STANDING_WALK_BACKWARDS_WITH_KNIFE", nullptr},
    {"STRETCH", nullptr},
    {"GAS_CHOKE", nullptr},
    {"GAS_CHOKE_KNEELING", nullptr},
    {"GAS_CHOKE_PRONE", nullptr},
    {"SCRIPTED_ANIM_1", nullptr},
    {"SCRIPTED_ANIM_2", nullptr},
    {"SCRIPTED_ANIM_3", nullptr},
    {"SCRIPTED_ANIM_4", nullptr},
    {"SCRIPTED_ANIM_5", nullptr},
    {"RUNNING_PANIC", nullptr},
    {"CRAWLING_ROLL_LEFT", nullptr},
    {"CRAWLING_ROLL_RIGHT", nullptr},
    {"STANDING_ON_FIRE", nullptr},
    {"STANDING_ON_FIRE2", nullptr},
    {"STANDING_ON_FIRE3", nullptr},
    {"STANDING_ON_FIRE4", nullptr},
    {"PRONE_ON_FIRE", nullptr},
    {"DISEMBARK_TRUCK_REAR", nullptr},
    {"OPEN_DOOR", nullptr},
    {"GRENADE_PULL_PIN", nullptr},
    {"GRENADE_PULL_PIN2", nullptr},
    {"CRAWLING_GRENADE_PULL_PIN", nullptr},
    {"LEAN_LEFT", nullptr},
    {"LEAN_RIGHT", nullptr},
    {"LEAN_LEFT_PISTOL", nullptr},
    {"LEAN_RIGHT_PISTOL", nullptr},
    {"LEAN_LEFT_LAW", nullptr},
    {"LEAN_RIGHT_LAW", nullptr},
    {"STANDING_RUN_LOW_WITH_PISTOL", nullptr},
    {"STANDING_RUN_LOW_WITH_RIFLE", nullptr},
    {"STANDING_RUN_LOW_WITH_LAW", nullptr},
    {"STATS_SCREEN_PISTOL_POSE_RIFLEMAN", nullptr},
    {"STATS_SCREEN_PISTOL_POSE_SNIPER", nullptr},
    {"STATS_SCREEN_PISTOL_POSE_HEAVY", nullptr},
    {"STATS_SCREEN_PISTOL_POSE_DEMOLITION", nullptr},
    {"STATS_SCREEN_RIFLE_POSE_RIFLEMAN", nullptr},
    {"STATS_SCREEN_RIFLE_POSE_SNIPER", nullptr},
    {"STATS_SCREEN_RIFLE_POSE_HEAVY", nullptr},
    {"STATS_SCREEN_RIFLE_POSE_DEMOLITION", nullptr},
};

namespace
{
// A slot that cannot take its animation is told in the log, and the level
// start goes on: units that need the slot play nothing for it.
void ShowMessage(const char* text, const char* caption)
{
    // The caption is printed first and the text after it, so a failed load reads like "bad anim: "
    // followed by the file name. The callers pass the file as text and the problem as caption. The
    // log source is the same for loads by name and by index.
    LogError("LoadAnimSlot", "%s: %s", caption, text);
}

// The shared last step of both load functions. The caller must already have settled that the slot
// exists. It returns 1 when the slot holds an animation afterwards, whether from this call or an
// earlier one, and 0 when it is still empty.
int32_t FillSlot(AnimSlot& slot, const char* fileName)
{
    // Tested before the loader service is called, so a second request loads nothing: the first
    // animation stays, the new file name is only logged, and the caller still gets 1. To put
    // another animation in the slot, its pointer has to be cleared first.
    if (slot.anim)
    {
        // A null file name becomes an empty string because the message is formatted with %s, which
        // must not be given a null pointer.
        ShowMessage(fileName ? fileName : "", "Attempt to load anim twice!");
        return 1;
    }
    // A script that passes no file name gets the same answer as for a file
    // that cannot be read.
    slot.anim = fileName && g_LoaderServices.AddAnimation ? g_LoaderServices.AddAnimation(fileName) : nullptr;
    // Three cases meet here: no file name, no AddAnimation service installed, and a service that
    // returned null. All give the same message and leave the slot empty, so a later call may try
    // again.
    if (!slot.anim)
    {
        ShowMessage(fileName ? fileName : "", "bad anim");
        return 0;
    }
    return 1;
}

} // namespace

// Nonzero while a level is being replayed, when the animations already in the table are to be
// kept. If no IsLevelReplaying service is installed the answer is 0, and slots are cleared and
// loaded as usual. ClearAnimSlots and LoadAnimSlot both depend on this answer and need to agree:
// if only the clearing were skipped, each repeated load by name would be logged as a second load.
int32_t KeepingAnimSlots()
{
    return g_LoaderServices.IsLevelReplaying && g_LoaderServices.IsLevelReplaying();
}

// Goes through the table from the start and returns the first match, or -1 for a null or unknown
// name. The comparison is exact and case-sensitive, so "cower" does not find COWER. The result can
// be passed to LoadAnimSlotByIndex as it is, since that function refuses -1.
int32_t FindAnimSlot(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < ANIM_SLOT_COUNT; ++i)
        if (std::strcmp(AnimSlotTable[i].name, name) == 0)
            return i;
    return -1;
}

int32_t LoadAnimSlot(const char* slotName, const char* fileName)
{
    // This comes before the name is looked up, so during a replay even an unknown slot name or a
    // missing file name returns 1, and nothing is logged. Mistakes in a script's slot names
    // therefore show up only when the level is not being replayed.
    if (KeepingAnimSlots())
        return 1;
    int32_t index = FindAnimSlot(slotName);
    // A null slot name arrives here too, as FindAnimSlot answers -1 for it. The log line carries
    // the file name, not the slot name that was not found.
    if (index < 0)
    {
        ShowMessage(fileName ? fileName : "", "Anim slot name not defined in code!");
        return 0;
    }
    return FillSlot(AnimSlotTable[index], fileName);
}

// Skips the name search and goes straight to the slot. It does not ask KeepingAnimSlots, so a call
// during a replay still reaches FillSlot, which keeps an animation that is already there and logs
// the repeated load.
int32_t LoadAnimSlotByIndex(int32_t index, const char* fileName)
{
    // The index comes from outside and has to be checked before it is used on the table. Valid
    // values run from 0 to ANIM_SLOT_COUNT - 1; any other gives 0 without a log entry, unlike an
    // unknown name in LoadAnimSlot.
    if (index < 0 || index >= ANIM_SLOT_COUNT)
        return 0;
    return FillSlot(AnimSlotTable[index], fileName);
}

// Empties the slots so that FillSlot will accept new animations. Only the table's pointers are
// dropped; the animations themselves are not released here. Code that copied a pointer out of a
// slot is not told about the change.
void ClearAnimSlots()
{
    // Returning here leaves the whole table as it was, which is what lets LoadAnimSlot skip its
    // work during the same replay.
    if (KeepingAnimSlots())
        return;
    for (AnimSlot& slot : AnimSlotTable)
        slot.anim = nullptr;
}

// The script-side entry for loading by name. C linkage leaves the parameter types out of the
// symbol, so the linker will not notice a declaration elsewhere that disagrees; change the
// signature in every place together. Both strings may be null, as the functions behind it handle
// that.
extern "C" int32_t Script_LoadAnimSlot(const char* slotName, const char* fileName)
{
    return LoadAnimSlot(slotName, fileName);
}

// The same entry for scripts that give a slot number. Such numbers are positions in AnimSlotTable,
// so they stay right only as long as the table's order does.
extern "C" int32_t Script_LoadAnimSlotByIndex(int32_t index, const char* fileName)
{
    return LoadAnimSlotByIndex(index, fileName);
}
