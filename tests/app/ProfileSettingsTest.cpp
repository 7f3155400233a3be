// Profile records and their ".qpf" files: the 316-byte little-endian layout,
// round trips, refused files that leave the record alone, names typed by a
// player that never leave the user folder nor share a file, atomic saves.

#include "app/ProfileSettings.h"
#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "app/GameSystem.h"
#include "game/Game.h"
#include "game/UserFolder.h"
#include "game/controls/ControlMapper.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so the size checks that follow a call also
// catch a file that is missing.
std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opening truncates what was there, so an empty vector leaves a file of zero bytes. The stream
// closes on return, which puts the bytes in the file before the caller's next load.
void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies at most PROFILE_NAME_UNITS - 1 units into the zeroed array, so the name keeps its
// terminating zero; a longer name is cut without notice.
void SetName(CProfileSettings& profile, const char16_t* name)
{
    std::memset(profile.m_Name, 0, sizeof(profile.m_Name));
    for (int32_t i = 0; name[i] && i < PROFILE_NAME_UNITS - 1; ++i)
        profile.m_Name[i] = name[i];
}

class ProfileSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The member `data` is built before SetUp runs, so the user folder is looked up under the
        // private XDG_DATA_HOME. The path check below stops a test before it can write into a real
        // player's folder.
        ASSERT_EQ(initUserFolder(), 1);
        folder = fs::path(GetUserFolder());
        ASSERT_EQ(folder, data.Path() / "Hollinby" / "QuillonII");
        // The global owns the game from here until TearDown deletes it under the same tag. Saves
        // and loads given a null name work on this game's profile buffer.
        g_pGame = TrackedNew<CGame>("ProfileSettingsTest", MEMCAT_DEFAULT).release();
        ASSERT_NE(g_pGame, nullptr);
    }
    void TearDown() override { TrackedDelete("ProfileSettingsTest", g_pGame); }
    // The files of the folder, without those of other kinds.
    std::set<std::string> Profiles() const
    {
        std::set<std::string> names;
        // Every entry directly in the folder is taken, subfolders and temporaries included.
        // Comparing the result with an exact set therefore also shows that a save left nothing
        // extra behind.
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    PrivateFolder data{"profiles", "XDG_DATA_HOME"};
    fs::path folder;
};
} // namespace

