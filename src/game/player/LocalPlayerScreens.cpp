// The weapon and order screens of a local player: widgets over his view that
// the in-game screen steps and draws, opened by the INVENTORY and ORDER
// keys; the carousel of his soldier's items in a fixed order by kind, the
// choice of the item in hand, the fire-mode and use keys; the context prompt
// and the pick-up prompt.

#include "game/player/LocalPlayer.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/player/ContextActionCodes.h"
#include "game/player/HudPanels.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerScreens.h"
#include "records/StatRecords.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "render/text/Terminal.h"
#include "render/text/TextRender.h"
#include "sound/SoundManager.h"
#include "units/InputLabels.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// There is one entry for each inventory slot. fillWeaponScreenOrder lists a slot at most once, so
// even a full inventory fits the widget's item array.
constexpr int32_t WEAPON_ENTRIES = GRUNT_INVENTORY_SLOTS;
// Entry ids count up from here by place in the sorted list, not by slot: the third entry is 1063
// whichever slot it shows. The slot itself travels in the entry's value.
constexpr int16_t FIRST_WEAPON_ID = 1061;
// The four orders take ids 1401 to 1404; the distance from this base indexes ORDER_ENTRIES.
constexpr int16_t FIRST_ORDER_ID = 1401;
// This sprite's size is the cell size for both the carousels and the order column, so layout and
// drawing have to measure the same one.
constexpr int32_t CELL_SPRITE = 155;
// Entries the player may choose: none of the widget's flags (its disabled
// bit would keep the choice from being made).
constexpr uint16_t ENTRY_FLAGS = 0;
constexpr int32_t SCREEN_IN_GAME = 19;
constexpr int32_t ANCHOR_WEAPON_SCREEN = 2;
constexpr int32_t ANCHOR_ORDER_SCREEN = 4;
constexpr int32_t ANCHOR_PROMPT = 7;
constexpr uint16_t SOUND_OPEN = 13;
constexpr uint16_t SOUND_FIRE_MODE = 1878;
// For the query events below, the last argument word is the script's answer; AskScript reads it
// back after the event returns.
constexpr int32_t EVENT_QUERY_VEHICLE_MENU = 39;
constexpr int32_t EVENT_QUERY_INVENTORY_MENU = 66;
constexpr int32_t ACTION_GETTING_IN = 70;
constexpr int32_t ACTION_GETTING_OUT = 71;
constexpr int32_t EVENT_QUERY_SELECT_ITEM = 46;
constexpr int32_t EVENT_QUERY_FIRE_MODE = 60;
constexpr int32_t EVENT_FIRE_MODE_CHANGED = 55;
constexpr int32_t EVENT_QUERY_NIGHT_VISION = 86;
constexpr uint32_t NIGHT_VISION_ON_TEXT = 75845;
constexpr uint32_t NIGHT_VISION_OFF_TEXT = 19422851;
constexpr int32_t SPRITE_BRACKET_LEFT = 26;
constexpr int32_t SPRITE_BRACKET_RIGHT = 25;
constexpr int32_t SPRITE_SKILL = 136;

struct OrderEntry
{
    int32_t sprite;
    uint32_t text;
};
// The index has to match the entry's n in CreateOrderScreen, since drawOrderScreenItem finds its
// icon and name by id alone.
constexpr OrderEntry ORDER_ENTRIES[4] = {
    {44, 0xf2401eb7u}, {22, 0xae32edd1u}, {37, 0xb2401f1au}, {45, 0xb21b3fdbu}};

// Without a game clock the time stands at 0. The blink tests below then stay in their first phase:
// the pick-up icon shows steadily and the context prompt stays hidden.
uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

CLocalPlayer* PlayerOf(int32_t index)
{
    return g_pPlayerManager ? g_pPlayerManager->GetPlayer(index) : nullptr;
}

// Gives null for a null player, for no controlled unit and for a unit that is not a grunt, so
// callers need just one test.
CHLOGrunt* SoldierOf(const CLocalPlayer* player)
{
    return player ? dynamic_cast<CHLOGrunt*>(player->m_pControlledUnit) : nullptr;
}

// Bit 1 (up) of the player's control state.
int32_t ControlUp(int32_t player, int32_t control)
{
    CLocalPlayer* record = PlayerOf(player);
    // The control index is checked before it reaches the array. The result is the masked bit, so
    // callers may test it against zero but not compare it with 1.
    return record && control >= 0 && control < CONTROL_COUNT
               ? record->m_ControlStates[control] & CONTROL_STATE_UP
               : 0;
}

int32_t ControlPressed(int32_t player, int32_t control)
{
    CLocalPlayer* record = PlayerOf(player);
    return record ? record->TestControlPressed(control) : 0;
}

void PlayInterfaceSound(uint16_t event)
{
    if (g_pSoundManager && g_HudSheets.sounds)
        g_pSoundManager->PlayEvent2D(g_HudSheets.sounds, event, 0);
}

// Sends a query and returns the word the script may have changed. The caller's initial value is
// therefore the answer of a script that ignores the event. With no script bound the answer is 1
// whatever args holds, which lets the action go ahead.
int32_t AskScript(int32_t code, int32_t* args, int32_t answerWord)
{
    if (!g_GameCalls.levelScriptBound())
        return 1;
    g_GameCalls.levelEvent(code, args);
    return args[answerWord];
}

// An empty hand or a missing soldier is reported to the script as -1.
int32_t HeldId(const CHLOGrunt* soldier)
{
    return soldier && soldier->heldItem ? soldier->heldItem->id : -1;
}

PlayerScreenWidget* MakeWidget(int32_t entries)
{
    return makePlayerScreenWidget("CLocalPlayer::CreateWeaponScreen", g_HudSheets.screenFonts[0], entries);
}

// The pointer comes in by reference so that the player's own member ends up null; the other
// methods take a null member to mean that there is no such screen.
void FreeWidget(const char* owner, PlayerScreenWidget*& widget)
{
    TrackedDelete(owner, widget);
    widget = nullptr;
}

// The sheet's scale on a screen at least 800 wide.
float WideScreen()
{
    // Layouts state sizes for an 800-wide screen and multiply by this width over 800. A 1600-wide
    // screen doubles them, while a 640-wide one still counts as 800 and does not shrink them.
    const float width = g_pRenderDevice ? float(g_pRenderDevice->GetWidth()) : 800.0f;
    return std::max(width, 800.0f);
}

// A column of cells of sprite 155 (the carousel's runs upward).
void SetUpColumn(COrvaneMenu& menu, const CSpriteRender& sheet, int32_t layout)
{
    menu.SetLayout(layout, 1);
    menu.SetSprite(CELL_SPRITE, -1);
    // The height is held to at least 1 so that a sheet reporting no height cannot give the menu
    // cells of zero height.
    menu.SetCellHeight(int16_t(std::max(1.0f, sheet.GetHeight(CELL_SPRITE))));
}

void Anchor(const CLocalPlayer* player, int32_t slot, float* x, float* y)
{
    // The filled-in point is used as a screen position for this slot in the player's viewport; it
    // starts at the origin so that both outputs have a value in any case.
    HudPoint point{0.0f, 0.0f};
    GetIconTexCoords(&point, player->m_Viewport, slot);
    *x = point.x;
    *y = point.y;
}

