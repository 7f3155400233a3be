// The stat records forget at every level start what they cached for the
// last level, and the fist looks its model slots up again.

#include "game/stats/StatResources.h"

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "game/stats/StatTables.h"
#include "records/StatRecords.h"
#include "support/LogCapture.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Made-up addresses that stand for pointers kept from the last level. They may be compared and
// overwritten but not followed, so resolveStatModels has to clear them without reading through
// them.
CEnvObject* const kStale = reinterpret_cast<CEnvObject*>(uintptr_t(0x1000));
StatTexture* const kStaleTexture = reinterpret_cast<StatTexture*>(uintptr_t(0x2000));
StatAnimation* const kStaleAnim = reinterpret_cast<StatAnimation*>(uintptr_t(0x3000));
} // namespace

TEST(StatResourcesTest, EveryCachedPointerIsForgottenAndTheFistResolvedAgain)
{
    HumanStats soldiers[2] = {};
    VehicleStats vehicles[1] = {};
    WeaponStats weapons[1] = {};
    WeaponStats fist = {};
    for (HumanStats& soldier : soldiers)
    {
        soldier.model = kStale;
        soldier.destroyedModel = kStale;
        soldier.texture = kStaleTexture;
    }
    vehicles[0].destructionEffect = kStale;
    // Later places in the arrays (3, 7 and slot 6) are filled so that the clearing has to run
    // through the arrays and not just reset their first entries.
    vehicles[0].embarkAnims[3] = kStaleAnim;
    vehicles[0].disembarkAnims[7] = kStaleAnim;
    weapons[0].modelSlots[6].modelSlot = kStale;
    weapons[0].shadowModel = kStale;
    weapons[0].anims[2].anim = kStaleAnim;
    // The fist has both cases: slot 0 holds a stale pointer and no name, slot 1 a name to look up.
    fist.modelSlots[0].modelSlot = kStale;
    std::strcpy(fist.modelSlots[1].modelSlotName, "FistModel");

    // Local arrays take the place of the global tables, pointer and count together. The old values
    // go back right after the call, before the checks, since the arrays end with this test.
    HumanStats* savedHumans = g_HumanStats;
    uint32_t savedHumanCount = g_NumHumanStats;
    VehicleStats* savedVehicles = g_VehicleStats;
    uint32_t savedVehicleCount = g_NumVehicleStats;
    WeaponStats* savedWeapons = g_WeaponStats;
    uint32_t savedWeaponCount = g_NumWeaponStats;
    WeaponStats* savedFist = g_pFistStats;
    CEnvironment* savedWorld = g_pEnvironment;
    g_HumanStats = soldiers;
    g_NumHumanStats = 2;
    g_VehicleStats = vehicles;
    g_NumVehicleStats = 1;
    g_WeaponStats = weapons;
    g_NumWeaponStats = 1;
    g_pFistStats = &fist;
    // With no environment the look-up cannot succeed, so the logged message proves that it was
    // tried.
    g_pEnvironment = nullptr;

    LogCapture log;
    resolveStatModels();

    g_HumanStats = savedHumans;
    g_NumHumanStats = savedHumanCount;
    g_VehicleStats = savedVehicles;
    g_NumVehicleStats = savedVehicleCount;
    g_WeaponStats = savedWeapons;
    g_NumWeaponStats = savedWeaponCount;
    g_pFistStats = savedFist;
    g_pEnvironment = savedWorld;

    for (const HumanStats& soldier : soldiers)
    {
        EXPECT_EQ(soldier.model, nullptr);
        EXPECT_EQ(soldier.destroyedModel, nullptr);
        EXPECT_EQ(soldier.texture, nullptr);
    }
    EXPECT_EQ(vehicles[0].destructionEffect, nullptr);
    EXPECT_EQ(vehicles[0].embarkAnims[3], nullptr);
    EXPECT_EQ(vehicles[0].disembarkAnims[7], nullptr);
    EXPECT_EQ(weapons[0].modelSlots[6].modelSlot, nullptr);
    EXPECT_EQ(weapons[0].shadowModel, nullptr);
    EXPECT_EQ(weapons[0].anims[2].anim, nullptr);
    EXPECT_EQ(fist.modelSlots[0].modelSlot, nullptr);
    // The fist's named slot was looked up again; without a world it is missing.
    EXPECT_TRUE(log.Contains("Unable to find model FistModel")) << log.Text();
    EXPECT_EQ(fist.modelSlots[1].modelSlot, nullptr);
}

