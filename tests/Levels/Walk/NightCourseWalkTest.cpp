// The night course played through the real game by the walker: the recruit
// goes through the gate, puts on and takes off his goggles with the weapon
// screen's keys, takes the rifle and makes the one night shot with his aim
// raised 30 degrees and more, and leads his squad through its order lessons
// with the order keys.

#include "units/HLOUnit.h"

#include "support/levels/LevelWalker.h"

#include "game/mission/MissionSequence.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "script/ScriptFunctionTable.h"
#include "units/objects/HLOTarget.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Keys as DirectInput numbers them, bound by the pack's "default.key".
constexpr int32_t KEY_E = 18;
constexpr int32_t KEY_G = 34;
constexpr int32_t KEY_Y = 21;
constexpr int32_t KEY_COMMA = 51;
constexpr int32_t KEY_I = 23;
constexpr int32_t KEY_RETURN = 28;
constexpr int32_t KEY_PAGEDOWN = 337;
constexpr int32_t KEY_LCTRL = 29;
constexpr int32_t KEY_Q = 16;
constexpr int32_t KEY_N = 49;
constexpr int32_t KEY_F = 33;
constexpr int32_t KEY_H = 35;
constexpr int32_t KEY_R = 19;
constexpr int32_t KEY_V = 47;
constexpr HLOID RECRUIT = 121;
constexpr HLOID GOGGLES = 130;
constexpr HLOID NIGHT_RIFLE = 131;
constexpr HLOID RANGE_RIFLE = 112;
// The success screen's "continue", and the night course's campaign entry.
constexpr int16_t CONTINUE_ENTRY = 3052;
constexpr int32_t TRAINING_NIGHT_ENTRY = 32;
// The range's pop-up targets.
constexpr HLOID FIRST_TARGET = 20;
constexpr HLOID LAST_TARGET = 91;

const ScriptFunctionTable& Game()
{
    return g_ScriptFunctionTable;
}

CLocalPlayer& Player()
{
    return g_pPlayerManager->m_Players[0];
}

// The weapon screen held open and its selection stepped on to the item;
// then the use key (a use) or only the screen's key let go (a choice).
void FromWeaponScreen(HLOID item, bool use)
{
    CLevelWalker::Hold(KEY_I);
    CLevelWalker::Wait(200);
    for (int32_t i = 0; i < 8; ++i)
    {
        CHLOItem* selected = Player().SelectedScreenItem();
        if (selected && selected->id == item)
            break;
        CLevelWalker::Press(KEY_PAGEDOWN);
    }
    if (use)
        CLevelWalker::Press(KEY_RETURN);
    CLevelWalker::Release(KEY_I);
    CLevelWalker::Frame();
}

// The order screen held open and an order's key pressed in it.
void Order(int32_t key)
{
    CLevelWalker::Hold(KEY_Q);
    CLevelWalker::Wait(200);
    CLevelWalker::Press(key);
    CLevelWalker::Release(KEY_Q);
    CLevelWalker::Frame();
}

bool SquadLedBy(HLOID leader)
{
    return Game().UnitGetLeaderId(122) == leader && Game().UnitGetLeaderId(123) == leader;
}

// The advance: the order screen held open, its advance key shows the
// pointing view, the look put on the place, and the key again sends the
// selected man there.
void Advance(const FVEC3& place)
{
    CHLOUnit* unit = CLevelWalker::PlayerUnit();
    if (!unit)
        return;
    CLevelWalker::Hold(KEY_Q);
    CLevelWalker::Wait(200);
    CLevelWalker::Press(KEY_R);
    CLevelWalker::Wait(200);
    const FVEC3 d = place - (unit->GetPosition() + FVEC3(0.0f, 165.0f, 0.0f));
    unit->SetRotation(FVEC3(0.0f, std::atan2(d.x, d.z) * 57.29578f, 0.0f));
    Player().m_HeadLook = FVEC3(-std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f, 0.0f, 0.0f);
    CLevelWalker::Wait(400);
    // The line turned a little with the rotate key before it is sent.
    CLevelWalker::Press(KEY_COMMA, 3);
    CLevelWalker::Press(KEY_R);
    CLevelWalker::Release(KEY_Q);
    CLevelWalker::Frame();
}

