// The weapon screen in the demo level as the program runs it: the
// rifleman holds INVENTORY ("I") and the carousel lists his medical kit,
// grenades, rifle, pistol and binoculars with the rifle in hand. Letting go
// while the carousel still glides takes the entry it glides toward; the
// shortcut keys (F1..F4 and F6 of the pack's key file) jump the selection.
// The developers' other layout moves the screen to the bottom right. The
// level drawing blinks the prompt of the player's context action.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameServices.h"
#include "game/player/HudPanels.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerScreens.h"
#include "records/StatRecords.h"
#include "render/RenderDevice.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/SpriteRender.h"
#include "support/demo/RecordedInput.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace recorded_input;

class DemoWeaponScreen : public PlayedDemoLevelTest
{
protected:
    DemoWeaponScreen() : PlayedDemoLevelTest("demoweaponscreen") {}

    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rifleman = Soldier(401);
        ASSERT_NE(rifleman, nullptr);
        ASSERT_EQ(player->m_pControlledUnit, rifleman);
        rifle = rifleman->heldItem;
        ASSERT_NE(rifle, nullptr);
    }

    // Holds INVENTORY until the screen is open.
    void Open()
    {
        Play({{KEY_I}, {}});
        for (int32_t i = 0; i < 5 && !player->m_WeaponScreenOpen; ++i)
            Play({});
        ASSERT_EQ(player->m_WeaponScreenOpen, 1);
    }
    // Lets INVENTORY go and plays until the screen has closed.
    void Close()
    {
        Play({{}, {KEY_I}});
        for (int32_t i = 0; i < 5 && player->m_WeaponScreenOpen; ++i)
            Play({});
        EXPECT_EQ(player->m_WeaponScreenOpen, 0);
    }
    COrvaneMenu& Menu() { return *player->m_pWeaponScreen->menu; }
    CHLOItem* Highlighted() { return player->WeaponScreenItem(Menu().GetSelectedId()); }
    // The item listed n entries away from the highlighted one.
    CHLOItem* Beside(int32_t n) { return player->WeaponScreenItem(Menu().GetSelectedId() + n); }
    // The kind of the highlighted item (its weapon class for a weapon).
    int32_t HighlightedClass() { return Highlighted() ? Highlighted()->WeaponClass() : -1; }

    // Opens the screen on the rifle, starts a glide with the scroll key and
    // lets INVENTORY go before the carousel reaches the neighbouring entry:
    // the rifle's neighbour that way is taken in hand.
    void GlideAndLetGo(int32_t key, int32_t way)
    {
        Open();
        ASSERT_EQ(Highlighted(), rifle);
        CHLOItem* const toward = Beside(way);
        ASSERT_NE(toward, nullptr);
        // INVENTORY goes the frame after the scroll key and reads as up the
        // frame after that.
        Play({{key}, {}});
        Play({{}, {key, KEY_I}});
        ASSERT_EQ(player->m_WeaponScreenOpen, 1);
        ASSERT_NE(Menu().GetScrollValue(), 0.0f);
        ASSERT_EQ(Highlighted(), rifle) << "still between two entries";
        Play({});
        EXPECT_EQ(player->m_WeaponScreenOpen, 0);
        EXPECT_EQ(rifleman->heldItem, toward);
    }

    CHLOGrunt* rifleman = nullptr;
    CHLOItem* rifle = nullptr;
};
} // namespace

TEST_F(DemoWeaponScreen, LettingGoWhileTheCarouselGlidesDownTakesTheNextEntry)
{
    GlideAndLetGo(KEY_PAGEDOWN, 1);
}

TEST_F(DemoWeaponScreen, LettingGoWhileTheCarouselGlidesUpTakesThePreviousEntry)
{
    GlideAndLetGo(KEY_PAGEUP, -1);
}

TEST_F(DemoWeaponScreen, ShortcutKeysJumpTheSelection)
{
    Open();
    const int16_t first = 1061;
    Tap(KEY_F1);
    EXPECT_EQ(Menu().GetSelectedId(), first + Menu().GetEntryCount() - 1) << "the last entry";
    Tap(KEY_F2);
    EXPECT_EQ(Menu().GetSelectedId(), first) << "the first entry";
    // No smoke grenade in his kit: F6 leaves the selection.
    Tap(KEY_F6);
    EXPECT_EQ(Menu().GetSelectedId(), first);
    player->m_StanceLatch = 0;
    Tap(KEY_F4);
    EXPECT_EQ(HighlightedClass(), WEAPON_GRENADE) << "the first explosive grenade";
    EXPECT_EQ(player->m_StanceLatch, 1);
    Close();
    CHLOItem* grenade = rifleman->heldItem;
    ASSERT_NE(grenade, rifle);
    EXPECT_EQ(grenade->WeaponClass(), WEAPON_GRENADE);
    EXPECT_EQ(rifleman->previousItem, rifle);

    // F3: his previous item (the rifle); pressed again with the rifle
    // highlighted, the item in hand (the grenade).
    Open();
    ASSERT_EQ(Highlighted(), grenade);
    Tap(KEY_F3);
    EXPECT_EQ(Highlighted(), rifle);
    Tap(KEY_F3);
    EXPECT_EQ(Highlighted(), grenade);
    Close();
}

