#pragma once
// The one sound system object: the DirectSound device, a fixed array of
// playback channels, the listeners, the loaded banks, the sample tree of the
// level's sound cache, the sound environments and sound objects, two sequence
// slots and the music intensity. Game code plays events by bank and 16-bit id;
// the manager picks a channel by priority, streams the chosen entry's sample
// through the channel's two-second ring and sets volume and pan once a frame.
//
// Channel 0 (music and streams) is serviced by the sound thread under the
// sound-system mutex; every other channel by Update on the main thread.
//
// Channel groups (first channel, count): 0 general effects (10, general
// count), 1 non-positional sound (9, 1), 2 sound objects (1, 4), 3 sound
// environments (5, 4), 4 music and streams (0, 1).

#include "sound/MusicIntensity.h"
#include "sound/SoundBank.h"
#include "sound/WaveDataSource.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IDirectSound8;
class IDirectSoundBuffer8;
class IDirectSound3DBuffer;
class IDirectSound3DListener;
struct SoundByteReader;

// SoundChannel::flags.
constexpr uint32_t CHANNEL_ACTIVE = 0x0001;
constexpr uint32_t CHANNEL_POSITIONED = 0x0004;
constexpr uint32_t CHANNEL_LOOPING = 0x0008;
constexpr uint32_t CHANNEL_HALF_SHIFT = 4;
constexpr uint32_t CHANNEL_HALF_MASK = 0x0030;
constexpr uint32_t CHANNEL_FRAME_SHIFT = 6;
constexpr uint32_t CHANNEL_FRAME_MASK = 0x01C0;
constexpr uint32_t CHANNEL_STOPPING = 0x0200;
constexpr uint32_t CHANNEL_MUSIC_VOLUME = 0x0400;
constexpr uint32_t CHANNEL_PRIORITY_SHIFT = 11;
constexpr uint32_t CHANNEL_PRIORITY_MASK = 0x7800;

constexpr uint32_t SOUND_GROUP_GENERAL = 0;
constexpr uint32_t SOUND_GROUP_2D = 1;
constexpr uint32_t SOUND_GROUP_OBJECTS = 2;
constexpr uint32_t SOUND_GROUP_ENVIRONMENTS = 3;
constexpr uint32_t SOUND_GROUP_MUSIC = 4;
constexpr uint32_t SOUND_GROUP_COUNT = 5;

constexpr uint32_t SOUND_FIXED_CHANNELS = 10;
constexpr uint32_t SOUND_RATE = 44100;
constexpr uint32_t MAX_SOUND_LISTENERS = 4;
constexpr uint32_t SOUND_ENVIRONMENT_MAX = 50;
constexpr uint32_t SOUND_OBJECT_MAX = 30;
constexpr uint32_t SOUND_SEQUENCE_SLOTS = 2;
constexpr uint32_t SOUND_SEQUENCE_ENTRIES = 12;
constexpr uint32_t SOUND_BOUND_CHANNELS = 4;
constexpr float SOUND_MAX_3D_DISTANCE = 20000.0f;

struct SoundListener
{
    FVEC3 position;
    FVEC3 angles; // degrees: pitch, yaw, roll
};

struct SoundChannel
{
    uint32_t flags;
    IDirectSoundBuffer8* buffer;
    IDirectSound3DBuffer* buffer3D;
    CWaveDataSource* source;
    WaveSourceState state;
    FVEC3 position;
    FVEC3 velocity;
    int32_t endPosition;
    uint32_t lastPlayPosition;
    float volume;
    float minDistance;
    float maxDistance;
    uint32_t rolloffMode;
    float rolloffValue;
    uint32_t rate;
    float rateFactor;
    SoundKey key;
    uint32_t group;
    uint32_t startTime;
    uint32_t bufferBytes;
    uint32_t silenceWritten;
    uint32_t lastServiceTicks;
};

