/*
 * Implements the Direct3D 9 device on an SDL window and an OpenGL 3.3 core context. Open makes the
 * context and the targets; drawing goes to an offscreen back buffer, which Present copies to a
 * front copy and from there to the window. State setters record values and references, and flush
 * the batch before a change, so that vertices batched earlier are drawn with the state they were
 * issued under. Window events move m_lossState away from D3D_OK, and Reset rebuilds the targets
 * and default states to bring it back. GL work needs MakeCurrent to have succeeded first.
 */
#include "platform/d3d9/D3D9Formats.h"
#include "platform/d3d9/D3D9Internal.h"
#include "platform/d3d9/D3D9Pipeline.h"
#include "platform/d3d9/D3D9Profile.h"
#include "platform/time/PlatformTime.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <SDL2/SDL.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{

// The software rasteriser takes the bins of every frame from the heap and
// gives them back once the frame is drawn. With the C library's default
// threshold that memory goes back to the system at the end of each frame,
// and the next frame faults every page of it in again (on the drawing thread,
// inside the draw calls). Memory freed at the top of the heap stays there up
// to this much, for the next frame to take.
constexpr int KEEP_FREED_HEAP_BYTES = 256 * 1024 * 1024;

void KeepFreedHeapForNextFrame()
{
    mallopt(M_TRIM_THRESHOLD, KEEP_FREED_HEAP_BYTES);
}

// Picks the GL storage for a depth format. 0 means unsupported, and Open and Reset use that to
// refuse a format before they build anything. D15S1 and D24X4S4 share the 24 depth and 8 stencil
// bits of D24S8.
GLenum DepthStorage(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    case D3DFMT_D32:
        return GL_DEPTH_COMPONENT32;
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
        return GL_DEPTH24_STENCIL8;
    default:
        return 0;
    }
}

// Has to name the same formats for which DepthStorage returns a packed depth-stencil storage:
// BuildTargets chooses the attachment point by it, and Clear refuses a stencil clear without it.
bool HasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4;
}

// Grows a tracked array of T to at least count elements, zeroing the new ones.
template <class T> bool Grow(T*& array, uint32_t& have, uint32_t count, const char* owner)
{
    if (count <= have)
        return true;
    // The new array is filled before the old one goes, so after a failure array and have are
    // unchanged. Elements move as raw bytes, so T has to be trivially copyable. Pointers into the
    // old array are dead once this succeeds.
    T* grown = TrackedNewArray<T>(owner, MEMCAT_DEFAULT, count).release();
    if (!grown)
        return false;
    std::memset(static_cast<void*>(grown), 0, sizeof(T) * count);
    if (array)
        std::memcpy(static_cast<void*>(grown), array, sizeof(T) * have);
    TrackedDeleteArray(owner, array);
    array = grown;
    have = count;
    return true;
}

// Holds a new reference in a binding slot and lets go of the one it replaces;
// taking the new one first keeps rebinding the same object safe.
template <class T> void Rebind(T*& slot, T* object)
{
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

// Hands out an object just made once its storage is in place (stored); one
// that could not get it is let go.
template <class T> HRESULT HandOut(T* made, HRESULT stored, T** out)
{
    if (FAILED(stored))
    {
        made->Release();
        return stored;
    }
    *out = made;
    return D3D_OK;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and teardown

IDirect3DDevice9::IDirect3DDevice9(IDirect3D9* d3d, uint32_t adapter, const D3DCAPS9& caps,
                                   uint32_t behaviour)
    : m_d3d(d3d), m_adapter(adapter), m_caps(caps), m_behaviour(behaviour)
{
    // The matching Release is the last act of the destructor, which keeps the IDirect3D9 object
    // alive for as long as the device may use it.
    m_d3d->AddRef();
    m_pipeline = TrackedNew<D3D9Pipeline>("IDirect3DDevice9::IDirect3DDevice9", MEMCAT_DEFAULT);
}

// Tears down in order of dependency. Bound resources go while the context still exists, because a
// buffer's destructor deletes its GL name through MakeCurrent; then come the pipeline's GL objects
// and the targets, then the context, and the window if Open created it. It also cleans up after an
// Open that failed part-way, which is why the steps test whether their part was ever made.
IDirect3DDevice9::~IDirect3DDevice9()
{
    m_batchVertexCount = 0; // nothing is left to show it on
    if (m_watching)
        D3D9UnregisterDevice(this);
    for (IDirect3DBaseTexture9*& t : m_textures)
        if (t)
        {
            t->Release();
            t = nullptr;
        }
    for (IDirect3DVertexBuffer9*& s : m_streams)
        if (s)
        {
            s->Release();
            s = nullptr;
        }
    if (m_indices)
        m_indices->Release();
    if (m_declaration)
        m_declaration->Release();
    m_indices = nullptr;
    m_declaration = nullptr;
    if (m_vertexShader)
        m_vertexShader->Release();
    if (m_pixelShader)
        m_pixelShader->Release();
    m_vertexShader = nullptr;
    m_pixelShader = nullptr;
    if (m_context)
    {
        MakeCurrent();
        if (m_pipeline)
            m_pipeline->ReleaseGL();
        FreeTargets();
        if (m_vao)
            glDeleteVertexArrays(1, &m_vao);
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
    }
    if (m_ownWindow && m_window)
        SDL_DestroyWindow(m_window);
    m_pipeline.reset();
    TrackedDeleteArray("IDirect3DDevice9::~IDirect3DDevice9", m_lights);
    TrackedDeleteArray("IDirect3DDevice9::~IDirect3DDevice9", m_lightEnabled);
    TrackedDeleteArray("IDirect3DDevice9::~IDirect3DDevice9", m_palettes);
    m_d3d->Release();
}

// Skips the SDL call when the context is already current. False means there is no usable context,
// and the caller must not go on to issue GL calls.
bool IDirect3DDevice9::MakeCurrent()
{
    if (!m_context)
        return false;
    if (SDL_GL_GetCurrentContext() == m_context)
        return true;
    return SDL_GL_MakeCurrent(m_window, m_context) == 0;
}

namespace
{
// Presents wait for the display's refresh where the driver offers it, also
// for the immediate interval a windowed device asks for: with no frame
// limiter in the loop, an unsynchronised present runs frames back to back
// and keeps a whole core busy. Adaptive synchronisation comes first, so that
// a late frame is shown at once rather than a refresh later. Drivers with no
// display (offscreen, dummy) have no refresh to wait for: WaitOutRefresh
// paces their shown windows.
void ApplySwapInterval(uint32_t presentationInterval)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
    {
        SDL_GL_SetSwapInterval(0);
        return;
    }
    // The immediate interval tries adaptive synchronisation (-1) and, if that is refused, falls
    // through to a plain wait of one refresh. The other intervals start at that plain wait.
    if (presentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE && SDL_GL_SetSwapInterval(-1) == 0)
        return;
    if (SDL_GL_SetSwapInterval(1) == 0)
        return;
    LogInfo("IDirect3DDevice9::Present", "the driver does not synchronise presents: %s", SDL_GetError());
    SDL_GL_SetSwapInterval(0);
}
} // namespace

namespace
{
// A steady clock does not jump back when the system time is changed, so the unsigned differences
// taken in WaitOutRefresh cannot wrap.
uint64_t SteadyNs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}
} // namespace

