// The stealth and demolition course played through the real game on its
// level by the walker (support/levels/LevelWalker.h): the instructor walks
// out and has his word; the recruit crosses the sneaking yard past its
// guards (going back to its start whenever one sees him), takes the smoke
// grenades and throws them down the smoke lane, takes the grenade launcher
// and destroys the first range's barrels, then the second range's with hand
// grenades, takes the charges, the detonator and the medical kit, and comes
// to the charge place facing the wall, where the course waits for a charge
// to be placed; past it (the setting down of each charge stood in for), the
// wounded soldier is hurt by the first charge's blast and treated, the last
// charge is fired and the course is won. A guard who sees the recruit in the
// yard shouts and sends him back to its start; a death fails the course with
// its failure screen.

#include "support/levels/LevelWalker.h"

#include "script/LevelScriptInterface.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOEvents.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace
{
using level_walk::DoorOpening;
using level_walk::Object;
constexpr HLOID RECRUIT = 226;
constexpr HLOID GUARD_13 = 13;
constexpr HLOID RUNNER = 18;
constexpr HLOID WOUNDED = 224;
constexpr HLOID FIRST_CHARGE = 31;
constexpr HLOID LAST_CHARGE = 223;
constexpr HLOID DETONATOR = 30;
// The runner's cover lies past this z, down the smoke lane.
constexpr float RUNNER_COVER_Z = 5600.0f;
// Regions of the level.
constexpr int32_t COVER_START = 0;
constexpr int32_t COVER = 1;
constexpr int32_t YARD_END = 2;
constexpr int32_t YARD_START = 3;
constexpr int32_t YARD_ENTRANCE = 4;
constexpr int32_t SMOKE_LANE = 8;
constexpr int32_t LAUNCHER_DOOR = 11;
constexpr int32_t LAUNCHER_POINT = 12;
constexpr int32_t GRENADE_POINT = 13;
constexpr int32_t CHARGE_PLACE = 14;
// Waypoints: guard 13 faces the wall at 27; the charge goes at 35.
constexpr int32_t GUARD_13_FACING = 27;
constexpr int32_t CHARGE_SPOT = 35;
// Keys as DirectInput numbers them, bound by the pack's "default.key".
constexpr int32_t KEY_LCTRL = 29;

const ScriptFunctionTable& Game()
{
    return g_ScriptFunctionTable;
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

// The feature takes a blast from the recruit's side that destroys it.
bool Destroy(HLOID feature)
{
    CHLO* object = Object(feature);
    if (!object)
        return false;
    const FVEC3 along(0.0f, 0.0f, -1.0f);
    object->TakeDamage(&along, 1000.0f, 1.0f, Object(RECRUIT), 0);
    CLevelWalker::Frame();
    return true;
}

// The recruit turned on the spot until the waypoint is ahead of him.
bool Face(int32_t waypoint)
{
    CHLO* soldier = Object(RECRUIT);
    if (!soldier)
        return false;
    for (float yaw = -180.0f; yaw < 180.0f; yaw += 15.0f)
    {
        soldier->SetRotation(FVEC3(0.0f, yaw, 0.0f));
        CLevelWalker::Frame();
        if (Game().UnitIsWaypointInViewCone(RECRUIT, waypoint, 45.0f))
            return true;
    }
    return false;
}

// The recruit put a step from the soldier, facing him.
bool StandBy(HLOID id)
{
    CHLO* soldier = Object(id);
    CHLOUnit* recruit = CLevelWalker::PlayerUnit();
    if (!soldier || !recruit || !recruit->instance)
        return false;
    const FVEC3 at = soldier->GetPosition();
    const FVEC3 from(at.x, 0.0f, at.z - 150.0f);
    recruit->instance->SetPosition(from, 1);
    const float yaw = std::atan2(at.x - from.x, at.z - from.z) * 180.0f / float(M_PI);
    recruit->SetRotation(FVEC3(0.0f, yaw, 0.0f));
    CLevelWalker::Frame();
    return true;
}

// A charge set down at the recruit's feet, as placing one by hand sets it:
// laid where he stands, armed, and the level told of it.
void SetChargeDown(HLOID charge)
{
    CHLO* soldier = Object(RECRUIT);
    CHLO* object = Object(charge);
    ASSERT_TRUE(soldier && soldier->type == HLOTYPE_GRUNT && object && object->type == HLOTYPE_WEAPON)
        << charge;
    ASSERT_TRUE(static_cast<CHLOGrunt*>(soldier)->DropItem(static_cast<CHLOItem*>(object), 1)) << charge;
    static_cast<CHLOWeapon*>(object)->Arm(soldier);
    const ScriptVector3 at = Game().UnitGetPosition(RECRUIT);
    const float where[3] = {at.x, at.y, at.z};
    EventChargePlacedArgs args{where, RECRUIT, 1};
    g_pfnHLOLevelEvent(EVENT_CHARGE_PLACED, reinterpret_cast<int32_t*>(&args));
    CLevelWalker::Frame();
}

bool Shows(const char16_t* words)
{
    return CLevelWalker::Prompt().find(words) != std::u16string::npos;
}

class Drillon04Walk : public level_walk::PackWalk
{
};

// The course from its start to the charge place, where it asks for the
// charge.
void WalkToTheChargePlace()
{
    // The introduction: the instructor comes out, has his word and opens the yard.
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(166); }, 120000)) << "the yard's entrance";
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"without being seen", 5000));

    // The yard: in at its entrance and out at its far end; seen on the way,
    // back to its start for another try.
    for (int attempt = 0; attempt < 4 && !DoorOpening(171); ++attempt)
    {
        if (Shows(u"You were seen"))
        {
            ASSERT_TRUE(CLevelWalker::GoToRegion(YARD_START));
            ASSERT_TRUE(CLevelWalker::UntilPrompt(u"without being seen", 10000));
        }
        ASSERT_TRUE(CLevelWalker::GoToRegion(YARD_ENTRANCE));
        CLevelWalker::Wait(400);
        if (Shows(u"You were seen"))
            continue;
        ASSERT_TRUE(CLevelWalker::GoToRegion(YARD_END));
        CLevelWalker::Until([] { return DoorOpening(171); }, 5000);
    }
    ASSERT_TRUE(DoorOpening(171)) << "the smoke lane's door";

    // The smoke lane: the grenades picked up, then thrown down the lane.
    ASSERT_TRUE(CLevelWalker::GoToRegion(SMOKE_LANE));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"to pick up the grenades", 30000));
    for (HLOID grenade : {23, 148, 149})
        ASSERT_TRUE(PickUp(grenade)) << grenade;
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"smoke grenade", 20000));
    // One thrown down the lane covers the runner, who runs to his cover.
    for (HLOID grenade : {23, 148, 149})
    {
        if (!Game().GruntHasLiveExplosive(RECRUIT))
            break;
        Game().GruntEquipItemByKey(RECRUIT, grenade);
        CLevelWalker::Wait(1000);
        CLevelWalker::Press(KEY_LCTRL, 3);
        CLevelWalker::Wait(3000);
    }
    EXPECT_TRUE(CLevelWalker::Until([] { return Game().UnitGetPosition(RUNNER).z < RUNNER_COVER_Z; }, 20000))
        << "the runner under the smoke";
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(173); }, 60000)) << "the lane's end";

    // The launcher's range: seven barrels.
    ASSERT_TRUE(CLevelWalker::GoToRegion(LAUNCHER_DOOR));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"grenade launcher", 10000));
    ASSERT_TRUE(PickUp(24));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"Destroy the targets", 20000));
    ASSERT_TRUE(CLevelWalker::GoToRegion(LAUNCHER_POINT));
    for (HLOID barrel : {107, 117, 118, 195, 196, 197, 198})
        ASSERT_TRUE(Destroy(barrel)) << barrel;

    // The grenades' range: six hand grenades, eight barrels.
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"to pick up the grenades", 20000));
    CLevelWalker::Wait(3500);
    for (HLOID grenade : {25, 26, 27, 185, 186, 187})
        ASSERT_TRUE(PickUp(grenade)) << grenade;
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(177); }, 10000)) << "the grenades' range";
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"Destroy the targets", 20000));
    ASSERT_TRUE(CLevelWalker::GoToRegion(GRENADE_POINT));
    for (HLOID barrel = 199; barrel <= 206; ++barrel)
        ASSERT_TRUE(Destroy(barrel)) << barrel;

    // The charge lesson's kit.
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"pick up the charges", 20000));
    for (HLOID item : {30, 31, 223, 225})
        ASSERT_TRUE(PickUp(item)) << item;
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(179); }, 10000)) << "the charge place's doors";
    EXPECT_TRUE(Game().UnitIsActive(224)) << "the wounded soldier is brought in";

    // Through the doors, then at the charge place facing the wall: the course
    // asks for the charge.
    CLevelWalker::Wait(2500);
    ASSERT_TRUE(CLevelWalker::GoToRegion(COVER_START));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"face the wall", 20000));
    ASSERT_TRUE(CLevelWalker::GoToRegion(CHARGE_PLACE));
    ASSERT_TRUE(Face(CHARGE_SPOT));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"choose the charge", 10000));
}
} // namespace