struct SoundEnvironment
{
    uint8_t active;
    uint8_t positioned;
    uint32_t sampleId;
    FVEC3 position;
    float minDistance;
    float maxDistance;
    float baseVolume;
    float volume;
    float fadeRate;
    uint32_t minInterval;
    uint32_t maxInterval;
    uint32_t nextStart;
    uint8_t inRange;
    // A level script's value for the record while it is on (0 at load).
    int32_t scriptValue;
};

constexpr uint8_t SOUND_OBJECT_IN_USE = 0x01;
constexpr uint8_t SOUND_OBJECT_RELEASE = 0x02;

struct SoundObject
{
    uint8_t positioned;
    CWaveDataSource* node;
    SoundChannel* channel;
    FVEC3 position;
    FVEC3 velocity;
    float rateFactor;
    float minDistance;
    float maxDistance;
    float rolloffValue;
    uint32_t rolloffMode;
    uint32_t priority;
    float volume;
    uint8_t flags;
};

struct SoundSequenceEntry
{
    CSoundBank* bank;
    SoundEventId eventId;
    uint8_t flags; // bit 0: positioned
    float x, y, z;
    SoundKey key;
};

struct SoundSequence
{
    uint32_t count;
    SoundSequenceEntry entries[SOUND_SEQUENCE_ENTRIES];
    SoundChannel* channel;
};

// Commands of the sound command pipe. The record carries the bank as a full
// pointer, so on our 64-bit build it is 24 bytes: command, target (8 bytes),
// value, flag, extra, each stored little-endian.
constexpr uint32_t SOUND_COMMAND_MUSIC_EVENT = 0;
constexpr uint32_t SOUND_COMMAND_STREAM_SAMPLE = 1;
constexpr uint32_t SOUND_COMMAND_BYTES = 24;

// Results of reading a sound cache image.
constexpr int32_t SOUND_CACHE_READ = 1;
constexpr int32_t SOUND_CACHE_UNKNOWN_TAG = 0;
constexpr int32_t SOUND_CACHE_CORRUPT = -1;

using SoundFinishedHook = void (*)(SoundKey key);

class CSoundManager
{
public:
    CSoundManager();
    virtual ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Device, channels and primary format; 1 or 0 (the game then runs without sound).
    int32_t Initialise();
    void Purge();
    void StopAllChannels();
    int32_t SetEnabled(int32_t value);
    void SetTimeScaling(int32_t flag) { timeScaling = flag ? 1 : 0; }
    int32_t GetTimeScaling() const { return int32_t(timeScaling); }
    void SetMute(int32_t value, int32_t deferred);
    void PauseEffects(int32_t on);
    void PauseMusic(int32_t on);
    SoundKey NewSoundKey();

    // Banks.
    CSoundBank* LoadSoundBank(const char* fileName, int32_t flag);
    void DeleteBankList();
    int32_t HasEvent(CSoundBank* bank, SoundEventId id);
    int32_t IsBankLoaded(const CSoundBank* bank) const;
    // The loaded bank whose address has this low half: a level script's
    // 32-bit event words carry a bank that way.
    CSoundBank* FindBankByWord(uint32_t word) const;

    // Playing.
    int32_t PlayEvent(CSoundBank* bank, SoundEventId id, const FVEC3* position, float range, SoundKey key,
                      uint32_t priority);
    int32_t PlayEvent2D(CSoundBank* bank, SoundEventId id, int32_t useMusicVolume);
    uint32_t PlaySample(uint32_t sampleId, const FVEC3* position, float range, SoundKey key);
    int32_t PlaySequence(const SoundSequence& sequence);

    // Music (posted to the sound thread) and its commands (run there).
    void PlayMusic(CSoundBank* bank, SoundEventId id, int32_t useMusicVolume);
    void StopMusic();
    void PlayMusicSampleQueued(uint32_t sampleId);
    void PlayMusicSampleQueuedAlt(uint32_t sampleId);
    void PostMusicEvent(CSoundBank* bank, SoundEventId id, int32_t loop, int32_t useMusicVolume);
    void PostMusicSample(uint32_t sampleId);
    void PostMusicSampleAlt(uint32_t sampleId);
    void ProcessCommands();
    void PlayMusicEvent(CSoundBank* bank, SoundEventId id, int32_t useMusicVolume);
    void PlayMusicEventAlt(CSoundBank* bank, SoundEventId id, int32_t useMusicVolume);
    void PlayMusicSample(uint32_t sampleId);
    void PlayMusicSampleAlt(uint32_t sampleId);

