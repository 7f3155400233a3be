/*
 * Exercises catalogs, single files that hold many others behind a header of 32768 bytes, through
 * packing, opening, reading by name and recording. A test writes loose files to a temporary
 * folder, then packs them with the external tool or records them in build mode, and reads them
 * back through the shared file cache. The filing mode, the current catalog and that cache are
 * global state, so the mode is set before a catalog is opened, and an open is paired with a close
 * even where it failed. Seek counts show whether reading went straight forward, and captured logs
 * show what was reported.
 */
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/FileCachesStartup.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "app/CommandLine.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{
// The same length and seed give the same bytes on every run, so a failure can be repeated.
// Different seeds keep files distinct, so that data taken from a wrong offset shows up.
std::string Bytes(size_t n, uint32_t seed)
{
    std::string text(n, '\0');
    std::mt19937 random(seed);
    for (char& c : text)
        c = char(random());
    return text;
}

class Catalogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folders.
        folder = (fs::temp_directory_path() / ("q2-catalog-" + std::to_string(getpid()))).string();
        fs::remove_all(folder);
        fs::create_directories(folder + "/Loose/Sub");
        InitialiseFileCachesMode(0);
        SetWorkDirectory();
    }
    // Runs even when an assertion ended the test early, so it closes whatever is still open: the
    // file before the catalog it may be read from, and both before the mode is reset and the
    // folder removed.
    void TearDown() override
    {
        if (GetFileCache()->IsOpen())
            FileClose(GetFileCache());
        if (IsCatalogOpen())
            CloseCatalog();
        InitialiseFileCachesMode(0);
        fs::remove_all(folder);
    }

    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // on return. It creates no folders; they must exist already.
    void Write(const std::string& relative, const std::string& bytes)
    {
        std::ofstream(folder + "/" + relative, std::ios::binary) << bytes;
    }
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::string ReadDisk(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Runs our packer over files of the loose folder.
    void Pack(const std::string& output, const std::vector<std::string>& files, bool compress)
    {
        // The single quotes keep the shell from taking the backslash in a name such as
        // Sub\BRAVO.bin. The files land in the catalog in the order listed.
        std::string command = BinaryDir() + "/tools/catpack " + (compress ? "-z " : "") + "-C '" + folder +
                              "/Loose' '" + output + "'";
        for (const std::string& file : files)
            command += " '" + file + "'";
        // A failed assertion leaves just this helper; the calling test carries on.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // A chunk of 0 reads the file in one call, any other value in pieces of that size, the last
    // one shorter. The marker strings tell a file that did not open from one that ended early.
    std::string ReadData(const char* name, uint32_t chunk = 0)
    {
        CFileCache2* file = FileOpen(name, 0);
        if (!file)
            return "<none>";
        std::string text(size_t(file->GetSize()), '\0');
        uint32_t done = 0;
        while (done < text.size())
        {
            uint32_t n =
                chunk ? std::min<uint32_t>(chunk, uint32_t(text.size()) - done) : uint32_t(text.size());
            if (FileRead(&text[done], 1, n, file) != n)
                break;
            done += n;
        }
        FileClose(file);
        return done == text.size() ? text : "<short>";
    }

    std::string folder;
};

TEST_F(Catalogs, PackedCatalogsReadBackPlainAndCompressed)
{
    // The sizes matter for the block reads: one file much smaller than 32768 bytes, and two that
    // span more than one block.
    const std::string alpha = Bytes(100, 1), bravo = Bytes(40000, 2), charlie = Bytes(70000, 3);
    Write("Loose/Alpha.txt", alpha);
    Write("Loose/Sub/BRAVO.bin", bravo);
    Write("Loose/charlie.dat", charlie);
    for (bool compress : {false, true})
    {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        const std::string path = folder + "/test.dat";
        Pack(path, {"Alpha.txt", "Sub\\BRAVO.bin", "charlie.dat"}, compress);
        InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
        ASSERT_EQ(OpenCatalog(1, path.c_str(), 0, 0), 1);
        CCatalog* catalog = GetCurrentCatalog();
        // Data starts right after the header and the files follow without padding: 32768, then
        // 32868, then 72868.
        EXPECT_EQ(catalog->GetEntry(0).offset, 32768u);
        EXPECT_EQ(catalog->GetEntry(1).offset, 32768u + 100);
        EXPECT_EQ(catalog->GetEntry(2).offset, 32768u + 100 + 40000);
        EXPECT_EQ(catalog->GetEntry(2).size, 70000u);
        // The catalog stores no names, just a hash of the bare name that ignores case, so lookups
        // have to hash in the same way.
        EXPECT_EQ(catalog->GetEntry(0).key, HashStringNoCase("alpha.txt"));

        // Names with folders and in any case find the entry of the bare name.
        EXPECT_EQ(CatalogFindFile("d:\\levels\\foo/ALPHA.TXT"), 1);
        EXPECT_EQ(CatalogFindFile("Sub\\bravo.bin"), 1);
        EXPECT_EQ(CatalogFindFile("delta.bin"), 0);
        EXPECT_EQ(FileExists("charlie.DAT"), 1);

        // Cleared after opening, so that the count covers the reads alone.
        GetFileCache()->ClearSeekCount();
        EXPECT_EQ(ReadData("alpha.txt"), alpha);
        EXPECT_EQ(ReadData("data\\bravo.bin", 7), bravo);
        EXPECT_EQ(ReadData("charlie.dat", 4096), charlie);
        // Read in catalog order, the stream was never sought.
        EXPECT_EQ(GetFileCache()->GetSeekCount(), 0u);
        // Reading back out of order seeks and still gives the right bytes.
        EXPECT_EQ(ReadData("alpha.txt"), alpha);
        EXPECT_EQ(ReadData("charlie.dat"), charlie);
        EXPECT_EQ(ReadData("nothere.txt"), "<none>");
        // The close answers with the number of the slot it closed, here 1, not with a success
        // flag.
        EXPECT_EQ(CloseCatalog(), 1);
        EXPECT_EQ(IsCatalogOpen(), 0);
    }
}

TEST_F(Catalogs, ClosingAFileHalfReadLeavesTheStreamAtTheNextFile)
{
    const std::string first = Bytes(50000, 4), second = Bytes(3000, 5);
    Write("Loose/first.bin", first);
    Write("Loose/second.bin", second);
    const std::string path = folder + "/halves.dat";
    Pack(path, {"first.bin", "second.bin"}, true);
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    ASSERT_EQ(OpenCatalog(1, path.c_str(), 0, 0), 1);
    GetFileCache()->ClearSeekCount();
    CFileCache2* file = FileOpen("first.bin", 0);
    ASSERT_NE(file, nullptr);
    std::string half(25000, '\0');
    ASSERT_EQ(FileRead(&half[0], 1, 25000, file), 25000u);
    EXPECT_EQ(half, first.substr(0, 25000));
    // Reading stopped at 32768 + 25000 = 57768. The next file starts at 82768, in the following
    // block, so reaching it is still a forward read and needs no seek.
    FileClose(file);
    EXPECT_EQ(ReadData("second.bin"), second);
    EXPECT_EQ(GetFileCache()->GetSeekCount(), 0u);
}

TEST_F(Catalogs, ACompressedCatalogIsFoundUnderItsNameWithGz)
{
    Write("Loose/a.txt", "alpha");
    const std::string path = folder + "/front.dat";
    Pack(path + ".gz", {"a.txt"}, true);
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    ASSERT_EQ(OpenCatalog(1, path.c_str(), 0, 0), 1);
    // Only the name with .gz exists on disk, and the slot takes over the name that was found.
    EXPECT_EQ(std::string(GetCurrentCatalog()->GetPath()), path + ".gz");
    EXPECT_EQ(CloseCatalog(), 1);
    LogCapture log;
    // The reopen is given a slot number alone; the path comes from what the slot remembers.
    ASSERT_EQ(ReopenCatalog(1), 1);
    EXPECT_EQ(log.Take(), "info: ReopenCatalog: reopening catalog 1\n");
    EXPECT_EQ(ReadData("A.TXT"), "alpha");
}

TEST_F(Catalogs, AMissingOrBrokenCatalogFailsYetStaysPairedWithItsClose)
{
    Write("Loose/a.txt", "alpha");
    const std::string good = folder + "/good.dat";
    Pack(good, {"a.txt"}, false);
    const std::string whole = ReadDisk(good);
    // 20000 bytes end inside the header of 32768, so the table of entries cannot be read whole.
    std::ofstream(folder + "/short.dat", std::ios::binary) << whole.substr(0, 20000);
    gzFile packed = gzopen((folder + "/shortgz.dat").c_str(), "wb");
    // The stream itself is intact here, but it unpacks to 30000 bytes, again less than a header.
    gzwrite(packed, whole.data(), 30000);
    gzclose(packed);
    // A compressed file cut off in the middle of its stream.
    Pack(folder + "/cut.dat", {"a.txt"}, true);
    std::string cut = ReadDisk(folder + "/cut.dat");
    std::ofstream(folder + "/cut.dat", std::ios::binary) << cut.substr(0, cut.size() / 3);

    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    for (const char* name : {"/nothere.dat", "/short.dat", "/shortgz.dat", "/cut.dat"})
    {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenCatalog(1, (folder + name).c_str(), 0, 0), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("catalog"), std::string::npos);
        // The failed open still makes the slot current, with no files in it. Callers can therefore
        // close without looking at the result, and lookups in between find nothing.
        EXPECT_EQ(IsCatalogOpen(), 1);
        EXPECT_EQ(FileExists("a.txt"), 0);
        EXPECT_EQ(FileOpen("a.txt", 0), nullptr);
        EXPECT_EQ(CloseCatalog(), 1);
    }
    // A slot number out of range is different: nothing becomes current, and the close then answers
    // -1.
    EXPECT_EQ(OpenCatalog(3, good.c_str(), 0, 0), 0);
    EXPECT_EQ(IsCatalogOpen(), 0);
    EXPECT_EQ(CloseCatalog(), -1);
    // Outside catalog mode a missing catalog is no failure: nothing is read from it.
    InitialiseFileCachesMode(0);
    EXPECT_EQ(OpenCatalog(1, (folder + "/nothere.dat").c_str(), 0, 0), 1);
    EXPECT_EQ(CloseCatalog(), 1);
}

