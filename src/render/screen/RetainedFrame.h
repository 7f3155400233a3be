#pragma once
// A frame drawn the same way frame after frame but for a few moving parts
// (the front end's menus over the turning globe). When the caller's key says
// nothing else changed since the last frame, and nothing else has drawn on
// the back buffer since, the frame is drawn only inside the box of the
// moving parts (last frame's, a little grown) and the box of what was drawn
// over the last frame (the pointer): every clear and draw keeps to those
// boxes, and the rest of the back buffer keeps the last frame's pixels, which
// are the same.
//
// Begin, the frame's clear and drawing with the moving parts between
// BeginMoving and EndMoving, BeginOverlay, what is drawn over the frame (not
// kept), EndOverlay, the present, End.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

class CRetainedFrame
{
public:
    // How far the moving parts' box is grown for the next frame, in pixels.
    static constexpr int32_t MOVING_MARGIN = 4;

    struct Counters
    {
        uint32_t wholeFrames;
        uint32_t partFrames;
        // Part-drawn frames whose moving parts reached past their box (the
        // next frame is drawn whole).
        uint32_t missedFrames;
    };

    // key: 0 when the frame may differ from the last one anywhere; else equal
    // for two frames only when they draw the same but for the moving parts.
    // Answers whether the frame is drawn in part.
    bool Begin(uint64_t key);
    void BeginMoving();
    void EndMoving();
    void BeginOverlay();
    void EndOverlay();
    void End();
    // The next frame is drawn whole.
    void Forget() { m_Valid = false; }

    const Counters& GetCounters() const { return m_Counters; }
    bool IsPart() const { return m_Part; }

private:
    IDirect3DDevice9* m_pDevice = nullptr;
    uint64_t m_Key = 0;
    uint32_t m_Width = 0, m_Height = 0;
    uint32_t m_Serial = 0;
    uint32_t m_Presents = 0;
    bool m_Valid = false;
    bool m_Part = false;
    D3DRECT m_Moving = {};
    D3DRECT m_Clip = {}; // the grown moving box of a part-drawn frame
    D3DRECT m_Overlay = {};
    Counters m_Counters = {};
};
