// The profile screens as a player goes through them, on the real profile
// record and its files in a private user folder: a profile made with the
// keyboard and saved, chosen from the list, renamed and deleted; the load
// and save lists over the folder's files.

#include "Screens/options/FileListMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/MessageMenus.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/options/MenuProfile.h"
#include "Screens/options/OptionsMenus.h"
#include "Screens/options/VirtualKeyboardMenu.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/WideString.h"
#include "app/GameSystem.h"
#include "app/ProfileSettings.h"
#include "app/links/MenuProfileLink.h"
#include "game/Game.h"
#include "game/UserFolder.h"
#include "platform/win/Win.h"
#include "render/text/MenuItem.h"
#include "sound/SoundManager.h"
#include "support/demo/MenuDriver.h"
#include "support/demo/MenuProfileGame.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Kept at namespace scope because the hook given to the profile game is a lambda without captures,
// which could not read a fixture member. Tests change it to act as a running mission, and SetUp
// sets it back to 1.
int32_t s_InFrontEnd = 1;

// Drives the option, profile, file list and keyboard screens through the menu driver and checks
// the result in three places: the current screen, the profile record and the files on disk. SetUp
// first fixes the user folder, then installs the profile game and resets the global record with
// its stored copy, so a test starts with neither a name nor files from the one before. Tests then
// open a screen, choose entries by id and let the menus settle before the next choice. TearDown
// takes the profile game out again and clears the return screen.
class FileListMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before GetUserFolder, whose answer is kept in folder for all the file
        // checks.
        ASSERT_EQ(initUserFolder(), 1);
        folder = fs::path(GetUserFolder());
        menuProfile.Install([] { return s_InFrontEnd; });
        s_InFrontEnd = 1;
        g_pMenuProfile->SetDefaults();
        // The stored copy is what the record is compared with and restored from, so it is reset
        // after the defaults are in place.
        g_pMenuProfile->ResetStoredProfile();
    }
    void TearDown() override
    {
        menuProfile.Remove();
        setMenuReturnScreen(0);
    }

    // Types a text as the window's character messages do, then chooses the
    // keyboard's entry.
    int32_t TypeAndAccept(const char* text)
    {
        // An EXPECT and not an ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(getCurrentScreen(), SCREEN_KEYBOARD);
        menus.Settle();
        auto* keyboard = static_cast<CVirtualKeyboardMenu*>(getMenuScreen(SCREEN_KEYBOARD));
        // The text already there goes first.
        for (size_t i = std::strlen(keyboard->GetText()); i > 0; --i)
            InputWindowMessage(WM_CHAR, 8, 1);
        for (const char* p = text; *p; ++p)
            InputWindowMessage(WM_CHAR, uintptr_t(uint8_t(*p)), 1);
        menus.Frame();
        return menus.Choose(5201);
    }
    void Open(int32_t screen)
    {
        goToScreen(screen);
        menus.Settle();
        // A failure here returns from this helper alone; the calling test carries on with its next
        // line.
        ASSERT_EQ(getCurrentScreen(), screen);
    }
    bool Exists(const char* name) const { return fs::exists(folder / name); }

    // As a member it exists before SetUp asks for the user folder, and as the first of these
    // members it is destroyed last, after the menus and the profile game.
    PrivateFolder data{"filelists", "XDG_DATA_HOME"};
    MenuDriver menus;
    fs::path folder;
    MenuProfileGame menuProfile;
};

void Touch(const fs::path& path, int32_t secondsAgo)
{
    // The temporary stream closes the file at the end of this statement. The time is set
    // afterwards, because writing would move it back to now.
    std::ofstream(path) << "x";
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}
} // namespace

