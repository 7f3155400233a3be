#include "Screens/FlowMenus.h"
#include "Screens/MessageMenus.h"
#include "Screens/options/MenuProfile.h"
#include "Screens/options/ProfileMenu.h"
#include "app/GameSystem.h"
#include "game/DifficultySettings.h"
#include "game/GameServices.h"
#include "game/UserFolder.h"
#include "game/mission/MissionSequence.h"
#include "platform/module/Module.h"
#include "render/text/MenuItem.h"
#include "support/TestLocale.h"
#include "support/demo/MenuDriver.h"
#include "support/demo/MenuProfileGame.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
int32_t s_Difficulty = -1;
void RecordDifficulty(int32_t level)
{
    s_Difficulty = level;
}

class FlowMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pack holds the campaign's and the training's levels.
        savedPlugins = GetPluginFolder();
        SetPluginFolder(plugins.Path().c_str());
        for (const char* level : {"Tarvel01", "Drillon01", "Drillon02", "Drillon03", "Drillon04"})
            std::ofstream(plugins.Path() / (std::string(level) + ".so"));
        g_pfnSetDifficultyLevel = RecordDifficulty;
        s_Difficulty = -1;
        goToScreen(SCREEN_MAIN_MENU);
        menus.Settle();
    }
    void TearDown() override
    {
        CDifficultyMenu::s_HardestUnlocked = 0;
        g_pMissionSequence->m_Custom = 0;
        g_pMissionSequence->m_CustomLevelName[0] = 0;
        g_pMissionSequence->SelectFrontEnd();
        SetPluginFolder(savedPlugins.c_str());
    }
    // The ids and whether each counted entry is enabled.
    std::vector<std::pair<int16_t, bool>> Entries()
    {
        std::vector<std::pair<int16_t, bool>> out;
        CMenuScreen* screen = getMenuScreen(g_CurrentScreenId);
        COrvaneMenu* widget = screen->GetWidget();
        for (int32_t i = 0; i < widget->GetEntryCount(); ++i)
        {
            CMenuItem* item = screen->GetOwnedItem(i);
            out.emplace_back(item->m_Id, (item->m_Flags & CMenuItem::FLAG_DISABLED) == 0);
        }
        return out;
    }
    // Frames until the frame result is not 0 (at most 80).
    int32_t RunUntilResult()
    {
        for (int32_t i = 0; i < 80; ++i)
            if (int32_t result = menus.Frame())
                return result;
        return 0;
    }
    MenuDriver menus;
    PrivateFolder plugins{"flowplugins", "Q2_FLOW_TEST_PLUGINS"};
    std::string savedPlugins;
};
} // namespace

TEST_F(FlowMenusTest, TheScreensShowTheirItemsTitlesAndFillers)
{
    using E = std::vector<std::pair<int16_t, bool>>;
    EXPECT_EQ(Entries(), (E{{1021, true},
                            {1022, true},
                            {1023, true},
                            {1030, true},
                            {1024, true},
                            {1025, true},
                            {1026, false},
                            {1027, false}}));
    EXPECT_EQ(getMenuScreen(2)->GetTitleTextId(), 0x0105850Eu);
    EXPECT_EQ(getMenuScreen(2)->GetOwnedItem(0)->m_User1, int32_t(0x52B21CC9));

    goToScreen(SCREEN_DIFFICULTY);
    menus.Settle();
    EXPECT_EQ(Entries(), (E{{2051, true},
                            {2052, true},
                            {2053, true},
                            {2055, false},
                            {2056, false},
                            {2057, false},
                            {2058, false},
                            {2059, false}}));
    CDifficultyMenu::s_HardestUnlocked = 1;
    goToScreen(SCREEN_DIFFICULTY);
    menus.Settle();
    EXPECT_EQ(Entries().size(), 8u);
    EXPECT_EQ(Entries()[3], (std::pair<int16_t, bool>{2054, true}));

    goToScreen(SCREEN_TRAINING);
    menus.Settle();
    EXPECT_EQ(Entries().front().first, 4011);
    EXPECT_EQ(Entries()[4], (std::pair<int16_t, bool>{4015, false}));
    EXPECT_EQ(getMenuScreen(SCREEN_TRAINING)->GetTitleTextId(), 0xE2B366E1u);
}

