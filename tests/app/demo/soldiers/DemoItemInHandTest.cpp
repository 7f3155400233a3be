// A soldier of the demo level who takes an item in hand goes back to a free
// upper body once the item is up, whatever the item: a pistol leaves him able
// to fire and to change items again, and a grenade waits for its trigger.

#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/UpperBodyStates.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

namespace
{
using namespace demo_ids;

class DemoItemInHand : public DemoLevelTestBase
{
protected:
    DemoItemInHand() : DemoLevelTestBase("demoiteminhand") {}

    // He picks the item up beside it and takes it in hand.
    static CHLOGrunt* TakeInHand(HLOID itemId)
    {
        auto* soldier = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(ENGINEER));
        auto* item = static_cast<CHLOItem*>(g_pHLOManager->GetHLOByID(itemId));
        if (!soldier || !item)
            return nullptr;
        soldier->instance->SetPosition(item->GetPosition(), 0);
        if (soldier->PickUpWithMessage(item) != 1)
            return nullptr;
        soldier->EquipItem(item);
        return soldier;
    }
};
} // namespace

TEST_F(DemoItemInHand, APistolTakenInHandLeavesTheUpperBodyFree)
{
    CHLOGrunt* soldier = TakeInHand(PISTOL);
    ASSERT_NE(soldier, nullptr);
    DemoLevelSession::PlayFrames(50);
    EXPECT_EQ(soldier->upperBodyState, UPPER_NONE);
}

TEST_F(DemoItemInHand, AGrenadeTakenInHandWaitsForItsTrigger)
{
    CHLOGrunt* soldier = TakeInHand(GRENADE);
    ASSERT_NE(soldier, nullptr);
    auto* grenade = static_cast<CHLOWeapon*>(soldier->heldItem);
    ASSERT_NE(grenade, nullptr);
    DemoLevelSession::PlayFrames(50);
    EXPECT_EQ(soldier->upperBodyState, UPPER_NONE);

    // His trigger pressed, the grenade is cooked and, under the AI, thrown at once.
    grenade->triggerPressed = 1;
    int32_t throwing = 0;
    for (int32_t frame = 0; frame < 10 && !throwing; frame++)
    {
        DemoLevelSession::PlayFrame();
        throwing = soldier->upperBodyState == UPPER_GRENADE_THROW;
    }
    EXPECT_TRUE(throwing);
}
