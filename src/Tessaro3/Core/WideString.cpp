#include "Tessaro3/Core/WideString.h"

#include <cstdint>
#include <cstdio>
#include <type_traits>

size_t WideStrLen(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

char16_t* WideStrCpy(char16_t* destination, const char16_t* source)
{
    char16_t* d = destination;
    while ((*d++ = *source++) != 0)
    {
    }
    return destination;
}

void WideFromAnsi(char16_t* destination, const char* source)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
    while ((*destination++ = char16_t(*s++)) != 0)
    {
    }
}

void AnsiFromWide(char* destination, const char16_t* source)
{
    while ((*destination++ = char(uint8_t(*source++))) != 0)
    {
    }
}

void WideStrCat(char16_t* destination, const char16_t* source)
{
    WideStrCpy(destination + WideStrLen(destination), source);
}

void WideStrCatAnsi(char16_t* destination, const char* source)
{
    // Widened straight into place: no intermediate buffer, so a long text
    // cannot overrun anything but the caller's own destination.
    WideFromAnsi(destination + WideStrLen(destination), source);
}

namespace
{
// Work buffers of the formatters: the collected conversion and the 8-bit text
// the C library formats a number into. Main thread only, as the texts they
// feed.
constexpr int CONVERSION_SIZE = 32;
constexpr int RESULT_SIZE = 512;
char g_Conversion[CONVERSION_SIZE];
char g_Result[RESULT_SIZE];

inline bool IsConversionType(char16_t c)
{
    switch (c)
    {
    case '%':
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'C':
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
    case 's':
    case 'S':
    case 'c':
    case 'n':
    case 'p':
        return true;
    default:
        return false;
    }
}

// Only flags, width and precision reach the C library: length modifiers are
// dropped because every integer argument is 32-bit and every real a double.
inline bool IsPassedThrough(char16_t c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9');
}

inline void AppendConversion(int& length, char c)
{
    if (length < CONVERSION_SIZE - 2)
        g_Conversion[length++] = c;
}

// Writes one character while room is left before the end (which keeps a
// place for the terminator); no end writes without a bound.
inline void Put(char16_t*& out, const char16_t* end, char16_t c)
{
    if (!end || out < end)
        *out++ = c;
}

inline char16_t* CopyResultWidened(char16_t* out, const char16_t* end, int written)
{
    if (written < 0)
        return out;
    if (written >= RESULT_SIZE)
        written = RESULT_SIZE - 1;
    for (int i = 0; i < written; ++i)
        Put(out, end, char16_t(uint8_t(g_Result[i])));
    return out;
}

template <class FormatChar, bool WideFormat>
int FormatWide(char16_t* destination, size_t size, const FormatChar* format, va_list args)
{
    char16_t* out = destination;
    const char16_t* end = size ? destination + (size - 1) : nullptr;
    const FormatChar* f = format;
    while (*f)
    {
        // Format characters are taken by value (0..255 for an 8-bit format),
        // the same mapping as WideFromAnsi.
        char16_t c = char16_t(std::make_unsigned_t<FormatChar>(*f++));
        if (c != '%')
        {
            Put(out, end, c);
            continue;
        }
        int length = 0;
        g_Conversion[length++] = '%';
        char16_t type = 0;
        while (*f)
        {
            char16_t k = char16_t(std::make_unsigned_t<FormatChar>(*f++));
            if (IsConversionType(k))
            {
                type = k;
                break;
            }
            if (k == '*')
            {
                char number[16];
                int n = std::snprintf(number, sizeof number, "%d", va_arg(args, int));
                for (int i = 0; i < n; ++i)
                    AppendConversion(length, number[i]);
            }
            else if (IsPassedThrough(k))
                AppendConversion(length, char(k));
        }
        if (!type)
            break; // the format ended inside a conversion
        g_Conversion[length] = char(type);
        g_Conversion[length + 1] = 0;
        switch (type)
        {
        case '%':
            Put(out, end, u'%');
            break;
        case 'd':
        case 'i':
            out = CopyResultWidened(out, end,
                                    std::snprintf(g_Result, RESULT_SIZE, g_Conversion, va_arg(args, int)));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            out = CopyResultWidened(
                out, end, std::snprintf(g_Result, RESULT_SIZE, g_Conversion, va_arg(args, unsigned)));
            break;
        case 'C':
        {
            // A 16-bit character printed through the 8-bit C library: only
            // the characters an 8-bit text can hold come out.
            unsigned value = va_arg(args, unsigned) & 0xFFFFu;
            if (value <= 0xFF)
            {
                g_Conversion[length] = 'c';
                out = CopyResultWidened(out, end,
                                        std::snprintf(g_Result, RESULT_SIZE, g_Conversion, int(value)));
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            out = CopyResultWidened(out, end,
                                    std::snprintf(g_Result, RESULT_SIZE, g_Conversion, va_arg(args, double)));
            break;
        case 's':
        {
            const char16_t* text = va_arg(args, const char16_t*);
            if (WideFormat && reinterpret_cast<uintptr_t>(text) < 0xFFFF)
            {
                *out = 0;
                return 0;
            }
            if (text)
                while (*text)
                    Put(out, end, *text++);
            break;
        }
        case 'S':
        {
            const unsigned char* text = va_arg(args, const unsigned char*);
            if (text)
                while (*text)
                    Put(out, end, char16_t(*text++));
            break;
        }
        case 'c':
            Put(out, end, char16_t(va_arg(args, unsigned) & 0xFFFFu));
            break;
        case 'n':
        case 'p':
            // Nothing is written, but the argument is taken so that the
            // conversions after it still meet their own arguments.
            (void)va_arg(args, void*);
            break;
        }
    }
    *out = 0;
    return 0;
}
} // namespace

int WideVSprintfA(char16_t* destination, const char* format, va_list args)
{
    return FormatWide<char, false>(destination, 0, format, args);
}

int WideSprintfA(char16_t* destination, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = WideVSprintfA(destination, format, args);
    va_end(args);
    return result;
}

int WideVSprintf(char16_t* destination, const char16_t* format, va_list args)
{
    return FormatWide<char16_t, true>(destination, 0, format, args);
}

int WideVSnprintf(char16_t* destination, size_t size, const char16_t* format, va_list args)
{
    if (!destination || size == 0)
        return 0;
    return FormatWide<char16_t, true>(destination, size, format, args);
}

int WideSprintf(char16_t* destination, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = WideVSprintf(destination, format, args);
    va_end(args);
    return result;
}

int WideStrCmpI(const char16_t* a, const char16_t* b)
{
    static const char16_t empty[1] = {0};
    if (!a)
        a = empty;
    if (!b)
        b = empty;
    for (;; ++a, ++b)
    {
        int ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z')
            ca -= 'a' - 'A';
        if (cb >= 'a' && cb <= 'z')
            cb -= 'a' - 'A';
        if (ca != cb)
        {
            // The six characters between Z and a sort as if they stood below
            // the letters, as the texts were ordered when written.
            if (ca >= 0x5B && ca <= 0x60)
                ca -= 25;
            if (cb >= 0x5B && cb <= 0x60)
                cb -= 25;
            return ca < cb ? -1 : 1;
        }
        if (ca == 0)
            return 0;
    }
}
