// The door and target script functions reached through the script function
// table, as a level script calls them.

#include "script/ScriptFunctionTable.h"
#include "units/DoorRouteLinks.h"
#include "units/HLODoor.h"
#include "units/HLOTarget.h"
#include "units/HLOTestWorld.h"

#include <gtest/gtest.h>

namespace
{
class AnyGraph : public IDoorRouteLinks
{
public:
    int32_t HasGraph() override { return 1; }
    uint32_t MarkerCount() override { return 100; }
    int32_t AddLink(uint16_t, uint16_t) override { return 1; }
    int32_t RemoveLink(uint16_t, uint16_t) override { return 1; }
    void MarkDirty() override {}
};

class ObjectScriptFuncs : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                if (placement->objectType == HLOTYPE_DOOR)
                    return TrackedNew<CHLODoor>(
                               "ObjectScriptFuncsTest", MEMCAT_DEFAULT, *placement, nullptr, 0u,
                               DoorMotion{{}, FVEC3(0.0f, 90.0f, 0.0f), DOOR_CLOSED, 100, {}, nullptr})
                        .release();
                return TrackedNew<CHLOTarget>("ObjectScriptFuncsTest", MEMCAT_DEFAULT, *placement, nullptr,
                                              0u, TargetMotion{{}, {}, TARGET_LOWERED, 100})
                    .release();
            },
            0);
        SetDoorRouteLinks(&graph);
        door = static_cast<CHLODoor*>(Make(HLOTYPE_DOOR, HLOID_UNASSIGNED));
        target = static_cast<CHLOTarget*>(Make(HLOTYPE_TARGET, HLOID_UNASSIGNED));
        manager->AssignIDs();
        manager->BuildIDLookupArray();
    }
    void TearDown() override
    {
        SetDoorRouteLinks(nullptr);
        HLOTestWorld::TearDown();
    }

    AnyGraph graph;
    CHLODoor* door = nullptr;
    CHLOTarget* target = nullptr;
};
} // namespace

TEST_F(ObjectScriptFuncs, DoorSlotsOpenSetFlagsAndListLinks)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    t.DoorSetOpen(door->id, 1.0f);
    EXPECT_EQ(door->doorFlags, uint32_t(DOOR_MOVING));
    t.DoorSetFlags(door->id, DOOR_MOVING, DOOR_AUTO_OPEN | DOOR_CLOSED);
    EXPECT_EQ(door->doorFlags, uint32_t(DOOR_AUTO_OPEN | DOOR_CLOSED));
    EXPECT_EQ(t.DoorAddRouterLinks(door->id, 5, 6, 1), 0);
    EXPECT_EQ(t.DoorAddRouterLinks(door->id, 7, 8, 0), 1);
    // An id of another type is no door.
    EXPECT_EQ(t.DoorAddRouterLinks(target->id, 7, 8, 0), 0);
    t.DoorSetFlags(target->id, 0, 0xff);
    EXPECT_EQ(target->targetState, uint32_t(TARGET_LOWERED));
}

TEST_F(ObjectScriptFuncs, TargetSlotsRaiseAndRewriteTheStateWord)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    t.TargetSetRaised(target->id, 1.0f);
    EXPECT_EQ(target->targetState, uint32_t(TARGET_MOVING));
    t.HLOSetFlags(target->id, TARGET_MOVING, TARGET_LOWERED);
    EXPECT_EQ(target->targetState, uint32_t(TARGET_LOWERED));
    t.HLOSetFlags(door->id, 0xffffffff, 0);
    EXPECT_EQ(door->doorFlags, uint32_t(DOOR_CLOSED));
}
