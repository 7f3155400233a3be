#pragma once
// Full-screen and per-view overlays, fades and tints.

#include <cstdint>

class CScreenEffects
{
public:
    // View id -1 covers the whole screen, 0..3 one viewport.
    explicit CScreenEffects(int32_t viewId);
    virtual ~CScreenEffects();
    static void ResetAll();
};
