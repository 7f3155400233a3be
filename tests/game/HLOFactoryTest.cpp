// The object factory over the demo pack's stat tables: each placement becomes
// the class its stat record's kind selects, through the installed callbacks.

#include "game/HLOFactory.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "records/StatRecords.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/StatTablePack.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOTarget.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Each test gets freshly loaded stat tables, its own object manager and the installed callbacks.
// The order in SetUp matters: the records are loaded before anything is placed, because a
// placement names its record by text and the factory has to find it.
class HLOFactoryPack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        statsInit();
        ASSERT_EQ(LoadStatTableTexts(ReadStatTableTexts(DataTreeDir())), 1);
        // The smart pointer owns the manager and the global only borrows it, so TearDown has to
        // clear the global as well.
        manager = TrackedNew<CHLOManager>("HLOFactoryTest", MEMCAT_DEFAULT, 3, 10, 1);
        g_pHLOManager = manager.get();
        InstallHLOCallbacks();
    }
    void TearDown() override
    {
        // The manager goes before the tables, because a placed object keeps a pointer to its stat
        // record. The records thus outlive whatever the manager still holds.
        manager.reset();
        g_pHLOManager = nullptr;
        statsShutDown();
    }
    // Sends one placement through the creation callback, as a level's placements would go. The
    // result is null when the factory refuses. The tests never free what they get back.
    CHLO* Place(const char* stat, int32_t statType, uint32_t type, uint8_t side = 1)
    {
        HLOPlacement placement{};
        // The record was zeroed and one byte is held back, so the name stays terminated even when
        // it has to be cut.
        std::strncpy(placement.statName, stat, sizeof placement.statName - 1);
        placement.statType = statType;
        placement.objectType = type;
        // The side travels in the first of the placement's loose bytes and must come out as the
        // object's side.
        placement.bytes[0] = side;
        placement.objectFlags = HLOFLAG_ACTIVE;
        placement.key = 77;
        return CreateHLO_callback(&placement);
    }
    TrackedPtr<CHLOManager> manager;
};

struct FactoryCase
{
    const char* stat;
    int32_t statType;
    // Zero wherever a stat record decides the type. Only the corpse, which has no record, asks for
    // its type here.
    uint32_t placedType;
    uint32_t madeType;
};
} // namespace

TEST_F(HLOFactoryPack, EachRecordBecomesTheObjectOfItsKindWithSideStatAndKey)
{
    const FactoryCase cases[] = {
        {"Target_Popup", STAT_TARGET, 0, HLOTYPE_TARGET}, {"Door_Wood", STAT_DOOR, 0, HLOTYPE_DOOR},
        {"Crate", STAT_FEATURE, 0, HLOTYPE_FEATURE},      {"Hut", STAT_BUILDING, 0, HLOTYPE_DESTRUCTIBLE},
        {"", 0, HLOTYPE_CORPSE, HLOTYPE_CORPSE},          {"M16", STAT_WEAPON, 0, HLOTYPE_WEAPON},
        {"MediKit", STAT_MEDI_KIT, 0, HLOTYPE_ITEM},      {"Grenade", STAT_WEAPON, 0, HLOTYPE_WEAPON},
        {"Enemy_Soldier", STAT_HUMAN, 0, HLOTYPE_GRUNT},  {"Jeep", STAT_MACHINE, 0, HLOTYPE_VEHICLE},
    };
    // All the objects share one manager and one key, so a later placement must also succeed beside
    // the earlier ones.
    for (const FactoryCase& c : cases)
    {
        CHLO* object = Place(c.stat, c.statType, c.placedType);
        ASSERT_NE(object, nullptr) << c.stat;
        EXPECT_EQ(object->type, c.madeType) << c.stat;
        EXPECT_EQ(object->side, 1) << c.stat;
        EXPECT_EQ(object->key, 77u) << c.stat;
        // An empty name must leave the record pointer null and the name hash zero. A named stat
        // must give the very record the table lookup finds, not a copy of it.
        EXPECT_EQ(object->stat, c.stat[0] ? findStatRecord(c.stat, c.statType) : nullptr) << c.stat;
        EXPECT_EQ(object->statNameHash != 0, c.stat[0] != 0) << c.stat;
    }
    // Ten objects were placed and one of them is a target, so a count of one shows that it was
    // entered in the manager and that the others are not taken for targets.
    EXPECT_EQ(manager->CountHLOs(HLOTYPE_TARGET, 1, 1, 0), 1);
}

