// Soldiers made by the game's factory from the demo pack's stat rows die in
// and beside vehicles (a small double of the vehicle answers its record and
// records who leaves it): a rider inside makes no cry, a dead rider leaves or
// is switched off as his side and the mount say; and killing a civilian is
// told only when a soldier of the local side did it.

#include "units/soldier/HLOGrunt.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "records/StatRecords.h"
#include "support/world/SquadWorld.h"
#include "units/GuardAreaQueries.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace
{
constexpr int32_t ON_FOOT = -1;

// The vehicle he rides: only its record is read; leaving it is recorded.
struct VehicleDouble
{
    alignas(16) unsigned char body[16] = {};
    PropulsionStats propulsion{};
    BaseVehicleStats base{};
    VehicleStats record{};
    std::vector<CHLOGrunt*> left;
    std::vector<int32_t> guardValues;
    std::vector<CHLOGrunt*> civiliansTold;

    CHLOVehicle* Vehicle() { return reinterpret_cast<CHLOVehicle*>(body); }
};

VehicleDouble& Double()
{
    static VehicleDouble d;
    return d;
}

class GruntDeathCasesWorld : public ::testing::Test, public SquadWorldParts
{
protected:
    void SetUp() override
    {
        Start("GruntDeathCasesTest", 5000);
        std::copy(std::begin(g_GruntSpeechTimers), std::end(g_GruntSpeechTimers), savedTimers);
        savedDeath = g_GruntDeathLinks;
        savedVehicles = g_GruntVehicleLinks;
        savedGuard = g_GuardAreaLinks;

        Double().left.clear();
        Double().guardValues.clear();
        Double().civiliansTold.clear();
        Double().base.propulsion = &Double().propulsion;
        Double().record.baseStats = &Double().base;
        g_GruntDeathLinks.vehicleStats = [](CHLOVehicle* v) -> const VehicleStats*
        { return v == Double().Vehicle() ? &Double().record : nullptr; };
        // The double has no guns: a rider works none of them.
        g_GruntDeathLinks.ridingItem = [](CHLOGrunt*) -> CHLOItem* { return nullptr; };
        g_GruntDeathLinks.civilianKilled = [](CHLOGrunt* civilian)
        { Double().civiliansTold.push_back(civilian); };
        g_GruntVehicleLinks.leaveVehicle = [](CHLOGrunt* soldier)
        {
            Double().left.push_back(soldier);
            soldier->vehicle = nullptr;
            return 1;
        };
        g_GuardAreaLinks.setValue = [](int32_t, int32_t value) { Double().guardValues.push_back(value); };
    }
    void TearDown() override
    {
        g_GuardAreaLinks = savedGuard;
        g_GruntVehicleLinks = savedVehicles;
        g_GruntDeathLinks = savedDeath;
        std::copy(std::begin(savedTimers), std::end(savedTimers), g_GruntSpeechTimers);
        Stop();
    }

    // Friendly damage on: the own side can be hurt too.
    CHLOGrunt* Soldier(const char* stat, uint8_t side)
    {
        CHLOGrunt* made = Placed(stat, side, HLOID(700 + bodies.size()));
        if (made)
            made->SetDamageImmune(0);
        return made;
    }
    // He rides the double with the propulsion (or stands on foot).
    static void Ride(CHLOGrunt* soldier, int32_t propulsion)
    {
        Double().propulsion.propulsionType = propulsion;
        soldier->vehicle = propulsion == ON_FOOT ? nullptr : Double().Vehicle();
    }
    // A minute later, so the shared gaps of the cries have passed.
    void Later() { clock.m_Time += 60000; }

    uint32_t savedTimers[GRUNT_SPEECH_TIMERS] = {};
    GruntDeathLinks savedDeath{};
    GruntVehicleLinks savedVehicles{};
    GuardAreaLinks savedGuard{};
};

const struct
{
    int32_t propulsion;
    bool cries; // a rider in the open cries out as a man on foot does
} RIDES[] = {
    {ON_FOOT, true},
    {PROPULSION_WHEELS, false},
    {PROPULSION_TRACKS, false},
    {PROPULSION_CHINOOK, false},
    {PROPULSION_GOAT, true},
    {PROPULSION_NONE, true},
    {PROPULSION_SEARCHLIGHT, true},
};
} // namespace

TEST_F(GruntDeathCasesWorld, ARiderInsideAVehicleMakesNoDeathCryNorFireCry)
{
    for (const auto& ride : RIDES)
    {
        Later();
        CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
        ASSERT_NE(enemy, nullptr);
        Ride(enemy, ride.propulsion);
        enemy->TakeDamage(nullptr, enemy->health + 10.0f, 0.0f, nullptr, 0);
        ASSERT_LE(enemy->health, 0.0f);
        EXPECT_EQ(enemy->lastSpeechTime == clock.m_Time, ride.cries)
            << "death cry, propulsion " << ride.propulsion;

        Later();
        CHLOGrunt* own = Soldier("SAS_Rifleman", 0);
        ASSERT_NE(own, nullptr);
        Ride(own, ride.propulsion);
        own->HeavyFireReaction();
        EXPECT_GT(own->health, 0.0f) << "the fire does not kill a soldier of the player's side at once";
        EXPECT_EQ(own->lastSpeechTime == clock.m_Time, ride.cries)
            << "fire cry, propulsion " << ride.propulsion;
    }
}

