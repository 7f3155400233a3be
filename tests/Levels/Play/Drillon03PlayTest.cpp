// The night course played by the test player (support/play/Player.h), by
// the keys and the mouse alone: started from the front end's "Training", the
// goggles put on and taken off and the night rifle chosen on the weapon
// screen, the one night shot made with the aim raised by the mouse, the
// squad led through its orders with the order keys (the advance line turned
// with its rotate keys), the medical kit given on the give list, the range's
// rifle picked up and the runs shot, to the success screen and "continue".

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "game/player/ContextActionCodes.h"
#include "units/objects/HLOTarget.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using player_sees::TargetStanding;

// The Training menu's night course, the success screen and its "continue".
constexpr int16_t NIGHT_COURSE_ENTRY = 4014;
constexpr int16_t CONTINUE_ENTRY = 3052;
constexpr int32_t SCREEN_SUCCESS = 23;
constexpr HLOID RECRUIT = 121;
constexpr HLOID SQUAD_ONE = 122;
constexpr HLOID SQUAD_TWO = 123;
constexpr HLOID GOGGLES = 130;
constexpr HLOID NIGHT_RIFLE = 131;
constexpr HLOID RANGE_RIFLE = 112;
// The range's pop-up targets.
constexpr HLOID FIRST_TARGET = 20;
constexpr HLOID LAST_TARGET = 91;
// The course's places (its regions): inside the gate, the squad's field,
// its far end and the place the line is sent to, the way to the range.
constexpr int32_t INSIDE_GATE = 13;
constexpr int32_t SQUAD_FIELD = 3;
constexpr int32_t FAR_FIELD = 2;
constexpr int32_t RANGE_WAY = 11;
constexpr int32_t FIRING_POINT = 4;
// The doorway between the gate's yard and the squad's field, as its route
// markers stand; the way round the climbing block to the far end of the
// field; the doorways on the way to the range.
const FVEC3 kToTheField[] = {FVEC3(0, 0, 2850), FVEC3(0, 0, 3150)};
const FVEC3 kRoundTheBlock[] = {FVEC3(850, 0, 5300), FVEC3(850, 0, 5750)};
const FVEC3 kToTheRange[] = {FVEC3(-100, 0, 6850), FVEC3(-100, 0, 7150), FVEC3(0, 0, 7350),
                             FVEC3(0, 0, 7650),    FVEC3(0, 0, 7850),    FVEC3(0, 0, 8150),
                             FVEC3(0, 0, 8850),    FVEC3(0, 0, 9150)};

CHLOGrunt* Grunt(HLOID id)
{
    return dynamic_cast<CHLOGrunt*>(CPlayer::Object(id));
}

// Who a squad member follows, as the player sees him go (-1: nobody).
HLOID LeaderOf(HLOID id)
{
    CHLOGrunt* member = Grunt(id);
    CHLOGrunt* leader = member ? member->GetLeader() : nullptr;
    return leader ? leader->id : -1;
}
bool SquadLedBy(HLOID leader)
{
    return LeaderOf(SQUAD_ONE) == leader && LeaderOf(SQUAD_TWO) == leader;
}

// The goggles' picture is up.
bool SeesInTheDark()
{
    CHLOGrunt* recruit = Grunt(RECRUIT);
    return recruit && recruit->HasNightVision();
}

bool Carries(HLOID holder, HLOID item)
{
    CHLOGrunt* soldier = Grunt(holder);
    return soldier && soldier->HasItemWithID(item);
}

// Whether a target shows a civilian.
bool CivilianTarget(HLOID id)
{
    CHLO* object = CPlayer::Object(id);
    return object && object->type == HLOTYPE_TARGET &&
           (static_cast<CHLOTarget*>(object)->targetState & TARGET_CIVILIAN) != 0;
}

class Drillon03Play : public player_sees::PlayFixture
{
protected:
    Drillon03Play() : PlayFixture("play-night") {}

