// The soldier's body steps on the soldiers' test world: fire on the body
// (its level, ramp, end and the burnt look), the landing reaction, the
// animation messages of breath, the footstep a stance makes on a surface and
// the speed at which a run is heard.

#include "render/textures/SurfaceManager.h"
#include "units/GruntTestWorld.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Runs the soldier's burning, landing, breath and footstep code and compares what it leaves behind
// with worked values. The fixture's tests place a soldier, set his fields directly, call one
// method or run some frames, and read him back; the footstep choice is a plain function that needs
// no world. Landing dust leaves the soldier through a global link, so a recorder takes that link's
// place and lists the calls for the test to count. Clock values and delays are in milliseconds,
// burn ramps in seconds.
struct DustCall
{
    FVEC3 position;
    int32_t surface;
    uint32_t delayMs;
};

// The list lives outside the fixture because the dust link is a lambda without captures. It
// outlives each test, so it has to be cleared before calls are counted.
std::vector<DustCall>& DustCalls()
{
    static std::vector<DustCall> calls;
    return calls;
}

class GruntBodySteps : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        savedLinks = g_GruntBodyLinks;
        DustCalls().clear();
        // All links are emptied first and only the dust one is filled, so nothing set earlier is
        // called from these tests. TearDown puts the whole saved set back.
        g_GruntBodyLinks = {};
        g_GruntBodyLinks.landingDust = [](const FVEC3& position, int32_t surface, CEnvInstance*,
                                          uint32_t delayMs) {
            DustCalls().push_back({position, surface, delayMs});
        };
    }
    void TearDown() override
    {
        g_GruntBodyLinks = savedLinks;
        GruntWorld::TearDown();
    }
    GruntBodyLinks savedLinks{};
};

// Each gait gets its own id, so the event returned tells which entry was chosen; the other entries
// are zero. The run id has a bit above the low 16, so 0x10013 must come back as 0x13.
_SURFACEPROP StepSurface()
{
    _SURFACEPROP surface;
    std::memset(&surface, 0, sizeof surface);
    surface.m_Values[_SURFACEPROP::VALUE_CRAWL_SOUND] = 11;
    surface.m_Values[_SURFACEPROP::VALUE_WALK_SOUND] = 12;
    surface.m_Values[_SURFACEPROP::VALUE_RUN_SOUND] = 0x10013; // ids are 16 bits
    return surface;
}
} // namespace

TEST_F(GruntBodySteps, SetBurningSetsTheLevelOrItsRampAndWhenTheFireGoesOut)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    const struct
    {
        float before, level, seconds;
        float wantLevel, wantRate, wantRamp;
        uint32_t wantEnd; // 777: left as it was
    } cases[] = {
        {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1000 + 6000},        // ablaze at once
        {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 1000 + 1000 + 3000}, // rises over a second
        {0.5f, 0.5f, 2.0f, 0.5f, 0.0f, 0.0f, 1000 + 2000 + 3000}, // the same level: no ramp
        {1.0f, 0.0f, 2.0f, 1.0f, -0.5f, 2.0f, 777},               // dies down, end unchanged
        {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 777},                // put out at once
    };
    for (const auto& c : cases)
    {
        soldier->burnLevel = c.before;
        // Values that no row expects, so a rate or ramp of zero must have been written by the call
        // and cannot be left over.
        soldier->burnRate = soldier->burnRampTime = 9.0f;
        soldier->burnEndTime = 777;
        soldier->SetBurning(c.level, c.seconds);
        EXPECT_FLOAT_EQ(soldier->burnLevel, c.wantLevel) << c.before << " -> " << c.level;
        EXPECT_FLOAT_EQ(soldier->burnRate, c.wantRate) << c.before << " -> " << c.level;
        EXPECT_FLOAT_EQ(soldier->burnRampTime, c.wantRamp) << c.before << " -> " << c.level;
        EXPECT_EQ(soldier->burnEndTime, c.wantEnd) << c.before << " -> " << c.level;
    }
}