TEST_F(FileListMenusTest, AProfileIsMadeChosenRenamedAndDeletedThroughTheMenus)
{
    // No profile yet: choosing and deleting are closed.
    Open(SCREEN_OPTIONS);
    EXPECT_EQ(CProfileMenu::ListProfiles(), 0);
    // Both entries work on an existing profile, so with an empty folder they carry the disabled
    // flag.
    EXPECT_TRUE(menus.Widget()->FindItem(2032)->m_Flags & CMenuItem::FLAG_DISABLED);
    EXPECT_TRUE(menus.Widget()->FindItem(2033)->m_Flags & CMenuItem::FLAG_DISABLED);

    // New profile: the keyboard, then the profile options with the name.
    menus.Choose(2031);
    TypeAndAccept("Ann");
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_PROFILE_OPTIONS);
    EXPECT_EQ(std::u16string(g_pProfileSettings->m_Name), u"Ann");
    EXPECT_EQ(g_pProfileSettings->m_NewProfile, 0);

    // Saved: the file is in the user folder and the box says so.
    menus.Choose(2034);
    EXPECT_TRUE(Exists("Ann.qpf"));
    EXPECT_EQ(getCurrentScreen(), SCREEN_MESSAGE);
    menus.Settle();
    menus.Choose(2001);
    menus.Settle();
    EXPECT_EQ(getCurrentScreen(), SCREEN_OPTIONS);

    // Chosen from the list: read back into the current profile.
    WideStrCpy(g_pProfileSettings->m_Name, u"");
    // The name was blanked just before, so finding "Ann" in the record further down proves that it
    // was read from the file.
    ASSERT_FALSE(menus.Widget()->FindItem(2032)->m_Flags & CMenuItem::FLAG_DISABLED);
    menus.Choose(2032);
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_PROFILE);
    auto* list = static_cast<CProfileMenu*>(getMenuScreen(SCREEN_PROFILE));
    ASSERT_EQ(list->GetProfileCount(), 1);
    EXPECT_EQ(std::u16string(list->GetProfileName(0)), u"Ann");
    menus.Choose(5401);
    menus.Settle();
    EXPECT_EQ(getCurrentScreen(), SCREEN_PROFILE_OPTIONS);
    EXPECT_EQ(std::u16string(g_pProfileSettings->m_Name), u"Ann");
    // Loading also renews the stored copy, so a freshly chosen profile does not count as changed.
    EXPECT_EQ(g_pMenuProfile->ProfileChanged(), 0);

    // Renamed and saved: the old files go, the new one is written.
    menus.Choose(2031);
    TypeAndAccept("Bob");
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_PROFILE_OPTIONS);
    // The new name is in the record alone at this point; the files change with the save that
    // follows.
    EXPECT_EQ(g_pMenuProfile->ProfileChanged(), 1);
    menus.Choose(2034);
    EXPECT_TRUE(Exists("Bob.qpf"));
    EXPECT_FALSE(Exists("Ann.qpf"));
    menus.Settle();
    menus.Choose(2001);
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_OPTIONS);

    // Deleted: the list in delete mode, the question, then no profile is left.
    menus.Choose(2033);
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_PROFILE);
    // Choosing and deleting share one list screen, and the flow number is what tells them apart.
    EXPECT_EQ(getMenuFlow(), 3);
    menus.Choose(5401);
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_MESSAGE);
    menus.Choose(2001);
    EXPECT_FALSE(Exists("Bob.qpf"));
    EXPECT_EQ(getCurrentScreen(), SCREEN_OPTIONS);
}

