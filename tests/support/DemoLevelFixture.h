#pragma once
// The demo level as the program starts it: a copy of the built data folder
// becomes the current folder (the game reads its data from the folder it
// starts in and writes its caches there, so nothing is written into the
// build), the game system starts and the level start reads Demo.env. Each
// test names its own folders (the user folder and the copy).

#include "app/LevelFrame.h"
#include "app/LevelStart.h"
#include "app/ProgramEntry.h"
#include "support/PrivateFolder.h"
#include "support/RoomLevel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
class DemoLevelFixture : public ::testing::Test
{
protected:
    DemoLevelFixture(const char* name, const char* variable)
        : settings{(std::string(name) + "-settings").c_str(), "XDG_DATA_HOME"}, data{name, variable}
    {
    }
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path gameData = fs::path(Q2_BINARY_DIR) / "gamedata";
        if (!fs::exists(gameData / "Levels" / "Demo" / "Demo.env"))
            GTEST_SKIP() << "the demo data pack is not built";
        fs::copy(gameData, data.Path(), fs::copy_options::recursive);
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
            std::filesystem::current_path(here);
        AppState = APPSTATE_FRONT_END;
    }

    PrivateFolder settings;
    PrivateFolder data;
    std::filesystem::path here;
    bool moved = false;
    bool started = false;
};
} // namespace
