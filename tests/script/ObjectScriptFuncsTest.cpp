// The door and target script functions reached through the script function
// table, as a level script calls them.

#include "script/ScriptFunctionTable.h"
#include "units/HLOTestWorld.h"
#include "units/objects/DoorRouteLinks.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOTarget.h"

#include <gtest/gtest.h>

namespace
{
// Accepts any link and keeps none: a graph exists, 100 markers cover the numbers 5 to 8 used
// below, and adding or removing answers 1. A refused link in a test therefore comes from the door
// side, not from here.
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
    // Order matters: the world must run before Make, and both objects start without an id. The
    // tests reach them only through door->id and target->id, so the ids are assigned and the
    // lookup built last, once both exist.
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                // Whatever is not a door becomes a target, so the unchecked casts below hold only
                // for the two types asked for here. release() gives up ownership, leaving the
                // caller of the factory with the raw pointer.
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
        // The links point at a member of this fixture, so they are cleared before the fixture goes
        // away and leaves the pointer dangling.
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
    // The whole word is compared: the door began with DOOR_CLOSED alone, so opening must drop that
    // bit as well as set DOOR_MOVING.
    EXPECT_EQ(door->doorFlags, uint32_t(DOOR_MOVING));
    // The second argument is the mask to clear, the third the bits to set: DOOR_MOVING goes, the
    // other two come in.
    t.DoorSetFlags(door->id, DOOR_MOVING, DOOR_AUTO_OPEN | DOOR_CLOSED);
    EXPECT_EQ(door->doorFlags, uint32_t(DOOR_AUTO_OPEN | DOOR_CLOSED));
    EXPECT_EQ(t.DoorAddRouterLinks(door->id, 5, 6, 1), 0);
    EXPECT_EQ(t.DoorAddRouterLinks(door->id, 7, 8, 0), 1);
    // An id of another type is no door.
    EXPECT_EQ(t.DoorAddRouterLinks(target->id, 7, 8, 0), 0);
    // Clears nothing and would set the low eight bits, so an unchanged TARGET_LOWERED shows the
    // call left the target's state alone.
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
    // A door's state word is its door flags.
    t.HLOSetFlags(door->id, DOOR_CLOSED, DOOR_AUTO_CLOSE);
    // SetUp left DOOR_CLOSED as the only bit; clearing it and setting DOOR_AUTO_CLOSE leaves just
    // the latter.
    EXPECT_EQ(door->doorFlags, uint32_t(DOOR_AUTO_CLOSE));
}

// A civilian pop-up target is told by its state word, whatever the object's
// own flags hold.
TEST_F(ObjectScriptFuncs, ACivilianTargetIsToldByItsStateWord)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    const struct
    {
        // The third row puts the civilian bit in the object's flags only and expects 0, which
        // tells the two words apart.
        uint32_t state, flags;
        int32_t civilian;
    } cases[] = {
        {TARGET_LOWERED | TARGET_CIVILIAN, 0, 1},
        {TARGET_CIVILIAN, 0, 1},
        {TARGET_LOWERED, TARGET_CIVILIAN, 0},
        {0, 0, 0},
    };
    const uint32_t flags = target->flags;
    for (const auto& c : cases)
    {
        target->targetState = c.state;
        // Built from the saved flags each time, so the bit added by the third row doesn't leak
        // into the fourth.
        target->flags = flags | c.flags;
        EXPECT_EQ(t.UnitIsCivilian(target->id), c.civilian) << c.state << " " << c.flags;
    }
    target->flags = flags;
    EXPECT_EQ(t.UnitIsCivilian(door->id), 0);
}

// The door-flag slots a level script calls, each from a closed door at rest:
// the flags it leaves and what the state-word queries then answer.
TEST_F(ObjectScriptFuncs, DoorFlagSlotsSetTheBitsTheDoorsOwnChecksRead)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    const struct
    {
        const char* slot;
        // A plain function pointer, so the lambdas can't capture; the table and the door's id are
        // passed in instead.
        void (*call)(const ScriptFunctionTable&, HLOID);
        uint32_t flags;
    } cases[] = {
        {"DoorOpenAndHold", [](const ScriptFunctionTable& f, HLOID id) { f.DoorOpenAndHold(id); },
         DOOR_MOVING | DOOR_AUTO_OPEN | DOOR_AUTO_OPEN_SWINGING},
        {"DoorEnableAutoClose", [](const ScriptFunctionTable& f, HLOID id) { f.DoorEnableAutoClose(id); },
         DOOR_CLOSED | DOOR_AUTO_CLOSE | DOOR_AUTO_OPEN},
        {"DoorRelease", [](const ScriptFunctionTable& f, HLOID id) { f.DoorRelease(id); }, DOOR_CLOSED},
        {"SetAllDoorsStateBits",
         [](const ScriptFunctionTable& f, HLOID) { f.SetAllDoorsStateBits(DOOR_CLOSED, DOOR_SLIDING); },
         DOOR_SLIDING | DOOR_AUTO_CLOSE | DOOR_AUTO_OPEN},
    };
    for (const auto& c : cases)
    {
        // Each row restarts from the same three bits, since the call before it rewrote the word.
        // DoorOpenAndHold, for example, must lose DOOR_CLOSED and DOOR_AUTO_CLOSE, keep
        // DOOR_AUTO_OPEN and add two more.
        door->doorFlags = DOOR_CLOSED | DOOR_AUTO_CLOSE | DOOR_AUTO_OPEN;
        c.call(t, door->id);
        EXPECT_EQ(door->doorFlags, c.flags) << c.slot;
        // Answers the inverse of the closed bit: 1 after DoorOpenAndHold, 0 after DoorRelease.
        EXPECT_EQ(t.UnitIsNotFlag2(door->id), (c.flags & DOOR_CLOSED) ? 0 : 1) << c.slot;
        EXPECT_EQ(t.DoorIsSliding(door->id), (c.flags & DOOR_SLIDING) ? 1 : 0) << c.slot;
    }
    // A lowered target counts as closed; a target is never a sliding door.
    EXPECT_EQ(t.UnitIsNotFlag2(target->id), 0);
    EXPECT_EQ(t.DoorIsSliding(target->id), 0);
}
