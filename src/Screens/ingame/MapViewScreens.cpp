/*
 * Draws the level's map with unit and objective markers, and runs the two pausing screens built on
 * it, the briefing and the objective list. The global g_MapViewState holds the image index, scale,
 * world box and scroll: SetMapImage fills it, WorldToMap uses it to turn world points into
 * fractions of the map, and the drawing turns those fractions into pixels. Each screen's Enter
 * refreshes the map's size, lays the screen out, pauses the game and goes to page 0, and its Leave
 * ends the pause. Texts and objectives come through g_MapMissionCalls, whose defaults supply
 * nothing. Both screens share one page number.
 */
#include "Screens/ingame/MapViewScreens.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameServices.h"
#include "movie/MoviePause.h"
#include "records/StatRecords.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/ValueAnimator.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t EVENT_PLAY_STARTED = 50;
constexpr int32_t KEY_ENTER = 28;
constexpr uint32_t PAGE_COLOUR = 0xFFC0E6C0u;
// Objective rows take the ids 1081 to 1087 and the fillers start right after at 1088, so one
// comparison with FIRST_OBJECTIVE_ID + MAX_LISTED tells them apart. Raising MAX_LISTED means
// moving FIRST_FILLER_ID as well.
constexpr int16_t FIRST_OBJECTIVE_ID = 1081;
constexpr int32_t MAX_LISTED = 7;
constexpr int16_t FIRST_FILLER_ID = 1088;
constexpr int32_t ITEM_WIDTH = 256;
// The text's indent, the check box 28 pixels in from the row's right end and
// a gap before it.
constexpr int32_t CHECK_BOX_ROOM = 6 + 28 + 4;
constexpr int32_t PAGE_GAP = 18;

const char16_t* NoText(int32_t, int32_t)
{
    return nullptr;
}
uint32_t NoTitle()
{
    return 0;
}
int32_t NoObjective(int32_t, MapObjective*)
{
    return 0;
}
int32_t NoMarkerStep(int32_t, int32_t)
{
    return 0;
}

constexpr uint32_t INSTANCE_HIDDEN_FROM_MAP = 0x20000;
constexpr int32_t OBJECT_KIND_NO_MAP = 8;
constexpr int32_t SPRITE_OWN_UNIT = 61;
constexpr int32_t SPRITE_CIVILIAN = 62;
constexpr int32_t SPRITE_OTHER_UNIT = 63;
constexpr int32_t SPRITE_PLAYER_UNIT = 64;
constexpr int32_t SPRITE_OBJECTIVE_MARKER = 75;

// The unit is its own side's, or a soldier of the side tracks it as a threat.
bool IsSpottedBySide(CHLO* unit, int32_t side)
{
    if (unit->side == side)
        return true;
    // Only the side's grunts are searched, so what its vehicles track does not count. IsUnit is
    // asked before the cast because threats is a member of CHLOUnit.
    for (CHLO* watcher = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); watcher; watcher = watcher->next)
        if (watcher->IsUnit())
            for (const UnitThreat& threat : static_cast<CHLOUnit*>(watcher)->threats)
                if (threat.object == unit)
                    return true;
    return false;
}

CHLO* PlayerOneUnit()
{
    CLocalPlayer* player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
    return player ? player->m_pControlledUnit : nullptr;
}

CTextRender* PageFont()
{
    return g_MenuContext.mediumFont;
}

// The height a text takes in the box's width (one line without a font).
int32_t TextHeight(const char16_t* text, const ScreenRect& box)
{
    CTextRender* font = PageFont();
    if (!font)
        return PAGE_GAP;
    // The bottom of 100000 keeps the box from limiting the height. Left and right must be those of
    // the box drawn into later, or the lines would wrap differently and the measured height would
    // be wrong.
    const TextBox inner{box.left, 0, box.right, 100000};
    TextBox measure{};
    font->DrawTextBox(text, &inner, CTextRender::ALIGN_LEFT | CTextRender::ALIGN_TOP, 0, 0, &measure, 0,
                      nullptr, -1);
    return measure.bottom - measure.top;
}

bool BlinkOn()
{
    // Off for the clock's remainders 0 to 500 and on for 501 to 999. It reads the real clock,
    // which both screens ask to keep running during their pause.
    return RealTimeNow() % 1000u > 500u;
}

