// Key-frame controllers: the ".kan" reader and cache, axis remapping, and the
// track players that write eased joint matrices into override lists.

#include "anim/TmController.h"
#include "AnimFixtures.h"
#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "anim/TmKeyAnimManager.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/PrivateFolder.h"

#include "render/text/Locale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
// Times are in seconds and angles in degrees. Time is when the key starts, counted from the start
// of the track.
struct KeySpec
{
    uint32_t flags;
    float time, duration;
    FVEC3 angles, position;
    // An envelope goes to the target and back to rest; otherwise the curve
    // rises over the whole transition and ends on the target.
    bool envelope = false;
};

// Builds the file in memory, in reading order: Header, then each Track followed by its keys. The
// track and key counts are whatever the caller passes and are not checked against what is
// appended, which lets a test claim more than the data holds.
struct KanBytes
{
    std::vector<uint8_t> b;
    // Words are stored little-endian whatever the byte order of the machine.
    void U32(uint32_t v)
    {
        uint8_t x[4];
        StoreLE32(x, v);
        b.insert(b.end(), x, x + 4);
    }
    void F32(float v)
    {
        uint8_t x[4];
        StoreLEFloat(x, v);
        b.insert(b.end(), x, x + 4);
    }
    // A name fills exactly 64 bytes. The array starts as zeros and at most 63 characters are
    // copied, so a long name is cut and still ends in a zero.
    void Name(const char* n)
    {
        char f[64] = {};
        std::strncpy(f, n, 63);
        b.insert(b.end(), f, f + 64);
    }
    void Header(uint32_t tracks)
    {
        U32(0x4D4E414B);
        U32(0);
        Name("anim");
        U32(0);
        U32(tracks);
    }
    // The fixed part is 96 bytes and ends with the channel count. After it come all the hashes,
    // then all the 64-byte names, so each channel adds 68 bytes in two separate runs.
    void Track(uint32_t flags, float mn, float mx, uint32_t keys, const std::vector<uint32_t>& channels)
    {
        U32(0);
        U32(0);
        Name("track");
        U32(flags);
        F32(mn);
        F32(mx);
        U32(HashStringNoCase("track"));
        U32(keys);
        U32(uint32_t(channels.size()));
        for (uint32_t h : channels)
            U32(h);
        for (size_t i = 0; i < channels.size(); ++i)
            Name("joint");
    }
    // A key is 100 bytes, 92 of them after its first two words. The second curve value is the one
    // read back as easeOutStart.
    void Key(const KeySpec& k)
    {
        U32(0);
        U32(92);
        U32(k.flags);
        U32(0);
        const float envelope[6] = {0.4f, 0.6f, 0.3f, 0.3f, 0.3f, 0.3f};
        const float rising[6] = {1.0f, 1.0f, 0.3f, 0.3f, 1.0f, 0.0f};
        for (float v : k.envelope ? envelope : rising)
            F32(v);
        F32(k.time);
        F32(k.duration);
        F32(k.angles.x);
        F32(k.angles.y);
        F32(k.angles.z);
        // Four zeros stand between the angles and the position; the rotation the tests expect
        // follows from the angles.
        for (int i = 0; i < 4; ++i)
            F32(0.0f);
        F32(k.position.x);
        F32(k.position.y);
        F32(k.position.z);
        for (int i = 0; i < 3; ++i)
            F32(1.0f);
    }
};

// The clock counts whole milliseconds. Adding a half rounds to the nearest, so a product just
// below a whole number does not lose one. Seconds must not be negative, as the result is unsigned.
void SetSeconds(CGameClock& clock, float seconds)
{
    clock.m_Time = uint32_t(seconds * 1000.0f + 0.5f);
}

// A one-track key animation of the given keys on the head.
CTmKeyAnim MakeAnim(const std::vector<KeySpec>& keys, uint32_t trackFlags = 0, float mn = -1.0f,
                    float mx = -1.0f)
{
    KanBytes k;
    k.Header(1);
    k.Track(trackFlags, mn, mx, uint32_t(keys.size()), {HashString("BIP01 HEAD")});
    for (const KeySpec& s : keys)
        k.Key(s);
    CTmKeyAnim a;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(a.ReadChunks(k.b.data(), k.b.size()), 1);
    return a;
}

// Ties one track player to its own clock and override list. The player is handed the addresses of
// the list and the track, so a Player should not be copied, and each test keeps the animation in a
// local declared before it.
struct Player
{
    JointOverrideList list;
    CTmTrackPlayer p;
    CGameClock clock;

