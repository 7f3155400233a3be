/*
 * Runs path lists, file lookup, loading, typed reads, path splitting and folder walks against
 * small real files. The fixture gives each process its own folder; LoadList writes a path list
 * there and makes it active, and ReadAll loads a file through the same lookup that ResolveFilePath
 * exposes. The active list, the folder that last succeeded, the search switch, the cache mode and
 * the single open data file are shared by the whole process. SetUp and TearDown therefore put them
 * into a known state, and the order of lookups inside a test matters.
 */
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/fs/PlatformFs.h"
#include "support/LogCapture.h"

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
// Works in a folder below the current one, so that the '#' and '@' entries,
// which are relative to the current and working folders, can be tried.
class SearchPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart. The removal clears what
        // an interrupted run with the same id may have left.
        local = "q2-searchpaths-" + std::to_string(getpid());
        fs::remove_all(local);
        fs::create_directories(local + "/A");
        fs::create_directories(local + "/B");
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(1);
        SetWorkDirectory();
    }
    void TearDown() override
    {
        // An expectation that fails midway can leave the file open, and since one open file blocks
        // the next, the following tests would fail too.
        if (GetFileCache()->IsOpen())
            FileClose(GetFileCache());
        FreePathList();
        SetUseSearchPaths(1);
        fs::remove_all(local);
    }
    void Write(const std::string& relative, const std::string& text)
    {
        // Makes the subfolders first, because the stream does not create them.
        fs::create_directories(fs::path(local + "/" + relative).parent_path());
        std::ofstream(local + "/" + relative, std::ios::binary) << text;
    }
    std::string ReadAll(const char* name)
    {
        char* data = nullptr;
        int32_t length = 0;
        if (!loadFile(name, &data, &length, nullptr, MEMCAT_DEFAULT))
            return "<none>";
        std::string text(data, size_t(length));
        // The caller owns the loaded array. The text has been copied out by now.
        TrackedDeleteArray("SearchPathsTest", data);
        return text;
    }
    void LoadList(const std::string& text)
    {
        Write("PathList.ini", text);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(LoadPathList((local + "/PathList.ini").c_str()), 1);
    }

    std::string local;
};

TEST_F(SearchPaths, PathListKeepsQuotedFoldersAndEndsAtEndInAnyCase)
{
    LoadList("\"folder with space\"\nend\nnot-read\n");
    PathList list = GetActivePathList();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "folder with space");
    EXPECT_EQ(list[1], nullptr);

    // Without END the list ends with the file.
    LoadList("one \"two\"\n three");
    // Fetched again because each load replaces the list, and the earlier pointer must not be used
    // after that.
    list = GetActivePathList();
    EXPECT_STREQ(list[0], "one");
    EXPECT_STREQ(list[1], "two");
    EXPECT_STREQ(list[2], "three");
    EXPECT_EQ(list[3], nullptr);
}

TEST_F(SearchPaths, APathListOfThreeHundredKeepsTheFirst256AndSaysSoOnce)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "folder" + std::to_string(i) + "\n";
    ::testing::internal::CaptureStderr();
    LoadList(text + "END\n");
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("exceeds 256"), std::string::npos);
    // The first and the last match are at the same place, so the message occurs exactly once.
    EXPECT_EQ(report.find("exceeds 256"), report.rfind("exceeds 256"));
    PathList list = GetActivePathList();
    // Indices 0 to 255 are the 256 folders kept, so this is the last of them.
    EXPECT_STREQ(list[255], "folder255");
}

TEST_F(SearchPaths, AMissingPathListLeavesNoActiveList)
{
    LoadList("A\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPathList((local + "/nothere.ini").c_str()), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Failed to load path list file"),
              std::string::npos);
    // The old list is gone: nothing may point at it any more.
    EXPECT_EQ(GetActivePathList(), nullptr);
}

