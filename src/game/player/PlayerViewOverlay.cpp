/*
 * Draws what lies over a player's 3D view: timed images, the satellite frame and the sight or hint
 * that belongs to the item in his hands. A sight point is stored per player with
 * setOverlaySightPoint; drawPlayerViewOverlay then sets the device up, projects that point to a
 * pixel and branches on the item to one of the view functions. Those read the pixel and tick
 * length from viewOverlayRecords and their tint from overlayNightVision, so projection and night
 * vision must be settled before a sight is drawn. Questions about the player go through the
 * replaceable table g_OverlayPlayerCalls. The sheets and the render device are shared, so colour,
 * scale and render state are put back after use.
 */
#include "game/player/PlayerViewOverlay.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "game/GameCalls.h"
#include "game/LocalSide.h"
#include "records/StatRecords.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionUnitQueries.h"
#include "game/player/HudPanels.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "sound/SoundManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t NEAR_BLACK = 0xFF020202u;
// The alpha byte 0xBF is 191 of 255, so the tint lets about a quarter of the view through.
constexpr uint32_t NIGHT_VISION_YELLOW = 0xBFFFFF00u;
// Red with an alpha byte of 0, as the designator's lock and a pointing view
// without a valid point draw it.
constexpr uint32_t LOCK_RED = 0x00FF0000u;
constexpr int32_t SHADOW = 0x19;
// Doubles as a marker: formatRangeReadout compares with it exactly, so whoever stores "nothing
// sighted" must store this very value.
constexpr float NOTHING_SIGHTED = 99900.0f;
constexpr int32_t CROSSHAIR_SIZE = 18;
constexpr uint32_t SNAP_FRAMES = 8;
// Tied to the factor 0.0008 in drawZoomFlash, which is 1 / 1250; changing one without the other
// makes the fade end early or with a jump.
constexpr uint32_t ZOOM_FLASH_MS = 1250;
constexpr int32_t JOINT_SIGHT = 21;
constexpr int32_t CAMERA_TYPE_CHASE = 3;
constexpr int32_t EVENT_QUERY_SIGHTED_TARGET = 58;
constexpr int32_t SOUND_LOCKED = 1988;
constexpr int32_t SOUND_LOCKING = 2391;
constexpr uint32_t TEXT_LOCKED = 0x401E9EBBu;
constexpr uint32_t TEXT_LOCKING = 0x9BB0D53Eu;
constexpr uint32_t LOCK_MS = 5000;

// Sprites of the effects sheet (168 is the interface sheet's).
enum : int32_t
{
    SPRITE_BINOCULAR_MASK = 26,
    SPRITE_POINTER_ARROW = 91,
    SPRITE_AT_CENTRE = 93,
    SPRITE_AT_RING = 94,
    SPRITE_RADIO_CENTRE = 96,
    SPRITE_DESIGNATOR_CENTRE = 97,
    SPRITE_SCOPE_MASK = 101,
    SPRITE_SCOPE_CENTRE = 103,
    SPRITE_MEDI_KIT_HINT = 168,
};

// Edges in pixels, right and bottom lying one past the last pixel. The centre adds half the size
// to the near edge, rounded down: left 0 and right 641 give CX 320.
struct Rect
{
    int32_t left, top, right, bottom;
    int32_t W() const { return right - left; }
    int32_t H() const { return bottom - top; }
    int32_t CX() const { return left + W() / 2; }
    int32_t CY() const { return top + H() / 2; }
};

// A slot is free when its image id is -1, not 0, so this object's constructor marks the table free
// during static initialisation.
struct FreeAtStart
{
    FreeAtStart() { clearTimedImages(); }
} s_FreeAtStart;

uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

bool CutScene()
{
    return missionCutSceneRuns() != 0;
}

int32_t ScreenW()
{
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 0;
}

int32_t ScreenH()
{
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetHeight()) : 0;
}

// Alpha is clamped because callers pass computed fades; the colour channels go through as given
// and must already lie in 0..255.
void Fill(float x, float y, float w, float h, int32_t r, int32_t g, int32_t b, int32_t a)
{
    if (g_pScreenEffects)
        g_pScreenEffects->DrawRect(x, y, w, h, r, g, b, std::clamp(a, 0, 255), 1, 0);
}

void SetEffectsColour(uint32_t argb)
{
    if (g_HudSheets.effects)
        g_HudSheets.effects->SetColour(argb);
}

void EffectsSprite(int32_t sprite, float x, float y)
{
    if (g_HudSheets.effects)
        g_HudSheets.effects->DrawSprite(sprite, x, y);
}

uint32_t ByNightVision(uint32_t otherwise)
{
    return overlayNightVision ? NIGHT_VISION_YELLOW : otherwise;
}

// Clamped, so a viewport outside the table reads the nearest record instead of memory beyond it.
ViewOverlayRecord& RecordOf(const CLocalPlayer* player)
{
    return viewOverlayRecords[std::clamp(player->m_Viewport, 0, VIEW_OVERLAY_RECORDS - 1)];
}

