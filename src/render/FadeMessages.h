#pragma once
// Messages that fade out.

#include <cstdint>

class CFadeMessages
{
public:
    explicit CFadeMessages(int32_t lines);
    virtual ~CFadeMessages();
};