TEST_F(FileListMenusTest, RenamingToATakenNameAsksBeforeWritingAnything)
{
    g_pMenuProfile->SetUnnamed(0);
    g_pMenuProfile->SetName(u"Cy");
    ASSERT_TRUE(g_pMenuProfile->SaveProfile(u"Cy"));
    g_pMenuProfile->SetName(u"Dee");
    ASSERT_TRUE(g_pMenuProfile->SaveProfile(u"Dee"));
    // Makes the record named Dee the stored copy. Setting the name to Cy afterwards is then a
    // rename onto a file that already exists.
    g_pMenuProfile->StoreProfile();
    // Reads the whole file in binary, so the later comparison would notice any changed byte and
    // not just a missing file.
    auto bytes = [&](const char* name)
    {
        std::ifstream file(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string cy = bytes("Cy.qpf");
    g_pMenuProfile->SetName(u"Cy");
    Open(SCREEN_PROFILE_OPTIONS);
    menus.Choose(2034);
    EXPECT_EQ(getCurrentScreen(), 31);
    // An accepted rename would remove the old name's file, so Dee.qpf still being there shows that
    // nothing was done before the answer.
    EXPECT_TRUE(Exists("Dee.qpf"));
    EXPECT_EQ(bytes("Cy.qpf"), cy);

    // Back without saving: the box asks; "no" puts the stored copy back.
    Open(SCREEN_PROFILE_OPTIONS);
    // The record still carries the unsaved name Cy, which is why leaving brings up the question.
    menus.Back();
    menus.Settle();
    ASSERT_EQ(getCurrentScreen(), SCREEN_MESSAGE);
    menus.Choose(2002);
    EXPECT_EQ(std::u16string(g_pMenuProfile->GetName()), u"Dee");
    EXPECT_EQ(getCurrentScreen(), SCREEN_OPTIONS);
}

TEST_F(FileListMenusTest, NamesTypedForFilesStayInsideTheUserFolder)
{
    const std::string base = std::string(GetUserFolder()) + "/";
    // Climbing paths, absolute paths, a separator inside the name, the parent folder itself, a
    // leading dot and a drive prefix.
    const char16_t* names[] = {u"../../etc", u"/tmp/x", u"a/b", u"..", u".hidden", u"C:\\x"};
    for (const char16_t* name : names)
    {
        char path[1024];
        ASSERT_TRUE(menuProfilePath(name, ".qpf", path, sizeof(path)));
        const std::string text(path);
        // rfind with start 0 can match at the very beginning alone, so this is a test for the
        // prefix.
        EXPECT_EQ(text.rfind(base, 0), 0u) << text;
        // No separator after the folder's own one means the file lies directly in the user folder
        // and not in a subfolder.
        EXPECT_EQ(text.find('/', base.size()), std::string::npos) << text;
        // The list shows the name it was made from.
        char16_t shown[32];
        fileDisplayName(text.substr(base.size()).c_str(), shown, 32);
        // The name survives the round trip: "a/b" is shown with its slash although the path has
        // none there, and the file ending is gone. All six names are shorter than eleven
        // characters, so they are compared whole.
        EXPECT_EQ(std::u16string(shown), std::u16string(name).substr(0, 11)) << text;
    }
}

TEST_F(FileListMenusTest, ListsAreNewestFirstAndTheirGameActionsWriteNothing)
{
    Touch(folder / "old.sav", 300);
    Touch(folder / "new.sav", 10);
    Touch(folder / "mid.sav", 100);
    // The newest file of all, so it would lead the list if the pattern did not leave it out.
    Touch(folder / "note.txt", 0);
    // Filling starts at index 1, which leaves entry 0 empty, and the result is the end of the used
    // table: 1 + 3 files = 4.
    EXPECT_EQ(scanUserFolder("*.sav", 1, FILE_TABLE_SIZE), 4);
    EXPECT_STREQ(fileTableName(0), "");
    EXPECT_STREQ(fileTableName(1), "new.sav");
    EXPECT_STREQ(fileTableName(2), "mid.sav");
    EXPECT_STREQ(fileTableName(3), "old.sav");
    // At the limit the oldest are left out.
    EXPECT_EQ(scanUserFolder("*.sav", 0, 2), 2);
    EXPECT_STREQ(fileTableName(1), "mid.sav");

    // Counts the folder's entries, to be compared again after the load and save attempts.
    const auto before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    s_InFrontEnd = 0;
    Open(SCREEN_LOAD_GAME);
    EXPECT_EQ(menus.Widget()->GetEntryCount(), 3);
    menus.Choose(5101);
    EXPECT_EQ(getCurrentScreen(), SCREEN_MESSAGE);
    auto* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
    EXPECT_EQ(box->GetMessageText(), MenuText(TEXT_GAME_FILES_UNAVAILABLE));
    menus.Settle();
    menus.Choose(2001);
    EXPECT_EQ(getCurrentScreen(), SCREEN_LOAD_GAME);

    Open(SCREEN_SAVE_LIST);
    auto* save = static_cast<CSaveGameMenu*>(getMenuScreen(SCREEN_SAVE_LIST));
    // Row 0 offers a name of its own for a new save; the existing files follow from row 1, shown
    // without their ending.
    EXPECT_STRNE(save->GetEditName(0), "");
    EXPECT_STREQ(save->GetEditName(1), "new");
    menus.Choose(5201);
    EXPECT_EQ(getCurrentScreen(), SCREEN_MESSAGE);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before);
    // Back leads to the pause menu while the mission runs.
    Open(SCREEN_SAVE_LIST);
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), 20);
}

