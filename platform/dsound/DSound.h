#pragma once
// Our DirectSound 8 stand-in: the device, the primary buffer and secondary
// buffers with the calls the sound manager makes, DirectSound 8's flags and
// result codes, over our own mixer.
//
// Secondary buffers are rings of 16-bit PCM (mono or stereo) mixed into the
// 44,100 Hz 16-bit stereo output: a 16.16 fixed-point read position stepped by
// frequency / 44100, linear interpolation between neighbouring frames, gain
// 10^(volume / 2000) with DSBVOLUME_MIN as silence, and pan in hundredths of a
// decibel that attenuates the other side. The device reports no hardware 3-D
// buffers, so callers position sounds themselves; a buffer made with
// DSBCAPS_CTRL3D still hands out a 3-D interface that keeps what it is given.
//
// Volume, pan, frequency, play state and position are atomics: changing them
// never waits for the mixer. The device lock only guards making and releasing
// buffers. As with DirectSound, the caller writes the part of a ring that is
// not playing; the mixer reads the samples without a lock.
//
// The mixer runs in an SDL2 audio callback, or, for tests and tools, offline:
// DirectSoundSetOffline(1) before DirectSoundCreate8 opens no audio device and
// the owner calls IDirectSound8::Mix itself.

#include <atomic>
#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = int32_t(0x80004005u);
constexpr HRESULT DSERR_INVALIDPARAM = int32_t(0x80070057u);
constexpr HRESULT DSERR_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT DSERR_NODRIVER = int32_t(0x88780078u);
constexpr HRESULT DSERR_CONTROLUNAVAIL = int32_t(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = int32_t(0x88780032u);
constexpr HRESULT DSERR_BADFORMAT = int32_t(0x88780064u);
constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002u);

// Buffer description flags.
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001u;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x00000008u;
constexpr uint32_t DSBCAPS_CTRL3D = 0x00000010u;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020u;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040u;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080u;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000u;
constexpr uint32_t DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000u;

constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;

constexpr uint32_t DSBPLAY_LOOPING = 0x1u;
constexpr uint32_t DSBSTATUS_PLAYING = 0x1u;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4u;
constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x1u;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x2u;

constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_CENTER = 0;
constexpr int32_t DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;

constexpr uint32_t DS3D_IMMEDIATE = 0;
constexpr uint32_t DS3D_DEFERRED = 1;
constexpr uint32_t DS3DMODE_NORMAL = 0;
constexpr uint32_t DS3DMODE_HEADRELATIVE = 1;
constexpr uint32_t DS3DMODE_DISABLE = 2;

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The mixer's output: what the primary buffer plays.
constexpr uint32_t DSOUND_OUTPUT_RATE = 44100;
constexpr uint32_t DSOUND_OUTPUT_CHANNELS = 2;

struct WAVEFORMATEX
{
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

struct DSBUFFERDESC
{
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwBufferBytes;
    uint32_t dwReserved;
    const WAVEFORMATEX* lpwfxFormat;
};

// The members of the device capabilities the game reads.
struct DSCAPS
{
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwMaxHwMixingAllBuffers;
    uint32_t dwMaxHw3DAllBuffers;
    uint32_t dwFreeHw3DAllBuffers;
    uint32_t dwFreeHw3DStaticBuffers;
    uint32_t dwFreeHw3DStreamingBuffers;
};

struct D3DVECTOR_DS
{
    float x, y, z;
};

class CDSoundDevice;

// The 3-D controls of a buffer. The mixer has no 3-D stage: the values are kept
// for the caller to read back and have no audible effect.
class IDirectSound3DBuffer
{
public:
    HRESULT SetPosition(float x, float y, float z, uint32_t apply);
    HRESULT SetVelocity(float x, float y, float z, uint32_t apply);
    HRESULT SetMinDistance(float distance, uint32_t apply);
    HRESULT SetMaxDistance(float distance, uint32_t apply);
    HRESULT SetMode(uint32_t mode, uint32_t apply);
    HRESULT GetMinDistance(float* distance) const;
    HRESULT GetMaxDistance(float* distance) const;
    HRESULT GetPosition(D3DVECTOR_DS* position) const;
    HRESULT GetMode(uint32_t* mode) const;
    uint32_t Release() { return 0; }

private:
    D3DVECTOR_DS m_Position{0, 0, 0};
    D3DVECTOR_DS m_Velocity{0, 0, 0};
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 1.0e9f;
    uint32_t m_Mode = DS3DMODE_NORMAL;
};

// The listener; kept values only, as for 3-D buffers.
class IDirectSound3DListener
{
public:
    HRESULT SetPosition(float x, float y, float z, uint32_t apply);
    HRESULT SetVelocity(float x, float y, float z, uint32_t apply);
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, uint32_t apply);
    HRESULT SetDistanceFactor(float factor, uint32_t apply);
    HRESULT SetDopplerFactor(float factor, uint32_t apply);
    HRESULT SetRolloffFactor(float factor, uint32_t apply);
    HRESULT CommitDeferredSettings();
    HRESULT GetPosition(D3DVECTOR_DS* position) const;
    uint32_t Release() { return 0; }

private:
    D3DVECTOR_DS m_Position{0, 0, 0};
    D3DVECTOR_DS m_Velocity{0, 0, 0};
    D3DVECTOR_DS m_Front{0, 0, 1};
    D3DVECTOR_DS m_Top{0, 1, 0};
    float m_Distance = 1.0f, m_Doppler = 1.0f, m_Rolloff = 1.0f;
};

