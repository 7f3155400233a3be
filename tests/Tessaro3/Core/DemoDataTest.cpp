#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include "Tessaro3/Core/MemoryTracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

// The demo data pack as the build leaves it: the search path list and the
// default catalog with the loading pictures, read by the game's own readers.
namespace
{
const std::string kTree = std::string(Q2_BINARY_DIR) + "/gamedata";

TEST(DemoData, PathListNamesTheDataFolders)
{
    ASSERT_EQ(LoadPathList((kTree + "/PathList.ini").c_str()), 1);
    PathList list = GetActivePathList();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "#");
    EXPECT_STREQ(list[1], "@data\\Images");
    EXPECT_STREQ(list[2], "@data\\Sound");
    EXPECT_STREQ(list[3], "@shaders");
    EXPECT_EQ(list[4], nullptr);
    FreePathList();
}

// The game runs in the tree (scripts/run), so its '@' entries are folders of
// the tree: a shader asked for by its bare name, or under a folder the tree
// does not have, is found in the shaders folder the data build fills.
TEST(DemoData, ShadersAreFoundByBareNameThroughThePathList)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(kTree.c_str()), 0);
    SetWorkDirectory();
    InitialiseFileCachesMode(0);
    SetUseSearchPaths(1);
    ASSERT_EQ(LoadPathList("PathList.ini"), 1);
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
    FreePathList();
    ASSERT_EQ(chdir(previous), 0);
    SetWorkDirectory();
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
} // namespace
