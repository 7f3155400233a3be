// The soldier's movement step case by case: the end of defusing on the
// script's word, the door kick, the animation length of the AI's soldiers,
// the placements that need no mover (riding, the knife actions), the door on
// a route, the floor that slows him, his exertion, the distance walked in the
// game's statistics, the halt of the movers once the mission is over and the
// pose refresh of the head view.

#include "Tessaro3/Base/Random.h"
#include "anim/Anim.h"
#include "anim/AnimInstance.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/RagDollDynObject.h"
#include "render/textures/SurfaceManager.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "support/world/FlatFloor.h"
#include "support/world/RagDollSkeleton.h"
#include "support/world/RecordingVehicle.h"
#include "units/GameStats.h"
#include "units/GruntTestWorld.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLODoor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A plain instance that counts the refreshes of its pose.
class CountingInstance : public CEnvInstance
{
public:
    // The override does not call the base, so no pose is computed here; the count is the sole
    // effect.
    void UpdatePose(int32_t, int32_t) override { ++refreshes; }
    int32_t refreshes = 0;
};

// The camera mode the stand-in player's view reports.
int32_t& CameraMode()
{
    // Static storage, because the reader installed in SetUp is a lambda without captures and can
    // reach the value no other way. It outlives a single test, so SetUp puts it back to 0.
    static int32_t mode = 0;
    return mode;
}

// The script's answer to whether the defusing is done.
int32_t& DefuseAnswer()
{
    // Static for the same reason as the camera mode. SetUp does not reset it, so a test has to set
    // it before the step that asks.
    static int32_t answer = 0;
    return answer;
}

