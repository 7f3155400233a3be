#pragma once
// What a soldier's items tell the players: the pick-up notice on a player's
// message lines with its interface sound; and the unit marker table that
// links a timed charge to the soldier who placed it. The start-up installs
// them.

#include <cstdint>

class CHLOGrunt;
class CHLOItem;

void InstallCombatLinks();
// The notice of an item a soldier under a player's control picked up: its
// name (followed by the merged-rounds text when a weapon's rounds went into
// one he carries) on his player's message lines, and interface sound 2272.
void ShowPickupNotice(CHLOGrunt* soldier, CHLOItem* item, int32_t merged);
