// Stand-in for the launch of rounds as particle groups and the firing
// effects: no round flies, no flash shows. The shot still counts as fired.

#include "units/HLOWeapon.h"

void CHLOWeapon::SpawnProjectiles(CHLO*, const FVEC3*, int32_t, CHLO*, int32_t) {}

void CHLOWeapon::ShowFireEffects(CHLO*, int32_t) {}

void CHLOWeapon::LaunchGrenade(CHLO*, uint32_t) {}
