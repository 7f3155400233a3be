#include "dynamics/SimpleDynObject.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "dynamics/DynamicData.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/EnvTriangleSource.h"
#include "render/textures/SurfaceManager.h"
#include "support/LogCapture.h"
#include "support/devices/ParticlePool.h"
#include "world/env/EnvInstance.h"
#include "world/space/ThreeZoneWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The world's stand-in: one large flat polygon through the origin, tilted
// about the z axis by the slope angle (world units, no instance matrix).
struct GroundSource
{
    static float s_SlopeDegrees;
    static int32_t s_Queries;

    static FVEC3 Normal()
    {
        const float a = s_SlopeDegrees * float(M_PI) / 180.0f;
        return FVEC3(-std::sin(a), std::cos(a), 0.0f);
    }

    static void Visit(CEnvInstance*, const FVEC3&, float, uint32_t, EnvPolygonVisitor visit, void* context)
    {
        ++s_Queries;
        const float a = s_SlopeDegrees * float(M_PI) / 180.0f;
        const FVEC3 along(std::cos(a), std::sin(a), 0.0f);
        const FVEC3 across(0.0f, 0.0f, 1.0f);
        const float half = 5000.0f;
        const FVEC3 corners[4] = {along * -half + across * -half, along * -half + across * half,
                                  along * half + across * half, along * half + across * -half};
        EnvPolygon polygon{};
        polygon.scale = 1.0f;
        polygon.vertices = corners;
        polygon.vertexCount = 4;
        polygon.normal = Normal();
        visit(polygon, context);
    }
};
float GroundSource::s_SlopeDegrees = 0.0f;
int32_t GroundSource::s_Queries = 0;

const EnvTriangleSource kGround = {GroundSource::Visit, nullptr};

SimpleDynData CrateRecord(float worldFriction)
{
    SimpleDynData r{};
    r.mass = 10.0f;
    r.worldFriction = worldFriction;
    r.inertiaBox[0] = r.inertiaBox[1] = r.inertiaBox[2] = 50.0f;
    r.uprightAngle = -1.0f;
    r.modelKind = 2;
    r.boxEdges[0] = r.boxEdges[1] = r.boxEdges[2] = 50.0f;
    return r;
}

struct World
{
    std::vector<std::unique_ptr<CEnvInstance>> instances;
    std::vector<TrackedPtr<CSimpleDynObject>> bodies;
    uint32_t now = 1000;

    explicit World(float slope = 0.0f)
    {
        GroundSource::s_SlopeDegrees = slope;
        g_pDynamicsManager = TrackedNew<CDynamicsManager>("test", MEMCAT_DEFAULT).release();
        RegisterSimpleBodyMaterial();
        SetEnvTriangleSource(&kGround);
    }
    ~World()
    {
        for (auto& body : bodies)
            g_pDynamicsManager->RemoveObject(body.get());
        bodies.clear();
        TrackedDelete("test", g_pDynamicsManager);
        SetEnvTriangleSource(nullptr);
    }
    CSimpleDynObject* Add(const SimpleDynData& record, const FVEC3& position, const FVEC3& rotation)
    {
        instances.push_back(std::make_unique<CEnvInstance>());
        instances.back()->SetPosition(position, 0);
        bodies.push_back(TrackedNew<CSimpleDynObject>("test", MEMCAT_DEFAULT));
        CSimpleDynObject* body = bodies.back().get();
        EXPECT_EQ(body->Init(position, rotation, instances.back().get(), &record), 1);
        g_pDynamicsManager->AddObject(body);
        return body;
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            now += 20;
            g_pDynamicsManager->UpdateAt(now);
        }
    }
};

FVEC3 InstancePosition(const CSimpleDynObject* body)
{
    FVEC3 p;
    body->m_pInstance->GetPosition(p);
    return p;
}

