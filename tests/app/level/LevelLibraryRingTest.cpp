// A level library's own timed callbacks, queued through the script function
// table, leave the ring when the library is released; the game's callbacks
// stay.

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/Loader.h"
#include "engine/EngineRoot.h"
#include "movie/TimedCallbackRing.h"
#include "platform/module/Module.h"
#include "script/ScriptFunctionTable.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The ring in place for the test, and no library left bound after it.
struct RingInPlace
{
    explicit RingInPlace(CTimedCallbackRing* ring) : saved(g_pTimedCallbackRing), folder(GetPluginFolder())
    {
        g_pTimedCallbackRing = ring;
        SetPluginFolder((BinaryDir() + "/tests/plugins").c_str());
    }
    ~RingInPlace()
    {
        g_Loader.FreeLevelLibrary();
        g_pTimedCallbackRing = saved;
        SetPluginFolder(folder.c_str());
    }
    CTimedCallbackRing* saved;
    std::string folder;
};
} // namespace

TEST(LevelLibraryRing, ReleasingALibraryDropsTheCallbacksItQueued)
{
    CLinearBuffer buffer{65536, "library ring test"};
    CGameClock game, real;
    CTimedCallbackRing ring{8};
    ring.SetClocks(&game, &real);
    ASSERT_EQ(ring.Allocate(&buffer), 1);
    RingInPlace inPlace(&ring);

    ASSERT_EQ(g_Loader.BindLevelLibrary("TestLevelNoCheck.dll"), 1);
    // A function of the library stands for a callback it would queue; the
    // record is never run here.
    auto inLibrary =
        reinterpret_cast<ScriptRingCallback>(reinterpret_cast<void (*)()>(GetLevelCallbacks()->LevelUpdate));
    TimedCallbackRecord* scripted = g_ScriptFunctionTable.QueueCameraEvent(inLibrary, 1, 2, 1000.0f);
    TimedCallbackRecord* camera = g_ScriptFunctionTable.QueueCameraEventObject(1, 1000.0f);
    ASSERT_TRUE(scripted && camera);

    g_Loader.FreeLevelLibrary();
    EXPECT_EQ(scripted->kind, TIMED_CALLBACK_FREE);
    EXPECT_EQ(scripted->callback, nullptr);
    EXPECT_EQ(camera->kind, TIMED_CALLBACK_PENDING);
}
