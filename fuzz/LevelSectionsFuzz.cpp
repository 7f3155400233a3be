// The smaller sections of the level text: the first byte picks the section
// (sky, anti-aircraft tracers, render settings, named counts, sound
// environments) and the file version, the rest is the section's text after
// its keyword.

#include "FuzzLog.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/RenderSettings.h"
#include "sound/SoundManager.h"
#include "world/Sky.h"
#include "world/effects/AATracerManager.h"
#include "world/env/Environment.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// The versions at which the sections' fields change.
const int32_t VERSIONS[] = {20, 33, 34, 35, 72, 83, 93, 99, 106};
CSoundManager* g_pSound = nullptr;
CGameClock* g_pClock = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceFuzzLog();
    g_pSound = new CSoundManager;
    g_pClock = new CGameClock;
    g_pClock->SetRunning(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t version = VERSIONS[(data[0] >> 3) % (sizeof VERSIONS / sizeof VERSIONS[0])];
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    char* cursor = text.data();
    volatile float sum = 0.0f;
    switch (data[0] % 5)
    {
    case 0:
    {
        SkySettings record;
        CSky::Read(&cursor, version, record);
        sum = sum + record.fogStart;
        break;
    }
    case 1:
    {
        CAATracerManager guns(32);
        guns.SetClock(g_pClock);
        if (guns.Read(&cursor, version))
        {
            for (int32_t step = 0; step < 4; ++step)
            {
                g_pClock->Update(uint32_t(1000 + 40 * step));
                guns.Update();
            }
            for (int32_t i = 0; i < guns.GetGunCount(); ++i)
                sum = sum + float(guns.GetGun(i) != nullptr);
        }
        break;
    }
    case 2:
    {
        CRenderSettings settings;
        settings.Read(&cursor);
        sum = sum + settings.m_Float1 + settings.m_Float2;
        break;
    }
    case 3:
        CEnvironment::ReadNamedCounts(&cursor, "fuzz.env");
        break;
    default:
        g_pSound->environmentCount = 0;
        g_pSound->ReadSoundEnvironments(&cursor);
        for (uint32_t i = 0; i < g_pSound->GetEnvironmentCount(); ++i)
            sum = sum + g_pSound->GetEnvironment(i)->volume;
        break;
    }
    return 0;
}
