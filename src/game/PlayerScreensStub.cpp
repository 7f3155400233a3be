// The stand-ins of the pop-up screens the in-game screen feeds besides the
// weapon screen: the give-and-take list, the crew screen and the order
// screen take their widget's result and do nothing with it.

#include "game/LocalPlayer.h"

void CLocalPlayer::ProcessItemScreen(int32_t) {}

void CLocalPlayer::ProcessCrewScreen(int32_t) {}

void CLocalPlayer::ProcessOrders(int32_t) {}
