#pragma once
// The rag doll's joint limits as a test checks a doll that has come to rest:
// knees between 5 and 85 degrees, elbows between 0 and 120, and each limb
// joint's cone tilt and twist within its limits, a few degrees of give at
// the stops.

#include "dynamics/RagDollDynObject.h"

#include <gtest/gtest.h>

#include <cmath>

inline void ExpectRagDollWithinJointLimits(const CRagDollDynObject& doll)
{
    constexpr float deg = float(M_PI) / 180.0f;
    const float tolerance = 4.0f * deg;
    for (int32_t k : {4, 5})
    {
        EXPECT_GE(MdtConstraintGetAngle(doll.GetJoint(k)), 5.0f * deg - tolerance) << "knee " << k;
        EXPECT_LE(MdtConstraintGetAngle(doll.GetJoint(k)), 85.0f * deg + tolerance) << "knee " << k;
    }
    for (int32_t k : {8, 9})
    {
        EXPECT_GE(MdtConstraintGetAngle(doll.GetJoint(k)), -tolerance) << "elbow " << k;
        EXPECT_LE(MdtConstraintGetAngle(doll.GetJoint(k)), 120.0f * deg + tolerance) << "elbow " << k;
    }
    // Hips 50/40 twist, cone 67.5; spine 45/45, cone 28.1; neck 45/45, cone
    // 45; shoulders 35/20, cone 83.5.
    const struct
    {
        int32_t joint;
        float cone, twistUp, twistDown;
    } limbs[] = {{0, 67.5f, 50.0f, 40.0f}, {1, 67.5f, 50.0f, 40.0f}, {2, 28.145f, 45.0f, 45.0f},
                 {3, 45.0f, 45.0f, 45.0f}, {6, 83.5f, 35.0f, 20.0f}, {7, 83.5f, 35.0f, 20.0f}};
    for (const auto& l : limbs)
    {
        EXPECT_LE(MdtConstraintGetAngle(doll.GetJoint(l.joint)), l.cone * deg + tolerance)
            << "joint " << l.joint;
        EXPECT_LE(MdtConstraintGetTwist(doll.GetJoint(l.joint)), l.twistUp * deg + tolerance) << l.joint;
        EXPECT_GE(MdtConstraintGetTwist(doll.GetJoint(l.joint)), -l.twistDown * deg - tolerance) << l.joint;
    }
}
