// A renamed profile saved from the profile options: the old name's files go
// only once the new name's are written, so a failed write keeps the profile.

#include "Screens/options/OptionsMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/MessageMenus.h"
#include "Screens/options/MenuProfile.h"
#include "game/UserFolder.h"
#include "support/TestLocale.h"
#include "support/demo/MenuDriver.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The in-memory profile whose file write succeeds or fails as the test says.
struct ProfileWrite : CMenuProfileLink
{
    int32_t SaveProfile(const char16_t*) override { return succeeds; }
    int32_t succeeds = 1;
};

class OptionsMenusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(initUserFolder(), 1);
        folder = fs::path(GetUserFolder());
        saved = g_pMenuProfile;
        g_pMenuProfile = &profile;
        for (const char* name : {"Cy.qpf", "Cy.key"})
            std::ofstream(folder / name) << "x";
        profile.SetUnnamed(0);
        profile.SetName(u"Cy");
        profile.StoreProfile();
    }
    void TearDown() override { g_pMenuProfile = saved; }

    PrivateFolder data{"optionsmenus", "XDG_DATA_HOME"};
    MenuDriver menus;
    ProfileWrite profile;
    CMenuProfileLink* saved = nullptr;
    fs::path folder;
};
} // namespace

TEST_F(OptionsMenusTest, ARenamedProfileLosesItsOldFilesOnlyOnceWritten)
{
    // A write that fails is told on the message screen, whose OK leads back
    // to the profile options; a good one says the profile is saved.
    TestLocale locale("optionslocale", {{"msg_profile_not_saved", u"not saved"}});
    struct Case
    {
        int32_t writes;
        bool oldFilesStay;
        const char16_t* message;
    };
    for (const Case& c : {Case{0, true, u"not saved"}, Case{1, false, nullptr}})
    {
        profile.succeeds = c.writes;
        profile.SetName(u"Eve");
        goToScreen(SCREEN_PROFILE_OPTIONS);
        menus.Settle();
        ASSERT_EQ(getCurrentScreen(), SCREEN_PROFILE_OPTIONS);
        menus.Choose(2034);
        ASSERT_EQ(getCurrentScreen(), SCREEN_MESSAGE) << c.writes;
        EXPECT_EQ(fs::exists(folder / "Cy.qpf"), c.oldFilesStay) << c.writes;
        EXPECT_EQ(fs::exists(folder / "Cy.key"), c.oldFilesStay) << c.writes;
        EXPECT_EQ(std::u16string(profile.GetStoredName()), c.writes ? u"Eve" : u"Cy");
        if (!c.message)
            continue;
        CMessageMenu* box = static_cast<CMessageMenu*>(getMenuScreen(SCREEN_MESSAGE));
        ASSERT_NE(box->GetMessageText(), nullptr);
        EXPECT_EQ(std::u16string(box->GetMessageText()), c.message);
        menus.Settle();
        menus.Choose(2001);
        EXPECT_EQ(getCurrentScreen(), SCREEN_PROFILE_OPTIONS);
    }
}
