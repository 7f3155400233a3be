/*
 * Runs single frames of the game's dispatcher and checks what each one calls, and in which order.
 * The doubles and the device link's callbacks add a word to one shared list, s_Calls, which
 * Calls() joins into a line to compare. The fixture puts the doubles into the game's globals and
 * takes them out again afterwards. AppState, the current screen and the sequence's m_Request
 * decide what a frame does and keep their values between frames, so a test sets them before each
 * step and puts m_Request back to 0 to have the screen run again.
 */
#include "app/FrameDispatcher.h"
#include "support/demo/CampaignEntries.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Tessaro3/Core/Input.h"
#include "app/ProgramEntry.h"
#include "game/GameServices.h"
#include "platform/dinput/DInput.h"
#include "platform/win/Win.h"
#include "render/screen/Video.h"
#include "sound/SoundManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// At file scope because the device link's lambdas capture nothing. SetUp empties it; tests clear
// it between steps.
std::vector<std::string> s_Calls;

struct ScreensDouble : CFrontEndScreens
{
    int32_t ProcessCurrentScreen() override
    {
        s_Calls.push_back("process");
        return result;
    }
    void RenderCurrentScreen() override { s_Calls.push_back("render screen"); }
    void OnScreenChanged(int32_t, int32_t current) override
    {
        s_Calls.push_back("go to " + std::to_string(current));
    }
    void SplashScreensUpdate() override { s_Calls.push_back("splash"); }
    // What the screen answers on every frame until a test changes it; 0 asks for nothing.
    int32_t result = 0;
};

struct SequenceDouble : CMissionSequence
{
    void Advance() override
    {
        s_Calls.push_back("advance");
        // Leaves a result pending, as the shell expects after an entry has ended. Tests put it
        // back to 0 before the next step.
        m_Request = 2;
    }
    int32_t UpdateIdle() override
    {
        s_Calls.push_back("idle");
        // Tells the movie frame whether an attract movie is running, so m_Attract alone picks that
        // path.
        return IsAttractMode();
    }
};

// Play, Stop and Pause only move m_State. Frame leaves it alone, so a playing video goes on until
// the code under test ends it.
struct VideoDouble : CVideo
{
    int32_t Open(const char*) override { return 1; }
    void Close() override { s_Calls.push_back("video close"); }
    int32_t Frame() override
    {
        s_Calls.push_back("video frame");
        return 1;
    }
    void Play() override { m_State = VIDEO_PLAYING; }
    void Stop() override { m_State = VIDEO_STOPPED; }
    void Pause() override
    {
        s_Calls.push_back("video pause");
        m_State = VIDEO_PAUSED;
    }
    void AfterPause() override {}
    void ApplyVolume() override {}
};

struct SoundDouble : CSoundManager
{
    void Update(uint32_t count, const FVEC3*, const FVEC3*) override
    {
        // Records the listener count only; the vectors are ignored.
        s_Calls.push_back("sound " + std::to_string(count));
    }
};

struct EffectsDouble : CFeEffects
{
    void Render() override { s_Calls.push_back("backdrop"); }
    void Update() override { s_Calls.push_back("backdrop update"); }
    void ReleaseBackdrop() override {}
    int32_t HasCurrentScene() override { return 1; }
    float GetCurrentSceneFade() override { return fade; }
    float fade = 1.0f;
};

struct TickerDouble : CMessageTicker
{
    void Render() override { s_Calls.push_back("ticker"); }
    // Says there is no text, yet "ticker" is expected in the front-end frame: Render is called all
    // the same.
    int32_t HasText() override { return 0; }
};

class FrameDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        // The globals' old values are kept for TearDown, as the doubles are members and die with
        // the fixture.
        savedScreens = g_pFrontEndScreens;
        savedEffects = g_pFeEffects;
        savedTicker = g_pMessageTicker;
        g_pFrontEndScreens = &screens;
        savedSequence = g_pMissionSequence;
        g_pMissionSequence = &sequence;
        // A frame after the shell entered the front end: no result pending.
        sequence.m_Request = 0;
        g_pSoundManager = &sound;
        g_pFeEffects = &effects;
        g_pMessageTicker = &ticker;
        // Emptied first, so that no callback from elsewhere remains beside the five set here.
        g_FrameDeviceLink = {};
        g_FrameDeviceLink.BeginScene = [] { s_Calls.push_back("begin"); };
        g_FrameDeviceLink.EndScene = [] { s_Calls.push_back("end"); };
        g_FrameDeviceLink.Present = [] { s_Calls.push_back("present"); };
        g_FrameDeviceLink.Clear = [] { s_Calls.push_back("clear"); };
        g_FrameDeviceLink.DrawMousePointer = [](int32_t, int32_t) { s_Calls.push_back("pointer"); };
        // Must be in place before InputInitialise. With DirectInput failing, keys reach the game
        // through InputWindowMessage, as the movie test sends them.
        SetDirectInputFactory([](IDirectInput8**) { return DIERR_GENERIC; }); // keyboard only
        InputInitialise(nullptr, nullptr);
        AppState = APPSTATE_FRONT_END;
        // A plain menu screen to start from; the screen results test expects to find it again as
        // the previous screen.
        g_CurrentScreenId = 5;
        g_FrontEndReturn = 0;
        g_MousePointerFlag = 0;
    }
    void TearDown() override
    {
        InputRelease();
        SetDirectInputFactory(nullptr);
        g_pFrontEndScreens = savedScreens;
        g_pMissionSequence = savedSequence;
        g_pSoundManager = nullptr;
        g_pFeEffects = savedEffects;
        g_pMessageTicker = savedTicker;
        g_pVideo = nullptr;
        g_FrameDeviceLink = {};
        MSG message;
        // The quit result posts WM_CLOSE to the thread's queue; one left unread would turn up in a
        // later test.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    std::string Calls()
    {
        std::string all;
        for (const std::string& call : s_Calls)
            all += (all.empty() ? "" : ", ") + call;
        return all;
    }

    ScreensDouble screens;
    SequenceDouble sequence;
    CMissionSequence* savedSequence = nullptr;
    CFrontEndScreens* savedScreens = nullptr;
    CFeEffects* savedEffects = nullptr;
    CMessageTicker* savedTicker = nullptr;
    SoundDouble sound;
    EffectsDouble effects;
    TickerDouble ticker;
    // Not installed by SetUp: g_pVideo stays null unless a test sets it, which is the case of no
    // player.
    VideoDouble video;
};
} // namespace

TEST_F(FrameDispatcherTest, FrontEndFrameRunsTheScreenThenDraws)
{
    // Adds "pointer" to the list; it is drawn after everything else and before the scene ends.
    g_MousePointerFlag = 1;
    AppFrame();
    EXPECT_EQ(Calls(),
              "process, sound 1, begin, clear, backdrop, render screen, ticker, backdrop update, pointer, "
              "end, present");
    EXPECT_EQ(AppState, APPSTATE_FRONT_END);
}

TEST_F(FrameDispatcherTest, TheMenusCountEveryLocalPlayer)
{
    const int16_t saved = g_pPlayerManager->m_PlayerCount;
    for (int16_t players : {int16_t(0), int16_t(1), int16_t(3)})
    {
        g_pPlayerManager->m_PlayerCount = players;
        AppFrame();
        // Nobody joined still counts as one, so 0 gives 1, while 1 and 3 are taken as they are.
        EXPECT_EQ(g_MenuPlayerCount, players ? players : 1) << players;
    }
    g_pPlayerManager->m_PlayerCount = saved;
    g_MenuPlayerCount = 1;
}

TEST_F(FrameDispatcherTest, ScreenResults)
{
    // 2: to the shell and the in-game screen.
    screens.result = SCREEN_RESULT_SHELL;
    // A button held while leaving the menus must read as up afterwards, so the click does not
    // carry over into the game.
    g_MouseButtonStates[0] = BUTTON_HELD;
    FrontEndFrame();
    EXPECT_EQ(AppState, APPSTATE_SHELL);
    EXPECT_EQ(g_MouseButtonStates[0], BUTTON_UP);
    EXPECT_EQ(g_CurrentScreenId, 19);
    EXPECT_EQ(g_PreviousScreenId, 5);

    // A request already at 2 does not run the screen again.
    s_Calls.clear();
    // The request is still 2 from the frame before, so the frame draws without asking the screen
    // again.
    FrontEndFrame();
    EXPECT_EQ(Calls().find("process"), std::string::npos);

    // With the front-end return flag the shell result goes to screen 2 first.
    sequence.m_Request = 0;
    g_FrontEndReturn = 1;
    FrontEndFrame();
    EXPECT_EQ(g_CurrentScreenId, 2);
    // The flag is used up by this one frame; the next shell result goes to the in-game screen
    // again.
    EXPECT_EQ(g_FrontEndReturn, 0);

    // On screen 21 the screen stays.
    sequence.m_Request = 0;
    g_CurrentScreenId = 21;
    FrontEndFrame();
    EXPECT_EQ(g_CurrentScreenId, 21);

    // 4: the splash screens; 1: the close message and no drawing.
    sequence.m_Request = 0;
    screens.result = SCREEN_RESULT_SPLASH;
    FrontEndFrame();
    EXPECT_EQ(AppState, APPSTATE_SPLASH);
    sequence.m_Request = 0;
    screens.result = SCREEN_RESULT_QUIT;
    s_Calls.clear();
    FrontEndFrame();
    // The sound is still updated, but no scene is begun and nothing is presented.
    EXPECT_EQ(Calls(), "process, sound 1");
    MSG message;
    ASSERT_EQ(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE), 1);
    EXPECT_EQ(message.message, WM_CLOSE);
}

