#pragma once
// The window, message queue and cursor calls of the game, in the shapes the
// game code makes them, over SDL2. SDL events are turned into the few window
// messages the game's window procedure handles, so the program keeps its own
// shut-down path: a close request arrives as WM_CLOSE, the default procedure
// destroys the window, WM_DESTROY runs the shut-down and posts the quit, and
// the message loop ends on WM_QUIT.

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct CursorRecord;
using HCURSOR = CursorRecord*;
using HICON = CursorRecord*;
using HDC = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT = uint32_t;
using ATOM = uint16_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    uint32_t time;
};
struct WNDCLASSA
{
    UINT style;
    WNDPROC lpfnWndProc;
    int32_t cbClsExtra;
    int32_t cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    int32_t hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};
struct PAINTSTRUCT
{
    HDC hdc;
    int32_t fErase;
    RECT rcPaint;
};

// Resource ids travel in name pointers, as Windows passes them.
#define MAKEINTRESOURCEA(id) (reinterpret_cast<const char*>(static_cast<uintptr_t>(id)))

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSELAST = 0x0209;
constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE states.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// PeekMessageA.
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Window styles and long indexes.
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr int32_t GWL_STYLE = -16;

// ShowWindow commands.
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;
constexpr int32_t SW_SHOWMINIMIZED = 2;
constexpr int32_t SW_SHOWMAXIMIZED = 3;
constexpr int32_t SW_SHOWNOACTIVATE = 4;
constexpr int32_t SW_SHOW = 5;
constexpr int32_t SW_SHOWMINNOACTIVE = 7;
constexpr int32_t SW_SHOWNA = 8;

// Class styles, brushes, cursors and images.
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr int32_t BLACK_BRUSH = 4;
constexpr uintptr_t IDC_ARROW = 32512;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTSIZE = 0x0040;

// Message boxes.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;

HINSTANCE GetModuleHandleA(const char* moduleName);

ATOM RegisterClassA(const WNDCLASSA* windowClass);
// Removes a class; 0 when none of that name is registered.
int32_t UnregisterClassA(const char* className, HINSTANCE instance);
int32_t AdjustWindowRect(RECT* rect, uint32_t style, int32_t hasMenu);
HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                     int32_t y, int32_t width, int32_t height, HWND parent, void* menu, HINSTANCE instance,
                     void* param);
// Why the last CreateWindowExA gave no window, in the video driver's words
// where it gave them; "" after one that made its window.
const char* GetWindowCreationError();
int32_t ShowWindow(HWND window, int32_t command);
int32_t UpdateWindow(HWND window);
// Window placement. SetWindowPos takes the outer size (as AdjustWindowRect
// gives it) and ignores the z order; SWP_SHOWWINDOW also shows the window.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr UINT WPF_SETMINPOSITION = 0x0001;
struct WINDOWPLACEMENT
{
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
int32_t SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                     UINT flags);
int32_t SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);
HWND SetFocus(HWND window);
int32_t DestroyWindow(HWND window);
int32_t IsWindow(HWND window);
int32_t GetWindowLongA(HWND window, int32_t index);
int32_t SetWindowLongA(HWND window, int32_t index, int32_t value);
int32_t GetWindowRect(HWND window, RECT* rect);
int32_t GetClientRect(HWND window, RECT* rect);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
int32_t EndPaint(HWND window, const PAINTSTRUCT* paint);

int32_t PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
int32_t GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
int32_t TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
int32_t PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int32_t exitCode);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Waits until a message or an SDL event is there.
int32_t WaitMessage();

// The display count starts at 0; the cursor shows while it is 0 or more.
int32_t ShowCursor(int32_t show);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// Only IMAGE_CURSOR is served; the game's own cursor is resource 104.
void* LoadImageA(HINSTANCE instance, const char* name, UINT type, int32_t cx, int32_t cy, UINT flags);
int32_t DestroyCursor(HCURSOR cursor);
// Clips the cursor to the rectangle (screen pixels); null releases it.
int32_t ClipCursor(const RECT* rect);
// The rectangle last given to ClipCursor; 0 when the cursor is free.
int32_t GetClipCursorRect(RECT* rect);
int32_t GetCursorPos(POINT* point);
int32_t ScreenToClient(HWND window, POINT* point);
int32_t SetCursorPos(int32_t x, int32_t y);
HWND SetCapture(HWND window);
int32_t ReleaseCapture();

// The key's name for a key code carried in bits 16-24 of lParam (left-hand
// modifiers are named without their side). Answers the characters written.
int32_t GetKeyNameTextW(int32_t lParam, char16_t* buffer, int32_t size);

int32_t MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
// The text as a box shows it: lines longer than MESSAGE_BOX_LINE characters
// are broken after a space, a path separator or a comma where one falls in
// the line, else at the width, so that the box fits a 640-pixel screen (the
// box draws each line in one piece and does not wrap).
constexpr size_t MESSAGE_BOX_LINE = 72;
std::string MessageBoxLines(const char* text);

// Test seam: while set, MessageBoxA calls this instead of showing anything.
using MessageBoxHook = int32_t (*)(HWND owner, const char* text, const char* caption, UINT type);
void SetMessageBoxHook(MessageBoxHook hook);
