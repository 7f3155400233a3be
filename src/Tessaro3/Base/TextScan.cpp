#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Base/Log.h"

#include <cstdarg>
#include <cstring>

namespace
{
// White space of sscanf1: the C locale's class, whatever locale the process
// runs in.
inline bool IsScanSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// White space of the keyword readers: only these four.
inline bool IsKeywordSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* ScanInt(const char* t, int32_t* out)
{
    bool negative = false;
    if (*t == '-')
    {
        negative = true;
        ++t;
    }
    // Unsigned arithmetic wraps like the 32-bit registers the values were
    // written for, without the undefined behaviour of signed overflow.
    uint32_t value = 0;
    while (IsDigit(*t))
        value = value * 10u + uint32_t(*t++ - '0');
    if (out)
        *out = int32_t(negative ? 0u - value : value);
    return t;
}

// Digits accumulate in single precision and the fraction comes from one
// division at the end: values read this way must match what the data files
// were tuned with bit for bit, which strtof would not give.
const char* ScanFloat(const char* t, float* out)
{
    bool negative = false;
    if (*t == '-')
    {
        negative = true;
        ++t;
    }
    float value = 0.0f;
    float divisor = 1.0f;
    bool seenPoint = false;
    int fractionDigits = 0;
    for (;;)
    {
        char c = *t;
        if (IsDigit(c))
        {
            value = value * 10.0f + float(c - '0');
            if (seenPoint)
            {
                ++fractionDigits;
                divisor = divisor * 10.0f;
            }
            ++t;
        }
        else if (c == '.')
        {
            if (seenPoint && fractionDigits > 0)
                break;
            seenPoint = true;
            ++t;
        }
        else
            break;
    }
    if (fractionDigits > 0)
        value = value / divisor;
    if (negative)
        value = -value;
    if (out)
        *out = value;
    return t;
}

const char* ScanWord(const char* t, char* out)
{
    int length = 0;
    while (*t && !IsScanSpace(*t))
    {
        // Words longer than the buffer every caller gives are cut, and the
        // rest is passed over so the next read starts at the next word.
        if (out && length < TEXTSCAN_WORD_SIZE - 1)
            out[length++] = *t;
        ++t;
    }
    if (out)
        out[length] = 0;
    return t;
}

const char* ScanHex(const char* t, uint32_t* out)
{
    uint32_t value = 0;
    for (int digit; (digit = HexValue(*t)) >= 0; ++t)
        value = value * 16u + uint32_t(digit);
    if (out)
        *out = value;
    return t;
}

int ScanV(const char** cursor, const char* format, va_list args)
{
    if (!cursor || !*cursor || !format)
        return 1;
    const char* t = *cursor;
    const char* f = format;
    for (;;)
    {
        while (IsScanSpace(*f))
            ++f;
        while (*f == ',')
            ++f;
        while (IsScanSpace(*t))
            ++t;
        if (!*f)
            break;
        if (*f == '%')
        {
            char control = f[1];
            if (control == 'd')
                t = ScanInt(t, va_arg(args, int32_t*));
            else if (control == 'f')
                t = ScanFloat(t, va_arg(args, float*));
            else if (control == 's')
                t = ScanWord(t, va_arg(args, char*));
            else if (control == '0' && f[2] == '8' && f[3] == 'x')
            {
                t = ScanHex(t, va_arg(args, uint32_t*));
                f += 4;
                continue;
            }
            else
            {
                // The rest of the format cannot be trusted to line up with the
                // arguments, so the scan ends here after one report.
                LogError("sscanf1", " character error in sscanf1 - unknown format control character '%c'",
                         control);
                break;
            }
            f += 2;
        }
        else if (IsScanSpace(*f))
            continue;
        else
        {
            LogError("sscanf1", " character error in sscanf1 - unknown format character '%c'", *f);
            break;
        }
    }
    *cursor = t;
    return 1;
}

constexpr int SOURCE_END = -1;

// The text at a cursor; its zero is the end and is never passed.
struct CursorSource
{
    const char* p;
    int Peek() const { return *p ? int(static_cast<unsigned char>(*p)) : SOURCE_END; }
    void Next()
    {
        if (*p)
            ++p;
    }
};

// A buffered stream read one byte ahead; the byte ahead goes back at the end.
struct StreamSource
{
    FILE* stream;
    int ahead;
    explicit StreamSource(FILE* s) : stream(s), ahead(std::fgetc(s)) {}
    int Peek() const { return ahead == EOF ? SOURCE_END : ahead; }
    void Next()
    {
        if (ahead != EOF)
            ahead = std::fgetc(stream);
    }
    void Finish()
    {
        if (ahead != EOF)
            std::ungetc(ahead, stream);
    }
};

enum class ValueResult
{
    Whole,   // the value and its end were read
    Cut,     // the value did not fit; the rest is left at the source
    Missing, // the source ended before a value began
};

// Reads one value (quoted or bare) storing at most capacity characters and a
// zero. A value that does not fit is cut and its rest left unread when
// keepRest is set, else passed over.
template <class Source> ValueResult ReadValue(Source& source, char* output, int32_t capacity, bool keepRest)
{
    int c;
    while (IsKeywordSpace(c = source.Peek()))
        source.Next();
    int32_t length = 0;
    if (c == SOURCE_END)
    {
        output[0] = 0;
        return ValueResult::Missing;
    }
    // A quoted value runs to the next quote, spaces and line breaks included;
    // a bare word to the next space, tab, CR or LF. The end mark is consumed.
    const bool quoted = c == '"';
    if (quoted)
        source.Next();
    ValueResult result = ValueResult::Whole;
    while ((c = source.Peek()) != SOURCE_END)
    {
        if (quoted ? c == '"' : IsKeywordSpace(c))
        {
            source.Next();
            break;
        }
        if (length < capacity)
            output[length++] = char(c);
        else if (keepRest)
        {
            result = ValueResult::Cut;
            break;
        }
        source.Next();
    }
    output[length] = 0;
    return result;
}

bool KeywordMatches(const char** cursor, const char* keyword)
{
    if (!keyword)
        return true;
    char word[TEXTSCAN_WORD_SIZE];
    sscanf1(cursor, "%s", word);
    return std::strcmp(word, keyword) == 0;
}

int ReadKeyword(const char** cursor, const char* keyword, char* output, int32_t size, bool bounded)
{
    if (!cursor || !*cursor || !output || size < 1)
        return 0;
    if (!KeywordMatches(cursor, keyword))
        return 0;
    CursorSource source{*cursor};
    ValueResult result = ReadValue(source, output, size - 1, bounded);
    *cursor = source.p;
    return result == ValueResult::Cut ? 0 : 1;
}
} // namespace

