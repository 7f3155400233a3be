/*
 * Tests the deferred drawing queue, in which items from an arena are put into buckets by distance
 * and flushed from far to near. Most checks run on a headless device and look at the bucket
 * chains, at cached render states or at pixels read back from the picture. Items must be allocated
 * after the arena is initialised, then inserted or projected, then flushed; a flush leaves the
 * table filled until it is cleared. Two smaller groups cover the late renderer's fixed list of
 * instances and the link between a render context and its table.
 */
#include "render/OrderTable.h"

#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/LateRenderer.h"
#include "render/RenderContext.h"
#include "render/text/RenderSpriteDevice.h"
#include "render/text/SpriteRender.h"
#include "render/textures/TextureManager.h"
#include "support/devices/DeviceFixtures.h"
#include "tools/common/ByteAppend.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{

class OrderTableTest : public HeadlessRenderTest
{
protected:
    void SetUp() override
    {
        HeadlessRenderTest::SetUp();
        // The far distance sets the width of a bucket: 100 over 64 buckets is 1.5625 units each,
        // which the expected indices below rely on.
        camera.SetFarDistance(100.0f);
        // Arena and table take their memory from the pool, and NewItem has none to give before
        // this.
        ASSERT_EQ(arena.Init(&pool), 1);
        ASSERT_EQ(table.Init(&pool), 1);
    }

    // Three trail points of the arena, chained in order: white, one unit
    // wide, with the flags, at the positions.
    std::array<OrderTrailItem*, 3> Trail(uint32_t flags, const std::array<FVEC3, 3>& at)
    {
        std::array<OrderTrailItem*, 3> points{};
        for (size_t i = 0; i < points.size(); ++i)
        {
            points[i] = COrderTable::NewItem<OrderTrailItem>(&arena, ORDER_TRAIL_POINT);
            points[i]->flags = flags;
            points[i]->colour = 0xFFFFFFFF;
            points[i]->position = at[i];
            points[i]->width = 1.0f;
            // Ends the chain here; the next round links this point on, so the last one keeps the
            // null.
            points[i]->nextPoint = nullptr;
            if (i > 0)
                points[i - 1]->nextPoint = points[i];
        }
        return points;
    }
    // A state item draws no geometry, but its value can be read back as the texture factor, so
    // after a flush the factor tells which item came last.
    OrderStateItem* State(uint32_t value)
    {
        OrderStateItem* item = COrderTable::NewItem<OrderStateItem>(&arena, ORDER_RENDER_STATE);
        item->state = D3DRS_TEXTUREFACTOR;
        item->value = value;
        return item;
    }

    // The pool is declared first so that it is destroyed last, after the arena and table that take
    // memory from it.
    CLinearBuffer pool{8192, "order pool"};
    CCamera camera;
    CItemArena arena{1024};
    COrderTable table{64, &device, &camera, nullptr};
};

TEST_F(OrderTableTest, BucketsByDistanceAndIgnoresWhatLiesOutside)
{
    // 64 buckets over a far distance of 100, the eye at the origin.
    EXPECT_EQ(table.BucketIndex(FVEC3(0, 0, 0)), 0);
    // 64 x 50.5 / 100 = 32.32, cut to 32.
    EXPECT_EQ(table.BucketIndex(FVEC3(0, 0, 50.5f)), 32);
    // The distance is measured in a straight line and not along z: the root of 24² + 32² is 40.
    EXPECT_EQ(table.BucketIndex(FVEC3(24, 0, 32)), 25); // 40 away: 25.6
    // The far distance itself gives 64, one past the last bucket, so a point there is ignored by
    // Insert.
    EXPECT_GE(table.BucketIndex(FVEC3(0, 0, 100)), 64);
    EXPECT_GE(table.BucketIndex(FVEC3(0, 200, 0)), 64);

    OrderStateItem* item = State(1);
    item->next = item; // a stale link is cleared even when the item is ignored
    // Insert returns the index it was given even when it drops the item, so the result does not
    // tell whether the item was queued.
    EXPECT_EQ(table.Insert(64, item), 64);
    EXPECT_EQ(item->next, nullptr);
    EXPECT_EQ(table.Insert(-1, item), -1);
    EXPECT_EQ(table.Insert(164, item), 164);
    // Lowest above highest is how an empty table is recognised, and it makes a walk from highest
    // down to lowest do nothing.
    EXPECT_GT(table.GetLowestUsed(), table.GetHighestUsed());

    // An empty table flushes without touching a state.
    device.SetCullMode(D3DCULL_NONE);
    table.Flush();
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_CULLMODE), uint32_t(D3DCULL_NONE));
}

