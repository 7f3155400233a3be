#pragma once
// A float's bit pattern, for checks that a float was read or written to the
// last bit (a comparison of floats would let a rounding slip by).

#include <bit>
#include <cstdint>

inline uint32_t FloatBits(float v)
{
    return std::bit_cast<uint32_t>(v);
}