    // Where he stands, what the prompt says and whom the squad follows, for
    // a failure's message.
    std::string Here() const
    {
        return PlayFixture::Here() + ", leaders " + std::to_string(LeaderOf(SQUAD_ONE)) + " " +
               std::to_string(LeaderOf(SQUAD_TWO));
    }

    // From the front end's Training to the night course's yard.
    void Start()
    {
        player.StartFrontEnd();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(player.StartTraining(NIGHT_COURSE_ENTRY)) << "screen " << g_CurrentScreenId;
        EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Drillon03.dll");
    }

    // The order key held, the order's key pressed in it, the order key let go.
    void Order(const char* key)
    {
        player.Order(key, 400, 120);
    }

    // Frames until the end holds (or the time is out), the player acting on
    // the prompt: each frame `act` is told whether the prompt is one to act
    // on (new, or shown again 4 s after he last acted on it).
    bool OnPrompts(const std::function<bool()>& end, const std::function<void(bool)>& act, uint32_t ms)
    {
        std::u16string done;
        uint32_t doneAt = 0;
        return player.Until(
            [&]
            {
                if (end())
                    return true;
                const std::u16string prompt = player.Prompt();
                const bool fresh = !prompt.empty() && (prompt != done || player.Time() - doneAt >= 4000);
                act(fresh);
                if (fresh)
                {
                    done = prompt;
                    doneAt = player.Time();
                }
                return end();
            },
            ms);
    }

    // The look raised by the mouse to the pitch (up is negative), the body
    // kept as it faces, for the time or until the test holds.
    bool LookTo(float pitch, uint32_t ms, const std::function<bool()>& done)
    {
        const float facing = CPlayer::Facing();
        return player.Until(
            [&]
            {
                player.SteerMouse(facing, &pitch);
                return done();
            },
            ms);
    }

    // The night lessons, each as its prompt asks: through the gate, the
    // goggles on and off and the rifle taken on the weapon screen, the look
    // through the sights raised high and the one shot; on until the lights
    // are back and the prompt sends him to the squad's field.
    void NightLessons()
    {
        bool sawDark = false;
        bool shot = false;
        const bool lessons =
            OnPrompts([&] { return player.PromptSays(u"squad's field"); },
                      [&](bool fresh)
                      {
                          if (!fresh)
                              return;
                          if (player.PromptSays(u"through the gate"))
                              EXPECT_TRUE(player.WalkThrough({FVEC3(-200, 0, 1800), FVEC3(-200, 0, 2200),
                                                              CPlayer::RegionPlace(INSIDE_GATE)}))
                                  << Here();
                          else if (player.PromptSays(u"to see in the dark"))
                          {
                              EXPECT_TRUE(player.ChooseOnWeaponScreen(GOGGLES)) << Here();
                              sawDark = sawDark || SeesInTheDark();
                          }
                          else if (player.PromptSays(u"to take them off"))
                              EXPECT_TRUE(player.ChooseOnWeaponScreen(GOGGLES)) << Here();
                          else if (player.PromptSays(u"choose the rifle"))
                              EXPECT_TRUE(player.ChooseOnWeaponScreen(NIGHT_RIFLE)) << Here();
                          else if (player.PromptSays(u"raise the rifle"))
                          {
                              if (!CPlayer::InHeadView())
                                  player.Press("HEAD_TOGGLE");
                              LookTo(-40.0f, 3000, [&] { return !player.PromptSays(u"raise the rifle"); });
                          }
                          else if (player.PromptSays(u"to fire"))
                          {
                              LookTo(-40.0f, 600, [] { return false; });
                              player.Press("FIRE");
                              shot = true;
                          }
                      },
                      300000);
        ASSERT_TRUE(lessons) << Here();
        EXPECT_TRUE(sawDark) << "the goggles showed the dark";
        EXPECT_TRUE(shot) << "the night shot";
        EXPECT_FALSE(SeesInTheDark()) << "the goggles are off again";
        EXPECT_FALSE(Carries(RECRUIT, NIGHT_RIFLE)) << "the night rifle is taken back after the shot";
        if (CPlayer::InHeadView())
            player.Press("HEAD_TOGGLE");
    }

