// The basic course played by the test player (support/play/Player.h), by
// the keys and the mouse alone: started from the front end's "Training", each
// lesson done with the keys its prompt names, the assault course walked after
// the instructor (crawled under the gunners' fire), the weapons picked up and
// chosen on the weapon screen, the range's targets shot through the
// crosshair, to the success screen and "continue" into the next course.

#include "support/play/Player.h"
#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/player/ContextActionCodes.h"
#include "units/objects/HLOTarget.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The Training menu's first entry (the basic course), the success screen and
// its "continue".
constexpr int16_t BASIC_COURSE_ENTRY = 4011;
constexpr int16_t CONTINUE_ENTRY = 3052;
constexpr int32_t SCREEN_SUCCESS = 23;
constexpr HLOID INSTRUCTOR = 189;
// The range's rifle, rifle with the grenade launcher and sniper's rifle.
constexpr HLOID RIFLE = 196;
constexpr HLOID LAUNCHER = 195;
constexpr HLOID SNIPER = 194;
// The range's pop-up targets, and one of the two the sights are tried on.
constexpr HLOID FIRST_TARGET = 127;
constexpr HLOID LAST_TARGET = 141;
constexpr HLOID AIM_TARGET = 133;
// The course's places the player walks to (its regions): the start of the
// assault course, inside its gate, past the first doors, the end of the
// crawl; the lanes; past the double doors, before the range's door, the
// range's door, the lobby, the weapons and the firing point.
constexpr int32_t COURSE_START = 9;
constexpr int32_t GATE_INSIDE = 7;
constexpr int32_t COURSE_ENTRY = 0;
constexpr int32_t CRAWL_END = 17;
constexpr int32_t LANES[] = {17, 1, 2, 16, 3, 4};
constexpr int32_t CLIMB_LANE = 2;
constexpr int32_t DOUBLE_DOORS = 11;
constexpr int32_t BEFORE_RANGE_DOOR = 10;
constexpr int32_t RANGE_DOOR = 19;
constexpr int32_t LOBBY = 5;
constexpr int32_t WEAPONS = 6;
constexpr int32_t FIRING_POINT = 13;

using player_sees::Carries;
using player_sees::DoorOpen;
using player_sees::StanceIn;

bool Standing()
{
    return StanceIn(STANCE_WALK, STANCE_RUN);
}
bool Crawling()
{
    return StanceIn(STANCE_CRAWL, STANCE_CRAWL);
}

// A target stands up and at rest, as the player sees it.
bool TargetStanding(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    return object && object->type == HLOTYPE_TARGET &&
           (static_cast<CHLOTarget*>(object)->targetState & (TARGET_MOVING | TARGET_LOWERED)) == 0;
}

class Drillon01Play : public player_sees::PlayFixture
{
protected:
    Drillon01Play() : PlayFixture("play-basic") {}

    // The stance key tapped until he stands (from lying, a tap kneels first).
    void StandUp()
    {
        for (int32_t i = 0; i < 4 && !Standing(); ++i)
        {
            player.Press("STANCE");
            player.Until([] { return Standing(); }, 1500);
        }
    }