// Swaps the movement links, the player view reader and the statistics pointer for the length of a
// test, and owns the bodies and animations that the soldiers merely point at.
class GruntMovementSteps : public GruntWorld
{
protected:
    void SetUp() override
    {
        // The base world comes up first and goes down last, so the globals saved below are those
        // it left behind and are back in place when its own TearDown runs.
        GruntWorld::SetUp();
        // The whole table is copied by value, so a test may replace single entries, such as the
        // mission state, and TearDown undoes them all at once.
        savedLinks = g_GruntMovementLinks;
        savedReader = g_pfnReadPlayerUnitView;
        savedStats = g_pGameStats;
        g_pGameStats = &stats;
        CameraMode() = 0;
        g_pfnReadPlayerUnitView = [](const CLocalPlayer*, PlayerUnitView* out)
        {
            *out = PlayerUnitView();
            // Set after the view has been reset to its defaults; the camera mode is read at the
            // moment of the call, so a test can change it between two steps.
            out->controlMode = 2;
            out->cameraMode = CameraMode();
        };
    }
    void TearDown() override
    {
        // Only tests that called Markers have a manager to delete. The pointer is cleared
        // afterwards, so the next test does not find a deleted one.
        if (TheMarkerManager)
            TrackedDelete("GruntMovementStepsTest", TheMarkerManager);
        TheMarkerManager = nullptr;
        g_pGameStats = savedStats;
        g_pfnReadPlayerUnitView = savedReader;
        g_GruntMovementLinks = savedLinks;
        GruntWorld::TearDown();
    }
    CHLOGrunt* Soldier(uint8_t side = 1, const FVEC3& at = FVEC3(0.0f, 0.0f, 0.0f))
    {
        // Side 0 picks the rifleman's record and any other side the enemy's, but the side itself
        // is passed on unchanged: side 2 gives a man with the enemy's record who belongs to side
        // 2.
        CHLOGrunt* soldier = Place(side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", side, 3);
        if (soldier)
        {
            // Body and mover each keep a position of their own. Both are set, so that the first
            // movement step starts from the place asked for.
            soldier->instance->SetPosition(at, 0);
            soldier->mover.m_Position = at;
        }
        return soldier;
    }
    // The pack's wooden door (closed) with the id.
    CHLODoor* Door(HLOID doorId)
    {
        HLOPlacement placement = PackPlacement("Door_Wood", STAT_DOOR, HLOTYPE_DOOR);
        placement.id = doorId;
        CHLO* made = CreateHLO_callback(&placement);
        // Rebuilt once the door exists, so that a search by id can find it.
        pack.manager->BuildIDLookupArray();
        // The type is checked before the downcast; a failed creation and an object of another type
        // both give null, which the callers assert on.
        return made && made->type == HLOTYPE_DOOR ? static_cast<CHLODoor*>(made) : nullptr;
    }
    // A skeleton body whose layer 0 plays an animation of the frame count,
    // at the frame.
    CAnimInstance* AnimatedBody(CHLOGrunt* soldier, int32_t frames, float frame)
    {
        // The fixture keeps ownership and the soldier receives a bare pointer. That is why tests
        // set his instance to null again before they deactivate him or end.
        animBodies.push_back(std::make_unique<CAnimInstance>());
        CAnimInstance* body = animBodies.back().get();
        EXPECT_EQ(body->Create(0, skeleton.Root(), nullptr, nullptr, FVEC3(0.0f, 0.0f, 0.0f),
                               FVEC3(0.0f, 0.0f, 0.0f), nullptr, 2),
                  1);
        // Nothing but the frame count is filled in, so this animation serves steps that read the
        // frame and the length, not steps that need real joint data.
        anims.push_back(std::make_unique<CAnim>());
        anims.back()->m_FrameCount = frames;
        CAnimLayer* layer = body->GetLayer(0);
        EXPECT_NE(layer, nullptr);
        if (layer)
        {
            layer->m_pAnim = anims.back().get();
            layer->m_Frame = frame;
        }
        soldier->instance = body;
        return body;
    }
    // A chain of route markers, those listed carrying the door flag.
    static void Markers(uint32_t count, std::initializer_list<uint32_t> doors)
    {
        // Ownership is released into the global pointer and TearDown deletes the manager. The
        // markers then stand 100 apart along x: marker 3 lies at (300, 0, 0).
        TheMarkerManager =
            TrackedNew<CMarkerManager>("GruntMovementStepsTest", MEMCAT_DEFAULT, count).release();
        for (uint32_t i = 0; i < count; ++i)
            TheMarkerManager->SetMarkerPosition(i, FVEC3(float(i) * 100.0f, 0.0f, 0.0f));
        for (uint32_t door : doors)
            TheMarkerManager->GetMarker(door).flags |= MARKER_DOOR;
    }
    // His route runs through the markers and heads for the one at the cursor.
    static void Route(CHLOGrunt* soldier, std::initializer_list<uint16_t> path, uint16_t cursor)
    {
        CMoveInfo& info = soldier->moveInfo;
        // The path is allocated only when he has none, so a repeated call for the same man writes
        // over the memory he already holds.
        if (!info.m_pPath)
        {
            // A fatal check leaves this helper alone, not the calling test, and needs a function
            // that returns void.
            ASSERT_EQ(info.AllocMemory(), 1);
        }
        uint16_t n = 0;
        for (uint16_t marker : path)
            info.m_pPath[n++] = marker;
        info.m_PathLength = n;
        // The cursor is an index into the path, not a marker number: with the path {0, 2, 3, 4}
        // and cursor 1 he heads for marker 2.
        info.m_Cursor = cursor;
        info.SetRouteKind(1);
    }

    CGameStats stats;
    // Declared before the bodies built on it, so it is destroyed after them.
    RagDollSkeleton skeleton;
    std::vector<std::unique_ptr<CAnimInstance>> animBodies;
    std::vector<std::unique_ptr<CAnim>> anims;
    GruntMovementLinks savedLinks{};
    PlayerUnitReader savedReader = nullptr;
    CGameStats* savedStats = nullptr;
};

// The same world with the dynamics over a flat floor, for rag dolls.
class GruntMovementRagDoll : public GruntMovementSteps
{
protected:
    // The base fixture runs first; the dynamics manager and the floor are then added on top of its
    // world.
    void SetUp() override
    {
        GruntMovementSteps::SetUp();
        CoreInitRandomTables(5);
        g_pDynamicsManager = TrackedNew<CDynamicsManager>("GruntMovementStepsTest", MEMCAT_DEFAULT).release();
        SetEnvTriangleSource(&kFlatFloor);
    }
    void TearDown() override
    {
        // The order matters: the world goes first, then the bodies, then the dynamics. The bodies
        // are cleared by hand because members are destroyed only after TearDown, when the dynamics
        // manager would already be gone.
        GruntMovementSteps::TearDown();
        animBodies.clear();
        TrackedDelete("GruntMovementStepsTest", g_pDynamicsManager);
        g_pDynamicsManager = nullptr;
        SetEnvTriangleSource(nullptr);
    }
};
} // namespace

