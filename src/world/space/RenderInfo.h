#pragma once
// The render block of a placed instance as the environment file gives it:
// texture swaps for the object's static meshes and an optional render-effect
// value.

#include <cstdint>

constexpr int32_t RENDERINFO_MAX_SWAPS = 32;
constexpr int32_t RENDERINFO_NAME_SIZE = 64;

enum : uint32_t
{
    RENDERINFO_SWAPS = 0x1,
    RENDERINFO_EFFECT = 0x2,
};

struct EnvRenderInfo
{
    struct Swap
    {
        char texture[RENDERINFO_NAME_SIZE];
        float value;
        char replacement[RENDERINFO_NAME_SIZE];
    };
    uint32_t flags = 0;
    // At most RENDERINFO_MAX_SWAPS; a larger count is cut there.
    int32_t count = 0;
    Swap swaps[RENDERINFO_MAX_SWAPS];
    // -1 without RENDERINFO_EFFECT.
    int32_t effectValue = -1;
};
