// The crew screen: while the player's soldier rides a vehicle, INVENTORY
// opens a carousel of the vehicle's seats (the driver's, one per mounted
// weapon, the passengers') and, while he works a mounted weapon of his own,
// his items. Letting go moves him to the chosen seat or takes the item.

#include "game/player/LocalPlayer.h"

#include "game/player/HudPanels.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerScreens.h"
#include "records/StatRecords.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteRender.h"
#include "render/text/Terminal.h"
#include "units/InputLabels.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>

namespace
{
// Room for 8 seat ids (1301 to 1308) and 25 item ids (1310 to 1334): 8 + 25 = 33. The widget's
// items and the entry array in FillCrewScreen are both sized by it and indexed with the same n, so
// they must stay equally large.
constexpr int32_t CREW_ENTRIES = 33;
constexpr int16_t FIRST_SEAT_ID = 1301;
constexpr int16_t LAST_SEAT_ID = 1308;
constexpr int16_t FIRST_ITEM_ID = 1310;
constexpr int16_t LAST_ITEM_ID = 1334;
constexpr int32_t SPRITE_DRIVER = 35;
constexpr int32_t SPRITE_WEAPON_SEAT = 30;
constexpr int32_t SPRITE_PASSENGER = 78;
constexpr int32_t ANCHOR_CREW_SCREEN = 3;
constexpr int32_t ACTION_OWN_MOUNTED_WEAPON = 64;

CLocalPlayer* PlayerOf(int32_t index)
{
    return g_pPlayerManager ? g_pPlayerManager->GetPlayer(index) : nullptr;
}

// Draw callback that FillCrewScreen gives to each entry. It gets only an id and a player index, so
// it finds the player, the menu and the entry again and draws nothing when one of them is gone.
void drawCrewScreenItem(int16_t id, int32_t x, int32_t y, int32_t, int32_t, uint16_t, int32_t user)
{
    CLocalPlayer* player = PlayerOf(user);
    if (!player || !player->m_pCrewScreen)
        return;
    COrvaneMenu& menu = *player->m_pCrewScreen->menu;
    const CMenuItem* entry = menu.FindItem(id);
    if (!entry)
        return;
    if (id >= FIRST_ITEM_ID)
    {
        // An item entry has no sprite of its own (-1): the picture comes from the item, looked up
        // again at each draw. An inventory slot emptied in the meantime draws nothing.
        if (CHLOItem* item = player->CrewScreenItem(id))
            drawScreenEntry(player, menu, id, x, y, item, -1, nullptr);
        return;
    }
    CHLOGrunt* soldier = player->GetSoldier();
    // Only weapon seats carry a slot of 0 or more; the driver's and passengers' entries hold -1
    // and are drawn by sprite alone.
    CHLOItem* weapon = soldier && soldier->vehicle && entry->m_User1 >= 0
                           ? g_PlayerCrewVehicleCalls.seatWeapon(soldier->vehicle, entry->m_User1)
                           : nullptr;
    drawScreenEntry(player, menu, id, x, y, nullptr, entry->m_Data, weapon);
}

} // namespace

// The functions are matched to the table's members by position, so their order here must follow
// the struct's declaration.
PlayerCrewVehicleCalls g_PlayerCrewVehicleCalls = {
    [](CHLOVehicle* vehicle, CHLOGrunt* soldier, int32_t* index)
    { return vehicle->GetCrewSeat(soldier, index); },
    [](CHLOVehicle* vehicle, CHLOGrunt* soldier, int32_t seat) { return vehicle->ChangeSeat(soldier, seat); },
    [](CHLOVehicle* vehicle) { return vehicle->GetVehicleStats(); },
    [](CHLOVehicle* vehicle, int32_t weaponSeat) { return vehicle->GetSeatWeapon(weaponSeat); },
    [](CHLOVehicle* vehicle) { return int32_t(vehicle->id); },
};

