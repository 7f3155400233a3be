#include "platform/win/Win.h"
#include "platform/dinput/DInput.h"
#include "platform/win/KeyCodes.h"
#include "platform/win/WinSdl.h"

#include "Tessaro3/Core/Input.h"
#include "support/devices/TestWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Seen
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> s_Seen;

// A window procedure shaped like the game's: input messages go to the input
// layer, activation tells it the focus, the destroy message posts the quit.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    s_Seen.push_back({message, wParam, lParam});
    if ((message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
        (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST))
    {
        InputWindowMessage(message, wParam, lParam);
        return 0;
    }
    if (message == WM_ACTIVATE)
    {
        InputSetActive(wParam != 0);
        return 1;
    }
    if (message == WM_DESTROY)
        PostQuitMessage(7);
    return DefWindowProcA(window, message, wParam, lParam);
}

class WinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RECT rect = {0, 0, 800, 600};
        AdjustWindowRect(&rect, WS_CAPTION | WS_SYSMENU, 0);
        ASSERT_NO_FATAL_FAILURE(
            CreateTestWindow(window, "WinTest", RecordingProc, "Win test", WS_CAPTION | WS_SYSMENU, rect));
        RECT client;
        ASSERT_EQ(GetClientRect(window, &client), 1);
        EXPECT_EQ(client.right, 800);
        EXPECT_EQ(client.bottom, 600);
        ShowWindow(window, SW_SHOWNORMAL);
        Frame();
        ClearKeyStates();
        s_Seen.clear();
    }
    void TearDown() override
    {
        if (IsWindow(window))
            DestroyWindow(window);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        InputSetActive(1);
    }
    // Handles every waiting message, as the message loop does between frames.
    void Frame()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT)
            {
                quitCode = int32_t(message.wParam);
                break;
            }
            DispatchMessageA(&message);
        }
    }
    static void PushKey(Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0)
    {
        PushTestKey(type, scancode, 0, repeat);
    }
    static void PushWindowEvent(Uint8 which)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = which;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    std::vector<UINT> Messages(std::initializer_list<UINT> wanted)
    {
        std::vector<UINT> out;
        for (const Seen& seen : s_Seen)
        {
            for (UINT w : wanted)
            {
                if (seen.message == w)
                    out.push_back(seen.message);
            }
        }
        return out;
    }

    HWND window = nullptr;
    int32_t quitCode = -1;
};
} // namespace

// A window that cannot be made says why; one that is made clears the reason.
TEST_F(WinTest, AWindowThatCannotBeMadeSaysWhy)
{
    EXPECT_STREQ(GetWindowCreationError(), "");
    struct
    {
        const char* className;
        int32_t width, height;
        const char* reason;
    } const cases[] = {
        {"NoSuchClass", 800, 600, "window class \"NoSuchClass\" is not registered"},
        {"WinTest", 800, 600, "the program has its window already"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CreateWindowExA(0, c.className, "x", WS_CAPTION, 0, 0, c.width, c.height, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr),
                  nullptr);
        EXPECT_STREQ(GetWindowCreationError(), c.reason);
    }
    DestroyWindow(window);
    EXPECT_EQ(CreateWindowExA(0, "WinTest", "x", WS_CAPTION, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr),
              nullptr);
    EXPECT_STREQ(GetWindowCreationError(), "a window of 10 x 10 leaves no client area");
}

TEST_F(WinTest, ACloseRequestClosesThenDestroysThenQuits)
{
    // The desktop's close (a quit event or the window's close button) comes
    // in as the close message; the default procedure destroys the window,
    // whose destroy message posts the quit that ends the loop.
    for (int32_t viaWindowEvent = 0; viaWindowEvent < 2; ++viaWindowEvent)
    {
        if (viaWindowEvent)
        {
            SetUp();
            PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
        }
        else
        {
            SDL_Event quit = {};
            quit.type = SDL_QUIT;
            ASSERT_EQ(SDL_PushEvent(&quit), 1);
        }
        MSG message;
        int32_t result;
        while ((result = GetMessageA(&message, nullptr, 0, 0)) > 0)
            DispatchMessageA(&message);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(message.wParam, WPARAM(7));
        EXPECT_EQ(Messages({WM_CLOSE, WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY}),
                  (std::vector<UINT>{WM_CLOSE, WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY}))
            << viaWindowEvent;
        EXPECT_EQ(s_Seen.back().message, WM_DESTROY);
        EXPECT_EQ(IsWindow(window), 0);
        EXPECT_EQ(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE), 0);
    }
}

