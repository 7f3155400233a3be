/*
 * Owns the menu screens: creates one object per screen in a fixed order, finds them by numeric id,
 * hands them fonts and the interface sound bank, and deletes them at shutdown. The state is two
 * static arrays, s_Objects with the created objects and s_ById for the lookup, where several ids
 * may lead to one object. createGameMenus has to run before the start functions can reach a
 * screen, because getMenuScreen returns null until then and the helpers skip a null screen. The
 * start functions set render contexts, load the sound bank and then set up the entry screens.
 */
#include "Screens/MenuRegistry.h"
#include "game/player/HudPanels.h"

#include "Screens/CheatMovieMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/Menus.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/MapViewScreens.h"
#include "Screens/ingame/MissionMenu.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/ingame/SoldierMenu.h"
#include "Screens/options/FileListMenus.h"
#include "Screens/options/KeyBindMenus.h"
#include "Screens/options/OptionsMenus.h"
#include "Screens/options/VirtualKeyboardMenu.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "sound/SoundManager.h"
#include "world/ValueAnimator.h"

#include <array>

namespace
{
// Valid ids are 0 to 53. A screen with a higher id needs this raised, because Map expects an id
// below it.
constexpr int32_t SCREEN_COUNT = 54;
constexpr uint8_t MEMCAT_SCREENS = 38;

// Every screen object, in creation order; the table maps ids to them.
std::array<CMenuScreen*, 32> s_Objects{};
// The next free slot in s_Objects, and also the mark that the screens exist: createGameMenus does
// nothing while it is not zero.
int32_t s_ObjectCount = 0;
std::array<CMenuScreen*, SCREEN_COUNT> s_ById{};

// Makes one screen, records it and has it build its contents through Allocate. A failed creation
// gives null and takes no slot, so the list has no gaps. s_CreationOrder leads to at most 29
// objects, which fit the 32 slots; a longer list must stay within them.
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

// The screens by one id of theirs (26 for the yes/no questions, 23 for the
// completed screen), in the order they are made and in the order they go.
const int32_t s_CreationOrder[] = {1,  2,  53, 3,  7,  5,  6,  52, 9,  8,  10, 11, 12, 44, 46,
                                   45, 13, 14, 15, 26, 19, 20, 21, 22, 23, 50, 51, 18, 25};
// This list and s_ShutDownAfterSmallMenus together name each id of s_CreationOrder once. A screen
// added there must be added to one of them too, or shutDownGameMenus drops its pointer without
// deleting it.
const int32_t s_ShutDownBeforeSmallMenus[] = {1,  53, 2,  3,  7,  5,  6,  9,  8,  10, 11,
                                              12, 44, 45, 46, 13, 14, 15, 26, 19, 20, 52};
const int32_t s_ShutDownAfterSmallMenus[] = {21, 22, 23, 50, 51, 18, 25};
// The front-end screens drawn with the large font, and those with the medium one.
const int32_t s_FrontEndLarge[] = {2, 3, 50, 9, 8, 10, 44, 46};
// A screen gets its font from here only if its id is in this list, in s_FrontEndLarge or in
// s_InGameFonts.
const int32_t s_FrontEndMedium[] = {1, 51, 7, 5, 6, 11, 12, 13, 26, 14, 15, 45};
// The in-game screens: (id, 1 for the large font).
const int32_t s_InGameFonts[][2] = {{19, 0}, {20, 0}, {21, 1}, {22, 1}, {23, 1}, {18, 0}};

// An id without a case gives null, which Map stores, so a lookup of that id finds no screen. Ids
// that share a screen, 24 and 27 to 40, have no case because createGameMenus maps them itself.
CMenuScreen* CreateScreen(int32_t id)
{
    switch (id)
    {
    case 2:
        return Create<CFrontEndMenu>();
    case 53:
        return Create<CDelayScreen>();
    case 3:
        return Create<CSinglePlayerMenu>();
    case 9:
        return Create<CMessageMenu>();
    case 8:
        return Create<CDifficultyMenu>();
    case 10:
        return Create<CUniformMenu>();
    case 26:
        return Create<CYesNoMenu>();
    case 50:
        return Create<CTrainingMenu>();
    case 51:
        return Create<CExtraModesMenu>();
    case 11:
        return Create<CCheatMenu>();
    case 12:
        return Create<CMovieSelectionMenu>();
    case 1:
        return Create<CProfileMenu>();
    case 14:
        return Create<CLoadGameMenu>();
    case 15:
        return Create<CSaveGameMenu>();
    case 52:
        return Create<CVirtualKeyboardMenu>();
    case 5:
        return Create<COptionsMenu>();
    case 6:
        return Create<CGameOptionsMenu>();
    case 7:
        return Create<CProfileOptionsMenu>();
    case 13:
        return Create<CMissionListMenu>();
    case 20:
        return Create<CPauseMenu>();
    case 22:
        return Create<CFailedMenu>();
    case 23:
        return Create<CSuccessMenu>();
    case 18:
        return Create<CObjectiveMenu>();
    case 21:
        return Create<CMissionMenu>();
    case 25:
        return Create<CBriefingMenu>();
    case 44:
        return Create<CControllerMenu>();
    case 45:
        return Create<CMouseMenu>();
    case 46:
        return Create<CKeyBindMenu>();
    case 19:
        return Create<CSoldierMenu>();
    default:
        return nullptr;
    }
}

// Deletes the screen of the id and clears every id that led to it.
void DeleteScreen(int32_t id)
{
    CMenuScreen* screen = s_ById[size_t(id)];
    if (!screen)
        return;
    // The screen made for id 26 is held under 15 ids, 26 to 40. Clearing them all before the
    // delete leaves none pointing at freed memory.
    for (CMenuScreen*& entry : s_ById)
        if (entry == screen)
            entry = nullptr;
    TrackedDelete("shutDownGameMenus", screen);
}

// Sheet and bank are read from g_MenuContext at the moment of the call, so a later change there
// reaches the screen only through another call.
void SetContext(int32_t id, CTextRender* font)
{
    if (CMenuScreen* screen = getMenuScreen(id))
        screen->SetRenderContext(font, g_MenuContext.sheet, g_MenuContext.sounds);
}

// The bank every screen's widget and the small menus play their move sound from.
void GiveInterfaceBank(CSoundBank* bank)
{
    g_MenuContext.sounds = bank;
    g_HudSheets.sounds = bank;
    for (CMenuScreen* screen : s_Objects)
        if (COrvaneMenu* widget = screen ? screen->GetWidget() : nullptr)
            widget->SetMoveSound(bank, SOUND_MENU_MOVE);
    for (int32_t which = 0; which < 2; ++which)
        if (COrvaneMenu* widget = getSmallMenu(which))
            widget->SetMoveSound(bank, SOUND_MENU_MOVE);
}

// The manager hands back the bank it holds under that name, or loads it.
void LoadInterfaceBank()
{
    // Without a sound manager the bank already in use, if there is one, stays as it is.
    if (g_pSoundManager)
        GiveInterfaceBank(g_pSoundManager->LoadSoundBank("Interface.sbk", 1));
}

void SetupScreen(int32_t id)
{
    if (CMenuScreen* screen = getMenuScreen(id))
        screen->Setup();
}
} // namespace

