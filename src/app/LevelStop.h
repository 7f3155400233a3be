#pragma once
// Takes a running level down; harmless when no level is loaded.

void levelShutDown();
// The per-level lists take their memory from the Global Heap (level start
// and front-end entry, after the heap was reset).
void ResetLevelLists();
// The per-level lists forget that memory (level shut-down; the heap reset
// reclaims it).
void ClearLevelLists();
