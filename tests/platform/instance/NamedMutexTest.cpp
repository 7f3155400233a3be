#include "platform/instance/NamedMutex.h"
#include "support/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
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
