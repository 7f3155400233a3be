// Making room in a full soldier pool: the enemies of the local side are
// scored, the level script may keep some, only the first 16 met count, and
// the lowest score (the first of equals) is the one to go.

#include "units/GruntTestWorld.h"
#include "world/Environment.h"

#include <set>

namespace
{
constexpr int32_t EVENT_QUERY_CULL_UNIT = 96;

std::set<int32_t>& Kept()
{
    static std::set<int32_t> kept;
    return kept;
}

class SoldierRemoval : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        if (HasFatalFailure())
            return;
        std::memcpy(savedRelation, SideRelation, sizeof SideRelation);
        std::memset(SideRelation, 0, sizeof SideRelation);
        SideRelation[1][0] = 1; // side 1 is hostile to the local side 0
        Kept().clear();
        g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
        {
            if (code == EVENT_QUERY_CULL_UNIT && Kept().count(args[0]))
                args[1] = 0;
            return 1;
        };
        savedFrame = g_RenderFrame;
        g_RenderFrame = 100;
    }
    void TearDown() override
    {
        g_RenderFrame = savedFrame;
        std::memcpy(SideRelation, savedRelation, sizeof SideRelation);
        GruntWorld::TearDown();
    }
    // An enemy at the fraction of his health, off screen.
    CHLOGrunt* Enemy(float healthFraction, uint8_t side = 1)
    {
        CHLOGrunt* enemy = Place("Enemy_Soldier", side, 3);
        if (enemy)
        {
            // The level start numbers the objects; these get numbers of their own.
            enemy->id = nextId++;
            enemy->SetHealthFraction(healthFraction);
            enemy->instance->m_LastDrawnFrame = 0;
        }
        return enemy;
    }

    uint16_t savedRelation[8][8] = {};
    HLOID nextId = 700;
    int32_t savedFrame = 0;
};
} // namespace

TEST_F(SoldierRemoval, TheEnemyThatMattersLeastGoes)
{
    CHLOGrunt* healthy = Enemy(1.0f);
    CHLOGrunt* wounded = Enemy(0.25f);
    CHLOGrunt* onScreen = Enemy(0.1f);
    ASSERT_TRUE(healthy && wounded && onScreen);
    // Drawn this frame: on screen weighs 5.
    onScreen->instance->m_LastDrawnFrame = g_RenderFrame;
    EXPECT_NEAR(onScreen->ThreatScore() - wounded->ThreatScore(), 5.0f - 0.15f, 1e-4f);
    EXPECT_EQ(ChooseSoldierToRemove(), wounded);
    // A soldier of the local side that tracks him makes him matter.
    CHLOGrunt* friendly = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(friendly, nullptr);
    friendly->threats[0] = UnitThreat{wounded, {}};
    EXPECT_NEAR(wounded->ThreatScore(), 0.25f + 1.0f, 1e-4f);
    EXPECT_EQ(ChooseSoldierToRemove(), healthy);
    // The level script keeps him: the next lowest goes.
    Kept().insert(healthy->GetId());
    EXPECT_EQ(ChooseSoldierToRemove(), wounded);
}

TEST_F(SoldierRemoval, EqualScoresTakeTheFirstMetAndOnlySixteenCount)
{
    // The active list meets the soldiers last placed first.
    CHLOGrunt* late = Enemy(0.01f);
    ASSERT_NE(late, nullptr);
    for (int32_t i = 0; i < 14; ++i)
        ASSERT_NE(Enemy(0.9f), nullptr);
    CHLOGrunt* metSecond = Enemy(0.5f);
    CHLOGrunt* metFirst = Enemy(0.5f);
    ASSERT_TRUE(metFirst && metSecond);
    ASSERT_EQ(g_pHLOManager->GetFirstActive(1, HLOTYPE_GRUNT), metFirst);
    // The 17th met is not scored, however little he matters; of the two
    // equal lowest the first met goes.
    EXPECT_EQ(ChooseSoldierToRemove(), metFirst);
}

TEST_F(SoldierRemoval, NoHostileSoldierMeansNobodyGoes)
{
    ASSERT_NE(Enemy(0.5f, 2), nullptr); // side 2 is not hostile
    EXPECT_EQ(ChooseSoldierToRemove(), nullptr);
    CHLOGrunt* kept = Enemy(0.5f);
    Kept().insert(kept->GetId());
    EXPECT_EQ(ChooseSoldierToRemove(), nullptr);
}

TEST_F(SoldierRemoval, KillingOutrightLeavesNoHealth)
{
    CHLOGrunt* enemy = Enemy(1.0f);
    ASSERT_NE(enemy, nullptr);
    enemy->KillOutright();
    EXPECT_EQ(enemy->health, 0.0f);
}
