// The AI handler's frame on soldiers and vehicles: the wrecked vehicles
// passed over without a second lap, a flock made after the level started
// reached by the flock cursor, a soldier cursor left on a soldier who left
// the active lists, the living enemies near the first player's soldier
// counted, no AI once the mission is over, and the view cones by the display
// switches in green, yellow and red.

#include "Tessaro3/Base/Random.h"
#include "support/world/RecordingVehicle.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Drives CAIHandler directly in the soldier test world, with its calls to the rest of the game
// replaced by recorders and test-controlled answers. SetUp saves the global links and installs
// lambdas that capture nothing, so their data lives in function-local statics reached through the
// accessors below. A test sets the answers, calls one handler method and compares what was
// recorded. TearDown puts the links back, since they outlive the fixture.
struct Cone
{
    FVEC3 apex;
    float coneAngle;
    uint32_t colour;
};
std::vector<Cone>& Cones()
{
    static std::vector<Cone> cones;
    return cones;
}
// Vehicles in the order they were stepped, repeats kept, so a second step in one slice shows up.
std::vector<CHLOVehicle*>& VehicleSteps()
{
    static std::vector<CHLOVehicle*> steps;
    return steps;
}
std::vector<CBoidBox*>& FlockSteps()
{
    static std::vector<CBoidBox*> steps;
    return steps;
}
// The flocks of the level, as fake pointers.
std::vector<CBoidBox*>& Flocks()
{
    static std::vector<CBoidBox*> flocks;
    return flocks;
}
// Returns a reference, so a test can change the answer after the link is installed; null stands
// for no player's soldier.
CHLO*& FirstPlayerUnit()
{
    static CHLO* unit = nullptr;
    return unit;
}
// The AI runs at 0 and stops at 1 and 2, the values the mission test goes through.
int32_t& MissionState()
{
    static int32_t state = 0;
    return state;
}

class AIHandlerFrame : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        CoreInitTrigLookupTable(4096);
        // Saved after the base SetUp and restored before the base TearDown, so the base class
        // finds its own links again.
        savedLinks = g_AIHandlerLinks;
        savedDrawer = g_pfnDrawViewCone;
        savedMovement = g_GruntMovementLinks;
        // The statics keep what an earlier test in the same process recorded, so they are emptied
        // here.
        Cones().clear();
        VehicleSteps().clear();
        FlockSteps().clear();
        Flocks().clear();
        FirstPlayerUnit() = nullptr;
        MissionState() = 0;
        // Of the five arguments just the apex, the cone angle and the colour are kept; no test
        // here looks at the other two.
        g_pfnDrawViewCone = [](const FVEC3& apex, float, float coneAngle, float, uint32_t colour) {
            Cones().push_back({apex, coneAngle, colour});
        };
        g_AIHandlerLinks.vehicleStep = [](CHLOVehicle* vehicle) { VehicleSteps().push_back(vehicle); };
        g_AIHandlerLinks.firstFlock = []() { return Flocks().empty() ? nullptr : Flocks().front(); };
        g_AIHandlerLinks.nextFlock = [](CBoidBox* flock) -> CBoidBox*
        {
            // Written as i + 1 < size because size() - 1 would wrap round on an empty list. The
            // last flock and an unknown one both give null.
            for (size_t i = 0; i + 1 < Flocks().size(); ++i)
                if (Flocks()[i] == flock)
                    return Flocks()[i + 1];
            return nullptr;
        };
        g_AIHandlerLinks.updateFlock = [](CBoidBox* flock) { FlockSteps().push_back(flock); };
        g_AIHandlerLinks.firstPlayerUnit = []() { return FirstPlayerUnit(); };
        g_GruntMovementLinks.missionState = []() { return MissionState(); };
        // A stopped game clock gives no AI, and Update would then leave nothing to check.
        clock.m_Running = 1;
    }
    void TearDown() override
    {
        g_GruntMovementLinks = savedMovement;
        g_pfnDrawViewCone = savedDrawer;
        g_AIHandlerLinks = savedLinks;
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    // Returns null when Place makes no soldier, so the tests assert their soldiers before using
    // them.
    CHLOGrunt* Soldier(const char* stat, uint8_t side, const FVEC3& at)
    {
        CHLOGrunt* soldier = Place(stat, side, 3);
        if (!soldier)
            return nullptr;
        soldier->instance->SetPosition(at, 0);
        soldier->SetActive(1);
        return soldier;
    }
    // Gives 0x100, 0x200 and so on, which the links here store and compare but never dereference.
    // Count n from 1, as 0 would give the null that means no flock.
    static CBoidBox* FakeFlock(uintptr_t n) { return reinterpret_cast<CBoidBox*>(0x100 * n); }

    AIHandlerLinks savedLinks{};
    ViewConeDrawer savedDrawer = nullptr;
    GruntMovementLinks savedMovement{};
};

