// The soldier's aiming, turning, firing and state queries as a player drives
// him: the player's inputs come through the player view reader (a double of
// the local player here), the soldiers from the pack's stat tables.

#include "units/GruntTestWorld.h"
#include "units/PlayerUnitLink.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

#include <cmath>

namespace
{
// Drives a soldier through aiming, recoil, state queries, trigger, turning and stance changes with
// the player's input faked. One static view holds that input: a test writes its fields, then calls
// a step on the soldier, and two installed hooks copy the view out to the unit code. The view is a
// function static because the hooks are plain function pointers, so their lambdas can capture
// nothing from the fixture. Set-up resets it for each test, but within a test a field keeps its
// value until it is written again.
PlayerUnitView& View()
{
    static PlayerUnitView view;
    return view;
}

// Swaps two global hooks for the length of one test. Both have to be put back in TearDown, since
// they outlive the fixture and would go on feeding this double to later tests.
class GruntAiming : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        savedReader = g_pfnReadPlayerUnitView;
        View() = PlayerUnitView{};
        View().reading = 1;
        View().onPlayScreen = 1;
        g_pfnReadPlayerUnitView = [](const CLocalPlayer*, PlayerUnitView* out) { *out = View(); };
        // The state rules read the same player double.
        savedRuleInputs = g_GruntRuleLinks.playerInputs;
        g_GruntRuleLinks.playerInputs = [](const CHLOGrunt*, GruntPlayerInputs* out)
        {
            *out = GruntPlayerInputs{};
            // Only these four fields are passed on; a rule that reads another one gets the
            // value-initialised default.
            out->onPlayScreen = View().onPlayScreen;
            out->turn = View().turnInput;
            out->forward = View().forwardInput;
            out->strafe = View().strafeInput;
            return 1;
        };
    }
    void TearDown() override
    {
        g_GruntRuleLinks.playerInputs = savedRuleInputs;
        g_pfnReadPlayerUnitView = savedReader;
        GruntWorld::TearDown();
    }
    // A soldier of the player's: his player is the view above.
    CHLOGrunt* PlayersSoldier()
    {
        CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
        if (soldier)
            soldier->player = reinterpret_cast<CLocalPlayer*>(&playerStandIn);
        return soldier;
    }
    CHLOWeapon* Rifle()
    {
        CHLOItem* made = MakePackItem("M16", STAT_WEAPON, HLOFLAG_ACTIVE);
        // The type is checked before the downcast, so a missing item or one that is no weapon
        // comes back as null for the caller to assert on.
        return made && made->type == HLOTYPE_WEAPON ? static_cast<CHLOWeapon*>(made) : nullptr;
    }

    PlayerUnitReader savedReader = nullptr;
    int32_t (*savedRuleInputs)(const CHLOGrunt*, GruntPlayerInputs*) = nullptr;
    // Its address serves as a non-null player pointer. No CLocalPlayer lives there, so nothing may
    // read through it; the reader double ignores the pointer it is given.
    int32_t playerStandIn = 0;
};
} // namespace

