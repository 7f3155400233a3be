// Items used by a soldier of the pack: a medical kit revives a downed soldier
// with his times stamped and his health restored (a soldier who heals himself
// is not healed by another); a spanner mends the vehicle he is about to use,
// but not a wreck.

#include "units/GruntTestWorld.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class ItemUse : public GruntWorld
{
protected:
    // The pack's kit with a heal of 30 on a copy of its record, made an item
    // of the stat type.
    CHLOItem* Kit(int32_t statType = STAT_MEDI_KIT)
    {
        CHLOItem* kit = Item("MediKit", STAT_MEDI_KIT);
        if (!kit)
            return nullptr;
        kitRecords.push_back(std::make_unique<InventoryStats>(*kit->GetStats()));
        kitRecords.back()->damage = 30;
        kitRecords.back()->statType = statType;
        kit->stat = kitRecords.back().get();
        return kit;
    }
    std::vector<std::unique_ptr<InventoryStats>> kitRecords;
};

TEST_F(ItemUse, ADownedSoldierIsRevivedAndHealedAndStampedAsHealedByAnother)
{
    CHLOGrunt* medic = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* wounded = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(medic, nullptr);
    ASSERT_NE(wounded, nullptr);
    CHLOItem* kit = Kit();
    ASSERT_NE(kit, nullptr);
    wounded->health = 0.0f;
    wounded->unitFlags &= ~0x4u;
    clock.m_Time = 20000;
    kit->UseOn(medic, wounded, 0);
    EXPECT_NE(wounded->unitFlags & 0x4u, 0u) << "revived";
    EXPECT_EQ(wounded->reviveTime, 20000u);
    EXPECT_EQ(wounded->healTime, 20000u);
    EXPECT_EQ(wounded->healedByOtherTime, 20000u);
    EXPECT_GT(wounded->health, 0.0f);
}

TEST_F(ItemUse, ASoldierWhoHealsHimselfIsNotRevivedNorHealedByAnother)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    CHLOItem* kit = Kit();
    ASSERT_NE(kit, nullptr);
    soldier->health = soldier->GetMaxHealth() * 0.5f;
    soldier->unitFlags &= ~0x4u;
    clock.m_Time = 20000;
    kit->UseOn(soldier, soldier, 0);
    EXPECT_EQ(soldier->unitFlags & 0x4u, 0u);
    EXPECT_EQ(soldier->reviveTime, 0u);
    EXPECT_EQ(soldier->healTime, 20000u);
    EXPECT_EQ(soldier->healedByOtherTime, 0u);
}
TEST_F(ItemUse, ASpannerMendsTheLivingObjectHeIsAboutToUseButNotADeadOne)
{
    CHLOGrunt* engineer = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* object = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(engineer, nullptr);
    ASSERT_NE(object, nullptr);
    CHLOItem* spanner = Kit(STAT_SPANNER);
    ASSERT_NE(spanner, nullptr);
    const float full = object->GetMaxHealth();
    ASSERT_GT(full, 30.0f);
    struct Case
    {
        float health;
        float after;
    } cases[] = {{full - 40.0f, full - 10.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        object->health = c.health;
        engineer->useTarget = object;
        clock.m_Time += 5000;
        spanner->UseOn(engineer, nullptr, 0);
        EXPECT_FLOAT_EQ(object->health, c.after) << "from " << c.health;
    }
    engineer->useTarget = nullptr;
}
} // namespace
