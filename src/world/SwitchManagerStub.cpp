// Stand-in for the switch manager: the level has no switches.

#include "world/SwitchManager.h"

CSwitchManager::CSwitchManager() = default;
CSwitchManager::~CSwitchManager() = default;
