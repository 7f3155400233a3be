// The particle pool on a clock the test drives: spawn, motion, fading,
// growth, animation, the full pool and the save records.

#include "world/effects/ParticleSystem.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "render/text/SpriteRender.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/devices/DeviceFixtures.h"
#include "support/devices/MeshDrawFixture.h"
#include "support/devices/MeshFiles.h"
#include "support/devices/ParticlePool.h"
#include "support/files/CheckoutPaths.h"
#include "tools/common/MeshWriter.h"
#include "world/env/EnvObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Runs a pool of 250 particles on a clock that moves only when a test moves it. The pool allocates
// itself when it is constructed, so SetUp merely checks the outcome.
class ParticleSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(pool.allocated, 1); }

    // One frame of dt seconds.
    void Step(float dt)
    {
        // Both clock values must move together: motion uses the frame's seconds, while ages and
        // lifetimes count in milliseconds. Rounding keeps a float just under a whole number from
        // losing a millisecond.
        clock.m_FrameDelta = dt;
        clock.m_Time += uint32_t(std::lround(dt * 1000.0f));
        system.Update();
    }

    // Has to be declared first, as the references below bind to its members.
    ParticlePool pool{7};
    CGameClock& clock = pool.clock;
    CLinearBuffer& buffer = pool.buffer;
    CParticleSystem& system = pool.system;
};

TEST_F(ParticleSystemTest, NothingWithoutAnArray)
{
    // Allocate is not called here, so there is no particle array behind the system, and each call
    // has to cope with that.
    CParticleSystem empty(nullptr, 250, &clock);
    EXPECT_EQ(empty.Spawn(FVEC3(0, 0, 0), PT_GUN_SMOKE, nullptr), nullptr);
    empty.Update();
    empty.Clear();
    EXPECT_EQ(empty.IndexOf(nullptr), -1);
    // Valid types run from 0 to PT_COUNT - 1; these two calls ask for the values just outside that
    // range.
    EXPECT_EQ(system.Spawn(FVEC3(0, 0, 0), PT_COUNT, nullptr), nullptr);
    EXPECT_EQ(system.Spawn(FVEC3(0, 0, 0), -1, nullptr), nullptr);
}

TEST_F(ParticleSystemTest, SpawnTakesTheTypeAndScalesTheSizeTwice)
{
    system.SetSizeScale(1.75f);
    CParticle* p = system.Spawn(FVEC3(1, 2, 3), PT_EXPLOSION, nullptr);
    ASSERT_NE(p, nullptr);
    // The scale enters the starting size twice but the target only once: 600 x 1.75 x 1.75 =
    // 1837.5 against 1500 x 1.75 = 2625. The particle therefore still has room to grow.
    EXPECT_FLOAT_EQ(p->m_Size, 600.0f * 1.75f * 1.75f);
    EXPECT_FLOAT_EQ(p->m_TargetSize, 1500.0f * 1.75f);
    EXPECT_EQ(p->m_Sprite.frameCount, 14u);
    EXPECT_EQ(p->m_Sprite.frameRate, 30u);
    EXPECT_EQ(p->m_Lifetime, 480u);
    EXPECT_EQ(p->m_Flags & PF_STATE_MASK, PF_STATE_LIVE);
    EXPECT_EQ(p->m_Flags & PF_MODE_MASK, PF_MODE_SPRITE);
    EXPECT_EQ(p->m_Flags & PF_BEHAVIOUR_MASK, 0x528109u | PF_GROWING | PF_TIMED | PF_SCALED);
    EXPECT_EQ(p->m_Colour, 0xCCFFFFFFu);
    EXPECT_EQ(p->m_EmitterIndex, 255);
    EXPECT_EQ(system.GetLiveCount(), 1u);
    EXPECT_EQ(system.GetNextIndex(), 1u);
    EXPECT_EQ(system.IndexOf(p), 0);

    // The water spray's colour component 8 packs as its low 8 bits.
    CParticle* spray = system.Spawn(FVEC3(0, 0, 0), PT_WATER_SPRAY, nullptr);
    ASSERT_NE(spray, nullptr);
    // 8 x 255 is 2040 or 0x7F8, whose low byte is 0xF8; the component wraps instead of being held
    // at 0xFF.
    EXPECT_EQ(spray->m_Colour, 0xFFF8F8FFu);
}

