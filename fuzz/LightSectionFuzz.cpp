// Light sections of an environment file: the first byte picks the file
// version from the versions whose fields differ, the rest is the section text
// after the light keyword. Every record read is then asked for.

#include "Tessaro3/Base/Log.h"
#include "render/lights/Lights.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void Silent(LogSeverity, const char*, const char*, void*) {}
const uint32_t VERSIONS[] = {20, 28, 29, 30, 31, 60, 100};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogSetSink(Silent, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint32_t version = VERSIONS[data[0] % (sizeof VERSIONS / sizeof VERSIONS[0])];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CLights lights(201);
    const char* cursor = text.c_str();
    lights.Read(&cursor, version);
    lights.CreateStandardLights();
    float sum = 0.0f;
    for (int32_t i = 0; i < lights.GetCount(); ++i)
        if (const LightRecord* light = lights.GetLight(i))
            sum += light->hardware.Range + light->coneReciprocal;
    return sum == 42.0f ? 0 : 0;
}
