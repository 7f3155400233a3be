#pragma once
// Which formation slot each follower takes: of the pairings of followers with
// the slots the squad's size uses, the one whose sum of squared walking
// distances is smallest; on a tie the pairing tried first stays.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

constexpr int32_t FORMATION_SLOTS = 3;

// The slots a squad of count followers (1..3) uses, in the order the pairings
// name them.
struct FormationSlotSet
{
    int32_t count;
    int32_t slots[FORMATION_SLOTS];
};
const FormationSlotSet& FormationSlotsFor(int32_t followerCount);

// Fills slotOf[i] with the index into points of follower i; points holds one
// point per follower. Returns 0 (nothing filled) for a count outside 1..3.
int32_t AssignFormationSlots(const FVEC3* followers, const FVEC3* points, int32_t count, int32_t* slotOf);