// Null when the player controls nothing or a unit that is no soldier; the dynamic_cast takes a
// null unit as well.
CHLOUnit* SoldierOf(const CLocalPlayer* player)
{
    auto* unit = dynamic_cast<CHLOUnit*>(player->m_pControlledUnit);
    return unit && unit->type == HLOTYPE_GRUNT ? unit : nullptr;
}

// A cut scene fills the screen whatever the split, so the viewport is ignored then. Without a
// device the size is 0 by 0.
Rect getViewRect(int32_t viewport)
{
    if (CutScene() || !g_pRenderDevice)
        return {0, 0, ScreenW(), ScreenH()};
    const D3DVIEWPORT9* v = g_pRenderDevice->GetViewportRecord(viewport);
    if (!v)
        return {0, 0, ScreenW(), ScreenH()};
    return {int32_t(v->X), int32_t(v->Y), int32_t(v->X + v->Width), int32_t(v->Y + v->Height)};
}

// Sights take the size of the whole screen, centred on the viewport.
Rect fitSightRect(Rect r)
{
    const int32_t screenW = ScreenW(), screenH = ScreenH();
    if (r.H() == screenH && r.W() < screenW)
    {
        // The left edge moves first, while W() still gives the old width; the right edge then
        // follows from the new left.
        r.left -= (screenW - r.W()) / 2;
        r.right = r.left + screenW;
    }
    else if (r.W() == screenW && r.H() < screenH)
    {
        // On a 1280 by 960 screen the lower half runs from 480 to 960. Top becomes 480 - 240 = 240
        // and bottom 1200, so the centre stays at 720 while the sight has full-screen size.
        r.top -= (screenH - r.H()) / 2;
        r.bottom = r.top + screenH;
    }
    // A viewport smaller than the screen in both directions matches neither case and keeps its own
    // size.
    return r;
}

Rect FittedView(const CLocalPlayer* player)
{
    return fitSightRect(getViewRect(player->m_Viewport));
}

// The four ticks around (x, y): 2 pixels thick with a shadow up and left, or
// 1 pixel thick without.
void drawTicks(float x, float y, float s, float f, bool quads)
{
    // The outer ends stay s pixels from the centre and f sets how far the ticks reach inwards.
    // With s 18 and f 0.5 each is 9 long and leaves a gap; with f 1 they meet in the middle.
    // Truncation keeps the edges on whole pixels.
    const float len = std::trunc(s * f);
    const float thick = quads ? 2.0f : 1.0f;
    const float extra = quads ? 1.0f : 0.0f;
    const float ticks[4][4] = {
        {std::trunc(x - s), std::trunc(y), len, thick},
        {std::trunc(x + s - len) + extra, std::trunc(y), len, thick},
        {std::trunc(x), std::trunc(y - s), thick, len},
        {std::trunc(x), std::trunc(y + s - len) + extra, thick, len},
    };
    for (const auto& t : ticks)
    {
        // The shadow goes down before its own tick, so the white covers the overlap and a dark
        // edge remains above and to the left.
        if (quads)
            Fill(t[0] - 1.0f, t[1] - 1.0f, t[2], t[3], SHADOW, SHADOW, SHADOW, 255);
        Fill(t[0], t[1], t[2], t[3], 255, 255, 255, 255);
    }
}

// The third-person crosshair stands at the smoothed pixel of the sight point, not at the view's
// centre, and is left out until setOverlaySightPoint has supplied a point.
void drawCrosshairQuads(const ViewOverlayRecord& r)
{
    if (r.hasPoint)
        drawTicks(float(r.screenX), float(r.screenY), float(CROSSHAIR_SIZE), r.displayFactor, true);
}

// Fades the view in from near black after m_ZoomTime is set: at 0 ms the alpha is 255, at 625 ms
// 127, and from 1250 ms on nothing is drawn.
void drawZoomFlash(const Rect& rect, const CLocalPlayer* player)
{
    const uint32_t t = Now() - player->m_ZoomTime;
    if (t < ZOOM_FLASH_MS)
        Fill(float(rect.left), float(rect.top), float(rect.W()), float(rect.H()), 1, 1, 1,
             int32_t((1.0f - float(t) * 0.0008f) * 255.0f));
}

// The sprite holds one quarter of the mask. The four calls run clockwise from the top left with
// flip codes 0 to 3 and share the edges cx and cy, so the quarters join without a gap.
void DrawQuarters(int32_t sprite, float left, float top, float right, float bottom)
{
    CSpriteRender* sheet = g_HudSheets.effects;
    if (!sheet)
        return;
    const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
    sheet->DrawSpriteFlipped(sprite, left, top, cx, cy, 0);
    sheet->DrawSpriteFlipped(sprite, cx, top, right, cy, 1);
    sheet->DrawSpriteFlipped(sprite, cx, cy, right, bottom, 2);
    sheet->DrawSpriteFlipped(sprite, left, cy, cx, bottom, 3);
}