    // From the front end's Training to the basic course's parade ground.
    void Start()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(player.StartTraining(BASIC_COURSE_ENTRY)) << "screen " << g_CurrentScreenId;
        EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Drillon01.dll");
    }

    // The lessons on the parade ground, each as its prompt asks: a move key
    // held a second, the stance key tapped (held to lie down when a tap did
    // not), the turn keys held; a prompt still shown a while later is tried
    // again. Then standing again, the gate open.
    void Lessons()
    {
        std::u16string done;
        uint32_t doneAt = 0;
        const bool lessons = player.Until(
            [&]
            {
                const std::u16string prompt = player.Prompt();
                if (player.PromptSays(u"Follow the instructor"))
                    return true;
                if (prompt.empty() || (prompt == done && player.Time() - doneAt < 4000))
                    return false;
                if (player.PromptSays(u"walk forward"))
                    player.Press("FORWARD", 1000);
                else if (player.PromptSays(u"walk backward"))
                    player.Press("BACKWARD", 1000);
                else if (player.PromptSays(u"to the left"))
                    player.Press("STRAFE_LEFT", 1000);
                else if (player.PromptSays(u"to the right"))
                    player.Press("STRAFE_RIGHT", 1000);
                else if (player.PromptSays(u"lie down"))
                    player.Press("STANCE", prompt == done ? 800 : CPlayer::FRAME_MS);
                else if (player.PromptSays(u"kneel") || player.PromptSays(u"stand up"))
                    player.Press("STANCE");
                else if (player.PromptSays(u"to turn"))
                {
                    player.Press("TURN_LEFT", 2000);
                    player.Press("TURN_RIGHT", 2000);
                }
                done = prompt;
                doneAt = player.Time();
                return false;
            },
            300000);
        ASSERT_TRUE(lessons) << Here();
        StandUp();
        ASSERT_TRUE(player.Until([] { return DoorOpen(179); }, 30000)) << "the gate";
    }

    // After the instructor onto the assault course: through the gate to its
    // start, where he has his word; on to the doors he opens; down on the
    // belly before the crawl area and crawled through under the gunners'
    // fire; up again and along the lanes (round the climbing block), each
    // place once he has had his word there; through the doors to the lobby,
    // to the place before the range's door, whose prompt then shows.
    void AssaultCourse()
    {
        ASSERT_TRUE(
            player.WalkThrough({FVEC3(0, 0, 1800), FVEC3(0, 0, 2200), CPlayer::RegionPlace(COURSE_START)}))
            << Here();
        player.UntilSilent(INSTRUCTOR, 3000, 60000);
        ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(GATE_INSIDE))) << Here();
        ASSERT_TRUE(player.Until([] { return DoorOpen(184); }, 60000))
            << "the doors into the course; " << Here();
        ASSERT_TRUE(
            player.WalkThrough({FVEC3(0, 0, 2950), FVEC3(0, 0, 3100), CPlayer::RegionPlace(COURSE_ENTRY)}))
            << Here();
        player.UntilSilent(INSTRUCTOR, 1500, 30000);
        ASSERT_TRUE(player.WalkTo(FVEC3(0, 0, 3420))) << Here();
        player.Press("STANCE", 800);
        ASSERT_TRUE(player.Until([] { return Crawling(); }, 3000)) << "lying down";
        ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(CRAWL_END), 120000)) << "the crawl; " << Here();
        StandUp();
        ASSERT_TRUE(Standing()) << "up again";
        for (const int32_t place : LANES)
        {
            // The climbing block's ladder is not climbed: he goes round it.
            if (place == CLIMB_LANE)
            {
                ASSERT_TRUE(player.WalkTo(FVEC3(850, 0, 5300))) << Here();
            }
            const FVEC3 to = place == CLIMB_LANE ? FVEC3(850, 0, 5750) : CPlayer::RegionPlace(place);
            ASSERT_TRUE(player.WalkTo(to)) << "place " << place << "; " << Here();
            player.UntilSilent(INSTRUCTOR, 2500, 40000);
        }
        ASSERT_TRUE(player.Until([] { return DoorOpen(233); }, 180000)) << "the doors to the lobby";
        ASSERT_TRUE(
            player.WalkThrough({FVEC3(0, 0, 6900), FVEC3(0, 0, 7150), CPlayer::RegionPlace(DOUBLE_DOORS)}))
            << Here();
        ASSERT_TRUE(player.Until([] { return DoorOpen(181); }, 30000)) << "the doors past the lanes";
        ASSERT_TRUE(player.WalkThrough({FVEC3(0, 0, 7650), CPlayer::RegionPlace(BEFORE_RANGE_DOOR)}))
            << Here();
        player.UntilSilent(INSTRUCTOR, 2500, 40000);
        ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(RANGE_DOOR), 30000, 60.0f)) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"open the door", 60000)) << Here();
    }

    // The range's door and the lobby's door, each walked up to and opened with
    // the action key its prompt names (the walk tries it at a door in his
    // way); to the weapons, each picked up as the prompt asks; to the firing
    // point.
    void ToTheRange()
    {
        // The prompt at the door names the action key: pressed, the door opens.
        player.Press("ACTION", 120);
        ASSERT_TRUE(player.Until([] { return DoorOpen(187); }, 5000)) << "door 187; " << Here();
        ASSERT_TRUE(player.WalkTo(FVEC3(0, 0, 8150), 20000)) << "door 187; " << Here();
        ASSERT_TRUE(player.WalkTo(FVEC3(0, 0, 8930), 30000, 40.0f)) << "door 188; " << Here();
        ASSERT_TRUE(player.UntilPrompt(u"open the door", 10000)) << "door 188; " << Here();
        player.Press("ACTION", 120);
        ASSERT_TRUE(player.Until([] { return DoorOpen(188); }, 5000)) << "door 188; " << Here();
        ASSERT_TRUE(player.WalkThrough({FVEC3(0, 0, 9150), CPlayer::RegionPlace(LOBBY)}, 30000))
            << "door 188; " << Here();
        player.UntilSilent(INSTRUCTOR, 2500, 40000);
        ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(WEAPONS))) << Here();
        ASSERT_TRUE(player.UntilPrompt(u"pick it up", 60000)) << Here();
        for (const HLOID weapon : {RIFLE, LAUNCHER, SNIPER})
        {
            player.WalkTo(CPlayer::Object(weapon)->GetPosition(), 20000, 50.0f);
            player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 3000);
            player.Press("ACTION", 120);
            EXPECT_TRUE(player.Until([weapon] { return Carries(weapon); }, 2000)) << weapon << "; " << Here();
        }
        ASSERT_TRUE(player.WalkTo(CPlayer::RegionPlace(FIRING_POINT))) << Here();
    }

    // The range, prompt by prompt, to the course's end: the rifle's shots,
    // the sights, the aim, the runs with each weapon (chosen on the weapon
    // screen), the fire mode and the zoom; a target that stands up in his
    // view is shot at whenever no prompt asks for anything else.
    void Range()
    {
        for (HLOID target = FIRST_TARGET; target <= LAST_TARGET; ++target)
            player.Watch({target});
        int32_t shots = 0;
        const bool ended = player.Until(
            [&]
            {
                if (player.PromptSays(u"find the rifle with the launcher"))
                    EXPECT_TRUE(player.ChooseOnWeaponScreen(LAUNCHER));
                else if (player.PromptSays(u"find the sniper"))
                    EXPECT_TRUE(player.ChooseOnWeaponScreen(SNIPER));
                else if (player.PromptSays(u"find the rifle"))
                    EXPECT_TRUE(player.ChooseOnWeaponScreen(RIFLE));
                else if (player.PromptSays(u"change the fire mode"))
                {
                    // The weapon screen held open, its use key steps the mode.
                    player.Hold("INVENTORY");
                    player.Wait(200);
                    player.Press("INVENTORY_USE");
                    player.Release("INVENTORY");
                    player.Wait(600);
                }
                else if (player.PromptSays(u"zoom the sight"))
                {
                    player.Press("HEAD_ZOOM_IN");
                    player.Wait(300);
                    player.Press("HEAD_ZOOM_OUT");
                    player.Wait(300);
                }
                else if (player.PromptSays(u"down the sights") && !CPlayer::InHeadView())
                    player.Press("HEAD_TOGGLE");
                else if (player.PromptSays(u"to aim at a target"))
                    player.AimAt(AIM_TARGET, 3000, [&] { return !player.PromptSays(u"to aim at a target"); });
                else if (player.PromptSays(u"to fire"))
                {
                    player.Press("FIRE");
                    player.Wait(800);
                }
                else
                    for (HLOID target = FIRST_TARGET; target <= LAST_TARGET; ++target)
                        if (TargetStanding(target) && player.SeenSince(target))
                        {
                            shots += player.ShootAt(target, 3000) ? 1 : 0;
                            break;
                        }
                return CPlayer::MissionState() != MISSION_RUNNING;
            },
            900000);
        ASSERT_TRUE(ended) << Here() << "; shots " << shots;
        EXPECT_EQ(CPlayer::MissionState(), MISSION_STATE_COMPLETED);
        EXPECT_GT(shots, 0);
    }
};
} // namespace

// From Training through the lessons and the assault course to the range's
// door (the sanitizer build plays this part).
TEST_F(Drillon01Play, LessonsAndAssaultCourseFromTraining)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Lessons();
    ASSERT_FALSE(HasFatalFailure());
    AssaultCourse();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole course, to its success screen, and "continue" into the next
// course of the Training order (the stealth course).
TEST_F(Drillon01Play, WonFromTraining)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Lessons();
    ASSERT_FALSE(HasFatalFailure());
    AssaultCourse();
    ASSERT_FALSE(HasFatalFailure());
    ToTheRange();
    ASSERT_FALSE(HasFatalFailure());
    Range();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.Until([] { return g_CurrentScreenId == SCREEN_SUCCESS; }, 30000))
        << "screen " << g_CurrentScreenId;
    ASSERT_TRUE(player.Choose(SCREEN_SUCCESS, CONTINUE_ENTRY)) << "screen " << g_CurrentScreenId;
    ASSERT_TRUE(player.Until(
        [] { return AppState == APPSTATE_IN_LEVEL && g_pMission && g_CurrentScreenId == SCREEN_IN_GAME; },
        60000))
        << "state " << AppState << ", screen " << g_CurrentScreenId;
    EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Drillon04.dll");
}
