#pragma once
// Recorded key input for the tests that play the demo level: each frame, the
// keys that go down and come up reach the input layer as window messages, a
// 40 ms frame of the level runs and the input frame ends, as the main loop
// does it.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace recorded_input
{
// Key codes (as DirectInput numbers them) of the pack's "default.key"
// bindings.
constexpr int32_t KEY_ESC = 1;
constexpr int32_t KEY_2 = 3;
constexpr int32_t KEY_MINUS = 12;  // HEAD_ZOOM_OUT
constexpr int32_t KEY_EQUALS = 13; // HEAD_ZOOM_IN
constexpr int32_t KEY_TAB = 15;
constexpr int32_t KEY_Q = 16; // the order screen
constexpr int32_t KEY_W = 17; // forward
constexpr int32_t KEY_E = 18; // ACTION
constexpr int32_t KEY_T = 20; // TARGET_NEXT
constexpr int32_t KEY_LCTRL = 29;
constexpr int32_t KEY_A = 30; // strafe left
constexpr int32_t KEY_S = 31; // backward
constexpr int32_t KEY_D = 32; // strafe right
constexpr int32_t KEY_F = 33; // the order screen's follow
constexpr int32_t KEY_H = 35; // the order screen's hold
constexpr int32_t KEY_C = 46;
constexpr int32_t KEY_V = 47;
constexpr int32_t KEY_UPARROW = 328;
constexpr int32_t KEY_LEFTARROW = 331;
constexpr int32_t KEY_RIGHTARROW = 333;
constexpr int32_t KEY_DOWNARROW = 336; // BACKWARD, and ORDER_DOWN while ORDER is held
// The weapon screen: INVENTORY, its scroll keys and the shortcuts
// SHORTCUT_1..SHORTCUT_5 (F1..F4, F6).
constexpr int32_t KEY_I = 23;
constexpr int32_t KEY_F1 = 59;
constexpr int32_t KEY_F2 = 60;
constexpr int32_t KEY_F3 = 61;
constexpr int32_t KEY_F4 = 62;
constexpr int32_t KEY_F6 = 64;
constexpr int32_t KEY_PAGEUP = 329;
constexpr int32_t KEY_PAGEDOWN = 337;
// LSHIFT+/ switches the debug key group (with option 'M').
constexpr int32_t KEY_LSHIFT = 42;
constexpr int32_t KEY_FORWARDSLASH = 53;
// The squad's soldiers taken over by number, the squad-wide orders (pressed
// while ORDER is held), the peeks and the objectives.
constexpr int32_t KEY_1 = 2;  // GRUNT_1
constexpr int32_t KEY_3 = 4;  // GRUNT_3
constexpr int32_t KEY_4 = 5;  // GRUNT_4
constexpr int32_t KEY_K = 37; // ORDER_ALL_FOLLOW
constexpr int32_t KEY_L = 38; // ORDER_ALL_HOLD
constexpr int32_t KEY_B = 48; // ORDER_ALL_PRONE
constexpr int32_t KEY_N = 49; // ORDER_ALL_FOLLOW_TOGGLE
constexpr int32_t KEY_Z = 44; // PEEK_LEFT
constexpr int32_t KEY_X = 45; // PEEK_RIGHT
constexpr int32_t KEY_O = 24; // OBJECTIVES
// Keys with no binding of their own in play: the debug keys' group
// switches and keys, Return on the menus and Left Alt.
constexpr int32_t KEY_RETURN = 28;
constexpr int32_t KEY_LALT = 56;
constexpr int32_t KEY_F5 = 63;
constexpr int32_t KEY_KP_9 = 73;
constexpr int32_t KEY_INSERT = 338;

// One frame of a recorded input sequence.
struct InputFrame
{
    std::initializer_list<int32_t> down;
    std::initializer_list<int32_t> up;
};

inline void PlayKeys(std::span<const int32_t> down, std::span<const int32_t> up)
{
    for (int32_t key : down)
        InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(key) << 16));
    for (int32_t key : up)
        InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(key) << 16));
    DemoLevelSession::PlayFrame();
    InputEndFrame();
}

inline void Play(const InputFrame& frame)
{
    PlayKeys(std::span<const int32_t>(frame.down.begin(), frame.down.size()),
             std::span<const int32_t>(frame.up.begin(), frame.up.size()));
}

// The keys a controller in a test holds from frame to frame: each frame it
// names the keys it wants down; those newly wanted go down and those no
// longer wanted come up.
class HeldKeys
{
public:
    HeldKeys() = default;
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;
    void Frame(std::initializer_list<int32_t> wanted) { Frame(std::vector<int32_t>(wanted)); }
    void Frame(const std::vector<int32_t>& wanted)
    {
        std::vector<int32_t> down, up;
        for (int32_t key : wanted)
            if (std::find(m_held.begin(), m_held.end(), key) == m_held.end())
                down.push_back(key);
        for (int32_t key : m_held)
            if (std::find(wanted.begin(), wanted.end(), key) == wanted.end())
                up.push_back(key);
        m_held = wanted;
        PlayKeys(down, up);
    }

private:
    std::vector<int32_t> m_held;
};

inline void Frames(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        Play({});
}

// A key held for some frames and let go.
inline void Hold(int32_t key, int32_t frames)
{
    Play({{key}, {}});
    Frames(frames - 1);
    Play({{}, {key}});
}

inline void Tap(int32_t key)
{
    Hold(key, 1);
}

// A key pressed with a modifier held, and both let go.
inline void Chord(int32_t modifier, int32_t key)
{
    Play({{modifier}, {}});
    Play({{key}, {}});
    Play({{}, {key, modifier}});
}

// The demo level played through the first player's keys: watched, not
// unattended (the mission must not end by itself), two frames in.
class PlayedDemoLevelTest : public DemoLevelTestBase
{
protected:
    using DemoLevelTestBase::DemoLevelTestBase;
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ClearOption('u');
        player = g_pPlayerManager->GetPlayer(0);
        ASSERT_NE(player, nullptr);
        Frames(2);
    }
    void TearDown() override
    {
        for (int32_t& state : g_KeyStates)
            state = 0;
        DemoLevelTestBase::TearDown();
    }
    static CHLOGrunt* Soldier(HLOID id) { return static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id)); }
    // With Q held the down key chooses each member in turn and F orders him
    // to follow the player's soldier; then Q is let go. False when a member
    // could not be chosen.
    bool OrderToFollow(std::initializer_list<HLOID> members)
    {
        Play({{KEY_Q}, {}});
        Frames(1);
        bool chosen = true;
        for (HLOID id : members)
        {
            for (int32_t i = 0; i < 4 && player->m_pSelectedMember != Soldier(id); ++i)
                Tap(KEY_DOWNARROW);
            chosen = chosen && player->m_pSelectedMember == Soldier(id);
            Tap(KEY_F);
        }
        Play({{}, {KEY_Q}});
        return chosen;
    }
    // The object's turn about the vertical axis, in degrees.
    static float Yaw(CHLO* object)
    {
        FVEC3 angles;
        object->GetRotation(angles);
        return angles.y;
    }

    CLocalPlayer* player = nullptr;
};

// The played demo level in the session folder of the name, for tests that
// need nothing more of their fixture.
template <SessionName Name, DemoDisplay Display = DemoDisplay::Smallest,
          DemoPixels Pixels = DemoPixels::Unfilled>
class PlayedDemoLevelIn : public PlayedDemoLevelTest
{
protected:
    PlayedDemoLevelIn() : PlayedDemoLevelTest(Name.text, "Demo.env", Display, Pixels) {}
};
} // namespace recorded_input
