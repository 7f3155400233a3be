#pragma once
// A frame drawn the same way frame after frame but for a few moving parts
// (the front end's menus over the turning globe, the pulsing highlight).
// When the caller's key says nothing else changed since the last frame, and
// nothing else has drawn on the back buffer since, the frame is drawn only
// inside the boxes of the moving parts (last frame's, a little grown) and the
// box of what was drawn over the last frame (the pointer): every clear and
// draw keeps to those boxes, and the rest of the back buffer keeps the last
// frame's pixels, which are the same.
//
// Begin, the frame's clear and drawing, each moving part between BeginMoving
// and EndMoving (a CMovingDraw), BeginOverlay, what is drawn over the frame
// (not kept), EndOverlay, the present, End.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

class CRetainedFrame
{
public:
    // How far a moving part's box is grown for the next frame, in pixels.
    static constexpr int32_t MOVING_MARGIN = 4;
    // Moving parts kept apart; more share one box.
    static constexpr int32_t MAX_MOVING = 3;

    struct Counters
    {
        uint32_t wholeFrames;
        uint32_t partFrames;
        // Part-drawn frames with a moving part outside the boxes drawn (the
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
    void AddMoving(const D3DRECT& box);

    IDirect3DDevice9* m_pDevice = nullptr;
    uint64_t m_Key = 0;
    uint32_t m_Width = 0, m_Height = 0;
    uint32_t m_Serial = 0;
    uint32_t m_Presents = 0;
    bool m_Valid = false;
    bool m_Part = false;
    bool m_InMoving = false;
    // Last frame's moving parts, and this frame's.
    D3DRECT m_Moving[MAX_MOVING] = {};
    int32_t m_MovingCount = 0;
    D3DRECT m_NewMoving[MAX_MOVING] = {};
    int32_t m_NewMovingCount = 0;
    // The boxes a part-drawn frame draws in.
    D3DRECT m_Clip[MAX_MOVING + 1] = {};
    int32_t m_ClipCount = 0;
    D3DRECT m_Overlay = {};
    Counters m_Counters = {};
};

// The frame being kept while its own layer is drawn, else null.
extern CRetainedFrame* g_pRetainedFrame;

// Marks the drawing of its lifetime as a moving part of the kept frame (a
// part that changes by itself from frame to frame); nothing without one.
class CMovingDraw
{
public:
    CMovingDraw() : m_pFrame(g_pRetainedFrame)
    {
        if (m_pFrame)
            m_pFrame->BeginMoving();
    }
    ~CMovingDraw()
    {
        if (m_pFrame)
            m_pFrame->EndMoving();
    }
    CMovingDraw(const CMovingDraw&) = delete;
    CMovingDraw& operator=(const CMovingDraw&) = delete;

private:
    CRetainedFrame* m_pFrame;
};