// With setColour the sheet is left white, so a caller that wants a tinted centre sprite must set
// its tint after this call.
void drawSightMask(int32_t sprite, const Rect& rect, bool setColour)
{
    if (setColour)
        SetEffectsColour(WHITE);
    DrawQuarters(sprite, float(rect.left), float(rect.top), float(rect.right), float(rect.bottom));
}

// Both half sizes come from the width, so equal factors give a square area whatever the rect's
// height: 1280 wide at 0.5 is 640 by 640 around the centre.
void drawScaledSightMask(int32_t sprite, const Rect& rect, float sx, float sy)
{
    const float halfW = float(int32_t(float(rect.W()) * sx) / 2);
    const float halfH = float(int32_t(float(rect.W()) * sy) / 2);
    const float cx = float(rect.CX()), cy = float(rect.CY());
    DrawQuarters(sprite, cx - halfW, cy - halfH, cx + halfW, cy + halfH);
}

void drawRangeReadout(float x, float y, const CLocalPlayer* player)
{
    if (CutScene() || !g_HudSheets.smallFont)
        return;
    char text[32];
    formatRangeReadout(player->m_SightDistance, text, sizeof text);
    g_HudSheets.smallFont->SetColour(ByNightVision(WHITE));
    // The setters hand back the former values, which are restored below so that a sight can go on
    // drawing in its own state after the readout.
    const int32_t mode = g_pRenderDevice ? g_pRenderDevice->SetRenderMode(1) : 0;
    const int32_t bilinear = g_pRenderDevice ? g_pRenderDevice->SetBilinearFilter(0) : 0;
    g_HudSheets.smallFont->DrawStringA(text, x, y);
    if (g_pRenderDevice)
    {
        g_pRenderDevice->SetBilinearFilter(bilinear);
        g_pRenderDevice->SetRenderMode(mode);
    }
}

// The black posts from the rim towards the centre; the bottom post is
// bottomLength long.
void drawPosts(const Rect& rect, int32_t bottomLength)
{
    // The posts are 3 pixels thick, centred on the cross lines by the -1. On a 1280 by 960 rect
    // the side posts are 426 long and the top one 240.
    const int32_t w = rect.W(), h = rect.H(), cx = rect.CX(), cy = rect.CY();
    Fill(float(cx - 1), float(rect.top), 3.0f, float(h / 4), 1, 1, 1, 255);
    Fill(float(rect.left), float(cy - 1), float(w / 3), 3.0f, 1, 1, 1, 255);
    Fill(float(cx - 1), float(rect.bottom - h / 4), 3.0f, float(bottomLength), 1, 1, 1, 255);
    Fill(float(rect.right - w / 3), float(cy - 1), float(w / 3), 3.0f, 1, 1, 1, 255);
}

void drawSniperScope(bool firstPerson, const Rect& rect, CLocalPlayer* player)
{
    if (!firstPerson)
    {
        drawCrosshairQuads(RecordOf(player));
        return;
    }
    // The thin cross hairs fade in over three seconds of first-person view: 1500 ms after
    // m_FirstPersonTime their alpha is 127. The thick posts are there at once.
    const float a = std::min(1.0f, float(Now() - player->m_FirstPersonTime) / 3000.0f);
    const int32_t hairAlpha = int32_t(a * 255.0f);
    const int32_t w = rect.W(), h = rect.H(), cx = rect.CX(), cy = rect.CY();
    drawZoomFlash(rect, player);
    drawPosts(rect, h / 3);
    Fill(float(cx), float(rect.top), 1.0f, float(h), 1, 1, 1, hairAlpha);
    Fill(float(rect.left), float(cy), float(w), 1.0f, 1, 1, 1, hairAlpha);
    // Two red marks show the sway: y slides one along the horizontal hair, x the other along the
    // vertical, 20 pixels per unit. Each loses a hundredth of its strength per pixel from the
    // centre, so a sway.y of 2.5 puts it 50 pixels off with alpha 127, and from 100 pixels it is
    // gone.
    const FVEC3 sway = g_OverlayPlayerCalls.swayTarget(player);
    const float mx = float(cx) + 20.0f * sway.y;
    const float dx = std::min(100.0f, std::fabs(mx - float(cx)));
    Fill(std::trunc(mx) - 3.0f, float(cy) - 1.0f, 7.0f, 3.0f, 255, 0, 0,
         int32_t((1.0f - dx * 0.01f) * 255.0f));
    const float my = float(cy) + 20.0f * sway.x;
    const float dy = std::min(100.0f, std::fabs(my - float(cy)));
    Fill(float(cx) - 1.0f, std::trunc(my) - 3.0f, 3.0f, 7.0f, 255, 0, 0,
         int32_t((1.0f - dy * 0.01f) * 255.0f));
    // Drawn after the hairs, posts and marks so that the mask lies over their outer ends. It also
    // turns the sheet white, which is why the centre's tint is set afterwards.
    drawSightMask(SPRITE_SCOPE_MASK, rect, true);
    drawRangeReadout(float(cx + w / 8), float(cy - 4), player);
    SetEffectsColour(ByNightVision(NEAR_BLACK));
    EffectsSprite(SPRITE_SCOPE_CENTRE, float(cx), float(cy));
    if (g_HudSheets.effects)
        g_HudSheets.effects->SetScale(100);
}

