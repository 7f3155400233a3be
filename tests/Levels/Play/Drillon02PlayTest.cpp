// The vehicle and support weapons course played by the test player
// (support/play/Player.h), by the keys and the mouse alone: started from the
// front end's "Training", the gun vehicle manned by the action key and its
// gun aimed through the sights at the range's targets; out of it and, as the
// prompts tell, to the anti-tank yard, the weapon picked up and the moving
// vehicle shot through its sight; back to the park, the car boarded and
// driven by its keys round the course's markers to the parking bay; the
// designator taken in the hut and held on each marked vehicle from the post
// until the action key calls its strike; to the success screen and
// "continue" into the next course.

#include "support/play/PlayerDrives.h"

#include "support/levels/LevelWalker.h"

#include "game/player/ContextActionCodes.h"
#include "units/objects/HLOTarget.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// The Training menu's third entry (the vehicle course) and the success
// screen.
constexpr int16_t VEHICLE_COURSE_ENTRY = 4013;
constexpr int32_t SCREEN_SUCCESS = 23;
constexpr HLOID GUN_VEHICLE = 157;
constexpr HLOID CAR = 166;
constexpr HLOID MOVER = 132;
constexpr HLOID ANTITANK = 8;
constexpr HLOID DESIGNATOR = 26;
constexpr HLOID SPARE_DESIGNATOR = 25;
constexpr HLOID MARKED[] = {133, 134};
// The range's pop-up targets.
constexpr HLOID FIRST_TARGET = 32;
constexpr HLOID LAST_TARGET = 62;
// The course's places (its regions): the anti-tank yard, the parking bay,
// the hut and the post.
constexpr int32_t ANTITANK_YARD = 7;
constexpr int32_t PARKING_BAY = 2;
constexpr int32_t HUT = 3;
constexpr int32_t POST = 10;
// The driving course: out of the park's gate, then its markers in order.
constexpr int32_t COURSE_GATE = 5;
constexpr int32_t CHECKPOINTS[] = {40, 39, 38, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                   26, 27, 28, 29, 30, 32, 31, 33, 34, 35, 36, 37};

bool Carries(HLOID item)
{
    auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
    return soldier && soldier->HasItemWithID(item);
}

// The item in his soldier's hand (none: -1).
HLOID Holding()
{
    auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
    CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr;
    return item ? item->id : HLOID(-1);
}

HLOID Ride()
{
    return CPlayerDriver::Ride();
}

bool TargetStanding(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    return object && object->type == HLOTYPE_TARGET &&
           (static_cast<CHLOTarget*>(object)->targetState & (TARGET_MOVING | TARGET_LOWERED)) == 0;
}

bool Dead(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    return !object || !object->IsActive() ||
           (object->IsUnit() && static_cast<CHLOUnit*>(object)->health <= 0.0f);
}

// The angles the view is drawn at (pitch down positive, yaw as Bearing).
FVEC3 ViewAngles()
{
    CLocalPlayer* player = CPlayer::Local();
    if (player && player->m_pCamera && g_pCameraManager)
        if (const FVEC3* angles = g_pCameraManager->GetViewAngles(player->m_pCamera->m_CameraId))
            return *angles;
    return FVEC3(0.0f, CPlayer::Facing(), 0.0f);
}

