// The training courses played through the real game on their levels by the
// walker (support/levels/LevelWalker.h): the basic course's recruit does his
// movement lessons with the pack's keys until the instructor opens the gate
// to the assault course; a death ends either course with its failure screen.
// A training course keeps no saved state, so there is no save to walk
// through: the save is refused.

#include "support/levels/LevelWalker.h"

#include "support/demo/DemoMenuFrames.h"

#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "app/Loader.h"
#include "game/mission/Mission.h"
#include "render/text/Locale.h"
#include "render/text/MenuItem.h"
#include "render/text/OrvaneMenu.h"
#include "script/LevelScriptInterface.h"
#include "units/objects/HLODoor.h"

#include <gtest/gtest.h>

namespace
{
using level_walk::DoorOpening;
// Keys as DirectInput numbers them, bound by the pack's "default.key".
constexpr int32_t KEY_W = 17;
constexpr int32_t KEY_S = 31;
constexpr int32_t KEY_A = 30;
constexpr int32_t KEY_D = 32;
constexpr int32_t KEY_C = 46;
constexpr int32_t KEY_LEFTARROW = 331;
constexpr HLOID RECRUIT = 215;
constexpr HLOID INSTRUCTOR = 189;
// The pause menu's save entry.
constexpr int16_t SAVE_ENTRY = 1041;

class TrainingWalk : public level_walk::PackWalk
{
};

} // namespace

// The recruit walks forward, backward, steps left and right, kneels, lies,
// stands and turns as the instructor asks, each lesson once its prompt
// shows; then the instructor holds the gate to the assault course open.
TEST_F(TrainingWalk, TheBasicCoursesMovementLessonsOpenTheGate)
{
    CLevelWalker walker("walk-basic");
    walker.Start("Drillon01.dll");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
    EXPECT_EQ(CLevelWalker::PlayerUnit()->id, RECRUIT) << "the recruit is the player's soldier";
    EXPECT_FALSE(DoorOpening(179));
    // The instructor's first line is heard: the course's bank is loaded.
    EXPECT_TRUE(
        CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsSpeaking(INSTRUCTOR) == 1; }, 10000));
    // Each lesson once its prompt shows, as a player reads it: the key held
    // a second (the turn seven, as the instructor watches it for five); a
    // stance key pressed (held half a second to lie down) again
    // until the stance asked for is taken.
    const struct
    {
        const char16_t* prompt;
        int32_t key;
        int32_t frames;
        int32_t (*stance)(HLOID);
    } lessons[] = {
        {u"walk forward", KEY_W, 25, nullptr},
        {u"walk backward", KEY_S, 25, nullptr},
        {u"to the left", KEY_A, 25, nullptr},
        {u"to the right", KEY_D, 25, nullptr},
        {u"to kneel", KEY_C, 1, [](HLOID id) { return g_ScriptFunctionTable.GruntIsKneeling(id); }},
        {u"lie down", KEY_C, 12, [](HLOID id) { return g_ScriptFunctionTable.GruntIsCrawling(id); }},
        {u"stand up", KEY_C, 1, [](HLOID id) { return g_ScriptFunctionTable.GruntIsStanding(id); }},
        {u"to turn", KEY_LEFTARROW, 175, nullptr},
    };
    for (const auto& lesson : lessons)
    {
        ASSERT_TRUE(CLevelWalker::UntilPrompt(lesson.prompt, 60000))
            << "lesson of key " << lesson.key << "; the prompt shows: "
            << std::string(CLevelWalker::Prompt().begin(), CLevelWalker::Prompt().end());
        if (!lesson.stance)
        {
            CLevelWalker::Press(lesson.key, lesson.frames);
            continue;
        }
        for (int32_t tries = 0; tries < 4 && !lesson.stance(RECRUIT); ++tries)
        {
            CLevelWalker::Press(lesson.key, lesson.frames);
            CLevelWalker::Wait(1500);
        }
        EXPECT_TRUE(lesson.stance(RECRUIT)) << "stance lesson of key " << lesson.key;
    }
    EXPECT_TRUE(CLevelWalker::Until([] { return DoorOpening(179); }, 60000))
        << "the gate opens once the lessons are done";
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
}