void drawAntiTankSight(bool firstPerson, const Rect& rect, CLocalPlayer* player)
{
    if (!firstPerson)
    {
        drawCrosshairQuads(RecordOf(player));
        return;
    }
    const int32_t w = rect.W(), h = rect.H(), cx = rect.CX(), cy = rect.CY();
    // An amber film at a quarter of full strength, laid down first so that the rest of the sight
    // is drawn on top; night vision has its own look and goes without it.
    if (!overlayNightVision)
        Fill(float(rect.left), float(rect.top), float(w), float(h), 252, 169, 11, 64);
    drawZoomFlash(rect, player);
    drawPosts(rect, h / 2);
    drawSightMask(SPRITE_SCOPE_MASK, rect, true);
    // Must follow the mask, which leaves the sheet white. The readout in between colours the font
    // and not this sheet, so the ring and the centre share this tint.
    SetEffectsColour(overlayNightVision == 1 ? NIGHT_VISION_YELLOW : NEAR_BLACK);
    drawScaledSightMask(SPRITE_AT_RING, rect, 0.5f, 0.5f);
    drawRangeReadout(float(cx + w / 8), float(cy - 4), player);
    EffectsSprite(SPRITE_AT_CENTRE, float(cx), float(cy));
}

// In first person the mark sits at the given centre, as thin ticks whose length follows the
// soldier's displayFactor, or as a sprite for the radio.
void drawGunCrosshair(bool firstPerson, int32_t cx, int32_t cy, CLocalPlayer* player, bool radio)
{
    const ViewOverlayRecord& r = RecordOf(player);
    if (!firstPerson)
    {
        drawCrosshairQuads(r);
        return;
    }
    if (radio)
        EffectsSprite(SPRITE_RADIO_CENTRE, float(cx), float(cy));
    else
        drawTicks(float(cx), float(cy), float(CROSSHAIR_SIZE), r.displayFactor, false);
}

// A null record stands for the radio, which has no weapon record to choose a sight by. Nothing is
// drawn for a soldier without health.
void drawScopeView(bool firstPerson, CLocalPlayer* player, const WeaponStats* record)
{
    CHLOUnit* soldier = SoldierOf(player);
    CRenderDevice* device = g_pRenderDevice;
    if (!soldier || soldier->health <= 0.0f || !device)
        return;
    const Rect rect = FittedView(player);
    const uint32_t lighting = device->GetLighting();
    device->SetLighting(0);
    device->SetZWrite(0);
    device->SetZEnable(firstPerson ? 0 : 1);
    const int32_t mode = device->SetRenderMode(1);
    SetEffectsColour(WHITE);
    device->SetBilinearFilter(0);
    SetEffectsColour(ByNightVision(WHITE));
    if (!record)
        drawGunCrosshair(firstPerson, rect.CX(), rect.CY(), player, true);
    else if (record->weaponClass == WEAPON_SNIPER_RIFLE)
        drawSniperScope(firstPerson, rect, player);
    else if (record->weaponClass == WEAPON_ANTI_TANK || record->weaponClass == WEAPON_ANTI_TANK_WITH_DELAY)
        drawAntiTankSight(firstPerson, rect, player);
    else
        drawGunCrosshair(firstPerson, rect.CX(), rect.CY(), player, false);
    if (g_HudSheets.effects)
        g_HudSheets.effects->SetScale(100);
    // Lighting and render mode go back to the values found here, while depth writing and filtering
    // are simply switched on. The depth test is left as set above; drawPlayerViewOverlay restores
    // it at its end.
    device->SetZWrite(1);
    device->SetLighting(int32_t(lighting));
    device->SetRenderMode(mode);
    device->SetBilinearFilter(1);
}

void drawBinocularView(bool firstPerson, const Rect& rect, CLocalPlayer* player)
{
    if (!firstPerson)
        return;
    drawZoomFlash(rect, player);
    drawSightMask(SPRITE_BINOCULAR_MASK, rect, true);
}

// The hint appears when the sighted soldier can be treated: not hostile, not a prisoner, not
// really dead, and nearer than 300 units, which the range readout would show as 3.99 m.
void drawMediKitView(CLocalPlayer* player, bool firstPerson)
{
    auto* target = dynamic_cast<CHLOGrunt*>(player->m_pSightedObject);
    if (!target || IsSideHostile(int8_t(LocalSide), target->side) || player->m_SightDistance >= 300.0f)
        return;
    const HumanStats* human = target->GetHumanStats();
    if ((human && human->characterType == CHARACTER_POW) || MissionSoldierReallyDead(target))
        return;
    CSpriteRender* sheet = g_HudSheets.interfaceSheet;
    if (!firstPerson || !sheet || !g_pGameClock)
        return;
    const float phase = float(g_pGameClock->GetCyclePhase(1000, 100));
    // Half a sine wave per cycle: phase 0 gives alpha 0, phase 50 the full 255, phase 100 fades
    // out again. The max stops a slightly negative sine from becoming a huge unsigned alpha.
    sheet->SetAlpha(uint32_t(std::max(0, int32_t(FastSin(PI * phase * 0.01f) * 255.0f))));
    const Rect rect = FittedView(player);
    sheet->DrawSprite(SPRITE_MEDI_KIT_HINT, float(rect.CX()), float(rect.CY()));
    // The interface sheet is shared, so its alpha must be full again for whatever is drawn next.
    sheet->SetAlpha(255);
}