// Enter on the difficulty screen as it opens, the highlight where the screen
// puts it: the campaign plays at the default level, the one a game started
// without the screen (the mission list, a level named on the command line)
// plays at.
TEST_F(FlowMenusTest, ANewCampaignTakenAsItStandsPlaysAtTheDefaultDifficulty)
{
    EXPECT_EQ(menus.Choose(1021), 0);
    menus.Settle();
    EXPECT_EQ(menus.Choose(2001), 0);
    ASSERT_EQ(getCurrentScreen(), SCREEN_DIFFICULTY);
    menus.Settle();
    EXPECT_EQ(menus.Choose(menus.Widget()->GetSelectedId()), 0);
    EXPECT_EQ(getCurrentScreen(), SCREEN_UNIFORM);
    const CDifficultySettings defaults;
    EXPECT_EQ(s_Difficulty, defaults.level);
}

TEST_F(FlowMenusTest, ANewCampaignGoesThroughTheMessageDifficultyUniformAndDelay)
{
    ASSERT_EQ(CProfileMenu::ListProfiles(), 0);
    EXPECT_EQ(menus.Choose(1021), 0);
    EXPECT_EQ(getCurrentScreen(), SCREEN_MESSAGE);
    EXPECT_EQ(getMenuFlow(), 4);
    menus.Settle();
    CMessageMenu* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
    EXPECT_NE(box->GetMessageText(), nullptr);
    EXPECT_EQ(menus.Widget()->GetSelectedId(), 2001);
    // MENU_BACK does not close the box.
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_MESSAGE);
    EXPECT_EQ(menus.Choose(2001), 0);
    EXPECT_EQ(getCurrentScreen(), SCREEN_DIFFICULTY);
    menus.Settle();
    // The default level is highlighted (the settings' own default level).
    EXPECT_EQ(menus.Widget()->GetSelectedId(), 2052);
    EXPECT_EQ(menus.Widget()->GetSelection(), 1);
    EXPECT_EQ(menus.Choose(2053), 0);
    EXPECT_EQ(s_Difficulty, 2);
    EXPECT_EQ(getCurrentScreen(), SCREEN_UNIFORM);
    menus.Settle();
    // The highlight alone switches the variant.
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_HELD;
    menus.Frame();
    EXPECT_EQ(g_UniformVariant, 1);
    EXPECT_EQ(menus.Choose(2082), 0);
    EXPECT_EQ(getCurrentScreen(), SCREEN_DELAY);
    // The stage change comes from the delay screen, 30 frames after its fade-in.
    menus.Settle();
    int32_t frames = 1;
    int32_t result = 0;
    while (frames < 40 && !(result = menus.Frame()))
        ++frames;
    EXPECT_EQ(result, SCREEN_RESULT_SHELL);
    EXPECT_EQ(frames, 29);
}

TEST_F(FlowMenusTest, TrainingStartsItsLevelAndBackDependsOnTheWayIn)
{
    menus.Choose(1023);
    ASSERT_EQ(getCurrentScreen(), SCREEN_MESSAGE);
    menus.Settle();
    menus.Choose(2001);
    ASSERT_EQ(getCurrentScreen(), SCREEN_TRAINING);
    menus.Settle();
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_MAIN_MENU);

    goToScreen(SCREEN_PROFILE);
    menus.Settle();
    goToScreen(SCREEN_TRAINING);
    menus.Settle();
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_PROFILE);

    goToScreen(SCREEN_TRAINING);
    menus.Settle();
    EXPECT_EQ(menus.Choose(4012), 0);
    EXPECT_EQ(getCurrentScreen(), SCREEN_DELAY);
    EXPECT_EQ(RunUntilResult(), SCREEN_RESULT_SHELL);
    // The second training item is the campaign's fourth training entry, as
    // the table orders them (1, 4, 2, 3).
    EXPECT_EQ(g_pMissionSequence->m_Custom, 0u);
    EXPECT_STREQ(g_pMissionSequence->GetEntryName(), "Drillon04.dll");
}

