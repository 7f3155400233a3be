// 2,000 billboards of one sprite sheet queued through the order table and
// drawn far to near, against the same quads sent by the bare draw call (the
// billboard matrix and one fan each) in the same run and on the same device
// (goal: the order table costs at most 1.5x).

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "platform/d3d9/D3D9Profile.h"
#include "render/Camera.h"
#include "render/ItemArena.h"
#include "render/OrderTable.h"
#include "render/RenderDevice.h"
#include "render/text/RenderSpriteDevice.h"
#include "render/text/SpriteRender.h"
#include "render/textures/TextureManager.h"
#include "tools/common/ByteAppend.h"

#include "Goal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kSprites = 2000;
constexpr int kSheetEdge = 64;

struct Scene
{
    CRenderDevice device;
    CCamera camera;
    CTextureManager textures;
    CRenderSpriteDevice sprites{&device, &camera, &textures, nullptr};
    CSpriteRender sheet{&sprites};
    CLinearBuffer pool{1 << 20, "bench pool"};
    // 2,000 sprite items of 64 bytes each.
    CItemArena arena{65536 * 2};
    COrderTable table{1000, &device, &camera, nullptr};
    std::vector<FVEC3> points;
    bool ready = false;

    Scene()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        D3D9UseAdapterProfiles(nullptr, 0);
        if (device.Create(nullptr, nullptr, nullptr, nullptr) != 1)
            return;
        camera.SetFarDistance(1000.0f);

        // One 64 x 64 page in memory; sprite 0 is its top-left 16 x 16 corner.
        uint8_t* image = nullptr;
        const int32_t size =
            device.CreateTextureBuffer(kSheetEdge, kSheetEdge, D3DFMT_A8R8G8B8, &image, nullptr);
        for (int32_t i = 0; i < kSheetEdge * kSheetEdge; ++i)
            StoreLE32(image + 128 + 4 * i, 0xC0FFFFFFu);
        std::string bytes = "IMG ";
        AppendLE16(bytes, 1);
        AppendLE16(bytes, 1);
        AppendLE16(bytes, 0);
        AppendLE16(bytes, 1);
        for (int t = 0; t < 17; ++t)
        {
            std::string name = t == 0 ? "benchpage" : "";
            name.resize(16, '\0');
            bytes += name;
        }
        for (int v : {0, 0, 0, 0, 16, 16, -8, 8})
            AppendLE16(bytes, uint16_t(v));
        if (!sheet.ReadFromMemory("bench.img", reinterpret_cast<const uint8_t*>(bytes.data()),
                                  uint32_t(bytes.size()), 0))
            return;
        CTexturePage* page = sheet.GetTexturePage(0);
        page->SetImage(image, size);
        textures.EnsureLoaded(page);
        page->SetImage(nullptr, 0);
        TrackedDeleteArray("OrderTableBench", image);

