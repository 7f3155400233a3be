// The stand-ins of the front end's other parts: the screens whose menus are
// not built here (each an empty panel that goes back to the previous screen
// on MENU_BACK; the in-game screen 19 draws nothing and never fades), a
// ticker with no text, a profile list that holds no profile, and a mission list
// with no mission chosen.

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/ProfileMenu.h"
#include "Screens/StandInScreens.h"
#include "render/text/OrvaneMenu.h"

bool CStandInScreen::Allocate()
{
    return AllocateItems(8, 0);
}

bool CStandInScreen::Setup()
{
    SetupItems(nullptr, 0, int16_t(9000 + m_Id * 10), 0, 0, 0, 0);
    return true;
}

int32_t CStandInScreen::Process()
{
    if (m_Id != SCREEN_IN_GAME && menuBackPressed(0))
        goToScreen(g_PreviousScreenId ? g_PreviousScreenId : SCREEN_MAIN_MENU);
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

// The start-up makes the ticker and the shut-down frees it.
CMessageTicker* g_pMessageTicker = nullptr;

CMessageTicker::CMessageTicker(uint32_t, int32_t) {}
void CMessageTicker::Render() {}
int32_t CMessageTicker::HasText()
{
    return 0;
}
int32_t CMessageTicker::SetText(const char16_t*, CTextRender*, int32_t, int32_t, int32_t, int32_t)
{
    return 1;
}

const char* missionListChosenName()
{
    return "";
}

int32_t CProfileMenu::ListProfiles()
{
    return 0;
}

uint32_t CProfileMenu::MakeProfileId()
{
    static uint32_t s_Next = 1;
    return s_Next++;
}
