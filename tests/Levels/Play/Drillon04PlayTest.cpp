// The stealth and demolition course played by the test player
// (support/play/Player.h), by the keys and the mouse alone: started from the
// front end's "Training", the yard crossed behind the guards' backs (back to
// its start when one sees him), the smoke grenades picked up with the action
// key and one thrown to cover the runner, the launcher's and the hand
// grenades' targets destroyed, the charge kit picked up, a charge chosen on
// the weapon screen and set down with the fire key, the wounded soldier
// treated with the medical kit, the last charge set down and fired with the
// detonator, to the success screen and "continue" into the next course.

#include "support/play/Player.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/player/ContextActionCodes.h"
#include "records/StatRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <string>

namespace
{
using player_sees::Carries;
using player_sees::DoorOpen;
using player_sees::Holds;

// The Training menu's second entry (the stealth course).
constexpr int16_t STEALTH_COURSE_ENTRY = 4012;
constexpr HLOID WALKING_GUARD = 15;
constexpr HLOID WOUNDED = 224;
constexpr HLOID SMOKE_GRENADES[] = {23, 148, 149};
// The soldier who runs down the smoke lane once the smoke covers him, to
// his cover past this z.
constexpr HLOID SMOKE_RUNNER = 18;
constexpr float RUNNER_COVER_Z = 5600.0f;
constexpr HLOID LAUNCHER = 24;
constexpr HLOID LAUNCHER_BARRELS[] = {196, 197, 198, 117, 118, 107, 195};
constexpr HLOID HAND_GRENADES[] = {25, 26, 27, 185, 186, 187};
constexpr HLOID GRENADE_BARRELS[] = {199, 200, 201, 202, 203, 204, 205, 206};
constexpr HLOID DETONATOR = 30;
constexpr HLOID FIRST_CHARGE = 31;
constexpr HLOID LAST_CHARGE = 223;
constexpr HLOID MEDICAL_KIT = 225;
// The course's places (its regions): the way to the charge place, the cover,
// the yard's far end and start, the smoke lane, the launcher's door and
// firing point, the grenades' firing point, the charge place.
constexpr int32_t COVER_START = 0;
constexpr int32_t COVER = 1;
constexpr int32_t YARD_START = 3;
constexpr int32_t LAUNCHER_DOOR = 11;
constexpr int32_t LAUNCHER_POINT = 12;
constexpr int32_t GRENADE_POINT = 13;
constexpr int32_t CHARGE_PLACE = 14;
// Where the smoke should come down: the lane before the runner.
const FVEC3 SMOKE_MARK(0.0f, 0.0f, 6300.0f);

// How far up a hand throws to carry a grenade to the mark, as a person
// knows it from practice: a throw carries about ten metres at its best
// angle, and the grenade rolls on a little after it lands.
float ThrowAngle(const FVEC3& from, const FVEC3& to)
{
    constexpr float BEST_CARRY = 1000.0f;
    constexpr float ROLL = 0.9f;
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float ratio = std::fmin(1.0f, ROLL * std::sqrt(dx * dx + dz * dz) / BEST_CARRY);
    return 0.5f * std::asin(ratio) * 57.29578f;
}

// How many of the barrels still stand.
int32_t Standing(std::span<const HLOID> barrels)
{
    int32_t standing = 0;
    for (HLOID id : barrels)
        if (CHLO* barrel = CPlayer::Object(id); barrel && barrel->IsActive())
            ++standing;
    return standing;
}

class Drillon04Play : public player_sees::PlayFixture
{
protected:
    Drillon04Play() : PlayFixture("play-stealth") {}

    // From the front end's Training to the course, and the instructor's
    // introduction heard to its end, when he opens the yard.
    void Start()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(player.StartTraining(STEALTH_COURSE_ENTRY)) << "screen " << g_CurrentScreenId;
        EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Drillon04.dll");
        ASSERT_TRUE(player.Until([] { return DoorOpen(166); }, 180000)) << "the yard; " << Here();
        ASSERT_TRUE(player.UntilPrompt(u"without being seen", 20000)) << Here();
    }