TEST_F(AIHandlerFrame, WreckedVehiclesArePassedOverInOneLapAndTheLivingTakeTheirStep)
{
    RecordingVehicle alive(PROPULSION_WHEELS, 1, 901), wreckA(PROPULSION_WHEELS, 1, 902),
        wreckB(PROPULSION_TRACKS, 2, 903);
    for (RecordingVehicle* v : {&alive, &wreckA, &wreckB})
        v->Join();
    wreckA.health = wreckB.health = 0.0f;
    CAIHandler handler;
    // More than the three vehicles that joined, so a slice that went by the count alone would come
    // round to the living one again.
    handler.m_VehicleCount = 5;
    handler.UpdateVehicles(handler.m_VehicleCount);
    EXPECT_EQ(VehicleSteps(), (std::vector<CHLOVehicle*>{&alive}))
        << "each living vehicle once, the wrecks never";

    // With every vehicle wrecked the slice still ends.
    alive.health = 0.0f;
    VehicleSteps().clear();
    // A search that stopped just at a living vehicle would never return here.
    handler.UpdateVehicles(handler.m_VehicleCount);
    EXPECT_TRUE(VehicleSteps().empty());
    // The vehicles are locals and must leave before they are destroyed. The checks above are
    // EXPECTs, so a failure still gets this far.
    for (RecordingVehicle* v : {&alive, &wreckA, &wreckB})
        v->Leave();
}

TEST_F(AIHandlerFrame, TheFlockCursorReachesAFlockMadeLaterAndWraps)
{
    CAIHandler handler;
    handler.ResetFlockCursor();
    handler.StepFlocks();
    EXPECT_TRUE(FlockSteps().empty()) << "no flock yet";
    Flocks() = {FakeFlock(1), FakeFlock(2)};
    for (int32_t i = 0; i < 3; ++i)
        handler.StepFlocks();
    // Three steps over two flocks: 1, then 2, and with nothing after 2 the third is back at 1.
    EXPECT_EQ(FlockSteps(), (std::vector<CBoidBox*>{FakeFlock(1), FakeFlock(2), FakeFlock(1)}));
}

TEST_F(AIHandlerFrame, ASoldierCursorLeftOnAnInactiveSoldierGivesWay)
{
    CHLOGrunt* first = Soldier("Enemy_Soldier", 1, FVEC3(0, 0, 0));
    CHLOGrunt* second = Soldier("Enemy_Soldier", 1, FVEC3(500, 0, 0));
    ASSERT_TRUE(first && second);
    CAIHandler handler;
    // The cursor was left on him by a path that did not tell the handler.
    handler.m_Cursors[AIKIND_GRUNTS] = AIHandlerCursor{1, first};
    // Goes straight to the manager, and this test does not set g_pAIHandler to its handler, so the
    // cursor still names him when the slice begins.
    pack.manager->Deactivate(first);
    // Zeroed so that a nonzero time afterwards proves the slice reached him.
    second->lastThreatUpdateTime = 0;
    handler.UpdateGrunts(1);
    EXPECT_NE(handler.m_Cursors[AIKIND_GRUNTS].object, first);
    EXPECT_GT(second->lastThreatUpdateTime, 0u) << "the active soldier took the slice";
}