TEST_F(HLOFactoryPack, StatValuesReachTheObjects)
{
    // The casts here are unchecked. They hold only while each kind makes the class that the test
    // above expects.
    auto* target = static_cast<CHLOTarget*>(Place("Target_Popup", STAT_TARGET, 0));
    EXPECT_EQ(target->targetState, uint32_t(TARGET_LOWERED));
    EXPECT_EQ(target->moveTime, 500u);
    EXPECT_FLOAT_EQ(target->raisedRotation.x, -90.0f);
    auto* door = static_cast<CHLODoor*>(Place("Door_Wood", STAT_DOOR, 0));
    EXPECT_EQ(door->motionDuration, 1000u);
    EXPECT_FLOAT_EQ(door->openRotation.y, 90.0f);
    EXPECT_FALSE(door->doorFlags & DOOR_SLIDING);
    auto* crate = static_cast<CHLOFeature*>(Place("Crate", STAT_FEATURE, 0));
    EXPECT_FLOAT_EQ(crate->health, 50.0f);
    auto* hut = static_cast<CHLODestructible*>(Place("Hut", STAT_BUILDING, 0));
    EXPECT_FLOAT_EQ(hut->health, 500.0f);
    EXPECT_FLOAT_EQ(hut->damageStats.armour, 10.0f);
    auto* rifle = static_cast<CHLOWeapon*>(Place("M16", STAT_WEAPON, 0));
    // The expected rounds come from the record, so this check follows the table, while the
    // capacity below is a fixed 30.
    const auto* m16 = static_cast<const WeaponStats*>(findStatRecord("M16", STAT_WEAPON));
    EXPECT_EQ(rifle->count, uint32_t(m16->roundsPerPack)) << "one magazine";
    EXPECT_EQ(rifle->Capacity(), 30u);
    // One shared bit is enough: the weapon must start in a mode its record allows.
    EXPECT_NE(rifle->fireMode & m16->fireModes, 0u);
    auto* kit = static_cast<CHLOItem*>(Place("MediKit", STAT_MEDI_KIT, 0));
    EXPECT_EQ(kit->count, MediKitUses(kit->GetStats()));
    // Without this the equality above would also pass if both sides were zero.
    EXPECT_GT(kit->count, 0u);
    // The vehicle's records give its propulsion and its seats.
    auto* jeep = static_cast<CHLOVehicle*>(Place("Jeep", STAT_MACHINE, 0));
    EXPECT_EQ(jeep->GetPropulsion(), PROPULSION_WHEELS);
    EXPECT_EQ(jeep->unitFlags & UNIT_ENTERABLE, UNIT_ENTERABLE);
    EXPECT_EQ(jeep->crewCount, 4);
    EXPECT_EQ(jeep->IsFlying(), 0);
}

TEST_F(HLOFactoryPack, UnknownStatsAndTypesOutsideTheListsCreateNothing)
{
    // Has to exist before the first placement, or the message would be written with nobody
    // listening.
    LogCapture log;
    EXPECT_EQ(Place("NoSuchThing", STAT_FEATURE, 0), nullptr);
    EXPECT_NE(log.Text().find("NewHLO_callback : unable to find Stat NoSuchThing"), std::string::npos);
    // A plain object of a type beyond the lists is made and let go again.
    EXPECT_EQ(Place("", 0, 11), nullptr);
    EXPECT_NE(log.Text().find("outside the object lists"), std::string::npos);
    // The same record works for side 1 in the tests above, so it is side 3 that is refused here.
    EXPECT_EQ(Place("Crate", STAT_FEATURE, 0, 3), nullptr);
    // A refused object must not stay behind in a list either.
    EXPECT_EQ(manager->CountHLOs(HLOTYPE_FEATURE, 3, -1, 0), 0);
}

// Needs no tables and no manager: the choice reads the record alone and writes the type into the
// placement.
TEST(HLOFactoryKinds, StatKindsChooseTheObjectType)
{
    const struct
    {
        int32_t kind;
        // Makes a difference only for STAT_FEATURE, where a bird becomes a boid and a crate stays
        // a feature.
        int32_t featureType;
        uint32_t type;
    } cases[] = {
        {STAT_HUMAN, 0, HLOTYPE_GRUNT},
        {STAT_MACHINE, 0, HLOTYPE_VEHICLE},
        {STAT_BUILDING, 0, HLOTYPE_DESTRUCTIBLE},
        {STAT_FEATURE, FEATURE_CRATE, HLOTYPE_FEATURE},
        {STAT_FEATURE, FEATURE_BIRD, HLOTYPE_BOID},
        {STAT_WEAPON, 0, HLOTYPE_WEAPON},
        {STAT_DOOR, 0, HLOTYPE_DOOR},
        {STAT_TARGET, 0, HLOTYPE_TARGET},
        {STAT_SWITCH, 0, HLOTYPE_FEATURE},
        {STAT_UNNAMED_13, 0, HLOTYPE_FEATURE},
        {STAT_MEDI_KIT, 0, HLOTYPE_ITEM},
        {STAT_SPANNER, 0, HLOTYPE_ITEM},
        {0, 0, HLOTYPE_FEATURE},
        {28, 0, HLOTYPE_FEATURE},
        {-3, 0, HLOTYPE_FEATURE},
    };
    for (const auto& c : cases)
    {
        // One zeroed record type serves for every kind, since only the kind and the feature type
        // are set. Kinds such as 0, 28 and -3 must end as plain features rather than fail.
        FeatureStats record{};
        record.statType = c.kind;
        record.featureType = c.featureType;
        HLOPlacement placement{};
        HLOTypeForStatKind(placement, &record);
        EXPECT_EQ(uint32_t(placement.objectType), c.type) << c.kind;
    }
}