TEST_F(ParticleSystemTest, BallisticMotionAgainstHandValues)
{
    CParticle* p = system.Spawn(FVEC3(0, 100, 0), PT_GUN_SMOKE, nullptr);
    ASSERT_NE(p, nullptr);
    // Fluttering and spinning are switched off so that nothing but gravity bends the path.
    p->m_Flags = (p->m_Flags & ~(PF_FLUTTERING | PF_SPINNING)) | PF_BALLISTIC | PF_MOVING;
    p->m_Direction = FVEC3(1, 0, 0);
    p->m_Speed = 300.0f;
    Step(0.1f);
    // v = (300, -98, 0); speed |v|; position += v x 0.1.
    const float speed = std::sqrt(300.0f * 300.0f + 98.0f * 98.0f);
    // The speed is rewritten from the new velocity: sqrt(300 x 300 + 98 x 98) = 315.6. Gravity
    // takes 980 a second from the y component and acts before the move, so the first frame already
    // falls 98 x 0.1 = 9.8.
    EXPECT_NEAR(p->m_Speed, speed, 1e-3);
    EXPECT_NEAR(p->m_Position.x, 30.0f, 1e-3);
    EXPECT_NEAR(p->m_Position.y, 100.0f - 9.8f, 1e-3);
    EXPECT_NEAR(p->m_PrevPosition.y, 100.0f, 1e-6);
    Step(0.1f);
    // v = (300, -196, 0).
    EXPECT_NEAR(p->m_Position.x, 60.0f, 1e-3);
    // The second frame falls 196 x 0.1 = 19.6, which works only if the direction was carried over
    // along with the speed.
    EXPECT_NEAR(p->m_Position.y, 100.0f - 9.8f - 19.6f, 1e-3);
}

TEST_F(ParticleSystemTest, DecelerationStopsAtZeroAndRotationFollowsItsRate)
{
    CParticle* p = system.Spawn(FVEC3(0, 0, 0), PT_SURFACECHUNK, nullptr);
    ASSERT_NE(p, nullptr);
    p->m_Flags |= PF_MOVING | PF_DECELERATING | PF_ROTATING;
    p->m_Direction = FVEC3(0, 0, 1);
    p->m_Speed = 100.0f;
    p->m_Deceleration = 600.0f;
    p->m_AngularVelocity = FVEC3(90, 0, -45);
    Step(0.1f);
    // The move uses the speed from before the slowing: 100 x 0.1 = 10, and only then does the
    // speed drop by 600 x 0.1 to 40.
    EXPECT_NEAR(p->m_Position.z, 10.0f, 1e-4);
    EXPECT_NEAR(p->m_Speed, 40.0f, 1e-4);
    EXPECT_NEAR(p->m_Angles.x, 9.0f, 1e-4);
    EXPECT_NEAR(p->m_Angles.z, -4.5f, 1e-4);
    Step(0.1f);
    // The remaining 40 still moves it by 4. Taking off another 60 would give -20, which is held at
    // 0 so that the particle never turns back.
    EXPECT_NEAR(p->m_Position.z, 14.0f, 1e-4);
    EXPECT_EQ(p->m_Speed, 0.0f);
}

