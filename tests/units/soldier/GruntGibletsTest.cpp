// Soldiers made by the game's factory from the demo pack's stat rows are
// gibbed: the gib test kills him when the damage reaches his health, and an
// enemy on foot bursts into nine bouncing giblets (each a particle group with
// the game's debris callbacks, carrying its giblet model, with a puff of
// blood) and is switched off; the own side, a rider and the language without
// gore see no pieces. Death also gives his body back to the line tests.

#include "units/soldier/HLOGrunt.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "records/StatRecords.h"
#include "render/text/Locale.h"
#include "support/devices/LiveParticles.h"
#include "support/devices/ParticlePool.h"
#include "support/files/PackObjects.h"
#include "units/GuardAreaQueries.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace
{
// The game's callbacks the pieces ask for by code; any other code has none.
void CollideDouble(CParticleGroup*, CollisionResult*) {}
void FollowDouble(CParticleGroup*) {}
// Stands in for the weapon links' callback lookup. The empty doubles above are known by address
// alone: the giblet test asks this same function for codes 100 and 107 and compares the pointers
// with those in each group, so a piece that asked for another code would hold null and fail.
void* CallbackOfCode(int32_t code)
{
    if (code == 100)
        return reinterpret_cast<void*>(CollideDouble);
    if (code == 107)
        return reinterpret_cast<void*>(FollowDouble);
    return nullptr;
}

// The vehicle a rider sits in: only its record is read.
struct RiddenVehicle
{
    // Raw storage in which no CHLOVehicle is ever constructed. Its address is only an identity for
    // the vehicleStats link to compare, so code under test must not read vehicle members through
    // it.
    alignas(16) unsigned char body[16] = {};
    PropulsionStats propulsion{};
    BaseVehicleStats base{};
    VehicleStats record{};
    CHLOVehicle* Vehicle() { return reinterpret_cast<CHLOVehicle*>(body); }
};
// One static object, because the captureless lambdas in SetUp cannot reach fixture members. It
// keeps its contents from test to test, so a test that depends on the propulsion type must set it.
RiddenVehicle& Ridden()
{
    static RiddenVehicle v;
    return v;
}
// Holds the (id, value) pairs in the order they were written, so the back is the latest. It
// outlives each test and has to be cleared before anything is counted on.
std::vector<std::pair<int32_t, int32_t>>& GuardValues()
{
    static std::vector<std::pair<int32_t, int32_t>> values;
    return values;
}

// SetUp saves the global links, locale, side and giblet models before replacing them, and TearDown
// puts them back, so later tests in the same program see the originals.
class GruntGiblets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedWeaponLinks = g_WeaponLinks;
        savedDeath = g_GruntDeathLinks;
        savedGuard = g_GuardAreaLinks;
        savedLocale = g_pLocale;
        savedSide = LocalSide;
        savedSender = g_pfnHLOLevelEvent;
        pack.Start("GruntGibletsTest");
        // Installed here and reset in TearDown, both while the pool and groups it was given still
        // live. As a member it is declared after them, so it would also be destroyed first.
        installed.emplace(pool, groups);
        ASSERT_EQ(installed->Installed(), 1);
        for (int32_t i = 0; i < GIBLET_MODEL_COUNT; i++)
        {
            savedModels[size_t(i)] = g_GibletModels[i];
            g_GibletModels[i] = &models[size_t(i)];
        }
        g_WeaponLinks.gameCallback = CallbackOfCode;
        g_pfnHLOLevelEvent = [](int32_t, int32_t*) { return 0; };
        // The record is reached through two pointers, record to base to propulsion; both are
        // joined before the link below can hand the record out.
        Ridden().base.propulsion = &Ridden().propulsion;
        Ridden().record.baseStats = &Ridden().base;
        g_GruntDeathLinks.vehicleStats = [](CHLOVehicle* v) -> const VehicleStats*
        { return v == Ridden().Vehicle() ? &Ridden().record : nullptr; };
        // The double has no guns: a rider works none of them.
        g_GruntDeathLinks.ridingItem = [](CHLOGrunt*) -> CHLOItem* { return nullptr; };
        GuardValues().clear();
        g_GuardAreaLinks.setValue = [](int32_t id, int32_t value) { GuardValues().push_back({id, value}); };
        g_pLocale = &locale;
        locale.m_CurrentLanguage = 0;
        LocalSide = 0;
    }
    void TearDown() override
    {
        // The bodies belong to the fixture, not to the soldiers. Each soldier lets go of his
        // before the pack stops, so nothing run from there can reach or free a body through him.
        for (CHLOGrunt* soldier : soldiers)
            soldier->instance = nullptr;
        for (int32_t i = 0; i < GIBLET_MODEL_COUNT; i++)
            g_GibletModels[i] = savedModels[size_t(i)];
        installed.reset();
        pack.Stop();
        g_pfnHLOLevelEvent = savedSender;
        LocalSide = savedSide;
        g_pLocale = savedLocale;
        g_GuardAreaLinks = savedGuard;
        g_GruntDeathLinks = savedDeath;
        g_WeaponLinks = savedWeaponLinks;
    }

    // Makes a soldier with his own body and files both in the fixture. The id is 800 plus the
    // soldiers made so far, so the first is 800 and the seventh 806. Returns null, with nothing
    // filed, if the factory makes none; callers must check.
    CHLOGrunt* Soldier(uint8_t side, const FVEC3& at)
    {
        CHLOGrunt* made = MakePackSoldier(side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", side, 3,
                                          HLOID(800 + soldiers.size()));
        if (!made)
            return nullptr;
        made->SetDamageImmune(0);
        bodies.push_back(TrackedNew<CEnvInstance>("GruntGibletsTest", MEMCAT_DEFAULT));
        // A raw pointer to a body the vector owns. Growth of the vector moves the owning pointers,
        // not the bodies, so earlier soldiers' pointers stay good.
        made->instance = bodies.back().get();
        made->instance->SetPosition(at, 0);
        soldiers.push_back(made);
        return made;
    }
    // Lists the live groups by their place in the manager, which need not be the order of launch.
    // The pointers lead into the manager itself, so read them before it is cleared.
    std::vector<const CParticleGroup*> LiveGroups() const
    {
        std::vector<const CParticleGroup*> live;
        for (int32_t i = 0; i < groups.GetCapacity(); i++)
            if (groups.GetGroup(i)->m_State == PGSTATE_LIVE)
                live.push_back(groups.GetGroup(i));
        return live;
    }
    // The leading colons are needed: inside the class this method's name hides the helper it
    // calls.
    int32_t LiveParticles(int32_t type) const { return ::LiveParticles(type, pool.system); }

    PackObjects pack;
    ParticlePool pool{11};
    CParticleGroupManager groups{60, 980.0f};
    // Only the addresses of these models matter; they tell which giblet a particle carries.
    std::array<CEnvObject, GIBLET_MODEL_COUNT> models{};
    std::array<CEnvObject*, GIBLET_MODEL_COUNT> savedModels{};
    CLocale locale;
    std::vector<TrackedPtr<CEnvInstance>> bodies;
    std::vector<CHLOGrunt*> soldiers;
    std::optional<InstalledParticles> installed;
    WeaponLinks savedWeaponLinks{};
    GruntDeathLinks savedDeath{};
    GuardAreaLinks savedGuard{};
    CLocale* savedLocale = nullptr;
    uint8_t savedSide = 0;
    HLOLevelEventSender savedSender = nullptr;
};

