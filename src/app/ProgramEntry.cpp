#include "app/ProgramEntry.h"

#include "Screens/CheatMovieMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "app/CommandLine.h"
#include "app/FrameDispatcher.h"
#include "app/GameSystem.h"
#include "app/InstanceMutex.h"
#include "app/Loader.h"
#include "app/Shell.h"
#include "app/level/LevelStop.h"
#include "platform/fs/PlatformFs.h"
#include "platform/thread/PlatformThread.h"
#include "platform/win/Win.h"
#include "render/screen/Video.h"
#include "script/LevelScriptInterface.h"
#include "units/objects/HLOEvents.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

HWND g_hMainWindow = nullptr;
HINSTANCE g_hInstance = nullptr;
CursorRecord* g_hCursor = nullptr;
int32_t g_WindowActive = 0;
int8_t AppState = APPSTATE_SHELL;
int32_t g_MenuMode = 0;
int32_t g_MousePointerFlag = 0;
int32_t g_DirectStart = 0;
// The flag the menus set when they go back to the front end (resetMenuFlow).
int32_t& g_FrontEndReturn = g_ShellFrontEndMenu;
RECT g_CursorClipRect = {0, 0, 0, 0};

namespace
{
constexpr const char* WINDOW_CLASS = "Quillon II";
constexpr uint32_t WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr uint32_t DEVICE_WINDOW_STYLE = WS_VISIBLE | WS_CLIPSIBLINGS | WS_MAXIMIZE | WS_BORDER;
constexpr int32_t CURSOR_RESOURCE = 104;

// The program's exit code: 1 once a stage failed to start.
int32_t s_QuitCode = 0;

void HideSystemCursor()
{
    while (ShowCursor(0) >= 0)
    {
    }
}

int32_t DeviceUsable()
{
    return g_FrameDeviceLink.HandleLostDevice ? g_FrameDeviceLink.HandleLostDevice() : 1;
}

char s_StartupFailure[1024] = "";

// The player sees why the program did not start.
void ShowStartupFailure()
{
    if (s_StartupFailure[0])
        MessageBoxA(nullptr, s_StartupFailure, "Quillon II", MB_OK);
}
// The program reads its data from the folder it starts in: the catalogs an
// empty command line reads, or the loose files its search path list names.
// With neither there nothing could load, so the program says so once, on the
// log alone (a box could wait unseen for an answer), and does not start.
int32_t GameDataPresent()
{
    char resolved[FS_MAX_PATH];
    for (const char* name : {"catalog.dat", "catalog.dat.gz", "PathList.ini"})
        if (FsResolveExisting(name, resolved, sizeof resolved))
            return 1;
    char folder[FS_MAX_PATH];
    if (!FsGetCurrentDirectory(folder, sizeof folder))
        std::snprintf(folder, sizeof folder, "(the current folder)");
    ReportError("Quillon II: no game data in %s: neither \"catalog.dat\" nor \"PathList.ini\" is there. "
                "Start the program in the folder that holds its data; scripts/run starts it in the demo "
                "data pack the build makes (build/release/gamedata).",
                folder);
    return 0;
}
} // namespace

void ReportStartupFailure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_StartupFailure, sizeof s_StartupFailure, format, args);
    va_end(args);
    ReportError("%s", s_StartupFailure);
}

