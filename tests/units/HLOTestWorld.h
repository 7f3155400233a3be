#pragma once
// A small world for object tests: a manager with the test's factory as the
// global one, a game clock the test sets, and the level events recorded.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class HLOTestWorld : public ::testing::Test
{
protected:
    // Every event: its code and its argument block (as many words as the
    // sender gave; three are kept).
    static std::vector<std::vector<int32_t>>& Events()
    {
        static std::vector<std::vector<int32_t>> events;
        return events;
    }
    // What a destroyed-object event's third word is answered with.
    static int32_t& DestroyedAnswer()
    {
        static int32_t answer = 1;
        return answer;
    }

    void StartWorld(HLOFactoryCallback factory, uint32_t now)
    {
        manager = TrackedNew<CHLOManager>("HLOTestWorld", MEMCAT_DEFAULT, 3, 10, 1);
        manager->factory = factory;
        g_pHLOManager = manager.get();
        savedClock = g_pGameClock;
        clock.m_Time = now;
        g_pGameClock = &clock;
        savedSender = g_pfnHLOLevelEvent;
        g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
        {
            Events().push_back({code, args[0], code == HLOEVENT_QUERY_DESTRUCTION ? 0 : args[1]});
            if (code == HLOEVENT_OBJECT_DESTROYED)
                args[2] = DestroyedAnswer();
            return 0;
        };
        Events().clear();
        DestroyedAnswer() = 1;
    }
    void TearDown() override
    {
        g_pfnHLOLevelEvent = savedSender;
        g_pGameClock = savedClock;
        manager.reset();
        g_pHLOManager = nullptr;
    }
    CHLO* Make(uint32_t type, HLOID id, int8_t priority = 0, uint32_t flags = HLOFLAG_ACTIVE,
               uint8_t side = 0)
    {
        HLOPlacement placement{};
        placement.objectType = type;
        placement.objectFlags = flags;
        placement.id = id;
        placement.bytes[0] = side;
        placement.bytes[1] = priority;
        return CreateHLO_callback(&placement);
    }
    // Sets the clock and runs one frame of the manager.
    void At(uint32_t ms)
    {
        clock.m_Time = ms;
        manager->UpdateAll();
    }

    TrackedPtr<CHLOManager> manager;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    HLOLevelEventSender savedSender = nullptr;
};
} // namespace
