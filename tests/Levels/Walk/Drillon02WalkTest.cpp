// The vehicle and support weapons course played through the real game on its
// level by the walker (support/levels/LevelWalker.h): the recruit goes
// through the gun range's gate, mans the gun vehicle's gun, shoots the two
// aiming targets and the timed run; leaves the vehicle for the anti-tank
// yard, takes the anti-tank weapon, watches the moving vehicle come out of
// its garage (which drives its paths with no crew) and destroys it; boards
// the course's car, drives it out of the park and round the checkpoints of
// the driving course, parks it, takes the designator in the hut and marks the
// far field's two vehicles from the post, each destroyed by its strike
// vehicle; the course ends won with its success screen. Boarding a vehicle
// and moving the car from checkpoint to checkpoint, the anti-tank hit and the
// designator's marking are stood in for (the car is driven by its key for a
// stretch); the vehicles are left by the action key; a death (the recruit's, or a soldier's) or the loss of
// the car fails the course with its failure screen; a training course keeps nothing for a saved game, so its
// save is refused half-way and the course plays on.

#include "support/levels/LevelWalker.h"

#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "app/Loader.h"
#include "game/mission/MissionSequence.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/DemoMenuFrames.h"

#include "script/LevelScriptInterface.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOTarget.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using level_walk::DoorOpening;
using level_walk::Object;
constexpr HLOID RECRUIT = 137;
constexpr HLOID SECOND_INSTRUCTOR = 142;
constexpr HLOID GUN_VEHICLE = 157;
constexpr HLOID CAR = 166;
constexpr HLOID MOVER = 132;
constexpr HLOID CROSSING_SOLDIER = 23;
constexpr HLOID ANTITANK = 8;
constexpr HLOID DESIGNATOR = 26;
constexpr HLOID SPARE_DESIGNATOR = 25;
constexpr HLOID MARKED[] = {133, 134};
constexpr HLOID STRIKES[] = {135, 136};
// Seats as the pack's jeep numbers them.
constexpr int32_t SEAT_DRIVER = 0;
constexpr int32_t SEAT_GUNNER = 1;
// Regions of the level.
constexpr int32_t GUN_RANGE_YARD = 8;
constexpr int32_t ANTITANK_YARD = 7;
constexpr int32_t PARK_CAR = 9;
constexpr int32_t COURSE_GATE = 5;
constexpr int32_t PARKING_BAY = 2;
constexpr int32_t HUT = 3;
constexpr int32_t POST = 10;
// The driving course's checkpoints in the order they are driven.
constexpr int32_t CHECKPOINTS[] = {40, 39, 38, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                   26, 27, 28, 29, 30, 32, 31, 33, 34, 35, 36, 37};
// Keys as DirectInput numbers them, bound by the pack's "default.key".
constexpr int32_t KEY_W = 17;
constexpr int32_t KEY_E = 18;
constexpr int32_t KEY_V = 47;
// The pause menu's save entry and the success screen's "continue".
constexpr int16_t SAVE_ENTRY = 1041;
constexpr int16_t CONTINUE_ENTRY = 3052;

const ScriptFunctionTable& Game()
{
    return g_ScriptFunctionTable;
}

// Raised and at rest: a hit while a target still rises leaves it standing.
bool TargetStanding(HLOID id)
{
    CHLO* object = Object(id);
    return object && object->type == HLOTYPE_TARGET &&
           (static_cast<CHLOTarget*>(object)->targetState & (TARGET_MOVING | TARGET_LOWERED)) == 0;
}

bool Shows(const char16_t* words)
{
    return CLevelWalker::Prompt().find(words) != std::u16string::npos;
}

std::string PromptText()
{
    const std::u16string prompt = CLevelWalker::Prompt();
    return std::string(prompt.begin(), prompt.end());
}

// The recruit takes the item as the action key gives it him.
bool PickUp(HLOID item)
{
    CHLO* soldier = Object(RECRUIT);
    CHLO* object = Object(item);
    if (!soldier || soldier->type != HLOTYPE_GRUNT || !object ||
        (object->type != HLOTYPE_ITEM && object->type != HLOTYPE_WEAPON))
        return false;
    const int32_t taken = static_cast<CHLOGrunt*>(soldier)->PickUpWithMessage(static_cast<CHLOItem*>(object));
    CLevelWalker::Frame();
    return taken != 0;
}

