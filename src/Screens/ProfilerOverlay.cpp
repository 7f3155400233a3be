/*
 * Walks the engine profiler's tree through a CProfHop and sends one row of texts per section to a
 * sink, followed by the frame rate. drawProfilerOverlay first copies the root's figures into
 * file-level statics, because EntryLine works out its percentages against them; ShowPGProf then
 * recurses through siblings and children, sharing one y that moves down the screen. The hop is
 * borrowed from CProfManager for one drawing and given back at the end. A separate on/off flag
 * decides whether the level drawing shows the overlay.
 */
#include "Screens/ProfilerOverlay.h"

#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/Profile.h"
#include "render/text/TextRender.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t LEFT_X = 140;
constexpr int32_t FIRST_Y = 20;
constexpr int32_t LINE_HEIGHT = 12;
constexpr int32_t INDENT = 10;
constexpr uint32_t MIN_FRAMES = 20;
constexpr uint32_t BLINK_MS = 3000;

// The root's figures as the reference of the shares, and the overlay's own time.
float s_RootTime = 0.0f, s_RootSecond = 0.0f, s_RootThird = 0.0f;
// Kept from one drawing to the next, so rows sent before the ShowPGProf section is met use the
// last value found.
float s_OwnTime = 0.0f;

float TimeMs(const CProfEntry* entry)
{
    return float(entry->m_Counters[PROFILE_TIME_US]) / 1000.0f;
}

// A share in per cent, at most 100; 0 against a reference of 0.
float Share(float value, float reference)
{
    return reference != 0.0f ? std::min(value / reference * 100.0f, 100.0f) : 0.0f;
}

void Text(ProfilerTextSink sink, float x, float y, const char* format, double value)
{
    char text[48];
    std::snprintf(text, sizeof(text), format, value);
    sink(text, x, y);
}

// Sections counted in fewer than 20 frames return before y moves, so they take up no row. A
// section in the hidden half of its blink still moves y, which keeps the rows below from jumping.
void EntryLine(CProfEntry* entry, int32_t x, int32_t* y, int32_t depth, ProfilerTextSink sink)
{
    if (entry->m_Counters[PROFILE_FRAMES] < MIN_FRAMES)
        return;
    const uint32_t now = RealTimeNow();
    // 0 marks a section not shown yet, so a clock reading of 0 is stored as 1.
    if (entry->m_Extra == 0)
        entry->m_Extra = now ? now : 1u;
    // New sections show in the second half of each 500 ms: at now = 1300 the remainder is 300 and
    // the row is drawn, at 1100 it is 100 and the row is left out.
    const bool steady = now - entry->m_Extra >= BLINK_MS || now % 500u >= 250u;
    if (steady)
    {
        const float fx = float(x), fy = float(*y);
        const uint32_t calls = entry->m_Counters[PROFILE_CALLS];
        const float time = TimeMs(entry);
        const float total = time * float(calls);
        const float second = float(entry->m_Counters[PROFILE_SECOND]);
        const float third = float(entry->m_Counters[PROFILE_THIRD]);
        sink(entry->m_Name ? entry->m_Name : "", fx + float(depth * INDENT), fy);
        Text(sink, fx + 200, fy, "%.1f", total);
        Text(sink, fx + 240, fy, "(%.1f)", Share(total, s_RootTime));
        Text(sink, fx + 280, fy, "(%.1f)", Share(total, s_RootTime - s_OwnTime));
        Text(sink, fx + 340, fy, "%.1f", second);
        Text(sink, fx + 380, fy, "(%.1f)", Share(second, s_RootSecond));
        Text(sink, fx + 430, fy, "%.1f", third);
        Text(sink, fx + 470, fy, "(%.1f)", Share(third, s_RootThird));
        char count[16];
        std::snprintf(count, sizeof(count), "%u", calls);
        sink(count, fx + 520, fy);
        if (calls == 1 && second != 0.0f)
            Text(sink, fx + 550, fy, "%.1f", third / second);
    }
    *y += LINE_HEIGHT;
}

void DrawWithSmallFont(const char* text, float x, float y)
{
    if (CTextRender* font = g_MenuContext.smallFont)
        font->DrawStringA(text, x, y);
}
} // namespace

void ShowPGProf(CProfHop* hop, int32_t x, int32_t* y, int32_t depth, ProfilerTextSink sink)
{
    if (hop->m_Current && hop->m_Current->m_Name && std::strcmp(hop->m_Current->m_Name, "ShowPGProf") == 0)
        s_OwnTime = TimeMs(hop->m_Current);
    while (!hop->IsDone())
    {
        CProfEntry* entry = hop->m_Current;
        EntryLine(entry, x, y, depth, sink);
        if (entry->m_FirstChild)
        {
            // Enter moves the hop to the children; the recursive call leaves it back on this
            // entry, which Next below relies on to reach the sibling.
            hop->Enter();
            ShowPGProf(hop, x, y, depth + 1, sink);
        }
        hop->Next();
    }
    // Back to the parent, whose siblings the caller walks on.
    hop->m_Current = hop->m_Parent;
    hop->m_Parent = hop->m_Parent ? hop->m_Parent->m_Parent : nullptr;
}

void drawProfilerOverlay(ProfilerTextSink sink)
{
    CProfHop* hop = CProfManager::GetHop();
    if (!hop)
        return;
    int32_t y = FIRST_Y;
    if (!hop->IsDone())
    {
        s_RootTime = TimeMs(&g_ProfileRoot);
        s_RootSecond = float(g_ProfileRoot.m_Counters[PROFILE_SECOND]);
        s_RootThird = float(g_ProfileRoot.m_Counters[PROFILE_THIRD]);
        ShowPGProf(hop, LEFT_X, &y, 0, sink);
    }
    // A root that has not been timed gives no rate rather than a division by zero.
    const float rootTime = TimeMs(&g_ProfileRoot);
    // The rate is cut to a whole number, so a root time of 16 ms reads 62 (1000 / 16 = 62.5).
    char text[48];
    std::snprintf(text, sizeof(text), "Frames Per Second - %d",
                  rootTime > 0.0f ? int32_t(1000.0f / rootTime) : 0);
    sink(text, float(LEFT_X), float(y));
    CProfManager::ReleaseHop(hop);
}

void drawFrameRate()
{
    if (CTextRender* font = g_MenuContext.smallFont)
        font->SetColour(0xFFFFFFFFu);
    drawProfilerOverlay(DrawWithSmallFont);
}

namespace
{
int32_t s_FrameRateDisplay = 0;
} // namespace

void setFrameRateDisplay(int32_t on)
{
    s_FrameRateDisplay = on ? 1 : 0;
    if (!on)
        ProfileReset();
}

int32_t isFrameRateDisplayOn()
{
    return s_FrameRateDisplay;
}

void drawFrameRateWhenOn()
{
    if (s_FrameRateDisplay)
        drawFrameRate();
}
