// The render device's resources: buffers, textures and surfaces, textures
// from image files in memory, in-memory DDS images, palettes, the default
// material, lights and screenshots.
#include "render/RenderDevice.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "platform/d3dx/D3DXTexture.h"

#include <cstring>
#include <strings.h>

namespace
{

// The DDS magic takes 4 bytes and the header 124, so pixel data begins at byte 128.
constexpr uint32_t DDS_HEADER_BYTES = 128;
// A cap of 1 GiB: byte counts up to it, even with the DDS header added, still fit an int32_t.
constexpr int32_t MAX_BUFFER_BYTES = 0x40000000;

// Writes the low byte first whatever the host's byte order, and p needs no alignment.
void Store32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// The product is taken in 64 bits so that a large size can't wrap. The result never drops to zero:
// 300 at 50 percent gives 150, while 1 at 50 percent rounds down to 0 and comes back as 1. A
// negative percent would turn into a huge unsigned factor, so callers clamp it to 0 first.
uint32_t Scaled(uint32_t size, int32_t percent)
{
    const uint32_t scaled = (uint32_t)((uint64_t)size * (uint32_t)percent / 100);
    return scaled ? scaled : 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Buffers, textures and surfaces

IDirect3DVertexBuffer9* CRenderDevice::CreateVertexBuffer(int32_t count, uint32_t format, int32_t stride)
{
    // The size is checked in 64 bits here, which keeps the 32-bit multiplication below from
    // wrapping.
    if (!m_pDevice || count <= 0 || stride <= 0 || (int64_t)count * stride > MAX_BUFFER_BYTES)
        return nullptr;
    const uint32_t bytes = (uint32_t)count * (uint32_t)stride;
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(m_pDevice->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, format, D3DPOOL_MANAGED, &buffer,
                                             nullptr)))
        return nullptr;
    // Counted only once the device has made the buffer, so a failed call leaves the statistics
    // alone.
    MemStatsAdd(MEMCAT_VERTEX_BUFFER, (int32_t)bytes);
    return buffer;
}

// Indices are 16 bits wide, hence two bytes each: 300 indices take 600 bytes.
IDirect3DIndexBuffer9* CRenderDevice::CreateIndexBuffer(int32_t count)
{
    if (!m_pDevice || count <= 0 || (int64_t)count * 2 > MAX_BUFFER_BYTES)
        return nullptr;
    const uint32_t bytes = (uint32_t)count * 2;
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (FAILED(m_pDevice->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                            &buffer, nullptr)))
        return nullptr;
    MemStatsAdd(MEMCAT_INDEX_BUFFER, (int32_t)bytes);
    return buffer;
}

// Offset 0 and size 0 lock the whole buffer. Buffers made above are write-only, so fill the memory
// and don't read it back. A non-null result has to be paired with UnlockBuffer before the buffer
// is drawn from.
void* CRenderDevice::LockBuffer(IDirect3DVertexBuffer9* buffer)
{
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, 0)))
        return nullptr;
    return data;
}

void* CRenderDevice::LockBuffer(IDirect3DIndexBuffer9* buffer)
{
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, 0)))
        return nullptr;
    return data;
}

// Ends the access LockBuffer gave; its pointer must not be used afterwards.
void CRenderDevice::UnlockBuffer(IDirect3DVertexBuffer9* buffer)
{
    if (buffer)
        buffer->Unlock();
}

void CRenderDevice::UnlockBuffer(IDirect3DIndexBuffer9* buffer)
{
    if (buffer)
        buffer->Unlock();
}

// Drops one reference. The caller's pointer is passed by value and keeps its old address, so the
// caller has to clear it.
void CRenderDevice::ReleaseBuffer(IDirect3DVertexBuffer9* buffer)
{
    if (buffer)
        buffer->Release();
}

void CRenderDevice::ReleaseBuffer(IDirect3DIndexBuffer9* buffer)
{
    if (buffer)
        buffer->Release();
}

// On success the caller owns the reference in out and must release it. Without a device, out is
// left untouched, so test the result before using it.
HRESULT CRenderDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                     D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return m_pDevice->CreateTexture(width, height, levels, usage, format, pool, out, nullptr);
}

// Scratch surfaces live in system memory and are not bound by the device's format limits, but the
// device can't use them as textures or render targets.
HRESULT CRenderDevice::CreateOffscreenSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                              IDirect3DSurface9** out)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return m_pDevice->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SCRATCH, out, nullptr);
}

