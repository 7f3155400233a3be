/*
 * Turns requests to play a sound event into DirectSound playback and keeps it running. A request
 * passes from the PlayEvent family to AllocChannel, which finds or frees a channel, then to
 * StartChannel, which resolves the sample and its rate, and to StartChannelCommon, which opens the
 * source, fills the ring and starts the buffer. From then on ServiceStream watches the play
 * cursor, refills the half just left and ends the channel when the sample runs out. Initialise has
 * to succeed first, because AllocChannel refuses to work without it. Channel flags are the shared
 * state that ties these steps together: they hold activity, fading, the current half, the frame
 * size and the priority.
 */
#include "sound/SoundManager.h"

#include "platform/dsound/DSound.h"
#include "platform/thread/PlatformThread.h"
#include "platform/time/PlatformTime.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"

#include <cmath>
#include <cstring>

// Cleared by the manager's destructor when it still points to that object.
CSoundManager* g_pSoundManager = nullptr;
SoundListeners g_SoundListeners = {1, {}, {}};

namespace
{
struct ChannelGroup
{
    uint8_t first;
    uint8_t count;
};
// Indexed by the SOUND_GROUP constants. The general group's count of 0 is a placeholder that
// AllocChannel overwrites, because the number is known only once Initialise has run.
ChannelGroup g_ChannelGroups[SOUND_GROUP_COUNT] = {{10, 0}, {9, 1}, {1, 4}, {5, 4}, {0, 1}};

// Each thread that services streams keeps its own skip flag, so the main
// thread's channels and the sound thread's channel 0 never race on it.
thread_local uint32_t t_SkipFlag = 1;

// Two seconds of 16-bit sound at 44100 Hz: 44100 x 2 bytes x 2 for mono here, and 44100 x 4 bytes
// x 2 for stereo below. FillHalf and ServiceStream rely on the ring being exactly two such
// one-second halves.
constexpr uint32_t kMonoBufferBytes = 176400;
constexpr uint32_t kStereoBufferBytes = 352800;

// Bytes per sample frame, kept in flag bits 6 to 8: a mono channel stores 2 << 6 = 0x80 and reads
// back 2, a stereo one reads back 4. Code that changes the flags must preserve these bits, since
// they are written only when the buffer is made.
uint32_t FrameBytes(const SoundChannel* channel)
{
    return (channel->flags & CHANNEL_FRAME_MASK) >> CHANNEL_FRAME_SHIFT;
}

// The inverse of the group table, used to label the channels when they are created. Its boundaries
// have to agree with the table's first and count values.
uint32_t GroupOf(uint32_t index)
{
    if (index == 0)
        return SOUND_GROUP_MUSIC;
    if (index <= 4)
        return SOUND_GROUP_OBJECTS;
    if (index <= 8)
        return SOUND_GROUP_ENVIRONMENTS;
    if (index == 9)
        return SOUND_GROUP_2D;
    return SOUND_GROUP_GENERAL;
}
} // namespace

void SetSoundListeners(uint32_t count, const FVEC3* positions, const FVEC3* angles)
{
    // The arrays hold four listeners, so a larger count is cut down before the loop writes to
    // them. Slots past the new count keep their older values.
    if (count > MAX_SOUND_LISTENERS)
        count = MAX_SOUND_LISTENERS;
    g_SoundListeners.count = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        g_SoundListeners.positions[i] = positions ? positions[i] : FVEC3(0, 0, 0);
        g_SoundListeners.angles[i] = angles ? angles[i] : FVEC3(0, 0, 0);
    }
}

// Touches no device. Until Initialise is called, channelCount is 0, so loops over the channels do
// nothing and GetChannel returns null.
CSoundManager::CSoundManager()
{
    for (SoundSequence& sequence : sequences)
        sequence = SoundSequence{};
    for (SoundListener& listener : listeners)
        listener = SoundListener{FVEC3(0, 0, 0), FVEC3(0, 0, 0)};
    for (SoundObject& object : objects)
        object = SoundObject{};
    musicIntensity.Reset();
}

CSoundManager::~CSoundManager()
{
    // The sound thread reaches the manager only through the global pointer and
    // only while it holds the mutex: a manager deleted while the thread still
    // runs is first taken out of its reach.
    CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
    if (g_pSoundManager == this)
        g_pSoundManager = nullptr;
    for (uint32_t i = 0; i < channelCount; ++i)
    {
        SoundChannel* channel = &channels[i];
        if (!(channel->flags & CHANNEL_ACTIVE))
            continue;
        // StopChannel merely marks the remaining groups for fading, and no Update will follow to
        // finish that. The next loop therefore closes sources and releases buffers whatever the
        // flags say.
        if (channel->group == SOUND_GROUP_MUSIC || channel->group == SOUND_GROUP_2D)
            StopChannelNow(channel);
        else
            StopChannel(channel);
    }
    for (uint32_t i = 0; i < channelCount; ++i)
    {
        SoundChannel* channel = &channels[i];
        if (channel->source)
            channel->source->Close(channel->state);
        channel->source = nullptr;
        if (channel->buffer)
            channel->buffer->Release();
        channel->buffer = nullptr;
        channel->buffer3D = nullptr;
    }
    if (primary)
        primary->Release();
    primary = nullptr;
    if (device)
        device->Release();
    device = nullptr;
    // Channels hold bare pointers to wave sources, so the loop above has to close and drop those
    // before the tree is deleted.
    TrackedDelete("CSoundManager::~CSoundManager", sampleTree);
    DeleteBankList();
}

