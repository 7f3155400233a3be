#include "Screens/MenuRegistry.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/InGameMenus.h"
#include "Screens/MenuInput.h"
#include "Screens/Menus.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/StandInScreens.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "render/text/SpriteRender.h"
#include "sound/SoundManager.h"

#include <array>

namespace
{
constexpr int32_t SCREEN_COUNT = 54;
constexpr uint8_t MEMCAT_SCREENS = 38;

// Every screen object, in creation order; the table maps ids to them.
std::array<CMenuScreen*, 32> s_Objects{};
int32_t s_ObjectCount = 0;
std::array<CMenuScreen*, SCREEN_COUNT> s_ById{};

template <class T, class... A> T* Create(A... args)
{
    T* screen = TrackedNew<T>("createGameMenus", MEMCAT_SCREENS, args...).release();
    if (screen)
    {
        s_Objects[size_t(s_ObjectCount++)] = screen;
        screen->Allocate();
    }
    return screen;
}

void Map(int32_t id, CMenuScreen* screen)
{
    s_ById[size_t(id)] = screen;
}

// The stand-in ids, in the order the registry creates them.
const int32_t s_StandInIds[] = {1, 7, 5, 6, 52, 11, 12, 44, 46, 45, 13, 14, 15, 19, 20, 21, 22, 23, 18, 25};
} // namespace

void createGameMenus()
{
    if (s_ObjectCount)
        return;
    g_MenuHintRight = 0x5208B500u;
    g_MenuHintLeft = 0x909CA272u;
    measureMenuItemHeight();
    for (int32_t id : s_StandInIds)
    {
        CMenuScreen* screen = Create<CStandInScreen>(id);
        Map(id, screen);
        if (id == 23)
            Map(24, screen);
    }
    Map(2, Create<CFrontEndMenu>());
    Map(53, Create<CDelayScreen>());
    Map(3, Create<CSinglePlayerMenu>());
    Map(9, Create<CMessageMenu>());
    Map(8, Create<CDifficultyMenu>());
    Map(10, Create<CUniformMenu>());
    CMenuScreen* yesNo = Create<CYesNoMenu>();
    for (int32_t id = 26; id <= 40; ++id)
        Map(id, yesNo);
    Map(50, Create<CTrainingMenu>());
    Map(51, Create<CExtraModesMenu>());
    createSmallMenus();
}

void shutDownGameMenus()
{
    for (int32_t i = 0; i < s_ObjectCount; ++i)
        TrackedDelete("shutDownGameMenus", s_Objects[size_t(i)]);
    s_ObjectCount = 0;
    s_ById.fill(nullptr);
    shutDownSmallMenus();
}

CMenuScreen* getMenuScreen(int32_t id)
{
    if (id < 0 || id >= SCREEN_COUNT)
        return nullptr;
    return s_ById[size_t(id)];
}

CSoundBank* getInterfaceSoundBank()
{
    return g_MenuContext.sounds;
}

void setFrontEndRenderContexts()
{
    static const int32_t largeIds[] = {2, 3, 50, 9, 8, 10, 44, 46};
    for (int32_t id = 0; id < SCREEN_COUNT; ++id)
        if (CMenuScreen* screen = getMenuScreen(id))
        {
            bool large = false;
            for (int32_t l : largeIds)
                large = large || l == id;
            screen->SetRenderContext(large ? g_MenuContext.largeFont : g_MenuContext.mediumFont,
                                     g_MenuContext.sheet, g_MenuContext.sounds);
        }
}

void startFrontEndScreens()
{
    setFrontEndRenderContexts();
    if (g_pSoundManager && !g_MenuContext.sounds)
        g_MenuContext.sounds = g_pSoundManager->LoadSoundBank("Interface.sbk", 1);
    setSmallMenuRenderContexts();
    if (CMenuScreen* front = getMenuScreen(SCREEN_MAIN_MENU))
        front->Setup();
    if (CMenuScreen* difficulty = getMenuScreen(SCREEN_DIFFICULTY))
        difficulty->SelectDefaultItem();
}

void InitScreenOverlayEffects() {}

int32_t measureMenuFontHeight()
{
    return int32_t(measureMenuItemHeight());
}
