/*
 * Feeds the cheat mode check made-up joystick and keyboard states, one poll per press, and reads
 * the result from the global cheat flag. The check keeps its place in each sequence between polls,
 * so the fixture resets both places, the flag and the screen before each test. The plain option
 * getters are checked for their defaults too.
 */
#include "game/GameOptions.h"
#include "Tessaro3/Core/Input.h"
#include "app/CommandLine.h"
#include "app/ProgramEntry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
void PressButton(int32_t button)
{
    // Each button is set to up first, so a poll sees at most one press; a negative number gives a
    // poll with none.
    for (auto& input : g_JoystickInputs[0])
        input.flags = JOYFLAG_UP;
    if (button >= 0)
        g_JoystickInputs[0][button].flags = JOYFLAG_WENT_DOWN | JOYFLAG_DOWN;
    checkCheatModeSequence();
}

void PressKeyWithShift(int32_t code, bool shift)
{
    // Cleared before and after the poll, so that a repeated key, such as the 38 twice in a row,
    // counts as two presses.
    memset(g_KeyStates, 0, sizeof g_KeyStates);
    if (shift)
        g_KeyStates[42] = BUTTON_HELD;
    if (code)
        g_KeyStates[code] = BUTTON_PRESSED;
    checkCheatModeSequence();
    memset(g_KeyStates, 0, sizeof g_KeyStates);
}

class GameOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_CheatMode = 0;
        g_CurrentScreenId = 2;
        g_JoystickCount = 1;
        memset(g_KeyStates, 0, sizeof g_KeyStates);
        // A poll without shift resets the key sequence, and button 27, which is not in the button
        // sequence, resets the other.
        PressKeyWithShift(0, false); // both sequences start over
        PressButton(27);
    }
    void TearDown() override
    {
        g_CheatMode = 0;
        g_JoystickCount = 0;
        PressButton(-1);
    }
};
} // namespace

TEST_F(GameOptions, Defaults)
{
    EXPECT_EQ(getFriendlyDamage(), 1);
    EXPECT_EQ(getSecondUnitOption(), 1);
    EXPECT_EQ(getThirdUnitOption(), 1);
    EXPECT_EQ(getCheatOption1(), 0);
    EXPECT_EQ(getCheatOption2(), 0);
    EXPECT_EQ(getCheatOption4(), 0);
    EXPECT_EQ(getCheatLevelBonus(), 0);
    setCheatLevelBonus(5);
    EXPECT_EQ(getCheatLevelBonus(), 5);
    setCheatLevelBonus(0);
}

TEST_F(GameOptions, ButtonSequenceSwitchesCheatModeOn)
{
    const int32_t sequence[] = {4, 5, 4, 5, 0, 1, 2, 3, 6, 7};
    // A wrong button starts over and is not taken as the first entry: after
    // 4, 5, 4 the second 4 resets, and the rest of the sequence is not enough.
    PressButton(4);
    PressButton(5);
    PressButton(4);
    // Entry 3, a 5, is sent as the wrong 4; the remaining 0, 1, 2, 3, 6, 7 go out unchanged.
    for (int32_t i = 3; i < 10; ++i)
        PressButton(sequence[i] == 5 ? 4 : sequence[i]);
    // Without its opening 4 the sequence gets only as far as the 4, 5 at entries 2 and 3, then the
    // 0 breaks it.
    for (int32_t i = 1; i < 10; ++i)
        PressButton(sequence[i]);
    EXPECT_EQ(g_CheatMode, 0);
    for (int32_t button : sequence)
    {
        EXPECT_EQ(g_CheatMode, 0);
        PressButton(button);
    }
    EXPECT_EQ(g_CheatMode, 1);
    EXPECT_NE(checkCheatModeSequence(), 0);
}

TEST_F(GameOptions, KeySequenceNeedsLeftShiftHeldThroughout)
{
    const int32_t keys[] = {16, 22, 23, 38, 38, 24, 49};
    for (int32_t i = 0; i < 6; ++i)
        PressKeyWithShift(keys[i], true);
    // Six of the seven keys are in by now; the release drops them, so the last key alone completes
    // nothing.
    PressKeyWithShift(0, false); // shift released
    PressKeyWithShift(keys[6], true);
    EXPECT_EQ(g_CheatMode, 0);
    for (int32_t key : keys)
    {
        PressKeyWithShift(key, true);
        PressKeyWithShift(57, true); // other keys leave the cursor
    }
    EXPECT_EQ(g_CheatMode, 1);
}

TEST_F(GameOptions, SequencesOnlyFollowedInTheMainMenu)
{
    g_CurrentScreenId = 19;
    for (int32_t key : {16, 22, 23, 38, 38, 24, 49})
        PressKeyWithShift(key, true);
    EXPECT_EQ(g_CheatMode, 0);
}