const char16_t* LocaleText(uint32_t id)
{
    return g_pLocale ? g_pLocale->GetString(id) : nullptr;
}

// Entry callback of the carousel. The last argument is m_EntryDrawUser, which layoutCarouselWidget
// sets to the player's number, so a widget has to be laid out before it is drawn or the wrong
// player may be looked up.
void drawWeaponScreenItem(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t user)
{
    CLocalPlayer* player = PlayerOf(user);
    if (!player || !player->m_pWeaponScreen)
        return;
    // The slot is read at draw time, so an item that has left the inventory since the list was
    // filled is simply not drawn.
    if (CHLOItem* item = player->WeaponScreenItem(id))
        drawScreenEntry(player, *player->m_pWeaponScreen->menu, id, x, y, item, -1, nullptr);
}

// The widget hands over its whole area; the entry is its cell, which holds
// the order's icon. The cell is narrower than the orders' names: each name
// stands beside its own cell, ending just left of it, at the cell's height.
void drawOrderScreenItem(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t)
{
    const int32_t n = id - FIRST_ORDER_ID;
    CSpriteRender* sheet = g_HudSheets.interfaceSheet;
    if (n < 0 || n > 3 || !sheet)
        return;
    sheet->DrawSprite(CELL_SPRITE, float(x), float(y));
    if (CTextRender* font = g_HudSheets.screenFonts[2])
        if (const char16_t* text = LocaleText(ORDER_ENTRIES[n].text))
        {
            // The glyphs reach from the pen line up by the top offset and down
            // by the bottom: that extent is centred on the cell's height.
            const float height = sheet->GetHeight(CELL_SPRITE);
            // With y 100, a cell 40 high, a top offset of 20 and a bottom of 4, the pen line is
            // 100 + 20 + 8 = 128. The glyphs then reach from 108 to 132, centred on the cell's
            // middle at 120.
            const float pen =
                float(y) + height / 2.0f + float(font->GetTopOffset() - font->GetBottom()) / 2.0f;
            const float gap = 6.0f * sheet->GetScaleX();
            font->DrawString(text, std::floor(float(x) - gap - float(font->GetStringWidth(text))),
                             std::floor(pen));
        }
    sheet->DrawSprite(ORDER_ENTRIES[n].sprite, float(x), float(y));
}
} // namespace

// -- Carousel entries ----------------------------------------------------------

// One carousel entry: the item's icon, its ammunition panel or counter and
// the goggles' state (or a seat's sprite and its weapon's panel), faded and
// moved aside by its distance from the centre.
void drawScreenEntry(CLocalPlayer* player, COrvaneMenu& menu, int16_t id, int32_t x, int32_t y,
                     CHLOItem* item, int32_t seatSprite, CHLOItem* seatWeapon)
{
    CSpriteRender* sheet = g_HudSheets.interfaceSheet;
    if (!player || !sheet)
        return;
    // The widget hands over its whole area; an entry is one cell.
    const int32_t width = int32_t(sheet->GetWidth(CELL_SPRITE));
    // Kept at 1 or more, like the divisor of the fade below, so an unset cell height cannot lead
    // to a division by zero.
    const int32_t height = std::max<int32_t>(menu.GetCellHeight(), 1);
    const D3DVIEWPORT9* view =
        g_pRenderDevice ? g_pRenderDevice->GetViewportRecord(player->m_Viewport) : nullptr;
    // Without a viewport record the entry is treated as the central one, at full strength and full
    // sideways shift.
    float s = 1.0f;
    if (view)
    {
        // The height in the view where an entry is strongest. A view starting at 0 and 600 high
        // with a factor of 0.55 puts it at 330.
        const float centre =
            float(view->Y) + float(view->Height) * getCarouselCentreFactor(player->m_Viewport);
        const float reach =
            float(menu.GetCentreColumn() + 1) * float(std::max<int16_t>(menu.GetCellHeight(), 1));
        // Distance runs from 0 at the centre to 1 at the reach and beyond, and the sine turns it
        // into a soft falloff. With centre column 2 and cells 40 high the reach is 120: an entry
        // 60 away has distance 0.5 and s of about 0.71, and one 120 away has s of 0 and vanishes.
        const float distance = std::min(1.0f, std::fabs(float(y + height / 2) - centre) / reach);
        s = std::sin((1.0f - distance) * 3.14159265f / 2.0f);
    }
    // The carousel bows away from the screen's edge: to the right in the
    // first view of a two- or three-player split screen of the one-player
    // layout, else to the left.
    const int32_t players = g_pPlayerManager ? g_pPlayerManager->m_PlayerCount : 1;
    const bool bowRight = g_SplitScreenSettings.m_SplitScreen && players != 4 && IsSinglePlayerLayout() &&
                          player->m_Viewport == 0;
    const float fx = float(x) + (bowRight ? 32.0f : -32.0f) * s * sheet->GetScaleX();
    // The central entry gets 216 of 255, as 0.85 caps the strength; at s of 0.71 the alpha is
    // about 153.
    const uint32_t alpha = uint32_t(std::clamp(int32_t(s * 255.0f * 0.85f), 0, 255));
    // The sheet is shared with the rest of the interface, so its alpha is kept here and put back
    // on both ways out, after a seat and after an item.
    const uint32_t kept = sheet->GetAlpha();
    sheet->SetAlpha(alpha);
    // The selection is framed while the carousel stands still.
    if (id == menu.GetSelectedId() && menu.GetScrollDirection() == 0 && g_HudSheets.drawMenuFrame)
        g_HudSheets.drawMenuFrame(fx, float(y), fx + float(width), float(y + height));
    // Panels, counters and the goggles' text start 60 percent down the cell, over the lower part
    // of the icon.
    const float below = float(y) + float(height) * 0.6f;
    if (!item)
    {
        // A seat: its sprite and, for a weapon seat, that weapon's panel.
        if (seatSprite >= 0)
            sheet->DrawSprite(seatSprite, fx, float(y));
        if (seatWeapon)
            drawHudWeaponPanel(seatWeapon, fx, below, 1, 0);
        sheet->SetAlpha(kept);
        return;
    }
    const int32_t icon = getHudItemIcon(item);
    if (icon >= 0)
    {
        // While items change hands the icon is tinted and drawn at half strength. The scale goes
        // back to plain white right after the sprite so that the skill mark and later users of the
        // sheet are not tinted.
        if (player->m_TransferScreenOpen)
            sheet->SetColourScale(0.0f, 1.0f, 1.0f, 0.5f);
        sheet->DrawSprite(icon, fx, float(y));
        sheet->SetColourScale(1.0f, 1.0f, 1.0f, 1.0f);
    }
    const int32_t type = item->StatType();
    if (type == STAT_WEAPON)
        drawHudWeaponPanel(item, fx, below, 1, 0);
    else if (type == STAT_MEDI_KIT || type == STAT_RADIO || type == STAT_AMMO)
        drawHudCounter(item, fx, below, 1);
    else if (type == STAT_NIGHT_VISION_GOGGLES && g_HudSheets.smallFont)
    {
        // The viewport is checked against the effects array before indexing. A view without
        // effects reads as night vision off.
        CScreenEffects* effects = player->m_Viewport >= 0 && player->m_Viewport < VIEWPORT_EFFECTS
                                      ? g_pViewScreenEffects[player->m_Viewport]
                                      : nullptr;
        if (const char16_t* text = LocaleText(effects && effects->GetNightVision() ? NIGHT_VISION_ON_TEXT
                                                                                   : NIGHT_VISION_OFF_TEXT))
            g_HudSheets.smallFont->DrawString(text, fx, below);
    }
    // A soldier skilled with the item shows the skill mark.
    CHLOGrunt* soldier = player->GetSoldier();
    const uint32_t skill = soldier ? soldier->GetSkillForItem(item) : 0;
    // A missing soldier gives skill 0, and the test of skill comes first, so the soldier is not
    // dereferenced in that case.
    if (skill && soldier->GetSkillLevel(skill) >= 1)
        sheet->DrawSprite(SPRITE_SKILL,
                          fx + 65.0f * sheet->GetScaleX() + 3.0f * sheet->GetWidth(SPRITE_SKILL), float(y));
    sheet->SetAlpha(kept);
}

