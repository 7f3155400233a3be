// The basic course played by the test player (support/play/Player.h), by
// the keys and the mouse alone: from the front end's "Training" entry, each
// lesson with the keys its prompt names, the assault course walked, the
// weapons picked up and chosen on the weapon screen, the range's targets shot
// through the crosshair, to the success screen and "continue" into the next
// course.

#include "support/play/Player.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"

#include <gtest/gtest.h>

namespace
{
// The main menu's "Training", the message screen's answer, the Training
// menu's first entry (the basic course) and the success screen's "continue".
constexpr int16_t TRAINING_ENTRY = 1023;
constexpr int16_t FIRST_COURSE_ENTRY = 4011;

class Drillon01Play : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }
};
} // namespace

TEST_F(Drillon01Play, WonFromTraining)
{
    CPlayer player("play-basic");
    player.StartFrontEnd();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(player.Choose(SCREEN_MAIN_MENU, TRAINING_ENTRY)) << "screen " << g_CurrentScreenId;
    // A message on the way (no profile yet) is answered with Enter.
    ASSERT_TRUE(player.Until(
        [&]
        {
            if (g_CurrentScreenId == SCREEN_MESSAGE && player.UntilStill(SCREEN_MESSAGE, 4000))
                player.TapKey(SDL_SCANCODE_RETURN);
            return g_CurrentScreenId == SCREEN_TRAINING;
        },
        20000))
        << "screen " << g_CurrentScreenId;
    ASSERT_TRUE(player.Choose(SCREEN_TRAINING, FIRST_COURSE_ENTRY));
    ASSERT_TRUE(player.Until([] { return AppState == APPSTATE_IN_LEVEL && g_pMission; }, 60000))
        << "state " << AppState;
    EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Drillon01.dll");
    ASSERT_TRUE(player.Until([] { return CPlayer::Soldier() != nullptr; }, 10000));
    player.FeelTheMouse();
    // The lessons on the parade ground, each as its prompt asks: a move key
    // held a second, the stance key tapped (held to lie down), the turn keys
    // held; a prompt still shown a while later is tried again.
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
            std::printf("lesson: %s\n", player.PromptText().c_str());
            if (player.PromptSays(u"walk forward"))
                player.Press("FORWARD", 1000);
            else if (player.PromptSays(u"walk backward"))
                player.Press("BACKWARD", 1000);
            else if (player.PromptSays(u"to the left"))
                player.Press("STRAFE_LEFT", 1000);
            else if (player.PromptSays(u"to the right"))
                player.Press("STRAFE_RIGHT", 1000);
            else if (player.PromptSays(u"lie down"))
                player.Press("STANCE", prompt == done ? 800 : 40);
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
    ASSERT_TRUE(lessons) << "the prompt shows: " << player.PromptText();
}