TEST_F(FileListMenusTest, EachFileListUnrollsAndAKeyPressedMeanwhileCounts)
{
    // Two files of each kind, because the Down presses below need a second row to move to.
    Touch(folder / "a.sav", 20);
    Touch(folder / "b.sav", 10);
    Touch(folder / "A.qpf", 20);
    Touch(folder / "B.qpf", 10);
    for (int32_t screen : {SCREEN_LOAD_GAME, SCREEN_SAVE_LIST, SCREEN_PROFILE})
    {
        // Called directly and not through Open, so that the test steps the frames itself and can
        // watch the unrolling.
        goToScreen(screen);
        ASSERT_EQ(getCurrentScreen(), screen);
        // The screen is entered once the last one has faded out.
        COrvaneMenu* list = menus.Widget();
        // The frame limit turns a list that does not start unrolling into a failed assertion
        // instead of an endless loop.
        for (int32_t i = 0; i < 100 && list->GetState() != COrvaneMenu::STATE_UNROLLING; ++i)
            menus.Frame();
        ASSERT_EQ(list->GetState(), COrvaneMenu::STATE_UNROLLING) << screen;
        const int32_t selected = list->GetSelection();
        // Left alone, the list unrolls over several frames.
        int32_t frames = 0;
        bool partly = false;
        while (list->GetState() == COrvaneMenu::STATE_UNROLLING && frames++ < 200)
        {
            // Sampled before each frame. One value strictly between 0 and 1 is enough to show that
            // the list did not jump from closed to open.
            partly = partly || (list->m_RevealProgress > 0.0f && list->m_RevealProgress < 1.0f);
            menus.Frame();
            EXPECT_EQ(list->GetSelection(), selected) << screen;
        }
        EXPECT_TRUE(partly) << screen;
        ASSERT_EQ(list->GetState(), COrvaneMenu::STATE_ACTIVE) << screen;
        MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
        menus.Frame();
        EXPECT_EQ(list->GetSelection(), selected + 1) << screen;

        // Entered again, Down while it unrolls ends the unrolling and counts.
        goToScreen(screen);
        // Once faded in, while the list still unrolls.
        for (int32_t i = 0; i < 100 && (g_FadeInPending || g_FadeOutPending); ++i)
            menus.Frame();
        ASSERT_EQ(list->GetState(), COrvaneMenu::STATE_UNROLLING) << screen;
        // Read afresh, since entering the screen again may have set another selection than the one
        // the first Down left.
        const int32_t again = list->GetSelection();
        MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
        menus.Frame();
        EXPECT_EQ(list->GetState(), COrvaneMenu::STATE_ACTIVE) << screen;
        // The same single frame both ended the unrolling and moved the selection, so the key press
        // was not spent on skipping the animation.
        EXPECT_EQ(list->GetSelection(), again + 1) << screen;
    }
}

TEST_F(FileListMenusTest, TheProfileListsBackStepFollowsTheFlow)
{
    struct Row
    {
        int32_t flow;
        int32_t inFrontEnd;
        int32_t screen;
        int32_t result;
    };
    // Each row gives the flow, whether the front end runs, the screen Back must reach and the
    // result it returns. Flow 5 is the one that returns a result of its own, together with screen
    // 4; the others return 0.
    const Row rows[] = {
        {1, 1, SCREEN_OPTIONS, 0},   {3, 0, SCREEN_GAME_OPTIONS, 0}, {9, 1, SCREEN_OPTIONS, 0},
        {4, 1, SCREEN_MAIN_MENU, 0}, {14, 1, SCREEN_MAIN_MENU, 0},   {5, 1, 4, SCREEN_RESULT_SPLASH},
    };
    for (const Row& row : rows)
    {
        s_InFrontEnd = row.inFrontEnd;
        setMenuFlow(row.flow);
        Open(SCREEN_PROFILE);
        EXPECT_EQ(menus.Back(), row.result) << row.flow;
        EXPECT_EQ(getCurrentScreen(), row.screen) << row.flow;
    }
}

TEST_F(FileListMenusTest, TheKeyboardCancelsOnBackAndOnAnEmptyText)
{
    // Eleven characters and the terminator, matching the limit of 11 passed to Open.
    char16_t target[12] = u"Old";
    // Static so that the lambdas can count without captures. The values outlive the test body,
    // hence the reset below.
    static int32_t s_Accepted, s_Cancelled;
    s_Accepted = s_Cancelled = 0;
    auto accept = []
    {
        ++s_Accepted;
        return 0;
    };
    auto cancel = []
    {
        ++s_Cancelled;
        return 0;
    };
    CVirtualKeyboardMenu::Open(11, target, accept, cancel, 1);
    menus.Settle();
    menus.Back();
    EXPECT_EQ(s_Cancelled, 1);
    EXPECT_EQ(std::u16string(target), u"Old");

    CVirtualKeyboardMenu::Open(11, target, accept, cancel, 1);
    // The helper first deletes the "Old" the keyboard opened with and then accepts with nothing
    // typed, which counts as a second cancel.
    TypeAndAccept("");
    EXPECT_EQ(s_Accepted, 0);
    EXPECT_EQ(s_Cancelled, 2);

    // At most eleven characters reach the target.
    CVirtualKeyboardMenu::Open(11, target, accept, cancel, 1);
    // Sixteen letters are typed; the last five, from l to p, are dropped.
    TypeAndAccept("Abcdefghijklmnop");
    EXPECT_EQ(s_Accepted, 1);
    EXPECT_EQ(std::u16string(target), u"Abcdefghijk");
}

