/*
 * Turns the script slot list into compile-time numbers and gives short SLOT_ names to a selection
 * of them. The enum takes in the whole list, and the constants below pick their values from it by
 * name. A test can pass them to CRecordingScriptTable, whose functions report slot numbers taken
 * from the same list. A slot renumbered in the list therefore needs only a rebuild, while one
 * renamed or removed there stops the matching line here from compiling.
 */
#pragma once
// The level-script slots that more than one level test names, each numbered
// from the script function table's own slot list (script/ScriptSlots.def)
// rather than by a number of the test's.

#include <cstdint>

namespace script_slot
{
// Every slot by its table name.
enum : int32_t
{
// Only the number and the name are used; the other four columns are dropped. An entry numbered 7
// and named Foo would become "Foo = 7,". The macro has to exist before the include and is
// undefined after it, so that other code can expand the same list with a definition of its own.
#define SCRIPT_SLOT(number, name, result, args, kind, family) name = number,
#include "script/ScriptSlots.def"
#undef SCRIPT_SLOT
};
} // namespace script_slot

// The enum is unscoped, so its values convert to int32_t without a cast, the type the recording
// table's methods take. Being constexpr at namespace scope, each constant is private to the source
// file that includes it, and several tests can include this header without clashing at link time.
constexpr int32_t SLOT_LOAD_ANIM_SLOT = script_slot::LoadAnimSlot;
constexpr int32_t SLOT_LOAD_SOUND_BANK = script_slot::LoadSoundBank;
constexpr int32_t SLOT_LOAD_ENVIRONMENT = script_slot::LoadEnvironment;
constexpr int32_t SLOT_LOAD_WORLD_IMAGE = script_slot::LoadWorldImage;
constexpr int32_t SLOT_MAP_BOUNDS = script_slot::SetMapWorldBounds;
constexpr int32_t SLOT_STRING_TABLE = script_slot::LoadStringTable;
constexpr int32_t SLOT_LINK_ROUTE_NODES = script_slot::LinkRouteNodes;
constexpr int32_t SLOT_UNLINK_ROUTE_NODES = script_slot::UnlinkRouteNodes;
constexpr int32_t SLOT_CLEAR_FORCED_TARGET = script_slot::UnitClearForcedTarget;
constexpr int32_t SLOT_SET_FORCED_TARGET = script_slot::UnitSetForcedTarget;
// Under the recording table this answers zero until a test scripts a value, so time that a script
// adds up from it stands still.
constexpr int32_t SLOT_FRAME_DELTA = script_slot::GetFrameDelta;
constexpr int32_t SLOT_GET_WAYPOINT_POSITION = script_slot::GetWaypointPosition;
constexpr int32_t SLOT_UNIT_IS_ACTIVE = script_slot::UnitIsActive;
constexpr int32_t SLOT_UNIT_ACTIVATE = script_slot::UnitActivate;
constexpr int32_t SLOT_UNIT_DEACTIVATE = script_slot::UnitDeactivate;
constexpr int32_t SLOT_UNIT_RESPAWN = script_slot::UnitRespawn;
constexpr int32_t SLOT_UNIT_GET_POSITION = script_slot::UnitGetPosition;
constexpr int32_t SLOT_UNIT_HAS_NO_WAYPOINT_PATH = script_slot::UnitHasNoWaypointPath;
constexpr int32_t SLOT_UNIT_KILL = script_slot::UnitKill;
constexpr int32_t SLOT_UNIT_IS_DEAD = script_slot::UnitIsDead;
constexpr int32_t SLOT_UNIT_SET_PATH = script_slot::UnitSetWaypointPath;
constexpr int32_t SLOT_WAYPOINT_IN_CONE = script_slot::UnitIsWaypointInViewCone;
constexpr int32_t SLOT_UNIT_IS_UNIT_IN_VIEW_CONE = script_slot::UnitIsUnitInViewCone;
constexpr int32_t SLOT_IS_GROUP_IN_REGION = script_slot::IsGroupInRegion;
// A separate slot from UnitIsDead. The recording table keeps answers, hooks and counts by slot
// number, so scripting SLOT_UNIT_IS_DEAD does not change what this one answers.
constexpr int32_t SLOT_UNIT_IS_REALLY_DEAD = script_slot::UnitIsReallyDead;
constexpr int32_t SLOT_SKILL_FACTOR = script_slot::UnitGetSkillFactor;
constexpr int32_t SLOT_EMBARK = script_slot::GruntEmbarkVehicle;
constexpr int32_t SLOT_IN_VEHICLE = script_slot::GruntIsInVehicle;
// The short name leaves out most of the slot's own: the entry is RemoveConnectorsExceptWeapon.
constexpr int32_t SLOT_CONNECTORS = script_slot::RemoveConnectorsExceptWeapon;
constexpr int32_t SLOT_PLAY_BANK_SOUND = script_slot::PlayBankSound;
constexpr int32_t SLOT_PLAY_BANK_SOUND_AT = script_slot::PlayBankSoundAt;
constexpr int32_t SLOT_KEY_PRESSED = script_slot::IsKeyPressed;
constexpr int32_t SLOT_GET_SPAWN_POINT = script_slot::GetSpawnPoint;
constexpr int32_t SLOT_ENABLE_SPAWN_POINT = script_slot::EnableSpawnPoint;
constexpr int32_t SLOT_DISABLE_SPAWN_POINT = script_slot::DisableSpawnPoint;
constexpr int32_t SLOT_DEBUG_KEYS = script_slot::AreDebugKeysActive;
constexpr int32_t SLOT_IS_POINT_IN_REGION = script_slot::IsPointInRegion;
constexpr int32_t SLOT_UNIT_IS_NOT_FLAG2 = script_slot::UnitIsNotFlag2;
constexpr int32_t SLOT_DOOR_OPEN_AND_HOLD = script_slot::DoorOpenAndHold;
constexpr int32_t SLOT_DOOR_SET_OPEN = script_slot::DoorSetOpen;
constexpr int32_t SLOT_SET_SWITCH = script_slot::SetSwitchValue;
constexpr int32_t SLOT_END_MISSION = script_slot::EndMission;
constexpr int32_t SLOT_LEVEL_NUMBER = script_slot::SetLevelNumber;
constexpr int32_t SLOT_LEVEL_KEYS = script_slot::SetLevelKeys;
constexpr int32_t SLOT_PROMOTION = script_slot::SetPromotionRule;
constexpr int32_t SLOT_AWARD = script_slot::SetAwardThreshold;
constexpr int32_t SLOT_EXPERIENCE_CAP = script_slot::SetExperienceCap;
constexpr int32_t SLOT_ACTIVATE_OBJECTIVE = script_slot::ActivateObjective;
constexpr int32_t SLOT_IS_OBJECTIVE_ACTIVE = script_slot::IsObjectiveActive;
constexpr int32_t SLOT_COMPLETE_OBJECTIVE = script_slot::CompleteObjective;
constexpr int32_t SLOT_IS_OBJECTIVE_COMPLETED = script_slot::IsObjectiveCompleted;
constexpr int32_t SLOT_REMOVE_UNIT_MARKER = script_slot::RemoveObjectiveUnitMarker;
constexpr int32_t SLOT_ADD_MARKER = script_slot::AddObjectivePositionMarker;
// Not the counterpart of SLOT_REMOVE_UNIT_MARKER: a search for one of the two does not find calls
// of the other.
constexpr int32_t SLOT_REMOVE_POSITION_MARKER = script_slot::RemoveObjectivePositionMarker;
constexpr int32_t SLOT_OBJECTIVE_HIDDEN = script_slot::SetObjectiveHidden;
constexpr int32_t SLOT_MISSION_DEADLINE = script_slot::SetMissionDeadline;
constexpr int32_t SLOT_ACTIVATE_CAMERA = script_slot::ActivateCamera;
constexpr int32_t SLOT_PLAYER_CONTROL = script_slot::SetPlayerControl;
constexpr int32_t SLOT_FADE_DOWN = script_slot::FadeScreenDown;
constexpr int32_t SLOT_SKIP_PRESSED = script_slot::IsSkipPressed;
constexpr int32_t SLOT_START_CUTSCENE = script_slot::StartCutScene;
constexpr int32_t SLOT_STOP_CUTSCENE = script_slot::StopCutScene;
constexpr int32_t SLOT_GIVE_ITEM = script_slot::GruntGiveItem;
constexpr int32_t SLOT_GRUNT_HAS_ITEM = script_slot::GruntHasItem;
constexpr int32_t SLOT_GRUNT_HAS_MEDI_KIT = script_slot::GruntHasMediKitLeft;
constexpr int32_t SLOT_GRUNT_IS_HOLDING_ITEM = script_slot::GruntIsHoldingItem;
constexpr int32_t SLOT_SHOW_MESSAGE = script_slot::ShowMessage;
constexpr int32_t SLOT_DISEMBARK = script_slot::GruntDisembarkVehicle;
constexpr int32_t SLOT_FREE_SLOTS = script_slot::GetFreeSlotCount;
constexpr int32_t SLOT_SWITCH_ON_LIGHT = script_slot::SwitchOnLight;
constexpr int32_t SLOT_SWITCH_OFF_LIGHT = script_slot::SwitchOffLight;
constexpr int32_t SLOT_SCREEN_TEXT = script_slot::ShowScreenText;
constexpr int32_t SLOT_UNIT_SAY_3D = script_slot::UnitSay3D;
constexpr int32_t SLOT_UNIT_SAY = script_slot::UnitSay;
constexpr int32_t SLOT_UNIT_IS_SPEAKING = script_slot::UnitIsSpeaking;
constexpr int32_t SLOT_EXPLOSION = script_slot::ExplosionAtPosition;
constexpr int32_t SLOT_MASTER_VOLUME = script_slot::SetMasterVolume;
// The recording table repeats the same answer at each call. A test that needs changing values can
// set the next one from a hook on this slot, since the hook runs before the answer is read.
constexpr int32_t SLOT_RANDOM = script_slot::GetRandom;
