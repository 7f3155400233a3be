// Room B's sentry side-steps through the level frame: aimed at in the open by
// the player's soldier (his weapon raised at him, firing), the sentry steps 170 aside,
// sideways to his facing, by the side-step of his action; a step toward the
// room's north wall or toward a comrade is refused.

#include "routing/QuadTree.h"
#include "support/demo/DemoIds.h"
#include "support/demo/GroundDistance.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/SentryFaceOff.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoSentrySideStep = PlayedDemoLevelIn<"demosentrysidestep">;

// The right hand side of a man facing along a yaw (degrees): the yaw turned
// by 90 degrees.
FVEC3 RightOfYaw(float yaw)
{
    const float r = (yaw + 90.0f) * 3.14159265f / 180.0f;
    return FVEC3(std::sin(r), 0.0f, std::cos(r));
}

FVEC3 RightOf(CHLOGrunt* soldier)
{
    FVEC3 rotation;
    soldier->GetRotation(rotation);
    return RightOfYaw(rotation.y);
}

TEST_F(DemoSentrySideStep, AimedAtInTheOpenHeStepsAsideWhereNoWallOrComradeStands)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sentry = Soldier(SENTRY);
    CHLOGrunt* comrade = Soldier(ROOM_B_GUARD);
    ASSERT_TRUE(rifleman && sentry && comrade);
    Soldier(ROOM_B_BEAT)->SetActive(0);
    Soldier(ROOM_B_CROSSING)->SetActive(0);
    // He stands his ground: no cover behind the crate stack for him.
    g_pAIHandler->m_HuntCoverSwitch = 0;
    FaceTheSentryFromTheDoorway(rifleman, sentry, DOOR);
    // The player's soldier picks his enemy from what he sees, and fires at
    // him (the fire key held) with his weapon raised.
    rifleman->unitFlags |= UNIT_AI_ACTIVE;
    HeldKeys keys;
    // The comrade (a guard of room B without a beat) stands where he is put,
    // hidden from the player's soldier (whose aim stays on the sentry).
    comrade->unitFlags &= ~UNIT_AI_ACTIVE;
    comrade->unitFlags |= UNIT_SILENT;
    comrade->SetActive(0);

    const struct
    {
        const char* what;
        FVEC3 post;
        // Where a comrade stands, along his left hand side.
        std::optional<float> comradeLeft;
        // +1 to his right, -1 to his left, 0 either, none: he stays.
        std::optional<float> side;
    } cases[] = {
        {"in the open", FVEC3(1850, 0, 500), std::nullopt, 0.0f},
        {"the north wall on his right", FVEC3(1850, 0, 880), std::nullopt, -1.0f},
        {"the wall on his right, a comrade on his left", FVEC3(1850, 0, 880), 150.0f, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        sentry->instance->SetPosition(c.post, 1);
        EXPECT_TRUE(CQuadTree::IsRoutable(c.post)) << "open floor under his post";
        if (c.comradeLeft)
        {
            // On his left once he faces the player's soldier.
            const FVEC3 toFoe = rifleman->GetPosition() - c.post;
            const FVEC3 right = RightOfYaw(std::atan2(toFoe.x, toFoe.z) * 180.0f / 3.14159265f);
            comrade->SetActive(1);
            comrade->instance->SetPosition(c.post - right * *c.comradeLeft, 1);
        }
        // Engaged and turned to face the player's soldier, who fires at him
        // until his weapon is up and then holds his aim without firing: no
        // shot of his passes the sentry.
        const auto facesHim = [&]
        {
            const FVEC3 toFoe = rifleman->GetPosition() - sentry->GetPosition();
            FVEC3 rotation;
            sentry->GetRotation(rotation);
            const float off =
                std::remainder(std::atan2(toFoe.x, toFoe.z) * 180.0f / 3.14159265f - rotation.y, 360.0f);
            return std::fabs(off) < 3.0f;
        };
        const auto aimsWithoutFiring = [&] { return rifleman->IsWeaponRaised() && !rifleman->shotRecorded; };
        int32_t frame = 0;
        for (; frame < 500; ++frame)
        {
            const bool ready = sentry->engageTarget == rifleman && rifleman->engageTarget == sentry &&
                               !sentry->IsSideStepRunning() && facesHim();
            if (ready && aimsWithoutFiring())
                break;
            if (ready && rifleman->IsWeaponRaised())
                keys.Frame({});
            else
                keys.Frame({KEY_LCTRL});
        }
        ASSERT_LT(frame, 500) << "never aimed at";
        // His first side-step from here, to its end.
        const FVEC3 right = RightOf(sentry);
        const FVEC3 from = sentry->GetPosition();
        const uint32_t evasionBlock = sentry->evasionBlock;
        bool stepped = false;
        for (frame = 0; frame < 75 && !(stepped && !sentry->IsSideStepRunning()); ++frame)
        {
            keys.Frame({});
            stepped = stepped || sentry->IsSideStepRunning();
        }
        const FVEC3 moved = sentry->GetPosition() - from;
        const float across = Dot(moved, right);
        const float along = Dot(moved, FVEC3(right.z, 0.0f, -right.x));
        if (c.side)
        {
            EXPECT_TRUE(stepped) << "a side-step ran";
            EXPECT_GT(std::fabs(across), 120.0f) << "he stepped aside";
            if (*c.side != 0.0f)
            {
                EXPECT_GT(across * *c.side, 0.0f) << "away from the wall";
            }
            EXPECT_LT(std::fabs(along), 40.0f) << "sideways to his facing";
        }
        else
        {
            EXPECT_NE(sentry->evasionBlock, evasionBlock) << "aimed at, he chose to evade";
            EXPECT_FALSE(stepped) << "refused";
            EXPECT_LT(GroundDistance(sentry->GetPosition(), from), 30.0f) << "he stays";
        }
        comrade->SetActive(0);
    }
    keys.Frame({});
}
} // namespace
