#include "Tessaro3/Base/Hashes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct HashCase
{
    const char* text;
    uint32_t hash;
    uint32_t noCase;
};

// The keys stored in our catalogs and string tables: these must never move.
TEST(Hashes, NameHashVectors)
{
    const HashCase cases[] = {
        {"", 0x1u, 0x1u},
        {"a", 0x168u, 0x168u},
        {"abc", 0x016868B4u, 0x016868B4u},
        {"ABC", 0x016EB504u, 0x016868B4u},
    };
    for (const HashCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HashString(c.text), c.hash);
        EXPECT_EQ(HashName(c.text), c.hash);
        EXPECT_EQ(HashStringNoCase(c.text), c.noCase);
    }
}

TEST(Hashes, NoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_EQ(HashStringNoCase("Data\\FMV\\Intro.BIK"), HashString("data\\fmv\\intro.bik"));
    // Bytes above 127 are not letters in the C locale and keep their value.
    EXPECT_EQ(HashStringNoCase("\xC9t\xC9"), HashString("\xC9t\xC9"));
    EXPECT_NE(HashString("ab"), HashString("ba"));
}

TEST(Hashes, ElfHashVectors)
{
    EXPECT_EQ(ElfHash("abc", 3), 0x6783u);
    EXPECT_EQ(ElfHash("", 0), 0u);
    // Only the given length counts, not the text's zero.
    EXPECT_EQ(ElfHash("abcdef", 3), 0x6783u);
}

TEST(Hashes, ElfHashInSlicesMatchesWholeRun)
{
    // Long enough for the top bits to fold back in.
    const char* text = "Sounds\\Weapons\\Rifle_Fire_Close_01.wav";
    const uint32_t length = uint32_t(std::strlen(text));
    const uint32_t whole = ElfHash(text, length);

    ElfHashState state;
    uint32_t hash = 0;
    float done = ElfHashUpdate(&state, &hash, 10, text, length);
    EXPECT_FLOAT_EQ(done, 10.0f / float(length));
    int calls = 1;
    while (done >= 0.0f)
    {
        float before = done;
        done = ElfHashUpdate(&state, &hash, 10, nullptr, 0);
        EXPECT_TRUE(done < 0.0f || done > before);
        ++calls;
    }
    EXPECT_EQ(done, -1.0f);
    EXPECT_EQ(calls, int((length + 9) / 10));
    EXPECT_EQ(hash, whole);
    // A used-up state stays used up.
    EXPECT_EQ(ElfHashUpdate(&state, &hash, 10, nullptr, 0), -1.0f);
    EXPECT_EQ(hash, whole);
}

TEST(Hashes, PowersOfTwo)
{
    const struct
    {
        uint32_t v;
        int isPower;
        uint32_t next;
    } cases[] = {
        {0, 0, 1},
        {1, 1, 1},
        {2, 1, 2},
        {5, 0, 8},
        {64, 1, 64},
        {65, 0, 128},
        {0x40000001u, 0, 0x80000000u},
        {0x80000000u, 1, 0x80000000u},
        {0x80000001u, 0, 0},
        {0xFFFFFFFFu, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(IsPowerOfTwo(c.v), c.isPower);
        EXPECT_EQ(NextPowerOfTwo(c.v), c.next);
    }
}
} // namespace
