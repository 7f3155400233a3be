// The demo level restarted as the menu's "Restart" does it, several times
// over, with a soldier killed in every run. Each start makes the physics kit's
// collision framework from the level's pool sizes file, which holds at least
// every model the level makes: the rag-doll pool's limb
// shapes, made at the first death after the load, still find room, so the
// soldier killed in a restarted level falls as a rag doll with a collision
// shape on every limb and no model is refused. Every start holds the same
// dynamic objects, kit bodies and models as the first: the restart leaves none
// of the earlier runs' behind. Restarted with its script, the level holds the
// same live blocks, owner by owner, after every restart.

#include <cstdlib>

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/RagDollDynObject.h"
#include "support/LiveBlocks.h"
#include "support/LogCapture.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoShots.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace
{
using namespace demo_ids;

class DemoRestart : public DemoShotsTestBase
{
protected:
    DemoRestart() : DemoShotsTestBase("demorestart") {}

    static std::array<int32_t, 3> Counts()
    {
        std::array<int32_t, 3> counts{};
        g_pDynamicsManager->GetCounts(&counts[0], &counts[1], &counts[2]);
        return counts;
    }
    // The level's pool sizes file as the level start wrote it.
    static std::string PoolSizesFile()
    {
        char* text = nullptr;
        int32_t length = 0;
        if (!loadFile(g_pEnvironment->GetLevelFileName("FAS"), &text, &length, nullptr, MEMCAT_DEFAULT))
            return {};
        std::string contents(text, size_t(length));
        TrackedDeleteArray("DemoRestart", text);
        return contents;
    }
};
} // namespace

TEST_F(DemoRestart, ASoldierKilledInARestartedLevelFallsWithEveryLimbsShape)
{
    LogCapture log;
    std::array<int32_t, 3> first{};
    for (int32_t run = 0; run < 4; ++run)
    {
        if (run > 0)
            session.Restart();
        ASSERT_FALSE(HasFatalFailure()) << "run " << run;
        ASSERT_NE(g_pDynamicsManager, nullptr);
        const std::array<int32_t, 3> counts = Counts();
        if (run == 0)
            first = counts;
        EXPECT_EQ(counts, first) << "run " << run << ": objects, kit bodies and models as the first start";
        // The level's pool sizes (the pack's own, which the game keeps) hold
        // every model the level makes.
        const std::string sizes = PoolSizesFile();
        const size_t models = sizes.find("\"MeModels\" ");
        ASSERT_NE(models, std::string::npos) << "run " << run << ": " << sizes;
        EXPECT_GE(std::atoi(sizes.c_str() + models + 11), counts[2]) << "run " << run << ": " << sizes;
        DemoLevelSession::PlayFrames(2);
        CHLOGrunt* lookout = Soldier(LOOKOUT);
        ASSERT_NE(lookout, nullptr);
        const FVEC3 from(0.0f, 0.0f, -1.0f);
        lookout->TakeDamage(&from, lookout->health + 1.0f, 1.0f, Soldier(RIFLEMAN), 0);
        ASSERT_LE(lookout->health, 0.0f);
        ASSERT_NE(lookout->ragDoll, nullptr) << "run " << run << ": he falls as a rag doll";
        auto* doll = static_cast<CRagDollDynObject*>(lookout->ragDoll);
        for (int32_t limb = 0; limb < RAGDOLL_BODY_COUNT; ++limb)
            EXPECT_NE(doll->GetLimbModel(limb)->m_pModel, nullptr) << "run " << run << ", limb " << limb;
        DemoLevelSession::PlayFrames(10);
    }
    EXPECT_FALSE(log.Contains("most models")) << log.Text();
}

namespace
{
// The demo level with its script ("Demo.dll"), which puts the crows in the
// sky on its first frame.
class DemoRestartScripted : public DemoLevelTestBase
{
protected:
    DemoRestartScripted() : DemoLevelTestBase("demorestartscript", "Demo.dll") {}
};
} // namespace

// A restart keeps the world's loaded objects and finds them again, so each
// start holds as many blocks as the one before, made at the same places. The
// first restart may still fill what lives for the whole run.
TEST_F(DemoRestartScripted, EveryRestartLeavesTheLiveBlocksOfEachOwnerAsTheyWere)
{
    session.Restart();
    DemoLevelSession::PlayFrames(3);
    for (int32_t run = 2; run <= 4; ++run)
    {
        const LiveBlocks before;
        session.Restart();
        ASSERT_FALSE(HasFatalFailure()) << "run " << run;
        DemoLevelSession::PlayFrames(3);
        const LiveBlocks after;
        EXPECT_EQ(before.Changes(after), "")
            << "run " << run << ": blocks gained (+) or lost (-) by the restart";
    }
}
