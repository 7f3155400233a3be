// The mixer's output against samples computed by hand: gain, pan, resampling
// with linear interpolation, looping and the end of a one-shot buffer, and the
// two-part lock. The device is offline: each test mixes with Mix itself.
#include "platform/dsound/DSound.h"
#include "support/LogCapture.h"
#include "support/devices/OfflineSoundDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Adds helpers for 16-bit buffers to the offline device fixture. Mix(n) returns n frames as
// interleaved left and right samples, so frame i is at out[2 * i] and out[2 * i + 1].
class DSoundMixer : public OfflineSoundDeviceTest
{
protected:
    // Sizes are counted in bytes: a frame takes 2 bytes per channel, so 16 stereo frames make a
    // 64-byte buffer. The control flags matter, because SetVolume, SetPan and SetFrequency are
    // refused on a buffer made without them. A failed creation is reported, but the null pointer
    // is still returned to the test.
    IDirectSoundBuffer8* MakeBuffer(uint32_t channels, uint32_t frames, uint32_t rate = 44100)
    {
        WAVEFORMATEX format{
            WAVE_FORMAT_PCM, uint16_t(channels), rate, rate * channels * 2, uint16_t(channels * 2), 16, 0};
        DSBUFFERDESC description{sizeof(DSBUFFERDESC),
                                 DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                                     DSBCAPS_GETCURRENTPOSITION2,
                                 frames * channels * 2, 0, &format};
        IDirectSoundBuffer8* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
        return buffer;
    }

    static void Fill(IDirectSoundBuffer8* buffer, const std::vector<int16_t>& samples)
    {
        void* p1;
        void* p2;
        uint32_t n1, n2;
        ASSERT_EQ(buffer->Lock(0, uint32_t(samples.size() * 2), &p1, &n1, &p2, &n2, 0), DS_OK);
        // Copying the first part is enough: a lock from offset 0 that fits the buffer does not
        // wrap. The samples must therefore not be longer than the buffer.
        std::memcpy(p1, samples.data(), n1);
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    }
};

TEST_F(DSoundMixer, VolumeIsTenToTheHundredthsOfDecibelsOver2000AndMinimumIsSilence)
{
    IDirectSoundBuffer8* buffer = MakeBuffer(1, 64);
    // A constant signal makes the expected output independent of the play position, so the gain
    // can be checked by itself. The five mixes take 80 frames from a 64-frame buffer, hence the
    // looping.
    Fill(buffer, std::vector<int16_t>(64, 10000));
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    struct Case
    {
        int32_t volume;
        double gain;
    } cases[] = {{0, 1.0}, {-600, std::pow(10.0, -0.3)}, {-2000, 0.1}, {-6000, 0.001}, {DSBVOLUME_MIN, 0.0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        std::vector<int16_t> out = Mix(16);
        for (int16_t v : out)
            EXPECT_NEAR(v, 10000.0 * c.gain, 1.0) << c.volume;
    }
    // 0 is the loudest setting, so a buffer can be attenuated but not amplified.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
}

TEST_F(DSoundMixer, PanAttenuatesTheOtherSideOnly)
{
    IDirectSoundBuffer8* buffer = MakeBuffer(1, 64);
    Fill(buffer, std::vector<int16_t>(64, 8000));
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    struct Case
    {
        int32_t pan;
        // Positive values move the sound right by turning the left side down, with the same scale
        // as the volume: 2000 leaves a tenth on the left. -1000 leaves 0.316 of 8000 on the right,
        // about 2530, and the left side is untouched.
        double left, right;
    } cases[] = {{0, 1.0, 1.0},
                 {2000, 0.1, 1.0},
                 {-2000, 1.0, 0.1},
                 {-1000, 1.0, std::pow(10.0, -0.5)},
                 {DSBPAN_RIGHT, 0.0, 1.0},
                 {DSBPAN_LEFT, 1.0, 0.0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        std::vector<int16_t> out = Mix(8);
        EXPECT_NEAR(out[0], 8000.0 * c.left, 1.0) << c.pan;
        EXPECT_NEAR(out[1], 8000.0 * c.right, 1.0) << c.pan;
    }
    // Volume and pan multiply.
    buffer->SetPan(2000);
    // Both settings cut the left side to a tenth, so 8000 becomes 80 there, while the right side
    // gets the volume alone and becomes 800.
    buffer->SetVolume(-2000);
    std::vector<int16_t> out = Mix(4);
    EXPECT_NEAR(out[0], 80.0, 1.0);
    EXPECT_NEAR(out[1], 800.0, 1.0);
}

TEST_F(DSoundMixer, ResamplesWithLinearInterpolationFromAFixedPointPosition)
{
    // On a ramp the sample value tells the source position: frame i holds i * 100, so a position
    // of 1.5 must read 150.
    std::vector<int16_t> ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[i] = int16_t(i * 100);
    IDirectSoundBuffer8* buffer = MakeBuffer(1, 100, 22050);
    Fill(buffer, ramp);
    buffer->Play(0, 0, 0);
    // Half the output rate: each output frame moves half a source frame.
    std::vector<int16_t> out = Mix(20);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(out[2 * i], i * 50.0, 1.0) << i;
    uint32_t play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    // 20 output frames at half speed move 10 source frames, and the position is given in bytes, 2
    // for each mono frame.
    EXPECT_EQ(play, 10u * 2);

    // 1.5 x the output rate.
    buffer->SetCurrentPosition(0);
    // 66150 / 44100 is 1.5, so the output climbs by 150 a frame. The position was set back to 0
    // first, or the ramp would go on from frame 10.
    ASSERT_EQ(buffer->SetFrequency(66150), DS_OK);
    out = Mix(10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(out[2 * i], i * 150.0, 1.5) << i;

    // The limits themselves, 100 and 200000, are accepted; one step outside is not.
    EXPECT_EQ(buffer->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(200001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_MIN), DS_OK);
    EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_MAX), DS_OK);
    // Returns to the rate the buffer was made with, here 22050, and not to the output rate.
    EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    uint32_t frequency = 0;
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 22050u);
}

