// Whether another object is an enemy near enough to take on: its side is one
// the unit's side is hostile to, and it stands within the hostile range.

#include "units/HLOUnit.h"
#include "units/soldier/HLOGrunt.h"
#include "world/GeometricTests.h"

namespace
{
constexpr float HOSTILE_RANGE = 8000.0f;
constexpr float RIDER_HOSTILE_RANGE = 10000.0f;
} // namespace

int32_t CHLOUnit::IsHostileInRange(CHLO* other)
{
    if (!other || !IsSideHostile(side, other->side))
        return 0;
    const bool rider = type == HLOTYPE_GRUNT && static_cast<CHLOGrunt*>(this)->vehicle;
    return IsWithinRange(GetPosition(), other->GetPosition(), rider ? RIDER_HOSTILE_RANGE : HOSTILE_RANGE);
}
