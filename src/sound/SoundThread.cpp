// The sound thread: it keeps channel 0 (music and streams) fed, runs the music
// commands the main thread posts through the sound command pipe and decays the
// music intensity. Its state and channel 0 belong to the holder of the
// sound-system mutex; every wait for it is bounded by 10 seconds, after which
// the waiter goes on as if it held it and releases only what it really took.

#include "sound/SoundManager.h"

#include "platform/thread/PlatformThread.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/Pipe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
struct SoundService
{
    CTimedMutex mutex;
    std::thread thread;
    std::atomic<uint32_t> servicing{0};
    std::atomic<uint32_t> quit{0};
    std::atomic<uint32_t> running{0};
    // The pause between turns, cut short by SoundThreadWake and by quitting.
    std::mutex pauseLock;
    std::condition_variable pause;
    bool woken = false;
    // Finished turns, for test hand-offs.
    std::mutex turnLock;
    std::condition_variable turnDone;
    uint32_t turns = 0;
};

SoundService& Service()
{
    static SoundService service;
    return service;
}

constexpr uint32_t kTurnPauseMs = 100;

// The sound thread's turns come at the machine's pace, not the game's: its
// draws come from a generator of its own, so that the music it starts never
// moves the game's dice (nor races the game's thread for them).
thread_local bool t_OnSoundThread = false;
thread_local uint32_t t_SoundThreadRandom = 1;

void SoundThread()
{
    t_OnSoundThread = true;
    SoundService& s = Service();
    for (;;)
    {
        {
            CTimedMutexLock hold(s.mutex, SOUND_MUTEX_WAIT_MS);
            if (s.quit.load())
                break;
            if (s.servicing.load())
                SoundThreadTurn();
        }
        {
            std::lock_guard<std::mutex> hold(s.turnLock);
            ++s.turns;
        }
        s.turnDone.notify_all();
        std::unique_lock<std::mutex> wait(s.pauseLock);
        s.pause.wait_for(wait, std::chrono::milliseconds(kTurnPauseMs),
                         [&] { return s.woken || s.quit.load(); });
        s.woken = false;
    }
    s.running.store(0);
    {
        std::lock_guard<std::mutex> hold(s.turnLock);
        ++s.turns;
    }
    s.turnDone.notify_all();
}

// A program that ends through exit (a fatal error, or a return from the
// entry that skipped the shut-down) stops the thread first: a thread still
// running when the statics go would end the program with an abort.
void StopSoundThreadAtExit()
{
    SoundService& s = Service();
    if (s.thread.joinable() && s.thread.get_id() == std::this_thread::get_id())
    {
        // Ending from the sound thread itself: it cannot wait for itself.
        s.quit.store(1);
        s.thread.detach();
        return;
    }
    StopSoundThread();
}

void EncodeCommand(uint8_t* record, uint32_t command, uint64_t target, uint32_t value, uint32_t flag,
                   uint32_t extra)
{
    StoreLE32(record, command);
    StoreLE32(record + 4, uint32_t(target));
    StoreLE32(record + 8, uint32_t(target >> 32));
    StoreLE32(record + 12, value);
    StoreLE32(record + 16, flag);
    StoreLE32(record + 20, extra);
}
} // namespace

CTimedMutex& SoundSystemMutex()
{
    return Service().mutex;
}

void SoundThreadTurn()
{
    CSoundManager* manager = g_pSoundManager;
    if (!manager)
        return;
    manager->ProcessCommands();
    SoundChannel* music = manager->GetChannel(0);
    if (music && (music->flags & CHANNEL_ACTIVE))
    {
        manager->ServiceStream(music);
        manager->UpdateVolume(music);
    }
    manager->musicIntensity.Update(GameFrameDelta());
}

