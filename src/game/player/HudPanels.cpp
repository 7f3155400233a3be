/*
 * Works out and draws the figures and icons of a soldier's current item. drawHudWeaponReadout ties
 * the parts together: it hands a seated soldier to the seat readout, otherwise draws the icon,
 * then the ammunition or the counter, then the skill marks. The get functions only compute, and
 * the draw functions put their results on the shared sheet or, when asked not to draw sprites, in
 * the small font. A missing sheet or font means that nothing is drawn.
 */
#include "game/player/HudPanels.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameCalls.h"
#include "records/StatRecords.h"
#include "game/mission/MissionUnitQueries.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteRender.h"
#include "render/text/TextRender.h"
#include "units/HLOUnit.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int32_t EVENT_QUERY_RADIO_COUNT = 41;
constexpr uint32_t MOST_SHOWN = 9999;
constexpr uint32_t FIREMODE_GRENADE_ITEM = 256;
constexpr int32_t CELL_SPRITE = 155;
constexpr int32_t SKILL_SPRITE = 136;

bool IsAntiTank(int32_t weaponClass)
{
    return weaponClass == WEAPON_ANTI_TANK || weaponClass == WEAPON_ANTI_TANK_WITH_DELAY;
}

// Digits of value from the highest place down: a place above the first
// non-zero one is skipped (advancing by `blank` when it is given), the ones
// always drawn. Returns the x after the last digit.
float DrawDigits(CSpriteRender& sheet, uint32_t value, int32_t places, float x, float y, bool advanceBlanks)
{
    // Each digit advances by the width of the 0, so the columns line up whatever the digits are.
    const float width = sheet.GetWidth(HUD_SPRITE_DIGIT_0);
    uint32_t divisor = 1;
    // Starts at the highest place: 4 places give a divisor of 1000. For 42 the places 1000 and 100
    // are blank, then 4 and 2 are drawn.
    for (int32_t n = 1; n < places; ++n)
        divisor *= 10;
    bool shown = false;
    for (; divisor > 0; divisor /= 10)
    {
        // Places above the highest are dropped, so 12345 in 4 places would show 2345; callers cap
        // their values first.
        const uint32_t digit = (value / divisor) % 10;
        // Once a digit is shown, later zeros are drawn too, as in 105. The test for the ones place
        // makes a plain 0 visible.
        if (digit != 0 || shown || divisor == 1)
        {
            sheet.DrawSprite(HUD_SPRITE_DIGIT_0 + int32_t(digit), x, y);
            shown = true;
            x += width;
        }
        else if (advanceBlanks)
            x += width;
    }
    return x;
}

void DrawSmallText(const char* text, float x, float y)
{
    if (CTextRender* font = g_HudSheets.smallFont)
        font->DrawStringA(text, x, y);
}
} // namespace

HudSheets g_HudSheets;

int32_t getHudWeaponFigures(CHLOItem* item, int32_t shortForm, uint32_t* magazine, uint32_t* reserve)
{
    auto* weapon = dynamic_cast<CHLOWeapon*>(item);
    const WeaponStats* record = weapon && weapon->IsWeapon() ? weapon->GetWeaponStats() : nullptr;
    // Returning here on a pack size of 0 also protects the remainder and division below. The
    // outputs are written only when the result is 1.
    if (!record || record->roundsPerPack == 0)
        return 0;
    const uint32_t size = record->roundsPerPack;
    const uint32_t count = weapon->GetCount();
    uint32_t first = 0;
    if (weapon->IsMagazineFull() && !shortForm)
        first = 0;
    else if (record->weaponClass == WEAPON_GRENADE_LAUNCHER ||
             (IsAntiTank(record->weaponClass) && !shortForm))
        first = 1;
    else
    {
        // The loaded rounds are what is left over from full packs: 95 rounds in packs of 30 give
        // 5. At 90 the remainder is 0 and a whole pack of 30 is shown. With a pack size of 1 the
        // remainder is always 0, so the full count is shown instead.
        first = count % size;
        if (first == 0 && count >= size)
            first = size == 1 ? count / size : size;
    }
    first = std::min(first, MOST_SHOWN);
    // Added in 64 bits so that the sum cannot wrap before it is capped. With 95 rounds, 10 loose
    // and 5 shown as loaded, the reserve is 100.
    const uint64_t rest = uint64_t(weapon->looseRounds) + count;
    *magazine = first;
    *reserve = uint32_t(std::min<uint64_t>(rest > first ? rest - first : 0, MOST_SHOWN));
    return 1;
}

