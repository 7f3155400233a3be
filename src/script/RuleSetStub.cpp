/*
 * Accepts whatever rule table it is given: the name is never read, and the answer is 1.
 */
#include "script/RuleSet.h"

CRuleSet::CRuleSet() = default;
CRuleSet::~CRuleSet() = default;

int32_t CRuleSet::Load(const char*)
{
    return 1;
}