void ObjectiveCallback(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    // The callback gets no screen pointer, so the screen is looked up by its id; the cast needs a
    // CObjectiveMenu to be registered there.
    if (auto* menu = static_cast<CObjectiveMenu*>(getMenuScreen(SCREEN_OBJECTIVES)))
        menu->DrawObjective(id, x, y);
}
} // namespace

MapViewState g_MapViewState{};
CSpriteRender* g_pMapImageSheet = nullptr;
MapMissionCalls g_MapMissionCalls = {NoText, NoTitle, NoObjective, NoMarkerStep};
uint8_t CMapViewScreen::s_Page = 0;

void CMapViewScreen::ClearMapViewState()
{
    g_MapViewState = MapViewState{};
    // Index 0 is a usable image, as the checks are for values below 0, so a cleared state needs -1
    // to mean no map.
    g_MapViewState.imageIndex = -1;
}

bool CMapViewScreen::DetailView()
{
    return isObjectiveDetailView() != 0;
}

bool CMapViewScreen::Allocate()
{
    ClearMapViewState();
    return AllocateItems(1, 1);
}

void CMapViewScreen::SetMapImage(int32_t index)
{
    // The order matters: clearing wipes the scale, scroll and world box, and UpdateMapSize does
    // nothing until the index is set. Without an environment the world box stays as cleared.
    ClearMapViewState();
    g_MapViewState.imageIndex = index;
    UpdateMapSize();
    if (CEnvironment* environment = g_pEnvironment)
    {
        const FVEC3& low = environment->m_BoundsMin;
        const FVEC3& high = environment->m_BoundsMax;
        g_MapViewState.worldExtent = FVEC3(high.x - low.x, high.y - low.y, high.z - low.z);
        g_MapViewState.worldOrigin = low;
    }
}

void CMapViewScreen::SetWorldBox(const FVEC3& maximum, const FVEC3& minimum)
{
    // Takes the maximum corner first. SetMapImage clears the box and takes the environment's
    // bounds, so a box of the caller's own has to be set after it.
    if (g_MapViewState.imageIndex < 0)
        return;
    g_MapViewState.worldExtent = FVEC3(maximum.x - minimum.x, maximum.y - minimum.y, maximum.z - minimum.z);
    g_MapViewState.worldOrigin = minimum;
}

void CMapViewScreen::UpdateMapSize()
{
    MapViewState& state = g_MapViewState;
    CSpriteRender* sheet = g_pMapImageSheet;
    if (state.imageIndex < 0 || !sheet)
        return;
    const float width = float(sheet->GetWidthRaw(state.imageIndex));
    const float height = float(sheet->GetHeightRaw(state.imageIndex));
    if (width <= 0.0f || height <= 0.0f)
        return;
    // The longer side is fitted to 256 pixels: an image of 512 by 256 gets fitScale 0.5 and a map
    // of 256 by 128. At zoom 2 half of each axis is visible, hence the 0.5 below; zoom and visible
    // part have to change together.
    state.fitScale = std::min(256.0f / width, 256.0f / height);
    state.zoom = 2.0f;
    state.visibleU = state.visibleV = 0.5f;
    state.mapWidth = state.fitScale * width;
    state.mapHeight = state.fitScale * height;
}

// Overwrites the point: x becomes u, z becomes v and y the fraction of the height. v runs against
// world z, so with origin 0 and extent 200 a point at x 50, z 50 gets u 0.25 and v 0.75. A point
// outside the x and z range returns false and is left untouched; its height is not tested.
bool CMapViewScreen::WorldToMap(FVEC3* point, bool ignoreZoom)
{
    const MapViewState& state = g_MapViewState;
    const FVEC3& o = state.worldOrigin;
    const FVEC3& e = state.worldExtent;
    if (point->x < o.x || point->x > o.x + e.x || point->z < o.z || point->z > o.z + e.z)
        return false;
    // An axis without extent gives 0 instead of a division by zero.
    auto ratio = [](float value, float origin, float extent)
    { return extent != 0.0f ? (value - origin) / extent : 0.0f; };
    float u = std::fabs(ratio(point->x, o.x, e.x));
    float v = std::fabs(ratio(point->z, o.z, e.z) - 1.0f);
    point->y = std::fabs(ratio(point->y, o.y, e.y));
    if (DetailView() && !ignoreZoom)
    {
        // Makes the fractions relative to the visible window. With zoom 2 and scrollU 0.25, u 0.5
        // stays 0.5 but 0.9 becomes 1.3, outside the window, so a true result does not mean
        // visible and callers test for 0 to 1 themselves.
        u = state.zoom * u - state.zoom * state.scrollU;
        v = state.zoom * v - state.zoom * state.scrollV;
    }
    point->x = u;
    point->z = v;
    return true;
}

