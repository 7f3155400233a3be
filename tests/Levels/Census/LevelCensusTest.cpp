// The census of every level script on its level: each id and index the
// script passes names an entry of the right kind in its level's data (see
// support/levels/LevelCensus.h). A level joins with a line of the table.

#include "support/levels/LevelCensus.h"
#include "Tessaro3/Base/Hashes.h"
#include "records/StatRecords.h"
#include "routing/WaypointManager.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLO.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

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
    for (const char* fault :
         {"SetLightOn: no light has index 39", "ActivateCamera: no camera has index 4",
          "EnableSpawnPoint: no spawn point has index 6", "CompleteObjective: no objective has index 1",
          "EnableSoundEnvironment: no sound environment has index 0",
          "SetSwitchValue: no switch has the key 0xE7AF852A",
          "PlayBankSound: the level's bank has no line 308", "UnitSay3D: the level's bank has no line 3498",
          "TeleportPlayerToWaypoint: no waypoint has index 178"})
        EXPECT_EQ(faults.count(fault), 1u) << fault << "\n" << listed;
}

// What a level holds for its script beyond the ids it passes: the kind of
// an object the script waits on, the item the soldier who must use it
// carries, the path a unit starts on and where a path leads.
namespace
{
enum class Holds
{
    ObjectOfType, // the object of the id is of the HLO type (value)
    ItemOfStat,   // the object of the id is an item of the stat type (value)
    KitOfStat,    // the soldier of the id carries an item of the stat type (value)
    StartsOnPath, // the unit of the id starts on the path from waypoint (value), which ends
    PathAvoids,   // the path from waypoint (id) ends without passing waypoint (value)
    PathEnds,     // the path from waypoint (id) is there and ends
    UseFromSouth, // the door of the id is used from its side of lower z
};

struct Holding
{
    int32_t id;
    Holds what;
    int32_t value;
};

struct LevelHoldings
{
    const char* environment;
    std::vector<Holding> holdings;
};

// The waypoints of the path from the index, or {} when it loops or passes
// a waypoint the level lacks (none, or an unused filler).
std::vector<int32_t> PathFrom(int32_t first)
{
    std::vector<int32_t> path;
    for (int32_t index = first; index != -1; index = g_pWaypointManager->GetWaypoint(index)->next)
    {
        const WaypointRecord* waypoint =
            g_pWaypointManager ? g_pWaypointManager->GetWaypoint(index) : nullptr;
        if (!waypoint || waypoint->id == HashStringNoCase(("Unused" + std::to_string(index)).c_str()) ||
            path.size() > 64)
            return {};
        path.push_back(index);
    }
    return path;
}

std::string CheckHolding(const Holding& holding)
{
    const std::string n = std::to_string(holding.id);
    if (holding.what == Holds::PathAvoids || holding.what == Holds::PathEnds)
    {
        const std::vector<int32_t> path = PathFrom(holding.id);
        if (path.empty())
            return "path " + n + " loops or names a missing waypoint";
        for (int32_t index : path)
            if (holding.what == Holds::PathAvoids && index == holding.value)
                return "path " + n + " passes waypoint " + std::to_string(holding.value);
        return "";
    }
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(HLOID(holding.id)) : nullptr;
    if (!object)
        return "no object has id " + n;
    switch (holding.what)
    {
    case Holds::ObjectOfType:
        return int32_t(object->type) == holding.value
                   ? ""
                   : "object " + n + " is of type " + std::to_string(object->type);
    case Holds::ItemOfStat:
        if (object->type != HLOTYPE_ITEM && object->type != HLOTYPE_WEAPON)
            return "object " + n + " is no item";
        return static_cast<CHLOItem*>(object)->StatType() == holding.value
                   ? ""
                   : "item " + n + " is of stat type " +
                         std::to_string(static_cast<CHLOItem*>(object)->StatType());
    case Holds::KitOfStat:
    {
        if (object->type != HLOTYPE_GRUNT)
            return "object " + n + " is no soldier";
        const auto* soldier = static_cast<CHLOGrunt*>(object);
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            if (const CHLOItem* item = soldier->inventory[slot]; item && item->StatType() == holding.value)
                return "";
        return "soldier " + n + " carries no item of stat type " + std::to_string(holding.value);
    }
    case Holds::UseFromSouth:
    {
        if (object->type != HLOTYPE_DOOR)
            return "object " + n + " is no door";
        const auto* door = static_cast<CHLODoor*>(object);
        return door->usePoint.z < door->GetPosition().z ? ""
                                                        : "door " + n + "'s use point is on its far side";
    }
    case Holds::StartsOnPath:
    {
        const int32_t start = static_cast<CHLOUnit*>(object)->startWaypoint;
        if (start != holding.value)
            return "unit " + n + " starts on waypoint " + std::to_string(start);
        return PathFrom(start).empty() ? "unit " + n + "'s path loops" : "";
    }
    case Holds::PathAvoids:
    case Holds::PathEnds:
        break;
    }
    return "";
}

const LevelHoldings kHoldings[] = {
    // The basic course's doors the recruit opens by hand on his way north.
    {"Drillon01.env", {{187, Holds::UseFromSouth, 0}, {188, Holds::UseFromSouth, 0}}},
    // The vehicle course's designator and its spare.
    {"Drillon02.env",
     {{25, Holds::ItemOfStat, STAT_LASER_DESIGNATOR}, {26, Holds::ItemOfStat, STAT_LASER_DESIGNATOR}}},
    // The grenade range's last barrels, counted as they fall; the jeep's
    // crew has ids of its own.
    {"Drillon04.env",
     {{205, Holds::ObjectOfType, HLOTYPE_FEATURE},
      {206, Holds::ObjectOfType, HLOTYPE_FEATURE},
      {207, Holds::ObjectOfType, HLOTYPE_GRUNT},
      {208, Holds::ObjectOfType, HLOTYPE_GRUNT}}},
    // Mission 2: the leader calls the strikes; the crate stack that breaks
    // without a blast is asked of as a structure.
    {"Tarvel02.env",
     {{0, Holds::KitOfStat, STAT_LASER_DESIGNATOR}, {194, Holds::ObjectOfType, HLOTYPE_DESTRUCTIBLE}}},
    // Mission 3: the searchlight truck's way in and its way out past its
    // stop, the posts of 29, 52 and 83.
    {"Tarvel03.env",
     {{16, Holds::StartsOnPath, 71},
      {5, Holds::PathAvoids, 72},
      {29, Holds::StartsOnPath, 30},
      {52, Holds::StartsOnPath, 37},
      {83, Holds::StartsOnPath, 45}}},
    // Mission 10: the first squad member the strikes look to carries the
    // designator; unit 29's flanking path.
    {"Tarvel10.env", {{120, Holds::KitOfStat, STAT_LASER_DESIGNATOR}, {86, Holds::PathEnds, 0}}},
};

class LevelHoldsWhatItsScriptWaitsOn : public ::testing::TestWithParam<LevelHoldings>
{
};
void PrintTo(const LevelHoldings& level, std::ostream* out)
{
    *out << level.environment;
}

std::string HoldingsName(const ::testing::TestParamInfo<LevelHoldings>& info)
{
    const std::string environment = info.param.environment;
    return environment.substr(0, environment.find('.'));
}
} // namespace

TEST_P(LevelHoldsWhatItsScriptWaitsOn, EachHoldingIsInTheLevel)
{
    if (!DemoLevelSession::PackBuilt())
        GTEST_SKIP() << "the demo data pack is not built";
    const LevelHoldings& level = GetParam();
    DemoLevelSession session("holdings-" + HoldingsName({level, 0}));
    session.AllowOctreeRebuilt(); // the level without its script
    session.Start(level.environment);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    for (const Holding& holding : level.holdings)
        EXPECT_EQ(CheckHolding(holding), "") << level.environment << ": id " << holding.id;
    session.Stop();
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelHoldsWhatItsScriptWaitsOn, ::testing::ValuesIn(kHoldings),
                         HoldingsName);