    // Keys and stopping.
    void SetKeyPosition(SoundKey key, const FVEC3& position);
    int32_t IsKeyPlaying(SoundKey key);
    void StopKey(SoundKey key);
    void StopChannel(SoundChannel* channel);
    void StopAllEffects();

    // Once a frame with one listener per viewport (positions and angles in
    // degrees). Virtual so that the frame dispatcher can be tested with a double.
    virtual void Update(uint32_t count, const FVEC3* positions, const FVEC3* angles);

    // The sound cache.
    int32_t SetSoundCache(const char* fileName);
    // Reads a whole cache file image: SOUND_CACHE_READ (also for an image
    // without the cache's mark: an empty cache), SOUND_CACHE_UNKNOWN_TAG or
    // SOUND_CACHE_CORRUPT (a chunk that cannot be read).
    int32_t ReadSoundCacheImage(const uint8_t* bytes, size_t length);
    uint32_t GetSampleId(const char* name);
    CWaveDataSource* FindSampleNode(uint32_t sampleId) const;
    // The sound environment block of a level's environment file, up to "ENDENVS".
    void ReadSoundEnvironments(const char** cursor);
    void ReadSoundEnvironments(char** cursor);
    void SetEnvironmentActive(uint32_t index, int32_t on);
    SoundEnvironment* GetEnvironment(uint32_t index);
    uint32_t GetEnvironmentCount() const { return environmentCount; }

    // Sound objects: looping sounds held by game objects (handles are addresses).
    SoundObject* CreateSoundObject(const SoundEventEntry* entry, const FVEC3* position);
    SoundObject* CreateSoundObjectForEvent(CSoundBank* bank, SoundEventId id, const FVEC3* position);
    SoundObject* CreateSoundObjectForSample(uint32_t sampleId, const FVEC3* position, float volume);
    void SetSoundObjectPosition(SoundObject* object, const FVEC3* position);
    void SetSoundObjectVelocity(SoundObject* object, const FVEC3& velocity);
    void SetSoundObjectPitch(SoundObject* object, float factor);
    void ReleaseSoundObject(SoundObject** handle);

    // Positioning and volume.
    void UpdateVolume(SoundChannel* channel);
    int32_t SoftwareVolumePan(SoundChannel* channel);
    int32_t Set3DParameters(SoundChannel* channel);
    uint32_t NearestListener(const FVEC3& point) const;
    void UpdateListener3D();

    // Channels.
    SoundChannel* AllocChannel(uint32_t group, uint32_t priority);
    int32_t StartChannel(SoundChannel* channel, const SoundEventEntry* entry);
    int32_t StartChannelFromNode(SoundChannel* channel, CWaveDataSource* node);
    // Refills one half of the ring (0 or 1), or the whole ring for -1.
    void FillHalf(SoundChannel* channel, int32_t half);
    void ServiceStream(SoundChannel* channel);
    int32_t PlayEntry(const SoundEventEntry* entry, const FVEC3* position, float range, SoundKey key,
                      uint32_t priority);
    int32_t PlayEntryOnChannel9(const SoundEventEntry* entry, int32_t useMusicVolume);
    void PlaySequenceNext(SoundSequence& sequence);
    SoundChannel* GetChannel(uint32_t index);
    IDirectSound8* GetDevice() const { return device; }