TEST_F(ProfileSettingsTest, TheFileIs316LittleEndianBytesInItsFixedLayout)
{
    CProfileSettings profile;
    SetName(profile, u"Ann");
    // Four different bytes, so a swapped byte order would show: little-endian puts 0x44 first. The
    // save below passes 1 to keep the id, which is why the file must hold this very value.
    profile.m_ProfileId = 0x11223344;
    profile.m_UpdateOption = 5;
    profile.m_MouseDivisorX = 150.0f;
    profile.m_MouseDivisorY = 250.0f;
    profile.m_InvertLook = 1;
    profile.m_AimingOption = 0;
    profile.m_CampaignCompleted = 1;
    ASSERT_EQ(profile.SaveProfile(u"Ann", 1), 1);

    std::vector<uint8_t> bytes = ReadAll(folder / "Ann.qpf");
    ASSERT_EQ(bytes.size(), 316u);
    EXPECT_EQ(LoadLE32(&bytes[0]), 0x11223344u);
    // The format version. The test of refused files changes this field to 3 and expects the load
    // to fail.
    EXPECT_EQ(LoadLE32(&bytes[4]), 2u);
    // The name starts at offset 8 with two bytes a unit: 'A' at 8, 'n' at 10 and 12, the ending
    // zero at 14.
    EXPECT_EQ(LoadLE16(&bytes[8]), u'A');
    EXPECT_EQ(LoadLE16(&bytes[12]), u'n');
    EXPECT_EQ(LoadLE16(&bytes[14]), 0u);
    EXPECT_EQ(LoadLE32(&bytes[32]), 0u);
    EXPECT_EQ(LoadLE32(&bytes[36]), 5u);
    EXPECT_EQ(LoadLEFloat(&bytes[40]), 150.0f);
    EXPECT_EQ(LoadLEFloat(&bytes[44]), 250.0f);
    EXPECT_EQ(LoadLE32(&bytes[48]), 1u);
    EXPECT_EQ(LoadLE32(&bytes[52]), 0u);
    EXPECT_EQ(LoadLE32(&bytes[56]), 1u);
    // The remaining 256 bytes, 60 to 315, must be zero; the first that is not stops the test and
    // its offset is printed.
    for (size_t i = 60; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(profile.m_Unsaved, 0);
    EXPECT_TRUE(fs::exists(folder / "Ann.qpf"));
    // This test creates no control mapper, so the save makes no ".key" file beside the profile.
    EXPECT_EQ(Profiles(), std::set<std::string>{"Ann.qpf"});
}

TEST_F(ProfileSettingsTest, ASavedProfileLoadsBackWholeButNotItsProgress)
{
    CProfileSettings saved;
    // Eleven characters is the longest name accepted; the twelve of "Twelve chars" are refused in
    // a later test.
    SetName(saved, u"Elevenchars");
    saved.m_ProfileId = 77;
    // Both divisors have exact binary values, so they can be compared for equality after the round
    // trip.
    saved.m_MouseDivisorX = 123.5f;
    saved.m_MouseDivisorY = 80.25f;
    saved.m_InvertLook = 1;
    saved.m_UpdateOption = 1;
    saved.m_AimingOption = 0;
    saved.m_CampaignCompleted = 1;
    saved.m_Progress[3] = 9;
    // Without keep id the file gets a fresh id; the record keeps its own.
    ASSERT_EQ(saved.SaveProfile(u"Elevenchars", 0), 1);
    EXPECT_EQ(saved.m_ProfileId, 77u);

    CProfileSettings loaded;
    ASSERT_EQ(loaded.LoadProfile(u"Elevenchars"), 1);
    EXPECT_EQ(std::u16string(loaded.m_Name), u"Elevenchars");
    EXPECT_NE(loaded.m_ProfileId, 77u);
    EXPECT_EQ(loaded.m_MouseDivisorX, 123.5f);
    EXPECT_EQ(loaded.m_MouseDivisorY, 80.25f);
    EXPECT_EQ(loaded.m_InvertLook, 1);
    EXPECT_EQ(loaded.m_UpdateOption, 1);
    EXPECT_EQ(loaded.m_AimingOption, 0);
    EXPECT_EQ(loaded.m_CampaignCompleted, 1);
    EXPECT_EQ(loaded.m_NewProfile, 0);
    EXPECT_EQ(loaded.m_Unsaved, 0);
    EXPECT_EQ(loaded.m_Progress[3], 0);

    // Names that differ only in letter case are the same profile.
    CProfileSettings other;
    // The copy differs from the loaded record in the case of its name alone, which Differs must
    // ignore. The changed divisor then shows that it still notices a real difference.
    other.CopyFrom(loaded);
    SetName(other, u"ELEVENCHARS");
    EXPECT_EQ(other.Differs(loaded), 0);
    other.m_MouseDivisorY = 80.0f;
    EXPECT_EQ(other.Differs(loaded), 1);
}

TEST_F(ProfileSettingsTest, ShortOversizedAndForeignFilesAreRefusedAndChangeNothing)
{
    CProfileSettings good;
    SetName(good, u"Bob");
    ASSERT_EQ(good.SaveProfile(u"Bob", 1), 1);
    // Each damaged file but the empty one is made from a good image, so it is wrong in one respect
    // and its refusal can be put down to that.
    std::vector<uint8_t> image = ReadAll(folder / "Bob.qpf");
    ASSERT_EQ(image.size(), 316u);

    // Sixty bytes still hold each field the layout test gives a value, with just the zero tail cut
    // off. The refusal shows that the whole size counts.
    std::vector<uint8_t> shortFile(image.begin(), image.begin() + 60);
    std::vector<uint8_t> longFile = image;
    longFile.push_back(0);
    std::vector<uint8_t> otherVersion = image;
    // The size stays at 316 here, so the version alone must cause the refusal.
    StoreLE32(&otherVersion[4], 3);
    const std::vector<uint8_t> cases[] = {{}, shortFile, longFile, otherVersion};
    for (const std::vector<uint8_t>& bytes : cases)
    {
        WriteAll(folder / "Bob.qpf", bytes);
        CProfileSettings profile;
        // The name and divisor differ from those in the file, so a load that filled in part of the
        // record before refusing would be seen.
        SetName(profile, u"Kept");
        profile.m_MouseDivisorX = 42.0f;
        EXPECT_EQ(profile.LoadProfile(u"Bob"), 0) << bytes.size();
        EXPECT_EQ(std::u16string(profile.m_Name), u"Kept");
        EXPECT_EQ(profile.m_MouseDivisorX, 42.0f);
        EXPECT_EQ(profile.m_NewProfile, 1);
    }
    CProfileSettings missing;
    EXPECT_EQ(missing.LoadProfile(u"Nobody"), 0);
}

// The mouse movement is divided by the divisors: a file's divisor that is no
// usable number takes the default.
TEST_F(ProfileSettingsTest, DivisorsOutOfRangeTakeTheDefaultAndTheNameEndsAtItsZero)
{
    CProfileSettings good;
    SetName(good, u"Fay");
    ASSERT_EQ(good.SaveProfile(u"Fay", 1), 1);
    const std::vector<uint8_t> image = ReadAll(folder / "Fay.qpf");
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float stored;
        float read;
    };
    // 150 and 99 are kept as stored. Zero, a negative, NaN, infinity, a tiny and a huge number
    // each become 200, and the load still succeeds.
    for (const Case& c : {Case{150.0f, 150.0f}, Case{99.0f, 99.0f}, Case{0.0f, 200.0f}, Case{-120.0f, 200.0f},
                          Case{nan, 200.0f}, Case{inf, 200.0f}, Case{1e-30f, 200.0f}, Case{3e9f, 200.0f}})
    {
        std::vector<uint8_t> bytes = image;
        StoreLEFloat(&bytes[40], c.stored);
        // The Y divisor is bad in each case while X varies, so the two must be judged separately:
        // with X at 150, X stays 150 and Y becomes 200.
        StoreLEFloat(&bytes[44], -1.0f);
        WriteAll(folder / "Fay.qpf", bytes);
        CProfileSettings profile;
        ASSERT_EQ(profile.LoadProfile(u"Fay"), 1) << c.stored;
        EXPECT_EQ(profile.m_MouseDivisorX, c.read) << c.stored;
        EXPECT_EQ(profile.m_MouseDivisorY, 200.0f) << c.stored;
    }
    // Units after the name's end are not part of it.
    std::vector<uint8_t> bytes = image;
    // "Fay" fills units 0 to 2 and its zero is unit 3. Unit 5, at byte 18, lies beyond the end, so
    // the load must leave it zero in the record.
    StoreLE16(&bytes[8 + 2 * 5], 0x01);
    WriteAll(folder / "Fay.qpf", bytes);
    CProfileSettings profile;
    ASSERT_EQ(profile.LoadProfile(u"Fay"), 1);
    EXPECT_EQ(std::u16string(profile.m_Name), u"Fay");
    EXPECT_EQ(profile.m_Name[5], 0);
}