struct GibCase
{
    const char* what;
    uint8_t side;
    // Added to the health he has when hit, so the rows hold whatever the stat row says. With a
    // health of 100, -1 makes a hit of 99 and 500 a hit of 600.
    float damageOverHealth;
    int32_t language;
    bool riding;
    int32_t result;
    // Kept apart from the result because a kill does not always switch him off: the own side's row
    // has result 1 and stays active.
    bool activeAfter;
    int32_t pieces;
};

// Every later row changes one thing from the first, be it damage, language, riding or side, so a
// failing row points at the rule that broke.
const GibCase GIB_CASES[] = {
    {"an enemy on foot taking his health", 1, 0.0f, 0, false, 1, false, GIBLET_MODEL_COUNT},
    {"an enemy on foot taking more", 1, 500.0f, 0, false, 1, false, GIBLET_MODEL_COUNT},
    {"an enemy taking one unit less than his health", 1, -1.0f, 0, false, 0, true, 0},
    {"an enemy in the language without gore", 1, 0.0f, LANGUAGE_WITHOUT_GORE, false, 1, false, 0},
    {"an enemy in another language", 1, 0.0f, 1, false, 1, false, GIBLET_MODEL_COUNT},
    {"an enemy riding a vehicle", 1, 0.0f, 0, true, 1, false, 0},
    {"a soldier of the own side", 0, 0.0f, 0, false, 1, true, 0},
};
} // namespace

