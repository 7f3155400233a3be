#pragma once
// Scanning of text data files held in memory with a terminating zero. Every
// reader works on a text cursor (the address of a character pointer into the
// text) and moves it past what it consumed; no reader moves it past the zero.

#include <cstdint>
#include <cstdio>

// Size of the word buffers the scanner fills when a caller gives no size: a
// "%s" word or an unbounded keyword value keeps at most 255 characters (the
// rest of an over-long word is consumed and dropped).
constexpr int TEXTSCAN_WORD_SIZE = 256;

// The value of a hexadecimal digit of either letter case, or -1. Inline so
// that readers outside the text scanner (the registry file) share it.
inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Scans the text at the cursor by the format: "%d" (int32_t*), "%f" (float*),
// "%s" (char buffer of TEXTSCAN_WORD_SIZE), "%08x" (uint32_t*); white space and
// commas in the format only separate conversions. Text white space is skipped
// before each conversion; a missing number reads as 0. Always returns 1.
int sscanf1(char** cursor, const char* format, ...) __attribute__((format(scanf, 2, 3)));
int sscanf1(const char** cursor, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// Number of line feeds among the first length bytes of the text.
uint32_t CountLines(const char* text, uint32_t length);

// Table entries; a table ends at the first entry whose text (name) is null.
struct IdTextEntry
{
    int32_t id;
    const char* text;
};
struct IdNameEntry
{
    int32_t id;
    const char* name;
};
// The text of the first entry with the id, or null.
const char* FindTextById(const IdTextEntry* table, int32_t id);
// The id of the first entry whose name equals name ignoring ASCII case, or -1.
int32_t FindIdByName(const IdNameEntry* table, const char* name);

// An optional keyword that must match exactly (letter case counts; a different
// word returns 0 and stays consumed), then one value: a double-quoted string
// (no escapes, line breaks kept) or a bare word ended by space, tab, CR or LF.
// The value goes to output (TEXTSCAN_WORD_SIZE bytes); returns 1.
int ReadKeywordString(char** cursor, const char* keyword, char* output);
int ReadKeywordString(const char** cursor, const char* keyword, char* output);
// The same storing at most maxLength - 1 characters: a value that does not
// fit is cut there, the rest stays at the cursor, and 0 is returned.
int ReadKeywordStringN(char** cursor, const char* keyword, char* output, int32_t maxLength);
int ReadKeywordStringN(const char** cursor, const char* keyword, char* output, int32_t maxLength);
// The same rules reading from a stream (output: TEXTSCAN_WORD_SIZE bytes).
// Returns 0 when the keyword does not match or the stream ends before a value.
int ReadKeywordStringFromStream(FILE* stream, const char* keyword, char* output);
