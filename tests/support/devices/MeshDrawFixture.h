#pragma once
// The headless device with a render context for mesh drawing: camera, world
// order table and item arena on a pool of their own, texture and material
// managers and a light set of 16 lights, an eye at the origin looking along
// z with the near-far projection, lighting off and a black back buffer.

#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/lights/Lights.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/devices/DeviceFixtures.h"

class MeshDrawTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        camera.SetFarDistance(100.0f);
        ASSERT_EQ(arena.Init(&pool), 1);
        ASSERT_EQ(table.Init(&pool), 1);
        context.Build(&device, &camera, &textures, &materials, &arena, &table, &lights, nullptr, nullptr);
        const _MATRIX projection = NearFarProjection();
        device.SetProjectionMatrix(&projection);
        _MATRIX identity;
        identity.Identity();
        device.SetViewMatrix(&identity);
        device.SetLighting(0);
        device.SetClearColour(0xFF000000);
        device.Clear(1);
    }
    void TearDown() override
    {
        table.Release();
        arena.Release();
        HeadlessRenderTest::TearDown();
    }

    CLinearBuffer pool{65536, "mesh pool"};
    CCamera camera;
    CTextureManager textures;
    CMaterialManager materials;
    CItemArena arena{16384};
    CLights lights{16};
    COrderTable table{1000, &device, &camera, &lights};
    CRenderContext context;
};