// Direct3D 9 copies here from a system memory surface to one in the default pool, with matching
// formats and no stretching. A null rectangle means the whole source, a null point the top left
// corner.
HRESULT CRenderDevice::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                     IDirect3DSurface9* destination, const POINT* destinationPoint)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return m_pDevice->UpdateSurface(source, sourceRect, destination, destinationPoint);
}

// ---------------------------------------------------------------------------
// Materials, lights and palettes

void CRenderDevice::SetMaterial(const D3DMATERIAL9* material)
{
    if (m_pDevice)
        m_pDevice->SetMaterial(material);
}

void CRenderDevice::SetLight(uint32_t index, const D3DLIGHT9* light)
{
    if (m_pDevice)
        m_pDevice->SetLight(index, light);
}

void CRenderDevice::EnableLight(uint32_t index, int32_t on)
{
    // The lighting option overrides the caller: with it off, a request to enable turns the light
    // off instead. It is read at the time of the call, so changing the option later leaves lights
    // as they were.
    if (m_pDevice)
        m_pDevice->LightEnable(index, on && (g_RenderOptionFlags & RENDER_OPTION_LIGHTING) ? 1 : 0);
}

void CRenderDevice::CreateDefaultMaterial()
{
    // Repeated calls keep the material already made.
    if (m_pDefaultMaterial)
        return;
    // If the allocation fails the pointer stays null, so a later call tries again.
    m_pDefaultMaterial = TrackedNew<D3DMATERIAL9>("CRenderDevice::CreateDefaultMaterial", MEMCAT_DEFAULT);
    if (!m_pDefaultMaterial)
        return;
    m_pDefaultMaterial->Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    m_pDefaultMaterial->Ambient = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
    m_pDefaultMaterial->Specular = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 1.0f};
    m_pDefaultMaterial->Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
    m_pDefaultMaterial->Power = 7.0f;
}

// Takes 256 entries and returns the number to hand to SetPalette, or -1 on failure.
int32_t CRenderDevice::LoadPalette(PALETTEENTRY* entries)
{
    if (!entries || !m_pDevice)
        return -1;
    // Direct3D 9 reads peFlags of a texture palette as alpha, so 255 makes each entry opaque. This
    // changes the caller's own array, even when the device then refuses the palette.
    for (int32_t i = 0; i < 256; ++i)
        entries[i].peFlags = 255;
    // A palette the device refuses gets no number: the counter stays.
    if (FAILED(m_pDevice->SetPaletteEntries((uint32_t)m_PaletteCount, entries)))
        return -1;
    // The post-increment returns the slot just filled and moves the counter to the next free one.
    return m_PaletteCount++;
}

void CRenderDevice::SetPalette(int32_t number)
{
    // The -1 of a failed LoadPalette is skipped here, which leaves the current palette selected.
    if (m_pDevice && number >= 0)
        m_pDevice->SetCurrentTexturePalette((uint32_t)number);
}

// ---------------------------------------------------------------------------
// Images in memory