// A 50 cm crate dropped from 1 m settles with its centre 25 cm above the
// ground, within 2 cm (contacts under 1 cm deep are taken as touching).
TEST(SimpleDynObjectTest, DroppedBoxRestsAtItsHalfSizeThenSleepsAndWakes)
{
    World world;
    CSimpleDynObject* crate =
        world.Add(CrateRecord(2.0f), FVEC3(0.0f, 100.0f, 0.0f), FVEC3(0.0f, 90.0f, 0.0f));
    world.Run(200);
    const FVEC3 rest = InstancePosition(crate);
    EXPECT_NEAR(rest.y, 25.0f, 2.0f);
    EXPECT_NEAR(rest.x, 0.0f, 1.0f);
    EXPECT_GT(GroundSource::s_Queries, 0);
    // Resting long enough, the kit disabled it; the object itself stays enabled.
    EXPECT_EQ(MdtBodyIsEnabled(crate->GetBody()), 0);
    EXPECT_TRUE(crate->m_Flags & DYNFLAG_ENABLED);

    // A zero scale does nothing and does not wake it.
    crate->ApplyForce(FVEC3(0.0f, 1.0f, 0.0f), 0.0f, nullptr);
    EXPECT_EQ(MdtBodyIsEnabled(crate->GetBody()), 0);
    crate->ApplyForce(FVEC3(0.0f, 1.0f, 0.0f), 40.0f, nullptr);
    EXPECT_EQ(MdtBodyIsEnabled(crate->GetBody()), 1);
    world.Run(1);
    float v[3];
    MdtBodyGetLinearVelocity(crate->GetBody(), v);
    EXPECT_NEAR(v[1], 40.0f / 10.0f - 9.81f * 0.02f, 0.05f);
    world.Run(200);
    EXPECT_NEAR(InstancePosition(crate).y, 25.0f, 2.0f);
    EXPECT_EQ(MdtBodyIsEnabled(crate->GetBody()), 0);
}

// Several bodies each collide with the triangles of their own query, not
// with what an earlier query in the same step left behind.
TEST(SimpleDynObjectTest, EveryBodyRestsOnItsOwnGroundTriangles)
{
    World world;
    std::vector<CSimpleDynObject*> crates;
    for (int i = 0; i < 4; ++i)
        crates.push_back(world.Add(CrateRecord(2.0f),
                                   FVEC3(float(i) * 300.0f, 60.0f + float(i) * 70.0f, 0.0f),
                                   FVEC3(0.0f, 90.0f, 0.0f)));
    world.Run(300);
    for (CSimpleDynObject* crate : crates)
        EXPECT_NEAR(InstancePosition(crate).y, 25.0f, 2.0f);
}

// On a 30 degree slope (tan 0.577) the pair's friction decides.
TEST(SimpleDynObjectTest, FrictionOfTheWorldPairDecidesSlidingOnASlope)
{
    struct Case
    {
        float friction;
        bool slides;
    } cases[] = {{0.1f, true}, {0.4f, true}, {0.8f, false}, {2.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.friction);
        World world(30.0f);
        const FVEC3 start = GroundSource::Normal() * 25.5f;
        CSimpleDynObject* crate = world.Add(CrateRecord(c.friction), start, FVEC3(0.0f, 90.0f, -30.0f));
        world.Run(50);
        // Distance travelled down the slope, leaving out the settling into it;
        // a box that holds still moves only in its first steps, while a body
        // enabled in this frame waits one pass for its ground triangles.
        const FVEC3 downhill(-std::cos(float(M_PI) / 6.0f), -std::sin(float(M_PI) / 6.0f), 0.0f);
        const float moved = Dot(InstancePosition(crate) - start, downhill);
        if (c.slides)
            EXPECT_GT(moved, 20.0f);
        else
            EXPECT_LT(std::fabs(moved), 3.0f);
    }
}

// A push at the top edge tips a free crate over; an upright limit of 15
// degrees keeps it within its cone (the stop acts from the step after the
// cone is passed), and a negative or 180-degree one does not.
TEST(SimpleDynObjectTest, UprightLimitKeepsTheBodyWithinItsCone)
{
    struct Case
    {
        float limit;
        bool held;
    } cases[] = {{15.0f, true}, {-1.0f, false}, {180.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        World world;
        SimpleDynData record = CrateRecord(2.0f);
        record.uprightAngle = c.limit;
        CSimpleDynObject* crate = world.Add(record, FVEC3(0.0f, 26.0f, 0.0f), FVEC3(0.0f, 90.0f, 0.0f));
        world.Run(10);
        const FVEC3 top(0.0f, 50.0f, 0.0f);
        crate->ApplyForce(FVEC3(1.0f, 0.0f, 0.0f), 15.0f, &top);
        float worst = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            world.Run(1);
            float m[4][4];
            MdtBodyGetTransform(crate->GetBody(), m);
            worst = std::max(worst, std::acos(std::clamp(m[1][1], -1.0f, 1.0f)) * 180.0f / float(M_PI));
        }
        if (c.held)
            EXPECT_LT(worst, 22.0f); // the cone, and one step's turn past it
        else
            EXPECT_GT(worst, 45.0f);
    }
}

