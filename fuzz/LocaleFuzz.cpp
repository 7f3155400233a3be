// String tables and their compiled cache: the input is read as a ".loc"
// source (as first file and appended) and as a ".blf" cache in two languages;
// every text held afterwards is read to its terminator, so that an offset or
// length taken on trust shows up as an out-of-bounds read.

#include "FuzzFiles.h"

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/text/Locale.h"

#include <cstddef>
#include <cstdint>

namespace
{
void Touch(const CLocale& locale)
{
    volatile uint32_t sum = 0;
    const CLocale::StringEntry* entries = locale.GetEntries();
    for (int32_t i = 0; i < locale.GetStringCount(); ++i)
        for (const char16_t* t = locale.GetString(entries[i].id); *t; ++t)
            sum = sum + *t;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitialiseFileCachesMode(0);
    SetUseSearchPaths(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile source("strings.loc");
    static FuzzScratchFile cache("strings.BLF");
    if (!source.Write(data, size) || !cache.Write(data, size))
        return 0;
    {
        CLocale locale;
        locale.SetLocaleFile(source.Path(), 0);
        Touch(locale);
        locale.m_CurrentLanguage = 1;
        locale.SelectLanguage(1);
        Touch(locale);
    }
    for (int32_t language = 0; language < 2; ++language)
    {
        CLocale locale;
        locale.m_CurrentLanguage = language;
        if (locale.LoadCompiledBinary(cache.Path(), 0))
            Touch(locale);
    }
    return 0;
}
