#pragma once
// The message terminal: a ring of short-lived message lines drawn on a green
// panel; a line is hidden 2 seconds after it was written.

#include <cstdint>

class CRenderDevice;
class CGameClock;
class CTextRender;
class CScreenEffects;

// One terminal line.
class CTerminalMessage
{
public:
    enum
    {
        TEXT_UNITS = 255,
    };
    CTerminalMessage();
    ~CTerminalMessage();
    CTerminalMessage(const CTerminalMessage&) = delete;
    CTerminalMessage& operator=(const CTerminalMessage&) = delete;

    char16_t* m_pText; // TEXT_UNITS units (or twice as many bytes of 8-bit text)
    int32_t m_Shown;
    int32_t m_TimeWritten; // -1 = never written
    int32_t m_Narrow;
};

class CTerminal
{
public:
    enum
    {
        EXPIRY_MS = 2000,
    };
    CTerminal(CRenderDevice* device, CGameClock* gameClock, CGameClock* interfaceClock, CTextRender* font,
              CScreenEffects* effects, int32_t lines);
    virtual ~CTerminal();
    CTerminal(const CTerminal&) = delete;
    CTerminal& operator=(const CTerminal&) = delete;

    void SetContext(CRenderDevice* device, CGameClock* gameClock, CGameClock* interfaceClock,
                    CTextRender* font, CScreenEffects* effects);
    void Clear();
    void AddMessage(const char16_t* text);
    void AddMessageA(const char* text);
    void Update();
    void Render();

    int32_t GetLineCount() const { return m_Count; }
    const CTerminalMessage& GetLine(int32_t index) const { return m_pMessages[index]; }
    int32_t GetRingPosition() const { return m_Position; }
    int32_t GetShownCount() const { return m_ShownCount; }

    int32_t m_ShowOld;
    int32_t m_Enabled;
    int32_t m_Background;
    int32_t m_Centred;
    int32_t m_KeepColour;
    // A word a level script keeps here and reads back.
    int32_t m_ScriptValue = 0;

private:
    int32_t ScreenWidth() const;
    int32_t Now() const;
    void Store(const void* text, int32_t narrow);

    CRenderDevice* m_pDevice;
    CGameClock* m_pGameClock;
    CGameClock* m_pInterfaceClock;
    CTextRender* m_pFont;
    CScreenEffects* m_pEffects;
    CTerminalMessage* m_pMessages;
    int32_t m_Count;
    int32_t m_Position;
    int32_t m_LastWritten;
    int32_t m_PanelWidth;
    int32_t m_X, m_Y, m_Lift;
    int32_t m_ShownCount;
};

// The start-up's terminal.
extern CTerminal* g_pTerminal;
