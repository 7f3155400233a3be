#include "Tessaro3/Base/Random.h"
#include "units/soldier/HLOGrunt.h"

namespace
{
constexpr float HOLD_SHORTEST = 0.2f, HOLD_LONGEST = 0.8f;

uint32_t DrawHold()
{
    return uint32_t(RandomFloatRange(HOLD_SHORTEST, HOLD_LONGEST) * 1000.0f);
}
} // namespace

uint32_t CHLOGrunt::StanceHold()
{
    // Every drawn hold is at least 0.2 s: 0 is a hold never drawn.
    if (!stanceHoldTime)
        stanceHoldTime = DrawHold();
    return stanceHoldTime;
}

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
    stanceHoldTime = DrawHold();
    return 1;
}