// Down, Down pressed as a menu comes up, while its screen fades in or while
// its entries unroll, move its selection two entries, as they do once it has
// opened; presses made while the old screen fades out belong to it and go.
TEST_F(FlowMenusTest, KeysPressedWhileAMenuComesUpAreNotLost)
{
    auto down = [&]
    {
        MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
        menus.Frame();
        menus.Frame(); // released
    };
    enum When
    {
        FADING_OUT,
        FADING_IN,
        UNROLLING
    };
    const struct
    {
        When when;
        int16_t selected;
    } cases[] = {{FADING_IN, 4013}, {UNROLLING, 4013}, {FADING_OUT, 4011}};
    for (const auto& c : cases)
    {
        goToScreen(SCREEN_MAIN_MENU);
        menus.Settle();
        goToScreen(SCREEN_TRAINING);
        ASSERT_TRUE(g_FadeOutPending) << c.when;
        if (c.when != FADING_OUT)
            for (int32_t i = 0; i < 40 && g_FadeOutPending; ++i)
                menus.Frame();
        if (c.when == UNROLLING)
            for (int32_t i = 0; i < 40 && g_FadeInPending; ++i)
                menus.Frame();
        ASSERT_EQ(g_FadeOutPending, c.when == FADING_OUT) << c.when;
        ASSERT_EQ(g_FadeInPending, c.when != UNROLLING) << c.when;
        if (c.when == UNROLLING)
        {
            menus.Frame();
            ASSERT_TRUE(menus.Opening()) << "the entries still unroll";
        }
        down();
        down();
        menus.Settle();
        EXPECT_EQ(getCurrentScreen(), SCREEN_TRAINING) << c.when;
        EXPECT_EQ(menus.Widget()->GetSelectedId(), c.selected) << c.when;
    }
}

// "No profile exists yet. A new profile will be made.": its OK makes the
// profile under the default name and writes it to the user folder, so that
// the next way in through any of the three entries finds it and goes to the
// profile list instead of the message.
TEST_F(FlowMenusTest, TheNoProfileMessageWritesTheProfileItPromises)
{
    namespace fs = std::filesystem;
    PrivateFolder data{"flowprofile", "XDG_DATA_HOME"};
    ASSERT_EQ(initUserFolder(), 1);
    const fs::path folder(GetUserFolder());
    MenuProfileGame game;
    game.Install([] { return 1; });
    TestLocale locale("flowprofilenames",
                      std::vector<std::pair<uint32_t, std::u16string>>{{0x62B0DFE5u, u"Recruit"}});
    const struct
    {
        int16_t entry;
        int32_t next;
    } cases[] = {{1023, SCREEN_TRAINING}, {1021, SCREEN_DIFFICULTY}, {1022, SCREEN_LOAD_GAME}};
    for (const auto& c : cases)
    {
        fs::remove(folder / "Recruit.qpf");
        fs::remove(folder / "Recruit.key");
        ASSERT_EQ(CProfileMenu::ListProfiles(), 0) << c.entry;
        goToScreen(SCREEN_MAIN_MENU);
        menus.Settle();
        menus.Choose(c.entry);
        ASSERT_EQ(getCurrentScreen(), SCREEN_MESSAGE) << c.entry;
        menus.Settle();
        menus.Choose(2001);
        EXPECT_EQ(getCurrentScreen(), c.next) << c.entry;
        EXPECT_TRUE(fs::exists(folder / "Recruit.qpf")) << c.entry;
        EXPECT_EQ(CProfileMenu::ListProfiles(), 1) << c.entry;
        EXPECT_EQ(std::u16string(g_pMenuProfile->GetName()), u"Recruit") << c.entry;
        EXPECT_EQ(g_pMenuProfile->IsUnnamed(), 0) << c.entry;
        EXPECT_EQ(g_pMenuProfile->ProfileChanged(), 0) << "kept as written, entry " << c.entry;

        // The next way in finds it.
        goToScreen(SCREEN_MAIN_MENU);
        menus.Settle();
        menus.Choose(c.entry);
        EXPECT_EQ(getCurrentScreen(), SCREEN_PROFILE) << c.entry;
        menus.Settle();
    }
    // Read back as a later run reads it.
    game.profile.SetDefaults();
    EXPECT_EQ(game.profile.LoadProfile(u"Recruit"), 1);
    goToScreen(SCREEN_MAIN_MENU);
    menus.Settle();
    game.Remove();
}