// These two serve the order column as its move callbacks. The carousels move through menuAxisUp
// and menuAxisDown instead, so changing these does not alter how the items scroll.
int32_t playerInventoryPrevious(int32_t player)
{
    return ControlPressed(player, CONTROL_INVENTORY_UP);
}

int32_t playerInventoryNext(int32_t player)
{
    return ControlPressed(player, CONTROL_INVENTORY_DOWN);
}

// The carousels' confirm callback. It reports the release of the key rather than the press, which
// makes holding INVENTORY, scrolling and letting go one gesture.
int32_t playerInventoryKeyUp(int32_t player)
{
    return ControlUp(player, CONTROL_INVENTORY);
}

int32_t playerActionKeyUp(int32_t player)
{
    return ControlUp(player, CONTROL_ACTION);
}

// Confirms in the order column by the release of ORDER, in the same way as the carousels do with
// INVENTORY.
int32_t playerOrderKeyUp(int32_t player)
{
    return ControlUp(player, CONTROL_ORDER);
}

// Builds a menu, its item array and the link between the two. On a failed step it returns null,
// and the local owning pointer gives up whatever was built so far. On success the caller owns the
// widget and frees it through FreeWidget.
PlayerScreenWidget* makePlayerScreenWidget(const char* owner, CTextRender* font, int32_t entries)
{
    auto widget = TrackedNew<PlayerScreenWidget>(owner, MEMCAT_DEFAULT);
    if (!widget)
        return nullptr;
    widget->menu = TrackedNew<COrvaneMenu>(owner, MEMCAT_DEFAULT, font, g_HudSheets.interfaceSheet, 0);
    widget->items = TrackedNewArray<CMenuItem>(owner, MEMCAT_DEFAULT, size_t(entries));
    if (!widget->menu || !widget->items || !widget->menu->CreateMenuItems(entries))
        return nullptr;
    // SetScreenRenderContext reads this number when it builds a new menu for the same items, so it
    // has to equal the array's length.
    widget->room = entries;
    widget->menu->SetClocks(g_pGameClock, g_pInterfaceClock);
    // The menu is given the addresses of the array's elements, so the array must neither move nor
    // be freed while the menu uses it.
    for (int32_t i = 0; i < entries; ++i)
        widget->menu->AddItem(&widget->items[size_t(i)]);
    return widget.release();
}

// -- Order and look-ups ----------------------------------------------------------

int32_t getWeaponScreenSortKey(CHLOItem* item, CHLOGrunt* soldier, int32_t transferList)
{
    // A key of 0 keeps the item off the list; 1 to 22 give its place, higher keys first. The tests
    // that hide an item come before the switches, as these would otherwise give it a place. Empty
    // slots and items without stats are hidden too.
    if (!item || !item->GetStats())
        return 0;
    const int32_t type = item->StatType();
    const int32_t weaponClass = item->WeaponClass();
    const uint32_t count = item->GetCount();
    if (weaponClass == WEAPON_FIST)
        return 0;
    // These weapons are gone once their count is 0. Other weapons stay listed with a count of 0,
    // as they can still be held without ammunition.
    if ((weaponClass == WEAPON_C4_CHARGE || weaponClass == WEAPON_CLAYMORE ||
         weaponClass == WEAPON_ANTI_TANK || weaponClass == WEAPON_ANTI_TANK_WITH_DELAY) &&
        count == 0)
        return 0;
    // A kit is judged by the soldier's own kit count and not by the item's count, so this case
    // depends on whose inventory is being listed.
    if (type == STAT_MEDI_KIT && soldier && soldier->mediKitCount == 0)
        return 0;
    if ((item->IsHandGrenade() || type == STAT_AMMO) && count == 0)
        return 0;
    // The give-and-take list leaves out the knife and the goggles, which therefore cannot be
    // picked there.
    if (transferList && (weaponClass == WEAPON_COMBAT_KNIFE || type == STAT_NIGHT_VISION_GOGGLES))
        return 0;
    // The item's type decides before its weapon class, so for these types the class has no
    // influence on the place.
    switch (type)
    {
    case STAT_MEDI_KIT:
        return 22;
    case STAT_KEY:
        return 5;
    case STAT_AMMO:
        return 4;
    case STAT_NIGHT_VISION_GOGGLES:
        return 2;
    case STAT_LASER_DESIGNATOR:
        return 1;
    default:
        break;
    }
    switch (weaponClass)
    {
    case WEAPON_GRENADE:
        return 20;
    case WEAPON_PHOS_GRENADE:
        return 19;
    case WEAPON_SMOKE_GRENADE:
        return 18;
    case WEAPON_GRENADE_LAUNCH_RIFLE:
        return 17;
    case WEAPON_GRENADE_LAUNCHER:
    case WEAPON_VEHICLE_GRENADE_LAUNCHER:
        return 16;
    case WEAPON_ASSAULT_RIFLE:
        return 15;
    case WEAPON_SUB_MACHINE_GUN:
        return 14;
    case WEAPON_MACHINE_GUN:
        return 13;
    case WEAPON_SNIPER_RIFLE:
        return 12;
    case WEAPON_SHOTGUN:
    case WEAPON_AUTOMATIC_SHOTGUN:
        return 11;
    case WEAPON_ANTI_TANK:
    case WEAPON_ANTI_TANK_WITH_DELAY:
        return 10;
    case WEAPON_PISTOL:
    case WEAPON_FLARE_GUN:
        return 9;
    case WEAPON_COMBAT_KNIFE:
        return 8;
    case WEAPON_C4_CHARGE:
    case WEAPON_CLAYMORE:
        return 7;
    default:
        // The detonator comes directly after the charges with key 7. Whatever no case names gets
        // 3, so a new kind of item still appears, between the ammunition and the goggles.
        return type == STAT_C4_DETONATOR ? 6 : 3;
    }
}

