#include "units/InputLabels.h"

#include "Tessaro3/Core/Input.h"
#include "render/RenderDevice.h"
#include "render/text/Locale.h"

#include <cstdio>

namespace
{
constexpr int32_t LABEL_SIZE = 128;
constexpr int32_t KEY_NAME_LENGTH = 20;
constexpr uint32_t TEXT_NO_INPUT = 0x46400DEDu;
constexpr uint32_t TEXT_AXIS = 0xD3AD8A9Bu;
constexpr uint32_t TEXT_BUTTON = 0xC460C084u;
constexpr uint32_t TEXT_MOUSE_BUTTON = 0xEBB0B866u;

char16_t s_Label[LABEL_SIZE];

// The first layout's slots, as fractions of the screen from the viewport's origin.
constexpr HudPoint HUD_LAYOUT[HUD_ICON_SLOTS] = {{0.06f, 0.82f}, {0.794f, 0.83f}, {0.794f, 0.2f},
                                                 {0.794f, 0.2f}, {0.794f, 0.4f},  {0.88f, 0.18f},
                                                 {0.1f, 0.4f},   {0.95f, 0.8f},   {0.0f, 0.08f}};
constexpr HudPoint HUD_ORIGIN = {0.0f, 0.0f};

const char16_t* LocaleText(uint32_t id)
{
    const char16_t* text = g_pLocale ? g_pLocale->GetString(id) : nullptr;
    return text ? text : u"";
}

// The locale's format with its one number put in, cut to the buffer: the
// format comes from a data file, so its length is not trusted.
void FormatNumber(uint32_t formatId, int32_t number)
{
    const char16_t* format = LocaleText(formatId);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    int32_t n = 0;
    bool placed = false;
    for (const char16_t* p = format; *p && n < LABEL_SIZE - 1; ++p)
    {
        if (p[0] == u'%' && p[1] == u'%')
        {
            s_Label[n++] = u'%';
            ++p;
        }
        else if (p[0] == u'%' && !placed && (p[1] == u'd' || p[1] == u'i' || p[1] == u'u'))
        {
            for (const char* d = digits; *d && n < LABEL_SIZE - 1; ++d)
                s_Label[n++] = char16_t(*d);
            placed = true;
            ++p;
        }
        else
            s_Label[n++] = *p;
    }
    s_Label[n] = 0;
}
} // namespace

const char16_t* GetLocalisedLabel(int32_t code)
{
    if (code == -1)
        return LocaleText(TEXT_NO_INPUT);
    const int32_t number = code & 0xFFFF;
    switch (uint32_t(code) >> 16)
    {
    case 0:
        GetKeyDisplayName(number, s_Label, KEY_NAME_LENGTH + 1);
        break;
    case 1:
        FormatNumber(TEXT_AXIS, number / 3 + 1);
        break;
    case 2:
        FormatNumber(TEXT_BUTTON, number + 1);
        break;
    case 4:
        FormatNumber(TEXT_MOUSE_BUTTON, number + 1);
        break;
    default:
        // Hat directions and unknown kinds leave the last label as it was.
        break;
    }
    return s_Label;
}

HudPoint* GetIconTexCoords(HudPoint* out, int32_t viewport, int32_t slot)
{
    CRenderDevice* device = g_pRenderDevice;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, screenW = 0.0f, screenH = 0.0f;
    if (device)
    {
        if (const D3DVIEWPORT9* rect = device->GetViewportRecord(viewport))
        {
            x = float(rect->X);
            y = float(rect->Y);
            width = float(rect->Width);
            height = float(rect->Height);
        }
        screenW = float(device->GetWidth());
        screenH = float(device->GetHeight());
    }
    const HudPoint position = slot >= 0 && slot < HUD_ICON_SLOTS ? HUD_LAYOUT[slot] : HudPoint{0.0f, 0.0f};
    // The slots are fractions of the viewport: a view of a split screen keeps
    // its player's icons inside it (a whole-screen view is the screen).
    const float spanW = width > 0.0f ? width : screenW;
    const float spanH = height > 0.0f ? height : screenH;
    out->x = x + width * HUD_ORIGIN.x + spanW * position.x;
    out->y = y + height * HUD_ORIGIN.y + spanH * position.y;
    return out;
}
