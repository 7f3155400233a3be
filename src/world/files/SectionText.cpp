#include "world/files/SectionText.h"

#include "Tessaro3/Base/TextScan.h"

#include <cstring>

namespace
{
// The first character at the cursor that is not white space or a comma.
const char* SkipSpace(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ',')
        p++;
    return p;
}
} // namespace

bool TextAtEnd(char* const* cursor)
{
    return *SkipSpace(*cursor) == '\0';
}

bool ReadSectionWord(char** cursor, char* word)
{
    word[0] = '\0';
    if (TextAtEnd(cursor))
        return false;
    sscanf1(cursor, "%s", word);
    return true;
}

bool ReadSectionName(char** cursor, char* name)
{
    name[0] = '\0';
    if (TextAtEnd(cursor))
        return false;
    ReadKeywordString(cursor, nullptr, name);
    return true;
}

namespace
{
// Count numbers of one conversion; false when the text ends before the last,
// or when a word stands where a number should (the scan takes nothing of it,
// so a count-driven loop would read the same word forever).
template <typename T> bool ReadSectionNumbers(char** cursor, T* out, int32_t count, const char* format)
{
    for (int32_t i = 0; i < count; i++)
    {
        out[i] = T(0);
        const char* first = SkipSpace(*cursor);
        if (*first == '\0')
            return false;
        sscanf1(cursor, format, &out[i]);
        if (*cursor <= first)
            return false;
    }
    return true;
}
} // namespace

bool ReadSectionInts(char** cursor, int32_t* out, int32_t count)
{
    return ReadSectionNumbers(cursor, out, count, "%d");
}

bool ReadSectionFloats(char** cursor, float* out, int32_t count)
{
    return ReadSectionNumbers(cursor, out, count, "%f");
}

bool SkipSectionTo(char** cursor, const char* endWord)
{
    char word[TEXTSCAN_WORD_SIZE];
    while (ReadSectionWord(cursor, word))
        if (std::strcmp(word, endWord) == 0)
            return true;
    return false;
}

int32_t SectionLineOf(const char* start, const char* cursor)
{
    int32_t line = 1;
    for (const char* p = start; p < cursor && *p; p++)
        line += *p == '\n';
    return line;
}

void CopySectionName(char* out, const char* text, size_t size)
{
    size_t length = std::strlen(text);
    if (length > size - 1)
        length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}