TEST_F(FrameDispatcherTest, DispatchByAppState)
{
    AppState = APPSTATE_SPLASH;
    AppFrame();
    EXPECT_EQ(Calls(), "splash");
    s_Calls.clear();
    // The level frame runs the current screen; a menu screen over the game
    // draws the front end in place of the world.
    AppState = APPSTATE_IN_LEVEL;
    AppFrame();
    // rfind from position 0 matches only at the start, so the screen must be the very first call.
    EXPECT_EQ(Calls().rfind("process", 0), 0u) << Calls();
    EXPECT_NE(Calls().find("render screen"), std::string::npos) << Calls();
    s_Calls.clear();
    // Neither -3 nor 9 is a state the dispatcher handles; both frames must do nothing.
    AppState = int8_t(-3);
    AppFrame();
    AppState = 9;
    AppFrame();
    EXPECT_EQ(Calls(), "");
    AppState = APPSTATE_SHELL;
    // The shell finds a front-end entry with a result pending, enters the front end and uses up
    // the request.
    sequence.m_Current = CampaignEntryOfKind(ENTRY_KIND_FRONT_END);
    sequence.m_Request = 2;
    AppFrame();
    EXPECT_EQ(AppState, APPSTATE_FRONT_END);
    EXPECT_EQ(sequence.m_Request, 0);
}

TEST_F(FrameDispatcherTest, PlayingVideoDrawsItselfInTheFrontEnd)
{
    g_pVideo = &video;
    video.m_State = VIDEO_PLAYING;
    RenderFrontEnd();
    // Without "clear", "backdrop" or "present": the video takes the place of the whole menu
    // picture.
    EXPECT_EQ(Calls(), "begin, video frame, end");
}

TEST_F(FrameDispatcherTest, MovieFrames)
{
    AppState = APPSTATE_MOVIE;
    // No player (option h): the campaign advances at once and the shell follows.
    AppFrame();
    EXPECT_EQ(Calls(), "advance");
    EXPECT_EQ(AppState, APPSTATE_SHELL);

    // A story movie skipped by a key press.
    s_Calls.clear();
    sequence.m_Request = 0;
    sequence.m_Current = CampaignEntryOfKind(ENTRY_KIND_STORY_MOVIE);
    g_pVideo = &video;
    video.m_State = VIDEO_PLAYING;
    AppState = APPSTATE_MOVIE;
    MovieFrame();
    EXPECT_EQ(Calls(), "video frame");
    // Escape going down: the low word is a repeat count of 1, and bits 16 to 23 hold scan code 1,
    // which is the index into g_KeyStates checked below.
    InputWindowMessage(WM_KEYDOWN, 0x1B, LPARAM(1 | (1 << 16)));
    MovieFrame();
    EXPECT_EQ(Calls(), "video frame, video frame, advance, video pause, video close");
    // The key is used up by the skip, so the next screen does not see Escape as well.
    EXPECT_EQ(g_KeyStates[1], BUTTON_UP);
    EXPECT_EQ(AppState, APPSTATE_SHELL);

    // Any other entry kind is not skipped by keys.
    s_Calls.clear();
    sequence.m_Request = 0;
    sequence.m_Current = CampaignEntryOfKind(1);
    video.m_State = VIDEO_PLAYING;
    InputWindowMessage(WM_KEYDOWN, 0x1B, LPARAM(1 | (1 << 16)));
    // The same key press as before, but with this entry kind the frame only draws the video.
    MovieFrame();
    EXPECT_EQ(Calls(), "video frame");
    // An attract movie ends through the idle update instead.
    sequence.m_Attract = 1;
    MovieFrame();
    EXPECT_EQ(Calls(), "video frame, video frame, idle");
}

TEST_F(FrameDispatcherTest, MenuScreensShownInsteadOfPlay)
{
    const struct
    {
        // The ids sit on both sides of the edges: 18 and 20 count as menus but 19, the in-game
        // screen, does not; 41 does between 40 and 42; 53 does and 54 does not.
        int32_t id;
        int32_t active;
    } cases[] = {{0, 0},  {1, 1},  {18, 1}, {19, 0}, {20, 1}, {40, 0},
                 {41, 1}, {42, 0}, {48, 0}, {53, 1}, {54, 0}};
    for (const auto& c : cases)
    {
        g_CurrentScreenId = c.id;
        EXPECT_EQ(IsMenuScreenActive(), c.active) << c.id;
    }
}
