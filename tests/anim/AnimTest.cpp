// Animations: the text form with its events, the binary cache, the cache of
// animations and the demo pack's animations.

#include "AnimFixtures.h"
#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "anim/AnimManager.h"
#include "script/AnimSlots.h"
#include "script/LoaderServices.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Key k of the block sits at position (k, 1, 2), so a test can tell keys apart by x. The
// quaternion (0, 0, 0.6, 0.8) already has unit length, as 0.36 + 0.64 = 1. The two closing braces
// end PRSInfo and then Track; with no keys PRSInfo is simply empty.
std::string TrackBlock(const char* name, int keys, int fps)
{
    std::string s = std::string("Track {\nName \"") + name + "\"\nParent \"BIP01\"\nKeys " +
                    std::to_string(keys) + "\nFps " + std::to_string(fps) + "\nPRSInfo {\n";
    for (int k = 0; k < keys; ++k)
        s += "Pos " + std::to_string(k) + " 1 2 Rot 0 0 0 Scl 1 1 1 Quat 0 0 0.6 0.8\n";
    return s + "}\n}\n";
}

// Count matches the number of entries written. The box of frame i reaches from (-1, 0, -1) to (1,
// 2 + i, 1), so its upper y names the frame. The upper corner has no label of its own in this
// form: it is the line after Min.
std::string BoundsBlock(int count)
{
    std::string s = "BoundsData {\nCount " + std::to_string(count) + "\nBoundsInfo {\n";
    for (int i = 0; i < count; ++i)
        s += "Frame " + std::to_string(i) + "\nMin -1 0 -1\n1 " + std::to_string(2 + i) +
             " 1\nDummy 0\nCentre 0 1 0\nRadius 3\n";
    return s + "}\n}\n";
}

// Parent folders are made first because an ofstream creates only the file. An earlier file at the
// path is replaced. The stream is a temporary, so it is flushed and closed when the statement ends
// and a reader may open the file straight after the call.
void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The settings changed here belong to the whole process, so TearDown must undo them for later
// tests. Only the work directory is saved and put back; search paths are switched on and the
// connector table is set to null, whatever they were before.
class AnimFiles : public ::testing::Test
{
protected:
    // The test's folder stands as the data folder, where caches may be written.
    void SetUp() override
    {
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        animSetConnectorNameTable(g_GameConnectorNames);
        m_savedWorkDirectory = GetWorkDirectory();
        // Joining an empty name to a path adds a trailing separator, so the work directory ends in
        // one.
        SetWorkDirectoryTo((m_folder.Path() / "").c_str());
    }
    void TearDown() override
    {
        // An empty saved string gives no path to return to, so the overload without an argument is
        // called instead.
        if (m_savedWorkDirectory.empty())
            SetWorkDirectory();
        else
            SetWorkDirectoryTo(m_savedWorkDirectory.c_str());
        animSetConnectorNameTable(nullptr);
        SetUseSearchPaths(1);
    }
    std::string Path(const char* rel) const { return (m_folder.Path() / rel).string(); }

    // As a fixture member the folder exists before SetUp and is destroyed after TearDown, so the
    // work directory has already moved away from it when it goes.
    PrivateFolder m_folder{"anim", "Q2_ANIM_TEST_FOLDER"};
    std::string m_savedWorkDirectory;
};
} // namespace

