// The soldier's skills, experience points and levels, and the skill factors
// that scale his aiming, reloading and weapon values.

#include "records/StatRecords.h"
#include "units/soldier/HLOGrunt.h"

#include <algorithm>

namespace
{
// While the pointer rests on these zero rows, thresholds read 0 and GetSkillFactorWith scales
// kinds 1 to 16 down to 0.
const ExperienceModifiers NO_EXPERIENCE_ROWS[EXPERIENCE_LEVELS] = {};
}

const ExperienceModifiers* g_pGruntExperienceRows = NO_EXPERIENCE_ROWS;

float GruntExperienceThreshold(int32_t level)
{
    // Levels outside the table use its first or last row.
    return g_pGruntExperienceRows[std::clamp(level, 0, EXPERIENCE_LEVELS - 1)].threshold;
}

uint8_t CHLOGrunt::GetSkillLevel(uint32_t bit) const
{
    // Accepts exactly one bit: 4 & 3 is 0 and passes, 6 & 5 is 4 and is refused. It also keeps 0
    // from the loop below, which needs a set bit to stop.
    if (!(skills & bit) || bit == 0 || (bit & (bit - 1)))
        return 0;
    int32_t index = 0;
    while (!(bit & (1u << index)))
        ++index;
    // The bit position is the slot, so bit 16 reads skillLevels[4]; positions beyond the array
    // give level 0.
    return index < GRUNT_SKILLS ? skillLevels[index] : 0;
}

uint8_t CHLOGrunt::GetSkillLevelByIndex(int32_t index) const
{
    // Only the low byte counts: 256 reads slot 0, and a negative index turns positive. Unlike
    // GetSkillLevel, this does not ask whether he has the skill.
    const int32_t i = index & 0xff;
    return i < GRUNT_SKILLS ? skillLevels[i] : 0;
}

void CHLOGrunt::SetSkillLevelByIndex(int32_t index, uint8_t level)
{
    if (index >= 0 && index < GRUNT_SKILLS)
        skillLevels[index] = level;
}

int32_t CHLOGrunt::RaiseSkill(uint32_t bit)
{
    const uint8_t level = GetSkillLevel(bit);
    // Level 4 is the ceiling. A skill he has at level 0 can be raised to 1, but one missing from
    // his mask cannot be raised.
    if (!(skills & bit) || level >= 4 || bit == 0 || (bit & (bit - 1)))
        return 0;
    int32_t index = 0;
    while (!(bit & (1u << index)))
        ++index;
    skillLevels[index] = uint8_t(level + 1);
    return 1;
}

// The raise does not depend on the bits awarded: it goes to his best skill that still has room.
void CHLOGrunt::GrantAward(uint32_t bits, int32_t raise)
{
    awards |= bits;
    if (!raise)
        return;
    uint32_t best = 0;
    int32_t bestLevel = 0;
    for (int32_t i = 0; i < GRUNT_SKILLS; ++i)
    {
        const uint32_t bit = 1u << i;
        const int32_t level = (skills & bit) ? skillLevels[i] : 0;
        // Level 4 is left out because RaiseSkill would refuse it. The strict comparison lets the
        // lowest index win a tie: levels 2, 4, 3, 3 raise index 2 to 4.
        if (level >= 1 && level <= 3 && level > bestLevel)
        {
            best = bit;
            bestLevel = level;
        }
    }
    if (best)
        RaiseSkill(best);
}

int32_t CHLOGrunt::GetExpLevel() const
{
    // The bonus changes only the reported level; expLevel is left alone, and GetSkillFactorWith
    // reads that stored value.
    if (side == LocalSide)
        return std::min(expLevel + g_UnitOptions.cheatLevelBonus, GRUNT_EXPERIENCE_LEVELS - 1);
    return g_UnitOptions.cheatOption4 ? 0 : expLevel;
}

void CHLOGrunt::SetExpLevel(int32_t level)
{
    expLevel = std::clamp(level, 0, GRUNT_EXPERIENCE_LEVELS - 1);
    // The total is moved to the threshold of the new level, so progress beyond it is dropped.
    expTotal = int32_t(GruntExperienceThreshold(expLevel));
}

int32_t CHLOGrunt::AddExperiencePoints(int32_t points)
{
    static constexpr float DIFFICULTY_SCALE[4] = {0.9f, 1.0f, 1.1f, 1.2f};
    const int32_t difficulty = g_UnitOptions.difficulty;
    const float scale = difficulty >= 0 && difficulty <= 3 ? DIFFICULTY_SCALE[difficulty] : 1.0f;
    // The cast truncates toward zero: 5 points at 0.9 become 4, and 1 point becomes 0, which the
    // branches below turn back into 1. Losses are treated alike.
    int32_t scaled = int32_t(float(points) * scale);
    // From level 9 a positive scaled gain is returned to the caller but not stored; losses are
    // still subtracted.
    if (scaled > 0 && expLevel >= 9)
        return scaled;
    if (scaled == 0 && points >= 1)
        scaled = 1;
    else if (scaled == 0 && points <= -1)
        scaled = -1;
    expPoints += scaled;
    return scaled;
}

