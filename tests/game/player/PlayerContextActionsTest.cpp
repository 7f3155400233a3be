// The ACTION key's context action over hand-made layouts: which code the
// player's soldier is offered (a ladder end in reach, a door's use point,
// a wounded comrade with a medical kit in hand, defusing, the script's own
// code, the ladder he hangs on) and what pressing ACTION (or holding FIRE to
// heal) does with it.

#include "game/ContextActionWorld.h"
#include "game/KeyLockList.h"
#include "units/objects/HLODoor.h"
#include "units/weapons/HLOItem.h"
#include "world/effects/MarkerPairList.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Each test places ladders, doors, comrades or a medical kit around one soldier, who stands at the
// origin facing +z, then compares the code that Offered() returns with the one expected.
// Offered(true) also carries the action out, so the tests that use it go on to check the soldier's
// state or the events raised. The script's answers are supplied by small callbacks that write into
// the args array.
class PlayerContextActions : public ContextActionWorld
{
protected:
    void SetUp() override
    {
        // The ladder list is global, so it is emptied on both sides of a test: ladder indices
        // start at 0 and no ladder reaches the next test.
        g_LadderList.Clear();
        ContextActionWorld::SetUp();
    }
    void TearDown() override
    {
        g_LadderList.Clear();
        ContextActionWorld::TearDown();
    }
    CHLOGrunt* Comrade(float x, float z)
    {
        CHLOGrunt* other = Place("SAS_Sniper", 0, 3);
        other->instance->SetPosition(FVEC3(x, 0.0f, z), 0);
        other->instance->m_LastDrawnFrame = g_RenderFrame;
        return other;
    }
    // The soldier gets only a raw pointer to the kit; the fixture keeps ownership, so a second
    // call would replace the kit he holds.
    CHLOItem* HoldMediKit(uint32_t count)
    {
        kitRecord = InventoryStats{};
        kitRecord.statType = STAT_MEDI_KIT;
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_ITEM;
        kit = TrackedNew<CHLOItem>("PlayerContextActions", MEMCAT_DEFAULT, placement, &kitRecord, 0u);
        // A carried kit's uses are his medical kit count.
        kit->count = count;
        soldier->mediKitCount = int32_t(count);
        kit->owner = soldier;
        soldier->heldItem = kit.get();
        return kit.get();
    }

    // Declared before the kit that is built from its address, so it is destroyed after it.
    InventoryStats kitRecord{};
    TrackedPtr<CHLOItem> kit;
};
} // namespace

TEST_F(PlayerContextActions, ContextActionsNothingInReachOffersNothing)
{
    EXPECT_EQ(Offered(), 0u);
    EXPECT_EQ(Offered(true), 0u);
    EXPECT_EQ(soldier->action, ACTION_STANCE);
}

TEST_F(PlayerContextActions, ContextActionsALadderEndInReachIsClimbedAndLeftFromTheLadder)
{
    struct Layout
    {
        FVEC3 bottom;
        float ladderYaw;
        uint32_t offered;
        const char* what;
    };
    const Layout layouts[] = {
        {FVEC3(0.0f, 0.0f, 50.0f), 0.0f, 6u, "50 units ahead, facing along it"},
        {FVEC3(0.0f, 0.0f, 101.0f), 0.0f, 0u, "past the 100 units of reach"},
        {FVEC3(0.0f, 0.0f, 50.0f), 90.0f, 0u, "its bottom turned 90 degrees away from his facing"},
        {FVEC3(0.0f, 0.0f, 50.0f), 40.0f, 6u, "within 45 degrees of his facing"},
    };
    for (const Layout& layout : layouts)
    {
        g_LadderList.Clear();
        // Every ladder rises 300 units straight up from its bottom point; only the distance and
        // the yaw vary between rows.
        g_LadderList.Add(MarkerPair{layout.bottom, layout.bottom + FVEC3(0.0f, 300.0f, 0.0f), 0.0f,
                                    layout.ladderYaw, 0, nullptr});
        EXPECT_EQ(Offered(), layout.offered) << layout.what;
    }
    // Climbing: he mounts at the bottom point, hangs on ladder 0, and the
    // ladder he hangs on offers getting off.
    ASSERT_EQ(Offered(true), 6u);
    // The list was cleared for each row, so the last row's ladder, the one at yaw 40, is the only
    // entry and has index 0.
    EXPECT_EQ(soldier->ladder, 0);
    EXPECT_TRUE(soldier->IsOnLadder());
    EXPECT_EQ(soldier->GetPosition().z, 50.0f);
    EXPECT_EQ(Offered(), 2u);
    // Only the ladder index is taken away; his action is still the climbing one, which must not
    // offer getting off by itself.
    soldier->ladder = -1;
    EXPECT_EQ(Offered(), 0u) << "on a ladder action without a ladder: nothing";
}