void CMapViewScreen::CentreOn(const FVEC3& point)
{
    MapViewState& state = g_MapViewState;
    // Works on a copy, because WorldToMap overwrites its argument. The zoom is ignored since the
    // scroll is a fraction of the whole image; otherwise the old scroll would enter the new one.
    FVEC3 map = point;
    if (WorldToMap(&map, true))
    {
        state.scrollU = map.x - state.visibleU / 2.0f;
        state.scrollV = map.z - state.visibleV / 2.0f;
    }
    else
        state.scrollU = state.scrollV = 0.0f;
    // Keeps the window inside the image: u 0.6 gives scrollU 0.35, while u 0.9 gives 0.65, which
    // is cut to 0.5. The upper limit fits because visibleU is 0.5 and so equals 1 - visibleU.
    state.scrollU = std::clamp(state.scrollU, 0.0f, state.visibleU);
    state.scrollV = std::clamp(state.scrollV, 0.0f, state.visibleV);
}

void CMapViewScreen::PlaceMap()
{
    // 128 is half of the 256 pixels that UpdateMapSize fits the map into, so a narrower map is
    // still centred in the picture box.
    m_CentreX = float(pictureBox.left + 128);
    m_CentreY = float(pictureBox.top + 128);
    m_TextBox = {hintLeft, listTop, hintLeft + 256, listBottom - 20};
}

// Breaks the texts into pages anew on each call, starting from the first text, and returns 1 as
// soon as one falls on a page after the asked one, else 0. With draw off it only answers that
// question. For a room of 200 and texts of 90, 80 and 60, the second starts at 108 and ends at
// 188, and the third would start at 206, so it opens page 1.
int32_t CMapViewScreen::LayoutTextPages(const ScreenRect& box, int32_t page, bool draw)
{
    const ScreenRect inner{box.left + 6, box.top + 22, box.right - 6, box.bottom - 6};
    const int32_t room = inner.bottom - inner.top;
    CTextRender* font = PageFont();
    int32_t current = 0, y = 0;
    const char16_t* text = GetPageText(0);
    if (!text)
        return 0;
    // The first null text ends the walk, so texts after a gap are not reached.
    for (int32_t n = 0; text; text = GetPageText(++n))
    {
        const int32_t height = TextHeight(text, inner);
        // A text that does not fit the rest of the page starts the next one.
        if (y > 0 && y + height > room)
        {
            // Needs y above 0, so a text taller than a whole page stays on the page it opens
            // instead of leaving an empty one before it.
            ++current;
            y = 0;
        }
        if (current > page)
            return 1;
        if (current == page && draw && font)
        {
            const TextBox target{inner.left, inner.top + y, inner.right, inner.bottom};
            font->SetColour(PAGE_COLOUR);
            font->DrawTextBox(text, &target, CTextRender::ALIGN_LEFT | CTextRender::ALIGN_TOP, 0, 1, nullptr,
                              0, nullptr, -1);
            font->SetColour(0xFFFFFFFFu);
        }
        y += height + PAGE_GAP;
    }
    return 0;
}

int32_t CMapViewScreen::PageBack()
{
    // The page number is unsigned, so it must not be lowered from 0.
    if (s_Page == 0)
        return 0;
    --s_Page;
    playInterfaceSound(PageSound());
    return 1;
}

int32_t CMapViewScreen::PageForward()
{
    if (!LayoutTextPages(m_TextBox, s_Page, false))
        return 0;
    ++s_Page;
    playInterfaceSound(PageSound());
    return 1;
}

