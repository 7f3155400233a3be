/*
 * Feeds the rule reader small in-memory texts and one missing file, then inspects the resulting
 * table through its getters. Most texts share a head of four states and three rules and differ in
 * their RULES section. An entry is addressed as (rule, state) and answers the index of the target
 * state, or -1 for no transition. Bad input is judged by the result, the state count and one entry
 * read before the stop.
 */
#include "rules/RuleSet.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Binds the log sink to a counter for its scope. The sink keeps a raw pointer to this object, so a
// copy or a move would leave the wrong object bound.
struct QuietLog
{
    // Sink and context are kept together, since putting back one without the other would call the
    // earlier sink with a foreign context.
    LogSinkBinding previous;
    int lines = 0;
    QuietLog() { previous = LogSetSink(Sink, this); }
    ~QuietLog() { LogSetSink(previous.sink, previous.context); }
    static void Sink(LogSeverity, const char*, const char*, void* context)
    {
        ++static_cast<QuietLog*>(context)->lines;
    }
};

// Names get their index from their order: Stand 0, Walking 1, Crouch 2, Lying Down 3, and Walk 0,
// Stop 1, Unused 2. The quotes make a name with a space count as one of the four.
const char kHead[] = "# a comment the reader passes over\n"
                     "VERSION 3\n"
                     "STATE_NAMES 4 Stand Walking Crouch \"Lying Down\" END_STATE_NAMES\n"
                     "RULE_NAMES 3 Walk Stop Unused END_RULE_NAMES\n";

int32_t Parse(CRuleSet& rules, const std::string& text)
{
    return rules.Parse("Rules.txt", text.c_str(), uint32_t(text.size()));
}
} // namespace

TEST(RuleSet, TransitionsAsWritten)
{
    CRuleSet rules(nullptr);
    std::string text = std::string(kHead) + "RULES\n"
                                            "  RULE Walk Stand Walking Crouch Walking END_RULE\n"
                                            "  notes between blocks are passed over\n"
                                            "  rule stop walking stand \"lying down\" Stand END_RULE\n"
                                            "  RULE Stop Walking Crouch END_RULE\n"
                                            "END_RULES\n";
    ASSERT_EQ(Parse(rules, text), 1);
    EXPECT_EQ(rules.GetStateCount(), 4);
    EXPECT_EQ(rules.GetRuleCount(), 3);
    // Walk: exactly the two pairs of its block.
    EXPECT_EQ(rules.GetEntry(0, 0), 1);
    EXPECT_EQ(rules.GetEntry(0, 2), 1);
    EXPECT_EQ(rules.GetEntry(0, 1), -1);
    EXPECT_EQ(rules.GetEntry(0, 3), -1);
    // Names match without regard to case; two blocks for Stop both write, the
    // later pair winning for a state named twice.
    EXPECT_EQ(rules.GetEntry(1, 1), 2);
    // The lower-case block of Stop pairs walking with stand and "lying down" with Stand, so state
    // 3 leads to 0; only Walking is overwritten, with Crouch (2).
    EXPECT_EQ(rules.GetEntry(1, 3), 0);
    // A rule without a block does not apply anywhere.
    for (int32_t state = 0; state < 4; ++state)
        EXPECT_EQ(rules.GetEntry(2, state), -1);
    // Outside the table: no transition.
    EXPECT_EQ(rules.GetEntry(3, 0), -1);
    EXPECT_EQ(rules.GetEntry(0, -1), -1);
    EXPECT_EQ(rules.GetStateNameHash(3), HashStringNoCase("lying down"));
    EXPECT_EQ(rules.GetStateNameHash(4), 0u);
}

TEST(RuleSet, ReadingStopsButKeepsWhatWasRead)
{
    QuietLog log;
    struct Case
    {
        const char* what;
        std::string text;
        int32_t result;
        int32_t states;
        // Tells a stop inside the rules, where the first pair stays as 1 (Walking), from a stop
        // before any rule was read (-1).
        int32_t walkFromStand; // entry (Walk, Stand) afterwards
    };
    // With three rules a fourth block is still accepted and a fifth ends the reading with 0.
    const Case cases[] = {
        {"unknown state in a block",
         std::string(kHead) + "RULES RULE Walk Stand Walking Stand Flying END_RULE END_RULES", 0, 4, 1},
        {"unknown rule",
         std::string(kHead) + "RULES RULE Walk Stand Walking END_RULE RULE Jump Stand Walking", 0, 4, 1},
        {"text ends inside RULES", std::string(kHead) + "RULES RULE Walk Stand Walking END_RULE", 0, 4, 1},
        {"no END_STATE_NAMES", "VERSION 1 STATE_NAMES 2 A B C RULE_NAMES 1 R END_RULE_NAMES RULES END_RULES",
         0, 0, -1},
        {"no VERSION", "STATE_NAMES 1 A END_STATE_NAMES", 0, 0, -1},
        {"negative count", "VERSION 1 STATE_NAMES -4 END_STATE_NAMES", 0, 0, -1},
        {"count beyond the text", "VERSION 1 STATE_NAMES 1000 A B", 0, 0, -1},
        {"over-long name", "VERSION 1 STATE_NAMES 1 " + std::string(64, 'x') + " END_STATE_NAMES", 0, 0, -1},
        {"more blocks than rules",
         std::string(kHead) + "RULES RULE Walk Stand Walking END_RULE RULE Stop END_RULE "
                              "RULE Unused END_RULE RULE Walk END_RULE RULE Walk END_RULE END_RULES",
         0, 4, 1},
        {"at most rules + 1 blocks then END_RULES",
         std::string(kHead) + "RULES RULE Walk Stand Walking END_RULE RULE Stop END_RULE "
                              "RULE Unused END_RULE RULE Walk END_RULE END_RULES",
         1, 4, 1},
        {"empty text", "", 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        CRuleSet rules(nullptr);
        EXPECT_EQ(Parse(rules, c.text), c.result) << c.what;
        EXPECT_EQ(rules.GetStateCount(), c.states) << c.what;
        EXPECT_EQ(rules.GetEntry(0, 0), c.walkFromStand) << c.what;
    }
}

TEST(RuleSet, MissingFileLeavesTheSetEmpty)
{
    QuietLog log;
    CRuleSet rules("NoSuchRules.txt");
    EXPECT_EQ(rules.Read("NoSuchRules.txt"), 0);
    EXPECT_EQ(rules.GetStateCount(), 0);
    EXPECT_EQ(rules.GetRuleCount(), 0);
    EXPECT_EQ(rules.GetEntry(0, 0), -1);
}