// Returns a text id, or 0 when there is no mode to show: not a weapon, a class listed here as
// having none, or a mode value outside the four cases. ShowSelectionText relies on the 0 to leave
// the mode out.
uint32_t getFireModeText(CHLOItem* item)
{
    auto* weapon = dynamic_cast<CHLOWeapon*>(item);
    if (!weapon || !weapon->IsWeapon())
        return 0;
    const int32_t weaponClass = weapon->WeaponClass();
    if (weaponClass == WEAPON_COMBAT_KNIFE || weaponClass == WEAPON_ANTI_TANK ||
        weaponClass == WEAPON_ANTI_TANK_WITH_DELAY)
        return 0;
    switch (weapon->fireMode)
    {
    case 1:
        return 0xd1326a9fu;
    case 2:
        return 0xf87f6c4eu;
    case 4:
        return 0x3b3a8607u;
    case 256:
        return 0x221e1e6du;
    default:
        return 0;
    }
}

// Gives the carousel's centre as a fraction of the viewport's height. The factor depends on the
// number of players and, with three or four, on the viewport as well; drawScreenEntry measures the
// fade and the bow from it.
float getCarouselCentreFactor(int32_t viewport)
{
    const int32_t players = g_pPlayerManager ? g_pPlayerManager->m_PlayerCount : 0;
    switch (players)
    {
    case 1:
    case 2:
        return 0.55f;
    case 3:
        return viewport == 0 ? 0.55f : viewport == 1 ? 0.63f : 0.5f;
    case 4:
        return viewport < 2 ? 0.63f : 0.5f;
    default:
        return 0.0f;
    }
}

// Writes slot numbers in display order and returns how many; the rest of the array stays unwritten
// and must not be read.
int32_t fillWeaponScreenOrder(CHLOGrunt* soldier, int32_t transferList, int32_t slots[GRUNT_INVENTORY_SLOTS])
{
    int32_t n = 0;
    if (!soldier || !soldier->inventory)
        return 0;
    // One pass over the slots for each key, from the highest down, so items with equal keys keep
    // their slot order. A pistol in slot 0, a grenade in slot 1 and an assault rifle in slot 2
    // have keys 9, 20 and 15 and give 1, 2, 0. A key above 22 would never be matched, so this
    // bound has to grow with the highest key.
    for (int32_t key = 22; key >= 1; --key)
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            if (getWeaponScreenSortKey(soldier->inventory[slot], soldier, transferList) == key)
                slots[n++] = slot;
    return n;
}

// The screens equip, query and dress soldiers through this table, so replacing an entry changes it
// for all of them. The soldier must not be null: these functions use him without a test.
PlayerScreenSoldierCalls g_PlayerScreenSoldierCalls = {
    [](CHLOGrunt* soldier, CHLOItem* item) { soldier->EquipItem(item); },
    [](CHLOGrunt* soldier) { return soldier->CanSwitchItem(); },
    [](CHLOGrunt* soldier, CHLOItem* item) { soldier->AttachFaceItem(item); },
};

// -- The widgets -------------------------------------------------------------------

void CLocalPlayer::CreateWeaponScreen()
{
    // An existing widget is kept, which lets SetScreenRenderContext call this again just to apply
    // the settings below to a new menu.
    if (!m_pWeaponScreen)
        m_pWeaponScreen = MakeWidget(WEAPON_ENTRIES);
    if (m_pWeaponScreen)
    {
        m_pWeaponScreen->menu->SetInputMode(1);
        m_pWeaponScreen->menu->SetScrollRate(10.0f);
    }
}

void CLocalPlayer::CreateOrderScreen()
{
    if (!m_pOrderScreen)
        m_pOrderScreen = MakeWidget(4);
    if (!m_pOrderScreen)
        return;
    // The list is emptied first so that a repeated call leaves four entries and not eight.
    m_pOrderScreen->menu->ClearItems();
    for (int32_t n = 0; n < 4; ++n)
    {
        // The orders never change, so they are set up here once and not at each opening as the
        // carousel's items are.
        m_pOrderScreen->items[size_t(n)].Setup(int16_t(FIRST_ORDER_ID + n), 0, 0, 0, ENTRY_FLAGS, 0, n,
                                               drawOrderScreenItem, 0, nullptr, 0);
        m_pOrderScreen->menu->CountEntry(&m_pOrderScreen->items[size_t(n)]);
    }
}

void CLocalPlayer::DestroyWeaponScreen()
{
    FreeWidget("CLocalPlayer::DestroyWeaponScreen", m_pWeaponScreen);
}

void CLocalPlayer::DestroyOrderScreen()
{
    FreeWidget("CLocalPlayer::DestroyOrderScreen", m_pOrderScreen);
}

void CLocalPlayer::DestroyScreens()
{
    DestroyWeaponScreen();
    DestroyCrewScreen();
    DestroyOrderScreen();
}

void CLocalPlayer::SetScreenRenderContext(CTextRender* weaponFont, CTextRender* orderFont,
                                          CSpriteRender* sheet, CSoundBank* sounds)
{
    // Each row holds the address of the member, not its value, so that a widget whose rebuild
    // fails can be set to null in the player itself.
    const struct
    {
        PlayerScreenWidget** widget;
        CTextRender* font;
    } screens[3] = {{&m_pWeaponScreen, weaponFont},
                    {&m_pCrewScreen, g_HudSheets.screenFonts[1] ? g_HudSheets.screenFonts[1] : weaponFont},
                    {&m_pOrderScreen, orderFont}};
    for (const auto& screen : screens)
    {
        PlayerScreenWidget* widget = *screen.widget;
        if (!widget)
            continue;
        // Only the menu is replaced; the item array stays and is added to the new menu below. The
        // new menu starts without the old one's clocks, entries and settings, which the following
        // steps supply.
        widget->menu = TrackedNew<COrvaneMenu>("CLocalPlayer::SetScreenRenderContext", MEMCAT_DEFAULT,
                                               screen.font, sheet, 0);
        if (!widget->menu || !widget->menu->CreateMenuItems(widget->room))
        {
            // A widget without a working menu would be dereferenced by the update and draw
            // methods, so the whole widget goes and the screen counts as absent.
            FreeWidget("CLocalPlayer::SetScreenRenderContext", *screen.widget);
            continue;
        }
        widget->menu->SetClocks(g_pGameClock, g_pInterfaceClock);
        for (int32_t i = 0; i < widget->room; ++i)
            widget->menu->AddItem(&widget->items[size_t(i)]);
        widget->menu->SetMoveSound(sounds, 0);
    }
    // The widgets exist at this point, so these calls build nothing and only set up the new menus.
    // The carousel's entries come back when FillWeaponScreen next runs.
    if (m_pWeaponScreen)
        CreateWeaponScreen();
    if (m_pCrewScreen)
        CreateCrewScreen();
    if (m_pOrderScreen)
        CreateOrderScreen();
}

