#pragma once
// A game and profile settings of the test's own, with the menus' profile link
// installed on them and the menus' front-end test answering as the test asks.
// Remove takes the link away, puts back what was there and leaves the menus'
// flow.

#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "app/GameSystem.h"
#include "app/ProfileSettings.h"
#include "app/links/MenuProfileLink.h"
#include "game/Game.h"

struct MenuProfileGame
{
    void Install(FrontEndTest inFrontEnd)
    {
        savedFrontEnd = g_pfnMenusInFrontEnd;
        g_pfnMenusInFrontEnd = inFrontEnd;
        savedGame = g_pGame;
        savedProfile = g_pProfileSettings;
        g_pGame = &game;
        g_pProfileSettings = &profile;
        installMenuProfileLink();
        installed = true;
    }
    void Remove()
    {
        if (installed)
        {
            removeMenuProfileLink();
            g_pGame = savedGame;
            g_pProfileSettings = savedProfile;
            g_pfnMenusInFrontEnd = savedFrontEnd;
            installed = false;
        }
        setMenuFlow(0);
    }

    CGame game;
    CProfileSettings profile;
    CGame* savedGame = nullptr;
    CProfileSettings* savedProfile = nullptr;
    FrontEndTest savedFrontEnd = nullptr;
    bool installed = false;
};