uint32_t CSoundManager::GameTime() const
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

float CSoundManager::FrameDelta() const
{
    return GameFrameDelta();
}

float CSoundManager::TimeScale() const
{
    return g_pGameClock ? g_pGameClock->GetTimeScale() : 1.0f;
}

// A second call after success returns 1 and changes nothing. A failure part of the way leaves
// initialised at 0, which keeps AllocChannel from handing out channels.
int32_t CSoundManager::Initialise()
{
    if (initialised)
        return 1;
    if (DirectSoundCreate8(nullptr, &device, nullptr) != DS_OK)
    {
        device = nullptr;
        return 0;
    }
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    uint32_t general = 6;
    if (device->GetCaps(&caps) == DS_OK && caps.dwFreeHw3DAllBuffers > 0)
    {
        uint32_t free3D = caps.dwFreeHw3DAllBuffers;
        // The number of free 3D buffers sizes the general group: 32 free gives 22 general channels
        // and 32 in total, while 14 or fewer gives 6 and 16 in total.
        general = free3D >= 15 ? free3D - 10 : 6;
        use3D = 1;
    }
    else
        use3D = 0;
    generalChannelCount = general;
    channelCount = general + SOUND_FIXED_CHANNELS;

    channels = TrackedNewArray<SoundChannel>("CSoundManager::Initialise", MEMCAT_SOUND_BUFFER, channelCount);
    if (!channels)
    {
        channelCount = 0;
        return 0;
    }
    // DirectSound lets a program set the primary buffer's format only at priority level or above,
    // so this comes before SetFormat.
    if (device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY) != DS_OK)
        return 0;

    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    // The listener interface requested further down can be obtained only from a primary buffer
    // created with 3D control.
    description.dwFlags = DSBCAPS_PRIMARYBUFFER | (use3D ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN);
    if (device->CreateSoundBuffer(&description, &primary, nullptr) != DS_OK)
        return 0;
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, SOUND_RATE, SOUND_RATE * 4, 4, 16, 0};
    if (primary->SetFormat(&format) != DS_OK)
        return 0;

    // Counts channels that are completely built, so that a failure below can shorten the array to
    // the usable ones.
    uint32_t made = 0;
    for (uint32_t i = 0; i < channelCount; ++i)
    {
        SoundChannel* channel = &channels[i];
        bool stereo = i == 0;
        WAVEFORMATEX channelFormat{WAVE_FORMAT_PCM,
                                   uint16_t(stereo ? 2 : 1),
                                   SOUND_RATE,
                                   SOUND_RATE * (stereo ? 4u : 2u),
                                   uint16_t(stereo ? 4 : 2),
                                   16,
                                   0};
        DSBUFFERDESC secondary{};
        secondary.dwSize = sizeof secondary;
        secondary.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                            DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE;
        // DirectSound does not allow pan and 3D control on the same buffer, and 3D buffers have to
        // be mono. Channel 0 is stereo and so keeps plain panning.
        if (use3D && !stereo)
            secondary.dwFlags =
                (secondary.dwFlags & ~DSBCAPS_CTRLPAN) | DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
        secondary.dwBufferBytes = stereo ? kStereoBufferBytes : kMonoBufferBytes;
        secondary.lpwfxFormat = &channelFormat;
        if (device->CreateSoundBuffer(&secondary, &channel->buffer, nullptr) != DS_OK)
        {
            channel->buffer = nullptr;
            // Ten fixed channels and at least one general channel are the minimum. If the buffer
            // at index 14 fails, 14 channels remain and 4 of them are general; if index 10 fails,
            // initialisation fails.
            if (made < SOUND_FIXED_CHANNELS + 1)
                return 0;
            channelCount = made;
            generalChannelCount = made - SOUND_FIXED_CHANNELS;
            break;
        }
        if (stereo)
            channel->buffer->SetVolume(DSBVOLUME_MIN);
        channel->group = GroupOf(i);
        channel->flags = (stereo ? 4u : 2u) << CHANNEL_FRAME_SHIFT;
        channel->bufferBytes = secondary.dwBufferBytes;
        // -1 means that the end of the sample has not yet been written into the ring.
        channel->endPosition = -1;
        channel->volume = 1.0f;
        channel->rateFactor = 1.0f;
        if (use3D && !stereo && channel->buffer->GetInterface3D(&channel->buffer3D) != DS_OK)
            return 0;
        ++made;
    }

    if (use3D)
    {
        if (primary->GetListener(&listener3D) != DS_OK)
            return 0;
        listener3D->SetDistanceFactor(1.0f, DS3D_IMMEDIATE);
        listener3D->SetDopplerFactor(0.5f, DS3D_IMMEDIATE);
        listener3D->SetRolloffFactor(1.0f, DS3D_IMMEDIATE);
    }

    for (SoundEnvironment& environment : environments)
        environment = SoundEnvironment{};
    environmentCount = 0;
    for (uint32_t i = 0; i < SOUND_BOUND_CHANNELS; ++i)
        environmentBindings[i] = nullptr, objectBindings[i] = nullptr;
    for (SoundObject& object : objects)
        object = SoundObject{};
    int64_t frequency = 0;
    // A 10 MHz counter gives 10000 ticks per millisecond. A failed query or a counter slower than
    // 1000 Hz gives 1, so the value is never 0.
    counterTicksPerMs =
        QueryPerformanceFrequency(&frequency) && frequency >= 1000 ? uint32_t(frequency / 1000) : 1;
    // Starts from the current scale so that the first Update does not take it for a change.
    lastTimeScale = TimeScale();
    initialised = 1;
    musicIntensity.Reset();
    rateScale = 1.0f;
    return 1;
}

