#include "Screens/MenuInput.h"

#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "game/controls/ControlMapper.h"
#include "game/player/PlayerManager.h"
#include "platform/win/KeyCodes.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

int32_t g_MenuPlayerCount = 1;

namespace
{
enum RepeatFlag
{
    REPEAT_UP,
    REPEAT_DOWN,
    REPEAT_LEFT,
    REPEAT_RIGHT,
    REPEAT_COUNT
};

struct RepeatRecord
{
    uint32_t time = 0;
    uint8_t flags[REPEAT_COUNT] = {};
};

RepeatRecord s_Repeat[MAX_MENU_PLAYERS];
// Up and down presses made while a screen fades in, before its menu reads
// its keys: counted, and answered once each when it does.
constexpr int32_t MOST_KEPT_PRESSES = 8;
uint8_t s_KeptPresses[MAX_MENU_PLAYERS][2] = {};
int32_t s_KeptPressAnswered = 0;
float s_MenuItemHeight = 0.0f;

int32_t ValidPlayer(int32_t n)
{
    return n >= 0 && n < MAX_MENU_PLAYERS;
}

int32_t Held(int32_t n, int32_t control)
{
    return (g_pfnMenuControlState(n, control) & CONTROL_HELD) != 0;
}

// Let go in this frame, of any of the controls given.
int32_t LetGo(int32_t n, std::initializer_list<int32_t> controls)
{
    for (int32_t control : controls)
        if (g_pfnMenuControlState(n, control) & CONTROL_STATE_RELEASED)
            return 1;
    return 0;
}

int32_t AnyPressed(int32_t control)
{
    int32_t count = g_MenuPlayerCount < 1 ? 1 : g_MenuPlayerCount;
    if (count > MAX_MENU_PLAYERS)
        count = MAX_MENU_PLAYERS;
    for (int32_t n = 0; n < count; ++n)
        if (g_pfnMenuControlState(n, control) & CONTROL_PRESSED)
            return 1;
    return 0;
}

// A held direction answers at once, after 250 ms and then every 100 ms. A
// key let go counts as held in the frame of its release; that frame answers
// a first press (a tap inside one frame) but never repeats, so a tap across
// a slow frame moves the menu one step.
int32_t Repeat(int32_t n, int32_t flag, int32_t condition, bool readKept = false, int32_t released = 0)
{
    if (!ValidPlayer(n))
        return 0;
    RepeatRecord& record = s_Repeat[n];
    // A press kept from the fade answers first, as a first press does: a key
    // still held then repeats from it.
    if (readKept && s_KeptPresses[n][flag])
    {
        --s_KeptPresses[n][flag];
        s_KeptPressAnswered = 1;
        record.time = RealTimeNow() + 250u;
        record.flags[flag] = 1;
        return 1;
    }
    if (!condition)
    {
        record.flags[flag] = 0;
        return 0;
    }
    uint32_t now = RealTimeNow();
    if (record.flags[flag] && released)
    {
        record.flags[flag] = 0;
        return 0;
    }
    if (record.flags[flag] && !(now > record.time))
        return 0;
    record.time = now + (record.flags[flag] ? 100u : 250u);
    record.flags[flag] = 1;
    return 1;
}

int32_t ScreenBlocksWalkKeys()
{
    int32_t screen = getCurrentScreen();
    return screen == 1 || screen == 15 || screen == 46 || screen == 47;
}

int32_t ScreenBlocksStrafe()
{
    int32_t screen = getCurrentScreen();
    return screen == 47 || screen == 15;
}

// The game's key codes, as the key table keeps them: the arrows are extended
// keys, their scan code plus 256 ("UPARROW" 328, "DOWNARROW" 336 in the key
// names), never DirectInput's 0xC8 .. 0xD0.
constexpr int32_t KEY_ESCAPE = KEY_CODE_ESCAPE;
constexpr int32_t KEY_RETURN = KEY_CODE_RETURN;
constexpr int32_t KEY_UP = KEY_CODE_UP;
constexpr int32_t KEY_LEFT = KEY_CODE_LEFT;
constexpr int32_t KEY_RIGHT = KEY_CODE_RIGHT;
constexpr int32_t KEY_DOWN = KEY_CODE_DOWN;

int32_t KeyFor(int32_t control)
{
    switch (control)
    {
    case CONTROL_MENU_UP:
        return KEY_UP;
    case CONTROL_MENU_DOWN:
        return KEY_DOWN;
    case CONTROL_MENU_LEFT:
        return KEY_LEFT;
    case CONTROL_MENU_RIGHT:
        return KEY_RIGHT;
    case CONTROL_MENU_BACK:
        return KEY_ESCAPE;
    case CONTROL_MENU_FORWARD:
        return KEY_RETURN;
    default:
        return -1;
    }
}
} // namespace