TEST_F(PlayerContextActions, ContextActionsTheLevelScriptMayRefuseALadderOrOfferItsOwnCode)
{
    g_LadderList.Add(
        MarkerPair{FVEC3(0.0f, 0.0f, 50.0f), FVEC3(0.0f, 300.0f, 50.0f), 0.0f, 0.0f, 0, nullptr});
    // Setting args[1] to 0 on code 61 refuses the ladder, although it lies in reach at 50 units.
    Script() = [](int32_t code, int32_t* args)
    {
        if (code == 61)
            args[1] = 0;
    };
    EXPECT_EQ(Offered(true), 0u);
    EXPECT_EQ(soldier->ladder, -1);

    Script() = [](int32_t code, int32_t* args)
    {
        if (code == 35)
            args[1] = 77;
    };
    // Emptied here so that the two events counted below come from this one press.
    ScriptEvents().clear();
    EXPECT_EQ(Offered(true), 77u);
    EXPECT_EQ(soldier->ladder, -1) << "the script's code replaces the ladder";
    ASSERT_EQ(ScriptEvents().size(), 2u);
    EXPECT_EQ(ScriptEvents()[1], (std::vector<int32_t>{20, soldier->id})) << "the script hears its action";
}

TEST_F(PlayerContextActions, ContextActionsADoorUsePointNearAndInFrontUnlessLocked)
{
    CHLODoor* door = MakePackDoor("Door_Wood", 900);
    ASSERT_NE(door, nullptr) << "the factory makes a door of the row";
    door->doorFlags = DOOR_CLOSED | DOOR_AUTO_OPEN;
    struct Layout
    {
        FVEC3 usePoint;
        uint32_t offered;
        const char* what;
    };
    // The soldier faces +z, so the last point is exactly at his side, neither ahead nor behind,
    // and still counts as in front; the one 100 units behind does not.
    const Layout layouts[] = {
        {FVEC3(0.0f, 0.0f, 100.0f), 18u, "100 ahead"},
        {FVEC3(0.0f, 0.0f, 151.0f), 0u, "151 ahead: out of reach"},
        {FVEC3(0.0f, 0.0f, -100.0f), 0u, "behind him"},
        {FVEC3(30.0f, 0.0f, 0.0f), 18u, "at his side, seen from behind him"},
    };
    for (const Layout& layout : layouts)
    {
        door->usePoint = layout.usePoint;
        EXPECT_EQ(Offered(), layout.offered) << layout.what;
    }
    CKeyLockList locks;
    // 900 is the id the door was made with, which ties this lock to it. The use point is still the
    // last row's, offered as 18 a moment ago, so the lock alone brings the answer to 0.
    locks.Add(555, 900, -1);
    g_pKeyLockList = &locks;
    InstallPlayerContextLinks();
    EXPECT_EQ(Offered(), 0u) << "a locked door is no use point";
    // The list is a local, so the global pointer must let go of it before the test ends. It also
    // leaves the moving flag as the only reason for the next refusal.
    g_pKeyLockList = nullptr;
    door->doorFlags = DOOR_CLOSED | DOOR_MOVING | DOOR_AUTO_OPEN;
    EXPECT_EQ(Offered(), 0u) << "a moving door";
}