// Returns null for an index beyond the channels in existence. StopChannel accepts that null, so
// the two can be chained.
SoundChannel* CSoundManager::GetChannel(uint32_t index)
{
    return index < channelCount ? &channels[index] : nullptr;
}

// The key and position stay in the channel afterwards, which is why lookups by key also test
// CHANNEL_ACTIVE. It does not call the finished hook; ServiceStream does that for sounds that
// reach their end.
void CSoundManager::StopChannelNow(SoundChannel* channel)
{
    if (channel->buffer)
        channel->buffer->Stop();
    channel->flags &= ~(CHANNEL_ACTIVE | CHANNEL_STOPPING);
    if (channel->source)
        channel->source->Close(channel->state);
    channel->source = nullptr;
}

// Music and 2D channels stop at once. The others are only marked here: Update lowers their volume
// and stops them later, so such a channel is still active when this returns.
void CSoundManager::StopChannel(SoundChannel* channel)
{
    if (!channel || !(channel->flags & CHANNEL_ACTIVE))
        return;
    if (channel->group == SOUND_GROUP_2D || channel->group == SOUND_GROUP_MUSIC)
        StopChannelNow(channel);
    else
        channel->flags |= CHANNEL_STOPPING;
}

// Empties the manager of sounds and sound data but keeps the device and the buffers, so playing
// can resume without another Initialise. Channels are stopped first because they point to sources
// in the tree deleted next.
void CSoundManager::Purge()
{
    CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
    for (uint32_t i = 0; i < channelCount; ++i)
        StopChannelNow(&channels[i]);
    TrackedDelete("CSoundManager::Purge", sampleTree);
    DeleteBankList();
    environmentCount = 0;
    for (SoundEnvironment& environment : environments)
        environment = SoundEnvironment{};
    StopMusic();
    musicIntensity.Reset();
    // A count of 0 is enough to empty a slot, because the sequence code goes by the count before
    // it looks at the entries and their bank pointers.
    for (SoundSequence& sequence : sequences)
        sequence.count = 0;
    for (SoundObject& object : objects)
        object = SoundObject{};
    for (uint32_t i = 0; i < SOUND_BOUND_CHANNELS; ++i)
        environmentBindings[i] = nullptr, objectBindings[i] = nullptr;
}

// Unlike Purge, this keeps the banks, samples and environments. It also leaves channel sources
// attached; StartChannelCommon closes such a leftover when the channel is next used.
void CSoundManager::StopAllChannels()
{
    CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
    for (uint32_t i = 0; i < channelCount; ++i)
    {
        if (channels[i].buffer)
            channels[i].buffer->Stop();
        channels[i].flags &= ~CHANNEL_ACTIVE;
    }
    for (SoundObject& object : objects)
        object = SoundObject{};
    // The objects were just blanked, so the bindings that point to them have to go as well.
    for (SoundObject*& binding : objectBindings)
        binding = nullptr;
}

// Only new requests are gated by this flag. Sounds already playing carry on, and the previous
// value is returned so that a caller can restore it.
int32_t CSoundManager::SetEnabled(int32_t value)
{
    int32_t previous = int32_t(enabled);
    enabled = value ? 1 : 0;
    return previous;
}

void CSoundManager::SetMute(int32_t value, int32_t deferred)
{
    // An immediate change also cancels a pending deferred one. A deferred change is only noted
    // here, and the next StartChannel carries it out.
    if (!deferred)
    {
        muted = value ? 1 : 0;
        muteToggleDeferred = 0;
    }
    else if (uint32_t(value ? 1 : 0) != muted)
        muteToggleDeferred = 1;
}

void CSoundManager::PauseEffects(int32_t on)
{
    uint32_t value = on ? 1 : 0;
    if (value == effectsPaused)
        return;
    effectsPaused = value;
    // Starts at 1 to leave channel 0 to PauseMusic. Stop keeps the play cursor, so a later Play
    // continues from the same place in the ring.
    for (uint32_t i = 1; i < channelCount; ++i)
    {
        SoundChannel* channel = &channels[i];
        if (!(channel->flags & CHANNEL_ACTIVE) || !channel->buffer)
            continue;
        if (value)
            channel->buffer->Stop();
        else
            channel->buffer->Play(0, 0, DSBPLAY_LOOPING);
    }
}

void CSoundManager::PauseMusic(int32_t on)
{
    uint32_t value = on ? 1 : 0;
    if (value == musicPaused)
        return;
    musicPaused = value;
    // The sound thread also works on channel 0, so its buffer is touched under the mutex.
    // PauseEffects needs no lock for the channels it handles.
    CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
    if (channelCount == 0)
        return;
    SoundChannel* channel = &channels[0];
    if (!(channel->flags & CHANNEL_ACTIVE) || !channel->buffer)
        return;
    if (value)
        channel->buffer->Stop();
    else
        channel->buffer->Play(0, 0, DSBPLAY_LOOPING);
}

