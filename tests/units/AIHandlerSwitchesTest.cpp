// The AI handler's two AI switches reach every soldier of their sides, active
// or not, and the game's AI option passes through them.

#include "units/AIHandler.h"
#include "units/GruntTestWorld.h"

namespace
{
class AISwitchWorld : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        savedOptions = g_UnitOptions;
        handler = TrackedNew<CAIHandler>("AIHandlerSwitchesTest", MEMCAT_DEFAULT);
        g_pAIHandler = handler.get();
    }
    void TearDown() override
    {
        setSecondUnitOption(1);
        g_pAIHandler = nullptr;
        handler.reset();
        g_UnitOptions = savedOptions;
        GruntWorld::TearDown();
    }
    TrackedPtr<CAIHandler> handler;
    UnitGameOptions savedOptions{};
};

bool AIOn(const CHLOGrunt* soldier)
{
    return (soldier->unitFlags & UNIT_AI_ACTIVE) != 0;
}
} // namespace

TEST_F(AISwitchWorld, TheAIOptionSwitchesTheOtherSidesOffAndOn)
{
    CHLOGrunt* own = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    CHLOGrunt* sleeper = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(enemy, nullptr);
    ASSERT_NE(sleeper, nullptr);
    sleeper->SetActive(0);
    ASSERT_TRUE(AIOn(enemy));
    enemy->engageTarget = own;
    setSecondUnitOption(0);
    EXPECT_FALSE(AIOn(enemy));
    EXPECT_FALSE(AIOn(sleeper)); // inactive units too
    EXPECT_TRUE(AIOn(own));
    EXPECT_EQ(enemy->engageTarget, nullptr);
    EXPECT_EQ(getSecondUnitOption(), 0);
    // A unit activated while the switch is off stays off.
    sleeper->SetActive(1);
    EXPECT_FALSE(AIOn(sleeper));
    setSecondUnitOption(1);
    EXPECT_TRUE(AIOn(enemy));
    EXPECT_TRUE(AIOn(sleeper));
    // The local side's own switch.
    handler->SetOwnSideAIFlag(0);
    EXPECT_FALSE(AIOn(own));
    EXPECT_TRUE(AIOn(enemy));
    handler->SetOwnSideAIFlag(1);
    EXPECT_TRUE(AIOn(own));
}

// What a level's script or cut-scene switched off (both sides' AI, the
// game-wide AI-disabled word) is on again once the next level has started.
TEST_F(AISwitchWorld, EnablingTheAITurnsEverySideOnAndClearsTheDisabledWord)
{
    CHLOGrunt* own = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_TRUE(own && enemy);
    handler->SetOwnSideAIFlag(0);
    handler->SetOtherSidesAIFlag(0);
    g_GruntAIDisabledWord = 1;
    ASSERT_FALSE(AIOn(own));
    ASSERT_FALSE(AIOn(enemy));
    EnableAI();
    EXPECT_TRUE(AIOn(own));
    EXPECT_TRUE(AIOn(enemy));
    EXPECT_EQ(g_UnitOptions.ownSideAI, 1);
    EXPECT_EQ(g_UnitOptions.otherSidesAI, 1);
    EXPECT_EQ(g_GruntAIDisabledWord, 0);
}
