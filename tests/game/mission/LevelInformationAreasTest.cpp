// The area look-up by name of the mission text's spawn points: exact names
// give their area's index, "UNKNOWN_AREA" and any other name give -1 (any
// area).

#include "game/mission/LevelInformation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

namespace
{
const struct
{
    const char* name;
    int32_t area;
} AREA_NAME_ROWS[] = {
    {"First", 0}, {"Second", 1}, {"second", -1}, {"UNKNOWN_AREA", -1}, {"Elsewhere", -1}, {"Secon", -1},
};
} // namespace

TEST(LevelInformationAreas, ASpawnPointsAreaNameGivesItsAreaIndex)
{
    std::string text = "MISSION_SCRIPT_INFO V 4 AREAS 2 First ZONES 0 MEMBERS 0 Second ZONES 0 MEMBERS 0 "
                       "END_AREAS SPAWNPOINTS " +
                       std::to_string(std::size(AREA_NAME_ROWS)) + " 0 ";
    for (const auto& row : AREA_NAME_ROWS)
        text += std::string("S X 0 0 0 0 0 0 0 ") + row.name + " 0 0 ";
    text += "DAMAGE ZONES 0 OBJECTIVE DESCRIPTIONS 0 END";
    CLevelInformation info;
    ASSERT_EQ(info.ReadMissionScriptInfo(text.c_str(), "areas.si"), 1);
    ASSERT_EQ(info.GetSpawnPointCount(), std::size(AREA_NAME_ROWS));
    for (uint32_t n = 0; n < std::size(AREA_NAME_ROWS); ++n)
        EXPECT_EQ(info.GetSpawnPoint(n)->area, AREA_NAME_ROWS[n].area) << AREA_NAME_ROWS[n].name;

    // The look-up itself, over a table of two 32-character names.
    char names[64] = "First";
    std::strcpy(&names[32], "Second");
    for (const auto& row : AREA_NAME_ROWS)
        EXPECT_EQ(info.FindArea(row.name, names), row.area) << row.name;
    EXPECT_EQ(info.FindArea(nullptr, names), -1);
    EXPECT_EQ(info.FindArea("First", nullptr), -1);
}