// Whether the level script lets the designator take the sighted object.
bool DesignatorAccepts(CLocalPlayer* player, CHLO* target)
{
    if (!g_GameCalls.levelScriptBound())
        return true;
    // The answer starts at 0, so a bound script has to say yes with 1; silence is a refusal.
    int32_t args[2] = {target->id, 0};
    g_GameCalls.levelEvent(EVENT_QUERY_SIGHTED_TARGET, args);
    bool accepted = false;
    if (args[1] == 1)
    {
        // These types must still have health left to be accepted; other types pass on the script's
        // word alone.
        if (target->type <= HLOTYPE_GRUNT || target->type == HLOTYPE_FEATURE ||
            target->type == HLOTYPE_DESTRUCTIBLE)
            accepted = MissionObjectHealth(target) > 0.0f;
        else
            accepted = true;
    }
    // A refusal restarts the hold time. CLocalPlayer::UpdateViewItem measures its five seconds
    // from the same field, so this draw step also delays when ACTION can mark the target.
    if (!accepted)
        player->m_SightedSince = Now();
    return accepted;
}

void drawOpticalItemView(CLocalPlayer* player)
{
    const Rect rect = FittedView(player);
    ViewOverlayRecord& r = RecordOf(player);
    r.designationAccepted = 0;
    CHLO* target = player->m_pSightedObject;
    // An object of the local side is refused without asking the script, and its hold time keeps
    // running.
    if (target && target->side != LocalSide)
        r.designationAccepted = DesignatorAccepts(player, target) ? 1 : 0;
    drawSightMask(SPRITE_SCOPE_MASK, rect, true);
    drawPosts(rect, rect.H() / 3);
    const uint32_t now = Now();
    // Worked out after DesignatorAccepts, which may have just moved m_SightedSince. The comparison
    // is strict, so the lock shows from 5001 ms.
    const bool locked = player->m_SightedSince + LOCK_MS < now;
    if (r.designationAccepted && g_HudSheets.smallFont && g_pLocale)
    {
        const char16_t* text = g_pLocale->GetString(locked ? TEXT_LOCKED : TEXT_LOCKING);
        if (text)
        {
            // Keeps the text's distance from the top in proportion to the interface: 50 pixels at
            // scale 1, 100 at scale 2.
            const float scale = g_HudSheets.interfaceSheet ? g_HudSheets.interfaceSheet->GetScaleY() : 1.0f;
            const float x = float(rect.left + (rect.W() - g_HudSheets.smallFont->GetStringWidth(text)) / 2);
            g_HudSheets.smallFont->DrawString(text, x, float(rect.top + int32_t(50.0f * scale)));
        }
    }
    SetEffectsColour(!r.designationAccepted ? NEAR_BLACK : locked ? LOCK_RED : designatorPulseColour);
    EffectsSprite(SPRITE_DESIGNATOR_CENTRE, float(rect.CX()), float(rect.CY()));
    if (!r.designationAccepted)
        return;
    const uint32_t e = now - player->m_SightedSince;
    if (locked)
    {
        // The flag lets the lock sound play once per lock; the next locking beep clears it, so a
        // new target can sound again.
        if (!designatorLockSoundPlayed)
        {
            g_OverlayPlayerCalls.playItemEvent(player->m_pControlledUnit, SOUND_LOCKED);
            designatorLockSoundPlayed = 1;
        }
        return;
    }
    // The beeps quicken as the lock nears: every 500 ms up to 2000 ms of holding, 250 ms at 4000
    // and 200 at 5000. The test for 0 lets the first beep come without delay and keeps the
    // division away from zero.
    const uint32_t interval = e == 0 ? 0 : e < 1000 ? 500 : std::min<uint32_t>(500, 1000000 / e);
    if (now > designatorLastBeepTime + interval)
    {
        g_OverlayPlayerCalls.playItemEvent(player->m_pControlledUnit, SOUND_LOCKING);
        designatorLastBeepTime = now;
        designatorLockSoundPlayed = 0;
    }
}

