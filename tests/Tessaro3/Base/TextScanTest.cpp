/*
 * Checks a text scanner that reads numbers, words and keyword values and moves the caller's cursor
 * or stream along. Most tests run a table of cases that states both the result and where the
 * cursor must rest, because the next read continues from there. Missing input gives zeros or empty
 * words in place of a failure, while an unknown format character is logged and ends the scan.
 * Output buffers are filled with 'Z' before the length tests so that a write past the limit shows
 * up. The stream reader shares the value rules but answers differently at the end of its input.
 */
#include "Tessaro3/Base/TextScan.h"

#include "support/FloatBits.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{

// One "%d" read: value and where the cursor stopped.
TEST(TextScan, IntegerTable)
{
    // A plus sign is not accepted: it reads as 0 and stays unread. A lone minus sign is consumed
    // although no digit follows, and white space after a number is consumed as well.
    const struct
    {
        const char* text;
        int32_t value;
        const char* rest;
    } cases[] = {
        {"-12abc", -12, "abc"},
        {"+5", 0, "+5"},
        {"  42  ", 42, ""},
        {"", 0, ""},
        {"-", 0, ""},
        {"7,8", 7, ",8"},
        {"\t\r\n\v\f9", 9, ""},
        {"2147483647", 2147483647, ""},
        // No overflow test: the value wraps in 32 bits.
        {"4294967297", 1, ""},
        {"-2147483648", INT32_MIN, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        // The start value 99 appears in no case, so a read that stores nothing cannot pass as a 0.
        int32_t value = 99;
        // The result is 1 even for "" and "+5", so a caller cannot learn from it whether a number
        // was present.
        EXPECT_EQ(sscanf1(&cursor, "%d", &value), 1);
        EXPECT_EQ(value, c.value);
        EXPECT_STREQ(cursor, c.rest);
    }
}

// One "%f" read, compared bit for bit: digits accumulate in single precision
// and the fraction is one division, which differs from strtof in the last bit.
TEST(TextScan, FloatTableBitExact)
{
    // Exponents are not read, so "1e5" is 1 with "e5" left over. A second point directly after the
    // first is passed over, making "1..5" equal to 1.5, but a point after fraction digits ends the
    // number, so "1.2.3" is 1.2 with ".3" left.
    const struct
    {
        const char* text;
        uint32_t bits;
        const char* rest;
    } cases[] = {
        {"3.25", 0x40500000u, ""},
        {".5", 0x3F000000u, ""},
        {"2.", 0x40000000u, ""},
        {"1.2.3", FloatBits(1.2f), ".3"},
        {"1..5", 0x3FC00000u, ""},
        {"1e5", 0x3F800000u, "e5"},
        {"-0.75x", 0xBF400000u, "x"},
        {"-", 0x80000000u, ""}, // a lone minus sign is minus zero
        {"", 0x00000000u, ""},
        {"+1", 0x00000000u, "+1"},
        {"0.333333333333", 0x3EAAAAAAu, ""}, // strtof: 0x3EAAAAAB
        {"123456789012", 0x51E5F4CAu, ""},   // strtof: 0x51E5F4C9
        {"1.00000005", 0x3F800001u, ""},     // strtof: 0x3F800000
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        float value = 99.0f;
        sscanf1(&cursor, "%f", &value);
        // Comparing bits tells minus zero from zero and catches a difference in the last bit,
        // which a comparison with a tolerance would let through.
        EXPECT_EQ(FloatBits(value), c.bits);
        EXPECT_STREQ(cursor, c.rest);
    }
}

TEST(TextScan, FloatWithEndlessDigitsStaysDefined)
{
    // 400 digits go far beyond the single-precision limit of about 3.4e38, so the accumulated
    // fraction and its divisor can both become infinite, and dividing them gives NaN. The test
    // therefore accepts several values but insists that the cursor reaches the end.
    std::string digits = "1." + std::string(400, '9');
    const char* cursor = digits.c_str();
    float value = 0.0f;
    sscanf1(&cursor, "%f", &value);
    EXPECT_EQ(*cursor, 0);
    EXPECT_TRUE(std::isnan(value) || std::isinf(value) || value > 0.0f);
}

TEST(TextScan, WordsAndGroups)
{
    char word[TEXTSCAN_WORD_SIZE];
    int32_t n = 0;
    const char* cursor = "  Alpha 7";
    // The format needs no space between the two conversions: the word ends at the white space, and
    // the number skips any that stands before it.
    sscanf1(&cursor, "%s%d", word, &n);
    EXPECT_STREQ(word, "Alpha");
    EXPECT_EQ(n, 7);

    float a = 9, b = 9;
    cursor = "1 2";
    // A comma in the format demands nothing of the text, so "1 2" still fills both numbers.
    sscanf1(&cursor, "%f,%f", &a, &b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 2.0f);
    // A comma in the text stops the number; later numbers read as 0.
    cursor = "1, 2";
    sscanf1(&cursor, "%f, %f", &a, &b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_STREQ(cursor, ", 2");

    // Trailing white space in the text is consumed.
    cursor = "5 \n";
    sscanf1(&cursor, "%d", &n);
    EXPECT_STREQ(cursor, "");
}

TEST(TextScan, HexTable)
{
    uint32_t a = 1, b = 1;
    const char* cursor = "0000ff10 1A";
    // Leading zeros and both letter cases are accepted, and the second value may have fewer than
    // eight digits.
    sscanf1(&cursor, "%08x %08x", &a, &b);
    EXPECT_EQ(a, 0xff10u);
    EXPECT_EQ(b, 0x1au);

    // The width is not applied: twelve digits run into the first value.
    cursor = "12345678abcd";
    sscanf1(&cursor, "%08x %08x", &a, &b);
    // Further digits push the earlier ones out at the top, so only the last eight of the twelve
    // remain: 5678abcd.
    EXPECT_EQ(a, 0x5678abcdu);
    EXPECT_EQ(b, 0u);

    cursor = "0x1F";
    sscanf1(&cursor, "%08x", &a);
    // There is no support for a 0x prefix: the 0 is read as the number and the x ends it.
    EXPECT_EQ(a, 0u);
    EXPECT_STREQ(cursor, "x1F");
}

// Short and unterminated input: every read past the end yields an empty word
// or 0, and the cursor stays on the terminating zero.
TEST(TextScan, ShortInputNeverPassesTheEnd)
{
    const char text[] = "5 Bravo";
    const char* cursor = text;
    // The text holds two values for six conversions. The 9s and "x" make sure that the remaining
    // four really store 0 or an empty word and do not leave the old contents.
    int32_t a = 9, b = 9;
    float f = 9;
    uint32_t h = 9;
    char w1[TEXTSCAN_WORD_SIZE] = "x", w2[TEXTSCAN_WORD_SIZE] = "x";
    sscanf1(&cursor, "%d%s%d%s%f%08x", &a, w1, &b, w2, &f, &h);
    EXPECT_EQ(a, 5);
    EXPECT_STREQ(w1, "Bravo");
    EXPECT_EQ(b, 0);
    EXPECT_STREQ(w2, "");
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(h, 0u);
    // The pointers are compared, not the strings, because a cursor beyond the terminating zero
    // could happen to point at another zero byte and look like an empty string.
    EXPECT_EQ(cursor, text + std::strlen(text));
    sscanf1(&cursor, "%s", w1);
    EXPECT_EQ(cursor, text + std::strlen(text));
}

TEST(TextScan, OverLongWordIsCutAndPassedOver)
{
    std::string text = std::string(300, 'w') + " next";
    char buffer[TEXTSCAN_WORD_SIZE + 16];
    std::memset(buffer, 'Z', sizeof buffer);
    const char* cursor = text.c_str();
    sscanf1(&cursor, "%s", buffer);
    // The limit counts the terminating zero, so one character less than the buffer size is kept.
    // The rest of the word is skipped, which is why the following read finds "next" and not the
    // remaining letters.
    EXPECT_EQ(std::strlen(buffer), size_t(TEXTSCAN_WORD_SIZE - 1));
    for (size_t i = TEXTSCAN_WORD_SIZE; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], 'Z') << "written past the word buffer at " << i;
    sscanf1(&cursor, "%s", buffer);
    EXPECT_STREQ(buffer, "next");
}

TEST(TextScan, UnknownFormatCharacterReportedOnceAndScanEnds)
{
    float v[4] = {};
    int32_t untouched = 77;
    const char* cursor = "1 2 3 4 5";
    LogCapture log;
    // The four conversions before the '*' have already been stored when the scan ends, and the
    // result is still 1. The cursor waits on the 5 that was never read.
    EXPECT_EQ(sscanf1(&cursor, "%f%f%f%f%*d", &v[0], &v[1], &v[2], &v[3]), 1);
    std::string out = log.Take();
    EXPECT_EQ(out, "error: sscanf1:  character error in sscanf1 - unknown format control character '*'\n");
    EXPECT_EQ(v[3], 4.0f);
    EXPECT_STREQ(cursor, "5");

    cursor = "1 2";
    // The same variable is passed twice on purpose: it keeps 1 because the scan ends at the 'x',
    // before the second "%d" could store 2.
    sscanf1(&cursor, "%d x%d", &untouched, &untouched);
    out = log.Take();
    EXPECT_EQ(out, "error: sscanf1:  character error in sscanf1 - unknown format character 'x'\n");
    EXPECT_EQ(untouched, 1);

    // Formats the compiler would refuse as literals, as data could hold them.
    // A '%' at the very end of the format is not read past.
    const char* trailingPercent = "%d%";
    const char* zeroWidth = "%0";
    cursor = "1";
    sscanf1(&cursor, trailingPercent, &untouched);
    out = log.Take();
    EXPECT_NE(out.find("unknown format control character"), std::string::npos);
    // "%0" not followed by "8x" is not the hex form.
    cursor = "ff";
    sscanf1(&cursor, zeroWidth, &untouched);
    out = log.Take();
    EXPECT_EQ(out, "error: sscanf1:  character error in sscanf1 - unknown format control character '0'\n");
}

TEST(TextScan, MutableCursorForm)
{
    char text[] = "12 ab";
    char* cursor = text;
    int32_t n = 0;
    char word[TEXTSCAN_WORD_SIZE];
    sscanf1(&cursor, "%d", &n);
    EXPECT_EQ(n, 12);
    // A null keyword means that no keyword is expected, so the next word is the value itself.
    EXPECT_EQ(ReadKeywordString(&cursor, nullptr, word), 1);
    EXPECT_STREQ(word, "ab");
    EXPECT_EQ(cursor, text + 5);
}

TEST(TextScan, CountLinesAndTables)
{
    EXPECT_EQ(CountLines("a\nb\n", 4), 2u);
    // The second argument limits how many bytes are looked at: the first two hold a single
    // newline. Only '\n' counts, so "\r\n" is one line.
    EXPECT_EQ(CountLines("a\nb\n", 2), 1u);
    EXPECT_EQ(CountLines("a\nb\n", 0), 0u);
    EXPECT_EQ(CountLines("\r\n\r\n\n", 5), 3u);

    // A null name ends the table. Names are compared whole and without regard to letter case, and
    // the first match wins, so "grenade" gives 8 and not 9. A missing name gives -1.
    const IdNameEntry names[] = {{3, "Rifle"}, {8, "GRENADE"}, {9, "grenade"}, {-1, nullptr}};
    EXPECT_EQ(FindIdByName(names, "grenade"), 8);
    EXPECT_EQ(FindIdByName(names, "RIFLE"), 3);
    EXPECT_EQ(FindIdByName(names, "Rifl"), -1);
    EXPECT_EQ(FindIdByName(names, "Rifles"), -1);
    EXPECT_EQ(FindIdByName(names, "Pistol"), -1);

    // Here the null text is the end marker, not the id, so negative ids are ordinary entries. The
    // first of two equal ids wins.
    const IdTextEntry texts[] = {{5, "five"}, {-2, "minus two"}, {5, "again"}, {7, nullptr}, {8, "hidden"}};
    EXPECT_STREQ(FindTextById(texts, 5), "five");
    EXPECT_STREQ(FindTextById(texts, -2), "minus two");
    EXPECT_EQ(FindTextById(texts, 7), nullptr);
    EXPECT_EQ(FindTextById(texts, 8), nullptr); // past the end marker
}

// ReadKeywordString: keyword (exact), then a quoted or bare value.
TEST(TextScan, KeywordReaderTable)
{
    // After a quoted value the cursor stands directly behind the closing quote, so " next" keeps
    // its space, while the separator after a bare word is consumed. A missing closing quote lets
    // the value run to the end of the text. Empty input succeeds with an empty value when no
    // keyword is wanted and fails when one is.
    const struct
    {
        const char* text;
        const char* keyword;
        int result;
        const char* value;
        const char* rest;
    } cases[] = {
        {"Name   \"Big Gun\" next", "Name", 1, "Big Gun", " next"},
        {"Name x", "name", 0, "", "x"}, // letter case counts; the word is consumed
        {"Other \"v\"", "Name", 0, "", "\"v\""},
        {"  bare\tnext", nullptr, 1, "bare", "next"},
        {"\"two\nlines\"x", nullptr, 1, "two\nlines", "x"},
        {"\"\" after", nullptr, 1, "", " after"},
        {"\"unterminated", nullptr, 1, "unterminated", ""},
        {"word", nullptr, 1, "word", ""},
        {" \r\n\t", nullptr, 1, "", ""},
        {"", "Name", 0, "", ""},
        // Only space, tab, CR and LF end a bare word.
        {"a\vb c", nullptr, 1, "a\vb", "c"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        char value[TEXTSCAN_WORD_SIZE] = "";
        EXPECT_EQ(ReadKeywordString(&cursor, c.keyword, value), c.result);
        // After a keyword mismatch the contents of the value buffer are left unchecked; only the
        // result and the cursor count.
        if (c.result)
        {
            EXPECT_STREQ(value, c.value);
        }
        EXPECT_STREQ(cursor, c.rest);
    }
}

TEST(TextScan, KeywordReaderCutsOverLongValues)
{
    // The quoted and the bare form go through the same checks. For the quoted one the skipped part
    // has to include the closing quote, or the next read would start there and not at "next".
    for (const std::string& text :
         {"\"" + std::string(400, 'q') + "\" next", std::string(400, 'q') + " next"})
    {
        char value[TEXTSCAN_WORD_SIZE + 16];
        std::memset(value, 'Z', sizeof value);
        const char* cursor = text.c_str();
        EXPECT_EQ(ReadKeywordString(&cursor, nullptr, value), 1);
        EXPECT_EQ(std::strlen(value), size_t(TEXTSCAN_WORD_SIZE - 1));
        for (size_t i = TEXTSCAN_WORD_SIZE; i < sizeof value; ++i)
            ASSERT_EQ(value[i], 'Z') << "written past the value buffer at " << i;
        EXPECT_EQ(ReadKeywordString(&cursor, nullptr, value), 1);
        EXPECT_STREQ(value, "next");
    }
    // An over-long first word never overruns the keyword buffer either.
    std::string text = std::string(1000, 'k') + " v";
    const char* cursor = text.c_str();
    char value[TEXTSCAN_WORD_SIZE];
    // The word begins with the keyword "k" but is far longer, so a cut copy of it must not count
    // as a match. It is still consumed whole, leaving the cursor on "v".
    EXPECT_EQ(ReadKeywordString(&cursor, "k", value), 0);
    EXPECT_STREQ(cursor, "v");
}

TEST(TextScan, BoundedKeywordReaderTable)
{
    // maxLength includes the terminating zero, so 4 leaves room for three characters. Unlike the
    // fixed-size reader, this one does not skip what fails to fit: it returns 0 and leaves the
    // cursor on the first unread character, as with "abc" and then "def". With a length of 1 only
    // an empty value succeeds.
    const struct
    {
        const char* text;
        int32_t maxLength;
        int result;
        const char* value;
        const char* rest;
    } cases[] = {
        {"abcdef", 4, 0, "abc", "def"},
        {"\"abcdef\" x", 4, 0, "abc", "def\" x"},
        {"abc next", 4, 1, "abc", "next"},      // exactly fits
        {"\"abc\" next", 4, 1, "abc", " next"}, // exactly fits
        {"ab", 4, 1, "ab", ""},
        {"x", 1, 0, "", "x"},
        {"\"\"", 1, 1, "", ""},
        {"   ", 1, 1, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.maxLength);
        const char* cursor = c.text;
        char value[16];
        std::memset(value, 'Z', sizeof value);
        EXPECT_EQ(ReadKeywordStringN(&cursor, nullptr, value, c.maxLength), c.result);
        EXPECT_STREQ(value, c.value);
        // The check starts at maxLength, the first byte the reader may not touch.
        for (int32_t i = c.maxLength; i < int32_t(sizeof value); ++i)
            ASSERT_EQ(value[i], 'Z') << "written past the given size at " << i;
        EXPECT_STREQ(cursor, c.rest);
    }

    // No room even for the zero: nothing is written or consumed.
    const char* cursor = "abc";
    char value[4] = {'Z', 'Z', 'Z', 'Z'};
    EXPECT_EQ(ReadKeywordStringN(&cursor, nullptr, value, 0), 0);
    EXPECT_EQ(value[0], 'Z');
    EXPECT_STREQ(cursor, "abc");

    // With a keyword, as the pool-size lines are read.
    cursor = "Pool EnvInstances";
    char name[31];
    EXPECT_EQ(ReadKeywordStringN(&cursor, "Pool", name, 31), 1);
    EXPECT_STREQ(name, "EnvInstances");
}

// Owns a temporary file for one test. The content is written and the position rewound, so that
// reading starts at the first byte; closing the file also deletes it.
struct TempStream
{
    FILE* file;
    explicit TempStream(const std::string& content) : file(std::tmpfile())
    {
        std::fwrite(content.data(), 1, content.size(), file);
        std::rewind(file);
    }
    ~TempStream() { std::fclose(file); }
};

TEST(TextScan, StreamReaderFollowsTheSameRules)
{
    // A backslash is an ordinary character, so the quote behind "Game Data\" still closes the
    // value. The next value starts right after it with no space between.
    TempStream s("  \"C:\\Game Data\\\"\"x\"Music\r\nEND");
    ASSERT_NE(s.file, nullptr);
    char value[TEXTSCAN_WORD_SIZE];
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, nullptr, value), 1);
    EXPECT_STREQ(value, "C:\\Game Data\\");
    // The byte after a closing quote is not lost.
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, nullptr, value), 1);
    EXPECT_STREQ(value, "x");
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, nullptr, value), 1);
    EXPECT_STREQ(value, "Music");
    // No white space follows this word: the end of the stream finishes it, and it still counts as
    // a value.
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, nullptr, value), 1);
    EXPECT_STREQ(value, "END");
    // The end of the stream has no value: a token loop stops here.
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, nullptr, value), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, nullptr, value), 0);
}

TEST(TextScan, StreamReaderKeywordsAndLongValues)
{
    TempStream s("Path \"data\" path x Path " + std::string(600, 'p') + " Path tail");
    char value[TEXTSCAN_WORD_SIZE + 16];
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, "Path", value), 1);
    EXPECT_STREQ(value, "data");
    // The mismatch consumes "path" but not the "x" behind it, so the next read without a keyword
    // returns "x".
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, "Path", value), 0); // "path"
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, nullptr, value), 1);
    EXPECT_STREQ(value, "x");
    std::memset(value, 'Z', sizeof value);
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, "Path", value), 1);
    EXPECT_EQ(std::strlen(value), size_t(TEXTSCAN_WORD_SIZE - 1));
    EXPECT_EQ(value[TEXTSCAN_WORD_SIZE], 'Z');
    // The keyword can match here only if the unread part of the 600 letters was skipped by the
    // previous call.
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, "Path", value), 1);
    EXPECT_STREQ(value, "tail");
    EXPECT_EQ(ReadKeywordStringFromStream(s.file, "Path", value), 0);
}
} // namespace
