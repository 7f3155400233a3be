// Sound bank files (".sbk"), read as the game reads them, both forms; the
// information bank's names and every event's entries are then used.

#include "sound/InformationBank.h"
#include "sound/SoundBank.h"

#include "Tessaro3/Base/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogSetSink([](LogSeverity, const char*, const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSoundBank bank;
    CInformationBank information;
    if (!bank.LoadImage(data, size, information))
        return 0;
    volatile size_t sum = 0;
    for (const CSoundEvent& event : bank.events)
    {
        for (int32_t r : {0, 16383, 32767})
        {
            const SoundEventEntry* entry = event.ChooseEntryFor(r);
            if (entry)
            {
                const char* name = information.Find(entry->sampleId);
                sum = sum + (name ? std::strlen(name) : 0);
            }
        }
    }
    for (uint16_t id : bank.eventIds)
        bank.FindEvent(id);
    return 0;
}
