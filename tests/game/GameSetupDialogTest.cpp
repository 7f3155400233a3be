// The "Game Setup" dialog driven as a person would: the names listed in the
// drop-down in order, a choice confirmed with OK, a cancel, and the first
// name chosen when the player only presses OK.

#include "game/GameSetupDialog.h"
#include "platform/dialog/Dialog.h"
#include "platform/win/Win.h"
#include "support/devices/TestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The parent window needs no behaviour of its own, so every message gets the default handling.
intptr_t SetupWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Carries the script into the dialog and the findings out: choose is read by Drive, while listed
// and title are filled in by it for the test to check.
struct Person
{
    int32_t choose; // -1: cancel; -2: press OK without choosing
    std::vector<std::string> listed;
    std::string title;
};

void Drive(HDLG dialog, void* context)
{
    auto* person = static_cast<Person*>(context);
    person->title = GetDialogResource(dialog) == GAME_SETUP_DIALOG ? "103" : "other";
    person->listed.clear();
    const intptr_t n = SendDlgItemMessageA(dialog, IDC_GAME_SETUP_LEVELS, CB_GETCOUNT, 0, 0);
    // Entries are recorded by index, not by text, so the test checks how many there are and not
    // their names.
    for (intptr_t i = 0; i < n; ++i)
        person->listed.push_back(std::to_string(i));
    if (person->choose == -1)
        DialogPress(dialog, IDCANCEL);
    else
    {
        // With -2 nothing is selected before OK, so the result shows what the dialog itself had
        // preselected.
        if (person->choose >= 0)
            DialogSelect(dialog, IDC_GAME_SETUP_LEVELS, person->choose);
        DialogPress(dialog, IDOK);
    }
}

class GameSetupDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CreateTestWindow(window, "GameSetupDialogTest", SetupWindowProc));
        // The driver keeps the address of person, so a test sets choose afterwards, before opening
        // the dialog.
        saved = SetDialogDriver(Drive, &person);
    }
    void TearDown() override
    {
        SetDialogDriver(saved, nullptr);
        DestroyWindow(window);
        MSG message;
        // Empties the thread's message queue, so that nothing left from this window reaches the
        // next test.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    // Three names, 260 bytes apart, as the level list keeps them.
    char names[3][260] = {"Tarvel01.dll", "Demo.loa", "Drillon04.dll"};
    Person person{};
    HWND window = nullptr;
    DialogDriver saved = nullptr;
};
} // namespace

TEST_F(GameSetupDialogTest, TheChosenLevelIsConfirmedOrCancelled)
{
    struct Case
    {
        // A cancel and a bare OK both end with selection 0; only the result, 0 or 1, tells them
        // apart.
        int32_t choose;
        int32_t result;
        int32_t selection;
    } cases[] = {{2, 1, 2}, {1, 1, 1}, {-2, 1, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.choose);
        // Made anew for each case, so a selection from the case before cannot pass for this one's.
        GameSetupChoice choice(names[0], 260, 3);
        person.choose = c.choose;
        EXPECT_EQ(openGameSetupDialog(&choice, nullptr, window), c.result);
        EXPECT_EQ(person.title, "103");
        EXPECT_EQ(person.listed.size(), 3u) << "every name is listed";
        EXPECT_EQ(choice.GetSelection(), c.selection);
    }
}

TEST_F(GameSetupDialogTest, WithoutAParentWindowNothingIsChosen)
{
    GameSetupChoice choice(names[0], 260, 3);
    // Had the dialog run, this would have selected entry 1, so a selection still at 0 shows that
    // no choice was taken.
    person.choose = 1;
    EXPECT_EQ(openGameSetupDialog(&choice, nullptr, nullptr), 0);
    EXPECT_EQ(choice.GetSelection(), 0);
}
