/*
 * Tests the file layer that lets Windows-style paths work on a case-sensitive file system. The
 * resolver tests build a small real folder tree, ask for it with other letter case and
 * backslashes, and compare the answers with what is on disk. They also cover names that appear or
 * vanish between two calls, writing, searching by pattern and file times. Name cleaning and
 * wildcard matching are checked separately, on plain strings. Most calls report success as 1 and
 * failure as 0 or a null pointer.
 */
#include "platform/fs/PlatformFs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class Resolver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test runs at the same time apart. A folder left behind under the
        // same id is removed first, so each test starts with the same tree.
        root = fs::temp_directory_path() / ("q2-resolver-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Data" / "FMV");
        fs::create_directories(root / "Data" / "Levels" / "Tarvel01");
        Write(root / "Data" / "FMV" / "Intro.bik", "movie");
        Write(root / "Data" / "Levels" / "Tarvel01" / "Tarvel01.env", "env");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& path, const std::string& text)
    {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk when the function returns.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Turns the full path, root included, into backslash form, so the resolver also has to walk
    // the folders above the test tree.
    std::string Windows(const std::string& relative) const
    {
        std::string name = root.string() + "\\" + relative;
        for (char& c : name)
            if (c == '/')
                c = '\\';
        return name;
    }

    fs::path root;
};