void CMapViewScreen::DrawMap()
{
    const MapViewState& state = g_MapViewState;
    CSpriteRender* sheet = g_pMapImageSheet;
    if (state.imageIndex < 0 || !sheet)
    {
        if (CTextRender* font = PageFont())
        {
            const char16_t* text = MenuText(TEXT_NO_MAP);
            font->DrawString(text, m_CentreX - float(font->GetStringWidth(text)) / 2.0f, m_CentreY);
        }
        return;
    }
    // The corner is worked out from the full size, so while m_MapGrow rises to 1 the image grows
    // out of its top left corner, not out of its centre.
    const float left = m_CentreX - state.mapWidth / 2.0f, top = m_CentreY - state.mapHeight / 2.0f;
    if (DetailView())
    {
        // The detail view keeps the map's size in pixels and stretches only the visible part of
        // the image over it, which is what makes the zoom.
        const float u1 = state.scrollU + state.visibleU, v1 = state.scrollV + state.visibleV;
        sheet->DrawSpriteEx(state.imageIndex, left, top, left + state.mapWidth, top + state.mapHeight,
                            state.scrollU, state.scrollV, u1, v1, 0.0f);
    }
    else
        sheet->DrawSpriteStretched(state.imageIndex, left, top, left + state.mapWidth * m_MapGrow,
                                   top + state.mapHeight * m_MapGrow);
    // The grid: one cell per 32 image pixels at the current scale.
    const float scale = state.fitScale * (DetailView() ? state.zoom : 1.0f);
    // A 512-pixel-wide image at fitScale 0.5 has cells of 16 pixels and 16 columns, in the detail
    // view 32 pixels and 8 columns. The scale can be 0 while no size has been worked out, and the
    // check that follows keeps the column count from dividing by it.
    const float cell = 32.0f * scale;
    if (!g_pScreenEffects || cell <= 0.0f)
        return;
    const int32_t columns = int32_t(state.mapWidth / cell), rows = int32_t(state.mapHeight / cell);
    for (int32_t c = 0; c < columns; ++c)
    {
        // The half puts each line through the middle of its cell.
        const float x = left + (float(c) + 0.5f) * cell;
        g_pScreenEffects->DrawLine(x, top, x, top + float(rows) * cell, 168, 200, 132, 127);
    }
    for (int32_t r = 0; r < rows; ++r)
    {
        const float y = top + (float(r) + 0.5f) * cell;
        g_pScreenEffects->DrawLine(left, y, left + float(columns) * cell, y, 168, 200, 132, 127);
    }
}

void CMapViewScreen::DrawMarker(int32_t sprite, float u, float v, bool highlight, float scale, float angle)
{
    CSpriteRender* sheet = g_MenuContext.sheet;
    // Markers are placed for the full-sized map, so they wait until m_MapGrow is exactly 1; an
    // animation that ended just short of it would keep them hidden.
    if (!sheet || m_MapGrow != 1.0f)
        return;
    const MapViewState& state = g_MapViewState;
    const float x = m_CentreX - state.mapWidth / 2.0f + u * state.mapWidth;
    const float y = m_CentreY - state.mapHeight / 2.0f + v * state.mapHeight;
    const float scaleX = sheet->GetScaleX(), scaleY = sheet->GetScaleY();
    const uint32_t flags = sheet->GetScaleFlags();
    if (scale != 1.0f)
        sheet->SetScaleFactors(scaleX * scale, scaleY * scale, flags);
    // The multiplication copies the grey byte into red, green and blue: 0x80 gives 0xFA808080.
    sheet->SetColour(highlight ? 0xFA000000u | uint32_t(frontEndPulseGrey()) * 0x010101u : 0xFAFFFFFFu);
    if (angle != 0.0f)
        sheet->DrawSpriteRotated(sprite, x, y, angle);
    else
        sheet->DrawSprite(sprite, x, y);
    sheet->SetColour(0xFFFFFFFFu);
    if (scale != 1.0f)
        sheet->SetScaleFactors(scaleX, scaleY, flags);
}

