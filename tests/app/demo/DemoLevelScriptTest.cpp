// The demo level started through its own level script ("Demo.dll"): the
// script's init loads the level through the script function table (the
// soldiers' animations, its texts, the world, the map image and box), and
// the level frame then calls the script every frame.

#include "Screens/ingame/MapViewScreens.h"
#include "app/Loader.h"
#include "render/text/Locale.h"
#include "script/AnimSlots.h"
#include "script/LevelScriptInterface.h"
#include "support/DemoLevelSession.h"
#include "units/objects/HLOManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr HLOID RIFLEMAN = 401;

class DemoLevelScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        session.Start("Demo.dll");
        if (!HasFatalFailure())
            goToScreen(SCREEN_IN_GAME);
    }
    void TearDown() override { session.Stop(); }

    // The frames the script counted, read from the state it saves.
    static int32_t ScriptFrames()
    {
        LevelCallbacks* callbacks = GetLevelCallbacks();
        uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
        if (!callbacks || callbacks->LevelSaveState(slot) != slot + LEVEL_SCRIPT_SAVE_SLOT_BYTES)
            return -1;
        int32_t frames = 0;
        std::memcpy(&frames, slot, sizeof frames);
        return frames;
    }

    DemoLevelSession session{"demolevelscript"};
};
} // namespace

TEST_F(DemoLevelScript, ItsInitLoadsTheWorldTheAnimationsTheTextsAndTheMap)
{
    ASSERT_NE(GetLevelCallbacks(), nullptr);
    // The world of Demo.env, with the squad placed in it.
    ASSERT_NE(g_pHLOManager, nullptr);
    EXPECT_NE(g_pHLOManager->GetHLOByID(RIFLEMAN), nullptr);
    // The pack's soldier animations in their slots.
    EXPECT_NE(AnimSlotTable[FindAnimSlot("STANDING_WALK_WITH_RIFLE")].anim, nullptr);
    // The script's own string table.
    ASSERT_NE(g_pLocale, nullptr);
    EXPECT_NE(g_pLocale->GetString(CLocale::GetTextId("DEMO_ALARM_ON")), CLocale::GetMissingString());
    // The map image and the world box the script gives.
    EXPECT_EQ(g_MapViewState.imageIndex, 0);
    EXPECT_FLOAT_EQ(g_MapViewState.worldOrigin.x, -120.0f);
    EXPECT_FLOAT_EQ(g_MapViewState.worldOrigin.z, -2200.0f);
    EXPECT_FLOAT_EQ(g_MapViewState.worldExtent.x, 4220.0f);
    EXPECT_FLOAT_EQ(g_MapViewState.worldExtent.z, 3320.0f);
}

TEST_F(DemoLevelScript, TheLevelFrameCallsTheScriptEveryFrame)
{
    ASSERT_EQ(ScriptFrames(), 0);
    DemoLevelSession::PlayFrames(3);
    EXPECT_EQ(ScriptFrames(), 3);
}
