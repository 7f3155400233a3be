// Pop-up targets: raising and lowering by ID, the motion's timing, and hits
// reaching the level script as events.

#include "units/HLOTarget.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "units/HLOEvents.h"
#include "units/HLOManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Hits as code, first and second argument word; for an object hit these are the target's id and
// the attacker's id. SetUp clears the list and installs RecordEvent as the global sender, so a
// test sees only its own hits. Motion is driven separately: a request by id changes a target's
// state word, and At moves the clock and updates the manager until the move time has passed.
std::vector<std::vector<int32_t>> s_Events;

// Reads two argument words whatever the code, so every event sent in these tests must supply both.
int32_t RecordEvent(int32_t code, int32_t* args)
{
    s_Events.push_back({code, args[0], args[1]});
    return 0;
}

class HLOTargetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = TrackedNew<CHLOManager>("HLOTargetTest", MEMCAT_DEFAULT, 3, 10, 1);
        manager->factory = [](HLOPlacement& placement) -> CHLO*
        {
            // Any other type becomes a plain object, which gives the tests an id that exists but
            // names no target.
            if (placement.type != HLOTYPE_TARGET)
                return TrackedNew<CHLO>("HLOTargetTest", MEMCAT_DEFAULT, placement, nullptr, 0u).release();
            // The low two bits of the placement's priority are the starting state, and 400 is the
            // move time in milliseconds.
            const TargetMotion motion{FVEC3(0.0f, 100.0f, 0.0f), FVEC3(0.0f, 0.0f, 0.0f),
                                      placement.listPriority & 3u, 400};
            return TrackedNew<CHLOTarget>("HLOTargetTest", MEMCAT_DEFAULT, placement, nullptr, 0u, motion)
                .release();
        };
        g_pHLOManager = manager.get();
        savedClock = g_pGameClock;
        clock.m_Time = 1000;
        g_pGameClock = &clock;
        savedSender = g_pfnHLOLevelEvent;
        g_pfnHLOLevelEvent = RecordEvent;
        s_Events.clear();
        lowered = Make(HLOTYPE_TARGET, 2, 1);
        raised = Make(HLOTYPE_TARGET, 0, 2);
        shooter = Make(HLOTYPE_FEATURE, 0, 3);
        // Comes after the three objects are made, because the tests then address them by id.
        manager->BuildIDLookupArray();
    }
    void TearDown() override
    {
        g_pfnHLOLevelEvent = savedSender;
        g_pGameClock = savedClock;
        g_pHLOManager = nullptr;
    }
    // The initial state travels in listPriority, where the factory picks it up.
    CHLOTarget* Make(uint32_t type, int8_t initialState, HLOID id)
    {
        HLOPlacement placement;
        placement.type = type;
        placement.flags = HLOFLAG_ACTIVE;
        placement.id = id;
        placement.listPriority = initialState;
        return static_cast<CHLOTarget*>(CreateHLO_callback(placement));
    }
    // Takes an absolute time, not a step; the clock is set first so that the update sees it.
    void At(uint32_t ms)
    {
        clock.m_Time = ms;
        manager->UpdateAll();
    }

    TrackedPtr<CHLOManager> manager;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    HLOLevelEventSender savedSender = nullptr;
    CHLOTarget* lowered = nullptr;
    CHLOTarget* raised = nullptr;
    CHLOTarget* shooter = nullptr;
};
} // namespace

TEST_F(HLOTargetFixture, ARaiseRunsForTheMoveTimeAndIgnoresRequestsMeanwhile)
{
    EXPECT_EQ(lowered->targetState, uint32_t(TARGET_LOWERED));
    // The lowered bit goes at once: while moving, it tells where the target will end, not where it
    // is.
    TargetSetRaised(1, 1.0f);
    EXPECT_EQ(lowered->targetState, uint32_t(TARGET_MOVING));
    At(1200);
    TargetSetRaised(1, 0.0f);
    EXPECT_EQ(lowered->targetState, uint32_t(TARGET_MOVING));
    // The move began at 1000 and takes 400 ms, so 1399 is the last moment still in motion.
    At(1399);
    EXPECT_TRUE(lowered->targetState & TARGET_MOVING);
    At(1400);
    EXPECT_EQ(lowered->targetState, 0u);
    // Raising a raised target changes nothing.
    TargetSetRaised(1, -1.0f);
    // A lower request would have set the moving and lowered bits, so -1.0 is not taken as one.
    EXPECT_EQ(lowered->targetState, 0u);
}

TEST_F(HLOTargetFixture, ALowerRequestOnARaisedTargetEndsLowered)
{
    // Zero asks for lowering, and the lowered bit is set from the start of the move.
    TargetSetRaised(2, 0.0f);
    EXPECT_EQ(raised->targetState, uint32_t(TARGET_MOVING | TARGET_LOWERED));
    At(1400);
    EXPECT_EQ(raised->targetState, uint32_t(TARGET_LOWERED));
}

TEST_F(HLOTargetFixture, HitsWithAnAttackerReachTheLevelEventWithBothIds)
{
    lowered->NotifyHit(50.0f, shooter);
    raised->TakeDamage(nullptr, 10.0f, 1.0f, shooter, 0);
    // A hit without an attacker sends nothing, hence two events from three hits.
    lowered->NotifyHit(50.0f, nullptr);
    EXPECT_EQ(s_Events,
              (std::vector<std::vector<int32_t>>{{HLOEVENT_OBJECT_HIT, 1, 3}, {HLOEVENT_OBJECT_HIT, 2, 3}}));
}

TEST_F(HLOTargetFixture, SetFlagsRewritesTheStateWordWithoutStartingAMove)
{
    // The second argument holds the bits to clear, the third those to set.
    HLOSetFlags(1, TARGET_LOWERED, 0);
    EXPECT_EQ(lowered->targetState, 0u);
    HLOSetFlags(1, 0, 0x100);
    EXPECT_EQ(lowered->targetState, 0x100u);
    // An id that names no target changes nothing.
    HLOSetFlags(3, 0, 0xff);
    // Id 3 exists but is no target, and 77 was never made.
    HLOSetFlags(77, 0, 0xff);
    TargetSetRaised(3, 1.0f);
    EXPECT_EQ(raised->targetState, 0u);
}