TEST_F(SearchPaths, FoldersAreTriedInOrderAndTheLastGoodOneFirst)
{
    const std::string a = fs::absolute(local + "/A").string();
    const std::string b = fs::absolute(local + "/B").string();
    Write("A/shared.txt", "from A");
    Write("B/shared.txt", "from B");
    Write("B/only.txt", "only B");
    LoadList("\"" + a + "\"\n\"" + b + "\"\nEND\n");

    EXPECT_EQ(ReadAll("shared.txt"), "from A");
    const char* resolved = ResolveFilePath("ONLY.TXT", 0);
    ASSERT_NE(resolved, nullptr);
    // The request matched only.txt whatever its case, but the result keeps the spelling of the
    // request and is joined to the folder with a backslash.
    EXPECT_EQ(std::string(resolved), b + "\\ONLY.TXT");
    // B found the last file, so B is asked first now.
    EXPECT_EQ(ReadAll("shared.txt"), "from B");
    // A request with folders looks for its file name alone in each folder.
    EXPECT_EQ(ReadAll("some\\other\\folder\\Only.txt"), "only B");
    // The name as given comes before the list...
    Write("given.txt", "given");
    // A second file of the same name, with other text, shows which of the two places answered.
    Write("A/given.txt", "in A");
    EXPECT_EQ(ReadAll((local + "/given.txt").c_str()), "given");
    // ...unless the caller skips it, or asks for it alone.
    resolved = ResolveFilePath((local + "/given.txt").c_str(), LOOKUP_SKIP_NAME_AS_GIVEN);
    ASSERT_NE(resolved, nullptr);
    // B has no given.txt, so A answers even though B may be asked before it.
    EXPECT_EQ(std::string(resolved), a + "\\given.txt");
    EXPECT_EQ(ResolveFilePath("only.txt", LOOKUP_NAME_AS_GIVEN_ONLY), nullptr);
    SetUseSearchPaths(0);
    // With the switch off, a flag of 0 tries no folder of the list.
    EXPECT_EQ(ResolveFilePath("only.txt", 0), nullptr);
    SetUseSearchPaths(1);
    EXPECT_EQ(ResolveFilePath("nothere.txt", 0), nullptr);
}

TEST_F(SearchPaths, HashAndAtEntriesAreRelativeToTheCurrentAndWorkingFolders)
{
    Write("B/Sub/deep.txt", "deep");
    Write("B/atfile.txt", "at");
    LoadList("#\n\"@\\" + local + "\\B\"\nEND\n");
    // '#': the whole request, drive dropped, relative to the current folder.
    const std::string request = "C:" + local + "\\b\\sub\\DEEP.txt";
    // The name as given is skipped so that a hit must come from the '#' entry. The request names
    // B/Sub/deep.txt with a drive and in another case, and the result is that request without its
    // first two characters, "C:".
    const char* resolved = ResolveFilePath(request.c_str(), LOOKUP_SKIP_NAME_AS_GIVEN);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(std::string(resolved), request.substr(2));
    EXPECT_EQ(ReadAll(request.c_str()), "deep");
    // '@\folder': working directory + folder + '\' + file name.
    resolved = ResolveFilePath("x\\AtFile.txt", 0);
    ASSERT_NE(resolved, nullptr);
    // The working directory already ends with its separator, so the folder follows directly. The
    // "x\" of the request is dropped.
    EXPECT_EQ(std::string(resolved), std::string(GetWorkDirectory()) + local + "\\B\\AtFile.txt");
    // '@folder' without the backslash means the same.
    LoadList("\"@" + local + "\\B\"\n");
    EXPECT_EQ(ReadAll("atfile.txt"), "at");
}

