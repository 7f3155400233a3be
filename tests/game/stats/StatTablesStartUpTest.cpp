// The built demo pack read the way the start-up reads it: through the data
// table step, its search path list and the Global Heap of 1,024,000 bytes.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/DataTables.h"
#include "game/stats/StatTables.h"
#include "rules/RuleSet.h"
#include "support/demo/BuiltTreeRun.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/StatTablePack.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace
{
void Capture(LogSeverity severity, const char* where, const char* text, void* context)
{
    if (severity != LogSeverity::Info)
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(where) + ": " + text);
}
} // namespace

TEST(StatTablesStartUp, EveryTableAndRuleTableOfTheBuiltPackLoads)
{
    const BuiltTreeRun tree;
    ASSERT_EQ(tree.Loaded(), 1);
    g_pGlobalHeap =
        TrackedNew<CLinearBuffer>("StatTablesStartUp", MEMCAT_DEFAULT, 1024000, "Global Heap").release();
    ASSERT_NE(g_pGlobalHeap, nullptr);

    std::vector<std::string> problems;
    LogSinkBinding old = LogSetSink(Capture, &problems);
    EXPECT_EQ(LoadDataTables(), 1);
    CRuleSet upperBody;
    CRuleSet movement;
    CRuleSet vehicle;
    EXPECT_EQ(upperBody.Load("UpperBodyStateRules.txt"), 1);
    EXPECT_EQ(movement.Load("MovementStateRules.txt"), 1);
    EXPECT_EQ(vehicle.Load("VehicleStateRules.txt"), 1);
    LogSetSink(old.sink, old.context);
    for (const std::string& line : problems)
        ADD_FAILURE() << line;

    EXPECT_EQ(g_NumWeaponStats, StatTableRows(SourceDir() + "/data/tree/Weaps.txt"));
    EXPECT_EQ(g_NumHumanStats, StatTableRows(SourceDir() + "/data/tree/Units.txt"));
    EXPECT_EQ(g_NumVehicleStats, StatTableRows(SourceDir() + "/data/tree/Vehicle.txt"));
    EXPECT_EQ(movement.GetStateCount(), 139);
    EXPECT_EQ(movement.GetRuleCount(), 128);
    // Stop, from walking: the stance.
    EXPECT_EQ(movement.GetEntry(27, 7), 2);
    // An upper-body reload from no activity; a vehicle's throttle from idle.
    EXPECT_EQ(upperBody.GetEntry(9, 0), 9);
    EXPECT_EQ(vehicle.GetEntry(8, 12), 16);
    EXPECT_EQ(vehicle.GetEntry(3, 8), 11);
    statsShutDown();

    TrackedDelete("StatTablesStartUp", g_pGlobalHeap);
}