TEST(SimpleDynObjectTest, StaticAndDynamicSwitchOnlyOnce)
{
    World world;
    CSimpleDynObject* crate =
        world.Add(CrateRecord(2.0f), FVEC3(0.0f, 200.0f, 0.0f), FVEC3(0.0f, 90.0f, 0.0f));
    crate->MakeDynamic(); // already dynamic: nothing
    EXPECT_EQ(crate->m_Flags, DYNFLAG_ENABLED);
    crate->MakeStatic();
    EXPECT_EQ(crate->m_Flags, DYNFLAG_STATIC | DYNFLAG_DISABLED);
    crate->MakeStatic();
    EXPECT_EQ(crate->m_Flags, DYNFLAG_STATIC | DYNFLAG_DISABLED);
    world.Run(20);
    EXPECT_NEAR(InstancePosition(crate).y, 200.0f, 0.01f); // pinned in the air
    crate->SetFlags(0);
    EXPECT_EQ(crate->m_Flags, 0u);
    EXPECT_EQ(MdtBodyIsEnabled(crate->GetBody()), 1);
    world.Run(20);
    EXPECT_LT(InstancePosition(crate).y, 190.0f);
}

TEST(SimpleDynObjectTest, OtherModelKindsGiveABodyWithoutCollision)
{
    World world;
    SimpleDynData record = CrateRecord(2.0f);
    record.modelKind = 3;
    CSimpleDynObject* ghost = world.Add(record, FVEC3(0.0f, 100.0f, 0.0f), FVEC3(0.0f, 90.0f, 0.0f));
    EXPECT_EQ(ghost->GetModel().m_pModel, nullptr);
    world.Run(50);
    EXPECT_LT(InstancePosition(ghost).y, -200.0f);
}
} // namespace

namespace
{
// A crate standing on the floor of the three-zone world's west room, whose
// floor surface (id 1) raises effects, with a particle pool on a clock the
// test drives.
class SimpleDynObjectEffectsTest : public three_zones::ThreeZoneWorld
{
protected:
    SimpleDynObjectEffectsTest()
    {
        g_pGameClock = &m_Clock;
        g_pParticleSystem = &m_Particles;

        // The manager starts with the default record, id 0.
        _SURFACEPROP record{};
        record.m_Flags = 0x40 | _SURFACEPROP::FLAG_EFFECT;
        record.m_Colours[0] = 0xFF806040u;
        record.m_Effect.m_ImageCount = 1;
        record.m_Effect.m_ImageColours[0] = 0xFFFFFFFFu;
        record.m_Effect.m_MinCount = record.m_Effect.m_MaxCount = 3;
        record.m_Effect.m_SizeLow = record.m_Effect.m_SizeHigh = 10.0f;
        m_Surfaces.Add(record); // id 1: the floor
        m_Surfaces.ArrayFromList(0);
        g_pSurfaceManager = &m_Surfaces;

        g_pDynamicsManager = TrackedNew<CDynamicsManager>("test", MEMCAT_DEFAULT).release();
        RegisterSimpleBodyMaterial();
        m_CrateObject.SetDefaults(&m_Context);
        m_CrateObject.SetName("crate");
        m_CrateObject.m_BoxA.Set(FVEC3(-25, 0, -25), FVEC3(25, 50, 25));
        m_CrateObject.m_SphereB.Set(FVEC3(0, 25, 0), 45.0f);
        m_pInstance = m_World->CreateInstance("Crate", &m_CrateObject, nullptr, FVEC3(500, 0, 500),
                                              FVEC3(0, 0, 0), 0, 0);
        m_Zone[0]->AttachChild(m_pInstance);
        m_pInstance->m_LastDrawnFrame = g_RenderFrame;
        SimpleDynData record2 = CrateRecord(2.0f);
        record2.effectFlags = 0x3;
        m_Crate = TrackedNew<CSimpleDynObject>("test", MEMCAT_DEFAULT);
        EXPECT_EQ(m_Crate->Init(FVEC3(500, 25, 500), FVEC3(0, 0, 0), m_pInstance, &record2), 1);
        EXPECT_EQ(m_World_.CreateSphere(nullptr, g_WorldMaterial, 1.0f), 1);
        m_Pair = McdModelPair{m_World_.m_pModel, m_Crate->GetModel().m_pModel};
        ResetSimpleContactEffects();
    }
    ~SimpleDynObjectEffectsTest() override
    {
        m_World_.Release();
        m_Crate.reset();
        TrackedDelete("test", g_pDynamicsManager);
        g_pSurfaceManager = nullptr;
        g_pParticleSystem = nullptr;
        g_pGameClock = nullptr;
    }

