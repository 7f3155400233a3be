#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "support/demo/BuiltTreeRun.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

// The demo data pack as the build leaves it: the search path list and the
// default catalog with the loading pictures, read by the game's own readers.
namespace
{
const std::string kTree = BinaryDir() + "/gamedata";

TEST(DemoData, PathListNamesTheDataFolders)
{
    ASSERT_EQ(LoadPathList((kTree + "/PathList.ini").c_str()), 1);
    PathList list = GetActivePathList();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "#");
    EXPECT_STREQ(list[1], "@data\\Images");
    EXPECT_STREQ(list[2], "@data\\Sound");
    EXPECT_STREQ(list[3], "@shaders");
    EXPECT_STREQ(list[4], "@data\\Objects");
    EXPECT_STREQ(list[5], "@data\\Characters\\Anims");
    EXPECT_STREQ(list[6], "@Levels\\Demo");
    EXPECT_STREQ(list[7], "@Levels\\Drillon01");
    EXPECT_STREQ(list[8], "@Levels\\Drillon03");
    // The missions' level folders follow, and nothing else.
    bool firstMission = false;
    size_t n = 9;
    for (; list[n]; ++n)
    {
        EXPECT_EQ(std::string(list[n]).rfind("@Levels\\", 0), 0u) << list[n];
        firstMission = firstMission || std::string(list[n]) == "@Levels\\Tarvel01";
    }
    EXPECT_TRUE(firstMission) << "the first mission's level folder is listed";
    FreePathList();
}

