#include "Tessaro3/Core/BMPHandler.h"
#include "Tessaro3/Core/Files.h"
#include "Tessaro3/Core/FilingSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
    FreePathList();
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