TEST_F(SearchPaths, AMissingFileIsReportedWithEveryFolderTriedInOrder)
{
    const std::string here = fs::current_path().string() + "/";
    const std::string a = fs::absolute(local + "/A").string();
    LoadList("\"" + a + "\"\n\"@\\" + local + "\\B\"\n#\nEND\n");
    char places[1024];
    // The report describes a failed search, so the file must first be shown to be missing.
    ASSERT_EQ(ResolveFilePath("Sub\\Missing.img", 0), nullptr);
    DescribeLookupPlaces("Sub\\Missing.img", 0, places, sizeof(places));
    // The current folder with Sub comes twice: first for the name as given, last for '#', which
    // keeps the folders of the request. The plain and '@' entries look for the file name alone, so
    // Sub is absent there. Backslashes are shown as slashes.
    EXPECT_EQ(std::string(places),
              here + "Sub/, " + a + "/, " + GetWorkDirectory() + local + "/B/, " + here + "Sub/");
    DescribeLookupPlaces("Sub\\Missing.img", LOOKUP_SKIP_NAME_AS_GIVEN, places, sizeof(places));
    // Without the name as given, the first place drops out and the others keep their order.
    EXPECT_EQ(std::string(places), a + "/, " + GetWorkDirectory() + local + "/B/, " + here + "Sub/");
    DescribeLookupPlaces("/abs/Missing.img", LOOKUP_NAME_AS_GIVEN_ONLY, places, sizeof(places));
    EXPECT_EQ(std::string(places), "/abs/");
    // A report too long for its buffer ends with "...".
    char shortPlaces[12];
    DescribeLookupPlaces("Missing.img", 0, shortPlaces, sizeof(shortPlaces));
    // Twelve bytes hold 8 characters of text, the three dots and the closing zero.
    EXPECT_EQ(std::string(shortPlaces), here.substr(0, 8) + "...");
    // In catalog mode the place is the open catalog.
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    DescribeLookupPlaces("Missing.img", 0, places, sizeof(places));
    EXPECT_EQ(std::string(places), "no catalog is open");
    // Opening fails, yet the name is remembered so that the next report can say which catalog is
    // missing.
    ASSERT_EQ(OpenCatalog(1, "Missing.dat", 0, 0), 0);
    DescribeLookupPlaces("Missing.img", 0, places, sizeof(places));
    EXPECT_EQ(std::string(places), "the catalog " + here + "Missing.dat (which is missing)");
    CloseCatalog();
    // Catalog mode would stay on for later tests, which expect loose files.
    InitialiseFileCachesMode(0);
}

TEST_F(SearchPaths, CandidatesTooLongForTheBufferAreSkipped)
{
    const std::string b = fs::absolute(local + "/B").string();
    Write("B/found.txt", "found");
    // The first two entries are too long and the third is good: finding the file shows that a long
    // entry is passed over and does not end the search.
    LoadList("\"" + std::string(600, 'x') + "\"\n\"@" + std::string(520, 'y') + "\"\n\"" + b + "\"\n");
    EXPECT_EQ(ReadAll("found.txt"), "found");
    std::string longName(700, 'n');
    EXPECT_EQ(ResolveFilePath(longName.c_str(), 0), nullptr);
    EXPECT_EQ(ResolveFilePath(longName.c_str(), LOOKUP_NAME_AS_GIVEN_ONLY), nullptr);
}

TEST_F(SearchPaths, LoadFileGivesTheBytesWithAZeroAfterThemAndNeverLeavesAFileOpen)
{
    Write("ten.bin", "0123456789");
    Write("empty.bin", "");
    char* data = nullptr;
    int32_t length = -1;
    ASSERT_EQ(loadFile((local + "/ten.bin").c_str(), &data, &length, nullptr, MEMCAT_DEFAULT), 1);
    EXPECT_EQ(length, 10);
    // The zero lies one past the reported length, so text can be read as a C string while length
    // counts just the bytes of the file.
    EXPECT_EQ(data[10], 0);
    TrackedDeleteArray("SearchPathsTest", data);

    LogCapture log;
    EXPECT_EQ(loadFile((local + "/empty.bin").c_str(), &data, &length, nullptr, MEMCAT_DEFAULT), 0);
    EXPECT_EQ(loadFile((local + "/nothere.bin").c_str(), &data, &length, nullptr, MEMCAT_DEFAULT), 0);
    std::string printed = log.Take();
    EXPECT_NE(printed.find("warning: loadFile: Empty file ["), std::string::npos);
    // A missing file is reported with the folders searched.
    EXPECT_NE(printed.find("warning: loadFile: Couldn't open " + local + "/nothere.bin (searched " +
                           fs::current_path().string() + "/" + local + "/)\n"),
              std::string::npos)
        << printed;
    // The empty file exists and was refused after the lookup found it, so that path too must leave
    // the cache closed.
    EXPECT_FALSE(GetFileCache()->IsOpen());
}