TEST_F(FileListMenusTest, TheKeyCursorWalksTheLayout)
{
    const KeyboardKey* keys = keyboardLayout();
    // The layout has one entry past its last key, and the index -1 there marks its end.
    EXPECT_EQ(keys[KEYBOARD_KEY_COUNT].index, -1);
    char16_t target[12] = u"";
    CVirtualKeyboardMenu::Open(11, target, nullptr, nullptr, 1);
    menus.Settle();
    auto* keyboard = static_cast<CVirtualKeyboardMenu*>(getMenuScreen(SCREEN_KEYBOARD));
    // The values go to MoveKey as plain numbers from 0 to 3, so the order of the names matters.
    enum
    {
        LEFT,
        RIGHT,
        UP,
        DOWN
    };
    struct Step
    {
        int32_t direction;
        int32_t key;
    };
    // From key 0: left wraps to the row's special key; up goes to row 3; the
    // wide key leads back up and down to the keys its column came from.
    const Step steps[] = {{LEFT, 10},  {RIGHT, 0},  {UP, 33},   {DOWN, 0},  {RIGHT, 1}, {RIGHT, 2},
                          {RIGHT, 3},  {RIGHT, 4},  {RIGHT, 5}, {RIGHT, 6}, {RIGHT, 7}, {UP, 39},
                          {UP, 29},    {DOWN, 39},  {DOWN, 7},  {DOWN, 18}, {DOWN, 29}, {RIGHT, 30},
                          {RIGHT, 31}, {RIGHT, 32}, {DOWN, 10}};
    // Each step starts from the key the last one reached, so the table is one continuous path.
    // Keys in the same column of the first three rows are eleven apart, as 7, 18 and 29. The wide
    // key 39 is entered from column 7 and leads back to 29 above and 7 below.
    for (const Step& step : steps)
    {
        keyboard->MoveKey(step.direction);
        EXPECT_EQ(keyboard->GetKey(), step.key);
    }
    // Key 40 is passed over while the text is empty.
    keyboard->MoveKey(UP);
    EXPECT_EQ(keyboard->GetKey(), 32);
    keyboard->MoveKey(DOWN);
    EXPECT_EQ(keyboard->GetKey(), 10);
    // Written straight into the keyboard's buffer. With text present the same move up from key 10
    // now stops at 40 instead of passing on to 32.
    std::strcpy(keyboard->GetText(), "A");
    keyboard->MoveKey(UP);
    EXPECT_EQ(keyboard->GetKey(), 40);
}

TEST_F(FileListMenusTest, OptionsSlidersSetTheVolumesAndCheatsShowInCheatMode)
{
    CSoundManager sound;
    CSoundManager* savedSound = g_pSoundManager;
    g_pSoundManager = &sound;
    // Set before the screen opens, because the slider takes its value from the music volume: 0.5 *
    // 16 = 8.
    sound.musicVolume = 0.5f;
    Open(SCREEN_OPTIONS);
    EXPECT_EQ(menus.Widget()->FindItem(2034), nullptr);
    CMenuItem* slider = menus.Widget()->FindItem(2036);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->m_SliderMax, 16);
    EXPECT_EQ(slider->m_SliderValue, 8.0f);
    // Moved right from 4 of 16: the music follows the slider at once.
    for (int32_t i = 0; i < 10 && menus.Widget()->GetSelectedId() != 2036; ++i)
    {
        MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_HELD | CONTROL_PRESSED;
        menus.Frame();
        menus.Frame();
    }
    slider->m_SliderValue = 4.0f;
    MenuDriver::s_Controls[0][CONTROL_MENU_RIGHT] = CONTROL_HELD | CONTROL_PRESSED;
    menus.Frame();
    // Checks the direction alone and leaves the size of the step open; the volume is then compared
    // with whatever value the slider reached.
    EXPECT_GT(slider->m_SliderValue, 4.0f);
    EXPECT_EQ(sound.musicVolume, slider->m_SliderValue / 16.0f);
    g_pSoundManager = savedSound;
    const int32_t saved = g_CheatMode;
    // Switched on before the screen is opened, so that the cheat entry is there when the items are
    // looked up.
    g_CheatMode = 1;
    Open(SCREEN_GAME_OPTIONS);
    EXPECT_NE(menus.Widget()->FindItem(2432), nullptr);
    g_CheatMode = saved;
}