TEST_F(ParticleSystemTest, AlphaSmokeKeepsFullAlphaForThreeQuartersThenFades)
{
    CParticle* p = system.Spawn(FVEC3(0, 0, 0), PT_ALPHA_SMOKE, nullptr);
    ASSERT_NE(p, nullptr);
    // Base alpha 0.3: full alpha byte trunc(0.3 x 255) = 76.
    struct Row
    {
        uint32_t age;
        uint32_t alpha;
    };
    // The particle lives 2000 ms, so fading starts at 1500. At 1600 the fraction is 4 - 3.2 = 0.8,
    // and 0.8 x 76.5 = 61.2 is cut to 61; at 1900 it is 0.2, which gives 15.
    const Row rows[] = {
        {500, 76}, {1500, 76}, {1600, 61}, {1800, 30}, {1900, 15},
    };
    uint32_t age = 0;
    for (const Row& row : rows)
    {
        // Rows hold ages since the spawn, so each step covers just the difference from the row
        // before.
        Step(float(row.age - age) / 1000.0f);
        age = row.age;
        const float fraction = std::fmin(1.0f, 4.0f - float(row.age) * 4.0f / 2000.0f);
        // Checks the table itself against the fading formula before the particle is held to it.
        EXPECT_EQ(row.alpha, uint32_t(fraction * 0.3f * 255.0f)) << "age " << row.age;
        EXPECT_EQ(p->m_Colour >> 24, row.alpha) << "age " << row.age;
    }
    Step(0.1f);
    // Death takes two updates: the one that reaches the lifetime marks the particle as dying, and
    // the next one frees its slot.
    EXPECT_EQ(p->m_Flags & PF_STATE_MASK, PF_STATE_DYING);
    Step(0.01f);
    EXPECT_EQ(p->m_Flags & PF_STATE_MASK, PF_STATE_FREE);
    EXPECT_EQ(system.GetLiveCount(), 0u);
}

TEST_F(ParticleSystemTest, GrowthReachesItsTargetAndClearsItsFlag)
{
    CParticle* p = system.Spawn(FVEC3(0, 0, 0), PT_LANDING_DUST, nullptr);
    ASSERT_NE(p, nullptr);
    // Size 60, rate 100 a second, target 200.
    Step(0.5f);
    // 60 + 0.5 x 100 = 110, still short of the target.
    EXPECT_NEAR(p->m_Size, 110.0f, 1e-3);
    EXPECT_NE(p->m_Flags & PF_GROWING, 0u);
    Step(1.0f);
    // A full second more would give 210, so the size is cut to the target and growing ends.
    EXPECT_FLOAT_EQ(p->m_Size, 200.0f);
    EXPECT_EQ(p->m_Flags & PF_GROWING, 0u);

    // Rate 0 with size equal to target: the flag goes at the first update.
    CParticle* q = system.Spawn(FVEC3(0, 0, 0), PT_SURFACECHUNK, nullptr);
    ASSERT_NE(q, nullptr);
    q->m_Size = q->m_TargetSize = 50.0f;
    q->m_GrowthRate = 0.0f;
    Step(0.01f);
    EXPECT_EQ(q->m_Flags & PF_GROWING, 0u);
    EXPECT_FLOAT_EQ(q->m_Size, 50.0f);
}

TEST_F(ParticleSystemTest, TimedParticlesDieAtFifteenSeconds)
{
    CParticle* p = system.Spawn(FVEC3(0, 0, 0), PT_SURFACECHUNK, nullptr);
    ASSERT_NE(p, nullptr);
    // A lifetime of a minute is asked for so that only the pool's own limit of 15 seconds can end
    // it. At exactly 15000 ms the particle still lives; one millisecond later it is dying.
    p->SetLifetime(60000);
    for (int i = 0; i < 15; ++i)
        Step(1.0f);
    EXPECT_EQ(p->m_Flags & PF_STATE_MASK, PF_STATE_LIVE);
    Step(0.001f);
    EXPECT_EQ(p->m_Flags & PF_STATE_MASK, PF_STATE_DYING);
}

TEST_F(ParticleSystemTest, NonLoopingAnimationDiesOnItsLastFrame)
{
    // 14 frames at 25 a second: frame 14 is reached at 0.56 s.
    CParticle* p = system.Spawn(FVEC3(0, 0, 0), PT_EXPLOSION, nullptr);
    ASSERT_NE(p, nullptr);
    // With no lifetime and no timer, the animation is the only thing left that can end the
    // particle.
    p->m_Lifetime = 0;
    p->m_Flags &= ~PF_TIMED;
    Step(0.2f);
    EXPECT_NEAR(p->m_Sprite.frame, 5.0f, 1e-4);
    Step(0.2f);
    EXPECT_NEAR(p->m_Sprite.frame, 10.0f, 1e-4);
    EXPECT_EQ(p->m_Flags & PF_STATE_MASK, PF_STATE_LIVE);
    Step(0.2f);
    // At 0.6 s the frame would be 15, past the 14 there are, so the particle is dying and its
    // frame is held at the last one, 13, which can still be drawn.
    EXPECT_EQ(p->m_Flags & PF_STATE_MASK, PF_STATE_DYING);
    EXPECT_FLOAT_EQ(p->m_Sprite.frame, 13.0f);

    // A looping one wraps to 0 instead.
    CParticle* smoke = system.Spawn(FVEC3(0, 0, 0), PT_GUN_SMOKE, nullptr);
    ASSERT_NE(smoke, nullptr);
    smoke->m_Flags |= PF_LOOPING;
    // The timer has to go here too, or the lifetime could end the smoke before its animation
    // wraps.
    smoke->m_Flags &= ~PF_TIMED;
    Step(0.5f);
    Step(0.4f);
    EXPECT_FLOAT_EQ(smoke->m_Sprite.frame, 0.0f);
    EXPECT_EQ(smoke->m_Flags & PF_STATE_MASK, PF_STATE_LIVE);
}