// Runs one step per answer of the script and compares his action, the events sent and the item
// model flag. An answer of exactly 1 ends the defusing; 2 leaves it running just like 0.
TEST_F(GruntMovementSteps, TheDefuseEndsOnTheScriptsWordAndTheScriptHearsOfItOnce)
{
    g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
    {
        // The query carries the soldier's id in args[1] and takes its answer back in args[0]. The
        // other events are recorded with args[0], so an entry here pairs the event code with one
        // id.
        if (code == HLOEVENT_QUERY_DEFUSE_DONE)
            args[0] = DefuseAnswer();
        Events().push_back({code, code == HLOEVENT_QUERY_DEFUSE_DONE ? args[1] : args[0]});
        return 0;
    };
    const struct
    {
        int32_t answer;
        bool rules;        // the movement rule table is there (rule 94 leads to the stance)
        int32_t action;    // his action after the step
        int32_t endEvents; // the end events the script heard
    } cases[] = {
        {0, true, ACTION_DEFUSE_NUKE, 0},
        {2, true, ACTION_DEFUSE_NUKE, 0},
        {1, true, ACTION_STANCE, 1},
        // Without a rule out of the action he stays in it, and the script
        // still hears that the defusing is done.
        {1, false, ACTION_DEFUSE_NUKE, 1},
    };
    for (const auto& c : cases)
    {
        CHLOGrunt* soldier = Soldier(0);
        ASSERT_NE(soldier, nullptr);
        soldier->heldItem = Item("M16", STAT_WEAPON);
        soldier->SetAction(ACTION_DEFUSE_NUKE);
        // Cleared first, so that finding the flag set after the step proves that the step set it.
        soldier->flags2 &= ~GRUNT2_ITEM_MODEL_SHOWN;
        // Emptied after the soldier is prepared, so events raised while placing and equipping him
        // are not counted.
        Events().clear();
        DefuseAnswer() = c.answer;
        g_pMovementRules = c.rules ? movement.get() : nullptr;
        soldier->DefuseEndStep();
        EXPECT_EQ(soldier->action, c.action) << "answer " << c.answer;
        int32_t ended = 0, asked = 0;
        for (const auto& e : Events())
        {
            // The comparison yields 0 or 1, so the sum counts the end events that name this
            // soldier.
            ended += e[0] == HLOEVENT_DEFUSE_ENDED && e[1] == soldier->id;
            asked += e[0] == HLOEVENT_QUERY_DEFUSE_DONE && e[1] == soldier->id;
        }
        EXPECT_EQ(asked, 1) << "answer " << c.answer;
        EXPECT_EQ(ended, c.endEvents) << "answer " << c.answer;
        // The item in his hands shows again whenever the end event is sent, even in the last case,
        // where no rule takes him out of the action.
        EXPECT_EQ((soldier->flags2 & GRUNT2_ITEM_MODEL_SHOWN) != 0, c.endEvents == 1)
            << "answer " << c.answer;
        soldier->SetActive(0);
    }
    // The last case left the rule table null; the next soldier gets the real one again.
    g_pMovementRules = movement.get();
    // Out of the action nobody asks.
    CHLOGrunt* standing = Soldier(0);
    ASSERT_NE(standing, nullptr);
    Events().clear();
    standing->DefuseEndStep();
    EXPECT_TRUE(Events().empty());
}

// The kick needs four things at once: the action, a target, the started animation and a frame far
// enough on. The table takes away one at a time; with 20 frames, frame 8 opens the door and frame
// 7.5 does not.
TEST_F(GruntMovementSteps, TheDoorKickOpensTheDoorFastOncePastItsFrame)
{
    const struct
    {
        int32_t action;
        bool target;
        bool started;
        float frame;
        bool opens;
    } cases[] = {
        {ACTION_KICK_DOOR, true, true, 8.0f, true},   {ACTION_KICK_DOOR, true, true, 7.5f, false},
        {ACTION_KICK_DOOR, true, false, 8.0f, false}, {ACTION_KICK_DOOR, false, true, 8.0f, false},
        {ACTION_STANCE, true, true, 8.0f, false},
    };
    HLOID doorId = 300;
    for (const auto& c : cases)
    {
        // A door of its own for each case, with ids 300 to 304, so that a door opened by one case
        // cannot affect the next.
        CHLODoor* door = Door(doorId++);
        ASSERT_NE(door, nullptr);
        ASSERT_TRUE(door->doorFlags & DOOR_CLOSED);
        // The duration must differ from 500 beforehand, otherwise finding 500 after the step would
        // prove nothing about the fast opening.
        ASSERT_NE(door->motionDuration, 500u);
        CHLOGrunt* soldier = Soldier(0);
        ASSERT_NE(soldier, nullptr);
        AnimatedBody(soldier, 20, c.frame);
        // The action and the started flag are written straight into the fields, so the step sees
        // exactly the combination in the table.
        soldier->action = c.action;
        soldier->useTarget = c.target ? door : nullptr;
        if (c.started)
            soldier->unitFlags |= UNIT_ACTION_ANIM_STARTED;
        else
            soldier->unitFlags &= ~UNIT_ACTION_ANIM_STARTED;
        soldier->DoorKickStep();
        EXPECT_EQ((door->doorFlags & DOOR_CLOSED) == 0, c.opens) << "frame " << c.frame;
        EXPECT_EQ(door->motionDuration == 500u, c.opens) << "frame " << c.frame;
        // The target is dropped once the door has been kicked open. In the cases where nothing
        // opens he keeps the target he had, so a later frame can still trigger the kick.
        EXPECT_EQ(soldier->useTarget == nullptr, c.opens || !c.target) << "frame " << c.frame;
        soldier->instance = nullptr;
        soldier->SetActive(0);
    }
}

