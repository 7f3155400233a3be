#pragma once
// The game's side of a scripted sequence (the cut-scene player calls the
// start and end routines through the script function table) and the state
// the script functions share about it.

#include <cstdint>

class CHLO;
class CHLOGrunt;

// 1 between a sequence that froze the world and its end.
extern int32_t UnitsFrozenForCutScene;
// 1 draws each local player's own viewport, 0 one full-screen view.
extern int32_t PlayerViewportsShown;
// The game time of the last accepted skip; the soldiers ignore the fire
// control for a second after it.
extern uint32_t SkipTime;

// The start of a sequence that runs on the real clock: the game clock stops.
void StartCutSceneOnRealClock(int32_t freeze);
// Tracers, particles, decals, pooled corpses, explosions and the screen's
// message go; the emitters take back their saved switches.
void ClearWorldEffects();
// The thaw of one object after a sequence.
void UnfreezeObjectAfterCutScene(CHLO* object);
// Own-side objects hidden round a frozen clock, and shown again.
void HideObjectTreeCallback(CHLO* object);
void ShowObjectTreeCallback(CHLO* object);
// The local players take their kept units back, with their control word on.
void GiveSavedUnitsBack();
// 1 while the environment's cut-scene flag is set.
int32_t CutSceneFlagSet();
// The cut-scene player's end routine and the game's player-control call.
void InstallCutSceneControl();

// A soldier's scripted animation ends and he takes the action his movement
// rules give for it (not while he rides a vehicle).
void EndScriptedAction(CHLOGrunt* soldier);
// A vehicle acting in a sequence stops the animation the sequence gave it.
void StopVehicleCutSceneAnimation(CHLO* vehicle);
// The script message is emptied (MessageScriptFuncs).
void ClearScriptMessage();
// The sound manager's master volume, at once (ActorScriptFuncs).
void SetMasterVolumeNow(float volume);
// The sky as it was before a sequence changed it, applied and the kept
// records freed (SkyScriptFuncs).
void RestoreSkyBackup();
// The first movie version a level's cut-scenes named is forgotten (EffectScriptFuncs).
void ResetScriptMovieVersion();
// The movement rules' finishing states put back as the level found them.
void RestoreAnimFinishStates();
