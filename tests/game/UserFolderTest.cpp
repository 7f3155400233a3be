// The user data folder under $XDG_DATA_HOME (or ~/.local/share), entered by
// the file layer only, and the safe file names of names typed by a player.

#include "game/UserFolder.h"
#include "Tessaro3/Core/files/Files.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Tries the two places in turn. The first folder lives in an inner block, so its hold on
// XDG_DATA_HOME has ended before the second part removes that variable and falls back to HOME.
TEST(UserFolderTest, IsMadeUnderTheDataHomeOrTheHomeFolder)
{
    {
        PrivateFolder data{"userfolder", "XDG_DATA_HOME"};
        ASSERT_EQ(initUserFolder(), 1);
        EXPECT_EQ(fs::path(GetUserFolder()), data.Path() / "Hollinby" / "QuillonII");
        EXPECT_TRUE(fs::is_directory(GetUserFolder()));
    }
    PrivateFolder home{"userhome", "HOME"};
    const char* saved = getenv("XDG_DATA_HOME");
    // Copied, because the text getenv points to need not survive unsetenv.
    std::string keep = saved ? saved : "";
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(initUserFolder(), 1);
    EXPECT_EQ(fs::path(GetUserFolder()), home.Path() / ".local" / "share" / "Hollinby" / "QuillonII");
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
}

TEST(UserFolderTest, EnteringMovesTheFileLayerNotTheProcess)
{
    PrivateFolder data{"userfolder", "XDG_DATA_HOME"};
    ASSERT_EQ(initUserFolder(), 1);
    // Sets a known starting directory, which leaving the user folder must bring back.
    SetWorkDirectory();
    const std::string program = GetWorkDirectory();
    const fs::path process = fs::current_path();
    enterUserFolder();
    // The file layer keeps its directory with a slash at the end; the folder name itself has none.
    EXPECT_EQ(std::string(GetWorkDirectory()), std::string(GetUserFolder()) + "/");
    EXPECT_EQ(fs::current_path(), process);
    leaveUserFolder();
    EXPECT_EQ(std::string(GetWorkDirectory()), program);
}

TEST(UserFolderTest, PlayerNamesBecomeSafeFileNames)
{
    const std::string overLong(300, 'x');
    struct Case
    {
        const char* name;
        const char* file; // null: refused
    };
    // Only a leading dot is escaped, so "../x" gives %2E for the first dot, keeps the second and
    // gives %2F for the slash. The percent sign is escaped too, or "50%25" could stand for two
    // names. Bytes beyond ASCII are escaped one by one.
    const Case cases[] = {
        {"Ann", "Ann"},
        {"a b-c_d.e", "a b-c_d.e"},
        {"../x", "%2E.%2Fx"},
        {"/", "%2F"},
        {"a/b", "a%2Fb"},
        {"a\\b", "a%5Cb"},
        {"..", "%2E."},
        {".profile", "%2Eprofile"},
        {"tab\there", "tab%09here"},
        {"50%", "50%25"},
        {"Zo\xC3\xAB", "Zo%C3%AB"},
        {"", nullptr},
        {overLong.c_str(), nullptr},
    };
    for (const Case& c : cases)
    {
        char out[256];
        int32_t made = MakeSafeFileName(c.name, out, sizeof(out));
        if (!c.file)
        {
            EXPECT_EQ(made, 0) << c.name;
            continue;
        }
        ASSERT_EQ(made, 1) << c.name;
        EXPECT_STREQ(out, c.file);
    }
    char tiny[4];
    // Four letters need five bytes with the terminator. A name that does not fit is refused, not
    // cut, since cut names could collide.
    EXPECT_EQ(MakeSafeFileName("abcd", tiny, sizeof(tiny)), 0);
}
