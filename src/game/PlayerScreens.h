#pragma once
// The look-ups of the player's screens: the weapon screen's order of items,
// the fire-mode and context-prompt texts and the carousel's centre, and what
// the screens ask of the soldier.

#include "Tessaro3/Core/MemoryTracker.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "units/HLOGrunt.h"

#include <cstdint>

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
// The fraction of the viewport's height where the carousel's centre row sits.
float getCarouselCentreFactor(int32_t viewport);
// The blinking prompt of the player's context action (the level drawing).
void drawPlayerStateText(CLocalPlayer* player);

// One screen of a player: its widget and the entries it owns.
struct PlayerScreenWidget
{
    TrackedPtr<COrvaneMenu> menu;
    TrackedArray<CMenuItem> items;
    int32_t room = 0;
};

// What the screens ask of the soldier. The inventory code installs the
// answers; the defaults take nothing in hand and let him switch.
struct PlayerScreenSoldierCalls
{
    void (*equipItem)(CHLOGrunt* soldier, CHLOItem* item);
    int32_t (*canSwitchItem)(CHLOGrunt* soldier);
};
extern PlayerScreenSoldierCalls g_PlayerScreenSoldierCalls;
