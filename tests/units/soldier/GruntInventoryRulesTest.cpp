// The soldier's inventory with the demo pack's stat tables: which sides take
// their start counts from the stat row, single-use weapons listed more than
// once, the merged word of the pick-up event
// for every kind of merge, and an empty hand grenade put away for good.

#include "units/soldier/HLOGrunt.h"

#include "engine/EngineRoot.h"
#include "records/StatRecords.h"
#include "render/RenderContext.h"
#include "support/files/PackObjects.h"
#include "support/world/SquadWorld.h"
#include "units/weapons/HLOItem.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<std::vector<int32_t>>& PickUps()
{
    static std::vector<std::vector<int32_t>> events;
    return events;
}

class GruntInventoryRulesWorld : public ::testing::Test, public SquadWorldParts
{
protected:
    void SetUp() override
    {
        Start("GruntInventoryRulesTest", 5000);
        PickUps().clear();
        g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
        {
            if (code == GRUNTEVENT_ITEM_PICKED_UP)
                PickUps().push_back({args[0], args[1], args[2]});
            return 0;
        };
    }
    void TearDown() override { Stop(); }
    CHLOItem* Lying(const char* stat, int32_t statType, uint32_t count)
    {
        return MakeLyingPackItem(stat, statType, count, nextId++);
    }
    static CHLOItem* Carried(CHLOGrunt* soldier, const char* stat)
    {
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        {
            CHLOItem* item = soldier->inventory[i];
            if (item && item->GetStats() && std::strcmp(item->GetStats()->name, stat) == 0)
                return item;
        }
        return nullptr;
    }
    // Runs the body in a world that holds the models of a soldier type's
    // items, so that a soldier of that type placed there is made with his
    // start kit; the soldiers go again before that world.
    template <typename Body>
    void WithKitModels(const char* type, Body body)
    {
        const CHLOGrunt* probe = Placed(type, 0, 800);
        ASSERT_NE(probe, nullptr);
        auto* human = const_cast<HumanStats*>(probe->GetHumanStats());
        ASSERT_NE(human, nullptr);
        CRenderContext context;
        CEnvironment* savedWorld = g_pEnvironment;
        CEnvironment world(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
        g_pEnvironment = &world;
        for (int32_t i = 0; i < human->itemSlotCount; ++i)
            if (const InventoryStats* record = human->items[i])
            {
                CEnvObject* model = g_EnvObjectPool.New();
                model->SetDefaults(&context);
                model->SetName(record->ModelName);
                world.AddObject(model);
            }
        body(human);
        // The soldiers and their kits go before the world that holds their models.
        for (CHLO* object : placed)
            object->instance = nullptr;
        placed.clear();
        pack.manager->PurgeHLOs();
        g_pEnvironment = savedWorld;
    }
    HLOID nextId = 900;
};
} // namespace

TEST_F(GruntInventoryRulesWorld, OnlySidesHostileToSideZeroKeepTheCountsTheirItemsWereMadeWith)
{
    // The stat row gives the rifle five magazines of 30.
    WithKitModels("Enemy_Soldier",
                  [&](HumanStats* human)
                  {
                      int32_t entry = -1;
                      for (int32_t i = 0; i < human->itemSlotCount; ++i)
                          if (human->items[i] && std::strcmp(human->items[i]->name, "M16") == 0)
                              entry = i;
                      ASSERT_GE(entry, 0);
                      const int32_t savedCount = human->itemCounts[entry];
                      human->itemCounts[entry] = 5;
                      const struct
                      {
                          uint8_t side;
                          int32_t fromRow;
                      } cases[] = {{0, 1}, {1, 0}, {2, 1}};
                      for (const auto& c : cases)
                      {
                          CHLOGrunt* soldier = Placed("Enemy_Soldier", c.side, HLOID(801 + c.side));
                          ASSERT_NE(soldier, nullptr);
                          const CHLOItem* rifle = Carried(soldier, "M16");
                          EXPECT_NE(rifle, nullptr) << int(c.side);
                          if (rifle)
                          {
                              EXPECT_EQ(rifle->GetCount() == 150u, c.fromRow == 1)
                                  << "side " << int(c.side) << ": " << rifle->GetCount();
                          }
                      }
                      human->itemCounts[entry] = savedCount;
                  });
}

