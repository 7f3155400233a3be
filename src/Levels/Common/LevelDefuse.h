#pragma once
// Defusing charges, shared by the missions that have them. A soldier in the
// defuse action wears down the work left on one charge; the charges, who
// works on each and the work left live in the mission's ScriptState (so they
// survive a saved game), described to these routines by a DefuseSet.
//
// The events map onto the routines:
//   EVENT_QUERY_DEFUSE          DefuseFindCharge (the mission may refuse a charge)
//   EVENT_DEFUSE_STARTED        DefuseStart
//   EVENT_QUERY_DEFUSE_DONE     DefuseStep (answer 1 unless DEFUSE_WORKING)
//   EVENT_DEFUSE_ENDED          DefuseRelease (also when a worker is killed)
//   EVENT_QUERY_DEFUSE_PROGRESS DefuseAnswerProgress

#include "script/LevelScriptInterface.h"

constexpr float DEFUSE_WORK = 30.0f; // work on a charge at the start
constexpr float DEFUSE_RATE = 3.0f;  // work done per second of frame time at skill factor 1.0
constexpr float DEFUSE_CONE = 45.0f; // the soldier faces the charge within this cone (degrees)

// How the view-cone test finds a charge: by a waypoint placed on it, or by
// the charge's own object.
enum DefuseAim : int32_t
{
    DEFUSE_AT_WAYPOINT = 0,
    DEFUSE_AT_OBJECT = 1,
};

struct DefuseCharge
{
    int32_t region; // a soldier defuses it only from inside this region
    int32_t target; // waypoint index or object id, as the set aims
};

struct DefuseSet
{
    const DefuseCharge* charges;
    int32_t count;
    DefuseAim aim;
    // An object charge that is no longer active ends the action at once.
    int32_t endsWhenInactive;
    HLOID* defusers; // count words of the ScriptState, HLOID_NONE when free
    float* workLeft; // count floats of the ScriptState, 0.0 when defused
};

enum DefuseStepResult : int32_t
{
    DEFUSE_NOTHING = 0,  // the soldier works on no charge (or it is gone): the action is done
    DEFUSE_WORKING = 1,  // work is left
    DEFUSE_FINISHED = 2, // this step defused the charge
};

struct DefuseOutcome
{
    DefuseStepResult result;
    int32_t charge; // the charge worked on, -1 for DEFUSE_NOTHING
};

// Every charge free and with all its work left.
void DefuseReset(const DefuseSet& set);
// The first charge with work left that nobody works on, in the soldier's view
// cone and whose region holds him; -1 when none.
int32_t DefuseFindCharge(const DefuseSet& set, HLOID soldier);
// The charge the soldier works on, -1 when none.
int32_t DefuseChargeOf(const DefuseSet& set, HLOID soldier);
// The soldier takes the charge he would find (freeing any he held); its
// index, or -1.
int32_t DefuseStart(const DefuseSet& set, HLOID soldier);
// The divisor a skill factor gives: the factor, or 1.0 when it is not above
// 0 (a unit the game does not know answers 0.0).
float DefuseSkillDivisor(float skillFactor);
// Work left after one step of the given frame time (seconds).
float DefuseWear(float workLeft, float frameDelta, float skillFactor);
// One movement step of the soldier's action: wears his charge by the frame
// delta and his skill factor; a charge worn to 0 or below keeps 0.0.
DefuseOutcome DefuseStep(const DefuseSet& set, HLOID soldier);
// The soldier's charge becomes free, its work kept; the charge, or -1.
int32_t DefuseRelease(const DefuseSet& set, HLOID soldier);
// 1 - work left / 30 of the soldier's charge, at most 1.0; 0.0 when none.
float DefuseProgress(const DefuseSet& set, HLOID soldier);
// Writes the progress into an EVENT_QUERY_DEFUSE_PROGRESS block.
void DefuseAnswerProgress(const DefuseSet& set, int32_t* args);
// How many charges still have work left.
int32_t DefuseOpenCount(const DefuseSet& set);