// Gives the nanoseconds a present should still wait. A swap that took half a period or more counts
// as having waited for the display already. At 60 Hz the period is 16666666: with 5000000 since
// the last present and a swap of 200000 the wait is 11666666, while a swap of 9000000 gives 0. A
// rate of 0 is taken as 60 Hz. The test against the period also keeps the final subtraction from
// wrapping.
uint64_t D3D9PresentWaitNs(uint64_t sinceLastPresentNs, uint64_t swapNs, uint32_t refreshHz)
{
    const uint64_t period = 1000000000ull / (refreshHz ? refreshHz : 60u);
    if (swapNs >= period / 2 || sinceLastPresentNs >= period)
        return 0;
    return period - sinceLastPresentNs;
}

// The message loop has no frame limiter of its own: where the swap does not
// wait for the display (no synchronisation offered, a virtual or offscreen
// display), the present waits out the rest of the refresh, so that an idle
// menu does not keep a core busy. A hidden window (tests, tools) shows
// nothing and is never held back, nor is any window while the clocks read a
// manual counter: a frame then lasts the time its driver gives it, and
// waiting for the display only slows the run.
void IDirect3DDevice9::WaitOutRefresh(uint64_t swapStartNs)
{
    uint64_t now = SteadyNs();
    // m_lastPresentNs is 0 until the first present, which has nothing to measure from and so does
    // not wait.
    if (m_lastPresentNs && !(SDL_GetWindowFlags(m_window) & SDL_WINDOW_HIDDEN) &&
        !PlatformTimeCounterIsManual())
    {
        SDL_DisplayMode mode = {};
        const uint32_t refresh = SDL_GetWindowDisplayMode(m_window, &mode) == 0 && mode.refresh_rate > 0
                                     ? uint32_t(mode.refresh_rate)
                                     : 0u;
        const uint64_t wait = D3D9PresentWaitNs(now - m_lastPresentNs, now - swapStartNs, refresh);
        if (wait)
        {
            std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            // Read again after the sleep, so that the next present measures from the end of this
            // wait and not from its start.
            now = SteadyNs();
            ++m_counters.refreshWaits;
        }
    }
    m_lastPresentNs = now;
}