TEST_F(GruntGiblets, TheGibTestKillsAndBurstsAsSideLanguageAndRidingSay)
{
    for (const GibCase& c : GIB_CASES)
    {
        SCOPED_TRACE(c.what);
        // All rows share one fixture, so pieces and guard writes from the row before must go, or
        // they would be counted again here.
        groups.Clear();
        pool.system.Clear();
        GuardValues().clear();
        locale.m_CurrentLanguage = c.language;
        CHLOGrunt* soldier = Soldier(c.side, FVEC3(100.0f, 0.0f, 200.0f));
        ASSERT_NE(soldier, nullptr);
        Ridden().propulsion.propulsionType = 0; // Wheels: he sits inside
        soldier->vehicle = c.riding ? Ridden().Vehicle() : nullptr;
        // Taken before the hit, both to size the damage and to show afterwards that a failed gib
        // left the health exactly as it was.
        const float health = soldier->health;
        ASSERT_GT(health, 0.0f);

        EXPECT_EQ(soldier->TryGib(health + c.damageOverHealth, 0, nullptr, 0), c.result);
        EXPECT_EQ(soldier->IsActive() != 0, c.activeAfter);
        EXPECT_EQ(LiveGroups().size(), size_t(c.pieces));
        EXPECT_EQ(LiveParticles(PT_GIB), c.pieces);
        EXPECT_EQ(LiveParticles(PT_BLOOD_CLOUD), c.pieces) << "a puff of blood with every piece";
        if (c.result)
        {
            EXPECT_LE(soldier->health, 0.0f);
            EXPECT_NE(soldier->flags3 & GRUNT3_KILLED, 0u);
        }
        else
            EXPECT_EQ(soldier->health, health);
        // An enemy switched off leaves his guard area.
        const bool leftArea = !GuardValues().empty() && GuardValues().back().first == soldier->GetId() &&
                              GuardValues().back().second == 0;
        // The last guard write must be this soldier's id with 0. A kill alone is not enough: the
        // own side's soldier dies but stays active, so he must not leave.
        EXPECT_EQ(leftArea, c.result && c.side != 0);
        // He stays in the fixture after this row, so he must not keep a pointer to storage that is
        // no real vehicle.
        soldier->vehicle = nullptr;
    }
}

TEST_F(GruntGiblets, EachGibletFliesFromHisBodyAsABouncingGroupCarryingItsModel)
{
    CHLOGrunt* enemy = Soldier(1, FVEC3(100.0f, 0.0f, 200.0f));
    ASSERT_NE(enemy, nullptr);
    ASSERT_EQ(enemy->TryGib(enemy->health, 0, nullptr, 0), 1);
    const std::vector<const CParticleGroup*> live = LiveGroups();
    ASSERT_EQ(live.size(), size_t(GIBLET_MODEL_COUNT));
    std::vector<const CEnvObject*> carried;
    for (const CParticleGroup* g : live)
    {
        EXPECT_EQ(g->m_Kind, PGKIND_LAUNCH);
        // Compared with the whole mask, since a test for nonzero would pass with just one of the
        // bits set.
        EXPECT_EQ(g->m_Flags & 0x1014u, 0x1014u) << "bouncing, colliding, past his own body";
        EXPECT_EQ(reinterpret_cast<void*>(g->m_HitCallback), CallbackOfCode(100));
        EXPECT_EQ(reinterpret_cast<void*>(g->m_UpdateCallback), CallbackOfCode(107));
        EXPECT_EQ(g->m_pOwner, enemy);
        EXPECT_EQ(g->m_Lifetime, 2000u);
        // Without joints every piece starts half a metre above his feet.
        EXPECT_FLOAT_EQ(g->m_Start.y, 50.0f);
        EXPECT_FLOAT_EQ(g->m_Start.x, 100.0f);
        EXPECT_GE(g->m_Pitch, 0.0f);
        EXPECT_LE(g->m_Pitch, 45.0f);
        EXPECT_GE(g->m_Speed, 50.0f);
        EXPECT_LE(g->m_Speed, 200.0f);
        ASSERT_NE(g->m_pParticle, nullptr);
        EXPECT_EQ(g->m_pParticle->m_Type, PT_GIB);
        EXPECT_EQ(g->m_pParticle->m_Flags & 0x840u, 0x840u) << "spinning and lit";
        carried.push_back(g->m_pParticle->m_pObject);
    }
    // With as many groups as models, a count of one for each model rules out both repeats and
    // foreign objects, whatever the order of the groups.
    for (const CEnvObject& model : models)
        EXPECT_EQ(std::count(carried.begin(), carried.end(), &model), 1) << "each giblet model once";
}

