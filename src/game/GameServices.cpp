#include "game/GameServices.h"

CSplitScreenSettings g_SplitScreenSettings;
// The front end's screen numbers live here, below the menus, so that the game
// rules can read which screen is showing.
int32_t g_CurrentScreenId = 19; // the game screen
int32_t g_PreviousScreenId = 0;
