/*
 * Checks the camera's matrices, projection of points and visibility tests against values worked
 * out by hand. Most tests replace the render device with a recorder installed through the camera's
 * device link, which shows whether a matrix went through the cached or the direct calls. The last
 * two use a real headless device, reading transforms back and comparing a projected point with
 * drawn pixels. The link must be in place before a camera is constructed, because the constructor
 * already reads the viewport and sends matrices. Near and far distances are shared by cameras, not
 * held by one.
 */
#include "render/Camera.h"

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Profile.h"
#include "render/CameraDevice.h"
#include "render/RenderDevice.h"
#include "support/devices/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// A recording stand-in for the render device.
struct FakeDevice
{
    // The link's callbacks capture nothing, so they find the recorder through this pointer; one
    // recorder can be in use at a time.
    static FakeDevice* current;
    bool exists = true;
    D3DVIEWPORT9 viewport{0, 0, 800, 600, 0.0f, 1.0f};
    float backWidth = 800, backHeight = 600;
    // The cached calls keep the address they were given, which lets a test check that the camera
    // passed its own matrix and not a temporary.
    const _MATRIX* cachedProjection = nullptr;
    const _MATRIX* cachedView = nullptr;
    const _MATRIX* cachedWorld = nullptr;
    int directCalls = 0;
    // Copied by value, so that the contents can be examined after the call.
    _MATRIX directWorld{};

    // The entries are matched by position: device present, viewport, back buffer size, three
    // cached setters and three direct setters, each set ending with the world matrix. Reordering
    // the link's fields means reordering these.
    CameraDeviceLink link{
        [] { return int32_t(current->exists); },
        []() -> const D3DVIEWPORT9* { return &current->viewport; },
        [](float* w, float* h)
        {
            *w = current->backWidth;
            *h = current->backHeight;
        },
        [](const _MATRIX* m) { current->cachedProjection = m; },
        [](const _MATRIX* m) { current->cachedView = m; },
        [](const _MATRIX* m) { current->cachedWorld = m; },
        [](const _MATRIX*) { ++current->directCalls; },
        [](const _MATRIX*) { ++current->directCalls; },
        [](const _MATRIX* m)
        {
            ++current->directCalls;
            current->directWorld = *m;
        },
    };

    FakeDevice()
    {
        // Set before the link is installed, so a callback cannot run with a null pointer; the
        // destructor undoes the two steps in reverse.
        current = this;
        SetCameraDeviceLink(&link);
    }
    ~FakeDevice()
    {
        SetCameraDeviceLink(nullptr);
        current = nullptr;
    }
};
FakeDevice* FakeDevice::current = nullptr;

