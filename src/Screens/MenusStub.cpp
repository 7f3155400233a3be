// The stand-ins of the front end's other parts: the screens whose menus are
// not built here (each an empty panel that goes back to the previous screen
// on MENU_BACK; the in-game screen 19 draws nothing, never fades and opens
// the pause menu on MENU_BACK).

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/PauseResultMenus.h"
#include "Screens/StandInScreens.h"
#include "render/text/OrvaneMenu.h"

bool CStandInScreen::Allocate()
{
    return AllocateItems(8, 0);
}

bool CStandInScreen::Setup()
{
    // The in-game screen leaves the level view to itself: no panel, no frames.
    if (m_Id == SCREEN_IN_GAME)
        g_pFeEffects->ClearFrames();
    else
        SetupItems(nullptr, 0, int16_t(9000 + m_Id * 10), 0, 0, 0, 0);
    return true;
}

void CStandInScreen::Render()
{
    if (m_Id != SCREEN_IN_GAME)
        CMenuScreen::Render();
}

int32_t CStandInScreen::Process()
{
    if (!menuBackPressed(0))
        return SCREEN_RESULT_NONE;
    if (m_Id != SCREEN_IN_GAME)
        goToScreen(g_PreviousScreenId ? g_PreviousScreenId : SCREEN_MAIN_MENU);
    else if (g_MenusTakePauseControl)
        togglePauseScreen();
    return SCREEN_RESULT_NONE;
}

bool CStandInScreen::WantsFadeIn(int32_t)
{
    return m_Id != SCREEN_IN_GAME;
}

bool CStandInScreen::WantsFadeOut(int32_t)
{
    return m_Id != SCREEN_IN_GAME && m_Id != 25;
}
