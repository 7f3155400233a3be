// The level's animation events reach the object that owns the instance: the
// handler is given to every event of every cached animation, an owner gets
// each event's code, an instance without owner ignores its events.

#include "app/level/LevelAnimEvents.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "anim/AnimInstance.h"
#include "anim/AnimManager.h"
#include "app/GameSystem.h"
#include "units/objects/HLO.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Hangs animations on two local managers, has the level's handler installed on their events
// through the global manager pointers, then fires those events by hand. This owner keeps the first
// word of each message, so the test can compare codes with event kinds.
class RecordingOwner : public CHLO
{
public:
    RecordingOwner() : CHLO(HLOPlacement(), nullptr) {}
    void HandleMessage(const int32_t* message) override { codes.push_back(message[0]); }
    std::vector<int32_t> codes;
};

CAnim* CachedAnim(CAnimManager& manager, std::initializer_list<int32_t> kinds)
{
    CAnim* anim = TrackedNew<CAnim>("LevelAnimEventsTest", MEMCAT_DEFAULT).release();
    for (int32_t kind : kinds)
    {
        AnimEvent e;
        e.kind = kind;
        anim->AddAnimEvent(e);
    }
    // The old head is linked before it is replaced, or earlier animations would drop off the list:
    // engine ends as breathe, then walk.
    anim->m_pNext = manager.m_pHead;
    manager.m_pHead = anim;
    return anim;
}
} // namespace

TEST(LevelAnimEventsTest, EveryCachedEventPassesItsCodeToTheOwner)
{
    CAnimManager engine, startup;
    CAnim* walk = CachedAnim(engine, {1, 2});
    CAnim* breathe = CachedAnim(engine, {3});
    CAnim* scripted = CachedAnim(startup, {1});
    CAnimManager* oldEngine = g_pAnimManager;
    CAnimManager* oldStartup = g_pGameAnimManager;
    g_pAnimManager = &engine;
    g_pGameAnimManager = &startup;
    levelSetAnimEventHandler();
    // Put back before any check runs, as both managers are locals and the globals would dangle
    // after the test.
    g_pAnimManager = oldEngine;
    g_pGameAnimManager = oldStartup;
    for (CAnim* a : {walk, breathe, scripted})
        for (const AnimEvent& e : a->m_Events)
            EXPECT_EQ(e.handler, &GameAnimEventHandler);

    RecordingOwner owner;
    CAnimInstance instance;
    instance.m_pOwner = &owner;
    for (CAnim* a : {walk, breathe})
        for (AnimEvent& e : a->m_Events)
            e.handler(&e, &instance);
    // Walk gives 1 and 2, breathe 3, in firing order.
    EXPECT_EQ(owner.codes, (std::vector<int32_t>{1, 2, 3}));

    // Neither an ownerless instance nor a null event may add a fourth code.
    instance.m_pOwner = nullptr;
    scripted->m_Events[0].handler(&scripted->m_Events[0], &instance);
    GameAnimEventHandler(nullptr, &instance);
    EXPECT_EQ(owner.codes.size(), 3u);
}