// Counting starts at 1 because a key of 0 means that the sound has no key, and the key functions
// ignore it.
SoundKey CSoundManager::NewSoundKey()
{
    return nextSoundKey++;
}

// ---------------------------------------------------------------- banks

CSoundBank* CSoundManager::LoadSoundBank(const char* fileName, int32_t)
{
    if (!fileName || !*fileName)
        return nullptr;
    std::string name = fileName;
    // The hash is taken from the name as passed, before the extension is added. A caller that
    // wants the bank already loaded has to spell the name the same way each time.
    uint32_t key = ElfHash(name.data(), uint32_t(name.size()));
    for (CSoundBank* bank = bankList; bank; bank = bank->next)
        if (bank->nameHash == key)
            return bank;
    // The length test comes first so that the pointer to the last four characters cannot start
    // before the string. "town" becomes "town.sbk", while "town.SBK" is left as it is.
    if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".sbk") != 0)
        name += ".sbk";
    TrackedPtr<CSoundBank> bank = TrackedNew<CSoundBank>("CSoundManager::LoadSoundBank", MEMCAT_DEFAULT);
    if (!bank || !bank->Open(name.c_str()))
        return nullptr;
    bank->nameHash = key;
    // The file is opened before the mutex is taken, so the sound thread is not held up by the
    // loading. Only linking the finished bank into the list needs the lock.
    CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
    bank->next = bankList;
    bankList = bank.release();
    return bankList;
}

void CSoundManager::DeleteBankList()
{
    // The destructor and Purge already hold this mutex when they call here, so the same thread
    // takes it a second time.
    CTimedMutexLock hold(SoundSystemMutex(), SOUND_MUTEX_WAIT_MS);
    while (bankList)
    {
        CSoundBank* next = bankList->next;
        TrackedDelete("CSoundManager::DeleteBankList", bankList);
        bankList = next;
    }
    // The music bank is a borrowed pointer to a bank in the list just deleted, so it cannot be
    // kept.
    musicBank = nullptr;
}

// A bank at address 0x00007F1012345678 is found by the word 0x12345678. If two banks shared the
// same low half, the one nearer the head of the list would be returned.
CSoundBank* CSoundManager::FindBankByWord(uint32_t word) const
{
    for (CSoundBank* b = bankList; b; b = b->next)
        if (uint32_t(reinterpret_cast<uintptr_t>(b)) == word)
            return b;
    return nullptr;
}

// Compares addresses without reading through the argument, so it can be asked about a pointer
// whose bank may already be deleted.
int32_t CSoundManager::IsBankLoaded(const CSoundBank* bank) const
{
    for (const CSoundBank* b = bankList; b; b = b->next)
        if (b == bank)
            return 1;
    return 0;
}

int32_t CSoundManager::HasEvent(CSoundBank* bank, SoundEventId id)
{
    return bank && bank->FindEvent(id) ? 1 : 0;
}

// ---------------------------------------------------------------- playing

SoundChannel* CSoundManager::AllocChannel(uint32_t group, uint32_t priority)
{
    if (!initialised || group >= SOUND_GROUP_COUNT)
        return nullptr;
    g_ChannelGroups[SOUND_GROUP_GENERAL].count = uint8_t(generalChannelCount);
    const ChannelGroup g = g_ChannelGroups[group];
    // Guards against a group that reaches past the channels that exist.
    if (uint32_t(g.first) + g.count > channelCount)
        return nullptr;
    SoundChannel* taken = nullptr;
    for (uint32_t i = 0; i < g.count && !taken; ++i)
        if (!(channels[g.first + i].flags & CHANNEL_ACTIVE))
            taken = &channels[g.first + i];
    if (!taken)
    {
        // With no free channel, the one with the lowest priority strictly below the request gives
        // way. A request of 7 against channels at 7, 5 and 3 takes the one at 3; against channels
        // that are all at 7 it fails and returns null.
        SoundChannel* lowest = nullptr;
        uint32_t lowestPriority = 0;
        for (uint32_t i = 0; i < g.count; ++i)
        {
            SoundChannel* c = &channels[g.first + i];
            uint32_t p = (c->flags & CHANNEL_PRIORITY_MASK) >> CHANNEL_PRIORITY_SHIFT;
            if (p < priority && (!lowest || p < lowestPriority))
                lowest = c, lowestPriority = p;
        }
        if (!lowest && priority > 15)
        {
            for (uint32_t i = 0; i < g.count; ++i)
            {
                SoundChannel* c = &channels[g.first + i];
                if (!lowest || int32_t(c->startTime - lowest->startTime) < 0)
                    lowest = c;
            }
        }
        if (!lowest)
            return nullptr;
        // The displaced sound is cut without a fade and without a call to the finished hook.
        StopChannelNow(lowest);
        taken = lowest;
    }
    SoundChannel* c = taken;
    c->position = FVEC3(0, 0, 0);
    c->velocity = FVEC3(0, 0, 0);
    c->endPosition = -1;
    c->minDistance = 1000.0f;
    c->rolloffMode = 0;
    c->key = 0;
    c->rate = 0;
    c->volume = 1.0f;
    c->rateFactor = 1.0f;
    c->group = group;
    // The frame-size bits are deliberately left out of this mask, since they describe the buffer
    // and not the sound. Position, looping and key settings are wiped, so callers apply theirs
    // after allocation.
    c->flags &= ~(CHANNEL_POSITIONED | CHANNEL_LOOPING | CHANNEL_HALF_MASK | CHANNEL_STOPPING |
                  CHANNEL_MUSIC_VOLUME | CHANNEL_PRIORITY_MASK);
    c->flags |= (priority & 0xF) << CHANNEL_PRIORITY_SHIFT;
    if (group == SOUND_GROUP_MUSIC)
        c->flags |= CHANNEL_MUSIC_VOLUME;
    c->silenceWritten = 0;
    c->lastServiceTicks = 0;
    c->startTime = GameTime();
    // The channel is not yet marked active. It has to be started before the next AllocChannel for
    // the same group, or that call may return it again.
    return c;
}

