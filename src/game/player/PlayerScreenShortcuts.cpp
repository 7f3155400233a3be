// What the weapon and crew screens share when the player lets go or presses
// a shortcut: releasing INVENTORY while the carousel still glides chooses
// the entry it glides toward, and the shortcut keys jump the selection to
// the last or first entry, the soldier's previous item, his first explosive
// or his first smoke grenade.

#include "game/player/LocalPlayer.h"

#include "game/player/PlayerScreens.h"
#include "render/text/OrvaneMenu.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

namespace
{
enum Shortcut : int32_t
{
    SHORTCUT_LAST = CONTROL_SHORTCUT_1,
    SHORTCUT_FIRST = CONTROL_SHORTCUT_1 + 1,
    SHORTCUT_PREVIOUS_ITEM = CONTROL_SHORTCUT_1 + 2,
    SHORTCUT_EXPLOSIVE_GRENADE = CONTROL_SHORTCUT_1 + 3,
    SHORTCUT_SMOKE_GRENADE = CONTROL_SHORTCUT_5,
};

int32_t Carries(const CHLOGrunt* soldier, const CHLOItem* item)
{
    if (!soldier || !soldier->inventory || !item)
        return 0;
    for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
        if (soldier->inventory[slot] == item)
            return 1;
    return 0;
}
} // namespace

int32_t carouselReleaseChoice(const PlayerScreenWidget* widget, int32_t result)
{
    if (!widget || !widget->menu || widget->menu->GetScrollStyle() != 1)
        return result;
    const COrvaneMenu& menu = *widget->menu;
    const float value = menu.GetScrollValue();
    const int32_t step = value < 0.0f ? -1 : value > 0.0f ? 1 : menu.GetScrollDirection();
    if (step == 0)
        return result;
    const int32_t count = menu.GetEntryCount();
    for (int32_t n = 0; n < count; ++n)
    {
        if (widget->items[size_t(n)].m_Id != result)
            continue;
        const int32_t neighbour = n + step;
        return neighbour >= 0 && neighbour < count ? widget->items[size_t(neighbour)].m_Id : result;
    }
    return result;
}

void applyScreenShortcuts(CLocalPlayer* player, PlayerScreenWidget* widget, int32_t firstId, int32_t lastId,
                          CHLOItem* (CLocalPlayer::*itemOf)(int32_t) const)
{
    if (!player || !widget || !widget->menu)
        return;
    COrvaneMenu& menu = *widget->menu;
    CHLOGrunt* soldier = player->GetSoldier();
    const int32_t count = menu.GetEntryCount();
    // The entries the keys choose among, and the first whose item passes.
    auto listed = [&](int32_t n)
    {
        const int16_t id = widget->items[size_t(n)].m_Id;
        return id >= firstId && id <= lastId;
    };
    auto firstWhere = [&](auto&& test)
    {
        for (int32_t n = 0; n < count; ++n)
            if (listed(n))
                if (CHLOItem* item = (player->*itemOf)(widget->items[size_t(n)].m_Id); item && test(item))
                    return n;
        return -1;
    };
    int32_t pick = -1;
    if (player->TestControlPressed(SHORTCUT_LAST))
    {
        for (int32_t n = count - 1; n >= 0 && pick < 0; --n)
            if (listed(n))
                pick = n;
    }
    else if (player->TestControlPressed(SHORTCUT_FIRST))
    {
        for (int32_t n = 0; n < count && pick < 0; ++n)
            if (listed(n))
                pick = n;
    }
    else if (player->TestControlPressed(SHORTCUT_PREVIOUS_ITEM))
    {
        // His previous item, while he still carries it, it is not already
        // highlighted and it is no spent hand grenade; else the one in hand.
        CHLOItem* previous = soldier ? soldier->previousItem : nullptr;
        CHLOItem* selected = (player->*itemOf)(menu.GetSelectedId());
        const bool usable = Carries(soldier, previous) && previous != selected &&
                            !(previous->IsHandGrenade() && previous->GetCount() == 0);
        CHLOItem* wanted = usable ? previous : soldier ? soldier->heldItem : nullptr;
        if (wanted)
            pick = firstWhere([wanted](CHLOItem* item) { return item == wanted; });
    }
    else if (player->TestControlPressed(SHORTCUT_EXPLOSIVE_GRENADE))
    {
        player->m_StanceLatch = 1;
        pick = firstWhere([](CHLOItem* item) { return item->IsExplosiveGrenade() != 0; });
    }
    else if (player->TestControlPressed(SHORTCUT_SMOKE_GRENADE))
        pick = firstWhere([](CHLOItem* item) { return item->IsSmokeGrenade() != 0; });
    if (pick < 0)
        return;
    menu.SetSelection(pick, widget->items[size_t(pick)].m_Id);
    menu.StopScroll();
}
