// Choosing the enemy soldier to remove from a full pool: only soldiers of
// sides hostile to the player's are scored, at most the first 16, the lowest
// score wins (the earlier on a tie), the level script may spare a soldier;
// and the outright kill.

#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<int32_t> s_Spared;

class SoldierRemoval : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        std::memcpy(savedRelations, SideRelation, sizeof SideRelation);
        for (auto& row : SideRelation)
            for (uint16_t& relation : row)
                relation = 0;
        SideRelation[1][0] = 1;
        s_Spared.clear();
        g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
        {
            for (int32_t id : s_Spared)
                if (code == 96 && args[0] == id)
                    args[1] = 0;
            return 0;
        };
    }
    void TearDown() override
    {
        std::memcpy(SideRelation, savedRelations, sizeof SideRelation);
        GruntWorld::TearDown();
    }
    CHLOGrunt* Enemy(int32_t id, float healthFraction, uint8_t side = 1)
    {
        CHLOGrunt* soldier = Place("Enemy_Soldier", side, 3);
        soldier->id = id;
        soldier->health = soldier->GetMaxHealth() * healthFraction;
        return soldier;
    }
    uint16_t savedRelations[8][8] = {};
};
} // namespace

TEST_F(SoldierRemoval, RemovalTheLeastThreateningHostileSoldierIsChosen)
{
    EXPECT_EQ(ChooseSoldierToRemove(), nullptr) << "no hostile soldier: nobody";
    Enemy(1, 0.9f);
    CHLOGrunt* weak = Enemy(2, 0.2f);
    Enemy(3, 0.5f);
    Enemy(4, 0.1f, 2); // a side not hostile to the player's
    EXPECT_EQ(ChooseSoldierToRemove(), weak);
    // Riding a vehicle or being tracked by the player's side raises his score.
    s_Spared = {2};
    EXPECT_EQ(ChooseSoldierToRemove()->id, 3) << "the script spares soldier 2";
}

TEST_F(SoldierRemoval, RemovalTiesGoToTheEarlierAndOnlySixteenAreScored)
{
    // A newly active soldier heads his side's list: the weakest, placed
    // first, ends up seventeenth in list order and is never scored.
    CHLOGrunt* weakest = Enemy(1, 0.05f);
    for (int32_t id = 2; id <= 17; ++id)
        Enemy(id, 0.5f);
    CHLOGrunt* chosen = ChooseSoldierToRemove();
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(chosen, weakest);
    EXPECT_EQ(chosen, g_pHLOManager->GetFirstActive(1, HLOTYPE_GRUNT))
        << "equal lowest scores: the first met in list order";
}

TEST_F(SoldierRemoval, RemovalATrackedEnemyScoresHigherAndTheOutrightKillKills)
{
    CHLOGrunt* tracked = Enemy(1, 0.5f);
    CHLOGrunt* other = Enemy(2, 0.6f);
    CHLOGrunt* own = Place("SAS_Rifleman", 0, 3);
    const float before = tracked->ThreatScore();
    own->threats[0].object = tracked;
    EXPECT_FLOAT_EQ(tracked->ThreatScore(), before + 1.0f);
    EXPECT_EQ(ChooseSoldierToRemove(), other);
    own->threats[0].object = nullptr;

    other->KillOutright();
    EXPECT_LE(other->health, 0.0f);
}
