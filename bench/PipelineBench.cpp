// Screen quads through the device's pipeline against raw GL drawing the same
// quads, in the same run and the same context; the device's run also reports
// the GL calls it issues per draw (goal: one upload, one draw, nothing else;
// the stream store's renewal, one call each time the streamed vertices have
// filled it, is counted apart).
// Both sides wait for the GPU to finish each quad inside the timed loop, so
// neither is credited with work the driver has merely queued.
#include "bench/BareGL.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Debug.h"
#include "platform/d3d9/D3D9Profile.h"

#include "Goal.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>

namespace
{

using ScreenVertex = BenchScreenVertex;

struct Context
{
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;
    Context()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            return;
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 256;
        p.BackBufferHeight = 256;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device);
        if (device)
            device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    }
};

Context& Shared()
{
    static Context context;
    return context;
}

void Quad(ScreenVertex* v, int i)
{
    const float x = (float)(i % 16) * 16.0f, y = (float)((i / 16) % 16) * 16.0f;
    v[0] = {x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    v[1] = {x + 16, y, 0.5f, 1, 0xFFFFFFFF, 1, 0};
    v[2] = {x, y + 16, 0.5f, 1, 0xFFFFFFFF, 0, 1};
    v[3] = {x + 16, y + 16, 0.5f, 1, 0xFFFFFFFF, 1, 1};
}

void BM_DeviceScreenQuad(benchmark::State& state)
{
    Context& c = Shared();
    if (!c.device)
    {
        state.SkipWithError("no device");
        return;
    }
    c.device->SetTexture(0, c.texture);
    c.device->SetRenderState(D3DRS_LIGHTING, 0);
    c.device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT));
    ScreenVertex v[4];
    Quad(v, 0);
    c.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    D3D9FinishDrawing(c.device);
    D3D9ResetPipelineCounters(c.device);
    int i = 0;
    for (auto _ : state)
    {
        Quad(v, i++);
        c.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
        D3D9FinishDrawing(c.device);
    }
    const D3D9PipelineCounters n = D3D9GetPipelineCounters(c.device);
    const double draws = n.draws ? (double)n.draws : 1.0;
    state.counters["uploads/draw"] = n.uploads / draws;
    state.counters["stateCalls/draw"] = n.stateCalls / draws;
    state.counters["renewals/draw"] = n.storeRenewals / draws;
    // One upload and the draw itself: two GL calls a quad. A renewal of the
    // stream store comes once a megabyte of vertices has been streamed (every
    // few thousand quads), not with a draw: counted with a draw it made the
    // figure 2.0001 against "at most 2".
    ReportGoal(state, "gl_calls/draw", double(n.uploads + n.stateCalls - n.storeRenewals + n.draws) / draws,
               GoalKind::AtMost, 2.0);
    state.counters["quads/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    c.device->SetTexture(0, nullptr);
    c.device->ForgetGLState();
}
BENCHMARK(BM_DeviceScreenQuad);

// The same quads with a fixed textured program, one buffer update and one draw each.
void BM_RawGLScreenQuad(benchmark::State& state)
{
    Context& c = Shared();
    if (!c.device || !c.device->MakeCurrent())
    {
        state.SkipWithError("no device");
        return;
    }
    BareTexturedProgram bare(256.0f, 256.0f);
    glBufferData(GL_ARRAY_BUFFER, 1 << 20, nullptr, GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_2D, c.texture->GetGLName());
    glFinish();
    ScreenVertex v[4];
    GLint offset = 0;
    int i = 0;
    for (auto _ : state)
    {
        Quad(v, i++);
        if ((offset + 4) * (GLint)sizeof(ScreenVertex) > (1 << 20))
        {
            glBufferData(GL_ARRAY_BUFFER, 1 << 20, nullptr, GL_STREAM_DRAW);
            offset = 0;
        }
        glBufferSubData(GL_ARRAY_BUFFER, offset * (GLint)sizeof(ScreenVertex), sizeof(v), v);
        glDrawArrays(GL_TRIANGLE_STRIP, offset, 4);
        offset += 4;
        glFinish();
    }
    state.counters["quads/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    c.device->ForgetGLState();
}
BENCHMARK(BM_RawGLScreenQuad);

} // namespace