void ExpectVec(const FVEC3& v, float x, float y, float z, float tol = 1e-3f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(CameraTest, ConstructionSendsTransformsWhenTheDeviceExists)
{
    FakeDevice device;
    CCamera camera;
    // One direct call each for the projection, view and world matrices.
    EXPECT_EQ(device.directCalls, 3);
    EXPECT_FLOAT_EQ(camera.GetFov(), 70.0f);
    EXPECT_FLOAT_EQ(camera.GetDefaultFov(), 70.0f);
    EXPECT_FLOAT_EQ(camera.GetFarDistance(), 10000.0f);
    EXPECT_FLOAT_EQ(CCamera::GetSharedNear(), 8.0f);
    EXPECT_FLOAT_EQ(CCamera::GetSharedFar(), 10000.0f);
    EXPECT_FLOAT_EQ(camera.GetViewportWidth(), 800.0f);
    ExpectVec(camera.GetForward(), 0, 0, 1);

    // The link stays installed but reports no device, so the second camera sends nothing and the
    // count remains 3.
    device.exists = false;
    CCamera quiet;
    EXPECT_EQ(device.directCalls, 3);
}

TEST(CameraTest, WorksWithoutADevice)
{
    // With no link installed the camera falls back to 640 x 480.
    CCamera camera;
    EXPECT_FLOAT_EQ(camera.GetViewportWidth(), 640.0f);
    EXPECT_FLOAT_EQ(camera.GetViewportHeight(), 480.0f);
    EXPECT_FLOAT_EQ(camera.GetDetailScale(), 1.0f);
    camera.ApplyProjection(); // nothing to send to
}

TEST(CameraTest, ProjectionMatrixAndFailures)
{
    FakeDevice device;
    CCamera camera;
    ASSERT_EQ(camera.SetFov(90, 8, 10000), 1);
    const _MATRIX& p = camera.GetProjectionMatrix();
    // The field of view is vertical: half of 90 degrees gives a cotangent of 1, and the width term
    // is 1 * 600 / 800 = 0.75. The depth terms map near to 0 and far to 1.
    EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[0][0], 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[2][2], 10000.0f / 9992.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -8.0f * 10000.0f / 9992.0f);

    // Negative distances keep the shared near and far as they are.
    ASSERT_EQ(camera.SetFov(60, -1, -1), 1);
    EXPECT_FLOAT_EQ(CCamera::GetSharedNear(), 8.0f);
    EXPECT_FLOAT_EQ(CCamera::GetSharedFar(), 10000.0f);
    EXPECT_FLOAT_EQ(camera.GetFov(), 60.0f);
    EXPECT_NEAR(camera.GetHalfFovRadians(), 0.5235988f, 1e-6f);

    // A copy is needed, since a reference would compare the matrix with itself.
    _MATRIX before = camera.GetProjectionMatrix();
    // A depth range of 0.005 is refused and the matrix stays as it was, yet the new angle is
    // stored, so GetFov no longer describes the matrix after a failure.
    EXPECT_EQ(camera.SetFov(50, 10, 10.005f), 0);
    EXPECT_EQ(std::memcmp(&before, &camera.GetProjectionMatrix(), sizeof before), 0);
    EXPECT_FLOAT_EQ(camera.GetFov(), 50.0f);
    EXPECT_EQ(camera.SetFov(0.5f, 8, 10000), 0); // half angle's sine below 0.01
    // Ends on a valid call with explicit distances, because near and far outlive this camera.
    ASSERT_EQ(camera.SetFov(90, 8, 10000), 1);
}

TEST(CameraTest, DetailScaleFollowsTheViewportShare)
{
    FakeDevice device;
    CCamera camera;
    EXPECT_FLOAT_EQ(camera.GetDetailScale(), 1.0f);
    // Half of the back buffer's width gives 4, the square of 800 / 400, not 2. SetFov follows so
    // that the camera can take in the new viewport.
    device.viewport.Width = 400;
    camera.SetFov(70, -1, -1);
    EXPECT_FLOAT_EQ(camera.GetDetailScale(), 4.0f);
}

