/*
 * Runs the in-game screen's squad column: which soldiers it lists, how their panels look and which
 * of them a player may switch to. Setup gathers up to four playable soldiers of the local side
 * into m_Soldiers and gives each a menu item; the list then stays as it is until the next Setup.
 * Render draws the same widget once per local player, with m_pDrawing telling the panel callback
 * whose view it is. The cycling starts from the widget's selection, so SelectUnit has to follow a
 * change of controlled unit. The free functions at the end reach the screen through the menu
 * registry.
 */
#include "Screens/ingame/SoldierMenu.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "game/GameServices.h"
#include "records/StatRecords.h"
#include "game/player/HudPanels.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "units/InputLabels.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <algorithm>

namespace
{
constexpr int32_t SCREEN_GAME = 19;
constexpr int32_t EVENT_QUERY_SHOW_PANEL = 95;
constexpr uint32_t INSTANCE_HIDDEN_SQUAD_MEMBER = 0x20000;
constexpr uint32_t UNIT_BEHAVIOUR_LOCKED = 0x1000;
constexpr uint32_t DYING_MS = 180000;
constexpr int32_t SPRITE_FACE_PANEL = 82;
constexpr int32_t SPRITE_LOCKED = 45;
constexpr int32_t SPRITE_POINTER = 25;
constexpr int32_t SPRITE_FOLLOWING = 37;
constexpr int32_t SPRITE_ROUTE = 22;
constexpr int32_t SPRITE_HOLDING = 44;
constexpr uint32_t PANEL_ALPHA = 153;
constexpr float BAR_WIDTH = 78.0f;

// The alphas of sprites 89, 88, 87 and 86 by row of the real clock.
const uint8_t s_IndicatorAlphas[10][4] = {
    {63, 63, 63, 63},     {63, 63, 63, 63},     {63, 63, 63, 63},     {63, 63, 127, 191}, {63, 127, 191, 255},
    {127, 191, 255, 255}, {191, 255, 191, 255}, {255, 191, 127, 191}, {191, 127, 63, 63}, {127, 63, 63, 63},
};

// The character types a player may play: soldier (0), and 3 and 4.
bool PlayableType(const HumanStats* stats)
{
    return stats && (stats->characterType == 0 || stats->characterType == 3 || stats->characterType == 4);
}

// The squad position of the stat record (its soldier class 0-3; -1 for none).
int32_t SquadPosition(CHLOGrunt* soldier)
{
    const HumanStats* stats = soldier->GetHumanStats();
    return stats && stats->soldierClass < SQUAD_PANEL_COUNT ? stats->soldierClass : -1;
}

bool IsReallyDead(const CHLOGrunt* soldier)
{
    return (soldier->flags2 & GRUNT2_REALLY_DEAD) != 0;
}

// The stage between health running out and the really-dead flag, for which MeasureHealthBar shows
// a countdown.
bool IsDying(const CHLOGrunt* soldier)
{
    return soldier->health <= 0.0f && !IsReallyDead(soldier);
}

// A soldier with a profile, or whose stat record names one (his face).
bool HasFace(CHLOGrunt* soldier)
{
    const HumanStats* stats = soldier->GetHumanStats();
    return soldier->profile || (stats && stats->profileKey != 0);
}

uint32_t GameNow()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

// 255 and 63 by turns every 500 ms for 3 s after the soldier last spoke, else 0.
uint32_t SpeakingAlpha(const CHLOGrunt* soldier, uint32_t now)
{
    // After 400 ms the result is 255, after 700 ms 63, after 3000 ms 0. A speech time later than
    // now wraps to a huge difference and also gives 0.
    const uint32_t since = now - soldier->lastSpeechTime;
    if (!soldier->lastSpeechTime || since >= 3000)
        return 0;
    return (since / 500) % 2 ? 63u : 255u;
}

// The unit must not be null: null would match a player who controls nothing. That is why
// DrawSquadPanel tests the leader before asking.
CLocalPlayer* ControllingPlayer(const CHLO* unit)
{
    for (int32_t i = 0; g_pPlayerManager && i < MAX_LOCAL_PLAYERS; ++i)
        if (CLocalPlayer* player = g_pPlayerManager->GetPlayer(i);
            player && player->m_pControlledUnit == unit)
            return player;
    return nullptr;
}

// Null when no screen is registered under 19 or it is of another class, so callers have to test
// the result.
CSoldierMenu* GameScreen()
{
    CMenuScreen* screen = getMenuScreen(SCREEN_GAME);
    return dynamic_cast<CSoldierMenu*>(screen);
}

// The widget calls a plain function that has no object, so the screen is looked up again for each
// panel.
void SquadPanelCallback(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    if (CSoldierMenu* menu = GameScreen())
        menu->DrawSquadPanel(id, x, y);
}

float SheetScaleX()
{
    return g_MenuContext.sheet ? g_MenuContext.sheet->GetScaleX() : 1.0f;
}

float SheetScaleY()
{
    return g_MenuContext.sheet ? g_MenuContext.sheet->GetScaleY() : 1.0f;
}

int32_t ScreenWidth()
{
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetWidth()) : 800;
}

