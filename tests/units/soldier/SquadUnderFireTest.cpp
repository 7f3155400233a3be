// How fast enemy riflemen hit a soldier of the squad in the open: three enemy
// soldiers of the pack at a set range find him, aim and fire through their
// own update and AI slice; every round they launch is followed along its
// line to the box his body fills standing, kneeling or lying, and the hits a
// second are held to what the weapon's rows give (its burst, its shot and
// fire-delay times, its cone with the enemy's skill and the difficulty, and
// the widening for a man crouching or lying).

#include "game/DifficultySettings.h"
#include "render/lights/Lights.h"
#include "support/devices/ParticlePool.h"
#include "units/GruntTestWorld.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/TrailManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float RANGE = 2000.0f; // 20 m
constexpr int32_t SHOOTERS = 3;
constexpr int32_t SECONDS = 30;
constexpr float RADIANS = 3.14159265f / 180.0f;

// The box a body fills (centimetres): half its width across the line of
// fire, its height, and half its length along it.
struct BodyBox
{
    float halfWidth, height, halfLength;
};
// Standing and kneeling he is a column; lying he stretches toward the
// enemies (he faces them).
constexpr BodyBox BODY[3] = {{20.0f, 40.0f, 90.0f}, {25.0f, 120.0f, 25.0f}, {25.0f, 180.0f, 15.0f}};
constexpr int32_t STANCES[3] = {STANCE_CRAWL, STANCE_KNEEL, STANCE_WALK};
constexpr const char* STANCE_NAMES[3] = {"lying", "kneeling", "standing"};

// Whether the line from the point along the angles passes through the body
// box standing at the origin (its length along z, the way he faces).
int32_t LineHitsBody(const FVEC3& from, float yaw, float pitch, const BodyBox& box)
{
    const float cp = std::cos(pitch * RADIANS);
    const FVEC3 d(std::sin(yaw * RADIANS) * cp, std::sin(pitch * RADIANS), std::cos(yaw * RADIANS) * cp);
    const float lo[3] = {-box.halfWidth, 0.0f, -box.halfLength};
    const float hi[3] = {box.halfWidth, box.height, box.halfLength};
    const float o[3] = {from.x, from.y, from.z};
    const float v[3] = {d.x, d.y, d.z};
    float enter = 0.0f, leave = 1.0e9f;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(v[axis]) < 1.0e-9f)
        {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return 0;
            continue;
        }
        float t0 = (lo[axis] - o[axis]) / v[axis], t1 = (hi[axis] - o[axis]) / v[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    return enter <= leave ? 1 : 0;
}