TEST_F(PlayerContextActions, ContextActionsAWoundedComradeInFrontIsHealedWhileFireIsHeld)
{
    InstallGruntItemLinks();
    CHLOGrunt* wounded = Comrade(0.0f, 150.0f);
    wounded->health = wounded->GetMaxHealth() * 0.5f;
    HoldMediKit(3);
    EXPECT_EQ(Offered(), 21u);

    // FIRE merely pressed heals nobody; held, it uses the kit on him.
    player.m_ControlStates[CONTROL_FIRE] = 6;
    EXPECT_EQ(Offered(), 21u);
    EXPECT_EQ(kit->GetCount(), 3u);
    // State 4 is held, where 6 was the first pressed frame. Healing needs no ACTION press: plain
    // Offered() takes the count from 3 to 2.
    player.m_ControlStates[CONTROL_FIRE] = 4;
    EXPECT_EQ(Offered(), 21u);
    EXPECT_EQ(kit->GetCount(), 2u);
    // FIRE goes back to up, so the rows below only ask for the code and use no kit.
    player.m_ControlStates[CONTROL_FIRE] = 1;

    struct Layout
    {
        float x, z;
        float healthFraction;
        uint32_t count;
        uint32_t offered;
        const char* what;
    };
    const Layout layouts[] = {
        {0.0f, 299.0f, 0.5f, 2, 21u, "within 300"},  {0.0f, 301.0f, 0.5f, 2, 0u, "past 300"},
        {0.0f, -150.0f, 0.5f, 2, 0u, "behind him"},  {0.0f, 150.0f, 1.0f, 2, 0u, "not wounded"},
        {0.0f, 150.0f, 0.5f, 0, 0u, "an empty kit"},
    };
    for (const Layout& layout : layouts)
    {
        wounded->instance->SetPosition(FVEC3(layout.x, 0.0f, layout.z), 0);
        wounded->health = wounded->GetMaxHealth() * layout.healthFraction;
        // A heal still pending from the use above is dropped, so each row's health fraction alone
        // says whether he is wounded.
        wounded->pendingHeal = 0.0f;
        // Only the soldier's count changes, not the kit's own field, so the empty row shows that
        // his count decides.
        soldier->mediKitCount = int32_t(layout.count);
        EXPECT_EQ(Offered(), layout.offered) << layout.what;
    }
}

TEST_F(PlayerContextActions, ContextActionsDefusingIsOfferedWhenTheScriptAllowsAndStopsWhileDefusing)
{
    EXPECT_EQ(Offered(), 0u) << "without a script answer nobody defuses";
    g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
    {
        // Logged before the answer is written, so the entry for code 80 holds the argument as it
        // was passed in, not the 1.
        Events().push_back({code, args[0]});
        if (code == 80)
            args[0] = 1;
        return 0;
    };
    EXPECT_EQ(Offered(), 24u);
    Events().clear();
    EXPECT_EQ(Offered(true), 24u);
    EXPECT_NE(soldier->action, ACTION_STANCE) << "the defuse rule started his work";
    const std::vector<int32_t> started{81, soldier->id};
    // Searched for rather than compared by position, because other events, such as the code 80
    // question, land in the same log.
    EXPECT_NE(std::find(Events().begin(), Events().end(), started), Events().end());

    // The action is set by hand, so the offer of 25 in place of 24 depends on the action alone and
    // not on how the work began.
    soldier->SetAction(113);
    EXPECT_EQ(Offered(), 25u);
    Events().clear();
    Offered(true);
    const std::vector<int32_t> ended{83, soldier->id};
    EXPECT_NE(std::find(Events().begin(), Events().end(), ended), Events().end());
}