TEST_F(DSoundMixer, LoopingBuffersWrapAndOneShotBuffersStopAtTheirEnd)
{
    std::vector<int16_t> frames = {100, 200, 300, 400, 500, 600, 700, 800};
    IDirectSoundBuffer8* looping = MakeBuffer(1, 8);
    Fill(looping, frames);
    looping->Play(0, 0, DSBPLAY_LOOPING);
    // 20 frames go through the 8-frame buffer two and a half times: output frame 19 must be source
    // frame 3, which is 400. The rates match, so no interpolation takes place and the samples can
    // be compared exactly.
    std::vector<int16_t> out = Mix(20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out[2 * i], frames[i % 8]) << i;
    // The mixer adds all playing buffers together, so this one has to stop before the next is
    // measured.
    looping->Stop();

    IDirectSoundBuffer8* once = MakeBuffer(1, 8);
    Fill(once, frames);
    once->Play(0, 0, 0);
    out = Mix(12);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[2 * i], frames[i]);
    // Past its last frame a one-shot buffer must give silence, within the same mix call in which
    // it ends.
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(out[2 * i], 0);
    // Starts at 1 so that a call which leaves the value untouched is noticed.
    uint32_t status = 1;
    once->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(DirectSoundPlayingCount(device), 0u);
}

TEST_F(DSoundMixer, StereoBuffersKeepTheirSidesAndBuffersAddUpWithClipping)
{
    IDirectSoundBuffer8* stereo = MakeBuffer(2, 16);
    std::vector<int16_t> samples;
    for (int i = 0; i < 16; ++i)
    {
        samples.push_back(1000);
        samples.push_back(-3000);
    }
    Fill(stereo, samples);
    stereo->Play(0, 0, DSBPLAY_LOOPING);
    std::vector<int16_t> out = Mix(4);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], -3000);

    // A mono buffer goes to both sides at full level. On the left 1000 + 32000 = 33000 is held at
    // 32767; on the right -3000 + 32000 = 29000 fits, so each side is clipped by itself after the
    // addition.
    IDirectSoundBuffer8* loud = MakeBuffer(1, 16);
    Fill(loud, std::vector<int16_t>(16, 32000));
    loud->Play(0, 0, DSBPLAY_LOOPING);
    out = Mix(4);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], 29000);
}

