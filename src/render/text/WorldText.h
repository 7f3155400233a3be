#pragma once
// Texts floating at points in the world for a while, rising (and growing)
// and fading from yellow to black.

#include <cstdint>

class CTextRender;
class CGameClock;
class CRenderDevice;

class CWorldText
{
public:
    enum
    {
        TEXT_UNITS = 64,
    };
    enum : uint8_t
    {
        FLAG_ACTIVE = 0x01,
        MOTION_RISE = 1,
        MOTION_RISE_AND_GROW = 2,
    };
    struct Record
    {
        char16_t text[TEXT_UNITS];
        uint32_t start;
        uint32_t duration;
        float x, y, z;
        float scale;   // percent
        uint8_t flags; // bit 0 active, bits 1-7 the motion
    };

    explicit CWorldText(int32_t texts);
    virtual ~CWorldText();
    CWorldText(const CWorldText&) = delete;
    CWorldText& operator=(const CWorldText&) = delete;

    void SetFont(CTextRender* font) { m_pFont = font; }
    void SetClock(CGameClock* clock) { m_pClock = clock; }
    // Fills a free record; 0 when all are in use or the text is null.
    int32_t Add(const char16_t* text, float x, float y, float z, uint32_t duration, float scale,
                int32_t motion);
    void Clear();
    void Update();
    void Render();

    int32_t GetCount() const { return m_Count; }
    const Record& GetRecord(int32_t index) const { return m_pRecords[index]; }
    int32_t IsAnyActive() const { return m_AnyActive; }

private:
    CGameClock* Clock() const;

    CTextRender* m_pFont;
    Record* m_pRecords;
    int32_t m_Count;
    int32_t m_AnyActive;
    CGameClock* m_pClock;
};
