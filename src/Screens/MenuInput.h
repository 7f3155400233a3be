#pragma once
// The menu input tests the screens hand their widgets, with the key repeat of
// the four directions, and the control states they read.

#include <cstdint>

// Control codes of the control table the menu tests read.
enum MenuControl : int32_t
{
    CONTROL_STRAFE_LEFT = 8,
    CONTROL_STRAFE_RIGHT = 9,
    CONTROL_TURN_RIGHT = 10,
    CONTROL_TURN_LEFT = 11,
    CONTROL_FORWARD = 12,
    CONTROL_BACKWARD = 13,
    CONTROL_INVENTORY_UP = 44,
    CONTROL_INVENTORY_DOWN = 45,
    CONTROL_MENU_UP = 61,
    CONTROL_MENU_DOWN = 62,
    CONTROL_MENU_LEFT = 63,
    CONTROL_MENU_RIGHT = 64,
    CONTROL_MENU_BACK = 65,
    CONTROL_MENU_FORWARD = 66,
};

// State word bits of a control.
constexpr int32_t CONTROL_PRESSED = 0x02;
constexpr int32_t CONTROL_HELD = 0x04;

constexpr int32_t MAX_MENU_PLAYERS = 4;

// The state word of a control for a local player. The player records install
// their reader; the default reads the keyboard for player 0 (arrow keys, Enter,
// Esc; W/S/A/D and the inventory keys as the game controls).
using MenuControlReader = int32_t (*)(int32_t player, int32_t control);
extern MenuControlReader g_pfnMenuControlState;
int32_t ReadKeyboardMenuControl(int32_t player, int32_t control);
// The number of local players the tests look at (at least 1).
extern int32_t g_MenuPlayerCount;
// The mouse wheel's movement in this frame (positive: up).
extern int32_t g_MenuWheelDelta;

int32_t menuBackPressed(int32_t n);
int32_t menuSelectPressed(int32_t n);
int32_t menuUpPressed(int32_t n);
int32_t menuDownPressed(int32_t n);
int32_t menuLeftPressed(int32_t n);
int32_t menuRightPressed(int32_t n);
int32_t menuAxisUp(int32_t n);
int32_t menuAxisDown(int32_t n);
// The pause screen's select test: after setPauseMenuSelectWait(1) (its
// Enter) it answers 0 until select is pressed, answers 1 in that frame and
// stops waiting; while not waiting it answers 1.
int32_t pauseMenuSelectPressed(int32_t n);
void setPauseMenuSelectWait(int32_t wait);
// The objectives screen (18): 1 while its detail view is on (the player
// controls flip it with setObjectiveDetailView), and whether the mouse is
// over its widget's selected entry.
int32_t isObjectiveDetailView();
void setObjectiveDetailView(int32_t on);
int32_t isMouseOverObjective();
// Drops every repeat flag (a test or a new front end starts clean).
void resetMenuRepeat();

// The cell height of the menus: the height of sprite 2 of the interface sheet.
float measureMenuItemHeight();
float getMenuItemHeight();
