/*
 * Keeps the mip levels of 2-D and cube textures as CPU copies in their Direct3D format and mirrors
 * them into a GL texture object. A caller locks a level and writes into the copy, and unlocking
 * sends the whole level through one converter that ends in glTexImage2D. A surface is either a
 * view of one texture level, forwarding locks and reference counts to the texture, or owns a store
 * itself. Stores, surfaces and lock flags share one flat index: face times level count plus level.
 * Textures in the system-memory and scratch pools have no GL object, so their uploads do nothing.
 */
#include "platform/d3d9/D3D9Formats.h"
#include "platform/d3d9/D3D9Internal.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstring>

namespace
{

// Texture uploads use a unit of their own so that they never disturb the
// bindings of the drawing stages.
constexpr GLenum UPLOAD_UNIT = GL_TEXTURE0 + 15;

// Takes the number of faces, not a flag: six means a cube. The GL face targets are consecutive and
// in Direct3D's order, so face 2 gives the positive Y target.
GLenum FaceTarget(uint32_t faces, uint32_t face)
{
    return faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

} // namespace

int D3D9LevelStore::Allocate(D3DFORMAT format, uint32_t w, uint32_t h)
{
    // A store can be allocated again, so the old bytes go first. On failure the pointer stays
    // null, which callers test for.
    Free();
    width = w;
    height = h;
    // Rows are rows of storage: for block formats one row covers a line of blocks, so the size is
    // pitch times rows and not pitch times height.
    pitch = (int32_t)D3D9RowPitch(format, w);
    rows = D3D9RowCount(format, h);
    size = (uint32_t)pitch * rows;
    if (size == 0)
        return 0;
    bytes = TrackedNewArray<uint8_t>("D3D9LevelStore::Allocate", MEMCAT_DEFAULT, size).release();
    if (!bytes)
        return 0;
    // Zeroed because Initialise uploads the level before the caller has written to it.
    std::memset(bytes, 0, size);
    return 1;
}

// May be called repeatedly, since the pointer is cleared. The dimensions and pitch keep their last
// values, so only the pointer tells whether there is storage.
void D3D9LevelStore::Free()
{
    if (bytes)
    {
        TrackedDeleteArray("D3D9LevelStore::Free", bytes);
        bytes = nullptr;
    }
}

// Replaces one whole level of the texture bound to the active unit; the caller binds it and
// restores the state. There are three paths: decoded blocks, direct A8R8G8B8, and per-pixel
// conversion. If a temporary buffer cannot be allocated it returns without a word, and GL keeps
// the previous image.
void D3D9UploadTextureLevel(uint32_t target, uint32_t level, D3DFORMAT format, const D3D9LevelStore& store,
                            const PALETTEENTRY* palette)
{
    const GLsizei w = (GLsizei)store.width, h = (GLsizei)store.height;
    // Block formats go up decoded, as A8R8G8B8 below: a software rasteriser
    // decodes a compressed block again at every texel it fetches, several
    // times the cost of a plain texel for text and menu sprites.
    if (D3D9IsBlockFormat(format))
    {
        // The extra element keeps the request from being empty when a dimension is zero.
        TrackedArray<uint32_t> argb = TrackedNewArray<uint32_t>("D3D9UploadTextureLevel", MEMCAT_DEFAULT,
                                                                (size_t)store.width * store.height + 1);
        if (!argb || !store.bytes)
            return;
        D3D9DecodeBlockLevel(format, store.bytes, (uint32_t)store.pitch, store.width, store.height,
                             argb.get());
        glTexImage2D(target, (GLint)level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, argb.get());
        return;
    }
    // A8R8G8B8 is already B, G, R, A bytes in memory, which GL takes as they
    // stand (a movie uploads one such texture per frame).
    if (format == D3DFMT_A8R8G8B8 && store.pitch % 4 == 0)
    {
        // GL counts the row length in pixels, so a pitch of 256 bytes becomes 64. It is global
        // unpack state and must return to 0, because the other two paths upload tightly packed
        // rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)(store.pitch / 4));
        glTexImage2D(target, (GLint)level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, store.bytes);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
    // Everything else goes up as R, G, B, A bytes converted here, which keeps
    // one sampling path for every format (alpha-less formats read opaque, A8
    // reads black with alpha, as Direct3D 9 samples them).
    const size_t count = (size_t)store.width * store.height;
    TrackedArray<uint8_t> rgba =
        TrackedNewArray<uint8_t>("D3D9UploadTextureLevel", MEMCAT_DEFAULT, count * 4 + 4);
    if (!rgba)
        return;
    const uint32_t bpp = D3D9GetFormatInfo(format).bytesPerPixel;
    for (uint32_t y = 0; y < store.height; ++y)
    {
        // Source rows advance by the pitch, which may include padding, while output rows are
        // packed at four bytes a pixel.
        const uint8_t* row = store.bytes + (size_t)y * (uint32_t)store.pitch;
        uint8_t* out = rgba.get() + (size_t)y * store.width * 4;
        for (uint32_t x = 0; x < store.width; ++x, out += 4)
        {
            uint32_t argb;
            if (format == D3DFMT_P8)
            {
                // The stored byte is an index into 256 entries. Alpha is forced opaque and the
                // entry's flags are ignored; without a palette each index reads as opaque black.
                const PALETTEENTRY* e = palette ? &palette[row[x]] : nullptr;
                argb =
                    e ? (0xFF000000u | ((uint32_t)e->peRed << 16) | ((uint32_t)e->peGreen << 8) | e->peBlue)
                      : 0xFF000000u;
            }
            else
            {
                argb = D3D9DecodePixel(format, row + (size_t)x * bpp);
            }
            // Splits the packed value into bytes in GL_RGBA order: 0x80FF4020 is written as FF,
            // 40, 20, 80.
            out[0] = (uint8_t)(argb >> 16);
            out[1] = (uint8_t)(argb >> 8);
            out[2] = (uint8_t)argb;
            out[3] = (uint8_t)(argb >> 24);
        }
    }
    glTexImage2D(target, (GLint)level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
}

// ---------------------------------------------------------------------------

IDirect3DResource9::IDirect3DResource9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool,
                                       uint32_t usage, bool holdDevice)
    : m_device(device), m_type(type), m_pool(pool), m_usage(usage), m_holdsDevice(holdDevice)
{
    // Textures pass true here. Surfaces of texture levels pass false, because the texture that
    // owns them already keeps the device alive.
    if (m_holdsDevice)
        m_device->AddRef();
}

IDirect3DResource9::~IDirect3DResource9()
{
    if (m_holdsDevice)
        m_device->Release();
}

HRESULT IDirect3DResource9::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it.
    m_device->AddRef();
    *out = m_device;
    return D3D_OK;
}

// ---------------------------------------------------------------------------

IDirect3DBaseTexture9::IDirect3DBaseTexture9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool,
                                             uint32_t usage)
    : IDirect3DResource9(device, type, pool, usage, true)
{
}