int32_t ReadKeyboardMenuControl(int32_t player, int32_t control)
{
    if (player != 0)
        return 0;
    int32_t key = KeyFor(control);
    if (key < 0)
        return 0;
    return (KeyPressed(key) ? CONTROL_PRESSED : 0) | (KeyDown(key) ? CONTROL_HELD : 0) |
           (KeyReleased(key) ? CONTROL_STATE_RELEASED : 0);
}

int32_t ReadMenuControl(int32_t player, int32_t control)
{
    if (!g_pControlMapper || !g_pControlMapper->HasMappings(0))
        return ReadKeyboardMenuControl(player, control);
    return ReadPlayerMenuControl(player, control);
}

MenuControlReader g_pfnMenuControlState = ReadMenuControl;

int32_t menuBackPressed(int32_t)
{
    if (!AnyPressed(CONTROL_MENU_BACK))
        return 0;
    clearSelectionHighlight();
    return 1;
}

int32_t menuSelectPressed(int32_t)
{
    return AnyPressed(CONTROL_MENU_FORWARD);
}

int32_t menuUpPressed(int32_t n)
{
    int32_t on =
        ValidPlayer(n) && (Held(n, CONTROL_MENU_UP) || (Held(n, CONTROL_FORWARD) && !ScreenBlocksWalkKeys()));
    return Repeat(n, REPEAT_UP, on, true, on && LetGo(n, {CONTROL_MENU_UP, CONTROL_FORWARD}));
}

int32_t menuDownPressed(int32_t n)
{
    int32_t on = ValidPlayer(n) &&
                 (Held(n, CONTROL_MENU_DOWN) || (Held(n, CONTROL_BACKWARD) && !ScreenBlocksWalkKeys()));
    return Repeat(n, REPEAT_DOWN, on, true, on && LetGo(n, {CONTROL_MENU_DOWN, CONTROL_BACKWARD}));
}

void keepMenuPressesWhileFading(int32_t fadingIn)
{
    if (!fadingIn)
    {
        std::memset(s_KeptPresses, 0, sizeof(s_KeptPresses));
        return;
    }
    int32_t count = std::clamp(g_MenuPlayerCount, 1, MAX_MENU_PLAYERS);
    for (int32_t n = 0; n < count; ++n)
    {
        const bool walk = !ScreenBlocksWalkKeys();
        const bool up = (g_pfnMenuControlState(n, CONTROL_MENU_UP) & CONTROL_PRESSED) ||
                        (walk && (g_pfnMenuControlState(n, CONTROL_FORWARD) & CONTROL_PRESSED));
        const bool down = (g_pfnMenuControlState(n, CONTROL_MENU_DOWN) & CONTROL_PRESSED) ||
                          (walk && (g_pfnMenuControlState(n, CONTROL_BACKWARD) & CONTROL_PRESSED));
        uint8_t* kept = s_KeptPresses[n];
        if (up && kept[REPEAT_UP] < MOST_KEPT_PRESSES)
            ++kept[REPEAT_UP];
        if (down && kept[REPEAT_DOWN] < MOST_KEPT_PRESSES)
            ++kept[REPEAT_DOWN];
    }
}