int32_t StartSoundThread()
{
    SoundService& s = Service();
    if (s.running.load())
        return 1;
    static const bool stopsAtExit = std::atexit(StopSoundThreadAtExit) == 0;
    if (!stopsAtExit)
        LogWarning("StartSoundThread", "the sound thread cannot be stopped at a fatal exit");
    s.servicing.store(0);
    s.quit.store(0);
    CTimedMutexLock hold(s.mutex, SOUND_MUTEX_WAIT_MS);
    s.running.store(1);
    // The thread runs at normal priority: time-critical scheduling needs
    // privileges the game does not have, and a turn is short.
    try
    {
        s.thread = std::thread(&SoundThread);
    }
    catch (const std::system_error& failure)
    {
        s.running.store(0);
        LogError("StartSoundThread", "the sound thread could not be started: %s", failure.what());
    }
    return 1;
}

void ResumeSoundThread()
{
    SoundService& s = Service();
    CTimedMutexLock hold(s.mutex, SOUND_MUTEX_WAIT_MS);
    g_SoundCommandPipe.Clear();
    s.servicing.store(1);
}

void SuspendSoundThread()
{
    SoundService& s = Service();
    CTimedMutexLock hold(s.mutex, SOUND_MUTEX_WAIT_MS);
    g_SoundCommandPipe.Clear();
    s.servicing.store(0);
    if (g_pSoundManager)
        g_pSoundManager->Purge();
}

void StopSoundThread()
{
    SoundService& s = Service();
    {
        CTimedMutexLock hold(s.mutex, SOUND_MUTEX_WAIT_MS);
        s.quit.store(1);
    }
    SoundThreadWake();
    // The thread ends at its next turn; it is joined so that nothing of the
    // sound system is freed under it.
    if (s.thread.joinable())
        s.thread.join();
    s.running.store(0);
    s.servicing.store(0);
}

uint32_t SoundThreadTurnCount()
{
    SoundService& s = Service();
    std::lock_guard<std::mutex> hold(s.turnLock);
    return s.turns;
}

void SoundThreadWaitForTurns(uint32_t count)
{
    SoundService& s = Service();
    std::unique_lock<std::mutex> wait(s.turnLock);
    s.turnDone.wait(wait, [&] { return s.turns >= count || !s.running.load(); });
}

void SoundThreadWake()
{
    SoundService& s = Service();
    {
        std::lock_guard<std::mutex> hold(s.pauseLock);
        s.woken = true;
    }
    s.pause.notify_all();
}

int32_t IsSoundThreadServicing()
{
    return int32_t(Service().servicing.load());
}

int32_t IsSoundThreadRunning()
{
    return int32_t(Service().running.load());
}

int32_t SoundRand15()
{
    return t_OnSoundThread ? Rand15From(t_SoundThreadRandom) : Rand15();
}

// ---------------------------------------------------------------- music requests

void CSoundManager::PostMusicEvent(CSoundBank* bank, SoundEventId id, int32_t loop, int32_t useMusicVolume)
{
    uint8_t record[SOUND_COMMAND_BYTES];
    EncodeCommand(record, SOUND_COMMAND_MUSIC_EVENT, uint64_t(reinterpret_cast<uintptr_t>(bank)), id,
                  loop ? 1 : 0, useMusicVolume ? 1 : 0);
    g_SoundCommandPipe.Write(record, int32_t(SOUND_COMMAND_BYTES));
}

void CSoundManager::PostMusicSample(uint32_t sampleId)
{
    uint8_t record[SOUND_COMMAND_BYTES];
    EncodeCommand(record, SOUND_COMMAND_STREAM_SAMPLE, sampleId, 0, 0, 0);
    g_SoundCommandPipe.Write(record, int32_t(SOUND_COMMAND_BYTES));
}

void CSoundManager::PostMusicSampleAlt(uint32_t sampleId)
{
    uint8_t record[SOUND_COMMAND_BYTES];
    EncodeCommand(record, SOUND_COMMAND_STREAM_SAMPLE, sampleId, 1, 0, 0);
    g_SoundCommandPipe.Write(record, int32_t(SOUND_COMMAND_BYTES));
}