// Checks the parameters before creating anything, then sets up the window, the context, the base
// GL state, the window mode and the targets. A failure part-way returns at once and leaves what
// was made so far to the destructor.
HRESULT IDirect3DDevice9::Open(HWND focusWindow, D3DPRESENT_PARAMETERS* params)
{
    if (params->BackBufferCount > 1 || params->MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    if (!params->Windowed && (params->BackBufferWidth == 0 || params->BackBufferHeight == 0))
        return D3DERR_INVALIDCALL;
    if (params->EnableAutoDepthStencil && !DepthStorage(params->AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;

    m_window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    if (!m_window)
    {
        // No window of the game's (tests, tools): a hidden one of our own.
        const int w = params->BackBufferWidth ? (int)params->BackBufferWidth : 640;
        const int h = params->BackBufferHeight ? (int)params->BackBufferHeight : 480;
        m_window = SDL_CreateWindow("Quillon II", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window)
        {
            LogError("IDirect3DDevice9::Open", "no window for the device: %s", SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        // Set once the window exists. A window passed in belongs to the caller, and the destructor
        // leaves it alone.
        m_ownWindow = true;
    }

    KeepFreedHeapForNextFrame();
    // SDL reads these attributes when it creates the context, so they have to be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context)
    {
        LogError("IDirect3DDevice9::Open", "no OpenGL 3.3 context: %s", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    // epoxy_gl_version gives ten times the major version plus the minor one, so 33 is OpenGL 3.3.
    if (!MakeCurrent() || epoxy_gl_version() < 33)
        return D3DERR_NOTAVAILABLE;

    // A core profile refuses to draw without a bound vertex array object, so the device makes and
    // binds one.
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    // Direct3D flat shading takes its colour from the first vertex of a triangle, whereas GL takes
    // the last unless told otherwise.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // With an alignment of 1, GL expects no padding at the end of a row, whatever its length in
    // bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    m_params = *params;
    if (m_params.BackBufferCount == 0)
        m_params.BackBufferCount = 1;
    m_params.hDeviceWindow = m_window;
    const HRESULT hr = ApplyWindowMode();
    if (FAILED(hr))
        return hr;
    const HRESULT built = BuildTargets();
    if (FAILED(built))
        return built;

    // Done only when everything is built. m_watching tells the destructor whether it has to
    // unregister.
    D3D9RegisterDevice(this);
    m_watching = true;
    return D3D_OK;
}

// Puts the window into the mode m_params asks for, then fills in what the caller left open: a zero
// width or height comes from the window's size, an unknown format from the desktop. It has to run
// before BuildTargets, which sizes its buffers from these values, and with the context current,
// because the swap interval belongs to the context.
HRESULT IDirect3DDevice9::ApplyWindowMode()
{
    // OnWindowEvent returns at once while this is set, so the switch made here does not count as a
    // mode change from outside.
    m_changingMode = true;
    if (!m_params.Windowed)
    {
        SDL_DisplayMode mode = {};
        mode.w = (int)m_params.BackBufferWidth;
        mode.h = (int)m_params.BackBufferHeight;
        mode.refresh_rate = (int)m_params.FullScreen_RefreshRateInHz;
        SDL_SetWindowDisplayMode(m_window, &mode);
        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN);
    }
    else if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN)
    {
        SDL_SetWindowFullscreen(m_window, 0);
    }
    m_changingMode = false;

    if (m_params.BackBufferWidth == 0 || m_params.BackBufferHeight == 0)
    {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        // At least one pixel, since a renderbuffer of size zero would make the framebuffer
        // incomplete.
        if (m_params.BackBufferWidth == 0)
            m_params.BackBufferWidth = w > 0 ? (uint32_t)w : 1;
        if (m_params.BackBufferHeight == 0)
            m_params.BackBufferHeight = h > 0 ? (uint32_t)h : 1;
    }
    if (m_params.BackBufferFormat == D3DFMT_UNKNOWN)
    {
        D3DDISPLAYMODE desktop;
        m_d3d->GetAdapterDisplayMode(m_adapter, &desktop);
        m_params.BackBufferFormat = desktop.Format;
    }
    ApplySwapInterval(m_params.PresentationInterval);
    return D3D_OK;
}

// Builds the back buffer, its optional depth buffer and the front copy, then the surface objects
// that stand for them, and returns the render states and viewport to their defaults. The GL names
// are overwritten without a look at their old values, so Reset has to call FreeTargets first. If a
// target or surface cannot be made, everything built here is freed again.
HRESULT IDirect3DDevice9::BuildTargets()
{
    const GLsizei w = (GLsizei)m_params.BackBufferWidth;
    const GLsizei h = (GLsizei)m_params.BackBufferHeight;

    glGenFramebuffers(1, &m_backFbo);
    glGenRenderbuffers(1, &m_backColour);
    glBindRenderbuffer(GL_RENDERBUFFER, m_backColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backColour);
    if (m_params.EnableAutoDepthStencil)
    {
        const D3DFORMAT f = m_params.AutoDepthStencilFormat;
        glGenRenderbuffers(1, &m_backDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_backDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, DepthStorage(f), w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  HasStencil(f) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, m_backDepth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        FreeTargets();
        return D3DERR_OUTOFVIDEOMEMORY;
    }

    // The front copy keeps the last presented picture for GetFrontBufferData, because the window's
    // own back buffer is undefined after a swap. It needs no depth buffer.
    glGenFramebuffers(1, &m_frontFbo);
    glGenRenderbuffers(1, &m_frontColour);
    glBindRenderbuffer(GL_RENDERBUFFER, m_frontColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frontFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_frontColour);
    // glClear obeys the scissor and the write masks, so these are opened first; otherwise state
    // left from before a reset could limit the clears below.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | (m_backDepth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));

    D3DSURFACE_DESC desc = {};
    desc.Format = m_params.BackBufferFormat;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.Width = m_params.BackBufferWidth;
    desc.Height = m_params.BackBufferHeight;
    m_backBuffer = TrackedNew<IDirect3DSurface9>("IDirect3DDevice9::BuildTargets", MEMCAT_DEFAULT, this,
                                                 IDirect3DSurface9::KIND_BACK_BUFFER, desc, false)
                       .release();
    if (m_params.EnableAutoDepthStencil)
    {
        desc.Format = m_params.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        m_depthSurface = TrackedNew<IDirect3DSurface9>("IDirect3DDevice9::BuildTargets", MEMCAT_DEFAULT, this,
                                                       IDirect3DSurface9::KIND_DEPTH_STENCIL, desc, false)
                             .release();
    }
    if (!m_backBuffer || (m_params.EnableAutoDepthStencil && !m_depthSurface))
    {
        FreeTargets();
        return E_OUTOFMEMORY;
    }
    // A new stencil holds anything until it is cleared.
    m_stencilBox = D3DRECT{0, 0, int32_t(m_params.BackBufferWidth), int32_t(m_params.BackBufferHeight)};

    // A new back buffer: no clip from the old one, a check target of its size.
    ++m_targetSerial;
    m_clipOn = false;
    m_clipCount = 0;
    FreeCheckTarget();
    if (m_checkWanted)
        MakeCheckTarget();

    // A device starts (and comes back from a reset) with the states of a new device.
    D3D9Pipeline::DefaultRenderStates(m_renderStates);
    // Depth testing starts switched on exactly when the device has a depth buffer. This has to
    // follow DefaultRenderStates, which fills the same array.
    m_renderStates[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? 1 : 0;
    if (m_pipeline)
    {
        m_pipeline->ResetStates();
        // The code above called GL directly, so the pipeline must drop what it remembers of the GL
        // state.
        m_pipeline->ForgetGL();
    }
    m_viewport = D3DVIEWPORT9{0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.0f, 1.0f};
    ApplyViewport();
    return D3D_OK;
}

// Sets every name and pointer back to zero, so a second call does no harm, as when BuildTargets
// fails and the destructor runs later. GL ignores names of 0, so a missing depth buffer needs no
// test of its own.
void IDirect3DDevice9::FreeTargets()
{
    if (m_backBuffer)
    {
        m_backBuffer->Release();
        m_backBuffer = nullptr;
    }
    if (m_depthSurface)
    {
        m_depthSurface->Release();
        m_depthSurface = nullptr;
    }
    FreeCheckTarget();
    if (m_backFbo)
        glDeleteFramebuffers(1, &m_backFbo);
    if (m_frontFbo)
        glDeleteFramebuffers(1, &m_frontFbo);
    GLuint buffers[3] = {m_backColour, m_backDepth, m_frontColour};
    glDeleteRenderbuffers(3, buffers);
    m_backFbo = m_frontFbo = m_backColour = m_backDepth = m_frontColour = 0;
}

// ---------------------------------------------------------------------------
// Loss and reset

void IDirect3DDevice9::SetLossState(HRESULT state)
{
    FlushBatch();
    m_lossState = state;
}

// Turns window events into loss states. A full-screen device that is minimised or loses the focus
// becomes lost; when the window comes back the device is merely ready for a reset, and Reset has
// to do the rest. A windowed device is not lost by either event.
void IDirect3DDevice9::OnWindowEvent(uint32_t windowEvent)
{
    if (m_changingMode)
        return;
    const bool fullscreenWindow = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
    switch (windowEvent)
    {
    // The comparison is true on a mismatch. A windowed device whose window is full screen compares
    // true with true, and a full-screen device whose window is not compares false with false. An
    // ordinary resize of a windowed device matches neither and is ignored.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Only a change between windowed and full screen is a mode change.
        if (fullscreenWindow == (m_params.Windowed != 0))
            m_lossState = D3DERR_DEVICENOTRESET;
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        m_lossState = D3DERR_DEVICENOTRESET;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (!m_params.Windowed)
            m_lossState = D3DERR_DEVICELOST;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (m_lossState == D3DERR_DEVICELOST)
            m_lossState = D3DERR_DEVICENOTRESET;
        break;
    default:
        break;
    }
}

HRESULT IDirect3DDevice9::TestCooperativeLevel()
{
    return m_lossState;
}

// Works in two halves. Up to MakeCurrent the call can be refused with nothing altered beyond the
// batch being sent; after that the old targets are gone and the new parameters are in force.
// Textures and buffers the caller holds live on, but the device lets go of its bindings to them.
HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    if (m_lossState == D3DERR_DEVICELOST)
        return D3DERR_DEVICELOST;
    // As Direct3D 9 requires: every reference to the implicit surfaces must be
    // given back before a reset.
    if ((m_backBuffer && m_backBuffer->GetRefCount() > 1) ||
        (m_depthSurface && m_depthSurface->GetRefCount() > 1))
        return D3DERR_INVALIDCALL;
    FlushBatch();
    if (params->BackBufferCount > 1 ||
        (!params->Windowed && (!params->BackBufferWidth || !params->BackBufferHeight)) ||
        (params->EnableAutoDepthStencil && !DepthStorage(params->AutoDepthStencilFormat)))
        return D3DERR_INVALIDCALL;
    if (!MakeCurrent())
        return D3DERR_DEVICELOST;
    // Set before the old targets are freed, so that if a later step fails Present keeps refusing
    // and the caller can try Reset again.
    m_lossState = D3DERR_DEVICENOTRESET;
    FreeTargets();
    HWND window = m_window;
    m_params = *params;
    if (m_params.BackBufferCount == 0)
        m_params.BackBufferCount = 1;
    if (!m_params.hDeviceWindow)
        m_params.hDeviceWindow = window;
    m_window = m_params.hDeviceWindow;
    HRESULT hr = ApplyWindowMode();
    if (SUCCEEDED(hr))
        hr = BuildTargets();
    if (FAILED(hr))
        return hr;

    // Everything but the resources is forgotten by a reset.
    for (IDirect3DBaseTexture9*& t : m_textures)
        if (t)
        {
            t->Release();
            t = nullptr;
        }
    for (uint32_t i = 0; i < MAX_STREAMS; ++i)
        SetStreamSource(i, nullptr, 0, 0);
    SetIndices(nullptr);
    SetVertexDeclaration(nullptr);
    m_fvf = 0;
    SetVertexShader(nullptr);
    SetPixelShader(nullptr);
    if (m_lightEnabled)
        std::memset(m_lightEnabled, 0, m_lightCount);
    std::memset(&m_material, 0, sizeof(m_material));
    m_lossState = D3D_OK;
    ++m_counters.resets;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Frame

HRESULT IDirect3DDevice9::BeginScene()
{
    FlushBatch();
    // The flag pairs the calls: a second BeginScene with no EndScene between them fails, and so
    // does an EndScene on its own.
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = 1;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene()
{
    FlushBatch();
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = 0;
    return D3D_OK;
}

// Shows the back buffer in two copies: one to one into the front copy, then scaled to the window's
// drawable area, which may have another size. The rectangles and the window passed in are ignored.
// Both loss states come out as D3DERR_DEVICELOST here; TestCooperativeLevel tells them apart.
HRESULT IDirect3DDevice9::Present(const RECT*, const RECT*, HWND, const void*)
{
    FlushBatch();
    if (m_lossState != D3D_OK)
        return D3DERR_DEVICELOST;
    if (!MakeCurrent())
        return D3DERR_DEVICELOST;
    const GLint w = (GLint)m_params.BackBufferWidth, h = (GLint)m_params.BackBufferHeight;
    // Blits obey the scissor too, so one left on would cut the picture.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frontFbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_window, &dw, &dh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frontFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Taken just before the swap, so that WaitOutRefresh can tell whether the swap itself waited
    // for the display.
    const uint64_t swapStart = SteadyNs();
    SDL_GL_SwapWindow(m_window);
    WaitOutRefresh(swapStart);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    ++m_counters.presents;
    return D3D_OK;
}

// Clears the chosen buffers once for each given rectangle, or once for the whole viewport when
// count is 0. The scissor does the limiting, because glClear takes no notice of the viewport. The
// argument checks come before the flush, so a call with bad arguments changes nothing.
HRESULT IDirect3DDevice9::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR colour,
                                float z, uint32_t stencil)
{
    if ((count && !rects) || !flags)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && !m_depthSurface)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && (!m_depthSurface || !HasStencil(m_depthSurface->Desc().Format)))
        return D3DERR_INVALIDCALL;
    FlushBatch();
    if (!MakeCurrent())
        return D3DERR_DEVICELOST;
    ++m_counters.clears;

    glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        // glClear obeys the write masks, so the mask of each buffer being cleared is opened here
        // and put back at the end.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                     (colour & 0xFF) / 255.0f, (colour >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(z < 0.0f ? 0.0 : (z > 1.0f ? 1.0 : (double)z));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        glStencilMask(0xFF);
        glClearStencil((GLint)(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }

    // A clear touches only the viewport (and the given rectangles within it).
    const int32_t vx1 = (int32_t)m_viewport.X, vy1 = (int32_t)m_viewport.Y;
    const int32_t vx2 = vx1 + (int32_t)m_viewport.Width, vy2 = vy1 + (int32_t)m_viewport.Height;
    glEnable(GL_SCISSOR_TEST);
    const uint32_t n = count ? count : 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        int32_t x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
        if (count)
        {
            // Keeps the part of the rectangle that lies inside the viewport. With a viewport from
            // 0 to 640 and a rectangle from 600 to 700, x1 is 600 and x2 is 640. A rectangle
            // wholly outside ends with x2 <= x1 and is skipped.
            x1 = rects[i].x1 > x1 ? rects[i].x1 : x1;
            y1 = rects[i].y1 > y1 ? rects[i].y1 : y1;
            x2 = rects[i].x2 < x2 ? rects[i].x2 : x2;
            y2 = rects[i].y2 < y2 ? rects[i].y2 : y2;
        }
        if (x2 <= x1 || y2 <= y1)
            continue;
        ClearBox(mask, x1, y1, x2, y2);
        if (flags & D3DCLEAR_STENCIL)
        {
            // m_stencilBox bounds the pixels whose stencil may differ from 0. A clear to another
            // value widens it. A clear to 0 empties it only when it covers the whole box, since a
            // partial one can leave other values behind: a box from 100 to 200 is emptied by a
            // clear from 0 to 640 but kept as it is by one from 150 to 640.
            const D3DRECT& had = m_stencilBox;
            if ((stencil & 0xFF) != 0)
                GrowBox(m_stencilBox, D3DRECT{x1, y1, x2, y2});
            else if (x1 <= had.x1 && y1 <= had.y1 && had.x2 <= x2 && had.y2 <= y2)
                m_stencilBox = D3DRECT{0, 0, 0, 0};
        }
    }
    glDisable(GL_SCISSOR_TEST);

    // Put back the write masks the render states ask for.
    const uint32_t write = m_renderStates[D3DRS_COLORWRITEENABLE];
    glColorMask((write & 1) != 0, (write & 2) != 0, (write & 4) != 0, (write & 8) != 0);
    glDepthMask(m_renderStates[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glStencilMask(m_renderStates[D3DRS_STENCILWRITEMASK] & 0xFF);
    // The masks were changed here without the pipeline, so what it remembers of them is out of
    // date.
    if (m_pipeline)
        m_pipeline->ForgetWriteMasks();
    return D3D_OK;
}

// Direct3D measures Y from the top of the target, GL from the bottom. On a target 480 high, Y 100
// and Height 200 give 480 - 300 = 180 as the lower edge.
void IDirect3DDevice9::ApplyViewport()
{
    const GLint targetH = (GLint)m_params.BackBufferHeight;
    glViewport((GLint)m_viewport.X, targetH - (GLint)(m_viewport.Y + m_viewport.Height),
               (GLsizei)m_viewport.Width, (GLsizei)m_viewport.Height);
    glDepthRange(m_viewport.MinZ, m_viewport.MaxZ);
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport)
{
    // The sums are taken in 64 bits because they could wrap in 32 and slip under the limit:
    // 0xFFFFFFFF + 2 would come out as 1.
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 ||
        (uint64_t)viewport->X + viewport->Width > m_params.BackBufferWidth ||
        (uint64_t)viewport->Y + viewport->Height > m_params.BackBufferHeight || viewport->MinZ < 0.0f ||
        viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ)
        return D3DERR_INVALIDCALL;
    // Setting the same viewport again keeps the batch open. A different one sends the batch first,
    // while GL still has the old viewport.
    if (std::memcmp(&m_viewport, viewport, sizeof(m_viewport)) != 0)
        FlushBatch();
    m_viewport = *viewport;
    if (MakeCurrent())
        ApplyViewport();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = m_caps;
    return D3D_OK;
}

// The caller receives a reference of its own and has to release it.
HRESULT IDirect3DDevice9::GetDirect3D(IDirect3D9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    m_d3d->AddRef();
    *out = m_d3d;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Targets and read-back

HRESULT IDirect3DDevice9::GetRenderTarget(uint32_t index, IDirect3DSurface9** out)
{
    if (!out || index != 0 || !m_backBuffer)
        return D3DERR_INVALIDCALL;
    // This counts as an outstanding reference for Reset, which fails until the caller has released
    // it. GetBackBuffer comes through here as well.
    m_backBuffer->AddRef();
    *out = m_backBuffer;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(uint32_t index, IDirect3DSurface9* surface)
{
    // Only the back buffer is a render target in this layer.
    if (index != 0 || !surface || surface != m_backBuffer)
        return D3DERR_INVALIDCALL;
    FlushBatch();
    // In Direct3D 9, setting the render target puts the viewport back to the full surface, even
    // when the same surface is set again.
    m_viewport = D3DVIEWPORT9{0, 0, m_params.BackBufferWidth, m_params.BackBufferHeight, 0.0f, 1.0f};
    if (MakeCurrent())
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
        ApplyViewport();
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!m_depthSurface)
        return D3DERR_NOTAVAILABLE;
    m_depthSurface->AddRef();
    *out = m_depthSurface;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t, IDirect3DSurface9** out)
{
    if (swapChain != 0 || index != 0)
        return D3DERR_INVALIDCALL;
    return GetRenderTarget(0, out);
}

// Copies the back buffer out with its top row first, one 0xAARRGGBB value per pixel. The size
// given has to match the back buffer exactly, since rows are written width values apart. The flush
// makes draws still in the batch show up in the result.
HRESULT IDirect3DDevice9::ReadRenderTarget(uint32_t* argb, uint32_t width, uint32_t height)
{
    if (!argb || width != m_params.BackBufferWidth || height != m_params.BackBufferHeight || !MakeCurrent())
        return D3DERR_INVALIDCALL;
    FlushBatch();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFbo);
    // Read one row at a time to turn the picture over: y = 0 takes GL's row height - 1, which is
    // the top one.
    for (uint32_t y = 0; y < height; ++y)
        glReadPixels(0, (GLint)(height - 1 - y), (GLsizei)width, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     argb + (size_t)y * width);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    return D3D_OK;
}

// Reads the front copy, so the result is the picture last presented and not what has been drawn
// since; that is why no flush is needed. The destination must be at least as large as the back
// buffer, and pixels beyond that size are left alone.
HRESULT IDirect3DDevice9::GetFrontBufferData(uint32_t swapChain, IDirect3DSurface9* destination)
{
    if (swapChain != 0 || !destination)
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& d = destination->Desc();
    if (d.Format != D3DFMT_A8R8G8B8 || (d.Pool != D3DPOOL_SYSTEMMEM && d.Pool != D3DPOOL_SCRATCH) ||
        d.Width < m_params.BackBufferWidth || d.Height < m_params.BackBufferHeight)
        return D3DERR_INVALIDCALL;
    if (m_lossState != D3D_OK)
        return D3DERR_DEVICELOST;
    D3D9LevelStore* store = destination->GetStore();
    if (!store || !store->bytes || !MakeCurrent())
        return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frontFbo);
    for (uint32_t y = 0; y < m_params.BackBufferHeight; ++y)
    {
        uint8_t* row = store->bytes + (size_t)y * (uint32_t)store->pitch;
        glReadPixels(0, (GLint)(m_params.BackBufferHeight - 1 - y), (GLsizei)m_params.BackBufferWidth, 1,
                     GL_BGRA, GL_UNSIGNED_BYTE, row);
        // The bytes lie in the order B, G, R, A, so byte 3 of each pixel is alpha. The copied
        // alpha is whatever drawing left there, and is replaced to make the picture opaque.
        for (uint32_t x = 0; x < m_params.BackBufferWidth; ++x)
            row[x * 4 + 3] = 0xFF;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    destination->Changed();
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Resource creation

HRESULT IDirect3DDevice9::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out, void*)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The full chain is both the upper limit for levels and the number used when levels is 0.
    const uint32_t full = D3D9FullMipChain(width, height);
    if (width == 0 || height == 0 || levels > full || width > m_caps.MaxTextureWidth ||
        height > m_caps.MaxTextureHeight || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    if (FAILED(m_d3d->CheckDeviceFormat(m_adapter, D3DDEVTYPE_HAL,
                                        m_d3d->GetProfile(m_adapter)->desktop.Format, 0, D3DRTYPE_TEXTURE,
                                        format)))
        return D3DERR_INVALIDCALL;
    IDirect3DTexture9* texture =
        TrackedNew<IDirect3DTexture9>("IDirect3DDevice9::CreateTexture", MEMCAT_DEFAULT, this, pool, usage)
            .release();
    if (!texture)
        return E_OUTOFMEMORY;
    return HandOut(texture, texture->Initialise(width, height, levels ? levels : full, 1, format), out);
}

HRESULT IDirect3DDevice9::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DCubeTexture9** out, void*)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const uint32_t full = D3D9FullMipChain(edge, edge);
    if (edge == 0 || levels > full || edge > m_caps.MaxTextureWidth ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    if (FAILED(m_d3d->CheckDeviceFormat(m_adapter, D3DDEVTYPE_HAL,
                                        m_d3d->GetProfile(m_adapter)->desktop.Format, 0, D3DRTYPE_CUBETEXTURE,
                                        format)))
        return D3DERR_INVALIDCALL;
    IDirect3DCubeTexture9* texture = TrackedNew<IDirect3DCubeTexture9>("IDirect3DDevice9::CreateCubeTexture",
                                                                       MEMCAT_DEFAULT, this, pool, usage)
                                         .release();
    if (!texture)
        return E_OUTOFMEMORY;
    // Takes the same path as a flat texture, with both sides equal and 6 faces in place of 1.
    return HandOut(texture, texture->Initialise(edge, edge, levels ? levels : full, 6, format), out);
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** out, void*)
{
    if (!out || length == 0 || pool == D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    IDirect3DVertexBuffer9* buffer =
        TrackedNew<IDirect3DVertexBuffer9>("IDirect3DDevice9::CreateVertexBuffer", MEMCAT_DEFAULT, this,
                                           length, usage, fvf, pool)
            .release();
    if (!buffer)
        return E_OUTOFMEMORY;
    return HandOut(buffer, buffer->GetBytes() ? D3D_OK : E_OUTOFMEMORY, out);
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** out, void*)
{
    if (!out || length == 0 || pool == D3DPOOL_SCRATCH ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    IDirect3DIndexBuffer9* buffer =
        TrackedNew<IDirect3DIndexBuffer9>("IDirect3DDevice9::CreateIndexBuffer", MEMCAT_DEFAULT, this, length,
                                          usage, format, pool)
            .release();
    if (!buffer)
        return E_OUTOFMEMORY;
    return HandOut(buffer, buffer->GetBytes() ? D3D_OK : E_OUTOFMEMORY, out);
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DSurface9** out, void*)
{
    if (!out || width == 0 || height == 0 || pool == D3DPOOL_MANAGED || !D3D9GetFormatInfo(format).known)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc = {};
    desc.Format = format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Pool = pool;
    desc.Width = width;
    desc.Height = height;
    IDirect3DSurface9* surface =
        TrackedNew<IDirect3DSurface9>("IDirect3DDevice9::CreateOffscreenPlainSurface", MEMCAT_DEFAULT, this,
                                      IDirect3DSurface9::KIND_PLAIN, desc, true)
            .release();
    if (!surface)
        return E_OUTOFMEMORY;
    return HandOut(surface, surface->m_own.Allocate(format, width, height) ? D3D_OK : E_OUTOFMEMORY, out);
}

HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** out)
{
    if (!elements || !out)
        return D3DERR_INVALIDCALL;
    // Counts the elements up to the end marker, whose Stream is 0xFF. A list with no marker among
    // its first MAX_ELEMENTS + 1 entries is refused, so the walk cannot run on without end.
    uint32_t count = 0;
    while (elements[count].Stream != 0xFF)
    {
        if (count == IDirect3DVertexDeclaration9::MAX_ELEMENTS || elements[count].Stream >= MAX_STREAMS)
            return D3DERR_INVALIDCALL;
        ++count;
    }
    IDirect3DVertexDeclaration9* declaration =
        TrackedNew<IDirect3DVertexDeclaration9>("IDirect3DDevice9::CreateVertexDeclaration", MEMCAT_DEFAULT)
            .release();
    if (!declaration)
        return E_OUTOFMEMORY;
    // The end marker is stored and counted too: three elements give an m_count of 4, and
    // GetDeclaration returns all four.
    std::memcpy(declaration->m_elements, elements, sizeof(D3DVERTEXELEMENT9) * (count + 1));
    declaration->m_count = count + 1;
    *out = declaration;
    return D3D_OK;
}

// Copies a rectangle between the memory copies of two surfaces of the same format, with no scaling
// or conversion. A null rectangle means the whole source and a null point the top left corner. The
// rectangle has to fit in both surfaces; it is refused rather than clipped.
HRESULT IDirect3DDevice9::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                        IDirect3DSurface9* destination, const POINT* destinationPoint)
{
    if (!source || !destination || source->Desc().Format != destination->Desc().Format)
        return D3DERR_INVALIDCALL;
    D3D9LevelStore* from = source->GetStore();
    D3D9LevelStore* to = destination->GetStore();
    if (!from || !to || !from->bytes || !to->bytes)
        return D3DERR_INVALIDCALL;
    // Draws in the batch may still need the destination's old pixels, so they are sent before the
    // bytes change.
    FlushBatch();
    const D3DFORMAT format = source->Desc().Format;
    RECT r = sourceRect ? *sourceRect : RECT{0, 0, (int32_t)from->width, (int32_t)from->height};
    const POINT p = destinationPoint ? *destinationPoint : POINT{0, 0};
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > (int32_t)from->width ||
        r.bottom > (int32_t)from->height || p.x < 0 || p.y < 0 || p.x + w > (int32_t)to->width ||
        p.y + h > (int32_t)to->height)
        return D3DERR_INVALIDCALL;
    const D3D9FormatInfo info = D3D9GetFormatInfo(format);
    uint32_t rowBytes, rows, fromX, fromY, toX, toY;
    if (info.blockBytes)
    {
        // Block-compressed formats store 4 by 4 pixels together, so a copy has to start on a block
        // edge in both surfaces. Joining the four values with or tests them at once: 8 and 4 leave
        // the low two bits clear, 6 does not.
        if ((r.left | r.top | p.x | p.y) & 3)
            return D3DERR_INVALIDCALL;
        rowBytes = D3D9RowPitch(format, (uint32_t)w);
        rows = D3D9RowCount(format, (uint32_t)h);
        // Offsets count in blocks here. With 8-byte blocks, left 16 is block 4 and starts at byte
        // 32, and top 8 is block row 2.
        fromX = (uint32_t)r.left / 4 * info.blockBytes;
        fromY = (uint32_t)r.top / 4;
        toX = (uint32_t)p.x / 4 * info.blockBytes;
        toY = (uint32_t)p.y / 4;
    }
    else
    {
        rowBytes = (uint32_t)w * info.bytesPerPixel;
        rows = (uint32_t)h;
        fromX = (uint32_t)r.left * info.bytesPerPixel;
        fromY = (uint32_t)r.top;
        toX = (uint32_t)p.x * info.bytesPerPixel;
        toY = (uint32_t)p.y;
    }
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(to->bytes + (size_t)(toY + y) * (uint32_t)to->pitch + toX,
                    from->bytes + (size_t)(fromY + y) * (uint32_t)from->pitch + fromX, rowBytes);
    destination->Changed();
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Fixed-function records and palettes

HRESULT IDirect3DDevice9::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    if (std::memcmp(&m_material, material, sizeof(m_material)) != 0)
        FlushBatch();
    m_material = *material;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = m_material;
    return D3D_OK;
}

// Stores a light, growing both light arrays to reach its index. Index 7 on a fresh device makes
// eight records. Records 0 to 6 are zeroed, and their Type of 0 marks them as never set, so
// GetLight and GetLightEnable refuse them.
HRESULT IDirect3DDevice9::SetLight(uint32_t index, const D3DLIGHT9* light)
{
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL || index > 0xFFFF)
        return D3DERR_INVALIDCALL;
    FlushBatch();
    uint32_t have = m_lightCount;
    if (!Grow(m_lights, have, index + 1, "IDirect3DDevice9::SetLight"))
        return E_OUTOFMEMORY;
    uint32_t haveEnabled = m_lightCount;
    if (!Grow(m_lightEnabled, haveEnabled, index + 1, "IDirect3DDevice9::SetLight"))
        return E_OUTOFMEMORY;
    // Raised only when both arrays have grown. If the second one fails, the old count still holds
    // for both, and the first is merely longer than it says.
    m_lightCount = have;
    m_lights[index] = *light;
    ++m_counters.lightsSet;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetLight(uint32_t index, D3DLIGHT9* light)
{
    if (!light || index >= m_lightCount || m_lights[index].Type == 0)
        return D3DERR_INVALIDCALL;
    *light = m_lights[index];
    return D3D_OK;
}

// A light that was never set is first created through SetLight, which also makes m_lightEnabled
// long enough for the write at the end. This happens even when enable is 0.
HRESULT IDirect3DDevice9::LightEnable(uint32_t index, int32_t enable)
{
    if (index > 0xFFFF)
        return D3DERR_INVALIDCALL;
    FlushBatch();
    if (index >= m_lightCount || m_lights[index].Type == 0)
    {
        // Enabling a light never set gives it the default record: a white
        // directional light along +z.
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        const HRESULT hr = SetLight(index, &light);
        --m_counters.lightsSet;
        if (FAILED(hr))
            return hr;
    }
    m_lightEnabled[index] = enable ? 1 : 0;
    ++m_counters.lightEnables;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetLightEnable(uint32_t index, int32_t* enable)
{
    if (!enable || index >= m_lightCount || m_lights[index].Type == 0)
        return D3DERR_INVALIDCALL;
    *enable = m_lightEnabled[index];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPaletteEntries(uint32_t paletteNumber, const PALETTEENTRY* entries)
{
    if (!entries || paletteNumber >= MAX_PALETTES)
        return D3DERR_INVALIDCALL;
    FlushBatch();
    // Grow counts entries, 256 to a palette. Setting palette 2 first makes 768 entries and an
    // m_paletteCount of 3, with palettes 0 and 1 all zero.
    uint32_t have = m_paletteCount * 256;
    if (!Grow(m_palettes, have, (paletteNumber + 1) * 256, "IDirect3DDevice9::SetPaletteEntries"))
        return E_OUTOFMEMORY;
    m_paletteCount = have / 256;
    std::memcpy(m_palettes + (size_t)paletteNumber * 256, entries, sizeof(PALETTEENTRY) * 256);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetPaletteEntries(uint32_t paletteNumber, PALETTEENTRY* entries)
{
    if (!entries || paletteNumber >= m_paletteCount)
        return D3DERR_INVALIDCALL;
    std::memcpy(entries, m_palettes + (size_t)paletteNumber * 256, sizeof(PALETTEENTRY) * 256);
    return D3D_OK;
}

// The pointer leads into m_palettes and is dead once SetPaletteEntries grows that array, so it
// must not be kept across such a call. A number beyond the palettes made so far gives null.
const PALETTEENTRY* IDirect3DDevice9::GetPalette(uint32_t number) const
{
    return number < m_paletteCount ? m_palettes + (size_t)number * 256 : nullptr;
}

HRESULT IDirect3DDevice9::SetCurrentTexturePalette(uint32_t paletteNumber)
{
    if (paletteNumber >= m_paletteCount)
        return D3DERR_INVALIDCALL;
    if (paletteNumber != m_currentPalette)
        FlushBatch();
    m_currentPalette = paletteNumber;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetCurrentTexturePalette(uint32_t* paletteNumber)
{
    if (!paletteNumber)
        return D3DERR_INVALIDCALL;
    *paletteNumber = m_currentPalette;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// States and bindings (kept here; drawing with them comes with the pipeline)

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    if (state >= D3D9_RENDER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    // The flush comes before the store, so the batched vertices are drawn with the old value. An
    // unchanged value skips the flush and lets the batch go on growing, though it still counts in
    // renderStatesSent.
    if (m_renderStates[state] != value)
        FlushBatch();
    m_renderStates[state] = value;
    ++m_counters.renderStatesSent;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value)
{
    if (state >= D3D9_RENDER_STATE_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = m_renderStates[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= MAX_TEXTURE_STAGES)
        return D3DERR_INVALIDCALL;
    // The flush also has to come before Rebind, which may drop the last reference to a texture
    // that the batched vertices still use.
    if (m_textures[stage] != texture)
        FlushBatch();
    Rebind(m_textures[stage], texture);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTexture(uint32_t stage, IDirect3DBaseTexture9** out)
{
    if (stage >= MAX_TEXTURE_STAGES || !out)
        return D3DERR_INVALIDCALL;
    *out = m_textures[stage];
    // An empty stage succeeds with a null pointer; otherwise the caller owns a reference and has
    // to release it.
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                          uint32_t stride)
{
    if (stream >= MAX_STREAMS)
        return D3DERR_INVALIDCALL;
    // Buffer, offset and stride together decide how vertices are read, so a change in any one of
    // them needs the flush.
    if (m_streams[stream] != buffer || m_streamOffsets[stream] != offset || m_streamStrides[stream] != stride)
        FlushBatch();
    Rebind(m_streams[stream], buffer);
    m_streamOffsets[stream] = offset;
    m_streamStrides[stream] = stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    if (m_indices != buffer)
        FlushBatch();
    Rebind(m_indices, buffer);
    return D3D_OK;
}

// The declaration and the FVF code are kept side by side: setting one does not clear the other,
// and Reset clears both.
HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    if (m_declaration != declaration)
        FlushBatch();
    Rebind(m_declaration, declaration);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(uint32_t fvf)
{
    if (m_fvf != fvf)
        FlushBatch();
    m_fvf = fvf;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetFVF(uint32_t* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = m_fvf;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader)
{
    if (m_vertexShader != shader)
        FlushBatch();
    Rebind(m_vertexShader, shader);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader)
{
    if (m_pixelShader != shader)
        FlushBatch();
    // Holds a reference for as long as the shader is bound, so the caller may release its own
    // straight away. Null leaves the slot empty, which is how Reset clears it.
    Rebind(m_pixelShader, shader);
    return D3D_OK;
}
