#pragma once
// The demo level as the program starts it: the game system up headless in a
// copy of the built data pack (the current folder while the test runs, so the
// caches the level start writes never land in the build), with settings in a
// private folder, and "Demo.env" started. A test is skipped when the pack is
// not built.

#include "app/LevelFrame.h"
#include "app/LevelStart.h"
#include "app/Shell.h"
#include "support/PrivateFolder.h"
#include "support/RoomLevel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace demo_level
{
namespace fs = std::filesystem;

inline const fs::path kGameData = fs::path(Q2_BINARY_DIR) / "gamedata";

class DemoLevelRun : public ::testing::Test
{
protected:
    // The tag names the test's private folders.
    explicit DemoLevelRun(const char* tag)
        : settings((std::string(tag) + "-settings").c_str(), "XDG_DATA_HOME"),
          data(tag, "Q2_DEMO_LEVEL_TEST_FOLDER")
    {
    }
    void SetUp() override
    {
        if (!fs::exists(kGameData / "Levels" / "Demo" / "Demo.env"))
            GTEST_SKIP() << "the demo data pack is not built";
        fs::copy(kGameData, data.Path(), fs::copy_options::recursive);
        here = fs::current_path();
        fs::current_path(data.Path());
        moved = true;
        ASSERT_EQ(room_level::StartGameSystem(), 1);
        started = true;
        AppState = APPSTATE_IN_LEVEL;
        ASSERT_EQ(levelInitialise("Demo.env"), 1) << GetLevelStartFailure();
    }
    void TearDown() override
    {
        if (started)
            room_level::StopGameSystem();
        if (moved)
            fs::current_path(here);
        AppState = APPSTATE_FRONT_END;
    }
    // The level has started: the set-up was neither skipped nor stopped.
    bool LevelStarted() const { return started && !IsSkipped() && !HasFatalFailure(); }

    PrivateFolder settings;
    PrivateFolder data;
    fs::path here;
    bool moved = false;
    bool started = false;
};
} // namespace demo_level
