// The sound thread with deterministic hand-offs: the test wakes the thread
// from its pause and waits for whole turns to finish, never for a time.
#include "support/devices/SoundFixture.h"
#include "support/files/LooseFileFolder.h"

#include "platform/thread/PlatformThread.h"

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/Pipe.h"

#include <fstream>

namespace
{
class SoundThread : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        for (const char* name : {"First", "Second"})
        {
            std::vector<int16_t> tone(22050, 3000);
            std::string adpcm = AdpcmEncodeStereo(tone, tone, false);
            std::string path = folder.Path() + "/" + name + ".psf";
            std::string file = SoundStreamFile(44100, adpcm);
            std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
            chunks += SoundChunk("PFST", SoundStreamChunkData(0xFFFFFFFFu, SoundSampleId(name), 44100, 4,
                                                              uint32_t(adpcm.size() / 2), path));
        }
        SoundEntryDesc first, second;
        first.sampleId = SoundSampleId("First");
        second.sampleId = SoundSampleId("Second");
        // Event 3 draws twice when it starts: which entry, and its pitch.
        SoundEntryDesc firstVaried = first, secondVaried = second;
        firstVaried.pitchVariation = secondVaried.pitchVariation = 0.2f;
        chunks += SoundChunk("BANK", SoundBankChunkData(1, {{1, {first}}, {2, {second}},
                                                             {3, {firstVaried, secondVaried}}}));
        ASSERT_EQ(LoadCache(chunks), SOUND_CACHE_READ);
        bank = manager->bankList;
    }
    void TearDown() override
    {
        StopSoundThread();
        g_SoundCommandPipe.Clear();
        SoundFixture::TearDown();
    }
    // Lets the thread run at least one whole turn that starts after this call.
    static void OneTurn()
    {
        uint32_t seen = SoundThreadTurnCount();
        SoundThreadWake();
        SoundThreadWaitForTurns(seen + 1);
        SoundThreadWake();
        SoundThreadWaitForTurns(seen + 2);
    }
    uint32_t MusicSample()
    {
        CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
        SoundChannel* music = manager->GetChannel(0);
        return (music->flags & CHANNEL_ACTIVE) && music->source ? music->source->sampleId : 0;
    }

    LooseFileFolder folder{"soundthread"};
    std::string chunks;
    CSoundBank* bank = nullptr;
};

TEST_F(SoundThread, StartsIdleServesWhenResumedAndPlaysPostedMusic)
{
    ASSERT_EQ(StartSoundThread(), 1);
    EXPECT_EQ(IsSoundThreadRunning(), 1);
    EXPECT_EQ(IsSoundThreadServicing(), 0);
    manager->PlayMusic(bank, 1, 1);
    OneTurn();
    EXPECT_EQ(MusicSample(), 0u); // not serving: the command waits in the pipe

    ResumeSoundThread(); // empties the pipe
    EXPECT_EQ(IsSoundThreadServicing(), 1);
    EXPECT_EQ(g_SoundCommandPipe.GetUsed(), 0);
    manager->PlayMusic(bank, 1, 1);
    OneTurn();
    EXPECT_EQ(MusicSample(), SoundSampleId("First"));
    {
        CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
        EXPECT_TRUE(manager->GetChannel(0)->flags & CHANNEL_LOOPING);
        EXPECT_TRUE(manager->GetChannel(0)->flags & CHANNEL_MUSIC_VOLUME);
    }
    // A second request stops the first music and starts the new one.
    manager->PlayMusic(bank, 2, 0);
    OneTurn();
    EXPECT_EQ(MusicSample(), SoundSampleId("Second"));
    // Stopping from the main thread while the thread serves.
    manager->StopMusic();
    EXPECT_EQ(MusicSample(), 0u);
    // The thread decays the music intensity on its turns.
    manager->musicIntensity.AddEvent(1);
    clock.m_FrameDelta = 1.0f;
    OneTurn();
    EXPECT_LT(manager->musicIntensity.GetLevel(), 2.5f);
}

