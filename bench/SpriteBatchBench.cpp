// A menu-like frame: rows of one box sprite from the interface sheet followed
// by twelve glyphs from the font sheet, every quad drawn as the sprite device
// draws it (its texture set again, a fan from memory). Three ways in the same
// run and context:
// - the device's path, where runs of quads with unchanged states go out as
//   one draw;
// - the same quads one draw and one upload each (as strips, which are never
//   gathered), the cost of drawing every sprite on its own;
// - a bare GL loop: every quad in one buffer upload and one draw per texture
//   run, the least any path can do.
// Each frame is cleared first and finished (glFinish) inside the timed loop.
#include "bench/BareGL.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Debug.h"
#include "tests/support/devices/DeviceFixtures.h"

#include "Goal.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using ScreenVertex = BenchScreenVertex;

constexpr uint32_t SCREEN_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT);
constexpr int GLYPHS_PER_ROW = 12;
constexpr uint32_t W = 800, H = 600;

struct Context
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* sheets[2] = {};
    Context()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            return;
        D3DPRESENT_PARAMETERS p = WindowedPresentParameters(W, H);
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
        if (!device)
            return;
        // Two sheets of one colour each, opaque, so that every quad shows.
        const uint32_t colours[2] = {0xFFFF8040u, 0xFF40A0FFu};
        for (int k = 0; k < 2; ++k)
        {
            device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sheets[k], nullptr);
            D3DLOCKED_RECT locked{};
            if (sheets[k] && SUCCEEDED(sheets[k]->LockRect(0, &locked, nullptr, 0)))
            {
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 2; ++x)
                        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x,
                                    &colours[k], 4);
                sheets[k]->UnlockRect(0);
            }
        }
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetFVF(SCREEN_FVF);
    }
};

Context& Shared()
{
    static Context context;
    return context;
}

// Quad i of the frame as a fan (corners clockwise from the top left), and
// the sheet it is cut from.
int FanQuad(ScreenVertex* v, int i)
{
    const int row = i / (GLYPHS_PER_ROW + 1), column = i % (GLYPHS_PER_ROW + 1);
    const float x = column == 0 ? 40.0f : 60.0f + float(column) * 9.0f;
    const float y = 20.0f + float(row % 30) * 19.0f;
    const float w = column == 0 ? 240.0f : 8.0f, h = 16.0f;
    v[0] = {x, y, 0.5f, 1, 0xC0FFFFFF, 0, 0};
    v[1] = {x + w, y, 0.5f, 1, 0xC0FFFFFF, 1, 0};
    v[2] = {x + w, y + h, 0.5f, 1, 0xC0FFFFFF, 1, 1};
    v[3] = {x, y + h, 0.5f, 1, 0xC0FFFFFF, 0, 1};
    return column == 0 ? 0 : 1;
}

void Report(benchmark::State& state, IDirect3DDevice9* device)
{
    const D3D9PipelineCounters n = D3D9GetPipelineCounters(device);
    const double frames = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["draws/frame"] = n.draws / frames;
    state.counters["uploads/frame"] = n.uploads / frames;
    state.counters["quads/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}

// One frame the device's way: cleared, the quads drawn, finished.
void DeviceFrame(Context& c, int quads, bool oneByOne)
{
    ScreenVertex v[4];
    c.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    for (int i = 0; i < quads; ++i)
    {
        c.device->SetTexture(0, c.sheets[FanQuad(v, i)]);
        if (oneByOne)
        {
            const ScreenVertex strip[4] = {v[0], v[1], v[3], v[2]};
            c.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex));
        }
        else
            c.device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
    }
    D3D9FinishDrawing(c.device);
}

void DeviceFrames(benchmark::State& state, bool oneByOne)
{
    Context& c = Shared();
    if (!c.device)
    {
        state.SkipWithError("no device");
        return;
    }
    const int quads = int(state.range(0));
    D3D9FinishDrawing(c.device);
    D3D9ResetPipelineCounters(c.device);
    for (auto _ : state)
        DeviceFrame(c, quads, oneByOne);
    Report(state, c.device);
    c.device->SetTexture(0, nullptr);
}

void BM_DeviceMenuFrame(benchmark::State& state)
{
    DeviceFrames(state, false);
}
BENCHMARK(BM_DeviceMenuFrame)->Arg(1)->Arg(260)->Arg(1300);

void BM_DeviceMenuFrameOneDrawPerQuad(benchmark::State& state)
{
    DeviceFrames(state, true);
}
BENCHMARK(BM_DeviceMenuFrameOneDrawPerQuad)->Arg(260)->Arg(1300);

