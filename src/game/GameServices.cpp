#include "game/GameServices.h"

CSplitScreenSettings g_SplitScreenSettings;

void InitTwoPlayerLayout()
{
    g_SplitScreenSettings = CSplitScreenSettings{};
}

int32_t IsSinglePlayerLayout()
{
    return !(g_SplitScreenSettings.m_SplitScreen && g_SplitScreenSettings.m_LayoutWord != 0);
}

int32_t IsSplitLayoutKind2()
{
    return g_SplitScreenSettings.m_SplitScreen && g_SplitScreenSettings.m_LayoutKind == 2;
}
// The front end's screen numbers live here, below the menus, so that the game
// rules can read which screen is showing.
int32_t g_CurrentScreenId = 19; // the game screen
int32_t g_PreviousScreenId = 0;
