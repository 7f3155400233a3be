#pragma once
// The game's callbacks for the timed events that level scripts queue on the
// timed callback ring. Both have saved-game codes (game/TimedCallbackIds.h),
// so their records survive a saved game.

#include "movie/TimedCallbackRecord.h"

// Raises the level event EVENT_TIMED (22) for the bound level script; its
// block is the record's `object` word and the two user words after it, each
// pointer-sized. Nothing happens while no script is bound.
void ForwardRingEventToScript(TimedCallbackRecord* record);

// Runs nothing: the record only carries its words until it expires or a
// script frees it.
void EmptyRingCallback(TimedCallbackRecord* record);