// The recruit put behind the vehicle and into its seat, as the action key
// boards it (stood in for: the walker's frames draw nothing, and the action
// key's choice of a vehicle is made from what the player sees).
bool Board(HLOID vehicle, int32_t seat)
{
    CHLO* object = Object(vehicle);
    CHLOUnit* recruit = CLevelWalker::PlayerUnit();
    if (!object || !recruit || !recruit->instance)
        return false;
    const FVEC3 at = object->GetPosition();
    recruit->instance->SetPosition(FVEC3(at.x, 0.0f, at.z - 300.0f), 1);
    recruit->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    CLevelWalker::Frame();
    Game().GruntEmbarkVehicleSeat(RECRUIT, vehicle, seat);
    return CLevelWalker::Until([vehicle] { return Game().GruntIsInVehicle(RECRUIT, vehicle) == 1; }, 5000);
}

// The recruit out of the vehicle he rides by the action key, which lets him
// out only when the course allows it.
bool GetOut()
{
    CLevelWalker::Press(KEY_E, 2);
    return CLevelWalker::Until([] { return Game().GruntIsInVehicle(RECRUIT, -1) == 0; }, 5000);
}

// The car put, with the recruit at its wheel, on the middle of the region
// heading along the course (as driving there brings it).
bool DriveCarTo(int32_t region)
{
    CHLO* object = Object(CAR);
    const _REGION* area = g_pRegionManager ? g_pRegionManager->GetRegion(region) : nullptr;
    if (!object || object->type != HLOTYPE_VEHICLE || !area)
        return false;
    FVEC3 at = area->kind == 1 ? area->centre : area->box.centre;
    const FVEC3 from = object->GetPosition();
    at.y = 60.0f;
    const float yaw = std::atan2(at.x - from.x, at.z - from.z) * 180.0f / float(M_PI);
    static_cast<CHLOVehicle*>(object)->SetPositionAndRotation(at, FVEC3(0.0f, yaw, 0.0f));
    CLevelWalker::Wait(400);
    return true;
}

// A hit on the vehicle from the recruit's anti-tank weapon.
bool ShootVehicle(HLOID vehicle)
{
    CHLO* object = Object(vehicle);
    if (!object)
        return false;
    const FVEC3 along(0.0f, 0.0f, 1.0f);
    object->TakeDamage(&along, 400.0f, 1.0f, Object(RECRUIT), 0);
    CLevelWalker::Frame();
    return true;
}

// The strike called on the marked vehicle, as the designator held on it
// calls it: the course is asked whether it may be marked, then marks it.
bool Designate(HLOID vehicle)
{
    int32_t query[2] = {vehicle, 1};
    g_pfnHLOLevelEvent(EVENT_QUERY_DESIGNATOR, query);
    if (query[1] == 0)
        return false;
    int32_t designate[2] = {0, vehicle};
    g_pfnHLOLevelEvent(EVENT_QUERY_DESIGNATE, designate);
    CLevelWalker::Frame();
    return designate[0] != 0;
}

class Drillon02Walk : public level_walk::PackWalk
{
};

// The gun range: through the gate, the gun manned, the aiming targets and
// the run shot; every target of the run hit while it stands.
void WalkTheGunRange()
{
    // The instructor sees the recruit at the start before he goes in.
    CLevelWalker::Wait(1000);
    ASSERT_TRUE(CLevelWalker::GoToRegion(GUN_RANGE_YARD));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"man its gun", 60000)) << PromptText();
    ASSERT_TRUE(Board(GUN_VEHICLE, SEAT_GUNNER)) << "the gunner's seat";
    EXPECT_TRUE(CLevelWalker::Until([] { return !DoorOpening(102) && !DoorOpening(103); }, 10000))
        << "the gate closes behind the gun vehicle";
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"look down the gun's sights", 60000)) << PromptText();
    ASSERT_TRUE(CLevelWalker::Until([] { return TargetStanding(32) && TargetStanding(36); }, 10000));
    for (HLOID target : {32, 36})
        ASSERT_TRUE(CLevelWalker::FireAt(target)) << target;
    int32_t hits = 0;
    ASSERT_TRUE(CLevelWalker::Until(
        [&hits]
        {
            for (HLOID target = 32; target <= 62; ++target)
                if (TargetStanding(target) && CLevelWalker::FireAt(target))
                    ++hits;
            return Shows(u"leave the vehicle");
        },
        180000))
        << "the run ends; hits " << hits << ", prompt " << PromptText();
    EXPECT_EQ(hits, 28) << "every target of the run";
}