void CHLOGrunt::ApplyExperience(int32_t cap)
{
    if (expPoints <= 0)
        return;
    // The capped value stays in expPoints after the call, so a second call would add it to the
    // total again.
    expPoints = std::min(expPoints, cap);
    const int32_t oldLevel = expLevel;
    expTotal += expPoints;
    int32_t level = 0;
    // Climbs from level 0 and stops at the first threshold above the total, which relies on
    // thresholds rising with the level.
    while (level + 1 < GRUNT_EXPERIENCE_LEVELS && GruntExperienceThreshold(level + 1) <= float(expTotal))
        ++level;
    expLevel = level;
    // One call lifts him at most one level. If level 2 gains enough for level 5, SetExpLevel puts
    // him at 3 and cuts expTotal back to that threshold.
    if (expLevel > oldLevel + 1)
        SetExpLevel(oldLevel + 1);
}

void CHLOGrunt::SnapshotExperience()
{
    expSnapshot[0] = expLevel;
    expSnapshot[1] = expPoints;
    expSnapshot[2] = expTotal;
    expSnapshot[3] = int32_t(awards);
}

uint16_t CHLOGrunt::GetClassIconID() const
{
    // Indexed by soldierClass, and the order is not ascending: class 1 has icon 71, class 2 has
    // 70. Other classes get 0.
    static constexpr uint16_t ICONS[4] = {69, 71, 70, 72};
    const HumanStats* human = GetHumanStats();
    return human && human->soldierClass < 4 ? ICONS[human->soldierClass] : 0;
}

int32_t CHLOGrunt::GetFriendlySlot()
{
    if (IsOtherSide())
        return -1;
    return g_GruntSquadSlotLinks.twoPlayerSplit() >= 0 ? squadSlot : side;
}

float CHLOGrunt::GetSkillFactor(int32_t kind, float value)
{
    return GetSkillFactorWith(kind, value, heldItem);
}

float CHLOGrunt::GetSkillFactorWith(int32_t kind, float value, const CHLOItem* item)
{
    const int32_t row = std::clamp(expLevel, 0, GRUNT_EXPERIENCE_LEVELS - 1);
    const float* modifiers = g_pGruntExperienceRows[row].modifiers;
    if (kind == 1)
        return value * modifiers[0];
    // Kind 2 alone is also multiplied by the soldier's own skillScale.
    if (kind == 2)
        return value * modifiers[1] * skillScale;
    if (kind == 3)
        return value * modifiers[2];
    if (kind >= 4 && kind <= 16)
    {
        // A skilled hand reads the rows above his level.
        const uint32_t skill = GetSkillForItem(item);
        // Having the skill is worth one row even at level 0. Row 3 with skill level 2 reads row 3
        // + 3 = 6; the sum is held to the last row.
        const int32_t b = skill ? std::min<int32_t>(GetSkillLevel(skill), 4) + 1 : 0;
        return value * g_pGruntExperienceRows[std::min(row + b, EXPERIENCE_LEVELS - 1)].modifiers[kind - 1];
    }
    return value;
}

void CHLOGrunt::AwardKillExperience(CHLO* victim)
{
    // The record is first read through its common head. Each cast below needs both the object type
    // and the statType to agree, so a mismatched pair gives no points.
    const auto* head = victim ? static_cast<const StatHead*>(victim->stat) : nullptr;
    if (!head)
        return;
    if (victim->type == HLOTYPE_GRUNT && head->statType == STAT_HUMAN)
        AddExperiencePoints(static_cast<const HumanStats*>(victim->stat)->experiencePoints);
    else if (victim->type == HLOTYPE_VEHICLE && head->statType == STAT_MACHINE)
        AddExperiencePoints(static_cast<const VehicleStats*>(victim->stat)->experiencePoints);
    else if (victim->type == HLOTYPE_FEATURE && head->statType == STAT_FEATURE)
        AddExperiencePoints(static_cast<const FeatureStats*>(victim->stat)->experiencePoints);
}

int32_t CHLOGrunt::MustWalk()
{
    // The third unit option is 1 from the start and nothing changes it, so a
    // heavy weapon never makes a player's soldier walk.
    return 0;
}

void CHLOGrunt::SetProfile(const CharSkinStats* newProfile)
{
    // Setting the same profile again returns early, which spares a second pass through the texture
    // loading.
    if (newProfile == profile)
        return;
    // The id stays 0xffff while he has a profile; only without one does it take the interface
    // image of his human stats.
    profileId = 0xffff;
    profile = newProfile;
    if (!profile)
    {
        const HumanStats* human = GetHumanStats();
        profileId = human ? uint16_t(human->interfaceImage) : uint16_t(0xffff);
        return;
    }
    LoadProfileTextures();
}
