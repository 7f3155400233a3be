// The demo level's goat in the yard through the level frame: it walks between
// its two spots, slows to a stop at each, stands a moment, grazes and walks
// on, each state playing its own animation of the pack on the goat's model;
// an anti-tank rocket kills it: it bursts into the giblets once, plays its
// death and lies where it fell, still in play, and a second rocket into its
// remains bursts nothing more.

#include "anim/AnimInstance.h"
#include "anim/AnimLayer.h"
#include "records/StatRecords.h"
#include "script/AnimSlots.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoShots.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/objects/VehicleStates.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
using namespace demo_ids;
// The goat's rows of the vehicle state table.
constexpr int32_t STAND_HOLD = 6;
constexpr int32_t WALK = 8;
constexpr int32_t WALK_STOP = 9;
constexpr int32_t GRAZE = 10;
// The goat model's body, head and leg joints.
constexpr int32_t BODY_NODE = 0;
constexpr int32_t HEAD_NODE = 2;
constexpr int32_t FRONT_LEFT_NODE = 3;
constexpr int32_t FRONT_RIGHT_NODE = 4;
constexpr int32_t BACK_LEFT_NODE = 5;
constexpr int32_t BACK_RIGHT_NODE = 6;

class DemoGoat : public DemoShotsTestBase
{
protected:
    DemoGoat() : DemoShotsTestBase("demogoat") {}
    static CHLOVehicle* Goat()
    {
        CHLO* object = g_pHLOManager->GetHLOByID(GOAT);
        EXPECT_TRUE(object && object->type == HLOTYPE_VEHICLE);
        return object && object->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(object) : nullptr;
    }
    // The rifleman fires an anti-tank rocket into the goat's flank from 200
    // units to its side.
    static void FireRocketAt(CHLOVehicle* goat)
    {
        auto* rocket = static_cast<CHLOWeapon*>(MakePackItem("LAW", STAT_WEAPON));
        ASSERT_NE(rocket, nullptr);
        rocket->SetCount(1);
        rocket->zone = goat->zone;
        const FVEC3 flank = goat->GetPosition() + FVEC3(0.0f, 60.0f, 0.0f);
        GivenMuzzle::Fire(rocket, g_pHLOManager->GetHLOByID(RIFLEMAN), flank + FVEC3(0.0f, 0.0f, 200.0f),
                          flank);
    }
    static int32_t LivePieces()
    {
        int32_t pieces = 0;
        for (uint32_t i = 0; i < g_pParticleSystem->GetCapacity(); i++)
        {
            const CParticle* p = g_pParticleSystem->GetParticle(int32_t(i));
            pieces += p->GetState() == PF_STATE_LIVE && p->m_Type == PT_GIB ? 1 : 0;
        }
        return pieces;
    }
};
} // namespace