int32_t ScreenHeight()
{
    return g_pRenderDevice ? int32_t(g_pRenderDevice->GetHeight()) : 600;
}

// Drops empty and negative sizes, so DrawHealthBar can pass the segments it computes without
// testing each one.
void Rect(float x, float y, float w, float h, int32_t r, int32_t g, int32_t b, int32_t a, int32_t filled)
{
    if (g_pScreenEffects && w > 0.0f && h > 0.0f)
        g_pScreenEffects->DrawRect(x, y, w, h, r, g, b, a, filled, 0);
}
} // namespace

bool CSoldierMenu::Allocate()
{
    return AllocateItems(SQUAD_PANEL_COUNT, SQUAD_PANEL_COUNT);
}

// The column's top left corner. At 800 by 600 and scale 1 it is (40, 600 - 350 - 30 = 220). Widths
// below 800 count as 800, and the products are whole-number divisions: a width of 1024 gives 51,
// not 51.2.
void CSoldierMenu::ColumnBox(int32_t* x, int32_t* y) const
{
    const int32_t width = std::max(ScreenWidth(), 800);
    *x = int32_t(float(width * 40 / 800) * SheetScaleX());
    *y = int32_t(float(ScreenHeight()) - 350.0f * SheetScaleY() - float(width * 30 / 800) * SheetScaleY());
}

// A soldier controlled by any local player is refused, the asking player's own unit included. The
// soldier's friendly slot must also be the one the player is mapped to.
bool CSoldierMenu::MayTakeOver(const CLocalPlayer* player, CHLOGrunt* soldier)
{
    if (!player || !soldier || !PlayableType(soldier->GetHumanStats()) || ControllingPlayer(soldier))
        return false;
    return soldier->GetFriendlySlot() == player->m_MapperPlayer;
}

// Rebuilds the column from the live unit list. Returns false without a widget; an empty squad is a
// valid result and leaves a count of 0.
bool CSoldierMenu::Setup()
{
    if (!widget)
        return false;
    widget->ResetSelection();
    widget->ClearAnimations();
    widget->CreateMenuItems(itemRoom);
    widget->SetLayout(COrvaneMenu::LAYOUT_COLUMN_UP, 1);
    widget->SetSprite(SPRITE_FACE_PANEL, -1);
    int32_t x = 0, y = 0;
    ColumnBox(&x, &y);
    m_ColumnX = int16_t(x);
    m_ColumnY = int16_t(y);
    widget->SetArea(int16_t(x), int16_t(y), int16_t(100.0f * SheetScaleX()), int16_t(350.0f * SheetScaleY()));
    widget->m_StayOpen = 1;
    widget->SetState(COrvaneMenu::STATE_ACTIVE);
    widget->SetCellHeight(int16_t(62.0f * SheetScaleY()));

    // The local side's playable soldiers in list order, at most four.
    CHLOGrunt* taken[SQUAD_PANEL_COUNT] = {};
    int32_t count = 0;
    for (CHLO* object = g_pHLOManager && int8_t(LocalSide) >= 0
                            ? g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT)
                            : nullptr;
         object && count < SQUAD_PANEL_COUNT; object = object->next)
    {
        // The test has to come before the static_cast, which checks nothing itself.
        if (!object->IsGrunt())
            continue;
        auto* soldier = static_cast<CHLOGrunt*>(object);
        if (!PlayableType(soldier->GetHumanStats()) ||
            (soldier->instance && (soldier->instance->m_Flags & INSTANCE_HIDDEN_SQUAD_MEMBER)))
            continue;
        taken[count++] = soldier;
    }
    // By squad position 0 to 3; the rest after them, each group as taken.
    std::stable_sort(taken, taken + count,
                     [](CHLOGrunt* a, CHLOGrunt* b)
                     {
                         // As unsigned, the -1 of a soldier without a position becomes the largest
                         // value and sorts last. The stable sort keeps soldiers with equal
                         // positions in list order.
                         const uint32_t pa = uint32_t(SquadPosition(a)), pb = uint32_t(SquadPosition(b));
                         return pa < pb;
                     });
    m_Count = count;
    for (int32_t k = 0; k < SQUAD_PANEL_COUNT; ++k)
    {
        // Stored in reverse, since the widget lays its column out upward: with three soldiers,
        // item 0 is the last of the sorted order and item 2 the first. GetSquadMember and
        // FirstAvailable count from the end for this reason.
        m_Soldiers[k] = k < count ? taken[count - 1 - k] : nullptr;
        CMenuItem* item = items[k];
        // Items beyond the count are reset as well, so a smaller squad leaves no old panel behind.
        item->Reset();
        if (k >= count)
            continue;
        item->Setup(int16_t(FIRST_SQUAD_ITEM + k), 0, 0, 0, 0, 0, k, SquadPanelCallback, 0, nullptr, 15);
        widget->AddItem(item);
        widget->CountEntry(item);
    }
    // ResetSelection above dropped the selection, so the first player's unit is selected again in
    // the new list.
    if (CLocalPlayer* first = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr)
        refreshGameScreenUnit(first);
    return true;
}

