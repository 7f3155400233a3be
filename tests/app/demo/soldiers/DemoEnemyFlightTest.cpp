// The room-B sentry runs from a grenade, through the level frame: engaged
// with the player's soldier in the doorway from room A, he holds his ground
// in the open until a grenade comes to rest at his feet; then he runs from
// it, away from it all the way (never toward it nor past it), out beyond its
// burst, and forgets his enemy while he runs.

#include "support/demo/DemoIds.h"
#include "support/demo/GroundDistance.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/SentryFaceOff.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoEnemyFlight = PlayedDemoLevelIn<"demoenemyflight">;

TEST_F(DemoEnemyFlight, AGrenadeAtRestAtHisFeetMakesTheSentryRunFromIt)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    ASSERT_TRUE(rifleman && sentry);
    Soldier(ROOM_B_BEAT)->SetActive(0);
    Soldier(ROOM_B_CROSSING)->SetActive(0);
    g_pAIHandler->m_HuntCoverSwitch = 0;
    FaceTheSentryFromTheDoorway(rifleman, sentry, DOOR);
    int32_t frame = 0;
    for (; frame < 500 && sentry->engageTarget != rifleman; ++frame)
        Frames(1);
    ASSERT_EQ(sentry->engageTarget, rifleman) << "he never saw the soldier";
    const auto holding = [&]
    {
        return sentry->behaviour == BEHAVIOUR_HUNT_ENEMY &&
               sentry->moveState == MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET;
    };
    for (frame = 0; frame < 250 && !holding(); ++frame)
        Frames(1);
    ASSERT_TRUE(holding()) << "he hunts him, holding his ground";

    // The grenade comes to rest a step from him, on his west (the doorway's)
    // side, as its rest warns everyone within 8 m.
    const FVEC3 stood = sentry->GetPosition();
    const FVEC3 grenade(stood.x - 80.0f, stood.y + 5.0f, stood.z);
    RequestFleeNear(&grenade, 0);
    bool ran = false;
    const float start = GroundDistance(stood, grenade);
    float farthest = 0.0f, nearest = start;
    for (frame = 0; frame < 150; ++frame)
    {
        Frames(1);
        ran = ran || sentry->behaviour == BEHAVIOUR_LEGGING_IT;
        const float now = GroundDistance(sentry->GetPosition(), grenade);
        farthest = std::max(farthest, now);
        nearest = std::min(nearest, now);
    }
    EXPECT_TRUE(ran) << "he never fled";
    EXPECT_GT(farthest, 400.0f) << "he ran clear of it";
    EXPECT_GT(nearest, start - 10.0f) << "he ran toward it";
    EXPECT_GT(sentry->GetPosition().x, stood.x + 300.0f) << "east, away from it";
    EXPECT_FALSE(sentry->flags3 & GRUNT3_FLEE_REQUEST) << "the warning is used up";
}
} // namespace