TEST_F(Resolver, MapsAnyCaseAndSeparatorOntoTheRealTree)
{
    const std::string real = (root / "Data" / "FMV" / "Intro.bik").string();
    // The last spelling adds a doubled separator and a folder named by a single dot; both must be
    // passed over.
    const char* spellings[] = {"Data\\FMV\\Intro.bik", "data\\fmv\\INTRO.BIK", "DATA/fmv\\intro.Bik",
                               "data\\\\FMV\\.\\intro.bik"};
    for (const char* spelling : spellings)
    {
        char out[FS_MAX_PATH];
        ASSERT_EQ(FsResolveExisting(Windows(spelling).c_str(), out, sizeof out), 1) << spelling;
        // Normalised before the comparison, so a leftover dot or double slash in the answer would
        // not fail the test; the letter case must still be right.
        EXPECT_EQ(fs::path(out).lexically_normal(), fs::path(real)) << spelling;
    }
    // A drive letter is dropped: the rest is taken as an absolute path.
    char out[FS_MAX_PATH];
    std::string withDrive = "C:" + Windows("DATA\\LEVELS\\tarvel01\\TARVEL01.ENV");
    ASSERT_EQ(FsResolveExisting(withDrive.c_str(), out, sizeof out), 1);
    EXPECT_EQ(fs::path(out), root / "Data" / "Levels" / "Tarvel01" / "Tarvel01.env");

    FILE* file = FsOpen(Windows("data\\FMV\\intro.BIK").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The buffer is zeroed and longer than the five bytes read, so it can be compared as a string
    // afterwards.
    char text[8] = {};
    EXPECT_EQ(fread(text, 1, sizeof text, file), 5u);
    fclose(file);
    EXPECT_STREQ(text, "movie");

    EXPECT_EQ(FsExists(Windows("data\\fmv\\Outro.bik").c_str()), 0);
    EXPECT_EQ(FsIsDirectory(Windows("data\\levels").c_str()), 1);
    // A folder is not opened as a file, as on Windows.
    EXPECT_EQ(FsOpen(Windows("data\\levels").c_str(), "rb"), nullptr);
}

TEST_F(Resolver, ExactSpellingWinsAndTheChoiceDoesNotDependOnListingOrder)
{
    // Two files that differ just in case, which needs a case-sensitive file system to hold both.
    Write(root / "Data" / "intro.txt", "lower");
    Write(root / "Data" / "INTRO.TXT", "upper");
    char out[FS_MAX_PATH];
    ASSERT_EQ(FsResolveExisting(Windows("data\\INTRO.TXT").c_str(), out, sizeof out), 1);
    EXPECT_EQ(fs::path(out).filename(), "INTRO.TXT");
    // This spelling fits neither file exactly. Capital letters sort before small ones, so
    // INTRO.TXT is chosen whatever order the folder lists its files in.
    ASSERT_EQ(FsResolveExisting(Windows("data\\Intro.Txt").c_str(), out, sizeof out), 1);
    EXPECT_EQ(fs::path(out).filename(), "INTRO.TXT"); // first in name order
}

TEST_F(Resolver, SeesFilesMadeAfterTheFolderWasListed)
{
    char out[FS_MAX_PATH];
    // This call makes the resolver list the folder, and the next one looks for a name that is not
    // there yet. Neither the listing nor the miss may be trusted once the folder has changed.
    ASSERT_EQ(FsResolveExisting(Windows("data\\fmv\\intro.bik").c_str(), out, sizeof out), 1);
    EXPECT_EQ(FsResolveExisting(Windows("data\\fmv\\credits.bik").c_str(), out, sizeof out), 0);
    // Made behind the resolver's back, right after the listing was cached.
    Write(root / "Data" / "FMV" / "Credits.bik", "c");
    ASSERT_EQ(FsResolveExisting(Windows("data\\fmv\\credits.bik").c_str(), out, sizeof out), 1);
    EXPECT_EQ(fs::path(out).filename(), "Credits.bik");
    // The reverse case: a name found a moment ago must not be reported after its file is gone.
    fs::remove(root / "Data" / "FMV" / "Credits.bik");
    EXPECT_EQ(FsResolveExisting(Windows("data\\fmv\\credits.bik").c_str(), out, sizeof out), 0);
}

TEST_F(Resolver, WritingKeepsExistingFoldersAndMakesTheRestAsWritten)
{
    // Existing folders are matched in any case, so no second folder DATA appears, while the new
    // file keeps the spelling it was asked with.
    FILE* file = FsOpen(Windows("DATA\\fmv\\New.bik").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_TRUE(fs::exists(root / "Data" / "FMV" / "New.bik"));

    EXPECT_EQ(FsCreateDirectory(Windows("data\\Saves").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(root / "Data" / "Saves"));
    // The folder exists under another case, so it counts as already there and the result is 0.
    EXPECT_EQ(FsCreateDirectory(Windows("DATA\\SAVES").c_str()), 0); // already there
    // A missing folder on the way is not made by an open.
    EXPECT_EQ(FsOpen(Windows("data\\nothere\\x.txt").c_str(), "wb"), nullptr);
}

TEST_F(Resolver, ResultsThatDoNotFitFailInsteadOfBeingCut)
{
    char small[8];
    // The real path is longer than 8 bytes. Failing is better than a shortened path, which could
    // name a different file.
    EXPECT_EQ(FsResolveExisting(Windows("data\\fmv\\intro.bik").c_str(), small, sizeof small), 0);
    std::string huge(FS_MAX_PATH + 10, 'a');
    char out[FS_MAX_PATH];
    EXPECT_EQ(FsResolveExisting(huge.c_str(), out, sizeof out), 0);
    EXPECT_EQ(FsResolveForWrite(huge.c_str(), out, sizeof out), 0);
    EXPECT_EQ(FsResolveExisting("", out, sizeof out), 0);
}

// Names such as a player's are reduced to one plain file name, or refused when none is left.
TEST(SafeNames, NamesFromOutsideNeverLeaveTheirFolder)
{
    struct Case
    {
        const char* given;
        const char* safe; // null: refused
    };
    // What follows the last slash, backslash or colon is kept, which is why the leading "a:"
    // disappears. Then leading dots, trailing dots and trailing spaces go, and characters that
    // Windows forbids, as well as control characters, become underscores. A name that ends up
    // empty, like "..", is refused.
    const Case cases[] = {
        {"Sergeant Hale", "Sergeant Hale"},
        {"..\\..\\etc\\passwd", "passwd"},
        {"../../.bashrc", "bashrc"},
        {"C:\\Windows\\system.ini", "system.ini"},
        {"/etc/shadow", "shadow"},
        {"..", nullptr},
        {"dir/..", nullptr},
        {"a:b*c?d\"e<f>g|h", "b_c_d_e_f_g_h"},
        {"tab\there", "tab_here"},
        {"trailing. . ", "trailing"},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        char out[256];
        int ok = FsMakeSafeFileName(c.given, out, sizeof out);
        if (!c.safe)
        {
            EXPECT_EQ(ok, 0) << c.given;
            continue;
        }
        ASSERT_EQ(ok, 1) << c.given;
        EXPECT_STREQ(out, c.safe) << c.given;
    }

    char joined[64];
    // The name is cleaned before it is joined, so the steps upward vanish and the file stays
    // directly under the given folder.
    ASSERT_EQ(FsJoinUnder("/home/u/QuillonII", "..\\..\\x.sav", joined, sizeof joined), 1);
    EXPECT_STREQ(joined, "/home/u/QuillonII/x.sav");
    char tiny[10];
    EXPECT_EQ(FsJoinUnder("/home/u/QuillonII", "x.sav", tiny, sizeof tiny), 0);
}

TEST(Wildcards, MatchAsFileFindingDoes)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        int match;
    };
    // The pattern must cover the whole name, in any case. A star may stand for no characters but a
    // question mark needs one, so "T?rvel" does not fit "Trvel". As in Windows searches, "*.*"
    // also fits a name without a dot, and "name.*" fits "name".
    const Case cases[] = {
        {"*.*", "README", 1},
        {"*.*", "a.b.c", 1},
        {"*.bmp", "LOAD.BMP", 1},
        {"*.bmp", "load.bmpx", 0},
        {"T?rvel*.dat", "Tarvel01.dat", 1},
        {"T?rvel*.dat", "Trvel01.dat", 0},
        {"name.*", "name", 1},
        {"name.*", "names", 0},
        {"*", "", 1},
        {"a*b*c", "aXXbYYc", 1},
        {"a*b*c", "aXXbYY", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FsMatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(Resolver, FindsFilesAndFoldersByPatternInAnyCase)
{
    Write(root / "Data" / "FMV" / "Outro.BIK", "o");
    Write(root / "Data" / "FMV" / "notes.txt", "n");
    std::vector<std::string> names;
    FsFindData found;
    FsFind* find = FsFindFirst(Windows("data\\fmv\\*.bik").c_str(), &found);
    ASSERT_NE(find, nullptr);
    // The first match is already in found when the search opens, so it is used before the next one
    // is fetched.
    do
    {
        names.push_back(found.name);
        EXPECT_EQ(found.attributes, FS_ATTRIBUTE_ARCHIVE);
    } while (FsFindNext(find, &found));
    FsFindClose(find);
    // Sorted because the order of the matches is not part of what is tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Intro.bik", "Outro.BIK"}));

    find = FsFindFirst(Windows("DATA\\*.*").c_str(), &found);
    ASSERT_NE(find, nullptr);
    int folders = 0;
    do
        folders += found.attributes == FS_ATTRIBUTE_DIRECTORY;
    while (FsFindNext(find, &found));
    FsFindClose(find);
    // FMV and Levels; entries for the folder itself or its parent would raise the count.
    EXPECT_EQ(folders, 2);
    EXPECT_EQ(FsFindFirst(Windows("data\\*.none").c_str(), &found), nullptr);
    EXPECT_EQ(FsFindFirst(Windows("nothere\\*.*").c_str(), &found), nullptr);
}

TEST_F(Resolver, FileTimesOrderFiles)
{
    const fs::path older = root / "Data" / "FMV" / "Intro.bik";
    const fs::path newer = root / "Data" / "Levels" / "Tarvel01" / "Tarvel01.env";
    // The gap is set by hand, since two files written one after the other may get the same time
    // stamp.
    fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::hours(1));
    int64_t a = 0, b = 0;
    ASSERT_EQ(FsGetLastWriteTime(Windows("data\\fmv\\intro.bik").c_str(), &a), 1);
    ASSERT_EQ(FsGetLastWriteTime(Windows("data\\levels\\tarvel01\\tarvel01.env").c_str(), &b), 1);
    EXPECT_LT(a, b);
    FsLocalTime local{};
    ASSERT_EQ(FsGetLastWriteLocalTime(Windows("data\\fmv\\intro.bik").c_str(), &local), 1);
    // Loose limits, because the exact local time depends on the clock and time zone of the
    // machine.
    EXPECT_GE(local.year, 2000);
    EXPECT_GE(local.month, 1);
    EXPECT_LE(local.month, 12);
    EXPECT_EQ(FsGetLastWriteTime(Windows("data\\nothere").c_str(), &a), 0);
}
} // namespace
