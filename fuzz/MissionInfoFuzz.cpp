// Mission script information (".si"): the input is the file's text. What the
// reader kept is walked, as the spawn and damage-zone updates walk it.

#include "FuzzLog.h"
#include "game/mission/LevelInformation.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CLevelInformation info;
    info.ReadMissionScriptInfo(text.c_str(), "fuzz.si");
    volatile uint32_t sum = info.GetAreaCount() + info.GetDamageZoneCount() + info.GetObjectiveCount();
    for (uint32_t n = 0; n < info.GetSpawnPointCount(); ++n)
        sum = sum + info.HasActiveSpawnPoint();
    info.ReleaseLevelInformation();
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
