// The soldier review on the demo level as the program starts it: both pages
// of its panel, its header and its messages read every text from the pack's
// string tables, in either uniform's names; the showcase model wears the
// uniform's kit the level holds, flagged as a hierarchy, and is dressed again
// for the next soldier stepped to.

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/MissionMenu.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "anim/AnimInstance.h"
#include "anim/Connector.h"
#include "game/mission/Mission.h"
#include "game/player/PlayerManager.h"
#include "game/stats/StatTables.h"
#include "records/StatRecords.h"
#include "render/RenderDevice.h"
#include "render/text/Locale.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/DemoMenuFrames.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
int32_t AllFigures(SoldierFigures* out)
{
    for (int32_t n = 0; n < 9; ++n)
        out->mission[n] = out->total[n] = uint32_t(n + 1);
    return 1;
}
int32_t Changed(CHLOGrunt*)
{
    return 1;
}

class DemoReviewPages : public DemoLevelTestBase
{
protected:
    DemoReviewPages() : DemoLevelTestBase("demoreviewpages") {}
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        savedCalls = g_ReviewCalls;
        savedVariant = g_UniformVariant;
        wasUnattended = IsOptionSet('u');
        std::memcpy(savedKit, g_ConnectorObjects, sizeof savedKit);
        // A player steps through the review (the unattended option skips it).
        ClearOption('u');
    }
    void TearDown() override
    {
        if (g_CurrentScreenId == SCREEN_SOLDIER_REVIEW)
        {
            goToScreen(SCREEN_IN_GAME);
            Settle();
        }
        std::memcpy(g_ConnectorObjects, savedKit, sizeof savedKit);
        if (wasUnattended)
            SetOption('u', 0);
        g_UniformVariant = savedVariant;
        g_ReviewCalls = savedCalls;
        DemoLevelTestBase::TearDown();
    }
    static CHLOGrunt* Squad(HLOID id) { return static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id)); }
    static CMissionMenu* Review() { return static_cast<CMissionMenu*>(getMenuScreen(SCREEN_SOLDIER_REVIEW)); }
    static void Settle() { SettleScreenFades(); }
    static void Frame() { DrawAndProcessScreenFrame(); }

    ReviewCalls savedCalls{};
    int32_t savedVariant = 0;
    int32_t wasUnattended = 0;
    ConnectorObjectEntry savedKit[CONNECTOR_GROUPS][CONNECTORS_PER_GROUP];
};
} // namespace

TEST_F(DemoReviewPages, BothPagesHeaderAndMessagesFindEveryTextInThePack)
{
    ASSERT_NE(g_pLocale, nullptr);
    // A look-up the pack has no string for is counted.
    const uint32_t before = g_pLocale->GetMissCount();
    EXPECT_EQ(std::u16string(g_pLocale->GetString(0x00000002u)), u"*no string*");
    ASSERT_EQ(g_pLocale->GetMissCount(), before + 1);

    // Every line of both pages shows: figures for page 1, every award, three
    // skills, a promotion and every change for the messages.
    g_ReviewCalls = {AllFigures, Changed, Changed, Changed, Changed};
    CHLOGrunt* soldier = Squad(401);
    ASSERT_NE(soldier, nullptr);
    soldier->awards = 0x7F;
    soldier->skills |= 0x7;
    goToScreen(SCREEN_SOLDIER_REVIEW);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SOLDIER_REVIEW);
    CStatsPanelScreen& panel = Review()->Panel();
    for (const int32_t variant : {0, 1})
    {
        g_UniformVariant = variant;
        for (const int32_t page : {2, 1})
        {
            panel.SetPage(page);
            const uint32_t misses = g_pLocale->GetMissCount();
            // Two seconds of the interface clock reveal the whole page.
            for (int32_t frame = 0; frame < 20; ++frame)
                Frame();
            EXPECT_EQ(g_pLocale->GetMissCount(), misses) << "page " << page << ", variant " << variant;
        }
    }
    // After the mission the messages of what changed are told one by one.
    CMission& mission = menuMission();
    const int32_t savedState = mission.m_State;
    mission.m_State = MISSION_STATE_COMPLETED;
    const uint32_t misses = g_pLocale->GetMissCount();
    for (int32_t step = 0; step < 5; ++step)
    {
        g_pGameClock->m_Time += 3100;
        panel.RestartMessages();
        for (int32_t n = 0; n <= step; ++n)
            panel.UpdateMessages();
    }
    EXPECT_EQ(g_pLocale->GetMissCount(), misses);
    mission.m_State = savedState;
}

