// The script functions that put text on the screen, called through the
// script function table as a level script calls them: the names of the keys
// bound to a control, the script message formatted from a text of the
// locale (and kept inside its buffer), and the message that waits for a key
// while the frames go on.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "game/GameServices.h"
#include "game/controls/ControlIds.h"
#include "game/controls/ControlMapper.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptMessages.h"
#include "support/LogCapture.h"
#include "support/TestLocale.h"
#include "units/InputLabels.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int32_t KEY_LCONTROL = 0x1D;
constexpr int32_t KEY_A = 0x1E;
constexpr int32_t KEY_D = 0x20;
constexpr int32_t MOUSE_LEFT = 0x40000;

std::u16string Label(int32_t code)
{
    return GetLocalisedLabel(code);
}

class MessageSlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_pControlMapper;
        ASSERT_EQ(mapper.Create(1, 4, CONTROL_COUNT), 1);
        mapper.SetMapping(0, 0, CONTROL_FIRE, KEY_LCONTROL);
        mapper.SetMapping(0, 2, CONTROL_FIRE, MOUSE_LEFT);
        mapper.SetMapping(0, 0, CONTROL_TURN_LEFT, KEY_A);
        mapper.SetMapping(0, 1, CONTROL_TURN_RIGHT, KEY_D);
        g_pControlMapper = &mapper;
        savedClock = g_pGameClock;
        clock.m_Running = 1;
        g_pGameClock = &clock;
        ResetScriptMessageState();
    }
    void TearDown() override
    {
        ResetScriptMessageState();
        ClearKeyStates();
        g_pGameClock = savedClock;
        g_pControlMapper = saved;
    }

    CControlMapper mapper;
    CControlMapper* saved = nullptr;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    const ScriptFunctionTable& table = g_ScriptFunctionTable;
};
} // namespace

TEST_F(MessageSlots, KeyNamesListEveryBindingOfTheControl)
{
    struct Case
    {
        int32_t index;
        std::u16string expected;
    };
    const Case cases[] = {
        {8, Label(KEY_LCONTROL) + u", " + Label(MOUSE_LEFT)},
        {4, Label(KEY_A) + u"+" + Label(KEY_D)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(std::u16string(table.GetControlKeyName(c.index)), c.expected);
    }
}

TEST_F(MessageSlots, FourNamesAreHeldAtOnceAndTheFifthTakesTheFirstBuffer)
{
    const char16_t* first = table.GetControlKeyName(8);
    const std::u16string fire = first;
    const char16_t* names[3];
    for (const char16_t*& name : names)
        name = table.GetControlKeyName(4);
    EXPECT_EQ(std::u16string(first), fire);
    for (const char16_t* name : names)
        EXPECT_NE(name, first);
    const char16_t* fifth = table.GetControlKeyName(4);
    EXPECT_EQ(fifth, first);
    EXPECT_EQ(std::u16string(first), std::u16string(names[0]));
}

TEST_F(MessageSlots, AnIndexOutsideTheTableIsLoggedAndNamesNothing)
{
    for (int32_t index : {-1, 29, 1000})
    {
        LogCapture log;
        const char16_t* name = table.GetControlKeyName(index);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name[0], 0);
        EXPECT_TRUE(log.Contains("GetControlKeyName")) << index;
    }
}

TEST_F(MessageSlots, TheMessageIsFormattedFromTheLocaleAndKeptInsideItsBuffer)
{
    const std::u16string longText(3000, u'x');
    TestLocale locale("messages", {{"apples", u"%d apples and %s"}, {"long", longText}});
    table.ShowMessage(int32_t(HashString("apples")), 3, u"pears");
    EXPECT_EQ(std::u16string(g_ScriptMessage.text), u"3 apples and pears");

    table.ShowMessage(int32_t(HashString("long")));
    EXPECT_EQ(std::u16string(g_ScriptMessage.text).size(), size_t(SCRIPT_MESSAGE_LENGTH - 1));

    // Many long arguments: the formatted text is cut at the buffer's end.
    const std::u16string word(5000, u'y');
    TestLocale many("messages-many", {{"four", u"%s%s%s%s"}});
    table.ShowMessage(int32_t(HashString("four")), word.c_str(), word.c_str(), word.c_str(), word.c_str());
    EXPECT_EQ(std::u16string(g_ScriptMessage.text).size(), size_t(SCRIPT_MESSAGE_LENGTH - 1));
}

// The wait is the frame loop's: the call comes back at once, the game clock
// holds, and the first key lets the level go on.
TEST_F(MessageSlots, AMessageThatWaitsHoldsTheClockUntilAKeyAndNeverBlocksTheCall)
{
    table.ShowTextAndWait(1234, 0);
    EXPECT_EQ(ScriptMessageWaiting(), 1);
    EXPECT_EQ(clock.m_Running, 0);
    EXPECT_NE(g_ScriptMessage.text[0], 0);
    ScriptMessageWaitUpdate();
    EXPECT_EQ(ScriptMessageWaiting(), 1) << "no key yet";
    g_KeyStates[KEY_A] = BUTTON_PRESSED;
    ScriptMessageWaitUpdate();
    EXPECT_EQ(ScriptMessageWaiting(), 0);
    EXPECT_EQ(clock.m_Running, 1);
    EXPECT_EQ(g_ScriptMessage.text[0], 0);
}
