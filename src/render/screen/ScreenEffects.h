#pragma once
// What lies over a rendered view: coloured flashes, fades to and from a
// colour, the black-out bars, a timed one-line message, a tint, the night
// vision and static flags, the lens-flare queue; and the screen-space
// rectangles and lines the menus, heads-up displays and loading screens draw
// with. One instance covers the whole screen, one more each player view.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/screen/ScreenEffectsCalls.h"

#include <cstdint>

class CGameClock;
class CTextRender;
class CRenderDevice;
class CSpriteRender;
class CTexturePage;
class CCamera;
class CTextureManager;

// One element of a lens-flare table.
struct LensFlareElement
{
    int32_t sprite;
    float position; // 0 at the light, 0.5 at the view centre, 1 at the mirrored point
    float size;
    float red, green, blue;
    float alpha;
};

// The view rectangle the level frame hands over before the views are drawn.
struct ScreenEffectsView
{
    float x, y, width, height;
};

class CScreenEffects : public CScreenEffectsCalls
{
public:
    enum
    {
        MESSAGE_LENGTH = 256,
        MAX_QUEUED_FLARES = 8,
        OVERLAY_SPRITES = 12,
    };
    enum BarState : int32_t
    {
        BARS_IDLE = 0,
        BARS_CLOSING = 1,
        BARS_CLOSED = 2,
        BARS_OPENING = 3,
    };

    // View id -1 covers the whole screen, 0..3 one viewport.
    explicit CScreenEffects(int32_t viewId);
    ~CScreenEffects() override;

    // The two clocks the timers read (the engine's game and interface clocks
    // unless set) and the device the drawing goes to (the render device unless set).
    void SetClocks(CGameClock* first, CGameClock* second);
    void SetDevice(CRenderDevice* device) { m_pDevice = device; }
    void SetTextRender(CTextRender* font) { m_pFont = font; }
    // The font the message is drawn with (the engine's message font).
    static void SetMessageFont(CTextRender* font) { s_pMessageFont = font; }
    void SetViewRect(const ScreenEffectsView* view) { m_pView = view; }
    void SetPlayerIndex(int32_t player) { m_PlayerIndex = player; }

    void ResetAll();
    void StopAll();
    void ClearNightVision() { m_NightVision = 0; }
    void SetNightVisionFlag(int32_t on) { m_NightVision = on ? 1 : 0; }
    void ClearMessage() { m_MessageActive = 0; }
    void SetStaticOverlay(int32_t on) { m_StaticOverlay = on ? 1 : 0; }
    void SetTint(int32_t on) { m_Tint = on ? 1 : 0; }
    void SetLensFlare(const LensFlareElement* elements, int32_t count, float rate);
    void EnableLensFlare(int32_t on) { m_FlareEnabled = on ? 1 : 0; }
    void ResetLensFlare() { m_FlareBrightness = 0.0f; }
    void SetLensFlareMax(float maximum) { m_FlareMax = maximum; }
    void SetFadeRate(float rate) { m_SecondBarRate = rate; }

    void Flash(int32_t duration, int32_t red, int32_t green, int32_t blue);
    float FlashForPoint(const FVEC3& point, int32_t duration, int32_t red, int32_t green, int32_t blue,
                        const FVEC3& eye, int32_t start);
    void FadeInFromColour(int32_t duration, int32_t red, int32_t green, int32_t blue);
    void FadeOutToColour(int32_t duration, int32_t red, int32_t green, int32_t blue);
    void ShowMessage(const char16_t* text, int32_t duration);
    void ShowMessageA(const char* text, int32_t duration);
    void ToggleBlackout();
    void SetBlackout(int32_t on);
    // Queues a flare for this frame's overlays (dropped beyond 8).
    void QueueFlare(float x, float y, float scale, uint32_t argb);