TEST_F(ParticleSystemTest, FlashBrightnessFollowsTheSineOfItsLife)
{
    CParticle* p = system.SpawnFlash(FVEC3(0, 0, 0), 400.0f, 1000);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->m_Size, 400.0f);
    EXPECT_EQ(p->m_Flags & PF_TIMED, PF_TIMED);
    Step(0.5f);
    // At half of its 1000 ms the sine is at its peak of 1, so the brightness is the full 0.66:
    // 168.3 cut to 168, the same in all four bytes, alpha included.
    const uint32_t v = uint32_t(0.66f * 255.0f);
    EXPECT_EQ(p->m_Colour, (v << 24) | (v << 16) | (v << 8) | v);
}

TEST_F(ParticleSystemTest, FullRingOfUnprotectedParticlesTakesOverTheNextOne)
{
    std::vector<CParticle*> all;
    for (int i = 0; i < 250; ++i)
        all.push_back(system.Spawn(FVEC3(float(i), 0, 0), PT_GUN_SMOKE, nullptr));
    ASSERT_EQ(system.GetLiveCount(), 250u);
    // After 250 spawns the ring's index has come round to 0, so the oldest particle is the next to
    // be taken over. The live count stays at 250 because one replaces another.
    EXPECT_EQ(system.GetNextIndex(), 0u);
    CParticle* p = system.Spawn(FVEC3(-1, 0, 0), PT_DUST_SWIRL, nullptr);
    EXPECT_EQ(p, all[0]);
    EXPECT_EQ(system.GetLiveCount(), 250u);
    EXPECT_EQ(p->m_Type, PT_DUST_SWIRL);
}

TEST_F(ParticleSystemTest, FullPoolOfProtectedParticlesRefusesTheNewOne)
{
    std::vector<CParticle*> all;
    for (int i = 0; i < 250; ++i)
    {
        CParticle* p = system.Spawn(FVEC3(float(i), 0, 0), PT_FLAME, nullptr);
        ASSERT_NE(p, nullptr);
        all.push_back(p);
    }
    // Every particle's contents as the holders left them.
    for (int i = 0; i < 250; ++i)
    {
        // Each particle gets a colour of its own, 0xAB000011 for number 17, so that a refused
        // spawn which still wrote to a slot would show up below.
        all[i]->m_Colour = 0xAB000000u | uint32_t(i);
        // Child flames make no children. Without the flag, the update further down could fill the
        // freed slot and spoil the count of 249.
        all[i]->m_Flags |= PF_CHILD_FLAME;
    }

    const uint32_t scansBefore = system.GetScanCount();
    EXPECT_EQ(system.Spawn(FVEC3(0, 0, 0), PT_GUN_SMOKE, nullptr), nullptr);
    // The first refusal has to look at each of the 250 slots once before it can give up.
    EXPECT_EQ(system.GetScanCount() - scansBefore, 250u);
    // Further spawns in the same millisecond are refused without a scan.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(system.Spawn(FVEC3(0, 0, 0), PT_GUN_SMOKE, nullptr), nullptr);
    EXPECT_EQ(system.GetScanCount() - scansBefore, 250u);
    // Counts only the spawns turned away without a scan: five, not six.
    EXPECT_EQ(system.GetRefusedCount(), 5u);
    EXPECT_EQ(system.GetLiveCount(), 250u);
    for (int i = 0; i < 250; ++i)
    {
        EXPECT_EQ(all[i]->m_Colour, 0xAB000000u | uint32_t(i));
        EXPECT_EQ(all[i]->m_Type, PT_FLAME);
        EXPECT_FLOAT_EQ(all[i]->m_Position.x, float(i));
    }
    // A released particle, protected, is still not taken while it is dying;
    // once the update frees it a spawn of a new millisecond takes it.
    all[17]->Release();
    clock.m_Time += 1;
    EXPECT_EQ(system.Spawn(FVEC3(0, 0, 0), PT_GUN_SMOKE, nullptr), nullptr);
    // The failed scan has closed the current millisecond to further tries, so the clock moves on
    // once more before the next spawn.
    clock.m_Time += 1;
    clock.m_FrameDelta = 0.001f;
    // This update turns the released particle from dying to free, which is what opens slot 17.
    system.Update();
    EXPECT_EQ(system.GetLiveCount(), 249u);
    CParticle* p = system.Spawn(FVEC3(0, 0, 0), PT_GUN_SMOKE, nullptr);
    EXPECT_EQ(p, all[17]);
}