TEST_F(GruntMovementSteps, LayerZeroHoldsTheLengthOfItsAnimation)
{
    CHLOGrunt* soldier = Soldier();
    ASSERT_NE(soldier, nullptr);
    // Length and current frame differ, 37 against 3, so a mix-up of the two would show.
    CAnimInstance* body = AnimatedBody(soldier, 37, 3.0f);
    soldier->CopyLayerLength();
    EXPECT_EQ(body->GetLayer(0)->m_Length, 37.0f);
    EXPECT_EQ(body->GetLayer(1)->m_Length, 0.0f) << "only layer 0";
    soldier->instance = nullptr;
}

TEST_F(GruntMovementSteps, TheGroundRereadEndsOnceItsDeadlinePasses)
{
    CHLOGrunt* soldier = Soldier();
    ASSERT_NE(soldier, nullptr);
    const struct
    {
        uint32_t deadline;
        uint32_t now;
        bool stillSet;
    } cases[] = {{0, 1, false}, {500, 499, true}, {500, 500, true}, {500, 501, false}};
    // The comparison is strict: with a deadline of 500 the flag survives 499 and 500 and falls at
    // 501. A deadline of 0 has passed at time 1.
    for (const auto& c : cases)
    {
        soldier->flags3 |= GRUNT3_REREAD_GROUND;
        soldier->groundZoneDeadline = c.deadline;
        soldier->GroundZoneRereadStep(c.now);
        EXPECT_EQ((soldier->flags3 & GRUNT3_REREAD_GROUND) != 0, c.stillSet)
            << "deadline " << c.deadline << " at " << c.now;
    }
    // The second half calls the refresh directly with the flag down, to show that it resets the
    // distance and the pending update and does not raise the flag itself.
    soldier->flags3 &= ~GRUNT3_REREAD_GROUND;
    soldier->backingDistance = 3.0f;
    soldier->followPointUpdate = 1;
    soldier->RefreshGroundZone();
    EXPECT_EQ(soldier->backingDistance, 0.0f);
    EXPECT_EQ(soldier->followPointUpdate, 0) << "the AI's pending follow-point update is dropped";
    EXPECT_EQ(soldier->flags3 & GRUNT3_REREAD_GROUND, 0u);
}

// The steps build on one another: 25 moving frames of 0.04 s give 1.0, 150 more would give 7.0 but
// stop at 5.0, 50 standing frames take off 2.0 and leave 3.0, and 200 more would take off 8.0 but
// stop at 0.
TEST_F(GruntMovementSteps, ExertionGrowsWhileHeMovesAndSetsTheBreathingOfHisModel)
{
    CHLOGrunt* soldier = Soldier();
    ASSERT_NE(soldier, nullptr);
    CAnimInstance* body = AnimatedBody(soldier, 10, 0.0f);
    soldier->exertion = 0.0f;
    // The base may differ from man to man within 90 to 110, so it is read from him and used in the
    // expected values below.
    const float base = soldier->exertionBase;
    EXPECT_GE(base, 90.0f);
    EXPECT_LE(base, 110.0f);
    // 0.04 s frames: 150 frames moving reach the cap of 5 s.
    const struct
    {
        int32_t frames;
        int32_t moving;
        float exertion;
    } steps[] = {{25, 1, 1.0f}, {150, 1, 5.0f}, {50, 0, 3.0f}, {200, 0, 0.0f}};
    for (const auto& s : steps)
    {
        for (int32_t i = 0; i < s.frames; ++i)
            soldier->UpdateExertion(s.moving);
        EXPECT_NEAR(soldier->exertion, s.exertion, 1e-3f);
        // Scales the exertion of 0 to 5 to a range of 0 to 1. At 1.0 this gives 0.2, so the first
        // parameter is 30 above his base and the second is 1.3; at the cap they are 150 above it
        // and 2.5.
        const float e = soldier->exertion * 0.2f;
        EXPECT_FLOAT_EQ(body->m_SimpleAnimParams[0], e * 150.0f + base);
        EXPECT_FLOAT_EQ(body->m_SimpleAnimParams[1], e * 1.5f + 1.0f);
        EXPECT_FLOAT_EQ(body->m_SimpleAnimParams[2], 10.0f);
    }
    soldier->instance = nullptr;
}