// The Heavy's row lists the anti-tank tube three times: three items of their
// own, whose pieces gather on the first and come to three in all, so that
// the figures shown count down as each spent tube is thrown away.
TEST_F(GruntInventoryRulesWorld, TubesListedSeveralTimesCarryOnePiecePerEntry)
{
    WithKitModels("SAS_Heavy",
                  [&](HumanStats*)
                  {
                      CHLOGrunt* soldier = Placed("SAS_Heavy", 0, 805);
                      ASSERT_NE(soldier, nullptr);
                      std::vector<uint32_t> counts;
                      for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
                          if (CHLOItem* item = soldier->inventory[i]; item && std::strcmp(item->GetStats()->name, "LAW") == 0)
                              counts.push_back(item->GetCount());
                      EXPECT_EQ(counts, (std::vector<uint32_t>{3, 0, 0}));
                  });
}

TEST_F(GruntInventoryRulesWorld, ThePickUpEventSaysMergedForEveryKindOfMerge)
{
    CHLOGrunt* soldier = Placed("Enemy_Soldier", 0, 810);
    ASSERT_NE(soldier, nullptr);
    CHLOItem* rifle = Lying("M16", STAT_WEAPON, 30);
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(soldier->AddInventoryItem(rifle, 1, 0), rifle);
    const struct
    {
        const char* name;
        const char* stat;
        int32_t statType;
        uint32_t count;
        int32_t merged;
    } cases[] = {
        {"a second rifle gives its rounds", "M16", STAT_WEAPON, 30, 1},
        {"ammunition goes into the rifle", "Rifle_Ammo", STAT_AMMO, 2, 1},
        {"a medical kit joins the first", "MediKit", STAT_MEDI_KIT, 2, 0},
        {"a second medical kit joins the first", "MediKit", STAT_MEDI_KIT, 1, 1},
        {"binoculars take a slot", "Binoculars", STAT_BINOCULARS, 1, 0},
    };
    for (const auto& c : cases)
    {
        CHLOItem* item = Lying(c.stat, c.statType, c.count);
        ASSERT_NE(item, nullptr) << c.name;
        PickUps().clear();
        ASSERT_EQ(soldier->PickUpWithMessage(item), 1) << c.name;
        ASSERT_EQ(PickUps().size(), 1u) << c.name;
        EXPECT_EQ(PickUps()[0][1], item->GetId()) << c.name;
        EXPECT_EQ(PickUps()[0][2], c.merged) << c.name;
    }
}

TEST_F(GruntInventoryRulesWorld, AnEmptyHandGrenadeWithNoLoadedWeaponToTakeIsPutAway)
{
    CHLOGrunt* soldier = Placed("Enemy_Soldier", 0, 820);
    ASSERT_NE(soldier, nullptr);
    CHLOItem* rifle = Lying("M16", STAT_WEAPON, 0);
    CHLOItem* grenade = Lying("Grenade", STAT_WEAPON, 0);
    ASSERT_TRUE(rifle && grenade);
    ASSERT_EQ(soldier->AddInventoryItem(rifle, 1, 0), rifle);
    ASSERT_EQ(soldier->AddInventoryItem(grenade, 1, 0), grenade);
    soldier->EquipItem(grenade);
    ASSERT_NE(soldier->flags2 & GRUNT2_ITEM_MODEL_SHOWN, 0u) << "the grenade shows in his hand";
    soldier->previousItem = grenade;
    soldier->RestorePreviousItem();
    EXPECT_EQ(soldier->heldItem, nullptr);
    EXPECT_EQ(soldier->flags2 & GRUNT2_ITEM_MODEL_SHOWN, 0u) << "put away, not left showing in his hand";
}