class IDirectSoundBuffer8
{
public:
    HRESULT SetFormat(const WAVEFORMATEX* format);
    HRESULT SetVolume(int32_t volume);
    HRESULT GetVolume(int32_t* volume) const;
    HRESULT SetPan(int32_t pan);
    HRESULT GetPan(int32_t* pan) const;
    // DSBFREQUENCY_ORIGINAL goes back to the format's rate.
    HRESULT SetFrequency(uint32_t frequency);
    HRESULT GetFrequency(uint32_t* frequency) const;
    HRESULT SetCurrentPosition(uint32_t bytes);
    // The write cursor is the play cursor: the mixer reads the ring directly.
    HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) const;
    HRESULT GetStatus(uint32_t* status) const;
    // Two-part lock: a region that runs past the end wraps to the start.
    HRESULT Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                 uint32_t* bytes2, uint32_t flags);
    HRESULT Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
    HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags);
    HRESULT Stop();
    // The buffer's 3-D interface; E_NOINTERFACE unless made with DSBCAPS_CTRL3D.
    HRESULT GetInterface3D(IDirectSound3DBuffer** out);
    HRESULT GetListener(IDirectSound3DListener** out);
    // Releases the buffer; the pointer is dead afterwards.
    uint32_t Release();

    uint32_t GetBufferBytes() const { return m_Bytes; }

    // Made only by IDirectSound8::CreateSoundBuffer and ended by Release.
    IDirectSoundBuffer8() = default;
    ~IDirectSoundBuffer8();
    IDirectSoundBuffer8(const IDirectSoundBuffer8&) = delete;
    IDirectSoundBuffer8& operator=(const IDirectSoundBuffer8&) = delete;

private:
    friend class CDSoundDevice;
    friend class IDirectSound8;
    void ApplyGains();
    // Adds frames of this buffer into the float stereo accumulator.
    void MixInto(float* accumulator, uint32_t frames);

    CDSoundDevice* m_Device = nullptr;
    uint32_t m_Flags = 0;
    int16_t* m_Samples = nullptr;
    uint32_t m_Bytes = 0;
    uint32_t m_Frames = 0;
    uint32_t m_Channels = 1;
    uint32_t m_FormatRate = 22050;
    uint32_t m_Locked = 0;
    int32_t m_Primary = 0;
    std::atomic<int32_t> m_Volume{0};
    std::atomic<int32_t> m_Pan{0};
    std::atomic<float> m_GainLeft{1.0f};
    std::atomic<float> m_GainRight{1.0f};
    std::atomic<uint32_t> m_Frequency{22050};
    std::atomic<uint32_t> m_Status{0};
    // 16.16 frames; written by the mixer, and by SetCurrentPosition through
    // m_NewPosition, which the mixer takes at the start of its next pass.
    std::atomic<uint64_t> m_Position{0};
    std::atomic<int64_t> m_NewPosition{-1};
    IDirectSound3DBuffer* m_3D = nullptr;
    IDirectSound3DListener* m_Listener = nullptr;
};

class IDirectSound8
{
public:
    HRESULT GetCaps(DSCAPS* caps) const;
    HRESULT SetCooperativeLevel(void* window, uint32_t level);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer8** buffer, void* outer);
    // Mixes frames of 16-bit stereo output into out (frames x 2 samples). The
    // audio callback calls it; offline devices are driven by their owner.
    void Mix(int16_t* out, uint32_t frames);
    // Releases the device and every buffer still made from it.
    uint32_t Release();

protected:
    IDirectSound8() = default;
    virtual ~IDirectSound8() = default;
};

// DirectSoundCreate8 with the default device (guid null). Without one it
// plays to SDL's silent driver, with one warning; DSERR_NODRIVER when that
// cannot be opened either.
HRESULT DirectSoundCreate8(const void* guid, IDirectSound8** device, void* outer);
// 1: devices made from now on mix only when their owner calls Mix.
void DirectSoundSetOffline(int32_t offline);
// Number of buffers of the device that are playing (tests, diagnostics).
uint32_t DirectSoundPlayingCount(IDirectSound8* device);