int32_t CSoundManager::StartChannelCommon(SoundChannel* channel, CWaveDataSource* node)
{
    if (!channel->buffer)
        return 0;
    // A stereo stream on a mono ring (or the reverse) would play as noise.
    if (node->GetChannelCount() * 2 != FrameBytes(channel))
    {
        LogWarning("CSoundManager::StartChannel", "sample %08x has %u channels; channel %u cannot play it",
                   node->sampleId, node->GetChannelCount(), uint32_t(channel - &channels[0]));
        return 0;
    }
    double frequency = double(channel->rate);
    if (timeScaling)
        frequency *= TimeScale();
    if (channel->buffer->SetFrequency(uint32_t(frequency)) != DS_OK ||
        channel->buffer->SetCurrentPosition(0) != DS_OK)
        return 0;
    // A sound without a position has 3D processing switched off, so it is not placed relative to
    // the listener.
    if (use3D && channel->buffer3D &&
        channel->buffer3D->SetMode((channel->flags & CHANNEL_POSITIONED) ? DS3DMODE_NORMAL : DS3DMODE_DISABLE,
                                   DS3D_IMMEDIATE) != DS_OK)
        return 0;
    if (channel->source)
        channel->source->Close(channel->state);
    // The state is overwritten next, so a file handle still in it has to be closed here or it
    // would be lost.
    if (channel->state.file)
        std::fclose(channel->state.file);
    channel->state = WaveSourceState{};
    channel->source = node;
    channel->lastPlayPosition = 0;
    channel->endPosition = -1;
    // Playback begins in half 0, so the half bits start at 0. The active flag is set before the
    // source is opened and the ring filled, because both failure paths go through StopChannelNow,
    // which clears it again.
    channel->flags = (channel->flags & ~CHANNEL_HALF_MASK) | CHANNEL_ACTIVE;
    if (!node->Open(channel->state))
    {
        StopChannelNow(channel);
        return 0;
    }
    FillHalf(channel, -1);
    UpdateVolume(channel);
    // FillHalf reports failure only by stopping the channel, so the flag is tested before the
    // buffer is started.
    if (channel->flags & CHANNEL_ACTIVE)
        channel->buffer->Play(0, 0, DSBPLAY_LOOPING);
    return 1;
}

int32_t CSoundManager::StartChannel(SoundChannel* channel, const SoundEventEntry* entry)
{
    if (muteToggleDeferred)
    {
        muted = muted ? 0 : 1;
        muteToggleDeferred = 0;
    }
    CWaveDataSource* node = FindSampleNode(entry->sampleId);
    // A missing sample is reported as 1 with the channel left inactive, so a sequence simply moves
    // on to its next entry.
    if (!node)
        return 1;
    channel->volume = entry->volume;
    uint32_t rate = node->sampleRate;
    float variation = entry->pitchVariation;
    if (variation != 0.0f)
    {
        // The rate is drawn evenly on a logarithmic scale, so equal steps up and down in pitch are
        // equally likely. A 22050 Hz sample with variation 0.1 ranges from about 20045 to 24255
        // Hz, and a draw of 0.5 gives about 22050. A 44100 Hz sample can only go lower, because of
        // the upper limit.
        double high = std::fmin(double(rate) * (1.0 + variation), 44100.0);
        double low = std::fmax(double(rate) / (1.0 + variation), 8000.0);
        double a = std::log10(low), b = std::log10(high);
        double r = double(SoundRand15()) / double(RAND15_MAX);
        rate = uint32_t(std::pow(10.0, a + (b - a) * r));
    }
    channel->rate = rate;
    return StartChannelCommon(channel, node);
}

// Plays a given source at its own rate without pitch variation, leaving volume and the looping
// flag as the caller set them. The stopping flag is cleared because Update would otherwise go on
// fading the restarted sound.
int32_t CSoundManager::StartChannelFromNode(SoundChannel* channel, CWaveDataSource* node)
{
    if (!node)
        return 0;
    channel->rate = node->sampleRate;
    channel->flags &= ~CHANNEL_STOPPING;
    return StartChannelCommon(channel, node);
}

