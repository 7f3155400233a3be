// A medical kit used on a soldier of the pack: a downed soldier is revived
// with his times stamped and his health restored; a soldier who heals himself
// is not healed by another.

#include "units/GruntTestWorld.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class MediKitUse : public GruntWorld
{
protected:
    // The pack's kit with a heal of 30 on a copy of its record.
    CHLOItem* Kit()
    {
        CHLOItem* kit = Item("MediKit", STAT_MEDI_KIT);
        if (!kit)
            return nullptr;
        kitRecord = std::make_unique<InventoryStats>(*kit->GetStats());
        kitRecord->damage = 30;
        kit->stat = kitRecord.get();
        return kit;
    }
    std::unique_ptr<InventoryStats> kitRecord;
};

TEST_F(MediKitUse, ADownedSoldierIsRevivedAndHealedAndStampedAsHealedByAnother)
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

TEST_F(MediKitUse, ASoldierWhoHealsHimselfIsNotRevivedNorHealedByAnother)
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
} // namespace