int32_t CreateAppWindow(HINSTANCE instance, int32_t showMode)
{
    if (g_InstanceMutexError == ERROR_ALREADY_EXISTS)
    {
        MessageBoxA(nullptr, "A version of Quillon II is currently in use.", nullptr, MB_OK);
        return 0;
    }
    if (!GameDataPresent())
        return 0;
    g_hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_ARROW));
    CursorRecord* own = static_cast<CursorRecord*>(
        LoadImageA(instance, MAKEINTRESOURCEA(CURSOR_RESOURCE), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    if (g_hCursor)
        DestroyCursor(g_hCursor);
    g_hCursor = own;
    if (!g_hCursor)
    {
        ReportStartupFailure("Quillon II: the program's cursor could not be loaded");
        return 0;
    }
    g_MenuMode = 1;

    WNDCLASSA windowClass = {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = nullptr; // resource 101 is set on the window itself
    windowClass.hCursor = g_hCursor;
    windowClass.hbrBackground = BLACK_BRUSH;
    windowClass.lpszClassName = WINDOW_CLASS;
    if (!RegisterClassA(&windowClass))
    {
        ReportStartupFailure("Quillon II: the window class could not be registered");
        return 0;
    }

    RECT rect = {0, 0, 800, 600};
    AdjustWindowRect(&rect, WINDOW_STYLE, 0);
    HWND window =
        CreateWindowExA(0, WINDOW_CLASS, "Quillon II", WINDOW_STYLE, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (!window)
    {
        ReportStartupFailure("Quillon II: the window could not be created: %s", GetWindowCreationError());
        return 0;
    }
    g_hMainWindow = window;
    g_hInstance = instance;
    ShowWindow(window, showMode);
    UpdateWindow(window);
    return 1;
}

ProgramLinkSet BindProgramLinks()
{
    return ProgramLinkSet{
        std::exchange(g_pfnFrontEndQuit, RequestQuit),
        std::exchange(g_pfnSetMenuMode, SetMenuMode),
        std::exchange(g_pfnSendLevelEvent, SendLevelEventToScript),
        std::exchange(g_pfnHLOLevelEvent, SendHLOLevelEvent),
        std::exchange(g_pfnMenusInFrontEnd, IsInFrontEnd),
        std::exchange(g_pfnFrontEndShown, FrontEndShown),
        std::exchange(g_pfnEnterMovie, EnterMovie),
    };
}

void RestoreProgramLinks(const ProgramLinkSet& links)
{
    g_pfnFrontEndQuit = links.frontEndQuit;
    g_pfnSetMenuMode = links.menuMode;
    g_pfnSendLevelEvent = links.levelEvent;
    g_pfnHLOLevelEvent = links.objectEvent;
    g_pfnMenusInFrontEnd = links.inFrontEnd;
    g_pfnFrontEndShown = links.frontEndShown;
    g_pfnEnterMovie = links.enterMovie;
}

int32_t WinMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int32_t)
{
    // The window class lives as long as this call, so the program can be
    // entered again in one process.
    struct ClassRegistration
    {
        HINSTANCE instance;
        ~ClassRegistration() { UnregisterClassA(WINDOW_CLASS, instance); }
    } registration{instance};
    // The program's cursor goes back to the cursor pool however the run ends.
    struct CursorRelease
    {
        ~CursorRelease()
        {
            DestroyCursor(g_hCursor);
            g_hCursor = nullptr;
        }
    } cursorRelease;
    // Only this run's start-up failure is shown.
    s_StartupFailure[0] = 0;
    // A start-up that fails ends with a failure code, never 0: scripts and
    // launchers must not read it as a clean run.
    if (!CreateAppWindow(instance, SW_HIDE))
    {
        ShowStartupFailure();
        return 1;
    }
    // The links go back to what they were however the run ends.
    struct LinkRelease
    {
        ProgramLinkSet previous = BindProgramLinks();
        ~LinkRelease() { RestoreProgramLinks(previous); }
    } linkRelease;
    MemStatsClear();
    g_DirectStart = 0;
    ParseCommandLine(commandLine);
    if (!initGameSystem())
    {
        // The window's destruction runs the shut-down of what did start.
        DestroyWindow(g_hMainWindow);
        // A cancelled launch dialog is the player's choice, not a failure.
        if (g_LaunchCancelled)
            return 0;
        ShowStartupFailure();
        return 1;
    }
    HideSystemCursor();

    // The loop ends only through the quit message.
    for (;;)
    {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
        {
            int32_t result = GetMessageA(&message, nullptr, 0, 0);
            if (result == 0)
                return int32_t(message.wParam);
            if (result < 0)
            {
                ReportError("Quillon II: the message queue failed");
                return 1;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        else if (!g_WindowActive)
        {
            if (!WaitMessage())
            {
                ReportError("Quillon II: no window is left to wait on");
                return 1;
            }
        }
        else if (DeviceUsable())
        {
            if (uint32_t(GetWindowLongA(g_hMainWindow, GWL_STYLE)) != DEVICE_WINDOW_STYLE)
            {
                SetWindowLongA(g_hMainWindow, GWL_STYLE, int32_t(DEVICE_WINDOW_STYLE));
                HideSystemCursor();
            }
            AppFrame();
            ClipCursorToWindow();
            InputEndFrame();
        }
        else
        {
            ClipCursor(nullptr);
            Sleep(100);
        }
    }
}

intptr_t MainWndProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
        (message >= WM_KEYFIRST && message <= WM_KEYLAST))
    {
        if (wParam != 0xFF)
            InputWindowMessage(message, wParam, lParam);
        return 0;
    }
    switch (message)
    {
    case WM_DESTROY:
        g_pFeEffects->ReleaseBackdrop();
        levelShutDown();
        gameShutDown();
        ClipCursor(nullptr);
        PostQuitMessage(s_QuitCode);
        break;
    case WM_MOVE:
    case WM_SIZE:
    case WM_SETFOCUS:
        ClipCursorToWindow();
        break;
    case WM_ACTIVATE:
        InputSetActive(wParam != 0);
        g_WindowActive = wParam != 0;
        InputAcquireMouse();
        return 1;
    case WM_KILLFOCUS:
        ClipCursor(nullptr);
        break;
    case WM_PAINT:
    {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 1;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_USER + 1:
        MessageBoxA(g_hMainWindow, "Got message!", "Woot!", MB_OK);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RequestQuit()
{
    PostMessageA(g_hMainWindow, WM_CLOSE, 0, 0);
}

void RequestFailureQuit()
{
    s_QuitCode = 1;
    RequestQuit();
}

void ShowMouseCursor(int32_t show)
{
    if (show)
    {
        while (ShowCursor(1) < 0)
        {
        }
        SetCursor(g_hCursor);
    }
    else
        HideSystemCursor();
}

void ClipCursorToWindow()
{
    RECT rect;
    if (!GetWindowRect(g_hMainWindow, &rect))
        return;
    rect.left += 4;
    rect.right -= 4;
    rect.bottom -= 4;
    g_CursorClipRect = rect;
    ClipCursor(&rect);
}

void SetMenuMode(int32_t value)
{
    g_MenuMode = value;
    g_MousePointerFlag = value != 0;
    // A menu's pointer moves freely: freeing the clip ends the hold that mouse
    // look took on the pointer; the main loop clips it again at the frame's end.
    if (value)
        ClipCursor(nullptr);
}

int32_t IsInFrontEnd()
{
    return AppState == APPSTATE_FRONT_END;
}

int32_t FrontEndShown()
{
    return IsInFrontEnd() || IsMenuScreenActive();
}

int32_t GetScreenWidthMin800()
{
    int32_t width = g_FrameDeviceLink.GetScreenWidth ? g_FrameDeviceLink.GetScreenWidth() : 0;
    return width < 800 ? 800 : width;
}

void PauseVideo()
{
    if (!g_pVideo)
        return;
    g_pVideo->Pause();
    g_pVideo->AfterPause();
}