// A death on either course fails it: the recruit killed on the basic course,
// a squad member killed on the night course; the failure screen follows.
TEST_F(TrainingWalk, ADeathFailsTheCourse)
{
    const struct
    {
        const char* library;
        HLOID killed;
    } cases[] = {
        {"Drillon01.dll", 215},
        {"Drillon03.dll", 123},
    };
    for (const auto& c : cases)
    {
        CLevelWalker walker(std::string("walk-fail-") + std::to_string(c.killed));
        walker.Start(c.library);
        ASSERT_FALSE(HasFatalFailure()) << c.library;
        CLevelWalker::Wait(5000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << c.library;
        g_ScriptFunctionTable.UnitKill(c.killed, -1);
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 30000))
            << c.library;
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << c.library << ": screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// A training course keeps no state for a saved game: the game is told there
// is nothing to save, the script's save leaves the cursor where it was, and
// the pause menu the player opens half-way has its save entry greyed; the
// course plays on once the menu is closed.
TEST_F(TrainingWalk, ACourseKeepsNothingToSave)
{
    for (const char* library : {"Drillon01.dll", "Drillon03.dll"})
    {
        CLevelWalker walker(std::string("walk-save-") + library);
        walker.Start(library);
        ASSERT_FALSE(HasFatalFailure()) << library;
        CLevelWalker::Wait(2000);
        LevelCallbacks* callbacks = GetLevelCallbacks();
        ASSERT_NE(callbacks, nullptr) << library;
        EXPECT_EQ(callbacks->LevelStateSize(), 0) << library;
        uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
        EXPECT_EQ(callbacks->LevelSaveState(slot), slot) << library;
        CLevelWalker::Press(CLevelWalker::KEY_ESCAPE);
        ASSERT_EQ(g_CurrentScreenId, SCREEN_PAUSE) << library;
        CMenuScreen* pause = getMenuScreen(SCREEN_PAUSE);
        CMenuItem* save = pause && pause->GetWidget() ? pause->GetWidget()->FindItem(SAVE_ENTRY) : nullptr;
        ASSERT_NE(save, nullptr) << library;
        EXPECT_TRUE(save->m_Flags & CMenuItem::FLAG_DISABLED) << library << ": the save entry is greyed";
        togglePauseScreen();
        SettleScreenFades();
        ASSERT_EQ(g_CurrentScreenId, SCREEN_IN_GAME) << library;
        const uint32_t before = g_ScriptFunctionTable.GetGameTime();
        CLevelWalker::Wait(1000);
        EXPECT_GT(g_ScriptFunctionTable.GetGameTime(), before) << library << " plays on";
        EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << library;
        walker.Stop();
    }
}

// The section text screen shown while a course loads is the course's own
// (its string table's), not another level's.
TEST_F(TrainingWalk, EachCourseShowsItsOwnSectionText)
{
    const struct
    {
        const char* library;
        const char16_t* header;
        const char16_t* words;
    } cases[] = {
        {"Drillon01.dll", u"Basic training", u"crawl under fire"},
        {"Drillon03.dll", u"Night and squad training", u"lead your squad"},
    };
    for (const auto& c : cases)
    {
        CLevelWalker walker(std::string("walk-section-") + c.library);
        walker.Start(c.library);
        ASSERT_FALSE(HasFatalFailure()) << c.library;
        ASSERT_NE(g_pLocale, nullptr);
        const auto text = [](const char* key)
        { return std::u16string(g_pLocale->GetString(CLocale::GetTextId(key))); };
        EXPECT_EQ(text("SECTIONHDR"), c.header) << c.library;
        EXPECT_NE(text("SECTIONTEXT").find(c.words), std::u16string::npos) << c.library;
        EXPECT_EQ(text("SECTIONTEXT").find(u"crate stack"), std::u16string::npos)
            << c.library << ": the demo's text";
        walker.Stop();
    }
}