// Compares actions that bypass the mover with actions that use it. Falling is the telltale: a man
// who keeps his height was not stepped by the mover.
TEST_F(GruntMovementSteps, WithoutTheMoverARiderOrAKnifeManStaysWhereHeIs)
{
    // Placed 200 above the floor: only the mover's step lets him fall. No
    // rule moves him out of his action (the knife actions end with their
    // animations).
    g_pMovementRules = nullptr;
    const FVEC3 high(50.0f, 200.0f, 80.0f);
    const struct
    {
        int32_t action;
        bool riding;
        bool falls;
    } cases[] = {
        {48, false, false},
        {49, false, false},
        {ACTION_PASSENGER, true, false},
        // Leaving the vehicle he walks with the mover again.
        {ACTION_DISEMBARKING, true, true},
        {ACTION_STANCE, false, true},
    };
    for (const auto& c : cases)
    {
        RecordingVehicle car;
        // The car stands far from the rider, at x 500 against his 50, so a step that moved him to
        // the vehicle would fail the position checks.
        car.instance->SetPosition(FVEC3(500.0f, 0.0f, 0.0f), 0);
        CHLOGrunt* soldier = Soldier(1, high);
        ASSERT_NE(soldier, nullptr);
        soldier->vehicle = c.riding ? &car : nullptr;
        soldier->action = c.action;
        for (int32_t i = 0; i < 5; ++i)
            soldier->UpdateMovement();
        const FVEC3 at = soldier->GetPosition();
        if (c.falls)
            EXPECT_LT(at.y, high.y) << "action " << c.action;
        else
        {
            // Compared exactly rather than within a tolerance, because his position must not be
            // touched at all.
            EXPECT_EQ(at.x, high.x) << "action " << c.action;
            EXPECT_EQ(at.y, high.y) << "action " << c.action;
            EXPECT_EQ(at.z, high.z) << "action " << c.action;
            EXPECT_EQ(stats.distances[CGameStats::DISTANCE_OTHERS - CGameStats::FIRST_DISTANCE], 0.0f);
        }
        if (c.riding && !c.falls)
        {
            // Without the mover his zone and region come from the vehicle: the root of its
            // instance and the instance itself.
            EXPECT_EQ(soldier->zone, car.instance->GetRoot());
            EXPECT_EQ(soldier->regionLink, car.instance);
        }
        // The car is local to this pass of the loop, so his pointer to it is cleared before it is
        // destroyed.
        soldier->vehicle = nullptr;
        soldier->SetActive(0);
        // A man who fell has left a distance behind, which would spoil the zero check of a later
        // case.
        stats = CGameStats();
    }
}

// Lets a man fall and expects the length of his way in one counter, chosen by his player first and
// then by his side. Sides 1 and 2 share the counter for the others.
TEST_F(GruntMovementSteps, TheDistanceMovedCountsForHisKindOfSoldier)
{
    const struct
    {
        uint8_t side;
        bool underPlayer;
        int32_t statistic;
    } cases[] = {
        {0, true, CGameStats::DISTANCE_PLAYER},
        {0, false, CGameStats::DISTANCE_OWN_SIDE},
        {1, false, CGameStats::DISTANCE_OTHERS},
        {2, false, CGameStats::DISTANCE_OTHERS},
    };
    for (const auto& c : cases)
    {
        stats = CGameStats();
        // Starting 300 above the floor guarantees movement without a route or any input.
        CHLOGrunt* soldier = Soldier(c.side, FVEC3(0.0f, 300.0f, 0.0f));
        ASSERT_NE(soldier, nullptr);
        soldier->player = c.underPlayer ? STAND_IN_PLAYER : nullptr;
        float walked = 0.0f;
        for (int32_t i = 0; i < 8; ++i)
        {
            const FVEC3 before = soldier->GetPosition();
            soldier->UpdateMovement();
            // Step lengths are added up one by one, as the expected value is the distance covered
            // and not the gap between start and end.
            walked += Length(soldier->GetPosition() - before);
        }
        // Guards the comparison below: if he had not moved, zero would match zero in the right
        // counter and the test would show nothing.
        ASSERT_GT(walked, 10.0f) << "he fell";
        // Goes through all distance counters, so counting the same way twice under two kinds would
        // fail as well. The array index is the statistic's id less the first distance id.
        for (int32_t id = CGameStats::FIRST_DISTANCE; id < CGameStats::FIRST_DISTANCE + CGameStats::DISTANCES;
             ++id)
            EXPECT_FLOAT_EQ(stats.distances[id - CGameStats::FIRST_DISTANCE],
                            id == c.statistic ? walked : 0.0f)
                << "statistic " << id << " side " << int32_t(c.side);
        soldier->player = nullptr;
        soldier->SetActive(0);
    }
}

