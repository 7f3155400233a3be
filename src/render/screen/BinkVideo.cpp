/*
 * Plays a movie full screen or in a chosen rectangle through the render device. Open picks the
 * sound track, opens the movie paused and makes a texture for its frames, or a plain surface when
 * no texture can be had. Frame is then called repeatedly: while playing, and once the movie's
 * clock allows, it decodes one frame, copies it into the texture or surface, draws, steps on
 * through Advance and presents. The play state gates all of this, and Advance ends it on the last
 * frame unless looping.
 */
#include "render/screen/BinkVideo.h"

#include "platform/video/Movie.h"
#include "render/RenderDevice.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"

#include <algorithm>



namespace
{

// The pre-transformed, coloured, textured vertex of screen quads (format 0x144).
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// Seven fields of four bytes each. The size is passed to DrawTriFanUP as the stride, so padding or
// an added field would break the match with SCREEN_VERTEX_FORMAT.
static_assert(sizeof(ScreenVertex) == 28);
constexpr uint32_t SCREEN_VERTEX_FORMAT = 0x144;

// The speech setting of the US variant of English.
constexpr int32_t SPEECH_US_ENGLISH = 6;

} // namespace

CBinkVideo::CBinkVideo()
    : m_pMovie(nullptr), m_pSurface(nullptr), m_pTexture(nullptr), m_TextureWidth(0),
      m_TextureHeight(0), m_SurfaceDesc{}, m_SoundSystemSet(0), m_Volume(1.0f)
{
}

CBinkVideo::~CBinkVideo()
{
    Close();
}

// Only language 0 looks at the speech setting: with speech 6 it gives track 0, with any other
// speech track 1. Languages without a case also fall back to track 1.
int32_t CBinkVideo::ChooseSoundTrack(int32_t language, int32_t speechLanguage)
{
    switch (language)
    {
    case 0:
        return speechLanguage == SPEECH_US_ENGLISH ? 0 : 1;
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 3;
    case 4:
        return 5;
    case 5:
        return 0;
    default:
        return 1;
    }
}

// Maps the numeric D3DFORMAT of the locked target to the pixel layout MovieCopyToBuffer is to
// write. 0 means no matching layout, and both frame paths test for it and skip the copy.
int32_t CBinkVideo::GetBinkSurfaceType(D3DFORMAT format)
{
    switch (int32_t(format))
    {
    case 20:
        return MOVIE_SURFACE_24;
    case 21:
    case 22:
        return MOVIE_SURFACE_32;
    case 23:
        return MOVIE_SURFACE_565;
    case 24:
    case 25:
        return MOVIE_SURFACE_555;
    case 26:
    case 30:
        return MOVIE_SURFACE_4444;
    default:
        return 0;
    }
}

// Smallest power of two from 256 to 2048 that holds the side: 100 gives 256, 640 gives 1024. Above
// 2048 it answers 0, which makes CreateTexture fail and Open turn to a surface.
uint32_t CBinkVideo::TextureSide(uint32_t side)
{
    for (uint32_t size = 256; size <= 2048; size *= 2)
        if (size >= side)
            return size;
    return 0;
}

int32_t CBinkVideo::Open(const char* fileName)
{
    // The callback is dropped on every Open, so a caller has to set it again afterwards.
    m_Callback = nullptr;
    m_State = VIDEO_STOPPED;
    // Without a locale or sound manager both values are 0, which selects track 1.
    const int32_t language = g_pLocale ? g_pLocale->m_CurrentLanguage : 0;
    const int32_t speech = g_pSoundManager ? int32_t(g_pSoundManager->speechLanguage) : 0;
    const int32_t track = ChooseSoundTrack(language, speech);
    MovieSetSoundTrack(uint32_t(track));
    if (!m_SoundSystemSet)
        m_SoundSystemSet = 1; // the game's audio output installs itself through MovieSetSoundSystem
    // A second movie opened without closing the first replaces it.
    Close();
    m_pMovie = MovieOpen(fileName);
    if (!m_pMovie)
        return 0;
    // The surface is only the fallback. If it fails too, Open still answers 1, and Frame runs the
    // movie without showing it.
    if (!CreateTexture())
        CreateSurface();
    // Held at the start until Play, so the movie's clock does not run on before the caller is
    // ready.
    MoviePause(m_pMovie, 1);
    m_State = VIDEO_PAUSED;
    MovieSetVolume(m_pMovie, uint32_t(track), int32_t(m_Volume * 16000.0f));
    return 1;
}

