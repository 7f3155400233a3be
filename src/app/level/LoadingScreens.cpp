/*
 * Draws what the player sees while a level loads: a background image with title, mission texts or
 * a section page, and a progress bar. Loaders report steps to LoadingProgress, which counts them,
 * shows the background on the first one and afterwards redraws only the bar, at limited intervals.
 * The count, the total and the section flag are shared file state, so ClearLoadingProgress has to
 * run before a new load for its background to appear. A section page drawn beforehand sets the
 * flag that keeps the background from covering it.
 */
#include "app/level/LoadingScreens.h"

#include "Screens/MenuHelpers.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/GameSystem.h"
#include "engine/EngineRoot.h"
#include "game/mission/Mission.h"
#include "platform/time/PlatformTime.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/FullScreenImage.h"
#include "render/text/Locale.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "render/textures/TextureManager.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace
{
constexpr uint32_t TITLE_COLOUR = 0xFFE5E5E5u;
constexpr uint32_t PRESS_A_KEY_TEXT = 0x2A5CC3A8u;
constexpr uint32_t PROGRESS_INTERVAL_MS = 50;
// Box flags of the text boxes: centred across (20), centred in the bar's box (9).
constexpr uint32_t BOX_CENTRED_TOP = 20;
constexpr uint32_t BOX_BAR_TEXT = 9;
constexpr uint32_t BOX_PARAGRAPH = 19;
constexpr uint32_t BOX_PRESS_A_KEY = 12;

int32_t s_SectionShown = 0;
int32_t s_Count = 0;
int32_t s_Total = 0;
// Stays 0 until the first progress report, so that report passes the time limit whatever the clock
// reads.
int32_t s_Timed = 0;
uint32_t s_LastDrawn = 0;

// Falls back to 800 by 600 without a device, which keeps the layout sums usable.
int32_t ScreenWidth()
{
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 800;
}

int32_t ScreenHeight()
{
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetHeight()) : 600;
}

int32_t IsReplaying()
{
    return g_pMission ? g_pMission->m_Replay : 0;
}

// The loop ends at the first difference or at the end of a, so the last comparison is true only
// when both texts end together: "ab" against "abc" compares the terminator with 'c' and gives 0.
int32_t SameText(const char16_t* a, const char16_t* b)
{
    while (*a && *a == *b)
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

// A localised text by key, or null when the strings have none.
const char16_t* FindText(const char* key)
{
    if (!g_pLocale)
        return nullptr;
    const char16_t* text = g_pLocale->GetString(CLocale::GetTextId(key));
    const char16_t* missing = CLocale::GetMissingString();
    // The locale answers an unknown key with a placeholder text, so the result is compared with
    // that placeholder by content and turned into null. Callers can then leave the text out.
    if (!text || (missing && SameText(text, missing)))
        return nullptr;
    return text;
}

// Returns the lower edge of the drawn text so that a caller can place the next one beneath it.
// With no font or no text it draws nothing and returns top.
float DrawText(CTextRender* font, const char16_t* text, int32_t left, int32_t top, int32_t right,
               int32_t bottom, uint32_t flags, uint32_t colour)
{
    if (!font || !text)
        return float(top);
    font->SetColour(colour);
    const TextBox box = {left, top, right, bottom};
    return font->DrawTextBox(text, &box, flags, 0, 1, nullptr, 0, nullptr, -1);
}

// "Loading ..." in the locale's language, left of the bar; the bar starts at
// its right end.
int32_t DrawLoadingText(int32_t width, int32_t height)
{
    static const char* const TEXTS[] = {"Loading ...", "Chargement en cours ...", "Laden ...", "Cargando ...",
                                        "Caricamento in corso ..."};
    const int32_t language = g_pLocale ? g_pLocale->m_CurrentLanguage : 0;
    // Languages 1 to 4 pick their own entry; 0 and anything outside the table use the English one.
    const char* text = language >= 1 && language <= 4 ? TEXTS[language] : TEXTS[0];
    const int32_t left = int32_t(0.1f * float(width));
    if (!g_pMediumFont)
        return left;
    g_pMediumFont->SetColour(0xFFFFFFFFu);
    const TextBox box = {left, int32_t(0.86f * float(height)), int32_t(0.9f * float(width)),
                         int32_t(0.91f * float(height))};
    g_pMediumFont->DrawTextBoxA(text, &box, BOX_BAR_TEXT, 0, 1, nullptr, 0);
    // The bar begins where the text ends, so a longer translation makes the bar shorter.
    return left + g_pMediumFont->GetStringWidthA(text);
}

void BeginFrame()
{
    g_pRenderDevice->SetFogEnable(0);
    g_pRenderDevice->BeginScene();
}

void EndFrame()
{
    g_pRenderDevice->EndScene();
    g_pRenderDevice->Present();
}
} // namespace

