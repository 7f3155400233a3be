#pragma once
// A ring of ten messages that fade in, rise as newer ones arrive and fade
// out, drawn as lines of their own screen text block.

#include "render/text/ScreenText.h"

#include <cstdint>

class CGameClock;

class CFadeMessages : public CScreenText
{
public:
    enum
    {
        SLOTS = 10,
        FADE_MS = 1500,
        SHOWN_MS = 1500,
    };
    enum : int32_t
    {
        STATE_NEW = 0,
        STATE_SHOWN = 1,
        STATE_FADING_IN = 2,
        STATE_FADING_OUT = 3,
    };
    struct Slot
    {
        int32_t state;
        uint32_t stateTime;
        uint32_t shownSince;
        char16_t text[LINE_UNITS];
        uint32_t colour;
        uint32_t displayed;
    };

    explicit CFadeMessages(int32_t lines);
    ~CFadeMessages() override;

    // The game clock the fades run on (the engine's unless set).
    void SetClock(CGameClock* clock) { m_pClock = clock; }
    // Fills the tail slot (state new) and counts it; the oldest is dropped when all ten are in use.
    void AddMessage(const char16_t* text, uint32_t colour);
    void RemoveAll();
    void Advance();
    void UpdateFades();
    void Draw();

    int32_t GetMessageCount() const { return m_MessageCount; }
    const Slot& GetSlot(int32_t index) const { return m_Slots[index]; }
    int32_t GetHead() const { return m_Head; }
    float GetBaseY() const { return m_BaseY; }

private:
    uint32_t Now() const;

    Slot m_Slots[SLOTS];
    int32_t m_MessageCount;
    float m_BaseY;
    int32_t m_Head;
    int32_t m_Tail;
    CGameClock* m_pClock;
};

// The level's fading message lines (the start-up makes them).
extern CFadeMessages* g_pFadeMessages;