        arena.Init(&pool);
        table.Init(&pool);
        for (int i = 0; i < kSprites; ++i)
            points.emplace_back(float(i % 50) * 4.0f - 100.0f, float((i / 50) % 40) * 4.0f - 80.0f,
                                50.0f + float((i * 37) % 400));
        // The camera at the origin looking down +z, its view and projection on
        // the device, so that the billboards land on the screen.
        camera.SetFov(70.0f, 8.0f, 1000.0f);
        camera.SetView(FVEC3(0, 0, 0), FVEC3(0, 0, 0));
        camera.UpdateViewVolume();
        device.SetViewMatrix(&camera.GetViewMatrix());
        device.SetProjectionMatrix(&camera.GetProjectionMatrix());
        device.SetZEnable(1);
        device.SetAlphaBlend(1);
        ready = page->GetTexture() != nullptr;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void QueueAndFlush(Scene& s)
{
    s.arena.Reset();
    s.table.Clear();
    for (const FVEC3& p : s.points)
    {
        OrderSpriteItem* item = COrderTable::NewItem<OrderSpriteItem>(&s.arena, ORDER_BILLBOARD);
        if (!item)
            break;
        item->sprites = &s.sheet;
        item->index = 0;
        item->renderMode = 3;
        item->position = p;
        item->size = 1.0f;
        item->colour = 0xFFFFFFFF;
        s.table.Insert(s.table.BucketIndex(p), item);
    }
    s.table.Flush();
}

void BareDraw(Scene& s)
{
    // The quad the sheet makes of sprite 0 at scale 1, drawn with the states
    // set once.
    const CSpriteRender::SpriteUV* uv = s.sheet.GetUV(0);
    const SpriteWorldVertex quad[4] = {{-0.08f, -0.08f, 0, 0xFFFFFFFF, uv->uLeft, uv->vTop},
                                       {0.08f, -0.08f, 0, 0xFFFFFFFF, uv->uRight, uv->vTop},
                                       {0.08f, -0.24f, 0, 0xFFFFFFFF, uv->uRight, uv->vBottom},
                                       {-0.08f, -0.24f, 0, 0xFFFFFFFF, uv->uLeft, uv->vBottom}};
    s.device.SetRenderMode(3);
    s.device.SetLighting(0);
    s.device.SetZWrite(0);
    s.sheet.GetTexturePage(0)->SetToStage(0);
    s.device.SetFVF(CRenderSpriteDevice::FVF_WORLD);
    SpriteWorldVertex copy[4];
    for (const FVEC3& p : s.points)
    {
        std::copy(quad, quad + 4, copy);
        s.device.SetWorldMatrix(&s.camera.GetBillboardMatrix(p));
        s.device.DrawTriFanUP(2, copy, int32_t(sizeof(SpriteWorldVertex)));
    }
}

// Both paths end by reading the back buffer back (the device reads only the
// whole of it), so the rasteriser's work is waited for in both measurements
// alike. The run stops when the read is refused.
bool Finish(Scene& s)
{
    static std::vector<uint32_t> pixels;
    pixels.resize(size_t(s.device.GetWidth()) * s.device.GetHeight());
    const bool read = SUCCEEDED(
        s.device.GetD3DDevice()->ReadRenderTarget(pixels.data(), s.device.GetWidth(), s.device.GetHeight()));
    benchmark::DoNotOptimize(pixels.data());
    return read;
}

void SpritesThroughOrderTable(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready)
        return state.SkipWithError("no device");
    for (auto _ : state)
    {
        QueueAndFlush(s);
        if (!Finish(s))
            return state.SkipWithError("the back buffer could not be read");
    }
    state.counters["sprites/s"] =
        benchmark::Counter(double(state.iterations()) * kSprites, benchmark::Counter::kIsRate);
}
BENCHMARK(SpritesThroughOrderTable)->Unit(benchmark::kMillisecond);

void SpritesBareDrawCall(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready)
        return state.SkipWithError("no device");
    for (auto _ : state)
    {
        BareDraw(s);
        if (!Finish(s))
            return state.SkipWithError("the back buffer could not be read");
    }
    state.counters["sprites/s"] =
        benchmark::Counter(double(state.iterations()) * kSprites, benchmark::Counter::kIsRate);
}
BENCHMARK(SpritesBareDrawCall)->Unit(benchmark::kMillisecond);

// The picture one way draws on a cleared target, read back; empty when the
// read is refused.
template <class Draw> std::vector<uint32_t> PictureOf(Scene& s, Draw draw)
{
    s.device.Clear(1);
    draw(s);
    std::vector<uint32_t> pixels(size_t(s.device.GetWidth()) * s.device.GetHeight());
    if (FAILED(s.device.GetD3DDevice()->ReadRenderTarget(pixels.data(), s.device.GetWidth(),
                                                         s.device.GetHeight())))
        pixels.clear();
    return pixels;
}

// Both paths alternated within one benchmark: the counter "ratio" is the
// order table's time over the bare draw call's (goal: at most 1.5). First both
// draw on a cleared target: the pictures must be the same, pixel for pixel,
// or the run stops.
void SpritesOrderTableRatio(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready)
        return state.SkipWithError("no device");
    const std::vector<uint32_t> tablePicture = PictureOf(s, QueueAndFlush),
                                bareDrawn = PictureOf(s, BareDraw);
    if (tablePicture.empty() || bareDrawn.empty())
        return state.SkipWithError("the back buffer could not be read");
    size_t lit = 0, differing = 0;
    for (size_t i = 0; i < tablePicture.size(); ++i)
    {
        lit += (tablePicture[i] & 0xFFFFFF) != (tablePicture[0] & 0xFFFFFF);
        differing += tablePicture[i] != bareDrawn[i];
    }
    state.counters["pixels_drawn"] = double(lit);
    if (!lit || differing)
        return state.SkipWithError("the order table and the bare draw call drew different pictures");
    using Clock = std::chrono::steady_clock;
    Clock::duration queued{}, bare{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        QueueAndFlush(s);
        const bool queuedRead = Finish(s);
        const auto t1 = Clock::now();
        BareDraw(s);
        const bool bareRead = Finish(s);
        if (!queuedRead || !bareRead)
            return state.SkipWithError("the back buffer could not be read");
        const auto t2 = Clock::now();
        queued += t1 - t0;
        bare += t2 - t1;
    }
    ReportGoal(state, "ratio", bare.count() ? double(queued.count()) / double(bare.count()) : 0.0,
               GoalKind::AtMost, 1.5);
}
BENCHMARK(SpritesOrderTableRatio)->Unit(benchmark::kMillisecond);

} // namespace