int32_t getImageFileKind(const uint8_t* bytes, uint32_t size)
{
    // The signature tests below read up to bytes[3], so shorter input is turned away first.
    if (!bytes || size < 4)
        return IMAGE_UNKNOWN;
    if (bytes[0] == 'B' && bytes[1] == 'M')
        return IMAGE_BMP;
    if (bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return IMAGE_PNG;
    if (bytes[0] == 'D' && bytes[1] == 'D' && bytes[2] == 'S')
        return IMAGE_DDS;
    // TGA has no magic number: only bytes the image reader takes for a TGA
    // are one, anything else is unknown rather than decoded as a TGA.
    D3DXIMAGE_INFO info;
    if (SUCCEEDED(D3DXGetImageInfoFromFileInMemory(bytes, size, &info)) &&
        info.ImageFileFormat == D3DXIFF_TGA)
        return IMAGE_TGA;
    return IMAGE_UNKNOWN;
}

// Goes by the name alone, from its last dot and ignoring case: "a.b.png" is a PNG. A dot that
// belongs to a folder matches no extension and gives IMAGE_UNKNOWN.
int32_t CRenderDevice::GetImageType(const char* fileName)
{
    if (!fileName)
        return IMAGE_UNKNOWN;
    const char* dot = std::strrchr(fileName, '.');
    if (!dot)
        return IMAGE_UNKNOWN;
    if (strcasecmp(dot, ".BMP") == 0)
        return IMAGE_BMP;
    if (strcasecmp(dot, ".PNG") == 0)
        return IMAGE_PNG;
    if (strcasecmp(dot, ".TGA") == 0)
        return IMAGE_TGA;
    if (strcasecmp(dot, ".DDS") == 0)
        return IMAGE_DDS;
    return IMAGE_UNKNOWN;
}

// Returns 1 only when the size was read from the header. The kind is filled in even when the
// result is 0, as for a TGA, whose width and height stay 0.
int32_t CRenderDevice::GetImageInfo(const uint8_t* bytes, uint32_t size, ImageInfo* out)
{
    if (!out)
        return 0;
    out->kind = getImageFileKind(bytes, size);
    out->width = 0;
    out->height = 0;
    switch (out->kind)
    {
    case IMAGE_BMP:
        if (size < 24)
            return 0;
        // Takes the low 16 bits of the little-endian width and height, so a width of 70000 would
        // read as 4464.
        out->width = (int32_t)(bytes[18] | (bytes[19] << 8));
        out->height = (int32_t)(bytes[22] | (bytes[23] << 8));
        return 1;
    case IMAGE_PNG:
        if (size < 24)
            return 0;
        // PNG stores numbers with the high byte first, and these are the low halves of its 32-bit
        // fields: bytes 0x01 0x2C give 300.
        out->width = (int32_t)((bytes[18] << 8) | bytes[19]);
        out->height = (int32_t)((bytes[22] << 8) | bytes[23]);
        return 1;
    case IMAGE_DDS:
        if (size < 20)
            return 0;
        // In a DDS header the height, at 12, comes before the width, at 16.
        out->width =
            (int32_t)(bytes[16] | (bytes[17] << 8) | (bytes[18] << 16) | ((uint32_t)bytes[19] << 24));
        out->height =
            (int32_t)(bytes[12] | (bytes[13] << 8) | (bytes[14] << 16) | ((uint32_t)bytes[15] << 24));
        return 1;
    default:
        return 0;
    }
}

IDirect3DTexture9* CRenderDevice::CreateTextureFromMemory(const uint8_t* bytes, uint32_t size,
                                                          PALETTEENTRY* palette, D3DCOLOR colourKey,
                                                          uint32_t flags, int32_t scalePercent)
{
    if (!m_pDevice || !bytes || size == 0)
        return nullptr;
    ImageInfo info;
    // The result isn't tested because only the kind is needed: a TGA returns 0 here and still has
    // to load.
    GetImageInfo(bytes, size, &info);
    D3DFORMAT format = D3DFMT_UNKNOWN; // the file's own
    switch (info.kind)
    {
    case IMAGE_BMP:
        // A palette takes precedence over the flags, since the pixels then have to stay 8-bit
        // indices.
        if (palette)
            format = D3DFMT_P8;
        else if (flags & IMAGEFLAG_ALPHA_MAP)
            format = D3DFMT_A8;
        else if (flags & IMAGEFLAG_ALPHA)
            format = (flags & IMAGEFLAG_HIGH_COLOUR) ? D3DFMT_A8R8G8B8 : D3DFMT_UNKNOWN;
        else
            format = (flags & IMAGEFLAG_HIGH_COLOUR) ? D3DFMT_A4R4G4B4 : D3DFMT_R5G6B5;
        break;
    case IMAGE_PNG:
        if (flags & IMAGEFLAG_ALPHA_MAP)
            format = D3DFMT_A8;
        else
            format = (flags & IMAGEFLAG_ALPHA) ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4;
        break;
    case IMAGE_TGA:
        if (flags & IMAGEFLAG_ALPHA_MAP)
            format = D3DFMT_A8;
        else
            format = (flags & IMAGEFLAG_ALPHA) ? D3DFMT_UNKNOWN : D3DFMT_R5G6B5;
        break;
    // The format stays D3DFMT_UNKNOWN, so a compressed DDS keeps its compression.
    case IMAGE_DDS:
        break;
    default:
        return nullptr;
    }

    // The image's own size unless scaled down. The size is taken from the
    // image reader: the header values above are 16-bit (and none for TGA).
    uint32_t width = D3DX_DEFAULT_NONPOW2, height = D3DX_DEFAULT_NONPOW2;
    // Only ever shrinks: 100 percent or more loads the image at its own size. At 25 percent, 640 x
    // 480 becomes 160 x 120, and zero or less ends at 1 x 1.
    if (scalePercent < 100)
    {
        D3DXIMAGE_INFO full;
        if (FAILED(D3DXGetImageInfoFromFileInMemory(bytes, size, &full)))
            return nullptr;
        const int32_t percent = scalePercent > 0 ? scalePercent : 0;
        width = Scaled(full.Width, percent);
        height = Scaled(full.Height, percent);
    }

    IDirect3DTexture9* texture = nullptr;
    // The category covers just the load and is cleared before the result is looked at, so a
    // failure can't leave it set.
    MemStatsSetCategory(MEMCAT_TEXTURE_LOAD);
    // D3DX_DEFAULT asks for the full mipmap chain, 1 for the top level alone. A colour key of 0
    // turns keying off, and a non-null palette is filled in by the loader.
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        m_pDevice, bytes, size, width, height, (flags & IMAGEFLAG_MIPMAPS) ? D3DX_DEFAULT : 1, 0, format,
        D3DPOOL_MANAGED, D3DX_FILTER_BOX, D3DX_FILTER_BOX, colourKey, nullptr, palette, &texture);
    MemStatsClearCategory();
    return SUCCEEDED(hr) ? texture : nullptr;
}