// A save killed before its rename leaves its temporary; the next save takes
// away those whose process is gone and leaves a running writer's.
TEST_F(ProfileSettingsTest, TemporariesOfKilledSavesGoAtTheNextSave)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and stream flushing that the child would otherwise repeat from
    // its copy of the test process.
    if (child == 0)
        _exit(0);
    // The child must be reaped before its number is used: until then a zombie still holds the
    // process id and could pass for a running writer.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const fs::path dead = folder / ("Gus.qpf.tmp." + std::to_string(child));
    // The parent of the test process is still running and is not the process doing the save, so it
    // stands for another live writer.
    const fs::path live = folder / ("Hal.qpf.tmp." + std::to_string(getppid()));
    for (const fs::path& path : {dead, live})
        WriteAll(path, std::vector<uint8_t>(100, 7));
    CProfileSettings profile;
    SetName(profile, u"Ivy");
    // Saving Ivy must clear the leftover of Gus, so the clean-up covers the whole folder and not
    // just the saved profile's own temporaries.
    ASSERT_EQ(profile.SaveProfile(u"Ivy", 1), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(Profiles(), (std::set<std::string>{"Ivy.qpf", live.filename().string()}));
}

TEST_F(ProfileSettingsTest, APlayersNameNeverLeavesTheFolderNorSharesAFile)
{
    // Several names would meet in one file under a careless mapping: "a/b", "a\b" and "a_b" if
    // separators became underscores, "%41" and "A" if a percent sign were not itself escaped. "A"
    // and "a" also need separate files, although Differs ignores case.
    const std::u16string names[] = {
        u"../x",      u"/",      u"a/b", u"a_b",   u"a\\b",         u".hidden",      u"..",
        u"tab\there", u"bell\a", u"Zoë", u"Zoe",   u"\u4E2D\u6587", u"\u4E2E\u6587", u"%41",
        u"A",         u"a.b",    u"a",   u"con:1", u"\U0001F600x",
    };
    std::set<std::string> files;
    for (const std::u16string& name : names)
    {
        CProfileSettings profile;
        SetName(profile, name.c_str());
        ASSERT_EQ(profile.SaveProfile(name.c_str(), 1), 1) << files.size();
        CProfileSettings back;
        // Reading back at once checks this name's own file. An earlier file overwritten by a later
        // name shows up in the count after the loop instead.
        ASSERT_EQ(back.LoadProfile(name.c_str()), 1);
        EXPECT_EQ(std::u16string(back.m_Name), name);
        files = Profiles();
    }
    // One file per name, all inside the folder, none hidden.
    EXPECT_EQ(files.size(), std::size(names));
    for (const std::string& file : files)
    {
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_NE(file[0], '.');
        // The cast matters where char is signed: the bytes of a UTF-8 name above 0x7F would be
        // negative and fail the comparison.
        for (char c : file)
            EXPECT_GE(uint8_t(c), 0x20) << file;
    }
    // This is where "../x" would land if it were used as a path, one level above the profile
    // folder.
    EXPECT_FALSE(fs::exists(data.Path() / "Hollinby" / "x.qpf"));

    // Empty and over-long names are refused without a file.
    CProfileSettings profile;
    EXPECT_EQ(profile.SaveProfile(u"", 1), 0);
    EXPECT_EQ(profile.SaveProfile(u"Twelve chars", 1), 0);
    EXPECT_EQ(profile.LoadProfile(u""), 0);
    EXPECT_EQ(Profiles().size(), std::size(names));
}