TEST_F(ParticleSystemTest, FlameChildrenSpawnNoChildrenOfTheirOwn)
{
    CParticle* parent = system.Spawn(FVEC3(0, 0, 0), PT_FLAME, nullptr);
    ASSERT_NE(parent, nullptr);
    // Enough frames for the 1-in-32 chance to come up many times.
    for (int i = 0; i < 200 && system.GetLiveCount() < 2; ++i)
        Step(0.005f);
    // The loop above stops at the first child, after one second of game time at the latest.
    ASSERT_GE(system.GetLiveCount(), 2u);
    int32_t children = 0;
    for (uint32_t i = 0; i < system.GetCapacity(); ++i)
    {
        CParticle* p = system.GetParticle(int32_t(i));
        if (p != parent && p->GetState() != PF_STATE_FREE)
        {
            EXPECT_NE(p->m_Flags & PF_CHILD_FLAME, 0u);
            p->m_Flags |= PF_PROTECTED;
            ++children;
        }
    }
    EXPECT_GE(children, 1);
    // Only the parent makes children: with the parent gone no more come.
    parent->Release();
    // One update frees the released parent, so the count taken next holds only what it left
    // behind.
    Step(0.005f);
    const uint32_t live = system.GetLiveCount();
    for (int i = 0; i < 100; ++i)
        Step(0.001f);
    // Children may die in the meantime, so the count may fall but must not rise.
    EXPECT_LE(system.GetLiveCount(), live);
}

TEST_F(ParticleSystemTest, DrawQueuesLiveSpritesAndDyingOnesOnlyWhileStopped)
{
    CCamera camera;
    camera.SetFov(70.0f, 8.0f, 6400.0f);
    camera.SetFarDistance(6400.0f);
    // The eye is at the origin and looks along +z, which puts the particle at z = -500 behind it.
    camera.SetView(FVEC3(0, 0, 0), FVEC3(0, 0, 0));
    camera.UpdateViewVolume();
    CItemArena arena(65536);
    ASSERT_EQ(arena.Init(&buffer), 1);
    COrderTable table(1000, nullptr, &camera, nullptr);
    ASSERT_EQ(table.Init(&buffer), 1);
    ParticleDrawView view = {&table, &arena, nullptr, &camera, CColour(1, 1, 1, 1),
                             0,      1.0e9f, 0.0f,    nullptr, nullptr};

    CParticle* front = system.Spawn(FVEC3(0, 0, 500), PT_GUN_SMOKE, nullptr);
    CParticle* behind = system.Spawn(FVEC3(0, 0, -500), PT_GUN_SMOKE, nullptr);
    CParticle* dying = system.Spawn(FVEC3(0, 0, 700), PT_EXPLOSION, nullptr);
    ASSERT_TRUE(front && behind && dying);
    // Only marks the particle; with no update before the draws it stays in the dying state for
    // both of them.
    dying->Release();
    system.Draw(view);
    EXPECT_EQ(system.GetDrawnCount(), 1u);
    EXPECT_NE(front->m_Flags & PF_DRAWN, 0u);
    EXPECT_EQ(behind->m_Flags & PF_DRAWN, 0u);
    // The queued item is looked up in the bucket the table itself gives for the particle's
    // position, so the test needs no bucket numbers of its own.
    const int32_t bucket = table.BucketIndex(front->m_Position);
    const COrderItem* item = table.GetBucket(bucket);
    ASSERT_NE(item, nullptr);
    const OrderSpriteItem* sprite = static_cast<const OrderSpriteItem*>(item);
    // Gun smoke turns (random angle): a turned billboard of its first frame.
    EXPECT_EQ(sprite->type, ORDER_TURNED_BILLBOARD);
    EXPECT_EQ(sprite->index, 6);
    EXPECT_EQ(sprite->renderMode, 3);
    // Its size a percentage, so that it shows as large as an unturned
    // billboard of the particle's size.
    EXPECT_FLOAT_EQ(sprite->size, front->m_Size * 100.0f);

    clock.m_Running = 0;
    // The table is emptied along with the arena, so that no bucket keeps an item of the first
    // draw.
    table.Clear();
    arena.Reset();
    system.Draw(view);
    // With the clock stopped the dying particle is drawn again, since no update will come to free
    // it; the one behind the eye still isn't.
    EXPECT_EQ(system.GetDrawnCount(), 2u);
    EXPECT_NE(dying->m_Flags & PF_DRAWN, 0u);
}