void layoutCarouselWidget(CLocalPlayer* player, PlayerScreenWidget* widget, int32_t anchor,
                          float heightPer800, int32_t mayHalve)
{
    if (!widget)
        return;
    COrvaneMenu& menu = *widget->menu;
    // Releasing INVENTORY chooses; the menus' axis tests (the inventory
    // scroll keys with their repeat, and the mouse wheel) move.
    menu.SetInputCallbacks(
        playerInventoryKeyUp, [](int32_t player) { return g_GameCalls.menuAxisUp(player); },
        [](int32_t player) { return g_GameCalls.menuAxisDown(player); }, nullptr, nullptr,
        player->m_MapperPlayer, player->m_MapperPlayer, player->m_MapperPlayer, 0, 0);
    // Draw callbacks receive this number and look the player up by it, whereas the input callbacks
    // above are given the mapper's player.
    menu.m_EntryDrawUser = player->m_PlayerNumber;
    if (!g_HudSheets.interfaceSheet)
        return;
    CSpriteRender& sheet = *g_HudSheets.interfaceSheet;
    float x = 0.0f, y = 0.0f;
    Anchor(player, anchor, &x, &y);
    // The split screen's smaller viewports take half the height and three
    // visible entries.
    const int32_t players = g_pPlayerManager ? g_pPlayerManager->m_PlayerCount : 1;
    // With three players the first viewport keeps the full height and the other two are halved;
    // with four players all are. A caller passing 0 for mayHalve keeps the full height everywhere.
    const bool halved = mayHalve && (players == 4 || (players == 3 && player->m_Viewport > 0));
    // For 245 units, a screen 1600 wide and a sheet scale of 1 this gives 490, or 245 when halved.
    float height = WideScreen() * heightPer800 / 800.0f * sheet.GetScaleY();
    if (halved)
        height *= 0.5f;
    SetUpColumn(menu, sheet, COrvaneMenu::LAYOUT_COLUMN_UP);
    menu.SetCellWidth(int16_t(sheet.GetWidth(CELL_SPRITE)));
    // The span has to follow the height: half the room holds three entries where the full one
    // holds five.
    menu.m_CentreSpan = halved ? 3 : 5;
    menu.SetArea(int16_t(x), int16_t(y), int16_t(sheet.GetWidth(CELL_SPRITE)), int16_t(height));
}

void CLocalPlayer::LayoutWeaponScreen()
{
    layoutCarouselWidget(this, m_pWeaponScreen, ANCHOR_WEAPON_SCREEN, 245.0f, 1);
}

void CLocalPlayer::LayoutScreensAlternate()
{
    m_pTransferPartner = nullptr;
    LayoutCrewScreen(0);
    if (!m_pWeaponScreen || !g_HudSheets.interfaceSheet)
        return;
    // This sets the callbacks, the cell size and the draw user; the span and the area are then
    // overwritten below for the other position. Called after them, it would undo the alternate
    // placing.
    LayoutWeaponScreen();
    CSpriteRender& sheet = *g_HudSheets.interfaceSheet;
    // Sizes and margins use the width held to at least 800, but the position is counted from the
    // real screen edge.
    const float wide = WideScreen();
    const float screenWidth = g_pRenderDevice ? float(g_pRenderDevice->GetWidth()) : 800.0f;
    const float screenHeight = g_pRenderDevice ? float(g_pRenderDevice->GetHeight()) : 600.0f;
    const float width = sheet.GetWidth(CELL_SPRITE);
    float height = wide * 245.0f / 800.0f * sheet.GetScaleY();
    // Beside the bottom right corner; in split screen at the right of the
    // player's half, half as high.
    float right = wide * 40.0f / 800.0f;
    // On an 800 by 600 screen the top is 600 - 412 = 188 and the right margin 40; with a sheet
    // scale of 1 the column is 245 high and ends at 433.
    float top = screenHeight - wide * 412.0f / 800.0f;
    const bool split = g_SplitScreenSettings.m_SplitScreen != 0;
    if (split)
    {
        right = wide * 200.0f / 800.0f;
        // The first viewport's column starts at 27 and any other's at 327, in units of an 800-wide
        // screen.
        top = wide * (m_Viewport == 0 ? 27.0f : 327.0f) / 800.0f;
        height *= 0.5f;
    }
    COrvaneMenu& menu = *m_pWeaponScreen->menu;
    menu.m_CentreSpan = split ? 3 : 5;
    menu.SetArea(int16_t(screenWidth - right - width), int16_t(top), int16_t(width), int16_t(height));
}

void CLocalPlayer::LayoutOrderScreen()
{
    if (!m_pOrderScreen || !g_HudSheets.interfaceSheet)
        return;
    COrvaneMenu& menu = *m_pOrderScreen->menu;
    CSpriteRender& sheet = *g_HudSheets.interfaceSheet;
    float x = 0.0f, y = 0.0f;
    Anchor(this, ANCHOR_ORDER_SCREEN, &x, &y);
    // The orders run downward from the anchor, unlike the carousels, whose column runs upward.
    SetUpColumn(menu, sheet, COrvaneMenu::LAYOUT_COLUMN);
    menu.SetInputCallbacks(playerOrderKeyUp, playerInventoryPrevious, playerInventoryNext, nullptr, nullptr,
                           m_MapperPlayer, m_MapperPlayer, m_MapperPlayer, 0, 0);
    menu.SetArea(int16_t(x), int16_t(y), int16_t(160.0f * sheet.GetScaleX()),
                 int16_t(230.0f * sheet.GetScaleY()));
}

// -- Opening and closing -------------------------------------------------------

void CLocalPlayer::ShowWeaponScreen(int32_t on)
{
    // Closing changes this flag alone. The widget and its entries stay as they are, since the next
    // opening lays them out and fills them afresh.
    m_WeaponScreenOpen = on;
    if (!on)
        return;
    // Allows one more change of the goggles during this opening; see SelectInventoryItem for what
    // the flag prevents.
    m_NightVisionToggled = 0;
    // The give-and-take screen shares the weapon widget. Its flag has to be cleared before the
    // fill below, which reads it to choose the shorter list.
    m_TransferScreenOpen = 0;
    m_pTransferPartner = nullptr;
    ShowCrewScreen(0);
    m_OrderScreenOpen = 0;
    SetScopeView(0);
    if (!m_pWeaponScreen)
        return;
    LayoutWeaponScreen();
    m_pWeaponScreen->menu->SetState(COrvaneMenu::STATE_ACTIVE);
    FillWeaponScreen(SoldierOf(this));
}

// What this switches is the order screen: it opens or closes it, and opening closes the item and
// crew screens so that only one of them takes the keys. The scope view ends in both cases.
void CLocalPlayer::SetInputLocked(int32_t on)
{
    m_OrderScreenOpen = on;
    if (on)
    {
        m_WeaponScreenOpen = 0;
        m_TransferScreenOpen = 0;
        m_CrewScreenOpen = 0;
        LayoutOrderScreen();
        if (m_pOrderScreen)
            m_pOrderScreen->menu->SetState(COrvaneMenu::STATE_ACTIVE);
    }
    SetScopeView(0);
}