TEST_F(DemoGoat, TheGoatWalksStopsStandsAndGrazesByItsStates)
{
    CHLOVehicle* goat = Goat();
    ASSERT_NE(goat, nullptr);
    ASSERT_EQ(goat->GetPropulsion(), PROPULSION_GOAT);
    ASSERT_TRUE(goat->IsActive()) << "in play in a plain run of the level";
    auto* model = dynamic_cast<CAnimInstance*>(goat->instance);
    ASSERT_NE(model, nullptr) << "the goat's model is an animated one";
    ASSERT_NE(model->GetLayer(0), nullptr) << "with the layer its states play on";
    const std::map<int32_t, const CAnim*> animations = {
        {VEHSTATE_GOAT_STAND, AnimSlotTable[GOAT_STANDING].anim},
        {STAND_HOLD, AnimSlotTable[GOAT_STANDING].anim},
        {WALK, AnimSlotTable[GOAT_WALK].anim},
        {GRAZE, AnimSlotTable[GOAT_GRAZING].anim},
    };
    for (const auto& [state, animation] : animations)
        ASSERT_NE(animation, nullptr) << "the pack's animation of state " << state;

    std::vector<int32_t> states{goat->states->GetState()};
    std::vector<int32_t> reached;
    float west = 1e9f, east = -1e9f, lowest = 1e9f, highest = -1e9f;
    float walkedOffFacing = 0.0f;
    int32_t wrongAnimation = 0, headBehind = 0;
    // Two spots 400 apart: there and back, with the stops, well within a
    // minute of play.
    for (int32_t frame = 0; frame < 25 * 60 && reached.size() < 3; ++frame)
    {
        const FVEC3 before = goat->GetPosition();
        DemoLevelSession::PlayFrame();
        const int32_t state = goat->states->GetState();
        if (state != states.back())
            states.push_back(state);
        if (goat->lastWaypoint != -1 && (reached.empty() || reached.back() != goat->lastWaypoint))
            reached.push_back(goat->lastWaypoint);
        const auto wanted = animations.find(state);
        if (wanted != animations.end() && model->GetLayer(0)->m_pAnim != wanted->second)
            ++wrongAnimation;
        const FVEC3 at = goat->GetPosition();
        west = std::min(west, at.x);
        east = std::max(east, at.x);
        lowest = std::min(lowest, at.y);
        highest = std::max(highest, at.y);
        // It goes the way it faces, its head first (the game turns its model
        // round).
        const FVEC3 step = at - before;
        if (Length(step) > 0.5f)
        {
            FVEC3 facing;
            goat->GetRotation(facing);
            FVEC3 ahead;
            DirectionFromAngles(FVEC3(0.0f, facing.y, 0.0f), ahead);
            walkedOffFacing = std::max(walkedOffFacing, 1.0f - Dot(Normalised(step), ahead));
            const FVEC3 head = model->GetWorldMatrices()[HEAD_NODE].GetTranslation();
            const FVEC3 body = model->GetWorldMatrices()[BODY_NODE].GetTranslation();
            headBehind += Dot(head - body, step) <= 0.0f ? 1 : 0;
        }
    }
    EXPECT_EQ(reached, (std::vector<int32_t>{51, 50, 51})) << "the spots in the order reached";
    EXPECT_GT(east - west, 300.0f) << "it walks between them";
    EXPECT_NEAR(lowest, 0.0f, 1.0f) << "on the yard's ground";
    EXPECT_NEAR(highest, 0.0f, 1.0f);
    EXPECT_LT(walkedOffFacing, 0.01f) << "it walks the way it faces";
    EXPECT_EQ(headBehind, 0) << "head first";
    EXPECT_EQ(wrongAnimation, 0) << "each state plays its own animation";
    // At a spot: walking, it slows to a stop, stands once through, grazes
    // and walks on (standing between, within a frame's rules).
    const std::vector<int32_t> atASpot{WALK, WALK_STOP, STAND_HOLD, GRAZE, WALK};
    EXPECT_NE(std::search(states.begin(), states.end(), atASpot.begin(), atASpot.end()), states.end())
        << "the states it went through do not show a stop at a spot: " << ::testing::PrintToString(states);
    EXPECT_EQ(goat->health, goat->GetMaxHealth()) << "unhurt";
}

// Whichever way it faces, its left legs stand on its left and its right legs
// on its right, the front pair ahead of the back pair.
TEST_F(DemoGoat, ItsLeftLegsStandOnItsLeft)
{
    CHLOVehicle* goat = Goat();
    ASSERT_NE(goat, nullptr);
    auto* model = dynamic_cast<CAnimInstance*>(goat->instance);
    ASSERT_NE(model, nullptr);
    for (const float yaw : {0.0f, 90.0f, 215.0f})
    {
        goat->SetRotation(FVEC3(0.0f, yaw, 0.0f));
        DemoLevelSession::PlayFrame();
        FVEC3 angles;
        goat->GetRotation(angles);
        FVEC3 ahead;
        DirectionFromAngles(FVEC3(0.0f, angles.y, 0.0f), ahead);
        // A growing yaw turns it to its right.
        const FVEC3 right(ahead.z, 0.0f, -ahead.x);
        const _MATRIX* joints = model->GetWorldMatrices();
        const FVEC3 body = joints[BODY_NODE].GetTranslation();
        const auto side = [&](int32_t node) { return Dot(joints[node].GetTranslation() - body, right); };
        const auto front = [&](int32_t node) { return Dot(joints[node].GetTranslation() - body, ahead); };
        EXPECT_LT(side(FRONT_LEFT_NODE), -5.0f) << "at yaw " << yaw;
        EXPECT_LT(side(BACK_LEFT_NODE), -5.0f) << "at yaw " << yaw;
        EXPECT_GT(side(FRONT_RIGHT_NODE), 5.0f) << "at yaw " << yaw;
        EXPECT_GT(side(BACK_RIGHT_NODE), 5.0f) << "at yaw " << yaw;
        EXPECT_GT(front(FRONT_LEFT_NODE), front(BACK_LEFT_NODE) + 30.0f) << "at yaw " << yaw;
        EXPECT_GT(front(FRONT_RIGHT_NODE), front(BACK_RIGHT_NODE) + 30.0f) << "at yaw " << yaw;
    }
}

