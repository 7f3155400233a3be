#include "app/LevelFrame.h"

// No level can be started yet: the frame and the soldier list stay empty.
void LevelFrame() {}

void RefreshLocalSoldierList() {}
