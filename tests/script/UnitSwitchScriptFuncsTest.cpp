// The script functions that switch single units and the game-wide switches,
// called through the script function table as a level script calls them:
// each sets and clears its own bit and answers the object (null for a
// missing id), a soldier told to hold his fire does not want to fire, and
// the standing switch keeps soldiers down until a unit is made.

#include "script/ScriptFunctionTable.h"
#include "support/LogCapture.h"
#include "units/GruntTestWorld.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

namespace
{
class UnitSwitchSlots : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        soldier = Place("SAS_Rifleman", 1, 3);
        ASSERT_NE(soldier, nullptr);
        soldier->SetActive(1);
    }
    void TearDown() override
    {
        g_UnitStandingSwitch = 1;
        GruntWorld::TearDown();
    }
    CHLOGrunt* soldier = nullptr;
    const ScriptFunctionTable& table = g_ScriptFunctionTable;
};
} // namespace

TEST_F(UnitSwitchSlots, EachFlagSlotSetsAndClearsItsOwnBit)
{
    using Setter = ScriptObject* (*)(HLOID, int32_t);
    struct Case
    {
        const char* name;
        Setter set;
        uint32_t CHLOGrunt::*word;
        uint32_t bit;
    };
    const Case cases[] = {
        {"silent", table.GruntSetSilent, &CHLOGrunt::flags2, 0x1000000},
        {"40000", table.GruntSetFlag40000, &CHLOGrunt::flags2, 0x40000},
        {"2000000", table.GruntSetFlag2000000, &CHLOGrunt::flags2, 0x2000000},
        {"20000", table.GruntSetFlag20000, &CHLOGrunt::flags2, 0x20000},
        {"8000000", table.GruntSetFlag8000000, &CHLOGrunt::flags2, 0x8000000},
        {"hold fire", table.GruntSetHoldFire, &CHLOGrunt::flags2, 0x10000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t others = soldier->*c.word & ~c.bit;
        EXPECT_EQ(c.set(soldier->id, 1), reinterpret_cast<ScriptObject*>(soldier));
        EXPECT_EQ(soldier->*c.word, others | c.bit);
        c.set(soldier->id, 0);
        EXPECT_EQ(soldier->*c.word, others);
        LogCapture log;
        EXPECT_EQ(c.set(99999, 1), nullptr);
        EXPECT_TRUE(log.Contains("no object has id 99999"));
    }
    // 456 lets the unit be hurt, 457 makes it immune, whatever the names say.
    table.EnableUnitDamage(soldier->id);
    EXPECT_NE(soldier->unitFlags & 0x800000u, 0u);
    table.DisableUnitDamage(soldier->id);
    EXPECT_EQ(soldier->unitFlags & 0x800000u, 0u);
    table.UnitSetFlag400000(soldier->id);
    EXPECT_NE(soldier->flags2 & 0x400000u, 0u);
    table.UnitClearFlag400000(soldier->id);
    EXPECT_EQ(soldier->flags2 & 0x400000u, 0u);
}

TEST_F(UnitSwitchSlots, ASoldierHoldingHisFireDoesNotWantToFire)
{
    soldier->flags3 |= GRUNT3_WANTS_FIRE;
    soldier->unitFlags |= UNIT_HELD;
    table.GruntSetHoldFire(soldier->id, 1);
    EXPECT_EQ(soldier->WantsToFire(), 0);
}

TEST_F(UnitSwitchSlots, TheStandingSwitchKeepsSoldiersDownUntilAUnitIsMade)
{
    ASSERT_EQ(soldier->SetStanceWithDelay(STANCE_KNEEL, 0), 1);
    table.SetStandingEnabled(0);
    EXPECT_EQ(soldier->SetStanceWithDelay(STANCE_WALK, 0), 0);
    EXPECT_EQ(soldier->stance, STANCE_KNEEL);
    EXPECT_EQ(soldier->SetStanceWithDelay(STANCE_CRAWL, 0), 1) << "lying down is still allowed";
    ASSERT_NE(Place("SAS_Sniper", 1, 3), nullptr);
    EXPECT_EQ(soldier->SetStanceWithDelay(STANCE_RUN, 0), 1);
}

TEST_F(UnitSwitchSlots, HealthPercentIsClampedToTheUnitsRange)
{
    const float maximum = soldier->GetMaxHealth();
    struct Case
    {
        float percent, expected;
    };
    for (const Case c : {Case{150.0f, maximum}, Case{-5.0f, 0.0f}, Case{50.0f, maximum * 0.5f}})
    {
        table.UnitSetHealthPercent(soldier->id, c.percent);
        EXPECT_FLOAT_EQ(soldier->health, c.expected) << c.percent;
    }
    table.TakeScriptSignal();
    EXPECT_EQ(table.TakeScriptSignal(), 0) << "the signal is taken once a run";
}
