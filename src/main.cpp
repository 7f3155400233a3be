// The program: hands the command line, as one text without the program's
// name, to the entry.

#include "app/ProgramEntry.h"
#include "platform/win/Win.h"

#include <cstring>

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