// Runs before the base destructor gives up the device reference, so m_device can still be used
// here to make the context current.
IDirect3DBaseTexture9::~IDirect3DBaseTexture9()
{
    const uint32_t n = m_faces * m_levels;
    if (m_surfaces)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (m_surfaces[i])
            {
                // The surfaces count on this texture; free them directly.
                m_surfaces[i]->m_container = nullptr;
                // With the container cleared, the surface drops its own count and not that of the
                // texture, which is already being destroyed.
                m_surfaces[i]->D3D9Object::Release();
            }
        m_surfaces.reset();
    }
    if (m_stores)
    {
        for (uint32_t i = 0; i < n; ++i)
            m_stores[i].Free();
        m_stores.reset();
    }
    m_lockFlags.reset();
    m_palette.reset();
    // A GL name can only be deleted with its context current; if that fails, the deletion is
    // skipped.
    if (m_gl && m_device->MakeCurrent())
        glDeleteTextures(1, &m_gl);
}

// Builds the CPU side first, then the GL object if the pool needs one. The fields are set before
// the loop because FillDesc reads them. A failure part way returns at once and leaves what was
// built to the destructor.
HRESULT IDirect3DBaseTexture9::Initialise(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
                                          D3DFORMAT format)
{
    m_width = width;
    m_height = height;
    m_levels = levels;
    m_faces = faces;
    m_format = format;
    const uint32_t n = faces * levels;
    m_stores = TrackedNewArray<D3D9LevelStore>("IDirect3DBaseTexture9::Initialise", MEMCAT_DEFAULT, n);
    m_surfaces = TrackedNewArray<IDirect3DSurface9*>("IDirect3DBaseTexture9::Initialise", MEMCAT_DEFAULT, n);
    m_lockFlags = TrackedNewArray<uint32_t>("IDirect3DBaseTexture9::Initialise", MEMCAT_DEFAULT, n);
    if (!m_stores || !m_surfaces || !m_lockFlags)
        return E_OUTOFMEMORY;
    std::memset(m_surfaces.get(), 0, sizeof(IDirect3DSurface9*) * n);
    std::memset(m_lockFlags.get(), 0, sizeof(uint32_t) * n);
    for (uint32_t face = 0; face < faces; ++face)
    {
        // Each face starts again at full size. Halving stops at 1, so a 20 by 4 texture goes 20x4,
        // 10x2, 5x1, 2x1, 1x1.
        uint32_t w = width, h = height;
        for (uint32_t level = 0; level < levels; ++level)
        {
            if (!m_stores[face * levels + level].Allocate(format, w, h))
                return E_OUTOFMEMORY;
            D3DSURFACE_DESC desc = {};
            FillDesc(level, &desc);
            IDirect3DSurface9* surface =
                TrackedNew<IDirect3DSurface9>("IDirect3DBaseTexture9::Initialise", MEMCAT_DEFAULT, m_device,
                                              IDirect3DSurface9::KIND_TEXTURE_LEVEL, desc, false)
                    .release();
            if (!surface)
                return E_OUTOFMEMORY;
            // From here on, AddRef and Release on the surface count on the texture. The link is a
            // plain pointer without a reference, which avoids a cycle between the two.
            surface->m_container = this;
            surface->m_face = face;
            surface->m_level = level;
            m_surfaces[face * levels + level] = surface;
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }

    // These pools are never sampled, so m_gl stays 0 and UploadLevel returns early for them.
    if (m_pool == D3DPOOL_SYSTEMMEM || m_pool == D3DPOOL_SCRATCH)
        return D3D_OK;
    if (!m_device->MakeCurrent())
        return D3DERR_DEVICELOST;
    const GLenum bindTarget = faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLint previousUnit = 0;
    // The active unit is saved and restored so that the renderer's idea of the current unit stays
    // true.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    glActiveTexture(UPLOAD_UNIT);
    glGenTextures(1, &m_gl);
    glBindTexture(bindTarget, m_gl);
    glTexParameteri(bindTarget, GL_TEXTURE_BASE_LEVEL, 0);
    // GL treats a texture as incomplete when its mip chain is shorter than the maximum level says,
    // and the default maximum is far higher than most chains. One level gives 0.
    glTexParameteri(bindTarget, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
    // Uploading the zeroed stores gives each level its size and format, so the texture is complete
    // before the first lock.
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < levels; ++level)
            D3D9UploadTextureLevel(FaceTarget(faces, face), level, format, m_stores[face * levels + level],
                                   nullptr);
    glBindTexture(bindTarget, 0);
    glActiveTexture((GLenum)previousUnit);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

// Returns null for a face or level out of range; Lock relies on this as its bounds check.
D3D9LevelStore* IDirect3DBaseTexture9::GetStore(uint32_t face, uint32_t level)
{
    if (face >= m_faces || level >= m_levels || !m_stores)
        return nullptr;
    return &m_stores[face * m_levels + level];
}

// Copies 256 entries, so the caller's array need not outlive the call. Null leaves the present
// palette in place. Nothing is uploaded here: the new colours show after the next UploadLevel.
void IDirect3DBaseTexture9::SetExpansionPalette(const PALETTEENTRY* entries)
{
    if (!entries)
        return;
    if (!m_palette)
    {
        m_palette =
            TrackedNewArray<PALETTEENTRY>("IDirect3DBaseTexture9::SetExpansionPalette", MEMCAT_DEFAULT, 256);
        if (!m_palette)
            return;
    }
    std::memcpy(m_palette.get(), entries, sizeof(PALETTEENTRY) * 256);
}

// Sends one level's CPU copy to GL. Unlock uses it, as does a surface's Changed.
void IDirect3DBaseTexture9::UploadLevel(uint32_t face, uint32_t level)
{
    if (!m_gl || face >= m_faces || level >= m_levels || !m_device->MakeCurrent())
        return;
    // Draws gathered before the change see the picture they were given.
    m_device->FlushBatch();
    // The texture's own palette takes precedence over the device's current one. The colours are
    // baked in at upload, so a later palette change does not reach this level until it is uploaded
    // again.
    const PALETTEENTRY* palette =
        m_palette ? m_palette.get() : m_device->GetPalette(m_device->GetCurrentPaletteNumber());
    const GLenum bindTarget = m_faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLint previousUnit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    glActiveTexture(UPLOAD_UNIT);
    glBindTexture(bindTarget, m_gl);
    D3D9UploadTextureLevel(FaceTarget(m_faces, face), level, m_format, m_stores[face * m_levels + level],
                           palette);
    glBindTexture(bindTarget, 0);
    glActiveTexture((GLenum)previousUnit);
}

HRESULT IDirect3DBaseTexture9::FillDesc(uint32_t level, D3DSURFACE_DESC* desc) const
{
    if (!desc || level >= m_levels)
        return D3DERR_INVALIDCALL;
    std::memset(desc, 0, sizeof(*desc));
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_usage;
    desc->Pool = m_pool;
    // A shift matches the repeated halving in Initialise: width 20 at level 3 is 2, and at level 5
    // the shift gives 0, which becomes 1.
    desc->Width = m_width >> level ? m_width >> level : 1;
    desc->Height = m_height >> level ? m_height >> level : 1;
    return D3D_OK;
}

// Hands out a pointer straight into the CPU store, so whatever the caller writes is there when
// Unlock uploads. The rectangle only moves the pointer; the pitch stays that of the whole level.
HRESULT IDirect3DBaseTexture9::Lock(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                                    uint32_t flags)
{
    D3D9LevelStore* store = GetStore(face, level);
    // A level can be locked once at a time. The order matters: GetStore has checked the indices
    // before the flag array is read.
    if (!store || !locked || m_lockFlags[face * m_levels + level])
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->right > (int32_t)store->width ||
            rect->bottom > (int32_t)store->height || rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        // Block formats are addressed in 4x4 blocks: with 8-byte blocks, left 8 and top 4 give one
        // pitch plus 16 bytes. For plain formats, left 3 and top 2 at 4 bytes a pixel with pitch
        // 256 give 524.
        const D3D9FormatInfo info = D3D9GetFormatInfo(m_format);
        if (info.blockBytes)
            offset =
                (size_t)(rect->top / 4) * (uint32_t)store->pitch + (size_t)(rect->left / 4) * info.blockBytes;
        else
            offset = (size_t)rect->top * (uint32_t)store->pitch + (size_t)rect->left * info.bytesPerPixel;
    }
    // The top bit marks the level as locked even when the caller passed no flags, so zero can mean
    // unlocked.
    m_lockFlags[face * m_levels + level] = flags | 0x80000000u;
    locked->Pitch = store->pitch;
    locked->pBits = store->bytes + offset;
    return D3D_OK;
}

// Uploads the whole level whatever rectangle was locked, except after a read-only lock, where the
// copy has not changed.
HRESULT IDirect3DBaseTexture9::Unlock(uint32_t face, uint32_t level)
{
    if (face >= m_faces || level >= m_levels || !m_lockFlags[face * m_levels + level])
        return D3DERR_INVALIDCALL;
    const uint32_t flags = m_lockFlags[face * m_levels + level];
    m_lockFlags[face * m_levels + level] = 0;
    if (!(flags & D3DLOCK_READONLY))
        UploadLevel(face, level);
    return D3D_OK;
}

HRESULT IDirect3DBaseTexture9::GetSurface(uint32_t face, uint32_t level, IDirect3DSurface9** out)
{
    if (!out || face >= m_faces || level >= m_levels)
        return D3DERR_INVALIDCALL;
    IDirect3DSurface9* surface = m_surfaces[face * m_levels + level];
    // This counts on the texture, so a surface held by the caller keeps its whole texture alive.
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

// ---------------------------------------------------------------------------

IDirect3DTexture9::IDirect3DTexture9(IDirect3DDevice9* device, D3DPOOL pool, uint32_t usage)
    : IDirect3DBaseTexture9(device, D3DRTYPE_TEXTURE, pool, usage)
{
}

HRESULT IDirect3DTexture9::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc)
{
    return FillDesc(level, desc);
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** out)
{
    return GetSurface(0, level, out);
}

HRESULT IDirect3DTexture9::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags)
{
    return Lock(0, level, locked, rect, flags);
}