TEST_F(WinTest, ScriptedKeyEventsGiveTheFiveEdgeStates)
{
    struct Step
    {
        Uint32 type; // 0 ends the frame
        Uint8 repeat;
        int32_t state;
    };
    const Step steps[] = {
        {SDL_KEYDOWN, 0, BUTTON_PRESSED}, // went down in this frame
        {0, 0, BUTTON_HELD},
        {SDL_KEYDOWN, 1, BUTTON_HELD},   // auto-repeat changes nothing
        {SDL_KEYUP, 0, BUTTON_RELEASED}, // went up in this frame
        {0, 0, BUTTON_UP},
        {SDL_KEYDOWN, 0, BUTTON_PRESSED}, // down and up within one frame
        {SDL_KEYUP, 0, BUTTON_CLICKED},
        {0, 0, BUTTON_UP},
        {SDL_KEYDOWN, 0, BUTTON_PRESSED}, // down, up and down again
        {SDL_KEYUP, 0, BUTTON_CLICKED},
        {SDL_KEYDOWN, 0, BUTTON_PRESSED},
        {0, 0, BUTTON_HELD},
        {SDL_KEYUP, 0, BUTTON_RELEASED},
        {0, 0, BUTTON_UP},
    };
    int32_t index = 0;
    for (const Step& step : steps)
    {
        if (step.type == 0)
            InputEndFrame();
        else
        {
            PushKey(step.type, SDL_SCANCODE_A, step.repeat);
            Frame();
        }
        EXPECT_EQ(g_KeyStates[KEY_CODE_A], step.state) << "step " << index;
        ++index;
    }

    // The messages carry the key code in bits 16-24, a repeat count of 1, and
    // the previous-state and transition bits of a key-up.
    s_Seen.clear();
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RCTRL);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RCTRL);
    Frame();
    ASSERT_EQ(s_Seen.size(), 2u);
    EXPECT_EQ(s_Seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(s_Seen[0].wParam, WPARAM(0x11)); // the control key, as Windows numbers its virtual keys
    const uint32_t code = uint32_t(KEY_CODE_RIGHT_CONTROL) << 16;
    EXPECT_EQ(uint32_t(s_Seen[0].lParam), 1u | code);
    EXPECT_EQ(s_Seen[1].message, WM_KEYUP);
    EXPECT_EQ(uint32_t(s_Seen[1].lParam), 1u | code | (1u << 30) | (1u << 31));
    EXPECT_EQ(g_KeyStates[KEY_CODE_RIGHT_CONTROL], BUTTON_CLICKED);

    // F10 and Alt are system keys and still change key states.
    s_Seen.clear();
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F10);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT);
    Frame();
    ASSERT_EQ(s_Seen.size(), 2u);
    EXPECT_EQ(s_Seen[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(s_Seen[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(g_KeyStates[KEY_CODE_F10], BUTTON_PRESSED);
    EXPECT_EQ(g_KeyStates[KEY_CODE_LEFT_ALT], BUTTON_PRESSED);
}

TEST_F(WinTest, LosingTheFocusDeactivatesAndLetsGoOfHeldKeys)
{
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_W);
    Frame();
    InputEndFrame();
    ASSERT_EQ(g_KeyStates[KEY_CODE_W], BUTTON_HELD);
    s_Seen.clear();
    // The key-up goes to whichever window has the focus now, never to ours.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Frame();
    EXPECT_EQ(Messages({WM_ACTIVATE, WM_KILLFOCUS}), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(s_Seen.front().wParam, WA_INACTIVE);
    EXPECT_EQ(g_KeyStates[KEY_CODE_W], BUTTON_RELEASED);
    InputEndFrame();
    EXPECT_EQ(g_KeyStates[KEY_CODE_W], BUTTON_UP);

    s_Seen.clear();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Frame();
    EXPECT_EQ(Messages({WM_ACTIVATE, WM_SETFOCUS}), (std::vector<UINT>{WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(s_Seen.front().wParam, WA_ACTIVE);
}

TEST_F(WinTest, TypedTextBecomesCharacterMessages)
{
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    strcpy(event.text.text, "a\xC3\xA9\xE2\x82\xAC"); // a, e acute, euro sign
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    Frame();
    std::vector<WPARAM> characters;
    for (const Seen& seen : s_Seen)
    {
        if (seen.message == WM_CHAR)
            characters.push_back(seen.wParam);
    }
    EXPECT_EQ(characters, (std::vector<WPARAM>{'a', 0xE9, 0x20AC}));
}

TEST_F(WinTest, CursorShowCountAndClip)
{
    // The cursor shows while the count is 0 or more.
    int32_t start = ShowCursor(1) - 1;
    EXPECT_EQ(ShowCursor(0), start);
    EXPECT_EQ(ShowCursor(0), start - 1);
    ShowCursor(1);

    RECT rect = {10, 20, 300, 200}, got = {};
    EXPECT_EQ(ClipCursor(&rect), 1);
    ASSERT_EQ(GetClipCursorRect(&got), 1);
    EXPECT_EQ(got.left, 10);
    EXPECT_EQ(got.bottom, 200);
    EXPECT_EQ(ClipCursor(nullptr), 1);
    EXPECT_EQ(GetClipCursorRect(&got), 0);
}

TEST_F(WinTest, ClipFollowsTheWindowAndSurvivesARelease)
{
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window);
    int32_t x = 0, y = 0;
    SDL_GetWindowPosition(sdlWindow, &x, &y);
    RECT rect = {x + 10, y + 20, x + 300, y + 200};
    for (int32_t round = 0; round < 2; ++round)
    {
        // Clipping twice to the same area, then releasing and clipping again,
        // must leave the window confined each time.
        ClipCursor(&rect);
        ClipCursor(&rect);
        const SDL_Rect* area = SDL_GetWindowMouseRect(sdlWindow);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->x, 10);
        EXPECT_EQ(area->y, 20);
        EXPECT_EQ(area->w, 290);
        EXPECT_EQ(area->h, 180);
        ClipCursor(nullptr);
        EXPECT_EQ(SDL_GetWindowMouseRect(sdlWindow), nullptr);
    }
    // Another area replaces the last.
    ClipCursor(&rect);
    RECT smaller = {x + 10, y + 20, x + 100, y + 200};
    ClipCursor(&smaller);
    const SDL_Rect* area = SDL_GetWindowMouseRect(sdlWindow);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->w, 90);
    ClipCursor(nullptr);
}

TEST_F(WinTest, QueueKeepsOrderThroughFilteredTakesAndWrapping)
{
    // More messages pass through than the queue holds, so its ring wraps;
    // taking one from the middle by filter must not disturb the rest.
    WPARAM next = 0, expected = 0;
    for (int32_t round = 0; round < 4; ++round)
    {
        for (int32_t i = 0; i < 600; ++i)
            ASSERT_EQ(PostMessageA(window, i == 300 ? WM_USER + 2 : WM_USER + 1, next++, 0), 1);
        MSG message;
        ASSERT_EQ(PeekMessageA(&message, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE), 1);
        EXPECT_EQ(message.wParam, expected + 300);
        for (int32_t i = 0; i < 599; ++i)
        {
            ASSERT_EQ(PeekMessageA(&message, nullptr, WM_USER + 1, WM_USER + 2, PM_REMOVE), 1);
            if (expected == WPARAM(round * 600 + 300))
                ++expected;
            EXPECT_EQ(message.wParam, expected++);
        }
        EXPECT_EQ(PeekMessageA(&message, nullptr, WM_USER + 1, WM_USER + 2, PM_NOREMOVE), 0);
    }
}

TEST_F(WinTest, MovingTheMouseWithoutAButtonMovesTheCursor)
{
    auto move = [&](int32_t x, int32_t y, Uint32 buttons)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.state = buttons;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        Frame();
    };
    auto cursor = [&]
    {
        POINT point = {-1, -1};
        EXPECT_EQ(GetCursorPos(&point), 1);
        EXPECT_EQ(ScreenToClient(window, &point), 1);
        return std::vector<int32_t>{point.x, point.y};
    };
    // Every move is followed, with no button held and with one.
    move(120, 80, 0);
    EXPECT_EQ(cursor(), (std::vector<int32_t>{120, 80}));
    move(640, 410, 0);
    EXPECT_EQ(cursor(), (std::vector<int32_t>{640, 410}));
    move(33, 44, SDL_BUTTON_LMASK);
    EXPECT_EQ(cursor(), (std::vector<int32_t>{33, 44}));
    ASSERT_FALSE(s_Seen.empty());
    EXPECT_EQ(s_Seen.back().message, WM_MOUSEMOVE);
    EXPECT_EQ(uint32_t(s_Seen.back().lParam), (44u << 16) | 33u);
    // A placed cursor is where it was put, before any event tells of it.
    POINT origin = {0, 0};
    ASSERT_EQ(ScreenToClient(window, &origin), 1);
    ASSERT_EQ(SetCursorPos(-origin.x + 200, -origin.y + 300), 1);
    EXPECT_EQ(cursor(), (std::vector<int32_t>{200, 300}));
}

namespace
{
// The close request's handler the program has while no box is up (SDL turns
// SIGTERM into its quit event this way).
volatile sig_atomic_t s_CloseRequests = 0;
void CountCloseRequest(int)
{
    s_CloseRequests = s_CloseRequests + 1;
}

void CatchCloseRequests()
{
    struct sigaction caught = {};
    caught.sa_handler = CountCloseRequest;
    sigemptyset(&caught.sa_mask);
    sigaction(SIGTERM, &caught, nullptr);
}

int32_t BoxThatGetsTheCloseRequest(HWND, const char*, const char*, UINT)
{
    raise(SIGTERM);
    return IDOK;
}

int32_t BoxThatIsAnswered(HWND, const char*, const char*, UINT)
{
    return IDOK;
}
} // namespace

// While a box waits for its answer, the close request ends the program; once
// it is answered, the program's own handler takes the request again.
TEST(WinMessageBoxTest, TheCloseRequestEndsTheProgramWhileABoxIsUp)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        CatchCloseRequests();
        SetMessageBoxHook(BoxThatGetsTheCloseRequest);
        MessageBoxA(nullptr, "start-up failed", "Quillon II", MB_OK);
        _exit(0); // the request was swallowed
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;

    CatchCloseRequests();
    SetMessageBoxHook(BoxThatIsAnswered);
    EXPECT_EQ(MessageBoxA(nullptr, "answered", "Quillon II", MB_OK), IDOK);
    SetMessageBoxHook(nullptr);
    raise(SIGTERM);
    EXPECT_EQ(s_CloseRequests, 1);
    signal(SIGTERM, SIG_DFL);
}

TEST_F(WinTest, TheMouseWheelReachesTheMouseDeviceInNotchesOf120)
{
    IDirectInput8* input = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &input), DI_OK);
    IDirectInputDevice8* mouse = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse), DI_OK);
    mouse->SetDataFormat(c_dfDIMouse2);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    for (const auto& [y, direction] :
         {std::pair{2, SDL_MOUSEWHEEL_NORMAL}, std::pair{1, SDL_MOUSEWHEEL_FLIPPED}})
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        event.wheel.direction = Uint32(direction);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    Frame();
    DIMOUSESTATE2 state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lZ, 120); // two notches away, one (flipped) towards
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lZ, 0);
    input->Release();
}