// Follows one animation from text to object, from object to the cache file, and from that file
// into a second object that must match the first. The tracks differ in key count and rate on
// purpose: with 4, 6 and 2 keys the frame count is the largest, 6, while the rate is the first
// track's 15 and not the 30 of the others.
TEST_F(AnimFiles, TextAnimationWithEventsLoadsAndLeavesItsCacheBesideIt)
{
    const std::string prs = Path("Anims/Wave.prs");
    WriteText(prs, "Header 7\nTracks 3\n" + BoundsBlock(2) + TrackBlock("BIP01", 4, 15) +
                       TrackBlock("BIP01 HEAD", 6, 30) + TrackBlock("bip01 gunr connector", 2, 30));
    // The event text shares the animation's title. Its second number is expected back as the time
    // mode and its third as the event count. Each event then gives kind and time; the one of kind
    // 1 also carries a vector, here (0, 1, -1).
    WriteText(Path("Anims/Wave.aed"), "1\n0\n3\n2 0.5\n1 3.0 0 1 -1\n5 4.0\n");
    CAnim a;
    ASSERT_EQ(a.Read(prs.c_str()), 1);
    EXPECT_EQ(a.m_HeaderValue, 7);
    EXPECT_EQ(a.m_TrackCount, 3);
    EXPECT_EQ(a.m_FrameCount, 6);
    EXPECT_FLOAT_EQ(a.m_FramesPerSecond, 15.0f);
    ASSERT_EQ(a.m_Bounds.size(), 2u);
    // Frame 1 of BoundsBlock has the upper y 2 + 1 = 3.
    EXPECT_FLOAT_EQ(a.m_Bounds[1].box.max.y, 3.0f);
    EXPECT_FLOAT_EQ(a.m_Bounds[1].sphere.radius, 3.0f);
    // The hash covers the title alone, without folder or extension.
    EXPECT_EQ(a.m_NameHash, HashName("Wave"));
    ASSERT_EQ(a.m_Events.size(), 3u);
    EXPECT_EQ(a.m_EventTimeMode, 0);
    EXPECT_FLOAT_EQ(a.m_Events[1].vector.z, -1.0f);
    EXPECT_FLOAT_EQ(a.m_Events[2].vector.y, 0.0f); // other kinds read no vector
    EXPECT_FLOAT_EQ(a.m_Events[2].time, 4.0f);

    // The cache is written beside the text, where the reader looks for it.
    const std::string prb = Path("Anims/Wave.prb");
    ASSERT_TRUE(std::filesystem::exists(prb));
    CAnim b;
    ASSERT_EQ(b.ReadBinary(prb.c_str()), 1);
    EXPECT_EQ(b.m_HeaderValue, a.m_HeaderValue);
    EXPECT_EQ(b.m_FrameCount, a.m_FrameCount);
    EXPECT_EQ(b.m_EventTimeMode, a.m_EventTimeMode);
    EXPECT_FLOAT_EQ(b.m_FramesPerSecond, a.m_FramesPerSecond);
    // The size checks stop the test on a mismatch, because the loops below index both animations
    // by the sizes of the first.
    ASSERT_EQ(b.m_Tracks.size(), a.m_Tracks.size());
    for (size_t t = 0; t < a.m_Tracks.size(); ++t)
    {
        EXPECT_EQ(b.m_Tracks[t].m_NameHash, a.m_Tracks[t].m_NameHash);
        EXPECT_EQ(b.m_Tracks[t].m_Flags, a.m_Tracks[t].m_Flags);
        ASSERT_EQ(b.m_Tracks[t].KeyCount(), a.m_Tracks[t].KeyCount());
        // Keys are compared byte for byte: the cache must return the exact floats, whereas
        // EXPECT_FLOAT_EQ would let the last bits differ.
        for (int k = 0; k < a.m_Tracks[t].KeyCount(); ++k)
            EXPECT_EQ(std::memcmp(&b.m_Tracks[t].m_Keys[size_t(k)], &a.m_Tracks[t].m_Keys[size_t(k)],
                                  sizeof(POSROTKEY)),
                      0);
    }
    ASSERT_EQ(b.m_Events.size(), a.m_Events.size());
    for (size_t e = 0; e < a.m_Events.size(); ++e)
    {
        EXPECT_EQ(b.m_Events[e].kind, a.m_Events[e].kind);
        EXPECT_FLOAT_EQ(b.m_Events[e].time, a.m_Events[e].time);
        EXPECT_FLOAT_EQ(b.m_Events[e].vector.z, a.m_Events[e].vector.z);
    }
    EXPECT_EQ(std::memcmp(&b.m_Bounds[1], &a.m_Bounds[1], sizeof(FrameBounds)), 0);
    // Encoding the reloaded animation again also covers encoded data that has no check of its own
    // above.
    EXPECT_EQ(b.EncodeBinary(), a.EncodeBinary());
}