    // Into the squad's field, and the squad called to follow as the prompt
    // asks.
    void FirstOrder()
    {
        ASSERT_TRUE(player.WalkThrough({kToTheField[0], kToTheField[1], CPlayer::RegionPlace(SQUAD_FIELD)}))
            << Here();
        ASSERT_TRUE(player.UntilPrompt(u"the squad follows you", 60000)) << Here();
        Order("ORDER_ALL_FOLLOW_TOGGLE");
        EXPECT_TRUE(player.Until([] { return SquadLedBy(RECRUIT); }, 5000)) << Here();
    }

    // The advance: the order key held, the advance key shows the pointing
    // view, the look put on the place by the mouse, the line turned a little
    // each way with the rotate keys, and the advance key again sends him.
    void Advance(const FVEC3& place)
    {
        player.Hold("ORDER");
        player.Wait(200);
        // The advance key pressed again while he does not see the pointing
        // view come up.
        for (int32_t i = 0; i < 3 && !CPlayer::Local()->m_PointingView; ++i)
        {
            player.Press("ORDER_ADVANCE", 120);
            player.Wait(200);
        }
        player.Until(
            [&]
            {
                const FVEC3 eye = CPlayer::Eye();
                const float pitch = CPlayer::PitchTo(eye, place);
                const float error = player.SteerMouse(CPlayer::Bearing(eye, place), &pitch);
                CLocalPlayer* looking = CPlayer::Local();
                return std::fabs(error) < 1.0f && looking && std::fabs(pitch - looking->m_HeadLook.x) < 1.0f;
            },
            4000);
        // The hand at rest (a moving mouse points the line itself), then the
        // line turned a little left, then back most of the way.
        player.Wait(400);
        CLocalPlayer* local = CPlayer::Local();
        const float straight = local->m_AdvanceFacing;
        // Pressed again while he sees the line stand still.
        for (int32_t i = 0; i < 3 && local->m_AdvanceFacing == straight; ++i)
        {
            player.Press("ORDER_ADVANCE_ROTATE_LEFT", 400);
            player.Wait(200);
        }
        const float left = local->m_AdvanceFacing;
        EXPECT_NE(left, straight) << "the line turned left";
        player.Press("ORDER_ADVANCE_ROTATE_RIGHT", 200);
        EXPECT_NE(local->m_AdvanceFacing, left) << "the line turned right";
        player.Press("ORDER_ADVANCE", 120);
        player.Release("ORDER");
        player.Wait(400);
    }

    // The order lessons after the first, each as its prompt asks, to the
    // medical kit lesson: the squad held, the far end of the field, one man
    // called, held again, sent forward.
    void SquadOrders()
    {
        bool advanced = false;
        const bool lessons = OnPrompts(
            [&] { return player.PromptSays(u"medical kit"); },
            [&](bool fresh)
            {
                if (!fresh)
                    return;
                // The all-follow key toggles: pressed only while the squad
                // does not yet do as asked.
                if (player.PromptSays(u"the squad follows you") && !SquadLedBy(RECRUIT))
                    Order("ORDER_ALL_FOLLOW_TOGGLE");
                else if (player.PromptSays(u"the squad holds its place") && !SquadLedBy(-1))
                    Order("ORDER_ALL_FOLLOW_TOGGLE");
                else if (player.PromptSays(u"squad's field"))
                    EXPECT_TRUE(player.WalkTo(CPlayer::RegionPlace(SQUAD_FIELD))) << Here();
                else if (player.PromptSays(u"far end of the field"))
                    EXPECT_TRUE(player.WalkThrough({kRoundTheBlock[0], kRoundTheBlock[1],
                                                    CPlayer::RegionPlace(FAR_FIELD) - FVEC3(0, 0, 300)}))
                        << Here();
                else if (player.PromptSays(u"one man follows you"))
                    Order("ORDER_FOLLOW");
                else if (player.PromptSays(u"he holds his place"))
                    Order("ORDER_HOLD");
                // Sent once: the prompt that shows again while he walks
                // to the place is not the lesson asked again.
                else if (player.PromptSays(u"turn the line") && !advanced)
                {
                    Advance(FVEC3(0, 0, 6750));
                    advanced = true;
                }
            },
            600000);
        ASSERT_TRUE(lessons) << Here();
        EXPECT_TRUE(advanced) << "the line was sent forward";
    }

