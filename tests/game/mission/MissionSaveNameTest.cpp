// The save screen's default name for a new saved game: the mission's title
// (for a campaign mission without one, its title in the mission list) and the
// difficulty's name, with the save's number while the mission runs,
// '*' read as 'a', and a number after it when that name is taken in the user
// folder.

#include "game/UserFolder.h"
#include "game/mission/Mission.h"
#include "render/text/Locale.h"
#include "support/files/PrivateFolder.h"
#include "tools/common/LocWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
constexpr uint32_t RUNNING_TITLE = 11;
constexpr uint32_t END_TITLE = 12;
constexpr uint32_t DIFFICULTY_OTHER = 0xB50BC5C0u;
constexpr uint32_t MISSION_2_TITLE = 0xD01FBB72u;

class MissionSaveNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string bytes = MakeLocBytes({{0, "English"}},
                                               {{RUNNING_TITLE, "RUN", {u"Bridge*Run"}},
                                                {END_TITLE, "END", {u"Bridge Held"}},
                                                {DIFFICULTY_OTHER, "DIFF", {u"Recruit"}},
                                                {MISSION_2_TITLE, "MISSION_2", {u"Mission 2"}}},
                                               0x100);
        ASSERT_EQ(locale.SetLocaleFromFile(0, 0, reinterpret_cast<const uint8_t*>(bytes.data()),
                                           int32_t(bytes.size())),
                  1);
        saved = g_pLocale;
        g_pLocale = &locale;
        ASSERT_EQ(initUserFolder(), 1);
        mission.m_RunningTitleTextId = RUNNING_TITLE;
        mission.m_EndTitleTextId = END_TITLE;
    }
    void TearDown() override { g_pLocale = saved; }

    std::u16string Name() const
    {
        char16_t out[64];
        mission.MakeSaveName(out, 64);
        return out;
    }
    static void Take(const std::u16string& name)
    {
        char path[1024];
        ASSERT_EQ(MakeUserFilePath(std::string(name.begin(), name.end()).c_str(), ".sav", path, sizeof path),
                  1);
        std::ofstream(path) << "saved";
    }

    PrivateFolder data{"savename", "XDG_DATA_HOME"};
    CLocale locale;
    CLocale* saved = nullptr;
    CMission mission;
};
} // namespace

TEST_F(MissionSaveNameTest, MissionSaveNameTitleDifficultyAndNumber)
{
    mission.m_SavesMade = 2;
    EXPECT_EQ(Name(), u"BridgeaRun (Recruit) 3");
    mission.SetState(MISSION_STATE_COMPLETED);
    EXPECT_EQ(Name(), u"Bridge Held (Recruit)") << "after the end: the end title and no number";
}

TEST_F(MissionSaveNameTest, MissionSaveNameATakenNameIsNumberedUpTo46)
{
    const std::u16string base = u"BridgeaRun (Recruit) 1";
    Take(base);
    EXPECT_EQ(Name(), base + u" 1");
    Take(base + u" 1");
    Take(base + u" 2");
    EXPECT_EQ(Name(), base + u" 3");
    for (int32_t n = 3; n <= 45; ++n)
    {
        const std::string number = std::to_string(n);
        Take(base + u" " + std::u16string(number.begin(), number.end()));
    }
    EXPECT_EQ(Name(), base + u" 46") << "after 45 tries 46 is taken untested";
}

TEST_F(MissionSaveNameTest, MissionSaveNameFitsItsBuffer)
{
    char16_t out[8];
    mission.MakeSaveName(out, 8);
    EXPECT_EQ(std::u16string(out), u"Bridgea");
}

// A campaign mission whose script sets no title is named as the mission list
// names it; any other level without a title by its file; a name is never
// begun with a space.
TEST_F(MissionSaveNameTest, MissionSaveNameWithoutATitleTakesTheMissionsOrTheLevelsName)
{
    mission.m_RunningTitleTextId = 0;
    struct Case
    {
        int32_t levelIndex;
        const char* level;
        const char16_t* name;
    };
    const Case cases[] = {
        {1, "Tarvel02.dll", u"Mission 2 (Recruit) 1"},
        {11, "Drillon01.dll", u"Drillon01 (Recruit) 1"},
        {-1, "Demo.dll", u"Demo (Recruit) 1"},
        {-1, "Levels\\Custom\\Yard.env", u"Yard (Recruit) 1"},
        {-1, "", u"(Recruit) 1"},
    };
    for (const Case& c : cases)
    {
        mission.m_LevelIndex = c.levelIndex;
        std::snprintf(mission.m_LevelName, sizeof mission.m_LevelName, "%s", c.level);
        EXPECT_EQ(Name(), c.name) << c.level;
    }
    mission.m_LevelIndex = 1;
    mission.m_RunningTitleTextId = RUNNING_TITLE;
    EXPECT_EQ(Name(), u"BridgeaRun (Recruit) 1") << "a title the script sets comes first";
}