uint32_t getHudCounterValue(CHLOItem* item)
{
    if (!item)
        return 0;
    const int32_t type = item->StatType();
    if (type == STAT_MEDI_KIT || type == STAT_AMMO)
        return item->GetCount();
    if (type == STAT_RADIO && g_GameCalls.levelScriptBound())
    {
        // args[0] names the owner, -1 without one, and args[1] takes the script's answer. It stays
        // 0 if the script leaves it alone.
        int32_t args[2] = {item->owner ? item->owner->id : -1, 0};
        g_GameCalls.levelEvent(EVENT_QUERY_RADIO_COUNT, args);
        // Clamped while still signed: a negative answer would turn into a huge number as uint32_t.
        return uint32_t(std::clamp(args[1], 0, 999));
    }
    return 0;
}

void drawHudWeaponPanel(CHLOItem* item, float x, float y, int32_t draw, int32_t shortForm)
{
    uint32_t magazine = 0, reserve = 0;
    if (!getHudWeaponFigures(item, shortForm, &magazine, &reserve))
        return;
    // The static_cast holds because getHudWeaponFigures gives 1 only for an item that passed its
    // dynamic_cast to CHLOWeapon.
    const WeaponStats* record = static_cast<CHLOWeapon*>(item)->GetWeaponStats();
    const bool withReserve = !shortForm && (record->roundsPerPack > 1 || IsAntiTank(record->weaponClass));
    if (!draw)
    {
        // Both figures are capped at 9999, so the longest text, 9999/9999, takes 10 bytes with its
        // end.
        char text[16];
        if (withReserve)
            std::snprintf(text, sizeof text, "%u/%u", magazine, reserve);
        else
            std::snprintf(text, sizeof text, "%u", magazine);
        DrawSmallText(text, x, y);
        return;
    }
    CSpriteRender* sheet = g_HudSheets.interfaceSheet;
    if (!sheet)
        return;
    // The x returned is where the last digit ends, so the slash follows directly however many
    // digits were drawn.
    x = DrawDigits(*sheet, magazine, 4, x, y, false);
    if (!withReserve)
        return;
    sheet->DrawSprite(HUD_SPRITE_SLASH, x, y);
    DrawDigits(*sheet, reserve, 4, x + sheet->GetWidth(HUD_SPRITE_SLASH), y, false);
}

void drawHudCounter(CHLOItem* item, float x, float y, int32_t draw)
{
    // A medi-kit or ammunition count comes uncapped from getHudCounterValue; the cap fits it to
    // the three places drawn below.
    const uint32_t value = std::min(getHudCounterValue(item), 999u);
    if (!draw)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%u", value);
        DrawSmallText(text, x, y);
        return;
    }
    // Blank places advance here, so the number is flush right: a 7 lands in the third column.
    if (CSpriteRender* sheet = g_HudSheets.interfaceSheet)
        DrawDigits(*sheet, value, 3, x, y, true);
}

int32_t getHudItemIcon(CHLOItem* item)
{
    const InventoryStats* record = item ? item->GetStats() : nullptr;
    if (!record)
        return -1;
    const int32_t type = record->statType;
    if (type > STAT_SPANNER || type < STAT_WEAPON || type == STAT_UNNAMED_13 || type == STAT_DOOR ||
        type == STAT_SWITCH || type == STAT_TARGET || type == STAT_UNNAMED_23)
        return -1;
    if (type == STAT_WEAPON)
    {
        const int32_t weaponClass = item->WeaponClass();
        // In this fire mode the icon comes from the linked grenade launcher's record and not from
        // the item's own.
        if (weaponClass == WEAPON_GRENADE_LAUNCHER && item->fireMode == FIREMODE_GRENADE_ITEM &&
            g_WeaponLinks.grenadeLauncher)
            return g_WeaponLinks.grenadeLauncher->interfaceImage;
        if (weaponClass == WEAPON_FIST)
            return -1;
    }
    return record->interfaceImage;
}

