// Key files: the input is the file's bytes. The bindings read are written
// back as a key file and read again, which must give the same bindings.

#include "FuzzLog.h"
#include "game/controls/ControlIds.h"
#include "game/controls/ControlMapper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CControlMapper mapper;
    if (!mapper.Create(1, 3, CONTROL_COUNT))
        return 0;
    int32_t skipped = 0, first = 0;
    mapper.ReadKeyText(reinterpret_cast<const char*>(data), size, 0, &skipped, &first);
    std::string text(mapper.WriteKeyText(nullptr, 0, 0) + 1, '\0');
    mapper.WriteKeyText(text.data(), text.size(), 0);
    CControlMapper again;
    if (!again.Create(1, 3, CONTROL_COUNT))
        return 0;
    again.ReadKeyText(text.data(), text.size() - 1, 0);
    for (int32_t slot = 0; slot < 3; ++slot)
        for (int32_t control = 0; control < CONTROL_COUNT; ++control)
        {
            const int32_t code = mapper.GetMapping(0, slot, control);
            // Hat directions have no text form and are not written.
            if (code >= 0 && (code >> 16) == 3)
                continue;
            if (again.GetMapping(0, slot, control) != code)
                std::abort();
        }
    return 0;
}