void drawPointingView(CLocalPlayer* player)
{
    const Rect rect = FittedView(player);
    // Asked for once per draw, since the call may move the facing on; the value serves both the
    // blinking and the arrow's angle.
    const float facing = g_OverlayPlayerCalls.advanceFacing(player);
    // While the facing is not 0 the arrow blinks, hidden for the first 250 ms of each half second.
    const bool hidden = facing != 0.0f && Now() % 500 < 250;
    const FVEC3& point = player->m_SightPoint;
    // A sight point of exactly (0, 0, 0) counts as no point.
    const bool invalid = player->m_SightOverhead || (point.x == 0.0f && point.y == 0.0f && point.z == 0.0f);
    SetEffectsColour(invalid ? LOCK_RED : WHITE);
    if (!hidden && g_HudSheets.effects)
        g_HudSheets.effects->DrawSpriteRotated(SPRITE_POINTER_ARROW, float(rect.CX()), float(rect.CY()),
                                               -(facing + 180.0f));
    SetEffectsColour(WHITE);
    drawRangeReadout(float(rect.CX() + rect.W() / 16), float(rect.CY() - 4), player);
}

void drawSatelliteFrame()
{
    if (!g_pScreenEffects)
        return;
    const float screenW = float(ScreenW()), screenH = float(ScreenH());
    const uint32_t c = satelliteOverlay.colour;
    const int32_t red = int32_t((c >> 16) & 0xFF), green = int32_t((c >> 8) & 0xFF), blue = int32_t(c & 0xFF),
                  alpha = int32_t(c >> 24);
    // Takes fractions of the screen, so the frame fits any resolution: on 1280 by 960 the corner
    // (0.15, 0.15) lands at (192, 144) and its horizontal arm ends at 345.
    auto line = [&](float x0, float y0, float x1, float y1)
    {
        g_pScreenEffects->DrawLine(std::trunc(x0 * screenW), std::trunc(y0 * screenH),
                                   std::trunc(x1 * screenW), std::trunc(y1 * screenH), red, green, blue,
                                   alpha);
    };
    // The third number is the horizontal direction that leads inwards; the vertical one follows
    // from which half the corner lies in.
    const float corners[4][3] = {
        {0.15f, 0.15f, 1.0f}, {0.85f, 0.15f, -1.0f}, {0.15f, 0.85f, 1.0f}, {0.85f, 0.85f, -1.0f}};
    for (const auto& k : corners)
    {
        const float inward = k[1] < 0.5f ? 0.12f : -0.12f;
        line(k[0], k[1], k[0] + 0.12f * k[2], k[1]);
        line(k[0], k[1], k[0], k[1] + inward);
    }
    const float crosses[6][2] = {{0.3f, 0.3f}, {0.3f, 0.7f}, {0.7f, 0.3f},
                                 {0.7f, 0.7f}, {0.5f, 0.3f}, {0.5f, 0.7f}};
    for (const auto& p : crosses)
    {
        line(p[0] - 0.05f, p[1], p[0] + 0.05f, p[1]);
        line(p[0], p[1] - 0.05f, p[0], p[1] + 0.05f);
    }
}

void projectOverlaySightPoint(int32_t index, CHLO* soldier)
{
    ViewOverlayRecord& r = viewOverlayRecords[std::clamp(index, 0, VIEW_OVERLAY_RECORDS - 1)];
    if (g_pCamera)
    {
        FVEC3 projected[2];
        // The joint's place is filled with the soldier's position beforehand, because the default
        // jointPosition writes nothing and the projection needs a usable point.
        FVEC3 points[2] = {r.worldPoint, soldier->GetPosition()};
        g_OverlayPlayerCalls.jointPosition(soldier, JOINT_SIGHT, &points[1]);
        float rhw[2] = {1.0f, 1.0f};
        g_pCamera->ProjectPoints(points, projected, 2, rhw);
        r.depth = projected[1].z * 1.000001f;
        r.rhw = rhw[1];
        const float px = projected[0].x, py = projected[0].y;
        // A point that has just appeared is taken over directly for its first frames; otherwise
        // the crosshair would glide in from wherever it was last shown.
        if (r.consecutiveFrames < SNAP_FRAMES)
        {
            r.screenX = int32_t(px);
            r.screenY = int32_t(py);
        }
        else
        {
            const float dx = px - float(r.screenX), dy = py - float(r.screenY);
            const float d = std::sqrt(dx * dx + dy * dy);
            // Covers ten times the frame time of the remaining distance: at 0.02 s and 100 pixels
            // away it moves 20. Frames longer than 0.1 s would overshoot, so the step is cut to
            // the target below.
            const float step = GameFrameDelta() * d * 10.0f;
            if (step > d)
            {
                r.screenX = int32_t(px);
                r.screenY = int32_t(py);
            }
            else if (d > 0.0f)
            {
                r.screenX = int32_t(float(r.screenX) + dx / d * step);
                r.screenY = int32_t(float(r.screenY) + dy / d * step);
            }
        }
    }
    // The tick length follows the stance by at most 1.0 per second and ignores gaps up to 0.025,
    // so it doesn't tremble. The stance is read afterwards, so the display chases the value of the
    // previous call.
    const float gap = r.stanceFactor - r.displayFactor;
    if (std::fabs(gap) > 0.025f)
        r.displayFactor += std::clamp(gap, -GameFrameDelta(), GameFrameDelta());
    r.stanceFactor = g_OverlayPlayerCalls.stanceFactor(soldier);
}
} // namespace