TEST_F(ParticleSystemTest, SaveAndLoadKeepLiveParticles)
{
    CParticle* p = system.Spawn(FVEC3(1, 2, 3), PT_GUN_SMOKE, nullptr);
    ASSERT_NE(p, nullptr);
    p->m_Speed = 42.0f;
    p->m_EmitterIndex = 7;
    CParticle* gone = system.Spawn(FVEC3(4, 5, 6), PT_GUN_SMOKE, nullptr);
    gone->Release();
    // The save writes a record for each slot, used or not, so its size depends on the capacity and
    // not on the live count.
    std::vector<uint8_t> bytes(250 * CParticleSystem::SAVE_RECORD_SIZE);
    EXPECT_EQ(system.Save(bytes.data()), bytes.data() + bytes.size());

    CParticleSystem other(nullptr, 250, &clock);
    CLinearBuffer otherBuffer(1 << 20, "other");
    ASSERT_EQ(other.Allocate(&otherBuffer), 1);
    // Fewer bytes than the records: refused, the system left cleared.
    EXPECT_EQ(other.Load(bytes.data(), bytes.data() + 100, 250), nullptr);
    EXPECT_EQ(other.GetLiveCount(), 0u);
    EXPECT_EQ(other.Load(bytes.data(), bytes.data() + bytes.size(), 250), bytes.data() + bytes.size());
    // The dying particle is saved as well and counts as live until an update frees it.
    EXPECT_EQ(other.GetLiveCount(), 2u);
    const CParticle* q = other.GetParticle(0);
    EXPECT_EQ(q->GetState(), PF_STATE_LIVE);
    EXPECT_FLOAT_EQ(q->m_Position.z, 3.0f);
    EXPECT_FLOAT_EQ(q->m_Speed, 42.0f);
    EXPECT_EQ(q->m_EmitterIndex, 7);
    EXPECT_EQ(q->m_Colour, p->m_Colour);
    EXPECT_EQ(q->m_Flags, p->m_Flags);
    EXPECT_EQ(other.GetParticle(1)->GetState(), PF_STATE_DYING);
}

TEST_F(ParticleSystemTest, TypeNamesEndWithMinusOne)
{
    for (int32_t i = 0; i < PT_COUNT; ++i)
    {
        // The name table is indexed directly by type, so its rows must stay in the order of the
        // type values.
        EXPECT_EQ(g_ParticleTypeNames[i].value, i);
        ASSERT_NE(g_ParticleTypeNames[i].name, nullptr);
    }
    // One row more than there are types: the closing row with -1 lets a reader stop without
    // knowing the count.
    EXPECT_EQ(g_ParticleTypeNames[PT_COUNT].value, -1);
    EXPECT_STREQ(g_ParticleTypeNames[PT_WATER_SPRAY].name, "PT_WATER_SPRAY");
}
} // namespace

