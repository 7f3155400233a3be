/*
 * Turns a rule table's text into a flat array of next-state indices and answers lookups in it.
 * Read loads the file and hands the text to Parse, which drives one forward-only scanner through
 * the sections in fixed order: version, state names, rule names, rule blocks. Names become indices
 * by their place in the declared lists, so both lists must be complete before a block can be
 * resolved. Results move into the members as each section succeeds, so a parse that stops early
 * leaves the earlier sections in place. GetEntry and SetEntry share the array's row layout with
 * Parse.
 */
#include "rules/RuleSet.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"

#include <cstring>

namespace
{
inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The loop stops at the first difference or at the end of a. The final comparison then also
// catches a b that is longer: "RULE" against "RULES" stops at zero against 'S' and gives false.
bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a && Lower(*a) == Lower(*b); ++a, ++b)
    {
    }
    return Lower(*a) == Lower(*b);
}

// Words, names and numbers over a text that ends at `end` or at a zero.
class CRuleScanner
{
public:
    CRuleScanner(const char* fileName, const char* text, const char* end)
        : m_FileName(fileName), m_Cursor(text), m_End(end)
    {
    }

    // A run of characters up to white space; false at the end of the text or
    // for a word of more than 63 characters (reported).
    bool Word(char (&out)[CRuleSet::NAME_SIZE])
    {
        SkipSpace();
        const char* start = m_Cursor;
        while (m_Cursor < m_End && *m_Cursor && !IsSpace(*m_Cursor))
            ++m_Cursor;
        return Store(start, m_Cursor, out);
    }

    // A double-quoted string (no escapes) or a word.
    bool Name(char (&out)[CRuleSet::NAME_SIZE])
    {
        // An opening quote is recognised only as the first character after white space; a quote
        // inside a bare word is part of that word.
        SkipSpace();
        if (m_Cursor >= m_End || *m_Cursor != '"')
            return Word(out);
        const char* start = ++m_Cursor;
        while (m_Cursor < m_End && *m_Cursor && *m_Cursor != '"')
            ++m_Cursor;
        if (m_Cursor >= m_End || *m_Cursor != '"')
        {
            LogError("CRuleSet::Read", "%s: a quoted name has no closing quote", m_FileName);
            return false;
        }
        // The cursor moves past the closing quote while stop stays on it, so the quote is neither
        // stored nor read again. For "" start equals stop, which Store accepts because of the
        // quoted flag.
        const char* stop = m_Cursor++;
        return Store(start, stop, out, true);
    }

    // A signed decimal integer, as scanf's %d reads one.
    bool Integer(int32_t* out)
    {
        SkipSpace();
        // Works on a copy of the cursor, so text that is not a number leaves the scanner where it
        // was after the white space.
        const char* p = m_Cursor;
        bool negative = false;
        if (p < m_End && (*p == '-' || *p == '+'))
            negative = *p++ == '-';
        if (p >= m_End || *p < '0' || *p > '9')
            return false;
        int64_t value = 0;
        while (p < m_End && *p >= '0' && *p <= '9')
        {
            // Stops accumulating at 2^40, far beyond the 32-bit range, so the 64-bit value cannot
            // overflow; further digits are still consumed. The clamp below then turns 4294967296
            // into 2147483647.
            if (value < INT64_C(1) << 40)
                value = value * 10 + (*p - '0');
            ++p;
        }
        m_Cursor = p;
        value = negative ? -value : value;
        *out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
        return true;
    }

    // Passes over words until one equals the keyword; false at the end.
    bool SkipTo(const char* keyword)
    {
        char word[CRuleSet::NAME_SIZE];
        for (;;)
        {
            SkipSpace();
            // Without this test the loop would never finish: at the end every pass would yield an
            // empty word that differs from the keyword.
            if (AtEnd())
                return false;
            // Over-long words are passed over whole: they are not the keyword.
            const char* start = m_Cursor;
            while (m_Cursor < m_End && *m_Cursor && !IsSpace(*m_Cursor))
                ++m_Cursor;
            size_t length = size_t(m_Cursor - start);
            if (length >= sizeof word)
                continue;
            memcpy(word, start, length);
            word[length] = 0;
            if (EqualsNoCase(word, keyword))
                return true;
        }
    }

    // Characters left, an upper bound on how many names can follow.
    size_t Remaining() const { return size_t(m_End - m_Cursor); }

private:
    void SkipSpace()
    {
        while (m_Cursor < m_End && IsSpace(*m_Cursor))
            ++m_Cursor;
    }
    bool AtEnd() const { return m_Cursor >= m_End || !*m_Cursor; }