TEST_F(OrderTableTest, DrawsFarToNearAndLastQueuedFirstWithinABucket)
{
    table.Insert(3, State(0x11));
    table.Insert(40, State(0x22));
    table.Insert(3, State(0x33)); // queued last in bucket 3: drawn before 0x11
    EXPECT_EQ(table.GetLowestUsed(), 3);
    EXPECT_EQ(table.GetHighestUsed(), 40);

    std::vector<uint32_t> order;
    // The same walk that drawing uses: buckets from high to low, and each chain from its head,
    // where Insert puts the newest item.
    for (int32_t b = table.GetHighestUsed(); b >= table.GetLowestUsed(); --b)
        for (COrderItem* i = table.GetBucket(b); i; i = i->next)
            order.push_back(static_cast<OrderStateItem*>(i)->value);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x22, 0x33, 0x11}));

    device.SetCullMode(D3DCULL_NONE);
    table.Flush();
    EXPECT_EQ(device.GetTextureFactor(), 0x11u); // the nearest, last queued, was drawn last
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_CULLMODE), uint32_t(D3DCULL_CCW));

    // Flushing again without a clear draws everything again.
    device.SetTextureFactor(0);
    table.Flush();
    EXPECT_EQ(device.GetTextureFactor(), 0x11u);

    table.Clear();
    EXPECT_EQ(table.GetBucket(3), nullptr);
    EXPECT_EQ(table.GetBucket(40), nullptr);
    // Reset to zero so that a leftover item would show as a nonzero factor.
    device.SetTextureFactor(0);
    table.Flush();
    EXPECT_EQ(device.GetTextureFactor(), 0u);

    // A state number past the device's cache is not a state: nothing is set.
    OrderStateItem* bad = State(5);
    // The count is the first number past the last valid state.
    bad->state = CRenderDevice::RENDER_STATE_COUNT;
    table.DrawItem(bad);
    // A pair holds two items in one and draws first, then second, so 0x55 remains. DrawItem works
    // directly, with no bucket involved.
    OrderPairItem* pair = COrderTable::NewItem<OrderPairItem>(&arena, ORDER_PAIR);
    pair->first = State(0x44);
    pair->second = State(0x55);
    table.DrawItem(pair);
    EXPECT_EQ(device.GetTextureFactor(), 0x55u);
}

TEST_F(OrderTableTest, TheArenaHandsOutAlignedItemsUntilFull)
{
    CItemArena small(64);
    EXPECT_EQ(small.Alloc(8), nullptr); // no memory before Init
    ASSERT_EQ(small.Init(&pool), 1);
    void* a = small.Alloc(5);
    void* b = small.Alloc(20);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % CItemArena::ITEM_ALIGNMENT, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % CItemArena::ITEM_ALIGNMENT, 0u);
    // Sizes are rounded up to 8: 5 takes 8 and 20 takes 24, together 32 of the 64 bytes.
    EXPECT_EQ(small.GetUsed(), 32);
    // Exactly the remaining 32 bytes, so a request that fills the arena to its end still succeeds.
    EXPECT_NE(small.Alloc(32), nullptr);
    EXPECT_EQ(small.Alloc(1), nullptr); // full: nothing is reported
    EXPECT_EQ(small.Alloc(-4), nullptr);
    small.Reset();
    // After Reset the arena starts again at its first byte, so items handed out earlier are
    // overwritten and must not be used any more.
    EXPECT_EQ(small.Alloc(64), a);
}

// A square facing the eye, centred on the z axis, with its corners listed around the edge from the
// top left. It belongs to the arena and is not freed by the caller.
OrderPolygonItem* Square(CItemArena* arena, float z, float half, uint32_t colour)
{
    OrderPolygonItem* item = COrderTable::NewItem<OrderPolygonItem>(arena, ORDER_INLINE_POLYGON);
    item->renderMode = 3; // texture times colour, alpha too
    item->count = 4;
    item->points[0] = FVEC3(-half, half, z);
    item->points[1] = FVEC3(half, half, z);
    item->points[2] = FVEC3(half, -half, z);
    item->points[3] = FVEC3(-half, -half, z);
    item->material = nullptr;
    item->page = nullptr;
    item->colour = colour;
    item->cullMode = D3DCULL_NONE;
    return item;
}

