// The script functions that load the fixed sets of animations into their
// named slots: the soldiers' movement set, the relaxed stances, ladders,
// goats, the staff walk and cower, and the defusing animations.

#include "routing/WaypointManager.h"
#include "script/AnimSlots.h"
#include "script/ScriptFunctionTable.h"
#include "units/HLOUnit.h"

namespace
{
// One row of a set: which named slot to fill and which animation file fills it. LoadAnimSet walks
// arrays of these rows in order, so a set is changed by editing its table, and the load code stays
// as it is. Both members are plain pointers to string literals, which live as long as the program,
// so nothing here has to be freed.
struct AnimSetEntry
{
    // The key FindAnimSlot looks up and LoadAnimSlot is called with. The compiler can't check the
    // spelling: a name that FindAnimSlot answers with a negative index still goes on to
    // LoadAnimSlot, and it is that call's answer that counts.
    const char* slot;
    // Used only when the slot is still empty. For a slot that already holds an animation this name
    // is never looked at, even if it differs from the file that filled the slot.
    const char* file;
};

// Getting on, staying on, climbing and getting off, with separate slots for the bottom and the top
// of the ladder. No other table in this file names these slots, so Script_LoadLadderAnims is the
// only function here that fills them.
const AnimSetEntry kLadderAnims[] = {
    {"MOUNT_LADDER_BOTTOM", "climb_ladder_start_bottom.prs"},
    {"MOUNT_LADDER_TOP", "climb_ladder_start_top.prs"},
    {"STATIONARY_ON_LADDER", "climb_ladder_static.prs"},
    {"CLIMB_LADDER_UP", "climb_ladder_up_loop.prs"},
    {"CLIMB_LADDER_DOWN", "climb_ladder_down_loop.prs"},
    {"DISMOUNT_LADDER_BOTTOM", "climb_ladder_end_bottom.prs"},
    {"DISMOUNT_LADDER_TOP", "climb_ladder_end_top.prs"},
};
// The pistol, rifle and LAW blocks at the top name the same 28 slots, told apart by the weapon at
// the end of the slot name; the four knife rows sit inside the pistol block. Several slots may
// share one file: the pistol's and the LAW's crawling slots use the rifle's prone files, and the
// 20 slots from STANDING_KNOCKED_DOWN_BACK to HEADSHOT_DEATH_FROM_RIGHT all use one knocked-down
// file. Giving one of them its own animation means changing just that row. The
// STANDING_STANCE_WITH_ slots are not here; the relaxed sets fill those.
const AnimSetEntry kSoldierMoveAnims[] = {
    {"STANDING_PATROL_STANCE_WITH_PISTOL", "upright_stance_with_pistol.prs"},
    {"STANDING_WALK_WITH_PISTOL", "upright_walk_with_pistol.prs"},
    {"STANDING_WALK_WITH_KNIFE", "stealthy_walk_with_knife.prs"},
    {"STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_KNIFE", "Stealthy_StrafeNE_with_Knife.prs"},
    {"STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_KNIFE", "Stealthy_StrafeNW_with_Knife.prs"},
    {"STANDING_WALK_BACKWARDS_WITH_KNIFE", "Stealthy_walk_backwards_with_Knife.prs"},
    {"STANDING_RUN_WITH_PISTOL", "upright_relaxed_run_with_pistol.prs"},
    {"STANDING_LIMPING_RUN_WITH_PISTOL", "upright_limp_run_with_pistol.prs"},
    {"STANDING_TURN_LEFT_WITH_PISTOL", "upright_relaxed_turn_left_with_pistol.prs"},
    {"STANDING_TURN_RIGHT_WITH_PISTOL", "upright_relaxed_turn_right_with_pistol.prs"},
    {"STANDING_WALK_BACKWARDS_WITH_PISTOL", "upright_walk_backwards_with_pistol.prs"},
    {"STANDING_STRAFE_LEFT_WITH_PISTOL", "Upright_StrafeW_with_pistol.prs"},
    {"STANDING_STRAFE_LEFT_FORWARDS_WITH_PISTOL", "Upright_StrafeNW_with_pistol.prs"},
    {"STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_PISTOL", "Walk_StrafeNW_pistol.prs"},
    {"STANDING_STRAFE_RIGHT_WITH_PISTOL", "Upright_StrafeE_with_pistol.prs"},
    {"STANDING_STRAFE_RIGHT_FORWARDS_WITH_PISTOL", "Upright_StrafeNE_with_pistol.prs"},
    {"STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_PISTOL", "Walk_StrafeNE_pistol.prs"},
    {"KNEELING_STRAFE_LEFT_WITH_PISTOL", "Crouched_StrafeW_with_pistol.prs"},
    {"KNEELING_STRAFE_LEFT_FORWARDS_WITH_PISTOL", "Crouched_StrafeNW_pistol.prs"},
    {"KNEELING_STRAFE_RIGHT_WITH_PISTOL", "Crouched_StrafeE_with_pistol.prs"},
    {"KNEELING_STRAFE_RIGHT_FORWARDS_WITH_PISTOL", "Crouched_StrafeNE_pistol.prs"},
    {"KNEELING_STANCE_WITH_PISTOL", "kneeling_stance_with_pistol.prs"},
    {"KNEELING_TURN_LEFT_WITH_PISTOL", "kneeling_turn_left_with_pistol.prs"},
    {"KNEELING_TURN_RIGHT_WITH_PISTOL", "kneeling_turn_right_with_pistol.prs"},
    {"KNEELING_WALK_WITH_PISTOL", "crouched_relaxed_walk_with_pistol.prs"},
    {"KNEELING_WALK_BACKWARDS_WITH_PISTOL", "crouched_relaxed_walk_back_with_pistol.prs"},
    {"CRAWLING_STANCE_WITH_PISTOL", "prone_stance_with_rifle.prs"},
    {"CRAWLING_TURN_LEFT_WITH_PISTOL", "prone_turn_left_with_rifle.prs"},
    {"CRAWLING_TURN_RIGHT_WITH_PISTOL", "prone_turn_right_with_rifle.prs"},
    {"CRAWLING_FORWARDS_WITH_PISTOL", "prone_crawl_with_rifle.prs"},
    {"CRAWLING_BACKWARDS_WITH_PISTOL", "prone_crawl_backwards_with_rifle.prs"},
    {"GUARD_PATROL_WITH_PISTOL", "upright_patrol_with_pistol.prs"},
    {"STANDING_PATROL_STANCE_WITH_RIFLE", "upright_stance_with_rifle.prs"},
    {"STANDING_WALK_WITH_RIFLE", "upright_walk_with_rifle.prs"},
    {"STANDING_RUN_WITH_RIFLE", "upright_relaxed_run_with_rifle.prs"},
    {"STANDING_LIMPING_RUN_WITH_RIFLE", "upright_limp_run_with_rifle.prs"},
    {"STANDING_TURN_LEFT_WITH_RIFLE", "upright_relaxed_turn_left_with_rifle.prs"},
    {"STANDING_TURN_RIGHT_WITH_RIFLE", "upright_relaxed_turn_right_with_rifle.prs"},
    {"STANDING_WALK_BACKWARDS_WITH_RIFLE", "upright_walk_backwards_with_rifle.prs"},
    {"STANDING_STRAFE_LEFT_WITH_RIFLE", "Upright_StrafeW_with_rifle.prs"},
    {"STANDING_STRAFE_LEFT_FORWARDS_WITH_RIFLE", "Upright_StrafeNW_with_rifle.prs"},
    {"STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_RIFLE", "Walk_StrafeNW_rifle.prs"},
    {"STANDING_STRAFE_RIGHT_WITH_RIFLE", "Upright_StrafeE_with_rifle.prs"},
    {"STANDING_STRAFE_RIGHT_FORWARDS_WITH_RIFLE", "Upright_StrafeNE_with_rifle.prs"},
    {"STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_RIFLE", "Walk_StrafeNE_rifle.prs"},
    {"KNEELING_STRAFE_LEFT_WITH_RIFLE", "Crouched_StrafeW_with_rifle.prs"},
    {"KNEELING_STRAFE_LEFT_FORWARDS_WITH_RIFLE", "Crouched_StrafeNW_rifle.prs"},
    {"KNEELING_STRAFE_RIGHT_WITH_RIFLE", "Crouched_StrafeE_with_rifle.prs"},
    {"KNEELING_STRAFE_RIGHT_FORWARDS_WITH_RIFLE", "Crouched_StrafeNE_rifle.prs"},
    {"KNEELING_STANCE_WITH_RIFLE", "kneeling_stance_with_rifle.prs"},
    {"KNEELING_TURN_LEFT_WITH_RIFLE", "kneeling_turn_left_with_rifle.prs"},
    {"KNEELING_TURN_RIGHT_WITH_RIFLE", "kneeling_turn_right_with_rifle.prs"},
    {"KNEELING_WALK_WITH_RIFLE", "crouched_relaxed_walk_with_rifle.prs"},
    {"KNEELING_WALK_BACKWARDS_WITH_RIFLE", "crouched_relaxed_walk_back_with_rifle.prs"},
    {"CRAWLING_STANCE_WITH_RIFLE", "prone_stance_with_rifle.prs"},
    {"CRAWLING_TURN_LEFT_WITH_RIFLE", "prone_turn_left_with_rifle.prs"},
    {"CRAWLING_TURN_RIGHT_WITH_RIFLE", "prone_turn_right_with_rifle.prs"},
    {"CRAWLING_FORWARDS_WITH_RIFLE", "prone_crawl_with_rifle.prs"},
    {"CRAWLING_BACKWARDS_WITH_RIFLE", "prone_crawl_backwards_with_rifle.prs"},
    {"GUARD_PATROL_WITH_RIFLE", "guard_patrol_with_rifle.prs"},
    {"STANDING_PATROL_STANCE_WITH_LAW", "upright_stance_with_LAW.prs"},
    {"STANDING_WALK_WITH_LAW", "upright_walk_with_LAW.prs"},
    {"STANDING_RUN_WITH_LAW", "upright_relaxed_run_with_LAW.prs"},
    {"STANDING_LIMPING_RUN_WITH_LAW", "upright_limp_run_with_LAW.prs"},
    {"STANDING_TURN_LEFT_WITH_LAW", "upright_relaxed_turn_left_with_LAW.prs"},
    {"STANDING_TURN_RIGHT_WITH_LAW", "upright_relaxed_turn_right_with_LAW.prs"},
    {"STANDING_WALK_BACKWARDS_WITH_LAW", "upright_walk_backwards_with_LAW.prs"},
    {"STANDING_STRAFE_LEFT_WITH_LAW", "Upright_StrafeW_with_LAW.prs"},
    {"STANDING_STRAFE_LEFT_FORWARDS_WITH_LAW", "Upright_StrafeNW_with_LAW.prs"},
    {"STANDING_STRAFE_WALK_LEFT_FORWARDS_WITH_LAW", "Walk_StrafeNW_LAW.prs"},
    {"STANDING_STRAFE_RIGHT_WITH_LAW", "Upright_StrafeE_with_LAW.prs"},
    {"STANDING_STRAFE_RIGHT_FORWARDS_WITH_LAW", "Upright_StrafeNE_with_LAW.prs"},
    {"STANDING_STRAFE_WALK_RIGHT_FORWARDS_WITH_LAW", "Walk_StrafeNE_LAW.prs"},
    {"KNEELING_STRAFE_LEFT_WITH_LAW", "Crouched_StrafeW_with_LAW.prs"},
    {"KNEELING_STRAFE_LEFT_FORWARDS_WITH_LAW", "Crouched_StrafeNW_LAW.prs"},
    {"KNEELING_STRAFE_RIGHT_WITH_LAW", "Crouched_StrafeE_with_LAW.prs"},
    {"KNEELING_STRAFE_RIGHT_FORWARDS_WITH_LAW", "Crouched_StrafeNE_LAW.prs"},
    {"KNEELING_STANCE_WITH_LAW", "kneeling_stance_with_LAW.prs"},
    {"KNEELING_TURN_LEFT_WITH_LAW", "kneeling_turn_left_with_LAW.prs"},
    {"KNEELING_TURN_RIGHT_WITH_LAW", "kneeling_turn_right_with_LAW.prs"},
    {"KNEELING_WALK_WITH_LAW", "crouched_relaxed_walk_with_LAW.prs"},
    {"KNEELING_WALK_BACKWARDS_WITH_LAW", "crouched_relaxed_walk_back_with_LAW.prs"},
    {"CRAWLING_STANCE_WITH_LAW", "prone_stance_with_rifle.prs"},
    {"CRAWLING_TURN_LEFT_WITH_LAW", "prone_turn_left_with_rifle.prs"},
    {"CRAWLING_TURN_RIGHT_WITH_LAW", "prone_turn_right_with_rifle.prs"},
    {"CRAWLING_FORWARDS_WITH_LAW", "prone_crawl_with_rifle.prs"},
    {"CRAWLING_BACKWARDS_WITH_LAW", "prone_crawl_backwards_with_rifle.prs"},
    {"GUARD_PATROL_WITH_LAW", "upright_walk_with_LAW.prs"},
    {"FALLING_MID_AIR", "falling_mid_air.prs"},
    {"FALLING_LAND", "falling_land.prs"},
    {"FALLING_LAND_INJURED", "falling_stumble.prs"},
    {"FALLING_LAND_DIE", "falling_dead.prs"},
    {"STANDING_GIVE_STOP_SIGNAL", "kneeling_halt.prs"},
    {"STANDING_GIVE_ATTACK_SIGNAL", "kneeling_attack.prs"},
    {"STANDING_GIVE_FOLLOW_ME_SIGNAL", "kneeling_follow_me.prs"},
    {"STANDING_KNOCKED_DOWN_BACK", "hunched_knocked_down_back_with_gun.prs"},
    {"STANDING_KNOCKED_DOWN_LEFT", "hunched_knocked_down_back_with_gun.prs"},
    {"STANDING_KNOCKED_DOWN_RIGHT", "hunched_knocked_down_back_with_gun.prs"},
    {"STANDING_KNOCKED_DOWN_FORWARD", "hunched_knocked_down_back_with_gun.prs"},
    {"FALL_FROM_TOWER_FORWARD", "hunched_knocked_down_back_with_gun.prs"},
    {"FALL_FROM_TOWER_BACKWARD", "hunched_knocked_down_back_with_gun.prs"},
    {"FALL_FROM_TOWER_LEFT", "hunched_knocked_down_back_with_gun.prs"},
    {"FALL_FROM_TOWER_RIGHT", "hunched_knocked_down_back_with_gun.prs"},
    {"SHOTGUN_DEATH_BACK", "hunched_knocked_down_back_with_gun.prs"},
    {"SHOTGUN_DEATH_FORWARD", "hunched_knocked_down_back_with_gun.prs"},
    {"SHOTGUN_DEATH_LEFT", "hunched_knocked_down_back_with_gun.prs"},
    {"SHOTGUN_DEATH_RIGHT", "hunched_knocked_down_back_with_gun.prs"},
    {"MG_DEATH_BACK", "hunched_knocked_down_back_with_gun.prs"},
    {"MG_DEATH_FORWARD", "hunched_knocked_down_back_with_gun.prs"},
    {"MG_DEATH_LEFT", "hunched_knocked_down_back_with_gun.prs"},
    {"MG_DEATH_RIGHT", "hunched_knocked_down_back_with_gun.prs"},
    {"HEADSHOT_DEATH", "hunched_knocked_down_back_with_gun.prs"},
    {"HEADSHOT_DEATH_FROM_BACK", "hunched_knocked_down_back_with_gun.prs"},
    {"HEADSHOT_DEATH_FROM_LEFT", "hunched_knocked_down_back_with_gun.prs"},
    {"HEADSHOT_DEATH_FROM_RIGHT", "hunched_knocked_down_back_with_gun.prs"},
    {"STANDING_ON_FIRE", "Burn_2_Death.prs"},
    {"STANDING_ON_FIRE2", "Burn_2_Death01.prs"},
    {"STANDING_ON_FIRE3", "Burn_2_Death02.prs"},
    {"STANDING_ON_FIRE4", "Burn_2_Death03.prs"},
    {"PRONE_DEATH", "prone_death.prs"},
    {"MG_INJURED_BACK", "death_by_mg_loop.prs"},
    {"MG_INJURED_FORWARD", "death_by_mg_loop.prs"},
    {"MG_INJURED_LEFT", "death_by_mg_loop.prs"},
    {"MG_INJURED_RIGHT", "death_by_mg_loop.prs"},
    {"IDLE_SCRATCH_BUM", "idle_scratch_bum.prs"},
    {"IDLE_DRAG_ON_CIGARETTE", "idle_drag_on_cigarette.prs"},
    {"IDLE_LOOK_AROUND_WITH_GUN", "idle_look_around_with_gun.prs"},
    {"IDLE_SNEEZE", "idle_sneeze.prs"},
    {"IDLE_WIPE_BROW", "idle_wipe_brow.prs"},
    {"PRESS_SWITCH", "upright_press_button.prs"},
    {"USE_BINOCULARS", "upright_use_binoculars.prs"},
    {"USE_COMMS", "upright_use_comms.prs"},
    {"KNIFE_KILL_STEALTH", "upright_death_stealth_knife.prs"},
    {"KNEELING_DISCARD_LAW", "kneeling_discard_LAW.prs"},
    {"DRIVE_VEHICLE", "VehicleDriver01.prs"},
    {"STAND_IN_VEHICLE", "VehicleGunner01.prs"},
    {"AIM_VEHICLE_GUN", "VehicleGunnerAim.prs"},
    {"STEER_VEHICLE", "VehicleDriving01.prs"},
    {"PASSENGER_IN_VEHICLE", "VehiclePassenger01.prs"},
    {"IDLE01_IN_VEHICLE", "VehiclePassengerIdle01.prs"},
    {"IDLE02_IN_VEHICLE", "VehiclePassengerIdle02.prs"},
    {"IDLE03_IN_VEHICLE", "VehiclePassengerIdle03.prs"},
    {"IDLE04_IN_VEHICLE", "VehiclePassengerIdle04.prs"},
    {"POP_DOWN_VEHICLE", "TankGunnerDown.prs"},
    {"AIM_TANK_GUN", "TankGunnerAim.prs"},
    {"CRAWLING_USE_COMMS", "prone_use_comms.prs"},
    {"CRAWLING_USE_BINOCULARS", "prone_use_binoculars.prs"},
    {"STANDING_JOG_BACKWARDS_WITH_PISTOL", "upright_jog_backwards_with_pistol.prs"},
    {"STANDING_JOG_BACKWARDS_WITH_RIFLE", "upright_jog_backwards_with_rifle.prs"},
    {"STANDING_JOG_BACKWARDS_WITH_LAW", "upright_jog_backwards_with_law.prs"},
    {"CRAWLING_DISCARD_LAW", "prone_discard_law.prs"},
    {"STANDING_FLINCH", "upright_flinch.prs"},
    {"UNLOCK_DOOR", "upright_unlock_door.prs"},
    {"RECOVER_FROM_FORWARDS_DEATH", "Getup_from_dead_front.prs"},
    {"RECOVER_FROM_BACKWARDS_DEATH", "Getup_from_dead_back.prs"},
    {"RECOVER_FROM_LEFT_DEATH", "Getup_from_dead_left.prs"},
    {"RECOVER_FROM_RIGHT_DEATH", "Getup_from_dead_right.prs"},
    {"PRONE_PLANT_EXPLOSIVES", "Prone_Plant_C4.prs"},
    {"DEFUSE_EXPLOSIVES", "kneeling_plant_c4.prs"},
    {"HELP_ME_FRONT", "help_me_front.prs"},
    {"HELP_ME_BACK", "help_me_back.prs"},
    {"HELP_ME_LEFT", "help_me_front.prs"},
    {"HELP_ME_RIGHT", "help_me_back.prs"},
    {"TANK_COMMANDER_DEATH", "vehicle_death.prs"},
    {"PRONE_TRANSITION", "Into_and _outof_prone.prs"},
    {"SALUTE", "upright_salute.prs"},
    {"USE_DETONATOR", "Detonate_C4.prs"},
    {"PRONE_USE_DETONATOR", "Prone_Detonate_C4.prs"},
    {"COCK_SHOTGUN", "ShotgunPump.prs"},
    {"PRONE_COCK_SHOTGUN", "Prone_PumpShotgun.prs"},
    {"STANDING_SLEEPING", "upright_stance_Sleeping.prs"},
    {"KNEELING_PISTOL_IDLE_0", "kneeling_stance_with_pistol_idle01.prs"},
    {"KNEELING_PISTOL_IDLE_1", "kneeling_stance_with_pistol_idle02.prs"},
    {"KNEELING_PISTOL_IDLE_2", "kneeling_stance_with_pistol_idle03.prs"},
    {"KNEELING_PISTOL_IDLE_3", "kneeling_stance_with_pistol_idle04.prs"},
    {"KNEELING_RIFLE_IDLE_0", "kneeling_stance_with_rifle_idle01.prs"},
    {"KNEELING_RIFLE_IDLE_1", "kneeling_stance_with_rifle_idle02.prs"},
    {"KNEELING_RIFLE_IDLE_2", "kneeling_stance_with_rifle_idle03.prs"},
    {"KNEELING_RIFLE_IDLE_3", "kneeling_stance_with_rifle_idle04.prs"},
    {"KNEELING_LAW_IDLE_0", "kneeling_stance_with_LAW_idle01.prs"},
    {"KNEELING_LAW_IDLE_1", "kneeling_stance_with_LAW_idle02.prs"},
    {"KNEELING_LAW_IDLE_2", "kneeling_stance_with_LAW_idle03.prs"},
    {"KNEELING_LAW_IDLE_3", "kneeling_stance_with_LAW_idle04.prs"},
    {"SCRIPTED_UNCONSCIOUS", "DeadPose05.prs"},
    {"RUNNING_PANIC", "Run_WavingArms01.prs"},
    {"CRAWLING_ROLL_LEFT", "roll_left.prs"},
    {"CRAWLING_ROLL_RIGHT", "roll_right.prs"},
    {"PRONE_ON_FIRE", "Choke_Prone.prs"},
    {"OPEN_DOOR", "Barge_open_door.prs"},
    {"GRENADE_PULL_PIN", "upright_grenade_pull_pin.prs"},
    {"GRENADE_PULL_PIN2", "grenade_hold.prs"},
    {"CRAWLING_GRENADE_PULL_PIN", "prone_grenade_pull_pin.prs"},
    {"LEAN_LEFT", "Look_Left.prs"},
    {"LEAN_RIGHT", "Look_Right.prs"},
    {"LEAN_LEFT_PISTOL", "Look_Left_PISTOL.prs"},
    {"LEAN_RIGHT_PISTOL", "Look_Right_PISTOL.prs"},
    {"LEAN_LEFT_LAW", "Look_Left_LAW.prs"},
    {"LEAN_RIGHT_LAW", "Look_Right_LAW.prs"},
    {"STANDING_RUN_LOW_WITH_PISTOL", "Low_run_with_Pistol.prs"},
    {"STANDING_RUN_LOW_WITH_RIFLE", "Low_run_with_rifle.prs"},
    {"STANDING_RUN_LOW_WITH_LAW", "Low_run_with_LAW.prs"},
    {"STATS_SCREEN_PISTOL_POSE_RIFLEMAN", "Pistol_pose_01.prs"},
    {"STATS_SCREEN_PISTOL_POSE_SNIPER", "Pistol_pose_02.prs"},
    {"STATS_SCREEN_PISTOL_POSE_HEAVY", "Pistol_pose_03.prs"},
    {"STATS_SCREEN_PISTOL_POSE_DEMOLITION", "Pistol_pose_04.prs"},
    {"STATS_SCREEN_RIFLE_POSE_RIFLEMAN", "Rifle_pose_01.prs"},
    {"STATS_SCREEN_RIFLE_POSE_SNIPER", "Rifle_pose_02.prs"},
    {"STATS_SCREEN_RIFLE_POSE_HEAVY", "Rifle_pose_03.prs"},
    {"STATS_SCREEN_RIFLE_POSE_DEMOLITION", "Rifle_pose_04.prs"},
};
// Names the same 15 stance and idle slots as kRelaxedAnims, but with the _TR files, and adds
// TALKING, which no other table here has. Since a filled slot is left alone, the set loaded first
// decides the stances: if kRelaxedAnims has filled its slots before, loading this one adds only
// TALKING.
const AnimSetEntry kRelaxedAnimsTraining[] = {
    {"STANDING_STANCE_WITH_PISTOL", "upright_relaxed_with_pistol_TR.prs"},
    {"STANDING_STANCE_WITH_RIFLE", "upright_relaxed_with_rifle_TR.prs"},
    {"STANDING_STANCE_WITH_LAW", "upright_relaxed_with_LAW_TR.prs"},
    {"STANDING_UPRIGHT_PISTOL_IDLE_0", "upright_stance_with_pistol_idle01_TR.prs"},
    {"STANDING_UPRIGHT_PISTOL_IDLE_1", "upright_stance_with_pistol_idle02_TR.prs"},
    {"STANDING_UPRIGHT_PISTOL_IDLE_2", "upright_stance_with_pistol_idle03_TR.prs"},
    {"STANDING_UPRIGHT_PISTOL_IDLE_3", "upright_stance_with_pistol_idle04_TR.prs"},
    {"STANDING_UPRIGHT_RIFLE_IDLE_0", "upright_stance_with_rifle_idle01_TR.prs"},
    {"STANDING_UPRIGHT_RIFLE_IDLE_1", "upright_stance_with_rifle_idle02_TR.prs"},
    {"STANDING_UPRIGHT_RIFLE_IDLE_2", "upright_stance_with_rifle_idle03_TR.prs"},
    {"STANDING_UPRIGHT_RIFLE_IDLE_3", "upright_stance_with_rifle_idle04_TR.prs"},
    {"STANDING_UPRIGHT_LAW_IDLE_0", "upright_stance_with_LAW_idle01_TR.prs"},
    {"STANDING_UPRIGHT_LAW_IDLE_1", "upright_stance_with_LAW_idle02_TR.prs"},
    {"STANDING_UPRIGHT_LAW_IDLE_2", "upright_stance_with_LAW_idle03_TR.prs"},
    {"STANDING_UPRIGHT_LAW_IDLE_3", "upright_stance_with_LAW_idle04_TR.prs"},
    {"TALKING", "Master_sergeant.prs"},
};
// The counterpart of kRelaxedAnimsTraining, without TALKING. The pistol and the rifle have four
// idle files each, while the LAW has two that serve four slots: idles 0 and 2 play idle01, idles 1
// and 3 play idle02. A slot added here belongs in the training table too if both kinds of level
// need it, because neither set falls back on the other.
const AnimSetEntry kRelaxedAnims[] = {
    {"STANDING_STANCE_WITH_PISTOL", "upright_relaxed_with_pistol.prs"},
    {"STANDING_STANCE_WITH_RIFLE", "upright_relaxed_with_rifle.prs"},
    {"STANDING_STANCE_WITH_LAW", "upright_relaxed_with_LAW.prs"},
    {"STANDING_UPRIGHT_PISTOL_IDLE_0", "upright_stance_with_pistol_idle01.prs"},
    {"STANDING_UPRIGHT_PISTOL_IDLE_1", "upright_stance_with_pistol_idle02.prs"},
    {"STANDING_UPRIGHT_PISTOL_IDLE_2", "upright_stance_with_pistol_idle03.prs"},
    {"STANDING_UPRIGHT_PISTOL_IDLE_3", "upright_stance_with_pistol_idle04.prs"},
    {"STANDING_UPRIGHT_RIFLE_IDLE_0", "upright_stance_with_rifle_idle01.prs"},
    {"STANDING_UPRIGHT_RIFLE_IDLE_1", "upright_stance_with_rifle_idle02.prs"},
    {"STANDING_UPRIGHT_RIFLE_IDLE_2", "upright_stance_with_rifle_idle03.prs"},
    {"STANDING_UPRIGHT_RIFLE_IDLE_3", "upright_stance_with_rifle_idle04.prs"},
    {"STANDING_UPRIGHT_LAW_IDLE_0", "upright_stance_with_LAW_idle01.prs"},
    {"STANDING_UPRIGHT_LAW_IDLE_1", "upright_stance_with_LAW_idle02.prs"},
    {"STANDING_UPRIGHT_LAW_IDLE_2", "upright_stance_with_LAW_idle01.prs"},
    {"STANDING_UPRIGHT_LAW_IDLE_3", "upright_stance_with_LAW_idle02.prs"},
};
// A set of one row is still an array, since LoadAnimSet takes its length from the array type.
const AnimSetEntry kWaveOnAnim[] = {
    {"WAVE_ON", "upright_stance_wave_truck_on.prs"},
};
// GOAT_DEATH stands last, so its load is the one whose answer Script_LoadGoatAnims hands back.
// Reordering the rows changes what that answer speaks for.
const AnimSetEntry kGoatAnims[] = {
    {"GOAT_STANDING", "goat_stand.prs"},
    {"GOAT_GRAZING", "goat_grazing.prs"},
    {"GOAT_WALK", "goat_walk.prs"},
    {"GOAT_DEATH", "goat_death.prs"},
};
// COWER is also the single row of kCowerAnim, with the same file, so the order in which a script
// loads the two sets makes no difference to what the slot holds. A change of the file here has to
// be made there as well, or the first set loaded would decide.
const AnimSetEntry kStaffWalkAnims[] = {
    {"WALK_WITH_STAFF", "walk_with_staff.prs"},
    {"COWER", "cower.prs"},
};
// For a script that wants the cower without the staff walk. The row repeats the one in
// kStaffWalkAnims and must stay equal to it.
const AnimSetEntry kCowerAnim[] = {
    {"COWER", "cower.prs"},
};
// DEFUSE_NUKE is shared with kDefuseNukeAnim, again with the same file. USE_GEIGER_COUNTER is
// found only here, and as the last row it gives Script_LoadDefuseAnims its answer.
const AnimSetEntry kDefuseAnims[] = {
    {"DEFUSE_NUKE", "Upright_Defuse.prs"},
    {"USE_GEIGER_COUNTER", "Use_Geiger_Counter.prs"},
};
// The defusing animation alone, for use without the Geiger counter; its row has to match the one
// in kDefuseAnims.
const AnimSetEntry kDefuseNukeAnim[] = {
    {"DEFUSE_NUKE", "Upright_Defuse.prs"},
};

// Each entry into its slot, in order; the answer is the last load's. A slot
// another set filled already keeps its animation and counts as loaded, so
// the sets that share a slot load it once.
template <size_t N> int32_t LoadAnimSet(const AnimSetEntry (&set)[N])
{
    // This 0 is only a starting value. A C++ array has at least one element, so the loop runs at
    // least once and overwrites it.
    int32_t result = 0;
    // There is no early exit: when one load fails, the rows after it are still tried, so one
    // failure costs one slot and not the rest of the set.
    for (const AnimSetEntry& entry : set)
    {
        // Looked up afresh for each row, so a slot filled by an earlier row, or by an earlier call
        // with another set, is seen as filled here.
        const int32_t index = FindAnimSlot(entry.slot);
        // The condition groups as (index >= 0 && anim) ? 1 : load. The index test must come first,
        // because the && then keeps a negative index from reading outside AnimSlotTable. Example:
        // after the staff walk set has filled COWER, loading kCowerAnim finds the animation there,
        // gives 1 and never calls LoadAnimSlot. An empty slot or a negative index takes the other
        // path, and the result is whatever LoadAnimSlot answers.
        result = index >= 0 && AnimSlotTable[index].anim ? 1 : LoadAnimSlot(entry.slot, entry.file);
    }
    // Not a sum or a minimum over the rows. For kDefuseAnims, a 0 from DEFUSE_NUKE followed by a 1
    // from USE_GEIGER_COUNTER gives 1.
    return result;
}
} // namespace