IDirect3DCubeTexture9* CRenderDevice::CreateCubeTextureFromMemory(const uint8_t* bytes, uint32_t size,
                                                                  PALETTEENTRY* palette, D3DCOLOR colourKey,
                                                                  uint32_t flags, int32_t scalePercent)
{
    if (!m_pDevice || !bytes)
        return nullptr;
    ImageInfo info;
    // Only DDS is accepted. The width serves as the edge length of the faces; one with the top bit
    // set reads as negative and is refused too.
    if (!GetImageInfo(bytes, size, &info) || info.kind != IMAGE_DDS || info.width <= 0)
        return nullptr;
    uint32_t edge = D3DX_DEFAULT_NONPOW2;
    // Holds the edge length in pixels even while edge is still the default marker, because the
    // power-of-two test below needs a real number.
    uint32_t wanted = (uint32_t)info.width;
    if (scalePercent < 100)
    {
        wanted = Scaled(wanted, scalePercent > 0 ? scalePercent : 0);
        edge = wanted;
    }
    // A power of two has a single bit set, so clearing its lowest bit leaves zero and the edge
    // needs no change.
    if ((m_Caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) && (wanted & (wanted - 1)))
    {
        // Finds the largest power of two below the wanted edge: for 200 it stops at 128, because
        // 256 is no longer below 200.
        uint32_t power = 1;
        while (power * 2 < wanted)
            power *= 2;
        edge = power;
    }
    // Mipmaps need both the caller's flag and a device that supports them on cube maps; otherwise
    // there is one level.
    const uint32_t levels =
        (flags & IMAGEFLAG_MIPMAPS) && (m_Caps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) ? D3DX_DEFAULT : 1;
    IDirect3DCubeTexture9* texture = nullptr;
    MemStatsSetCategory(MEMCAT_TEXTURE_LOAD);
    const HRESULT hr = D3DXCreateCubeTextureFromFileInMemoryEx(
        m_pDevice, bytes, size, edge, levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_BOX,
        D3DX_FILTER_BOX, colourKey, nullptr, palette, &texture);
    MemStatsClearCategory();
    return SUCCEEDED(hr) ? texture : nullptr;
}

