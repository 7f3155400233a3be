// What a soldier's shot takes from him: the widening of the fire cone toward
// the soldier he engages, and the line of his last shot that friends keep
// out of.

#include "units/PlayerUnitLink.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>

float CHLOGrunt::GetTargetAimError()
{
    // With no local player the error is not shared out (it stays whole).
    const float players = float(std::max(g_PlayerShotLinks.playerCount(), int32_t(1)));
    return (1.0f - GetTargetVisibleFraction()) * (IsOwnSide() ? 1.0f : 2.0f) / players;
}

void CHLOGrunt::RecordShotLine(const FVEC3& origin, const FVEC3& end)
{
    // The line his friends keep out of and his enemies step aside from.
    shotRecorded = 1;
    shotOrigin = origin;
    shotEnd = end;
}