class SquadUnderFire : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        if (HasFatalFailure())
            return;
        CoreInitRandomTables(91);
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        groups.SetClock(&clock);
        ASSERT_EQ(groups.Allocate(&pool.buffer), 1);
        trails.SetClock(&clock);
        ASSERT_EQ(trails.Allocate(&pool.buffer), 1);
        savedGroups = g_pParticleGroupManager;
        savedParticles = g_pParticleSystem;
        savedTrails = g_pTrailManager;
        savedLights = g_pLights;
        savedDifficulty = g_pDifficultySettings;
        g_pParticleGroupManager = &groups;
        g_pParticleSystem = &pool.system;
        g_pTrailManager = &trails;
        g_pLights = &lights;
        // The default difficulty, with the factors a level start sets.
        const float factors[4] = {0.4f, 0.8f, 1.3f, 1.6f};
        for (int32_t level = 0; level < 4; ++level)
            difficulty.SetFactor(level, factors[level]);
        difficulty.level = 1;
        g_pDifficultySettings = &difficulty;
        savedSight = g_pfnUnitCanSee;
        g_pfnUnitCanSee = [](CHLOUnit*, CHLO*, int32_t) { return 1; };
    }
    void TearDown() override
    {
        g_pfnUnitCanSee = savedSight;
        g_pDifficultySettings = savedDifficulty;
        g_pLights = savedLights;
        g_pTrailManager = savedTrails;
        g_pParticleSystem = savedParticles;
        g_pParticleGroupManager = savedGroups;
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }

    struct Measured
    {
        int32_t rounds = 0;
        int32_t hits = 0;
        FVEC3 muzzle{0.0f, 0.0f, 0.0f}; // where the last round left
        float burstRate = 0.0f;         // rounds a second of one rifleman by the rows
        float cone = 0.0f;              // degrees either side by the rows
    };

    // The squad's man in the stance at the origin facing the enemies (north,
    // +z), three riflemen of the other side on an arc at the range facing
    // him; the rounds they fire in the time and those that hit his body.
    Measured Fight(int32_t stanceIndex)
    {
        Measured measured;
        CHLOGrunt* man = Place("SAS_Rifleman", 0, STANCES[stanceIndex]);
        EXPECT_NE(man, nullptr);
        if (!man)
            return measured;
        man->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
        man->stance = man->baseStance = STANCES[stanceIndex];
        man->SetActive(1);
        // He neither fires back nor moves: only the enemies act.
        man->unitFlags &= ~UNIT_AI_ACTIVE;
        man->SetDamageImmune(1);
        CHLOGrunt* enemies[SHOOTERS] = {};
        for (int32_t i = 0; i < SHOOTERS; ++i)
        {
            const float bearing = float(i - 1) * 20.0f;
            CHLOGrunt* enemy = Place("Enemy_Soldier", 1, STANCE_WALK);
            EXPECT_NE(enemy, nullptr);
            if (!enemy)
                return measured;
            const FVEC3 at(RANGE * std::sin(bearing * RADIANS), 0.0f, RANGE * std::cos(bearing * RADIANS));
            enemy->instance->SetPosition(at, 0);
            enemy->mover.m_Position = at;
            enemy->SetRotation(FVEC3(0.0f, bearing + 180.0f, 0.0f));
            enemy->behaviour = BEHAVIOUR_HOLD_POSITION;
            CHLOItem* rifle = Item("M16", STAT_WEAPON);
            EXPECT_NE(rifle, nullptr);
            enemy->EquipItem(rifle);
            enemy->heldItem = rifle;
            enemy->SetActive(1);
            enemies[i] = enemy;
        }
        const uint32_t start = clock.m_Time;
        while (clock.m_Time - start < uint32_t(SECONDS) * 1000u)
        {
            Frame();
            for (int32_t g = 0; g < groups.GetCapacity(); ++g)
            {
                CParticleGroup* round = groups.GetGroup(g);
                if (round->m_State != PGSTATE_LIVE)
                    continue;
                // A tracer carries no damage: only the rounds count.
                const int32_t tracer = (round->m_Flags & 0x900) == 0;
                if (!tracer && round->m_pShooter && round->m_pShooter->side == 1)
                {
                    ++measured.rounds;
                    measured.hits +=
                        LineHitsBody(round->m_Position, round->m_Yaw, round->m_Pitch, BODY[stanceIndex]);
                    measured.muzzle = round->m_Position;
                }
            }
            // Read, the rounds are done with: none is left to fill the pool.
            groups.Clear();
        }
        // What the rows give: a burst of the weapon's rounds at its shot
        // time, then its fire delay (scaled by the rifleman's experience);
        // the cone by his experience and skill, widened for a man crouching
        // or lying and by the difficulty.
        CHLOGrunt* rifleman = enemies[0];
        const WeaponStats& rifle = *static_cast<const WeaponStats*>(rifleman->heldItem->stat);
        const float burst = float(std::max<int32_t>(rifle.numRoundsPerBurst, 1));
        const float period =
            (burst - 1.0f) * rifle.repeatTimeMs + rifleman->GetSkillFactor(3, rifle.aiFireDelayMs);
        measured.burstRate = burst * 1000.0f / period;
        const float widening[3] = {4.0f, 2.0f, 1.0f};
        measured.cone = rifleman->GetSkillFactor(4, rifle.column49) * widening[stanceIndex] /
                        difficulty.GetFactor(CDifficultySettings::CURRENT_LEVEL);
        man->SetActive(0);
        for (CHLOGrunt* enemy : enemies)
            enemy->SetActive(0);
        return measured;
    }

    ParticlePool pool{91};
    CParticleGroupManager groups{50, 980.0f};
    CTrailManager trails{32};
    CLights lights{16};
    CDifficultySettings difficulty;
    CParticleGroupManager* savedGroups = nullptr;
    CParticleSystem* savedParticles = nullptr;
    CTrailManager* savedTrails = nullptr;
    CLights* savedLights = nullptr;
    CDifficultySettings* savedDifficulty = nullptr;
    UnitSightTest savedSight = nullptr;
};
} // namespace