TEST(CameraTest, ProjectsKnownPoints)
{
    FakeDevice device;
    CCamera camera;
    camera.SetFov(90, 8, 10000);
    // On the axis, to the right, above, on the near plane and on the far plane.
    const FVEC3 pts[5] = {{0, 0, 100}, {100, 0, 100}, {0, 100, 100}, {0, 0, 8}, {0, 0, 10000}};
    FVEC3 out[5];
    float rw = 0;
    // The last argument receives the reciprocal depth of the final point, here 1 / 10000; later
    // calls pass null when it is not wanted.
    camera.ProjectPoints(pts, out, 5, &rw);
    ExpectVec(out[0], 400, 300, (1.0f - 0.08f) * 10000.0f / 9992.0f, 1e-4f);
    // At depth 100 an offset of 100 gives x = 400 + 400 * 0.75 = 700, and the point above gives y
    // = 300 - 300 = 0, as screen y runs downwards.
    ExpectVec(out[1], 700, 300, out[0].z, 1e-3f);
    ExpectVec(out[2], 400, 0, out[0].z, 1e-3f);
    EXPECT_NEAR(out[3].z, 0.0f, 1e-6f);
    EXPECT_NEAR(out[4].z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(rw, 1.0f / 10000.0f);
    EXPECT_FLOAT_EQ(camera.GetPointScale(pts[0]), 0.01f);

    // Into a viewport rectangle of its own.
    const D3DVIEWPORT9 rect{100, 50, 400, 300, 0, 1};
    camera.SetViewport(&rect);
    camera.ProjectPoints(pts, out, 2, nullptr);
    // The rectangle's centre is 100 + 200 and 50 + 150; the second point moves right by 200 * 0.75
    // = 150. Depth is not under test here.
    ExpectVec(out[0], 300, 200, out[0].z);
    ExpectVec(out[1], 450, 200, out[1].z);

    float trail[8];
    // Writes four floats per point. The first two are offset so that the centre is 1 and take no
    // account of the viewport: the second point gives 1 + 0.75. The fourth is the reciprocal
    // depth.
    camera.ProjectTrailPoints(pts, trail, 2);
    EXPECT_NEAR(trail[0], 1.0f, 1e-6f);
    EXPECT_NEAR(trail[1], 1.0f, 1e-6f);
    EXPECT_NEAR(trail[3], 0.01f, 1e-7f);
    EXPECT_NEAR(trail[4], 1.75f, 1e-6f);

    // Turned to yaw 90, the camera looks along +x.
    camera.SetView(FVEC3(10, 0, 0), FVEC3(0, 90, 0));
    ExpectVec(camera.GetForward(), 1, 0, 0, 1e-6f);
    // Null drops the rectangle, so the centre is (400, 300) again.
    camera.SetViewport(nullptr);
    const FVEC3 ahead(110, 0, 0);
    camera.ProjectPoints(&ahead, out, 1, nullptr);
    ExpectVec(out[0], 400, 300, out[0].z);
}

TEST(CameraTest, ViewVolumeFollowsTheCamera)
{
    FakeDevice device;
    CCamera camera;
    camera.SetFov(90, 8, 10000);
    // This limits the view volume to 1000 while the projection was set up with 10000. The volume
    // must be updated afterwards for the queries to see it.
    camera.SetFarDistance(1000);
    camera.UpdateViewVolume();
    EXPECT_EQ(camera.ContainsPoint(FVEC3(0, 0, 100)), 1);
    // Horizontal half extent is tan(45) / 0.75 = 1.3333 per unit of depth.
    EXPECT_EQ(camera.ContainsPoint(FVEC3(133.2f, 0, 100)), 1);
    EXPECT_EQ(camera.ContainsPoint(FVEC3(133.5f, 0, 100)), 0);
    EXPECT_EQ(camera.ContainsPoint(FVEC3(0, 99.9f, 100)), 1);
    EXPECT_EQ(camera.ContainsPoint(FVEC3(0, 100.1f, 100)), 0);
    EXPECT_EQ(camera.ContainsPoint(FVEC3(0, 0, 1000.1f)), 0);
    EXPECT_TRUE(camera.IsBehindEye(FVEC3(0, 0, -0.1f)));
    EXPECT_FALSE(camera.IsBehindEye(FVEC3(0, 0, 0.1f)));
    const CViewVolume& v = camera.GetViewVolume();
    // Point 4 is a far corner: 1000 deep and 1000 * 1.3333 to the left.
    EXPECT_NEAR(v.m_Points[4].z, 1000.0f, 1e-2f);
    EXPECT_NEAR(v.m_Points[4].x, -1333.33f, 1e-1f);

    BSPHERE s;
    // The centre lies 5 behind the eye, so radius 4.9 falls short and 5.1 reaches in. That it
    // counts at depth 0.1 shows the volume starts at the eye, not at the near distance of 8.
    s.Set(FVEC3(0, 0, -5), 4.9f);
    int32_t crossing = 0;
    EXPECT_EQ(camera.TestSphere(s, &crossing), 0);
    s.radius = 5.1f;
    EXPECT_EQ(camera.TestSphere(s, &crossing), 1);
    EXPECT_EQ(crossing, 1);
    // The two segments differ in the sign of z, so the second starts behind the eye and is
    // rejected.
    EXPECT_EQ(camera.TestSegment(FVEC3(-5000, 0, 500), FVEC3(1, 0, 0)), 1);
    EXPECT_EQ(camera.TestSegment(FVEC3(-5000, 0, -500), FVEC3(1, 0, 0)), 0);
}

TEST(CameraTest, ObjectAndBillboardMatricesAndTheirDeviceCalls)
{
    FakeDevice device;
    CCamera camera;
    const FVEC3 angles(10, 30, 5);
    camera.SetView(FVEC3(1, 2, 3), angles);
    const _MATRIX& b = camera.GetBillboardMatrix(FVEC3(7, 8, 9));
    // The billboard undoes the view's rotation.
    _MATRIX product = b;
    // The translations are cleared on both copies because it is the rotations that must cancel to
    // the identity.
    product.SetTranslation(0, 0, 0);
    _MATRIX view = camera.GetViewMatrix();
    view.SetTranslation(0, 0, 0);
    product.Multiply(view);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(b.m[3][0], 7.0f);

    const _MATRIX& o = camera.SetObjectMatrix(FVEC3(4, 5, 6), FVEC3(0, 90, 0));
    FVEC3 z;
    o.TransformNormal(FVEC3(0, 0, 1), z);
    ExpectVec(z, -1, 0, 0, 1e-6f); // a +90 turn about Y takes +z to -x, as the view's does
    EXPECT_FLOAT_EQ(o.m[3][2], 6.0f);

    camera.ApplyProjection();
    camera.ApplyView();
    camera.ApplyObjectMatrix();
    EXPECT_EQ(device.cachedProjection, &camera.GetProjectionMatrix());
    EXPECT_EQ(device.cachedView, &camera.GetViewMatrix());
    EXPECT_EQ(device.cachedWorld, &camera.GetObjectMatrix());
    // The billboard takes the direct path: one more direct call, while the cached world matrix
    // still points at the object matrix.
    const int before = device.directCalls;
    camera.ApplyBillboardMatrix();
    EXPECT_EQ(device.directCalls, before + 1);
    EXPECT_FLOAT_EQ(device.directWorld.m[3][1], 8.0f);
    EXPECT_EQ(device.cachedWorld, &camera.GetObjectMatrix());
    camera.ResetObjectMatrix();
    EXPECT_FLOAT_EQ(camera.GetObjectMatrix().m[3][2], 0.0f);

    camera.Publish();
    EXPECT_EQ(CCamera::GetCurrent(), &camera);
}

// The camera on the real render device (headless, 800 x 600), which links
// itself to the camera when it is made.
class CameraOnDeviceTest : public HeadlessRenderTest
{
protected:
    void ExpectSent(uint32_t which, const _MATRIX& m)
    {
        // Reads the transform back from Direct3D and compares it bit for bit, as the matrix should
        // arrive unchanged.
        D3DMATRIX d;
        ASSERT_EQ(d3d->GetTransform(which, &d), D3D_OK);
        EXPECT_EQ(std::memcmp(d.m, m.m, sizeof d.m), 0) << which;
    }
};

TEST_F(CameraOnDeviceTest, TakesTheViewportAndSendsItsMatrices)
{
    CCamera camera;
    EXPECT_FLOAT_EQ(camera.GetViewportWidth(), float(device.GetWidth()));
    EXPECT_FLOAT_EQ(camera.GetViewportHeight(), float(device.GetHeight()));
    EXPECT_FLOAT_EQ(camera.GetDetailScale(), 1.0f);
    ExpectSent(D3DTS_PROJECTION, camera.GetProjectionMatrix());
    ExpectSent(D3DTS_VIEW, camera.GetViewMatrix());
    ExpectSent(D3DTS_WORLD, camera.GetObjectMatrix());

    ASSERT_EQ(camera.SetFov(90, 8, 1000), 1);
    EXPECT_NEAR(camera.GetProjectionMatrix().m[0][0], 0.75f, 1e-6f);
    camera.SetView(FVEC3(10, 20, 30), FVEC3(10, 30, 0));
    camera.SetObjectMatrix(FVEC3(1, 2, 3), FVEC3(0, 45, 0));
    camera.ApplyProjection();
    camera.ApplyView();
    camera.ApplyObjectMatrix();
    // The device holds its own copy, so contents are compared here, not addresses as with the
    // recorder.
    EXPECT_EQ(std::memcmp(device.GetProjectionMatrix(), &camera.GetProjectionMatrix(), sizeof(_MATRIX)), 0);
    EXPECT_EQ(std::memcmp(device.GetViewMatrix(), &camera.GetViewMatrix(), sizeof(_MATRIX)), 0);
    EXPECT_EQ(std::memcmp(device.GetWorldMatrix(), &camera.GetObjectMatrix(), sizeof(_MATRIX)), 0);
    ExpectSent(D3DTS_VIEW, camera.GetViewMatrix());

    // The billboard goes straight to the device; the cached world matrix stays.
    const _MATRIX& billboard = camera.GetBillboardMatrix(FVEC3(7, 8, 9));
    camera.ApplyBillboardMatrix();
    ExpectSent(D3DTS_WORLD, billboard);
    EXPECT_EQ(std::memcmp(device.GetWorldMatrix(), &camera.GetObjectMatrix(), sizeof(_MATRIX)), 0);

    // A viewport of half the width and the full height scales detail by 4.
    D3DVIEWPORT9 half{0, 0, device.GetWidth() / 2, device.GetHeight(), 0.0f, 1.0f};
    device.SetViewport(&half);
    ASSERT_EQ(camera.SetFov(90, -1, -1), 1);
    EXPECT_FLOAT_EQ(camera.GetDetailScale(), 4.0f);
    // The viewport is now 400 x 600, so the width term is 600 / 400 = 1.5.
    EXPECT_NEAR(camera.GetProjectionMatrix().m[0][0], 1.5f, 1e-6f);
    device.SetDefaultViewport();
}

// A point the camera projects lands where the device draws it.
TEST_F(CameraOnDeviceTest, AProjectedPointLandsOnTheDrawnPixel)
{
    CCamera camera;
    ASSERT_EQ(camera.SetFov(60, 1, 1000), 1);
    const FVEC3 eye(5, 2, -7);
    camera.SetView(eye, FVEC3(-12, 25, 0));
    // Needed before ContainsPoint below, since the view has just moved.
    camera.UpdateViewVolume();
    // With no object transform the quad's corners can be given in world space.
    camera.ResetObjectMatrix();
    camera.ApplyProjection();
    camera.ApplyView();
    camera.ApplyObjectMatrix();
    camera.SetViewport(device.GetViewport());

    const FVEC3 r = camera.GetRight(), u = camera.GetUp();
    // One unit covers about 300 * 1.732 / 50 = 10.4 pixels at this depth, so the point lands near
    // x = 400 + 83 and y = 300 - 31.
    const FVEC3 target = eye + camera.GetForward() * 50.0f + r * 8.0f + u * 3.0f;
    FVEC3 screen;
    camera.ProjectPoints(&target, &screen, 1, nullptr);
    ASSERT_FALSE(camera.IsBehindEye(target));
    ASSERT_EQ(camera.ContainsPoint(target), 1);
    // About 10 pixels per unit at this depth: right and up move right and up the screen.
    EXPECT_GT(screen.x, device.GetWidth() / 2.0f + 50.0f);
    EXPECT_LT(screen.y, device.GetHeight() / 2.0f - 20.0f);

    // The member order must agree with the vertex format set before the draw.
    struct MeshVertex
    {
        float x, y, z, nx, ny, nz;
        uint32_t colour;
        float u, v;
    };
    MeshVertex quad[4];
    // Strip order: top left, top right, bottom left, bottom right, which makes two triangles that
    // fill the square.
    const FVEC3 corners[4] = {target - r * 0.5f + u * 0.5f, target + r * 0.5f + u * 0.5f,
                              target - r * 0.5f - u * 0.5f, target + r * 0.5f - u * 0.5f};
    for (int32_t i = 0; i < 4; ++i)
        quad[i] = MeshVertex{corners[i].x, corners[i].y, corners[i].z, 0, 0, -1, 0xFFFF0000u, 0, 0};
    device.SetClearColour(0xFF000000u);
    device.Clear(1);
    // Fog, lighting, depth testing and culling could tint or hide the quad, so they are switched
    // off to leave plain red on black.
    device.SetFogEnable(0);
    device.SetRenderMode(2);
    device.SetBlankTexture(0);
    device.SetLighting(0);
    device.SetZEnable(0);
    device.SetCullMode(D3DCULL_NONE);
    device.SetFVF(0x152);
    device.DrawTriStripUP(2, quad, sizeof(MeshVertex));

    const int32_t x = int32_t(screen.x), y = int32_t(screen.y);
    EXPECT_EQ(Pixel(x, y) & 0x00FFFFFFu, 0x00FF0000u);
    // The quad is one unit wide and reaches about 5 pixels from its centre, so 3 pixels away is
    // still red and 12 pixels away is background.
    EXPECT_EQ(Pixel(x - 3, y + 3) & 0x00FFFFFFu, 0x00FF0000u);
    EXPECT_EQ(Pixel(x + 12, y) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(Pixel(x, y - 12) & 0x00FFFFFFu, 0u);
}

} // namespace