    // An empty word is the end of the text; a quoted name may be empty.
    bool Store(const char* start, const char* stop, char (&out)[CRuleSet::NAME_SIZE], bool quoted = false)
    {
        size_t length = size_t(stop - start);
        if (length == 0 && !quoted)
            return false;
        // A length of 64 is already too long, because the terminating zero needs the last byte.
        if (length >= sizeof out)
        {
            LogError("CRuleSet::Read", "%s: the name \"%.20s...\" is longer than %d characters", m_FileName,
                     start, CRuleSet::NAME_SIZE - 1);
            return false;
        }
        memcpy(out, start, length);
        out[length] = 0;
        return true;
    }

    const char* m_FileName;
    const char* m_Cursor;
    const char* m_End;
};

struct NameSlot
{
    char text[CRuleSet::NAME_SIZE];
};

// With duplicate names the first one wins, so a later duplicate keeps its index but cannot be
// reached by name.
int32_t FindName(const NameSlot* names, int32_t count, const char* name)
{
    for (int32_t i = 0; i < count; ++i)
        if (EqualsNoCase(names[i].text, name))
            return i;
    return -1;
}

// Reads a count and that many names into newly made slots.
bool ReadNames(CRuleScanner& scan, const char* fileName, const char* what, int32_t limit, int32_t* count,
               TrackedArray<NameSlot>& names)
{
    int32_t n = 0;
    // Every name takes at least one character, so a count above the characters left cannot be met
    // and is refused before memory is allocated for it.
    if (!scan.Integer(&n) || n < 0 || n > limit || size_t(n) > scan.Remaining())
    {
        LogError("CRuleSet::Read", "%s: the %s count is missing or outside 0 to %d", fileName, what, limit);
        return false;
    }
    // A count of 0 still allocates one slot, so a null result means only that the allocation
    // failed.
    names = TrackedNewArray<NameSlot>("CRuleSet::Read", MEMCAT_DEFAULT, size_t(n ? n : 1));
    if (!names)
        return false;
    for (int32_t i = 0; i < n; ++i)
    {
        if (!scan.Name(names[i].text))
        {
            LogError("CRuleSet::Read", "%s: %s name %d of %d is missing", fileName, what, i + 1, n);
            return false;
        }
    }
    *count = n;
    return true;
}
} // namespace

CRuleSet::CRuleSet(const char* fileName)
{
    // The result is dropped here; a caller that needs to know whether the file was read completely
    // must call Read itself.
    Read(fileName);
}

CRuleSet::~CRuleSet()
{
    Release();
}

void CRuleSet::Release()
{
    TrackedDeleteArray("CRuleSet::~CRuleSet", m_Table);
    TrackedDeleteArray("CRuleSet::~CRuleSet", m_StateNameHashes);
    // With both counts at 0, every index fails the range checks in the lookups.
    m_RuleCount = 0;
    m_StateCount = 0;
}

int32_t CRuleSet::Read(const char* fileName)
{
    Release();
    char* text = nullptr;
    int32_t length = 0;
    if (!fileName || !loadFile(fileName, &text, &length, nullptr, MEMCAT_DEFAULT))
        return 0;
    int32_t result = Parse(fileName, text, uint32_t(length));
    // The text can go now: Parse keeps hashes and indices, no pointers into it.
    TrackedDeleteArray("CRuleSet::Read", text);
    return result;
}