TEST_F(GruntBodySteps, TheFireRampsUpDarkensHimAndHurtsThroughTheUpdate)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->SetDamageImmune(0); // friendly damage on
    const float healthy = soldier->health;
    // The ramp rises by 0.5 per second, which is 0.02 in a frame of 0.04 s: 0.2 after ten frames.
    // Thirty frames make 1.2 s, past the ramp's end, so the level must stop at 0.5 and not reach
    // 0.6.
    soldier->SetBurning(0.5f, 1.0f);
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_NEAR(soldier->burnLevel, 0.2f, 1e-4f) << "ten frames of the ramp";
    for (int32_t i = 0; i < 20; ++i)
        Frame();
    EXPECT_NEAR(soldier->burnLevel, 0.5f, 1e-4f) << "the ramp stops at its level";
    EXPECT_LE(soldier->burnRampTime, 0.0f);
    // 1 - 0.5 x 0.75 = 0.625, and 0.625 x 255 = 159.375, cut to 159. A lower value is a darker
    // soldier.
    EXPECT_EQ(soldier->charLevel, uint8_t((1.0f - 0.5f * 0.75f) * 255.0f));
    EXPECT_LT(soldier->health, healthy) << "the fire hurts him";

    // His own fire goes out once its time is over; the burnt look stays.
    clock.m_Time = soldier->burnEndTime + 40;
    Frame();
    EXPECT_EQ(soldier->burnLevel, 0.0f);
    EXPECT_EQ(soldier->burnEndTime, 0u);
    EXPECT_FLOAT_EQ(soldier->burnParticleTimer, 0.1f);
    EXPECT_EQ(soldier->charLevel, uint8_t((1.0f - 0.5f * 0.75f) * 255.0f));
}

