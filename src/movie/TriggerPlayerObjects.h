#pragma once
// The player objects that the cut-scene triggers test: one current player
// object, and a list of at most 16 that the level frame fills each frame.

#include <cstdint>

class CHLO;

constexpr int32_t TRIGGER_PLAYER_OBJECTS = 16;

void SetTriggerPlayerObject(CHLO* object);
// Appends to the list; an add past the sixteenth entry is refused (0).
int32_t AddTriggerPlayerObject(CHLO* object);
// Clears all 16 entries and the count.
void ClearTriggerPlayerObjects();

CHLO* GetTriggerPlayerObject();
int32_t GetTriggerPlayerObjectCount();
// Entry i of the list; null outside the count.
CHLO* GetTriggerPlayerObjectAt(int32_t index);