void CSoldierMenu::Enter()
{
    keySetMappingsEnabled(1);
    Setup();
}

CHLOGrunt* CSoldierMenu::ItemSoldier(int16_t id) const
{
    const int32_t k = id - FIRST_SQUAD_ITEM;
    return k >= 0 && k < m_Count ? m_Soldiers[k] : nullptr;
}

// Members count from 1 in squad order, the reverse of the item order: with four soldiers, member 1
// is item 3 and member 4 is item 0. Numbers outside the squad give null.
CHLOGrunt* CSoldierMenu::GetSquadMember(int32_t n) const
{
    if (n < 1 || n > m_Count)
        return nullptr;
    return ItemSoldier(int16_t(m_Count - n + FIRST_SQUAD_ITEM));
}

// A unit that is not in the column leaves the selection as it was.
void CSoldierMenu::SelectUnit(const void* unit)
{
    if (!widget || !unit)
        return;
    for (int32_t k = 0; k < m_Count; ++k)
        if (m_Soldiers[k] == unit)
        {
            widget->SetSelection(k, int16_t(FIRST_SQUAD_ITEM + k));
            return;
        }
}

// Looks for the next soldier the player may take, starting beside the selected one and going round
// the column. If nobody else qualifies, the selected soldier comes back without being tested, so
// the result can be dead or already controlled.
CHLOGrunt* CSoldierMenu::CycleSquadMember(CLocalPlayer* player, int32_t backwards, int32_t allowDying)
{
    const int32_t selected = widget ? widget->GetSelectedId() - FIRST_SQUAD_ITEM : -1;
    CHLO* own = player ? player->m_pControlledUnit : nullptr;
    // Without a usable selection there is nowhere to start, so the player keeps his own unit, or
    // gets null if that is no soldier.
    if (m_Count == 0 || selected < 0 || selected >= m_Count)
        return own && own->IsGrunt() ? static_cast<CHLOGrunt*>(own) : nullptr;
    // Adding m_Count - 1 before the modulo steps back by one without a negative index: with four
    // soldiers, 1 goes to (1 + 3) % 4 = 0. Either step comes round to the selected index, which
    // ends the loop.
    const int32_t step = backwards ? m_Count - 1 : 1;
    for (int32_t k = (selected + step) % m_Count;; k = (k + step) % m_Count)
    {
        CHLOGrunt* soldier = m_Soldiers[k];
        if (k == selected)
            return soldier;
        if (IsReallyDead(soldier) || (IsDying(soldier) && !allowDying))
            continue;
        if (MayTakeOver(player, soldier))
            return soldier;
    }
}

// Walks from the end of the array, which is squad position order. Dying soldiers are passed over,
// unlike in CycleSquadMember with allowDying set.
CHLOGrunt* CSoldierMenu::FirstAvailable(CLocalPlayer* player)
{
    for (int32_t k = m_Count - 1; k >= 0; --k)
        if (m_Soldiers[k]->health > 0.0f && MayTakeOver(player, m_Soldiers[k]))
            return m_Soldiers[k];
    return nullptr;
}