void CSoundManager::FillHalf(SoundChannel* channel, int32_t half)
{
    CWaveDataSource* source = channel->source;
    if (!source || !channel->buffer)
        return;
    // The half is a fixed number of bytes, 88200 for mono, whatever rate the sample has. At 22050
    // Hz it therefore lasts two seconds of playing time.
    const uint32_t second = FrameBytes(channel) * SOUND_RATE;
    const uint32_t offset = half < 0 ? 0 : uint32_t(half) * second;
    const uint32_t length = half < 0 ? channel->bufferBytes : second;
    void* part1 = nullptr;
    void* part2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (channel->buffer->Lock(offset, length, &part1, &bytes1, &part2, &bytes2, 0) != DS_OK)
        return;
    // A lock of one half or of the whole ring ends at or before the end of the buffer, so it does
    // not wrap and the first part covers it.
    uint8_t* region = static_cast<uint8_t*>(part1);
    const uint32_t locked = bytes1;
    const bool looping = (channel->flags & CHANNEL_LOOPING) != 0;
    // The buffer is unlocked before the channel is stopped, so every failure inside the locked
    // section leaves through here.
    auto fail = [&]()
    {
        channel->buffer->Unlock(part1, bytes1, part2, bytes2);
        StopChannelNow(channel);
    };

    uint32_t remaining = source->GetRemaining(channel->state);
    if (remaining == 0 && looping)
    {
        // A looping sample with nothing in it can never fill the ring.
        if (!source->Open(channel->state) || (remaining = source->GetRemaining(channel->state)) == 0)
            return fail();
    }
    if (remaining > locked)
    {
        if (!source->Read(channel->state, region, locked))
        {
            if (!looping || !source->Open(channel->state))
                return fail();
        }
    }
    else if (remaining > 0)
    {
        if (!source->Read(channel->state, region, remaining))
            return fail();
        if (looping)
        {
            uint32_t filled = remaining;
            if (filled == locked)
            {
                // The sample ended exactly at the end of the region. Rewinding now lets the next
                // refill start from the sample's beginning.
                if (!source->Open(channel->state))
                    return fail();
            }
            else
            {
                // Repeats a short loop until the region is full. A 30000-byte sample in an
                // 88200-byte half is written as 30000, 30000 and 28200 bytes, and the next refill
                // continues with the last 1800, so the loop has no gap.
                while (filled < locked)
                {
                    if (!source->Open(channel->state))
                        return fail();
                    uint32_t n = source->GetRemaining(channel->state);
                    if (n > locked - filled)
                        n = locked - filled;
                    // A source that gives nothing after a restart cannot fill the rest.
                    if (n == 0 || !source->Read(channel->state, region + filled, n))
                        return fail();
                    filled += n;
                }
                if (source->GetRemaining(channel->state) == 0 && !source->Open(channel->state))
                    return fail();
            }
        }
        else
        {
            // Silence follows the last data so that the cursor runs into nothing audible before
            // ServiceStream notices the end. With 10000 bytes left in mono half 1, the end
            // position is 88200 + 10000 = 98200.
            std::memset(region + remaining, 0, locked - remaining);
            channel->endPosition = int32_t(offset + remaining);
        }
    }
    else if (!channel->silenceWritten)
    {
        // Once the sample is used up, the next region is blanked a single time. Later refills skip
        // it.
        std::memset(region, 0, locked);
        channel->silenceWritten = 1;
    }
    channel->buffer->Unlock(part1, bytes1, part2, bytes2);
}

void CSoundManager::ServiceStream(SoundChannel* channel)
{
    // The frequency is set on each call, even when the cursor check below is not yet due, so pitch
    // changes are heard without waiting for it. The limits are DirectSound's own range of 100 to
    // 200000 Hz.
    double frequency = double(channel->rate) * rateScale * channel->rateFactor;
    frequency = frequency < 100.0 ? 100.0 : (frequency > 200000.0 ? 200000.0 : frequency);
    if (!channel->buffer || channel->buffer->SetFrequency(uint32_t(frequency)) != DS_OK)
        return;
    int64_t counter = 0;
    QueryPerformanceCounter(&counter);
    uint32_t now = uint32_t(counter);
    // A channel not yet serviced (0) is due at once, whatever the counter reads.
    bool due = channel->lastServiceTicks == 0 || now - channel->lastServiceTicks >= counterTicksPerMs * 50;
    // 0 is reserved for a channel not yet serviced, so a counter reading of 0 is stored as 1.
    if (due)
        channel->lastServiceTicks = now ? now : 1;
    if (!due || t_SkipFlag == 0)
    {
        t_SkipFlag = 1;
        return;
    }
    uint32_t cursor = 0;
    if (channel->buffer->GetCurrentPosition(&cursor, nullptr) != DS_OK)
        return;
    uint32_t last = channel->lastPlayPosition;
    // Takes the wrap of the ring into account: in a mono ring, from 170000 to 2000 the cursor has
    // moved 2000 + 176400 - 170000 = 8400 bytes.
    uint32_t advance = cursor >= last ? cursor - last : cursor + channel->bufferBytes - last;
    // An advance of more than half the ring, or a cursor still at the start, is not acted on. The
    // last position stays unchanged so that a later check measures from the same point.
    if (advance > channel->bufferBytes / 2 || (cursor == 0 && last == 0))
    {
        t_SkipFlag = 0;
        return;
    }
    if (channel->endPosition != -1)
    {
        uint32_t end = uint32_t(channel->endPosition);
        // The end lies in (last, cursor]: a cursor that stops exactly on the
        // end, or wraps exactly to 0, must not miss it.
        bool ended = cursor >= last ? (last < end && end <= cursor) : (end > last || end <= cursor);
        if (ended)
        {
            SoundKey key = channel->key;
            // The channel is stopped before the hook is called, so a hook that starts another
            // sound finds this channel free.
            StopChannelNow(channel);
            if (key && soundFinishedHook)
                soundFinishedHook(key);
            return;
        }
    }
    channel->lastPlayPosition = cursor;
    uint32_t half = cursor / (FrameBytes(channel) * SOUND_RATE);
    uint32_t previous = (channel->flags & CHANNEL_HALF_MASK) >> CHANNEL_HALF_SHIFT;
    if (half != previous && channel->source)
    {
        // The half just left is refilled while the other one plays. When a mono cursor goes from
        // 88000 to 90000, half 0 is overwritten and is ready for the next time round.
        FillHalf(channel, int32_t(previous));
        channel->flags = (channel->flags & ~CHANNEL_HALF_MASK) | ((half & 1) << CHANNEL_HALF_SHIFT);
    }
}