// A box's long line is broken into lines a 640-pixel screen holds: after the
// last space, path separator or comma that fits, else at the width; lines
// the text breaks itself stay as they are.
TEST(WinMessageBoxTest, LongLinesAreBrokenToFitTheScreen)
{
    const std::string path = "/home/player/.local/share/Hollinby/QuillonII/Levels/Drillon01/data/catalogs/x";
    const std::string words =
        "level Drillon01.dll: its catalog cannot be opened (looked in " + path + ", catalog 1)";
    const struct
    {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"short\nlines stay", {"short", "lines stay"}},
        {words,
         {"level Drillon01.dll: its catalog cannot be opened (looked in /home/",
          "player/.local/share/Hollinby/QuillonII/Levels/Drillon01/data/catalogs/x,", "catalog 1)"}},
        {std::string(100, 'x'),
         {std::string(MESSAGE_BOX_LINE, 'x'), std::string(100 - MESSAGE_BOX_LINE, 'x')}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> lines;
        const std::string shown = MessageBoxLines(c.text.c_str());
        for (size_t start = 0;;)
        {
            const size_t end = shown.find('\n', start);
            lines.push_back(shown.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        EXPECT_EQ(lines, c.lines) << c.text;
        for (const std::string& line : lines)
            EXPECT_LE(line.size(), MESSAGE_BOX_LINE) << line;
    }
}

namespace
{
void PushMouseEvent(Uint32 type, int32_t xrel, int32_t yrel, Uint8 button = 0)
{
    SDL_Event event = {};
    event.type = type;
    if (type == SDL_MOUSEMOTION)
    {
        event.motion.x = 400 + xrel;
        event.motion.y = 300 + yrel;
        event.motion.xrel = xrel;
        event.motion.yrel = yrel;
    }
    else
    {
        event.button.button = button;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = 400;
        event.button.y = 300;
    }
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class WinMouseDeviceTest : public WinTest
{
protected:
    void SetUp() override
    {
        WinTest::SetUp();
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &input), DI_OK);
        ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse), DI_OK);
        mouse->SetDataFormat(c_dfDIMouse2);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
    }
    void TearDown() override
    {
        if (input)
            input->Release();
        while (ShowCursor(1) < 0)
        {
        }
        ClipCursor(nullptr);
        WinTest::TearDown();
    }
    DIMOUSESTATE2 Read()
    {
        DIMOUSESTATE2 state = {};
        EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
        return state;
    }
    IDirectInput8* input = nullptr;
    IDirectInputDevice8* mouse = nullptr;
};
} // namespace