int32_t CSoldierMenu::Process()
{
    // The players' pop-up screens take their widgets' results; while no
    // record takes the pause control, MENU_BACK opens the pause menu.
    if (g_pPlayerManager)
        for (int32_t i = 0; i < g_pPlayerManager->m_PlayerCount; ++i)
            FeedPlayerScreens(&g_pPlayerManager->m_Players[i]);
    if (g_MenusTakePauseControl && menuBackPressed(0))
        togglePauseScreen();
    return 0;
}

// A row outside 0 to 9 is moved to the nearest end, so the pointer leads to four valid alphas.
const uint8_t* CSoldierMenu::ControlIndicatorAlphas(int32_t row)
{
    return s_IndicatorAlphas[std::clamp(row, 0, 9)];
}

// Gives two widths from the left edge: how far the bar is filled with pending healing counted in,
// and how much of that is present health.
CSoldierMenu::HealthBar CSoldierMenu::MeasureHealthBar(CHLOGrunt* soldier, float fullWidth, uint32_t now)
{
    if (IsReallyDead(soldier))
        return {0.0f, 0.0f};
    // The bar runs down over DYING_MS: a width of 78 is at 58.5 after 45000 ms and stays at 0 once
    // the time has passed. A dying soldier with healing on the way skips this and gets the normal
    // bar.
    if (IsDying(soldier) && soldier->pendingHeal <= 0.0f)
    {
        const float since = float(std::min(now - soldier->deathTime, DYING_MS));
        const float left = fullWidth - fullWidth * since / float(DYING_MS);
        return {left, left};
    }
    const float maximum = soldier->GetMaxHealth();
    const float health = std::max(soldier->health, 0.0f);
    // Healing beyond the maximum is not shown. With health 50, pending 30 and maximum 100, a width
    // of 78 gives 62.4 filled, of which 39 is health.
    const float total = std::min(health + std::max(soldier->pendingHeal, 0.0f), maximum);
    if (maximum <= 0.0f || total <= 0.0f)
        return {0.0f, 0.0f};
    // At least one pixel, so a soldier with very little health does not look empty. The zero test
    // above protects both divisions.
    const float filled = std::max(total / maximum * fullWidth, 1.0f);
    return {filled, health / total * filled};
}

void CSoldierMenu::DrawHealthBar(CHLOGrunt* soldier, float x, float y, float scaleX, float scaleY)
{
    const float width = BAR_WIDTH * scaleX, height = 6.0f * scaleY;
    const HealthBar bar = MeasureHealthBar(soldier, width, GameNow());
    if (IsReallyDead(soldier))
    {
        if (g_pScreenEffects)
            g_pScreenEffects->DrawRectTwoTone(x, y, width, height, 0x80010101u, 0x7F010101u, 0);
        return;
    }
    if (IsDying(soldier) && soldier->pendingHeal <= 0.0f)
    {
        Rect(x, y, bar.filled, height, 255, 0, 0, 255, 1);
        Rect(x + bar.filled, y, width - bar.filled, height, 1, 1, 1, 255, 1);
        return;
    }
    // From left to right: yellow for health, dark red for pending healing, a thin dividing line,
    // then red for what is missing. At full health the last piece has a width of -1 and Rect drops
    // it.
    Rect(x, y, width, height, 1, 1, 1, 127, 0);
    Rect(x, y, bar.health, height, 255, 255, 0, 255, 1);
    Rect(x + bar.health, y, bar.filled - bar.health, height, 128, 0, 0, 255, 1);
    if (g_pScreenEffects)
        g_pScreenEffects->DrawLine(x + bar.filled, y, x + bar.filled, y + height, 1, 1, 1, 127);
    Rect(x + bar.filled + 1.0f, y, width - bar.filled - 1.0f, height, 255, 0, 0, 255, 1);
}

