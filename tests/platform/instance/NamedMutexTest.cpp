#include "platform/instance/NamedMutex.h"

#include "Tessaro3/Base/Log.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The warnings logged while it lives.
struct WarningLog
{
    WarningLog()
    {
        previous = LogSetSink(
            [](LogSeverity severity, const char*, const char* text, void* context)
            {
                if (severity == LogSeverity::Warning)
                    static_cast<WarningLog*>(context)->lines.push_back(text);
            },
            this);
    }
    ~WarningLog() { LogSetSink(previous.sink, previous.context); }
    std::vector<std::string> lines;
    LogSinkBinding previous;
};

class NamedMutexTest : public ::testing::Test
{
protected:
    PrivateFolder runtime{"mutex", "XDG_RUNTIME_DIR"};
    const std::filesystem::path folder = runtime.Path();
};
} // namespace

TEST_F(NamedMutexTest, SecondHolderFindsItAlreadyExistingUntilTheFirstCloses)
{
    MUTEX_HANDLE first = CreateMutexA(nullptr, 0, "{QuillonII-Test}");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastMutexError(), 0u);
    EXPECT_TRUE(std::filesystem::exists(folder / "{QuillonII-Test}.lock"));

    MUTEX_HANDLE second = CreateMutexA(nullptr, 0, "{QuillonII-Test}");
    ASSERT_NE(second, nullptr); // a handle to the existing mutex, as Windows gives
    EXPECT_EQ(GetLastMutexError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(CloseMutexHandle(second), 1);

    EXPECT_EQ(CloseMutexHandle(first), 1);
    MUTEX_HANDLE third = CreateMutexA(nullptr, 0, "{QuillonII-Test}");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(GetLastMutexError(), 0u);
    EXPECT_EQ(CloseMutexHandle(third), 1);
    EXPECT_EQ(CloseMutexHandle(nullptr), 0);
}

TEST_F(NamedMutexTest, AnotherProcessHoldingItIsSeen)
{
    MUTEX_HANDLE mine = CreateMutexA(nullptr, 0, "{QuillonII-Other}");
    ASSERT_NE(mine, nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        MUTEX_HANDLE theirs = CreateMutexA(nullptr, 0, "{QuillonII-Other}");
        _exit(theirs && GetLastMutexError() == ERROR_ALREADY_EXISTS ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    CloseMutexHandle(mine);
}

// A holder killed while a child it made by fork without exec (a message
// box's helper) still runs: the lock goes with the holder, not with the child.
TEST_F(NamedMutexTest, AKilledHoldersForkedChildDoesNotKeepTheLock)
{
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0)
    {
        MUTEX_HANDLE mine = CreateMutexA(nullptr, 0, "{QuillonII-Fork}");
        if (!mine || GetLastMutexError() != 0)
            _exit(2);
        close(ready[0]);
        close(release[1]);
        if (fork() == 0)
        {
            // The helper says it runs (its copies of the lock are closed by
            // then), then waits, as a box does, until it is told to go.
            if (write(ready[1], "r", 1) != 1)
                _exit(3);
            close(ready[1]);
            char byte;
            _exit(read(release[0], &byte, 1) >= 0 ? 0 : 1);
        }
        close(ready[1]);
        for (;;)
            pause();
    }
    close(release[0]);
    close(ready[1]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!started)
    {
        close(release[1]);
        waitpid(holder, nullptr, 0);
        FAIL() << "the holder did not take the lock";
    }
    kill(holder, SIGKILL);
    int status = 0;
    waitpid(holder, &status, 0);
    MUTEX_HANDLE next = CreateMutexA(nullptr, 0, "{QuillonII-Fork}");
    EXPECT_EQ(GetLastMutexError(), 0u) << "the helper kept the lock of the killed holder";
    CloseMutexHandle(next);
    close(release[1]); // the helper ends
}

TEST_F(NamedMutexTest, UnusableNamesAndFoldersFailWithoutAHandle)
{
    EXPECT_EQ(CreateMutexA(nullptr, 0, "a/b"), nullptr);
    EXPECT_NE(GetLastMutexError(), 0u);
    EXPECT_EQ(CreateMutexA(nullptr, 0, ""), nullptr);
    // A runtime folder that does not exist falls back to the temp folder.
    setenv("XDG_RUNTIME_DIR", (folder / "missing").c_str(), 1);
    MUTEX_HANDLE handle = CreateMutexA(nullptr, 0, "{QuillonII-Fallback}");
    ASSERT_NE(handle, nullptr);
    CloseMutexHandle(handle);
}

// A runtime folder that takes no file (read-only; /proc is one even for the
// super-user) moves the lock to the user's own folder under the temp folder,
// with a warning: the check still works there, for every copy alike.
TEST_F(NamedMutexTest, AReadOnlyRuntimeFolderMovesTheLockToAPrivateTempFolder)
{
    PrivateFolder temp{"mutex-temp", "TMPDIR"};
    setenv("XDG_RUNTIME_DIR", "/proc", 1);
    WarningLog warnings;
    MUTEX_HANDLE first = CreateMutexA(nullptr, 0, "{QuillonII-ReadOnly}");
    EXPECT_EQ(GetLastMutexError(), 0u);
    MUTEX_HANDLE second = CreateMutexA(nullptr, 0, "{QuillonII-ReadOnly}");
    EXPECT_EQ(GetLastMutexError(), ERROR_ALREADY_EXISTS);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::filesystem::path privateFolder = temp.Path() / ("QuillonII-" + std::to_string(getuid()));
    EXPECT_TRUE(std::filesystem::exists(privateFolder / "{QuillonII-ReadOnly}.lock"));
    EXPECT_EQ(std::filesystem::status(privateFolder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    ASSERT_EQ(warnings.lines.size(), 2u);
    EXPECT_NE(warnings.lines[0].find("\"/proc\""), std::string::npos) << warnings.lines[0];
    CloseMutexHandle(second);
    CloseMutexHandle(first);

    // A fallback folder that others could reach is not used: the failure is
    // said, and no handle is given.
    std::filesystem::permissions(privateFolder, std::filesystem::perms::all);
    warnings.lines.clear();
    EXPECT_EQ(CreateMutexA(nullptr, 0, "{QuillonII-ReadOnly}"), nullptr);
    ASSERT_EQ(warnings.lines.size(), 2u);
    EXPECT_NE(warnings.lines[1].find("cannot be told"), std::string::npos) << warnings.lines[1];
}
