/*
 * Mixes all playing sound buffers into one 16-bit stereo stream behind DirectSound 8 style calls.
 * DirectSoundCreate8 makes a CDSoundDevice and, unless offline, opens an SDL output whose callback
 * runs Mix on the audio thread. Mix holds the device lock, lets each secondary buffer add itself
 * to a shared float accumulator through MixInto, then limits and rounds the sum. The buffer
 * setters only leave values in atomics, which the next pass picks up. Buffers are owned by the
 * device's list until their own Release takes them out.
 */
#include "platform/dsound/DSound.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
std::atomic<int32_t> g_Offline{0};

// Also sets the accumulator's size, two floats per frame, and the callback length asked of SDL.
// The latter is passed as 16 bits, so the value must fit there.
constexpr uint32_t kMixChunk = 1024;
constexpr uint32_t kMaxBufferBytes = 64u << 20;

// 10^(hundredths of a decibel / 2000); the minimum is silence.
float DecibelGain(int32_t hundredths)
{
    // The formula alone would give 0.00001 for -10000, so silence needs its own case.
    if (hundredths <= DSBVOLUME_MIN)
        return 0.0f;
    if (hundredths >= 0)
        return 1.0f;
    // Example: -600 gives 10^-0.3, about 0.5, and -2000 gives 0.1.
    return float(std::pow(10.0, double(hundredths) / 2000.0));
}
} // namespace

// The IDirectSound8 methods cast themselves to this class without a check, so each IDirectSound8
// object has to be one of these.
class CDSoundDevice : public IDirectSound8
{
public:
    CDSoundDevice() : m_Accumulator(kMixChunk * 2, 0.0f) {}
    ~CDSoundDevice() override;

    int32_t OpenOutput();
    int32_t OpenOn(const char* driver);
    static void AudioCallback(void* user, uint8_t* stream, int length);

    // Guards m_Buffers and the accumulator. Mix holds it for a whole pass, so no buffer can leave
    // the list while it is being read.
    std::mutex m_Lock;
    std::vector<IDirectSoundBuffer8*> m_Buffers;
    std::vector<float> m_Accumulator;
    // Zero for an offline device. Otherwise the audio subsystem is held too, and the destructor
    // relies on the two going together.
    SDL_AudioDeviceID m_Output = 0;
    // Handed out by address through a primary buffer, so the pointer is good only as long as the
    // device lives.
    IDirectSound3DListener m_Listener;
};

// ---------------------------------------------------------------- 3-D values

HRESULT IDirectSound3DBuffer::SetPosition(float x, float y, float z, uint32_t)
{
    // The apply argument is ignored in all the setters here: a deferred value is stored at once,
    // just like an immediate one.
    m_Position = {x, y, z};
    return DS_OK;
}
HRESULT IDirectSound3DBuffer::SetVelocity(float x, float y, float z, uint32_t)
{
    m_Velocity = {x, y, z};
    return DS_OK;
}
HRESULT IDirectSound3DBuffer::SetMinDistance(float distance, uint32_t)
{
    m_MinDistance = distance;
    return DS_OK;
}
HRESULT IDirectSound3DBuffer::SetMaxDistance(float distance, uint32_t)
{
    m_MaxDistance = distance;
    return DS_OK;
}
HRESULT IDirectSound3DBuffer::SetMode(uint32_t mode, uint32_t)
{
    if (mode > DS3DMODE_DISABLE)
        return DSERR_INVALIDPARAM;
    m_Mode = mode;
    return DS_OK;
}
HRESULT IDirectSound3DBuffer::GetMinDistance(float* distance) const
{
    if (!distance)
        return DSERR_INVALIDPARAM;
    *distance = m_MinDistance;
    return DS_OK;
}
HRESULT IDirectSound3DBuffer::GetMaxDistance(float* distance) const
{
    if (!distance)
        return DSERR_INVALIDPARAM;
    *distance = m_MaxDistance;
    return DS_OK;
}
HRESULT IDirectSound3DBuffer::GetPosition(D3DVECTOR_DS* position) const
{
    if (!position)
        return DSERR_INVALIDPARAM;
    *position = m_Position;
    return DS_OK;
}
HRESULT IDirectSound3DBuffer::GetMode(uint32_t* mode) const
{
    if (!mode)
        return DSERR_INVALIDPARAM;
    *mode = m_Mode;
    return DS_OK;
}

