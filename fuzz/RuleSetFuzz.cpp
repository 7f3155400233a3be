// State rule tables: the input is the rule table's text. It is parsed, then
// every entry and state name hash of what was read is asked for.

#include "Tessaro3/Base/Log.h"
#include "rules/RuleSet.h"

#include <cstddef>
#include <cstdint>

namespace
{
void Silent(LogSeverity, const char*, const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogSetSink(Silent, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CRuleSet rules(nullptr);
    rules.Parse("Fuzz.txt", reinterpret_cast<const char*>(data), uint32_t(size));
    int64_t sum = 0;
    for (int32_t rule = -1; rule <= rules.GetRuleCount(); ++rule)
        for (int32_t state = -1; state <= rules.GetStateCount(); ++state)
            sum += rules.GetEntry(rule, state);
    for (int32_t state = 0; state < rules.GetStateCount(); ++state)
        sum += rules.GetStateNameHash(state);
    return sum == 42 ? 0 : 0;
}