// Returns -1 for an object that gets no marker. The player's own unit is tested before the side,
// or it would take the sprite of the rest of its side.
int32_t CMapViewScreen::UnitMarkerSprite(CHLO* object)
{
    if (!object || !object->IsUnit())
        return -1;
    CHLOUnit* unit = static_cast<CHLOUnit*>(object);
    CEnvInstance* instance = unit->instance;
    if (instance && (instance->m_Flags & INSTANCE_HIDDEN_FROM_MAP))
        return -1;
    const bool ownSide = unit->side == LocalSide;
    if (unit->type == HLOTYPE_VEHICLE)
    {
        if ((instance && instance->m_pObject && instance->m_pObject->m_Type == OBJECT_KIND_NO_MAP) ||
            unit->health <= 0.0f)
            return -1;
    }
    else if (unit->IsGrunt() && ownSide)
    {
        // A grunt of the local side keeps his marker at zero health until this flag is set, while
        // other units lose theirs as soon as their health is gone.
        if (static_cast<CHLOGrunt*>(unit)->flags2 & GRUNT2_REALLY_DEAD)
            return -1;
    }
    else if (unit->health <= 0.0f)
        return -1;
    // A unit of another side shows only while a local grunt tracks it, unless the debug key
    // mappings are active.
    if (!ownSide && !keyGetDebugMappingsActive() && !IsSpottedBySide(unit, LocalSide))
        return -1;
    if (unit == PlayerOneUnit())
        return SPRITE_PLAYER_UNIT;
    if (ownSide)
        return SPRITE_OWN_UNIT;
    return unit->IsCivilian() ? SPRITE_CIVILIAN : SPRITE_OTHER_UNIT;
}

void CMapViewScreen::DrawUnitMarkers()
{
    if (!g_pHLOManager)
        return;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; ++side)
        for (int32_t type = 0; type < HLO_TYPE_COUNT; ++type)
            for (CHLO* object = g_pHLOManager->GetFirstActive(side, type); object && object->IsUnit();
                 object = object->next)
            {
                const int32_t sprite = UnitMarkerSprite(object);
                FVEC3 point = object->GetPosition();
                // The range test is needed on top of WorldToMap, which also accepts points that
                // the detail view has scrolled out of sight.
                if (sprite < 0 || !WorldToMap(&point, false) || point.x < 0.0f || point.x > 1.0f ||
                    point.z < 0.0f || point.z > 1.0f)
                    continue;
                FVEC3 rotation;
                object->GetRotation(rotation);
                DrawMarker(sprite, point.x, point.z, false, 1.0f,
                           sprite == SPRITE_PLAYER_UNIT ? -rotation.y : 0.0f);
            }
}

void CMapViewScreen::CycleObjectiveMarker(int32_t objective)
{
    int32_t moved = 0;
    if (g_pfnMenuControlState(0, CONTROL_OBJECTIVE_NEXT) & CONTROL_PRESSED)
        moved = g_MapMissionCalls.stepMarker(objective, 0);
    else if (g_pfnMenuControlState(0, CONTROL_OBJECTIVE_PREV) & CONTROL_PRESSED)
        moved = g_MapMissionCalls.stepMarker(objective, 1);
    // The objective is read after the step, so the map centres on the marker it reports then. If
    // the step or the read fails, the view stays as it is and no sound plays.
    MapObjective shown{};
    if (!moved || !g_MapMissionCalls.objective(objective, &shown))
        return;
    CentreOn(shown.marker);
    playInterfaceSound(SOUND_MENU_MOVE);
}

// The briefing.
bool CBriefingMenu::Setup()
{
    ComputeLayout();
    const int32_t width = g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 800;
    const int32_t height = g_pRenderDevice ? int32_t(g_pRenderDevice->GetHeight()) : 600;
    panelLeft = 10;
    panelRight = width - 10;
    // A screen height of 600 puts the panel from 172 to 428, the 256 pixels that the map is fitted
    // into.
    panelTop = (height - 256) / 2;
    panelBottom = panelTop + 256;
    PlaceMap();
    // The briefing has no growing animation; without the full 1, DrawMarker would draw nothing.
    m_MapGrow = 1.0f;
    return true;
}

void CBriefingMenu::Enter()
{
    // SetMapImage gets no size while the image sheet is missing, so the size is worked out again
    // on entry.
    UpdateMapSize();
    Setup();
    PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK | PAUSE_BLACKOUT);
    s_Page = 0;
}

void CBriefingMenu::Leave(int32_t)
{
    PauseGameForMovie(0, 0);
    keySetMappingsEnabled(1);
    if (g_pPlayerManager)
        g_pPlayerManager->m_PauseEnabled = 1;
}

const char16_t* CBriefingMenu::GetPageText(int32_t n)
{
    // Six texts at most: n 0 asks for text(3, 3) and n 5 for text(3, 8).
    return n >= 0 && n < 6 ? g_MapMissionCalls.text(3, n + 3) : nullptr;
}