// Rows are laid out for a width of 800 and grow with wider screens; narrower ones use the 800
// values. At scale 1 a width of 800 puts the rows at 40, 80 and 100, and 1600 puts them at 80, 160
// and 200. Text ids 0 and 0xFFFFFFFF mean an empty row.
void DrawLoadingTexts(int32_t width)
{
    if (!g_pMission)
        return;
    const int32_t wide = width > 800 ? width : 800;
    const float scale = g_pInterfaceSheet ? g_pInterfaceSheet->GetScaleX() : 1.0f;
    const float step = float(wide * 40 / 800) * scale;
    const float rows[3] = {step, 2.0f * step, 2.0f * step + float(wide * 20 / 800)};
    for (int32_t n = 0; n < 3; ++n)
    {
        const uint32_t text = g_pMission->m_TextIds[n];
        if (text != 0 && text != 0xFFFFFFFFu)
            drawMenuText(int32_t(text), 0.0f, rows[n], float(width), n == 0 ? 1 : 0);
    }
}

void ClearLoadingProgress()
{
    // A count of 0 also makes the next LoadingProgress call count as the first. The total is kept
    // until a report brings a new one.
    s_Count = 0;
}

int32_t GetLoadingProgressCount()
{
    return s_Count;
}

int32_t IsLoadingSectionShown()
{
    return s_SectionShown;
}

void SetLoadingSectionShown(int32_t shown)
{
    s_SectionShown = shown;
}

// With a known total the bar is one step ahead: count 4 of 10 gives 0.5, and 9 of 10 is already
// full. With no total it swings up and down every 300 steps: 75 gives 0.5, 150 gives 1, and 225
// gives 1.5, which folds back to 0.5.
float LoadingFraction(int32_t count, int32_t total)
{
    if (total > 0)
        return count < total ? float(count + 1) / float(total) : 1.0f;
    const float value = float(count % 300) / 150.0f;
    return value > 1.0f ? 2.0f - value : value;
}

void DrawLoadingBar(int32_t width, int32_t height, float fraction)
{
    const int32_t x0 = DrawLoadingText(width, height);
    if (!g_pScreenEffects)
        return;
    const int32_t end = int32_t(0.9f * float(width));
    const int32_t top = int32_t(0.88f * float(height));
    const int32_t barHeight = int32_t(0.02f * float(height));
    // Filled and unfilled parts share the edge at x0 + filled, so together they span the bar. From
    // 220 to 720, a fraction of 0.5 gives 250 pixels to each.
    const int32_t filled = int32_t(fraction * float(end - x0));
    constexpr uint32_t OUTLINE = 0xFF808080u;
    g_pScreenEffects->DrawRectTwoTone(float(x0), float(top), float(filled), float(barHeight), 0xFF777E52u,
                                      OUTLINE, 0);
    g_pScreenEffects->DrawRectTwoTone(float(x0 + filled), float(top), float(end - x0 - filled),
                                      float(barHeight), 0xFF46491Au, OUTLINE, 0);
}

