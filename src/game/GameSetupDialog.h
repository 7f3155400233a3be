#pragma once
// The "Game Setup" dialog with which the development start-up picks the
// level to start: the names in a drop-down, OK and Cancel.

#include "platform/dialog/Dialog.h"

#include <cstdint>

constexpr int32_t GAME_SETUP_DIALOG = 103;
constexpr int32_t IDC_GAME_SETUP_LEVELS = 1000;

// The names (one every `stride` bytes from the first) and the chosen index.
struct GameSetupChoice
{
    GameSetupChoice(const char* names, int32_t stride, int32_t count);
    int32_t GetSelection() const { return selection; }

    int32_t count;
    int32_t stride;
    const char* names;
    int32_t selection;
};

intptr_t gameSetupDialogProc(HDLG dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
// 1 when the player confirmed a choice (its selection holds the index), 0
// when he cancelled or the dialog could not be shown (a message box says so).
int32_t openGameSetupDialog(GameSetupChoice* choice, HINSTANCE instance, HWND parent);