ViewOverlayRecord viewOverlayRecords[VIEW_OVERLAY_RECORDS] = {};
TimedImage timedImages[TIMED_IMAGES];
SatelliteOverlay satelliteOverlay = {0, 0xB2B2B2B2u};
int32_t overlayNightVision = 0;
uint32_t designatorPulseColour = 0xFF000000u;
int32_t designatorLockSoundPlayed = 0;
uint32_t designatorLastBeepTime = 0;

// The entries are filled by position, so their order must match the struct. The defaults mean not
// pointing, facing 0 and no sway; the stance factor is 1 for anything but a grunt.
OverlayPlayerCalls g_OverlayPlayerCalls = {
    [](CLocalPlayer*) { return 0; },
    [](CLocalPlayer*) { return 0.0f; },
    [](CLocalPlayer*) { return FVEC3(0.0f, 0.0f, 0.0f); },
    [](CHLO* soldier)
    {
        auto* grunt = dynamic_cast<CHLOGrunt*>(soldier);
        return grunt ? grunt->GetStanceFactor() : 1.0f;
    },
    [](CHLO*, int32_t, FVEC3*) { return 0; },
    [](CHLO* soldier, int32_t event)
    {
        auto* unit = dynamic_cast<CHLOUnit*>(soldier);
        CHLOItem* item = unit ? unit->GetCurrentItem() : nullptr;
        if (item && item->soundBank && g_pSoundManager)
            g_pSoundManager->PlayEvent2D(item->soundBank, SoundEventId(event), 0);
    },
};

// Converts world units to metres by 0.01 * 1.33, so 1000 units read "13.30m". The text is cut to
// fit size.
void formatRangeReadout(float sightDistance, char* out, uint32_t size)
{
    if (sightDistance == NOTHING_SIGHTED)
        std::snprintf(out, size, "XXX.XXm");
    else
        std::snprintf(out, size, "%.2fm", double(sightDistance * 0.01f * 1.33f));
}

// The fractions come as x, width, y, height, not x, y first. On 1280 by 960, {0.25, 0.5, 0.1, 0.2}
// gives x 320, width 640, y 96, height 192. Pixels are fixed here and don't follow a later change
// of resolution.
void setTimedImage(TimedImage* entry, int32_t image, float seconds, const float fractions[4])
{
    if (!entry || !fractions)
        return;
    const float screenW = float(ScreenW()), screenH = float(ScreenH());
    entry->imageId = image;
    entry->secondsLeft = seconds;
    entry->x = int32_t(screenW * fractions[0]);
    entry->width = int32_t(screenW * fractions[1]);
    entry->y = int32_t(screenH * fractions[2]);
    entry->height = int32_t(screenH * fractions[3]);
}

// Doesn't reserve the slot: it stays free until setTimedImage gives it an image, so fill it before
// searching again. Null when the table is full.
TimedImage* findFreeTimedImage()
{
    for (TimedImage& image : timedImages)
        if (image.imageId == -1)
            return &image;
    return nullptr;
}

void clearTimedImages()
{
    for (TimedImage& image : timedImages)
        image = TimedImage{-1, 0.0f, 0, 0, 0, 0};
}

// Drops the points but keeps pixels and frame counts, so a point set again in the next frame goes
// on gliding smoothly.
void clearOverlayEntries()
{
    for (ViewOverlayRecord& r : viewOverlayRecords)
        r.hasPoint = 0;
}

void setOverlaySightPoint(const FVEC3& point, int32_t index)
{
    if (index < 0 || index >= VIEW_OVERLAY_RECORDS)
        return;
    ViewOverlayRecord& r = viewOverlayRecords[index];
    const uint32_t frame = g_pInterfaceClock ? g_pInterfaceClock->m_FrameCount : 0;
    r.hasPoint = 1;
    r.worldPoint = point;
    // Counts frames in a row. A skipped frame, or a second call within the same frame, starts
    // again at 0 and makes the projection snap, so call it once per frame and index.
    r.consecutiveFrames = frame == r.lastFrame + 1 ? r.consecutiveFrames + 1 : 0;
    r.lastFrame = frame;
}

void resetPlayerOverlay(int32_t index)
{
    if (index < 0 || index >= VIEW_OVERLAY_RECORDS)
        return;
    ViewOverlayRecord& r = viewOverlayRecords[index];
    r.hasPoint = 0;
    r.consecutiveFrames = 0;
    r.lastFrame = 0;
    // Both factors get the same value, so the ticks start at the right length instead of easing
    // towards it.
    if (CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(index) : nullptr)
        if (player->m_pControlledUnit)
            r.stanceFactor = r.displayFactor = g_OverlayPlayerCalls.stanceFactor(player->m_pControlledUnit);
}

void resetOverlayState()
{
    designatorLockSoundPlayed = 0;
    // A beep time left from a later clock reading would hold the beeps back until the clock passed
    // it.
    designatorLastBeepTime = 0;
}