// C linkage keeps parameter and return types out of the link name, as for the other functions
// below, so a changed signature here is not caught by the linker at the places that use the
// function.
extern "C" void Script_LoadLadderAnims()
{
    // The ladder set is loaded only for a level with waypoints, so the call has to come after they
    // are in place; with a count of 0, or no manager yet, it does nothing and gives no sign of it.
    // The pointer test stands before GetCount so that a missing manager is never dereferenced.
    if (!KeepingAnimSlots() && g_pWaypointManager && g_pWaypointManager->GetCount() > 0)
        LoadAnimSet(kLadderAnims);
}

// Gives the script no answer, so a failed load can't be seen from the return. Calling it again is
// cheap: slots that are already filled are passed over, and only the empty ones are tried once
// more.
extern "C" void Script_LoadSoldierMoveAnims()
{
    // While KeepingAnimSlots holds, the whole set is passed over, so even a slot that is still
    // empty stays empty.
    if (!KeepingAnimSlots())
        LoadAnimSet(kSoldierMoveAnims);
}

// Unlike Script_LoadRelaxedAnims, this one does not ask KeepingAnimSlots. Slots that are already
// filled are still kept, through the test in LoadAnimSet.
extern "C" int32_t Script_LoadRelaxedAnimsTR()
{
    // The answer is that of TALKING, the last row. It says nothing about the 15 stance and idle
    // slots before it.
    return LoadAnimSet(kRelaxedAnimsTraining);
}