namespace
{
TEST(ParticleSheetTest, EffectsSheetHoldsEveryParticleFrame)
{
    const std::string path = BinaryDir() + "/gamedata/data/Images/Effects.img";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses round the first iterator keep the line from being read as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CSpriteRender sheet(nullptr);
    ASSERT_EQ(sheet.ReadFromMemory(path.c_str(), bytes.data(), uint32_t(bytes.size()), 0), 1);
    // lastFrame is an index counted from 0, so it has to stay below the number of sprites.
    for (int32_t type = 0; type < PT_COUNT; ++type)
        EXPECT_LT(g_ParticleTypes[type].lastFrame, sheet.GetSpriteCount()) << g_ParticleTypeNames[type].name;
    // The start-up's users: the overlay sprite 33 and the marker sprite 88.
    EXPECT_GT(sheet.GetSpriteCount(), 88);
    // The sky's sun, moon and night-vision glow follow the particle frames.
    EXPECT_GT(sheet.GetSpriteCount(), 98);
}
} // namespace

namespace
{
// Mesh particles drawn on the real device: a green cube of half size 1 whose
// particle stands at z = 5 in front of the eye covers a fifth of the half
// width either side of the centre.
class ParticleMeshTest : public MeshDrawTest
{
protected:
    // Blending is turned off so that a pixel shows the mesh's plain colour; the fading test turns
    // it on again for itself. The cube is read from a section file, and the object points at it,
    // ready to be handed to Spawn.
    void SetUp() override
    {
        MeshDrawTest::SetUp();
        CoreInitRandomTables(7);
        clock.m_Time = 10000;
        clock.m_Running = 1;
        ASSERT_EQ(system.Allocate(&particlePool), 1);
        system.Clear();
        device.SetAlphaBlend(0);
        CFileCache2* in = file.Open(WriteStaticMeshSection({MakeCubeBuffer(1.0f, 0xFF20C040)}));
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(cube.Read(in, 7), 1);
        object.m_pVBuffer = &cube;
    }
    // Draws the pool onto a cleared target.
    void DrawPool()
    {
        // Target, table and arena all start empty, so each picture shows only the particle's
        // present state.
        device.Clear(1);
        table.Clear();
        arena.Reset();
        ParticleDrawView view = {&table, &arena, nullptr, &camera, CColour(1, 1, 1, 1),
                                 0,      1.0e9f, 0.0f,    &device, nullptr};
        system.Draw(view);
    }
    // Drops the alpha byte, which the colour comparisons don't need.
    uint32_t At(uint32_t x, uint32_t y) { return Pixel(x, y) & 0xFFFFFF; }

    CLinearBuffer particlePool{262144, "particle mesh pool"};
    CGameClock clock;
    CParticleSystem system{nullptr, 250, &clock};
    MeshSectionFile file{"particlemesh"};
    CVBufferObject cube{&context};
    CEnvObject object;
};

TEST_F(ParticleMeshTest, PlacedScaledTintedAndOwnerMatrices)
{
    CParticle* p = system.Spawn(FVEC3(0, 0, 5), PT_GRENADE, &object);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_Flags & PF_MODE_MASK, PF_MODE_MESH);
    DrawPool();
    EXPECT_EQ(system.GetDrawnCount(), 1u);
    EXPECT_NE(p->m_Flags & PF_DRAWN, 0u);
    EXPECT_TRUE(ColourNear(At(400, 300), 0x20C040, 2)) << std::hex << At(400, 300);
    // The cube's front face is at z = 4 and reaches 400 / 4 = 100 pixels from the centre at 400,
    // so 520 is just outside.
    EXPECT_TRUE(ColourNear(At(520, 300), 0x000000, 2));

    // Twice the unit size: twice as wide.
    p->SetSize(200.0f);
    // For a mesh the size is a percentage, 100 being the model as it is; SetSize has to raise this
    // flag for the scale to be applied.
    ASSERT_NE(p->m_Flags & PF_SCALED, 0u);
    DrawPool();
    // At half size 2 the front face is at z = 3 and reaches 400 x 2 / 3 = 267 pixels, to about
    // 667: 600 is covered, 690 is not.
    EXPECT_TRUE(ColourNear(At(600, 300), 0x20C040, 2)) << std::hex << At(600, 300);
    EXPECT_TRUE(ColourNear(At(690, 300), 0x000000, 2));