// Writes the entries in carousel order and returns their count; no crew gives 0. Seats are
// numbered from 0 through driver, weapons and passengers. With a crew of 4, a driver and two
// weapon slots, ids 1301 to 1304 stand for seats 0 to 3: driver, slots 0 and 1, one passenger. A
// rider in weapon seat 2 then sets selected to 2. Without a match selected stays 0, the first
// entry.
int32_t fillCrewScreenEntries(const VehicleStats* vehicle, int32_t seatKind, int32_t seatIndex,
                              CHLOGrunt* soldier, CrewScreenEntry entries[CREW_ENTRIES], int32_t* selected)
{
    *selected = 0;
    const BaseVehicleStats* base = vehicle ? vehicle->baseStats : nullptr;
    if (!base || base->crewSize == 0)
        return 0;
    const int32_t propulsion = base->propulsion ? base->propulsion->propulsionType : -1;
    // Propulsion types None and Searchlight: fixed mounts without a driver.
    const bool fixedMount = propulsion == PROPULSION_NONE || propulsion == PROPULSION_SEARCHLIGHT;
    // Capped at 8 seats so that no seat id runs past 1308 into the item ids; a crew of 10 shows
    // its first 8 seats.
    const int32_t crew = std::min<int32_t>(base->crewSize, LAST_SEAT_ID - FIRST_SEAT_ID + 1);
    int32_t n = 0;
    int32_t seat = 0;
    auto addSeat = [&](int32_t sprite, int32_t kind, int32_t weaponSlot)
    {
        // Both kind and number must match the rider's seat. This must be tested before n and seat
        // advance.
        if (seatKind == kind && seatIndex == seat)
            *selected = n;
        entries[n] = {int16_t(FIRST_SEAT_ID + n), seat, sprite, weaponSlot, kind};
        ++n;
        ++seat;
    };
    if (!fixedMount)
        addSeat(SPRITE_DRIVER, CREW_SEAT_DRIVER, -1);
    const int32_t weapons = std::min<int32_t>(vehicle->weaponSlotCount, VEHICLE_WEAPON_SLOTS);
    // Weapon slots beyond the crew size get no seat. The slot w and the seat number differ by one
    // when there is a driver: slot 0 is seat 1 there, but seat 0 on a fixed mount.
    for (int32_t w = 0; w < weapons && seat < crew; ++w)
    {
        const WeaponStats* record = vehicle->weapons[w];
        const int32_t image = record ? record->interfaceImage : -1;
        addSeat(image < 0 ? SPRITE_WEAPON_SEAT : image, CREW_SEAT_WEAPON, w);
    }
    while (seat < crew)
        addSeat(SPRITE_PASSENGER, CREW_SEAT_OTHER, -1);
    if (soldier && soldier->action == ACTION_OWN_MOUNTED_WEAPON)
    {
        int32_t slots[GRUNT_INVENTORY_SLOTS];
        const int32_t count = fillWeaponScreenOrder(soldier, 0, slots);
        for (int32_t i = 0; i < count && n < CREW_ENTRIES; ++i)
        {
            // Runs after the seats, so an item in hand takes the selection over from the seat he
            // sits in.
            if (soldier->inventory[slots[i]] == soldier->heldItem)
                *selected = n;
            // The id follows the place in the display order, while the value holds the inventory
            // slot. If the second item shown lies in slot 6, its id is 1311 and its value 6, so
            // the slot can't be worked out from the id.
            entries[n++] = {int16_t(FIRST_ITEM_ID + i), slots[i], -1, -1, -1};
        }
    }
    return n;
}

void CLocalPlayer::CreateCrewScreen()
{
    if (!m_pCrewScreen)
        m_pCrewScreen = makePlayerScreenWidget("CLocalPlayer::CreateCrewScreen", g_HudSheets.screenFonts[1],
                                               CREW_ENTRIES);
    if (m_pCrewScreen)
    {
        m_pCrewScreen->menu->SetInputMode(1);
        m_pCrewScreen->menu->SetScrollRate(10.0f);
        m_pCrewScreen->menu->m_CentreSpan = 5;
    }
}

void CLocalPlayer::DestroyCrewScreen()
{
    TrackedDelete("CLocalPlayer::DestroyCrewScreen", m_pCrewScreen);
    // The other methods test this pointer before using the widget, and CreateCrewScreen builds a
    // new one only when it is null.
    m_pCrewScreen = nullptr;
}

void CLocalPlayer::LayoutCrewScreen(int32_t opening)
{
    // Laid out 250/800 of the screen high; opened, 245/800 and halved in the
    // split screen's smaller viewports.
    layoutCarouselWidget(this, m_pCrewScreen, ANCHOR_CREW_SCREEN, opening ? 245.0f : 250.0f, opening);
}

// Closing only clears the flag; the menu keeps its entries and selection. Opening first shuts the
// weapon, transfer and order screens and the scope view, then lays out and fills the carousel.
void CLocalPlayer::ShowCrewScreen(int32_t on)
{
    m_CrewScreenOpen = on;
    if (!on)
        return;
    m_NightVisionToggled = 0;
    m_WeaponScreenOpen = 0;
    m_TransferScreenOpen = 0;
    m_pTransferPartner = nullptr;
    m_OrderScreenOpen = 0;
    SetScopeView(0);
    if (!m_pCrewScreen)
        return;
    LayoutCrewScreen(1);
    m_pCrewScreen->menu->SetState(COrvaneMenu::STATE_ACTIVE);
    FillCrewScreen();
}

void CLocalPlayer::FillCrewScreen()
{
    if (!m_pCrewScreen)
        return;
    COrvaneMenu& menu = *m_pCrewScreen->menu;
    // Cleared before the vehicle is checked, so a soldier who no longer rides leaves an empty menu
    // and no stale seats.
    menu.ClearItems();
    // A carousel opened again stands still on the seat or item in hand.
    menu.StopScroll();
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || !soldier->vehicle)
        return;
    int32_t seatIndex = 0;
    const int32_t seatKind = g_PlayerCrewVehicleCalls.getCrewSeat(soldier->vehicle, soldier, &seatIndex);
    CrewScreenEntry entries[CREW_ENTRIES];
    int32_t selected = 0;
    const int32_t count = fillCrewScreenEntries(g_PlayerCrewVehicleCalls.vehicleStats(soldier->vehicle),
                                                seatKind, seatIndex, soldier, entries, &selected);
    for (int32_t n = 0; n < count; ++n)
    {
        CMenuItem& item = m_pCrewScreen->items[size_t(n)];
        // The value, a seat number or an inventory slot, comes back as m_Value in SelectSeat,
        // CrewScreenItem and CrewSeatLabel.
        item.Setup(entries[n].id, entries[n].weaponSlot, entries[n].sprite, 0, 0, 0, entries[n].value,
                   drawCrewScreenItem, entries[n].kind, nullptr, 0);
        menu.CountEntry(&item);
    }
    // With no entries the array is unset, so id 0 is passed without reading it.
    menu.SetSelection(selected, count ? entries[selected].id : 0);
    menu.KeepSelectionVisible();
}