TEST_F(GruntAiming, TheAimTurnsAtTheRateOfWhatAimsIt)
{
    struct Row
    {
        const char* what;
        bool player;
        int32_t mouseAimed;
        float aimPitchInput;
        int32_t controlMode;
        float degreesPerSecond; // 0: all the way at once
    };
    // One step covers 0.04 s, so the rates give 45 -> 1.8, 135 -> 5.4, 50 -> 2.0 and 90 -> 3.6
    // degrees. Only the mouse row covers the whole 50 degrees in a single call.
    const Row rows[] = {
        {"the mouse turns it at once", true, 1, 0.0f, 0, 0.0f},
        {"released stick settles at 45", true, 0, 0.0f, 0, 45.0f},
        {"stick in the first-person view", true, 0, 0.5f, 1, 135.0f},
        {"stick in the follow view", true, 0, 0.5f, 0, 50.0f},
        {"an own-side soldier's own mind", false, 0, 0.0f, 0, 90.0f},
    };
    for (const Row& row : rows)
    {
        CHLOGrunt* soldier = row.player ? PlayersSoldier() : Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(soldier, nullptr);
        View().mouseAimed = row.mouseAimed;
        View().aimPitchInput = row.aimPitchInput;
        View().controlMode = row.controlMode;
        // The own-side soldier's mind has seen a target lately: full rate.
        soldier->targetSeenTime = clock.m_Time;
        // He is his own target here, as the row needs one that is not null; it is cleared again at
        // the end of the row.
        soldier->target = row.player ? nullptr : soldier;
        // Starting from zero makes the length of the new aim the angle turned.
        soldier->aim = FVEC3(0.0f, 0.0f, 0.0f);
        soldier->faceAngles = FVEC3(30.0f, 40.0f, 0.0f); // 50 degrees away
        soldier->TurnAimAndHead();
        const float turned = Length(soldier->aim);
        const float expected = row.degreesPerSecond == 0.0f ? 50.0f : row.degreesPerSecond * 0.04f;
        // The wanted aim lies at (30, 40), so pitch and yaw must keep that ratio: a step of 1.8
        // degrees is (1.08, 1.44), and 1.08 x 40 = 1.44 x 30 = 43.2.
        EXPECT_NEAR(turned, expected, 1e-3f) << row.what;
        // Along the line to the wanted aim.
        EXPECT_NEAR(soldier->aim.x * 40.0f, soldier->aim.y * 30.0f, 1e-2f) << row.what;
        soldier->target = nullptr;
    }
}

TEST_F(GruntAiming, RecoilPastFiftyDegreesLandsInTheOuterHalf)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    for (int32_t i = 0; i < 20; ++i)
    {
        // Cleared in each round, so the bounds below hold for a single recoil and not for a sum of
        // them.
        soldier->aimErrorRate = FVEC3(0.0f, 0.0f, 0.0f);
        // Straight up (direction 180 gives +cos): far past 50.
        soldier->AddRecoil(500.0f, 180.0f);
        EXPECT_GE(soldier->aimErrorRate.y, 25.0f);
        EXPECT_LE(soldier->aimErrorRate.y, 50.0f);
    }
    // The error settles back once he stops firing.
    soldier->lastShotTime = clock.m_Time - 1000;
    // Opposite signs show that the error shrinks toward zero from both sides and does not just
    // drift one way.
    soldier->aimErrorRate = FVEC3(2.0f, -2.0f, 0.0f);
    soldier->UpdateAimError();
    EXPECT_LT(std::fabs(soldier->aimErrorRate.x), 2.0f);
    EXPECT_LT(std::fabs(soldier->aimErrorRate.y), 2.0f);
}

TEST_F(GruntAiming, TheStateQueriesAnswerForHimAndHisPlayer)
{
    CHLOGrunt* soldier = PlayersSoldier();
    ASSERT_NE(soldier, nullptr);
    // The answer to query 1 hangs on the view's control mode: 0 gives 1, and 2 gives 0 for the
    // same soldier with the same player.
    View().controlMode = 0;
    EXPECT_EQ(soldier->QueryState(1), 1); // under the player's control
    View().controlMode = 2;
    EXPECT_EQ(soldier->QueryState(1), 0); // acting on his own after a switch
    EXPECT_EQ(soldier->QueryState(2), 1);
    EXPECT_EQ(soldier->QueryState(5), 1); // a soldier
    EXPECT_EQ(soldier->QueryState(6), 0);
    EXPECT_EQ(soldier->QueryState(9), 0);
    EXPECT_EQ(soldier->QueryState(11), 0);
    EXPECT_EQ(soldier->QueryState(17), 0); // on foot
    CHLOGrunt* mind = Place("SAS_Rifleman", 0, 3);
    EXPECT_EQ(mind->QueryState(1), 0);
}

