#pragma once
// A ticker that types lines character by character into a screen text block,
// with a blinking cursor; a finished line stays for its lifetime.

#include <cstdint>

class CScreenText;
class CGameClock;

class CTextTicker
{
public:
    enum
    {
        LINES = 4,
        LINE_UNITS = 70,
    };
    CTextTicker(CScreenText* screenText, int32_t centreLayout);
    virtual ~CTextTicker();

    void SetClock(CGameClock* clock) { m_pClock = clock; }
    void SetDefaults(int32_t centreLayout);
    void SetColour(float red, float green, float blue);
    void SetDelay(float seconds) { m_LineLifetime = seconds; }
    void Clear();
    void AddText(const char16_t* text);
    void AddLine(const char16_t* text, int32_t length);
    void NewLine();
    int32_t IsShowing() const { return m_Queued > 0 && m_Pending != 0; }
    void Update();

    int32_t GetQueued() const { return m_Queued; }
    int32_t GetShown() const { return m_Shown; }
    int32_t GetCurrent() const { return m_Current; }
    const char16_t* GetLine(int32_t index) const { return m_Lines[index]; }

    uint32_t m_Colour;
    uint32_t m_Background;
    float m_X, m_Y;
    float m_Scale;
    float m_CharInterval;
    float m_LineLifetime;
    float m_BlinkInterval;
    int32_t m_BlinkEnabled;
    int32_t m_BackgroundEnabled;

private:
    float FrameDelta() const;

    int32_t m_Current;
    int32_t m_TypePos;
    int32_t m_Queued;
    int32_t m_Shown;
    int32_t m_CursorVisible;
    float m_BlinkTimer;
    float m_CharTimer;
    float m_LineTimers[LINES];
    char16_t m_Pending;
    char16_t m_Next;
    char16_t m_Lines[LINES][LINE_UNITS];
    CScreenText* m_pScreenText;
    CGameClock* m_pClock;
    // The rest of the line being typed: the characters after the pending one.
    char16_t m_Rest[LINE_UNITS];
    int32_t m_RestPos;
};

// The two text tickers of the game: the movie text lines 0 and 1.
extern CTextTicker* g_pTextTicker[2];
