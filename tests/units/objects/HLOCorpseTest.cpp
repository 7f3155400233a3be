// The corpse pool: round-robin hand-out, the fade and the zone search.

#include "units/objects/HLOCorpse.h"
#include "units/HLOTestWorld.h"

#include <gtest/gtest.h>

namespace
{
class HLOCorpsePool : public HLOTestWorld
{
protected:
    void SetUp() override
    {
        StartWorld(
            [](HLOPlacement* placement) -> CHLO* {
                return TrackedNew<CHLOCorpse>("HLOCorpseTest", MEMCAT_DEFAULT, *placement, nullptr, 0u)
                    .release();
            },
            0);
        corpses.LoadModels(CORPSE_POOL_SIZE);
    }
    void TearDown() override
    {
        corpses.Purge();
        HLOTestWorld::TearDown();
    }
    CHLOCorpse* Lay(uint32_t now)
    {
        clock.m_Time = now;
        CHLOCorpse* corpse = corpses.TakeNext();
        corpse->deathTime = now;
        corpse->SetActive(1);
        return corpse;
    }

    CCorpseManager corpses;
};
} // namespace

TEST_F(HLOCorpsePool, ThePoolIsMadeInactiveAndWrapsAfterSixteen)
{
    EXPECT_EQ(manager->CountHLOs(HLOTYPE_CORPSE, 2, -1, 0), CORPSE_POOL_SIZE);
    CHLOCorpse* first = Lay(100);
    for (int32_t i = 1; i < CORPSE_POOL_SIZE; ++i)
        Lay(100);
    EXPECT_EQ(corpses.TakeNext(), first);
}

TEST_F(HLOCorpsePool, ACorpseFadesAfterThirtySecondsAndIsGoneFiveLater)
{
    CHLOCorpse* corpse = Lay(1000);
    clock.m_Time = 31000;
    corpses.Update();
    EXPECT_EQ(corpse->fadeStart, 0u);
    clock.m_Time = 31001;
    corpses.Update();
    EXPECT_EQ(corpse->fadeStart, 31001u);
    clock.m_Time = 33501;
    corpses.Update();
    EXPECT_FLOAT_EQ(corpse->alpha, 0.5f);
    clock.m_Time = 36002;
    corpses.Update();
    EXPECT_FALSE(corpse->flags & HLOFLAG_ACTIVE);
}

TEST_F(HLOCorpsePool, TheZoneSearchSeesOnlyActiveCorpsesAndKillersWhenAsked)
{
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 0), nullptr);
    CHLOCorpse* corpse = Lay(10);
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 0), corpse);
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 1), nullptr);
    corpse->killer = corpse;
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 1), corpse);
    corpses.DeactivateAll();
    EXPECT_EQ(corpses.RandomCorpseInZone(nullptr, 0), nullptr);
    EXPECT_EQ(CCorpseManager::ChooseModel(25), 4);
    EXPECT_EQ(CCorpseManager::ChooseModel(134), 5);
    EXPECT_EQ(CCorpseManager::ChooseModel(7), 0);
}