    explicit Player(const CTmKeyTrack& track)
    {
        p.Bind(nullptr, &list);
        p.SetRunning(1);
        p.SetTrack(&track);
        // The clock stands at 0 when the player is reset, so key times and test times share the
        // same zero.
        SetSeconds(clock, 0.0f);
        p.ResetToDefaults(&clock);
    }
    // One call is one update, so a test has to step through each moment it wants the player to
    // notice, in rising order.
    void At(float seconds)
    {
        SetSeconds(clock, seconds);
        p.Update(&clock);
    }
    // The player's first channel gives an index into the list, so this needs a track with at least
    // one channel that found an entry.
    FVEC3 Position() const { return list.entries[p.m_ChannelEntries[0]].matrix.GetTranslation(); }
};
} // namespace

TEST(TmKeyAnim, ReadsTracksKeysAndRotationsFromAngles)
{
    CTmKeyAnim a =
        MakeAnim({{0x2 | 0x1, 0.0f, 0.5f, {0.0f, 90.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, true}}, 0x1, 1.0f, 3.0f);
    ASSERT_EQ(a.m_Tracks.size(), 1u);
    const CTmKeyTrack& t = a.m_Tracks[0];
    EXPECT_EQ(t.flags, 0x1u);
    EXPECT_FLOAT_EQ(t.delayMax, 3.0f);
    ASSERT_EQ(t.ChannelCount(), 1);
    EXPECT_EQ(t.jointHashes[0], HashString("BIP01 HEAD"));
    ASSERT_EQ(t.keys.size(), 1u);
    const CTmKey& k = t.keys[0];
    EXPECT_FLOAT_EQ(k.duration, 0.5f);
    EXPECT_FLOAT_EQ(k.position.z, 3.0f);
    // A turn of 90 degrees about y has the half angle 45, so y and w are both sin 45 = cos 45 =
    // sqrt(0.5).
    EXPECT_NEAR(k.rotation.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(k.rotation.w, std::sqrt(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(k.curve.easeOutStart, 0.6f);
}

// The counts claimed are far beyond the 480 bytes given. The first track must end up with the one
// key that is there, and the last one with none, while the read as a whole still succeeds and logs
// something.
TEST(TmKeyAnim, CountsAreBoundedByTheFileAndShortFilesReadAsZero)
{
    Quiet quiet;
    KanBytes k;
    k.Header(0x7FFFFFFF);
    k.Track(0, 0.0f, 0.0f, 0xFFFFFFF0u, {1, 2, 3});
    k.Key({0x2, 0.0f, 1.0f, {0, 0, 0}, {0, 0, 0}});
    CTmKeyAnim a;
    ASSERT_EQ(a.ReadChunks(k.b.data(), k.b.size()), 1);
    // No more tracks than the bytes could hold; those past the data read as zero.
    ASSERT_GE(a.m_Tracks.size(), 1u);
    ASSERT_LE(a.m_Tracks.size(), k.b.size() / (KAN_CHUNK_BYTES + KAN_TRACK_HEADER_BYTES));
    EXPECT_EQ(a.m_Tracks.back().keys.size(), 0u);
    EXPECT_EQ(a.m_Tracks[0].ChannelCount(), 3);
    EXPECT_EQ(a.m_Tracks[0].keys.size(), 1u);
    EXPECT_FALSE(quiet.Lines().empty());

    KanBytes huge;
    huge.Header(1);
    huge.Track(0, 0.0f, 0.0f, 0, {});
    // With no channels the track ends on its channel count, so the last four bytes are that word.
    StoreLE32(huge.b.data() + huge.b.size() - 4, 0x40000000u); // a channel count no file holds
    CTmKeyAnim b;
    ASSERT_EQ(b.ReadChunks(huge.b.data(), huge.b.size()), 1);
    EXPECT_EQ(b.m_Tracks[0].ChannelCount(), 0);

    CTmKeyAnim c;
    // Ten bytes do not even hold the 80-byte header, and this is the case that returns 0.
    EXPECT_EQ(c.ReadChunks(huge.b.data(), 10), 0);
}

// The last case shows why the order matters: 0x880 joins 0x800 and 0x80. Negating first turns (1,
// 2, 3) into (-1, 2, -3) and swapping x and y gives (2, -1, -3); swapping first would give (-2, 1,
// -3).
TEST(TmKeyAnim, VectorsRemapByNegationThenAxisOrder)
{
    struct Case
    {
        uint32_t flags;
        FVEC3 out;
    } cases[] = {
        {0x800, {-1, 2, -3}}, {0x2000, {1, 2, 3}}, {0x80, {2, 1, 3}},    {0x1000, {1, -2, 3}},
        {0x40, {1, 3, 2}},    {0x400, {3, 2, 1}},  {0x880, {2, -1, -3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TmRemapVector(c.flags, FVEC3(1, 2, 3)), c.out) << std::hex << c.flags;
}

// Walks through two live keys with a skipped one between them. The skipped key would move x to 99,
// so x staying at 4 after its start time shows it was not applied. Before the first key is due,
// the current key is -1.
TEST(TmTrackPlayer, KeysApplyInOrderAndTransitionsReachTheirTargets)
{
    CTmKeyAnim a = MakeAnim({{0x1, 0.5f, 0.5f, {0, 0, 0}, {4, 0, 0}},
                             {0x1 | TMKEY_SKIPPED, 1.0f, 0.5f, {0, 0, 0}, {99, 0, 0}},
                             {0x1, 1.5f, 0.5f, {0, 0, 0}, {0, 8, 0}}});
    Player pl(a.m_Tracks[0]);
    pl.At(0.25f);
    EXPECT_EQ(pl.p.m_CurrentKey, -1);
    pl.At(0.5f);
    EXPECT_EQ(pl.p.m_CurrentKey, 0);
    pl.At(1.0f); // exactly 0.5 s into the transition: the target
    EXPECT_TRUE(Near(pl.Position().x, 4.0f));
    pl.At(1.2f);
    EXPECT_TRUE(Near(pl.Position().x, 4.0f));
    EXPECT_EQ(pl.p.m_NextKey, 2); // the skipped key is passed over
    pl.At(1.5f);
    EXPECT_EQ(pl.p.m_CurrentKey, 2);
    pl.At(2.0f);
    EXPECT_TRUE(Near(pl.Position().y, 8.0f));
    EXPECT_EQ(pl.list.entries[0].hash, HashString("BIP01 HEAD"));
    EXPECT_EQ(pl.list.entries[0].active, 1);
    // The last key ended at 2.0 and no other follows, so the player counts as finished.
    pl.At(3.0f);
    EXPECT_TRUE(pl.p.m_PlayerFlags & CTmTrackPlayer::FINISHED);
}

// The top speed m follows from needing f(1) = 1: the two ramps of 0.3 take 0.6 off a full 2, which
// leaves 1.4 m = 1. A quarter in, x is 10 * 0.0625 / (1.4 * 0.3), about 1.49; halfway it is 10 *
// 0.7 / 1.4 = 5.
TEST(TmTrackPlayer, EasingFollowsTheCurve)
{
    // Rising curve (1, 1, 0.3, 0.3): a quarter of the way in, m = 1 / 1.4 and
    // x = 0.25 < 0.3, so f = m x^2 / 0.3.
    CTmKeyAnim a = MakeAnim({{0x1, 0.0f, 1.0f, {0, 0, 0}, {10, 0, 0}}});
    Player pl(a.m_Tracks[0]);
    // The update at 0 starts the key, so the next one lies 0.25 s into its transition.
    pl.At(0.0f);
    pl.At(0.25f);
    const float m = 1.0f / 1.4f;
    EXPECT_NEAR(pl.Position().x, 10.0f * m * 0.0625f / 0.3f, 1e-3f);
    pl.At(0.5f);
    EXPECT_NEAR(pl.Position().x, 10.0f * m * (2.0f * 0.5f - 0.3f), 1e-3f);

    // The envelope holds the target between 0.4 and 0.6 and falls back to rest.
    CTmKeyAnim e = MakeAnim({{0x1, 0.0f, 1.0f, {0, 0, 0}, {10, 0, 0}, true}});
    Player ep(e.m_Tracks[0]);
    ep.At(0.0f);
    ep.At(0.5f);
    EXPECT_NEAR(ep.Position().x, 10.0f, 1e-4f);
    ep.At(0.8f);
    EXPECT_LT(ep.Position().x, 10.0f);
    EXPECT_GT(ep.Position().x, 0.0f);
    ep.At(1.2f);
    EXPECT_NEAR(ep.Position().x, 0.0f, 1e-4f);
}

// A duration of zero must give the target at once and not a division by zero, hence the NaN check.
// With the restart flag the key begins anew after its end, so the joint is back at rest and the
// transition is not marked finished.
TEST(TmTrackPlayer, ZeroDurationEndsAtOnceAndRestartGoesBackToRest)
{
    CTmKeyAnim a = MakeAnim({{0x1, 0.0f, 0.0f, {0, 0, 0}, {2, 0, 0}}});
    Player pl(a.m_Tracks[0]);
    pl.At(0.0f);
    EXPECT_TRUE(Near(pl.Position().x, 2.0f));
    EXPECT_FALSE(std::isnan(pl.Position().x));

    CTmKeyAnim r = MakeAnim({{0x1 | TMKEY_DISABLED_OR_RESTART, 0.0f, 0.5f, {0, 0, 0}, {2, 0, 0}}});
    Player rp(r.m_Tracks[0]);
    rp.At(0.0f);
    rp.At(0.6f); // past the end: starts again from the rest values
    EXPECT_TRUE(Near(rp.Position().x, 0.0f));
    EXPECT_FALSE(rp.p.m_Flags & CTmTrackPlayer::TRANSITION_FINISHED);
}

TEST(TmTrackPlayer, RepeatWaitsBetweenTheDelays)
{
    CTmKeyAnim a = MakeAnim({{0x1, 0.0f, 0.5f, {0, 0, 0}, {1, 0, 0}}}, 0x1, 1.0f, 3.0f);
    Player pl(a.m_Tracks[0]);
    pl.At(0.0f);
    pl.At(0.6f);
    pl.At(0.7f);
    EXPECT_GE(pl.p.m_TimeBase, 0.7f + 1.0f - 1e-4f);
    EXPECT_LE(pl.p.m_TimeBase, 0.7f + 3.0f + 1e-4f);

    CTmKeyAnim now = MakeAnim({{0x1, 0.0f, 0.5f, {0, 0, 0}, {1, 0, 0}}}, 0x1, -1.0f, 3.0f);
    Player np(now.m_Tracks[0]);
    np.At(0.0f);
    np.At(0.6f);
    np.At(0.7f);
    EXPECT_FLOAT_EQ(np.p.m_TimeBase, 0.7f);
}

// Each player wants four channels but may take two, so the first five fill the ten list entries.
// The last player gets none, although the same hashes are already in the list.
TEST(TmTrackPlayer, ChannelsStayWithinTwoAndTheListWithinTen)
{
    KanBytes k;
    k.Header(1);
    k.Track(0, -1.0f, -1.0f, 1, {11, 22, 33, 44});
    k.Key({0x2, 0.0f, 1.0f, {0, 0, 0}, {0, 0, 0}});
    CTmKeyAnim a;
    ASSERT_EQ(a.ReadChunks(k.b.data(), k.b.size()), 1);
    JointOverrideList list;
    CTmTrackPlayer players[8];
    for (CTmTrackPlayer& p : players)
    {
        p.Bind(nullptr, &list);
        // Setting the track again must not claim further channels.
        for (int i = 0; i < 5; ++i)
            p.SetTrack(&a.m_Tracks[0]);
        EXPECT_LE(p.m_ChannelCount, TM_PLAYER_CHANNELS);
    }
    EXPECT_EQ(list.count, JOINT_OVERRIDE_CAPACITY);
    EXPECT_EQ(players[0].m_ChannelCount, 2);
    EXPECT_EQ(players[7].m_ChannelCount, 0);
}

// A paused track keeps its place in the order and differs only in the running flag. An index past
// the end gives null. After Purge the two player pointers are no longer used.
TEST(TmController, PlayersUpdateInOrderAndPurge)
{
    CTmController c;
    CTmTrackPlayer* head = c.AddTrack("HEAD_CONTROL");
    CTmTrackPlayer* jaw = c.AddPausedTrack("JAW_CONTROL");
    EXPECT_EQ(c.GetTrack(0), head);
    EXPECT_EQ(c.GetTrack(1), jaw);
    EXPECT_EQ(c.GetTrack(2), nullptr);
    EXPECT_TRUE(head->m_PlayerFlags & CTmTrackPlayer::RUNNING);
    EXPECT_FALSE(jaw->m_PlayerFlags & CTmTrackPlayer::RUNNING);
    EXPECT_EQ(head->m_NameHash, HashStringNoCase("head_control"));
    CGameClock clock;
    c.Update(&clock);
    c.Purge();
    EXPECT_EQ(c.m_TrackCount, 0);
    EXPECT_EQ(c.GetTrack(0), nullptr);
}

namespace
{
// The manager looks for its files relative to the current directory, so the fixture moves the
// whole process into a private folder.
class KeyAnimFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        m_old = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
    }
    void TearDown() override
    {
        // Leaves the private folder before the member that owns it is destroyed.
        std::filesystem::current_path(m_old);
        SetUseSearchPaths(1);
    }
    // Writes the same small valid animation, one track with one key, under any name. The contents
    // never differ, so tests tell animations apart by pointer and name.
    void Write(const std::string& rel)
    {
        KanBytes k;
        k.Header(1);
        k.Track(0, -1.0f, -1.0f, 1, {HashString("BIP01 HEAD")});
        k.Key({0x2, 0.0f, 1.0f, {0, 0, 0}, {0, 0, 0}});
        std::filesystem::path p = m_folder.Path() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(k.b.data()), std::streamsize(k.b.size()));
    }

    PrivateFolder m_folder{"kan", "Q2_KAN_TEST_FOLDER"};
    std::filesystem::path m_old;
};
} // namespace

// Lookups ignore case and an extension in the name, so three spellings return one object and the
// count stays at 1. Failed loads must not add to it either.
TEST_F(KeyAnimFolder, LoadsOnceByNameAndFromTheLanguageFolder)
{
    Write("Data/Characters/KeyAnims/Nod.kan");
    Write("Data/Characters/KeyAnims/French/Parle.kan");
    CTmKeyAnimManager m;
    CTmKeyAnim* nod = m.LoadAnim("Nod");
    ASSERT_NE(nod, nullptr);
    EXPECT_EQ(m.LoadAnim("NOD.kan"), nod);
    EXPECT_EQ(m.LoadAnim("nod"), nod);
    EXPECT_EQ(m.m_Count, 1);
    EXPECT_EQ(nod->m_NameHash, HashStringNoCase("Nod"));
    // The language folder is the locale's current language: French holds it,
    // English does not.
    CLocale locale;
    CLocale* previous = g_pLocale;
    g_pLocale = &locale;
    EXPECT_EQ(m.LoadAnim("Parle"), nullptr);
    locale.m_CurrentLanguage = 1;
    EXPECT_NE(m.LoadAnim("Parle"), nullptr);
    // The locale is a local, so the global pointer goes back before it is destroyed.
    g_pLocale = previous;
    EXPECT_EQ(m.LoadAnim("Missing"), nullptr);
    EXPECT_EQ(m.m_Count, 2);
    // The animation is already held, so it is found by name even though the French locale is gone.
    EXPECT_EQ(m.GetAnim(1), m.LoadAnim("parle"));
    m.Purge();
    EXPECT_EQ(m.GetAnim(0), nullptr);
}

// A name from a movie file or a script that climbs out of the key animation
// folders is refused before any folder is looked in, even where a file waits.
TEST_F(KeyAnimFolder, ANameLeavingTheFolderIsRefused)
{
    // A file waits at each level the climbing names lead to: from KeyAnims, one step up is
    // Data/Characters, two are Data and three the private folder. Without them a null result could
    // just mean that nothing was found.
    Write("Data/Characters/Outside.kan");
    Write("Data/Outside.kan");
    Write("Outside.kan");
    CTmKeyAnimManager m;
    for (const char* name : {"../Outside", "../../Outside.kan", "../../../Outside", "..\\..\\Outside",
                             "/tmp/Outside", "Sub/../../Outside"})
    {
        // A new capture for each name, so a message logged for an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_EQ(m.LoadAnim(name), nullptr) << name;
        EXPECT_TRUE(log.Contains("inside the data folder")) << name;
    }
    EXPECT_EQ(m.m_Count, 0);
}

TEST(TmKeyAnim, DemoPackHeadLookReads)
{
    const std::string path = BinaryDir() + "/gamedata/data/Characters/KeyAnims/HeadLook.kan";
    std::ifstream in(path, std::ios::binary);
    // If the file cannot be opened the vector stays empty and the ASSERT on ReadChunks ends the
    // test. The extra parentheses keep the line from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CTmKeyAnim a;
    ASSERT_EQ(a.ReadChunks(bytes.data(), bytes.size()), 1);
    ASSERT_EQ(a.m_Tracks.size(), 1u);
    EXPECT_EQ(a.m_Tracks[0].ChannelCount(), 2);
    EXPECT_EQ(a.m_Tracks[0].jointHashes[1], HashString("BIP01 NECK"));
    EXPECT_EQ(a.m_Tracks[0].keys.size(), 3u);
}