    // The yard: down its middle, behind the backs of the two guards who face
    // its walls, through the inner doorway once the walking guard has gone
    // past it and away, on through the far doorway. Seen, he goes back to the
    // yard's start as the prompt tells him, and tries again.
    void Yard()
    {
        CHLO* walker = CPlayer::Object(WALKING_GUARD);
        ASSERT_NE(walker, nullptr);
        int32_t tries = 0;
        for (; tries < 6 && !DoorOpen(171); ++tries)
        {
            if (player.PromptSays(u"You were seen"))
            {
                ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(YARD_START))) << Here();
                ASSERT_TRUE(player.UntilPrompt(u"without being seen", 20000)) << Here();
            }
            ASSERT_TRUE(player.WalkThrough({FVEC3(0, 0, 10000), FVEC3(0, 0, 9200)})) << Here();
            // The walking guard watched through the doorway: he goes when
            // the guard walks east, past the doorway and away.
            float lastX = walker->GetPosition().x;
            player.Until(
                [&]
                {
                    const float x = walker->GetPosition().x;
                    const bool away = x > 150.0f && x > lastX;
                    lastX = x;
                    return away;
                },
                30000);
            player.WalkThrough({FVEC3(0, 0, 8800), FVEC3(0, 0, 8300), FVEC3(0, 0, 7850)}, 20000, 60.0f);
            player.Until([] { return DoorOpen(171); }, 10000);
        }
        ASSERT_TRUE(DoorOpen(171)) << "the smoke lane's door after " << tries << " tries; " << Here();
    }

    // The item walked up to and taken with the action key once the prompt
    // at it offers it.
    void PickUp(HLOID item)
    {
        CHLO* object = CPlayer::Object(item);
        ASSERT_NE(object, nullptr) << item;
        player.WalkTo(object->GetPosition(), 20000, 40.0f);
        player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 3000);
        player.Press("ACTION", 120);
        // Taken: carried, or gone into a stack of its kind he carries.
        EXPECT_TRUE(player.Until([item, object] { return Carries(item) || !object->IsActive(); }, 2000))
            << item << "; " << Here();
    }

    // In the head's view (its key), the crosshair turned to the bearing and
    // tipped up by the angle, held a moment.
    void AimUp(float bearing, float upDegrees)
    {
        if (!CPlayer::InHeadView())
            player.Press("HEAD_TOGGLE");
        player.Wait(300);
        const float pitch = -upDegrees;
        player.Until(
            [&]
            {
                const float error = player.SteerMouse(bearing, &pitch);
                CLocalPlayer* local = CPlayer::Local();
                return std::fabs(error) < 1.0f && local && std::fabs(local->m_HeadLook.x - pitch) < 1.0f;
            },
            4000);
        player.Wait(200);
    }

    // The item in hand: chosen on the weapon screen unless held already.
    void InHand(HLOID item)
    {
        if (Holds() != item)
            ChooseAndHold(item);
    }

    // Through the yard's far doorway into the smoke lane, its grenades picked
    // up, one thrown into the lane before the runner (another when the first
    // falls short of covering him), until the lane's end opens.
    void SmokeLane()
    {
        ASSERT_TRUE(player.WalkTo(FVEC3(0, 0, 7150))) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"to pick up the grenades", 60000)) << Here();
        for (HLOID grenade : SMOKE_GRENADES)
            PickUp(grenade);
        ASSERT_TRUE(player.WalkTo(FVEC3(0, 0, 7100), 10000, 30.0f)) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"smoke grenade", 30000)) << Here();
        for (int32_t throws = 0; throws < 3 && player.PromptSays(u"smoke grenade"); ++throws)
        {
            const HLOID grenade =
                player_sees::CarriedItem([](const CHLOItem& item) { return item.IsSmokeGrenade(); });
            ASSERT_NE(grenade, HLOID_NONE) << "a smoke grenade after " << throws << " throws; " << Here();
            InHand(grenade);
            AimUp(CPlayer::Bearing(CPlayer::Where(), SMOKE_MARK), ThrowAngle(CPlayer::Where(), SMOKE_MARK));
            player.Press("FIRE");
            player.Until([] { return DoorOpen(173); }, 15000);
        }
        ASSERT_TRUE(player.Until([] { return DoorOpen(173); }, 60000)) << "the lane's end; " << Here();
        EXPECT_LT(CPlayer::Object(SMOKE_RUNNER)->GetPosition().z, RUNNER_COVER_Z)
            << "the runner under the smoke";
        if (CPlayer::InHeadView())
            player.Press("HEAD_TOGGLE");
    }

    // On down the lane round its climbing block to the launcher's door, the
    // launcher picked up, to its firing point; each barrel down the range
    // aimed at and fired on until the range is done.
    void LauncherRange()
    {
        ASSERT_TRUE(player.WalkThrough({FVEC3(0, 0, 6900), FVEC3(600, 0, 6000), FVEC3(600, 0, 5400),
                                        CPlayer::RegionPlace(LAUNCHER_DOOR)}))
            << Here();
        ASSERT_TRUE(player.UntilPrompt(u"grenade launcher", 30000)) << Here();
        PickUp(LAUNCHER);
        ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(LAUNCHER_POINT))) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"Destroy the targets", 30000)) << Here();
        InHand(LAUNCHER);
        const bool done =
            ClearRange(LAUNCHER_BARRELS,
                       [&](CHLO& barrel)
                       {
                           // Straight at it, a touch high for the drop.
                           const FVEC3 eye = CPlayer::Eye();
                           const FVEC3 middle = CPlayer::Middle(&barrel);
                           AimUp(CPlayer::Bearing(eye, middle), 1.0f - CPlayer::PitchTo(eye, middle));
                           player.Press("FIRE");
                           player.Wait(2500);
                       });
        ASSERT_TRUE(done) << "the launcher's range; " << Here();
        EXPECT_EQ(Standing(LAUNCHER_BARRELS), 0);
    }

    // Until the range is done (its prompt gone), the first of its barrels
    // still standing shot at; whether it was done in the time.
    bool ClearRange(std::span<const HLOID> barrels, const std::function<void(CHLO&)>& shoot)
    {
        return player.Until(
            [&]
            {
                if (!player.PromptSays(u"Destroy the targets"))
                    return true;
                for (HLOID id : barrels)
                    if (CHLO* barrel = CPlayer::Object(id); barrel && barrel->IsActive())
                    {
                        shoot(*barrel);
                        break;
                    }
                return false;
            },
            180000);
    }

    // The hand grenades picked up at the launcher's firing point, through
    // the grenades' range door to its firing point; one thrown at each
    // barrel down the range (the crosshair on it, tipped up to carry the
    // throw) until the range is done.
    void GrenadeRange()
    {
        ASSERT_TRUE(player.UntilPrompt(u"to pick up the grenades", 60000)) << Here();
        if (CPlayer::InHeadView())
            player.Press("HEAD_TOGGLE");
        for (HLOID grenade : HAND_GRENADES)
            PickUp(grenade);
        ASSERT_TRUE(player.Until([] { return DoorOpen(177); }, 20000)) << "the grenades' range; " << Here();
        ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(GRENADE_POINT))) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"Destroy the targets", 30000)) << Here();
        const bool done = ClearRange(
            GRENADE_BARRELS,
            [&](CHLO& barrel)
            {
                const HLOID grenade = player_sees::CarriedItem(
                    [](const CHLOItem& item) { return item.IsHandGrenade() && !item.IsSmokeGrenade(); });
                if (grenade == HLOID_NONE)
                    return;
                InHand(grenade);
                const FVEC3 at = barrel.GetPosition();
                AimUp(CPlayer::Bearing(CPlayer::Where(), at), ThrowAngle(CPlayer::Where(), at));
                player.Press("FIRE");
                player.Wait(4000);
            });
        ASSERT_TRUE(done) << "the grenades' range; " << Here();
        EXPECT_EQ(Standing(GRENADE_BARRELS), 0);
        if (CPlayer::InHeadView())
            player.Press("HEAD_TOGGLE");
    }

    // The charge kit picked up by the grenades' firing point; down the lane
    // through its first doorway and the parade ground's gate to the charge
    // place's way in, to the charge place, turned to face its wall.
    void ToTheChargePlace()
    {
        ASSERT_TRUE(player.UntilPrompt(u"pick up the charges", 60000)) << Here();
        for (HLOID item : {FIRST_CHARGE, LAST_CHARGE, DETONATOR, MEDICAL_KIT})
            PickUp(item);
        ASSERT_TRUE(player.UntilPrompt(u"to the charge place", 30000)) << Here();
        ASSERT_TRUE(player.WalkThrough({FVEC3(0, 0, 3200), FVEC3(0, 0, 2800), FVEC3(0, 0, 2200),
                                        FVEC3(0, 0, 1800), CPlayer::RegionPlace(COVER_START)}))
            << Here();
        ASSERT_TRUE(player.UntilPrompt(u"face the wall", 30000)) << Here();
        ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(CHARGE_PLACE), 30000, 40.0f)) << Here();
        Face(0.0f);
    }

    // The body turned to the bearing by the mouse.
    void Face(float bearing)
    {
        player.Until([&] { return std::fabs(player.SteerMouse(bearing)) < 2.0f; }, 4000);
        player.Wait(200);
    }

    // The charge chosen on the weapon screen as the prompt says and set down
    // with one press of the fire key.
    void SetCharge(HLOID charge)
    {
        ChooseAndHold(charge);
        player.Press("FIRE");
        EXPECT_TRUE(player.Until([charge] { return !Carries(charge); }, 3000)) << charge << "; " << Here();
    }

    // The item chosen on the weapon screen (out of the head's view), and in
    // his hands after.
    void ChooseAndHold(HLOID item)
    {
        if (CPlayer::InHeadView())
            player.Press("HEAD_TOGGLE");
        EXPECT_TRUE(player.ChooseOnWeaponScreen(item)) << item << "; " << Here();
        EXPECT_TRUE(player.Until([item] { return Holds() == item; }, 3000)) << item << "; " << Here();
    }

    // The first charge set down at the wall; behind the crates until its
    // blast, which hurts the soldier walking past it; the medical kit chosen
    // and held on him with the fire key until he is treated.
    void ChargeAndWounded()
    {
        ASSERT_TRUE(player.UntilPrompt(u"choose the charge", 20000)) << Here();
        SetCharge(FIRST_CHARGE);
        EXPECT_TRUE(Carries(LAST_CHARGE)) << "one charge set down a press";
        ASSERT_TRUE(player.UntilPrompt(u"Take cover", 20000)) << Here();
        ASSERT_TRUE(player.WalkThrough({FVEC3(400, 0, 1300), CPlayer::RegionPlace(COVER)}, 30000, 60.0f))
            << Here();
        ASSERT_TRUE(player.UntilPrompt(u"choose the medical kit", 90000)) << "the blast; " << Here();
        // The kit he picked up joins the kit of his own kind he carries.
        const HLOID kit =
            player_sees::CarriedItem([](const CHLOItem& item) { return item.StatType() == STAT_MEDI_KIT; });
        ASSERT_NE(kit, HLOID_NONE) << Here();
        InHand(kit);
        ASSERT_TRUE(player.UntilPrompt(u"to treat", 20000)) << Here();
        CHLO* wounded = CPlayer::Object(WOUNDED);
        ASSERT_NE(wounded, nullptr);
        const bool treated = player.Until(
            [&]
            {
                if (!player.PromptSays(u"to treat"))
                    return true;
                const FVEC3 at = wounded->GetPosition();
                if (!player.WalkTo(at, 10000, 90.0f))
                    return false;
                Face(CPlayer::Bearing(CPlayer::Where(), at));
                if (CPlayer::Local()->m_ContextAction == CONTEXT_HEAL)
                    player.Press("FIRE", 1500);
                return false;
            },
            60000);
        ASSERT_TRUE(treated) << "the wounded soldier; " << Here();
    }

    // Back to the charge place, the last charge set down; behind the crates,
    // the detonator chosen and fired.
    void LastCharge()
    {
        ASSERT_TRUE(player.UntilPrompt(u"back to the charge place", 30000)) << Here();
        ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(CHARGE_PLACE), 30000, 40.0f)) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"the last charge", 20000)) << Here();
        SetCharge(LAST_CHARGE);
        ASSERT_TRUE(player.UntilPrompt(u"Take cover", 20000)) << Here();
        ASSERT_TRUE(player.WalkThrough({FVEC3(400, 0, 1300), CPlayer::RegionPlace(COVER)}, 30000, 60.0f))
            << Here();
        ASSERT_TRUE(player.UntilPrompt(u"the detonator", 20000)) << Here();
        ChooseAndHold(DETONATOR);
        player.Press("FIRE");
        ASSERT_TRUE(player.Until([] { return CPlayer::MissionState() != MISSION_RUNNING; }, 60000)) << Here();
        EXPECT_EQ(CPlayer::MissionState(), MISSION_STATE_COMPLETED);
    }
};
} // namespace