void ShowLoadingScreen(const char* imageName, int32_t, int32_t fadeIn, int32_t progress, float fraction,
                       int32_t, int32_t)
{
    if (!g_pRenderDevice)
        return;
    // Marks the heap before the image is loaded into it, so the picture's memory can be handed
    // back at the end in one step.
    const int32_t position = g_pGlobalHeap ? g_pGlobalHeap->PushPosition() : -1;
    TrackedPtr<CFullScreenImage> image =
        TrackedNew<CFullScreenImage>("ShowLoadingScreen", 38, CSpriteRender::GetDevice());
    if (!image)
        return;
    char name[260];
    const int32_t useDefault = !imageName || !*imageName;
    std::snprintf(name, sizeof name, "%s", useDefault ? "DefLoad.bmp" : imageName);
    // Whatever extension the name has is replaced: "Town.tga" becomes "Town.bmp". The append is
    // bounded by the room left in the buffer.
    if (char* dot = std::strrchr(name, '.'))
        *dot = 0;
    std::strncat(name, ".bmp", sizeof name - std::strlen(name) - 1);
    // The default image is read through catalog 0, so an open catalog is closed for the load and
    // its id kept for reopening. An image named by the caller is read with the current catalog; -1
    // means there is nothing to restore.
    const int32_t catalog = useDefault && IsCatalogOpen() ? CloseCatalog() : -1;
    if (catalog >= 0)
    {
        OpenCatalog(0, nullptr, 1, 1);
        // Both images enter the catalog being built.
        if (IsOptionSet('c'))
            for (const char* file : {"DefLoad.bmp", "DefLoad_US.bmp"})
                if (CFileCache2* opened = FileOpen(file, 0))
                    FileClose(opened);
    }
    image->LoadImageA(name, g_pGlobalHeap);
    if (catalog >= 0)
    {
        CloseCatalog();
        ReopenCatalog(catalog);
    }
    if (fadeIn)
        for (uint32_t alpha = 0; alpha < 256; alpha += 8)
        {
            BeginFrame();
            image->Draw(alpha);
            EndFrame();
        }
    const char16_t* title = FindText("MISSION_TITLE");
    const int32_t width = ScreenWidth();
    const int32_t height = ScreenHeight();
    // The same picture is presented twice, so a swap chain with two buffers holds it in both.
    // Later bar updates draw over it without drawing the image again.
    for (int32_t pass = 0; pass < 2; pass++)
    {
        BeginFrame();
        g_pRenderDevice->SetAlphaBlend(1);
        image->Draw(255);
        DrawText(g_pLargeFont, title, 0, int32_t(0.1f * float(height)), width, height, BOX_CENTRED_TOP,
                 TITLE_COLOUR);
        if (progress == 1)
            DrawLoadingBar(width, height, fraction);
        EndFrame();
    }
    // Textures and image go before the heap is popped, because the image was loaded into the
    // memory that the pop gives back.
    image->ReleaseTextures();
    image.reset();
    if (g_pGlobalHeap && position >= 0)
        g_pGlobalHeap->PopToPosition(position);
}

void LoadingProgress(const char* imageName, int32_t total, int32_t noDraw, int32_t step)
{
    const uint32_t now = timeGetTime();
    // The unsigned difference stays right when the millisecond clock wraps. A report within 50 ms
    // of the last accepted one is still counted below, but its bar is not drawn.
    if (!s_Timed || now - s_LastDrawn > PROGRESS_INTERVAL_MS)
    {
        s_Timed = 1;
        s_LastDrawn = now;
    }
    else
        noDraw = 1;
    RestoreFPUControlWord();
    const int32_t first = s_Count == 0;
    s_Count += step;
    // A total of 0 means the caller does not know it, and the last known total stays in use.
    if (total)
        s_Total = total;
    const float fraction = LoadingFraction(s_Count, s_Total);
    // A replay never shows the bar here, though its first report still brings up the background
    // and the mission texts.
    const int32_t drawBar = !noDraw && !IsReplaying();
    if (g_pRenderDevice)
    {
        const int32_t width = ScreenWidth();
        const int32_t height = ScreenHeight();
        // The background does not depend on noDraw, so it appears even when the first report comes
        // too early for the bar or asks for no drawing.
        if (first && !s_SectionShown)
        {
            ShowLoadingScreen(imageName, 0, 0, 0, 0.0f, 0, 0);
            for (int32_t pass = 0; pass < 2; pass++)
            {
                BeginFrame();
                DrawLoadingTexts(width);
                if (drawBar)
                    DrawLoadingBar(width, height, fraction);
                EndFrame();
            }
        }
        if (drawBar)
        {
            g_pRenderDevice->BeginScene();
            DrawLoadingBar(width, height, fraction);
            EndFrame();
        }
    }
}