    // What the world gives the flares, the noise and the overlay sprites: the
    // environment's effects sprite sheet, the "Noise" page, the ray test from
    // the view camera to a point (non-zero when nothing blocks it) and the
    // sky's night test.
    void SetEffectsSheet(CSpriteRender* sheet) { m_pEffectsSheet = sheet; }
    void SetNoisePage(CTexturePage* page) { m_pNoisePage = page; }
    // The "Noise" page from the world textures, when the environment is read.
    void LoadNoiseTexture(CTextureManager* textures);
    // Night vision on or off, with the matching event of the bank played as a
    // two-dimensional sound through the hook the sound manager installs.
    void SetNightVision(int32_t on, void* bank, int32_t eventOn, int32_t eventOff);
    static void SetSoundHook(void (*play2D)(void* bank, int32_t event)) { s_pfnPlay2D = play2D; }
    // Around the world pass while night vision is on: the device's lights take
    // their night-vision colours (the ambient-world light a dim green) before
    // it, and their base colours back after it.
    void ApplyNightVisionLights();
    void RestoreNightVisionLights();
    void SetWorldTests(int32_t (*rayTest)(const FVEC3& from, const FVEC3& to), int32_t (*isNight)())
    {
        m_pfnRayTest = rayTest;
        m_pfnIsNight = isNight;
    }
    // The colour of the overlay sprites (a script function sets it).
    static void SetOverlayColour(uint32_t argb) { s_OverlayColour = argb; }
    static uint32_t GetOverlayColour() { return s_OverlayColour; }
    // How strongly the overlay sprites show (a script function sets it).
    void SetOverlayAlphaScale(float scale) { m_OverlayAlphaScale = scale; }
    float GetOverlayAlphaScale() const { return m_OverlayAlphaScale; }

    // Lens flares: the point's brightness this frame (queued for drawing when
    // visible), the sun's flare, and the drawing of one flare.
    float UpdateLensFlare(const FVEC3& point, uint32_t colour, float scale, int32_t skyTest, int32_t edgeFade,
                          int32_t noRise, float frameDelta);
    void DrawSunFlare(const FVEC3& sunDirection, float frameDelta);
    void DrawLensFlare(float x, float y, uint32_t colour, float scale);
    float GetFlareBrightness() const { return m_FlareBrightness; }
    // Noise over the view in 128-pixel cells, the static overlay and the night-vision look.
    void DrawNoiseOverlay(uint32_t colour, int32_t renderMode);
    void DrawStaticOverlay();
    void DrawNightVisionOverlay(int32_t environmentFlags, float hour);
    // The ring of 12 drifting sprites around the camera.
    void ScatterOverlayParticles(int32_t sprite);
    void Render(float frameDelta);
    struct OverlaySprite
    {
        float x, y, z, angle; // offsets from the camera and an angle in degrees
    };
    const OverlaySprite* GetOverlaySprites() const { return m_Sprites; }

    // Per frame: the timers, then per view the overlays.
    void UpdatePlayerFade(float frameDelta, int32_t playerFaded);
    void Update();

    // Screen-space primitives: no texture, fog off during the draw and restored.
    void DrawRect(float x, float y, float width, float height, int32_t red, int32_t green, int32_t blue,
                  int32_t alpha, int32_t filled, int32_t additive) override;
    void DrawRectTwoTone(float x, float y, float width, float height, uint32_t fill, uint32_t outline,
                         int32_t additive);
    void DrawRectFromRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb,
                          int32_t filled, int32_t additive);
    void DrawGradientRect(float x, float y, float width, float height, const float* corners, int32_t filled,
                          int32_t additive);
    void DrawLine(float x1, float y1, float x2, float y2, int32_t red, int32_t green, int32_t blue,
                  int32_t alpha);

    // State read by the frame, the tests and the script functions.
    int32_t IsFlashing() const { return m_FlashActive; }
    int32_t IsFading() const { return m_FadeActive; }
    int32_t GetBarState() const { return m_BarState; }
    float GetBarAmount() const { return m_BarAmount; }
    float GetSecondBarAmount() const { return m_SecondBarAmount; }
    float GetViewFade() const { return m_ViewFade; }
    // Whether a message is up: shown and its time not yet run out, whether
    // or not a frame has drawn it since.
    int32_t IsMessageActive() const
    {
        return m_MessageActive && int32_t(FirstNow() - m_MessageStart) <= m_MessageDuration ? 1 : 0;
    }
    const char16_t* GetMessage() const { return m_Message; }
    int32_t GetQueuedFlareCount() const { return m_QueuedFlares; }
    int32_t GetNightVision() const { return m_NightVision; }
    int32_t GetViewId() const { return m_ViewId; }

