// The engineer of the player's squad sets down a C4 charge through the level
// frame (FIRE pressed with the charge in hand): he kneels, the charge leaves
// his hand once it reaches the ground and lies there armed, the level script
// hears of it, and he has his rifle again; the script may forbid it. At the
// crate stack his detonator sets the charge off. A computer soldier whose
// trigger the level script pulls sets his charge down the same way.

#include "records/StatRecords.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOFeature.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

constexpr int32_t EVENT_CHARGE_PLACED = 23;
constexpr int32_t EVENT_QUERY_PLACE_CHARGE = 36;

// The level events the game sends, seen by the test; it may answer the
// placing query in the script's place.
struct EventWatch
{
    static inline HLOLevelEventSender s_next = nullptr;
    static inline int32_t s_refuse = 0;
    static inline std::vector<std::vector<int32_t>> s_placed;
    static int32_t Send(int32_t code, int32_t* args)
    {
        if (code == EVENT_QUERY_PLACE_CHARGE && s_refuse)
        {
            args[1] = 0;
            return 1;
        }
        if (code == EVENT_CHARGE_PLACED)
        {
            const float* at = *reinterpret_cast<const float* const*>(args);
            const int32_t* words = reinterpret_cast<const int32_t*>(args + sizeof(void*) / sizeof(int32_t));
            s_placed.push_back({int32_t(at[0]), int32_t(at[2]), words[0], words[1]});
        }
        return s_next ? s_next(code, args) : 0;
    }
};

class DemoChargePlacing : public PlayedDemoLevelTest
{
protected:
    DemoChargePlacing() : PlayedDemoLevelTest("demochargeplacing") {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        EventWatch::s_next = g_pfnHLOLevelEvent;
        EventWatch::s_refuse = 0;
        EventWatch::s_placed.clear();
        g_pfnHLOLevelEvent = EventWatch::Send;
    }
    void TearDown() override
    {
        if (EventWatch::s_next)
            g_pfnHLOLevelEvent = EventWatch::s_next;
        EventWatch::s_next = nullptr;
        PlayedDemoLevelTest::TearDown();
    }
    static CHLOItem* ItemNamed(CHLOGrunt* soldier, const char* name)
    {
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            if (CHLOItem* item = soldier->inventory[slot];
                item && std::strcmp(item->GetStats()->name, name) == 0)
                return item;
        return nullptr;
    }
    // The engineer under the player's control, standing at the point facing
    // the way, with the squad's and the enemy's AI off.
    CHLOGrunt* EngineerAt(const FVEC3& at, float yaw)
    {
        CHLOGrunt* engineer = Soldier(ENGINEER);
        g_pAIHandler->SetOwnSideAIFlag(0);
        g_pAIHandler->SetOtherSidesAIFlag(0);
        // Soldier 4 of the squad, chosen with his key.
        Tap(KEY_4);
        engineer->instance->SetPosition(at, 1);
        engineer->SetRotation(FVEC3(0.0f, yaw, 0.0f));
        CEnvInstance* zone = g_pEnvironment->FindZoneAt(at + FVEC3(0.0f, 50.0f, 0.0f));
        engineer->SetZone(zone);
        engineer->SetRegionLink(zone);
        engineer->SyncZoneLink();
        Frames(5);
        return engineer;
    }
    // FIRE tapped with the charge in hand (a moment after it was taken in
    // hand), then time to set it down.
    static void PlaceFromHand()
    {
        Frames(3);
        Hold(KEY_LCTRL, 2);
        Frames(75);
    }
};
} // namespace

