#pragma once
// Takes a running level down, and the per-level lists and viewport cameras
// that the level start, the front-end entry and the level stop share.

#include <cstdint>

class CPlayerCamera;
class CCorpseManager;
class CAIHandler;

// The level's corpse manager and AI handler, from level start to level stop.
extern CCorpseManager* g_pCorpseManager;
extern CAIHandler* g_pAIHandler;

// Takes the level down; harmless when no level is loaded and when run twice.
void levelShutDown();
// The level start marks the level as (partly) started from its first step, so
// that the level stop takes down whatever it made, also after a failure.
void MarkLevelStarted();
int32_t IsLevelStarted();
// The per-level lists take their memory from the Global Heap (level start
// and front-end entry, after the heap was reset).
void ResetLevelLists();
// The per-level lists forget that memory (level shut-down; the heap reset
// reclaims it).
void ClearLevelLists();
// One player camera per viewport slot (0 to 3).
void AllocateViewportCameras();
CPlayerCamera* GetViewportCamera(int32_t n);
// The first viewportCount cameras take the follow view and become active.
void SetupPlayerCameras(int32_t viewportCount);
// The level's map sprite sheet; 1 when it exists.
int32_t AllocMapPtr();
// The timed callbacks of the level's ring that are due run.
void UpdateTimedCallbacks();
