// The soldier's body in the running demo level: the player's soldier runs
// across the concrete floor, each foot that touches it (the animation's
// message) leaves a footprint decal and plays the surface's footstep; his
// breath shows on a cold night, for every character but the emir; a round
// that hits a soldier marks his skin with blood.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "anim/AnimInstance.h"
#include "app/level/LevelFrame.h"
#include "engine/EngineRoot.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "records/StatRecords.h"
#include "render/lights/DecalManager.h"
#include "render/textures/SurfaceManager.h"
#include "sound/SoundManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/MixerChannels.h"
#include "support/demo/RecordedInput.h"
#include "support/devices/LiveParticles.h"
#include "support/world/ChestMuzzle.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/Sky.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace recorded_input;
using namespace demo_ids;
// Where a standing soldier's breath shows: about his head, well clear of
// the next man of the squad (150 units along the line).
constexpr float BREATH_HEIGHT = 150.0f;
constexpr float BREATH_REACH = 100.0f;

class DemoFootsteps : public PlayedDemoLevelTest
{
protected:
    DemoFootsteps() : PlayedDemoLevelTest("demofootsteps") {}

    void TearDown() override
    {
        muzzle.reset();
        ClearOption('z');
        PlayedDemoLevelTest::TearDown();
    }
    CHLOGrunt* Runner() const { return static_cast<CHLOGrunt*>(player->m_pControlledUnit); }

    // The demo's rifle fires one round from the shooter's chest, 120 units
    // up, at the point (his own narrow fire cone, so the round flies where
    // aimed).
    void FireAt(CHLO* shooter, const FVEC3& point)
    {
        SetOption('z', 1);
        if (!muzzle)
            muzzle.emplace(120.0f);
        FireFromChest(RIFLE, shooter, point);
    }
    // Whether a channel of the mixer holds one of the footstep samples.
    static bool FootstepOnAChannel() { return SampleOnAChannel({"FootCrawl", "FootWalk", "FootRun"}); }

    std::optional<ChestMuzzle> muzzle;
};
} // namespace

TEST_F(DemoFootsteps, TheRunningPlayerLeavesFootprintsAndIsHeard)
{
    CHLOGrunt* runner = Runner();
    ASSERT_NE(runner, nullptr);
    ASSERT_EQ(g_pDecalManager->GetDrawnCount(), 0u);
    ASSERT_FALSE(FootstepOnAChannel());

    Play({{KEY_W}, {}});
    bool heard = false;
    const _SURFACEPROP* floor = nullptr;
    for (int32_t i = 0; i < 30; ++i)
    {
        Play({});
        heard = heard || FootstepOnAChannel();
        if (!floor && runner->mover.m_FloorCount > 0)
            floor = g_pSurfaceManager->Find(
                uint32_t(runner->mover.m_FloorSurfaces[runner->mover.m_FloorCount - 1]));
    }
    Play({{}, {KEY_W}});
    ASSERT_NE(floor, nullptr) << "he runs on a floor";
    EXPECT_NE(floor->m_Flags & _SURFACEPROP::FLAG_FOOTPRINTS, 0u) << "the concrete takes footprints";
    EXPECT_NE(floor->m_pSoundBank, nullptr) << "the concrete's footstep bank is loaded";
    EXPECT_TRUE(heard) << "a footstep on the mixer's channels";
    Frames(1);
    EXPECT_GT(g_pDecalManager->GetDrawnCount(), 0u) << "his footprints are drawn";
}

TEST_F(DemoFootsteps, HisBreathShowsOnColdHoursForEveryoneButTheEmir)
{
    CHLOGrunt* soldier = Runner();
    ASSERT_NE(soldier, nullptr);
    HumanStats* human = const_cast<HumanStats*>(soldier->GetHumanStats());
    ASSERT_NE(human, nullptr);
    const int32_t character = human->characterType;
    const float hour = g_pSky->GetHour();
    const struct
    {
        int32_t character;
        float hour;
        bool exhale;
        bool recentlyBreathed;
        bool breath;
    } cases[] = {
        {CHARACTER_SOLDIER, 20.0f, true, false, true},
        {CHARACTER_EMIR, 20.0f, true, false, false},
        {CHARACTER_CIVILIAN, 22.0f, true, false, true},
        {CHARACTER_SOLDIER, 12.0f, true, false, false},  // a warm midday
        {CHARACTER_SOLDIER, 5.0f, true, false, true},    // before dawn
        {CHARACTER_SOLDIER, 20.0f, false, false, false}, // not breathing out
        {CHARACTER_SOLDIER, 20.0f, true, true, false},   // within 201 ms of the last
    };
    for (const auto& c : cases)
    {
        human->characterType = c.character;
        g_pSky->SetTimeOfDay(c.hour);
        if (c.exhale)
            soldier->flags3 |= GRUNT3_EXHALE;
        else
            soldier->flags3 &= ~GRUNT3_EXHALE;
        // His last breath: in this frame, or a second ago.
        soldier->ownSideStepTime = g_pGameClock->m_Time - (c.recentlyBreathed ? 0u : 1000u);
        // His own breath, at his head: the dust that the yard's tank and
        // helicopter stir up, and the breath of the men beside him, are
        // swirls of the same kind.
        const FVEC3 head = soldier->GetPosition() + FVEC3(0.0f, BREATH_HEIGHT, 0.0f);
        const int32_t before = LiveParticlesNear(PT_DUST_SWIRL, head, BREATH_REACH);
        DemoLevelSession::PlayFrame();
        EXPECT_EQ(LiveParticlesNear(PT_DUST_SWIRL, head, BREATH_REACH) > before, c.breath)
            << c.character << " at " << c.hour;
    }
    human->characterType = character;
    g_pSky->SetTimeOfDay(hour);
}

TEST_F(DemoFootsteps, ARoundThatHitsASoldierLeavesABloodMarkOnHisSkin)
{
    CHLOGrunt* target = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(ROOM_B_BEAT));
    // A man of the player's squad beside him: the rounds of computer soldiers
    // of one side do each other no harm.
    CHLO* shooter = g_pHLOManager->GetHLOByID(SQUAD_HEAVY);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(shooter, nullptr);
    shooter->instance->SetPosition(target->GetPosition() + FVEC3(250.0f, 0.0f, 0.0f), 1);
    ASSERT_NE(target->GetAnimInstance(), nullptr);
    EXPECT_FALSE(target->GetAnimInstance()->HasColourize());
    FireAt(shooter, target->GetPosition() + FVEC3(0.0f, 110.0f, 0.0f));
    Frames(5);
    EXPECT_LT(target->health, target->GetMaxHealth()) << "the round hit him";
    EXPECT_TRUE(target->GetAnimInstance()->HasColourize()) << "his skin is marked";
}