// Pins the byte layout, since caches already on disk are read by these offsets. In the sum for the
// table, 32 is the header, 160 the bounds and 80 the two events, which puts the table at 272. It
// holds one 32-bit offset per track, 8 bytes here. Each track is a 16-byte header followed by its
// keys of 28 bytes.
TEST_F(AnimFiles, BinaryLayoutKeepsTheStoredOffsets)
{
    CAnim a;
    a.m_Tracks.push_back(MakeTrack("BIP01", 3, FVEC3(0, 0, 0), 1.0f));
    a.m_Tracks.push_back(MakeTrack("BIP01 HEAD", 2, FVEC3(0, 0, 0), 1.0f));
    a.m_Bounds.resize(1);
    a.m_Events.resize(2);
    FinishAnim(a);
    const std::vector<uint8_t> bytes = a.EncodeBinary();
    const uint32_t table = 32 + 160 + 80;
    // With 3 + 2 keys the size is 272 + 8 + 32 + 140 = 452 bytes.
    ASSERT_EQ(bytes.size(), table + 8 + 2 * 16 + 5 * 28);
    // Offsets count from the start of the data: the first track begins at 280 and the second at
    // 280 + 16 + 84 = 380.
    EXPECT_EQ(LoadLE32(bytes.data() + table), table + 8);
    EXPECT_EQ(LoadLE32(bytes.data() + table + 4), table + 8 + 16 + 3 * 28);
    // The last word of a track header is stored as all ones and not as an address, so the bytes do
    // not depend on where the keys lay in memory.
    EXPECT_EQ(LoadLE32(bytes.data() + table + 8 + 12), 0xFFFFFFFFu); // key pointer word
}

// Each case damages a fresh copy of valid bytes in one place. A refusal must return 0 and also
// leave no tracks behind in the object.
TEST_F(AnimFiles, FaultyBinariesAreRefused)
{
    CAnim good;
    good.m_Tracks.push_back(MakeTrack("BIP01", 3, FVEC3(0, 0, 0), 1.0f));
    good.m_Bounds.resize(1);
    FinishAnim(good);
    const std::vector<uint8_t> bytes = good.EncodeBinary();
    Quiet quiet;
    struct Case
    {
        const char* what;
        // Byte offset of the 32-bit word to overwrite; used only when cut is 0.
        size_t at;
        uint32_t value;
        // New length of the data. Zero means no cut, so an empty input cannot be expressed as a
        // case here.
        size_t cut;
    } cases[] = {
        {"short header", 0, 0, 20},
        {"negative track count", 4, 0xFFFFFFFFu, 0},
        {"huge bounds count", 8, 0x7FFFFFFFu, 0},
        {"huge event count", 12, 0x10000000u, 0},
        {"track offset past the end", 32 + 160, 0x7FFFFFF0u, 0},
        {"keys run past the end", 0, 0, bytes.size() - 1},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> b = bytes;
        if (c.cut)
            b.resize(c.cut);
        else
            StoreLE32(b.data() + c.at, c.value);
        CAnim a;
        EXPECT_EQ(a.ParseBinary(b.data(), b.size(), c.what), 0) << c.what;
        EXPECT_TRUE(a.m_Tracks.empty()) << c.what;
    }
    // The undamaged bytes must still parse; otherwise the refusals above could come from the base
    // data and prove nothing.
    CAnim a;
    EXPECT_EQ(a.ParseBinary(bytes.data(), bytes.size(), "good"), 1);
}

