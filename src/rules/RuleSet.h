#pragma once
// A state-transition table read from a text file: named states, named rules,
// and for each rule the state it leads to from each state where it applies.
//
//   VERSION 1
//   STATE_NAMES 3 Stand Walking Crouch END_STATE_NAMES
//   RULE_NAMES 1 Walk END_RULE_NAMES
//   RULES
//     RULE Walk Stand Walking Crouch Walking END_RULE
//   END_RULES
//
// Keywords compare without regard to case; names are bare words or
// double-quoted strings of at most 63 characters; other words between the
// sections and between rule blocks are passed over (comments).

#include <cstdint>

class CRuleSet
{
public:
    static constexpr int32_t NAME_SIZE = 64;
    // The most states and rules one table may declare.
    static constexpr int32_t MAX_STATES = 1024;
    static constexpr int32_t MAX_RULES = 1024;

    // An empty set (0 states, 0 rules).
    CRuleSet() = default;
    // An empty set, then Read(fileName).
    explicit CRuleSet(const char* fileName);
    virtual ~CRuleSet();
    CRuleSet(const CRuleSet&) = delete;
    CRuleSet& operator=(const CRuleSet&) = delete;

    // Loads the file whole, parses it and releases the text. 0 when the file
    // cannot be loaded (the set stays empty) or reading stopped before
    // "END_RULES" (what was read stays); 1 otherwise.
    int32_t Read(const char* fileName);
    // The start-up's name for Read.
    int32_t Load(const char* fileName) { return Read(fileName); }
    // The same over a text in memory (length bytes; need not end in a zero);
    // fileName only names the text in messages.
    int32_t Parse(const char* fileName, const char* text, uint32_t length);

    int32_t GetRuleCount() const { return m_RuleCount; }
    int32_t GetStateCount() const { return m_StateCount; }
    // The state the rule leads to from the state, or -1 where it does not
    // apply (also for a rule or state outside the table).
    int32_t GetEntry(int32_t rule, int32_t state) const;
    // Stores the entry; 0 (nothing stored) for a rule or state outside the table.
    int32_t SetEntry(int32_t rule, int32_t state, int32_t value);
    // The case-insensitive name hash of state `index` (file order), 0 outside.
    uint32_t GetStateNameHash(int32_t index) const;

private:
    void Release();

    int32_t m_RuleCount = 0;
    int32_t m_StateCount = 0;
    int32_t* m_Table = nullptr;
    uint32_t* m_StateNameHashes = nullptr;
};