TEST_F(DemoGoat, ItsRootIsAGhostOutsideTheParticleGroupsStep)
{
    CHLOVehicle* goat = Goat();
    ASSERT_NE(goat, nullptr);
    DemoLevelSession::PlayFrames(2);
    // Between frames' particle steps: out of line tests and sphere sweeps.
    EXPECT_NE(goat->instance->m_Flags & EIFLAG_NO_LINE_TESTS, 0u);
    EXPECT_NE(goat->instance->m_Flags & EIFLAG_NO_SPHERE_TESTS, 0u);
    // A sight line through its body passes it; made solid (as for the
    // particle groups' step) the same line strikes it, and a ghost again it
    // passes once more.
    const FVEC3 body = goat->GetPosition() + FVEC3(0.0f, 70.0f, 0.0f);
    const auto struck = [&]
    {
        CollisionResult hit;
        hit.Clear();
        return g_pEnvironment->LineTest(goat->zone, body + FVEC3(0.0f, 0.0f, 150.0f),
                                        body - FVEC3(0.0f, 0.0f, 150.0f), &hit, QFLAG_ZONE_CALLER, nullptr) &&
               hit.hit && hit.instance && hit.instance->GetRoot() == goat->instance->GetRoot() &&
               hit.owner == goat;
    };
    EXPECT_FALSE(struck()) << "a ghost to sight lines";
    CHLOVehicle::MakeGoatSolid(goat);
    EXPECT_TRUE(struck()) << "solid for the particle groups";
    CHLOVehicle::MakeGoatGhost(goat);
    EXPECT_FALSE(struck());
    EXPECT_NE(goat->instance->m_Flags & EIFLAG_NO_SPHERE_TESTS, 0u) << "movers pass it all along";
}

TEST_F(DemoGoat, ARocketKillsTheGoatWhichBurstsOnceAndLiesWhereItFell)
{
    CHLOVehicle* goat = Goat();
    ASSERT_NE(goat, nullptr);
    auto* model = dynamic_cast<CAnimInstance*>(goat->instance);
    ASSERT_NE(model, nullptr);
    const CEnvObject* own = goat->instance->m_pObject;
    DemoLevelSession::PlayFrames(2);
    ASSERT_EQ(LivePieces(), 0);
    FireRocketAt(goat);
    for (int32_t i = 0; i < 20 && goat->health > 0.0f; i++)
        DemoLevelSession::PlayFrame();
    ASSERT_LE(goat->health, 0.0f) << "the rocket killed it";
    EXPECT_NE(goat->flags & HLOFLAG_DESTROYED, 0u);
    DemoLevelSession::PlayFrames(2);
    EXPECT_EQ(LivePieces(), GIBLET_MODEL_COUNT) << "it burst into the giblets";
    EXPECT_EQ(goat->states->GetState(), VEHSTATE_GOAT_DEATH);
    EXPECT_EQ(model->GetLayer(0)->m_pAnim, AnimSlotTable[GOAT_DEATH].anim) << "it plays its death";

    // It lies where it fell, still in play: no wreck, no fire, no blasts.
    const FVEC3 fell = goat->GetPosition();
    DemoLevelSession::PlayFrames(50);
    EXPECT_TRUE(goat->IsActive()) << "a dead goat stays in play";
    EXPECT_EQ(goat->instance->m_pObject, own) << "no wreck model";
    EXPECT_LT(Length(goat->GetPosition() - fell), 1.0f);
    EXPECT_GT(goat->burnTimer, 1e10f) << "its fuse never burns down";
    EXPECT_EQ(goat->states->GetState(), VEHSTATE_GOAT_DEATH);

    const int32_t lying = LivePieces();
    ASSERT_EQ(lying, GIBLET_MODEL_COUNT) << "the pieces still lie about";
    FireRocketAt(goat);
    DemoLevelSession::PlayFrames(20);
    EXPECT_LE(LivePieces(), lying) << "its remains burst no more";
}
