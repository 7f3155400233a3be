#pragma once
// Whether a player's view has its night vision on: the units ask it of the
// player's soldier; the game rules install it (null: no view sees in the dark).

#include <cstdint>

class CLocalPlayer;

using PlayerViewNightVision = int32_t (*)(const CLocalPlayer* player);
extern PlayerViewNightVision g_pfnPlayerViewNightVision;