void createGameMenus()
{
    if (s_ObjectCount)
        return;
    g_MenuHintRight = 0x5208B500u;
    g_MenuHintLeft = 0x909CA272u;
    measureMenuItemHeight();
    for (int32_t id : s_CreationOrder)
    {
        CMenuScreen* screen = CreateScreen(id);
        Map(id, screen);
        if (id == 23)
            Map(24, screen);
        if (id == 26)
            for (int32_t question = 27; question <= 40; ++question)
                Map(question, screen);
    }
    createSmallMenus();
}

void shutDownGameMenus()
{
    // No animation outlives the screens whose values it writes.
    g_ValueAnimator.Clear();
    for (int32_t id : s_ShutDownBeforeSmallMenus)
        DeleteScreen(id);
    shutDownSmallMenus();
    for (int32_t id : s_ShutDownAfterSmallMenus)
        DeleteScreen(id);
    // The arrays are emptied only after the last delete, so s_Objects must not be walked while the
    // screens are going. The zero count lets createGameMenus build everything again.
    s_ObjectCount = 0;
    s_Objects.fill(nullptr);
    s_ById.fill(nullptr);
}

CMenuScreen* getMenuScreen(int32_t id)
{
    // Ids from outside may be out of range, for instance -1 or 54, and give null just like an id
    // with no screen.
    if (id < 0 || id >= SCREEN_COUNT)
        return nullptr;
    return s_ById[size_t(id)];
}

CSoundBank* getInterfaceSoundBank()
{
    return g_MenuContext.sounds;
}

void forgetInterfaceSounds()
{
    GiveInterfaceBank(nullptr);
}

void setFrontEndRenderContexts()
{
    for (int32_t id : s_FrontEndLarge)
        SetContext(id, g_MenuContext.largeFont);
    for (int32_t id : s_FrontEndMedium)
        SetContext(id, g_MenuContext.mediumFont);
}

void setMenuRenderContexts()
{
    for (const int32_t* entry : s_InGameFonts)
        SetContext(entry[0], entry[1] ? g_MenuContext.largeFont : g_MenuContext.mediumFont);
    setSmallMenuRenderContexts();
}

void startFrontEndScreens()
{
    setFrontEndRenderContexts();
    // Runs after the front-end contexts are set; GiveInterfaceBank passes the bank straight to the
    // widgets, so the screens need no second round of contexts for their move sound.
    LoadInterfaceBank();
    setSmallMenuRenderContexts();
    SetupScreen(SCREEN_MAIN_MENU);
    if (CMenuScreen* difficulty = getMenuScreen(SCREEN_DIFFICULTY))
        difficulty->SelectDefaultItem();
}

void loadInterfaceSounds()
{
    setMenuRenderContexts();
    LoadInterfaceBank();
    // The bank may have been loaded just now: the widgets take it again.
    setMenuRenderContexts();
    SetupScreen(SCREEN_IN_GAME);
}

void startGameScreens()
{
    loadInterfaceSounds();
    setFrontEndRenderContexts();
    SetupScreen(SCREEN_MAIN_MENU);
    if (CMenuScreen* difficulty = getMenuScreen(SCREEN_DIFFICULTY))
        difficulty->SelectDefaultItem();
}

int32_t measureMenuFontHeight()
{
    return int32_t(measureMenuItemHeight());
}
