// Dynamics data files: the input's first byte chooses the record kind, the
// rest is the file's text. A record that is read is walked field by field and
// released with its names.

#include "Tessaro3/Base/Log.h"
#include "dynamics/DynamicDataManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Turns each input into one dynamics record: the first byte selects one of five parsers, the rest
// becomes the text it parses, and a record that comes back is read and then freed. A parser that
// returns null leaves nothing to read or free. Start-up installs this empty sink before the first
// input, so log messages are dropped.
void Silent(LogSeverity, const char*, const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogSetSink(Silent, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no kind to choose, and size - 1 below would wrap to a huge
    // length.
    if (size == 0)
        return 0;
    // The copy ends the text with a zero, which the input lacks. The parsers get no length.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    float sum = 0.0f;
    // A first byte of 7 gives 7 % 5 = 2, a tracked vehicle; 4 and 9 both reach the default, a
    // plane.
    switch (data[0] % 5)
    {
    case 0:
        if (SimpleDynData* r = CDynamicDataManager::ParseSimpleData(text.c_str(), "fuzz.dyn"))
        {
            sum += r->mass + float(r->modelKind);
            CDynamicDataManager::FreeRecord(r);
        }
        break;
    case 1:
        if (WheeledVehicleDynData* r = CDynamicDataManager::ParseWheeledVehicleData(text.c_str(), "fuzz.dyn"))
        {
            for (int32_t i = 0; i < r->wheelCount; ++i)
                sum += r->wheels[i].radius + float(r->wheels[i].objectName[0]);
            for (int32_t k = 0; k < r->partCount; ++k)
                sum += float(r->parts[k].objectName[0]);
            CDynamicDataManager::FreeRecord(r);
        }
        break;
    case 2:
        if (TrackedVehicleDynData* r = CDynamicDataManager::ParseTrackedVehicleData(text.c_str(), "fuzz.dyn"))
        {
            for (int32_t i = 0; i < r->roadWheelCount; ++i)
                sum += float(r->roadWheels[i].objectName[0]);
            for (int32_t k = 0; k < r->partCount; ++k)
                sum += r->parts[k].speed + float(r->parts[k].objectName[0]);
            sum += float(r->leftTrackName[0]) + float(r->rightTrackName[0]);
            CDynamicDataManager::FreeRecord(r);
        }
        break;
    case 3:
        if (HeliDynData* r = CDynamicDataManager::ParseHeliData(text.c_str(), "fuzz.dyn"))
        {
            sum += float(r->firstRotorName[0]) + float(r->secondRotorName[0]);
            CDynamicDataManager::FreeRecord(r);
        }
        break;
    default:
        if (PlaneDynData* r = CDynamicDataManager::ParsePlaneData(text.c_str(), "fuzz.dyn"))
        {
            // This name may be null, so it is tested before its first character is read.
            sum += r->propellerName ? float(r->propellerName[0]) : 0.0f;
            CDynamicDataManager::FreeRecord(r);
        }
        break;
    }
    // Both arms give 0, which libFuzzer takes as a normal run.
    return sum == 42.0f ? 0 : 0;
}