int32_t CBriefingMenu::Process()
{
    const auto inBox = [](const ScreenRect& box)
    {
        const int32_t x = g_CursorX, y = g_CursorY;
        return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
    };
    if (menuBackPressed(0) || g_pfnSmallMenuKeyPressed(KEY_ENTER))
        goToScreen(SCREEN_IN_GAME);
    // The arrow boxes are those of the last Render, which sets them even while an arrow is blinked
    // off, so a click in the dark half second counts too.
    if (MouseButtonPressed(0))
    {
        if (inBox(m_UpArrow))
            PageBack();
        else if (inBox(m_DownArrow))
            PageForward();
    }
    if (IsOptionSet('u'))
        goToScreen(SCREEN_IN_GAME);
    // Reads the current screen after the goToScreen calls above, so it has to stay below them.
    if (g_CurrentScreenId == SCREEN_IN_GAME && g_QuestionCalls.levelScriptBound())
        g_pfnSendLevelEvent(EVENT_PLAY_STARTED, nullptr);
    return 0;
}

void CBriefingMenu::Render()
{
    m_UpArrow = m_DownArrow = ScreenRect{};
    if (g_pScreenEffects && g_pRenderDevice)
        g_pScreenEffects->DrawRect(0.0f, 0.0f, float(g_pRenderDevice->GetWidth()),
                                   float(g_pRenderDevice->GetHeight()), 0, 0, 0, 127, 1, 0);
    DrawMap();
    DrawUnitMarkers();
    CTextRender* font = PageFont();
    int32_t top = m_TextBox.top;
    // Each heading pushes top down for what follows: the title by what the call returns, the
    // subtitle by 18. With neither, the pages begin at the box's own top.
    if (uint32_t title = g_MapMissionCalls.titleTextId())
        top = int32_t(DrawLocalisedTextBox(title, m_TextBox.left, m_TextBox.right, m_TextBox.top, 0));
    if (const char16_t* subtitle = g_MapMissionCalls.text(1, 0); subtitle && font)
    {
        font->DrawString(subtitle, float(m_TextBox.left), float(top));
        top += 18;
    }
    m_TextTop = top;
    const ScreenRect pages{m_TextBox.left, m_TextTop, m_TextBox.right, m_TextBox.bottom};
    // Draws the current page and also tells whether another follows, which decides on the second
    // arrow.
    const int32_t more = LayoutTextPages(pages, s_Page, true);
    CSpriteRender* sheet = g_MenuContext.sheet;
    if (!sheet)
        return;
    const float halfW = sheet->GetWidth(SPRITE_ARROW_LEFT) / 2.0f,
                halfH = sheet->GetHeight(SPRITE_ARROW_LEFT) / 2.0f;
    const float width = float(m_TextBox.right - m_TextBox.left);
    // The arrows stand at a quarter and three quarters of the width: a box from 500 to 756 has
    // them at 564 and 692.
    const float upX = float(m_TextBox.left) + width / 4.0f,
                downX = float(m_TextBox.left) + width * 3.0f / 4.0f;
    const float y = float(m_TextTop);
    m_UpArrow = {int32_t(upX - halfW), int32_t(y - halfH), int32_t(upX + halfW), int32_t(y + halfH)};
    m_DownArrow = {int32_t(downX - halfW), int32_t(y - halfH), int32_t(downX + halfW), int32_t(y + halfH)};
    if (s_Page > 0 && BlinkOn())
        drawArrow(upX, y, 0, 255);
    if (more && BlinkOn())
        drawArrow(downX, y, 2, 255);
}

// The objectives.
bool CObjectiveMenu::Allocate()
{
    ClearMapViewState();
    return AllocateItems(8, 7);
}

// The row's m_Value is the number in the mission's list, which can differ from the row because
// unlisted objectives are skipped. False with no selection, on a filler row or when the mission
// has no such objective.
bool CObjectiveMenu::SelectedObjective(MapObjective* out)
{
    CMenuItem* item = widget && widget->GetSelectedId() ? widget->FindItem(widget->GetSelectedId()) : nullptr;
    if (!item || item->m_Id < FIRST_OBJECTIVE_ID || item->m_Id >= FIRST_OBJECTIVE_ID + MAX_LISTED)
        return false;
    return g_MapMissionCalls.objective(item->m_Value, out) != 0;
}

