#pragma once
// A simple joint driver: up to ten joints turned at constant rates, written as
// joint overrides; while an instance has one, its layers are not stepped.

#include "anim/JointOverrideList.h"

#include <cstdint>

class CAnimInstance;

class CSimpleAnim
{
public:
    CSimpleAnim() { Reset(); }

    void SetJointVector(int32_t i, const FVEC3& rates);
    void SetJoint(int32_t i, uint32_t nameHash);
    void Apply(CAnimInstance* instance, float dt);
    void Reset();

    FVEC3 m_Rates[JOINT_OVERRIDE_CAPACITY];
    FVEC3 m_Angles[JOINT_OVERRIDE_CAPACITY];
    JointOverrideList m_List;
};
