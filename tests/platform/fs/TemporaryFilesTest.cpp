// Files replaced whole through a temporary beside them: the new file in
// place, no temporary left, and the folder that holds the rename flushed.

#include "platform/fs/TemporaryFiles.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(TemporaryFiles, AFileIsReplacedWholeAndItsFolderFlushed)
{
    PrivateFolder folder("tempfiles", "Q2_TEMPFILES_TEST_FOLDER");
    const std::string path = (folder.Path() / "game.sav").string();
    // The first pass creates the file and the second replaces it with a text of another length, so
    // leftovers of the old content would show in the comparison.
    for (const std::string& text : {std::string("first"), std::string("second, longer")})
    {
        ASSERT_EQ(FsWriteFileAtomic(path.c_str(), text.data(), text.size()), 1);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), text);
    }
    // The distance to the end iterator counts the folder's entries: 1 is game.sav itself, and a
    // temporary left by either write would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary is left";

    struct Case
    {
        std::string folder;
        int synced;
        int error;
    };
    // The path of game.sav serves as the folder in the last case: it exists but is a regular file,
    // hence ENOTDIR and not ENOENT.
    const Case cases[] = {
        {folder.Path().string(), 1, 0},
        {(folder.Path() / "missing").string(), 0, ENOENT},
        {path, 0, ENOTDIR},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so that an errno left by an earlier call cannot pass for the one
        // expected here.
        errno = 0;
        EXPECT_EQ(FsSyncFolder(c.folder.c_str()), c.synced) << c.folder;
        if (!c.synced)
        {
            EXPECT_EQ(errno, c.error) << c.folder;
        }
    }
}
