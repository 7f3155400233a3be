/*
 * Wears down charges over state that the caller owns: a DefuseSet points at two parallel arrays,
 * and nothing is kept here between calls. DefuseStart claims a charge by writing the soldier into
 * its slot, DefuseStep finds him through that slot and lowers the work beside it, and
 * DefuseRelease empties the slot. Released work is not restored, so the next soldier goes on from
 * there.
 */
#include "LevelDefuse.h"

#include "LevelFrame.h"

#include <cstring>

namespace
{
// The reciprocal of the starting work, as a float.
constexpr float DEFUSE_PROGRESS_SCALE = 0.033333335f;

int32_t InViewCone(const DefuseSet& set, HLOID soldier, int32_t target)
{
    if (set.aim == DEFUSE_AT_OBJECT)
        return g_Script->UnitIsUnitInViewCone(soldier, target, DEFUSE_CONE);
    return g_Script->UnitIsWaypointInViewCone(soldier, target, DEFUSE_CONE);
}
} // namespace

void DefuseReset(const DefuseSet& set)
{
    for (int32_t i = 0; i < set.count; ++i)
    {
        set.defusers[i] = HLOID_NONE;
        set.workLeft[i] = DEFUSE_WORK;
    }
}

int32_t DefuseFindCharge(const DefuseSet& set, HLOID soldier)
{
    for (int32_t i = 0; i < set.count; ++i)
    {
        // Written as "not above 0" so that a NaN also counts as no work left.
        if (!(set.workLeft[i] > 0.0f) || set.defusers[i] != HLOID_NONE)
            continue;
        if (InViewCone(set, soldier, set.charges[i].target) != 1)
            continue;
        if (g_Script->UnitIsInRegion(soldier, set.charges[i].region) != 1)
            continue;
        return i;
    }
    return -1;
}

int32_t DefuseChargeOf(const DefuseSet& set, HLOID soldier)
{
    // Free slots hold HLOID_NONE, so without this test that value would match the first free
    // charge.
    if (soldier == HLOID_NONE)
        return -1;
    for (int32_t i = 0; i < set.count; ++i)
        if (set.defusers[i] == soldier)
            return i;
    return -1;
}

int32_t DefuseStart(const DefuseSet& set, HLOID soldier)
{
    // A soldier works on one charge at a time: a start without the end of
    // his last action frees the charge he held, which would otherwise wait
    // for him for good.
    DefuseRelease(set, soldier);
    // His old charge is free by now with its work kept, so he may find the same one again.
    int32_t charge = DefuseFindCharge(set, soldier);
    if (charge >= 0)
        set.defusers[charge] = soldier;
    return charge;
}

float DefuseSkillDivisor(float skillFactor)
{
    return skillFactor > 0.0f ? skillFactor : 1.0f;
}

float DefuseWear(float workLeft, float frameDelta, float skillFactor)
{
    // A clock step backwards does no work rather than undoing it.
    if (!(frameDelta > 0.0f))
        return workLeft;
    // The factor divides: at 1.0 a 0.1 s frame takes 0.3 off, so 30 lasts 10 seconds; at 2.0 it
    // lasts 20.
    return workLeft - (frameDelta * DEFUSE_RATE) / DefuseSkillDivisor(skillFactor);
}

DefuseOutcome DefuseStep(const DefuseSet& set, HLOID soldier)
{
    int32_t charge = DefuseChargeOf(set, soldier);
    if (charge < 0)
        return {DEFUSE_NOTHING, -1};
    // Only an object set may ask this, since otherwise target is a waypoint index. The slot keeps
    // the soldier until DefuseRelease.
    if (set.endsWhenInactive && set.aim == DEFUSE_AT_OBJECT &&
        g_Script->UnitIsActive(set.charges[charge].target) == 0)
        return {DEFUSE_NOTHING, -1};
    float left = DefuseWear(set.workLeft[charge], g_Script->GetFrameDelta(),
                            g_Script->UnitGetSkillFactor(soldier, 1.0f));
    if (left > 0.0f)
    {
        set.workLeft[charge] = left;
        return {DEFUSE_WORKING, charge};
    }
    // The soldier stays in the slot, so DefuseProgress answers 1.0 for him until he is released.
    set.workLeft[charge] = 0.0f;
    return {DEFUSE_FINISHED, charge};
}

int32_t DefuseRelease(const DefuseSet& set, HLOID soldier)
{
    int32_t charge = DefuseChargeOf(set, soldier);
    if (charge >= 0)
        set.defusers[charge] = HLOID_NONE;
    return charge;
}

float DefuseProgress(const DefuseSet& set, HLOID soldier)
{
    int32_t charge = DefuseChargeOf(set, soldier);
    if (charge < 0)
        return 0.0f;
    // With 15 left this gives 1 - 15 * 0.0333 = 0.5.
    float progress = 1.0f - set.workLeft[charge] * DEFUSE_PROGRESS_SCALE;
    return progress > 1.0f ? 1.0f : progress;
}

void DefuseAnswerProgress(const DefuseSet& set, int32_t* args)
{
    if (!args)
        return;
    float progress = DefuseProgress(set, HLOID(args[0]));
    std::memcpy(&args[1], &progress, sizeof(progress));
}

int32_t DefuseOpenCount(const DefuseSet& set)
{
    int32_t open = 0;
    for (int32_t i = 0; i < set.count; ++i)
        if (set.workLeft[i] > 0.0f)
            ++open;
    return open;
}