TEST_F(GruntGiblets, DeathGivesHisBodyBackToTheLineTestsOnlyWhileHeIsActive)
{
    CHLOGrunt* active = Soldier(1, FVEC3(0.0f, 0.0f, 0.0f));
    CHLOGrunt* inactive = Soldier(1, FVEC3(300.0f, 0.0f, 0.0f));
    ASSERT_TRUE(active && inactive);
    inactive->SetActive(0);
    // Both bodies as a soldier's is on leaving a vehicle: out of the line tests.
    active->instance->m_Flags |= EIFLAG_NO_LINE_TESTS;
    inactive->instance->m_Flags |= EIFLAG_NO_LINE_TESTS;
    active->ApplyHit(active->health, nullptr);
    inactive->ApplyHit(inactive->health, nullptr);
    // Both must really be dead, or the flag left on the inactive one would prove nothing about
    // death.
    ASSERT_LE(active->health, 0.0f);
    ASSERT_LE(inactive->health, 0.0f);
    EXPECT_EQ(active->instance->m_Flags & EIFLAG_NO_LINE_TESTS, 0u);
    EXPECT_NE(inactive->instance->m_Flags & EIFLAG_NO_LINE_TESTS, 0u);
}

// A goat killed by a blast bursts into the giblets from where it stands,
// once; one that lives through the blast does not.
TEST_F(GruntGiblets, AGoatKilledByABlastBursts)
{
    // These records are linked by plain pointers and declared before the goat, so they are
    // destroyed after it.
    PropulsionStats legs{};
    legs.propulsionType = PROPULSION_GOAT;
    BaseVehicleStats base{};
    base.maxHealth = 20;
    base.propulsion = &legs;
    VehicleStats stats{};
    stats.statType = STAT_MACHINE;
    stats.name = const_cast<char*>("Goat");
    stats.baseStats = &base;
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_VEHICLE;
    placement.id = 880;
    placement.bytes[0] = 1;
    TrackedPtr<CHLOVehicle> goat =
        TrackedNew<CHLOVehicle>("GruntGibletsTest", MEMCAT_DEFAULT, placement, &stats, 0u);
    CEnvInstance body;
    goat->instance = &body;
    body.SetPosition(FVEC3(100.0f, 0.0f, 0.0f), 0);
    goat->health = 20.0f;
    const FVEC3 direction(0.0f, 0.0f, 1.0f);
    // 20 less 15 would leave 5, but the test asks only for more than 0 and so does not fix how
    // damage is scaled.
    goat->TakeDamage(&direction, 15.0f, 1.0f, nullptr, 0);
    EXPECT_GT(goat->health, 0.0f);
    EXPECT_EQ(LiveGroups().size(), 0u) << "a goat that lives does not burst";
    goat->TakeDamage(&direction, 100.0f, 1.0f, nullptr, 0);
    // Exactly 0, although the hit is far larger than the health left: health must stop at zero,
    // not go below.
    EXPECT_EQ(goat->health, 0.0f);
    EXPECT_EQ(LiveGroups().size(), size_t(GIBLET_MODEL_COUNT));
    // Nothing clears the groups between hits, so a second burst would add to the nine already
    // live.
    goat->TakeDamage(&direction, 100.0f, 1.0f, nullptr, 0);
    EXPECT_EQ(LiveGroups().size(), size_t(GIBLET_MODEL_COUNT)) << "a dead goat does not burst again";
    // The body is declared after the goat and so destroyed first; without this the goat's
    // destructor would run with a dangling pointer.
    goat->instance = nullptr;
}