HRESULT IDirect3DTexture9::UnlockRect(uint32_t level)
{
    return Unlock(0, level);
}

IDirect3DCubeTexture9::IDirect3DCubeTexture9(IDirect3DDevice9* device, D3DPOOL pool, uint32_t usage)
    : IDirect3DBaseTexture9(device, D3DRTYPE_CUBETEXTURE, pool, usage)
{
}

HRESULT IDirect3DCubeTexture9::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc)
{
    return FillDesc(level, desc);
}

HRESULT IDirect3DCubeTexture9::GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level,
                                                 IDirect3DSurface9** out)
{
    return GetSurface(face, level, out);
}

HRESULT IDirect3DCubeTexture9::LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked,
                                        const RECT* rect, uint32_t flags)
{
    return Lock(face, level, locked, rect, flags);
}

HRESULT IDirect3DCubeTexture9::UnlockRect(D3DCUBEMAP_FACES face, uint32_t level)
{
    return Unlock(face, level);
}

// ---------------------------------------------------------------------------

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, Kind kind, const D3DSURFACE_DESC& desc,
                                     bool holdDevice)
    : IDirect3DResource9(device, D3DRTYPE_SURFACE, desc.Pool, desc.Usage, holdDevice), m_kind(kind),
      m_desc(desc)
{
}

