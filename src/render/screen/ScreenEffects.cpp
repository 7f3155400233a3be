/*
 * Draws effects over the view: colour flashes and fades, black bars, a message strip, lens flares,
 * noise and drifting sprites. Calls that start a timed effect note its start on one of two clocks;
 * UpdatePlayerFade then moves the bars and the view fade on and ends flashes, and Update works out
 * the current strength from the clocks and draws. Plain rectangles go through DrawRect to
 * DrawQuad, which sets the render states. Flares are queued by UpdateLensFlare and drawn and
 * emptied by Update, so they have to be queued before Update to show in the same frame. Render
 * moves and draws the drifting sprites on its own.
 */
#include "render/screen/ScreenEffects.h"
#include "render/lights/Lights.h"

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/Camera.h"
#include "render/Colour.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "render/textures/TextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Field order and size must match SCREEN_VERTEX_FORMAT, which tells Direct3D to expect a
// pre-transformed position with rhw, a diffuse colour and one texture coordinate pair: 16 + 4 + 8
// = 28 bytes.
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
constexpr uint32_t SCREEN_VERTEX_FORMAT = 0x144;
constexpr float PI = 3.14159265358979f;

// The black-out bars close or open over 500 ms to an eighth of the screen each.
constexpr float BAR_SPEED = 0.002f;
constexpr float BAR_FULL = 0.125f;

// Packs to ARGB. Clamping comes before the shifts so that a value out of range cannot spill into
// the neighbouring channel: (300, 0, -5, 255) gives 0xFFFF0000.
uint32_t Pack(int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    auto channel = [](int32_t value) { return uint32_t(std::clamp(value, 0, 255)); };
    return channel(alpha) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

} // namespace

// Shared by all instances; DrawMessage prefers it to the instance's own m_pFont.
CTextRender* CScreenEffects::s_pMessageFont = nullptr;
// Red 0.8, green 0.6, blue 0.4, alpha 1.0 until a level script sets it.
uint32_t CScreenEffects::s_OverlayColour = 0xFFCC9966u;
// While this is null, night vision switches without a sound.
void (*CScreenEffects::s_pfnPlay2D)(void* bank, int32_t event) = nullptr;

