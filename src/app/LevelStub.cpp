// The running level's stand-in: no level is ever loaded, so a level frame does
// nothing, the local soldier list stays empty and there is nothing to take
// down. Goes when level start and stop land.

#include "app/LevelFrame.h"
#include "app/LevelStop.h"

void LevelFrame() {}

void RefreshLocalSoldierList() {}

void levelShutDown() {}
