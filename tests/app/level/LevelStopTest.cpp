#include "app/level/LevelStop.h"

#include "app/Loader.h"
#include "platform/module/Module.h"
#include "script/AnimSlots.h"
#include "script/LoaderServices.h"
#include "script/ScriptFuncs.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

namespace
{
CAnim* const kAnim = reinterpret_cast<CAnim*>(uintptr_t(0x2000));
CHLO* const kUnit = reinterpret_cast<CHLO*>(uintptr_t(0x3000));
} // namespace

// The level stop frees the level's library, clears what the script functions
// kept and forgets the animation slots; run again, or with no level, it does
// nothing.
TEST(LevelStop, TakesDownTheLibraryTheScriptStateAndTheSlots)
{
    LoaderServices saved = g_LoaderServices;
    g_LoaderServices.AddAnimation = [](const char*) { return kAnim; };
    g_LoaderServices.IsLevelReplaying = [] { return int32_t(0); };
    SetPluginFolder((BinaryDir() + "/tests/plugins").c_str());

    levelShutDown(); // with no level loaded

    ASSERT_EQ(g_Loader.BindLevelLibrary("TestLevelNoCheck.dll"), 1);
    ASSERT_EQ(LoadAnimSlot("SCRIPTED_ANIM_1", "wave.prs"), 1);
    NextUnitCursor = 17;
    SavedPlayerUnits[0] = kUnit;
    SavedPlayerUnits[3] = kUnit;

    levelShutDown();
    EXPECT_EQ(GetLevelCallbacks(), nullptr);
    EXPECT_EQ(g_LevelLibrary.handle, nullptr);
    EXPECT_EQ(NextUnitCursor, 0u);
    for (CHLO* unit : SavedPlayerUnits)
        EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(AnimSlotTable[SCRIPTED_ANIM_1].anim, nullptr);

    levelShutDown();
    EXPECT_EQ(g_LevelLibrary.handle, nullptr);

    // A replay keeps the animation slots for the next run of the level.
    g_LoaderServices.IsLevelReplaying = [] { return int32_t(1); };
    AnimSlotTable[SCRIPTED_ANIM_2].anim = kAnim;
    levelShutDown();
    EXPECT_EQ(AnimSlotTable[SCRIPTED_ANIM_2].anim, kAnim);
    AnimSlotTable[SCRIPTED_ANIM_2].anim = nullptr;
    g_LoaderServices = saved;
}