int32_t CRenderDevice::CreateTextureBuffer(int32_t width, int32_t height, D3DFORMAT format, uint8_t** out,
                                           CLinearBuffer* buffer)
{
    // Builds a DDS image in memory with zeroed pixels for the caller to fill from byte 128 on.
    // Returns its total size in bytes, or 0 with *out null when it can't be made.
    if (!out)
        return 0;
    *out = nullptr;
    int32_t bpp = 0;
    switch (format)
    {
    case D3DFMT_R8G8B8:
        bpp = 3;
        break;
    case D3DFMT_A8R8G8B8:
        bpp = 4;
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        bpp = 2;
        break;
    case D3DFMT_A8:
        bpp = 1;
        break;
    default:
        bpp = 0;
        break;
    }
    if (width <= 0 || height <= 0 || (int64_t)width * height * bpp > MAX_BUFFER_BYTES)
        return 0;
    // For example, 256 x 128 in R5G6B5 takes 65536 bytes of pixels, 65664 with the header.
    const int32_t total = (int32_t)DDS_HEADER_BYTES + width * height * bpp;
    uint8_t* image = nullptr;
    // Memory from the linear buffer stays the buffer's. Without one, release() gives up the
    // tracked array's ownership and the caller has to free it.
    if (buffer)
    {
        image = static_cast<uint8_t*>(buffer->Alloc(total, 4));
    }
    else
    {
        image = TrackedNewArray<uint8_t>("CRenderDevice::CreateTextureBuffer", MEMCAT_DEFAULT, (size_t)total)
                    .release();
    }
    if (!image)
        return 0;
    // Header fields not written below must read as zero, so this has to come before them.
    std::memset(image, 0, (size_t)total);
    std::memcpy(image, "DDS ", 4);
    Store32(image + 4, 124);
    // The flags declare height, width, pixel format and caps as present.
    Store32(image + 8, 0x1007);
    Store32(image + 12, (uint32_t)height);
    Store32(image + 16, (uint32_t)width);
    Store32(image + 108, 0x1000);
    uint32_t pixelFlags = 0, bits = 0, red = 0, green = 0, blue = 0, alpha = 0;
    // The masks apply to the pixel as a little-endian number, so A8R8G8B8 lies in memory as blue,
    // green, red, alpha. Flag 0x40 marks RGB data and the added 1 says that alpha is present.
    switch (format)
    {
    case D3DFMT_R8G8B8:
        pixelFlags = 0x40, bits = 24, red = 0xFF0000, green = 0xFF00, blue = 0xFF;
        break;
    case D3DFMT_A8R8G8B8:
        pixelFlags = 0x41, bits = 32, red = 0xFF0000, green = 0xFF00, blue = 0xFF, alpha = 0xFF000000u;
        break;
    case D3DFMT_R5G6B5:
        pixelFlags = 0x40, bits = 16, red = 0xF800, green = 0x7E0, blue = 0x1F;
        break;
    case D3DFMT_A1R5G5B5:
        pixelFlags = 0x41, bits = 16, red = 0x7C00, green = 0x3E0, blue = 0x1F, alpha = 0x8000;
        break;
    case D3DFMT_A4R4G4B4:
        pixelFlags = 0x41, bits = 16, red = 0xF00, green = 0xF0, blue = 0xF, alpha = 0xF000;
        break;
    default:
        break;
    }
    if (bits)
    {
        Store32(image + 76, 32);
        Store32(image + 80, pixelFlags);
        Store32(image + 88, bits);
        Store32(image + 92, red);
        Store32(image + 96, green);
        Store32(image + 100, blue);
        Store32(image + 104, alpha);
        // Replaces the flags stored earlier, adding the bit for the pitch, which is now filled in.
        // Rows are packed without padding: 100 pixels of R8G8B8 give a pitch of 300.
        Store32(image + 8, 0x100F);
        Store32(image + 20, (uint32_t)(width * bpp));
    }
    *out = image;
    return total;
}

// ---------------------------------------------------------------------------
// Screenshots

int32_t CRenderDevice::SaveScreenshot(const char* fileName)
{
    if (!m_pDevice || !fileName)
        return 0;
    IDirect3DTexture9* texture = nullptr;
    // GetFrontBufferData needs a system memory surface in A8R8G8B8, which this one-level texture
    // supplies.
    if (FAILED(m_pDevice->CreateTexture(m_Width, m_Height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture,
                                        nullptr)))
        return 0;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(texture->GetSurfaceLevel(0, &surface)))
    {
        texture->Release();
        return 0;
    }
    D3DLOCKED_RECT locked;
    // The lock is tried only after the copy succeeded, so this failure path has nothing to unlock.
    if (FAILED(m_pDevice->GetFrontBufferData(0, surface)) ||
        FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        surface->Release();
        texture->Release();
        return 0;
    }

    BMPHandler bitmap;
    const int32_t made = bitmap.Create((int32_t)m_Width, (int32_t)m_Height, 1, nullptr, nullptr, 24, 0);
    if (made)
    {
        uint8_t* pixels = bitmap.GetPixels();
        const int32_t rowSize = bitmap.GetRowSize();
        for (uint32_t y = 0; y < m_Height; ++y)
        {
            // Rows are stepped by each side's own row size, as either may be padded beyond its
            // pixels.
            const uint8_t* from =
                static_cast<const uint8_t*>(locked.pBits) + (size_t)y * (uint32_t)locked.Pitch;
            uint8_t* to = pixels + (size_t)y * (uint32_t)rowSize;
            for (uint32_t x = 0; x < m_Width; ++x)
            {
                // Both sides store blue, green, red; the fourth source byte, alpha, is dropped.
                // Pixel 2 goes from bytes 8 to 10 into bytes 6 to 8.
                to[x * 3 + 0] = from[x * 4 + 0];
                to[x * 3 + 1] = from[x * 4 + 1];
                to[x * 3 + 2] = from[x * 4 + 2];
            }
        }
    }
    // The surface and texture are let go before made is tested, so both outcomes free them.
    surface->UnlockRect();
    surface->Release();
    texture->Release();
    if (!made)
        return 0;
    bitmap.WriteBMP(fileName);
    return 1;
}
