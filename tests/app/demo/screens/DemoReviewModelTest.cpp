// The in-game screen's feeds and the soldier review's showcase model on the
// demo level as the program starts it: the player code walks the squad list
// through the calls the start-up installs, the in-game screen runs the open
// weapon screen, and the review shows local player 1's soldier as the squad
// scene's model, posed and wearing his weapon, drawn by the front-end backdrop.

#include "Screens/FrontEnd.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/MissionMenu.h"
#include "Screens/ingame/SoldierMenu.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "anim/AnimInstance.h"
#include "game/controls/ControlIds.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerScreens.h"
#include "platform/d3d9/D3D9.h"
#include "render/RenderDevice.h"
#include "render/text/TextTicker.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class DemoReviewModel : public DemoLevelTestBase
{
protected:
    explicit DemoReviewModel(DemoPixels pixels = DemoPixels::Unfilled)
        : DemoLevelTestBase("demoreviewmodel", "Demo.env", DemoDisplay::Full, pixels)
    {
    }
    static CLocalPlayer& Player() { return g_pPlayerManager->m_Players[0]; }
    static CHLOGrunt* Squad(HLOID id) { return static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id)); }

    // The front-end backdrop drawn alone at full brightness; the pixels.
    static std::vector<uint32_t> DrawBackdrop()
    {
        CRenderDevice* device = g_pRenderDevice;
        g_pFeEffects->SetBackdropLevel(1);
        device->SetClearColour(0xFF000000u);
        device->Clear(1);
        device->BeginScene();
        g_pFeEffects->Render();
        device->EndScene();
        return DemoLevelSession::Picture();
    }
    // Frames (100 ms of the interface clock each, drawn and processed) until
    // no screen fade runs.
    static void Settle()
    {
        for (int32_t frame = 0; frame < 100 && (g_FadeOutPending || g_FadeInPending); ++frame)
        {
            g_pInterfaceClock->m_Time += 100;
            renderCurrentScreen();
            processCurrentScreen();
        }
    }
    struct Lit
    {
        int32_t count = 0, left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    };
    static Lit LitPixels(const std::vector<uint32_t>& pixels)
    {
        const int32_t width = int32_t(g_pRenderDevice->GetWidth());
        Lit lit;
        for (size_t n = 0; n < pixels.size(); ++n)
            if (pixels[n] & 0xFFFFFFu)
            {
                const int32_t x = int32_t(n) % width, y = int32_t(n) / width;
                ++lit.count;
                lit.left = std::min(lit.left, x);
                lit.right = std::max(lit.right, x);
                lit.top = std::min(lit.top, y);
                lit.bottom = std::max(lit.bottom, y);
            }
        return lit;
    }
};
// The same, for the tests that read the picture.
class DemoReviewModelSeen : public DemoReviewModel
{
protected:
    DemoReviewModelSeen() : DemoReviewModel(DemoPixels::Filled) {}
};
} // namespace

TEST_F(DemoReviewModel, TheOrderScreensWalkReachesTheSquadListThroughTheStartUpsCalls)
{
    // Squad order rifleman 401, sniper 402, heavy 403, engineer 404; the
    // player has the rifleman.
    ASSERT_EQ(Player().m_pControlledUnit, Squad(401));
    ASSERT_NE(g_PlayerScreenCalls.firstAvailableSquadMember, nullptr);
    EXPECT_EQ(g_PlayerScreenCalls.firstAvailableSquadMember(&Player()), Squad(402));
    Player().m_pSelectedMember = Squad(402);
    EXPECT_EQ(g_PlayerScreenCalls.nextSquadMember(&Player(), 1), Squad(403));
    EXPECT_EQ(g_PlayerScreenCalls.nextSquadMember(&Player(), 0), Squad(404));
    Player().m_pSelectedMember = nullptr;
}

TEST_F(DemoReviewModel, ThePlayScreenRunsTheOpenWeaponScreenUntilInventoryIsLetGo)
{
    CLocalPlayer& player = Player();
    ASSERT_NE(player.m_pWeaponScreen, nullptr);
    player.ShowWeaponScreen(1);
    ASSERT_EQ(player.m_WeaponScreenOpen, 1);
    player.m_ControlStates[CONTROL_INVENTORY] = CONTROL_STATE_DOWN;
    processCurrentScreen();
    EXPECT_EQ(player.m_WeaponScreenOpen, 1);
    player.m_ControlStates[CONTROL_INVENTORY] = CONTROL_STATE_UP | CONTROL_STATE_RELEASED;
    processCurrentScreen();
    EXPECT_EQ(player.m_WeaponScreenOpen, 0);
}