std::string Where(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!object)
        return "nowhere";
    const FVEC3 at = object->GetPosition();
    return "(" + std::to_string(int(at.x)) + ", " + std::to_string(int(at.z)) + ")";
}

// The player's soldier put beside the object, facing it.
bool StepUpTo(HLOID id, float distance)
{
    CHLOUnit* unit = CLevelWalker::PlayerUnit();
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (!unit || !unit->instance || !object)
        return false;
    const FVEC3 at = object->GetPosition();
    unit->instance->SetPosition(FVEC3(at.x, 0.0f, at.z - distance), 1);
    unit->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    Player().m_HeadLook = FVEC3(20.0f, 0.0f, 0.0f);
    CLevelWalker::Frame();
    return true;
}

// The medical kit given to a squad member: the recruit steps up to him,
// holds the action key (the give list of his own items opens), steps the
// list on to the kit and presses the give key. Whether a use of his kit
// went across.
bool GiveKit(HLOID to)
{
    if (!StepUpTo(to, 90.0f))
        return false;
    Player().m_HeadLook = FVEC3(0.0f, 0.0f, 0.0f);
    CLevelWalker::Wait(200);
    CLevelWalker::Hold(KEY_E);
    CLevelWalker::Wait(400);
    auto* recruit = dynamic_cast<CHLOGrunt*>(CLevelWalker::PlayerUnit());
    CHLOItem* kit = recruit ? recruit->FindMediKit() : nullptr;
    if (!kit || kit->GetCount() == 0)
        return false;
    const uint32_t uses = kit->GetCount();
    for (int32_t i = 0; i < 8 && Player().SelectedScreenItem() != kit; ++i)
        CLevelWalker::Press(KEY_PAGEDOWN);
    CLevelWalker::Press(KEY_Y);
    const bool given = kit->GetCount() < uses;
    CLevelWalker::Release(KEY_E);
    CLevelWalker::Frame();
    return given;
}

// Raised and at rest: a target stops only at the end of its move.
bool TargetStanding(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->type == HLOTYPE_TARGET &&
           (static_cast<CHLOTarget*>(object)->targetState & (TARGET_MOVING | TARGET_LOWERED)) == 0;
}

class NightCourseWalk : public level_walk::PackWalk
{
};
} // namespace