// Each pointer is cleared once released, so closing twice, or closing before anything was opened,
// does nothing.
void CBinkVideo::Close()
{
    if (m_pSurface)
    {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
    if (m_pTexture)
    {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    if (m_pMovie)
    {
        MovieClose(m_pMovie);
        m_pMovie = nullptr;
    }
}

int32_t CBinkVideo::CreateTexture()
{
    if (m_pTexture)
    {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    if (!m_pMovie || !g_pRenderDevice)
        return 0;
    const MovieInfo* info = MovieGetInfo(m_pMovie);
    uint32_t width = TextureSide(info->width);
    uint32_t height = TextureSide(info->height);
    if (!width || !height)
        return 0;
    if (FAILED(g_pRenderDevice->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                              &m_pTexture)))
    {
        // Square textures only on some devices: try the larger side both ways.
        width = height = std::max(width, height);
        m_pTexture = nullptr;
        if (FAILED(g_pRenderDevice->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                  &m_pTexture)))
        {
            m_pTexture = nullptr;
            return 0;
        }
    }
    // The sizes actually created are kept, because FrameToTexture divides the movie's size by them
    // to find its texture coordinates.
    m_TextureWidth = width;
    m_TextureHeight = height;
    return 1;
}

int32_t CBinkVideo::CreateSurface()
{
    // An existing surface is released and made again for the movie now open,
    // so that every movie played into a surface has one.
    if (m_pSurface)
    {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
    if (!m_pMovie || !g_pRenderDevice)
        return 0;
    const MovieInfo* info = MovieGetInfo(m_pMovie);
    // Direct3D's UpdateSurface needs source and target in the same format, so the surface takes
    // the back buffer's.
    const D3DFORMAT format = g_pRenderDevice->GetBackBufferDesc().Format;
    if (FAILED(g_pRenderDevice->CreateOffscreenSurface(info->width, info->height, format, &m_pSurface)) ||
        !m_pSurface)
    {
        m_pSurface = nullptr;
        return 0;
    }
    m_pSurface->GetDesc(&m_SurfaceDesc);
    return 1;
}

// Without looping, a movie of 100 frames finishes when frameNum is 99. The state then leaves
// VIDEO_PLAYING, so the next Frame returns at once and the last picture is not stepped past.
void CBinkVideo::Advance()
{
    const MovieInfo* info = MovieGetInfo(m_pMovie);
    if (!m_Loop && info->frames == info->frameNum + 1)
        m_State = VIDEO_FINISHED;
    else
        MovieNextFrame(m_pMovie);
}

// Answers 1 when a picture was presented, and 0 when there is no movie, it is not playing, the
// next frame is not yet due or there is nothing to show into.
int32_t CBinkVideo::Frame()
{
    if (!m_pMovie || m_State != VIDEO_PLAYING || MovieWait(m_pMovie))
        return 0;
    if (m_pTexture)
        return FrameToTexture();
    if (m_pSurface)
        return FrameToSurface();
    // Nothing to show into: the movie still runs to its end.
    MovieDoFrame(m_pMovie);
    Advance();
    return 0;
}

int32_t CBinkVideo::FrameToTexture()
{
    CRenderDevice* device = g_pRenderDevice;
    MovieDoFrame(m_pMovie);
    D3DSURFACE_DESC desc;
    m_pTexture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked;
    if (FAILED(m_pTexture->LockRect(0, &locked, nullptr, 0)))
        return 0;
    const int32_t type = GetBinkSurfaceType(desc.Format);
    if (!type)
    {
        m_pTexture->UnlockRect(0);
        return 0;
    }
    MovieCopyToBuffer(m_pMovie, locked.pBits, uint32_t(locked.Pitch), m_TextureHeight, 0, 0, type);
    m_pTexture->UnlockRect(0);

    // A scene is begun, and later ended, only if none is open, so a caller's own scene stays open.
    const int32_t began = device->GetSceneCount() <= 0;
    if (began)
        device->BeginScene();
    const uint32_t clear = device->SetClearColour(m_ClearColour);
    device->SetRenderMode(1);
    device->SetAlphaBlend(0);
    device->Clear(1);
    device->SetClearColour(clear);
    // Called after the clear and before the quad, so what it draws lies behind the movie; the
    // second call, with 1, comes after the quad and draws over it.
    if (m_Callback)
        m_Callback(m_CallbackUser, 0);
    const int32_t filter = device->SetBilinearFilter(1);
    device->SetFogEnable(0);

    const MovieInfo* info = MovieGetInfo(m_pMovie);
    const float backWidth = float(device->GetWidth());
    const float backHeight = float(device->GetHeight());
    float left, top, right, bottom;
    // The rectangle is in fractions of the back buffer: X 0.25 and width 0.5 on 1920 pixels span
    // 480 to 1440.
    if (m_RectSet)
    {
        left = backWidth * m_RectX;
        top = backHeight * m_RectY;
        right = left + backWidth * m_RectWidth;
        bottom = top + backHeight * m_RectHeight;
    }
    else
    {
        // The largest rectangle of the movie's shape, centred.
        const float videoAspect = float(info->width) / float(info->height);
        float width = backWidth, height = backHeight;
        // A 640 by 480 movie on 1920 by 1080 is the narrower shape, so it keeps the full height,
        // becomes 1440 wide and starts at 240.
        if (backWidth / backHeight > videoAspect)
            width = backHeight * videoAspect;
        else
            height = backWidth / videoAspect;
        left = (backWidth - width) * 0.5f;
        top = (backHeight - height) * 0.5f;
        right = left + width;
        bottom = top + height;
    }
    // The movie fills only the top left of the texture. At 640 by 480 in 1024 by 512 the quad
    // stops at u 0.625 and v 0.9375, leaving out the unused texels.
    const float u = float(info->width) / float(m_TextureWidth);
    const float v = float(info->height) / float(m_TextureHeight);
    ScreenVertex quad[4] = {
        {left, top, 0.5f, 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f},
        {right, top, 0.5f, 0.5f, 0xFFFFFFFFu, u, 0.0f},
        {right, bottom, 0.5f, 0.5f, 0xFFFFFFFFu, u, v},
        {left, bottom, 0.5f, 0.5f, 0xFFFFFFFFu, 0.0f, v},
    };
    device->SetFVF(SCREEN_VERTEX_FORMAT);
    device->SetTexture(0, m_pTexture);
    device->DrawTriFanUP(2, quad, sizeof(ScreenVertex));

    Advance();
    device->SetBilinearFilter(filter);
    if (m_Callback)
        m_Callback(m_CallbackUser, 1);
    if (began)
        device->EndScene();
    device->Present();
    return 1;
}

// Copies the frame pixel for pixel into the render target, since UpdateSurface cannot stretch. The
// movie therefore keeps its own size here, and the chosen rectangle is not used.
int32_t CBinkVideo::FrameToSurface()
{
    CRenderDevice* device = g_pRenderDevice;
    if (m_Callback)
        m_Callback(m_CallbackUser, 0);
    MovieDoFrame(m_pMovie);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(m_pSurface->LockRect(&locked, nullptr, 0)))
    {
        const int32_t type = GetBinkSurfaceType(m_SurfaceDesc.Format);
        if (type)
            MovieCopyToBuffer(m_pMovie, locked.pBits, uint32_t(locked.Pitch), m_SurfaceDesc.Height, 0, 0,
                              type);
        m_pSurface->UnlockRect();
    }
    IDirect3DSurface9* target = device->GetRenderTarget();
    const int32_t began = device->GetSceneCount() <= 0;
    if (began)
        device->BeginScene();
    const uint32_t clear = device->SetClearColour(m_ClearColour);
    device->SetRenderMode(1);
    device->SetAlphaBlend(0);
    device->Clear(1);
    device->SetClearColour(clear);
    const int32_t filter = device->SetBilinearFilter(0);
    if (target)
    {
        // Along each axis a smaller surface goes whole to the centre; a larger
        // one gives its middle part.
        const int32_t backWidth = int32_t(device->GetWidth()), backHeight = int32_t(device->GetHeight());
        const int32_t width = int32_t(m_SurfaceDesc.Width), height = int32_t(m_SurfaceDesc.Height);
        RECT source = {0, 0, width, height};
        POINT at = {0, 0};
        // With a back buffer 1920 wide, a 640 surface lands at x 640, while a 2048 one gives its
        // columns 64 to 1984.
        if (width < backWidth)
            at.x = (backWidth - width) / 2;
        else
        {
            source.left = (width - backWidth) / 2;
            source.right = source.left + backWidth;
        }
        if (height < backHeight)
            at.y = (backHeight - height) / 2;
        else
        {
            source.top = (height - backHeight) / 2;
            source.bottom = source.top + backHeight;
        }
        device->UpdateSurface(m_pSurface, &source, target, &at);
        // Gives back the reference obtained from GetRenderTarget; without it one would be left
        // over every frame.
        target->Release();
    }
    device->SetBilinearFilter(filter);
    Advance();
    if (m_Callback)
        m_Callback(m_CallbackUser, 1);
    if (began)
        device->EndScene();
    device->Present();
    return 1;
}

// Playing runs the movie's clock; stopped and paused both hold it.
void CBinkVideo::SetPlayState(int32_t state)
{
    if (m_State == state)
        return;
    if (m_pMovie)
        MoviePause(m_pMovie, state == VIDEO_PLAYING ? 0 : 1);
    m_State = state;
}

void CBinkVideo::Play()
{
    SetPlayState(VIDEO_PLAYING);
}

void CBinkVideo::Stop()
{
    SetPlayState(VIDEO_STOPPED);
}

void CBinkVideo::Pause()
{
    SetPlayState(VIDEO_PAUSED);
}

void CBinkVideo::ApplyVolume()
{
    // A volume of 1.0 is passed on as 16000, 0.5 as 8000. With no movie open nothing is sent, and
    // Open applies m_Volume itself.
    if (m_pMovie)
        MovieSetVolume(m_pMovie, 0, int32_t(m_Volume * 16000.0f));
}