TEST_F(DSoundMixer, LocksWrapInTwoPartsAndAreChecked)
{
    IDirectSoundBuffer8* buffer = MakeBuffer(1, 100);
    void* p1;
    void* p2;
    uint32_t n1, n2;
    // The buffer has 200 bytes: from 180 there are 20 up to the end, and the other 20 come from
    // the start. The second pointer is the start of the buffer, so the first lies 180 bytes after
    // it.
    ASSERT_EQ(buffer->Lock(180, 40, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 20u);
    EXPECT_EQ(n2, 20u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 180);
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
    // With this flag the given size of 0 is ignored and the whole buffer is locked in one part,
    // with a null second pointer.
    ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    buffer->Unlock(p1, n1, p2, n2);
    // An offset equal to the size is already outside; it does not wrap round to 0. A lock longer
    // than the buffer is refused as well.
    EXPECT_EQ(buffer->Lock(200, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 201, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // An unlock of memory that is not the buffer's is refused.
    uint8_t elsewhere[8];
    EXPECT_EQ(buffer->Unlock(elsewhere, 8, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(DSoundMixer, ReportsNoHardware3DBuffersAndRefusesBadDescriptions)
{
    DSCAPS caps{};
    ASSERT_EQ(device->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFreeHw3DAllBuffers, 0u);
    // The fields agree with each other, so the refusal is due to the 8-bit samples.
    WAVEFORMATEX eightBit{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
    DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 1000, 0, &eightBit};
    IDirectSoundBuffer8* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DSERR_BADFORMAT);
    WAVEFORMATEX mono{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    // 1001 bytes is no whole number of 2-byte frames.
    description = {sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 1001, 0, &mono};
    EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DSERR_INVALIDPARAM);
    // No control flags are given: the buffer is made, but later changes to volume and frequency
    // must fail.
    description = {sizeof(DSBUFFERDESC), 0, 1000, 0, &mono};
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    EXPECT_EQ(buffer->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->SetFrequency(30000), DSERR_CONTROLUNAVAIL);
    IDirectSound3DBuffer* control = nullptr;
    EXPECT_EQ(buffer->GetInterface3D(&control), E_NOINTERFACE);
    buffer->Release();
}

TEST(DSoundDevice, OpensAndClosesTheSdlAudioDevice)
{
    // Leaves the offline mode of the other tests, so this one goes through the real opening and
    // closing of the output.
    DirectSoundSetOffline(0);
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    WAVEFORMATEX mono{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 4410, 0, &mono};
    IDirectSoundBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    // Releasing the device closes the output and frees the buffers still made from it.
    device->Release();
}

// A machine without a sound device: the device still opens (on SDL's silent
// driver) and its buffers play, so the game's sound runs as it would be
// heard; the log says so in one warning and reports no error.
TEST(DSoundDevice, WithoutASoundDeviceItPlaysSilentlyAndSaysSoOnce)
{
    DirectSoundSetOffline(0);
    const char* kept = std::getenv("SDL_AUDIODRIVER");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string driver = kept ? kept : "";
    setenv("SDL_AUDIODRIVER", "no-such-device", 1);
    // Capturing starts before the device is created, as the warning is written during that call.
    LogCapture log;
    IDirectSound8* device = nullptr;
    const HRESULT made = DirectSoundCreate8(nullptr, &device, nullptr);
    // The environment is put back before the first assertion, since a failed one leaves the test
    // at once and later tests would inherit the bad driver name. A variable that was not set
    // before is removed, not set to an empty text.
    if (kept)
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(made, DS_OK);
    ASSERT_NE(device, nullptr);
    // Comparing the whole captured text checks three things: the warning is there, it comes once,
    // and no error goes with it.
    EXPECT_EQ(log.Complaints(), "warning: DirectSoundCreate8: cannot open the audio device (Audio target "
                                "'no-such-device' not available): playing without sound\n");
    WAVEFORMATEX mono{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC description{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 4410, 0, &mono};
    IDirectSoundBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The buffer must count as playing even though it cannot be heard.
    EXPECT_EQ(DirectSoundPlayingCount(device), 1u);
    device->Release();
}
} // namespace
