/*
 * Checks the log and the holders for tracked allocations. The log tests bind a sink that collects
 * lines in a local vector, write through the log calls, put the previous sink back and only then
 * compare. The allocation tests count live objects with a plain int and compare it with the
 * tracker's own records.
 */
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct CapturedLine
{
    LogSeverity severity;
    std::string where;
    std::string text;
};

// The context is the vector given to LogSetSink. Place and text are copied into strings, so a
// captured line does not depend on the caller's buffers.
void Capture(LogSeverity severity, const char* where, const char* text, void* context)
{
    static_cast<std::vector<CapturedLine>*>(context)->push_back({severity, where, text});
}

struct Countable
{
    explicit Countable(int* live) : m_live(live) { ++*m_live; }
    ~Countable() { --*m_live; }
    int* m_live;
};
} // namespace

TEST(Log, SinkSeesSeverityPlaceAndTextWithoutLineEnd)
{
    std::vector<CapturedLine> lines;
    LogSinkBinding previous = LogSetSink(Capture, &lines);
    LogError("CCatalog::Open", "catalog %s: not found\n", "a.dat");
    LogWarning("ReadBMP", "%d bytes short", 12);
    LogInfo("", "note");
    // Put the old sink back before the checks: a failed ASSERT leaves the function, and the log
    // would keep a pointer to the dead vector.
    LogSetSink(previous.sink, previous.context);

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].severity, LogSeverity::Error);
    EXPECT_EQ(lines[0].where, "CCatalog::Open");
    EXPECT_EQ(lines[0].text, "catalog a.dat: not found");
    EXPECT_EQ(lines[1].severity, LogSeverity::Warning);
    EXPECT_EQ(lines[1].text, "12 bytes short");
    EXPECT_EQ(lines[2].severity, LogSeverity::Info);
}

TEST(Log, LongLinesAreCutNotOverrun)
{
    std::vector<CapturedLine> lines;
    LogSinkBinding previous = LogSetSink(Capture, &lines);
    std::string huge(5000, 'x');
    LogError("test", "%s", huge.c_str());
    LogSetSink(previous.sink, previous.context);
    ASSERT_EQ(lines.size(), 1u);
    // Of the 5000 characters, the first 1023 arrive, still as one line.
    EXPECT_EQ(lines[0].text, std::string(1023, 'x'));
}

// A message quoting a damaged file never sends the terminal its bytes.
TEST(Log, BytesATerminalWouldActOnAreEscaped)
{
    struct Case
    {
        const char* quoted;
        const char* shown;
    };
    // Line feeds, tabs and well-formed UTF-8 pass unchanged. The bytes C2 9B are well-formed too,
    // but stand for a control character, so they are escaped like broken sequences.
    const Case cases[] = {
        {"plain \"name\"", "plain \"name\""},
        {"esc\x1B[2Jcleared", "esc\\x1B[2Jcleared"},
        {"bell\x07 nul-free \x7F", "bell\\x07 nul-free \\x7F"},
        {"two\nlines\tand tab", "two\nlines\tand tab"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"}, // UTF-8 stays
        {"broken \xC3 \xFF\xFE", "broken \\xC3 \\xFF\\xFE"},      // not UTF-8
        {"c1 \xC2\x9B"
         "31m",
         "c1 \\xC2\\x9B31m"}, // a C1 control
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
    };
    for (const Case& c : cases)
    {
        std::vector<CapturedLine> lines;
        LogSinkBinding previous = LogSetSink(Capture, &lines);
        LogError("LoadDataTables", "Unable to find weapon for ammo item %s", c.quoted);
        LogSetSink(previous.sink, previous.context);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, std::string("Unable to find weapon for ammo item ") + c.shown) << c.shown;
    }
    // A line of nothing but control bytes is cut, never overrun.
    std::vector<CapturedLine> lines;
    LogSinkBinding previous = LogSetSink(Capture, &lines);
    LogError("test", "%s", std::string(3000, '\x01').c_str());
    LogSetSink(previous.sink, previous.context);
    ASSERT_EQ(lines.size(), 1u);
    // Each control byte becomes four characters, so a length divisible by four shows that the cut
    // never splits an escape.
    EXPECT_EQ(lines[0].text.size() % 4, 0u);
    EXPECT_EQ(lines[0].text.substr(0, 8), "\\x01\\x01");
}

TEST(TrackedAllocation, OneExpressionRecordsOwnerAndReleasesThroughHolder)
{
    int live = 0;
    const uint32_t before = TrackedLiveCount();
    {
        TrackedPtr<Countable> object = TrackedNew<Countable>("LogTest::Object", MEMCAT_DEFAULT, &live);
        ASSERT_TRUE(object);
        EXPECT_EQ(live, 1);
        AllocUnit record{};
        ASSERT_EQ(TrackedFindRecord(object.get(), &record), 1);
        EXPECT_STREQ(record.owner, "LogTest::Object");
        // The call names no file, yet the record holds this one, without its folder.
        EXPECT_STREQ(record.sourceFile, "LogTest.cpp");
        EXPECT_EQ(record.kind, uint32_t(ALLOC_NEW));

        TrackedArray<uint32_t> words = TrackedNewArray<uint32_t>("LogTest::Words", MEMCAT_DEFAULT, 16);
        ASSERT_TRUE(words);
        // The array's elements must start as zeros.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(words[i], 0u);
        ASSERT_EQ(TrackedFindRecord(words.get(), &record), 1);
        EXPECT_EQ(record.kind, uint32_t(ALLOC_NEW_ARRAY));
    }
    EXPECT_EQ(live, 0);
    EXPECT_EQ(TrackedLiveCount(), before);
}

TEST(TrackedAllocation, GlobalPointerReleaseClearsThePointer)
{
    int live = 0;
    // Taking the pointer out of the holder leaves the object alive, so TrackedDelete has to end
    // it.
    Countable* global = TrackedNew<Countable>("LogTest::Global", MEMCAT_DEFAULT, &live).release();
    ASSERT_NE(global, nullptr);
    TrackedDelete("LogTest::Global", global);
    EXPECT_EQ(global, nullptr);
    EXPECT_EQ(live, 0);
    TrackedDelete("LogTest::Global", global); // a second release is harmless
}
