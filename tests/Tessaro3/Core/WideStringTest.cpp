#include "Tessaro3/Core/WideString.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr char16_t UNTOUCHED = 0xFFFF;

// A destination filled with a marker, so a test sees exactly what was
// written and that nothing after the zero was touched.
struct WideBuffer
{
    char16_t text[1024];
    WideBuffer() { std::fill(std::begin(text), std::end(text), UNTOUCHED); }
    std::u16string Str() const { return std::u16string(text); }
    bool UntouchedAfterZero() const
    {
        size_t n = WideStrLen(text);
        for (size_t i = n + 1; i < std::size(text); ++i)
            if (text[i] != UNTOUCHED)
                return false;
        return true;
    }
};

TEST(WideString, CopyConcatAndWidening)
{
    WideBuffer b;
    EXPECT_EQ(WideStrCpy(b.text, u"Alpha"), b.text);
    EXPECT_EQ(b.Str(), u"Alpha");
    EXPECT_EQ(WideStrLen(b.text), 5u);
    WideStrCat(b.text, u" Bravo");
    WideStrCatAnsi(b.text, " \xE9t\xE9");
    EXPECT_EQ(b.Str(), u"Alpha Bravo \u00E9t\u00E9");
    EXPECT_TRUE(b.UntouchedAfterZero());
    EXPECT_EQ(WideStrLen(u""), 0u);

    WideFromAnsi(b.text, "\xE9\x7F\x80");
    EXPECT_EQ(b.Str(), u"\u00E9\u007F\u0080");

    char narrow[8];
    AnsiFromWide(narrow, u"A\u00E9\u1234");
    EXPECT_STREQ(narrow, "A\xE9\x34");
}

TEST(WideString, CatAnsiTakesTextsOfAnyLength)
{
    // Longer than any intermediate buffer a naive widening would use.
    std::string longText(700, 'x');
    WideBuffer b;
    WideStrCpy(b.text, u"<");
    WideStrCatAnsi(b.text, longText.c_str());
    EXPECT_EQ(WideStrLen(b.text), 701u);
    EXPECT_EQ(b.text[700], u'x');
    EXPECT_TRUE(b.UntouchedAfterZero());
}

TEST(WideString, FormatFromAnsiFormat)
{
    WideBuffer b;
    EXPECT_EQ(WideSprintfA(b.text, "%d%%", 42), 0);
    EXPECT_EQ(b.Str(), u"42%");
    EXPECT_TRUE(b.UntouchedAfterZero());

    WideSprintfA(b.text, "[%5.2f|%-4d|%x|%X|%o|%u|%+i]", 3.14159, 7, 255u, 255u, 8u, 4000000000u, 5);
    EXPECT_EQ(b.Str(), u"[ 3.14|7   |ff|FF|10|4000000000|+5]");

    // %s is a 16-bit text, %S an 8-bit one; %c a 16-bit character.
    WideSprintfA(b.text, "%s/%S/%c%c", u"wide\u263A", "n\xE9", u'\u263A', 'z');
    EXPECT_EQ(b.Str(), u"wide\u263A/n\u00E9/\u263Az");

    // Width from the argument list, and length modifiers on 32-bit values.
    WideSprintfA(b.text, "%*d|%ld|%hx|%.*f", 4, 7, 9, 0x1Fu, 1, 2.25);
    EXPECT_EQ(b.Str(), u"   7|9|1f|2.2");

    // Format bytes above 127 keep their value.
    WideSprintfA(b.text, "\xE9%d", 1);
    EXPECT_EQ(b.Str(), u"\u00E91");
}

TEST(WideString, FormatEdgeCases)
{
    WideBuffer b;
    // Null texts write nothing in the 8-bit-format formatter.
    WideSprintfA(b.text, "a%sb%Sc", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr));
    EXPECT_EQ(b.Str(), u"abc");

    // %n and %p write nothing but take their argument.
    int dummy = 0;
    WideSprintfA(b.text, "%p%n%d", static_cast<void*>(&dummy), &dummy, 3);
    EXPECT_EQ(b.Str(), u"3");
    EXPECT_EQ(dummy, 0);

    // %C: a character the 8-bit library can print, else nothing.
    WideSprintfA(b.text, "%C%C.", 0x41, 0x263A);
    EXPECT_EQ(b.Str(), u"A.");

    // A format that ends inside a conversion ends the text there.
    b = WideBuffer();
    WideSprintfA(b.text, "x=%5", 1);
    EXPECT_EQ(b.Str(), u"x=");
    EXPECT_TRUE(b.UntouchedAfterZero());

    // A backslash is an ordinary character.
    WideSprintfA(b.text, "a\\n");
    EXPECT_EQ(b.Str(), u"a\\n");

    // A huge width is cut, never overrun.
    b = WideBuffer();
    WideSprintfA(b.text, "%900d", 1);
    EXPECT_GT(WideStrLen(b.text), 100u);
    EXPECT_LT(WideStrLen(b.text), std::size(b.text));
    EXPECT_TRUE(b.UntouchedAfterZero());

    // An over-long conversion text is cut, not overrun.
    WideSprintfA(b.text, "%-------------------------------------------------5d|", 2);
    EXPECT_EQ(b.Str(), u"2|");
}

TEST(WideString, FormatFromWideFormat)
{
    WideBuffer b;
    WideSprintf(b.text, u"%s: %d \u00E9 %S%%", u"Score", -12, "pts");
    EXPECT_EQ(b.Str(), u"Score: -12 \u00E9 pts%");

    // A %s value below 0xFFFF ends the whole output at once.
    b = WideBuffer();
    WideSprintf(b.text, u"ab%scd%d", static_cast<const char16_t*>(nullptr), 5);
    EXPECT_EQ(b.Str(), u"ab");
    EXPECT_TRUE(b.UntouchedAfterZero());
    WideSprintf(b.text, u"ab%scd", reinterpret_cast<const char16_t*>(uintptr_t(0x1234)));
    EXPECT_EQ(b.Str(), u"ab");
}

TEST(WideString, CompareIgnoringCase)
{
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        int result;
    } cases[] = {
        {u"abc", u"ABC", 0},
        {u"abc", u"abd", -1},
        {u"abd", u"ABC", 1},
        {u"", u"", 0},
        {u"a", u"", 1},
        {u"", u"a", -1},
        {u"ab", u"abc", -1},
        {u"\u00E9", u"\u00C9", 1},
        // The punctuation between Z and a sorts among the letters' start.
        {u"[", u"A", 1},
        {u"[", u"C", -1},
        {u"_", u"Z", -1},
    };
    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(row++);
        EXPECT_EQ(WideStrCmpI(c.a, c.b), c.result);
    }
}
} // namespace

namespace
{
int BoundedFormat(char16_t* destination, size_t size, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = WideVSnprintf(destination, size, format, args);
    va_end(args);
    return result;
}
} // namespace

TEST(WideString, BoundedFormatStopsAtItsSizeWithTheTerminator)
{
    struct Case
    {
        size_t size;
        std::u16string expected;
    };
    const Case cases[] = {
        {64, u"count 12345 of abcdef"},
        {12, u"count 12345"},
        {9, u"count 12"},
        {1, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        WideBuffer b;
        BoundedFormat(b.text, c.size, u"count %d of %s", 12345, u"abcdef");
        EXPECT_EQ(b.Str(), c.expected);
        EXPECT_TRUE(b.UntouchedAfterZero());
    }
}