    // The medical kit given to the squad member as the prompt asks: walked
    // up to, the action key held (his give list opens), the list stepped on
    // to the kit with the screen's scroll keys, the give key pressed; whether
    // a use of the kit went across.
    bool GiveKit(HLOID to)
    {
        CHLOGrunt* member = Grunt(to);
        if (!member)
            return false;
        player.WalkTo(member->GetPosition(), 20000, 100.0f);
        player.AimAt(to, 2000, [] { return CPlayer::Local()->m_ContextAction == CONTEXT_GIVE_ITEMS; });
        CLocalPlayer* local = CPlayer::Local();
        auto* recruit = dynamic_cast<CHLOGrunt*>(CPlayer::Soldier());
        CHLOItem* kit = recruit ? recruit->FindMediKit() : nullptr;
        if (!kit || kit->GetCount() == 0 || !player.Hold("ACTION"))
            return false;
        const uint32_t uses = kit->GetCount();
        player.Until([local] { return local->m_TransferScreenOpen != 0; }, 2000);
        const char* step = "INVENTORY_DOWN";
        for (int32_t i = 0; i < 8 && local->m_TransferScreenOpen && local->SelectedScreenItem() != kit; ++i)
        {
            CHLOItem* selected = local->SelectedScreenItem();
            player.Press(step);
            player.Wait(120);
            if (local->SelectedScreenItem() == selected)
                step = "INVENTORY_UP";
        }
        player.Press("GIVE_TAKE_WEAPON_AMMO");
        const bool given = kit->GetCount() < uses;
        player.Release("ACTION");
        player.Wait(200);
        return given;
    }

    // The medical kit lesson, to the range: the kit given, then each prompt's
    // way walked (the doors to the range, the firing point), the range's
    // rifle picked up, another man taken, the targets shot, the go order
    // given when asked, on to the course's end.
    void KitAndRange()
    {
        for (HLOID target = FIRST_TARGET; target <= LAST_TARGET; ++target)
            player.Watch({target});
        bool kitGiven = false;
        bool switched = false;
        bool goOrder = false;
        int32_t shots = 0;
        const bool ended = OnPrompts(
            [] { return CPlayer::MissionState() != MISSION_RUNNING; },
            [&](bool fresh)
            {
                if (fresh && player.PromptSays(u"medical kit") && !kitGiven)
                    kitGiven = GiveKit(SQUAD_ONE);
                else if (fresh && player.PromptSays(u"back to the lesson"))
                    EXPECT_TRUE(player.WalkTo(CPlayer::RegionPlace(FAR_FIELD))) << Here();
                else if (fresh && player.PromptSays(u"doors to the range"))
                    EXPECT_TRUE(
                        player.WalkThrough({kToTheRange[0], kToTheRange[1], CPlayer::RegionPlace(RANGE_WAY)}))
                        << Here();
                else if (fresh && player.PromptSays(u"firing point"))
                {
                    for (const FVEC3& place : kToTheRange)
                    {
                        if (place.z > CPlayer::Where().z)
                        {
                            EXPECT_TRUE(player.WalkTo(place, 30000)) << Here();
                        }
                    }
                    EXPECT_TRUE(player.WalkTo(CPlayer::RegionPlace(FIRING_POINT))) << Here();
                }
                else if (fresh && player.PromptSays(u"pick up the rifle"))
                {
                    player.WalkTo(CPlayer::Object(RANGE_RIFLE)->GetPosition(), 20000, 50.0f);
                    player.Until([] { return CPlayer::Local()->m_ContextAction == CONTEXT_PICK_UP; }, 3000);
                    player.Press("ACTION", 120);
                    EXPECT_TRUE(player.Until([] { return Carries(RECRUIT, RANGE_RIFLE); }, 2000)) << Here();
                    // Back to the firing point to shoot.
                    EXPECT_TRUE(player.WalkTo(CPlayer::RegionPlace(FIRING_POINT), 20000, 40.0f)) << Here();
                }
                else if (player.PromptSays(u"take another man") && !switched)
                {
                    CHLOUnit* before = CPlayer::Soldier();
                    player.Press("NEXT_GRUNT");
                    switched = player.Until([before] { return CPlayer::Soldier() != before; }, 2000);
                    EXPECT_TRUE(switched) << "the next man; " << Here();
                    // Round the squad with the same key, back to his own man
                    // at the firing point.
                    for (int32_t i = 0; i < 4 && CPlayer::Soldier() && CPlayer::Soldier()->id != RECRUIT; ++i)
                    {
                        player.Press("NEXT_GRUNT");
                        player.Wait(400);
                    }
                    EXPECT_EQ(CPlayer::Soldier()->id, RECRUIT) << Here();
                }
                else if (player.PromptSays(u"squad shoots on its own") && !goOrder)
                {
                    player.Press("GO");
                    goOrder = true;
                }
                else
                    shots += ShootATarget() ? 1 : 0;
            },
            1200000);
        ASSERT_TRUE(ended) << Here() << "; shots " << shots;
        EXPECT_TRUE(kitGiven) << "a squad member took the recruit's kit";
        EXPECT_TRUE(switched) << "another man was taken";
        EXPECT_TRUE(goOrder) << "the go order";
        EXPECT_GT(shots, 20);
        EXPECT_EQ(CPlayer::MissionState(), MISSION_STATE_COMPLETED);
    }

