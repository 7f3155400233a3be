#include "app/ProgramEntry.h"

#include "Screens/FrontEnd.h"
#include "app/CommandLine.h"
#include "app/InstanceMutex.h"
#include "game/GameServices.h"
#include "platform/win/Win.h"
#include "support/LogCapture.h"
#include "support/files/PrivateFolder.h"
#include "support/files/StartFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<std::string> s_Events;

// Quits from the menus after a few frames, recording what the shell did.
struct QuittingScreens : CFrontEndScreens
{
    int32_t ProcessCurrentScreen() override
    {
        ++frames;
        s_Events.push_back("frame");
        return frames == 3 ? SCREEN_RESULT_QUIT : SCREEN_RESULT_NONE;
    }
    void RenderCurrentScreen() override {}
    void OnScreenChanged(int32_t, int32_t) override {}
    void SplashScreensUpdate() override {}
    int32_t frames = 0;
};

struct RecordingEffects : CFeEffects
{
    void Render() override {}
    void Update() override {}
    void ReleaseBackdrop() override { s_Events.push_back("destroy: release backdrop"); }
    int32_t HasCurrentScene() override { return 0; }
    float GetCurrentSceneFade() override { return 0.0f; }
};

std::vector<std::string> s_Boxes;
int32_t RecordBox(HWND, const char* text, const char* caption, UINT)
{
    // The tests run outside the data tree, where the start-up's sprite sheets
    // are missing: those reports are expected, any other is not.
    if (!caption || std::string(caption) != "Failed to open")
        s_Boxes.push_back(text);
    return IDOK;
}

class ProgramEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloseInstanceMutex();
        CreateInstanceMutex();
        s_Events.clear();
        s_Boxes.clear();
        SetMessageBoxHook(RecordBox);
        savedScreens = g_pFrontEndScreens;
        savedEffects = g_pFeEffects;
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        g_pFrontEndScreens = savedScreens;
        g_pFeEffects = savedEffects;
    }
    CFrontEndScreens* savedScreens = nullptr;
    CFeEffects* savedEffects = nullptr;
    // A private lock folder, so that other programs running beside this test
    // never see our mutex, nor we theirs.
    PrivateFolder runtime{"entry", "XDG_RUNTIME_DIR"};
    // The program starts in a folder that counts as holding game data.
    StartFolder start{"entry-start", true};
};
} // namespace

TEST_F(ProgramEntryTest, RunsFramesAndQuitsThroughCloseThenDestroy)
{
    QuittingScreens screens;
    RecordingEffects effects;
    g_pFrontEndScreens = &screens;
    g_pFeEffects = &effects;
    CMissionSequence sequence;
    CMissionSequence* saved = g_pMissionSequence;
    g_pMissionSequence = &sequence;

    int32_t exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, "-fl -d -u", SW_SHOWNORMAL);
    g_pMissionSequence = saved;

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(screens.frames, 3);
    // The shell passes over the logo movie, which the test's folder does not
    // hold, to the front end; the quit result closes the window, the destroy
    // message runs the shut-down, and the loop ends on the quit message.
    ASSERT_EQ(s_Events.size(), 6u);
    EXPECT_EQ(s_Events.back(), "destroy: release backdrop");
    EXPECT_EQ(IsWindow(g_hMainWindow), 0);
    EXPECT_TRUE(s_Boxes.empty());
    MSG message;
    EXPECT_EQ(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE), 0);
    EXPECT_EQ(IsOptionSet('u'), 1);
    // The run gives its cursor back to the pool, so runs in one process
    // never use the pool up.
    EXPECT_EQ(g_hCursor, nullptr);
}

TEST_F(ProgramEntryTest, ASecondCopyIsRefused)
{
    MUTEX_HANDLE first = g_hInstanceMutex;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(g_InstanceMutexError, 0u);
    // The second copy's static initialiser, as it would run in another process.
    g_hInstanceMutex = nullptr;
    CreateInstanceMutex();
    EXPECT_EQ(g_InstanceMutexError, ERROR_ALREADY_EXISTS);

    EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL), 1);
    ASSERT_EQ(s_Boxes.size(), 1u) << ::testing::PrintToString(s_Boxes);
    EXPECT_EQ(s_Boxes[0], "A version of Quillon II is currently in use.");
    EXPECT_EQ(g_hMainWindow == nullptr || !IsWindow(g_hMainWindow), true);

    CloseInstanceMutex();
    g_hInstanceMutex = first;
}

TEST_F(ProgramEntryTest, AFolderWithNoGameDataEndsTheProgramAtOnceWithOneMessage)
{
    StartFolder empty{"entry-empty", false};
    LogCapture log;
    EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, "-u Demo.env", SW_SHOWNORMAL), 1);
    // One line names the folder and how to reach the data; no box waits for
    // an answer and no window was made.
    ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_NE(log.Lines()[0].find(empty.Path().string()), std::string::npos) << log.Text();
    EXPECT_TRUE(log.Contains("scripts/run")) << log.Text();
    EXPECT_TRUE(s_Boxes.empty());
    EXPECT_EQ(g_hMainWindow == nullptr || !IsWindow(g_hMainWindow), true);
}