void CLocalPlayer::FillWeaponScreen(CHLOGrunt* soldier)
{
    if (!m_pWeaponScreen)
        return;
    COrvaneMenu& menu = *m_pWeaponScreen->menu;
    menu.ClearItems();
    // A carousel opened again stands still on the item in hand.
    menu.StopScroll();
    // Records whose items are listed, because in the give-and-take screen WeaponScreenItem has to
    // look in this soldier's inventory and not in the player's own.
    m_pWeaponScreen->listed = soldier;
    int32_t slots[GRUNT_INVENTORY_SLOTS];
    const int32_t count = fillWeaponScreenOrder(soldier, m_TransferScreenOpen, slots);
    int32_t selected = 0;
    for (int32_t n = 0; n < count; ++n)
    {
        CMenuItem& item = m_pWeaponScreen->items[size_t(n)];
        // The id carries the place in the list and the value carries the inventory slot;
        // WeaponScreenItem goes from the one to the other.
        item.Setup(int16_t(FIRST_WEAPON_ID + n), 0, 0, 0, ENTRY_FLAGS, 0, slots[n], drawWeaponScreenItem, 0,
                   nullptr, 0);
        menu.CountEntry(&item);
        // The soldier needs no test here, as the count is 0 without him. If the item in hand is
        // not listed, such as a bare fist, the first entry stays selected.
        if (soldier->inventory[slots[n]] == soldier->heldItem)
            selected = n;
    }
    // An empty list selects id 0, which lies outside the carousel's range, so looking it up gives
    // no item.
    menu.SetSelection(selected, int16_t(count ? FIRST_WEAPON_ID + selected : 0));
    menu.KeepSelectionVisible();
}

CHLOItem* CLocalPlayer::WeaponScreenItem(int32_t id) const
{
    // The give-and-take list shows the items of the soldier it was filled with.
    CHLOGrunt* soldier = m_TransferScreenOpen && m_pWeaponScreen && m_pWeaponScreen->listed
                             ? m_pWeaponScreen->listed
                             : SoldierOf(this);
    // An id can come from an empty list or from another screen, so it is checked against the range
    // before the menu is searched.
    if (!soldier || !soldier->inventory || !m_pWeaponScreen || id < FIRST_WEAPON_ID ||
        id >= FIRST_WEAPON_ID + WEAPON_ENTRIES)
        return nullptr;
    const CMenuItem* item = m_pWeaponScreen->menu->FindItem(int16_t(id));
    if (!item || item->m_Value < 0 || item->m_Value >= GRUNT_INVENTORY_SLOTS)
        return nullptr;
    // The slot is read anew on each call. The result can be null, or a different item from the one
    // listed, if the inventory has changed since the fill.
    return soldier->inventory[item->m_Value];
}

// An open item screen takes precedence over the crew screen, and with neither open the item in
// hand counts as selected. ChangeFireMode and UseSelectedItem thus act on the entry under the
// selection, which need not be the held item.
CHLOItem* CLocalPlayer::SelectedScreenItem() const
{
    if ((m_WeaponScreenOpen || m_TransferScreenOpen) && m_pWeaponScreen)
        return WeaponScreenItem(m_pWeaponScreen->menu->GetSelectedId());
    // A seat entry of the crew screen gives nothing.
    if (m_CrewScreenOpen && m_pCrewScreen)
        return CrewScreenItem(m_pCrewScreen->menu->GetSelectedId());
    CHLOGrunt* soldier = SoldierOf(this);
    return soldier ? soldier->heldItem : nullptr;
}

// -- Keys and results ----------------------------------------------------------------

void CLocalPlayer::UpdateInventoryKey()
{
    CHLOGrunt* soldier = SoldierOf(this);
    if (!soldier || !soldier->QueryState(5) || m_WeaponScreenOpen || m_TransferScreenOpen ||
        m_CrewScreenOpen || m_OrderScreenOpen)
        return;
    // These tests come before the script is asked, so it hears of the key only when the game
    // itself would let a screen open.
    if (g_GameCalls.screenSwitchLocked() ||
        !TestControl(CONTROL_INVENTORY, CONTROL_STATE_DOWN | CONTROL_STATE_PRESSED) ||
        soldier->health == 0.0f || g_CurrentScreenId != SCREEN_IN_GAME ||
        !g_PlayerScreenSoldierCalls.canSwitchItem(soldier))
        return;
    if (soldier->vehicle)
    {
        // Riding: the seats, unless he is getting in or out.
        int32_t args[3] = {soldier->id, g_PlayerCrewVehicleCalls.vehicleId(soldier->vehicle), 0};
        // The answer word starts at 0 here, so a bound script has to write 1 to allow the seats;
        // the inventory query below starts at 1 and is allowed unless the script refuses.
        if ((g_GameCalls.levelScriptBound() && AskScript(EVENT_QUERY_VEHICLE_MENU, args, 2) != 1) ||
            soldier->action == ACTION_GETTING_IN || soldier->action == ACTION_GETTING_OUT)
            return;
        ShowCrewScreen(1);
        PlayInterfaceSound(SOUND_OPEN);
        return;
    }
    int32_t slots[GRUNT_INVENTORY_SLOTS];
    // With nothing to list no screen opens, and neither the script nor the sound is called on.
    if (fillWeaponScreenOrder(soldier, 0, slots) == 0)
        return;
    int32_t args[3] = {soldier->id, HeldId(soldier), 1};
    if (AskScript(EVENT_QUERY_INVENTORY_MENU, args, 2) != 1)
        return;
    ShowWeaponScreen(1);
    PlayInterfaceSound(SOUND_OPEN);
}

// Steps whichever screens are open and hands each menu's result to its handler. A handler may
// close its screen, which is why the flags are read again afterwards.
void CLocalPlayer::UpdateScreens()
{
    if (m_OrderScreenOpen && m_pOrderScreen)
        ProcessOrders(m_pOrderScreen->menu->Update());
    if (m_TransferScreenOpen && m_pWeaponScreen)
        ProcessItemScreen(m_pWeaponScreen->menu->Update());
    if (m_CrewScreenOpen && m_pCrewScreen)
    {
        ProcessCrewScreen(m_pCrewScreen->menu->Update());
        // The flag is tested again because the handler may already have closed the crew screen on
        // this same release.
        if (m_CrewScreenOpen && (m_ControlStates[CONTROL_INVENTORY] & CONTROL_STATE_UP))
            ShowCrewScreen(0);
    }
    if (!m_WeaponScreenOpen || !m_pWeaponScreen)
        return;
    // The choice has to be handled before the release closes the screen: both happen on the same
    // key event, and closing first would lose it.
    ProcessWeaponScreen(m_pWeaponScreen->menu->Update());
    // Letting INVENTORY go closes the screen, chosen or not.
    if (m_WeaponScreenOpen && (m_ControlStates[CONTROL_INVENTORY] & CONTROL_STATE_UP))
        ShowWeaponScreen(0);
}

// The result is an entry's id when the player has chosen. Any other value means no choice in this
// step, and the shortcut keys are looked at instead.
void CLocalPlayer::ProcessWeaponScreen(int32_t result)
{
    if (result >= FIRST_WEAPON_ID && result < FIRST_WEAPON_ID + WEAPON_ENTRIES)
    {
        // The id that carouselReleaseChoice returns replaces the menu's own, so the entry selected
        // below may differ from the one reported.
        result = carouselReleaseChoice(m_pWeaponScreen, result);
        SelectInventoryItem(m_pWeaponScreen ? m_pWeaponScreen->menu.get() : nullptr, result);
        m_WeaponScreenOpen = 0;
        return;
    }
    // The range is passed with its last id included, hence the - 1; the test above uses an
    // exclusive end.
    applyScreenShortcuts(this, m_pWeaponScreen, FIRST_WEAPON_ID, FIRST_WEAPON_ID + WEAPON_ENTRIES - 1,
                         &CLocalPlayer::WeaponScreenItem);
}