// Has a leading pointer argument that it ignores. With no image name passed on, a first report
// arriving this way shows the default image.
void TextureLoadingProgress(void*, int32_t total, int32_t noDraw, int32_t step)
{
    LoadingProgress(nullptr, total, noDraw, step);
}

// The flag is cleared first and set only when a header text exists and there is a device, so
// LoadingProgress falls back to its normal background when no page was drawn.
void DrawLoadingSectionText(int32_t, int32_t, int32_t progress, float fraction)
{
    s_SectionShown = 0;
    const char16_t* header = FindText("SECTIONHDR");
    if (!header || !g_pRenderDevice)
        return;
    s_SectionShown = 1;
    const char16_t* date = FindText("SECTIONDATE");
    const char16_t* text = FindText("SECTIONTEXT");
    const char16_t* text2 = FindText("SECTIONTEXT2");
    const int32_t width = ScreenWidth();
    const int32_t height = ScreenHeight();
    const int32_t wide = width > 800 ? width : 800;
    for (int32_t pass = 0; pass < 2; pass++)
    {
        g_pRenderDevice->BeginScene();
        g_pRenderDevice->SetRenderMode(1);
        // The device returns the previous clear colour, which is put back straight after the clear
        // so that other drawing keeps its own.
        const uint32_t kept = g_pRenderDevice->SetClearColour(0xFF000000u);
        g_pRenderDevice->Clear(1);
        g_pRenderDevice->SetClearColour(kept);
        if (progress == 1)
            DrawLoadingBar(width, height, fraction);
        DrawText(g_pLargeFont, header, 0, int32_t(0.11f * float(height)), width, height, BOX_CENTRED_TOP,
                 TITLE_COLOUR);
        DrawText(g_pMediumFont, date, 0, int32_t(0.17f * float(height)), width, height, BOX_CENTRED_TOP,
                 TITLE_COLOUR);
        const float bottom =
            DrawText(g_pMediumFont, text, int32_t(0.1f * float(width)), int32_t(0.25f * float(height)),
                     int32_t(0.9f * float(width)), height, BOX_PARAGRAPH, TITLE_COLOUR);
        // The second paragraph starts where the first ended plus a gap of a fortieth of the width:
        // 20 pixels at 800, 40 at 1600. Without a first paragraph it is left out.
        if (text)
            DrawText(g_pMediumFont, text2, int32_t(0.1f * float(width)), int32_t(bottom) + wide / 40,
                     int32_t(0.9f * float(width)), height, BOX_PARAGRAPH, TITLE_COLOUR);
        EndFrame();
    }
}

void ShowTextScreen(const char16_t* text, uint32_t clearColour)
{
    if (!text || !g_pRenderDevice)
        return;
    RestoreFPUControlWord();
    // Textures still waiting are loaded before the scene begins, so they are ready when the text
    // is drawn.
    if (g_pTextureManager)
        g_pTextureManager->LoadPending(nullptr, 0);
    const int32_t width = ScreenWidth();
    const int32_t height = ScreenHeight();
    g_pRenderDevice->BeginScene();
    const uint32_t kept = g_pRenderDevice->SetClearColour(clearColour);
    g_pRenderDevice->Clear(1);
    g_pRenderDevice->SetClearColour(kept);
    g_pRenderDevice->SetFogEnable(0);
    DrawText(g_pLargeFont, text, int32_t(0.15f * float(width)), int32_t(0.15f * float(height)),
             int32_t(0.85f * float(width)), height, BOX_CENTRED_TOP, TITLE_COLOUR);
    if (g_pLocale)
        DrawText(g_pMediumFont, g_pLocale->GetString(PRESS_A_KEY_TEXT), 0, height - 76, width, height - 56,
                 BOX_PRESS_A_KEY, 0xFFFFFFFFu);
    EndFrame();
}
