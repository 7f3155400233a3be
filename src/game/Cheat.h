/*
 * Declares a class that takes cheat names with argument-free functions.
 */
#pragma once
// Typed cheat codes.

#include <cstdint>

class CCheat
{
public:
    using Callback = void (*)();
    CCheat();
    virtual ~CCheat();
    void AddCheat(const char* name, Callback callback);
};