TEST_F(GruntBodySteps, OnlyAnOwnSideSoldiersFireGoesOutByTimeOrByRolling)
{
    const struct
    {
        uint8_t side;
        int32_t action;
        uint32_t after; // ms past the set-up
        bool out;
    } cases[] = {
        {0, 0, 100, false},  // own side, burning still
        {0, 0, 2000, true},  // own side, time over
        {0, 81, 100, true},  // own side rolling on the ground
        {0, 82, 100, true},  // the other roll
        {1, 0, 2000, false}, // an enemy burns on
        {1, 81, 100, false}, // rolling does not save him
    };
    for (const auto& c : cases)
    {
        CHLOGrunt* soldier = Place(c.side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", c.side, 3);
        ASSERT_NE(soldier, nullptr);
        soldier->unitFlags |= UNIT_DAMAGE_IMMUNE;
        // 0.1 x 6000 ms gives the 600, so the rows at 100 ms fall before the end and those at 2000
        // ms after it.
        soldier->SetBurning(0.1f, 0.0f); // out 600 ms from now
        soldier->action = c.action;
        // The clock runs on from row to row, which does no harm because each fire's end is counted
        // from the clock at its own start.
        clock.m_Time += c.after;
        soldier->BurnStep();
        EXPECT_EQ(soldier->burnLevel == 0.0f, c.out) << int(c.side) << " " << c.action << " " << c.after;
        soldier->SetActive(0);
    }
}

TEST_F(GruntBodySteps, ALandingTellsTheScriptAndAHardOneRaisesDustAfterItsStrength)
{
    const struct
    {
        uint8_t side;
        float strength;
        bool dust;
        uint32_t delayMs;
    } cases[] = {
        {0, 80.0f, false, 0},    // a soft landing
        {0, 100.0f, false, 0},   // not above 100
        {0, 400.0f, true, 400},  // dust after s x 0.001 s
        {1, 700.0f, true, 700},  // any side
        {0, 2500.0f, true, 1000} // strength capped at 1000
    };
    for (const auto& c : cases)
    {
        CHLOGrunt* soldier = Place(c.side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", c.side, 3);
        ASSERT_NE(soldier, nullptr);
        // With one floor in the list, entry 0 is the last one, and its surface is what the dust
        // must be given.
        soldier->mover.m_FloorCount = 1;
        soldier->mover.m_FloorSurfaces[0] = 5;
        // Cleared after the soldier is placed, so that only what the landing itself sends is
        // looked at.
        Events().clear();
        DustCalls().clear();
        soldier->OnLanded(c.strength);
        const std::vector<int32_t> landed{HLOEVENT_UNIT_LANDED, soldier->id};
        // The event must be among those sent, soft landing or hard; others beside it are allowed.
        EXPECT_NE(std::find(Events().begin(), Events().end(), landed), Events().end()) << c.strength;
        // The cap applies to the dust delay alone: the strength he remembers for the last row is
        // the full 2500.
        EXPECT_EQ(soldier->lastLandingStrength, c.strength);
        ASSERT_EQ(DustCalls().size(), c.dust ? 1u : 0u) << c.strength;
        if (c.dust)
        {
            EXPECT_EQ(DustCalls()[0].delayMs, c.delayMs);
            EXPECT_EQ(DustCalls()[0].surface, 5) << "his last floor's surface";
        }
        soldier->SetActive(0);
    }
}

TEST_F(GruntBodySteps, AnimationMessagesSetAndClearTheExhale)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    const struct
    {
        int32_t code;
        // The flag carries over between steps: 3 raises it, 7 leaves it set, 2 clears it, 0 leaves
        // it clear and 3 raises it again.
        bool exhale;
    } steps[] = {{3, true}, {7, true}, {2, false}, {0, false}, {3, true}};
    for (const auto& s : steps)
    {
        const int32_t message[4] = {s.code, 0, 0, 0};
        soldier->HandleMessage(message);
        EXPECT_EQ((soldier->flags3 & GRUNT3_EXHALE) != 0, s.exhale) << s.code;
    }
    // A null message has to be accepted; coming back from the call is all that is asked.
    soldier->HandleMessage(nullptr);
}

TEST(GruntBodyStepsSound, TheStanceAndSpeedChooseTheSurfacesFootstep)
{
    const _SURFACEPROP surface = StepSurface();
    const struct
    {
        int32_t stance;
        float speed, threshold;
        int32_t armed;
        int32_t event;
        float radius;
        int32_t noise;
    } cases[] = {
        {STANCE_CRAWL, 50.0f, 130.0f, 1, 11, 37.5f, 0},
        {STANCE_KNEEL, 50.0f, 100.0f, 1, 12, 37.5f, 0},
        {STANCE_WALK, 120.0f, 130.0f, 1, 12, 37.5f, 0},
        {STANCE_RUN, 300.0f, 130.0f, 1, 0x13, 150.0f, 1}, // an armed runner is heard
        {STANCE_RUN, 300.0f, 130.0f, 0, 0x13, 37.5f, 0},  // with a knife or unarmed
        {STANCE_RUN, 120.0f, 130.0f, 1, 0, 0.0f, 0},      // too slow to be heard
        {STANCE_RUN, 120.0f, 200.0f, 1, 0x13, 150.0f, 1}, // his threshold is above 130
        {STANCE_RUN, 131.0f, 90.0f, 0, 0x13, 37.5f, 0},   // his speed is above 130
    };
    for (const auto& c : cases)
    {
        const FootstepSound sound = ChooseFootstepSound(surface, c.stance, c.speed, c.threshold, c.armed);
        EXPECT_EQ(sound.event, c.event) << c.stance << " " << c.speed << " " << c.threshold;
        EXPECT_FLOAT_EQ(sound.radius, c.radius) << c.stance << " " << c.speed;
        EXPECT_EQ(sound.noise, c.noise) << c.stance << " " << c.speed;
    }
}

TEST_F(GruntBodySteps, TheRunThresholdFollowsStanceHealthSpeedAndAnEnemysExperience)
{
    const struct
    {
        uint8_t side;
        int32_t stance;
        float healthFraction;
        float speedFactor;
        int32_t expLevel;
        float want;
    } cases[] = {
        {0, STANCE_RUN, 1.0f, 1.0f, 0, 130.0f},
        {0, STANCE_KNEEL, 1.0f, 1.0f, 0, 100.0f},
        {0, STANCE_RUN, 0.2f, 1.0f, 0, 130.0f * 0.7f},
        {0, STANCE_RUN, 1.0f, 1.5f, 9, 195.0f}, // experience counts only for an enemy
        {1, STANCE_RUN, 1.0f, 1.0f, 0, 130.0f * 1.25f},
        {1, STANCE_RUN, 1.0f, 1.0f, 9, 130.0f * 2.5f},
        {1, STANCE_KNEEL, 0.2f, 2.0f, 3, 100.0f * 0.7f * 2.0f * (1.25f + 1.25f / 3.0f)},
    };
    for (const auto& c : cases)
    {
        CHLOGrunt* soldier = Place(c.side == 0 ? "SAS_Rifleman" : "Enemy_Soldier", c.side, 3);
        ASSERT_NE(soldier, nullptr);
        soldier->stance = c.stance;
        // Set as a share of his own maximum, so the rows do not depend on the health in his stat
        // table.
        soldier->health = soldier->GetMaxHealth() * c.healthFraction;
        soldier->speedFactor = c.speedFactor;
        soldier->SetExpLevel(c.expLevel);
        // The expected value is worked out from this level, so the row stops here if the level was
        // not taken as given.
        ASSERT_EQ(soldier->GetExpLevel(), c.expLevel);
        EXPECT_NEAR(soldier->GetRunSpeedThreshold(), c.want, 1e-3f)
            << int(c.side) << " " << c.stance << " " << c.healthFraction;
        soldier->SetActive(0);
    }
}