// The anti-tank lesson: out of the gun vehicle into the anti-tank yard, the
// weapon taken; the instructor walks to the range, the moving vehicle drives
// out of its garage on its own and is destroyed.
void WalkTheAntitankLesson()
{
    ASSERT_TRUE(GetOut());
    EXPECT_TRUE(DoorOpening(106) || DoorOpening(107)) << "the way to the anti-tank yard";
    ASSERT_TRUE(CLevelWalker::GoToRegion(ANTITANK_YARD));
    EXPECT_TRUE(CLevelWalker::Until([] { return !Game().UnitIsActive(125); }, 5000))
        << "the gun range's crew and instructor go";
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"anti-tank weapon and press", 30000)) << PromptText();
    ASSERT_TRUE(PickUp(ANTITANK));
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(110) || DoorOpening(111); }, 20000))
        << "the anti-tank range's doors";
    const ScriptVector3 start = Game().UnitGetPosition(SECOND_INSTRUCTOR);
    ASSERT_TRUE(CLevelWalker::Until([] { return Game().UnitIsActive(MOVER) != 0; }, 90000))
        << "the moving vehicle once the instructor is at the range; he is at " << start.z << " -> "
        << Game().UnitGetPosition(SECOND_INSTRUCTOR).z;
    ASSERT_TRUE(CLevelWalker::GoToWaypoint(61));
    const float garageZ = Game().UnitGetPosition(MOVER).z;
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"anti-tank weapon's sight", 90000))
        << "the moving vehicle drives out of its garage: z " << garageZ << " -> "
        << Game().UnitGetPosition(MOVER).z << "; prompt " << PromptText();
    EXPECT_LT(Game().UnitGetPosition(MOVER).z, garageZ - 500.0f) << "it drove its path with no crew";
    Game().GruntEquipItemByKey(RECRUIT, ANTITANK);
    CLevelWalker::Wait(500);
    CLevelWalker::Press(KEY_V, 2);
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"to fire at the vehicle", 20000)) << PromptText();
    ASSERT_TRUE(CLevelWalker::Until(
        []
        {
            ShootVehicle(MOVER);
            CLevelWalker::Wait(1000);
            return Game().UnitIsDead(MOVER) != 0;
        },
        60000))
        << "health " << Game().UnitGetHealth(MOVER) << ", prompt " << PromptText();
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << "a vehicle with no crew dies alone";
}

// The driving course: the car boarded in the park, driven forward by its
// key, out of the gate and round the checkpoints to the parking bay.
void WalkTheDrivingCourse()
{
    if (Game().IsPlayerInHeadCam())
        CLevelWalker::Press(KEY_V, 2);
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"the car", 30000)) << PromptText();
    ASSERT_TRUE(CLevelWalker::GoToRegion(PARK_CAR));
    ASSERT_TRUE(Board(CAR, SEAT_DRIVER)) << "the driver's seat";
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(172) && DoorOpening(101); }, 10000))
        << "the park's gate";
    // Driven: the car moves forward while its key is held.
    const float startZ = Game().UnitGetPosition(CAR).z;
    CLevelWalker::Hold(KEY_W);
    CLevelWalker::Wait(5000);
    CLevelWalker::Release(KEY_W);
    CLevelWalker::Frame();
    EXPECT_GT(Game().UnitGetPosition(CAR).z, startZ + 500.0f) << "the car drives on its key";
    ASSERT_TRUE(DriveCarTo(COURSE_GATE));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"past every marker", 10000)) << PromptText();
    bool crossing = false;
    for (int32_t checkpoint : CHECKPOINTS)
    {
        ASSERT_TRUE(DriveCarTo(checkpoint)) << checkpoint;
        crossing = crossing || Game().UnitIsActive(CROSSING_SOLDIER);
    }
    EXPECT_TRUE(crossing) << "the crossing soldier starts as the car passes";
    ASSERT_TRUE(DriveCarTo(PARKING_BAY));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"get out of the car", 10000)) << PromptText();
    ASSERT_TRUE(GetOut());
}

// The designation lesson: the designator taken in the hut, the post reached;
// the far field's vehicles drive to their stops with no crews, and each,
// marked, is destroyed by its strike vehicle.
void WalkTheDesignation()
{
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(114) || DoorOpening(115); }, 10000))
        << "the hut's doors";
    ASSERT_TRUE(CLevelWalker::GoToRegion(HUT));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"pick up the designator", 30000)) << PromptText();
    ASSERT_TRUE(PickUp(DESIGNATOR));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"observation post", 30000)) << PromptText();
    ASSERT_TRUE(CLevelWalker::GoToRegion(POST));
    const float fieldZ = Game().UnitGetPosition(MARKED[0]).z;
    for (size_t i = 0; i < 2; ++i)
    {
        const HLOID vehicle = MARKED[i];
        ASSERT_TRUE(CLevelWalker::Until([vehicle] { return Designate(vehicle); }, 120000))
            << vehicle << " is never marked (at z " << Game().UnitGetPosition(vehicle).z << " from " << fieldZ
            << "); prompt " << PromptText();
        EXPECT_TRUE(Game().UnitIsActive(STRIKES[i])) << STRIKES[i];
        ASSERT_TRUE(CLevelWalker::Until([vehicle] { return Game().UnitIsDead(vehicle) != 0; }, 120000))
            << vehicle << " under its strike vehicle, which is at z " << Game().UnitGetPosition(STRIKES[i]).z;
        if (i == 0)
        {
            EXPECT_TRUE(CLevelWalker::Until(
                [] { return Game().GruntIsHoldingItem(RECRUIT, SPARE_DESIGNATOR) == 1; }, 5000))
                << "the spare designator in hand for the second vehicle";
        }
    }
}
} // namespace