TEST_F(ProfileSettingsTest, AFailedSaveIsReportedAndKeepsTheOldFileWhole)
{
    CProfileSettings first;
    SetName(first, u"Cid");
    first.m_MouseDivisorX = 111.0f;
    ASSERT_EQ(first.SaveProfile(u"Cid", 1), 1);
    std::vector<uint8_t> before = ReadAll(folder / "Cid.qpf");

    // A folder where the file's replacement must go: the rename cannot happen.
    fs::create_directories(folder / "Dan.qpf" / "inside");
    std::vector<std::string> errors;
    // The lambda captures nothing so that it can be passed as a plain function; the list of errors
    // reaches it through the context pointer.
    auto sink = [](LogSeverity severity, const char*, const char* text, void* context)
    {
        if (severity == LogSeverity::Error)
            static_cast<std::vector<std::string>*>(context)->push_back(text);
    };
    LogSetSink(sink, &errors);
    CProfileSettings second;
    SetName(second, u"Dan");
    EXPECT_EQ(second.SaveProfile(u"Dan", 1), 0);
    // The sink holds the address of a local vector, so it is removed before the first ASSERT that
    // could leave the test early.
    LogSetSink(nullptr, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Dan.qpf"), std::string::npos);
    EXPECT_EQ(second.m_Unsaved, 1);
    // No temporary file is left behind, and the other profile is untouched.
    EXPECT_EQ(Profiles(), (std::set<std::string>{"Cid.qpf", "Dan.qpf"}));
    EXPECT_EQ(ReadAll(folder / "Cid.qpf"), before);

    // A save over an existing file replaces it whole.
    first.m_MouseDivisorX = 99.0f;
    ASSERT_EQ(first.SaveProfile(u"Cid", 1), 1);
    CProfileSettings back;
    ASSERT_EQ(back.LoadProfile(u"Cid"), 1);
    EXPECT_EQ(back.m_MouseDivisorX, 99.0f);
}

TEST_F(ProfileSettingsTest, WithoutANameTheBufferAsItStandsIsUsed)
{
    CProfileSettings profile;
    SetName(profile, u"Eve");
    profile.m_InvertLook = 1;
    // A null name saves into the game's profile buffer and makes no file; the null load below
    // reads the same buffer back.
    ASSERT_EQ(profile.SaveProfile(nullptr, 1), 1);
    EXPECT_TRUE(Profiles().empty());
    CProfileSettings back;
    ASSERT_EQ(back.LoadProfile(nullptr), 1);
    EXPECT_EQ(std::u16string(back.m_Name), u"Eve");
    EXPECT_EQ(back.m_InvertLook, 1);
    // A wiped buffer holds no profile, so the load must refuse it rather than return an empty
    // record.
    std::memset(g_pGame->GetProfileBuffer(), 0, CGame::PROFILE_BUFFER_SIZE);
    EXPECT_EQ(back.LoadProfile(nullptr), 0);
}

// A profile's ".qpf" and ".key" are one save: a save a kill cut short is
// finished, or dropped, the next time the profile is read, so the two files
// are always of one generation. The generations are told apart by their bytes.
TEST_F(ProfileSettingsTest, AKilledSaveLeavesTheProfileAndKeyFilesOfOneGeneration)
{
    // With a control mapper present, a save also writes the profile's ".key" file.
    ASSERT_EQ(CreateControlMapper(), 1);
    CProfileSettings profile;
    SetName(profile, u"Eve");
    profile.m_MouseDivisorX = 111.0f;
    ASSERT_EQ(profile.SaveProfile(u"Eve", 1), 1);
    EXPECT_EQ(Profiles(), (std::set<std::string>{"Eve.qpf", "Eve.key"}));
    const std::vector<uint8_t> oldProfile = ReadAll(folder / "Eve.qpf");
    profile.m_MouseDivisorX = 222.0f;
    ASSERT_EQ(profile.SaveProfile(u"Eve", 1), 1);
    const std::vector<uint8_t> newProfile = ReadAll(folder / "Eve.qpf");
    // If both saves gave the same bytes, the comparisons below could not tell the generations
    // apart.
    ASSERT_NE(oldProfile, newProfile);
    DestroyControlMapper();
    const std::vector<uint8_t> oldKeys(20, 'o');
    const std::vector<uint8_t> newKeys(20, 'n');

    // The flags say which files the cut left: a new key file still waiting, a new key file already
    // in place, a new profile still waiting. The last one is the outcome. A waiting profile file
    // decides it: with it the save is finished and the divisor reads 222, without it the waiting
    // key file is dropped and 111 stays.
    const struct
    {
        const char* cut;
        bool keyNew, keyInPlace, profileNew;
        bool finished;
    } cases[] = {
        {"after the key file was written", true, false, false, false},
        {"after the profile file was written", true, false, true, true},
        {"after the key file was put in place", false, true, true, true},
    };
    for (const auto& c : cases)
    {
        // Both final files are written afresh for each case, so no case depends on what the load
        // before it left.
        WriteAll(folder / "Eve.qpf", oldProfile);
        WriteAll(folder / "Eve.key", c.keyInPlace ? newKeys : oldKeys);
        if (c.keyNew)
            WriteAll(folder / "Eve.key.new", newKeys);
        if (c.profileNew)
            WriteAll(folder / "Eve.qpf.new", newProfile);
        CProfileSettings back;
        ASSERT_EQ(back.LoadProfile(u"Eve"), 1) << c.cut;
        EXPECT_EQ(back.m_MouseDivisorX, c.finished ? 222.0f : 111.0f) << c.cut;
        EXPECT_EQ(ReadAll(folder / "Eve.qpf"), c.finished ? newProfile : oldProfile) << c.cut;
        EXPECT_EQ(ReadAll(folder / "Eve.key"), c.finished ? newKeys : oldKeys) << c.cut;
        // The ".new" files must be gone whether the save was finished or dropped, or a later load
        // would find them again.
        EXPECT_EQ(Profiles(), (std::set<std::string>{"Eve.qpf", "Eve.key"})) << c.cut;
    }
}