// The game runs in the tree (scripts/run), so its '@' entries are folders of
// the tree: a shader asked for by its bare name, or under a folder the tree
// does not have, is found in the shaders folder the data build fills.
TEST(DemoData, ShadersAreFoundByBareNameThroughThePathList)
{
    const BuiltTreeRun tree;
    ASSERT_EQ(tree.Loaded(), 1);
    const std::string shaders = std::string(GetWorkDirectory()) + "shaders\\";
    struct Case
    {
        const char* request;
        const char* found; // file name the look-up lands on in the shaders folder
    };
    const Case cases[] = {
        {"vsDot3_p.vso", "vsDot3_p.vso"},
        {"VSDOT3_DDDDD.VSO", "VSDOT3_DDDDD.VSO"},
        {"psDot3.pso", "psDot3.pso"},
        {"elsewhere\\vsSky.vso", "vsSky.vso"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        const char* resolved = ResolveFilePath(c.request, 0);
        ASSERT_NE(resolved, nullptr);
        EXPECT_EQ(std::string(resolved), shaders + c.found);
        char* data = nullptr;
        int32_t length = 0;
        ASSERT_EQ(loadFile(c.request, &data, &length, nullptr, 15), 1);
        EXPECT_GT(length, 0);
        TrackedDeleteArray("DemoDataTest", data);
    }
    EXPECT_EQ(ResolveFilePath("vsDot3_nothere.vso", 0), nullptr);
}

TEST(DemoData, TheDefaultCatalogHoldsTheLoadingPicturesAsTheLooseFilesAre)
{
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    ASSERT_EQ(OpenCatalog(0, (kTree + "/CATALOG.DAT").c_str(), 0, 0), 1);
    for (const char* name : {"DefLoad.bmp", "defload_us.BMP"})
    {
        SCOPED_TRACE(name);
        BMPHandler packed;
        ASSERT_EQ(packed.ReadBMP(name, 0, 0, 15), 1);
        EXPECT_EQ(packed.GetBitDepth(), 24); // full-screen pictures must be 24-bit
        EXPECT_EQ(packed.GetWidth(), 320);
        EXPECT_EQ(packed.GetHeight(), 240);

        BeginPlainFileAccess();
        BMPHandler loose;
        ASSERT_EQ(loose.ReadBMP((kTree + "/data/images/" + name).c_str(), 0, 0, 15), 1);
        EndPlainFileAccess();
        ASSERT_EQ(loose.GetFileLength(), packed.GetFileLength());
        EXPECT_EQ(0, memcmp(loose.GetFileData(), packed.GetFileData(), size_t(loose.GetFileLength())));
    }
    EXPECT_EQ(CloseCatalog(), 0);
    InitialiseFileCachesMode(0);
}

// An empty command line reads catalogs only: the start-up finds its string
// tables, rule and stat tables, fonts, sheets and shaders in "catalog.dat",
// the front end its own files in "FrontEnd.dat" and the demo level its own in
// "demo.dat", each as the loose file is.
TEST(DemoData, TheCatalogsHoldWhatTheStartUpAndTheFrontEndRead)
{
    struct Case
    {
        int32_t slot;
        const char* catalog;
        const char* name;  // as the game asks for it
        const char* loose; // the file in the tree
    };
    const Case cases[] = {
        {0, "catalog.dat", "GenStrs.loc", "GenStrs.loc"},
        {0, "catalog.dat", "TITLESTRS.LOC", "TitleStrs.loc"},
        {0, "catalog.dat", "UpperBodyStateRules.txt", "UpperBodyStateRules.txt"},
        {0, "catalog.dat", "VehicleStateRules.txt", "VehicleStateRules.txt"},
        {0, "catalog.dat", "Weaps.txt", "Weaps.txt"},
        {0, "catalog.dat", "font_m.img", "data/Images/font_m.img"},
        {0, "catalog.dat", "font_l.krn", "data/Images/font_l.krn"},
        {0, "catalog.dat", "data\\Images\\font_s0.dds", "data/Images/font_s0.dds"},
        {0, "catalog.dat", "zeb_int.img", "data/Images/zeb_int.img"},
        {0, "catalog.dat", "Effects1.dds", "data/Images/Effects1.dds"},
        {0, "catalog.dat", "shaders\\vsDot3_ddddd.vso", "shaders/vsDot3_ddddd.vso"},
        {0, "catalog.dat", "psDot3Reflect.pso", "shaders/psDot3Reflect.pso"},
        {1, "FrontEnd.dat", "InvStrs.loc", "InvStrs.loc"},
        {1, "FrontEnd.dat", "data\\Sound\\FrontEnd.sch", "data/Sound/FrontEnd.sch"},
        {1, "FrontEnd.dat", "Interface.sbk", "data/Sound/Interface.sbk"},
        {1, "FrontEnd.dat", "FrontEndMusic.sbk", "data/Sound/FrontEndMusic.sbk"},
        {1, "FrontEnd.dat", "splash4.bmp", "splash4.bmp"},
        // The bullet hole the rifles' rows and the surface decal rows name.
        {2, "demo.dat", "data\\Textures\\BulletHole.bmp", "data/Textures/BulletHole.bmp"},
        // A squad member's uniform, which a run from the catalogs dresses him in.
        {2, "demo.dat", "data\\Images\\Face_US_R1.bmp", "data/Images/Face_US_R1.bmp"},
        // The voices of the player's soldier and of a squad member who
        // answers his orders, and the crows' bank.
        {2, "demo.dat", "Voice.sbk", "data/Sound/Voice.sbk"},
        {2, "demo.dat", "VoiceSniper.sbk", "data/Sound/VoiceSniper.sbk"},
        {2, "demo.dat", "Boid.sbk", "data/Sound/Boid.sbk"},
        // A squad member's portrait, loaded with the level's textures.
        {2, "chardata.dat", "data\\Images\\Portrait_US_R1.bmp", "data/Images/Portrait_US_R1.bmp"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.catalog) + ": " + c.name);
        InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
        ASSERT_EQ(OpenCatalog(c.slot, (kTree + "/" + c.catalog).c_str(), 0, 0), 1);
        EXPECT_EQ(CatalogFindFile(c.name), 1);
        char* packed = nullptr;
        int32_t packedLength = 0;
        ASSERT_EQ(loadFile(c.name, &packed, &packedLength, nullptr, 15), 1);
        EXPECT_EQ(CloseCatalog(), c.slot);

        InitialiseFileCachesMode(0);
        char* loose = nullptr;
        int32_t looseLength = 0;
        ASSERT_EQ(loadFile((kTree + "/" + c.loose).c_str(), &loose, &looseLength, nullptr, 15), 1);
        ASSERT_EQ(packedLength, looseLength);
        EXPECT_EQ(0, memcmp(packed, loose, size_t(looseLength)));
        TrackedDeleteArray("DemoDataTest", packed);
        TrackedDeleteArray("DemoDataTest", loose);
    }
    // A file neither catalog was given is not found in catalog mode.
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    ASSERT_EQ(OpenCatalog(1, (kTree + "/FrontEnd.dat").c_str(), 0, 0), 1);
    EXPECT_EQ(CatalogFindFile("Weaps.txt"), 0);
    CloseCatalog();
    InitialiseFileCachesMode(0);
}
} // namespace
