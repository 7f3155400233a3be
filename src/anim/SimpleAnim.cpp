/*
 * Turns joints at constant rates: Apply() installs the override list in the instance, adds rate
 * times dt to the angles of each active entry and writes the matrix made from them.
 */
#include "anim/SimpleAnim.h"

#include "anim/AnimInstance.h"

void CSimpleAnim::Reset()
{
    for (int32_t i = 0; i < JOINT_OVERRIDE_CAPACITY; ++i)
    {
        m_Rates[i] = FVEC3(0.0f, 0.0f, 0.0f);
        m_Angles[i] = FVEC3(0.0f, 0.0f, 0.0f);
        m_List.entries[i] = JointOverride{};
    }
    m_List.count = 2;
}

void CSimpleAnim::SetJointVector(int32_t i, const FVEC3& rates)
{
    if (i >= 0 && i < JOINT_OVERRIDE_CAPACITY)
        m_Rates[i] = rates;
}

void CSimpleAnim::SetJoint(int32_t i, uint32_t nameHash)
{
    if (i < 0 || i >= JOINT_OVERRIDE_CAPACITY)
        return;
    // The angles are kept, so an entry set again turns on from where it stood; Reset() zeroes
    // them.
    m_List.entries[i].active = 1;
    m_List.entries[i].matrix.Identity();
    m_List.entries[i].hash = nameHash;
}

void CSimpleAnim::Apply(CAnimInstance* instance, float dt)
{
    instance->SetJointOverrides(&m_List);
    int32_t any = 0;
    for (int32_t i = 0; i < JOINT_OVERRIDE_CAPACITY; ++i)
    {
        JointOverride& e = m_List.entries[i];
        if (!e.active)
            continue;
        any = 1;
        m_Angles[i] += m_Rates[i] * dt;
        // Rebuilt from the summed angles each time, so rotations do not pile up in the matrix.
        e.matrix.Identity();
        e.matrix.RotateX(m_Angles[i].x);
        e.matrix.RotateY(m_Angles[i].y);
        e.matrix.RotateZ(m_Angles[i].z);
    }
    if (any)
        instance->Invalidate();
}
