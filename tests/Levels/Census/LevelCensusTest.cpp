// The census of every level script on its level: each id and index the
// script passes names an entry of the right kind in its level's data (see
// support/levels/LevelCensus.h). A level joins with a line of the table.

#include "support/levels/LevelCensus.h"
#include "support/demo/DemoLevelSession.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const CensusLevel kLevels[] = {
    {"Drillon01.dll", "Drillon01.env", "T01Strs.loc", "Drillon01.sbk", true},
    {"Drillon03.dll", "Drillon03.env", "T03Strs.loc", "Drillon03.sbk", true},
    {"Tarvel09.dll", "Tarvel09.env", "M09Strs.loc", "Tarvel09.sbk"},
    {"Tarvel06.dll", "Tarvel06.env", "M06Strs.loc", "Tarvel06.sbk"},
    {"Tarvel02.dll", "Tarvel02.env", "M02Strs.loc", "Tarvel02.sbk"},
    {"Drillon04.dll", "Drillon04.env", "T04Strs.loc", "Drillon04.sbk"},
    {"Tarvel01.dll", "Tarvel01.env", "M01Strs.loc", "Tarvel01.sbk"},
    {"Tarvel04.dll", "Tarvel04.env", "M04Strs.loc", "Tarvel04.sbk"},
    {"Tarvel07.dll", "Tarvel07.env", "M07Strs.loc", "Tarvel07.sbk"},
    {"Tarvel08.dll", "Tarvel08.env", "M08Strs.loc", "Tarvel08.sbk", true},
    {"Drillon02.dll", "Drillon02.env", "T02Strs.loc", "Drillon02.sbk"},
    {"Tarvel05.dll", "Tarvel05.env", "M05Strs.loc", "Tarvel05.sbk"},
    {"Tarvel10.dll", "Tarvel10.env", "M10Strs.loc", "Tarvel10.sbk"},
    {"Tarvel03.dll", "Tarvel03.env", "M03Strs.loc", "Tarvel03.sbk"},
};

class LevelCensus : public ::testing::TestWithParam<CensusLevel>
{
};

std::string LevelName(const ::testing::TestParamInfo<CensusLevel>& info)
{
    const std::string library = info.param.library;
    return library.substr(0, library.find('.'));
}
} // namespace

TEST_P(LevelCensus, EveryIdTheScriptPassesNamesAnEntryOfItsLevel)
{
    if (!DemoLevelSession::PackBuilt())
        GTEST_SKIP() << "the demo data pack is not built";
    const CensusLevel& level = GetParam();
    const std::set<std::string> faults =
        RunLevelCensus(level, std::string("census-") + LevelName({level, 0}));
    std::string listed;
    for (const std::string& fault : faults)
        listed += "  " + fault + "\n";
    EXPECT_TRUE(faults.empty()) << level.library << " on " << level.environment << ":\n" << listed;
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelCensus, ::testing::ValuesIn(kLevels), LevelName);

// A script run on a level not made for it is caught: the basic course's
// script on the night course's level passes objects, texts and lines that
// level does not have.
TEST(LevelCensusOfAWrongLevel, NamesWhatTheLevelLacks)
{
    if (!DemoLevelSession::PackBuilt())
        GTEST_SKIP() << "the demo data pack is not built";
    const std::set<std::string> faults =
        RunLevelCensus({"Drillon01.dll", "Drillon03.env", "T03Strs.loc", "Drillon03.sbk"}, "census-wrong");
    std::string listed;
    for (const std::string& fault : faults)
        listed += "  " + fault + "\n";
    const auto found = [&faults](const std::string& fault) { return faults.count(fault) == 1; };
    // Another level's id may name nothing, or an object of another kind
    // (a soldier's own kit takes the ids after the level's).
    const auto foundAbout = [&faults](const std::string& start)
    {
        for (const std::string& fault : faults)
            if (fault.rfind(start, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(found("SetMissionTextId: no text has id 0x72F31057")) << listed;
    EXPECT_TRUE(found("UnitSay: the level's bank has no line 3489")) << listed;
    EXPECT_TRUE(foundAbout("DoorSetFlags: object 187 ") || found("DoorSetFlags: no object has id 187"))
        << listed;
    EXPECT_TRUE(foundAbout("UnitIsInRegion: ")) << "regions 5 to 8 of the night course are unused\n"
                                                << listed;
}

// Mission 6's script on the night course's level: the course has none of
// the mission's lamps, its closing camera, spawn points, objectives, alarm
// or levers, and each is named.
TEST(LevelCensusOfAWrongLevel, NamesTheMissionsPlacesTheLevelLacks)
{
    if (!DemoLevelSession::PackBuilt())
        GTEST_SKIP() << "the demo data pack is not built";
    const std::set<std::string> faults =
        RunLevelCensus({"Tarvel06.dll", "Drillon03.env", "T03Strs.loc", "Drillon03.sbk"}, "census-wrong06");
    std::string listed;
    for (const std::string& fault : faults)
        listed += "  " + fault + "\n";
    for (const char* fault : {"SetLightOn: no light has index 39", "ActivateCamera: no camera has index 4",
                              "EnableSpawnPoint: no spawn point has index 6",
                              "CompleteObjective: no objective has index 1",
                              "EnableSoundEnvironment: no sound environment has index 0",
                              "SetSwitchValue: no switch has the key 0xE7AF852A",
                              "PlayBankSound: the level's bank has no line 308",
                              "UnitSay3D: the level's bank has no line 3498",
                              "TeleportPlayerToWaypoint: no waypoint has index 178"})
        EXPECT_EQ(faults.count(fault), 1u) << fault << "\n" << listed;
}