TEST_F(DemoChargePlacing, TheChargeIsSetDownArmedOnWhatLiesUnderHisHandUnlessTheScriptForbidsIt)
{
    struct Case
    {
        const char* where;
        FVEC3 at;
        int32_t refused;
        bool placed;
    };
    const Case cases[] = {
        {"room A's floor, the script forbidding it", FVEC3(500.0f, 0.0f, 600.0f), 1, false},
        {"room A's floor", FVEC3(500.0f, 0.0f, 600.0f), 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        CHLOGrunt* engineer = EngineerAt(c.at, 0.0f);
        auto* charge = static_cast<CHLOWeapon*>(ItemNamed(engineer, "C4"));
        CHLOItem* rifle = ItemNamed(engineer, "M16");
        ASSERT_TRUE(charge && rifle);
        engineer->EquipItem(rifle);
        engineer->EquipItem(charge);
        EventWatch::s_refuse = c.refused;
        EventWatch::s_placed.clear();
        PlaceFromHand();
        if (c.placed)
        {
            EXPECT_EQ(charge->owner, nullptr) << "the charge left his hand";
            EXPECT_TRUE(charge->IsActive());
            EXPECT_EQ(charge->fired, 1) << "it lies armed";
            EXPECT_EQ(charge->fireMode, FIREMODE_128) << "for the detonator";
            EXPECT_GE(charge->GetPosition().y, c.at.y - 1.0f) << "not through the floor";
            EXPECT_LT(charge->GetPosition().y, c.at.y + 60.0f) << "on the ground by him";
            EXPECT_EQ(engineer->heldItem, rifle) << "his rifle is in his hand again";
            ASSERT_EQ(EventWatch::s_placed.size(), 1u) << "the script heard of it once";
            EXPECT_EQ(EventWatch::s_placed[0][2], engineer->id);
            EXPECT_EQ(EventWatch::s_placed[0][3], 1) << "a C4 charge";
            EXPECT_NEAR(EventWatch::s_placed[0][0], engineer->GetPosition().x, 1.0f);
        }
        else
        {
            EXPECT_EQ(charge->owner, engineer) << "the charge stays with him";
            EXPECT_EQ(charge->fired, 0);
            EXPECT_TRUE(EventWatch::s_placed.empty());
        }
    }
}

// FIRE with the detonator in hand (held down a while, as a player presses
// it) sets off the charge he placed at the crate stack, whose blast reaches
// the stack.
TEST_F(DemoChargePlacing, TheDetonatorSetsOffTheChargeHePlacedAtTheCrateStack)
{
    auto* stack = static_cast<CHLODestructible*>(g_pHLOManager->GetHLOByID(CRATE_STACK));
    ASSERT_NE(stack, nullptr);
    const FVEC3 by = stack->GetPosition() + FVEC3(-150.0f, 0.0f, 0.0f);
    CHLOGrunt* engineer = EngineerAt(by, 90.0f);
    auto* charge = static_cast<CHLOWeapon*>(ItemNamed(engineer, "C4"));
    CHLOItem* detonator = ItemNamed(engineer, "Detonator");
    ASSERT_TRUE(charge && detonator);
    engineer->EquipItem(ItemNamed(engineer, "M16"));
    engineer->EquipItem(charge);
    PlaceFromHand();
    ASSERT_EQ(charge->owner, nullptr) << "placed";
    const float stackHealth = stack->health;

    // Away from the stack, the detonator is used.
    engineer->instance->SetPosition(by + FVEC3(-500.0f, 0.0f, 0.0f), 1);
    engineer->EquipItem(detonator);
    Frames(5);
    Hold(KEY_LCTRL, 20);
    Frames(30);
    EXPECT_FALSE(charge->IsActive()) << "the charge went off";
    EXPECT_LT(stack->health, stackHealth) << "its blast reached the stack";
}

TEST_F(DemoChargePlacing, AComputerSoldierWhoseTriggerTheScriptPullsSetsHisChargeDown)
{
    // The engineer stays under his AI: the player keeps the rifleman.
    CHLOGrunt* engineer = Soldier(ENGINEER);
    ASSERT_NE(player->GetSoldier(), engineer);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    auto* charge = static_cast<CHLOWeapon*>(ItemNamed(engineer, "C4"));
    CHLOItem* rifle = ItemNamed(engineer, "M16");
    ASSERT_TRUE(charge && rifle);
    engineer->EquipItem(rifle);
    engineer->EquipItem(charge);
    Frames(3);
    g_ScriptFunctionTable.GruntPullTrigger(ENGINEER);
    Frames(75);
    EXPECT_EQ(charge->owner, nullptr) << "the charge left his hand";
    EXPECT_EQ(charge->fired, 1) << "it lies armed";
    EXPECT_EQ(engineer->heldItem, rifle);
    ASSERT_EQ(EventWatch::s_placed.size(), 1u) << "the script heard of it";
    EXPECT_EQ(EventWatch::s_placed[0][2], engineer->id);
    EXPECT_EQ(EventWatch::s_placed[0][3], 1) << "a C4 charge";
}

// His kit's two C4 charges are set down one a press of FIRE: each press lays
// one armed charge of its own and leaves the other in his kit, until none is
// left.
TEST_F(DemoChargePlacing, EachPressOfFireSetsDownOneChargeOfHisTwo)
{
    CHLOGrunt* engineer = EngineerAt(FVEC3(500.0f, 0.0f, 600.0f), 0.0f);
    CHLOItem* rifle = ItemNamed(engineer, "M16");
    ASSERT_NE(rifle, nullptr);
    const auto carried = [engineer]
    {
        uint32_t charges = 0;
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            if (CHLOItem* item = engineer->inventory[slot];
                item && std::strcmp(item->GetStats()->name, "C4") == 0)
                charges += item->GetCount();
        return charges;
    };
    ASSERT_EQ(carried(), 2u) << "his kit holds two charges";
    std::vector<CHLOWeapon*> placed;
    for (uint32_t left : {1u, 0u})
    {
        // The loaded charge of his kit taken in hand, as the weapon screen
        // offers it.
        CHLOWeapon* charge = nullptr;
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS && !charge; ++slot)
            if (CHLOItem* item = engineer->inventory[slot];
                item && std::strcmp(item->GetStats()->name, "C4") == 0 && item->GetCount() > 0)
                charge = static_cast<CHLOWeapon*>(item);
        ASSERT_NE(charge, nullptr) << left;
        engineer->EquipItem(rifle);
        engineer->EquipItem(charge);
        PlaceFromHand();
        EXPECT_EQ(charge->owner, nullptr) << left;
        EXPECT_EQ(charge->fired, 1) << left;
        EXPECT_EQ(charge->GetCount(), 1u) << "one charge set down";
        EXPECT_EQ(carried(), left) << "the rest stays in his kit";
        EXPECT_EQ(engineer->heldItem, rifle) << left;
        placed.push_back(charge);
    }
    EXPECT_NE(placed[0], placed[1]) << "two charges of their own";
    EXPECT_EQ(EventWatch::s_placed.size(), 2u) << "the script heard of each";
}
