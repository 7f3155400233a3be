// Things that fly off a soldier on the demo level, flown by the level frame:
// an item he drops bounces on room A's floor, comes to rest on it and lies
// there to be picked up again; the kit a dying opponent drops lands where the
// ground is.

#include "Tessaro3/Base/Random.h"
#include "engine/EngineRoot.h"
#include "records/StatRecords.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/devices/ParticleFlights.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include "Tessaro3/Base/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace demo_ids;

// Frames enough for any toss to come to rest (the flight ends at 20 s).
constexpr int32_t MAX_FLIGHT_FRAMES = 200;
// The draws of the toss start from a known state, whatever the level's
// objects took from them.
constexpr uint32_t TOSS_SEED = 1;
// A resting item lies this far above what it landed on.
constexpr float REST_RAISE = 5.0f;

class DemoItemFlight : public DemoLevelTestBase
{
protected:
    DemoItemFlight() : DemoLevelTestBase("demoitemflight") {}

    template <class T> static T* Object(HLOID id) { return static_cast<T*>(g_pHLOManager->GetHLOByID(id)); }

    // He stands in the middle of room A facing along +z, clear of the crates,
    // the walls and the squad.
    static void StandInRoomA(CHLOGrunt* soldier, const FVEC3& at)
    {
        soldier->instance->SetPosition(at, 0);
        soldier->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    }

    static float GroundUnder(const FVEC3& point)
    {
        FVEC3 ground = point;
        EXPECT_NE(g_pEnvironment->FindGround(point + FVEC3(0.0f, 1.0f, 0.0f), &ground), nullptr)
            << "ground under " << point.x << " " << point.z;
        return ground.y;
    }
};
} // namespace

TEST_F(DemoItemFlight, ADroppedItemBouncesOnTheFloorAndLiesThereToBePickedUpAgain)
{
    auto* engineer = Object<CHLOGrunt>(ENGINEER);
    auto* pistol = Object<CHLOItem>(PISTOL);
    ASSERT_TRUE(engineer && pistol);
    engineer->instance->SetPosition(FVEC3(200.0f, 0.0f, 250.0f), 0);
    ASSERT_EQ(engineer->PickUpWithMessage(pistol), 1);
    ASSERT_EQ(pistol->owner, engineer);

    StandInRoomA(engineer, FVEC3(600.0f, 0.0f, 450.0f));
    CoreInitRandomTables(TOSS_SEED);
    ASSERT_EQ(engineer->DropItem(pistol, 0), 1);
    EXPECT_EQ(pistol->owner, nullptr);
    ASSERT_NE(ParticleFlightOf(pistol), nullptr) << "the pistol is tossed from 100 ahead of him and 100 up";
    EXPECT_FLOAT_EQ(pistol->GetPosition().y, 100.0f);

    // Its height frame by frame: it rises, falls, and rises again off the
    // floor before it comes to rest.
    std::vector<float> heights = {pistol->GetPosition().y};
    int32_t frames = 0;
    while (ParticleFlightOf(pistol) && frames < MAX_FLIGHT_FRAMES)
    {
        DemoLevelSession::PlayFrame();
        heights.push_back(pistol->GetPosition().y);
        ++frames;
    }
    ASSERT_EQ(ParticleFlightOf(pistol), nullptr) << "the flight ended";
    EXPECT_LT(frames, 50) << "it settled within two seconds, long before its flight's time ran out";
    int32_t bounces = 0;
    for (size_t i = 2; i < heights.size(); i++)
        bounces += heights[i - 2] > heights[i - 1] && heights[i] > heights[i - 1] ? 1 : 0;
    EXPECT_GE(bounces, 1) << "it bounced off the floor";
    for (float y : heights)
        EXPECT_GT(y, -1.0f) << "it never went through the floor";

    const FVEC3 rest = pistol->GetPosition();
    EXPECT_GT(rest.x, 0.0f);
    EXPECT_LT(rest.x, 1000.0f);
    EXPECT_NEAR(rest.y, REST_RAISE, 0.01f) << "it lies on room A's floor";
    EXPECT_NEAR(rest.y, GroundUnder(rest) + REST_RAISE, 0.01f);

    DemoLevelSession::PlayFrames(25);
    EXPECT_FLOAT_EQ(pistol->GetPosition().x, rest.x) << "it lies still";
    EXPECT_FLOAT_EQ(pistol->GetPosition().y, rest.y);
    EXPECT_FLOAT_EQ(pistol->GetPosition().z, rest.z);
    EXPECT_TRUE(pistol->IsActive());

    engineer->instance->SetPosition(FVEC3(rest.x, 0.0f, rest.z - 50.0f), 0);
    EXPECT_EQ(engineer->FindNearestPickup(), pistol) << "it lies within his reach, in his zone";
    ASSERT_EQ(engineer->PickUpWithMessage(pistol), 1);
    EXPECT_EQ(pistol->owner, engineer);
    EXPECT_FALSE(pistol->IsActive());
}

TEST_F(DemoItemFlight, AnOpponentKilledWithTheDropFlagTossesHisKitOntoTheGround)
{
    auto* guard = Object<CHLOGrunt>(ROOM_B_BEAT);
    auto* engineer = Object<CHLOGrunt>(ENGINEER);
    ASSERT_TRUE(guard && engineer);
    DemoLevelSession::PlayFrames(5);
    std::vector<CHLOItem*> kit;
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; i++)
    {
        CHLOItem* item = guard->inventory[i];
        if (item && item->WeaponClass() != WEAPON_FIST && item->StatType() != STAT_MEDI_KIT &&
            !item->IsHandGrenade())
            kit.push_back(item);
    }
    ASSERT_FALSE(kit.empty()) << "he carries something he can drop";

    guard->unitFlags |= UNIT_DROP_INVENTORY;
    guard->ApplyHit(guard->health + 1.0f, engineer);
    ASSERT_LE(guard->health, 0.0f);
    for (CHLOItem* item : kit)
    {
        EXPECT_EQ(item->owner, nullptr) << "his death drops every item that can leave his slots";
        EXPECT_TRUE(item->IsActive());
    }

    auto flying = [&]
    {
        for (CHLOItem* item : kit)
            if (ParticleFlightOf(item))
                return true;
        return false;
    };
    for (int32_t frames = 0; flying() && frames < MAX_FLIGHT_FRAMES; frames++)
        DemoLevelSession::PlayFrame();
    ASSERT_FALSE(flying()) << "every piece of his kit came to rest";
    for (CHLOItem* item : kit)
    {
        const FVEC3 rest = item->GetPosition();
        EXPECT_NEAR(rest.y, GroundUnder(rest) + REST_RAISE, 0.01f)
            << "each lies on what is under it, at " << rest.x << " " << rest.y << " " << rest.z;
    }
}
