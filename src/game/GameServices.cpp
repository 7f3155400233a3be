#include "game/GameServices.h"

CSplitScreenSettings g_SplitScreenSettings;