// A level the pack lacks is told on the menus: the uniform choice of a new
// campaign and a training choice show the message box, whose OK goes back to
// the screen the choice was made on, and no stage starts.
TEST_F(FlowMenusTest, ALevelThePackLacksIsToldInsteadOfStarted)
{
    const struct
    {
        const char* missing;
        int32_t screen;
        int32_t choice;
    } cases[] = {
        {"Tarvel01", SCREEN_UNIFORM, 2081},
        {"Drillon04", SCREEN_TRAINING, 4012},
    };
    // The text's id is its key's, as the pack's string table gives it.
    TestLocale locale("flowlocale", {{"msg_level_not_in_pack", u"This level is not in the data pack."}});
    for (const auto& c : cases)
    {
        std::filesystem::remove(plugins.Path() / (std::string(c.missing) + ".so"));
        goToScreen(c.screen);
        menus.Settle();
        EXPECT_EQ(menus.Choose(c.choice), 0) << c.missing;
        ASSERT_EQ(getCurrentScreen(), SCREEN_MESSAGE) << c.missing;
        menus.Settle();
        CMessageMenu* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
        ASSERT_NE(box->GetMessageText(), nullptr);
        EXPECT_EQ(std::u16string(box->GetMessageText()), u"This level is not in the data pack.") << c.missing;
        EXPECT_EQ(g_pMissionSequence->GetEntryKind(), ENTRY_KIND_FRONT_END) << c.missing;
        EXPECT_EQ(menus.Choose(2001), 0);
        EXPECT_EQ(getCurrentScreen(), c.screen) << c.missing;
        menus.Settle();
        EXPECT_EQ(RunUntilResult(), 0) << c.missing;
    }
}

TEST_F(FlowMenusTest, QuittingAsksAndYesQuitsAfterTheDelayWhileNoReturns)
{
    EXPECT_EQ(menus.Choose(1025), 0);
    EXPECT_EQ(getCurrentScreen(), SCREEN_QUIT_QUESTION);
    menus.Settle();
    EXPECT_EQ(menus.Widget()->GetSelectedId(), 5301);
    EXPECT_EQ(yesNoTitle(39), 0xAAA1C8F3u);
    // MENU_BACK runs the no action: back to the front end.
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_MAIN_MENU);
    menus.Settle();

    menus.Choose(1025);
    menus.Settle();
    EXPECT_EQ(menus.Choose(5301), 0);
    EXPECT_EQ(getCurrentScreen(), SCREEN_DELAY);
    EXPECT_EQ(RunUntilResult(), SCREEN_RESULT_QUIT);
}

TEST_F(FlowMenusTest, OptionsClearTheProfileSaveMarkerAndLeadBackToTheMainMenu)
{
    g_ProfileOptionsReturnMarker = 1;
    setMenuReturnScreen(SCREEN_DIFFICULTY);
    EXPECT_EQ(menus.Choose(1024), 0);
    EXPECT_EQ(getCurrentScreen(), SCREEN_OPTIONS);
    EXPECT_EQ(getMenuFlow(), 1);
    EXPECT_EQ(getMenuReturnScreen(), SCREEN_MAIN_MENU);
    EXPECT_EQ(g_ProfileOptionsReturnMarker, 0);
}

TEST_F(FlowMenusTest, TheSinglePlayerMenuLeadsOnAndBack)
{
    goToScreen(SCREEN_SINGLE_PLAYER);
    menus.Settle();
    menus.Choose(2021);
    EXPECT_EQ(getCurrentScreen(), SCREEN_DIFFICULTY);
    menus.Settle();
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_MAIN_MENU);
    goToScreen(SCREEN_SINGLE_PLAYER);
    menus.Settle();
    menus.Back();
    EXPECT_EQ(getCurrentScreen(), SCREEN_MAIN_MENU);
}