private:
    struct QueuedFlare
    {
        float x, y, scale;
        uint32_t argb;
    };

    CRenderDevice* Device() const;
    CGameClock* FirstClock() const;
    CGameClock* SecondClock() const;
    uint32_t FirstNow() const;
    uint32_t SecondNow() const;
    void ViewExtent(float* x, float* y, float* width, float* height) const;
    void DrawQuad(const float* xy, const uint32_t* colours, int32_t filled, int32_t additive);
    void DrawMessage();
    void StartFade(int32_t direction, int32_t duration, int32_t red, int32_t green, int32_t blue);

    int32_t m_ViewId;
    CRenderDevice* m_pDevice;
    CGameClock* m_pFirstClock;
    CGameClock* m_pSecondClock;

    int32_t m_FlashActive;
    float m_BarAmount;
    int32_t m_BarState;
    uint32_t m_BarStateTime;
    uint32_t m_FlashStart;
    int32_t m_FlashDuration;
    float m_FlashRange;
    uint8_t m_FlashRed, m_FlashGreen, m_FlashBlue;
    int32_t m_Tint;
    int32_t m_FadeActive;
    int32_t m_FadeDirection; // 1 from the colour back to the picture, 0 to the colour
    uint32_t m_FadeStart;
    int32_t m_FadeDuration;
    uint8_t m_FadeRed, m_FadeGreen, m_FadeBlue;
    CTextRender* m_pFont;
    int32_t m_NightVision;
    int32_t m_StaticOverlay;
    int32_t m_MessageActive;
    uint32_t m_MessageStart;
    int32_t m_MessageDuration;
    char16_t m_Message[MESSAGE_LENGTH];
    const LensFlareElement* m_pFlareElements;
    int32_t m_FlareElementCount;
    float m_FlareRate;
    float m_FlareMax;
    float m_FlareRed, m_FlareGreen, m_FlareBlue;
    float m_FlareBrightness;
    int32_t m_FlareEnabled;
    int32_t m_OverlaySprite;
    float m_ViewFade;
    float m_OverlayAlphaScale;
    const ScreenEffectsView* m_pView;
    float m_SecondBarAmount;
    float m_SecondBarRate;
    int32_t m_QueuedFlares;
    QueuedFlare m_Flares[MAX_QUEUED_FLARES];
    int32_t m_PlayerIndex;
    OverlaySprite m_Sprites[OVERLAY_SPRITES];

    CSpriteRender* m_pEffectsSheet;
    CTexturePage* m_pNoisePage;
    int32_t (*m_pfnRayTest)(const FVEC3& from, const FVEC3& to);
    int32_t (*m_pfnIsNight)();

    static CTextRender* s_pMessageFont;
    static uint32_t s_OverlayColour;
    static void (*s_pfnPlay2D)(void* bank, int32_t event);
};

// The start-up's screen effects: the whole screen (view id -1) and one per
// viewport. The engine reset clears them all.
constexpr int32_t VIEWPORT_EFFECTS = 4;
extern CScreenEffects* g_pScreenEffects;
extern CScreenEffects* g_pViewScreenEffects[VIEWPORT_EFFECTS];
