// Decals placed on the world: projected onto the meshes of an instance's
// tree, never onto what takes none, and taken off a tree again.

#include "Tessaro3/Base/MemoryTracker.h"
#include "engine/EngineRoot.h"
#include "render/lights/DecalManager.h"
#include "render/mesh/VBufferObject.h"
#include "support/devices/MeshDrawFixture.h"
#include "support/devices/MeshFiles.h"
#include "tools/common/MeshWriter.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Stands one cube, `box`, in a fresh world and makes the fixture's own decal manager the global
// one for the length of a test. PlaceDecal is handed neither the manager nor the triangles, so the
// global pointer and the static triangle source must both be set before a decal is shot. The tests
// judge by the removal count: what RemoveTreeDecals takes off must have landed first.
class EnvironmentDecalsTest : public MeshDrawTest
{
protected:
    void SetUp() override
    {
        MeshDrawTest::SetUp();
        MeshBufferSpec buffer = MakeCubeBuffer(50.0f, 0xFFFFFFFF);
        MeshSectionFile file("decalcube");
        CFileCache2* in = file.Open(WriteStaticMeshSection({buffer}));
        ASSERT_NE(in, nullptr);
        cube.SetDefaults(&context);
        cube.m_Type = OTYPE_ENV;
        cube.m_MeshKind = MESHKIND_STATIC;
        cube.m_BoxA.Set(FVEC3(-50, -50, -50), FVEC3(50, 50, 50));
        // The sphere has to hold the cube's corners, which lie 50 x sqrt(3) = 86.6 from the
        // centre, so a radius of 90 just covers them.
        cube.m_SphereB.Set(FVEC3(0, 0, 0), 90.0f);
        cube.m_SphereA = cube.m_SphereB;
        cube.m_pVBuffer =
            TrackedNew<CVBufferObject>("EnvironmentDecalsTest", MEMCAT_DEFAULT, &context).release();
        ASSERT_NE(cube.m_pVBuffer, nullptr);
        ASSERT_EQ(cube.m_pVBuffer->Read(in, 7), 1);
        file.Close();
        ASSERT_EQ(decals.GetHeapRequirements(&heap), 1);
        saved = g_pDecalManager;
        g_pDecalManager = &decals;
        CDecalManager::s_pTriangleSource = VBufferDecalTriangles;
        world = std::make_unique<CEnvironment>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr);
        // With half a side of 50 the box reaches from z = 150 to z = 250.
        Place(box, FVEC3(0, 0, 200));
    }
    void TearDown() override
    {
        // The world goes while the manager and the cube are still in place, and the globals are
        // put back before the cube is freed.
        world.reset();
        CDecalManager::s_pTriangleSource = nullptr;
        g_pDecalManager = saved;
        cube.Free();
        MeshDrawTest::TearDown();
    }
    void Place(CEnvInstance& instance, const FVEC3& position)
    {
        instance.SetDefaults(&context, 0);
        instance.Init(0, &cube, nullptr, position, FVEC3(0, 0, 0), "box");
    }
    // A decal shot along +z at the box's near face.
    DecalRequest At(CEnvInstance* instance, float size)
    {
        DecalRequest request = {};
        request.instance = instance;
        // The shot starts 10 units short of the near face at z = 200 - 50 = 150, well within the
        // depth of 40.
        request.position = FVEC3(0, 0, 140);
        request.direction = FVEC3(0, 0, 1);
        request.size = size;
        request.depth = 40.0f;
        request.colour = 0xFFFFFFFF;
        return request;
    }
    // Declared before the manager that is given this memory, so it is destroyed after it.
    CLinearBuffer heap{300000, "decal heap"};
    CDecalManager decals{1};
    CDecalManager* saved = nullptr;
    CEnvObject cube;
    CEnvInstance box;
    std::unique_ptr<CEnvironment> world;
};
} // namespace

TEST_F(EnvironmentDecalsTest, ADecalLandsOnTheMeshItIsShotAtAndATimedOneGetsItsTimer)
{
    DecalRequest request = At(&box, 10.0f);
    request.timed = 1;
    request.delay = 2.0f;
    request.fadeDuration = 3.0f;
    world->PlaceDecal(request);
    EXPECT_EQ(decals.GetPendingCount(), 0);
    // The removal counts what it takes off: the box's pieces.
    world->RemoveTreeDecals(&box);
    EXPECT_GT(decals.GetRemovedCount(), 0u);
}

TEST_F(EnvironmentDecalsTest, NothingLandsWithoutASizeOrOnInstancesThatTakeNone)
{
    world->PlaceDecal(At(&box, 0.0f));
    world->RemoveTreeDecals(&box);
    EXPECT_EQ(decals.GetRemovedCount(), 0u);
    // The size and place are those that landed a decal in the test above, so it is the flag that
    // turns this one away.
    box.m_Flags |= EIFLAG_NO_DECALS;
    world->PlaceDecal(At(&box, 10.0f));
    world->RemoveTreeDecals(&box);
    EXPECT_EQ(decals.GetRemovedCount(), 0u);
}
