// The soldier on the running demo level, seen from his own facing: the rifle
// in his hand points ahead of him, its muzzle in front of the hand that
// holds it.

#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace demo_ids;

using DemoRifleAhead = DemoLevelIn<"demorifleahead">;
} // namespace

TEST_F(DemoRifleAhead, TheRifleInHisHandPointsAhead)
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
        const FVEC3 at = rifleman->GetPosition();
        // The rifle: from the hand's connector to its muzzle, ahead of him.
        FVEC3 muzzle;
        const _MATRIX* connector = rifleman->GetWeaponConnectorPoint(0, rifle, &muzzle);
        ASSERT_NE(connector, nullptr);
        FVEC3 barrel = muzzle - connector->GetTranslation();
        barrel.y = 0.0f;
        ASSERT_GT(Length(barrel), 20.0f) << "at yaw " << yaw;
        EXPECT_GT(Dot(Normalised(barrel), ahead), 0.9f) << "the barrel points ahead at yaw " << yaw;
        EXPECT_GT(Dot(muzzle - at, ahead), 30.0f) << "the muzzle in front of him at yaw " << yaw;
    }
}
