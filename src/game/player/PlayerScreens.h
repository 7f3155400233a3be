#pragma once
// The look-ups of the player's screens: the weapon screen's order of items,
// the fire-mode and context-prompt texts and the carousel's centre, and what
// the screens ask of the soldier.

#include "Tessaro3/Base/MemoryTracker.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "units/soldier/HLOGrunt.h"

#include <cstdint>
#include <string>

class CHLOItem;
class CLocalPlayer;

// The weapon screen's key of an item (22 first, 0 not listed); the
// give-and-take list (transferList 1) leaves the knife and goggles out.
int32_t getWeaponScreenSortKey(CHLOItem* item, CHLOGrunt* soldier, int32_t transferList);
// The inventory slots the weapon screen lists, in its order; their count.
int32_t fillWeaponScreenOrder(CHLOGrunt* soldier, int32_t transferList, int32_t slots[GRUNT_INVENTORY_SLOTS]);
// The text id of a weapon's fire mode, 0 for none.
uint32_t getFireModeText(CHLOItem* item);
// The text id of a context action's prompt, 0 for none.
uint32_t getContextPromptText(uint32_t action, CHLOGrunt* soldier);
// The prompt line of the player's context action as the level drawing shows
// it: the action's text, and for a give the partner's name after it (empty
// without a text).
std::u16string getContextPromptLine(CLocalPlayer* player, CHLOGrunt* soldier);
// The fraction of the viewport's height where the carousel's centre row sits.
float getCarouselCentreFactor(int32_t viewport);
// The blinking prompt of the player's context action (the level drawing).
void drawPlayerStateText(CLocalPlayer* player);
// The prompts of the local players who have none of their screens open.
void drawPlayersStateText();

// One screen of a player: its widget and the entries it owns.
struct PlayerScreenWidget
{
    TrackedPtr<COrvaneMenu> menu;
    TrackedArray<CMenuItem> items;
    int32_t room = 0;
    // The soldier whose items the widget lists.
    CHLOGrunt* listed = nullptr;
};

// What the screens ask of the soldier: his inventory's answers (a test may
// put a double in their place).
struct PlayerScreenSoldierCalls
{
    void (*equipItem)(CHLOGrunt* soldier, CHLOItem* item);
    int32_t (*canSwitchItem)(CHLOGrunt* soldier);
    // The goggles (or none) worn on his face.
    void (*attachFaceItem)(CHLOGrunt* soldier, CHLOItem* item);
};
extern PlayerScreenSoldierCalls g_PlayerScreenSoldierCalls;

// ---- Shared by the weapon screen, the crew screen and the give-and-take list ----
// The widgets' input tests for a player index: the inventory scroll keys
// just pressed, and bit 1 (up) of INVENTORY, ACTION or ORDER.
int32_t playerInventoryPrevious(int32_t player);
int32_t playerInventoryNext(int32_t player);
int32_t playerInventoryKeyUp(int32_t player);
int32_t playerActionKeyUp(int32_t player);
int32_t playerOrderKeyUp(int32_t player);
class CTextRender;
// A widget of room entries on the font and the interface sheet, allocated
// under the owner's name; null when it cannot be made.
PlayerScreenWidget* makePlayerScreenWidget(const char* owner, CTextRender* font, int32_t entries);
// Lays a carousel widget out at the player's anchor slot, heightPer800 of an
// 800-wide screen high (halved in the split screen's smaller viewports when
// mayHalve), with the inventory keys as its input.
void layoutCarouselWidget(CLocalPlayer* player, PlayerScreenWidget* widget, int32_t anchor,
                          float heightPer800, int32_t mayHalve);
// The entry a carousel's choice stands for: while it still glides (scroll
// style 1), the neighbour of the chosen entry in the way it moves.
int32_t carouselReleaseChoice(const PlayerScreenWidget* widget, int32_t result);
// The shortcut keys just pressed move the widget's selection among its
// entries firstId..lastId, whose items itemOf gives, and stop its scroll:
// SHORTCUT_1 the last, SHORTCUT_2 the first, SHORTCUT_3 the soldier's
// previous item (else the one in hand), SHORTCUT_4 the first explosive
// grenade (latching the stance key), SHORTCUT_5 the first smoke grenade.
void applyScreenShortcuts(CLocalPlayer* player, PlayerScreenWidget* widget, int32_t firstId, int32_t lastId,
                          CHLOItem* (CLocalPlayer::*itemOf)(int32_t) const);
// One carousel entry of a widget: an item (icon, panel, counter) or, without
// one, a seat's sprite and its weapon's panel.
void drawScreenEntry(CLocalPlayer* player, COrvaneMenu& menu, int16_t id, int32_t x, int32_t y,
                     CHLOItem* item, int32_t seatSprite, CHLOItem* seatWeapon);

// ---- The give-and-take list and the crew screen (PlayerItemScreen, PlayerCrewScreen) ----
// The game-wide item-transfer switch (1 allows transfers).
extern int32_t g_ItemTransferSwitch;
// 1 when the item may go to another soldier in the give-and-take list.
int32_t isTransferableItem(CHLOItem* item);

class CHLOVehicle;
struct VehicleStats;
// What the crew screen asks of the vehicle a soldier rides (a test may put a
// double in their place); the defaults ask the vehicle.
struct PlayerCrewVehicleCalls
{
    // His seat's kind (CrewSeatKind) and index.
    int32_t (*getCrewSeat)(CHLOVehicle* vehicle, CHLOGrunt* soldier, int32_t* index);
    int32_t (*changeSeat)(CHLOVehicle* vehicle, CHLOGrunt* soldier, int32_t seat);
    const VehicleStats* (*vehicleStats)(CHLOVehicle* vehicle);
    CHLOItem* (*seatWeapon)(CHLOVehicle* vehicle, int32_t weaponSeat);
    int32_t (*vehicleId)(CHLOVehicle* vehicle);
};
extern PlayerCrewVehicleCalls g_PlayerCrewVehicleCalls;

// One entry of the crew screen: a seat (its index, sprite, the weapon slot
// it mans or -1, its CrewSeatKind) or an item (its inventory slot).
struct CrewScreenEntry
{
    int16_t id;
    int32_t value;
    int32_t sprite;
    int32_t weaponSlot;
    int32_t kind;
};
// The crew screen's entries for a soldier in his seat of a vehicle with that
// record: the seats and, while he works a mounted weapon of his own (action
// 64), his items; their count, and the entry of his seat in selected.
int32_t fillCrewScreenEntries(const VehicleStats* vehicle, int32_t seatKind, int32_t seatIndex,
                              CHLOGrunt* soldier, CrewScreenEntry entries[33], int32_t* selected);