void drawHudItemIcon(CHLO* object, float x, float y, int32_t alpha)
{
    CSpriteRender* sheet = g_HudSheets.interfaceSheet;
    auto* unit = dynamic_cast<CHLOUnit*>(object);
    if (!sheet || !unit)
        return;
    const int32_t icon = getHudItemIcon(unit->GetCurrentItem());
    if (icon < 0)
        return;
    const float width = g_pRenderDevice ? float(g_pRenderDevice->GetWidth()) : 800.0f;
    // The offset grows with the screen width: 4 times the sheet's scale at 800 or less, 8 times at
    // 1600.
    const float s = sheet->GetScaleX() * (std::max(width, 800.0f) / 200.0f);
    // The sheet is shared with the other panels, so its alpha is put back after this one sprite.
    const uint32_t kept = sheet->GetAlpha();
    sheet->SetAlpha(uint32_t(std::clamp(alpha, 0, 255)));
    sheet->DrawSprite(icon, x + s, y + s);
    sheet->SetAlpha(kept);
}

void drawHudWeaponReadout(CHLO* object, float x, float y)
{
    auto* soldier = dynamic_cast<CHLOGrunt*>(object);
    CSpriteRender* sheet = g_HudSheets.interfaceSheet;
    CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr;
    // Tested before the item, so a seated soldier gets his seat readout even with nothing in hand.
    if (sheet && soldier && soldier->vehicle)
    {
        drawHudSeatReadout(soldier, x, y);
        return;
    }
    if (!sheet || !item)
        return;
    drawHudReloadBar(soldier);
    const int32_t icon = getHudItemIcon(item);
    if (icon < 0)
        return;
    const float u = sheet->GetScaleX(), v = sheet->GetScaleY();
    // Centres the icon in its cell: a cell 64 wide and an icon 40 wide shift it by 12.
    sheet->DrawSprite(icon, x + (sheet->GetWidth(CELL_SPRITE) - sheet->GetWidth(icon)) / 2.0f, y);
    const int32_t type = item->StatType();
    if (type == STAT_WEAPON)
        drawHudWeaponPanel(item, x - 12.0f * u, y + 50.0f * u, 1, 0);
    else if (type == STAT_MEDI_KIT || type == STAT_RADIO)
        drawHudCounter(item, x - 5.0f * u, y + 50.0f * u, 1);
    const uint32_t skill = soldier->GetSkillForItem(item);
    // At most four marks are drawn, and none for an item that has no skill.
    const int32_t level = skill ? std::min<int32_t>(soldier->GetSkillLevel(skill), 4) : 0;
    for (int32_t n = 0; n < level; ++n)
        sheet->DrawSprite(SKILL_SPRITE, x + 70.0f * u + float(n) * sheet->GetWidth(SKILL_SPRITE),
                          y + 37.0f * v);
}

int32_t getHudItemIconAlpha(CHLO* object)
{
    auto* soldier = dynamic_cast<CHLOGrunt*>(object);
    if (!soldier || soldier->health > 0.0f)
        return 255;
    // Hides the icon at once for a soldier already dead for good, before any fading is worked out.
    if (MissionSoldierReallyDead(soldier))
        return 0;
    const uint32_t now = g_pGameClock ? g_pGameClock->m_Time : 0;
    // Fades over the same 180 s after which MissionSoldierReallyDead counts a soldier as dead, so
    // the two values belong together. After 90 s the share is 0.5 and the alpha 127; the cap at 1
    // keeps the alpha from going negative.
    const float down = std::min(1.0f, float(now - soldier->deathTime) / 180000.0f);
    return int32_t((1.0f - down) * 255.0f);
}
