/*
 * Types cheat words into the cheat reader one key and one frame at a time, through the global key
 * states that it polls. A registered word runs its callback as soon as its last letter arrives,
 * whatever was typed before it, and the typed letters are then forgotten. Nothing is taken in
 * until input is enabled, and releasing keypad Enter turns it off again. The callback only counts,
 * so the tests read a run from the counter.
 */
#include "game/controls/Cheat.h"
#include "Tessaro3/Core/Input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
int g_Calls = 0;
void Count(int32_t)
{
    ++g_Calls;
}

// Scan codes of the letters, as DirectInput numbers them.
int32_t ScanCodeOf(char c)
{
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const int32_t firsts[] = {16, 30, 44};
    // The codes run on along each row: 'd' is third in the row that starts at 30, so it gives 32.
    for (int row = 0; row < 3; ++row)
        if (const char* at = strchr(rows[row], c))
            return firsts[row] + int32_t(at - rows[row]);
    return 0;
}

// One frame with the key just pressed.
void TypeKey(CCheat& cheat, char c)
{
    // Cleared before and after, so that the frame shows exactly one key and the next frame starts
    // with none.
    memset(g_KeyStates, 0, sizeof g_KeyStates);
    g_KeyStates[ScanCodeOf(c)] = BUTTON_PRESSED;
    cheat.CaptureKeys();
    memset(g_KeyStates, 0, sizeof g_KeyStates);
}

void Type(CCheat& cheat, const std::string& text)
{
    for (char c : text)
        TypeKey(cheat, c);
}
} // namespace

TEST(Cheat, TypedWordRunsItsCheatAndClearsTheRing)
{
    CCheat cheat;
    ASSERT_EQ(cheat.AddCheat("God", Count), 1);
    ASSERT_EQ(cheat.AddCheat("problem", Count), 1);
    EXPECT_EQ(cheat.m_LongestName, 7u);
    g_Calls = 0;
    Type(cheat, "god");
    EXPECT_EQ(g_Calls, 0); // input is off
    cheat.SetInputEnabled(1);
    // The two leading letters must not hinder the match, which looks at the end of what was typed.
    Type(cheat, "xxgo");
    EXPECT_EQ(g_Calls, 0);
    TypeKey(cheat, 'd');
    EXPECT_EQ(g_Calls, 1);
    EXPECT_EQ(cheat.m_WritePosition, 0u);
    // Long after the ring has wrapped, a word typed in full still matches.
    Type(cheat, std::string(300, 'q'));
    Type(cheat, "problem");
    EXPECT_EQ(g_Calls, 2);
    // Called by name, a word must match whole and in any letter case.
    EXPECT_EQ(cheat.ExecuteCheat("PROBLEM"), 1);
    EXPECT_EQ(cheat.ExecuteCheat("problems"), 0);
}

TEST(Cheat, KeypadEnterEndsInput)
{
    CCheat cheat;
    cheat.AddCheat("abc", Count);
    cheat.SetInputEnabled(1);
    Type(cheat, "ab");
    memset(g_KeyStates, 0, sizeof g_KeyStates);
    // It is the release of this key that counts, not the press.
    g_KeyStates[284] = BUTTON_RELEASED;
    cheat.CaptureKeys();
    memset(g_KeyStates, 0, sizeof g_KeyStates);
    EXPECT_EQ(cheat.m_InputEnabled, 0u);
    // The half-typed "ab" is dropped as well, so it cannot be finished later.
    EXPECT_EQ(cheat.m_Typed[0], 0);
}

TEST(Cheat, TableHoldsSixtyFourWords)
{
    CCheat cheat;
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(cheat.AddCheat(("c" + std::to_string(i)).c_str(), Count), 1);
    EXPECT_EQ(cheat.AddCheat("one too many", Count), 0);
    EXPECT_EQ(cheat.m_CheatCount, 64u);
    EXPECT_EQ(cheat.AddCheat("", Count), 0);
}
