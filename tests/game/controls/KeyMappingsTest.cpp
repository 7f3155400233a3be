// The key-mapping list: added only with option 'M', newest first, fired by
// trigger and modifier, the debug group only while active; removal.

#include "game/controls/KeyMappings.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Writes key states straight into g_KeyStates, runs keyProcessMappings and compares what the
// callbacks recorded. Each callback appends its own number to s_Fired, so one comparison checks
// both which mappings fired and in what order. The mapping list, the switches and option 'M'
// outlive a test, so the fixture resets them before each one.
constexpr int32_t KEY_F1 = 59;
constexpr int32_t KEY_LCTRL = 29;
std::vector<int32_t> s_Fired;

struct KeyMappingsFixture : ::testing::Test
{
    void SetUp() override
    {
        s_Fired.clear();
        ClearKeyStates();
        keyRemoveAllMappings();
        keySetMappingsEnabled(1);
        keySetDebugMappingsActive(0);
        // Must be set before a test adds a mapping: without option 'M' keyAddMapping returns null.
        SetOption('M', 1);
    }
    void TearDown() override
    {
        keyRemoveAllMappings();
        ClearOption('M');
        ClearKeyStates();
    }
};
} // namespace

TEST_F(KeyMappingsFixture, TriggersModifiersAndTheDebugGroup)
{
    keyAddMapping(
        1, KEY_NONE, KEY_F1, KEYMAP_PRESSED, [] { s_Fired.push_back(1); }, nullptr, "pressed");
    keyAddMapping(
        1, KEY_NONE, KEY_F1, KEYMAP_HELD, [] { s_Fired.push_back(2); }, nullptr, "held");
    keyAddMapping(
        KEYMAP_GROUP_DEBUG, KEY_NONE, KEY_F1, KEYMAP_PRESSED, [] { s_Fired.push_back(3); }, nullptr, "debug");
    // This callback receives the modifier, so a firing records 100 + 29 = 129.
    keyAddMapping(
        1, KEY_LCTRL, KEY_F1, KEYMAP_PRESSED, nullptr, [](int32_t m) { s_Fired.push_back(100 + m); },
        "with ctrl");
    // Counts among the five mappings, yet its 9 appears in no expected list.
    keyAddMapping(
        1, KEY_NONE, KEYMAP_KEY_NEVER, KEYMAP_HELD, [] { s_Fired.push_back(9); }, nullptr, "never");
    ASSERT_EQ(keyGetMappingCount(), 5);

    // A key that reads BUTTON_PRESSED fires the KEYMAP_HELD mapping as well as the KEYMAP_PRESSED
    // one.
    g_KeyStates[KEY_F1] = BUTTON_PRESSED;
    keyProcessMappings(0);
    EXPECT_EQ(s_Fired, (std::vector<int32_t>{2, 1})); // newest first; the debug group sleeps
    s_Fired.clear();
    keySetDebugMappingsActive(1);
    // Processing leaves the key state alone, so F1 still reads as pressed and the same mappings
    // fire again.
    keyProcessMappings(0);
    EXPECT_EQ(s_Fired, (std::vector<int32_t>{3, 2, 1}));
    // With a modifier down only the node with that modifier fires.
    s_Fired.clear();
    g_KeyStates[KEY_LCTRL] = BUTTON_HELD;
    keyProcessMappings(0);
    EXPECT_EQ(s_Fired, (std::vector<int32_t>{100 + KEY_LCTRL}));
    EXPECT_EQ(keyGetLastFiredModifier(), KEY_LCTRL);
    // Switched off, nothing fires.
    s_Fired.clear();
    keySetMappingsEnabled(0);
    keyProcessMappings(0);
    EXPECT_TRUE(s_Fired.empty());
}

TEST_F(KeyMappingsFixture, NodesAreAddedOnlyWithOptionMAndRemovedOnce)
{
    KeyMapping* first = keyAddMapping(1, KEY_NONE, KEY_F1, KEYMAP_PRESSED, nullptr, nullptr, "first");
    KeyMapping* second = keyAddMapping(1, KEY_NONE, KEY_F1, KEYMAP_PRESSED, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->description, "first");
    // A new node goes in at the head, so the second links to the first.
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(keyRemoveMappingPt(first), 1);
    // A pointer no longer in the list gives 0 and leaves the count alone.
    EXPECT_EQ(keyRemoveMappingPt(first), 0);
    EXPECT_EQ(keyGetMappingCount(), 1);
    EXPECT_EQ(keyRemoveMappingPt(second), 1);
    EXPECT_EQ(keyGetMappingCount(), 0);
    ClearOption('M');
    EXPECT_EQ(keyAddMapping(1, KEY_NONE, KEY_F1, KEYMAP_PRESSED, nullptr, nullptr, "x"), nullptr);
}