TEST_F(AIHandlerFrame, TheLivingEnemiesNearThePlayersSoldierAreCountedAndNoAIRunsOnceTheMissionIsOver)
{
    CHLOGrunt* rifleman = Soldier("SAS_Rifleman", 0, FVEC3(0, 0, 0));
    CHLOGrunt* near = Soldier("Enemy_Soldier", 1, FVEC3(2000, 0, 0));
    CHLOGrunt* dead = Soldier("Enemy_Soldier", 1, FVEC3(0, 0, 2000));
    CHLOGrunt* far = Soldier("Enemy_Soldier", 2, FVEC3(8000, 0, 0));
    CHLOGrunt* friendly = Soldier("SAS_Sniper", 0, FVEC3(100, 0, 0));
    ASSERT_TRUE(rifleman && near && dead && far && friendly);
    dead->health = 0.0f;
    FirstPlayerUnit() = rifleman;
    CAIHandler handler;
    // The enemy at 2000 lies inside this range and the one at 8000 outside. The dead one is also
    // at 2000, so his health alone rules him out.
    handler.m_NearbyRange = 7000.0f;
    handler.Update();
    EXPECT_EQ(handler.m_NearbyEnemies, 1) << "the dead and the far are not counted, nor his own side";
    FirstPlayerUnit() = nullptr;
    // The count must fall from 1 to 0 here, not keep its last value.
    handler.Update();
    EXPECT_EQ(handler.m_NearbyEnemies, 0) << "no player's soldier";

    struct Case
    {
        int32_t state;
        int32_t runs;
    };
    const Case cases[] = {{0, 1}, {1, 0}, {2, 0}};
    for (const Case& c : cases)
    {
        MissionState() = c.state;
        // A marker that the AI's frame clears: at state 0 it is 0 after Update, at 1 and 2 it is
        // still 1.
        near->attacksThisFrame = 1;
        handler.Update();
        EXPECT_EQ(near->attacksThisFrame == 0, c.runs == 1) << "mission state " << c.state;
        near->attacksThisFrame = 0;
    }
}

TEST_F(AIHandlerFrame, ViewConesShowBySwitchAndColourByAwareness)
{
    CHLOGrunt* rifleman = Soldier("SAS_Rifleman", 0, FVEC3(0, 0, 0));
    CHLOGrunt* calm = Soldier("Enemy_Soldier", 1, FVEC3(3000, 0, 0));
    CHLOGrunt* wary = Soldier("Enemy_Soldier", 1, FVEC3(0, 0, 3000));
    CHLOGrunt* aware = Soldier("Enemy_Soldier", 1, FVEC3(-3000, 0, 0));
    ASSERT_TRUE(rifleman && calm && wary && aware);
    for (CHLOGrunt* watcher : {wary, aware})
    {
        watcher->TrackThreat(rifleman, 0);
        watcher->engageTarget = rifleman;
    }
    // Both watchers track and engage the rifleman; full awareness is the one difference between
    // the wary and the aware colour.
    aware->MakeFullyAware(rifleman);
    EXPECT_EQ(CAIHandler::ViewConeColour(calm), VIEW_CONE_CALM);
    EXPECT_EQ(CAIHandler::ViewConeColour(wary), VIEW_CONE_WARY);
    EXPECT_EQ(CAIHandler::ViewConeColour(aware), VIEW_CONE_AWARE);

    struct Case
    {
        int32_t master, otherSides, ownSide;
        size_t cones;
    };
    // One soldier is on side 0 and three are on side 1, so otherSides adds three cones and ownSide
    // one. With master at 0 neither switch draws anything.
    const Case cases[] = {{0, 1, 1, 0}, {1, 0, 0, 0}, {1, 1, 0, 3}, {1, 0, 1, 1}, {1, 1, 1, 4}};
    CAIHandler handler;
    for (const Case& c : cases)
    {
        Cones().clear();
        handler.m_ViewConeDisplay.master = c.master;
        handler.m_ViewConeDisplay.otherSides = c.otherSides;
        handler.m_ViewConeDisplay.ownSide = c.ownSide;
        handler.DrawViewCones();
        EXPECT_EQ(Cones().size(), c.cones) << c.master << c.otherSides << c.ownSide;
    }
}
} // namespace