// Halts the mission, takes two steps and checks what stands still and what goes on, then lets the
// mission run again to show that the halt was the only thing holding him up.
TEST_F(GruntMovementSteps, OnceTheMissionIsOverTheMoverStandsButHisBookkeepingGoesOn)
{
    g_GruntMovementLinks.missionState = [] { return MISSION_STEP_HALTED; };
    CEnvInstance room;
    CHLOGrunt* soldier = Soldier(1, FVEC3(0.0f, 200.0f, 0.0f));
    ASSERT_NE(soldier, nullptr);
    soldier->exertion = 2.0f;
    // The zone is set and the region link left null, so finding the room in the link afterwards
    // shows that the step filled it in from the zone.
    soldier->zone = &room;
    soldier->regionLink = nullptr;
    soldier->UpdateMovement();
    soldier->UpdateMovement();
    EXPECT_EQ(soldier->GetPosition().y, 200.0f) << "no step, no fall";
    EXPECT_EQ(soldier->regionLink, &room) << "his zone and region still follow the mover's";
    EXPECT_LT(soldier->exertion, 2.0f) << "standing, he gets his breath back";
    EXPECT_EQ(stats.distances[CGameStats::DISTANCE_OTHERS - CGameStats::FIRST_DISTANCE], 0.0f);
    // The mission goes on: he falls.
    g_GruntMovementLinks.missionState = [] { return 0; };
    soldier->UpdateMovement();
    EXPECT_LT(soldier->GetPosition().y, 200.0f);
    // The room is a local object, so the ties between it and the bodies are undone before it is
    // destroyed.
    room.ReleaseChildren();
    soldier->instance->Detach();
}

// One soldier goes through all the cases, so the flag must fall as well as rise: after 0x2002 has
// slowed him, 0x4 has to clear it again. Either of the bits 0x2 and 0x2000 is enough.
TEST_F(GruntMovementSteps, TheFloorsSurfaceFlagsSlowHimDown)
{
    const struct
    {
        uint32_t flags;
        bool slow;
    } cases[] = {{0x0, false}, {0x2, true}, {0x2000, true}, {0x2002, true}, {0x4, false}, {0x8000, false}};
    CHLOGrunt* soldier = Soldier(1);
    ASSERT_NE(soldier, nullptr);
    _SURFACEPROP floor{};
    for (const auto& c : cases)
    {
        floor.m_Flags = c.flags;
        soldier->mover.m_pFloorSurface = &floor;
        soldier->UpdateMovement();
        EXPECT_EQ((soldier->flags3 & GRUNT3_SLOW_GROUND) != 0, c.slow) << std::hex << c.flags;
    }
    // No floor surface known: not slowed.
    soldier->flags3 |= GRUNT3_SLOW_GROUND;
    // The flag was raised by hand just above, since the last case left it down; a missing surface
    // must clear it, not merely leave it alone.
    soldier->mover.m_pFloorSurface = nullptr;
    soldier->UpdateMovement();
    EXPECT_EQ(soldier->flags3 & GRUNT3_SLOW_GROUND, 0u);
}

TEST_F(GruntMovementSteps, AClosedDoorBetweenTwoDoorMarkersOpensAsHeReachesTheFirst)
{
    // Markers 1 and 2 stand at the door.
    Markers(5, {1, 2});
    const struct
    {
        const char* what;
        // In the first case cursor 1 points at marker 1 and marker 2 follows, both with the door
        // flag, and his last marker was 0, so the door opens. With {0, 2, 3, 4} marker 3 follows 2
        // and lacks the flag; with {0, 1, 2} at cursor 2 nothing follows.
        std::initializer_list<uint16_t> path;
        uint16_t cursor;
        uint16_t lastMarker;
        bool underPlayer;
        int32_t moveState;
        bool closed;
        bool opens;
    } cases[] = {
        {"reaching the door", {0, 1, 2, 3}, 1, 0, false, MOVESTATE_FOLLOW_ROUTE, true, true},
        {"an open door", {0, 1, 2, 3}, 1, 0, false, MOVESTATE_FOLLOW_ROUTE, false, false},
        {"the same marker as before", {0, 1, 2, 3}, 1, 1, false, MOVESTATE_FOLLOW_ROUTE, true, false},
        {"the next marker not at the door", {0, 2, 3, 4}, 1, 0, false, MOVESTATE_FOLLOW_ROUTE, true, false},
        {"this marker not at the door", {0, 3, 1, 2}, 1, 0, false, MOVESTATE_FOLLOW_ROUTE, true, false},
        {"on the last leg", {0, 1, 2}, 2, 1, false, MOVESTATE_FOLLOW_ROUTE, true, false},
        {"under a player's control", {0, 1, 2, 3}, 1, 0, true, MOVESTATE_FOLLOW_ROUTE, true, false},
        {"not following a route", {0, 1, 2, 3}, 1, 0, false, MOVESTATE_HOLD_POSITION, true, false},
    };
    HLOID doorId = 500;
    for (const auto& c : cases)
    {
        CHLODoor* door = Door(doorId++);
        ASSERT_NE(door, nullptr);
        if (!c.closed)
            door->doorFlags &= ~DOOR_CLOSED;
        CHLOGrunt* soldier = Soldier(1);
        ASSERT_NE(soldier, nullptr);
        Route(soldier, c.path, c.cursor);
        soldier->lastRouteMarker = c.lastMarker;
        soldier->player = c.underPlayer ? STAND_IN_PLAYER : nullptr;
        soldier->moveState = c.moveState;
        soldier->doorInPassage = door;
        soldier->DoorOnRouteStep();
        // The opening shows as a door in motion, since no time passes here in which it could swing
        // fully open.
        EXPECT_EQ((door->doorFlags & DOOR_MOVING) != 0, c.opens) << c.what;
        // The last marker is brought up to date in all the cases, even under a player or off a
        // route. That makes the door a matter of arriving: the same marker on the next step no
        // longer opens it.
        EXPECT_EQ(soldier->lastRouteMarker, soldier->moveInfo.GetCurrentMarker()) << c.what;
        soldier->player = nullptr;
        soldier->SetActive(0);
    }
}

