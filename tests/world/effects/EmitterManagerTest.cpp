// Placed particle emitters: the level text's section, the delay floor, the
// table's size, emitting only near a camera, and the save block.

#include "world/effects/EmitterManager.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "support/devices/ParticlePool.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// One emitter record: a smoke type 6 at (x, 0, 0), the delay and flags given.
std::string Record(const char* name, float x, float delayMin, float delayMax, uint32_t flags,
                   const char* instance = "-NULL_OBJECT-")
{
    // The two triples after the type are the lowest and highest velocity, (-1, 10, -1) and (1, 20,
    // 1); the tests look for the 20 in velocityMax.y and for at least 10 in a new particle's
    // direction. The space at the end lets records be joined one after another.
    return "*e 0.5  " + std::to_string(x) + " 0 0  6  -1 10 -1  1 20 1  100  200 300  50 0  1 2  5  " +
           std::to_string(delayMin) + " " + std::to_string(delayMax) + " " + instance + " " +
           std::to_string(flags) + " \"" + name + "\"  0.5 0.5 0.5 1 ";
}

class EmitterManagerTest : public ::testing::Test
{
protected:
    EmitterManagerTest() : m_Pool(5)
    {
        // The emitters run on the global clock, so the old one is kept here and put back by the
        // destructor.
        m_SavedClock = g_pGameClock;
        g_pGameClock = &m_Pool.clock;
        // Twenty frames make one second.
        m_Pool.clock.m_FrameDelta = 0.05f;
        g_pParticleSystem = &m_Pool.system;
    }
    ~EmitterManagerTest() override
    {
        g_pGameClock = m_SavedClock;
        g_pParticleSystem = nullptr;
        // Cleared before the world it points at is deleted. A test that never called CameraAt
        // deletes a null pointer, which does nothing.
        g_pEnvironment = nullptr;
        delete m_World;
    }
    // The text is taken by value because Read needs a cursor into characters it may write to.
    int32_t Read(std::string text, int32_t version = 106)
    {
        char* cursor = text.data();
        return m_Emitters.Read(&cursor, version);
    }
    // A world with one view whose camera stands at the point and sees 1000 units.
    void CameraAt(const FVEC3& eye)
    {
        // Built on the first call and used again by later ones, so a test can move the camera
        // without losing the world.
        if (!m_World)
            m_World = new CEnvironment(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
        g_pEnvironment = m_World;
        CCamera camera;
        camera.SetFov(90.0f, 10.0f, 1000.0f);
        camera.SetFarDistance(1000.0f);
        camera.SetView(eye, FVEC3(0, 0, 0));
        m_World->m_ViewCount = 1;
        m_World->SetView(0, camera);
    }

    CGameClock* m_SavedClock;
    ParticlePool m_Pool;
    CEmitterManager m_Emitters{40};
    CEnvironment* m_World = nullptr;
};

TEST_F(EmitterManagerTest, TheSectionIsReadWithTheDelayFloorAndItsNames)
{
    // Chimney and Burst ask for the same delay of 0.1 to 0.15 s. Chimney is raised to the floor of
    // 0.2 at both ends, while the second flag bit of Burst exempts it.
    ASSERT_EQ(Read("<EMIT> " + Record("Chimney", 0, 0.1f, 0.15f, 1) + Record("Burst", 0, 0.1f, 0.15f, 0x3) +
                   Record("Slow", 0, 1.0f, 2.0f, 0) + "</EMIT>"),
              1);
    const CEmitter* chimney = m_Emitters.FindEmitter(HashString("Chimney"));
    ASSERT_NE(chimney, nullptr);
    EXPECT_FLOAT_EQ(chimney->intervalMin, 0.2f);
    EXPECT_FLOAT_EQ(chimney->intervalMax, 0.2f);
    // The record gives only the flag value 1; reading it leaves these three flags set.
    EXPECT_EQ(chimney->flags, uint32_t(EMITTER_ENABLED | EMITTER_START_ENABLED | EMITTER_SAVED));
    EXPECT_FLOAT_EQ(chimney->velocityMax.y, 20.0f);
    const CEmitter* burst = m_Emitters.FindEmitter(HashString("Burst"));
    ASSERT_NE(burst, nullptr);
    EXPECT_FLOAT_EQ(burst->intervalMin, 0.1f) << "a timed emitter keeps its delay";
    EXPECT_EQ(m_Emitters.FindEmitter(HashString("Slow")), nullptr) << "a disabled emitter is not found";
    // The disabled emitter still takes its place in the table, so it is reached by index and not
    // by name.
    EXPECT_EQ(std::string(m_Emitters.GetEmitter(2)->name), "Slow");
}

TEST_F(EmitterManagerTest, OldFilesHaveNoSectionAndBrokenSectionsFail)
{
    // The version alone decides here: 37 answers 1 although the text holds no section.
    EXPECT_EQ(Read("anything at all", 37), 1);
    struct Case
    {
        const char* what;
        std::string text;
        int32_t read;
    } cases[] = {
        {"no opening word", "<EMITTERS> </EMIT>", 0},
        {"no closing word", "<EMIT> " + Record("A", 0, 1, 2, 1) + "</EMITTERS>", 0},
        {"cut short", "<EMIT> *e 0.5 0 0", 0},
        {"an instance the level lacks", "<EMIT> " + Record("A", 0, 1, 2, 1, "Chimney01") + "</EMIT>", 0},
        {"a particle type past the table",
         "<EMIT> *e 0.5 0 0 0 99 0 0 0 0 0 0 1 1 1 1 0 1 1 1 1 1 - 1 x 1 1 1 1 </EMIT>", 0},
    };
    // No world is built in this test, so there is no instance called Chimney01 to attach to.
    for (const Case& c : cases)
    {
        // Emptied each time, so that emitters left by one case cannot affect the next.
        m_Emitters.Reset();
        EXPECT_EQ(Read(c.text), c.read) << c.what;
    }
    // More than 40 emitters: the table keeps 40 and the section still reads.
    std::string many = "<EMIT> ";
    // E0 to E39 fill the table. E40 to E44 are still read past, or the closing word would not be
    // found.
    for (int i = 0; i < 45; i++)
        many += Record(("E" + std::to_string(i)).c_str(), 0, 1, 2, 1);
    m_Emitters.Reset();
    EXPECT_EQ(Read(many + "</EMIT>"), 1);
    EXPECT_NE(m_Emitters.FindEmitter(HashString("E39")), nullptr);
    EXPECT_EQ(m_Emitters.FindEmitter(HashString("E40")), nullptr);
}

TEST_F(EmitterManagerTest, AnEmitterEmitsOnlyNearACameraAndAtOnceWhenOneComes)
{
    ASSERT_EQ(Read("<EMIT> " + Record("Far", 5000, 1.0f, 1.0f, 1) + "</EMIT>"), 1);
    CameraAt(FVEC3(0, 0, 0));
    // Forty frames of 0.05 s are 2 s, twice the emitter's delay, so only the distance of 5000
    // units can keep it silent.
    for (int i = 0; i < 40; i++)
    {
        m_Pool.clock.m_Time += 50;
        m_Emitters.DrawEmitters();
    }
    EXPECT_EQ(m_Pool.system.GetLiveCount(), 0u);
    // Now 200 units from the emitter, well inside the 1000 the camera sees; the first frame must
    // emit without waiting out a delay.
    CameraAt(FVEC3(4800, 0, 0));
    m_Emitters.DrawEmitters();
    EXPECT_EQ(m_Pool.system.GetLiveCount(), 1u);
    const CParticle* p = m_Pool.system.GetParticle(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_EmitterIndex, 0);
    EXPECT_GE(p->m_Direction.y, 10.0f);
    // Then one a second.
    for (int i = 0; i < 22; i++)
        m_Emitters.DrawEmitters();
    // The 22 frames add up to 1.1 s, enough for one delay of 1 s but not for two. The clock's
    // m_Time stands still in that loop, so the delay runs on the frame delta.
    EXPECT_EQ(m_Pool.system.GetLiveCount(), 2u);
}

TEST_F(EmitterManagerTest, TheSaveBlockHoldsTheReadEmittersThenFillers)
{
    ASSERT_EQ(Read("<EMIT> " + Record("A", 0, 1, 2, 1) + Record("B", 0, 1, 2, 4) + Record("C", 0, 1, 2, 3) +
                   "</EMIT>"),
              1);
    // Taken from the table and not read from the text, so it must stay out of the save block
    // although it sits right behind the three read emitters.
    CEmitter* own = m_Emitters.AllocEmitter();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, m_Emitters.GetEmitter(3)) << "a vehicle's emitter takes the first free slot";
    std::vector<uint8_t> block(40 * CEmitterManager::SAVE_RECORD_SIZE);
    uint8_t* cursor = block.data();
    // The answer counts the emitters saved, but the cursor passes all 40 records, so the block's
    // size does not depend on the level.
    EXPECT_EQ(m_Emitters.SaveState(&cursor, 40), 3);
    EXPECT_EQ(cursor, block.data() + block.size());
    // A record's first byte is the emitter's index, or 255 in a filler.
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(block[size_t(i) * CEmitterManager::SAVE_RECORD_SIZE], i < 3 ? i : 255) << i;

    // Stopped after saving, so that only the load can switch it on again.
    m_Emitters.StopEmitter(m_Emitters.GetEmitter(0));
    EXPECT_EQ(m_Emitters.GetEmitter(0)->flags & EMITTER_ENABLED, 0u);
    const uint8_t* in = block.data();
    // The end lies 10 bytes into the block. The full load below uses the same cursor, so a refused
    // load must leave it at the start.
    EXPECT_EQ(m_Emitters.LoadState(&in, block.data() + 10, 40), 0) << "cut short";
    ASSERT_EQ(m_Emitters.LoadState(&in, block.data() + block.size(), 40), 1);
    EXPECT_NE(m_Emitters.GetEmitter(0)->flags & EMITTER_ENABLED, 0u);
}
} // namespace