    uint32_t initialised = 0;
    uint32_t effectsPaused = 0;
    uint32_t musicPaused = 0;
    uint32_t use3D = 1;
    uint32_t muted = 0;
    uint32_t muteToggleDeferred = 0;
    float effectsVolume = 1.0f;
    float musicVolume = 0.5f;
    float masterFade = 1.0f;
    float masterFadeRate = 0.0f;
    uint32_t nextSoundKey = 1;
    uint32_t speechLanguage = 0;
    IDirectSound8* device = nullptr;
    IDirectSoundBuffer8* primary = nullptr;
    IDirectSound3DListener* listener3D = nullptr;
    uint32_t lastUpdateTime = 0;
    TrackedArray<SoundChannel> channels;
    uint32_t generalChannelCount = 0;
    uint32_t channelCount = 0;
    float lastTimeScale = 1.0f;
    SoundEnvironment environments[SOUND_ENVIRONMENT_MAX] = {};
    SoundEnvironment* environmentBindings[SOUND_BOUND_CHANNELS] = {};
    uint32_t environmentCount = 0;
    SoundObject objects[SOUND_OBJECT_MAX] = {};
    SoundObject* objectBindings[SOUND_BOUND_CHANNELS] = {};
    uint32_t listenerCount = 1;
    SoundListener listeners[MAX_SOUND_LISTENERS] = {};
    CSoundBank* bankList = nullptr;
    CWaveDataSource* sampleTree = nullptr;
    std::string cacheFileName;
    SoundSequence sequences[SOUND_SEQUENCE_SLOTS] = {};
    CMusicIntensity musicIntensity;
    uint32_t musicSection = 0;
    uint32_t enabled = 1;
    uint32_t timeScaling = 1;
    CSoundBank* musicBank = nullptr;
    SoundEventId musicEvent = 0;
    SoundFinishedHook soundFinishedHook = nullptr;
    uint32_t counterTicksPerMs = 1;
    float rateScale = 1.0f;

private:
    // Stops the buffer, clears the active and stopping flags and closes the source.
    void StopChannelNow(SoundChannel* channel);
    int32_t StartChannelCommon(SoundChannel* channel, CWaveDataSource* node);
    void UpdateSoundEnvironments();
    void UpdateSoundObjects();
    void PlayMusicEntry(const SoundEventEntry* entry, int32_t useMusicVolume, int32_t loop,
                        int32_t keepMusicBit);
    uint32_t GameTime() const;
    float FrameDelta() const;
    float TimeScale() const;
};

// min / (max - min) x (10^1.5 - 1), clamped to 0.1..1000; 1000 when max = min.
float ComputeRolloffValue(float minDistance, float maxDistance);

// The sound system object, made by the game system's start-up.
extern CSoundManager* g_pSoundManager;

// The listeners of the frame: the shell stores them here and hands them to Update.
struct SoundListeners
{
    uint32_t count;
    FVEC3 positions[MAX_SOUND_LISTENERS];
    FVEC3 angles[MAX_SOUND_LISTENERS];
};
extern SoundListeners g_SoundListeners;
// Records up to four positions and angles (either may be null: zeros).
void SetSoundListeners(uint32_t count, const FVEC3* positions, const FVEC3* angles);

// The sound thread (see SoundThread.cpp).
int32_t StartSoundThread();
void ResumeSoundThread();
void SuspendSoundThread();
void StopSoundThread();
// The sound-system mutex: channel 0, the music commands and the bank list
// belong to its holder. Waits are bounded by 10 seconds.
class CTimedMutex;
CTimedMutex& SoundSystemMutex();
constexpr uint32_t SOUND_MUTEX_WAIT_MS = 10000;
// One turn of the sound thread's work (what the thread does between pauses).
void SoundThreadTurn();
// Test hand-offs: the number of turns the thread has finished, a wait until
// it has finished at least that many, and a nudge that ends its pause early.
uint32_t SoundThreadTurnCount();
void SoundThreadWaitForTurns(uint32_t count);
void SoundThreadWake();
int32_t IsSoundThreadServicing();
int32_t IsSoundThreadRunning();
// A draw for the sound system's choices (an event's entry, a pitch): the
// game's shared generator on the game's own thread, a generator of the sound
// thread's own on the sound thread.
int32_t SoundRand15();

// Ends the program after a corrupt sound cache was reported (exit code 1).
[[noreturn]] void SoundCacheFatalExit();
