#pragma once
// The full-screen movie player: an abstract player with the operations every
// player offers, in their fixed order. One player is made at start-up (none
// with option h) and reached through g_pVideo.

#include <cstdint>

enum VideoState : int32_t
{
    VIDEO_STOPPED = 0,
    VIDEO_PAUSED = 1,
    VIDEO_FINISHED = 2,
    VIDEO_PLAYING = 3,
};

class CVideo
{
public:
    // The player the start-up keeps in g_pVideo (null when it cannot be made).
    static CVideo* Create();
    virtual ~CVideo() = default;
    virtual int32_t Open(const char* fileName) = 0;
    virtual void Close() = 0;
    // Decodes and presents the next frame when due; 1 when a frame was shown.
    virtual int32_t Frame() = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    // The operation after Pause, which the screen fade runs too.
    virtual void AfterPause() = 0;
    virtual void SetRect(float x, float y, float width, float height)
    {
        m_RectX = x;
        m_RectY = y;
        m_RectWidth = width;
        m_RectHeight = height;
        m_RectSet = 1;
    }
    virtual void ResetState() { m_State = VIDEO_STOPPED; }
    virtual void ApplyVolume() = 0;

    int32_t m_State = VIDEO_PAUSED;
    int32_t m_Loop = 0;
    void (*m_Callback)(void* user, int32_t phase) = nullptr;
    void* m_CallbackUser = nullptr;
    float m_RectX = 0.0f, m_RectY = 0.0f, m_RectWidth = 1.0f, m_RectHeight = 1.0f;
    int32_t m_RectSet = 0;
    uint32_t m_ClearColour = 0;
    int32_t m_Mode = 3;
    int32_t m_Spare = 0;
};

extern CVideo* g_pVideo;