// The thread's turns come at the machine's pace: the music it starts draws
// from dice of its own, and the game's draws go on as if it had drawn none.
TEST_F(SoundThread, MusicStartedOnTheThreadLeavesTheGamesDiceAlone)
{
    ASSERT_EQ(StartSoundThread(), 1);
    ResumeSoundThread();
    SeedRand15(1234);
    uint32_t expected = 1234;
    manager->PlayMusic(bank, 3, 1);
    OneTurn();
    EXPECT_NE(MusicSample(), 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Rand15(), Rand15From(expected));
    // Chosen on the game's thread, the same event draws from the game's dice.
    EXPECT_NE(bank->FindEvent(3), nullptr);
    EXPECT_NE(Rand15(), Rand15From(expected));
}

TEST_F(SoundThread, SuspendPurgesAndDropsCommandsAndStopEndsTheThread)
{
    ASSERT_EQ(StartSoundThread(), 1);
    ResumeSoundThread();
    manager->PlayMusicSampleQueuedAlt(SoundSampleId("First"));
    OneTurn();
    EXPECT_EQ(MusicSample(), SoundSampleId("First"));
    SuspendSoundThread();
    EXPECT_EQ(IsSoundThreadServicing(), 0);
    EXPECT_EQ(MusicSample(), 0u);
    EXPECT_EQ(manager->bankList, nullptr);
    EXPECT_EQ(manager->sampleTree, nullptr);

    // Posted while suspended: dropped by the next resume.
    ASSERT_EQ(LoadCache(chunks), SOUND_CACHE_READ);
    manager->PlayMusicSampleQueued(SoundSampleId("First"));
    EXPECT_GT(g_SoundCommandPipe.GetUsed(), 0);
    ResumeSoundThread();
    OneTurn();
    EXPECT_EQ(MusicSample(), 0u);

    StopSoundThread();
    EXPECT_EQ(IsSoundThreadRunning(), 0);
    // After the stop no command runs.
    manager->PlayMusicSampleQueued(SoundSampleId("First"));
    EXPECT_EQ(MusicSample(), 0u);
    // The thread starts again after a stop.
    ASSERT_EQ(StartSoundThread(), 1);
    EXPECT_EQ(IsSoundThreadRunning(), 1);
}

TEST_F(SoundThread, ACommandForAFreedBankIsNeverRun)
{
    // Driven by hand: one turn of the thread's work, no thread.
    ResumeSoundThread();
    CSoundBank* stale = bank;
    manager->PlayMusic(stale, 1, 1);
    manager->DeleteBankList();
    SoundThreadTurn();
    EXPECT_EQ(MusicSample(), 0u);
    EXPECT_EQ(g_SoundCommandPipe.GetUsed(), 0);
    SuspendSoundThread();
}

TEST_F(SoundThread, AManagerDeletedWhileTheThreadRunsIsOutOfItsReach)
{
    ASSERT_EQ(StartSoundThread(), 1);
    ResumeSoundThread();
    manager->PlayMusicSampleQueuedAlt(SoundSampleId("First"));
    OneTurn();
    TrackedDelete("SoundThreadTest", manager);
    EXPECT_EQ(g_pSoundManager, nullptr);
    manager = nullptr;
    OneTurn(); // the thread's turns go on without a manager
    EXPECT_EQ(IsSoundThreadRunning(), 1);
}

TEST(SoundMutex, AWaitThatTimesOutReleasesNothing)
{
    // The thread-side lock remembers whether it was taken.
    CTimedMutex& mutex = SoundSystemMutex();
    std::atomic<int> stage{0};
    CPlatformThread holder;
    holder.Start(
        [](void* s) -> uint32_t
        {
            auto* st = static_cast<std::atomic<int>*>(s);
            SoundSystemMutex().Wait(INFINITE);
            st->store(1);
            while (st->load() != 2)
            {
            }
            SoundSystemMutex().Release();
            return 0;
        },
        &stage, THREAD_PRIORITY_NORMAL);
    while (stage.load() != 1)
    {
    }
    {
        CTimedMutexLock lock(mutex, 0);
        EXPECT_EQ(lock.Taken(), 0);
    }
    EXPECT_EQ(mutex.Release(), 0); // this thread never held it
    stage.store(2);
    holder.Join(nullptr);
    CTimedMutexLock lock(mutex, SOUND_MUTEX_WAIT_MS);
    EXPECT_EQ(lock.Taken(), 1);
}
} // namespace