class Drillon02Play : public ::testing::Test
{
protected:
    Drillon02Play() : player("play-vehicles") {}
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }

    std::string Here() const
    {
        const FVEC3 at = CPlayer::Where();
        return "at " + std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " " +
               std::to_string(int(at.z)) + ", riding " + std::to_string(Ride()) + ", prompt \"" +
               player.PromptText() + "\"";
    }

    void Start()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(player.StartTraining(VEHICLE_COURSE_ENTRY)) << "screen " << g_CurrentScreenId;
        EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Drillon02.dll");
    }

    // -- The view, as the mouse moves it ------------------------------------

    // How far a count of the mouse moves the view across and up and down in
    // the seat or view he is in: felt once there, as a hand gets the feel of
    // a gun's mouse.
    struct ViewFeel
    {
        float x = 0.0f;
        float y = 0.0f;
    };
    ViewFeel& FeelTheView()
    {
        const int32_t key = int32_t(Ride()) * 2 + (CPlayer::InHeadView() ? 1 : 0);
        ViewFeel& feel = feels[key];
        if (feel.x != 0.0f)
            return feel;
        constexpr int32_t COUNTS = 20;
        constexpr int32_t FRAMES = 4;
        const auto tried = [&](int32_t dx, int32_t dy)
        {
            const FVEC3 before = ViewAngles();
            for (int32_t i = 0; i < FRAMES; ++i)
            {
                CPlayer::MoveMouse(dx, dy);
                player.Frame();
            }
            player.Wait(200);
            const FVEC3 after = ViewAngles();
            for (int32_t i = 0; i < FRAMES; ++i)
            {
                CPlayer::MoveMouse(-dx, -dy);
                player.Frame();
            }
            player.Wait(200);
            return FVEC3(CPlayer::Wrap(after.x - before.x), CPlayer::Wrap(after.y - before.y), 0.0f);
        };
        const float turned = tried(COUNTS, 0).y;
        feel.x = std::fabs(turned) > 0.2f ? float(COUNTS * FRAMES) / turned : 4.0f;
        const float tipped = tried(0, COUNTS / 2).x;
        feel.y = std::fabs(tipped) > 0.2f ? float(COUNTS / 2 * FRAMES) / tipped : 4.0f;
        return feel;
    }
    // One frame's mouse toward the point (a hand's bounded turn); the errors
    // left across and up and down.
    std::pair<float, float> SteerView(const FVEC3& at)
    {
        const ViewFeel& feel = FeelTheView();
        const FVEC3 eye = CPlayer::Eye();
        const FVEC3 angles = ViewAngles();
        const float yawError = CPlayer::Wrap(CPlayer::Bearing(eye, at) - angles.y);
        const float pitchError = CPlayer::Wrap(CPlayer::PitchTo(eye, at) - angles.x);
        // A hand's bounded, eased turn, a little under the feel (the view
        // lags the mouse), held still once on the mark.
        const auto counts = [](float error, float perDegree, CPlayer::Hand& hand)
        {
            const int32_t moved = CPlayer::HandCounts(error, perDegree * 0.6f, hand);
            return std::fabs(error) < 0.15f ? 0 : moved;
        };
        CPlayer::MoveMouse(counts(yawError, feel.x, hands[0]), counts(pitchError, feel.y, hands[1]));
        return {yawError, pitchError};
    }
    // The object in the view's cone and not behind anything.
    static bool InSight(HLOID id)
    {
        CHLO* object = CPlayer::Object(id);
        if (!object || !object->IsActive())
            return false;
        const FVEC3 eye = CPlayer::Eye();
        const FVEC3 at = CPlayer::Middle(object);
        if (std::fabs(CPlayer::Wrap(CPlayer::Bearing(eye, at) - ViewAngles().y)) > 35.0f)
            return false;
        CollisionResult hit;
        if (!g_pEnvironment || !g_pEnvironment->LineTestAllZones(eye, at, &hit, 0))
            return true;
        return hit.owner == object || (object->instance && hit.instance == object->instance) ||
               (hit.owner && hit.owner->id == Ride());
    }
    // The view brought onto the object; once it has been in sight the
    // reaction time and the view is on it, the fire key pressed once.
    bool FireOn(HLOID id, uint32_t ms, uint32_t hold = CPlayer::FRAME_MS)
    {
        uint32_t seen = 0;
        bool shot = false;
        player.Until(
            [&]
            {
                CHLO* object = CPlayer::Object(id);
                if (!object || !object->IsActive() || (object->type == HLOTYPE_TARGET && !TargetStanding(id)))
                    return true;
                seen = InSight(id) ? (seen ? seen : player.Time()) : 0;
                const auto [yaw, pitch] = SteerView(CPlayer::Middle(object));
                if (seen && player.Time() - seen >= CPlayer::REACTION_MS && std::fabs(yaw) < 0.8f &&
                    std::fabs(pitch) < 0.8f)
                {
                    player.Press("FIRE", hold);
                    shot = true;
                }
                return shot;
            },
            ms);
        return shot;
    }

    // From the place up to the vehicle and aboard by the action key once it
    // is offered.
    bool Board(HLOID vehicle, const FVEC3& from)
    {
        const bool aboard = player.WalkTo(from, 60000, 60.0f) && driver.Board(vehicle);
        EXPECT_TRUE(aboard) << "context action " << CPlayer::Local()->m_ContextAction;
        return aboard;
    }

    // Walked up to the item and picked up by the action key.
    bool PickUp(HLOID item)
    {
        CHLO* object = CPlayer::Object(item);
        if (!object)
            return false;
        player.WalkTo(object->GetPosition(), 30000, 50.0f);
        for (int32_t tries = 0; tries < 3 && !Carries(item); ++tries)
        {
            player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 3000);
            player.Press("ACTION", 120);
            player.Until([item] { return Carries(item); }, 2000);
        }
        return Carries(item);
    }

    void LeaveHeadView()
    {
        if (CPlayer::InHeadView())
        {
            player.Press("HEAD_TOGGLE");
            player.Wait(300);
        }
    }

    // -- The course ------------------------------------------------------------

    // Through the gate into the gun range's yard; the gun vehicle manned by
    // the action key, as the prompt asks.
    void ToTheGun()
    {
        ASSERT_TRUE(player.WalkThrough({FVEC3(0, 0, 500), FVEC3(0, 0, 900)})) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"man its gun", 60000)) << Here();
        ASSERT_TRUE(Board(GUN_VEHICLE, FVEC3(0, 0, 1200))) << Here();
    }

    // The gun's sights as the prompt asks, the two aiming targets and the run
    // shot through them, until the prompt asks him out of the vehicle.
    void GunRange()
    {
        int32_t shots = 0;
        const bool ended = player.Until(
            [&]
            {
                if (player.PromptSays(u"leave the vehicle"))
                    return true;
                if (player.PromptSays(u"look down the gun's sights") && !CPlayer::InHeadView())
                {
                    player.Press("HEAD_TOGGLE");
                    player.Wait(300);
                }
                // The standing target nearest his line of sight.
                HLOID mark = -1;
                float nearest = 360.0f;
                for (HLOID target = FIRST_TARGET; target <= LAST_TARGET; ++target)
                    if (TargetStanding(target))
                    {
                        const float off = std::fabs(CPlayer::Wrap(
                            CPlayer::Bearing(CPlayer::Eye(), CPlayer::Middle(CPlayer::Object(target))) -
                            ViewAngles().y));
                        if (off < nearest)
                        {
                            nearest = off;
                            mark = target;
                        }
                    }
                if (mark != -1)
                    shots += FireOn(mark, 3000) ? 1 : 0;
                return false;
            },
            240000);
        ASSERT_TRUE(ended) << Here() << "; shots " << shots;
        EXPECT_GT(shots, 10);
    }

    // Out of the vehicle by the action key; to the anti-tank yard as the
    // prompt tells; the weapon picked up; after the instructor to the range.
    void ToTheAntitankRange()
    {
        player.Press("ACTION", 120);
        ASSERT_TRUE(player.Until([] { return Ride() == HLOID(-1); }, 5000)) << Here();
        LeaveHeadView();
        ASSERT_TRUE(player.UntilPrompt(u"anti-tank yard", 5000)) << "where to go; " << Here();
        ASSERT_TRUE(player.WalkThrough({FVEC3(1200, 0, 2100), FVEC3(1650, 0, 2100), FVEC3(2100, 0, 2100),
                                        CPlayer::RegionPlace(ANTITANK_YARD)}))
            << Here();
        ASSERT_TRUE(player.UntilPrompt(u"anti-tank weapon and press", 30000)) << Here();
        ASSERT_TRUE(PickUp(ANTITANK)) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"Follow the instructor", 15000)) << "where to go; " << Here();
        ASSERT_TRUE(player.WalkThrough({FVEC3(2400, 0, 2550), FVEC3(2400, 0, 3050), FVEC3(2550, 0, 3200)}))
            << Here();
    }

    // The moving vehicle: the sight as the prompt asks, and the weapon fired
    // at it until it burns (a weapon spent is picked up again where it lay).
    void Antitank()
    {
        // Once told to fire, he fires until it burns (the instructor sends
        // it on across the range after the first hit).
        bool toldToFire = false;
        int32_t shots = 0;
        const bool done = player.Until(
            [&]
            {
                if (Dead(MOVER))
                    return true;
                toldToFire = toldToFire || player.PromptSays(u"fire at the vehicle");
                if (player.PromptSays(u"anti-tank weapon's sight") && !CPlayer::InHeadView())
                {
                    player.Press("HEAD_TOGGLE");
                    player.Wait(300);
                }
                else if (toldToFire && Carries(ANTITANK))
                {
                    if (!CPlayer::InHeadView())
                    {
                        player.Press("HEAD_TOGGLE");
                        player.Wait(300);
                    }
                    shots += FireOn(MOVER, 5000, 200) ? 1 : 0;
                    player.Wait(1500);
                }
                else if (!Carries(ANTITANK) && CPlayer::Object(ANTITANK) &&
                         CPlayer::Object(ANTITANK)->IsActive())
                {
                    LeaveHeadView();
                    PickUp(ANTITANK);
                    player.WalkThrough({FVEC3(2400, 0, 2550), FVEC3(2400, 0, 3050), FVEC3(2550, 0, 3200)});
                }
                else if (CPlayer::InHeadView() && !InSight(MOVER))
                    SteerView(CPlayer::Middle(CPlayer::Object(MOVER)));
                return false;
            },
            240000);
        ASSERT_TRUE(done) << Here() << "; shots " << shots;
        EXPECT_GT(shots, 0) << "it burns from his shots";
    }

    // Back through the yards to the park as the prompt tells, and into the
    // car's driver's seat.
    void ToTheCar()
    {
        LeaveHeadView();
        ASSERT_TRUE(player.UntilPrompt(u"the car", 30000)) << Here();
        ASSERT_TRUE(player.WalkThrough({FVEC3(2400, 0, 3000), FVEC3(2400, 0, 2550), FVEC3(2100, 0, 2100),
                                        FVEC3(1650, 0, 2100), FVEC3(1200, 0, 2100), FVEC3(-1200, 0, 2100),
                                        FVEC3(-1800, 0, 2100)}))
            << Here();
        ASSERT_TRUE(Board(CAR, FVEC3(-2650, 0, 2900))) << Here();
    }

    // The driver's seat as the prompt names it; out of the park's gate and
    // round the markers to the parking bay, stopped there and out of the car.
    void DrivingCourse()
    {
        auto* car = static_cast<CHLOVehicle*>(CPlayer::Object(CAR));
        auto* soldier = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        ASSERT_TRUE(car && soldier);
        int32_t seat = 0;
        for (int32_t i = 0; i < 4 && car->GetCrewSeat(soldier, &seat) != CREW_SEAT_DRIVER; ++i)
        {
            ASSERT_TRUE(player.UntilPrompt(u"driver's seat", 10000)) << Here();
            player.Press("INVENTORY", 120);
            player.Wait(1500);
        }
        ASSERT_EQ(car->GetCrewSeat(soldier, &seat), CREW_SEAT_DRIVER) << Here();
        ASSERT_TRUE(driver.DriveTo(FVEC3(-2300, 0, 5500), 250.0f, 500.0f)) << Here();
        ASSERT_TRUE(driver.DriveTo(CPlayer::RegionPlace(COURSE_GATE), 300.0f, 500.0f)) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"past every marker", 5000)) << Here();
        for (int32_t checkpoint : CHECKPOINTS)
            ASSERT_TRUE(driver.DriveTo(CPlayer::RegionPlace(checkpoint), 350.0f, 450.0f))
                << checkpoint << "; " << Here();
        ASSERT_TRUE(driver.DriveTo(CPlayer::RegionPlace(PARKING_BAY), 120.0f, 250.0f)) << Here();
        driver.Stop();
        ASSERT_TRUE(player.UntilPrompt(u"get out of the car", 10000)) << Here();
        player.Press("ACTION", 120);
        ASSERT_TRUE(player.Until([] { return Ride() == HLOID(-1); }, 5000)) << Here();
    }

    // To the hut, the designator picked up; to the post; each marked vehicle
    // held in the designator's sight until the action key calls its strike.
    void Designation()
    {
        LeaveHeadView();
        ASSERT_TRUE(player.UntilPrompt(u"hut", 5000)) << "where to go; " << Here();
        ASSERT_TRUE(
            player.WalkThrough({FVEC3(800, 0, 12550), FVEC3(1400, 0, 12550), CPlayer::RegionPlace(HUT)}))
            << Here();
        ASSERT_TRUE(player.UntilPrompt(u"pick up the designator", 30000)) << Here();
        ASSERT_TRUE(PickUp(DESIGNATOR)) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"observation post", 30000)) << Here();
        ASSERT_TRUE(player.WalkThrough({FVEC3(1700, 0, 12700), CPlayer::RegionPlace(POST)})) << Here();
        // The designator he took, and for the second vehicle the spare the
        // instructor hands him (a designator marks once), in his hand as he
        // calls each strike.
        const HLOID inHand[] = {DESIGNATOR, SPARE_DESIGNATOR};
        for (size_t i = 0; i < 2; ++i)
        {
            const HLOID vehicle = MARKED[i];
            HLOID called = -1;
            ASSERT_TRUE(player.UntilPrompt(u"look through the designator", 120000))
                << vehicle << "; " << Here();
            const bool marked = player.Until(
                [&]
                {
                    if (Dead(vehicle))
                        return true;
                    if (!CPlayer::InHeadView())
                    {
                        player.Press("HEAD_TOGGLE");
                        player.Wait(300);
                    }
                    SteerView(CPlayer::Middle(CPlayer::Object(vehicle)));
                    if (CPlayer::Local()->m_ContextAction == CONTEXT_VIEW_ITEM &&
                        CPlayer::Local()->m_pSightedObject == CPlayer::Object(vehicle))
                    {
                        called = Holding();
                        player.Press("ACTION", 120);
                    }
                    return !player.PromptSays(u"look through the designator");
                },
                60000);
            ASSERT_TRUE(marked) << vehicle << "; " << Here();
            EXPECT_EQ(called, inHand[i]) << vehicle;
            ASSERT_TRUE(player.Until([vehicle] { return Dead(vehicle); }, 120000))
                << vehicle << "; " << Here();
        }
    }

    CPlayer player;
    std::map<int32_t, ViewFeel> feels;
    CPlayer::Hand hands[2];
    CPlayerDriver driver{player};
};
} // namespace

