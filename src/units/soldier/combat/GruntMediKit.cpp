// A medical kit used on a soldier: he gets up from his rag doll, is revived
// when his health is gone, and takes the kit's heal.

#include "units/soldier/HLOGrunt.h"

namespace
{
// The unit flag a medical kit sets on a soldier it brings back to life.
constexpr uint32_t UNIT_REVIVED = 0x4;
} // namespace

void CHLOGrunt::TakeMediKitHeal(float amount, CHLO* user)
{
    const uint32_t now = HLOGameTime();
    if (ragDoll)
        EndRagDoll(1);
    if (health <= 0.0f)
    {
        unitFlags |= UNIT_REVIVED;
        reviveTime = now;
        ReleaseCoverPoints();
    }
    healTime = now;
    // The heal is whole at once: no AI wounded step spreads it over time.
    Heal(amount);
    if (user != this)
        healedByOtherTime = now;
}