TEST_F(Catalogs, AMissingCatalogIsReportedUnderItsOwnNameWithTheFolderTried)
{
    // Started from another folder: the default catalog's name is relative.
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    LogCapture log;
    // Slot 0 without a name falls back to its default, catalog.dat, looked up in the current
    // folder.
    EXPECT_EQ(OpenCatalog(0, nullptr, 0, 0), 0);
    // The current folder belongs to the whole process, so it is put back before the results are
    // checked.
    fs::current_path(here);
    // The temporary folder may be reached through a link, while the message shows the resolved
    // path, hence the canonical form.
    EXPECT_EQ(log.Take(),
              "error: CCatalog::OpenForReading: catalog catalog.dat: not found (nor catalog.dat.gz) "
              "in the folder " +
                  fs::canonical(folder).string() + "/\n");
    // The slot keeps the name it was given: a reopen looks for both again.
    EXPECT_STREQ(GetCurrentCatalog()->GetPath(), "catalog.dat");
    // 0 is the number of the closed slot and not a failure.
    EXPECT_EQ(CloseCatalog(), 0);
}

TEST_F(Catalogs, EntriesPointingIntoTheHeaderOrPastFourGigabytesAreIgnored)
{
    std::vector<uint8_t> header(CATALOG_HEADER_BYTES, 0);
    // Writes one entry of 12 bytes: key, offset and size, each with its lowest byte first.
    auto put = [&](int index, uint32_t key, uint32_t offset, uint32_t size)
    {
        uint8_t* p = &header[size_t(index) * 12];
        for (int i = 0; i < 4; ++i)
        {
            p[i] = uint8_t(key >> (8 * i));
            p[4 + i] = uint8_t(offset >> (8 * i));
            p[8 + i] = uint8_t(size >> (8 * i));
        }
    };
    // Entries 0 and 2599 are valid, the latter being the last in the table. Entry 1 starts inside
    // the header, and entry 2 ends beyond what 32 bits can hold.
    put(0, 11, 32768, 10);
    put(1, 22, 100, 10);
    put(2, 33, 0xFFFFFFF0u, 0x100);
    put(2599, 44, 32778, 5);
    std::vector<CatalogEntry> entries(CATALOG_MAX_ENTRIES);
    EXPECT_EQ(ParseCatalogHeader(header.data(), entries.data()), 2);
    EXPECT_EQ(entries[0].key, 11u);
    // A rejected entry is zeroed in its place and the others keep their index, which is why the
    // last one is still found at 2599.
    EXPECT_EQ(entries[1].key, 0u);
    EXPECT_EQ(entries[2].key, 0u);
    EXPECT_EQ(entries[2599].size, 5u);

    // Whatever the header holds, a parsed entry never points outside its range.
    std::mt19937 random(7);
    // Odd rounds clear the two upper bytes of the fields, which leaves values below 65536; fully
    // random numbers would rarely give an entry that passes.
    for (int round = 0; round < 200; ++round)
    {
        for (uint8_t& b : header)
            b = uint8_t(random());
        // Some rounds with small numbers, so that valid-looking entries appear.
        if (round % 2)
            for (size_t i = 4; i < header.size(); i += 4)
                header[i + 2] = header[i + 3] = 0;
        ParseCatalogHeader(header.data(), entries.data());
        for (const CatalogEntry& e : entries)
        {
            if (e.key == 0 && e.offset == 0 && e.size == 0)
                continue;
            ASSERT_GE(e.offset, 32768u);
            // The sum is formed in 64 bits: in 32 bits 0xFFFFFFF0 + 0x100 would wrap round to 0xF0
            // and look harmless.
            ASSERT_LE(uint64_t(e.offset) + e.size, 0xFFFFFFFFull);
        }
    }
}