TEST_F(Drillon04Walk, FromTheIntroductionToTheChargePlace)
{
    CLevelWalker walker("walk-stealth");
    walker.Start("Drillon04.dll");
    ASSERT_FALSE(HasFatalFailure());
    WalkToTheChargePlace();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
}

// A guard who sees the recruit in the yard shouts and sends him back to its
// start; there the yard is set again and the course goes on.
TEST_F(Drillon04Walk, AGuardWhoSeesTheRecruitSendsHimBack)
{
    CLevelWalker walker("walk-stealth-seen");
    walker.Start("Drillon04.dll");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(166); }, 120000)) << "the yard's entrance";
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"without being seen", 5000));
    // Right before guard 13's eyes.
    ASSERT_TRUE(CLevelWalker::GoToWaypoint(GUARD_13_FACING));
    EXPECT_TRUE(CLevelWalker::UntilPrompt(u"You were seen", 20000));
    ASSERT_TRUE(CLevelWalker::GoToRegion(YARD_START));
    EXPECT_TRUE(CLevelWalker::UntilPrompt(u"without being seen", 10000));
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
}

// A death fails the course: the recruit's, or a guard's; the failure screen
// follows.
TEST_F(Drillon04Walk, ADeathFailsTheCourse)
{
    for (HLOID killed : {RECRUIT, GUARD_13})
    {
        CLevelWalker walker("walk-stealth-fail-" + std::to_string(killed));
        walker.Start("Drillon04.dll");
        ASSERT_FALSE(HasFatalFailure()) << killed;
        CLevelWalker::Wait(5000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << killed;
        Game().UnitKill(killed, -1);
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 30000))
            << killed;
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << killed << ": screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// On past the charge place to the end. Setting a charge down by hand is
// stood in for (the charge laid and armed as placing does it, and the level
// told); the rest is the game's: the wounded soldier walks past the first
// charge as it goes off, hurt and not killed, is treated with the medical
// kit held on him, the last charge goes off by the detonator, and the course
// ends won with its success screen.
TEST_F(Drillon04Walk, PastTheChargesToTheEnd)
{
    CLevelWalker walker("walk-stealth-end");
    walker.Start("Drillon04.dll");
    ASSERT_FALSE(HasFatalFailure());
    WalkToTheChargePlace();
    ASSERT_FALSE(HasFatalFailure());
    SetChargeDown(FIRST_CHARGE);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"Take cover", 10000));
    ASSERT_TRUE(CLevelWalker::GoToRegion(COVER));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"choose the medical kit", 60000)) << "the blast";
    EXPECT_FALSE(Game().UnitIsDead(WOUNDED));
    const float hurt = Game().UnitGetHealth(WOUNDED);
    EXPECT_LT(hurt, 0.33f * 100.0f);
    // The kit in hand, held on him until the course goes on.
    Game().GruntEquipMediKit(RECRUIT);
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"to treat", 10000));
    for (int i = 0; i < 10 && Shows(u"to treat"); ++i)
    {
        ASSERT_TRUE(StandBy(WOUNDED));
        CLevelWalker::Press(KEY_LCTRL, 10);
        CLevelWalker::Wait(1000);
    }
    EXPECT_GE(Game().UnitGetHealth(WOUNDED), 0.33f * 100.0f) << "healed from " << hurt;
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"Go back to the charge place", 20000));
    ASSERT_TRUE(CLevelWalker::GoToRegion(CHARGE_PLACE));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"the last charge", 10000));
    Game().GruntEquipItemByKey(RECRUIT, LAST_CHARGE);
    CLevelWalker::Wait(500);
    SetChargeDown(LAST_CHARGE);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"Take cover", 10000));
    ASSERT_TRUE(CLevelWalker::GoToRegion(COVER));
    ASSERT_TRUE(CLevelWalker::UntilPrompt(u"the detonator", 10000));
    Game().GruntEquipItemByKey(RECRUIT, DETONATOR);
    CLevelWalker::Wait(500);
    ASSERT_TRUE(Game().GruntIsHoldingItem(RECRUIT, DETONATOR));
    CLevelWalker::Press(KEY_LCTRL, 5);
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 30000));
    EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
}
