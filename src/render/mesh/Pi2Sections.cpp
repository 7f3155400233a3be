/*
 * Matches section headers and ends by taking words off the caller's cursor. Words read before a
 * mismatch are not put back, so a failed call cannot simply be retried.
 */
#include "render/mesh/Pi2Sections.h"

#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Base/TextScan.h"

#include <cstring>

namespace
{
// One whitespace-separated word of at most 255 characters; false at the end
// of the text.
bool ReadToken(const char** cursor, char token[TEXTSCAN_WORD_SIZE])
{
    // Cleared first, so a scan that stores nothing reads as the end of the text.
    token[0] = 0;
    if (!cursor || !*cursor)
        return false;
    sscanf1(cursor, "%s", token);
    return token[0] != 0;
}
} // namespace

int32_t pi2OpenSection(const char** cursor, char* name)
{
    char token[TEXTSCAN_WORD_SIZE];
    if (!ReadToken(cursor, name ? name : token))
        return 0;
    return ReadToken(cursor, token) && std::strcmp(token, "{") == 0;
}

int32_t pi2ExpectSection(const char** cursor, const char* expected)
{
    char token[TEXTSCAN_WORD_SIZE];
    // With no expected name, only the brace is read.
    if (expected && (!ReadToken(cursor, token) || std::strcmp(token, expected) != 0))
        return 0;
    return ReadToken(cursor, token) && std::strcmp(token, "{") == 0;
}

int32_t pi2CloseSection(const void* owner, const char** cursor)
{
    char token[TEXTSCAN_WORD_SIZE];
    if (ReadToken(cursor, token) && std::strcmp(token, "}") == 0)
        return 1;
    uint32_t id = 0;
    // Copied bytewise, so the owner needs no particular type or alignment.
    if (owner)
        std::memcpy(&id, owner, sizeof id);
    ReportError("Error reading end section in PI2 file 0x%X", id);
    return 0;
}
