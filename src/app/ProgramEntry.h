#pragma once
// The program's entry and outermost shell: the single-instance check, the
// main window and its procedure, the message loop that runs one frame per
// turn, the quit request, the cursor functions and the application-wide state
// words that the rest of the game reads.

#include "Screens/CheatMovieMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "platform/win/WinTypes.h"
#include "units/objects/HLOEvents.h"

#include <cstdint>

struct CursorRecord;

enum AppStateValue : int8_t
{
    APPSTATE_FRONT_END = 0,
    APPSTATE_IN_LEVEL = 1,
    APPSTATE_SHELL = 2,
    APPSTATE_MOVIE = 3,
    APPSTATE_SPLASH = 4,
};

extern HWND g_hMainWindow;
extern HINSTANCE g_hInstance;
extern CursorRecord* g_hCursor;
extern int32_t g_WindowActive;
extern int8_t AppState;
extern int32_t g_MenuMode;
extern int32_t g_MousePointerFlag;
extern int32_t g_DirectStart;
extern int32_t& g_FrontEndReturn;
extern RECT g_CursorClipRect;

// The entry. Answers the quit message's code (0), or 1 when the program could
// not start (the reason is on stderr).
int32_t WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int32_t showMode);
int32_t CreateAppWindow(HINSTANCE instance, int32_t showMode);
// A start-up step that ends the program says why here: the text goes to the
// error reporter now, and the entry shows it in a message box as it gives up
// (the error reporter itself shows nothing to the player).
void ReportStartupFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
intptr_t MainWndProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The links the entry makes between the screens, the game and the level
// script: the front end's quit, the menu mode switch, the two level event
// senders, the front-end tests and the movie stage. Binding answers the links
// as they stood, so that whoever bound them can give them back.
struct ProgramLinkSet
{
    FrontEndQuitRequest frontEndQuit = nullptr;
    MenuModeSwitch menuMode = nullptr;
    LevelEventSender levelEvent = nullptr;
    HLOLevelEventSender objectEvent = nullptr;
    FrontEndTest inFrontEnd = nullptr;
    FrontEndShownCheck frontEndShown = nullptr;
    MovieStageStarter enterMovie = nullptr;
};
ProgramLinkSet BindProgramLinks();
void RestoreProgramLinks(const ProgramLinkSet& links);

// Every quit goes through here: the close message to the main window.
void RequestQuit();
// The same for a stage that could not start: the program ends with exit code 1.
void RequestFailureQuit();
void ShowMouseCursor(int32_t show);
void ClipCursorToWindow();
void SetMenuMode(int32_t value);
int32_t IsInFrontEnd();
// The front end runs, or a menu screen is shown in a level.
int32_t FrontEndShown();
int32_t GetScreenWidthMin800();
void PauseVideo();