TEST_F(GruntAiming, ThePlayersFireControlPressesAndReleasesTheTrigger)
{
    CHLOGrunt* soldier = PlayersSoldier();
    CHLOWeapon* rifle = Rifle();
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(rifle, nullptr);
    // The link is made from both ends, soldier to rifle and rifle to owner, and both ends are
    // undone after the rows.
    soldier->heldItem = rifle;
    rifle->owner = soldier;
    struct Row
    {
        int32_t fireState;
        int32_t onPlayScreen;
        int32_t pressed;
    };
    // The rows run in order on one rifle. Fire state 4 gives a pressed trigger on the play screen
    // and a released one off it, so the screen counts as well as the button.
    const Row rows[] = {
        {6, 1, 1}, // FIRE went down
        {4, 1, 1}, // held
        {9, 1, 0}, // let go
        {4, 0, 0}, // held behind a menu
    };
    for (const Row& row : rows)
    {
        View().fireState = row.fireState;
        View().onPlayScreen = row.onPlayScreen;
        soldier->PlayerTriggerStep();
        EXPECT_EQ(rifle->triggerPressed, row.pressed) << row.fireState << " " << row.onPlayScreen;
    }
    soldier->heldItem = nullptr;
    rifle->owner = nullptr;
}

TEST_F(GruntAiming, TheTurnInputTurnsHimByHisTurnRate)
{
    CHLOGrunt* soldier = PlayersSoldier();
    ASSERT_NE(soldier, nullptr);
    // The expected turns are built from his own rate, so the rows hold whatever his stat table
    // gives, as long as it is above zero.
    const float rate = soldier->GetTurnRate();
    ASSERT_GT(rate, 0.0f);
    struct Row
    {
        float turn;
        int32_t controlMode;
        float lookYawRate;
        float expected;
    };
    // The input is squared with its sign kept: -0.5 gives -0.25 of a full step. In the
    // first-person row 0.09 is 0.3 squared, and 2.5 x 0.09 = 0.225 degrees; his turn rate and the
    // 0.04 s play no part there.
    const Row rows[] = {
        {1.0f, 0, 0.0f, rate * 0.04f},           // full right
        {-0.5f, 0, 0.0f, -rate * 0.04f * 0.25f}, // half left: the squared response
        {0.0f, 0, 0.0f, 0.0f},
        {0.3f, 1, 2.5f, 2.5f * 0.09f}, // first person: the look's yaw step
    };
    for (const Row& row : rows)
    {
        View().turnInput = row.turn;
        View().controlMode = row.controlMode;
        View().lookYawRate = row.lookYawRate;
        // The turn is added to the caller's rotation in place, so each row begins again from 100
        // and compares the difference.
        FVEC3 rotation(0.0f, 100.0f, 0.0f);
        soldier->ApplyPlayerTurn(rotation);
        EXPECT_NEAR(rotation.y - 100.0f, row.expected, 1e-4f) << row.turn;
    }
    // Off the play screen he does not turn.
    View().turnInput = 1.0f;
    View().controlMode = 0;
    // Input and control mode are those of the first row, which did turn him, so the screen flag
    // alone makes the difference. The yaw must be untouched, hence the exact comparison.
    View().onPlayScreen = 0;
    FVEC3 rotation(0.0f, 100.0f, 0.0f);
    soldier->ApplyPlayerTurn(rotation);
    EXPECT_EQ(rotation.y, 100.0f);
}

TEST_F(GruntAiming, CheckedStanceChangesAndTheCrouchToggle)
{
    CHLOGrunt* soldier = PlayersSoldier();
    ASSERT_NE(soldier, nullptr);
    ASSERT_EQ(soldier->stance, STANCE_WALK);
    EXPECT_EQ(soldier->TrySetStance(STANCE_RUN, 1), 1);
    EXPECT_EQ(soldier->stance, STANCE_RUN);
    soldier->ToggleCrouch();
    EXPECT_EQ(soldier->stance, STANCE_KNEEL);
    // The second toggle brings back the run he knelt down from, not the walk he started with.
    soldier->ToggleCrouch();
    EXPECT_EQ(soldier->stance, STANCE_RUN);
    g_UnitOptions.crawlingAllowed = 0;
    // A refused change returns 0 and leaves the stance as it was.
    EXPECT_EQ(soldier->TrySetStance(STANCE_CRAWL, 1), 0);
    EXPECT_EQ(soldier->stance, STANCE_RUN);
    g_UnitOptions.crawlingAllowed = 1;
    EXPECT_EQ(soldier->TrySetStance(STANCE_CRAWL, 1), 1);
    EXPECT_EQ(soldier->stance, STANCE_CRAWL);
    EXPECT_EQ(soldier->TrySetStance(7, 1), 0);
}