TEST_F(DemoReviewPages, TheModelWearsTheLevelsKitFlaggedAndIsDressedAgainForTheNext)
{
    CHLOGrunt* rifleman = Squad(401);
    ASSERT_NE(rifleman, nullptr);
    CAnimInstance* body = rifleman->GetAnimInstance();
    ASSERT_NE(body, nullptr);
    ASSERT_GE(body->GetConnectorCount(), 2);
    // The uniform's kit of squad positions 0 and 1 on two of the soldier
    // model's connectors, as objects the level holds.
    CEnvObject* grenade = g_pEnvironment->FindObjectByFileName("grenade");
    CEnvObject* kit = g_pEnvironment->FindObjectByFileName("medikit");
    ASSERT_NE(grenade, nullptr);
    ASSERT_NE(kit, nullptr);
    const uint32_t first = body->GetConnector(0)->GetNameHash();
    const uint32_t second = body->GetConnector(1)->GetNameHash();
    for (int32_t variant : {0, 1})
    {
        std::memset(g_ConnectorObjects[variant], 0, sizeof g_ConnectorObjects[variant]);
        std::memset(g_ConnectorObjects[2 + variant], 0, sizeof g_ConnectorObjects[2 + variant]);
        g_ConnectorObjects[variant][0].connectorKey = first;
        std::strcpy(g_ConnectorObjects[variant][0].objectName, "grenade");
        // A name the level does not hold is passed over.
        g_ConnectorObjects[variant][1].connectorKey = second;
        std::strcpy(g_ConnectorObjects[variant][1].objectName, "NotInTheLevel");
        g_ConnectorObjects[2 + variant][0].connectorKey = second;
        std::strcpy(g_ConnectorObjects[2 + variant][0].objectName, "medikit");
    }

    goToScreen(SCREEN_SOLDIER_REVIEW);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SOLDIER_REVIEW);
    CEnvInstance* shown = g_pFeEffects->GetShowcaseModel();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->m_State & EISTATE_ANIMATED);
    auto* model = static_cast<CAnimInstance*>(shown);
    const int32_t firstSlot = model->FindConnector(first), secondSlot = model->FindConnector(second);
    ASSERT_GE(firstSlot, 0);
    ASSERT_GE(secondSlot, 0);
    EXPECT_EQ(Review()->GetShownPosition(), 0);
    EXPECT_EQ(model->GetAttached(firstSlot), grenade);
    EXPECT_EQ(model->GetAttached(secondSlot), nullptr);
    EXPECT_TRUE(model->m_Flags & EIFLAG_HIERARCHICAL);

    // Stepping on: once the backdrop is dark the model is stripped and
    // dressed in the sniper's kit, flagged again.
    model->m_Flags &= ~uint32_t(EIFLAG_HIERARCHICAL);
    ASSERT_EQ(Review()->StepSoldier(0), 1);
    g_pFeEffects->SetBackdropLevel(0);
    processCurrentScreen();
    EXPECT_EQ(Review()->GetShownPosition(), 1);
    EXPECT_EQ(model->GetAttached(firstSlot), nullptr);
    EXPECT_EQ(model->GetAttached(secondSlot), kit);
    EXPECT_TRUE(model->m_Flags & EIFLAG_HIERARCHICAL);
}

TEST_F(DemoReviewPages, ThePageArrowBlinksUnderThePanelAndAClickOnItTurnsThePage)
{
    goToScreen(SCREEN_SOLDIER_REVIEW);
    Settle();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_SOLDIER_REVIEW);
    CStatsPanelScreen& panel = Review()->Panel();
    panel.SetPage(2);
    Frame();
    // Centred under the panel's description box, above its bottom edge.
    const ScreenRect box = panel.GetArrowBox();
    ASSERT_GT(box.right, box.left);
    EXPECT_NEAR((box.left + box.right) / 2, (panel.extraBox.left + panel.extraBox.right) / 2, 1);
    EXPECT_LE(box.bottom, panel.extraBox.bottom - 6);
    EXPECT_GT(box.top, panel.extraBox.top);

    const int32_t savedX = g_CursorX, savedY = g_CursorY, savedButton = g_MouseButtonStates[0];
    auto click = [&](int32_t x, int32_t y)
    {
        g_CursorX = x;
        g_CursorY = y;
        g_MouseButtonStates[0] = BUTTON_PRESSED;
        processCurrentScreen();
        g_MouseButtonStates[0] = savedButton;
    };
    const int32_t middleX = (box.left + box.right) / 2, middleY = (box.top + box.bottom) / 2;
    click(box.right + 40, middleY);
    EXPECT_EQ(panel.GetPage(), 2) << "a click beside the arrow";
    click(middleX, middleY);
    EXPECT_EQ(panel.GetPage(), 1);
    Frame();
    click(middleX, middleY);
    EXPECT_EQ(panel.GetPage(), 2);

    // In German the figures are never offered: no arrow, and a click there
    // keeps the service record.
    const int32_t language = g_pLocale->m_CurrentLanguage;
    g_pLocale->m_CurrentLanguage = 2;
    Frame();
    EXPECT_EQ(panel.GetArrowBox().right, panel.GetArrowBox().left);
    click(middleX, middleY);
    EXPECT_EQ(panel.GetPage(), 2);
    g_pLocale->m_CurrentLanguage = language;
    g_CursorX = savedX;
    g_CursorY = savedY;
}