// No tracks and no bounds section is a valid animation, with the default rate of 2 frames a
// second. A bounds section that is left open, has the wrong name, or counts far more entries than
// the text holds must fail the whole read.
TEST_F(AnimFiles, AnimationWithoutTracksAndBrokenSections)
{
    WriteText(Path("Empty.prs"), "Header 1\nTracks 0\n");
    CAnim empty;
    ASSERT_EQ(empty.Read(Path("Empty.prs").c_str()), 1);
    EXPECT_EQ(empty.m_TrackCount, 0);
    EXPECT_EQ(empty.m_FrameCount, 0);
    EXPECT_TRUE(empty.m_Bounds.empty());
    EXPECT_FLOAT_EQ(empty.m_FramesPerSecond, 2.0f);

    Quiet quiet;
    const std::string broken[] = {
        "Header 1\nTracks 1\nBoundsData {\nCount 1\nBoundsInfo {\nFrame 0\nMin 0 0 0\n1 1 1\nD 0\nC 0 0 0\nR "
        "1\n}\n",
        "Header 1\nTracks 1\nBounds {\n",
        "Header 1\nTracks 1\nBoundsData {\nCount 99999999\nBoundsInfo {\n}\n}\n",
    };
    for (const std::string& text : broken)
    {
        WriteText(Path("Broken.prs"), text);
        // Clears a cache left by an earlier round, so the check below speaks only for this read.
        // Removing a file that is not there is no error.
        std::filesystem::remove(Path("Broken.prb"));
        CAnim a;
        EXPECT_EQ(a.Read(Path("Broken.prs").c_str()), 0) << text;
        EXPECT_FALSE(std::filesystem::exists(Path("Broken.prb")));
    }
}

// The connector in the first block is not among the game's names, so its track is dropped. The
// rate comes from the first block alone: the kept second track also says 30, yet the default of 2
// stays.
TEST_F(AnimFiles, FirstTrackDroppedKeepsTheDefaultRate)
{
    WriteText(Path("Drop.prs"), "Header 1\nTracks 2\n" + BoundsBlock(1) +
                                    TrackBlock("BIP01 HAT CONNECTOR", 2, 30) + TrackBlock("BIP01", 2, 30));
    CAnim a;
    ASSERT_EQ(a.Read(Path("Drop.prs").c_str()), 1);
    EXPECT_EQ(a.m_TrackCount, 1);
    EXPECT_FLOAT_EQ(a.m_FramesPerSecond, 2.0f);
}

// The cache goes by title and not by path, and its count, total size, and list head must agree
// after each add and remove.
TEST_F(AnimFiles, ManagerSharesByTitleAndRemovesConsistently)
{
    for (const char* rel : {"A/Run.prs", "B/Run.prs", "Jump.prs", "Duck.prs"})
        WriteText(Path(rel), "Header 1\nTracks 1\n" + BoundsBlock(1) + TrackBlock("BIP01", 3, 10));
    CAnimManager m;
    CAnim* run = m.AddAnimation(Path("A/Run.prs").c_str());
    ASSERT_NE(run, nullptr);
    // Same title in another folder: the animation already held is returned, and the count of 3
    // below shows nothing was added for it.
    EXPECT_EQ(m.AddAnimation(Path("B/Run.prs").c_str()), run);
    CAnim* jump = m.AddAnimation(Path("Jump.prs").c_str());
    CAnim* duck = m.AddAnimation(Path("Duck.prs").c_str());
    EXPECT_EQ(m.AddAnimation(Path("Missing.prs").c_str()), nullptr);
    ASSERT_EQ(m.Count(), 3);
    const int32_t total = m.m_TotalSize;
    EXPECT_EQ(total, run->m_Size + jump->m_Size + duck->m_Size);

    // An animation the manager never held must leave the list as it is.
    CAnim stranger;
    m.RemoveAnimation(&stranger);
    EXPECT_EQ(m.Count(), 3);
    // The sizes are taken before the removals, since the pointers are not to be followed
    // afterwards.
    const int32_t jumpSize = jump->m_Size, runSize = run->m_Size;
    // Removes the second animation added and then the first, so the head has to move on to the
    // last one left.
    m.RemoveAnimation(jump);
    m.RemoveAnimation(run);
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.m_pHead, duck);
    EXPECT_EQ(m.m_TotalSize, total - jumpSize - runSize);

    int fired = 0;
    // The handler is a plain function pointer, so the lambda cannot capture the local counter and
    // reaches it through a static. The static is set on each run because its initialiser runs only
    // once, while the counter is new every time.
    static int* s_fired = nullptr;
    s_fired = &fired;
    // The events must exist before SetEventHandler, which is expected to fill in the handler of
    // those the cached animations hold.
    duck->m_Events.resize(2);
    m.SetEventHandler([](AnimEvent*, CAnimInstance*) { ++*s_fired; });
    for (AnimEvent& e : duck->m_Events)
        e.handler(&e, nullptr);
    EXPECT_EQ(fired, 2);
    m.Flush();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.m_TotalSize, 0);
}