IDirect3DSurface9::~IDirect3DSurface9()
{
    m_own.Free();
}

// A texture level shares the texture's count; other surfaces count for themselves. Release must
// take the same branch or the two counts drift apart.
uint32_t IDirect3DSurface9::AddRef()
{
    return m_container ? m_container->AddRef() : D3D9Object::AddRef();
}

uint32_t IDirect3DSurface9::Release()
{
    return m_container ? m_container->Release() : D3D9Object::Release();
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

// Gives the CPU bytes for direct access. Back buffers and depth surfaces yield null, as their
// pixels live in GL.
D3D9LevelStore* IDirect3DSurface9::GetStore()
{
    if (m_kind == KIND_TEXTURE_LEVEL)
        return m_container ? m_container->GetStore(m_face, m_level) : nullptr;
    if (m_kind == KIND_PLAIN)
        return &m_own;
    return nullptr;
}

// To be called after writing through GetStore, which bypasses Unlock and its upload. Plain
// surfaces have no GL copy to refresh.
void IDirect3DSurface9::Changed()
{
    if (m_kind == KIND_TEXTURE_LEVEL && m_container)
        m_container->UploadLevel(m_face, m_level);
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags)
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    if (m_kind == KIND_TEXTURE_LEVEL)
        return m_container ? m_container->Lock(m_face, m_level, locked, rect, flags) : D3DERR_INVALIDCALL;
    // Depth surfaces cannot be locked, and a second lock would free or overwrite the bytes the
    // first caller still points at.
    if (m_kind == KIND_DEPTH_STENCIL || m_locked)
        return D3DERR_INVALIDCALL;
    if (m_kind == KIND_BACK_BUFFER)
    {
        // Only a back buffer made lockable can be read, and only for reading.
        if (!(m_device->GetPresentParameters().Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
            return D3DERR_INVALIDCALL;
        const uint32_t w = m_desc.Width, h = m_desc.Height;
        // Allocated as 32-bit pixels whatever the back buffer's format, because ReadRenderTarget
        // fills 32-bit values.
        if (!m_own.Allocate(D3DFMT_A8R8G8B8, w, h))
            return E_OUTOFMEMORY;
        if (FAILED(m_device->ReadRenderTarget(reinterpret_cast<uint32_t*>(m_own.bytes), w, h)))
            return D3DERR_INVALIDCALL;
        if (m_desc.Format != D3DFMT_A8R8G8B8 && m_desc.Format != D3DFMT_X8R8G8B8)
        {
            // Re-pack in the back buffer's own format, in place (never longer).
            const uint32_t bpp = D3D9GetFormatInfo(m_desc.Format).bytesPerPixel;
            // Going forwards is what makes this work in place: with 2-byte pixels, pixel 3 is read
            // from byte 12 and written at byte 6, behind everything still to be read.
            for (uint32_t i = 0; i < w * h; ++i)
            {
                uint32_t argb;
                std::memcpy(&argb, m_own.bytes + (size_t)i * 4, 4);
                D3D9EncodePixel(m_desc.Format, argb, m_own.bytes + (size_t)i * bpp);
            }
            // The rows are now packed closer, so the pitch must follow: 640 pixels at 2 bytes give
            // 1280 in place of 2560.
            m_own.pitch = (int32_t)(w * bpp);
        }
    }
    D3D9LevelStore& store = m_own;
    if (!store.bytes)
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->right > (int32_t)store.width ||
            rect->bottom > (int32_t)store.height || rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        const D3D9FormatInfo info = D3D9GetFormatInfo(m_desc.Format);
        offset =
            info.blockBytes
                ? (size_t)(rect->top / 4) * (uint32_t)store.pitch + (size_t)(rect->left / 4) * info.blockBytes
                : (size_t)rect->top * (uint32_t)store.pitch + (size_t)rect->left * info.bytesPerPixel;
    }
    m_locked = 1;
    locked->Pitch = store.pitch;
    locked->pBits = store.bytes + offset;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect()
{
    if (m_kind == KIND_TEXTURE_LEVEL)
        return m_container ? m_container->Unlock(m_face, m_level) : D3DERR_INVALIDCALL;
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = 0;
    // The back buffer copy lasts only for the lock and is not written back. A plain surface keeps
    // its bytes.
    if (m_kind == KIND_BACK_BUFFER)
        m_own.Free();
    return D3D_OK;
}
