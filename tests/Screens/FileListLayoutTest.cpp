// The file lists' layout: each list keeps its rows below the heading after
// the screen's frame is laid out, and outlines its columns (name, date, time
// and scroll bar of the saved games; list and scroll bar of the profiles).

#include "Screens/FeEffects.h"
#include "Screens/FlowMenus.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/options/FileListMenus.h"
#include "Screens/options/MenuProfile.h"
#include "app/GameSystem.h"
#include "app/ProfileSettings.h"
#include "app/links/MenuProfileLink.h"
#include "game/Game.h"
#include "game/UserFolder.h"
#include "support/demo/MenuDriver.h"
#include "support/demo/MenuProfileGame.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
class FileListLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(initUserFolder(), 1);
        menuProfile.Install([] { return int32_t(1); });
        // A saved game and a profile, so that every list has a row.
        std::ofstream(std::filesystem::path(GetUserFolder()) / "first.sav") << "x";
        std::ofstream(std::filesystem::path(GetUserFolder()) / "Alice.qpf") << "x";
    }
    void TearDown() override { menuProfile.Remove(); }

    PrivateFolder data{"filelistlayout", "XDG_DATA_HOME"};
    MenuDriver menus;
    MenuProfileGame menuProfile;
};
} // namespace

TEST_F(FileListLayoutTest, RowsStayBelowTheHeadingAndTheColumnsAreOutlined)
{
    auto* effects = dynamic_cast<CFrontEndEffects*>(g_pFeEffects);
    ASSERT_NE(effects, nullptr);
    struct Case
    {
        int32_t screen;
        bool fileColumns;
    };
    for (const Case& c :
         {Case{SCREEN_LOAD_GAME, true}, Case{SCREEN_SAVE_LIST, true}, Case{SCREEN_PROFILE, false}})
    {
        goToScreen(c.screen);
        menus.Settle();
        ASSERT_EQ(getCurrentScreen(), c.screen);
        CMenuScreen* screen = getMenuScreen(c.screen);
        COrvaneMenu* list = screen->GetWidget();
        ASSERT_GT(list->GetEntryCount(), 0) << c.screen;
        // The heading takes the list's top 37 pixels; the rows start below.
        EXPECT_EQ(list->GetAreaY(), screen->listTop + 55) << c.screen;
        EXPECT_EQ(list->GetAreaHeight(), screen->listBottom - screen->listTop - 49) << c.screen;

        // The frame's header, body and footer, then the column outlines from
        // just under the heading to the list's bottom.
        std::vector<std::pair<int32_t, int32_t>> columns;
        for (int32_t n = 0; n < effects->GetFrameCount(); ++n)
        {
            const CFrontEndEffects::PanelFrame& frame = effects->GetFrame(n);
            if (frame.used && frame.top == screen->listTop + 43 && frame.bottom == screen->listBottom)
                columns.emplace_back(frame.left, frame.right);
        }
        const int32_t left = screen->hintLeft, right = screen->hintRight;
        const int32_t width = right - left - 48;
        using Columns = std::vector<std::pair<int32_t, int32_t>>;
        const Columns expected = c.fileColumns ? Columns{{left, right - 36},
                                                         {left + int32_t(0.68f * float(width)), right - 36},
                                                         {left + int32_t(0.827f * float(width)), right - 36},
                                                         {right - 30, right}}
                                               : Columns{{left, right - 46}, {right - 40, right}};
        EXPECT_EQ(columns, expected) << c.screen;
        menus.Back();
        menus.Settle();
    }
}
