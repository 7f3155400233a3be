// The running level's stand-in: no level is ever loaded, so a level start
// fails as for a level that is not found, a level frame does nothing and the
// local soldier list stays empty. Goes when the level frame lands.

#include "app/LevelFrame.h"

#include "Tessaro3/Core/Log.h"

int32_t levelInitialise(const char* name)
{
    LogError("levelInitialise", "level %s: not found", name && *name ? name : "(none)");
    return 0;
}

void LevelFrame() {}

void RefreshLocalSoldierList() {}