int32_t CRuleSet::Parse(const char* fileName, const char* text, uint32_t length)
{
    Release();
    if (!fileName)
        fileName = "rule table";
    if (!text)
        return 0;
    CRuleScanner scan(fileName, text, text + length);
    char word[NAME_SIZE];
    int32_t version = 0;
    // VERSION must be followed by an integer, but its value does not change how the rest is read.
    if (!scan.SkipTo("VERSION") || !scan.Integer(&version) || !scan.SkipTo("STATE_NAMES"))
    {
        LogError("CRuleSet::Read", "%s: no VERSION and STATE_NAMES sections", fileName);
        return 0;
    }
    // The names live only while the file is read; the table keeps their hashes.
    TrackedArray<NameSlot> states;
    TrackedArray<NameSlot> rules;
    int32_t stateCount = 0;
    if (!ReadNames(scan, fileName, "state", MAX_STATES, &stateCount, states))
        return 0;
    // This must be the very next word, which exposes a wrong count. With "STATE_NAMES 2 Stand
    // Walking Crouch" the word read here is Crouch, and the parse fails.
    if (!scan.Word(word) || !EqualsNoCase(word, "END_STATE_NAMES"))
    {
        LogError("CRuleSet::Read", "%s: END_STATE_NAMES does not follow the state names", fileName);
        return 0;
    }
    TrackedArray<uint32_t> hashes =
        TrackedNewArray<uint32_t>("CRuleSet::Read", MEMCAT_DEFAULT, size_t(stateCount ? stateCount : 1));
    if (!hashes)
        return 0;
    for (int32_t i = 0; i < stateCount; ++i)
        hashes[i] = HashStringNoCase(states[i].text);
    // The hashes are in declaration order, so a state's index serves both this array and the
    // table's columns. They stay in the set even if a later section fails.
    m_StateNameHashes = hashes.release();
    m_StateCount = stateCount;

    if (!scan.SkipTo("RULE_NAMES"))
    {
        LogError("CRuleSet::Read", "%s: no RULE_NAMES section", fileName);
        return 0;
    }
    int32_t ruleCount = 0;
    if (!ReadNames(scan, fileName, "rule", MAX_RULES, &ruleCount, rules))
        return 0;
    size_t entries = size_t(ruleCount) * size_t(stateCount);
    TrackedArray<int32_t> table =
        TrackedNewArray<int32_t>("CRuleSet::Read", MEMCAT_DEFAULT, entries ? entries : 1);
    if (!table)
        return 0;
    // -1 marks a state the rule does not apply to; only the pairs listed in a RULE block replace
    // it.
    for (size_t i = 0; i < entries; ++i)
        table[i] = -1;
    m_Table = table.release();
    m_RuleCount = ruleCount;
    if (!scan.Word(word) || !EqualsNoCase(word, "END_RULE_NAMES"))
    {
        LogError("CRuleSet::Read", "%s: END_RULE_NAMES does not follow the rule names", fileName);
        return 0;
    }
    if (!scan.SkipTo("RULES"))
    {
        LogError("CRuleSet::Read", "%s: no RULES section", fileName);
        return 0;
    }
    int32_t blocks = 0;
    for (;;)
    {
        if (!scan.Word(word))
        {
            LogError("CRuleSet::Read", "%s: the text ends before END_RULES", fileName);
            return 0;
        }
        // The only successful way out of the parse.
        if (EqualsNoCase(word, "END_RULES"))
            return 1;
        if (blocks > ruleCount)
        {
            LogError("CRuleSet::Read", "%s: more RULE blocks than rules before END_RULES", fileName);
            return 0;
        }
        if (!EqualsNoCase(word, "RULE"))
            continue;
        char name[NAME_SIZE];
        if (!scan.Name(name))
            return 0;
        int32_t rule = FindName(rules.get(), ruleCount, name);
        if (rule < 0)
        {
            LogError("CRuleSet::Read", "%s: RULE %s is not a declared rule", fileName, name);
            return 0;
        }
        for (;;)
        {
            char from[NAME_SIZE];
            char to[NAME_SIZE];
            if (!scan.Name(from))
            {
                LogError("CRuleSet::Read", "%s: RULE %s has no END_RULE", fileName, name);
                return 0;
            }
            // Tested only where a source state is expected, so the words of a block must come in
            // pairs; END_RULE in the second place is looked up as a state name.
            if (EqualsNoCase(from, "END_RULE"))
                break;
            if (!scan.Name(to))
            {
                LogError("CRuleSet::Read", "%s: RULE %s: %s leads nowhere", fileName, name, from);
                return 0;
            }
            int32_t fromState = FindName(states.get(), stateCount, from);
            int32_t toState = FindName(states.get(), stateCount, to);
            if (fromState < 0 || toState < 0)
            {
                LogError("CRuleSet::Read", "%s: RULE %s: %s is not a declared state", fileName, name,
                         fromState < 0 ? from : to);
                return 0;
            }
            // One row per rule, one column per source state. With 3 states, rule 1 from state 2
            // lands at 1 * 3 + 2 = 5. A repeated source state overwrites the earlier target.
            m_Table[size_t(rule) * size_t(stateCount) + size_t(fromState)] = toState;
        }
        ++blocks;
    }
}

int32_t CRuleSet::GetEntry(int32_t rule, int32_t state) const
{
    if (!m_Table || rule < 0 || rule >= m_RuleCount || state < 0 || state >= m_StateCount)
        return -1;
    return m_Table[size_t(rule) * size_t(m_StateCount) + size_t(state)];
}

int32_t CRuleSet::SetEntry(int32_t rule, int32_t state, int32_t value)
{
    if (!m_Table || rule < 0 || rule >= m_RuleCount || state < 0 || state >= m_StateCount)
        return 0;
    // The value is stored unchecked, so the caller must pass a valid state index, or -1 to make
    // the rule not apply.
    m_Table[size_t(rule) * size_t(m_StateCount) + size_t(state)] = value;
    return 1;
}

uint32_t CRuleSet::GetStateNameHash(int32_t index) const
{
    if (!m_StateNameHashes || index < 0 || index >= m_StateCount)
        return 0;
    return m_StateNameHashes[index];
}
