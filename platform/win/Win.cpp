#include "platform/win/Win.h"
#include "Tessaro3/Base/Log.h"

#include "platform/win/KeyCodes.h"
#include "platform/win/WinSdl.h"

#include <SDL.h>
#include <cstdarg>
#if defined(Q2_SANITIZE)
#include <dlfcn.h>
#include <link.h>
#endif
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

struct CursorRecord
{
    uintptr_t resource; // IDC_ARROW or the game's resource id
    SDL_Cursor* cursor; // made on first use: it needs the video subsystem
    int32_t inUse;
};

namespace
{
struct WindowRecord
{
    SDL_Window* window;
    WNDPROC proc;
    uint32_t style;
    int32_t alive;
};

// The frame a captioned window without sizing border gets around its client
// area (the classic fixed frame and caption heights).
constexpr int32_t FRAME_SIDE = 3;
constexpr int32_t FRAME_TOP = 22;

constexpr int32_t MAX_CLASSES = 4;
constexpr int32_t MAX_CURSORS = 8;
constexpr int32_t QUEUE_SIZE = 1024;

int32_t s_Instance = 0;

struct ClassRecord
{
    char name[64];
    WNDCLASSA data;
};
ClassRecord s_Classes[MAX_CLASSES];
int32_t s_ClassCount = 0;

WindowRecord s_Window = {nullptr, nullptr, 0, 0};
CursorRecord s_Cursors[MAX_CURSORS];

MSG s_Queue[QUEUE_SIZE];
int32_t s_QueueHead = 0;
int32_t s_QueueCount = 0;

int32_t s_Active = 0;
int32_t s_CursorCount = 0;
int32_t s_Clipped = 0;
RECT s_ClipRect = {0, 0, 0, 0};
HWND s_Capture = nullptr;
MessageBoxHook s_MessageBoxHook = nullptr;

// Set while a message box is up: a child made then (SDL shows its boxes from
// a forked child) ends when the program does.
volatile sig_atomic_t s_BoxUp = 0;

void EndWithTheProgram()
{
    if (s_BoxUp)
        prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// SIGTERM takes its default action (the program ends) for as long as it lives.
class TerminationWhileBoxUp
{
public:
    TerminationWhileBoxUp()
    {
        static const int registered = pthread_atfork(nullptr, nullptr, EndWithTheProgram);
        (void)registered;
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        m_Saved = sigaction(SIGTERM, &plain, &m_Previous) == 0;
        s_BoxUp = 1;
    }
    ~TerminationWhileBoxUp()
    {
        s_BoxUp = 0;
        if (m_Saved)
            sigaction(SIGTERM, &m_Previous, nullptr);
    }
    TerminationWhileBoxUp(const TerminationWhileBoxUp&) = delete;
    TerminationWhileBoxUp& operator=(const TerminationWhileBoxUp&) = delete;

private:
    struct sigaction m_Previous = {};
    bool m_Saved = false;
};
int32_t s_VideoStarted = 0;
char s_CreationError[512] = "";
// The pointer's last position in the window's client area, from the window's
// motion and button events (1 once one came). Every move counts, with or
// without a button held: a display server may answer a query of the global
// position from a cache that only a button refreshes.
int32_t s_PointerSeen = 0;
POINT s_Pointer = {0, 0};

// The mouse as DirectInput reads it, gathered from the window's events: the
// movement since the last read and the buttons (DirectInput's numbering) that
// are down or went down since then, so that a click shorter than a frame is
// still seen once.
int32_t s_MotionX = 0;
int32_t s_MotionY = 0;
uint32_t s_ButtonsDown = 0;
uint32_t s_ButtonsPressed = 0;

// The game holds the pointer once it puts the hidden, clipped cursor back in
// place (mouse look, as Windows games do by recentring it): SDL's relative
// mode then keeps it in the window and reports every movement, and the
// pointer stays where the game put it. Showing the cursor, freeing the clip
// or losing the focus lets it go.
int32_t s_HoldWanted = 0;
int32_t s_PointerHeld = 0;

#if defined(Q2_SANITIZE)
// The GL driver that SDL loads for an OpenGL window keeps a few blocks of
// its own until exit, and it is unloaded before the leak checker looks, so
// their frames would name no library and no suppression could match them.
// In sanitizer builds every library loaded by now stays loaded to the end,
// which lets the suppressions in tests/support/lsan.supp name the driver.
void KeepLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*)
        {
            if (info->dlpi_name && info->dlpi_name[0])
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#endif

// Keeps why a window could not be made, and gives no window.
HWND CreationFailed(const char* format, ...) __attribute__((format(printf, 1, 2)));
HWND CreationFailed(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(s_CreationError, sizeof(s_CreationError), format, args);
    va_end(args);
    return nullptr;
}

int32_t StartVideo()
{
    if (s_VideoStarted)
        return 1;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return 0;
    s_VideoStarted = 1;
    // A cursor hidden before the display was open stays hidden.
    SDL_ShowCursor(s_CursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return 1;
}

void StopVideo()
{
    if (!s_VideoStarted)
        return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    s_VideoStarted = 0;
}

int32_t IsLive(HWND window)
{
    return window && window == s_Window.window && s_Window.alive;
}

HWND MainHandle()
{
    return s_Window.alive ? s_Window.window : nullptr;
}

int32_t Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (s_QueueCount >= QUEUE_SIZE)
        return 0; // a full queue drops the message, as Windows does past its limit
    MSG& slot = s_Queue[(s_QueueHead + s_QueueCount) % QUEUE_SIZE];
    slot.hwnd = window;
    slot.message = message;
    slot.wParam = wParam;
    slot.lParam = lParam;
    slot.time = SDL_WasInit(SDL_INIT_TIMER) ? SDL_GetTicks() : 0;
    s_QueueCount++;
    return 1;
}

int32_t Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax)
{
    if (window && message.hwnd != window)
        return 0;
    if (filterMin == 0 && filterMax == 0)
        return 1;
    return message.message >= filterMin && message.message <= filterMax;
}

// Takes the message at position index (0 = oldest) out of the queue.
void RemoveAt(int32_t index)
{
    if (index == 0)
    {
        // The usual case, the message loop taking the oldest: no shifting.
        s_QueueHead = (s_QueueHead + 1) % QUEUE_SIZE;
        s_QueueCount--;
        return;
    }
    for (int32_t i = index; i + 1 < s_QueueCount; ++i)
        s_Queue[(s_QueueHead + i) % QUEUE_SIZE] = s_Queue[(s_QueueHead + i + 1) % QUEUE_SIZE];
    s_QueueCount--;
}

void UpdatePointerHold()
{
    const int32_t hold = s_HoldWanted && s_CursorCount < 0 && s_Clipped && s_Active && s_Window.alive;
    if (hold == s_PointerHeld)
        return;
    s_PointerHeld = hold;
    if (s_VideoStarted)
        SDL_SetRelativeMouseMode(hold ? SDL_TRUE : SDL_FALSE); // a driver without it keeps the clip only
}

void LetPointerGo()
{
    s_HoldWanted = 0;
    UpdatePointerHold();
}

void SetActive(int32_t active)
{
    if (!IsLive(MainHandle()) || s_Active == active)
        return;
    s_Active = active;
    if (!active)
        LetPointerGo();
    Enqueue(MainHandle(), WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
    Enqueue(MainHandle(), active ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
}

// Virtual-key code of a key, as the keyboard messages carry it.
WPARAM VirtualKey(const SDL_Keysym& key)
{
    SDL_Scancode sc = key.scancode;
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return WPARAM('A' + (key.sym - SDLK_a));
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return WPARAM('A' + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return WPARAM('1' + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return WPARAM(0x70 + (sc - SDL_SCANCODE_F1));
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return WPARAM(0x61 + (sc - SDL_SCANCODE_KP_1));
    switch (sc)
    {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_BACKSPACE:
        return 0x08;
    case SDL_SCANCODE_TAB:
        return 0x09;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return 0x0D;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return 0x10;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return 0x11;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return 0x12;
    case SDL_SCANCODE_PAUSE:
        return 0x13;
    case SDL_SCANCODE_CAPSLOCK:
        return 0x14;
    case SDL_SCANCODE_ESCAPE:
        return 0x1B;
    case SDL_SCANCODE_SPACE:
        return 0x20;
    case SDL_SCANCODE_PAGEUP:
        return 0x21;
    case SDL_SCANCODE_PAGEDOWN:
        return 0x22;
    case SDL_SCANCODE_END:
        return 0x23;
    case SDL_SCANCODE_HOME:
        return 0x24;
    case SDL_SCANCODE_LEFT:
        return 0x25;
    case SDL_SCANCODE_UP:
        return 0x26;
    case SDL_SCANCODE_RIGHT:
        return 0x27;
    case SDL_SCANCODE_DOWN:
        return 0x28;
    case SDL_SCANCODE_PRINTSCREEN:
        return 0x2C;
    case SDL_SCANCODE_INSERT:
        return 0x2D;
    case SDL_SCANCODE_DELETE:
        return 0x2E;
    case SDL_SCANCODE_LGUI:
        return 0x5B;
    case SDL_SCANCODE_RGUI:
        return 0x5C;
    case SDL_SCANCODE_APPLICATION:
        return 0x5D;
    case SDL_SCANCODE_KP_0:
        return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x6A;
    case SDL_SCANCODE_KP_PLUS:
        return 0x6B;
    case SDL_SCANCODE_KP_MINUS:
        return 0x6D;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x90;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x91;
    case SDL_SCANCODE_SEMICOLON:
        return 0xBA;
    case SDL_SCANCODE_EQUALS:
        return 0xBB;
    case SDL_SCANCODE_COMMA:
        return 0xBC;
    case SDL_SCANCODE_MINUS:
        return 0xBD;
    case SDL_SCANCODE_PERIOD:
        return 0xBE;
    case SDL_SCANCODE_SLASH:
        return 0xBF;
    case SDL_SCANCODE_GRAVE:
        return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0xDB;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
        return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0xDD;
    case SDL_SCANCODE_APOSTROPHE:
        return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 0xE2;
    default:
        return 0;
    }
}

void TranslateKey(const SDL_KeyboardEvent& key)
{
    int32_t code = KeyCodeFromSdlScancode(key.keysym.scancode);
    int32_t down = key.type == SDL_KEYDOWN;
    int32_t altHeld = (key.keysym.mod & KMOD_ALT) != 0;
    int32_t isAlt = key.keysym.scancode == SDL_SCANCODE_LALT || key.keysym.scancode == SDL_SCANCODE_RALT;
    // Alt combinations, Alt itself and F10 are system keys.
    int32_t system = altHeld || isAlt || key.keysym.scancode == SDL_SCANCODE_F10;
    uint32_t lParam = 1u | (uint32_t(code & 0x1FF) << 16);
    if (altHeld)
        lParam |= 1u << 29;
    if (!down || key.repeat)
        lParam |= 1u << 30;
    if (!down)
        lParam |= 1u << 31;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    const WPARAM virtualKey = VirtualKey(key.keysym);
    Enqueue(MainHandle(), message, virtualKey, LPARAM(int32_t(lParam)));
    // As TranslateMessage does, a press (or repeat) of Backspace, Tab, Enter
    // or Escape also types its control character: SDL's text events never
    // carry them, and the edit fields delete with Backspace's.
    if (down && !system &&
        (virtualKey == 0x08 || virtualKey == 0x09 || virtualKey == 0x0D || virtualKey == 0x1B))
        Enqueue(MainHandle(), WM_CHAR, virtualKey, 1);
}

void TranslateText(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        uint32_t c = *p++;
        int32_t more = 0;
        if (c >= 0xF0)
        {
            c &= 0x07;
            more = 3;
        }
        else if (c >= 0xE0)
        {
            c &= 0x0F;
            more = 2;
        }
        else if (c >= 0xC0)
        {
            c &= 0x1F;
            more = 1;
        }
        else if (c >= 0x80)
            continue; // a stray continuation byte
        for (; more > 0 && (*p & 0xC0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3F);
        if (more == 0)
            Enqueue(MainHandle(), WM_CHAR, c, 1);
    }
}

LPARAM MousePosition(int32_t x, int32_t y)
{
    return LPARAM((uint32_t(y & 0xFFFF) << 16) | uint32_t(x & 0xFFFF));
}

// A mouse event's client position, kept for GetCursorPos.
LPARAM PointerAt(int32_t x, int32_t y)
{
    s_Pointer = {x, y};
    s_PointerSeen = 1;
    return MousePosition(x, y);
}

int32_t s_WheelUnits = 0;

// DirectInput numbers the buttons left, right, middle, then the extras.
int32_t DirectInputMouseButton(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

void TranslateEvent(const SDL_Event& event)
{
    if (!IsLive(MainHandle()))
        return;
    switch (event.type)
    {
    case SDL_QUIT:
        Enqueue(MainHandle(), WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            Enqueue(MainHandle(), WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SetActive(1);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            SetActive(0);
            break;
        case SDL_WINDOWEVENT_MOVED:
            Enqueue(MainHandle(), WM_MOVE, 0, MousePosition(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            Enqueue(MainHandle(), WM_SIZE, 0, MousePosition(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Enqueue(MainHandle(), WM_PAINT, 0, 0);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key);
        break;
    case SDL_TEXTINPUT:
        TranslateText(event.text.text);
        break;
    case SDL_MOUSEMOTION:
        s_MotionX += event.motion.xrel;
        s_MotionY += event.motion.yrel;
        Enqueue(MainHandle(), WM_MOUSEMOVE, 0,
                s_PointerHeld ? MousePosition(s_Pointer.x, s_Pointer.y)
                              : PointerAt(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEWHEEL:
    {
        const int32_t notches =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        s_WheelUnits += notches * 120;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const int32_t number = DirectInputMouseButton(event.button.button);
        if (number >= 0)
        {
            const uint32_t bit = 1u << number;
            if (event.type == SDL_MOUSEBUTTONDOWN)
            {
                s_ButtonsDown |= bit;
                s_ButtonsPressed |= bit;
            }
            else
                s_ButtonsDown &= ~bit;
        }
        UINT base;
        if (event.button.button == SDL_BUTTON_LEFT)
            base = WM_LBUTTONDOWN;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            base = WM_RBUTTONDOWN;
        else if (event.button.button == SDL_BUTTON_MIDDLE)
            base = WM_MBUTTONDOWN;
        else
            break;
        UINT message = base;
        if (event.type == SDL_MOUSEBUTTONUP)
            message = base + 1;
        else if (event.button.clicks == 2)
            message = base + 2;
        Enqueue(MainHandle(), message, 0,
                s_PointerHeld ? MousePosition(s_Pointer.x, s_Pointer.y)
                              : PointerAt(event.button.x, event.button.y));
        break;
    }
    default:
        break;
    }
}

void PumpEvents()
{
    if (!s_VideoStarted)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        TranslateEvent(event);
}

// The game's own images: resource 101 (icon) and 104 (cursor) are drawn here
// from small masks rather than loaded from files.
const char* const CURSOR_MASK[] = {
    "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ", "X....X      ",
    "X.....X     ", "X......X    ", "X.......X   ", "X........X  ", "X.....XXXXX ", "X..X..X     ",
    "X.X X..X    ", "XX  X..X    ", "X    X..X   ", "     XXXX   ",
};

SDL_Cursor* MakeGameCursor()
{
    constexpr int32_t w = 12, h = 16;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    for (int32_t y = 0; y < h; ++y)
    {
        uint32_t* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int32_t x = 0; x < w; ++x)
        {
            char c = CURSOR_MASK[y][x];
            row[x] = c == 'X' ? 0xFF000000u : c == '.' ? 0xFFE0E8C8u : 0u;
        }
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, 0, 0);
    SDL_FreeSurface(surface);
    return cursor;
}

void SetGameIcon(SDL_Window* window)
{
    constexpr int32_t size = 32;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return;
    for (int32_t y = 0; y < size; ++y)
    {
        uint32_t* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int32_t x = 0; x < size; ++x)
        {
            int32_t dx = 2 * x - (size - 1), dy = 2 * y - (size - 1);
            int32_t r2 = dx * dx + dy * dy;
            // An olive disc with a light ring and a tail: a "Q" badge.
            uint32_t colour = 0;
            if (r2 < 30 * 30)
                colour = (r2 > 18 * 18 && r2 < 24 * 24) ? 0xFFE0E8C8u : 0xFF4A5A2Au;
            if (x > 18 && y > 18 && x - y > -3 && x - y < 3)
                colour = 0xFFE0E8C8u;
            row[x] = colour;
        }
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

CursorRecord* NewCursor(uintptr_t resource)
{
    for (CursorRecord& record : s_Cursors)
    {
        if (!record.inUse)
        {
            record.resource = resource;
            record.cursor = nullptr;
            record.inUse = 1;
            return &record;
        }
    }
    return nullptr;
}

int32_t IsHeadless()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
}
} // namespace

int32_t TakeMouseWheelUnits()
{
    const int32_t units = s_WheelUnits;
    s_WheelUnits = 0;
    return units;
}

void TakeMouseMotion(int32_t* dx, int32_t* dy)
{
    if (dx)
        *dx = s_MotionX;
    if (dy)
        *dy = s_MotionY;
    s_MotionX = s_MotionY = 0;
}

uint32_t TakeMouseButtons()
{
    const uint32_t buttons = s_ButtonsDown | s_ButtonsPressed;
    s_ButtonsPressed = 0;
    return buttons;
}

int32_t IsPointerHeld()
{
    return s_PointerHeld;
}

HINSTANCE GetModuleHandleA(const char*)
{
    return &s_Instance;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return 0;
    if (strlen(windowClass->lpszClassName) >= sizeof(s_Classes[0].name))
        return 0;
    for (int32_t i = 0; i < s_ClassCount; ++i)
    {
        if (strcmp(s_Classes[i].name, windowClass->lpszClassName) == 0)
            return 0; // already registered
    }
    if (s_ClassCount >= MAX_CLASSES)
        return 0;
    ClassRecord& record = s_Classes[s_ClassCount++];
    strcpy(record.name, windowClass->lpszClassName);
    record.data = *windowClass;
    record.data.lpszClassName = record.name;
    return ATOM(0xC000 + s_ClassCount);
}

int32_t UnregisterClassA(const char* className, HINSTANCE)
{
    if (!className)
        return 0;
    for (int32_t i = 0; i < s_ClassCount; ++i)
    {
        if (strcmp(s_Classes[i].name, className) != 0)
            continue;
        // Later records move down one; their names move with them.
        for (int32_t j = i + 1; j < s_ClassCount; ++j)
        {
            s_Classes[j - 1] = s_Classes[j];
            s_Classes[j - 1].data.lpszClassName = s_Classes[j - 1].name;
        }
        --s_ClassCount;
        return 1;
    }
    return 0;
}

int32_t AdjustWindowRect(RECT* rect, uint32_t style, int32_t)
{
    if (!rect)
        return 0;
    if (style & (WS_CAPTION | WS_BORDER))
    {
        rect->left -= FRAME_SIDE;
        rect->right += FRAME_SIDE;
        rect->top -= (style & WS_CAPTION) == WS_CAPTION ? FRAME_TOP : FRAME_SIDE;
        rect->bottom += FRAME_SIDE;
    }
    return 1;
}

HWND CreateWindowExA(uint32_t, const char* className, const char* title, uint32_t style, int32_t x, int32_t y,
                     int32_t width, int32_t height, HWND, void*, HINSTANCE, void*)
{
    s_CreationError[0] = 0;
    if (!className)
        return CreationFailed("no window class given");
    const ClassRecord* found = nullptr;
    for (int32_t i = 0; i < s_ClassCount; ++i)
    {
        if (strcmp(s_Classes[i].name, className) == 0)
            found = &s_Classes[i];
    }
    if (!found)
        return CreationFailed("window class \"%s\" is not registered", className);
    if (s_Window.alive)
        return CreationFailed("the program has its window already"); // the game has one window
    if (!StartVideo())
        return CreationFailed("no video: %s", SDL_GetError());

    int32_t top = (style & WS_CAPTION) == WS_CAPTION ? FRAME_TOP : FRAME_SIDE;
    int32_t clientWidth = width - 2 * FRAME_SIDE;
    int32_t clientHeight = height - top - FRAME_SIDE;
    if (clientWidth < 1 || clientHeight < 1)
        return CreationFailed("a window of %d x %d leaves no client area", int(width), int(height));
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    SDL_Window* window =
        SDL_CreateWindow(title ? title : "", x + FRAME_SIDE, y + top, clientWidth, clientHeight, flags);
    if (!window) // no OpenGL here: the window still serves the shell
        window = SDL_CreateWindow(title ? title : "", x + FRAME_SIDE, y + top, clientWidth, clientHeight,
                                  SDL_WINDOW_HIDDEN);
    if (!window)
    {
        CreationFailed("%s", SDL_GetError());
        StopVideo();
        return nullptr;
    }
#if defined(Q2_SANITIZE)
    KeepLoadedLibraries();
#endif
    SetGameIcon(window);
    s_Window.window = window;
    s_Window.proc = found->data.lpfnWndProc;
    s_Window.style = style & ~WS_VISIBLE;
    s_Window.alive = 1;
    s_Active = 0;
    s_QueueHead = 0;
    s_QueueCount = 0;
    s_PointerSeen = 0;
    s_MotionX = s_MotionY = 0;
    s_ButtonsDown = s_ButtonsPressed = 0;
    s_HoldWanted = s_PointerHeld = 0;
    return window;
}

const char* GetWindowCreationError()
{
    return s_CreationError;
}

int32_t ShowWindow(HWND window, int32_t command)
{
    if (!IsLive(window))
        return 0;
    int32_t wasVisible = (s_Window.style & WS_VISIBLE) != 0;
    if (command == SW_HIDE)
    {
        SDL_HideWindow(s_Window.window);
        s_Window.style &= ~WS_VISIBLE;
        SetActive(0);
        return wasVisible;
    }
    SDL_ShowWindow(s_Window.window);
    s_Window.style |= WS_VISIBLE;
    // Showing a window brings it to the front and gives it the focus, unless
    // the command says otherwise; the offscreen driver never reports focus.
    if (command != SW_SHOWNOACTIVATE && command != SW_SHOWNA && command != SW_SHOWMINNOACTIVE &&
        command != SW_SHOWMINIMIZED)
        SetActive(1);
    return wasVisible;
}

int32_t SetWindowPos(HWND window, HWND, int32_t x, int32_t y, int32_t width, int32_t height, UINT flags)
{
    if (!IsLive(window))
        return 0;
    int32_t top = (s_Window.style & WS_CAPTION) == WS_CAPTION ? FRAME_TOP : FRAME_SIDE;
    int32_t side = (s_Window.style & (WS_CAPTION | WS_BORDER)) ? FRAME_SIDE : 0;
    if (!(s_Window.style & (WS_CAPTION | WS_BORDER)))
        top = 0;
    int32_t clientWidth = width - 2 * side;
    int32_t clientHeight = height - top - side;
    if (clientWidth > 0 && clientHeight > 0)
        SDL_SetWindowSize(s_Window.window, clientWidth, clientHeight);
    SDL_SetWindowPosition(s_Window.window, x + side, y + top);
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, SW_SHOW);
    return 1;
}

int32_t SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement)
{
    if (!IsLive(window) || !placement)
        return 0;
    const RECT& rect = placement->rcNormalPosition;
    return SetWindowPos(window, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                        placement->showCmd != SW_HIDE ? SWP_SHOWWINDOW : 0);
}

HWND SetFocus(HWND window)
{
    if (!IsLive(window))
        return nullptr;
    SDL_RaiseWindow(s_Window.window);
    return window;
}

int32_t UpdateWindow(HWND window)
{
    return IsLive(window);
}

int32_t DestroyWindow(HWND window)
{
    if (!IsLive(window))
        return 0;
    if (s_Active)
    {
        s_Active = 0;
        SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        SendMessageA(window, WM_KILLFOCUS, 0, 0);
    }
    SendMessageA(window, WM_DESTROY, 0, 0);
    if (s_Clipped)
        ClipCursor(nullptr);
    if (s_Capture == window)
        ReleaseCapture();
    SDL_DestroyWindow(s_Window.window);
    s_Window.alive = 0;
    // Messages still queued for the window die with it; the quit stays.
    for (int32_t i = 0; i < s_QueueCount;)
    {
        if (s_Queue[(s_QueueHead + i) % QUEUE_SIZE].hwnd == window)
            RemoveAt(i);
        else
            ++i;
    }
    for (CursorRecord& record : s_Cursors)
    {
        if (record.cursor)
        {
            SDL_FreeCursor(record.cursor);
            record.cursor = nullptr;
        }
    }
    StopVideo();
    return 1;
}

int32_t IsWindow(HWND window)
{
    return IsLive(window);
}

int32_t GetWindowLongA(HWND window, int32_t index)
{
    if (!IsLive(window) || index != GWL_STYLE)
        return 0;
    return int32_t(s_Window.style);
}

int32_t SetWindowLongA(HWND window, int32_t index, int32_t value)
{
    if (!IsLive(window) || index != GWL_STYLE)
        return 0;
    uint32_t previous = s_Window.style;
    s_Window.style = uint32_t(value);
    if ((s_Window.style & WS_VISIBLE) && !(previous & WS_VISIBLE))
        SDL_ShowWindow(s_Window.window);
    else if (!(s_Window.style & WS_VISIBLE) && (previous & WS_VISIBLE))
        SDL_HideWindow(s_Window.window);
    return int32_t(previous);
}

int32_t GetClientRect(HWND window, RECT* rect)
{
    if (!IsLive(window) || !rect)
        return 0;
    int32_t w = 0, h = 0;
    SDL_GetWindowSize(s_Window.window, &w, &h);
    *rect = {0, 0, w, h};
    return 1;
}

int32_t GetWindowRect(HWND window, RECT* rect)
{
    if (!IsLive(window) || !rect)
        return 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(s_Window.window, &x, &y);
    SDL_GetWindowSize(s_Window.window, &w, &h);
    int32_t top = (s_Window.style & WS_CAPTION) == WS_CAPTION ? FRAME_TOP : FRAME_SIDE;
    *rect = {x - FRAME_SIDE, y - top, x + w + FRAME_SIDE, y + h + FRAME_SIDE};
    return 1;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    if (paint)
    {
        paint->hdc = nullptr;
        paint->fErase = 0;
        GetClientRect(window, &paint->rcPaint);
    }
    return nullptr;
}

int32_t EndPaint(HWND, const PAINTSTRUCT*)
{
    return 1;
}

int32_t PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    PumpEvents();
    for (int32_t i = 0; i < s_QueueCount; ++i)
    {
        const MSG& queued = s_Queue[(s_QueueHead + i) % QUEUE_SIZE];
        if (!Matches(queued, window, filterMin, filterMax))
            continue;
        if (message)
            *message = queued;
        if (removeFlags & PM_REMOVE)
            RemoveAt(i);
        return 1;
    }
    return 0;
}

int32_t GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax)
{
    MSG local;
    MSG* out = message ? message : &local;
    while (!PeekMessageA(out, window, filterMin, filterMax, PM_REMOVE))
    {
        if (!WaitMessage())
            return -1;
    }
    return out->message == WM_QUIT ? 0 : 1;
}

int32_t TranslateMessage(const MSG* message)
{
    // Characters come from the text input events, so nothing is generated here.
    return message && (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN);
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (!message || !IsLive(message->hwnd) || !s_Window.proc)
        return 0;
    return s_Window.proc(message->hwnd, message->message, message->wParam, message->lParam);
}

int32_t PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsLive(window))
        return 0;
    return Enqueue(window, message, wParam, lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive(window) || !s_Window.proc)
        return 0;
    return s_Window.proc(window, message, wParam, lParam);
}

void PostQuitMessage(int32_t exitCode)
{
    Enqueue(nullptr, WM_QUIT, WPARAM(intptr_t(exitCode)), 0);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

int32_t WaitMessage()
{
    PumpEvents();
    if (s_QueueCount > 0)
        return 1;
    if (!s_VideoStarted)
        return 0; // nothing could ever arrive
    if (!SDL_WaitEvent(nullptr))
        return 0;
    return 1;
}

int32_t ShowCursor(int32_t show)
{
    s_CursorCount += show ? 1 : -1;
    if (s_VideoStarted)
        SDL_ShowCursor(s_CursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    if (s_CursorCount >= 0)
        LetPointerGo();
    return s_CursorCount;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    static HCURSOR current = nullptr;
    HCURSOR previous = current;
    current = cursor;
    if (cursor && s_VideoStarted)
    {
        if (!cursor->cursor)
            cursor->cursor = cursor->resource == IDC_ARROW ? SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW)
                                                           : MakeGameCursor();
        if (cursor->cursor)
            SDL_SetCursor(cursor->cursor);
    }
    return previous;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name)
{
    if (instance || reinterpret_cast<uintptr_t>(name) != IDC_ARROW)
        return nullptr; // only the system arrow is a stock cursor
    return NewCursor(IDC_ARROW);
}

void* LoadImageA(HINSTANCE instance, const char* name, UINT type, int32_t, int32_t, UINT)
{
    if (instance != &s_Instance || type != IMAGE_CURSOR || reinterpret_cast<uintptr_t>(name) != 104)
        return nullptr;
    return NewCursor(104);
}

int32_t DestroyCursor(HCURSOR cursor)
{
    if (!cursor || !cursor->inUse)
        return 0;
    if (cursor->cursor)
        SDL_FreeCursor(cursor->cursor);
    cursor->cursor = nullptr;
    cursor->inUse = 0;
    return 1;
}

int32_t ClipCursor(const RECT* rect)
{
    SDL_Window* window = s_Window.alive ? s_Window.window : nullptr;
    if (!rect)
    {
        s_Clipped = 0;
        LetPointerGo();
        if (window)
            SDL_SetWindowMouseRect(window, nullptr);
        return 1;
    }
    s_ClipRect = *rect;
    s_Clipped = 1;
    if (window)
    {
        int32_t x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_Rect area = {rect->left - x, rect->top - y, rect->right - rect->left, rect->bottom - rect->top};
        // The message loop clips once a frame; on X11 every confinement
        // rebuilds the pointer barriers with a server round trip, so the
        // window only hears of a changed area.
        const SDL_Rect* applied = SDL_GetWindowMouseRect(window);
        if (!applied || !SDL_RectEquals(applied, &area))
            SDL_SetWindowMouseRect(window, &area);
    }
    return 1;
}

int32_t GetClipCursorRect(RECT* rect)
{
    if (rect && s_Clipped)
        *rect = s_ClipRect;
    return s_Clipped;
}

int32_t GetCursorPos(POINT* point)
{
    if (!point)
        return 0;
    int32_t x = 0, y = 0;
    if (s_VideoStarted && s_PointerSeen && s_Window.alive)
    {
        SDL_GetWindowPosition(s_Window.window, &x, &y);
        x += s_Pointer.x;
        y += s_Pointer.y;
    }
    else if (s_VideoStarted)
        SDL_GetGlobalMouseState(&x, &y);
    *point = {x, y};
    return 1;
}

int32_t ScreenToClient(HWND window, POINT* point)
{
    if (!IsLive(window) || !point)
        return 0;
    int32_t x = 0, y = 0;
    SDL_GetWindowPosition(s_Window.window, &x, &y);
    point->x -= x;
    point->y -= y;
    return 1;
}

int32_t SetCursorPos(int32_t x, int32_t y)
{
    if (!s_VideoStarted)
        return 0;
    int32_t wx = 0, wy = 0;
    if (s_Window.alive)
    {
        SDL_GetWindowPosition(s_Window.window, &wx, &wy);
        PointerAt(x - wx, y - wy);
    }
    if (s_CursorCount < 0 && s_Clipped)
    {
        s_HoldWanted = 1;
        UpdatePointerHold();
    }
    // A held pointer is where the game says; moving the real one would only
    // come back as a movement of the mouse.
    if (s_PointerHeld)
        return 1;
    if (SDL_WarpMouseGlobal(x, y) == 0)
        return 1;
    if (!s_Window.alive)
        return 0;
    SDL_WarpMouseInWindow(s_Window.window, x - wx, y - wy);
    return 1;
}

HWND SetCapture(HWND window)
{
    HWND previous = s_Capture;
    s_Capture = window;
    if (s_VideoStarted)
        SDL_CaptureMouse(window ? SDL_TRUE : SDL_FALSE); // not every driver can; the clip still holds
    return previous;
}

int32_t ReleaseCapture()
{
    s_Capture = nullptr;
    if (s_VideoStarted)
        SDL_CaptureMouse(SDL_FALSE);
    return 1;
}

std::string MessageBoxLines(const char* text)
{
    std::string out;
    std::string line;
    const auto isBreak = [](char c) { return c == ' ' || c == '/' || c == '\\' || c == ','; };
    for (const char* p = text ? text : "";; ++p)
    {
        if (*p == '\n' || *p == 0)
        {
            out += line;
            line.clear();
            if (*p == 0)
                break;
            out += '\n';
            continue;
        }
        line += *p;
        if (line.size() <= MESSAGE_BOX_LINE)
            continue;
        // The line is one character too long: it ends at its last break
        // (kept on this line, a space dropped), or at the width.
        size_t cut = MESSAGE_BOX_LINE;
        for (size_t i = MESSAGE_BOX_LINE; i > 0; --i)
            if (isBreak(line[i - 1]))
            {
                cut = i;
                break;
            }
        std::string head = line.substr(0, cut);
        while (!head.empty() && head.back() == ' ')
            head.pop_back();
        out += head;
        out += '\n';
        line.erase(0, cut);
        while (!line.empty() && line.front() == ' ')
            line.erase(0, 1);
    }
    return out;
}

int32_t MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    // While a box waits for its answer the program cannot take the desktop's
    // close request as a message, so the request ends it as it stands; a box
    // shown by a child process of ours goes with the program.
    TerminationWhileBoxUp ending;
    if (s_MessageBoxHook)
        return s_MessageBoxHook(owner, text, caption, type);
    const char* title = caption ? caption : "Error";
    // The text also goes to stderr, so that a box nobody can see (headless,
    // or started from a script) still leaves its reason behind.
    LogError("MessageBoxA", "%s: %s", title, text ? text : "");
    if (!IsHeadless())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, MessageBoxLines(text).c_str(),
                                 IsLive(owner) ? owner : nullptr);
    return IDOK;
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    s_MessageBoxHook = hook;
}

SDL_Window* GetSdlWindow(HWND window)
{
    return IsLive(window) ? window : nullptr;
}

int32_t GetKeyNameTextW(int32_t lParam, char16_t* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    int32_t scancode = SdlScancodeFromKeyCode((lParam >> 16) & 0x1FF);
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    const char* name = SDL_GetScancodeName(SDL_Scancode(scancode));
    if (!name)
        return 0;
    if (strncmp(name, "Left ", 5) == 0)
        name += 5;
    int32_t written = 0;
    for (; name[written] && written + 1 < size; ++written)
        buffer[written] = char16_t(static_cast<unsigned char>(name[written]));
    buffer[written] = 0;
    return written;
}