void CSoldierMenu::DrawControlIndicator(float x, float y, float scaleX)
{
    CSpriteRender* sheet = g_MenuContext.sheet;
    // A new row every 175 ms, so the ten rows repeat after 1750 ms.
    const uint8_t* alphas = ControlIndicatorAlphas(int32_t(RealTimeNow() / 175u % 10u));
    const float u = 8.0f * scaleX;
    const int32_t sprites[3] = {89, 88, 87};
    for (int32_t n = 0; n < 3; ++n)
    {
        sheet->SetAlpha(alphas[n]);
        // The three sprites stand 3, 2 and 1 units from the centre, at scale 1 24, 16 and 8
        // pixels, with sprite 86 on the point itself.
        const float offset = float(3 - n) * u;
        sheet->DrawSprite(sprites[n], x - offset, y);
        // The right-hand copy is the left one mirrored about the point.
        sheet->DrawSpriteFlipped(sprites[n], x + offset, y, x + offset + sheet->GetWidth(sprites[n]),
                                 y + sheet->GetHeight(sprites[n]), 1);
    }
    sheet->SetAlpha(alphas[3]);
    sheet->DrawSprite(86, x, y);
}

// Draws nothing while m_pDrawing is null, which is the case outside Render. The slot test limits a
// player's column to the soldiers mapped to him, so the widget can be shared by all players.
void CSoldierMenu::DrawSquadPanel(int16_t id, int32_t cellX, int32_t cellY)
{
    CSpriteRender* sheet = g_MenuContext.sheet;
    CHLOGrunt* soldier = ItemSoldier(id);
    CLocalPlayer* player = m_pDrawing;
    if (!sheet || !soldier || !player || !HasFace(soldier) ||
        soldier->GetFriendlySlot() != player->m_MapperPlayer)
        return;
    if (g_QuestionCalls.levelScriptBound())
    {
        // The second value starts at 1, meaning show; a level script hides the panel by setting it
        // to 0. Without a bound script the question is not asked.
        int32_t query[2] = {soldier->GetId(), 1};
        g_pfnSendLevelEvent(EVENT_QUERY_SHOW_PANEL, query);
        if (query[1] == 0)
            return;
    }
    const float x = float(cellX), y = float(cellY);
    const float sx = SheetScaleX(), sy = SheetScaleY();
    const float panelW = sheet->GetWidth(SPRITE_FACE_PANEL), panelH = sheet->GetHeight(SPRITE_FACE_PANEL);
    // The sheet is shared, so its colour is put back at the end. The early returns all stand above
    // this point and have nothing to restore.
    const uint32_t kept = sheet->GetColour();
    const uint32_t now = GameNow();
    const bool alive = soldier->health > 0.0f;
    CLocalPlayer* controller = ControllingPlayer(soldier);

    if (controller)
    {
        sheet->SetAlpha(255);
        drawMenuFrame(x, y, x + panelW, y + panelH);
    }
    const uint32_t speaking = SpeakingAlpha(soldier, now);
    // A living soldier's face blinks between 255 and 63 while he speaks and otherwise stays at
    // 153; a soldier without health gets 76 and does not blink.
    sheet->SetAlpha(alive ? (speaking ? speaking : PANEL_ALPHA) : PANEL_ALPHA / 2);
    sheet->DrawSprite(SPRITE_FACE_PANEL, x, y);
    if (player->m_OrderScreenOpen && player->m_pSelectedMember == soldier)
        sheet->DrawSprite(SPRITE_POINTER, x + panelW * 1.2f, y + panelH / 2.0f);

    if (alive)
    {
        const int32_t width = std::max(ScreenWidth(), 800);
        sheet->SetAlpha(PANEL_ALPHA);
        if (soldier->unitFlags & UNIT_BEHAVIOUR_LOCKED)
        {
            // The smaller scale applies to this one sprite. It is put back at once because the
            // sizes and positions below rely on the normal scale.
            const float scaleX = sheet->GetScaleX(), scaleY = sheet->GetScaleY();
            const uint32_t flags = sheet->GetScaleFlags();
            sheet->SetScaleFactors(scaleX * 0.6f, scaleY * 0.6f, flags);
            sheet->DrawSprite(SPRITE_LOCKED, x + float(width * 6 / 800) * sx,
                              y + float(width * 6 / 800) * sy);
            sheet->SetScaleFactors(scaleX, scaleY, flags);
        }
        if (controller)
            DrawControlIndicator(x + 0.7f * panelW, y + 0.3f * panelH, sx);
        else
        {
            // Holding is the default. A follower shows the following sprite when his leader is
            // controlled by a player or missing, and the route sprite when the leader is a soldier
            // no player controls.
            int32_t sprite = SPRITE_HOLDING;
            if (soldier->behaviour == BEHAVIOUR_FOLLOW_LEADER)
                sprite =
                    soldier->leader && !ControllingPlayer(soldier->leader) ? SPRITE_ROUTE : SPRITE_FOLLOWING;
            else if (soldier->behaviour == BEHAVIOUR_FOLLOW_ROUTE)
                sprite = SPRITE_ROUTE;
            sheet->DrawSprite(sprite, x + 0.7f * panelW - sheet->GetWidth(sprite) / 2.0f,
                              y + 0.31f * panelH - sheet->GetHeight(sprite) / 2.0f);
        }
    }
    // The held item's icon, and for the player's own soldier his read-out at
    // the player's second anchor.
    drawHudItemIcon(soldier, x, y, getHudItemIconAlpha(soldier));
    if (alive && controller && soldier->QueryState(5))
    {
        // The anchor comes from the controlling player's viewport, not from the player whose
        // column is being drawn.
        HudPoint anchor{0.0f, 0.0f};
        GetIconTexCoords(&anchor, controller->m_Viewport, 1);
        drawHudWeaponReadout(soldier, anchor.x, anchor.y);
    }
    DrawHealthBar(soldier, x + 62.0f * sx, y + 4.0f * sx + 30.0f * sy, sx, sy);
    sheet->SetAlpha(255);
    sheet->DrawSprite(soldier->GetClassIconID(), x + 62.0f * sx, y + 44.0f * sy);
    sheet->SetColour(kept);
}

