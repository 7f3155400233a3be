// The program: what runs before the entry in the game program alone, then the
// entry with the command line as one text without the program's name.

#include "app/InstanceMutex.h"
#include "app/ProgramEntry.h"
#include "platform/win/Win.h"

#include <cstdio>
#include <cstring>

namespace
{
// Test programs link the same libraries, so these live here: a test must
// neither hold the game's single-instance lock (the game would refuse to start
// beside it) nor delete the memory log it reads. This file is linked first,
// so its initialisers run before those of the libraries, and its exit
// function runs after theirs.
struct ProgramStatics
{
    ProgramStatics()
    {
        // The entry refuses a second copy by the error code kept here.
        CreateInstanceMutex();
        // Each run's memory log starts empty, before anything is logged; a
        // second copy, which the entry refuses, leaves the running copy's.
        if (g_InstanceMutexError != ERROR_ALREADY_EXISTS)
            remove("memory.log");
    }
    // Also after an early return of the entry (a refused second copy).
    ~ProgramStatics() { CloseInstanceMutex(); }
};
ProgramStatics s_ProgramStatics;
} // namespace

int main(int argc, char** argv)
{
    static char commandLine[32768];
    size_t length = 0;
    for (int i = 1; i < argc; ++i)
    {
        size_t word = strlen(argv[i]);
        if (length + word + 2 > sizeof(commandLine))
            break;
        if (length)
            commandLine[length++] = ' ';
        memcpy(commandLine + length, argv[i], word);
        length += word;
    }
    commandLine[length] = 0;
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
}
