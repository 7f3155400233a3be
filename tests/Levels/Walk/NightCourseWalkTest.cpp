// The night course played through the real game by the walker: the recruit
// goes through the gate, puts on and takes off his goggles with the weapon
// screen's keys, takes the rifle and makes the one night shot with his aim
// raised 30 degrees and more, and leads his squad through its order lessons
// with the order keys.

#include "units/HLOUnit.h"

#include "support/levels/LevelWalker.h"

#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "script/ScriptFunctionTable.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Keys as DirectInput numbers them, bound by the pack's "default.key".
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
    CLevelWalker::Press(KEY_R);
    CLevelWalker::Release(KEY_Q);
    CLevelWalker::Frame();
}

class NightCourseWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }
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

// The squad lessons: after the night lessons the recruit leads his squad
// through each order as the instructor asks for it, with the order keys (all
// follow, all hold, one man follows, he holds, the advance sent to a place
// in front of the line), until the instructor asks for the medical kit.
TEST_F(NightCourseWalk, TheSquadLessonsToTheMedicalKit)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a long walk runs in the release build";
    CLevelWalker walker("walk-night-squad");
    walker.Start("Drillon03.dll");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CLevelWalker::GoToRegion(9));
    std::string seen;
    std::u16string actedOn;
    uint32_t actedAt = 0;
    bool squadInField = false;
    const bool reached = CLevelWalker::Until(
        [&]
        {
            std::u16string prompt = CLevelWalker::TakePrompt();
            if (!prompt.empty())
                seen = std::string(prompt.begin(), prompt.end());
            if (CLevelWalker::Says(prompt, u"medical kit"))
                return true;
            squadInField = squadInField || (Game().UnitIsInRegion(122, 3) && Game().UnitIsInRegion(123, 3));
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
        900000);
    ASSERT_TRUE(reached) << "the medical kit lesson; last prompt: " << seen << "; leaders "
                         << Game().UnitGetLeaderId(122) << " " << Game().UnitGetLeaderId(123) << " in field "
                         << Game().UnitIsInRegion(122, 3) << Game().UnitIsInRegion(123, 3)
                         << Game().UnitIsInRegion(121, 3);
    EXPECT_TRUE(squadInField) << "the squad followed the recruit into the field";
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
}