// The mouse device reports the movement the window's events brought since its
// last read, and a button pressed and let go between two reads is down once.
TEST_F(WinMouseDeviceTest, MovementAddsUpAndAQuickClickIsReadOnce)
{
    PushMouseEvent(SDL_MOUSEMOTION, 7, -3);
    PushMouseEvent(SDL_MOUSEMOTION, 5, 1);
    PushMouseEvent(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_LEFT);
    PushMouseEvent(SDL_MOUSEBUTTONUP, 0, 0, SDL_BUTTON_LEFT);
    Frame();
    DIMOUSESTATE2 state = Read();
    EXPECT_EQ(state.lX, 12);
    EXPECT_EQ(state.lY, -2);
    EXPECT_EQ(state.rgbButtons[0], 0x80);
    state = Read();
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.rgbButtons[0], 0);

    // A held button stays down until its release; DirectInput numbers the
    // right button 1 and the middle one 2.
    PushMouseEvent(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT);
    PushMouseEvent(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_MIDDLE);
    Frame();
    EXPECT_EQ(Read().rgbButtons[1], 0x80);
    state = Read();
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    EXPECT_EQ(state.rgbButtons[2], 0x80);
    PushMouseEvent(SDL_MOUSEBUTTONUP, 0, 0, SDL_BUTTON_RIGHT);
    Frame();
    state = Read();
    EXPECT_EQ(state.rgbButtons[1], 0);
    EXPECT_EQ(state.rgbButtons[2], 0x80);
}