TEST_F(DemoReviewModelSeen, TheReviewShowsTheSquadMembersModelPosedWithHisWeapon)
{
    // A player steps through the review (the unattended option skips it).
    ClearOption('u');
    goToScreen(SCREEN_SOLDIER_REVIEW);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SOLDIER_REVIEW);
    auto* review = static_cast<CMissionMenu*>(getMenuScreen(SCREEN_SOLDIER_REVIEW));
    // The first squad member by slot is shown, dressed as squad position 0.
    EXPECT_EQ(Player().m_pControlledUnit, Squad(401));
    EXPECT_EQ(review->GetShownPosition(), 0);
    CEnvInstance* shown = g_pFeEffects->GetShowcaseModel();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->m_State & EISTATE_ANIMATED);
    auto* model = static_cast<CAnimInstance*>(shown);
    // He wears his own model, kept as his soldier was made. The demo soldier
    // has no gun connector and the level holds none of the uniform's kit, so
    // the model was stripped and wears nothing.
    EXPECT_EQ(shown->m_pObject, g_pFeEffects->GetSquadMemberModel(0));
    // He wears his own skin, his face and his squad's uniform cloth as in
    // play, not the model's own, which soldiers without a profile wear.
    CTexturePage* face = Squad(401)->GetAnimInstance()->m_pOverrideTexture;
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(model->GetTexture(), face);
    ASSERT_NE(Squad(401)->GetCurrentItem(), nullptr);
    EXPECT_LT(model->FindConnector(HashName("BIP01 GUNR CONNECTOR")), 0);
    for (int32_t connector = 0; connector < model->GetConnectorCount(); ++connector)
        EXPECT_EQ(model->GetAttached(connector), nullptr) << connector;

    // The backdrop draws the model alone: lit pixels right of the screen's
    // middle, where the squad scene stands it.
    processCurrentScreen();
    const Lit lit = LitPixels(DrawBackdrop());
    const int32_t width = int32_t(g_pRenderDevice->GetWidth());
    EXPECT_GT(lit.count, 200);
    EXPECT_GT(lit.left, width / 2) << lit.left << ".." << lit.right << " x " << lit.top << ".." << lit.bottom;

    // Stepping on fades the backdrop out; once dark the model is dressed as
    // the sniper, and it brightens again.
    review->StepSoldier(0);
    EXPECT_EQ(Player().m_pControlledUnit, Squad(402));
    EXPECT_EQ(review->GetShownPosition(), 1);
    g_pFeEffects->SetBackdropLevel(0);
    processCurrentScreen();
    EXPECT_EQ(shown->m_pObject, g_pFeEffects->GetSquadMemberModel(1));
    EXPECT_EQ(model->GetTexture(), Squad(402)->GetAnimInstance()->GetTexture());

    // MENU_BACK clears both on-screen tickers and, after the mission's end
    // screens' way in, leads on to the completed mission's menu; leaving gives
    // the player his soldier back and the model its own look.
    for (int32_t n = 0; n < 2; ++n)
    {
        ASSERT_NE(g_pfnScreenTextTicker(n), nullptr);
        g_pfnScreenTextTicker(n)->AddText(u"Promoted");
        ASSERT_GT(g_pfnScreenTextTicker(n)->GetQueued(), 0);
    }
    const MenuControlReader savedReader = g_pfnMenuControlState;
    g_pfnMenuControlState = [](int32_t, int32_t control)
    { return control == CONTROL_MENU_BACK ? int32_t(CONTROL_PRESSED) : 0; };
    processCurrentScreen();
    g_pfnMenuControlState = savedReader;
    for (int32_t n = 0; n < 2; ++n)
        EXPECT_EQ(g_pfnScreenTextTicker(n)->GetQueued(), 0) << n;
    Settle();
    EXPECT_EQ(Player().m_pControlledUnit, Squad(401));
    EXPECT_EQ(review->GetShownPosition(), -1);
    EXPECT_NE(shown->m_pObject, g_pFeEffects->GetSquadMemberModel(0));
    EXPECT_EQ(model->m_pOverrideTexture, nullptr);
}

// Both pages of the statistics panel draw their texts inside the panel's
// boxes, each on its row below the row's top: nothing stands above the
// panel's first box, where a text drawn from its row's top as its baseline
// would reach.
TEST_F(DemoReviewModelSeen, ThePanelsTextsStandInsideItsBoxes)
{
    ClearOption('u');
    goToScreen(SCREEN_SOLDIER_REVIEW);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SOLDIER_REVIEW);
    auto* review = static_cast<CMissionMenu*>(getMenuScreen(SCREEN_SOLDIER_REVIEW));
    CStatsPanelScreen& panel = review->Panel();
    const int32_t width = int32_t(g_pRenderDevice->GetWidth());
    for (int32_t page : {1, 2})
    {
        panel.SetPage(page);
        // Its lines appear one after another: time for all of them.
        for (int32_t frame = 0; frame < 60; ++frame)
        {
            g_pInterfaceClock->m_Time += 100;
            g_pFeEffects->Update();
        }
        CRenderDevice* device = g_pRenderDevice;
        device->SetClearColour(0xFF000000u);
        device->Clear(1);
        device->BeginScene();
        panel.Render();
        device->EndScene();
        const std::vector<uint32_t> pixels = DemoLevelSession::Picture();
        int32_t above = 0, inside = 0;
        for (int32_t y = panel.listTop - 12; y < panel.listTop + 200; ++y)
            for (int32_t x = panel.hintLeft; x < panel.hintLeft + 256; ++x)
                if (pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu)
                    ++(y < panel.listTop ? above : inside);
        EXPECT_GT(inside, 500) << "page " << page;
        EXPECT_EQ(above, 0) << "page " << page;
    }
}