TEST_F(Catalogs, RandomCatalogFilesNeverCrashTheReader)
{
    std::mt19937 random(11);
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    for (int round = 0; round < 20; ++round)
    {
        std::string bytes = Bytes(size_t(32768 + random() % 2000), uint32_t(round));
        // Make a few entries plausible so that reads are tried past the data.
        for (int i = 0; i < 8; ++i)
        {
            // The file is at most 34767 bytes long, while offsets go up to 36767 and sizes up to
            // 99999, so many entries run past its end or start beyond it.
            uint32_t offset = 32768 + random() % 4000;
            uint32_t size = random() % 100000;
            // The key has to be the hash of the name opened further down, or the entry would never
            // be looked at.
            uint32_t key = HashStringNoCase(("F" + std::to_string(i)).c_str());
            for (int b = 0; b < 4; ++b)
            {
                bytes[size_t(i) * 12 + b] = char(key >> (8 * b));
                bytes[size_t(i) * 12 + 4 + b] = char(offset >> (8 * b));
                bytes[size_t(i) * 12 + 8 + b] = char(size >> (8 * b));
            }
        }
        std::ofstream(folder + "/random.dat", std::ios::binary) << bytes;
        testing::internal::CaptureStderr();
        OpenCatalog(1, (folder + "/random.dat").c_str(), 0, 0);
        for (int i = 0; i < 8; ++i)
        {
            CFileCache2* file = FileOpen(("F" + std::to_string(i)).c_str(), 0);
            if (!file)
                continue;
            // One byte more than the reported size, so that asking for the whole buffer tries to
            // read beyond the file, and so that the buffer is never empty.
            std::vector<uint8_t> buffer(size_t(file->GetSize()) + 1);
            // Fewer bytes are fine, since the data may end early; more than the entry's size are
            // not.
            EXPECT_LE(FileRead(buffer.data(), 1, uint32_t(buffer.size()), file), uint32_t(file->GetSize()));
            FileClose(file);
        }
        CloseCatalog();
        // The captured text is dropped, but it has to be fetched to end this capture before the
        // next round starts one.
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(Catalogs, BuildModeRecordsTheFilesReadAsThePackerDoes)
{
    // 32768 bytes make exactly one block, 80000 span several, and 5 are far less than one.
    const std::string one = Bytes(5, 8), two = Bytes(80000, 9), three = Bytes(32768, 10);
    Write("Loose/One.txt", one);
    Write("Loose/Sub/Two.bin", two);
    Write("Loose/three.dat", three);
    const std::string built = folder + "/built.dat";
    InitialiseFileCachesMode(FILEMODE_BUILD);
    ASSERT_EQ(OpenCatalog(1, built.c_str(), 0, 0), 1);
    EXPECT_EQ(ReadData((folder + "/Loose/One.txt").c_str()), one);
    // Read only in part: closing reads the rest so that the whole file is recorded.
    CFileCache2* file = FileOpen((folder + "/loose/sub/TWO.BIN").c_str(), 0);
    ASSERT_NE(file, nullptr);
    uint8_t head[10];
    ASSERT_EQ(FileRead(head, 1, 10, file), 10u);
    FileClose(file);
    EXPECT_EQ(ReadData((folder + "/Loose/three.dat").c_str(), 1000), three);
    // Under plain access nothing is recorded.
    BeginPlainFileAccess();
    EXPECT_EQ(ReadData((folder + "/Loose/One.txt").c_str()), one);
    EndPlainFileAccess();
    // Three, not four: the second read of One.txt took place under plain access.
    EXPECT_EQ(GetCurrentCatalog()->GetCount(), 3);
    EXPECT_EQ(CloseCatalog(), 1);

    const std::string packed = folder + "/packed.dat";
    // The order must be the one in which the files were read above, or offsets and data would
    // differ. Key and offset do not depend on which slash the path uses.
    Pack(packed, {"One.txt", "Sub/Two.bin", "three.dat"}, false);
    const std::string builtBytes = ReadDisk(built);
    EXPECT_EQ(builtBytes.size(), size_t(32768 + 5 + 80000 + 32768));
    EXPECT_TRUE(builtBytes == ReadDisk(packed)) << "build mode and the packer disagree";
    // The compressed form holds the very same bytes.
    Pack(packed, {"One.txt", "Sub/Two.bin", "three.dat"}, true);
    // These two bytes open a gzip stream, which shows that the file on disk really is compressed.
    EXPECT_EQ(ReadDisk(packed).substr(0, 2), "\x1f\x8b");
    gzFile unpacked = gzopen(packed.c_str(), "rb");
    ASSERT_NE(unpacked, nullptr);
    // One spare byte lets a stream that is too long show itself: gzread would then return more
    // than the expected size.
    std::string inflated(builtBytes.size() + 1, '\0');
    EXPECT_EQ(gzread(unpacked, &inflated[0], unsigned(inflated.size())), int(builtBytes.size()));
    gzclose(unpacked);
    inflated.resize(builtBytes.size());
    EXPECT_TRUE(inflated == builtBytes) << "build mode and the compressing packer disagree";

    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    ASSERT_EQ(OpenCatalog(1, built.c_str(), 0, 0), 1);
    EXPECT_EQ(ReadData("two.bin"), two);
    EXPECT_EQ(ReadData("ONE.TXT"), one);
}

TEST_F(Catalogs, BuildModeReopensAndReusesEntriesWhenAsked)
{
    Write("Loose/a.txt", "alpha");
    Write("Loose/b.txt", "bravo");
    const std::string built = folder + "/chars.dat";
    InitialiseFileCachesMode(FILEMODE_BUILD);
    LogCapture log;
    // The third argument asks for a reopen that keeps what is there, the fourth for entries
    // already recorded to be used again.
    ASSERT_EQ(OpenCatalog(2, built.c_str(), 0, 1), 1);
    ReadData((folder + "/Loose/a.txt").c_str());
    ReadData((folder + "/Loose/a.txt").c_str()); // reused: no second entry, no data
    CloseCatalog();
    ASSERT_EQ(OpenCatalog(2, built.c_str(), 1, 1), 1);
    EXPECT_EQ(GetCurrentCatalog()->GetCount(), 1);
    // The count of data bytes is not lost with the close: on reopening it is 5 again, so new data
    // is appended behind the old.
    EXPECT_EQ(GetCurrentCatalog()->GetDataWritten(), 5u);
    ReadData((folder + "/Loose/A.TXT").c_str());
    ReadData((folder + "/Loose/b.txt").c_str());
    CloseCatalog();
    std::string printed = log.Take();
    // The name is reported in upper case. A.TXT matched the entry already there, so b.txt is the
    // new one.
    EXPECT_NE(printed.find("info: CCatalog::AddEntry: Creating new entry in character catalog! [B.TXT]"),
              std::string::npos);
    // The header plus 5 bytes for each of the two files; the repeated reads of a.txt added
    // nothing.
    EXPECT_EQ(ReadDisk(built).size(), size_t(32768 + 10));

    // Without the reuse flag the same file is recorded twice.
    ASSERT_EQ(OpenCatalog(2, built.c_str(), 1, 0), 1);
    ReadData((folder + "/Loose/a.txt").c_str());
    EXPECT_EQ(GetCurrentCatalog()->GetCount(), 3);
    // The second copy goes behind the 10 bytes already there, although the same key exists at
    // entry 0.
    EXPECT_EQ(GetCurrentCatalog()->GetEntry(2).offset, 32768u + 10);
    CloseCatalog();
    log.Take();

    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    ASSERT_EQ(OpenCatalog(2, built.c_str(), 0, 0), 1);
    EXPECT_EQ(ReadData("b.txt"), "bravo");
    EXPECT_EQ(ReadData("a.txt"), "alpha");
}

TEST_F(Catalogs, BuildModeReopenOfAnEmptyOrCutHeaderStartsAfresh)
{
    struct Case
    {
        const char* name;
        size_t bytes; // of the header kept; SIZE_MAX for no file at all
    };
    // 31200 bytes are the whole table, 2600 entries of 12 bytes, but still 1568 short of the full
    // header, which is why that case counts as cut.
    const Case cases[] = {{"missing", SIZE_MAX},
                          {"empty", 0},
                          {"one entry", 12},
                          {"table only", 31200},
                          {"one byte short", 32767}};
    // The first 12 bytes are a nonzero entry, so a reader that accepted a cut header could be told
    // by its count from one that starts afresh.
    const std::string whole = std::string(12, '\x11') + std::string(32768 - 12, '\0') + "data";
    InitialiseFileCachesMode(FILEMODE_BUILD);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string built = folder + "/cut.dat";
        fs::remove(built);
        if (c.bytes != SIZE_MAX)
            Write("cut.dat", whole.substr(0, c.bytes));
        // The slot must know the name before it can be reopened.
        LogCapture log;
        ASSERT_EQ(OpenCatalog(1, built.c_str(), 0, 0), 1);
        CloseCatalog();
        // The open above has just written a header of its own, so the cut file has to be put back,
        // or removed again, before the reopen.
        if (c.bytes != SIZE_MAX)
            Write("cut.dat", whole.substr(0, c.bytes));
        else
            fs::remove(built);
        ASSERT_EQ(OpenCatalog(1, built.c_str(), 1, 0), 1);
        std::string errors = log.Take();
        // A message is due when there was a file too short to use; a missing file is an ordinary
        // fresh start.
        EXPECT_EQ(errors.find("incomplete") != std::string::npos, c.bytes != SIZE_MAX) << errors;
        EXPECT_EQ(GetCurrentCatalog()->GetCount(), 0);
        EXPECT_EQ(GetCurrentCatalog()->GetDataWritten(), 0u);
        // Starting afresh replaces the old contents at once with an empty header of 32768 zero
        // bytes.
        EXPECT_EQ(ReadDisk(built), std::string(32768, '\0'));
        CloseCatalog();
    }
}

TEST_F(Catalogs, AFailedAppendNeverCountsAsCatalogData)
{
    Write("Loose/a.txt", Bytes(1000, 12));
    // The catalog gets a folder of its own, so that it can be removed while the loose file stays
    // readable.
    fs::create_directories(folder + "/Out");
    const std::string built = folder + "/Out/lost.dat";
    InitialiseFileCachesMode(FILEMODE_BUILD);
    ASSERT_EQ(OpenCatalog(1, built.c_str(), 0, 0), 1);
    CFileCache2* file = FileOpen((folder + "/Loose/a.txt").c_str(), 0);
    ASSERT_NE(file, nullptr);
    // The catalog's folder disappears before the file's data is read.
    fs::remove_all(folder + "/Out");
    testing::internal::CaptureStderr();
    uint8_t buffer[1000];
    // The reader still gets all its bytes; losing the catalog copy must not fail the read.
    EXPECT_EQ(FileRead(buffer, 1, 1000, file), 1000u);
    FileClose(file);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not append"), std::string::npos);
    // The sizes grow only by data that was really appended. Otherwise the header would describe
    // bytes that the file does not hold.
    EXPECT_EQ(GetCurrentCatalog()->GetEntry(0).size, 0u);
    EXPECT_EQ(GetCurrentCatalog()->GetDataWritten(), 0u);
    testing::internal::CaptureStderr();
    CloseCatalog();
    testing::internal::GetCapturedStderr();
}

TEST_F(Catalogs, ASlotHoldsAtMost2600Entries)
{
    InitialiseFileCachesMode(FILEMODE_BUILD);
    ASSERT_EQ(OpenCatalog(1, (folder + "/full.dat").c_str(), 0, 0), 1);
    CCatalog* catalog = GetCurrentCatalog();
    // Keys run from 1 to 2600, so they are distinct and none is 0.
    for (uint32_t i = 0; i < 2600; ++i)
        ASSERT_NE(catalog->AddEntry("X", i + 1), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(catalog->AddEntry("ONE_TOO_MANY", 9999), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is full"), std::string::npos);
    EXPECT_EQ(catalog->GetCount(), 2600);
    // A file opened now is read, but not recorded.
    Write("Loose/late.txt", "late");
    testing::internal::CaptureStderr();
    // The full table costs the file its place in the catalog, not its contents.
    EXPECT_EQ(ReadData((folder + "/Loose/late.txt").c_str()), "late");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(catalog->GetDataWritten(), 0u);
    CloseCatalog();
}

TEST_F(Catalogs, ALooseFileReadBetweenCatalogFilesIsNeverTakenForCatalogData)
{
    // The second catalog file starts at 65636, inside the block a 70000-byte
    // loose file leaves behind (65536 onwards).
    const std::string first = Bytes(65636 - 32768, 13), second = Bytes(3000, 14), loose = Bytes(70000, 15);
    Write("Loose/first.bin", first);
    Write("Loose/second.bin", second);
    Write("Loose/bank.sbk", loose);
    const std::string path = folder + "/level.dat";
    Pack(path, {"first.bin", "second.bin"}, true);
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    ASSERT_EQ(OpenCatalog(1, path.c_str(), 0, 0), 1);
    GetFileCache()->ClearSeekCount();
    EXPECT_EQ(ReadData("first.bin"), first);
    // With catalogs being read, a name is looked up in the catalog; plain access makes the loose
    // file open by its path. Begin and end must be paired.
    BeginPlainFileAccess();
    EXPECT_EQ(ReadData((folder + "/Loose/bank.sbk").c_str()), loose);
    EndPlainFileAccess();
    // Both sources have a block at 65536. If the cache went by the offset alone, it would hand out
    // bytes of the loose file here.
    EXPECT_EQ(ReadData("second.bin"), second);
    // The catalog pass went on forward as if the loose file had not been read.
    GetFileCache()->ClearSeekCount();
    EXPECT_EQ(ReadData("first.bin"), first);
    EXPECT_GE(GetFileCache()->GetSeekCount(), 1u);
}

TEST_F(Catalogs, TreeCopyKeepsThePartBelowTheDataFolderAndStaysInsideTheTree)
{
    fs::create_directories(folder + "/Loose/data/Levels");
    Write("Loose/data/Levels/Map.env", "map");
    const std::string tree = "leveldata";
    // The tree is created in the current folder, where one may exist already; then just the two
    // pieces made here are removed at the end.
    const bool existed = fs::exists(tree);
    InitialiseFileCachesMode(FILEMODE_TREE_COPY);
    EXPECT_EQ(ReadData((folder + "/Loose/data/Levels/Map.env").c_str()), "map");
    // The part of the path up to the data folder is dropped, and the rest is written in upper
    // case.
    EXPECT_EQ(ReadDisk("leveldata/LEVELS/MAP.ENV"), "map");
    // Dots in the folder part cannot lead the copy out of the tree.
    FILE* copy = CopyFileToCatalogTree("..\\..\\ESCAPE\\..\\X.TXT", 0, 0);
    ASSERT_NE(copy, nullptr);
    // The copy is handed over as an open stream, which the caller has to close.
    fclose(copy);
    // The parts made of dots are left out, not followed: ESCAPE\..\X.TXT still ends up in ESCAPE.
    EXPECT_TRUE(fs::exists("leveldata/ESCAPE/X.TXT"));
    if (!existed)
        fs::remove_all(tree);
    else
    {
        fs::remove_all("leveldata/LEVELS/MAP.ENV");
        fs::remove_all("leveldata/ESCAPE");
    }
}

TEST_F(Catalogs, ReadsGoThroughOneAlignedBlockOf32KB)
{
    // b starts 32700 bytes into the data, inside the first block; c starts
    // in the second block.
    const std::string a = Bytes(100, 16), b = Bytes(32600, 17), c = Bytes(50000, 18), d = Bytes(10, 19);
    Write("Loose/a.bin", a);
    Write("Loose/b.bin", b);
    Write("Loose/c.bin", c);
    Write("Loose/d.bin", d);
    const std::string path = folder + "/blocks.dat";
    Pack(path, {"a.bin", "b.bin", "c.bin", "d.bin"}, true);
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    ASSERT_EQ(OpenCatalog(1, path.c_str(), 0, 0), 1);
    EXPECT_EQ(ReadData("d.bin"), d);
    // Back to the start: one seek, to 32768, and the block then serves a and
    // the first file lying wholly in it without another.
    GetFileCache()->ClearSeekCount();
    // A hundred reads of one byte, yet one seek: they are served from the block and not from the
    // stream.
    EXPECT_EQ(ReadData("a.bin", 1), a);
    EXPECT_EQ(GetFileCache()->GetSeekCount(), 1u);
    CFileCache2* file = FileOpen("b.bin", 0);
    ASSERT_NE(file, nullptr);
    std::string head(10, '\0');
    // Ten bytes are enough to show that the start of b comes from the block already held.
    ASSERT_EQ(FileRead(&head[0], 1, 10, file), 10u);
    EXPECT_EQ(head, b.substr(0, 10));
    EXPECT_EQ(GetFileCache()->GetSeekCount(), 1u);
    FileClose(file);
    // Going on forward reads the next blocks without seeking.
    EXPECT_EQ(ReadData("c.bin", 999), c);
    EXPECT_EQ(GetFileCache()->GetSeekCount(), 1u);
    // Going back to c seeks once, to the boundary of the block holding its start.
    CCatalog* catalog = GetCurrentCatalog();
    CatalogEntry* entry = nullptr;
    ASSERT_EQ(catalog->FindEntry(HashStringNoCase("c.bin"), &entry, 0), 1);
    EXPECT_EQ(entry->offset, 32768u + 100 + 32600);
    EXPECT_EQ(ReadData("c.bin"), c);
    // The count was not cleared after the first seek, so 2 means one more.
    EXPECT_EQ(GetFileCache()->GetSeekCount(), 2u);
}

TEST_F(Catalogs, TheLogRecordsCatalogOpensAndLooseFilesInItsFormat)
{
    Write("Loose/Sub/Two.bin", "12345");
    // Left from an earlier run: the first use in this run empties the log.
    std::ofstream("cata.log") << "stale line\n";
    InitialiseFileCachesMode(FILEMODE_LOG);
    // Opening is logged in log mode although no chars.dat was made; catalogs are not read in this
    // mode.
    ASSERT_EQ(OpenCatalog(2, "chars.dat", 0, 1), 1);
    EXPECT_EQ(ReadData((folder + "/Loose/Sub/Two.bin").c_str()), "12345");
    CloseCatalog();
    ASSERT_EQ(ReopenCatalog(2), 1);
    CloseCatalog();
    std::string upperFolder = folder + "/LOOSE/SUB/";
    // The log gives the folder in upper case. The cast matters because toupper is undefined for
    // negative values, which a plain char can hold.
    for (char& ch : upperFolder)
        ch = char(toupper((unsigned char)ch));
    char hash[16];
    // The hash covers the bare name without its folder, in hexadecimal without leading zeros.
    snprintf(hash, sizeof hash, "%x", HashStringNoCase("TWO.BIN"));
    const std::string expected = "opened catalog [chars.dat] id=2 reopen=0\n"
                                 "file:[TWO.BIN] source:[" +
                                 upperFolder + "] use:[unknown_use] size:[5] hash:[" + hash +
                                 "]\n"
                                 "opened catalog [chars.dat] id=2 reopen=1\n";
    // The whole file is compared, so a stale line left over would fail the test too.
    EXPECT_EQ(ReadDisk("cata.log"), expected);
    fs::remove("cata.log");
}

TEST_F(Catalogs, ReopeningASlotNeverOpenedUsesItsDefaultName)
{
    InitialiseFileCachesMode(0);
    LogCapture log;
    // No catalog file is needed: in mode 0 nothing is read from it.
    ASSERT_EQ(ReopenCatalog(0), 1);
    EXPECT_EQ(log.Take(), "info: ReopenCatalog: reopening catalog 0\n");
    EXPECT_STREQ(GetCurrentCatalog()->GetPath(), "catalog.dat");
    EXPECT_EQ(GetCurrentCatalogId(), 0);
    EXPECT_EQ(CloseCatalog(), 0);
}

TEST_F(Catalogs, FindEntryStartsAtTheHintAndWraps)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        Write(std::string("Loose/") + name, name);
    const std::string path = folder + "/hint.dat";
    Pack(path, {"a.txt", "b.txt", "c.txt"}, false);
    InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
    ASSERT_EQ(OpenCatalog(1, path.c_str(), 0, 0), 1);
    CCatalog* catalog = GetCurrentCatalog();
    CatalogEntry* entry = nullptr;
    // The third argument is the index where the search begins: from 1 it comes to c.txt at 2.
    ASSERT_EQ(catalog->FindEntry(HashStringNoCase("c.txt"), &entry, 1), 1);
    // The result points into the catalog's own table and is no copy, so it depends on the catalog
    // staying as it is.
    EXPECT_EQ(entry, &const_cast<CatalogEntry&>(catalog->GetEntry(2)));
    ASSERT_EQ(catalog->FindEntry(HashStringNoCase("a.txt"), &entry, 0), 1);
    EXPECT_EQ(entry->offset, 32768u);
    EXPECT_EQ(catalog->FindEntry(HashStringNoCase("z.txt"), &entry, 1), 0);
    char buffer[16];
    const char* packed = "one\0two\0";
    // Copies up to the first zero byte and returns the position after it, which lets a caller walk
    // through strings packed one behind another.
    const char* next = CopyStringAdvance(packed, buffer);
    EXPECT_STREQ(buffer, "one");
    EXPECT_STREQ(next, "two");
    // Both kinds of slash end a folder part, and the case of the name is kept.
    EXPECT_STREQ(GetCatalogEntryName("C:\\data/Levels\\Map.ENV"), "Map.ENV");
}
} // namespace

namespace
{
TEST(FilingMode, CommandLineOptionsSetTheMode)
{
    struct Case
    {
        const char* options; // letters, a letter followed by '=' and a value
        uint32_t mode;
    };
    const Case cases[] = {
        {"f=ld", FILEMODE_READ_CATALOGS}, // "-fl -d": option f with the value l
        {"de", 0},
        {"cl", FILEMODE_BUILD | FILEMODE_LOG},
        {"a", FILEMODE_TREE_COPY},
        {"a=h", FILEMODE_TREE_COPY | FILEMODE_TREE_COPY_FLAT},
    };
    for (const Case& c : cases)
    {
        // Options stay set from one case to the next, so each case starts by clearing all the
        // letters used here.
        for (int letter : {'a', 'c', 'd', 'e', 'l', 'f'})
            ClearOption(letter);
        // In "f=ld" the letter f is followed by '=', so it takes the value l; the extra step of 2
        // then moves on to d. Reading p[1] at the last letter meets the closing zero.
        for (const char* p = c.options; *p; ++p)
        {
            bool valued = p[1] == '=';
            SetOption(*p, valued ? p[2] : 0);
            if (valued)
                p += 2;
        }
        // Called without a mode, this works the mode out from the options set above.
        InitialiseFileCaches();
        EXPECT_EQ(GetFilingMode(), c.mode) << c.options;
        EXPECT_EQ(IsCatalogBuildMode(), (c.mode & FILEMODE_BUILD) ? 1 : 0);
    }
    // No fixture cleans up after this test, so it resets the options and the mode itself;
    // otherwise they would carry over to later tests.
    for (int letter : {'a', 'c', 'd', 'e', 'l', 'f'})
        ClearOption(letter);
    InitialiseFileCachesMode(0);
}
} // namespace
