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

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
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
        for (IDirect3DTexture9*& sheet : sheets)
            device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sheet, nullptr);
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

void DeviceFrames(benchmark::State& state, bool oneByOne)
{
    Context& c = Shared();
    if (!c.device)
    {
        state.SkipWithError("no device");
        return;
    }
    const int quads = int(state.range(0));
    ScreenVertex v[4];
    D3D9FinishDrawing(c.device);
    D3D9ResetPipelineCounters(c.device);
    for (auto _ : state)
    {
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

// The bare loop: the quads as triangles in one buffer, uploaded once a frame,
// one draw per run of one sheet, with a fixed textured program.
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
    std::vector<ScreenVertex> triangles(size_t(quads) * 6);
    std::vector<int> sheets(static_cast<size_t>(quads), 0);
    for (auto _ : state)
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
    state.counters["quads/s"] =
        benchmark::Counter(double(state.iterations()) * double(quads), benchmark::Counter::kIsRate);
    c.device->ForgetGLState();
}
BENCHMARK(BM_BareMenuFrame)->Arg(260)->Arg(1300);

} // namespace
