/*
 * Checks Windows-style system calls against what lies beneath them here: the password database,
 * environment variables, the file system and SDL. Expected results are worked out separately from
 * the call under test, and buffers are filled beforehand so that a failed call can be seen to have
 * written nothing. The folder tests change the environment of the whole process, so ScopedEnv
 * undoes each change at the end of its block. The screen saver test needs SDL video running from
 * its first call to its last.
 */
#include "platform/system/PlatformSystem.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
TEST(PlatformSystem, UserNameWithTheBufferSizeRules)
{
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // Counts the closing zero: a name of four letters needs 5.
    const uint32_t needed = uint32_t(std::strlen(user->pw_name) + 1);

    char name[256];
    uint32_t size = sizeof name;
    ASSERT_EQ(GetUserNameA(name, &size), 1);
    EXPECT_STREQ(name, user->pw_name);
    EXPECT_EQ(size, needed);

    // One byte short: nothing written, the size needed reported.
    char small[256];
    std::memset(small, 'Z', sizeof small);
    // Room for all the letters but not for the closing zero, which must count as too small.
    size = needed - 1;
    EXPECT_EQ(GetUserNameA(small, &size), 0);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(small[0], 'Z');
    EXPECT_EQ(GetUserNameA(name, nullptr), 0);
}

// Sets or clears an environment variable for one test and puts it back.
struct ScopedEnv
{
    std::string name;
    // Tells a variable that was unset from one that was set but empty; old is an empty string in
    // both cases.
    bool had;
    std::string old;
    ScopedEnv(const char* n, const char* value) : name(n)
    {
        const char* current = std::getenv(n);
        had = current != nullptr;
        // Copied before the change below, since setenv and unsetenv may invalidate the text getenv
        // returned.
        if (had)
            old = current;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    // Guards on the same variable unwind in reverse order, so an inner one brings back the outer
    // one's setting before the outer one restores the original.
    ~ScopedEnv()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Only builds a path and creates nothing. The process number keeps test programs running at the
// same time apart.
std::string TestRoot()
{
    return (std::filesystem::temp_directory_path() / ("q2-platform-system-" + std::to_string(getpid())))
        .string();
}

TEST(PlatformSystem, DocumentsFolder)
{
    const std::string root = TestRoot();
    char path[SPECIAL_FOLDER_PATH_SIZE];
    {
        ScopedEnv xdg("XDG_DOCUMENTS_DIR", (root + "/docs/").c_str());
        ASSERT_EQ(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, 0), 1);
        // The slash at the end of the setting is dropped, so callers can append their own.
        EXPECT_EQ(std::string(path), root + "/docs");
        // With a last argument of 1 the folder is created, together with root above it, which the
        // test never makes itself.
        ASSERT_EQ(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, 1), 1);
        struct stat info;
        EXPECT_EQ(stat(path, &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
    }
    {
        ScopedEnv xdg("XDG_DOCUMENTS_DIR", nullptr);
        ScopedEnv home("HOME", (root + "/home").c_str());
        ASSERT_EQ(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, 0), 1);
        EXPECT_EQ(std::string(path), root + "/home/Documents");
        // A relative setting is not a folder we can trust: the home one is used.
        ScopedEnv relative("XDG_DOCUMENTS_DIR", "docs");
        ASSERT_EQ(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, 0), 1);
        EXPECT_EQ(std::string(path), root + "/home/Documents");
    }
    {
        // Too long for the caller's buffer: a failure, never an overrun.
        ScopedEnv xdg("XDG_DOCUMENTS_DIR", ("/" + std::string(SPECIAL_FOLDER_PATH_SIZE, 'd')).c_str());
        // The setting is a slash plus SPECIAL_FOLDER_PATH_SIZE letters, already one character more
        // than the buffer before the closing zero.
        std::memset(path, 'Z', sizeof path);
        EXPECT_EQ(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PERSONAL, 0), 0);
        EXPECT_EQ(path[0], 'Z');
    }
    EXPECT_EQ(SHGetSpecialFolderPathA(nullptr, path, 0x1C, 0), 0);
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    std::filesystem::remove_all(root, ignored);
}

TEST(PlatformSystem, ScreenSaverSwitchesRoundTrip)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Both arrays use the same order, so an index picks the read and the write of one switch.
    const uint32_t gets[3] = {SPI_GETSCREENSAVEACTIVE, SPI_GETPOWEROFFACTIVE, SPI_GETLOWPOWERACTIVE};
    const uint32_t sets[3] = {SPI_SETSCREENSAVEACTIVE, SPI_SETPOWEROFFACTIVE, SPI_SETLOWPOWERACTIVE};

    // The start-up sequence: read the three states, switch them off ...
    int saved[3];
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(SystemParametersInfoA(gets[i], 0, &saved[i], 0), 1);
        // Each switch is read after the ones before it were turned off, so a 1 here also shows
        // that they are stored separately.
        EXPECT_EQ(saved[i], 1);
        EXPECT_EQ(SystemParametersInfoA(sets[i], 0, nullptr, SPIF_SENDCHANGE), 1);
    }
    // SDL has a single screen saver state for the three switches: it is enabled only when all of
    // them are on, as the steps below show.
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    int state = -1;
    SystemParametersInfoA(SPI_GETPOWEROFFACTIVE, 0, &state, 0);
    EXPECT_EQ(state, 0);

    // ... and the shut-down puts them back; one still off keeps the saver held.
    SystemParametersInfoA(sets[0], uint32_t(saved[0]), nullptr, SPIF_SENDCHANGE);
    SystemParametersInfoA(sets[1], uint32_t(saved[1]), nullptr, SPIF_SENDCHANGE);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    SystemParametersInfoA(sets[2], uint32_t(saved[2]), nullptr, SPIF_SENDCHANGE);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());

    // A read with nowhere to put the answer fails, and so does an action number the call does not
    // take.
    EXPECT_EQ(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, nullptr, 0), 0);
    EXPECT_EQ(SystemParametersInfoA(0x9999, 0, &state, 0), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
} // namespace