// Both files of each animation are copied under the same title, because the events come from the
// one beside the text. A missing pack file makes copy_file throw, which fails the test.
TEST_F(AnimFiles, DemoPackAnimationsLoad)
{
    const std::string folder = BinaryDir() + "/gamedata/data/Characters/Anims/";
    struct Case
    {
        const char* name;
        int frames;
        size_t events;
    } cases[] = {{"Walk", 24, 2}, {"Idle", 48, 2}, {"Death", 30, 1}};
    for (const Case& c : cases)
    {
        // Read from a copy, so the pack itself gains no cache files.
        for (const char* ext : {".prs", ".aed"})
            std::filesystem::copy_file(folder + c.name + ext, Path((std::string(c.name) + ext).c_str()),
                                       std::filesystem::copy_options::overwrite_existing);
        CAnim a;
        ASSERT_EQ(a.Read(Path((std::string(c.name) + ".prs").c_str()).c_str()), 1) << c.name;
        EXPECT_EQ(a.m_FrameCount, c.frames);
        EXPECT_EQ(a.m_Events.size(), c.events);
        EXPECT_GE(a.m_TrackCount, 22);
        EXPECT_FLOAT_EQ(a.m_FramesPerSecond, 24.0f);
    }
}

// Checks that a slot points at the very animation the manager holds, and that a missing file
// reports 0.
TEST_F(AnimFiles, LoaderSlotsFillFromTheAnimationCache)
{
    WriteText(Path("Staff.prs"), "Header 1\nTracks 1\n" + BoundsBlock(1) + TrackBlock("BIP01", 3, 10));
    static CAnimManager* s_manager = nullptr;
    CAnimManager manager;
    s_manager = &manager;
    // The services are global, so the whole struct is copied and put back at the end.
    const LoaderServices saved = g_LoaderServices;
    g_LoaderServices.AddAnimation = [](const char* path) { return s_manager->AddAnimation(path); };
    g_LoaderServices.IsLevelReplaying = nullptr;
    ClearAnimSlots();
    EXPECT_EQ(LoadAnimSlot("WALK_WITH_STAFF", Path("Staff.prs").c_str()), 1);
    EXPECT_EQ(AnimSlotTable[WALK_WITH_STAFF].anim, manager.Find(HashName("Staff")));
    // Without this check the comparison above would also pass if both sides were null.
    EXPECT_NE(AnimSlotTable[WALK_WITH_STAFF].anim, nullptr);
    EXPECT_EQ(LoadAnimSlotByIndex(GOAT_WALK, Path("Missing.prs").c_str()), 0);
    // The slots hold pointers into the local manager, so they are emptied before it is destroyed.
    ClearAnimSlots();
    g_LoaderServices = saved;
}

