// The AI handler's pass over the other kinds of objects: one object of each
// kind per frame from its cursor, round the sides, and the cursors kept off
// objects that leave the active lists and on objects that join empty ones.

#include "units/AIHandler.h"
#include "units/HLOTestWorld.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// The IDs whose secondary update ran, in order.
std::vector<HLOID>& Visits()
{
    static std::vector<HLOID> visits;
    return visits;
}

class VisitedObject : public CHLO
{
public:
    VisitedObject(const HLOPlacement& placement) : CHLO(placement, nullptr) {}
    void SetActive(int32_t flag) override { SetActiveTellingAI(flag); }
    void SecondaryUpdate() override { Visits().push_back(id); }
};

class AIHandlerSlices : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            { return TrackedNew<VisitedObject>("AIHandlerTest", MEMCAT_DEFAULT, *placement).release(); },
            1000);
        clock.m_Running = 1;
        Visits().clear();
    }
    void TearDown() override
    {
        g_pAIHandler = nullptr;
        HLOTestWorld::TearDown();
    }
    CHLO* Place(uint8_t side, uint32_t type, HLOID id, uint32_t flags = HLOFLAG_ACTIVE)
    {
        return Make(type, id, 0, flags, side);
    }
    // The IDs visited over a number of frames.
    std::vector<HLOID> Frames(CAIHandler& handler, int32_t count)
    {
        Visits().clear();
        for (int32_t i = 0; i < count; i++)
            handler.Update();
        return Visits();
    }
};
} // namespace

TEST_F(AIHandlerSlices, EachFrameVisitsOneObjectOfEachKindRoundTheSides)
{
    Place(0, HLOTYPE_FEATURE, 1);
    Place(0, HLOTYPE_FEATURE, 2);
    Place(2, HLOTYPE_FEATURE, 3);
    Place(1, HLOTYPE_DOOR, 10);
    Place(1, HLOTYPE_GRUNT, 20);
    CAIHandler handler;
    g_pAIHandler = &handler;
    // Features and the door alternate within a frame; the soldier's kind
    // has no secondary update (and this double, no soldier, no AI slice).
    const std::vector<HLOID> visits = Frames(handler, 6);
    ASSERT_EQ(visits.size(), 12u);
    std::vector<HLOID> features;
    for (size_t i = 0; i < visits.size(); i += 2)
    {
        features.push_back(visits[i]);
        EXPECT_EQ(visits[i + 1], 10) << i;
    }
    // Every feature once in each round of three frames, in the same order.
    std::vector<HLOID> round(features.begin(), features.begin() + 3);
    std::sort(round.begin(), round.end());
    EXPECT_EQ(round, (std::vector<HLOID>{1, 2, 3}));
    EXPECT_TRUE(std::equal(features.begin(), features.begin() + 3, features.begin() + 3));
    // A paused game clock gives no AI.
    clock.m_Running = 0;
    EXPECT_TRUE(Frames(handler, 2).empty());
}

TEST_F(AIHandlerSlices, CursorsLeaveDeactivatedObjectsAndTakeTheFirstToArrive)
{
    CHLO* a = Place(0, HLOTYPE_TARGET, 1);
    CHLO* b = Place(1, HLOTYPE_TARGET, 2);
    CHLO* later = Place(0, HLOTYPE_CORPSE, 3, 0);
    CAIHandler handler;
    g_pAIHandler = &handler;
    EXPECT_EQ(handler.m_Cursors[AIKIND_TARGETS].object, a);
    EXPECT_EQ(handler.m_Cursors[AIKIND_CORPSES].object, nullptr);
    // Leaving under the cursor moves it on to the next side's list.
    a->SetActive(0);
    EXPECT_EQ(handler.m_Cursors[AIKIND_TARGETS].object, b);
    EXPECT_EQ(handler.m_Cursors[AIKIND_TARGETS].side, 1);
    EXPECT_EQ(Frames(handler, 3), (std::vector<HLOID>{2, 2, 2}));
    // The only one leaving empties it; a newcomer to an empty cursor takes it.
    b->SetActive(0);
    EXPECT_EQ(handler.m_Cursors[AIKIND_TARGETS].object, nullptr);
    EXPECT_TRUE(Frames(handler, 1).empty());
    later->SetActive(1);
    EXPECT_EQ(handler.m_Cursors[AIKIND_CORPSES].object, later);
    EXPECT_EQ(Frames(handler, 1), (std::vector<HLOID>{3}));
}

TEST(AIHandlerKinds, EachSlicedTypeHasItsCursorAndTheOthersNone)
{
    const struct
    {
        uint32_t type;
        int32_t kind;
    } cases[] = {
        {HLOTYPE_GRUNT, AIKIND_GRUNTS},
        {HLOTYPE_VEHICLE, AIKIND_VEHICLES},
        {HLOTYPE_FEATURE, AIKIND_FEATURES},
        {HLOTYPE_TARGET, AIKIND_TARGETS},
        {HLOTYPE_DESTRUCTIBLE, AIKIND_DESTRUCTIBLES},
        {HLOTYPE_WEAPON, AIKIND_WEAPONS},
        {HLOTYPE_DOOR, AIKIND_DOORS},
        {HLOTYPE_CORPSE, AIKIND_CORPSES},
        {HLOTYPE_BOID, AIKIND_NONE},
        {HLOTYPE_ITEM, AIKIND_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAIHandler::KindOfType(c.type), c.kind) << c.type;
}
