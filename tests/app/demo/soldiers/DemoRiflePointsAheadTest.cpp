// The soldier on the running demo level, seen from his own facing: his right
// hand, shoulder, hip and foot lie on his right and his left ones on his
// left; the rifle hangs on his right hand's connector and points ahead of
// him, its muzzle in front of the hand that holds it.

#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{
using namespace demo_ids;

// Joint numbers as the soldier's model numbers its nodes.
enum : int32_t
{
    JOINT_L_FOOT = 3,
    JOINT_R_FOOT = 4,
    JOINT_L_HAND = 5,
    JOINT_R_HAND = 6,
    JOINT_L_THIGH = 11,
    JOINT_R_THIGH = 12,
    JOINT_L_CLAVICLE = 13,
    JOINT_R_CLAVICLE = 14,
};

using DemoRifleAhead = DemoLevelIn<"demorifleahead">;
} // namespace

TEST_F(DemoRifleAhead, HisLimbsLieOnTheirOwnSidesAndTheRifleInHisRightHandPointsAhead)
{
    auto* rifleman = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    ASSERT_NE(rifleman, nullptr);
    CHLOWeapon* rifle = rifleman->GetHeldWeapon();
    ASSERT_NE(rifle, nullptr);
    // Standing still, facing a few ways round.
    for (const float yaw : {0.0f, 90.0f, 215.0f})
    {
        rifleman->SetRotation(FVEC3(0.0f, yaw, 0.0f));
        DemoLevelSession::PlayFrames(5);
        FVEC3 angles;
        rifleman->GetRotation(angles);
        const float a = angles.y * float(M_PI) / 180.0f;
        // Yaw 0 faces +z; a growing yaw turns him to his right.
        const FVEC3 ahead(std::sin(a), 0.0f, std::cos(a));
        const FVEC3 right(std::cos(a), 0.0f, -std::sin(a));
        const FVEC3 at = rifleman->GetPosition();
        const auto side = [&](int32_t joint)
        {
            FVEC3 p;
            EXPECT_TRUE(rifleman->GetBonePosition(joint, &p)) << joint;
            return Dot(p - at, right);
        };
        for (const auto& [r, l] :
             {std::pair{JOINT_R_HAND, JOINT_L_HAND}, std::pair{JOINT_R_CLAVICLE, JOINT_L_CLAVICLE},
              std::pair{JOINT_R_THIGH, JOINT_L_THIGH}, std::pair{JOINT_R_FOOT, JOINT_L_FOOT}})
        {
            EXPECT_GT(side(r), 3.0f) << "right joint " << r << " at yaw " << yaw;
            EXPECT_LT(side(l), -3.0f) << "left joint " << l << " at yaw " << yaw;
        }
        // The rifle: from the hand's connector to its muzzle, ahead of him.
        FVEC3 muzzle;
        const _MATRIX* connector = rifleman->GetWeaponConnectorPoint(0, rifle, &muzzle);
        ASSERT_NE(connector, nullptr);
        EXPECT_GT(Dot(connector->GetTranslation() - at, right), 3.0f)
            << "the weapon hangs on his right hand's connector at yaw " << yaw;
        FVEC3 barrel = muzzle - connector->GetTranslation();
        barrel.y = 0.0f;
        ASSERT_GT(Length(barrel), 20.0f) << "at yaw " << yaw;
        EXPECT_GT(Dot(Normalised(barrel), ahead), 0.9f) << "the barrel points ahead at yaw " << yaw;
        EXPECT_GT(Dot(muzzle - at, ahead), 30.0f) << "the muzzle in front of him at yaw " << yaw;
    }
}

// His aim turns his torso, and the rifle in his hands with it, the way the
// round flies: aimed to his left or right of his facing, up or down, the
// barrel points along the shot's line and the muzzle sits ahead of him on
// that line, so the round leaves clear of his own body.
TEST_F(DemoRifleAhead, HisAimTurnsTheRifleTheWayTheRoundFlies)
{
    auto* rifleman = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(RIFLEMAN));
    ASSERT_NE(rifleman, nullptr);
    CHLOWeapon* rifle = rifleman->GetHeldWeapon();
    ASSERT_NE(rifle, nullptr);
    rifleman->SetRotation(FVEC3(0.0f, 90.0f, 0.0f));
    DemoLevelSession::PlayFrames(5);
    struct Case
    {
        float pitch, yaw; // his aim, in degrees from his facing
    } cases[] = {{0.0f, -40.0f}, {0.0f, 40.0f}, {0.0f, -50.0f}, {20.0f, 0.0f}, {-20.0f, 0.0f}};
    for (const Case& c : cases)
    {
        rifleman->aim = FVEC3(c.pitch, c.yaw, 0.0f);
        rifleman->UpdateHeadControllers();
        // The line the round takes: his rotation and aim, as a shot reads them.
        const FVEC3 angles = rifle->GetShotAngles(rifleman);
        const float yaw = angles.y * float(M_PI) / 180.0f;
        const float pitch = -angles.x * float(M_PI) / 180.0f;
        const FVEC3 line(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
        FVEC3 muzzle;
        const _MATRIX* connector = rifleman->GetWeaponConnectorPoint(0, rifle, &muzzle);
        ASSERT_NE(connector, nullptr);
        const FVEC3 barrel = Normalised(muzzle - connector->GetTranslation());
        EXPECT_GT(Dot(barrel, line), 0.9f) << "the barrel along the shot, aim " << c.pitch << ", " << c.yaw;
        FVEC3 chest;
        ASSERT_TRUE(rifleman->GetBonePosition(JOINT_R_CLAVICLE, &chest));
        EXPECT_GT(Dot(muzzle - chest, line), 30.0f)
            << "the muzzle ahead of his body on the shot's line, aim " << c.pitch << ", " << c.yaw;
    }
}
