#include "Screens/FrontEnd.h"
#include "Screens/Menus.h"
#include "Screens/ProfileMenu.h"

CMessageTicker::CMessageTicker(uint32_t, int32_t) {}
void CMessageTicker::Render() {}
int32_t CMessageTicker::HasText()
{
    return 0;
}

void createGameMenus() {}
void InitScreenOverlayEffects() {}
int32_t measureMenuFontHeight()
{
    return 0;
}

uint32_t CProfileMenu::MakeProfileId()
{
    static uint32_t s_Next = 1;
    return s_Next++;
}
