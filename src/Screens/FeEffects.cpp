#include "Screens/FeEffects.h"

#include "Screens/FrontEnd.h"
#include "Screens/Menus.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/OrvaneMenu.h"
#include "world/ValueAnimator.h"

#include <initializer_list>

namespace
{
CFrontEndEffects s_Effects;

void startWidgetAnimation(float* value, float target, float delay, float duration)
{
    g_ValueAnimator.Start(value, target, delay, duration, 0);
}

void clearAnimations()
{
    g_ValueAnimator.Clear();
}

// The drawing colour of a growing frame and the colour of a drawn one.
constexpr int32_t DRAW_GREY = 224;
constexpr int32_t FRAME_RED = 106, FRAME_GREEN = 128, FRAME_BLUE = 48, FRAME_ALPHA = 160;

// An edge from (x, y) along a direction for a share of its length, with a
// white tip at its growing end while it grows.
void DrawEdge(CScreenEffects* effects, float x, float y, float dx, float dy, float share, bool tip)
{
    const float endX = x + dx * share, endY = y + dy * share;
    effects->DrawLine(x, y, endX, endY, DRAW_GREY, DRAW_GREY, DRAW_GREY, 255);
    if (tip)
        effects->DrawRect(endX, endY, dx != 0.0f ? 2.0f : 1.0f, dx != 0.0f ? 1.0f : 2.0f, 255, 255, 255, 255,
                          1, 0);
}

void DrawOutline(CScreenEffects* effects, float left, float top, float right, float bottom, int32_t red,
                 int32_t green, int32_t blue, int32_t alpha)
{
    if (right == left || bottom == top)
        effects->DrawLine(left, top, right, bottom, red, green, blue, alpha);
    else
        effects->DrawRect(left, top, right - left, bottom - top, red, green, blue, alpha, 0, 0);
}
} // namespace

void CFrontEndEffects::Update()
{
    g_ValueAnimator.Update();
}

void CFrontEndEffects::ClearFrames()
{
    for (PanelFrame& frame : m_Frames)
        frame = PanelFrame{};
    m_FrameCount = 0;
    m_pDescriptionFrame = nullptr;
}

float* CFrontEndEffects::AddFrame(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t description)
{
    for (PanelFrame& frame : m_Frames)
    {
        if (frame.used)
            continue;
        frame = PanelFrame{left, top, right, bottom, 0, 0.0f, true};
        ++m_FrameCount;
        if (description)
            m_pDescriptionFrame = &frame;
        return &frame.grow;
    }
    return nullptr;
}

void CFrontEndEffects::DrawFrames()
{
    CScreenEffects* effects = g_pScreenEffects;
    for (PanelFrame& frame : m_Frames)
    {
        if (!frame.used)
            continue;
        if (frame.state == 0 && frame.grow != 0.0f)
            frame.state = 1;
        const float left = float(frame.left), top = float(frame.top), right = float(frame.right),
                    bottom = float(frame.bottom);
        const float width = right - left, height = bottom - top;
        if (frame.state == 1)
        {
            const float g = frame.grow;
            const float h = g < 0.5f ? 2.0f * g : 1.0f;
            const float v = g < 0.5f ? 0.0f : 2.0f * (g - 0.5f);
            if (effects)
            {
                const bool growing = h > 0.0f && h < 1.0f;
                DrawEdge(effects, left, top, width, 0.0f, h, growing);
                DrawEdge(effects, left, top, 0.0f, height, h, growing);
                DrawEdge(effects, right, top, 0.0f, height, v, v != 0.0f);
                DrawEdge(effects, left, bottom, width, 0.0f, v, v != 0.0f);
            }
            if (g == 1.0f)
                frame.state = 2;
        }
        else if (frame.state == 2)
        {
            if (effects)
                for (float d : {0.0f, 1.0f, -1.0f})
                    DrawOutline(effects, left + d, top + d, right - d, bottom - d, 255, 255, 255, 255);
            frame.state = 3;
        }
        else if (frame.state == 3 && effects)
            DrawOutline(effects, left, top, right, bottom, FRAME_RED, FRAME_GREEN, FRAME_BLUE, FRAME_ALPHA);
    }
}

CFeEffects* g_pFeEffects = &s_Effects;

void InitScreenOverlayEffects()
{
    g_ValueAnimator.Clear();
    COrvaneMenu::SetValueAnimator(startWidgetAnimation, clearAnimations);
}