bool CObjectiveMenu::Setup()
{
    if (!widget)
        return false;
    BeginItemSetup();
    ComputeLayout();
    const float scaleY = g_MenuContext.sheet ? g_MenuContext.sheet->GetScaleY() : 1.0f;
    const int32_t screenWidth = g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 800;
    const int32_t screenHeight = g_pRenderDevice ? int32_t(g_pRenderDevice->GetHeight()) : 600;
    const float line = PageFont() ? float(PageFont()->GetLineHeight(u"A")) : 18.0f;
    // With a map up to 256 wide, a line of 18 and scaleY 1 the panel is 284 high.
    const int32_t panelHeight = int32_t((std::max(g_MapViewState.mapWidth, 256.0f) + line + 10.0f) * scaleY);
    panelLeft = (screenWidth - 512) / 2;
    panelRight = panelLeft + 512;
    panelTop = (screenHeight - panelHeight) / 2;
    panelBottom = panelTop + panelHeight;
    PlaceMap();
    widget->SetCellWidth(int16_t(m_TextBox.right - m_TextBox.left));
    // Has to follow PlaceMap, which sets m_TextBox anew and would undo the lowered top.
    m_TextBox.top += int32_t(getMenuItemHeight() + 10.0f * scaleY);
    int32_t listed = 0, selected = -1;
    MapObjective objective{};
    // n counts all the mission's objectives, listed only those with flag 2. If objectives 0 and 3
    // are the first with it, number 3 stands in row 1 with id 1082 and keeps 3 as its value.
    for (int32_t n = 0; listed < MAX_LISTED && g_MapMissionCalls.objective(n, &objective); ++n)
    {
        if (!(objective.flags & 2))
            continue;
        const bool completed = (objective.flags & 4) != 0;
        CMenuItem* item = items[listed];
        item->Setup(int16_t(FIRST_OBJECTIVE_ID + listed), objective.textIds[0], 0, 0,
                    uint16_t(completed ? 0x802 : 0x800), 0, n, ObjectiveCallback, 0, nullptr, 96);
        widget->CountEntry(item);
        // The first objective not yet completed becomes the selection; when all are completed,
        // none is set here.
        if (!completed && selected < 0)
            selected = listed;
        ++listed;
    }
    if (selected >= 0)
        widget->SetSelection(selected, int16_t(FIRST_OBJECTIVE_ID + selected));
    AddFillerItems(FIRST_FILLER_ID, 0, 8);
    // The empty rows are left out of the detail view as the others are.
    for (int32_t n = listed; n < GetOwnedItemCount(); ++n)
        if (items[n]->m_Id >= FIRST_FILLER_ID)
            items[n]->m_pfnDraw = ObjectiveCallback;
    SetupFrame(1, 0x76E4969Du, 0);
    m_PanelValue = 0.0f;
    m_MapGrow = 0.0f;
    // The animator gets the addresses of these members, so both are set to their start value
    // first, and the screen must stay alive while the animations run.
    g_ValueAnimator.Start(&m_PanelValue, 256.0f, 0.1f, 8.0f, 0);
    g_ValueAnimator.Start(&m_MapGrow, 1.0f, 1.0f, 0.25f, 0);
    // The screen clears to black behind the panel.
    if (g_pRenderDevice)
        g_pRenderDevice->SetClearColour(0);
    return true;
}

void CObjectiveMenu::Enter()
{
    PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK | PAUSE_BLACKOUT);
    UpdateMapSize();
    Setup();
    s_Page = 0;
    // The detail flag is kept outside the screen, so without this the list could open in the view
    // it was last left in.
    setObjectiveDetailView(0);
    keySetMappingsEnabled(0);
}

void CObjectiveMenu::ToggleDetailView(bool byMouse)
{
    if (byMouse)
        playInterfaceSound(20);
    playInterfaceSound(SOUND_MENU_MOVE);
    setObjectiveDetailView(DetailView() ? 0 : 1);
    // Each detail view begins at the first text, whatever page the previous objective was on.
    s_Page = 0;
}

void CObjectiveMenu::Leave(int32_t)
{
    PauseGameForMovie(0, 0);
    keySetMappingsEnabled(1);
}

const char16_t* CObjectiveMenu::GetPageText(int32_t n)
{
    MapObjective objective{};
    // textIds[0] is the row's own text, so the pages are entries 1 to 3, and an id of -1 ends
    // them.
    if (n < 0 || n > 2 || !SelectedObjective(&objective) || objective.textIds[n + 1] == -1)
        return nullptr;
    return MenuText(uint32_t(objective.textIds[n + 1]));
}

