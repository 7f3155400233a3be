#pragma once
// A sound manager on an offline mixer for one test: the performance counter
// is driven by hand (1 MHz), a game clock of the test's own gives time and
// frame steps, and caches are built in memory with the sound packer's writers.

#include "sound/SoundManager.h"
#include "tools/common/AdpcmEncoder.h"
#include "tools/common/SoundWriters.h"

#include "platform/dsound/DSound.h"
#include "platform/time/PlatformTime.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class SoundFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformTimeUseManualCounter(1000000, 1000000);
        DirectSoundSetOffline(1);
        savedClock = g_pGameClock;
        g_pGameClock = &clock;
        clock.m_FrameDelta = 0.0f;
        clock.m_Time = 1000;
        savedManager = g_pSoundManager;
        manager = TrackedNew<CSoundManager>("SoundFixture", MEMCAT_DEFAULT).release();
        g_pSoundManager = manager;
        ASSERT_EQ(manager->Initialise(), 1);
    }
    void TearDown() override
    {
        TrackedDelete("SoundFixture", manager);
        g_pSoundManager = savedManager;
        g_pGameClock = savedClock;
        DirectSoundSetOffline(0);
        PlatformTimeUseRealCounter();
    }

    // A mono tone of the given length as ADPCM blocks.
    // Encoded once per program for each shape: the encoder's search is slow.
    static std::string Tone(uint32_t rate, uint32_t samples, double hz = 440.0, double amplitude = 12000.0)
    {
        static std::map<std::tuple<uint32_t, uint32_t, double, double>, std::string> made;
        std::string& adpcm = made[{rate, samples, hz, amplitude}];
        if (adpcm.empty())
        {
            std::vector<int16_t> pcm(samples);
            for (uint32_t i = 0; i < samples; ++i)
                pcm[i] = int16_t(std::lrint(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
            adpcm = AdpcmEncodeMono(pcm, false);
        }
        return adpcm;
    }
    static std::string Sample(const char* name, uint32_t rate, const std::string& adpcm,
                              uint32_t selector = 0xFFFFFFFFu)
    {
        return SoundChunk("PFSM", SoundMemorySampleChunkData(selector, SoundSampleId(name), rate, 4, adpcm));
    }
    // A bank entry playing the named sample at priority 7.
    static SoundEntryDesc Entry(const char* name)
    {
        SoundEntryDesc e;
        e.sampleId = SoundSampleId(name);
        e.priority = 7;
        return e;
    }
    int32_t LoadCache(const std::string& chunks)
    {
        std::string file = SoundCacheFile(chunks);
        return manager->ReadSoundCacheImage(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    }
    std::vector<int16_t> Mix(uint32_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        manager->GetDevice()->Mix(out.data(), frames);
        return out;
    }
    // One frame of the game: the mixer plays ms of audio, the counter and the
    // game clock move on as much, and the manager updates with one listener.
    void Frame(uint32_t ms, const FVEC3& listener = FVEC3(0, 0, 0), float yaw = 0.0f)
    {
        Mix(44100 * ms / 1000);
        PlatformTimeAdvanceCounter(int64_t(ms) * 1000);
        clock.m_Time += ms;
        clock.m_FrameDelta = float(ms) / 1000.0f;
        FVEC3 angles(0.0f, yaw, 0.0f);
        manager->Update(1, &listener, &angles);
    }
    static double Peak(const std::vector<int16_t>& out, int side)
    {
        double peak = 0;
        for (size_t i = size_t(side); i < out.size(); i += 2)
            peak = std::max(peak, std::fabs(double(out[i])));
        return peak;
    }

    CSoundManager* manager = nullptr;
    CSoundManager* savedManager = nullptr;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
};
