// The mixer's audio callback with 32 playing channels (mono rings at assorted
// rates, panned and attenuated, two stereo streams among them), as a fraction
// of the real-time budget of one callback of 1024 frames at 44,100 Hz.
// Goal: under 5% (the "budget" counter below 0.05).
#include "platform/dsound/DSound.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kCallbackFrames = 1024;
// About 23.2 ms, so the 5% goal allows some 1.16 ms for each call of Mix.
constexpr double kBudgetSeconds = double(kCallbackFrames) / 44100.0;

void BM_MixerCallback32Channels(benchmark::State& state)
{
    DirectSoundSetOffline(1);
    IDirectSound8* device = nullptr;
    if (DirectSoundCreate8(nullptr, &device, nullptr) != DS_OK)
    {
        state.SkipWithError("no device");
        return;
    }
    std::vector<IDirectSoundBuffer8*> buffers;
    for (uint32_t i = 0; i < 32; ++i)
    {
        const uint16_t channels = i < 2 ? 2 : 1;
        // Both sizes hold two seconds of 16-bit sound at 44,100 Hz, that is 88,200 frames of 4 or
        // 2 bytes.
        const uint32_t bytes = channels == 2 ? 352800 : 176400;
        WAVEFORMATEX format{WAVE_FORMAT_PCM,        channels, 44100, 44100u * channels * 2,
                            uint16_t(channels * 2), 16,       0};
        // DirectSound accepts SetVolume, SetPan and SetFrequency only on a buffer created with the
        // matching control flag.
        DSBUFFERDESC description{sizeof(DSBUFFERDESC),
                                 DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                                     DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_LOCSOFTWARE,
                                 bytes, 0, &format};
        IDirectSoundBuffer8* buffer = nullptr;
        device->CreateSoundBuffer(&description, &buffer, nullptr);
        void* p1;
        void* p2;
        uint32_t n1, n2;
        // With DSBLOCK_ENTIREBUFFER the byte count of 0 is ignored; locking from offset 0 leaves
        // nothing to wrap, so filling p1 alone covers the ring.
        buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
        int16_t* samples = static_cast<int16_t*>(p1);
        for (uint32_t s = 0; s < n1 / 2; ++s)
            samples[s] = int16_t(8000.0 * std::sin(double(s) * (0.01 + 0.003 * i)));
        buffer->Unlock(p1, n1, p2, n2);
        // Rates run from 11,025 to 104,025 Hz and none equals 44,100 (channel 11 gets 44,025), so
        // no channel matches the output rate.
        buffer->SetFrequency(11025 + i * 3000);
        // In hundredths of a decibel: channel 31 is at -1550, or 15.5 dB down.
        buffer->SetVolume(-int32_t(i) * 50);
        buffer->SetPan(int32_t(i % 7) * 1000 - 3000);
        // Looping keeps all 32 channels playing however many iterations run; channel 31 passes its
        // ring's end in under a second.
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    std::vector<int16_t> out(kCallbackFrames * 2);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        device->Mix(out.data(), kCallbackFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // For example, 1 ms a call gives about 0.043, just inside the goal.
    ReportGoal(state, "budget",
               state.iterations() ? seconds / double(state.iterations()) / kBudgetSeconds : 0.0,
               GoalKind::AtMost, 0.05);
    device->Release();
    DirectSoundSetOffline(0);
}
BENCHMARK(BM_MixerCallback32Channels)->UseRealTime();
} // namespace
