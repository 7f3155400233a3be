// The object base over a real placed instance: the placement's texture page
// replaces the model's, the drawn queries read the instance's last draw, and
// debris bursts take the priority level of the object's flags (features and
// structures start theirs when they are destroyed).

#include "units/objects/HLO.h"

#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"
#include "support/devices/ParticlePool.h"
#include "units/HLOTestWorld.h"
#include "units/objects/HLOFeature.h"
#include "world/WorldGlobals.h"
#include "world/effects/AttachedEmitters.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <cstring>

namespace
{
// Runs objects against an actual environment built around two hand-made models, with the engine's
// global pointers switched to the fixture's own members for the length of a test. SetUp hands
// StartWorld a factory that picks the class from the placement's objectType. Placed then fills a
// placement and goes through CreateHLO_callback, so a test gets its object by way of that factory.
// The stat records reach the factory through the static Records(), and Levels() reads the debris
// slots back after a burst. TearDown ends the objects' world first and only then puts the old
// globals back.
class HLOBase : public HLOTestWorld
{
protected:
    // The context holds the addresses of the two managers, which are declared ahead of it: they
    // are constructed before it and destroyed after it. Keep that order when adding members.
    HLOBase()
        : m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr}),
          m_Pool(11)
    {
    }
    void SetUp() override
    {
        // The globals outlive the test, so each old value is kept before it is overwritten;
        // TearDown has no other source for them.
        m_SavedContext = g_pWorldRenderContext;
        m_SavedEnvironment = g_pEnvironment;
        m_SavedTextures = g_pTextureManager;
        m_SavedDebris = g_pAttachedEmitters;
        g_pWorldRenderContext = &m_Context;
        // The environment gets the same texture and material managers as the render context, so
        // both look up pages in one place.
        m_World =
            TrackedNew<CEnvironment>("HLOBaseTest", MEMCAT_DEFAULT, nullptr, &m_Textures, &m_Materials,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        g_pEnvironment = m_World.get();
        g_pTextureManager = &m_Textures;
        InstallAnimatedInstanceCalls();
        // Both models get the same box, 100 units on a side and standing on y = 0, so the tests
        // that use them differ only in the model's type and name.
        for (CEnvObject* object : {&m_Crate, &m_Figure})
        {
            object->SetDefaults(&m_Context);
            object->m_BoxA.Set(FVEC3(-50, 0, -50), FVEC3(50, 100, 50));
            object->m_BoxB = object->m_BoxA;
            object->m_Flags |= EOFLAG_KEEP;
        }
        m_Crate.SetName("crate");
        m_Figure.SetName("figure");
        m_Figure.m_Type = 4; // transform-animated: an animated instance
        // The factory gives up ownership with release(), since the callback returns a plain
        // pointer. It captures nothing and so cannot see the fixture's members directly.
        StartWorld(
            [](HLOPlacement* placement) -> CHLO*
            {
                const ObjectDamageStats stats{100.0f, 0.0f, 1, -1.0f, 0.0f, ""};
                switch (placement->objectType)
                {
                case HLOTYPE_FEATURE:
                    return TrackedNew<CHLOFeature>("HLOBaseTest", MEMCAT_DEFAULT, *placement,
                                                   Records().feature, 0u, stats)
                        .release();
                case HLOTYPE_DESTRUCTIBLE:
                    return TrackedNew<CHLODestructible>("HLOBaseTest", MEMCAT_DEFAULT, *placement,
                                                        Records().structure, 0u, stats)
                        .release();
                // Other types, such as the HLOTYPE_TARGET most tests here place, become a plain
                // CHLO without a stat record.
                default:
                    return TrackedNew<CHLO>("HLOBaseTest", MEMCAT_DEFAULT, *placement, nullptr, 0u).release();
                }
            },
            10000);
        // The debris slots and the particle groups that carry the pieces.
        m_Groups.SetClock(&m_Pool.clock);
        // A return of 1 is success. Both managers take their storage from the pool's buffer, so
        // m_Pool has to outlive them; it is declared before them for that.
        ASSERT_EQ(m_Groups.Allocate(&m_Pool.buffer), 1);
        ASSERT_EQ(m_Debris.Allocate(&m_Pool.buffer), 1);
        m_SavedSystem = g_pParticleSystem;
        m_SavedGroups = g_pParticleGroupManager;
        g_pParticleSystem = &m_Pool.system;
        g_pParticleGroupManager = &m_Groups;
        g_pAttachedEmitters = &m_Debris;
        m_Feature.statType = STAT_FEATURE;
        m_Feature.destructionEffect = &m_Crate;
        m_Structure.statType = STAT_BUILDING;
        m_Structure.destructionEffect = &m_Crate;
        // The factory reads the records at each placement, not when it is installed, so filling
        // them after StartWorld is early enough: the tests place their objects later.
        Records() = {&m_Feature, &m_Structure};
    }
    void TearDown() override
    {
        // The base goes first, while the environment, particle and debris globals still point at
        // the fixture's members, so whatever the objects do as they end still finds them.
        HLOTestWorld::TearDown();
        g_pAttachedEmitters = m_SavedDebris;
        g_pParticleGroupManager = m_SavedGroups;
        g_pParticleSystem = m_SavedSystem;
        // The environment is destroyed before its global and the texture manager's are restored,
        // so its destructor runs with the globals it was used under.
        m_World.reset();
        g_pEnvironment = m_SavedEnvironment;
        g_pTextureManager = m_SavedTextures;
        g_pWorldRenderContext = m_SavedContext;
    }
    struct StatRecordsInUse
    {
        const FeatureStats* feature;
        const StructureStats* structure;
    };
    static StatRecordsInUse& Records()
    {
        // Static because the captureless factory must reach it. The pointers stay behind when a
        // fixture ends, and the next SetUp overwrites them before anything is placed.
        static StatRecordsInUse records{};
        return records;
    }
    // An object of the type placed from the model, with the placement's
    // texture name and flags.
    CHLO* Placed(uint32_t type, CEnvObject& model, const char* texture, uint32_t flags = 0)
    {
        HLOPlacement placement{};
        placement.objectType = int32_t(type);
        placement.objectFlags = flags;
        // IDs count up from 1 within a test, so two objects placed in the same test never share
        // one.
        placement.id = ++m_NextId;
        std::snprintf(placement.objectName, sizeof placement.objectName, "%s", model.GetName());
        placement.object = &model;
        std::snprintf(placement.texture, sizeof placement.texture, "%s", texture);
        CHLO* made = CreateHLO_callback(&placement);
        EXPECT_NE(made, nullptr);
        // These are EXPECTs because a fatal assertion can't be used in a function that returns a
        // value; callers assert on the pointer themselves.
        EXPECT_NE(made ? made->instance : nullptr, nullptr);
        return made;
    }
    // The priority levels of the debris slots in use.
    std::vector<uint32_t> Levels() const
    {
        std::vector<uint32_t> levels;
        // Adds one entry for each slot in use, so the vector's length is the number of pieces
        // thrown and one comparison checks both count and level.
        for (int32_t i = 0; i < m_Debris.GetCapacity(); ++i)
            if (const CAttachedEmitters::Slot* slot = m_Debris.GetSlot(i);
                slot && (slot->flags & CAttachedEmitters::SLOT_USED))
                levels.push_back(slot->level);
        return levels;
    }

    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
    CEnvObject m_Crate;
    CEnvObject m_Figure;
    TrackedPtr<CEnvironment> m_World;
    ParticlePool m_Pool;
    CParticleGroupManager m_Groups{50, 981.00006f};
    CAttachedEmitters m_Debris{15, 8};
    FeatureStats m_Feature{};
    StructureStats m_Structure{};
    int32_t m_NextId = 0;
    CRenderContext* m_SavedContext = nullptr;
    CEnvironment* m_SavedEnvironment = nullptr;
    CTextureManager* m_SavedTextures = nullptr;
    CAttachedEmitters* m_SavedDebris = nullptr;
    CParticleSystem* m_SavedSystem = nullptr;
    CParticleGroupManager* m_SavedGroups = nullptr;
};
} // namespace