TEST_F(GruntDeathCasesWorld, ADeadRiderLeavesOrIsSwitchedOffAsHisSideAndTheMountSay)
{
    // The player's side: a rider who dies leaves the vehicle whatever it is.
    for (int32_t propulsion : {PROPULSION_WHEELS, PROPULSION_NONE})
    {
        CHLOGrunt* own = Soldier("SAS_Rifleman", 0);
        ASSERT_NE(own, nullptr);
        Ride(own, propulsion);
        Double().left.clear();
        own->ApplyHit(own->health + 1.0f, nullptr);
        ASSERT_EQ(Double().left.size(), 1u) << propulsion;
        EXPECT_EQ(Double().left[0], own);
        EXPECT_EQ(own->vehicle, nullptr);
    }

    // Another side, killed by a blast: no rag doll, and (no state rule lets
    // him stay) he is switched off at once with his guard-area value cleared.
    CHLOGrunt* driver = Soldier("Enemy_Soldier", 1);
    ASSERT_NE(driver, nullptr);
    Ride(driver, PROPULSION_WHEELS);
    Double().left.clear();
    Double().guardValues.clear();
    const FVEC3 away(0.0f, 0.0f, 1.0f);
    driver->TakeDamage(&away, driver->health + 10.0f, 1.0f, nullptr, 0);
    EXPECT_FALSE(driver->IsActive());
    EXPECT_EQ(Double().guardValues, std::vector<int32_t>{0});
    EXPECT_EQ(driver->ragDoll, nullptr);
    EXPECT_TRUE(Double().left.empty()) << "he stays in his seat";
    EXPECT_EQ(driver->vehicle, Double().Vehicle());

    // Another side with the drop flag: his kit stays with him in the seat;
    // only a gunner of a fixed mount leaves it after the drop.
    const struct
    {
        int32_t propulsion;
        size_t leaves;
    } mounts[] = {
        {PROPULSION_WHEELS, 0}, {PROPULSION_GOAT, 0}, {PROPULSION_NONE, 1}, {PROPULSION_SEARCHLIGHT, 1}};
    for (const auto& mount : mounts)
    {
        CHLOGrunt* gunner = Soldier("Enemy_Soldier", 1);
        ASSERT_NE(gunner, nullptr);
        gunner->unitFlags |= UNIT_DROP_INVENTORY;
        Ride(gunner, mount.propulsion);
        std::vector<CHLOItem*> kit;
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; i++)
            if (gunner->inventory[i])
                kit.push_back(gunner->inventory[i]);
        Double().left.clear();
        gunner->ApplyHit(gunner->health + 1.0f, nullptr);
        EXPECT_EQ(Double().left.size(), mount.leaves) << mount.propulsion;
        for (CHLOItem* item : kit)
            EXPECT_EQ(item->owner, gunner)
                << "a rider's items stay with him, propulsion " << mount.propulsion;
    }
}

TEST_F(GruntDeathCasesWorld, KillingACivilianIsToldOnlyWhenASoldierOfTheLocalSideDidIt)
{
    CHLOGrunt* own = Soldier("SAS_Rifleman", 0);
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1);
    ASSERT_TRUE(own && enemy);
    const struct
    {
        const char* victim;
        CHLO* killer;
        bool active;
        bool told;
    } cases[] = {
        {"Villager", own, true, true},       {"Villager", enemy, true, false},
        {"Villager", nullptr, true, false},  {"Villager", own, false, false},
        {"Enemy_Soldier", own, true, false},
    };
    for (const auto& c : cases)
    {
        CHLOGrunt* victim = Soldier(c.victim, 2);
        ASSERT_NE(victim, nullptr) << c.victim;
        if (!c.active)
            victim->SetActive(0);
        Double().civiliansTold.clear();
        victim->ApplyHit(victim->health + 1.0f, c.killer);
        ASSERT_LE(victim->health, 0.0f);
        EXPECT_EQ(Double().civiliansTold.size(), c.told ? 1u : 0u)
            << c.victim << " killed by " << (c.killer ? c.killer->GetId() : -1)
            << (c.active ? "" : ", inactive");
        if (c.told && !Double().civiliansTold.empty())
        {
            EXPECT_EQ(Double().civiliansTold[0], victim);
        }
    }
    LocalSide = 1;
    CHLOGrunt* villager = Soldier("Villager", 2);
    Double().civiliansTold.clear();
    villager->ApplyHit(villager->health + 1.0f, enemy);
    EXPECT_EQ(Double().civiliansTold.size(), 1u) << "the local side is whichever side the player has";
}
