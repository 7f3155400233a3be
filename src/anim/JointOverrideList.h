#pragma once
// Scripted joint matrices applied on top of an instance's animation: each
// active entry multiplies the joint of its name hash from the left.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

constexpr int32_t JOINT_OVERRIDE_CAPACITY = 10;

struct JointOverride
{
    uint32_t hash = 0;
    int32_t active = 0;
    alignas(16) _MATRIX matrix{};
};

struct JointOverrideList
{
    JointOverride entries[JOINT_OVERRIDE_CAPACITY];
    int32_t count = 0;

    // The entries the pose applies: the first count, never past the capacity.
    int32_t AppliedCount() const
    {
        return count < 0 ? 0 : count > JOINT_OVERRIDE_CAPACITY ? JOINT_OVERRIDE_CAPACITY : count;
    }
};