TEST_F(OrderTableTest, BlendedPolygonsAreReadBackFarToNear)
{
    const _MATRIX projection = NearFarProjection();
    device.SetProjectionMatrix(&projection);
    _MATRIX view;
    view.Identity();
    device.SetViewMatrix(&view);
    // Without the depth test the order of drawing alone decides what lies on top.
    device.SetZEnable(0);
    device.SetAlphaBlend(1);
    device.SetClearColour(0xFF000000);
    device.Clear(1);

    // Queued near first: the bucket walk still draws the far one first, so
    // the near half-transparent red lies over the far opaque blue.
    OrderPolygonItem* nearSquare = Square(&arena, 5.0f, 1.0f, 0x80FF0000);
    OrderPolygonItem* farSquare = Square(&arena, 50.0f, 20.0f, 0xFF0000FF);
    table.Insert(table.BucketIndex(FVEC3(0, 0, 5)), nearSquare);
    table.Insert(table.BucketIndex(FVEC3(0, 0, 50)), farSquare);
    table.Flush();
    // Alpha 0x80 is 128 of 255: red contributes 128 and the blue behind keeps 127, which gives
    // 0x80007F.
    EXPECT_TRUE(ColourNear(Pixel(400, 300) & 0xFFFFFF, 0x80007F, 2)) << std::hex << Pixel(400, 300);
    // Seen from the eye the near square reaches 1/5 = 0.2 to each side and the far one 20/50 =
    // 0.4; this pixel lies between, so it shows plain blue.
    EXPECT_TRUE(ColourNear(Pixel(300, 300) & 0xFFFFFF, 0x0000FF, 1)) << std::hex << Pixel(300, 300);
    // The squares asked for no culling, and the flush puts the default back for whatever draws
    // next.
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_CULLMODE), uint32_t(D3DCULL_CCW));
    EXPECT_EQ(device.GetFVF(), COrderTable::FVF_MESH);
}

TEST_F(OrderTableTest, TrailsTaperAtBothEndsAndDropPinnedPointsBehindTheEye)
{
    const _MATRIX projection = NearFarProjection();
    device.SetProjectionMatrix(&projection);
    _MATRIX view;
    view.Identity();
    device.SetViewMatrix(&view);
    camera.SetFov(90.0f, 1.0f, 100.0f);
    camera.SetView(FVEC3(0, 0, 0), FVEC3(0, 0, 0));

    const std::array<OrderTrailItem*, 3> points =
        Trail(0, {FVEC3(-5.0f, 0.0f, 20.0f), FVEC3(0.0f, 0.0f, 20.0f), FVEC3(5.0f, 0.0f, 20.0f)});
    // Given the first point, it follows the chain, works out each point's sideways offset and
    // queues the points in the table.
    table.ProjectTrail(points[0]);
    EXPECT_EQ(points[0]->side[0], 0.0f);
    EXPECT_EQ(points[0]->side[1], 0.0f);
    EXPECT_EQ(points[2]->side[0], 0.0f);
    EXPECT_EQ(points[2]->side[1], 0.0f);
    // The middle point: a horizontal screen step gives a vertical offset.
    EXPECT_EQ(points[1]->side[0], 0.0f);
    EXPECT_GT(std::fabs(points[1]->side[1]), 0.0f);
    // All three at the same depth: one bucket, 64 x 20 / 100.
    EXPECT_EQ(table.GetLowestUsed(), 12);
    EXPECT_EQ(table.GetHighestUsed(), 12);

    // A pinned point behind the eye goes nowhere.
    table.Clear();
    // Flag value 2 marks the points as pinned.
    const std::array<OrderTrailItem*, 3> behind =
        Trail(2, {FVEC3(0.0f, 0.0f, -20.0f), FVEC3(1.0f, 0.0f, -20.0f), FVEC3(2.0f, 0.0f, -20.0f)});
    table.ProjectTrail(behind[0]);
    EXPECT_GT(table.GetLowestUsed(), table.GetHighestUsed());
    // A width of -1 marks a point that was dropped.
    EXPECT_EQ(behind[1]->width, -1.0f);
}