// The share of rounds from the muzzle that hit the body when each leaves
// toward its middle turned by a random yaw and pitch within the cone.
float ShareOfHits(const FVEC3& muzzle, float cone, const BodyBox& box)
{
    const FVEC3 middle(0.0f, box.height * 0.5f, 0.0f);
    const FVEC3 d = middle - muzzle;
    const float yaw = std::atan2(d.x, d.z) / RADIANS;
    const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) / RADIANS;
    constexpr int32_t TRIES = 20000;
    int32_t hits = 0;
    for (int32_t i = 0; i < TRIES; ++i)
        hits += LineHitsBody(muzzle, yaw + RandomFloatRange(-cone, cone),
                             pitch + RandomFloatRange(-cone, cone), box);
    return float(hits) / TRIES;
}

TEST_F(SquadUnderFire, EnemyRiflemenHitAManInTheOpenAsTheirWeaponsRowsSay)
{
    float hitsPerSecond[3] = {};
    for (int32_t stance = 0; stance < 3; ++stance)
    {
        SCOPED_TRACE(STANCE_NAMES[stance]);
        const Measured m = Fight(stance);
        hitsPerSecond[stance] = float(m.hits) / SECONDS;
        const float rate = float(m.rounds) / (SECONDS * SHOOTERS);
        std::printf("%s at %.0f m: %.2f rounds/s a rifleman (rows %.2f), %.2f hits/s from %d (rows at most "
                    "%.2f), cone %.2f deg\n",
                    STANCE_NAMES[stance], RANGE / 100.0f, rate, m.burstRate, hitsPerSecond[stance], SHOOTERS,
                    m.burstRate * SHOOTERS * (m.rounds ? ShareOfHits(m.muzzle, m.cone, BODY[stance]) : 0.0f),
                    m.cone);
        if (stance == 0)
        {
            // Lying at this range he is not seen: nobody fires.
            EXPECT_EQ(m.rounds, 0);
            continue;
        }
        // Each rifleman fires his bursts as often as the rows let him, no more.
        EXPECT_LE(rate, m.burstRate * 1.05f);
        EXPECT_GE(rate, m.burstRate * 0.75f);
        // No more rounds hit than if every one left toward the middle of his
        // body, spread over the rows' cone.
        const float most = ShareOfHits(m.muzzle, m.cone, BODY[stance]);
        EXPECT_LE(float(m.hits) / float(m.rounds), most * 1.1f + 0.02f);
        EXPECT_GE(float(m.hits) / float(m.rounds), most * 0.4f);
    }
    EXPECT_LT(hitsPerSecond[1], hitsPerSecond[2] * 0.5f) << "kneeling halves the hits at least";
}

TEST_F(SquadUnderFire, ExperienceNarrowsTheConeAndShortensTheTimesBetweenShots)
{
    // The pack's experience rows: a seasoned soldier's rounds stray less,
    // he kicks less, sways less and fires and reloads sooner than a green
    // one; the rows that reward him (steadiness, settling, healing) grow.
    CHLOGrunt* soldier = Place("Enemy_Soldier", 1, STANCE_WALK);
    ASSERT_NE(soldier, nullptr);
    soldier->EquipItem(nullptr);
    soldier->heldItem = nullptr;
    float previous[16] = {};
    for (int32_t level = 0; level < 10; ++level)
    {
        soldier->SetExpLevel(level);
        for (int32_t kind = 3; kind <= 9; ++kind)
        {
            const float factor = soldier->GetSkillFactor(kind, 1.0f);
            const bool falls = kind == 3 || kind == 4 || kind == 5 || kind == 7;
            if (level > 0)
            {
                if (falls)
                {
                    EXPECT_LT(factor, previous[kind]) << "kind " << kind << " level " << level;
                }
                else
                {
                    EXPECT_GT(factor, previous[kind]) << "kind " << kind << " level " << level;
                }
            }
            previous[kind] = factor;
        }
    }
}