// Uses m_pDevice itself, not the fallback of Device(), so without a device of its own this does
// nothing. The world's ambient light gets its dim green after the general change, so that these
// values are the ones set last.
void CScreenEffects::ApplyNightVisionLights()
{
    CLights* lights = m_pDevice ? m_pDevice->GetLights() : nullptr;
    if (!m_NightVision || !lights)
        return;
    lights->ApplyNightVision();
    const uint8_t ambient = lights->GetAmbientWorldLight();
    if (ambient != LIGHT_NONE)
    {
        lights->SetAmbient(ambient, CColour(0.0f, 0.1f, 0.0f, 1.0f));
        lights->SetDiffuse(ambient, CColour(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    }
}

// Acts only while m_NightVision is still set, so the lights have to be restored before night
// vision is switched off.
void CScreenEffects::RestoreNightVisionLights()
{
    CLights* lights = m_pDevice ? m_pDevice->GetLights() : nullptr;
    if (m_NightVision && lights)
        lights->RestoreBaseColours();
}

// A page that could not be added leaves m_pNoisePage null, and DrawNoiseOverlay then draws with
// the blank texture.
void CScreenEffects::LoadNoiseTexture(CTextureManager* textures)
{
    if (!textures)
        return;
    m_pNoisePage = textures->AddTexture("Noise", 0);
    if (m_pNoisePage)
        textures->EnsureLoaded(m_pNoisePage);
}

// The sound plays on each call, even when the state does not change, so call it on a change rather
// than every frame.
void CScreenEffects::SetNightVision(int32_t on, void* bank, int32_t eventOn, int32_t eventOff)
{
    m_NightVision = on ? 1 : 0;
    if (bank && s_pfnPlay2D)
        s_pfnPlay2D(bank, on ? eventOn : eventOff);
}

// A negative view id becomes player index -1, for which UpdatePlayerFade can only bring the view
// fade up. The view fade starts at 1, fully shown, and null clocks and device select the global
// ones.
CScreenEffects::CScreenEffects(int32_t viewId)
    : m_ViewId(viewId), m_pDevice(nullptr), m_pFirstClock(nullptr), m_pSecondClock(nullptr), m_FlashActive(0),
      m_BarAmount(0.0f), m_BarState(BARS_IDLE), m_BarStateTime(0), m_FlashStart(0), m_FlashDuration(0),
      m_FlashRange(1500.0f), m_FlashRed(0), m_FlashGreen(0), m_FlashBlue(0), m_Tint(0), m_FadeActive(0),
      m_FadeDirection(0), m_FadeStart(0), m_FadeDuration(0), m_FadeRed(0), m_FadeGreen(0), m_FadeBlue(0),
      m_pFont(nullptr), m_NightVision(0), m_StaticOverlay(0), m_MessageActive(0), m_MessageStart(0),
      m_MessageDuration(0), m_Message{}, m_pFlareElements(nullptr), m_FlareElementCount(0), m_FlareRate(0.0f),
      m_FlareMax(1.0f), m_FlareRed(1.0f), m_FlareGreen(1.0f), m_FlareBlue(1.0f), m_FlareBrightness(0.0f),
      m_FlareEnabled(0), m_OverlaySprite(0), m_ViewFade(1.0f), m_OverlayAlphaScale(0.5f), m_pView(nullptr),
      m_SecondBarAmount(0.0f), m_SecondBarRate(0.0f), m_QueuedFlares(0), m_Flares{},
      m_PlayerIndex(viewId >= 0 ? viewId : -1), m_Sprites{}, m_pEffectsSheet(nullptr), m_pNoisePage(nullptr),
      m_pfnRayTest(nullptr), m_pfnIsNight(nullptr)
{
}

CScreenEffects::~CScreenEffects() = default;

// The first clock times flashes and messages, the second fades and bars. Passing null goes back to
// the global clock of that kind.
void CScreenEffects::SetClocks(CGameClock* first, CGameClock* second)
{
    m_pFirstClock = first;
    m_pSecondClock = second;
}

CRenderDevice* CScreenEffects::Device() const
{
    return m_pDevice ? m_pDevice : g_pRenderDevice;
}
CGameClock* CScreenEffects::FirstClock() const
{
    return m_pFirstClock ? m_pFirstClock : g_pGameClock;
}
CGameClock* CScreenEffects::SecondClock() const
{
    return m_pSecondClock ? m_pSecondClock : g_pInterfaceClock;
}
// Without a clock the time stands at 0, so timed effects do not advance.
uint32_t CScreenEffects::FirstNow() const
{
    return FirstClock() ? FirstClock()->m_Time : 0;
}
uint32_t CScreenEffects::SecondNow() const
{
    return SecondClock() ? SecondClock()->m_Time : 0;
}

// Clearing the flags is enough for the timed effects, since their start times and colours are read
// only while active. The bars vanish at once instead of opening. The view, the view fade and the
// flash range are kept; ResetAll resets those too.
void CScreenEffects::StopAll()
{
    m_FlashActive = 0;
    m_FadeActive = 0;
    m_BarState = BARS_IDLE;
    m_BarAmount = 0.0f;
    m_Tint = 0;
    m_NightVision = 0;
    m_StaticOverlay = 0;
    m_MessageActive = 0;
    m_QueuedFlares = 0;
    m_SecondBarAmount = 0.0f;
    m_SecondBarRate = 0.0f;
}

void CScreenEffects::ResetAll()
{
    StopAll();
    m_pView = nullptr;
    m_ViewFade = 1.0f;
    m_FlashRange = 1500.0f;
}

// Keeps the pointer and does not copy the elements, so the array must outlive its use here.
// Brightness starts at 0, so the sun's flare has to rise again after a change.
void CScreenEffects::SetLensFlare(const LensFlareElement* elements, int32_t count, float rate)
{
    m_pFlareElements = elements;
    m_FlareElementCount = elements ? std::max(count, 0) : 0;
    m_FlareRate = rate;
    m_FlareRed = m_FlareGreen = m_FlareBlue = 1.0f;
    m_FlareMax = 1.0f;
    m_FlareBrightness = 0.0f;
    m_FlareEnabled = 1;
}

// A flash that is running is not replaced; new ones are refused until UpdatePlayerFade has ended
// it.
void CScreenEffects::Flash(int32_t duration, int32_t red, int32_t green, int32_t blue)
{
    if (m_FlashActive)
        return;
    m_FlashActive = 1;
    m_FlashStart = FirstNow();
    m_FlashDuration = duration;
    m_FlashRed = uint8_t(std::clamp(red, 0, 255));
    m_FlashGreen = uint8_t(std::clamp(green, 0, 255));
    m_FlashBlue = uint8_t(std::clamp(blue, 0, 255));
}

// Starts a flash weakened by distance and returns a strength from 0 to 50; with start 0 it only
// measures. The return is 0 while another flash runs or when the point is out of range.
float CScreenEffects::FlashForPoint(const FVEC3& point, int32_t duration, int32_t red, int32_t green,
                                    int32_t blue, const FVEC3& eye, int32_t start)
{
    if (m_FlashActive)
        return 0.0f;
    const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // This also guards the division below: a range of 0 or less returns here.
    if (d >= m_FlashRange)
        return 0.0f;
    // A quarter cosine, 1 at the eye and 0 at the range. At 750 of 1500 it is about 0.707, so a
    // duration of 400 becomes 282 and the return is about 35.4.
    const float g = FastCos(d / m_FlashRange * (PI / 2.0f));
    if (start)
        Flash(int32_t(g * float(duration)), int32_t(g * float(red)), int32_t(g * float(green)),
              int32_t(g * float(blue)));
    return g * 50.0f;
}

// Direction 1 goes from the colour to the clear picture, 0 from the picture to the colour. Because
// an equal running fade is left alone, callers may ask again every frame; a different duration is
// then ignored as well.
void CScreenEffects::StartFade(int32_t direction, int32_t duration, int32_t red, int32_t green, int32_t blue)
{
    const uint8_t r = uint8_t(std::clamp(red, 0, 255)), g = uint8_t(std::clamp(green, 0, 255)),
                  b = uint8_t(std::clamp(blue, 0, 255));
    // The same fade already running keeps its start.
    if (m_FadeActive && m_FadeDirection == direction && m_FadeRed == r && m_FadeGreen == g && m_FadeBlue == b)
        return;
    m_FadeActive = 1;
    m_FadeDirection = direction;
    m_FadeStart = SecondNow();
    // A negative duration becomes 0, which Update treats as an immediate change.
    m_FadeDuration = std::max(duration, 0);
    m_FadeRed = r;
    m_FadeGreen = g;
    m_FadeBlue = b;
}

void CScreenEffects::FadeInFromColour(int32_t duration, int32_t red, int32_t green, int32_t blue)
{
    StartFade(1, duration, red, green, blue);
}

// The finished fade stays active and keeps the screen covered until another fade replaces it or
// StopAll clears it.
void CScreenEffects::FadeOutToColour(int32_t duration, int32_t red, int32_t green, int32_t blue)
{
    // (0, 255, 255) is how callers ask for black.
    if (red == 0 && green == 255 && blue == 255)
        green = blue = 0;
    StartFade(0, duration, red, green, blue);
}

// Replaces a message already showing and restarts its time. The text is copied, so the caller's
// buffer may go afterwards.
void CScreenEffects::ShowMessage(const char16_t* text, int32_t duration)
{
    if (!text)
        return;
    int32_t i = 0;
    // Stops one short of the buffer to leave room for the terminator; longer text is cut.
    for (; i < MESSAGE_LENGTH - 1 && text[i]; ++i)
        m_Message[i] = text[i];
    m_Message[i] = 0;
    m_MessageActive = 1;
    m_MessageStart = FirstNow();
    m_MessageDuration = duration;
}

void CScreenEffects::ShowMessageA(const char* text, int32_t duration)
{
    if (!text)
        return;
    int32_t i = 0;
    // Going through uint8_t avoids sign extension: where char is signed, byte 0xE9 would otherwise
    // become 0xFFE9 instead of 0x00E9.
    for (; i < MESSAGE_LENGTH - 1 && text[i]; ++i)
        m_Message[i] = char16_t(uint8_t(text[i]));
    m_Message[i] = 0;
    m_MessageActive = 1;
    m_MessageStart = FirstNow();
    m_MessageDuration = duration;
}

// Reverses the bars from wherever they are. The move to BARS_CLOSED or BARS_IDLE at the end of a
// run is made by UpdatePlayerFade.
void CScreenEffects::ToggleBlackout()
{
    const uint32_t now = SecondNow();
    switch (m_BarState)
    {
    case BARS_IDLE:
        m_BarState = BARS_CLOSING;
        m_BarStateTime = now;
        break;
    case BARS_CLOSING:
        // Opening starts from the amount reached: the start is mirrored so
        // that 1 - (now - start') x 0.002 equals (now - start) x 0.002.
        m_BarState = BARS_OPENING;
        // Closing since 1000 and toggled at 1200, the bars stand at 0.4. The new start is 2400 -
        // 1000 - 500 = 900, and 1 - 300 x 0.002 is 0.4 again, so nothing jumps. The 500 is 1 /
        // BAR_SPEED and must change with it.
        m_BarStateTime = 2 * now - m_BarStateTime - 500;
        break;
    case BARS_CLOSED:
        m_BarState = BARS_OPENING;
        m_BarStateTime = now;
        break;
    default:
        m_BarState = BARS_CLOSING;
        // The same mirroring the other way: opening since 1000, at 1200 the bars stand at 0.6, and
        // a start of 900 gives 300 x 0.002 = 0.6.
        m_BarStateTime = 2 * now - m_BarStateTime - 500;
        break;
    }
}

// Toggles only when the bars are not already in, or on their way to, the wanted state, so repeated
// calls do not reverse them.
void CScreenEffects::SetBlackout(int32_t on)
{
    if (on ? (m_BarState == BARS_IDLE || m_BarState == BARS_OPENING)
           : (m_BarState == BARS_CLOSING || m_BarState == BARS_CLOSED))
        ToggleBlackout();
}

// Flares beyond the queue's size are dropped for this frame.
void CScreenEffects::QueueFlare(float x, float y, float scale, uint32_t argb)
{
    if (m_QueuedFlares >= MAX_QUEUED_FLARES)
        return;
    m_Flares[m_QueuedFlares++] = QueuedFlare{x, y, scale, argb};
}

// Run this before Update in a frame, since Update draws the bar amount worked out here.
void CScreenEffects::UpdatePlayerFade(float frameDelta, int32_t playerFaded)
{
    // The fade takes a total frameDelta of 1 from end to end. It scales the drifting sprites and
    // the daylight glow of night vision.
    if (m_PlayerIndex >= 0 && playerFaded)
        m_ViewFade = std::max(m_ViewFade - frameDelta, 0.0f);
    else
        m_ViewFade = std::min(m_ViewFade + frameDelta, 1.0f);

    // The duration is held at 0 or more before the cast, because a negative one would turn into a
    // huge unsigned time and the flash would not end.
    if (m_FlashActive && FirstNow() > m_FlashStart + uint32_t(std::max(m_FlashDuration, 0)))
        m_FlashActive = 0;

    // Unsigned subtraction keeps the difference right across a wrap. Closing since 100 and toggled
    // at 150, the mirrored start is -300, stored wrapped, and the elapsed time still comes out as
    // 450.
    const float elapsed = float(int32_t(SecondNow() - m_BarStateTime));
    float t;
    switch (m_BarState)
    {
    case BARS_CLOSING:
        t = elapsed * BAR_SPEED;
        if (t >= 1.0f)
        {
            t = 1.0f;
            m_BarState = BARS_CLOSED;
        }
        m_BarAmount = t * BAR_FULL;
        break;
    case BARS_CLOSED:
        m_BarAmount = BAR_FULL;
        break;
    case BARS_OPENING:
        t = 1.0f - elapsed * BAR_SPEED;
        if (t <= 0.0f)
        {
            t = 0.0f;
            m_BarState = BARS_IDLE;
        }
        m_BarAmount = t * BAR_FULL;
        break;
    default:
        m_BarAmount = 0.0f;
        break;
    }

    // A second source of bars driven by a rate instead of a clock. It stops at either end by
    // clearing its rate; at 0.5 each bar covers half the height and together they hide the screen.
    m_SecondBarAmount += m_SecondBarRate * frameDelta;
    if (m_SecondBarAmount <= 0.0f)
        m_SecondBarAmount = m_SecondBarRate = 0.0f;
    else if (m_SecondBarAmount > 0.5f)
    {
        m_SecondBarAmount = 0.5f;
        m_SecondBarRate = 0.0f;
    }
    // The larger of the two wins. The amount was set afresh above, so this maximum does not build
    // up from call to call.
    m_BarAmount = std::max(m_BarAmount, m_SecondBarAmount);
}

// A view at x 100 with width 400 answers 500, so callers that need the true size or right edge
// read m_pView themselves. With neither view nor device the size is 0, and DrawRect then draws
// nothing.
void CScreenEffects::ViewExtent(float* x, float* y, float* width, float* height) const
{
    CRenderDevice* device = Device();
    if (m_pView)
    {
        // The view's extent as the overlays have always covered it: from its
        // corner, its offset added to its size.
        *x = m_pView->x;
        *y = m_pView->y;
        *width = m_pView->x + m_pView->width;
        *height = m_pView->y + m_pView->height;
        return;
    }
    *x = 0.0f;
    *y = 0.0f;
    *width = device ? float(device->GetWidth()) : 0.0f;
    *height = device ? float(device->GetHeight()) : 0.0f;
}

// Later effects cover earlier ones: tint, flash, fade, static, bars, message, then flares on top.
// Fog is switched off for all of it and put back at the end.
void CScreenEffects::Update()
{
    CRenderDevice* device = Device();
    if (!device)
        return;
    const uint32_t fog = device->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    device->SetFogEnable(0);
    float vx, vy, vw, vh;
    ViewExtent(&vx, &vy, &vw, &vh);

    if (m_Tint)
        DrawRect(vx, vy, vw, vh, 96, 96, 0, 0, 1, 1);

    if (m_FlashActive)
    {
        const float elapsed = float(int32_t(FirstNow() - m_FlashStart));
        const float t = m_FlashDuration > 0 ? std::min(elapsed / float(m_FlashDuration), 1.0f) : 1.0f;
        // Half a sine wave: the flash is strongest halfway and back to nothing at the end. With a
        // duration of 400 it gives 0 at the start, 1 at 200 and 0 at 400.
        const float s = FastSin(t * PI);
        DrawRect(vx, vy, vw, vh, int32_t(float(m_FlashRed) * s), int32_t(float(m_FlashGreen) * s),
                 int32_t(float(m_FlashBlue) * s), int32_t(255.0f * s), 1, 1);
    }

    if (m_FadeActive)
    {
        float t = 1.0f;
        if (m_FadeDuration > 0)
            t = std::min(float(int32_t(SecondNow() - m_FadeStart)) / float(m_FadeDuration), 1.0f);
        float a;
        // Handled apart, so a fade without duration is at its end at once: clear for direction 1,
        // covered for direction 0.
        if (m_FadeDuration == 0)
            a = m_FadeDirection ? 0.0f : 1.0f;
        else
            a = m_FadeDirection ? FastCos(t * (PI / 2.0f)) : FastCos((1.0f - t) * (PI / 2.0f));
        DrawRect(vx, vy, vw, vh, m_FadeRed, m_FadeGreen, m_FadeBlue, int32_t(a * 255.0f), 1, 0);
        // Only the fade to the clear picture ends itself; the other has to go on being drawn to
        // hold its colour.
        if (m_FadeDirection && t >= 1.0f)
            m_FadeActive = 0;
    }

    if (m_StaticOverlay && !m_NightVision)
        DrawStaticOverlay();

    if (m_BarAmount > 0.0f)
    {
        // The bars are measured on the whole device, not the view. Cutting the height to whole
        // pixels once gives both the same size: 600 x 0.125 is 75 at top and bottom.
        const float width = float(device->GetWidth()), height = float(device->GetHeight());
        const float h = float(int32_t(height * m_BarAmount));
        DrawRect(0.0f, 0.0f, width, h, 1, 1, 1, 255, 1, 0);
        DrawRect(0.0f, height - h, width, h, 1, 1, 1, 255, 1, 0);
    }

    if (m_MessageActive)
        DrawMessage();

    for (int32_t i = 0; i < m_QueuedFlares; ++i)
        DrawLensFlare(m_Flares[i].x, m_Flares[i].y, m_Flares[i].argb, m_Flares[i].scale);
    // Flares last one frame, so they must be queued again for the next.
    m_QueuedFlares = 0;
    device->SetFogEnable(fog == 1 ? 1 : 0);
}

// Draws a dark strip that slides down from above the view, with the text over its middle period.
// An expired message is switched off here, the next time it would be drawn.
void CScreenEffects::DrawMessage()
{
    const uint32_t now = FirstNow();
    if (int32_t(now - m_MessageStart) > m_MessageDuration)
    {
        m_MessageActive = 0;
        return;
    }
    float vx, vy, vw, vh;
    ViewExtent(&vx, &vy, &vw, &vh);
    const float viewWidth = m_pView ? m_pView->width : vw;
    const float elapsed = float(int32_t(now - m_MessageStart));
    const float e = std::min(elapsed * 0.001f, 1.0f);
    // Over the first 1000 ms e runs from 0 to 1 and the strip's top from vy - 26 (28 - 48 - 6) to
    // vy + 70 (28 + 48 - 6), where it stays.
    const float top = vy + 28.0f - float(int32_t((2.0f * e - 1.0f) * -48.0f)) - 6.0f;
    const float part = m_MessageDuration > 0 ? elapsed / float(m_MessageDuration) : 1.0f;
    const int32_t a = int32_t(FastSin(part * PI) * 255.0f);
    CTextRender* font = s_pMessageFont ? s_pMessageFont : m_pFont;
    const float fontHeight = font ? float(font->GetFontHeight()) : 16.0f;
    DrawRect(0.0f, top, viewWidth, fontHeight + 9.0f, 1, 1, 1, a, 1, 0);
    // The text appears and goes at full strength, so it is held back while the strip is faint: at
    // part 0.2 the strip's alpha is about 149.
    if (font && part > 0.2f && part < 0.8f)
    {
        font->SetColour(0xFFE5E5E5);
        const TextBox box = {int32_t(vx + viewWidth * 0.075f), int32_t(top), int32_t(vx + viewWidth * 0.925f),
                             int32_t(top + fontHeight + 9.0f)};
        font->DrawTextBox(m_Message, &box, 3, 0, 1, nullptr, 0, nullptr, -1);
    }
}

// Takes four corners as x, y pairs in order round the edge, with a colour for each. Blending,
// render mode and fog are put back; lighting, depth test and depth writing stay off, so later
// drawing that needs them must set them.
void CScreenEffects::DrawQuad(const float* xy, const uint32_t* colours, int32_t filled, int32_t additive)
{
    CRenderDevice* device = Device();
    if (!device)
        return;
    const float z = g_ScreenVertexZ, rhw = g_ScreenVertexRHW;
    ScreenVertex v[5];
    // The fifth vertex repeats the first to close the outline: four line segments need five
    // points. The filled fan of two triangles uses just the first four.
    for (int32_t i = 0; i < 5; ++i)
        v[i] = ScreenVertex{xy[(i % 4) * 2], xy[(i % 4) * 2 + 1], z, rhw, colours[i % 4], 0.0f, 0.0f};
    const uint32_t fog = device->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    device->SetFogEnable(0);
    // Blended rectangles take their alpha from the vertices (mode 2); added
    // ones add their colour whole (mode 4 over a stage without texture, which
    // reads opaque white), which is what the flash and the tint scale for.
    const int32_t mode = device->SetRenderMode(additive ? 4 : 2);
    const int32_t blend = device->SetAlphaBlend(1);
    device->SetLighting(0);
    device->SetBlankTexture(0);
    device->SetZEnable(0);
    device->SetZWrite(0);
    device->SetFVF(SCREEN_VERTEX_FORMAT);
    if (filled)
        device->DrawTriFanUP(2, v, sizeof(ScreenVertex));
    else
        device->DrawLineStripUP(4, v, sizeof(ScreenVertex));
    device->SetAlphaBlend(blend);
    device->SetRenderMode(mode);
    device->SetFogEnable(fog == 1 ? 1 : 0);
}

// A width or height of exactly 0 draws nothing; negative sizes pass through. Colours may be out of
// range, as Pack clamps them.
void CScreenEffects::DrawRect(float x, float y, float width, float height, int32_t red, int32_t green,
                              int32_t blue, int32_t alpha, int32_t filled, int32_t additive)
{
    if (width == 0.0f || height == 0.0f)
        return;
    const float xy[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
    const uint32_t colour = Pack(red, green, blue, alpha);
    const uint32_t colours[4] = {colour, colour, colour, colour};
    DrawQuad(xy, colours, filled, additive);
}

void CScreenEffects::DrawRectTwoTone(float x, float y, float width, float height, uint32_t fill,
                                     uint32_t outline, int32_t additive)
{
    // The fill goes first so that the outline lies over its edge.
    DrawRect(x, y, width, height, int32_t((fill >> 16) & 0xFF), int32_t((fill >> 8) & 0xFF),
             int32_t(fill & 0xFF), int32_t(fill >> 24), 1, additive);
    DrawRect(x, y, width, height, int32_t((outline >> 16) & 0xFF), int32_t((outline >> 8) & 0xFF),
             int32_t(outline & 0xFF), int32_t(outline >> 24), 0, additive);
}

// Right and bottom are edges, not sizes: left 10 and right 30 give a width of 20, and equal edges
// draw nothing.
void CScreenEffects::DrawRectFromRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb,
                                      int32_t filled, int32_t additive)
{
    DrawRect(float(left), float(top), float(right - left), float(bottom - top), int32_t((argb >> 16) & 0xFF),
             int32_t((argb >> 8) & 0xFF), int32_t(argb & 0xFF), int32_t(argb >> 24), filled, additive);
}

// Expects 16 floats, four for each corner, from the top left by way of the top right and bottom
// right to the bottom left.
void CScreenEffects::DrawGradientRect(float x, float y, float width, float height, const float* corners,
                                      int32_t filled, int32_t additive)
{
    if (!corners || width == 0.0f || height == 0.0f)
        return;
    const float xy[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
    uint32_t colours[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        const float* c = corners + i * 4; // red, green, blue, alpha in 0..255
        colours[i] = Pack(int32_t(c[0]), int32_t(c[1]), int32_t(c[2]), int32_t(c[3]));
    }
    DrawQuad(xy, colours, filled, additive);
}

void CScreenEffects::DrawLine(float x1, float y1, float x2, float y2, int32_t red, int32_t green,
                              int32_t blue, int32_t alpha)
{
    CRenderDevice* device = Device();
    if (!device)
        return;
    const uint32_t colour = Pack(red, green, blue, alpha);
    ScreenVertex v[2] = {{x1, y1, g_ScreenVertexZ, g_ScreenVertexRHW, colour, 0.0f, 0.0f},
                         {x2, y2, g_ScreenVertexZ, g_ScreenVertexRHW, colour, 0.0f, 0.0f}};
    const uint32_t fog = device->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    device->SetFogEnable(0);
    // An opaque line uses mode 1 and others the blended mode 2. Unlike DrawQuad, this leaves the
    // depth states as they are.
    const int32_t mode = device->SetRenderMode(alpha == 255 ? 1 : 2);
    const int32_t blend = device->SetAlphaBlend(1);
    device->SetLighting(0);
    device->SetBlankTexture(0);
    device->SetFVF(SCREEN_VERTEX_FORMAT);
    device->DrawLinesUP(1, v, sizeof(ScreenVertex));
    device->SetAlphaBlend(blend);
    device->SetRenderMode(mode);
    device->SetFogEnable(fog == 1 ? 1 : 0);
}

// Moves a flare's brightness on by one frame, queues it if it shows, and returns the new
// brightness. The old brightness comes in as the alpha of colour, so the caller has to keep the
// result and pass it back next time.
float CScreenEffects::UpdateLensFlare(const FVEC3& point, uint32_t colour, float scale, int32_t skyTest,
                                      int32_t edgeFade, int32_t noRise, float frameDelta)
{
    float p = float(colour >> 24) / 255.0f;
    if (m_NightVision || (skyTest && m_pfnIsNight && m_pfnIsNight()))
        return 0.0f;
    CCamera* camera = CCamera::GetCurrent();
    float vx, vy, vw, vh;
    ViewExtent(&vx, &vy, &vw, &vh);
    const float width = m_pView ? m_pView->width : vw, height = m_pView ? m_pView->height : vh;
    FVEC3 screen = {0.0f, 0.0f, 0.0f};
    bool onScreen = false;
    // Points behind the eye are left out before projecting, as a perspective divide could still
    // place them on the screen.
    if (camera && !camera->IsBehindEye(point))
    {
        camera->ProjectPoints(&point, &screen, 1, nullptr);
        onScreen = screen.x >= vx && screen.x < vx + width && screen.y >= vy && screen.y < vy + height;
    }
    if (onScreen)
    {
        // Without a ray test, or with noRise set, the point counts as hidden and the flare can
        // only fade.
        const int32_t visible =
            !noRise && m_pfnRayTest && camera ? m_pfnRayTest(camera->GetPosition(), point) : 0;
        if (visible)
        {
            // Rises twice as fast as it falls: with rate 2 and frameDelta 0.05, a brightness of
            // 0.5 goes to 0.7 when visible and 0.4 when hidden.
            p += 2.0f * m_FlareRate * frameDelta;
            if (edgeFade)
            {
                // The larger distance from the view's centre, as a share of its size: 0 in the
                // middle, 0.5 at an edge.
                const float v = std::max(std::fabs((screen.x - vx) / width - 0.5f),
                                         std::fabs((screen.y - vy) / height - 0.5f));
                // Full brightness up to 0.25, then a smooth fall to nothing at the edge: the
                // factor is 1 at 0.25, 0.5 at 0.375 and 0 at 0.5.
                if (4.0f * v > 1.0f)
                    p *= 1.0f - (FastCos(4.0f * v * PI) + 1.0f) / 2.0f;
            }
        }
        else
            p -= m_FlareRate * frameDelta;
    }
    else
    {
        // With edge fading the flare was already down to nothing at the border, so it can go at
        // once; otherwise it fades at the usual rate.
        if (edgeFade)
            return 0.0f;
        p -= m_FlareRate * frameDelta;
    }
    p = std::clamp(p, 0.0f, m_FlareMax);
    const uint32_t alpha = uint32_t(p * 255.0f);
    // A flare off the screen goes on fading through the returned value but is not queued. The new
    // alpha replaces the old one in the colour.
    if (alpha != 0 && onScreen)
        QueueFlare(screen.x, screen.y, scale, (colour & 0x00FFFFFFu) | alpha << 24);
    return p;
}

// Keeps the sun's brightness in m_FlareBrightness from call to call. It only queues the flare;
// Update draws it.
void CScreenEffects::DrawSunFlare(const FVEC3& sunDirection, float frameDelta)
{
    if (!m_FlareEnabled)
        return;
    CCamera* camera = CCamera::GetCurrent();
    const FVEC3 eye = camera ? camera->GetPosition() : FVEC3{0.0f, 0.0f, 0.0f};
    // The direction points away from the sun, hence the minus. Placing the point relative to the
    // eye keeps it equally far however the camera moves.
    const FVEC3 sun = {eye.x - sunDirection.x * 1e6f, eye.y - sunDirection.y * 1e6f,
                       eye.z - sunDirection.z * 1e6f};
    // The red, green and blue factors must lie in 0 to 1, because nothing here stops a larger one
    // from spilling into the next channel.
    const uint32_t colour = uint32_t(m_FlareBrightness * 255.0f) << 24 | uint32_t(m_FlareRed * 255.0f) << 16 |
                            uint32_t(m_FlareGreen * 255.0f) << 8 | uint32_t(m_FlareBlue * 255.0f);
    m_FlareBrightness = UpdateLensFlare(sun, colour, 1.0f, 1, 0, 0, frameDelta);
}

// Lays the elements on the line from the source through the view's centre. Position 0 is the
// source, 0.5 the centre and 1 the mirrored point: for a centre of (320, 240) and a source at
// (100, 100) that is (540, 380).
void CScreenEffects::DrawLensFlare(float x, float y, uint32_t colour, float scale)
{
    CSpriteRender* sheet = m_pEffectsSheet;
    CRenderDevice* device = Device();
    if (!sheet || !device || !m_pFlareElements || (colour >> 24) == 0)
        return;
    CCamera* camera = CCamera::GetCurrent();
    // Zooming in enlarges the flare: half the default field of view doubles it.
    const float fovRatio =
        camera && camera->GetFov() > 0.0f ? camera->GetDefaultFov() / camera->GetFov() : 1.0f;
    const float size = scale * fovRatio;
    float vx, vy, vw, vh;
    ViewExtent(&vx, &vy, &vw, &vh);
    const float cx = m_pView ? vx + m_pView->width / 2.0f : vw / 2.0f;
    const float cy = m_pView ? vy + m_pView->height / 2.0f : vh / 2.0f;
    const float dx = 2.0f * (cx - x), dy = 2.0f * (cy - y);
    const float brightness = float(colour >> 24) / 255.0f;
    const uint32_t lighting = device->GetLighting();
    device->SetLighting(0);
    device->SetZEnable(0);
    device->SetZWrite(0);
    const uint32_t mode = sheet->SetRenderMode(4);
    const float scaleX = sheet->GetScaleX(), scaleY = sheet->GetScaleY();
    const uint32_t scaleFlags = sheet->GetScaleFlags();
    sheet->SetScale(100);
    for (int32_t i = 0; i < m_FlareElementCount; ++i)
    {
        const LensFlareElement& e = m_pFlareElements[i];
        const float px = x + dx * e.position, py = y + dy * e.position;
        // Brightness dims the colour channels, while alpha comes from the element alone. The mask
        // wraps instead of clamping, so products must stay within 255.
        auto channel = [&](uint32_t shift, float factor)
        { return uint32_t(int32_t(brightness * float((colour >> shift) & 0xFF) * factor)) & 0xFF; };
        const uint32_t argb = uint32_t(int32_t(e.alpha * 255.0f)) << 24 | channel(16, e.red) << 16 |
                              channel(8, e.green) << 8 | channel(0, e.blue);
        sheet->SetColour(argb);
        const float s = e.size * size;
        // Scaled sprites are stretched about their centre, with half sizes cut to whole pixels.
        if (s != 1.0f)
        {
            const float hw = float(int32_t(s * sheet->GetWidth(e.sprite) / 2.0f));
            const float hh = float(int32_t(s * sheet->GetHeight(e.sprite) / 2.0f));
            sheet->DrawSpriteStretched(e.sprite, px - hw, py - hh, px + hw, py + hh);
        }
        else
            sheet->DrawSprite(e.sprite, px, py);
    }
    sheet->SetScaleFactors(scaleX, scaleY, scaleFlags);
    // Depth test and writing come back on whatever they were before, unlike the sheet's mode and
    // scale, which are restored.
    device->SetZEnable(1);
    device->SetZWrite(1);
    device->SetLighting(lighting == 1 ? 1 : 0);
    sheet->SetRenderMode(mode);
}

// Covers the view with cells of 128 pixels, each showing a random part of the noise page, so the
// pattern changes with each draw.
void CScreenEffects::DrawNoiseOverlay(uint32_t colour, int32_t renderMode)
{
    CRenderDevice* device = Device();
    if (!device)
        return;
    CRenderDevice::TexturePageBinder bind = device->GetTexturePageBinder();
    if (m_pNoisePage && bind)
        bind(m_pNoisePage, 0);
    else
        device->SetBlankTexture(0);
    const uint32_t z = device->SetZEnable(0), zWrite = device->SetZWrite(0);
    const int32_t mode = device->SetRenderMode(renderMode);
    const int32_t blend = device->SetAlphaBlend(1);
    device->SetLighting(0);
    device->SetFVF(SCREEN_VERTEX_FORMAT);
    float vx, vy, vw, vh;
    ViewExtent(&vx, &vy, &vw, &vh);
    const float right = m_pView ? vx + m_pView->width : vw, bottom = m_pView ? vy + m_pView->height : vh;
    // Cells are not trimmed at the right and bottom: 640 by 480 takes 5 by 4 of them, and the last
    // row reaches down to 512.
    for (float y = vy; y < bottom; y += 128.0f)
        for (float x = vx; x < right; x += 128.0f)
        {
            // Each cell spans half the page both ways, so offsets up to 0.5 keep the coordinates
            // within 0 to 1.
            const float u = RandomFloat(0.5f), v = RandomFloat(0.5f);
            ScreenVertex cell[4] = {
                {x, y, g_ScreenVertexZ, g_ScreenVertexRHW, colour, u, v},
                {x + 128.0f, y, g_ScreenVertexZ, g_ScreenVertexRHW, colour, u + 0.5f, v},
                {x + 128.0f, y + 128.0f, g_ScreenVertexZ, g_ScreenVertexRHW, colour, u + 0.5f, v + 0.5f},
                {x, y + 128.0f, g_ScreenVertexZ, g_ScreenVertexRHW, colour, u, v + 0.5f},
            };
            device->DrawTriFanUP(2, cell, sizeof(ScreenVertex));
        }
    device->SetAlphaBlend(blend);
    device->SetRenderMode(mode);
    device->SetZEnable(z);
    device->SetZWrite(zWrite);
}

void CScreenEffects::DrawStaticOverlay()
{
    CRenderDevice* device = Device();
    if (!device)
        return;
    DrawNoiseOverlay(0xFFCCCCCCu, 4);
    // Adds a slight grey over the whole device, not just the view; the alpha has no say in the
    // additive mode.
    DrawRect(0.0f, 0.0f, float(device->GetWidth()), float(device->GetHeight()), 8, 8, 8, 128, 1, 1);
}

// Bit 0 of the flags picks green noise with a fixed green lift. Otherwise the noise is tinted
// differently and a glow follows the hour of the day.
void CScreenEffects::DrawNightVisionOverlay(int32_t environmentFlags, float hour)
{
    float vx, vy, vw, vh;
    ViewExtent(&vx, &vy, &vw, &vh);
    if (environmentFlags & 1)
    {
        DrawNoiseOverlay(0xFF007F00u, 4);
        DrawRect(vx, vy, vw, vh, 0, 32, 0, 128, 1, 1);
        return;
    }
    DrawNoiseOverlay(0xFF7F337Fu, 4);
    if (hour > 6.0f && hour < 18.0f)
    {
        // The glow is strongest at noon and reaches 0 at 6 and 18, so it starts and ends without a
        // jump. At 9 with full view fade, a is 0.5 and b 0.4, which adds 102 to red and blue and
        // 183 to green.
        const float a = std::min(std::fabs(hour - 12.0f) / 6.0f, 1.0f);
        const float b = (1.0f - a) * 0.8f * m_ViewFade;
        if (b > 0.0f)
        {
            const int32_t c = int32_t(b * 255.0f);
            DrawRect(vx, vy, vw, vh, c, int32_t(std::min(b * 1.8f, 1.0f) * 255.0f), c, 255, 1, 1);
        }
    }
}

// Depths are spaced 50 apart from -300 up, so the sprites do not all reach the near limit and
// start again together.
void CScreenEffects::ScatterOverlayParticles(int32_t sprite)
{
    for (int32_t i = 0; i < OVERLAY_SPRITES; ++i)
    {
        m_Sprites[i].z = float(i) * 50.0f - 300.0f;
        m_Sprites[i].x = RandomFloatRange(-150.0f, 150.0f);
        m_Sprites[i].y = RandomFloatRange(-150.0f, 150.0f);
        m_Sprites[i].angle = RandomFloat(360.0f);
    }
    m_OverlaySprite = sprite;
}

// The sprites move even when there is no device, camera or sheet to draw them with.
void CScreenEffects::Render(float frameDelta)
{
    for (OverlaySprite& s : m_Sprites)
    {
        s.z -= 200.0f * frameDelta;
        s.angle += 50.0f * frameDelta;
        if (s.angle >= 360.0f)
            s.angle -= 360.0f;
        if (s.z < -300.0f)
        {
            // A sprite past the limit returns at the opposite end with a new x and y, so the same
            // sprites serve as an endless stream. The whole way of 600 takes a total frameDelta of
            // 3.
            s.z = 300.0f;
            s.x = RandomFloatRange(-150.0f, 150.0f);
            s.y = RandomFloatRange(-150.0f, 150.0f);
        }
    }
    CRenderDevice* device = Device();
    CCamera* camera = CCamera::GetCurrent();
    CSpriteRender* sheet = m_pEffectsSheet;
    if (!device || !camera || !sheet)
        return;
    const int32_t mode = device->SetRenderMode(3);
    const uint32_t z = device->SetZEnable(0), zWrite = device->SetZWrite(0);
    const uint32_t lighting = device->GetLighting();
    device->SetLighting(0);
    device->SetStencilEnable(0);
    CColour colour;
    colour.FromARGB(s_OverlayColour);
    if (m_NightVision)
        colour.ToNightVision();
    const FVEC3& eye = camera->GetPosition();
    for (const OverlaySprite& s : m_Sprites)
    {
        // The squared distance saves a root for far sprites. The weight falls to 0 at 300 (90000
        // squared) and, within 150, also drops towards the eye, reaching 0 at 15. At 75 it is
        // 0.9375 x 0.4 x 0.9, about 0.34.
        const float d = s.x * s.x + s.y * s.y + s.z * s.z;
        float w = 1.0f - d / 90000.0f;
        if (d < 22500.0f)
            w *= std::max(std::sqrt(d) / 150.0f - 0.1f, 0.0f) * 0.9f;
        if (w <= 0.0f)
            continue;
        CColour c = colour;
        c.a = w * m_ViewFade * m_OverlayAlphaScale;
        sheet->SetColour(c.ToARGB());
        // Positions are offsets from the eye along the world's axes, so the cloud travels with the
        // camera but does not turn with it.
        sheet->DrawSprite3DScaled(m_OverlaySprite, FVEC3{eye.x + s.x, eye.y + s.y, eye.z + s.z}, s.angle,
                                  800.0f);
    }
    device->SetZEnable(z);
    device->SetZWrite(zWrite);
    device->SetLighting(lighting == 1 ? 1 : 0);
    device->SetRenderMode(mode);
}

CScreenEffects* g_pScreenEffects = nullptr;
// One slot for each viewport's own effects, null until filled.
CScreenEffects* g_pViewScreenEffects[VIEWPORT_EFFECTS] = {};
