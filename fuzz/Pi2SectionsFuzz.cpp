// The section readers of the ".pi2" text formats walk the input (made a
// terminated text) as open, expect and close calls until it is used up.

#include "Tessaro3/Base/Log.h"
#include "render/mesh/Pi2Sections.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void Quiet(LogSeverity, const char*, const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_quiet = []
    {
        LogSetSink(Quiet, nullptr);
        return true;
    }();
    (void)s_quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* cursor = text.c_str();
    const uint32_t owner = 0x1234;
    char name[256];
    for (int step = 0; step < 64 && *cursor; ++step)
    {
        const char* before = cursor;
        switch (step % 3)
        {
        case 0:
            pi2OpenSection(&cursor, name);
            break;
        case 1:
            pi2ExpectSection(&cursor, "Track");
            break;
        default:
            pi2CloseSection(&owner, &cursor);
            break;
        }
        if (cursor == before)
            break;
    }
    return 0;
}
