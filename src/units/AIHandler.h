#pragma once
// The level's AI handler: the units' shared senses and decisions.

#include <cstdint>

class CAIHandler
{
public:
    CAIHandler();
    virtual ~CAIHandler();
    CAIHandler(const CAIHandler&) = delete;
    CAIHandler& operator=(const CAIHandler&) = delete;

    void ResetFlockCursor();
    void Update();
};
