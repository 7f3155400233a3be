#pragma once
// The menu input tests the screens hand their widgets, with the key repeat of
// the four directions, and the control states they read.

#include "game/controls/ControlIds.h"

#include <cstdint>

// State word bits of a control.
constexpr int32_t CONTROL_PRESSED = CONTROL_STATE_PRESSED;
constexpr int32_t CONTROL_HELD = CONTROL_STATE_DOWN;

constexpr int32_t MAX_MENU_PLAYERS = 4;

// The state word of a control for a local player. The default reads the local
// players' control states, which the control mapper's bindings drive; while
// the mapper binds nothing (no key file was read) it reads the keyboard's
// arrow keys, Enter and Esc for player 0.
using MenuControlReader = int32_t (*)(int32_t player, int32_t control);
extern MenuControlReader g_pfnMenuControlState;
int32_t ReadMenuControl(int32_t player, int32_t control);
int32_t ReadKeyboardMenuControl(int32_t player, int32_t control);
// The number of local players the tests look at (at least 1).
extern int32_t g_MenuPlayerCount;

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
// Called each frame the screens are not processed: while the new screen
// fades in (fadingIn 1), the up and down presses of that frame are kept for
// its menu, which answers each once when it first reads its keys; otherwise
// (a fade-out, a locked switch) the kept presses are dropped.
void keepMenuPressesWhileFading(int32_t fadingIn);
// Called after each processed frame: kept presses the screen did not read in
// it are dropped (a screen without a menu leaves none for a later one).
void dropUnreadMenuPresses();
// Drops every repeat flag (a test or a new front end starts clean).
void resetMenuRepeat();

// The cell height of the menus: the height of sprite 2 of the interface sheet.
float measureMenuItemHeight();
float getMenuItemHeight();