HRESULT IDirectSound3DListener::SetPosition(float x, float y, float z, uint32_t)
{
    m_Position = {x, y, z};
    return DS_OK;
}
HRESULT IDirectSound3DListener::SetVelocity(float x, float y, float z, uint32_t)
{
    m_Velocity = {x, y, z};
    return DS_OK;
}
HRESULT IDirectSound3DListener::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                                               uint32_t)
{
    m_Front = {fx, fy, fz};
    m_Top = {tx, ty, tz};
    return DS_OK;
}
HRESULT IDirectSound3DListener::SetDistanceFactor(float factor, uint32_t)
{
    m_Distance = factor;
    return DS_OK;
}
HRESULT IDirectSound3DListener::SetDopplerFactor(float factor, uint32_t)
{
    m_Doppler = factor;
    return DS_OK;
}
HRESULT IDirectSound3DListener::SetRolloffFactor(float factor, uint32_t)
{
    m_Rolloff = factor;
    return DS_OK;
}
HRESULT IDirectSound3DListener::CommitDeferredSettings()
{
    // Has nothing to do, because the listener's setters never hold a value back.
    return DS_OK;
}
HRESULT IDirectSound3DListener::GetPosition(D3DVECTOR_DS* position) const
{
    if (!position)
        return DSERR_INVALIDPARAM;
    *position = m_Position;
    return DS_OK;
}

// ---------------------------------------------------------------- buffers

IDirectSoundBuffer8::~IDirectSoundBuffer8()
{
    // The buffer owns its samples and its 3-D control. The listener belongs to the device and is
    // left alone.
    TrackedDeleteArray("IDirectSoundBuffer8::Release", m_Samples);
    TrackedDelete("IDirectSoundBuffer8::Release", m_3D);
}

