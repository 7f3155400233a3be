#pragma once
// The shots of the scripted barrages (CTimedEventList): the list asks the
// timed callback ring to call back every interval after the delay, and each
// call fires the slot's next shot; the record goes once the barrage ends.

#include "movie/TimedCallbackRecord.h"

// The ring's callback of a barrage: user word 0 the list's slot, word 1 the
// barrage's shot count.
void TimedEventShotCallback(TimedCallbackRecord* record);
// The list's scheduler and its shot (the weapon fires at the point).
void InstallTimedEventShots();