TEST(StatResourcesTest, TheRenderEffectPacksFollowTheVariantAndARestartLoadsNone)
{
    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // function pointer; it keeps its text from one pass of the loop to the next and has to be
    // cleared there.
    static std::string read;
    auto reader = [](const char* name) -> int32_t
    {
        read += name;
        read += ";";
        return 1;
    };
    // Variant 0 reads the UK characters, 1 the US ones, and 2 reads nothing; a restart with
    // variant 0 reads nothing either. Equipment and weapons follow the characters in that order.
    for (auto [variant, restart, expected] :
         {std::tuple{0, 0, "Characters_UK.rfx;Equipment.rfx;Weapons.rfx;"},
          std::tuple{1, 0, "Characters_US.rfx;Equipment.rfx;Weapons.rfx;"}, std::tuple{2, 0, ""},
          std::tuple{0, 1, ""}})
    {
        read.clear();
        loadLevelStatResources(reader, variant, restart);
        EXPECT_EQ(read, expected) << variant << " " << restart;
    }
}

// The catalog build pass runs only while catalogs are built, and once a run:
// the soldiers' kit objects go into the character catalog with the render
// effect packs of both variants.
TEST(StatResourcesTest, TheBuildPassPutsTheKitIntoTheCharacterCatalogOnce)
{
    // The files lie where the program runs (the test's own folder).
    std::ofstream("kit_helmet.evo") << "a kit object's bytes";
    // The table is indexed by side plus twice the class, then by the object's place: 1 + 2 x 3 =
    // 7. The entry belongs to the global table, so its old contents are kept and put back at the
    // end.
    ConnectorObjectEntry& entry = g_ConnectorObjects[1 + 2 * 3][0]; // US side, class 3
    const ConnectorObjectEntry kept = entry;
    entry.connectorKey = 0x1234;
    std::strcpy(entry.objectName, "kit_helmet");
    static std::string read;
    auto reader = [](const char* name) -> int32_t
    {
        read += name;
        read += ";";
        return 1;
    };

    InitialiseFileCachesMode(0);
    if (IsCatalogOpen())
        CloseCatalog();
    loadLevelEnvObjects(reader, 0);
    EXPECT_EQ(read, "") << "not while the data are read as they stand";

    InitialiseFileCachesMode(FILEMODE_BUILD);
    {
        LogCapture quiet; // the bytes are no object the reader takes
        // This has to be the first call in build mode in the process: the pass remembers that it
        // ran, and a later call reads nothing, as the next one shows.
        loadLevelEnvObjects(reader, 0);
    }
    EXPECT_EQ(read, "Characters_US.rfx;Characters_UK.rfx;Equipment.rfx;Weapons.rfx;");
    read.clear();
    loadLevelEnvObjects(reader, 0);
    EXPECT_EQ(read, "") << "once a run";
    EXPECT_EQ(IsCatalogOpen(), 0) << "no catalog was open before";

    // The catalog written by the build is opened again for reading; finding the helmet in it shows
    // that the object's bytes were stored although the reader does not take them as an object.
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    EXPECT_EQ(OpenCatalog(CATALOG_CHARACTER_ID, "chardata.dat", 0, 0), 1);
    EXPECT_EQ(CatalogFindFile("kit_helmet.evo"), 1);
    CloseCatalog();
    InitialiseFileCachesMode(0);
    std::filesystem::remove("chardata.dat");
    std::filesystem::remove("kit_helmet.evo");
    entry = kept;
}
