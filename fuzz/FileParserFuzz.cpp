// Token-and-value text files: the input's first byte picks the parser's
// options, the rest is the file. Tokens are then read to the end through every
// kind of read, with buffers from one byte up.

#include "FuzzFiles.h"

#include "Tessaro3/Core/files/FileParser.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitialiseFileCachesMode(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile scratch("effect.txt");
    if (size < 1)
        return 0;
    const uint32_t options = data[0] & 0x1f;
    if (!scratch.Write(data + 1, size - 1))
        return 0;

    CFileParser parser;
    if (!parser.Open(scratch.Path(), options))
        return 0;
    char token[CFileParser::VALUE_SIZE];
    int32_t number = 0;
    float value = 0.0f;
    // Every read moves past at least one character until the end, so the
    // text's length bounds the reads.
    for (size_t i = 0; i <= size + 1; ++i)
    {
        switch (i % 7)
        {
        case 0:
            parser.ReadToken(token, sizeof(token));
            break;
        case 1:
            parser.ReadToken(token, 1);
            break;
        case 2:
            parser.ReadKeyInt("Width", &number);
            break;
        case 3:
            parser.ReadKeyFloat("Scale", &value);
            break;
        case 4:
            parser.ReadKeyString("Texture", token, 5);
            break;
        case 5:
            parser.ReadFloat(&value);
            break;
        default:
            parser.ReadString(nullptr, 0);
            break;
        }
        const char* start = parser.GetLastTokenStart();
        if (start && !*start)
            break;
    }
    return 0;
}
