#include "units/soldier/ai/FormationAssignment.h"

namespace
{
// The pairings in the order they are tried: row r gives, for each follower in
// list order, the index of the point he takes.
constexpr int32_t PAIRINGS_OF_THREE[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                             {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
constexpr int32_t PAIRINGS_OF_TWO[2][3] = {{0, 1, 0}, {1, 0, 0}};
constexpr int32_t PAIRINGS_OF_ONE[1][3] = {{0, 0, 0}};

constexpr FormationSlotSet SLOT_SETS[FORMATION_SLOTS] = {{1, {1, 0, 0}}, {2, {0, 2, 0}}, {3, {0, 1, 2}}};
} // namespace

const FormationSlotSet& FormationSlotsFor(int32_t followerCount)
{
    return SLOT_SETS[followerCount < 1                 ? 0
                     : followerCount > FORMATION_SLOTS ? FORMATION_SLOTS - 1
                                                       : followerCount - 1];
}

int32_t AssignFormationSlots(const FVEC3* followers, const FVEC3* points, int32_t count, int32_t* slotOf)
{
    if (count < 1 || count > FORMATION_SLOTS)
        return 0;
    float cost[FORMATION_SLOTS][FORMATION_SLOTS];
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = 0; j < count; ++j)
            cost[i][j] = LengthSquared(followers[i] - points[j]);
    const int32_t(*pairings)[3] = count == 3   ? PAIRINGS_OF_THREE
                                  : count == 2 ? PAIRINGS_OF_TWO
                                               : PAIRINGS_OF_ONE;
    const int32_t pairingCount = count == 3 ? 6 : count;
    // The first pairing is the starting best whatever its sum, so far-off
    // followers still get their slots.
    int32_t best = 0;
    float bestSum = 0.0f;
    for (int32_t r = 0; r < pairingCount; ++r)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < count; ++i)
            sum += cost[i][pairings[r][i]];
        if (r == 0 || sum < bestSum)
        {
            best = r;
            bestSum = sum;
        }
    }
    for (int32_t i = 0; i < count; ++i)
        slotOf[i] = pairings[best][i];
    return 1;
}
