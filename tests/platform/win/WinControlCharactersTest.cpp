// The keys that type a control character: as Windows' TranslateMessage does,
// a press or repeat of Backspace, Tab, Enter or Escape follows its key-down
// message with a character message, which reaches the input layer's typed
// characters beside the text SDL types (so an edit field can delete).

#include "platform/win/Win.h"

#include "Tessaro3/Core/Input.h"
#include "support/devices/TestWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Global because the window procedure is a plain function with no access to the fixture. Only
// keyboard messages are kept.
std::vector<std::pair<UINT, WPARAM>> s_Messages;

LRESULT ControlCharactersProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The range takes in key-down, key-up, character and system key messages. Returning 0 keeps
    // them from the default procedure, which could act on system keys.
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST)
    {
        s_Messages.emplace_back(message, wParam);
        // Passed on so that PopTextInputChar has characters to return in the second test.
        InputWindowMessage(message, wParam, lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class WinControlCharactersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the helper only leaves the helper; this wrapper also ends SetUp,
        // so no test goes on without a window.
        ASSERT_NO_FATAL_FAILURE(CreateTestWindow(window, "WinControlCharactersTest", ControlCharactersProc,
                                                 "Control characters", WS_CAPTION, RECT{0, 0, 320, 240}));
        ShowWindow(window, SW_SHOWNORMAL);
        // Handles what showing the window queued, before the records are cleared, so each test
        // starts from an empty list.
        Frame();
        ClearKeyStates();
        s_Messages.clear();
        StartTextInput();
    }
    void TearDown() override
    {
        StopTextInput();
        if (IsWindow(window))
            DestroyWindow(window);
        // Drains what destroying the window left queued, so it does not reach the next test.
        Frame();
        ClearKeyStates();
    }
    // There is no TranslateMessage call in this loop, so the character messages have to come from
    // the message layer itself.
    static void Frame()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    static void Key(Uint32 type, SDL_Scancode scancode, Uint16 mod = 0, Uint8 repeat = 0)
    {
        PushTestKey(type, scancode, mod, repeat);
    }
    static void Text(const char* text)
    {
        SDL_Event event = {};
        event.type = SDL_TEXTINPUT;
        // SDL's text field is a fixed array of 32 bytes, so the text and its terminator must fit
        // in it.
        std::strcpy(event.text.text, text);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static std::vector<WPARAM> Characters()
    {
        std::vector<WPARAM> out;
        for (const auto& [message, wParam] : s_Messages)
            if (message == WM_CHAR)
                out.push_back(wParam);
        return out;
    }

    HWND window = nullptr;
};
} // namespace

TEST_F(WinControlCharactersTest, ControlKeysTypeTheirCharacterAfterTheKeyDown)
{
    struct Case
    {
        SDL_Scancode scancode;
        WPARAM character;
    };
    // For these four keys the Windows virtual-key code equals the character typed, so one number
    // serves both in the expected list.
    for (const Case& c : {Case{SDL_SCANCODE_BACKSPACE, 8}, Case{SDL_SCANCODE_TAB, 9},
                          Case{SDL_SCANCODE_RETURN, 13}, Case{SDL_SCANCODE_ESCAPE, 27}})
    {
        s_Messages.clear();
        Key(SDL_KEYDOWN, c.scancode);
        // Sent as a repeat: it must type again, while the key-up adds no character, which makes
        // five messages.
        Key(SDL_KEYDOWN, c.scancode, 0, 1);
        Key(SDL_KEYUP, c.scancode);
        Frame();
        const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, c.character},
                                                               {WM_CHAR, c.character},
                                                               {WM_KEYDOWN, c.character},
                                                               {WM_CHAR, c.character},
                                                               {WM_KEYUP, c.character}};
        EXPECT_EQ(s_Messages, expected) << c.character;
    }
    // Letters type through SDL's text events alone, and Alt makes a system
    // key that types nothing.
    s_Messages.clear();
    Key(SDL_KEYDOWN, SDL_SCANCODE_A);
    Key(SDL_KEYUP, SDL_SCANCODE_A);
    Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, KMOD_LALT);
    Key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE, KMOD_LALT);
    Frame();
    // Looks at characters only, because the key-down and key-up messages still arrive.
    EXPECT_TRUE(Characters().empty());
}

TEST_F(WinControlCharactersTest, TypedTextAndBackspaceReachTheInputLayerInOrder)
{
    // Everything is queued before the single Frame call, so the order between text and key events
    // is put to the test.
    Text("ab");
    Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE);
    Key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE);
    Text("c");
    Frame();
    std::vector<int32_t> typed;
    // 0 means that nothing is left to read, so the loop empties the buffer.
    for (int32_t code = PopTextInputChar(); code != 0; code = PopTextInputChar())
        typed.push_back(code);
    // Backspace arrives as character 8 and removes nothing here; the 'b' before it stays.
    EXPECT_EQ(typed, (std::vector<int32_t>{'a', 'b', 8, 'c'}));
}