TEST_F(HLOBase, ThePlacementsTexturePageReplacesTheModels)
{
    // An empty name and "NOTEXTURE" both ask for no replacement, for the plain and the animated
    // instance alike.
    const struct
    {
        CEnvObject* model;
        const char* texture;
        const char* expected; // null: the model's own
    } rows[] = {
        {&m_Crate, "Crate_Rusty", "Crate_Rusty"},
        {&m_Crate, "NOTEXTURE", nullptr},
        {&m_Crate, "", nullptr},
        {&m_Figure, "Uniform_Desert", "Uniform_Desert"},
        {&m_Figure, "NOTEXTURE", nullptr},
    };
    for (const auto& row : rows)
    {
        CHLO* object = Placed(HLOTYPE_TARGET, *row.model, row.texture);
        ASSERT_TRUE(object && object->instance) << row.texture;
        CAnimInstance* animated = dynamic_cast<CAnimInstance*>(object->instance);
        EXPECT_EQ(animated != nullptr, row.model == &m_Figure) << row.texture;
        // The two kinds of instance keep the page in different places: an animated one answers
        // through GetTexture, a plain one in m_pTexture.
        const CTexturePage* page = animated ? animated->GetTexture() : object->instance->m_pTexture;
        if (!row.expected)
        {
            EXPECT_EQ(page, nullptr) << row.texture;
            continue;
        }
        ASSERT_NE(page, nullptr) << row.texture;
        EXPECT_STREQ(page->GetName(), row.expected);
        if (animated)
        {
            EXPECT_EQ(object->instance->m_pTexture, nullptr) << "the animated instance keeps it itself";
        }
    }
}