// Does not switch a level back from the training stances: where Script_LoadRelaxedAnimsTR has
// filled the 15 shared slots, each of them counts as loaded and this call changes nothing. To get
// the ordinary stances, it must come first or find the slots empty.
extern "C" void Script_LoadRelaxedAnims()
{
    // The same gate as for the soldiers' movement set, and here too the result of LoadAnimSet is
    // dropped.
    if (!KeepingAnimSlots())
        LoadAnimSet(kRelaxedAnims);
}

// With a single row in the set, the answer covers the whole set: 1 when WAVE_ON was filled
// already, otherwise what its load gives.
extern "C" int32_t Script_LoadWaveOnAnim()
{
    return LoadAnimSet(kWaveOnAnim);
}

// Runs whatever KeepingAnimSlots says, so the goat slots are filled on demand when they are empty.
extern "C" int32_t Script_LoadGoatAnims()
{
    return LoadAnimSet(kGoatAnims);
}

// Fills COWER as well, so a script that calls this has no need of Script_LoadCowerAnim.
extern "C" int32_t Script_LoadStaffWalkAnims()
{
    // The answer is COWER's. If the cower was loaded before, this gives 1 even when
    // WALK_WITH_STAFF has only now been tried and failed.
    return LoadAnimSet(kStaffWalkAnims);
}

// May be called before or after Script_LoadStaffWalkAnims; whichever comes second finds the slot
// filled and keeps it.
extern "C" int32_t Script_LoadCowerAnim()
{
    return LoadAnimSet(kCowerAnim);
}

// Covers what Script_LoadDefuseNukeAnim loads and adds the Geiger counter. Calling both does no
// harm, as the shared slot is loaded once.
extern "C" int32_t Script_LoadDefuseAnims()
{
    return LoadAnimSet(kDefuseAnims);
}

// Here the answer does speak for DEFUSE_NUKE, its only row, whereas Script_LoadDefuseAnims reports
// on the Geiger counter.
extern "C" int32_t Script_LoadDefuseNukeAnim()
{
    return LoadAnimSet(kDefuseNukeAnim);
}