// A walker who has come within reach of his route's next marker (pushed on,
// or cutting the corner) goes on from it instead of turning back to the one
// he headed for; short of it his route stays as it was.
TEST_F(GruntMovementSteps, AWalkerWhoReachedHisNextMarkerGoesOnFromIt)
{
    Markers(5, {});
    const struct
    {
        const char* what;
        // He heads for marker 1 at x 100. At 190 he is 10 short of marker 2 and at 260 he is 60
        // past it, both within reach; in the last case the next marker is number 4 at x 400, still
        // 100 away.
        float x;
        std::initializer_list<uint16_t> path;
        bool stepsOn;
    } cases[] = {
        {"at the next marker", 190.0f, {0, 1, 2, 3, 4}, true},
        {"past the next marker", 260.0f, {0, 1, 2, 3, 4}, true},
        {"short of the next marker", 300.0f, {0, 1, 4}, false},
    };
    for (const auto& c : cases)
    {
        const FVEC3 at(c.x, 0.0f, 0.0f);
        CHLOGrunt* soldier = Soldier(1, at);
        ASSERT_NE(soldier, nullptr) << c.what;
        soldier->SetActive(1);
        soldier->stance = STANCE_WALK;
        Route(soldier, c.path, 1);
        soldier->moveState = MOVESTATE_FOLLOW_ROUTE;
        // The destination is the marker he has already passed, so without stepping on he would
        // turn round and walk back.
        soldier->SetMoveDestination(*soldier->moveInfo.GetCurrentPoint());
        soldier->moveTargetKind = 2;
        // He has walked here this frame.
        soldier->lastPosition = FVEC3(c.x - 500.0f, 0.0f, 0.0f);
        soldier->UpdateMovement();
        if (c.stepsOn)
            EXPECT_GE(soldier->moveInfo.m_Cursor, 2) << c.what;
        else
            EXPECT_EQ(soldier->moveInfo.m_Cursor, 1) << c.what;
        soldier->SetActive(0);
    }
}

// Both conditions are needed, a player and camera mode 2, and then one step gives exactly one
// refresh. Mode 2 without a player gives none.
TEST_F(GruntMovementSteps, HisPlayersHeadViewRefreshesHisPoseEachStep)
{
    CHLOGrunt* soldier = Soldier(0);
    ASSERT_NE(soldier, nullptr);
    CountingInstance body;
    body.SetPosition(FVEC3(0.0f, 0.0f, 0.0f), 0);
    soldier->instance = &body;
    const struct
    {
        bool underPlayer;
        int32_t cameraMode;
        int32_t refreshes;
    } cases[] = {{true, 2, 1}, {true, 1, 0}, {true, 0, 0}, {false, 2, 0}};
    for (const auto& c : cases)
    {
        soldier->player = c.underPlayer ? STAND_IN_PLAYER : nullptr;
        CameraMode() = c.cameraMode;
        body.refreshes = 0;
        soldier->UpdateMovement();
        EXPECT_EQ(body.refreshes, c.refreshes) << "camera mode " << c.cameraMode;
    }
    soldier->player = nullptr;
    // The counting body lives on this function's stack, so the soldier must let go of it before
    // the end.
    soldier->instance = nullptr;
}