    // Turned 45 degrees about z: a diamond, reaching further along the axes
    // and less far along the diagonals.
    p->SetSize(100.0f);
    // Scaling is switched off by hand, which leaves the angles as the only change from the first
    // picture.
    p->m_Flags &= ~PF_SCALED;
    p->m_Angles = FVEC3(0, 0, 45.0f);
    DrawPool();
    EXPECT_TRUE(ColourNear(At(530, 300), 0x20C040, 2)) << std::hex << At(530, 300);
    // The unturned square reaches 100 pixels each way and would cover this point at (90, -90). The
    // diamond ends where both offsets add up to 141, and 180 is beyond that.
    EXPECT_TRUE(ColourNear(At(490, 210), 0x000000, 2));
    p->m_Angles = FVEC3(0, 0, 0);

    // An opaque particle colour tints the mesh at once.
    p->SetColourRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    DrawPool();
    // The tint multiplies channel by channel: red keeps its 0x20 while green and blue fall to 0.
    EXPECT_TRUE(ColourNear(At(400, 300), 0x200000, 2)) << std::hex << At(400, 300);

    // The owner's matrix places it, nothing rebuilt.
    p->m_Flags &= ~PF_COLOURED;
    // The mode takes the matrix as it stands, so the particle's own position (0, 0, 5) no longer
    // counts. The cube has to move to x = 2 and leave the centre empty.
    p->m_Flags |= PF_OWNER_MATRIX;
    _MATRIX owner;
    owner.Identity();
    owner.SetTranslation(2.0f, 0.0f, 5.0f);
    std::memcpy(p->m_Matrix, &owner, sizeof owner);
    DrawPool();
    EXPECT_TRUE(ColourNear(At(600, 300), 0x20C040, 2)) << std::hex << At(600, 300);
    EXPECT_TRUE(ColourNear(At(400, 300), 0x000000, 2));

    // Without an object nothing is drawn.
    p->Release();
    // Frees the released particle, so that the pool holds nothing but the one spawned without an
    // object.
    system.Update();
    ASSERT_NE(system.Spawn(FVEC3(0, 0, 5), PT_GRENADE, nullptr), nullptr);
    DrawPool();
    EXPECT_EQ(system.GetDrawnCount(), 0u);
    EXPECT_TRUE(ColourNear(At(400, 300), 0x000000, 2));
}

// A fading timed mesh goes white with the alpha of its remaining life, and
// a see-through one waits in the order table's bucket of its distance.
TEST_F(ParticleMeshTest, FadingMeshesAreQueuedWithTheirRemainingAlpha)
{
    CParticle* gib = system.Spawn(FVEC3(0, 0, 5), PT_GIB, &object);
    ASSERT_NE(gib, nullptr);
    gib->SetLifetime(1000);
    // Only the time moves and no update runs, so the alpha checked below has to be worked out
    // while drawing.
    clock.m_Time += 250;
    device.SetAlphaBlend(1);
    DrawPool();
    EXPECT_EQ(system.GetDrawnCount(), 1u);
    EXPECT_TRUE(ColourNear(At(400, 300), 0x000000, 1)); // queued, not drawn yet
    const int32_t bucket = table.BucketIndex(FVEC3(0, 0, 5));
    const COrderItem* item = table.GetBucket(bucket);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->type, ORDER_TRANSPARENT_BUFFER);
    const OrderBufferItem* queued = static_cast<const OrderBufferItem*>(item);
    EXPECT_EQ(queued->options.renderMode, 25);
    // After 250 of 1000 ms three quarters of the life are left: 0.75 x 255 = 191.25, cut to 191 or
    // 0xBF, over plain white.
    EXPECT_EQ(queued->options.colour, 0xBFFFFFFFu);
    // The queued mesh reaches the target only now, when the table is flushed.
    table.Flush();
    // Drawn see-through over black: fainter than the cube's own colour.
    const uint32_t green = (At(400, 300) >> 8) & 0xFF;
    // Three quarters of the cube's green 0xC0 over black is about 0x90; the wide limits only rule
    // out an undrawn or an opaque mesh.
    EXPECT_GT(green, 0x40u);
    EXPECT_LT(green, 0xB0u);
}
} // namespace
