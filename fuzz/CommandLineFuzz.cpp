// The command line: the input is the text the entry receives (the words after
// the program's name, joined by spaces). Every option letter and the level
// name are read back afterwards.

#include "app/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseCommandLine(text.c_str());
    volatile int32_t sum = 0;
    for (int32_t letter = 0; letter < 256; ++letter)
        sum = sum + IsOptionSet(letter) + GetOptionValue(letter);
    if (strnlen(g_CommandLineName, COMMAND_LINE_NAME_SIZE) >= COMMAND_LINE_NAME_SIZE)
        __builtin_trap();
    return 0;
}
