// The player's side-step: its speed by stance and health, the first frame of
// a new side at rest, and the inputs and states that allow none.

#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Static because the link's lambda captures nothing. It is returned by reference, so a test can
// change one input between two steps.
GruntPlayerInputs& Inputs()
{
    static GruntPlayerInputs inputs;
    return inputs;
}

class GruntSideStep : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        // Clears what the test before left in the static inputs.
        Inputs() = GruntPlayerInputs{};
        Inputs().onPlayScreen = 1;
        g_GruntRuleLinks.playerInputs = [](const CHLOGrunt*, GruntPlayerInputs* out)
        {
            *out = Inputs();
            // Always reports a player, so the row without one has to take the pointer off the
            // soldier instead.
            return 1;
        };
    }
    // One side-step from rest; the mover's wanted velocity after it.
    static FVEC3 Step(CHLOGrunt* soldier)
    {
        // Zeroed first, so a step that leaves the mover alone reads as no movement and not as the
        // velocity of the step before.
        soldier->mover.m_WantedDirection = FVEC3(0, 0, 0);
        soldier->mover.m_WantedSpeed = 0.0f;
        soldier->PlayerStrafeStep();
        // Direction times speed gives one vector, which lets the tests check side and speed
        // together.
        return soldier->mover.m_WantedDirection * soldier->mover.m_WantedSpeed;
    }
};

TEST_F(GruntSideStep, TheStrafeKeysMoveHimSidewaysAtTheSpeedOfHisStance)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->player = STAND_IN_PLAYER;
    // With no rotation his right is +x, so the sign of x tells the side.
    soldier->SetRotation(FVEC3(0, 0, 0));
    struct Case
    {
        int32_t stance;
        // Low health slows him: at 0.2 the walking speed of 130 drops to 91, seven tenths of it,
        // while at 0.3 it is still the full 130.
        float healthFraction;
        float strafe;
        float expected; // along +x, his right when facing +z
    } cases[] = {
        {STANCE_KNEEL, 1.0f, 1.0f, 100.0f}, {STANCE_WALK, 1.0f, -1.0f, -130.0f},
        {STANCE_RUN, 1.0f, 1.0f, 400.0f},   {STANCE_CRAWL, 1.0f, 1.0f, 400.0f},
        {STANCE_WALK, 0.2f, 1.0f, 91.0f},   {STANCE_WALK, 0.3f, 1.0f, 130.0f},
    };
    for (const Case& c : cases)
    {
        soldier->stance = c.stance;
        soldier->health = c.healthFraction * soldier->GetMaxHealth();
        // A step without input brings the mode to 2, neither side, so every row begins a new side
        // even when the one before used the same key.
        Inputs().strafe = 0.0f;
        Step(soldier);
        ASSERT_EQ(soldier->coverMode, 2);
        Inputs().strafe = c.strafe;
        EXPECT_EQ(Length(Step(soldier)), 0.0f) << "a new side starts at rest";
        // Negative strafe is the left side, mode 0, and positive the right, mode 1.
        EXPECT_EQ(soldier->coverMode, c.strafe < 0.0f ? 0 : 1);
        // The second step on the same side is the first that moves.
        const FVEC3 velocity = Step(soldier);
        // The table holds speeds before the soldier's own factor, which is multiplied in here.
        EXPECT_NEAR(velocity.x, c.expected * soldier->speedFactor, 0.01f)
            << c.stance << " " << c.healthFraction;
        EXPECT_NEAR(velocity.z, 0.0f, 0.01f);
    }
}

TEST_F(GruntSideStep, NoSideStepWhileOtherInputsOrStatesForbidIt)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->player = STAND_IN_PLAYER;
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, since the rows capture nothing and get all they
        // change as arguments.
        void (*set)(CHLOGrunt* soldier, GruntPlayerInputs& in);
    } cases[] = {
        {"walking forward", [](CHLOGrunt*, GruntPlayerInputs& in) { in.forward = -1.0f; }},
        {"turning by the keys", [](CHLOGrunt*, GruntPlayerInputs& in) { in.turn = 1.0f; }},
        {"off the play screen", [](CHLOGrunt*, GruntPlayerInputs& in) { in.onPlayScreen = 0; }},
        {"a menu open", [](CHLOGrunt*, GruntPlayerInputs& in) { in.menuStates = 1; }},
        {"movement blocked", [](CHLOGrunt* s, GruntPlayerInputs&) { s->unitFlags |= UNIT_MOVE_BLOCKED; }},
        {"no player", [](CHLOGrunt* s, GruntPlayerInputs&) { s->player = nullptr; }},
    };
    for (const Case& c : cases)
    {
        Inputs() = GruntPlayerInputs{};
        Inputs().onPlayScreen = 1;
        Inputs().strafe = 1.0f;
        // Puts back what the last rows take away, the player and the free movement, so each row
        // forbids the step by its own condition only.
        soldier->player = STAND_IN_PLAYER;
        soldier->unitFlags &= ~UNIT_MOVE_BLOCKED;
        // This step uses up the rest at the start of a side. Without it the zero speed checked
        // below would come out even if nothing forbade the movement.
        Step(soldier);
        ASSERT_EQ(soldier->coverMode, 1);
        c.set(soldier, Inputs());
        EXPECT_EQ(Length(Step(soldier)), 0.0f) << c.what;
        EXPECT_EQ(soldier->coverMode, 2) << c.what;
    }
    // A turn of the mouse does not stop it.
    soldier->player = STAND_IN_PLAYER;
    soldier->unitFlags &= ~UNIT_MOVE_BLOCKED;
    Inputs() = GruntPlayerInputs{};
    Inputs().onPlayScreen = 1;
    Inputs().strafe = 1.0f;
    Step(soldier);
    Inputs().turn = 0.5f;
    // Marks the turn as not made by the keys; a key turn stops the side-step in the table above.
    Inputs().directTurn = 1;
    EXPECT_GT(Length(Step(soldier)), 0.0f);
    soldier->player = nullptr;
}
} // namespace