// From Training through the introduction and across the yard into the
// smoke lane (the sanitizer build plays this part).
TEST_F(Drillon04Play, IntroductionAndYardFromTraining)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Yard();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// Walked into the view of the guard who faces the yard's west wall, the
// recruit is seen and sent back: the prompt says so, and from the yard's
// start he crosses it again unseen.
TEST_F(Drillon04Play, SeenInTheYardAndSentBack)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.WalkThrough({FVEC3(0, 0, 10000), FVEC3(-300, 0, 9600)})) << Here();
    player.WalkTo(FVEC3(-850, 0, 9350), 20000, 60.0f);
    ASSERT_TRUE(player.UntilPrompt(u"You were seen", 10000)) << Here();
    EXPECT_FALSE(DoorOpen(171));
    Yard();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole course, to its success screen, and "continue" into the next
// course of the Training order (the vehicle course).
TEST_F(Drillon04Play, WonFromTraining)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Yard();
    ASSERT_FALSE(HasFatalFailure());
    SmokeLane();
    ASSERT_FALSE(HasFatalFailure());
    LauncherRange();
    ASSERT_FALSE(HasFatalFailure());
    GrenadeRange();
    ASSERT_FALSE(HasFatalFailure());
    ToTheChargePlace();
    ASSERT_FALSE(HasFatalFailure());
    ChargeAndWounded();
    ASSERT_FALSE(HasFatalFailure());
    LastCharge();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(player.UntilMissionEnd(30000), CPlayer::MissionEnd::SUCCESS) << "screen " << g_CurrentScreenId;
    ASSERT_TRUE(player.ContinueFromSuccess()) << "screen " << g_CurrentScreenId;
    EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Drillon02.dll");
}
