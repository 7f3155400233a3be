// The running level's stand-in: no level is ever loaded, so a level frame does
// nothing and the local soldier list stays empty. Goes when the level frame lands.

#include "app/LevelFrame.h"

void LevelFrame() {}

void RefreshLocalSoldierList() {}
