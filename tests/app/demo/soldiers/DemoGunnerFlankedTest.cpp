// An enemy gunner at the yard's gun stand leaves his gun on the demo level:
// when a soldier of the squad who has him in his sights comes up behind the
// gun within 300, he jumps down and hunts that soldier; one in front of the
// gun leaves him at his gun. Any gunner leaves a gun that has
// run empty. Nothing but the level frame moves him.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;
constexpr int32_t WATCH_FRAMES = 150;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

class DemoGunnerFlanked : public PlayedDemoLevelIn<"demogunnerflanked">
{
protected:
    void SetUp() override
    {
        PlayedDemoLevelIn::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        stand = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(GUN_STAND));
        gunner = Soldier(SENTRY);
        rifleman = Soldier(RIFLEMAN);
        ASSERT_TRUE(stand && gunner && rifleman);
        // Nobody gets hurt.
        rifleman->SetDamageImmune(1);
        gunner->SetDamageImmune(1);
    }
    // The sentry, called off his hunt, mans the stand's gun again.
    void Man()
    {
        if (gunner->vehicle)
            gunner->ExitVehicle(0, 0, 1);
        gunner->SetTarget(nullptr);
        gunner->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
        gunner->SetMoveState(MOVESTATE_HOLD_POSITION);
        rifleman->instance->SetPosition(stand->GetPosition() + FVEC3(0.0f, 0.0f, 3000.0f), 1);
        Frames(50);
        gunner->instance->SetPosition(stand->GetPosition() + FVEC3(0.0f, 0.0f, 60.0f), 1);
        Frames(2);
        int32_t kind = 0, index = 0;
        ASSERT_EQ(stand->FindSeatForGrunt(gunner, &kind, &index), 1);
        ASSERT_EQ(gunner->EnterVehicle(stand, kind, index, 0, 0), 1);
        gunner->SetTarget(nullptr);
        gunner->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    }
    // The yaw the gun points along.
    float GunYaw()
    {
        FVEC3 angles;
        EXPECT_EQ(stand->GetWeaponConnectorPos(&angles, gunner->GetSeatMount()), 1);
        return angles.y;
    }
    // The rifleman at the distance from the stand along the yaw, facing it.
    void RiflemanAt(float yaw, float distance)
    {
        const float r = yaw * DEGREES_TO_RADIANS;
        const FVEC3 at = stand->GetPosition() + FVEC3(std::sin(r), 0.0f, std::cos(r)) * distance;
        rifleman->instance->SetPosition(FVEC3(at.x, 0.0f, at.z), 1);
        rifleman->SetRotation(FVEC3(0.0f, std::fmod(yaw + 180.0f, 360.0f), 0.0f));
    }

    void Flank(float offGun, float distance, bool leaves);

    CHLOVehicle* stand = nullptr;
    CHLOGrunt* gunner = nullptr;
    CHLOGrunt* rifleman = nullptr;
};

// Where the rifleman comes up: off the way the gun points by the angle and
// at the distance; whether the gunner then leaves his gun to hunt him.
void DemoGunnerFlanked::Flank(float offGun, float distance, bool leaves)
{
    Man();
    if (HasFatalFailure())
        return;
    RiflemanAt(GunYaw() + offGun, distance);
    bool tracked = false;
    for (int32_t frame = 0; frame < WATCH_FRAMES && gunner->vehicle; ++frame)
    {
        Frames(1);
        tracked = tracked || rifleman->IsTrackedThreat(gunner);
    }
    EXPECT_TRUE(tracked) << "the rifleman never had the gunner in his sights";
    EXPECT_EQ(gunner->vehicle == nullptr, leaves);
    if (!leaves)
        return;
    EXPECT_EQ(gunner->target, rifleman);
    EXPECT_EQ(gunner->behaviour, int32_t(BEHAVIOUR_HUNT_ENEMY));
}

TEST_F(DemoGunnerFlanked, AGunnerLeavesHisGunForASoldierCloseBehindItWhoHasHimInSight)
{
    Flank(180.0f, 250.0f, true);
}

TEST_F(DemoGunnerFlanked, AGunnerStaysAtHisGunForASoldierCloseInFrontOfIt)
{
    Flank(0.0f, 250.0f, false);
}

TEST_F(DemoGunnerFlanked, AGunnerLeavesAGunThatHasRunEmpty)
{
    Man();
    if (HasFatalFailure())
        return;
    // The squad far off.
    RiflemanAt(GunYaw(), 3000.0f);
    Frames(25);
    ASSERT_NE(gunner->vehicle, nullptr) << "he stays at a loaded gun";
    CHLOItem* gun = gunner->GetCurrentItem();
    ASSERT_NE(gun, nullptr);
    gun->SetCount(0);
    for (int32_t frame = 0; frame < WATCH_FRAMES && gunner->vehicle; ++frame)
        Frames(1);
    EXPECT_EQ(gunner->vehicle, nullptr);
}
} // namespace