// While the pointing view is on, the item's sight depends on the head-view wish saved in
// m_SavedHeadViewWanted; otherwise it is allowed.
int32_t CLocalPlayer::ItemViewAllowed() const
{
    return m_PointingView ? m_SavedHeadViewWanted : 1;
}

void drawPlayerViewOverlay(CLocalPlayer* player)
{
    CRenderDevice* device = g_pRenderDevice;
    if (!player || !device)
        return;
    const uint32_t now = Now();
    // Swings between 0 and 255 every 750 ms. The factor 65536 below moves it into the red byte,
    // and the clamp keeps a small overshoot of the sine out of the neighbouring bytes.
    const int32_t pulse = int32_t((FastSin(2.0f * PI * float(now % 750) / 750.0f) + 1.0f) * 0.5f * 255.0f);
    designatorPulseColour = 0xFF000000u + uint32_t(std::clamp(pulse, 0, 255)) * 65536u;

    const uint32_t lighting = device->GetLighting();
    device->SetLighting(0);
    const uint32_t zEnable = device->SetZEnable(0);
    const int32_t mode = device->SetRenderMode(1);
    const int32_t bilinear = device->SetBilinearFilter(1);
    SetEffectsColour(WHITE);

    for (TimedImage& image : timedImages)
    {
        if (image.imageId == -1)
            continue;
        // Each call takes one frame's time off the images, even without a sheet to draw them. A
        // slot whose time drops below 0 is freed at once and not drawn again.
        image.secondsLeft -= GameFrameDelta();
        if (image.secondsLeft < 0.0f)
            image.imageId = -1;
        else if (g_HudSheets.effects)
            g_HudSheets.effects->DrawSpriteStretched(image.imageId, float(image.x), float(image.y),
                                                     float(image.x + image.width),
                                                     float(image.y + image.height));
    }
    if (satelliteOverlay.enabled)
        drawSatelliteFrame();

    CHLOUnit* soldier = SoldierOf(player);
    const CPlayerCamera* camera = player->m_pCamera;
    const int32_t cameraMode = camera ? camera->m_Mode : PLAYER_CAMERA_NONE;
    bool show = soldier && soldier->IsActive() && cameraMode != PLAYER_CAMERA_FREE;
    // Outside the head view the overlay needs a chase camera in the player's viewport; without a
    // camera manager it stays hidden.
    if (show && cameraMode != PLAYER_CAMERA_HEAD)
        show = g_pCameraManager &&
               g_pCameraManager->GetCameraType(g_pCameraManager->GetViewportCamera(player->m_Viewport)) ==
                   CAMERA_TYPE_CHASE;
    if (show && g_pScreenEffects)
        show = g_pScreenEffects->GetBarState() != 1 && g_pScreenEffects->GetBarState() != 2;
    if (show)
    {
        // A cut scene counts as first person, so the sights draw their full form there even if the
        // player's camera is in another mode.
        const bool firstPerson = cameraMode == PLAYER_CAMERA_HEAD || CutScene();
        const int32_t viewport = player->m_Viewport;
        CScreenEffects* view =
            viewport >= 0 && viewport < VIEWPORT_EFFECTS ? g_pViewScreenEffects[viewport] : nullptr;
        // Read anew for this player's viewport before the sights are drawn, since their tints come
        // from this shared value.
        overlayNightVision = view ? view->GetNightVision() : 0;
        // Runs for whatever item he holds, so that pixel and tick length are current when a
        // crosshair needs them. The soldier must not be null, which show guarantees here.
        projectOverlaySightPoint(player->m_MapperPlayer, soldier);
        CHLOItem* item = soldier->GetCurrentItem();
        // Pointing takes precedence over the sight of the item in hand.
        if (g_OverlayPlayerCalls.pointingView(player))
            drawPointingView(player);
        else if (item && player->ItemViewAllowed())
        {
            const int32_t type = item->StatType();
            if (item->IsFirearm())
            {
                // The cast relies on IsFirearm: a firearm's stat is read as a WeaponStats record.
                // One without a record draws nothing, since a null passed on would mean the radio.
                if (const WeaponStats* record = static_cast<const WeaponStats*>(item->stat))
                    drawScopeView(firstPerson, player, record);
            }
            else if (type == STAT_BINOCULARS || type == STAT_NIGHT_VISION_GOGGLES)
                drawBinocularView(firstPerson, FittedView(player), player);
            else if (type == STAT_MEDI_KIT)
                drawMediKitView(player, firstPerson);
            else if (type == STAT_LASER_DESIGNATOR && firstPerson)
                drawOpticalItemView(player);
            else if (type == STAT_RADIO && firstPerson)
                drawScopeView(firstPerson, player, nullptr);
        }
    }
    // Undoes the set-up from the top of the function, including the depth test that drawScopeView
    // may have changed.
    device->SetZEnable(zEnable);
    device->SetLighting(int32_t(lighting));
    device->SetRenderMode(mode);
    device->SetBilinearFilter(bilinear);
    if (g_HudSheets.effects)
        g_HudSheets.effects->SetScale(100);
}