TEST_F(HLOBase, TheDrawnQueriesReadTheInstancesLastDraw)
{
    CHLO* object = Placed(HLOTYPE_TARGET, m_Crate, "");
    ASSERT_NE(object, nullptr);
    const int32_t savedFrame = g_RenderFrame;
    g_RenderFrame = 40;
    EXPECT_EQ(object->WasEverDrawn(), 0) << "a new instance was never drawn";
    object->instance->m_LastDrawnFrame = 37;
    // The world's clock starts at 10000, so this draw lies 40 ms back. GetLastDrawnTime gives the
    // time itself, not its age, while GetFramesSinceDrawn gives a difference: 40 - 37 = 3.
    object->instance->m_DrawTime = 9960;
    EXPECT_EQ(object->WasEverDrawn(), 1);
    EXPECT_EQ(object->GetFramesSinceDrawn(), 3);
    EXPECT_EQ(object->GetLastDrawnTime(), 9960u);
    object->instance->m_LastDrawnFrame = 40;
    EXPECT_EQ(object->GetFramesSinceDrawn(), 0);

    // A placement without a model makes an object without an instance, and the queries must answer
    // 0 instead of reading through the null pointer.
    HLOPlacement bare{};
    bare.objectType = HLOTYPE_TARGET;
    CHLO* unseen = CreateHLO_callback(&bare);
    ASSERT_NE(unseen, nullptr);
    EXPECT_EQ(unseen->instance, nullptr);
    EXPECT_EQ(unseen->WasEverDrawn(), 0);
    EXPECT_EQ(unseen->GetLastDrawnTime(), 0u);
    g_RenderFrame = savedFrame;
}

TEST_F(HLOBase, DebrisBurstsTakeTheLevelOfTheObjectsFlags)
{
    const struct
    {
        uint32_t flags;
        uint32_t level;
    } rows[] = {{0, 0x3FFFFFFFu}, {HLOFLAG_WIDE_EFFECT_MASK, 0x4FFFFFFFu}};
    for (const auto& row : rows)
    {
        // Without this the second row would also find the three pieces of the first and see six
        // levels.
        m_Debris.Clear();
        CHLO* object = Placed(HLOTYPE_TARGET, m_Crate, "", row.flags);
        ASSERT_NE(object, nullptr);
        object->StartEmitter(&m_Crate, 3, 0, 1.0f, 0);
        EXPECT_EQ(Levels(), std::vector<uint32_t>(3, row.level)) << row.flags;
    }
}

TEST_F(HLOBase, DestroyedFeaturesAndStructuresThrowTheirDebris)
{
    CHLOFeature* feature = static_cast<CHLOFeature*>(Placed(HLOTYPE_FEATURE, m_Crate, ""));
    ASSERT_NE(feature, nullptr);
    // The factory's stats give 100: 50 leaves the feature standing, and 60 more brings the total
    // to 110 and ends it. The last argument, 1 in the second call, is what makes the end quiet.
    feature->ReduceHealth(50.0f, nullptr, 0, 0);
    EXPECT_TRUE(Levels().empty()) << "still standing";
    feature->ReduceHealth(60.0f, nullptr, 0, 1);
    EXPECT_TRUE(Levels().empty()) << "a quiet end throws nothing";

    // A fresh feature is needed because the first is already destroyed. No debris has been thrown
    // so far, so the slots need no clearing.
    CHLOFeature* loud = static_cast<CHLOFeature*>(Placed(HLOTYPE_FEATURE, m_Crate, ""));
    ASSERT_NE(loud, nullptr);
    loud->ReduceHealth(200.0f, nullptr, 0, 0);
    EXPECT_EQ(Levels(), std::vector<uint32_t>(6, 0x3FFFFFFFu)) << "six pieces of a feature";

    // Drops the feature's six pieces so that the structure's are counted alone.
    m_Debris.Clear();
    CHLODestructible* structure = static_cast<CHLODestructible*>(Placed(HLOTYPE_DESTRUCTIBLE, m_Crate, ""));
    ASSERT_NE(structure, nullptr);
    structure->ApplyDamage(500.0f, nullptr);
    EXPECT_TRUE(Levels().empty()) << "the fuse burns first";
    // Damage alone only lights the fuse. The pieces come from SecondaryUpdate once the clock has
    // passed the fuse's end, here 10 s on from the start at 10000.
    clock.m_Time = 20000;
    structure->SecondaryUpdate();
    EXPECT_EQ(Levels(), std::vector<uint32_t>(8, 0x4FFFFFFFu)) << "eight pieces of a structure, at its level";
}
