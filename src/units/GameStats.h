#pragma once
// The game's running statistics.

#include <cstdint>

class CGameStats
{
public:
    CGameStats();
    virtual ~CGameStats();
};