TEST_F(OrderTableTest, ATrailIsWidestAtItsMiddlePoint)
{
    camera.SetFov(90.0f, 1.0f, 100.0f);
    camera.SetView(FVEC3(0, 0, 0), FVEC3(0, 0, 0));
    device.SetZEnable(0);
    device.SetClearColour(0xFF000000);
    device.Clear(1);
    device.SetBlankTexture(0);

    const std::array<OrderTrailItem*, 3> points =
        Trail(0, {FVEC3(-5.0f, 0.0f, 20.0f), FVEC3(0.0f, 0.0f, 20.0f), FVEC3(5.0f, 0.0f, 20.0f)});
    table.ProjectTrail(points[0]);
    table.Flush();

    // The ends lie at x 325 and 475; the middle point's offset is 0.1 of the
    // half height (30 pixels) to each side, falling to nothing at the ends.
    auto lit = [&](uint32_t x, uint32_t y) { return (Pixel(x, y) & 0xFFFFFF) != 0; };
    EXPECT_TRUE(lit(400, 300));
    // 25 and 24 pixels from the centre line are inside the 30; the 35 pixels checked next are
    // outside on both sides.
    EXPECT_TRUE(lit(400, 325));
    EXPECT_TRUE(lit(400, 276));
    EXPECT_FALSE(lit(400, 335));
    EXPECT_FALSE(lit(400, 265));
    // x 345 is 20 of the 75 pixels from the end to the middle, so the offset is 30 x 20 / 75 = 8:
    // the centre line is lit and 15 pixels off it is not.
    EXPECT_TRUE(lit(345, 300));
    EXPECT_FALSE(lit(345, 315)); // 20 pixels from the end: 8 pixels wide
    EXPECT_FALSE(lit(320, 300));
    EXPECT_FALSE(lit(480, 300));
}

TEST_F(OrderTableTest, BillboardsOfASheetDrawAtTheirPoint)
{
    // A 16 x 16 sheet page of opaque red; sprite 0 is all of it, centred.
    CTextureManager textures;
    CRenderSpriteDevice sprites(&device, &camera, &textures, nullptr);
    CSpriteRender sheet(&sprites);
    std::string bytes = "IMG ";
    // The sheet is built by hand: 4 bytes of tag, 8 of header values, 17 names of 16 bytes and one
    // sprite of 16, in all 300 bytes.
    for (int v : {1, 1, 0, 1})
        AppendLE16(bytes, uint16_t(v));
    for (int t = 0; t < 17; ++t)
    {
        std::string name = t == 0 ? "orderpage" : "";
        name.resize(16, '\0');
        bytes += name;
    }
    // Negative offsets go through uint16_t as two's complement: -8 is stored as 0xFFF8.
    for (int v : {0, 0, 0, 0, 16, 16, -8, 8})
        AppendLE16(bytes, uint16_t(v));
    ASSERT_EQ(sheet.ReadFromMemory("order.img", reinterpret_cast<const uint8_t*>(bytes.data()),
                                   uint32_t(bytes.size()), 0),
              1);
    uint8_t* image = nullptr;
    const int32_t size = device.CreateTextureBuffer(16, 16, D3DFMT_A8R8G8B8, &image, nullptr);
    // The pixels begin 128 bytes in, after the DDS magic and header, and 16 x 16 of them at four
    // bytes each follow.
    for (int32_t i = 0; i < 256; ++i)
        StoreLE32(image + 128 + 4 * i, 0xFFFF0000u);
    CTexturePage* page = sheet.GetTexturePage(0);
    page->SetImage(image, size);
    textures.EnsureLoaded(page);
    // The page was only lent the image: its pointer is cleared once the texture is made, before
    // the buffer is deleted.
    page->SetImage(nullptr, 0);
    delete[] image;
    ASSERT_NE(page->GetTexture(), nullptr);

    const _MATRIX projection = NearFarProjection();
    device.SetProjectionMatrix(&projection);
    _MATRIX view;
    view.Identity();
    device.SetViewMatrix(&view);
    device.SetZEnable(1);
    device.SetClearColour(0xFF000000);
    device.Clear(1);
    device.SetFogEnable(0);

    OrderSpriteItem* item = COrderTable::NewItem<OrderSpriteItem>(&arena, ORDER_BILLBOARD);
    item->sprites = &sheet;
    item->index = 0;
    item->renderMode = 1;
    item->position = FVEC3(0, 0, 10);
    item->size = 50.0f;
    item->colour = 0xFFFFFFFF;
    table.Insert(table.BucketIndex(item->position), item);
    // Noted before the flush, since drawing the billboard may change it and the value afterwards
    // must be the same.
    const uint32_t zWrite = device.GetRenderStateCacheEntry(D3DRS_ZWRITEENABLE);
    table.Flush();
    sprites.SetCamera(nullptr);

    // Scale 50 makes the sprite 8 units square, its top 4 below the point
    // (its offsets -8, 8 halved): on the screen x from 240 to 560 and y from
    // 420 down past the bottom edge.
    EXPECT_TRUE(ColourNear(Pixel(400, 500), 0xFFFF0000, 2)) << std::hex << Pixel(400, 500);
    EXPECT_TRUE(ColourNear(Pixel(245, 425), 0xFFFF0000, 2)) << std::hex << Pixel(245, 425);
    EXPECT_TRUE(ColourNear(Pixel(235, 500), 0xFF000000, 2)) << std::hex << Pixel(235, 500);
    EXPECT_TRUE(ColourNear(Pixel(400, 415), 0xFF000000, 2)) << std::hex << Pixel(400, 415);
    EXPECT_TRUE(ColourNear(Pixel(300, 300), 0xFF000000, 2)) << std::hex << Pixel(300, 300);
    EXPECT_TRUE(ColourNear(Pixel(400, 250), 0xFF000000, 2)) << std::hex << Pixel(400, 250);
    // The item restores what it changed.
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_ZWRITEENABLE), zWrite);
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_LIGHTING), 0u);
}