TEST_F(SearchPaths, OneDataFileAtATime)
{
    Write("one.bin", "1");
    Write("two.bin", "2");
    CFileCache2* file = FileOpen((local + "/one.bin").c_str(), 0);
    ASSERT_NE(file, nullptr);
    // Both names would use the same cache object, so a second open is refused until the first file
    // is closed.
    EXPECT_EQ(FileOpen((local + "/two.bin").c_str(), 0), nullptr);
    // 0 does not prove that a file is missing: two.bin is there, but the answer is 0 while another
    // file is open.
    EXPECT_EQ(FileExists((local + "/two.bin").c_str()), 0);
    FileClose(file);
    EXPECT_EQ(FileExists((local + "/two.bin").c_str()), 1);
    // An empty file measures 0 and reads nothing, and closing it still frees the object.
    Write("empty.bin", "");
    file = FileOpen((local + "/empty.bin").c_str(), 0);
    // Unlike loadFile, FileOpen accepts an empty file, which then occupies the object like any
    // other and must be closed.
    ASSERT_NE(file, nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(file->GetSize(), 0);
    EXPECT_EQ(FileRead(&byte, 1, 1, file), 0u);
    EXPECT_EQ(FileOpen((local + "/one.bin").c_str(), 0), nullptr);
    FileClose(file);
    EXPECT_NE(file = FileOpen((local + "/one.bin").c_str(), 0), nullptr);
    FileClose(file);
}

TEST_F(SearchPaths, TypedReadsStopAtTheEndOfTheFile)
{
    // The length is given because the text contains zeros, at which a plain literal would end. Ten
    // bytes are two whole integers and half of a third.
    Write("words.bin", std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00", 10));
    CFileCache2* file = FileOpen((local + "/words.bin").c_str(), 0);
    ASSERT_NE(file, nullptr);
    int32_t value = -1;
    EXPECT_EQ(FileReadInt32(&value, file), 1u);
    EXPECT_EQ(value, 1);
    // Ten bytes wanted as 4-byte elements, six left: six delivered, one whole element.
    uint8_t buffer[12];
    // The marker shows which bytes the short read left alone.
    memset(buffer, 0xAA, sizeof buffer);
    // After the first integer the file holds 02 00 00 00 03 00. All six bytes arrive, but the
    // result counts whole elements: 6 / 4 = 1.
    EXPECT_EQ(FileRead(buffer, 4, 3, file), 1u);
    EXPECT_EQ(buffer[4], 3);
    EXPECT_EQ(buffer[5], 0);
    EXPECT_EQ(buffer[6], 0xAA);
    value = -1;
    EXPECT_EQ(FileReadInt32(&value, file), 0u);
    // A read at the end of the file stores 0 and does not keep the old value, so callers must look
    // at the count to tell a stored 0 from a failure.
    EXPECT_EQ(value, 0);
    FileClose(file);
}

TEST(TypedReads, SwapRuleReversesTwoAndFourByteElementsOnly)
{
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapReadElements(data, 4, 2, true);
    EXPECT_EQ(0, memcmp(data, "\x04\x03\x02\x01\x08\x07\x06\x05", 8));
    // One element of two bytes: just the leading 04 03 turns into 03 04, and the rest stays as the
    // first swap left it.
    SwapReadElements(data, 2, 1, true);
    EXPECT_EQ(0, memcmp(data, "\x03\x04\x02\x01", 4));
    const uint8_t before[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    memcpy(data, before, 8);
    // Four calls that must change nothing: single-byte elements, a count of zero, swapping turned
    // off, and no data at all.
    SwapReadElements(data, 1, 8, true);
    SwapReadElements(data, 4, 0, true);
    SwapReadElements(data, 4, 2, false);
    SwapReadElements(nullptr, 4, 2, true);
    EXPECT_EQ(0, memcmp(data, before, 8));
}

TEST(PathParts, SplitAsTheRuntimeSplitterDoes)
{
    // Two dots in the name: the extension starts at the last one, so ".dll" stays in the title.
    const char* path = "C:\\Data\\Levels\\Tarvel01.dll.env";
    EXPECT_STREQ(GetPathWithoutDrive(path), "\\Data\\Levels\\Tarvel01.dll.env");
    EXPECT_STREQ(GetFolderPart(path), "C:\\Data\\Levels\\");
    EXPECT_STREQ(GetPathTitle(path), "Tarvel01.dll");
    EXPECT_STREQ(GetFileExtension(path), ".env");
    EXPECT_STREQ(GetFileNamePart(path), "Tarvel01.dll.env");
    // A dot in a folder name does not start an extension.
    EXPECT_STREQ(GetFileExtension("data/x.y/noext"), "");
    EXPECT_STREQ(GetPathTitle("data/x.y/noext"), "noext");

    char name[32] = "objects\\crate.pi2";
    ASSERT_EQ(ReplaceExtension(name, ".evo", sizeof name), 1);
    EXPECT_STREQ(name, "objects\\crate.evo");
    char tight[12] = "crate.pi2";
    // "crate.longer" has 12 characters and needs 13 bytes with its zero. The call fails and leaves
    // the old name whole.
    EXPECT_EQ(ReplaceExtension(tight, ".longer", sizeof tight), 0);
    EXPECT_STREQ(tight, "crate.pi2");
}

TEST_F(SearchPaths, FolderWalkFindsFilesBelowAndStopsWhenAsked)
{
    Write("A/one.dat", "1");
    Write("A/skip.txt", "x");
    Write("A/deeper/two.DAT", "2");
    // Matches the pattern by its ending but begins with a dot, and the walk passes it over.
    Write("A/deeper/.hidden.dat", "h");
    std::vector<std::string> seen;
    // A result of 0 tells the walk to go on; stop below returns 1, which ends it and becomes the
    // result of the walk.
    auto collect = [](const char* path, void* user) -> int
    {
        static_cast<std::vector<std::string>*>(user)->push_back(path);
        return 0;
    };
    EXPECT_EQ(ForEachFileInFolder(1, local.c_str(), "A", "*.dat", collect, &seen), 0);
    // The order in which a folder lists its files is not fixed, so the paths are sorted before
    // they are compared.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], local + "\\A\\deeper\\two.DAT");
    EXPECT_EQ(seen[1], local + "\\A\\one.dat");

    auto stop = [](const char*, void*) -> int { return 1; };
    EXPECT_EQ(ForEachFileInFolder(1, local.c_str(), "", "*.dat", stop, nullptr), 1);
    seen.clear();
    // With 0 the walk stays in the starting folder, which holds no .dat file itself; the call with
    // 1 went down into A.
    EXPECT_EQ(ForEachFileInFolder(0, local.c_str(), "", "*.dat", collect, &seen), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(SearchPaths, FoldersAreMadeAlongAPathAndFileTimesCompare)
{
    const std::string path = local + "\\Made\\Along\\The\\Way";
    EXPECT_EQ(CreateDirectoryPath(path.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(local + "/Made/Along/The/Way"));
    // The check ignores case, takes backslashes and counts a folder as existing.
    EXPECT_EQ(FileExistsOnDisk((local + "\\made\\ALONG").c_str()), 1);

    Write("old.txt", "o");
    Write("new.txt", "n");
    // Two files written in a row can carry the same time, so one is moved back five minutes.
    fs::last_write_time(local + "/old.txt",
                        fs::last_write_time(local + "/new.txt") - std::chrono::minutes(5));
    EXPECT_EQ(IsFileNewer((local + "/new.txt").c_str(), (local + "/old.txt").c_str()), 1);
    EXPECT_EQ(IsFileNewer((local + "/old.txt").c_str(), (local + "/new.txt").c_str()), 0);
    // A missing file does not count as older, so the answer is 0.
    EXPECT_EQ(IsFileNewer((local + "/new.txt").c_str(), (local + "/gone.txt").c_str()), 0);
    FsLocalTime time{};
    EXPECT_EQ(GetPathFileTime((local + "/new.txt").c_str(), &time), 1);
}
} // namespace