int32_t CSoundManager::PlayEntry(const SoundEventEntry* entry, const FVEC3* position, float range,
                                 SoundKey key, uint32_t priority)
{
    if (!entry || !enabled)
        return 0;
    if (muted)
        return int32_t(muted);
    // The higher of the two priorities wins, except that an entry value above 15 becomes 7. With a
    // caller's 7, entries of 5, 9 and 20 give 7, 9 and 7.
    uint32_t effective = priority;
    if (entry->priority >= priority)
        effective = entry->priority > 15 ? 7 : entry->priority;
    SoundChannel* channel = AllocChannel(SOUND_GROUP_GENERAL, effective);
    if (!channel)
        return 0;
    if (position)
    {
        channel->flags |= CHANNEL_POSITIONED;
        channel->position = *position;
    }
    channel->minDistance = range;
    channel->key = key;
    return StartChannel(channel, entry);
}

// An id that the bank does not contain yields a null entry, which PlayEntry turns into 0.
int32_t CSoundManager::PlayEvent(CSoundBank* bank, SoundEventId id, const FVEC3* position, float range,
                                 SoundKey key, uint32_t priority)
{
    if (!enabled || !bank)
        return 0;
    return PlayEntry(bank->FindEvent(id), position, range, key, priority);
}

int32_t CSoundManager::PlayEntryOnChannel9(const SoundEventEntry* entry, int32_t useMusicVolume)
{
    if (!entry || !enabled)
        return 0;
    if (muted)
        return int32_t(muted);
    // A 2D channel stops at once instead of fading, so the allocation on the next line finds the
    // group's single channel free. A new 2D sound thus replaces the current one.
    StopChannel(GetChannel(9));
    SoundChannel* channel = AllocChannel(SOUND_GROUP_2D, 15);
    if (!channel)
        return 0;
    if (useMusicVolume)
        channel->flags |= CHANNEL_MUSIC_VOLUME;
    return StartChannel(channel, entry);
}

int32_t CSoundManager::PlayEvent2D(CSoundBank* bank, SoundEventId id, int32_t useMusicVolume)
{
    if (!enabled || !bank)
        return 0;
    return PlayEntryOnChannel9(bank->FindEvent(id), useMusicVolume);
}

// The result is the sample id itself when sound is disabled or the id is 0, and otherwise the 1 or
// 0 from PlayEntry.
uint32_t CSoundManager::PlaySample(uint32_t sampleId, const FVEC3* position, float range, SoundKey key)
{
    if (sampleId == 0 || !enabled)
        return sampleId;
    SoundEventEntry entry{};
    entry.sampleId = sampleId;
    entry.volume = 1.0f;
    entry.priority = 7;
    entry.minDistance = 1000.0f;
    entry.maxDistance = 20000.0f;
    return uint32_t(PlayEntry(&entry, position, range, key, 7));
}

int32_t CSoundManager::PlaySequence(const SoundSequence& sequence)
{
    if (!enabled)
        return 0;
    SoundChannel* channel = AllocChannel(SOUND_GROUP_GENERAL, 7);
    if (!channel)
        return 0;
    for (SoundSequence& slot : sequences)
    {
        // A count of 0 marks a free slot. If both slots are in use the call returns 0, and the
        // channel needs no release because it was not started.
        if (slot.count != 0)
            continue;
        slot = sequence;
        if (slot.count > SOUND_SEQUENCE_ENTRIES)
            slot.count = SOUND_SEQUENCE_ENTRIES;
        slot.channel = channel;
        PlaySequenceNext(slot);
        return 1;
    }
    return 0;
}

// Takes the first entry off the queue and plays it on the sequence's own channel. The entry is
// copied and removed before anything can fail, so an entry that cannot play is passed over and the
// next Update tries the following one.
void CSoundManager::PlaySequenceNext(SoundSequence& sequence)
{
    if (sequence.count == 0)
        return;
    SoundSequenceEntry entry = sequence.entries[0];
    for (uint32_t i = 0; i + 1 < SOUND_SEQUENCE_ENTRIES; ++i)
        sequence.entries[i] = sequence.entries[i + 1];
    sequence.entries[SOUND_SEQUENCE_ENTRIES - 1] = SoundSequenceEntry{};
    --sequence.count;
    // An entry without a bank ends the sequence, even if the count says that more follow.
    if (!entry.bank)
    {
        sequence.count = 0;
        return;
    }
    const SoundEventEntry* chosen = entry.bank->FindEvent(entry.eventId);
    SoundChannel* channel = sequence.channel;
    if (!chosen || !channel)
        return;
    if (entry.flags & 1)
    {
        channel->flags |= CHANNEL_POSITIONED;
        channel->position = FVEC3(entry.x, entry.y, entry.z);
    }
    else
        channel->flags &= ~CHANNEL_POSITIONED;
    channel->minDistance = 1000.0f;
    channel->key = entry.key;
    StartChannel(channel, chosen);
}