TEST_F(DemoWeaponScreen, TheOtherLayoutPutsTheWeaponScreenBesideTheBottomRightCorner)
{
    const float width = float(g_pRenderDevice->GetWidth()), height = float(g_pRenderDevice->GetHeight());
    const float wide = std::max(width, 800.0f);
    CSpriteRender& sheet = *g_HudSheets.interfaceSheet;
    const float cell = sheet.GetWidth(155);
    CHLOGrunt* partner = Soldier(402);
    player->m_pTransferPartner = partner;
    const CSplitScreenSettings kept = g_SplitScreenSettings;
    const struct
    {
        int32_t split, viewport;
        float right, top, tall;
    } cases[] = {
        {0, 0, 40.0f, height - wide * 412.0f / 800.0f, 245.0f},
        {1, 0, 200.0f, wide * 27.0f / 800.0f, 122.5f},
        {1, 1, 200.0f, wide * 327.0f / 800.0f, 122.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "split " << c.split << ", view " << c.viewport);
        g_SplitScreenSettings.m_SplitScreen = c.split;
        player->m_Viewport = c.viewport;
        player->LayoutScreensAlternate();
        EXPECT_EQ(player->m_pTransferPartner, nullptr);
        EXPECT_EQ(Menu().GetAreaX(), int16_t(width - wide * c.right / 800.0f - cell));
        EXPECT_EQ(Menu().GetAreaY(), int16_t(c.top));
        EXPECT_EQ(Menu().GetAreaHeight(), int16_t(wide * c.tall / 800.0f * sheet.GetScaleY()));
        player->m_pTransferPartner = partner;
    }
    g_SplitScreenSettings = kept;
    player->m_Viewport = 0;
    player->m_pTransferPartner = nullptr;
    player->LayoutWeaponScreen();
}

TEST_F(DemoWeaponScreen, TheLevelDrawingBlinksThePickUpPromptOncePerHalfSecond)
{
    // Beside the pickups in room A he is offered one (context action 16).
    rifleman->instance->SetPosition(FVEC3(200.0f, 0.0f, 250.0f), 0);
    Frames(1);
    ASSERT_EQ(player->m_ContextAction, 16u);
    // The prompt's blink rearms in each dark quarter second and is spent
    // (with its sound) in each lit one: the frame's drawing runs it.
    int32_t rearmed = 0, spent = 0;
    for (int32_t i = 0; i < 25; ++i)
    {
        Frames(1);
        const bool lit = g_pGameClock->m_Time % 500 >= 250;
        if (!lit && player->m_PromptBlinkRearm == 1)
            ++rearmed;
        if (lit && player->m_PromptBlinkRearm == 0)
            ++spent;
    }
    EXPECT_GE(rearmed, 4);
    EXPECT_GE(spent, 4);

    // No prompt while the weapon screen is open.
    Open();
    for (int32_t i = 0; i < 10; ++i)
    {
        player->m_PromptBlinkRearm = 7;
        Play({});
        EXPECT_EQ(player->m_PromptBlinkRearm, 7u);
    }
    Close();
}

TEST_F(DemoWeaponScreen, TheStandingSelectionIsFramedAndAGlidingOneIsNot)
{
    static int32_t s_Frames = 0;
    ASSERT_NE(g_HudSheets.drawMenuFrame, nullptr) << "the start-up gives the carousels the menus' frame";
    struct Restore
    {
        void (*kept)(float, float, float, float) = g_HudSheets.drawMenuFrame;
        ~Restore() { g_HudSheets.drawMenuFrame = kept; }
    } restore;
    g_HudSheets.drawMenuFrame = [](float, float, float, float) { ++s_Frames; };
    Open();
    s_Frames = 0;
    Play({});
    EXPECT_EQ(s_Frames, 1);
    Play({{KEY_PAGEDOWN}, {}});
    s_Frames = 0;
    Play({{}, {KEY_PAGEDOWN}});
    EXPECT_EQ(s_Frames, 0) << "gliding";
    Close();
}

TEST_F(DemoWeaponScreen, TheCarouselBowsRightOnlyInTheFirstViewOfTheOnePlayerLayout)
{
    static float s_Left = 0.0f;
    struct Restore
    {
        void (*kept)(float, float, float, float) = g_HudSheets.drawMenuFrame;
        CSplitScreenSettings settings = g_SplitScreenSettings;
        ~Restore()
        {
            g_HudSheets.drawMenuFrame = kept;
            g_SplitScreenSettings = settings;
        }
    } restore;
    g_HudSheets.drawMenuFrame = [](float left, float, float, float) { s_Left = left; };
    Open();
    // The standing selection bows by the same amount one way or the other:
    // to the right only with split screen on in the one-player layout.
    struct Case
    {
        int32_t split, layoutWord;
        bool right;
    };
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}, {0, 1, false}};
    float left[2] = {}; // the frame's left edge bowed left, bowed right
    bool seen[2] = {};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "split " << c.split << ", layout word " << c.layoutWord);
        g_SplitScreenSettings.m_SplitScreen = c.split;
        g_SplitScreenSettings.m_LayoutWord = c.layoutWord;
        EXPECT_EQ(IsSinglePlayerLayout(), c.split && c.layoutWord ? 0 : 1);
        EXPECT_EQ(IsSplitLayoutKind2(), c.split);
        Play({});
        if (seen[c.right])
        {
            EXPECT_FLOAT_EQ(s_Left, left[c.right]);
        }
        left[c.right] = s_Left;
        seen[c.right] = true;
    }
    EXPECT_GT(left[1] - left[0], 32.0f * g_HudSheets.interfaceSheet->GetScaleX()) << "bowed each way";
    InitTwoPlayerLayout();
    EXPECT_EQ(g_SplitScreenSettings.m_LocalPlayers, 2);
    EXPECT_EQ(g_SplitScreenSettings.m_LayoutKind, 2);
    EXPECT_EQ(IsSinglePlayerLayout(), 1);
    EXPECT_EQ(IsSplitLayoutKind2(), 0);
    Close();
}