TEST_F(NightCourseWalk, TheNightLessonsToTheSquadsFirstOrder)
{
    CLevelWalker walker("walk-night");
    walker.Start("Drillon03.dll");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CLevelWalker::GoToRegion(9));
    std::string seen;
    std::u16string actedOn;
    uint32_t actedAt = 0;
    bool goggles = false;
    const bool reached = CLevelWalker::Until(
        [&]
        {
            std::u16string prompt = CLevelWalker::TakePrompt();
            if (!prompt.empty())
                seen = std::string(prompt.begin(), prompt.end());
            if (CLevelWalker::Says(prompt, u"the squad follows you"))
                return true;
            // A player acts on a prompt, then gives the game time to answer
            // before acting on the same prompt again.
            const uint32_t now = Game().GetGameTime();
            if (prompt == actedOn && now - actedAt < 3000)
                prompt.clear();
            else if (!prompt.empty())
            {
                actedOn = prompt;
                actedAt = now;
            }
            const auto says = [&prompt](const char16_t* words) { return CLevelWalker::Says(prompt, words); };
            if (says(u"through the gate"))
                CLevelWalker::GoToRegion(13);
            else if (says(u"to see in the dark") || says(u"to take them off"))
            {
                FromWeaponScreen(GOGGLES, true);
                goggles = goggles || Game().UnitHasNightVision(RECRUIT) == 1;
            }
            else if (says(u"choose the rifle"))
                Game().GruntEquipItemByKey(RECRUIT, NIGHT_RIFLE);
            else if (says(u"squad's field"))
                CLevelWalker::GoToRegion(3);
            // The night shot: through the sights, the rifle raised high once
            // it is in hand (the one shot the course allows goes once the
            // aim is 30 degrees up).
            if (Game().GruntIsHoldingItem(RECRUIT, NIGHT_RIFLE))
            {
                if (!Game().IsPlayerInHeadCam())
                    CLevelWalker::Press(KEY_V, 2);
                Player().m_HeadLook.x = -40.0f;
                CLevelWalker::Wait(200);
                CLevelWalker::Press(KEY_LCTRL);
            }
            return false;
        },
        600000);
    ASSERT_TRUE(reached) << "the first squad order; last prompt: " << seen;
    EXPECT_TRUE(goggles) << "the goggles showed the dark";
    EXPECT_EQ(Game().UnitHasNightVision(RECRUIT), 0) << "the goggles are off again";
    EXPECT_FALSE(Game().GruntHasItem(RECRUIT, NIGHT_RIFLE)) << "the night rifle is taken back after the shot";
    // The order key: the two squad members follow the recruit.
    Order(KEY_N);
    EXPECT_TRUE(CLevelWalker::Until(
        [] { return Game().UnitGetLeaderId(122) == RECRUIT && Game().UnitGetLeaderId(123) == RECRUIT; },
        5000));
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
}

