// Search path lists ("PathList.ini"): the input is the list file. It is loaded,
// then names are looked up through it: with drives and folders, too long for
// the resolved-name buffer, and one that exists (a scratch file, found through
// a "#" entry or an entry naming its folder).

#include "FuzzFiles.h"

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
char g_longName[700];
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitialiseFileCachesMode(0);
    SetWorkDirectory();
    memset(g_longName, 'a', sizeof(g_longName) - 1);
    memcpy(g_longName, "c:\\", 3);
    g_longName[sizeof(g_longName) / 2] = '\\';
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile list("PathList.ini");
    static FuzzScratchFile target("present.txt");
    static bool targetWritten = target.Write(reinterpret_cast<const uint8_t*>("x"), 1);
    (void)targetWritten;

    if (!list.Write(data, size))
        return 0;
    if (LoadPathList(list.Path()))
    {
        const char* names[] = {
            "Images\\DefLoad.bmp", "d:/Data/Missing.TXT",         "", "\\", "c:", g_longName,
            target.Path(),         GetFileNamePart(target.Path())};
        for (const char* name : names)
        {
            ResolveFilePath(name, 0);
            ResolveFilePath(name, LOOKUP_SKIP_NAME_AS_GIVEN);
        }
        // Every entry must be a whole string.
        PathList paths = GetActivePathList();
        volatile size_t total = 0;
        for (int i = 0; paths && i < PATHLIST_SLOTS && paths[i]; ++i)
            total = total + strlen(paths[i]);
    }
    FreePathList();
    return 0;
}
