#pragma once
// Inspection of the tracker's live blocks all at once, for tests and
// diagnostics only (the game itself never calls it): what a piece of work
// left behind shows as the records that were not there before it.

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstdint>

// Copies of the live blocks' records, at most `capacity` of them, into `out`
// (whose own block, when tracked, is among them); answers how many are live.
uint32_t TrackedCopyLiveRecords(AllocUnit* out, uint32_t capacity);