int32_t CObjectiveMenu::Process()
{
    // MENU_FORWARD or a click on the selected objective opens its detail
    // view; MENU_BACK or the click closes it.
    const bool click = MouseButtonPressed(0) && isMouseOverObjective();
    if (!DetailView() ? (menuSelectPressed(0) || click) : (menuBackPressed(0) || click))
        ToggleDetailView(click);
    // Asks for the view again after the toggle: a press that opens the details no longer reaches
    // the widget in this frame, while one that closes them does.
    if (!DetailView() && widget)
        widget->Update();
    CMenuItem* item = widget ? widget->FindItem(widget->GetSelectedId()) : nullptr;
    if (item && item->m_Id >= FIRST_OBJECTIVE_ID && item->m_Id < FIRST_OBJECTIVE_ID + MAX_LISTED)
        CycleObjectiveMarker(item->m_Value);
    return 0;
}

void CObjectiveMenu::Render()
{
    // Drawn before everything else so that the texts lie on top of it.
    if (DetailView())
        drawDarkBox(float(m_TextBox.left), float(m_TextBox.top), float(m_TextBox.right),
                    float(m_TextBox.bottom), 192);
    CMenuScreen::Render();
    DrawMap();
    MapObjective objective{};
    if (!SelectedObjective(&objective))
    {
        DrawUnitMarkers();
        return;
    }
    if (DetailView())
    {
        // The first draw of the detail view centres on the objective's
        // marker, or without one on player 1's unit.
        if (m_CentrePending && objective.hasMarker)
            CentreOn(objective.marker);
        else if (CHLO* unit = m_CentrePending ? PlayerOneUnit() : nullptr)
            CentreOn(unit->GetPosition());
        // Cleared after the first detail frame, or each frame would undo the centring done by
        // CycleObjectiveMarker. The list view sets it again for the next opening.
        m_CentrePending = false;
        const int32_t more = LayoutTextPages(m_TextBox, s_Page, true);
        const float width = float(m_TextBox.right - m_TextBox.left);
        drawArrow(float(m_TextBox.left) + width / 4.0f, float(m_TextBox.top), 0,
                  s_Page > 0 && BlinkOn() ? 255 : 48);
        drawArrow(float(m_TextBox.left) + width * 3.0f / 4.0f, float(m_TextBox.top), 2,
                  more && BlinkOn() ? 255 : 48);
    }
    else
        m_CentrePending = true;
    FVEC3 marker = objective.marker;
    // Taken from the world position, so it must come before WorldToMap overwrites marker with
    // fractions. A marker exactly at the world's origin counts as none.
    const bool atOrigin = marker.x == 0.0f && marker.y == 0.0f && marker.z == 0.0f;
    if (objective.hasMarker && !atOrigin && WorldToMap(&marker, false) && marker.x >= 0.0f &&
        marker.x <= 1.0f && marker.z >= 0.0f && marker.z <= 1.0f)
        DrawMarker(SPRITE_OBJECTIVE_MARKER, marker.x, marker.z, true, 1.0f, 0.0f);
    DrawUnitMarkers();
}

void CObjectiveMenu::DrawObjective(int16_t id, int32_t x, int32_t y)
{
    CMenuItem* item = widget ? widget->FindItem(id) : nullptr;
    if (!item)
        return;
    const bool selected = widget->GetSelectedId() == id;
    if (DetailView() && !selected)
        return;
    // The empty rows below the list: a box each.
    if (id >= FIRST_OBJECTIVE_ID + MAX_LISTED)
    {
        DrawItemBox(id, x, y, ITEM_WIDTH);
        return;
    }
    // In the detail view the selected objective stands at the list's top.
    if (DetailView())
        y = int32_t(areaTop);
    // The text keeps clear of the check box at the row's right end.
    DrawItemBox(id, x, y, ITEM_WIDTH, widget->GetCellWidth() - CHECK_BOX_ROOM);
    // Read again at each draw, so the box follows an objective that gets completed; a failed read
    // leaves it unchecked.
    MapObjective objective{};
    const bool completed = g_MapMissionCalls.objective(item->m_Value, &objective) && (objective.flags & 4);
    drawCheckBox(widget, float(x), float(y), completed ? 137 : 0);
}