// The whole course to its success screen, whose "continue" leads on to the
// course after this one in the campaign's table of training courses.
TEST_F(Drillon02Walk, FromTheGunRangeToTheSuccessScreenAndOnToTheNextCourse)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a walk to a level's end runs in the release build";
    CLevelWalker walker("walk-vehicles");
    walker.Start("Drillon02.dll");
    ASSERT_FALSE(HasFatalFailure());
    // The course as "Training" selects it.
    ASSERT_TRUE(g_pMissionSequence->SelectByName("Drillon02.dll"));
    WalkTheGunRange();
    ASSERT_FALSE(HasFatalFailure());
    WalkTheAntitankLesson();
    ASSERT_FALSE(HasFatalFailure());
    WalkTheDrivingCourse();
    ASSERT_FALSE(HasFatalFailure());
    WalkTheDesignation();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 60000));
    ASSERT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
    const int32_t entry = g_pMissionSequence->GetCurrentIndex();
    ASSERT_TRUE(CLevelWalker::ChooseEntry(CONTINUE_ENTRY)) << "screen " << g_CurrentScreenId;
    for (int32_t frame = 0; frame < 10 && g_pMissionSequence->GetCurrentIndex() == entry; ++frame)
        CLevelWalker::ScreenFrame();
    EXPECT_EQ(g_pMissionSequence->GetCurrentIndex(), entry + 1);
    EXPECT_STREQ(g_pMissionSequence->GetEntryName(), "Drillon03.dll");
    // The tests after this one start from the front end's entry.
    g_pMissionSequence->SelectFrontEnd();
}

// A death fails the course: the recruit's, or a soldier's of the gun range's
// crew, with the failure screen three seconds later; the loss of the car
// fails it sooner.
TEST_F(Drillon02Walk, ADeathOrTheLostCarFailsTheCourse)
{
    const struct
    {
        HLOID killed;
        uint32_t failedWithinMs;
    } cases[] = {
        {RECRUIT, 30000},
        {7, 30000},
        {CAR, 2500},
    };
    for (const auto& c : cases)
    {
        CLevelWalker walker("walk-vehicles-fail-" + std::to_string(c.killed));
        walker.Start("Drillon02.dll");
        ASSERT_FALSE(HasFatalFailure()) << c.killed;
        CLevelWalker::Wait(3000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << c.killed;
        const uint32_t killedAt = Game().GetGameTime();
        Game().UnitKill(c.killed, -1);
        EXPECT_TRUE(CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; },
                                        c.failedWithinMs))
            << c.killed << " after " << Game().GetGameTime() - killedAt << " ms of game time";
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << c.killed << ": screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// Half-way, at the driving course, the player opens the pause menu: a
// training course keeps nothing for a saved game, so its save entry is
// greyed; the menu closed, the course plays on to its end.
TEST_F(Drillon02Walk, TheSaveIsRefusedHalfWayAndTheCoursePlaysOn)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a walk to a level's end runs in the release build";
    CLevelWalker walker("walk-vehicles-save");
    walker.Start("Drillon02.dll");
    ASSERT_FALSE(HasFatalFailure());
    WalkTheGunRange();
    ASSERT_FALSE(HasFatalFailure());
    WalkTheAntitankLesson();
    ASSERT_FALSE(HasFatalFailure());
    LevelCallbacks* callbacks = GetLevelCallbacks();
    ASSERT_NE(callbacks, nullptr);
    EXPECT_EQ(callbacks->LevelStateSize(), 0);
    CLevelWalker::Press(CLevelWalker::KEY_ESCAPE);
    ASSERT_EQ(g_CurrentScreenId, SCREEN_PAUSE);
    CMenuScreen* pause = getMenuScreen(SCREEN_PAUSE);
    CMenuItem* save = pause && pause->GetWidget() ? pause->GetWidget()->FindItem(SAVE_ENTRY) : nullptr;
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->m_Flags & CMenuItem::FLAG_DISABLED) << "the save entry is greyed";
    togglePauseScreen();
    SettleScreenFades();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_IN_GAME);
    WalkTheDrivingCourse();
    ASSERT_FALSE(HasFatalFailure());
    WalkTheDesignation();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 90000))
        << "screen " << g_CurrentScreenId;
}