// From Training into the gun vehicle and through its range (the sanitizer
// build plays this part).
TEST_F(Drillon02Play, GunRangeFromTraining)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ToTheGun();
    ASSERT_FALSE(HasFatalFailure());
    GunRange();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole course, to its success screen, and "continue" into the next
// course of the Training order (the night course).
TEST_F(Drillon02Play, WonFromTraining)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ToTheGun();
    ASSERT_FALSE(HasFatalFailure());
    GunRange();
    ASSERT_FALSE(HasFatalFailure());
    ToTheAntitankRange();
    ASSERT_FALSE(HasFatalFailure());
    Antitank();
    ASSERT_FALSE(HasFatalFailure());
    ToTheCar();
    ASSERT_FALSE(HasFatalFailure());
    DrivingCourse();
    ASSERT_FALSE(HasFatalFailure());
    Designation();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.Until([] { return g_CurrentScreenId == SCREEN_SUCCESS; }, 60000))
        << "screen " << g_CurrentScreenId << "; " << Here();
    ASSERT_TRUE(player.Choose(SCREEN_SUCCESS, CPlayer::CONTINUE_ENTRY)) << "screen " << g_CurrentScreenId;
    ASSERT_TRUE(player.Until(
        [] { return AppState == APPSTATE_IN_LEVEL && g_pMission && g_CurrentScreenId == SCREEN_IN_GAME; },
        60000))
        << "state " << AppState << ", screen " << g_CurrentScreenId;
    EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Drillon03.dll");
}