int sscanf1(const char** cursor, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ScanV(cursor, format, args);
    va_end(args);
    return 1;
}

int sscanf1(char** cursor, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ScanV(const_cast<const char**>(cursor), format, args);
    va_end(args);
    return 1;
}

uint32_t CountLines(const char* text, uint32_t length)
{
    if (!text)
        return 0;
    uint32_t lines = 0;
    for (uint32_t i = 0; i < length; ++i)
        if (text[i] == '\n')
            ++lines;
    return lines;
}

const char* FindTextById(const IdTextEntry* table, int32_t id)
{
    if (!table)
        return nullptr;
    for (; table->text; ++table)
        if (table->id == id)
            return table->text;
    return nullptr;
}

int32_t FindIdByName(const IdNameEntry* table, const char* name)
{
    if (!table || !name)
        return -1;
    for (; table->name; ++table)
    {
        const char* a = table->name;
        const char* b = name;
        for (;; ++a, ++b)
        {
            char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + ('a' - 'A')) : *a;
            char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + ('a' - 'A')) : *b;
            if (ca != cb)
                break;
            if (!ca)
                return table->id;
        }
    }
    return -1;
}

int ReadKeywordString(const char** cursor, const char* keyword, char* output)
{
    return ReadKeyword(cursor, keyword, output, TEXTSCAN_WORD_SIZE, false);
}

int ReadKeywordString(char** cursor, const char* keyword, char* output)
{
    return ReadKeyword(const_cast<const char**>(cursor), keyword, output, TEXTSCAN_WORD_SIZE, false);
}

int ReadKeywordStringN(const char** cursor, const char* keyword, char* output, int32_t maxLength)
{
    return ReadKeyword(cursor, keyword, output, maxLength, true);
}

int ReadKeywordStringN(char** cursor, const char* keyword, char* output, int32_t maxLength)
{
    return ReadKeyword(const_cast<const char**>(cursor), keyword, output, maxLength, true);
}

int ReadKeywordStringFromStream(FILE* stream, const char* keyword, char* output)
{
    if (!stream || !output)
        return 0;
    output[0] = 0;
    if (keyword)
    {
        char word[TEXTSCAN_WORD_SIZE];
        if (std::fscanf(stream, "%255s", word) != 1)
            return 0;
        if (std::strcmp(word, keyword) != 0)
            return 0;
    }
    StreamSource source(stream);
    ValueResult result = ReadValue(source, output, TEXTSCAN_WORD_SIZE - 1, false);
    source.Finish();
    // At the end of the stream there is no value: a reader looping over
    // tokens must stop there rather than collect empty ones for ever.
    return result == ValueResult::Missing ? 0 : 1;
}
