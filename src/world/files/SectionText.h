#pragma once
// Bounded reads of the level file's text sections. Each read first tests for
// the end of the text, so a section cut short or a count larger than its
// records ends the section's reading there; a record is kept only when every
// one of its items was read.

#include <cstddef>
#include <cstdint>

// Whether only white space (and commas, which the scanner also passes) is
// left at the cursor.
bool TextAtEnd(char* const* cursor);
// One "%s" word into a buffer of TEXTSCAN_WORD_SIZE; false at the end of the text.
bool ReadSectionWord(char** cursor, char* word);
// One name (a double-quoted string or a bare word) into a buffer of TEXTSCAN_WORD_SIZE.
bool ReadSectionName(char** cursor, char* name);
// Count numbers, one "%d" or "%f" each; false when the text ends before the
// last, or when a word that is no number stands in the place of one.
bool ReadSectionInts(char** cursor, int32_t* out, int32_t count);
bool ReadSectionFloats(char** cursor, float* out, int32_t count);
// Reads words until one equals the end word exactly; false when the text ends first.
bool SkipSectionTo(char** cursor, const char* endWord);
// Copies a text into a buffer of size bytes, cut to fit.
void CopySectionName(char* out, const char* text, size_t size);
// The 1-based line of the cursor in a text that starts at start.
int32_t SectionLineOf(const char* start, const char* cursor);

// A record's reads in a row: each read after the text has ended gives 0 (an
// empty name) and clears ok, so a record is checked once at its end.
struct SectionReader
{
    char** cursor;
    bool ok = true;

    int32_t Int()
    {
        int32_t value = 0;
        ok = ReadSectionInts(cursor, &value, 1) && ok;
        return value;
    }
    float Float()
    {
        float value = 0.0f;
        ok = ReadSectionFloats(cursor, &value, 1) && ok;
        return value;
    }
    void Floats(float* out, int32_t count) { ok = ReadSectionFloats(cursor, out, count) && ok; }
    // Name buffers are TEXTSCAN_WORD_SIZE bytes.
    void Name(char* out) { ok = ReadSectionName(cursor, out) && ok; }
    void Word(char* out) { ok = ReadSectionWord(cursor, out) && ok; }
};
