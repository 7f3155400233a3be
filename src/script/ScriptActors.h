#pragma once
// What the speech and animation script functions share with the rest of the
// game: the level script's key-frame animation table and the notice the
// cut-scene triggers hear when a unit speaks.

#include <cstdint>

class CHLO;
class CTmKeyAnim;

// The cut-scene triggers' notice of an event of a unit (the cut-scene player
// installs it; none while it is not there).
using CutSceneTriggerNotice = void (*)(int32_t event, CHLO* object, int32_t value, int32_t extra);
extern CutSceneTriggerNotice g_pfnCutSceneTriggerNotice;

// The animation of the running script's table whose id is the key's low 16
// bits; null with no table or no such entry.
const CTmKeyAnim* FindScriptKeyAnim(uint32_t key);
// The table forgotten (each level start).
void ResetScriptKeyFrameTable();
