// Room B's sentry side-steps through the level frame: aimed at in the open by
// the player's soldier (his weapon raised at him, firing), the sentry steps 170 aside,
// sideways to his facing, by the side-step of his action, his body playing that
// action's side-step animation of the side he steps to all the way, and his
// stance again after it; a step toward the room's north wall or toward a
// comrade is refused.

#include "routing/QuadTree.h"
#include "support/demo/DemoIds.h"
#include "support/demo/GroundDistance.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/SentryFaceOff.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"

#include "anim/AnimInstance.h"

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

// The animation on his body's layer 0, while it plays (not held at its end).
const CAnim* PlayingBodyAnim(CHLOGrunt* soldier)
{
    CAnimInstance* body = soldier->GetAnimInstance();
    const CAnimLayer* layer = body && body->GetLayerCount() > 0 ? body->GetLayer(0) : nullptr;
    return layer && (layer->m_Flags & CAnimLayer::PLAYING) ? layer->m_pAnim : nullptr;
}

// His action's side-step animation to the left or right, or its own.
const CAnim* ActionAnim(CHLOGrunt* soldier, std::optional<bool> left = std::nullopt)
{
    const GruntAction& row = GruntActionTable[soldier->action];
    if (left)
        return soldier->SelectAnimation(*left ? row.sideStepLeft : row.sideStepRight, ANIMKIND_MOVEMENT);
    return soldier->SelectAnimation(row.animValue, row.animKind);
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
        // Frames of the step, after its first, whose body animation is not
        // the side-step of his action to the side he steps to, playing.
        int32_t stepFrames = 0, wrongAnimFrames = 0;
        std::optional<bool> steppedLeft;
        for (frame = 0; frame < 75 && !(stepped && !sentry->IsSideStepRunning()); ++frame)
        {
            const bool wasStepping = sentry->IsSideStepRunning();
            keys.Frame({});
            stepped = stepped || sentry->IsSideStepRunning();
            if (!wasStepping || !sentry->IsSideStepRunning())
                continue;
            steppedLeft = sentry->coverMode == 0;
            ++stepFrames;
            if (PlayingBodyAnim(sentry) != ActionAnim(sentry, *steppedLeft))
                ++wrongAnimFrames;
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
            // The step's animation of his side plays all the way (a step of
            // 170 at 130 a second outlasts one pass of it).
            ASSERT_TRUE(steppedLeft.has_value());
            EXPECT_EQ(*steppedLeft, across < 0.0f) << "the side he stepped to";
            EXPECT_GT(stepFrames, 20);
            EXPECT_EQ(wrongAnimFrames, 0) << "of " << stepFrames << " frames of the step";
            // Then his stance again.
            keys.Frame({});
            EXPECT_EQ(PlayingBodyAnim(sentry), ActionAnim(sentry)) << "action " << sentry->action;
            EXPECT_FALSE(sentry->unitFlags & UNIT_SIDESTEP_ANIM);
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