// A text outside the data folder loads, but its cache is not written beside
// it; nor is one reached through "..".
TEST_F(AnimFiles, NoCacheIsWrittenOutsideTheDataFolder)
{
    PrivateFolder outside{"anim-outside", "Q2_ANIM_OUTSIDE_FOLDER"};
    const std::string text = "Header 2\nTracks 1\n" + BoundsBlock(1) + TrackBlock("BIP01", 2, 10);
    const std::string away = (outside.Path() / "Away.prs").string();
    WriteText(away, text);
    WriteText(Path("Inside/Near.prs"), text);
    // "Inside/../.." leads from the data folder to its parent, then into the outside folder by
    // name, so both private folders must share a parent. Inside has to exist for the path to
    // resolve, which is why Near.prs is written first.
    const std::string climbing = Path("Inside/../../") + outside.Path().filename().string() + "/Away.prs";
    for (const std::string& prs : {away, climbing})
    {
        SCOPED_TRACE(prs);
        CAnim a;
        ASSERT_EQ(a.Read(prs.c_str()), 1);
        EXPECT_EQ(a.m_TrackCount, 1);
        EXPECT_FALSE(std::filesystem::exists(outside.Path() / "Away.prb"));
    }
    // The same text within the data folder does leave a cache, so the absence above is due to the
    // place and not to the text.
    CAnim inside;
    ASSERT_EQ(inside.Read(Path("Inside/Near.prs").c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(Path("Inside/Near.prb")));
}

TEST_F(AnimFiles, OptionRReadsTheCacheLeftBesideTheText)
{
    const std::string prs = Path("Cached/Turn.prs");
    WriteText(prs, "Header 5\nTracks 1\n" + BoundsBlock(1) + TrackBlock("BIP01", 3, 10));
    CAnim first;
    ASSERT_EQ(first.Read(prs.c_str()), 1);
    ASSERT_TRUE(std::filesystem::exists(Path("Cached/Turn.prb")));
    // The text changes; with option r the cache made from the old text is used.
    WriteText(prs, "Header 9\nTracks 1\n" + BoundsBlock(1) + TrackBlock("BIP01", 3, 10));
    SetOption('r', 1);
    CAnim cached;
    // The result is kept and checked later: a failing ASSERT returns at once and would leave
    // option r set for the following tests.
    const int32_t read = cached.Read(prs.c_str());
    ClearOption('r');
    ASSERT_EQ(read, 1);
    EXPECT_EQ(cached.m_HeaderValue, 5);
    EXPECT_EQ(cached.m_NameHash, HashName("Turn"));
    // With the option cleared the text is read again, giving 9 and not the cached 5.
    CAnim fresh;
    ASSERT_EQ(fresh.Read(prs.c_str()), 1);
    EXPECT_EQ(fresh.m_HeaderValue, 9);

    // Option q leaves no cache behind.
    WriteText(Path("Plain.prs"), "Header 1\nTracks 1\n" + BoundsBlock(1) + TrackBlock("BIP01", 2, 10));
    SetOption('q', 1);
    CAnim plain;
    EXPECT_EQ(plain.Read(Path("Plain.prs").c_str()), 1);
    ClearOption('q');
    EXPECT_FALSE(std::filesystem::exists(Path("Plain.prb")));
}

// A cache beside its text, no older than it, is the pack's: reading the text
// leaves it as it is (a played data folder is only read); a text changed after
// its cache makes it again.
TEST_F(AnimFiles, ACacheNoOlderThanItsTextIsKept)
{
    namespace fs = std::filesystem;
    const std::string prs = Path("Kept/Step.prs");
    const std::string prb = Path("Kept/Step.prb");
    WriteText(prs, "Header 3\nTracks 1\n" + BoundsBlock(1) + TrackBlock("BIP01", 2, 10));
    // These 20 bytes are no valid cache, being shorter than the 32-byte header, so a rewrite shows
    // in the size and the header value can only come from the text.
    WriteText(prb, "the pack's own cache");
    // Times are set by hand, 5 seconds apart, so the outcome does not hang on how finely the file
    // system keeps them.
    const fs::file_time_type packed = fs::last_write_time(prs) + std::chrono::seconds(5);
    fs::last_write_time(prb, packed);
    CAnim read;
    ASSERT_EQ(read.Read(prs.c_str()), 1);
    EXPECT_EQ(read.m_HeaderValue, 3);
    EXPECT_EQ(fs::file_size(prb), std::string("the pack's own cache").size());
    EXPECT_EQ(fs::last_write_time(prb), packed);

    fs::last_write_time(prb, fs::last_write_time(prs) - std::chrono::seconds(5));
    CAnim again;
    ASSERT_EQ(again.Read(prs.c_str()), 1);
    CAnim cached;
    ASSERT_EQ(cached.ReadBinary(prb.c_str()), 1) << "the stale cache was made again from the text";
    EXPECT_EQ(cached.m_HeaderValue, 3);
}