TEST_F(GruntMovementRagDoll, InHisRagDollTheInstanceGoesWhereTheDollLies)
{
    CHLOGrunt* soldier = Soldier(1);
    ASSERT_NE(soldier, nullptr);
    CAnimInstance* body = AnimatedBody(soldier, 10, 0.0f);
    // The animation holds nothing but a frame count, so it is taken off before a pose is computed.
    body->GetLayer(0)->m_pAnim = nullptr;
    body->SetPosition(FVEC3(0.0f, 60.0f, 0.0f), 1);
    // The pose is marked stale and computed anew at the raised position, so it is up to date when
    // the doll begins.
    body->Invalidate();
    body->UpdatePose(1, 0);
    soldier->BeginRagDoll();
    auto* doll = static_cast<CRagDollDynObject*>(soldier->ragDoll);
    ASSERT_NE(doll, nullptr);
    // 30 steps of 16 ms let the doll fall for 480 ms. It need not be at rest, only away from where
    // it started.
    for (int32_t i = 0; i < 30; ++i)
    {
        clock.m_Time += 16;
        g_pDynamicsManager->UpdateAt(clock.m_Time);
    }
    FVEC3 main;
    ASSERT_EQ(doll->GetMainPosition(main), 1);
    // The instance's origin is not the doll's main point: the pelvis offset has to come off to get
    // the position expected of the instance.
    const FVEC3 lies = main - doll->m_PelvisOffset;
    // Wherever his instance was left, the step puts it at the doll.
    body->SetPosition(FVEC3(900.0f, 900.0f, 900.0f), 1);
    const FVEC3 moverAt(-5.0f, -5.0f, -5.0f);
    soldier->mover.m_Position = moverAt;
    FVEC3 placed(0.0f, 0.0f, 0.0f);
    // A result of 1 means that the placement was done without the mover; the position comes back
    // through the argument as well as on the instance.
    ASSERT_EQ(soldier->PlaceWithoutMover(placed), 1);
    EXPECT_LT(Length(placed - lies), 0.001f);
    EXPECT_LT(Length(soldier->GetPosition() - lies), 0.001f);
    EXPECT_EQ(soldier->mover.m_Position.y, moverAt.y) << "no mover step";
    // Raised by hand, so that dropping the doll has something to clear.
    soldier->instance->m_Flags |= EIFLAG_NO_LINE_TESTS;
    soldier->DropRagDoll();
    EXPECT_EQ(soldier->instance->m_Flags & EIFLAG_NO_LINE_TESTS, 0u) << "his body takes line tests again";
    soldier->instance = nullptr;
}

namespace
{
// At namespace level because the lock query below is a lambda without captures. 0 stands for no
// locked door, as the ids used here begin at 400.
HLOID s_LockedDoor = 0;

// The AI's look for a locked door ahead: shut, locked, its use point within
// 200 of his hand and inside his view.
TEST_F(GruntMovementSteps, ALockedDoorAheadIsFoundOnlyWhenShutLockedNearAndInView)
{
    CHLOGrunt* soldier = Soldier(1);
    ASSERT_NE(soldier, nullptr);
    soldier->SetRotation(FVEC3(0, 0, 0));
    // The view cone reads the sine table.
    CoreInitTrigLookupTable(4096);
    // Kept as a whole and put back at the end, since the fixture restores the movement links but
    // not these.
    const GruntInteractionLinks saved = g_GruntInteractionLinks;
    g_GruntInteractionLinks.isLocked = [](int32_t id) { return id == s_LockedDoor ? 1 : 0; };
    const struct
    {
        const char* name;
        FVEC3 usePoint;
        bool locked;
        bool shut;
        bool found;
    } cases[] = {
        {"ahead, locked", FVEC3(0, 100, 150), true, true, true},
        {"ahead, not locked", FVEC3(0, 100, 150), false, true, false},
        {"ahead, open", FVEC3(0, 100, 150), true, false, false},
        {"too far", FVEC3(0, 100, 260), true, true, false},
        {"behind him", FVEC3(0, 100, -150), true, true, false},
    };
    HLOID doorId = 400;
    for (const auto& c : cases)
    {
        CHLODoor* door = Door(doorId++);
        ASSERT_NE(door, nullptr);
        // The door is active for its own case only and switched off afterwards, so an earlier door
        // cannot be found in place of the one under test.
        door->SetActive(1);
        door->usePoint = c.usePoint;
        if (c.shut)
            door->doorFlags |= DOOR_CLOSED;
        else
            door->doorFlags &= ~DOOR_CLOSED;
        s_LockedDoor = c.locked ? door->id : 0;
        // Compared with this very door, so null and some other door both count as not found.
        EXPECT_EQ(soldier->FindLockedDoorAhead() == door, c.found) << c.name;
        door->SetActive(0);
    }
    g_GruntInteractionLinks = saved;
    CoreShutdownTrigLookupTable();
}
} // namespace