// The squad lessons and the range: after the night lessons the recruit leads
// his squad through each order as the instructor asks for it, with the order
// keys (all follow, all hold, one man follows, he holds, the advance turned
// with the rotate key and sent to a place in front of the line), gives his
// medical kit to a squad member with the give key, goes to the range, picks
// up its rifle, and the squad shoots its two runs (the second under the go
// order); the verdict ends the course on its success screen, whose
// "continue" goes back to the front end after the last course.
TEST_F(NightCourseWalk, TheSquadLessonsAndTheRangeToTheSuccessScreen)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a long walk runs in the release build";
    CLevelWalker walker("walk-night-squad");
    walker.Start("Drillon03.dll");
    ASSERT_FALSE(HasFatalFailure());
    // The campaign's entry is the course's, as the training menu makes it.
    g_pMissionSequence->SelectTrainingLevel(3);
    ASSERT_EQ(g_pMissionSequence->GetCurrentIndex(), TRAINING_NIGHT_ENTRY);
    ASSERT_TRUE(CLevelWalker::GoToRegion(9));
    std::string seen;
    std::u16string actedOn;
    uint32_t actedAt = 0;
    bool squadInField = false;
    bool kitLesson = false;
    bool kitGiven = false;
    bool rifleTaken = false;
    bool goOrder = false;
    int32_t hits = 0;
    const bool ended = CLevelWalker::Until(
        [&]
        {
            std::u16string prompt = CLevelWalker::TakePrompt();
            if (!prompt.empty())
                seen = std::string(prompt.begin(), prompt.end());
            squadInField = squadInField || (Game().UnitIsInRegion(122, 3) && Game().UnitIsInRegion(123, 3));
            rifleTaken = rifleTaken || Game().GruntHasItem(RECRUIT, RANGE_RIFLE);
            // Every target standing on the range is shot while it stands.
            for (HLOID target = FIRST_TARGET; target <= LAST_TARGET; ++target)
                if (TargetStanding(target) && !Game().UnitIsCivilian(target) && CLevelWalker::FireAt(target))
                    ++hits;
            const uint32_t now = Game().GetGameTime();
            if (prompt == actedOn && now - actedAt < 3000)
                prompt.clear();
            else if (!prompt.empty())
            {
                actedOn = prompt;
                actedAt = now;
            }
            const auto says = [&prompt](const char16_t* words) { return CLevelWalker::Says(prompt, words); };
            if (says(u"through the gate"))
                CLevelWalker::GoToRegion(13);
            else if (says(u"to see in the dark") || says(u"to take them off"))
                FromWeaponScreen(GOGGLES, true);
            else if (says(u"choose the rifle"))
                Game().GruntEquipItemByKey(RECRUIT, NIGHT_RIFLE);
            else if (says(u"squad's field"))
                CLevelWalker::GoToRegion(3);
            else if (says(u"far end of the field"))
                CLevelWalker::GoToRegion(2);
            // The all-follow key toggles: pressed only while the squad does
            // not yet do as asked.
            else if (says(u"the squad follows you") && !SquadLedBy(RECRUIT))
                Order(KEY_N);
            else if (says(u"the squad holds its place") && !SquadLedBy(-1))
                Order(KEY_N);
            else if (says(u"one man follows you"))
                Order(KEY_F);
            else if (says(u"he holds his place"))
                Order(KEY_H);
            else if (says(u"turn the line"))
                Advance(FVEC3(0.0f, 0.0f, 6700.0f));
            else if (says(u"back to the lesson"))
                CLevelWalker::GoToRegion(1);
            else if (says(u"medical kit") && !kitGiven)
            {
                kitLesson = true;
                kitGiven = GiveKit(122);
            }
            // On to the range: down the way to it, then to the firing point
            // when the instructor asks.
            else if (says(u"firing point"))
                CLevelWalker::GoToRegion(4);
            else if (kitGiven && !rifleTaken && !Game().UnitIsInRegion(RECRUIT, 11) &&
                     !Game().UnitIsInRegion(RECRUIT, 4))
                CLevelWalker::GoToRegion(11);
            else if (says(u"pick up the rifle") && StepUpTo(RANGE_RIFLE, 60.0f))
                CLevelWalker::Press(KEY_E, 2);
            else if (says(u"squad shoots on its own"))
            {
                CLevelWalker::Press(KEY_G);
                goOrder = true;
            }
            if (Game().GruntIsHoldingItem(RECRUIT, NIGHT_RIFLE))
            {
                if (!Game().IsPlayerInHeadCam())
                    CLevelWalker::Press(KEY_V, 2);
                Player().m_HeadLook.x = -40.0f;
                CLevelWalker::Wait(200);
                CLevelWalker::Press(KEY_LCTRL);
            }
            return CLevelWalker::MissionState() != MISSION_RUNNING;
        },
        1500000);
    ASSERT_TRUE(ended) << "the course's end; last prompt: " << seen << "; leaders "
                       << Game().UnitGetLeaderId(122) << " " << Game().UnitGetLeaderId(123) << "; kit "
                       << kitGiven << ", rifle " << rifleTaken << ", hits " << hits << "; squad at "
                       << Where(122) << " and " << Where(123) << ", recruit at " << Where(RECRUIT);
    EXPECT_TRUE(squadInField) << "the squad followed the recruit into the field";
    EXPECT_TRUE(kitLesson) << "the instructor asked for the medical kit";
    EXPECT_TRUE(kitGiven) << "a squad member took the recruit's kit";
    EXPECT_TRUE(rifleTaken) << "the recruit picked up the range's rifle";
    EXPECT_TRUE(goOrder) << "the instructor asked for the go order";
    EXPECT_GE(hits, 30) << "the runs' targets were shot";
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_STATE_COMPLETED);
    ASSERT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
    // "Continue" after the last course of the table: back to the front end.
    ASSERT_TRUE(CLevelWalker::ChooseEntry(CONTINUE_ENTRY)) << "screen " << g_CurrentScreenId;
    for (int32_t frame = 0; frame < 10 && g_pMissionSequence->GetCurrentIndex() == TRAINING_NIGHT_ENTRY;
         ++frame)
        CLevelWalker::ScreenFrame();
    EXPECT_EQ(g_pMissionSequence->GetEntryKind(), ENTRY_KIND_FRONT_END);
}