    // A target that stands (no civilian) shot at once it has been in view;
    // with none in view, the body turned toward one that stands.
    bool ShootATarget()
    {
        HLOID turnTo = -1;
        for (HLOID target = FIRST_TARGET; target <= LAST_TARGET; ++target)
        {
            if (!TargetStanding(target) || CivilianTarget(target))
                continue;
            if (player.SeenSince(target))
            {
                // Down the sights to aim.
                if (!CPlayer::InHeadView())
                    player.Press("HEAD_TOGGLE");
                return player.ShootAt(target, 3000);
            }
            if (turnTo < 0)
                turnTo = target;
        }
        if (turnTo >= 0)
            player.SteerMouse(CPlayer::Bearing(CPlayer::Eye(), CPlayer::Middle(CPlayer::Object(turnTo))));
        return false;
    }
};
} // namespace

// From Training through the night lessons to the squad's first order (the
// sanitizer build plays this part).
TEST_F(Drillon03Play, NightLessonsFromTraining)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    NightLessons();
    ASSERT_FALSE(HasFatalFailure());
    FirstOrder();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
}

// The whole course, to its success screen, and "continue" (the last course
// of the Training order goes back to the front end).
TEST_F(Drillon03Play, WonFromTraining)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    Start();
    ASSERT_FALSE(HasFatalFailure());
    NightLessons();
    ASSERT_FALSE(HasFatalFailure());
    FirstOrder();
    ASSERT_FALSE(HasFatalFailure());
    SquadOrders();
    ASSERT_FALSE(HasFatalFailure());
    KitAndRange();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.Until([] { return g_CurrentScreenId == SCREEN_SUCCESS; }, 30000))
        << "screen " << g_CurrentScreenId;
    ASSERT_TRUE(player.Choose(SCREEN_SUCCESS, CONTINUE_ENTRY)) << "screen " << g_CurrentScreenId;
    EXPECT_TRUE(
        player.Until([] { return g_pMissionSequence->GetEntryKind() == ENTRY_KIND_FRONT_END; }, 60000))
        << "state " << AppState << ", screen " << g_CurrentScreenId;
}
