// Debris bursts: pieces take the free slots, a newer burst of the same
// importance takes over the oldest burst's latest piece after losing one tie,
// a burst never takes over its own pieces, and a piece that hits the ground
// slowly lies flat there.

#include "world/effects/AttachedEmitters.h"

#include "support/devices/ParticlePool.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

namespace
{
// Every burst here starts at this one level, so a full table is a tie between bursts and not a win
// by importance.
constexpr uint32_t LEVEL = 0x2fffffff;

class AttachedEmittersTest : public ::testing::Test
{
protected:
    AttachedEmittersTest() : m_Pool(9)
    {
        m_Pool.clock.m_UnitsPerSecond = 1000;
        m_Groups.SetClock(&m_Pool.clock);
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(m_Debris.Allocate(&m_Pool.buffer), 1);
        EXPECT_EQ(m_Groups.Allocate(&m_Pool.buffer), 1);
        g_pParticleSystem = &m_Pool.system;
        g_pParticleGroupManager = &m_Groups;
        g_pAttachedEmitters = &m_Debris;
        m_Object.SetDefaults(nullptr);
        m_Object.m_BoxA.Set(FVEC3(-50, 0, -50), FVEC3(50, 100, 50));
        m_Object.m_BoxB = m_Object.m_BoxA;
        m_Instance.m_pObject = &m_Object;
        m_Instance.m_Matrix.Identity();
        // The box of 50 units either side now covers x and z from 50 to 150 in the world, with its
        // foot at height 0.
        m_Instance.m_Matrix.SetTranslation(FVEC3(100, 0, 100));
    }
    ~AttachedEmittersTest() override
    {
        // Detached before the members are destroyed, so the instance's destructor finds no object.
        // The globals below point at members of this fixture and would dangle into the next test
        // if they were not cleared.
        m_Instance.m_pObject = nullptr;
        g_pParticleSystem = nullptr;
        g_pParticleGroupManager = nullptr;
        g_pAttachedEmitters = nullptr;
    }
    // The slots of the groups a burst started, newest first.
    int32_t ChainLength(const CAttachedEmitters::Slot* latest) const
    {
        int32_t n = 0;
        for (; latest; latest = latest->link)
            n++;
        return n;
    }

    // Declared first, so it outlives the two managers, which take their memory from its buffer.
    ParticlePool m_Pool;
    CParticleGroupManager m_Groups{50, 981.00006f};
    CAttachedEmitters m_Debris{15, 8};
    CEnvObject m_Object;
    CEnvInstance m_Instance;
};

TEST_F(AttachedEmittersTest, ANewBurstLosesOneTieThenTakesOverTheOldestLatestPiece)
{
    m_Debris.Start(&m_Instance, &m_Object, 15, LEVEL, 0, 1.0f, 0);
    EXPECT_EQ(m_Debris.GetUsedCount(), 15);
    EXPECT_EQ(m_Groups.GetLiveCount(), 15);
    // Only one burst has run, so only one slot should carry the latest flag. Its links must lead
    // through all 15 pieces.
    const CAttachedEmitters::Slot* first = nullptr;
    for (int32_t i = 0; i < 15; i++)
        if (m_Debris.GetSlot(i)->flags & CAttachedEmitters::SLOT_LATEST)
            first = m_Debris.GetSlot(i);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ChainLength(first), 15);
    // Kept before the second burst, because the takeover puts another group in this slot.
    CParticleGroup* victim = first->group;

    // Two pieces are asked for on a full table: the first is lost to the tie and the second takes
    // a slot, so the count stays at 15.
    m_Debris.Start(&m_Instance, &m_Object, 2, LEVEL, 0, 1.0f, 0);
    EXPECT_EQ(m_Debris.GetUsedCount(), 15);
    // The taken slot belongs to the new burst: its key is one above the level.
    const CAttachedEmitters::Slot* taken = first;
    EXPECT_EQ(taken->key, LEVEL + 1);
    // The new burst got just this one piece, so nothing older hangs on it.
    EXPECT_EQ(taken->link, nullptr);
    EXPECT_NE(taken->group, victim);
    EXPECT_EQ(victim->m_State, PGSTATE_ENDED) << "the old piece is let go";
    int32_t latest = 0;
    for (int32_t i = 0; i < 15; i++)
        latest += (m_Debris.GetSlot(i)->flags & CAttachedEmitters::SLOT_LATEST) != 0;
    EXPECT_EQ(latest, 2) << "the old burst's next piece became its latest";
}

TEST_F(AttachedEmittersTest, ABurstNeverTakesOverItsOwnPieces)
{
    // Twenty pieces are asked of 15 slots. The last five find no free slot and are dropped, since
    // every slot belongs to the burst itself.
    m_Debris.Start(&m_Instance, &m_Object, 20, LEVEL, 1, 1.0f, 1);
    EXPECT_EQ(m_Debris.GetUsedCount(), 15);
    EXPECT_EQ(m_Groups.GetLiveCount(), 15);
    for (int32_t i = 0; i < 15; i++)
    {
        const CParticleGroup* g = m_Debris.GetSlot(i)->group;
        ASSERT_NE(g, nullptr);
        EXPECT_NE(g->m_Flags & PGFLAG_DEBRIS, 0u);
        EXPECT_GE(g->m_Pitch, 30.0f) << "a big burst throws its pieces up";
        EXPECT_NE(g->m_pParticle, nullptr);
    }
}

TEST_F(AttachedEmittersTest, ASlowPieceHittingTheGroundLiesFlatAndAnExpiredOneGoes)
{
    m_Debris.Start(&m_Instance, &m_Object, 2, LEVEL, 0, 1.0f, 0);
    CAttachedEmitters::Slot* slot = m_Debris.GetSlot(0);
    ASSERT_NE(slot->group, nullptr);
    CParticleGroup* g = slot->group;
    // Kept apart from the group, whose own pointer is null after the hit while the fragment lies
    // on.
    CParticle* fragment = g->m_pParticle;
    ASSERT_NE(fragment, nullptr);
    // Set by hand so that the hit counts as a slow one.
    g->m_Speed = 40.0f;
    CollisionResult hit;
    hit.Clear();
    hit.hit = 1;
    hit.worldPoint = FVEC3(120, 0, 130);
    hit.flags = CRFLAG_WORLD_POINT;
    hit.plane = FPLANE{0, 1, 0, 0};
    g->Hit(&hit);
    EXPECT_EQ(g->m_pParticle, nullptr);
    // The hit point is at height 0; the fragment rests 2 units above it.
    EXPECT_EQ(fragment->m_Position.y, 2.0f);
    EXPECT_EQ(fragment->m_Angles.x, 0.0f);
    EXPECT_NE(fragment->m_Flags & PF_FADING, 0u);
    EXPECT_EQ(fragment->m_Flags & PF_ROTATING, 0u);

    CAttachedEmitters::Slot* other = m_Debris.GetSlot(1);
    CParticleGroup* expiring = other->group;
    ASSERT_NE(expiring, nullptr);
    expiring->Hit(nullptr);
    // One slot is still in use: the piece lying on the ground keeps its slot, while the expired
    // one gives its slot back.
    EXPECT_EQ(m_Debris.GetUsedCount(), 1);
    EXPECT_EQ(other->flags, 0u);
}
} // namespace
