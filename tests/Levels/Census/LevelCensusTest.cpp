// The census of every level script on its level: each id and index the
// script passes names an entry of the right kind in its level's data (see
// support/levels/LevelCensus.h). A level joins with a line of the table.

#include "support/demo/DemoLevelSession.h"
#include "support/levels/LevelCensus.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const CensusLevel kLevels[] = {
    {"Drillon01.dll", "Drillon01.env", "T01Strs.loc", "Drillon01.sbk"},
    {"Drillon03.dll", "Drillon03.env", "T03Strs.loc", "Drillon03.sbk"},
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
    const std::set<std::string> faults = RunLevelCensus(level, std::string("census-") + LevelName({level, 0}));
    std::string listed;
    for (const std::string& fault : faults)
        listed += "  " + fault + "\n";
    EXPECT_TRUE(faults.empty()) << level.library << " on " << level.environment << ":\n" << listed;
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelCensus, ::testing::ValuesIn(kLevels), LevelName);