// The bare loop's frame: the quads as triangles in one buffer, uploaded once a
// frame, one draw per run of one sheet, with the fixed textured program bound.
struct BareFrames
{
    int quads;
    std::vector<ScreenVertex> triangles;
    std::vector<int> sheets;
    explicit BareFrames(int count)
        : quads(count), triangles(size_t(count) * 6), sheets(static_cast<size_t>(count), 0)
    {
    }
    void Frame(Context& c)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ScreenVertex v[4];
        for (int i = 0; i < quads; ++i)
        {
            sheets[size_t(i)] = FanQuad(v, i);
            ScreenVertex* t = &triangles[size_t(i) * 6];
            t[0] = v[0], t[1] = v[1], t[2] = v[2], t[3] = v[0], t[4] = v[2], t[5] = v[3];
        }
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(triangles.size() * sizeof(ScreenVertex)), triangles.data(),
                     GL_STREAM_DRAW);
        for (int first = 0; first < quads;)
        {
            int end = first + 1;
            while (end < quads && sheets[size_t(end)] == sheets[size_t(first)])
                ++end;
            glBindTexture(GL_TEXTURE_2D, c.sheets[sheets[size_t(first)]]->GetGLName());
            glDrawArrays(GL_TRIANGLES, first * 6, (end - first) * 6);
            first = end;
        }
        glFinish();
    }
};

// The bare loop, one frame after another.
void BM_BareMenuFrame(benchmark::State& state)
{
    Context& c = Shared();
    if (!c.device || !c.device->MakeCurrent())
    {
        state.SkipWithError("no device");
        return;
    }
    BareTexturedProgram bare{float(W), float(H)};
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, W, H);
    glFinish();

    const int quads = int(state.range(0));
    BareFrames frames(quads);
    for (auto _ : state)
        frames.Frame(c);
    state.counters["quads/s"] =
        benchmark::Counter(double(state.iterations()) * double(quads), benchmark::Counter::kIsRate);
    c.device->ForgetGLState();
}
BENCHMARK(BM_BareMenuFrame)->Arg(260)->Arg(1300);

// The frame as drawn, read back; empty when the read is refused.
std::vector<uint32_t> ReadFrame(Context& c)
{
    std::vector<uint32_t> pixels(size_t(W) * H);
    if (FAILED(c.device->ReadRenderTarget(pixels.data(), W, H)))
        pixels.clear();
    return pixels;
}

// The three ways draw the same frame: one frame each, read back and compared
// pixel for pixel; the run stops at a difference. Then the device's frame and
// the bare loop's alternate: "device_over_bare" is their time ratio (goal:
// at most 1.5).
void BM_DeviceOverBare(benchmark::State& state)
{
    Context& c = Shared();
    if (!c.device || !c.device->MakeCurrent())
        return state.SkipWithError("no device");
    const int quads = int(state.range(0));
    DeviceFrame(c, quads, false);
    const std::vector<uint32_t> gathered = ReadFrame(c);
    DeviceFrame(c, quads, true);
    const std::vector<uint32_t> oneByOne = ReadFrame(c);
    c.device->SetTexture(0, nullptr);
    c.device->ForgetGLState();
    std::vector<uint32_t> bare;
    {
        BareTexturedProgram program{float(W), float(H)};
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, W, H);
        BareFrames frames(quads);
        frames.Frame(c);
        c.device->ForgetGLState();
        bare = ReadFrame(c);
    }
    if (gathered.empty() || oneByOne.empty() || bare.empty())
        return state.SkipWithError("the frame could not be read back");
    size_t lit = 0, differing = 0;
    for (size_t i = 0; i < gathered.size(); ++i)
    {
        lit += (gathered[i] & 0xFFFFFF) != 0;
        differing += gathered[i] != oneByOne[i] || gathered[i] != bare[i];
    }
    state.counters["pixels_drawn"] = double(lit);
    if (!lit || differing)
        return state.SkipWithError("the three ways drew different frames");

    BareTexturedProgram program{float(W), float(H)};
    BareFrames frames(quads);
    using Clock = std::chrono::steady_clock;
    double device = 0.0, bareSeconds = 0.0;
    for (auto _ : state)
    {
        const auto a = Clock::now();
        DeviceFrame(c, quads, false);
        const auto b = Clock::now();
        c.device->ForgetGLState();
        program.Use();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, W, H);
        const auto c0 = Clock::now();
        frames.Frame(c);
        const auto d = Clock::now();
        c.device->ForgetGLState();
        device += std::chrono::duration<double>(b - a).count();
        bareSeconds += std::chrono::duration<double>(d - c0).count();
    }
    c.device->SetTexture(0, nullptr);
    ReportGoal(state, "device_over_bare", bareSeconds > 0.0 ? device / bareSeconds : 0.0, GoalKind::AtMost,
               1.5);
}
BENCHMARK(BM_DeviceOverBare)->Arg(1300);

} // namespace
