// A soldier held up on his route on the demo level: sent from between the
// crate stack and the barrel of room B to room C, his route's first leg runs
// into the barrel. Held against it, his stuck meter fills and after about 2 s
// he is put down at his destination.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoStuckMeter = PlayedDemoLevelIn<"demostuckmeter">;

TEST_F(DemoStuckMeter, ASoldierHeldUpByTheBarrelIsPutDownAtHisDestinationAfterTwoSeconds)
{
    // Nobody's AI stops him, and nobody else is in room B.
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    for (HLOID id : {401, 403, 404})
        Soldier(id)->instance->SetPosition(FVEC3(100, 0, float(id - 400) * 150.0f), 1);
    for (HLOID id : {503, 505, 507})
        Soldier(id)->SetActive(0);
    CHLOGrunt* man = Soldier(SNIPER);
    ASSERT_NE(man, nullptr);
    Frames(2);
    // Between the crate stack and the barrel in room B, the barrel between
    // him and room B's route marker.
    man->instance->SetPosition(FVEC3(1550, 0, 720), 1);
    Frames(2);
    const FVEC3 destination(2500, 0, 300);
    ASSERT_EQ(man->SetBehaviour(BEHAVIOUR_FOLLOW_ROUTE), 1);
    ASSERT_EQ(man->RequestRoute(destination, 1), 1);

    // He walks into the stack and stays there, his meter filling.
    int32_t frame = 0;
    for (; frame < 200 && man->backingDistance == 0.0f; ++frame)
        Frames(1);
    ASSERT_GT(man->backingDistance, 0.0f) << "never held up";
    const FVEC3 heldAt = man->GetPosition();
    EXPECT_LT(std::hypot(heldAt.x - 1500.0f, heldAt.z - 700.0f), 150.0f) << "at the barrel";
    EXPECT_FALSE(man->moveInfo.IsOnLastLeg());

    // About 2 s later (frames of 40 ms) he stands at his destination.
    int32_t held = 0;
    for (; held < 100 &&
           std::hypot(man->GetPosition().x - destination.x, man->GetPosition().z - destination.z) > 10.0f;
         ++held)
        Frames(1);
    EXPECT_GE(held, 40) << "put down before 2 s";
    EXPECT_LE(held, 60) << "held for " << held << " frames";
    EXPECT_NEAR(man->GetPosition().y, 0.0f, 15.0f);
    EXPECT_EQ(man->backingDistance, 0.0f);
}
} // namespace
