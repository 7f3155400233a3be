// The stand-in of the player screens: the pick-up prompt draws nothing.

#include "game/LocalPlayer.h"

void CLocalPlayer::DrawPickupPrompt() {}