void CLocalPlayer::SelectInventoryItem(COrvaneMenu* widget, int32_t id)
{
    CHLOGrunt* soldier = SoldierOf(this);
    // Both carousels choose through this method, and the menu passed in tells which one the id
    // belongs to. A null or unknown menu is taken for the weapon screen.
    CHLOItem* item =
        m_pCrewScreen && widget == m_pCrewScreen->menu.get() ? CrewScreenItem(id) : WeaponScreenItem(id);
    if (!soldier || soldier->health <= 0.0f || !item)
        return;
    int32_t args[4] = {soldier->id, HeldId(soldier), item->id, 1};
    // Only an answer of 0 refuses here, unlike the queries that insist on 1. Choosing the item
    // already in hand does nothing, though the script has been asked by then.
    if (AskScript(EVENT_QUERY_SELECT_ITEM, args, 3) == 0 || item == soldier->heldItem)
        return;
    if (item->StatType() == STAT_NIGHT_VISION_GOGGLES)
    {
        // Goggles are switched and not taken in hand. If the use key has already switched them
        // during this opening, letting INVENTORY go on the same entry would switch them straight
        // back; the flag prevents that.
        if (!m_NightVisionToggled)
            ToggleNightVision(item);
        return;
    }
    g_PlayerScreenSoldierCalls.equipItem(soldier, item);
    // Taking the laser designator in hand restarts the sighting time from now.
    if (item->StatType() == STAT_LASER_DESIGNATOR)
        m_SightedSince = Now();
}

void CLocalPlayer::ToggleNightVision(CHLOItem* goggles)
{
    // Set before the effects are looked up, so the attempt counts for this opening even when the
    // view has no effects.
    m_NightVisionToggled = 1;
    CScreenEffects* effects =
        m_Viewport >= 0 && m_Viewport < VIEWPORT_EFFECTS ? g_pViewScreenEffects[m_Viewport] : nullptr;
    if (!effects)
        return;
    effects->SetNightVision(effects->GetNightVision() ? 0 : 1, g_pNightVisionSoundBank, 1214, 3046);
    // The soldiers of his side and squad slot put the goggles on or take
    // them off with the view.
    CHLOGrunt* soldier = SoldierOf(this);
    if (!soldier || !g_pHLOManager)
        return;
    // Read after the switch above, so this is the new state: the goggles when the view has just
    // come on, null to take them off.
    CHLOItem* worn = effects->GetNightVision() ? goggles : nullptr;
    const int32_t slot = soldier->GetFriendlySlot();
    // The object type passed as the filter is what justifies the static cast in the callback;
    // widening the filter would break it.
    g_pHLOManager->ForEachActive(soldier->side, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     auto* other = static_cast<CHLOGrunt*>(object);
                                     if (other->GetFriendlySlot() == slot)
                                         g_PlayerScreenSoldierCalls.attachFaceItem(other, worn);
                                 });
}

void CLocalPlayer::UpdateFireModeKeys()
{
    if (!m_WeaponScreenOpen && !m_CrewScreenOpen)
        return;
    const bool useKey = TestControlPressed(CONTROL_INVENTORY_USE);
    // The use key goes to the goggles or the medical kit first. Only when the selected item has no
    // such use does the same press step the fire mode.
    if (useKey && UseSelectedItem(1))
        return;
    // The left and right mode keys count only for a player whose devices include bit 0; others
    // step forward with the use key alone.
    const bool keyboard = (m_InputDevices & 1) != 0;
    const bool left = keyboard && TestControlPressed(CONTROL_INVENTORY_MODE_LEFT);
    const bool right = keyboard && TestControlPressed(CONTROL_INVENTORY_MODE_RIGHT);
    if (!useKey && !left && !right)
        return;
    CHLOGrunt* soldier = SoldierOf(this);
    int32_t args[3] = {soldier ? soldier->id : -1, HeldId(soldier), 1};
    if (AskScript(EVENT_QUERY_FIRE_MODE, args, 2) != 1)
        return;
    // Left steps back and wins if several keys are pressed together; right and the use key step
    // forward.
    if (ChangeFireMode(left ? 0 : 1))
        PlayInterfaceSound(SOUND_FIRE_MODE);
}

int32_t CLocalPlayer::ChangeFireMode(int32_t next)
{
    CHLOGrunt* soldier = SoldierOf(this);
    auto* weapon = dynamic_cast<CHLOWeapon*>(SelectedScreenItem());
    // The mode stays as it is for hand grenades and the knife, and while the trigger is held, so
    // that a burst does not change mode halfway.
    if (!soldier || !weapon || !weapon->IsWeapon() || weapon->IsHandGrenade() ||
        weapon->WeaponClass() == WEAPON_COMBAT_KNIFE || weapon->triggerPressed || soldier->QueryState(14))
        return 0;
    const int32_t stepped = next ? weapon->NextFireMode() : weapon->PreviousFireMode();
    // The script hears of the step whatever it returned; the return value decides only whether the
    // caller plays the sound.
    if (g_GameCalls.levelScriptBound())
    {
        int32_t args[1] = {soldier->id};
        g_GameCalls.levelEvent(EVENT_FIRE_MODE_CHANGED, args);
    }
    return stepped;
}

// Returning 1 means the key has been used up, and UpdateFireModeKeys then leaves the fire mode
// alone; 0 passes the press on to it.
int32_t CLocalPlayer::UseSelectedItem(int32_t)
{
    CHLOGrunt* soldier = SoldierOf(this);
    CHLOItem* item = SelectedScreenItem();
    if (!soldier || !item)
        return 0;
    if (item->StatType() == STAT_NIGHT_VISION_GOGGLES)
    {
        // A bound level script may keep the view as it is.
        int32_t args[3] = {soldier->id, soldier->HasNightVision(), 1};
        if (AskScript(EVENT_QUERY_NIGHT_VISION, args, 2) == 1)
            ToggleNightVision(item);
        // The press is used up even when the script refuses, so it does not fall through to the
        // fire mode.
        return 1;
    }
    if (item->StatType() == STAT_MEDI_KIT && item->GetCount() > 0)
    {
        item->UseOn(soldier, soldier, 1);
        // A kit used up leaves the open carousel, which stands on the item in
        // hand again: letting INVENTORY go then takes no empty kit in hand.
        if (item->GetCount() == 0)
        {
            if (m_WeaponScreenOpen)
                FillWeaponScreen(soldier);
            else if (m_CrewScreenOpen)
                FillCrewScreen();
        }
        return 1;
    }
    return 0;
}

// -- Drawing -------------------------------------------------------------------------

void CLocalPlayer::RenderScreens()
{
    DrawScreens();
}

void CLocalPlayer::DrawScreens()
{
    if ((m_WeaponScreenOpen || m_TransferScreenOpen) && m_pWeaponScreen)
    {
        m_pWeaponScreen->menu->Draw();
        ShowSelectionText();
    }
    if (m_CrewScreenOpen && m_pCrewScreen)
    {
        m_pCrewScreen->menu->Draw();
        ShowCrewSeatText();
    }
    if (m_OrderScreenOpen && m_pOrderScreen)
        m_pOrderScreen->menu->Draw();
}

