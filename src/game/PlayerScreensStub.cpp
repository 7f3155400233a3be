// The stand-in of the order screen the in-game screen feeds besides the
// weapon, item and crew screens: it takes its widget's result and does
// nothing with it.

#include "game/LocalPlayer.h"

void CLocalPlayer::ProcessOrders(int32_t) {}