// Putting the hidden, clipped cursor back in place holds the pointer for
// mouse look: it stays where it was put while the movement still reaches the
// mouse device; showing the cursor or freeing the clip lets it go.
TEST_F(WinMouseDeviceTest, RecentringTheHiddenClippedCursorHoldsThePointer)
{
    RECT area;
    ASSERT_EQ(GetWindowRect(window, &area), 1);
    const int32_t cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    // A visible or unclipped cursor is only moved.
    ASSERT_EQ(SetCursorPos(cx, cy), 1);
    EXPECT_EQ(IsPointerHeld(), 0);
    while (ShowCursor(0) >= 0)
    {
    }
    ASSERT_EQ(SetCursorPos(cx, cy), 1);
    EXPECT_EQ(IsPointerHeld(), 0);

    auto letGo = [&](const char* how, auto&& release)
    {
        ASSERT_EQ(ClipCursor(&area), 1);
        ASSERT_EQ(SetCursorPos(cx, cy), 1);
        EXPECT_EQ(IsPointerHeld(), 1) << how;
        PushMouseEvent(SDL_MOUSEMOTION, 150, 40);
        Frame();
        POINT point = {};
        ASSERT_EQ(GetCursorPos(&point), 1);
        EXPECT_EQ(point.x, cx) << how;
        EXPECT_EQ(point.y, cy) << how;
        EXPECT_EQ(Read().lX, 150) << how;
        release();
        EXPECT_EQ(IsPointerHeld(), 0) << how;
    };
    letGo("clip freed", [] { ClipCursor(nullptr); });
    letGo("cursor shown",
          []
          {
              while (ShowCursor(1) < 0)
              {
              }
          });
    while (ShowCursor(0) >= 0)
    {
    }
    letGo("focus lost",
          [&]
          {
              PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
              Frame();
          });
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Frame();
}
