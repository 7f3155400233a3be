#include "app/LevelStop.h"

// No level can be loaded yet, so there is nothing to take down.
void levelShutDown() {}