// ---------------------------------------------------------------- keys

void CSoundManager::SetKeyPosition(SoundKey key, const FVEC3& position)
{
    if (!key)
        return;
    // There is no early exit at the first match, because several channels may carry the same key.
    for (uint32_t i = SOUND_FIXED_CHANNELS; i < channelCount; ++i)
    {
        SoundChannel* c = &channels[i];
        if ((c->flags & CHANNEL_ACTIVE) && (c->flags & CHANNEL_POSITIONED) && c->key == key)
            c->position = position;
    }
}

// Entries still waiting in a sequence count as playing, and so does a channel that is fading out.
int32_t CSoundManager::IsKeyPlaying(SoundKey key)
{
    if (!key)
        return 0;
    for (uint32_t i = 9; i < channelCount; ++i)
        if ((channels[i].flags & CHANNEL_ACTIVE) && channels[i].key == key)
            return 1;
    for (const SoundSequence& sequence : sequences)
        for (uint32_t i = 0; i < sequence.count && i < SOUND_SEQUENCE_ENTRIES; ++i)
            if (sequence.entries[i].key == key)
                return 1;
    return 0;
}

// Entries waiting in a sequence are not touched; only channels already playing are stopped.
void CSoundManager::StopKey(SoundKey key)
{
    if (!key)
        return;
    for (uint32_t i = SOUND_FIXED_CHANNELS; i < channelCount; ++i)
        if ((channels[i].flags & CHANNEL_ACTIVE) && channels[i].key == key)
            StopChannel(&channels[i]);
}

void CSoundManager::StopAllEffects()
{
    for (uint32_t i = 9; i < channelCount; ++i)
    {
        if (!(channels[i].flags & CHANNEL_ACTIVE))
            continue;
        StopChannel(&channels[i]);
        // With the volume already at 0, the next Update stops the channel straight away instead of
        // fading it. Channels 1 to 8, for objects and environments, are not affected.
        channels[i].volume = 0.0f;
    }
    for (SoundSequence& sequence : sequences)
        sequence.count = 0;
}

// ---------------------------------------------------------------- frame

void CSoundManager::Update(uint32_t count, const FVEC3* positions, const FVEC3* angles)
{
    const float delta = FrameDelta();
    masterFade += delta * masterFadeRate;
    masterFade = masterFade < 0.0f ? 0.0f : (masterFade > 1.0f ? 1.0f : masterFade);
    const float timeScale = TimeScale();
    rateScale = (timeScale != lastTimeScale && timeScaling) ? timeScale : 1.0f;
    // The listener count stays within the four listeners there are; no
    // listener keeps the last ones.
    if (count > MAX_SOUND_LISTENERS)
        count = MAX_SOUND_LISTENERS;
    if (count > 0)
    {
        listenerCount = count;
        for (uint32_t i = 0; i < count; ++i)
        {
            listeners[i].position = positions ? positions[i] : FVEC3(0, 0, 0);
            listeners[i].angles = angles ? angles[i] : FVEC3(0, 0, 0);
        }
    }
    // Listener and fade values above are recorded even without a device. What follows needs the
    // channels.
    if (!initialised)
        return;
    if (use3D)
        UpdateListener3D();
    // Environments and objects are updated before the channel loop, so that the loop works with
    // this frame's settings.
    UpdateSoundEnvironments();
    UpdateSoundObjects();
    for (uint32_t i = 1; i < channelCount; ++i)
    {
        SoundChannel* channel = &channels[i];
        if (!(channel->flags & CHANNEL_ACTIVE))
            continue;
        if (channel->flags & CHANNEL_STOPPING)
        {
            if (channel->volume > 0.0f)
            {
                // Fades a stopping channel in steps. With a delta of 0.016 each frame takes off
                // 0.16, so a volume of 1.0 reaches 0 on the seventh frame and the channel is
                // stopped on the eighth, when it is already silent.
                channel->volume -= delta * 10.0f;
                if (channel->volume < 0.0f)
                    channel->volume = 0.0f;
            }
            else
            {
                StopChannelNow(channel);
                continue;
            }
        }
        ServiceStream(channel);
        // ServiceStream may have ended the sound, so the flag is tested again before the volume is
        // set.
        if (channel->flags & CHANNEL_ACTIVE)
            UpdateVolume(channel);
    }
    // Runs after the channel loop, so a sequence whose sound ended in this frame starts its next
    // entry without waiting another frame.
    for (SoundSequence& sequence : sequences)
        if (sequence.count != 0 && sequence.channel && !(sequence.channel->flags & CHANNEL_ACTIVE))
            PlaySequenceNext(sequence);
    if (use3D && listener3D)
        listener3D->CommitDeferredSettings();
    lastUpdateTime = GameTime();
    lastTimeScale = timeScale;
}
