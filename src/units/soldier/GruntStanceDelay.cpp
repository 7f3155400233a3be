#include "Tessaro3/Base/Random.h"
#include "units/soldier/HLOGrunt.h"

namespace
{
constexpr float HOLD_SHORTEST = 0.2f, HOLD_LONGEST = 0.8f;
} // namespace

int32_t CHLOGrunt::SetStanceWithDelay(int32_t newStance, int32_t test)
{
    if (newStance == stance)
        return 1;
    if (newStance < STANCE_CRAWL || newStance > STANCE_RUN)
        return 0;
    if (newStance == STANCE_CRAWL && !g_UnitOptions.crawlingAllowed)
        return 0;
    if (newStance >= STANCE_WALK && !g_UnitStandingSwitch)
        return 0;
    // Only the player's side looks for headroom: the other sides' soldiers
    // stand up where their level put them.
    const bool rising = stance <= STANCE_KNEEL && newStance >= STANCE_WALK;
    if (rising && test == 1 && IsOwnSide() && !HasHeadroom())
        return 0;
    stance = newStance;
    stanceChangeTime = HLOGameTime();
    stanceHoldTime = uint32_t(RandomFloatRange(HOLD_SHORTEST, HOLD_LONGEST) * 1000.0f);
    return 1;
}