// Goes from the entry id through the menu entry's value to the inventory slot. Seat ids, unknown
// ids and slots out of range give null. ProcessCrewScreen also hands it to the shortcut keys as
// their lookup.
CHLOItem* CLocalPlayer::CrewScreenItem(int32_t id) const
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || !soldier->inventory || !m_pCrewScreen || id < FIRST_ITEM_ID || id > LAST_ITEM_ID)
        return nullptr;
    const CMenuItem* item = m_pCrewScreen->menu->FindItem(int16_t(id));
    if (!item || item->m_Value < 0 || item->m_Value >= GRUNT_INVENTORY_SLOTS)
        return nullptr;
    return soldier->inventory[item->m_Value];
}

void CLocalPlayer::ProcessCrewScreen(int32_t result)
{
    if (!m_pCrewScreen)
        return;
    COrvaneMenu& menu = *m_pCrewScreen->menu;
    // The release choice may replace the id, so the ranges are tested again below on the new
    // result. Other results skip both branches and reach the shortcut keys.
    if ((result >= FIRST_SEAT_ID && result <= LAST_SEAT_ID) ||
        (result >= FIRST_ITEM_ID && result <= LAST_ITEM_ID))
        result = carouselReleaseChoice(m_pCrewScreen, result);
    if (result >= FIRST_SEAT_ID && result <= LAST_SEAT_ID)
    {
        // The seat is looked up in the menu before the screen closes, and the screen closes even
        // when the change of seat is refused.
        SelectSeat(&menu, result);
        ShowCrewScreen(0);
        return;
    }
    if (result >= FIRST_ITEM_ID && result <= LAST_ITEM_ID)
    {
        SelectInventoryItem(&menu, result);
        ShowCrewScreen(0);
        return;
    }
    // The shortcut keys pick among the item entries only.
    applyScreenShortcuts(this, m_pCrewScreen, FIRST_ITEM_ID, LAST_ITEM_ID, &CLocalPlayer::CrewScreenItem);
}

void CLocalPlayer::SelectSeat(COrvaneMenu* widget, int32_t id)
{
    CHLOGrunt* soldier = GetSoldier();
    const CMenuItem* entry = widget ? widget->FindItem(int16_t(id)) : nullptr;
    if (!soldier || soldier->health <= 0.0f || !soldier->vehicle || !entry)
        return;
    // The entry's value is the seat number, not the id: id 1303 asks for seat 2. The scope view
    // ends only when the vehicle reports the change with 1; a refused change leaves it as it is.
    if (g_PlayerCrewVehicleCalls.changeSeat(soldier->vehicle, soldier, entry->m_Value) == 1)
        EndScopeView();
}

void CLocalPlayer::ShowCrewSeatText()
{
    CTerminal* terminal = g_HudSheets.terminal;
    CHLOGrunt* soldier = GetSoldier();
    if (!terminal || !soldier || !m_pCrewScreen)
        return;
    const int16_t id = m_pCrewScreen->menu->GetSelectedId();
    if (id >= FIRST_ITEM_ID)
    {
        ShowSelectionText();
        return;
    }
    // Cleared before the label is fetched, so a soldier outside a vehicle gets a blank terminal
    // and not the previous line.
    terminal->Clear();
    if (const char16_t* label = CrewSeatLabel())
        terminal->AddMessage(label);
}

const char16_t* CLocalPlayer::CrewSeatLabel() const
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || !soldier->vehicle)
        return nullptr;
    // The line names the seat the crew screen has selected, so that the
    // seat to move to (the driver's among the others) can be found; without
    // a seat selected, the seat he rides in.
    int32_t seat = soldier->vehicle->GetCrewIndex(soldier);
    // The open flag matters because a closed screen keeps its last selection, which would
    // otherwise be named in place of the seat he rides in.
    if (m_CrewScreenOpen && m_pCrewScreen && m_pCrewScreen->menu)
    {
        const COrvaneMenu& menu = *m_pCrewScreen->menu;
        const int16_t id = menu.GetSelectedId();
        // A selected item's value is an inventory slot, so only seat ids may replace the seat
        // number; with an item selected the label stays on his own seat.
        const CMenuItem* entry = id >= FIRST_SEAT_ID && id <= LAST_SEAT_ID ? menu.FindItem(id) : nullptr;
        if (entry)
            seat = entry->m_Value;
    }
    return soldier->GetVehicleSeatLabel(seat);
}