// Draws the columns of all local players first and the players' own screens after them.
void CSoldierMenu::Render()
{
    if (!widget || !g_pPlayerManager || (g_pScreenEffects && g_pScreenEffects->GetBarState() != 0))
        return;
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i)
    {
        CLocalPlayer* player = g_pPlayerManager->GetPlayer(i);
        if (!player)
            continue;
        // Must be set before widget->Draw(), whose panel callback reads it.
        m_pDrawing = player;
        // The column stands at the player's anchor: the bottom left of the
        // screen, or of the player's viewport in a split screen.
        int32_t x = m_ColumnX, y = m_ColumnY;
        if (const D3DVIEWPORT9* view = g_pRenderDevice && g_pRenderDevice->GetViewportCount() > 1
                                           ? g_pRenderDevice->GetViewportRecord(player->m_Viewport)
                                           : nullptr)
        {
            x += int32_t(view->X);
            // Keeps the column as far above the viewport's bottom as it is above the screen's:
            // with a height of 600 and a column at 220, that is 380 pixels.
            y = int32_t(view->Y + view->Height) - (ScreenHeight() - m_ColumnY);
        }
        widget->SetArea(int16_t(x), int16_t(y), int16_t(100.0f * SheetScaleX()),
                        int16_t(350.0f * SheetScaleY()));
        widget->Draw();
    }
    // Cleared so that a panel callback outside this loop finds no player and draws nothing.
    m_pDrawing = nullptr;
    for (int32_t i = 0; i < g_pPlayerManager->m_PlayerCount; ++i)
        g_pPlayerManager->m_Players[i].RenderScreens();
}

CHLOGrunt* getSquadMember(int32_t n)
{
    CSoldierMenu* menu = GameScreen();
    return menu ? menu->GetSquadMember(n) : nullptr;
}

CHLOGrunt* cycleSquadMember(CLocalPlayer* player, int32_t backwards, int32_t allowDying)
{
    CSoldierMenu* menu = GameScreen();
    return menu ? menu->CycleSquadMember(player, backwards, allowDying) : nullptr;
}

CHLOGrunt* firstAvailableSquadMember(CLocalPlayer* player)
{
    CSoldierMenu* menu = GameScreen();
    return menu ? menu->FirstAvailable(player) : nullptr;
}

CHLOGrunt* nextSquadMember(CLocalPlayer* player, int32_t backwards)
{
    CSoldierMenu* menu = GameScreen();
    return menu ? menu->NextAfterCurrent(player, backwards) : nullptr;
}

// To be called when a player's controlled unit changes, as the next cycling starts from the
// selected soldier.
void refreshGameScreenUnit(CLocalPlayer* player)
{
    CSoldierMenu* menu = GameScreen();
    if (menu && player)
        menu->SelectUnit(player->m_pControlledUnit);
}

// Lets code outside the screen rebuild the squad column without entering the screen again. Nothing
// happens while no such screen is registered.
void setupGameScreen()
{
    if (CSoldierMenu* menu = GameScreen())
        menu->Setup();
}