void CSoundManager::PlayMusic(CSoundBank* bank, SoundEventId id, int32_t useMusicVolume)
{
    musicBank = bank;
    musicEvent = id;
    if (bank)
        PostMusicEvent(bank, id, 1, useMusicVolume);
}

void CSoundManager::PlayMusicSampleQueued(uint32_t sampleId)
{
    if (sampleId)
        PostMusicSample(sampleId);
}

void CSoundManager::PlayMusicSampleQueuedAlt(uint32_t sampleId)
{
    if (sampleId)
        PostMusicSampleAlt(sampleId);
}

void CSoundManager::StopMusic()
{
    if (!initialised)
        return;
    // The sound thread may be servicing channel 0: stop it only while holding the mutex.
    CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
    StopChannel(GetChannel(0));
}

void CSoundManager::ProcessCommands()
{
    uint8_t record[64];
    int32_t length = 0;
    while (g_SoundCommandPipe.Read(record, &length, int32_t(sizeof record)))
    {
        if (length != int32_t(SOUND_COMMAND_BYTES))
        {
            LogWarning("CSoundManager::ProcessCommands", "dropped a sound command of %d bytes", length);
            continue;
        }
        uint32_t command = LoadLE32(record);
        uint64_t target = uint64_t(LoadLE32(record + 4)) | (uint64_t(LoadLE32(record + 8)) << 32);
        uint32_t value = LoadLE32(record + 12);
        uint32_t flag = LoadLE32(record + 16);
        uint32_t extra = LoadLE32(record + 20);
        if (command == SOUND_COMMAND_MUSIC_EVENT)
        {
            CSoundBank* bank = reinterpret_cast<CSoundBank*>(uintptr_t(target));
            // A bank freed since the command was posted is never touched.
            if (!IsBankLoaded(bank))
                continue;
            if (flag)
                PlayMusicEventAlt(bank, SoundEventId(value), int32_t(extra));
            else
                PlayMusicEvent(bank, SoundEventId(value), int32_t(extra));
        }
        else if (command == SOUND_COMMAND_STREAM_SAMPLE)
        {
            if (value)
                PlayMusicSampleAlt(uint32_t(target));
            else
                PlayMusicSample(uint32_t(target));
        }
    }
}

void CSoundManager::PlayMusicEntry(const SoundEventEntry* entry, int32_t useMusicVolume, int32_t loop,
                                   int32_t keepMusicBit)
{
    if (!entry)
        return;
    musicSection = 0;
    if (initialised)
        StopChannel(GetChannel(0));
    if (!enabled)
        return;
    SoundChannel* channel = AllocChannel(SOUND_GROUP_MUSIC, 15);
    if (!channel)
        return;
    if (!keepMusicBit)
    {
        if (useMusicVolume)
            channel->flags |= CHANNEL_MUSIC_VOLUME;
        else
            channel->flags &= ~CHANNEL_MUSIC_VOLUME;
    }
    if (loop)
        channel->flags |= CHANNEL_LOOPING;
    StartChannel(channel, entry);
}

void CSoundManager::PlayMusicEvent(CSoundBank* bank, SoundEventId id, int32_t useMusicVolume)
{
    PlayMusicEntry(bank ? bank->FindEvent(id) : nullptr, useMusicVolume, 0, 0);
}

void CSoundManager::PlayMusicEventAlt(CSoundBank* bank, SoundEventId id, int32_t useMusicVolume)
{
    PlayMusicEntry(bank ? bank->FindEvent(id) : nullptr, useMusicVolume, 1, 0);
}

void CSoundManager::PlayMusicSample(uint32_t sampleId)
{
    SoundEventEntry entry{};
    entry.sampleId = sampleId;
    entry.volume = 1.0f;
    PlayMusicEntry(&entry, 1, 0, 1);
}

void CSoundManager::PlayMusicSampleAlt(uint32_t sampleId)
{
    SoundEventEntry entry{};
    entry.sampleId = sampleId;
    entry.volume = 1.0f;
    PlayMusicEntry(&entry, 1, 1, 1);
}