void CLocalPlayer::ShowSelectionText()
{
    CTerminal* terminal = g_HudSheets.terminal;
    if (!terminal)
        return;
    // The old line goes first, so a selection without an item or stats leaves the terminal empty
    // instead of showing the previous name.
    terminal->Clear();
    CHLOItem* item = SelectedScreenItem();
    if (!item || !item->GetStats())
        return;
    const char16_t* name = LocaleText(item->GetStats()->nameKey);
    const char16_t* mode = getFireModeText(item) ? LocaleText(getFireModeText(item)) : nullptr;
    // A lone player sees a weapon's name and mode joined by a dash. With more players a weapon
    // shows its mode only, while other items show their name in both cases.
    const bool single = !g_pPlayerManager || g_pPlayerManager->m_PlayerCount <= 1;
    char16_t line[256] = {};
    size_t n = 0;
    auto append = [&](const char16_t* text)
    {
        // Stops at 255 characters, so the zeroed last element always ends the line. A null text
        // adds nothing, which covers a name missing from the locale.
        for (; text && *text && n + 1 < std::size(line); ++text)
            line[n++] = *text;
    };
    if (!item->IsWeapon() || single)
        append(name);
    if (item->IsWeapon() && mode)
    {
        if (single && name)
            append(u" - ");
        append(mode);
    }
    terminal->AddMessage(line);
}

void CLocalPlayer::DrawPickupPrompt()
{
    CSpriteRender* sheet = g_HudSheets.interfaceSheet;
    const D3DVIEWPORT9* view = g_pRenderDevice ? g_pRenderDevice->GetViewportRecord(m_Viewport) : nullptr;
    const int32_t icon = getHudItemIcon(m_pPickupItem);
    if (!m_pPickupItem || !sheet || !view || g_CurrentScreenId != SCREEN_IN_GAME || icon < 0)
        return;
    // The prompt is centred across the view, a quarter of the way down.
    const float x = float(view->X) + float(view->Width) / 2.0f;
    const float y = float(view->Y) + float(view->Height) / 4.0f;
    // The previous render mode is kept and put back at the end, as the sheet is shared.
    const uint32_t mode = sheet->SetRenderMode(3);
    const float half = sheet->GetWidth(icon) / 2.0f;
    // The brackets are drawn steadily at half strength around the space for the icon, which blinks
    // at full strength between them.
    sheet->SetAlpha(127);
    sheet->DrawSprite(SPRITE_BRACKET_LEFT, x - half - sheet->GetWidth(SPRITE_BRACKET_LEFT), y);
    sheet->DrawSprite(SPRITE_BRACKET_RIGHT, x + half, y);
    sheet->SetAlpha(255);
    // Half a second on, half a second off: at 1250 the remainder is 250 and the icon shows, at
    // 1700 it is 700 and only the brackets do.
    if (Now() % 1000 < 500)
        sheet->DrawSprite(icon, x - half, y);
    sheet->SetRenderMode(mode);
}

// An empty string means there is nothing to show, either because the action has no text or because
// the locale lacks it. For giving items the soldier is dereferenced, so the caller has to pass
// one.
std::u16string getContextPromptLine(CLocalPlayer* player, CHLOGrunt* soldier)
{
    const uint32_t textId = getContextPromptText(player->m_ContextAction, soldier);
    const char16_t* text = textId ? LocaleText(textId) : nullptr;
    if (!text)
        return {};
    std::u16string line = text;
    if (player->m_ContextAction == CONTEXT_GIVE_ITEMS)
        if (CHLOGrunt* partner = soldier->FindTransferPartner())
            if (const char* name = partner->GetDisplayName(); name && *name)
            {
                line += u' ';
                // Each byte becomes one character. The step through unsigned char keeps bytes
                // above 127 from being sign-extended: 0xE9 becomes 0x00E9 and not 0xFFE9.
                for (const char* c = name; *c; ++c)
                    line += char16_t(static_cast<unsigned char>(*c));
            }
    return line;
}

void drawPlayerStateText(CLocalPlayer* player)
{
    CHLOGrunt* soldier = SoldierOf(player);
    CTextRender* font = g_HudSheets.screenFonts[1];
    if (!soldier || !font || !soldier->QueryState(5))
        return;
    // The prompt is hidden for the first 250 of each 500 units: at 1100 the remainder is 100 and
    // it is off, at 1300 it is 300 and it is on. Each hidden phase rearms the sound below.
    if (Now() % 500 < 250)
    {
        player->m_PromptBlinkRearm = 1;
        return;
    }
    const std::u16string line = getContextPromptLine(player, soldier);
    if (line.empty())
        return;
    float x = 0.0f, y = 0.0f;
    Anchor(player, ANCHOR_PROMPT, &x, &y);
    font->SetColour(0xFFFFFFFFu);
    // The text's width is taken off, so the line ends at the anchor however long it is.
    font->DrawString(line.c_str(), x - float(font->GetStringWidth(line.c_str())), y);
    // The visible phase spans many frames; clearing the flag on the first of them makes the sound
    // play once per blink and not once per frame.
    if (player->m_ContextAction == 16 && player->m_PromptBlinkRearm)
    {
        player->m_PromptBlinkRearm = 0;
        PlayInterfaceSound(1808);
    }
}

void drawPlayersStateText()
{
    if (!g_pPlayerManager)
        return;
    for (int32_t i = 0; i < g_pPlayerManager->m_PlayerCount; ++i)
    {
        CLocalPlayer* player = g_pPlayerManager->GetPlayer(i);
        // A player with one of his screens open gets no prompt, while the others keep theirs.
        if (player && !player->m_WeaponScreenOpen && !player->m_TransferScreenOpen &&
            !player->m_CrewScreenOpen && !player->m_OrderScreenOpen)
            drawPlayerStateText(player);
    }
}

// Maps the context action to a text id, with 0 for no prompt. Some actions share a text, such as
// 3, 20 and 25. The soldier may be null: only action 13 looks at him, to tell wirecutters in hand
// from anything else.
uint32_t getContextPromptText(uint32_t action, CHLOGrunt* soldier)
{
    switch (action)
    {
    case 2:
        return 0x14d74e2bu;
    case 3:
    case 20:
    case 25:
        return 0x43c36eacu;
    case 4:
        return 0x38c30dc3u;
    case 5:
        return 0x0205af3cu;
    case 6:
        return 0x935f10d6u;
    case 7:
        return 0x725dc0bbu;
    case 8:
        return 0x9a21d90fu;
    case 9:
        return 0x1dea6eedu;
    case 10:
        return 0xa009940cu;
    case 11:
        return 0xdaf2188fu;
    case 12:
        return 0x1ddf138cu;
    case 13:
        return soldier && soldier->heldItem && soldier->heldItem->StatType() == STAT_WIRECUTTERS
                   ? 0x1ae20daau
                   : 0x2f942ab6u;
    case 14:
        return 0x00e58b36u;
    case 15:
        return 0x8e85417bu;
    case 16:
        return 0x6a00298du;
    case 17:
    case 22:
        return 0x0153d382u;
    case 18:
        return 0x7277b7deu;
    case 19:
        return 0x94ce0b19u;
    case 21:
        return 0x6e35cc74u;
    case 23:
        return 0x4a5510cbu;
    case 24:
        return 0xce61552cu;
    default:
        return 0;
    }
}