    // One scrape of the crate on the floor under it, 2 cm deep, after ms.
    void Scrape(uint32_t ms)
    {
        m_Clock.m_Time += ms;
        McdContact contact{};
        contact.position[0] = 5.0f;
        contact.position[2] = 5.0f;
        contact.normal[1] = -1.0f; // from the crate towards the world
        contact.penetration = 0.02f;
        MdtContact dynamics{};
        EXPECT_EQ(SimpleWorldContactCallback(&m_Pair, &contact, &dynamics), 1);
    }

    std::vector<const CParticle*> Live(int32_t type) const
    {
        std::vector<const CParticle*> out;
        for (uint32_t i = 0; i < m_Particles.GetCapacity(); ++i)
            if (const CParticle* p = m_Particles.GetParticle(int32_t(i));
                p->GetState() == PF_STATE_LIVE && p->m_Type == type)
                out.push_back(p);
        return out;
    }

    ParticlePool m_Pool{5};
    CGameClock& m_Clock = m_Pool.clock;
    CParticleSystem& m_Particles = m_Pool.system;
    CSurfaceManager m_Surfaces;
    CEnvObject m_CrateObject;
    CEnvInstance* m_pInstance = nullptr;
    TrackedPtr<CSimpleDynObject> m_Crate;
    CDynModel m_World_;
    McdModelPair m_Pair{};
};

TEST_F(SimpleDynObjectEffectsTest, AScrapeRaisesDustAndTheSurfaceBurstOnceTheSharedCountdownRunsOut)
{
    Scrape(200);
    EXPECT_TRUE(Live(PT_DUST_SWIRL).empty()) << "the first 0.25 s raise nothing";
    Scrape(100);
    const std::vector<const CParticle*> dust = Live(PT_DUST_SWIRL);
    ASSERT_EQ(dust.size(), 1u);
    EXPECT_EQ(Live(PT_SURFACECHUNK).size(), 3u);
    const CParticle& puff = *dust[0];
    EXPECT_NEAR(puff.m_Position.x, 500.0f, 0.01f);
    EXPECT_NEAR(puff.m_Position.y, 0.0f, 0.01f);
    EXPECT_EQ(puff.m_Direction.y, 1.0f);
    EXPECT_GE(puff.m_Speed, 0.0f);
    EXPECT_LE(puff.m_Speed, 3000.0f * 0.02f);
    EXPECT_EQ(puff.m_Lifetime, 5000u);
    EXPECT_EQ(puff.m_TargetSize, 2000.0f);
    EXPECT_TRUE(puff.m_Flags & PF_MOVING);
    EXPECT_TRUE(puff.m_Flags & PF_GROWING);
    EXPECT_EQ(puff.m_Colour, 0xFF806040u);

    // The countdown restarts between 0.1 and 0.5 s: a second body scraping in
    // the same frame, or within 0.1 s, raises nothing.
    Scrape(0);
    Scrape(90);
    EXPECT_EQ(Live(PT_DUST_SWIRL).size(), 1u);
    Scrape(420);
    EXPECT_EQ(Live(PT_DUST_SWIRL).size(), 2u);
    EXPECT_EQ(Live(PT_SURFACECHUNK).size(), 6u);
}

TEST_F(SimpleDynObjectEffectsTest, NothingWhenUnseenOnAPlainSurfaceOrWithoutEffectFlags)
{
    g_RenderFrame += 3;
    Scrape(300);
    EXPECT_TRUE(Live(PT_DUST_SWIRL).empty()) << "not drawn for 3 frames";
    m_pInstance->m_LastDrawnFrame = g_RenderFrame;
    m_Surfaces.Find(1)->m_Flags &= ~0x40u;
    Scrape(300);
    EXPECT_TRUE(Live(PT_DUST_SWIRL).empty()) << "the floor raises no effects";
    m_Surfaces.Find(1)->m_Flags |= 0x40u;
    m_Crate->m_EffectFlags = 0;
    Scrape(300);
    EXPECT_TRUE(Live(PT_DUST_SWIRL).empty());
    m_Crate->m_EffectFlags = 0x1;
    Scrape(300);
    EXPECT_EQ(Live(PT_DUST_SWIRL).size(), 1u);
    EXPECT_TRUE(Live(PT_SURFACECHUNK).empty()) << "dust only";
}
} // namespace
