#pragma once
// A state rule table read at start-up.

#include <cstdint>

class CRuleSet
{
public:
    CRuleSet();
    virtual ~CRuleSet();
    // 1 when the table was read; 0 after reporting the failure.
    int32_t Load(const char* fileName);
};