int32_t menuLeftPressed(int32_t n)
{
    int32_t on = ValidPlayer(n) && (Held(n, CONTROL_MENU_LEFT) || Held(n, CONTROL_TURN_LEFT) ||
                                    (Held(n, CONTROL_STRAFE_LEFT) && !ScreenBlocksStrafe()));
    return Repeat(n, REPEAT_LEFT, on, false,
                  on && LetGo(n, {CONTROL_MENU_LEFT, CONTROL_TURN_LEFT, CONTROL_STRAFE_LEFT}));
}

int32_t menuRightPressed(int32_t n)
{
    int32_t on = ValidPlayer(n) && (Held(n, CONTROL_MENU_RIGHT) || Held(n, CONTROL_TURN_RIGHT) ||
                                    (Held(n, CONTROL_STRAFE_RIGHT) && !ScreenBlocksStrafe()));
    return Repeat(n, REPEAT_RIGHT, on, false,
                  on && LetGo(n, {CONTROL_MENU_RIGHT, CONTROL_TURN_RIGHT, CONTROL_STRAFE_RIGHT}));
}

// The carousels' axis tests (the weapon and crew screens, held open while
// the soldier stands still): the inventory scroll keys, the mouse wheel, and
// the walk keys the training prompts name for finding an item there.
int32_t menuAxisUp(int32_t n)
{
    int32_t on = ValidPlayer(n) &&
                 (Held(n, CONTROL_INVENTORY_UP) || Held(n, CONTROL_FORWARD) || g_MouseWheelDelta > 0);
    return Repeat(n, REPEAT_UP, on, false, on && LetGo(n, {CONTROL_INVENTORY_UP, CONTROL_FORWARD}));
}

int32_t menuAxisDown(int32_t n)
{
    int32_t on = ValidPlayer(n) &&
                 (Held(n, CONTROL_INVENTORY_DOWN) || Held(n, CONTROL_BACKWARD) || g_MouseWheelDelta < 0);
    return Repeat(n, REPEAT_DOWN, on, false, on && LetGo(n, {CONTROL_INVENTORY_DOWN, CONTROL_BACKWARD}));
}

namespace
{
// Kept with the first local player's controls.
int32_t s_PauseSelectWait = 0;
} // namespace

int32_t pauseMenuSelectPressed(int32_t n)
{
    if (!s_PauseSelectWait)
        return 1;
    if (!menuSelectPressed(n))
        return 0;
    s_PauseSelectWait = 0;
    return 1;
}

void setPauseMenuSelectWait(int32_t wait)
{
    s_PauseSelectWait = wait ? 1 : 0;
}

void dropUnreadMenuPresses()
{
    if (!s_KeptPressAnswered)
        std::memset(s_KeptPresses, 0, sizeof(s_KeptPresses));
    s_KeptPressAnswered = 0;
}

void resetMenuRepeat()
{
    for (RepeatRecord& record : s_Repeat)
        record = RepeatRecord();
    keepMenuPressesWhileFading(0);
}

float measureMenuItemHeight()
{
    CSpriteRender* sheet = g_MenuContext.sheet;
    s_MenuItemHeight = sheet ? sheet->GetHeight(2) : 0.0f;
    return s_MenuItemHeight;
}

float getMenuItemHeight()
{
    return s_MenuItemHeight;
}

namespace
{
int32_t s_ObjectiveDetailView = 0;
constexpr int32_t SCREEN_OBJECTIVES = 18;
} // namespace

int32_t isObjectiveDetailView()
{
    return s_ObjectiveDetailView;
}

void setObjectiveDetailView(int32_t on)
{
    s_ObjectiveDetailView = on ? 1 : 0;
}

int32_t isMouseOverObjective()
{
    CMenuScreen* screen = getMenuScreen(SCREEN_OBJECTIVES);
    COrvaneMenu* widget = screen ? screen->GetWidget() : nullptr;
    return widget ? widget->IsMouseOverSelection() : 0;
}