// Made-up addresses stand for instances: they are compared and passed along but never
// dereferenced.
CEnvInstance* const kFirst = reinterpret_cast<CEnvInstance*>(0x1000);
// The renderer is a plain function without a context argument, so it must record through globals.
std::vector<std::pair<CEnvInstance*, uint32_t>> g_Drawn;
CLateRenderer* g_Flushing = nullptr;

// Runs in the middle of a flush, and g_Flushing must be set before that because it is read here
// without a null test.
void RecordDraw(CEnvInstance* instance, CViewVolume* volume, uint32_t options)
{
    EXPECT_EQ(volume, nullptr);
    EXPECT_EQ(g_Flushing->IsFlushing(), 1);
    g_Drawn.emplace_back(instance, options);
}

TEST(LateRendererTest, Keeps32InstancesInOrderAndHandsBackTheClipFlag)
{
    CLateRenderer late;
    g_Flushing = &late;
    g_Drawn.clear();
    CLateRenderer::SetInstanceRenderer(RecordDraw);
    for (int32_t i = 0; i < 33; ++i)
        late.Add(reinterpret_cast<CEnvInstance*>(0x1000 + 16 * uintptr_t(i)), i & 1);
    EXPECT_EQ(late.GetCount(), 32); // the 33rd is dropped
    late.Flush();
    // The renderer is shared by the whole class, so it is taken out again before other code can
    // flush into this recorder.
    CLateRenderer::SetInstanceRenderer(nullptr);
    ASSERT_EQ(g_Drawn.size(), 32u);
    EXPECT_EQ(g_Drawn[0].first, kFirst);
    // The flag is turned round on the way: a recorded 0 becomes option 2 and a recorded 1 becomes
    // 0.
    EXPECT_EQ(g_Drawn[0].second, 2u); // recorded 0: option 2 (unclipped)
    EXPECT_EQ(g_Drawn[1].second, 0u);
    EXPECT_EQ(g_Drawn[31].first, reinterpret_cast<CEnvInstance*>(0x1000 + 16 * 31));
    // Flush empties the list and leaves the flushing state, so the same object can collect again.
    EXPECT_EQ(late.GetCount(), 0);
    EXPECT_EQ(late.IsFlushing(), 0);
}

TEST(RenderContextTest, BuildingAContextNamesItInItsTable)
{
    COrderTable table(1000, nullptr, nullptr, nullptr);
    // A table starts out with the world's context, and Build replaces it with the context that was
    // handed the table.
    EXPECT_EQ(table.GetRenderContext(), g_pWorldRenderContext);
    CRenderContext context;
    context.Build(nullptr, nullptr, nullptr, nullptr, nullptr, &table, nullptr, nullptr, nullptr);
    EXPECT_EQ(table.GetRenderContext(), &context);
    EXPECT_EQ(context.m_pOrderTable2, nullptr);
}

} // namespace
