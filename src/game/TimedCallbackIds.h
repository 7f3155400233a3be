#pragma once
// The codes saved games keep for the timed callback ring's callbacks: the
// game's own callbacks that a saved record may name, by their place in one
// table. A callback outside it (a level script's, the sky's) has no code and
// its records are not saved.

#include "movie/TimedCallbackRing.h"

class CTimedCallbackRing;

// The code of a callback, or one with its top bit set when it has none.
int32_t TimedCallbackIdOf(TimedCallback callback);
// The callback of a code; none for a code the table does not hold.
TimedCallback TimedCallbackOfId(int32_t id);
// The ring takes the two conversions.
void SetTimedCallbackIds(CTimedCallbackRing* ring);
