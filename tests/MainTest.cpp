// The game program itself, started as a child process headless: it boots,
// runs its message loop, and quits cleanly through the close request; a
// second copy is refused.

#include "app/InstanceMutex.h"
#include "platform/instance/NamedMutex.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/DataPackCopy.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

// Generous: the program starts in well under a second, but a loaded machine
// running the whole suite in parallel can be slow.
constexpr int32_t TIMEOUT_MS = 60000;

struct Game
{
    pid_t pid = -1;
    int output = -1; // the child's stdout and stderr together
    std::string text;
};

// Starts the game in `folder` with a private lock folder and settings folder,
// headless, with SDL logging each event it queues (so that the test can see
// where the program is without waiting a guessed time).
int32_t StartGame(Game& game, const fs::path& folder, const fs::path& privateFolder,
                  bool launchDialog = false, const char* videoDriver = "offscreen",
                  const char* option = nullptr, bool catalogs = false)
{
    const std::string binary = BinaryDir() + "/quillon2";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
    {
        std::string line = *entry;
        for (const char* name : {"SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "SDL_EVENT_LOGGING=",
                                 "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "ASAN_OPTIONS=", "LSAN_OPTIONS="})
        {
            if (line.rfind(name, 0) == 0)
                line.clear();
        }
        if (!line.empty())
            environment.push_back(line);
    }
    environment.push_back(std::string("SDL_VIDEODRIVER=") + videoDriver);
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("SDL_EVENT_LOGGING=1");
    environment.push_back("XDG_RUNTIME_DIR=" + privateFolder.string());
    environment.push_back("XDG_CONFIG_HOME=" + privateFolder.string());
    if (EngineSanitized())
    {
        // The program's start and quit run with the leak checker on; only the
        // GL driver's own blocks are suppressed (see the file for why).
        environment.push_back("ASAN_OPTIONS=detect_leaks=1");
        environment.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + SourceDir() +
                              "/tests/support/lsan.supp");
    }
    std::vector<char*> envp;
    for (std::string& line : environment)
        envp.push_back(line.data());
    envp.push_back(nullptr);
    std::string name = "quillon2";
    // Option u: no launch dialog, the render device keeps its own choice.
    std::string noDialog = "-u";
    // Options f, l and d: the data come from the catalogs, as scripts/run starts it.
    std::string fromCatalogs = "-fl", defaultCatalogs = "-d";
    std::vector<char*> argv = {name.data()};
    if (catalogs)
    {
        argv.push_back(fromCatalogs.data());
        argv.push_back(defaultCatalogs.data());
    }
    if (!launchDialog)
        argv.push_back(noDialog.data());
    std::string extra = option ? option : "";
    if (option)
        argv.push_back(extra.data());
    argv.push_back(nullptr);
    const std::string where = folder.string();

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return 0;
    pid_t pid = fork();
    if (pid < 0)
    {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return 0;
    }
    if (pid == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        if (chdir(where.c_str()) != 0)
            _exit(126);
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    game.pid = pid;
    game.output = pipeEnds[0];
    return 1;
}

// Reads the child's output until `needle` appears (1), or until the output
// ends or the time-out passes (0). An empty needle reads to the end.
int32_t ReadUntil(Game& game, const char* needle)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
    for (;;)
    {
        if (needle[0] && game.text.find(needle) != std::string::npos)
            return 1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return 0;
        pollfd waiting = {game.output, POLLIN, 0};
        int ready = poll(&waiting, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return 0;
        char chunk[4096];
        ssize_t got = read(game.output, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return needle[0] == 0; // the child closed its output: it has ended
        game.text.append(chunk, size_t(got));
    }
}

// Waits for the child once its output has ended; a child that never ends is
// killed. Answers the exit code, or -1 when it did not exit normally.
int32_t EndGame(Game& game)
{
    int32_t ended = ReadUntil(game, "");
    if (!ended)
        kill(game.pid, SIGKILL);
    int status = 0;
    while (waitpid(game.pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    close(game.output);
    game.output = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the window, then sends the desktop's close request: the exit
// code, or -2 when no window was shown.
int32_t CloseOnceShown(Game& game)
{
    const int32_t shown = ReadUntil(game, "SDL_WINDOWEVENT_SHOWN");
    kill(game.pid, SIGTERM);
    const int32_t exitCode = EndGame(game);
    return shown ? exitCode : -2;
}

class MainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(BinaryDir() + "/quillon2")) << "build the quillon2 target first";
    }
    // The lock folder the game uses, seen from here as well.
    PrivateFolder runtime{"main", "XDG_RUNTIME_DIR"};
    const fs::path privateFolder = runtime.Path();
};
} // namespace

TEST_F(MainTest, BootsHeadlessRunsItsLoopAndQuitsCleanlyOnTheCloseRequest)
{
    // The game runs in its data tree, where a memory log of an earlier run is
    // deleted before the entry.
    fs::path folder = fs::path(BinaryDir()) / "gamedata";
    if (!fs::is_directory(folder))
        folder = privateFolder;
    const fs::path log = folder / "memory.log";
    {
        std::ofstream stale(log, std::ios::binary);
        stale << "left by an earlier run\r\n";
    }

    Game game;
    ASSERT_EQ(StartGame(game, folder, privateFolder), 1);
    // The window is shown at the end of the start-up, right before the loop.
    const int32_t shown = ReadUntil(game, "SDL_WINDOWEVENT_SHOWN");
    if (shown)
    {
        // While it runs, it holds the single-instance mutex.
        MUTEX_HANDLE probe = CreateMutexA(nullptr, 0, INSTANCE_MUTEX_NAME);
        EXPECT_EQ(GetLastMutexError(), ERROR_ALREADY_EXISTS);
        CloseMutexHandle(probe);
        std::ifstream left(log, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(left)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content.find("earlier run"), std::string::npos);
    }
    // The desktop's close request: SDL turns it into its quit event, which the
    // window layer hands to the loop as the close message.
    kill(game.pid, SIGTERM);
    const int32_t exitCode = EndGame(game);
    ASSERT_TRUE(shown) << game.text;
    EXPECT_EQ(exitCode, 0) << game.text;
    // Under the dev preset: no sanitizer report, leaks included.
    EXPECT_EQ(game.text.find("Sanitizer"), std::string::npos) << game.text;
    EXPECT_NE(game.text.find("SDL_QUIT"), std::string::npos) << game.text;

    // A run that failed must not leave our stale log in the data tree.
    std::ifstream check(log, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
    check.close();
    if (content.find("earlier run") != std::string::npos)
        fs::remove(log);

    // The mutex went with the program.
    MUTEX_HANDLE after = CreateMutexA(nullptr, 0, INSTANCE_MUTEX_NAME);
    EXPECT_EQ(GetLastMutexError(), 0u);
    CloseMutexHandle(after);
}

TEST_F(MainTest, ASecondCopyIsRefusedWithItsReasonAndAFailureCode)
{
    MUTEX_HANDLE first = CreateMutexA(nullptr, 0, INSTANCE_MUTEX_NAME);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(GetLastMutexError(), 0u);

    // The running copy's memory log, in the folder both run in.
    const fs::path log = privateFolder / "memory.log";
    std::ofstream(log, std::ios::binary) << "the running copy's\r\n";

    Game game;
    ASSERT_EQ(StartGame(game, privateFolder, privateFolder), 1);
    const int32_t exitCode = EndGame(game);
    CloseMutexHandle(first);
    EXPECT_EQ(exitCode, 1) << game.text;
    EXPECT_TRUE(fs::exists(log)) << "the refused copy deleted the running copy's memory log";
    EXPECT_NE(game.text.find("A version of Quillon II is currently in use."), std::string::npos) << game.text;
    // Refused before any window exists.
    EXPECT_EQ(game.text.find("SDL_WINDOWEVENT"), std::string::npos) << game.text;
}

TEST_F(MainTest, ClosingTheWindowAtTheLaunchDialogEndsQuietlyWithExitCodeZero)
{
    fs::path folder = fs::path(BinaryDir()) / "gamedata";
    if (!fs::is_directory(folder))
        folder = privateFolder;
    PrivateFolder data{"main-launch", "XDG_DATA_HOME"};
    Game game;
    ASSERT_EQ(StartGame(game, folder, privateFolder, true), 1);
    // The launch dialog shows the window before anything else does.
    EXPECT_EQ(CloseOnceShown(game), 0) << game.text;
    EXPECT_EQ(game.text.find("error:"), std::string::npos) << game.text;
    EXPECT_EQ(game.text.find("Orvane"), std::string::npos) << game.text;
}

// A window that cannot be made ends the start with the video driver's reason.
TEST_F(MainTest, AWindowThatCannotBeMadeIsReportedWithItsReason)
{
    // A search path list makes the folder one that holds game data.
    std::ofstream(privateFolder / "PathList.ini") << "";
    Game game;
    ASSERT_EQ(StartGame(game, privateFolder, privateFolder, false, "nosuchvideodriver"), 1);
    const int32_t exitCode = EndGame(game);
    EXPECT_EQ(exitCode, 1) << game.text;
    EXPECT_NE(game.text.find("the window could not be created: no video: nosuchvideodriver not available"),
              std::string::npos)
        << game.text;
}

namespace
{
// A copy of the demo data pack the test may change; empty when the pack is
// not built.
fs::path CopyOfGameData(const fs::path& into)
{
    const fs::path pack = fs::path(BinaryDir()) / "gamedata";
    if (!fs::is_directory(pack))
        return {};
    const fs::path copy = into / "data-copy";
    CopyDataPack(pack, copy);
    return copy;
}
} // namespace

// An empty table is no table: the start-up goes on without its records.
TEST_F(MainTest, AnEmptyDataTableIsSkippedAndTheGameStarts)
{
    const fs::path data = CopyOfGameData(privateFolder);
    if (data.empty())
        GTEST_SKIP() << "the demo data pack is not built";
    fs::resize_file(data / "Doors.txt", 0);
    Game game;
    ASSERT_EQ(StartGame(game, data, privateFolder), 1);
    EXPECT_EQ(CloseOnceShown(game), 0) << game.text;
    EXPECT_NE(game.text.find("Doors.txt: empty"), std::string::npos) << game.text;
}

// A missing table is named with the folders searched before the table that
// needs it refuses, and the player is shown why the game did not start.
TEST_F(MainTest, AMissingDataTableIsNamedAndTheFailureIsShown)
{
    const fs::path data = CopyOfGameData(privateFolder);
    if (data.empty())
        GTEST_SKIP() << "the demo data pack is not built";
    fs::remove(data / "Weaps.txt");
    Game game;
    ASSERT_EQ(StartGame(game, data, privateFolder), 1);
    const int32_t exitCode = EndGame(game);
    EXPECT_EQ(exitCode, 1) << game.text;
    const size_t named = game.text.find("Weaps.txt: not found (searched " + data.string());
    ASSERT_NE(named, std::string::npos) << game.text;
    const size_t shown = game.text.find("MessageBoxA: Quillon II: Failed to load the data tables.");
    ASSERT_NE(shown, std::string::npos) << game.text;
    EXPECT_LT(named, shown);
}

// A damaged sound cache ends the program with its failure code, after the
// sound thread was stopped, not with an abort on the running thread.
TEST_F(MainTest, ADamagedSoundCacheEndsWithExitCodeOne)
{
    const fs::path data = CopyOfGameData(privateFolder);
    if (data.empty())
        GTEST_SKIP() << "the demo data pack is not built";
    // A cache whose only chunk is too short for its own header.
    const char damaged[] = {'S', 'C', 'H', 0, 11, 0, 0, 0, 'P', 'F', 'S', 'M', 3, 0, 0, 0, 'a', 'b', 'c'};
    std::ofstream(data / "data" / "Sound" / "FrontEnd.sch", std::ios::binary | std::ios::trunc)
        .write(damaged, sizeof damaged);
    Game game;
    // Option f: the campaign starts at the front end, which reads the cache.
    ASSERT_EQ(StartGame(game, data, privateFolder, false, "offscreen", "-f"), 1);
    const int32_t exitCode = EndGame(game);
    EXPECT_EQ(exitCode, 1) << game.text;
    EXPECT_NE(game.text.find("seems to be corrupt"), std::string::npos) << game.text;
    EXPECT_FALSE(fs::exists(data / "data" / "Sound" / "FrontEnd.sch")) << "it has been iradicated";
}

// A level that cannot start ends the program with code 1 and the reason:
// the level, what was missing and the folders tried.
TEST_F(MainTest, ALevelThatCannotStartEndsTheProgramWithItsReasonAndCodeOne)
{
    std::ofstream(privateFolder / "PathList.ini") << "";
    Game game;
    ASSERT_EQ(StartGame(game, privateFolder, privateFolder, false, "offscreen", "Nowhere.env"), 1);
    const int32_t exitCode = EndGame(game);
    EXPECT_EQ(exitCode, 1) << game.text;
    EXPECT_NE(game.text.find("levelInitialise: level Nowhere.env: "), std::string::npos) << game.text;
    EXPECT_NE(game.text.find("(looked in " + privateFolder.string()), std::string::npos) << game.text;
    EXPECT_EQ(game.text.find("Sanitizer"), std::string::npos) << game.text;
}

// Started from a folder that holds none of its data, the program names the
// catalog as it was given and the folders it searched, and writes no string
// cache there.
// Started in a folder with no game data, with or without the launch dialog,
// it says so once, naming the folder and the way to its data, and ends with
// code 1 before it makes a window or writes anything there.
TEST_F(MainTest, StartedOutsideItsDataItSaysSoOnceAndEndsWithCodeOne)
{
    for (const bool launchDialog : {false, true})
    {
        SCOPED_TRACE(launchDialog ? "with the launch dialog" : "unattended");
        PrivateFolder elsewhere{"main-elsewhere", "Q2_MAIN_ELSEWHERE"};
        const std::string folder = fs::canonical(elsewhere.Path()).string() + "/";
        Game game;
        ASSERT_EQ(StartGame(game, elsewhere.Path(), privateFolder, launchDialog, "offscreen", nullptr, true),
                  1);
        EXPECT_EQ(EndGame(game), 1) << game.text;
        const size_t said = game.text.find("error: Quillon II: no game data in " + folder + ": ");
        EXPECT_NE(said, std::string::npos) << game.text;
        EXPECT_EQ(game.text.find("error:", said + 1), std::string::npos) << game.text;
        EXPECT_EQ(game.text.find("warning:"), std::string::npos) << game.text;
        EXPECT_NE(game.text.find("scripts/run"), std::string::npos) << game.text;
        EXPECT_EQ(game.text.find("SDL_WINDOWEVENT"), std::string::npos) << game.text;
        EXPECT_FALSE(fs::exists(elsewhere.Path() / "Default.blf"));
    }
}