// Only checks the format and stores nothing. Eight-bit PCM passes here, though CreateSoundBuffer
// takes only 16-bit data for secondary buffers.
HRESULT IDirectSoundBuffer8::SetFormat(const WAVEFORMATEX* format)
{
    if (!m_Primary)
        return DSERR_INVALIDCALL;
    if (!format || format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 || format->nChannels > 2 ||
        (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
        format->nSamplesPerSec < DSBFREQUENCY_MIN || format->nSamplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_BADFORMAT;
    // The mixer always produces 44,100 Hz 16-bit stereo; any PCM format is accepted for the primary buffer.
    return DS_OK;
}

// Works out both channel gains here so that the mixer needs no powers. A positive pan weakens the
// left side: volume -600 with pan 600 gives about 0.25 left and 0.5 right. It must run after each
// change of volume or pan.
void IDirectSoundBuffer8::ApplyGains()
{
    float gain = DecibelGain(m_Volume.load(std::memory_order_relaxed));
    int32_t pan = m_Pan.load(std::memory_order_relaxed);
    float left = pan > 0 ? DecibelGain(-pan) : 1.0f;
    float right = pan < 0 ? DecibelGain(pan) : 1.0f;
    m_GainLeft.store(gain * left, std::memory_order_relaxed);
    m_GainRight.store(gain * right, std::memory_order_relaxed);
}

HRESULT IDirectSoundBuffer8::SetVolume(int32_t volume)
{
    if (!(m_Flags & DSBCAPS_CTRLVOLUME) && !m_Primary)
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    m_Volume.store(volume, std::memory_order_relaxed);
    ApplyGains();
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetVolume(int32_t* volume) const
{
    if (!volume)
        return DSERR_INVALIDPARAM;
    *volume = m_Volume.load(std::memory_order_relaxed);
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetPan(int32_t pan)
{
    if (!(m_Flags & DSBCAPS_CTRLPAN) && !m_Primary)
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    m_Pan.store(pan, std::memory_order_relaxed);
    ApplyGains();
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetPan(int32_t* pan) const
{
    if (!pan)
        return DSERR_INVALIDPARAM;
    *pan = m_Pan.load(std::memory_order_relaxed);
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetFrequency(uint32_t frequency)
{
    if (m_Primary || !(m_Flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    // Must come before the range test, since DSBFREQUENCY_ORIGINAL is 0 and would be refused as
    // too low.
    if (frequency == DSBFREQUENCY_ORIGINAL)
        frequency = m_FormatRate;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    m_Frequency.store(frequency, std::memory_order_relaxed);
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetFrequency(uint32_t* frequency) const
{
    if (!frequency)
        return DSERR_INVALIDPARAM;
    *frequency = m_Frequency.load(std::memory_order_relaxed);
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::SetCurrentPosition(uint32_t bytes)
{
    if (m_Primary)
        return DSERR_INVALIDCALL;
    if (bytes >= m_Bytes)
        return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame: byte 10 of a stereo buffer is frame 2, which starts at byte 8.
    uint32_t frame = bytes / (m_Channels * 2);
    // Only a request is left here; the mixer alone writes m_Position. A second call before the
    // next pass replaces the first.
    m_NewPosition.store(int64_t(frame) << 16, std::memory_order_release);
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetCurrentPosition(uint32_t* play, uint32_t* write) const
{
    if (m_Primary)
        return DSERR_INVALIDCALL;
    int64_t pending = m_NewPosition.load(std::memory_order_acquire);
    // A request not yet taken counts as the position, so a caller reads back what it has just set
    // even while the buffer is stopped.
    uint64_t position = pending >= 0 ? uint64_t(pending) : m_Position.load(std::memory_order_acquire);
    uint32_t bytes = uint32_t(position >> 16) * m_Channels * 2;
    if (bytes >= m_Bytes)
        bytes = 0;
    if (play)
        *play = bytes;
    if (write)
        *write = bytes;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetStatus(uint32_t* status) const
{
    if (!status)
        return DSERR_INVALIDPARAM;
    *status = m_Status.load(std::memory_order_acquire);
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                                  void** part2, uint32_t* bytes2, uint32_t flags)
{
    if (m_Primary || !part1 || !bytes1)
        return DSERR_INVALIDPARAM;
    // The cursor replaces the given offset, while DSBLOCK_ENTIREBUFFER replaces only the length.
    // Both flags together lock the whole ring starting at the cursor, usually in two parts.
    if (flags & DSBLOCK_FROMWRITECURSOR)
        GetCurrentPosition(nullptr, &offset);
    if (flags & DSBLOCK_ENTIREBUFFER)
        bytes = m_Bytes;
    if (offset >= m_Bytes || bytes == 0 || bytes > m_Bytes)
        return DSERR_INVALIDPARAM;
    uint8_t* base = reinterpret_cast<uint8_t*>(m_Samples);
    // Example: 300 bytes at offset 800 of a 1000-byte ring give a first part of 200 bytes and a
    // second of 100 at the start.
    uint32_t first = std::min(bytes, m_Bytes - offset);
    *part1 = base + offset;
    *bytes1 = first;
    if (part2)
        *part2 = first < bytes ? base : nullptr;
    // Without bytes2 a region that wraps is refused, while one that fits is still granted.
    if (bytes2)
        *bytes2 = bytes - first;
    else if (first < bytes)
        return DSERR_INVALIDPARAM;
    // Counts open locks so that Unlock can refuse a call without one. It does not hold back the
    // mixer.
    ++m_Locked;
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2)
{
    const uint8_t* base = reinterpret_cast<const uint8_t*>(m_Samples);
    // A null part is accepted only with zero bytes, which is what Lock reports for the second part
    // when nothing wraps. Other parts must lie wholly within the ring.
    auto inside = [&](void* p, uint32_t n)
    {
        if (!p)
            return n == 0;
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return b >= base && b <= base + m_Bytes && n <= uint32_t(base + m_Bytes - b);
    };
    if (!m_Locked || !inside(part1, bytes1) || !inside(part2, bytes2))
        return DSERR_INVALIDPARAM;
    --m_Locked;
    return DS_OK;
}

// Does not rewind: playing goes on from the current position. The status is replaced as a whole,
// so calling it again without DSBPLAY_LOOPING ends the looping of a running sound.
HRESULT IDirectSoundBuffer8::Play(uint32_t, uint32_t, uint32_t flags)
{
    if (m_Primary)
        return DS_OK;
    m_Status.store(DSBSTATUS_PLAYING | ((flags & DSBPLAY_LOOPING) ? DSBSTATUS_LOOPING : 0),
                   std::memory_order_release);
    return DS_OK;
}

// Leaves the position alone, so a later Play resumes. It does not wait for the mixer, and a pass
// already under way may still finish its chunk.
HRESULT IDirectSoundBuffer8::Stop()
{
    m_Status.store(0, std::memory_order_release);
    return DS_OK;
}

HRESULT IDirectSoundBuffer8::GetInterface3D(IDirectSound3DBuffer** out)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = m_3D;
    return m_3D ? DS_OK : E_NOINTERFACE;
}

// Only a primary buffer made with DSBCAPS_CTRL3D has a listener; others answer with null and
// E_NOINTERFACE.
HRESULT IDirectSoundBuffer8::GetListener(IDirectSound3DListener** out)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = m_Listener;
    return m_Listener ? DS_OK : E_NOINTERFACE;
}

uint32_t IDirectSoundBuffer8::Release()
{
    CDSoundDevice* device = m_Device;
    {
        // Taking the lock waits for a running pass to end. Once the buffer is off the list no
        // later pass can reach it, so it can be deleted outside the lock. The device must still
        // exist at this point.
        std::lock_guard<std::mutex> hold(device->m_Lock);
        auto& list = device->m_Buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    IDirectSoundBuffer8* self = this;
    TrackedDelete("IDirectSoundBuffer8::Release", self);
    return 0;
}

// Called by Mix with the device lock held. It adds to what is already in the accumulator, so the
// caller clears that first.
void IDirectSoundBuffer8::MixInto(float* accumulator, uint32_t frames)
{
    uint32_t status = m_Status.load(std::memory_order_acquire);
    // A stopped buffer returns before the position request is taken, so the request waits for the
    // next Play.
    if (!(status & DSBSTATUS_PLAYING) || m_Frames == 0)
        return;
    // Reading and clearing the request in one step means that a request arriving right after is
    // kept for the next pass and not wiped.
    int64_t pending = m_NewPosition.exchange(-1, std::memory_order_acq_rel);
    uint64_t position = pending >= 0 ? uint64_t(pending) : m_Position.load(std::memory_order_relaxed);
    const uint64_t end = uint64_t(m_Frames) << 16;
    if (position >= end)
        position %= end;
    // The step is in 16.16 frames per output frame: 22050 Hz gives 32768, half a frame, and 44100
    // Hz gives 65536. The shift is done in 64 bits because 200000 << 16 does not fit in 32.
    const uint64_t step = (uint64_t(m_Frequency.load(std::memory_order_relaxed)) << 16) / DSOUND_OUTPUT_RATE;
    const bool looping = (status & DSBSTATUS_LOOPING) != 0;
    // The gains are read once per chunk, so a change of volume or pan is heard from the next chunk
    // on.
    const float gainLeft = m_GainLeft.load(std::memory_order_relaxed);
    const float gainRight = m_GainRight.load(std::memory_order_relaxed);
    const int16_t* samples = m_Samples;
    const uint32_t last = m_Frames - 1;
    bool ended = false;

    for (uint32_t i = 0; i < frames; ++i)
    {
        uint32_t index = uint32_t(position >> 16);
        float fraction = float(uint32_t(position & 0xFFFF)) * (1.0f / 65536.0f);
        // A looping buffer blends its last frame into its first, so the seam is smooth. A one-shot
        // buffer blends the last frame with itself, which avoids reading past the samples.
        uint32_t next = index < last ? index + 1 : (looping ? 0 : index);
        if (m_Channels == 1)
        {
            float a = samples[index];
            // Example: samples 100 and 200 with a fraction of 0.25 give 125.
            float s = a + (float(samples[next]) - a) * fraction;
            accumulator[2 * i] += s * gainLeft;
            accumulator[2 * i + 1] += s * gainRight;
        }
        else
        {
            float l = samples[2 * index];
            float r = samples[2 * index + 1];
            accumulator[2 * i] += (l + (float(samples[2 * next]) - l) * fraction) * gainLeft;
            accumulator[2 * i + 1] += (r + (float(samples[2 * next + 1]) - r) * fraction) * gainRight;
        }
        position += step;
        if (position >= end)
        {
            if (!looping)
            {
                // The rest of the chunk gets nothing from this buffer, and the rewind makes the
                // next Play start at the beginning.
                ended = true;
                position = 0;
                break;
            }
            // A remainder is used because one step can pass the end more than once: at 200000 Hz a
            // step is about 4.5 frames, and a ring may hold just two. The fraction is kept, so
            // loops do not drift.
            position %= end;
        }
    }
    // Stored before the status is cleared, so a thread that sees the buffer stopped also sees the
    // rewound position.
    m_Position.store(position, std::memory_order_release);
    if (ended)
    {
        // A Play that came in meanwhile wins.
        m_Status.compare_exchange_strong(status, 0, std::memory_order_acq_rel);
    }
}

// ---------------------------------------------------------------- device

CDSoundDevice::~CDSoundDevice()
{
    // The output is closed first, which ends the callbacks; only then can the buffers be deleted
    // without the lock. Buffer pointers still held by callers are dead afterwards.
    if (m_Output)
        SDL_CloseAudioDevice(m_Output);
    if (m_Output)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    for (IDirectSoundBuffer8* buffer : m_Buffers)
        TrackedDelete("IDirectSound8::Release", buffer);
}

void CDSoundDevice::AudioCallback(void* user, uint8_t* stream, int length)
{
    // SDL gives the length in bytes, and a frame is two 16-bit samples: 4096 bytes are 1024
    // frames.
    static_cast<CDSoundDevice*>(user)->Mix(reinterpret_cast<int16_t*>(stream), uint32_t(length) / 4);
}

// The audio subsystem on the driver (null: SDL's choice) and the device on
// it, playing; 0 with the subsystem closed again when either fails.
int32_t CDSoundDevice::OpenOn(const char* driver)
{
    if (driver)
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const int32_t started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // The hint matters only while the subsystem starts. Resetting it keeps a forced driver from
    // affecting later starts.
    if (driver)
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!started)
        return 0;
    SDL_AudioSpec want{};
    want.freq = int(DSOUND_OUTPUT_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(DSOUND_OUTPUT_CHANNELS);
    want.samples = uint16_t(kMixChunk);
    want.callback = &CDSoundDevice::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The last argument allows no changes, so SDL converts to the hardware's format itself and Mix
    // can count on 44,100 Hz 16-bit stereo.
    m_Output = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!m_Output)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    // SDL opens devices paused; callbacks begin here, so everything Mix uses must be ready by now.
    SDL_PauseAudioDevice(m_Output, 0);
    return 1;
}

int32_t CDSoundDevice::OpenOutput()
{
    // A failed OpenOn closes the subsystem again, which lets the second attempt start it afresh
    // with another driver.
    if (OpenOn(nullptr))
        return 1;
    // Without a sound device the mixer plays to SDL's silent driver, which
    // takes the samples at the device's pace: every sound starts, runs its
    // length and ends as it would be heard. The game says so once.
    LogWarning("DirectSoundCreate8", "cannot open the audio device (%s): playing without sound", SDL_GetError());
    return OpenOn("dummy");
}

HRESULT IDirectSound8::GetCaps(DSCAPS* caps) const
{
    if (!caps)
        return DSERR_INVALIDPARAM;
    *caps = DSCAPS{};
    caps->dwSize = sizeof(DSCAPS);
    // Everything is mixed in software: no hardware 3-D buffers at all.
    caps->dwMaxHwMixingAllBuffers = 0;
    return DS_OK;
}

HRESULT IDirectSound8::SetCooperativeLevel(void*, uint32_t level)
{
    // The level is only checked; it is not stored and changes nothing in the mixing.
    return level == DSSCL_NORMAL || level == DSSCL_PRIORITY || level == 3 ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT IDirectSound8::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer8** out, void*)
{
    if (!description || !out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    CDSoundDevice* device = static_cast<CDSoundDevice*>(this);
    TrackedPtr<IDirectSoundBuffer8> buffer =
        TrackedNew<IDirectSoundBuffer8>("IDirectSound8::CreateSoundBuffer", MEMCAT_SOUND_BUFFER);
    if (!buffer)
        return DSERR_OUTOFMEMORY;
    buffer->m_Device = device;
    buffer->m_Flags = description->dwFlags;
    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER)
    {
        // A primary buffer has no samples of its own, so a size or a format in the description is
        // an error.
        if (description->dwBufferBytes != 0 || description->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        buffer->m_Primary = 1;
        if (description->dwFlags & DSBCAPS_CTRL3D)
            buffer->m_Listener = &device->m_Listener;
    }
    else
    {
        const WAVEFORMATEX* format = description->lpwfxFormat;
        // Sixteen bits and the exact block size are required because MixInto reads the ring as
        // int16_t and counts frames by nBlockAlign.
        if (!format || format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16 ||
            format->nChannels < 1 || format->nChannels > 2 || format->nSamplesPerSec < DSBFREQUENCY_MIN ||
            format->nSamplesPerSec > DSBFREQUENCY_MAX || format->nBlockAlign != format->nChannels * 2)
            return DSERR_BADFORMAT;
        uint32_t bytes = description->dwBufferBytes;
        // The lower limit of 4 bytes is two mono frames or one stereo frame. There is thus at
        // least one frame, and the last index in MixInto cannot drop below zero.
        if (bytes < 4 || bytes > kMaxBufferBytes || bytes % format->nBlockAlign != 0)
            return DSERR_INVALIDPARAM;
        if ((description->dwFlags & DSBCAPS_CTRL3D) && format->nChannels != 1)
            return DSERR_INVALIDPARAM;
        TrackedArray<int16_t> samples =
            TrackedNewArray<int16_t>("IDirectSound8::CreateSoundBuffer", MEMCAT_SOUND_BUFFER, bytes / 2);
        if (!samples)
            return DSERR_OUTOFMEMORY;
        if (description->dwFlags & DSBCAPS_CTRL3D)
        {
            TrackedPtr<IDirectSound3DBuffer> control =
                TrackedNew<IDirectSound3DBuffer>("IDirectSound8::CreateSoundBuffer", MEMCAT_SOUND_BUFFER);
            if (!control)
                return DSERR_OUTOFMEMORY;
            // Ownership moves to the buffer, whose destructor deletes the control.
            buffer->m_3D = control.release();
        }
        buffer->m_Samples = samples.release();
        buffer->m_Bytes = bytes;
        buffer->m_Channels = format->nChannels;
        buffer->m_Frames = bytes / format->nBlockAlign;
        buffer->m_FormatRate = format->nSamplesPerSec;
        buffer->m_Frequency.store(format->nSamplesPerSec, std::memory_order_relaxed);
    }
    IDirectSoundBuffer8* made = buffer.release();
    {
        // The buffer joins the list only when it is completely filled in, because the audio thread
        // may visit it as soon as the lock is free.
        std::lock_guard<std::mutex> hold(device->m_Lock);
        device->m_Buffers.push_back(made);
    }
    *out = made;
    return DS_OK;
}

// Works through requests of any length in chunks of at most kMixChunk frames, the most the
// accumulator can hold. With no buffers playing it writes silence.
void IDirectSound8::Mix(int16_t* out, uint32_t frames)
{
    CDSoundDevice* device = static_cast<CDSoundDevice*>(this);
    std::lock_guard<std::mutex> hold(device->m_Lock);
    float* accumulator = device->m_Accumulator.data();
    while (frames > 0)
    {
        uint32_t chunk = std::min(frames, kMixChunk);
        std::fill(accumulator, accumulator + chunk * 2, 0.0f);
        for (IDirectSoundBuffer8* buffer : device->m_Buffers)
            if (!buffer->m_Primary)
                buffer->MixInto(accumulator, chunk);
        for (uint32_t i = 0; i < chunk * 2; ++i)
        {
            float v = accumulator[i];
            // Loud sounds can add up beyond 16 bits: 30000 and 10000 make 40000, which is held at
            // 32767. Without the limit the conversion would wrap into a loud click.
            v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v);
            out[i] = int16_t(std::lrintf(v));
        }
        out += chunk * 2;
        frames -= chunk;
    }
}

uint32_t IDirectSound8::Release()
{
    CDSoundDevice* device = static_cast<CDSoundDevice*>(this);
    TrackedDelete("IDirectSound8::Release", device);
    return 0;
}

HRESULT DirectSoundCreate8(const void*, IDirectSound8** out, void*)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    TrackedPtr<CDSoundDevice> device = TrackedNew<CDSoundDevice>("DirectSoundCreate8", MEMCAT_SOUND_BUFFER);
    if (!device)
        return DSERR_OUTOFMEMORY;
    // When the output cannot be opened, the early return drops the device and the caller's pointer
    // stays null.
    if (!g_Offline.load() && !device->OpenOutput())
        return DSERR_NODRIVER;
    *out = device.release();
    return DS_OK;
}

void DirectSoundSetOffline(int32_t offline)
{
    g_Offline.store(offline ? 1 : 0);
}

uint32_t DirectSoundPlayingCount(IDirectSound8* device)
{
    if (!device)
        return 0;
    CDSoundDevice* d = static_cast<CDSoundDevice*>(device);
    // The lock keeps the list steady during the count, but sounds may start or stop meanwhile, so
    // the number is only a snapshot.
    std::lock_guard<std::mutex> hold(d->m_Lock);
    uint32_t count = 0;
    for (IDirectSoundBuffer8* buffer : d->m_Buffers)
    {
        uint32_t status = 0;
        buffer->GetStatus(&status);
        count += (status & DSBSTATUS_PLAYING) ? 1 : 0;
    }
    return count;
}
