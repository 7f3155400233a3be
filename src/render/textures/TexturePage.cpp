/*
 * Turns a texture name, or an image held in memory, into a Direct3D 9 texture and binds it for
 * drawing. A load releases the old texture, finds the file by trying extensions in order and hands
 * it to the loader for its type; success is judged by whether the page then holds a texture. The
 * loaders use the render device without a null test of their own, so they must be reached through
 * Load. One flag per page, shared by the different warnings, keeps a failing page from being
 * logged at each load.
 */
#include "render/textures/TexturePage.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "platform/d3dx/D3DXTexture.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteDevice.h"

#include <cstring>

namespace
{
// DDS header fields as the format lays them out (offsets into the file).
constexpr uint32_t DDS_HEADER_BYTES = 128;
constexpr uint32_t DDS_PIXEL_FLAGS = 80;
constexpr uint32_t DDS_FOURCC = 84;
constexpr uint32_t DDS_CAPS2 = 112;
constexpr uint32_t DDPF_FOURCC = 0x04;
constexpr uint32_t DDPF_RGB_ALPHA = 0x41;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;

// The name with its extension (the last point after the last separator) cut.
void CopyWithoutExtension(const char* name, char* out, size_t outSize)
{
    std::snprintf(out, outSize, "%s", name ? name : "");
    char* dot = std::strrchr(out, '.');
    if (dot && !std::strpbrk(dot, "\\/:"))
        *dot = '\0';
}

// A whole file read into the Global Heap (given back at the end of the
// scope) or, without one, into a tracked block of its own.
class ImageFile
{
public:
    explicit ImageFile(const char* path)
    {
        if (g_pGlobalHeap)
            m_Saved = g_pGlobalHeap->PushPosition();
        // Without a heap, or when its position could not be pushed, m_Saved is negative and
        // loadFile allocates a block of its own, which the destructor then deletes.
        CLinearBuffer* buffer = m_Saved >= 0 ? g_pGlobalHeap : nullptr;
        if (!loadFile(path, &m_pData, &m_Length, buffer, MEMCAT_TEXTURE_LOAD))
        {
            m_pData = nullptr;
            m_Length = 0;
        }
    }
    ~ImageFile()
    {
        // Gives back what was taken from the heap since the push, so the bytes must not be used
        // after this object ends.
        if (m_Saved >= 0)
            g_pGlobalHeap->PopToPosition(m_Saved);
        else if (m_pData)
            TrackedDeleteArray("CTexturePage::Load", m_pData);
    }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(m_pData); }
    uint32_t Size() const { return m_Length > 0 ? uint32_t(m_Length) : 0; }

private:
    char* m_pData = nullptr;
    int32_t m_Length = 0;
    int32_t m_Saved = -1;
};
} // namespace

// A palette of -1 means none. Fading starts at level 1 by default, which leaves the full-size
// picture untouched.
CTexturePage::CTexturePage()
    : m_Kind(KIND_NONE), m_NameKey(0), m_pName(nullptr), m_Palette(-1), m_pTexture(nullptr), m_FadeStart(1),
      m_FadeCount(4), m_Width(0), m_Height(0), m_Format(0), m_References(0), m_State(0), m_Options(0),
      m_pImage(nullptr), m_ImageSize(0), m_NameByte(0), m_MissingReported(0), m_MissingQuiet(0)
{
}

CTexturePage::~CTexturePage()
{
    ReleaseTexture();
    if (m_pName)
        TrackedDeleteArray("CTexturePage::~CTexturePage", m_pName);
}

void CTexturePage::SetTextureName(const char* name)
{
    char stripped[PATH_SIZE];
    // The name is copied before the old one is deleted, so it may point into the page's own name.
    CopyWithoutExtension(name, stripped, sizeof stripped);
    const size_t length = std::strlen(stripped);
    TrackedArray<char> copy =
        TrackedNewArray<char>("CTexturePage::SetTextureName", MEMCAT_DEFAULT, length + 1);
    if (m_pName)
        TrackedDeleteArray("CTexturePage::SetTextureName", m_pName);
    if (copy)
    {
        std::memcpy(copy.get(), stripped, length + 1);
        m_pName = copy.release();
    }
    // The key is of the file title: no folders, no extension.
    m_NameKey = HashStringNoCase(GetPathTitle(stripped));
    // Folds the key's four bytes into one: 0x12345678 gives 0x78 ^ 0x56 ^ 0x34 ^ 0x12 = 0x08.
    m_NameByte = uint8_t(m_NameKey ^ (m_NameKey >> 8) ^ (m_NameKey >> 16) ^ (m_NameKey >> 24));
}

void CTexturePage::SetOptions(uint8_t fadeStart, uint8_t fadeCount, uint32_t flags)
{
    m_FadeStart = fadeStart;
    m_FadeCount = fadeCount;
    // Flags are only added here. The fade values are applied during a load, so a change made
    // afterwards shows at the next one.
    m_Options |= flags;
}

void CTexturePage::ReleaseTexture()
{
    if (!m_pTexture)
        return;
    // A stage still bound to the texture would keep it alive in the device's
    // cache; unbind it where the cache says it is bound.
    if (g_pRenderDevice)
        for (int32_t stage = 0; stage < CRenderDevice::TEXTURE_STAGES; ++stage)
            if (g_pRenderDevice->GetTextureCacheEntry(stage) == reinterpret_cast<uintptr_t>(m_pTexture))
                g_pRenderDevice->SetTexture(stage, nullptr);
    m_pTexture->Release();
    m_pTexture = nullptr;
}

int32_t CTexturePage::FindFile(const char* name, char* path, size_t pathSize)
{
    if (!name || !path || pathSize == 0)
        return 0;
    std::snprintf(path, pathSize, "%s", name);
    // The search goes on after this read, so in build mode the path returned is one of the four
    // image variants, not the .ddl file.
    if (IsCatalogBuildMode())
    {
        // Reading the variant copies it into the catalog being built.
        if (ReplaceExtension(path, ".ddl", pathSize) && ResolveFilePath(path, 0))
        {
            if (g_pGlobalHeap)
            {
                const int32_t saved = g_pGlobalHeap->PushPosition();
                if (saved >= 0)
                {
                    char* data = nullptr;
                    int32_t length = 0;
                    loadFile(path, &data, &length, g_pGlobalHeap, MEMCAT_TEXTURE_LOAD);
                    g_pGlobalHeap->PopToPosition(saved);
                }
            }
        }
    }
    else if (g_pRenderDevice && g_pRenderDevice->m_DDLTextures)
    {
        if (ReplaceExtension(path, ".ddl", pathSize) && ResolveFilePath(path, 0))
            return 1;
    }
    // The first variant found wins: with wall.dds and wall.tga both present, the path ends as
    // wall.dds.
    static const char* const variants[] = {".dds", ".png", ".bmp", ".tga"};
    for (const char* extension : variants)
        if (ReplaceExtension(path, extension, pathSize) && ResolveFilePath(path, 0))
            return 1;
    return 0;
}

void CTexturePage::ReportMissing()
{
    if (m_MissingReported || m_MissingQuiet)
        return;
    m_MissingReported = 1;
    char folders[512] = "";
    size_t used = 0;
    PathList list = GetActivePathList();
    // snprintf returns the length it wanted, so used can pass the buffer size: 500 plus 30 gives
    // 530, and the test ends the loop with a cut but terminated text.
    for (int i = 0; list && i < PATHLIST_SLOTS && list[i] && used + 1 < sizeof folders; ++i)
    {
        const int written =
            std::snprintf(folders + used, sizeof folders - used, "%s\"%s\"", i ? ", " : "", list[i]);
        if (written < 0)
            break;
        used += size_t(written);
    }
    if (GetFilingMode() & FILEMODE_READ_CATALOGS)
        LogWarning("CTexturePage::Load", "texture %s: not found as .dds, .png, .bmp or .tga in catalog %d",
                   GetName(), GetCurrentCatalogId());
    else
        LogWarning("CTexturePage::Load", "texture %s: not found as .dds, .png, .bmp or .tga under %s",
                   GetName(), used ? folders : "the current folder");
}

int32_t CTexturePage::Load()
{
    ReleaseTexture();
    // The device gets m_Options at creation, so this bit does not reach it even when a caller has
    // given it.
    m_Options &= ~OPTION_HIGH_COLOUR;
    if (!g_pRenderDevice)
        return 0;
    if (m_pImage && m_ImageSize > 0)
        LoadFromMemory();
    else
    {
        char path[PATH_SIZE];
        if (!FindFile(GetName(), path, sizeof path))
        {
            ReportMissing();
            return 0;
        }
        switch (CRenderDevice::GetImageType(path))
        {
        case IMAGE_PNG:
            LoadImageFile(path, KIND_PNG);
            break;
        case IMAGE_TGA:
            LoadImageFile(path, KIND_TGA);
            break;
        case IMAGE_BMP:
            LoadBMP(path);
            break;
        default:
            LoadDDS(path);
            break;
        }
        // A file was found but no texture came of it; the shared mark prevents a second warning
        // when FitsDevice has already given its own.
        if (!m_pTexture && !m_MissingReported && !m_MissingQuiet)
        {
            m_MissingReported = 1;
            LogWarning("CTexturePage::Load",
                       "texture %s: %s is not an image the device can make a texture of", GetName(), path);
        }
    }
    if (!m_pTexture)
        return 0;
    D3DSURFACE_DESC desc;
    HRESULT hr = m_pTexture->GetType() == D3DRTYPE_CUBETEXTURE
                     ? static_cast<IDirect3DCubeTexture9*>(m_pTexture)->GetLevelDesc(0, &desc)
                     : static_cast<IDirect3DTexture9*>(m_pTexture)->GetLevelDesc(0, &desc);
    // The page does have its texture; only the width and height keep their former values.
    if (FAILED(hr))
        return 1;
    m_Width = int32_t(desc.Width);
    m_Height = int32_t(desc.Height);
    return 1;
}

void CTexturePage::RecordFormat()
{
    if (m_pTexture)
        m_Format = int32_t(m_pTexture->GetFormat());
}

void CTexturePage::LoadImageFile(const char* path, int32_t kind)
{
    m_Kind = kind;
    // PNG and TGA pages count as having alpha without a look at their pixels.
    m_State |= STATE_ALPHA;
    ImageFile file(path);
    if (!file.Bytes() || !FitsDevice(file.Bytes(), file.Size(), path))
        return;
    m_pTexture =
        g_pRenderDevice->CreateTextureFromMemory(file.Bytes(), file.Size(), nullptr, 0, m_Options, 100);
    RecordFormat();
}

int32_t CTexturePage::FitsDevice(const uint8_t* bytes, uint32_t size, const char* path)
{
    // A compressed picture costs its declared size to decode, whatever its
    // file's: one larger than the device's largest texture is refused first.
    const D3DCAPS9& caps = g_pRenderDevice->GetCaps();
    D3DXIMAGE_INFO info;
    // An unknown limit or an unreadable header passes, leaving the verdict to the texture's
    // creation. With a limit of 4096 a 4096 x 4096 picture passes and a 4097 x 16 one does not.
    if (caps.MaxTextureWidth == 0 || FAILED(D3DXGetImageInfoFromFileInMemory(bytes, size, &info)) ||
        (info.Width <= caps.MaxTextureWidth && info.Height <= caps.MaxTextureHeight))
        return 1;
    if (!m_MissingReported && !m_MissingQuiet)
        LogWarning(
            "CTexturePage::Load",
            "texture %s: %s declares a %u x %u picture, larger than the device's largest texture (%u x %u)",
            GetName(), path, info.Width, info.Height, caps.MaxTextureWidth, caps.MaxTextureHeight);
    m_MissingReported = 1;
    return 0;
}

void CTexturePage::CreateFromDDS(const uint8_t* bytes, uint32_t size, int32_t cube)
{
    if (cube)
        m_pTexture = g_pRenderDevice->CreateCubeTextureFromMemory(bytes, size, nullptr, 0, m_Options, 100);
    else
        m_pTexture = g_pRenderDevice->CreateTextureFromMemory(bytes, size, nullptr, 0, m_Options, 100);
    if (!m_pTexture)
        return;
    RecordFormat();
    // An image from memory arrives without a size test, so a short one must stop here before its
    // header is read.
    if (size < DDS_HEADER_BYTES)
        return;
    // Only sets the alpha bit; the callers clear it first. A four-character format other than DXT1
    // counts as alpha; without that flag, the flags must equal the RGB-alpha pair exactly.
    const uint32_t pixelFlags = LoadLE32(bytes + DDS_PIXEL_FLAGS);
    if (pixelFlags & DDPF_FOURCC)
    {
        if (std::memcmp(bytes + DDS_FOURCC, "DXT1", 4) != 0)
            m_State |= STATE_ALPHA;
    }
    else if (pixelFlags == DDPF_RGB_ALPHA)
        m_State |= STATE_ALPHA;
}

void CTexturePage::LoadDDS(const char* path)
{
    m_Kind = KIND_DDS;
    m_State &= ~STATE_ALPHA;
    ImageFile file(path);
    if (!file.Bytes() || file.Size() < DDS_HEADER_BYTES)
        return;
    // A cube map is told by the cube-map capability itself: the complex-surface
    // bit of the first capability word is set by every mip-mapped 2-D file too.
    const int32_t cube = (LoadLE32(file.Bytes() + DDS_CAPS2) & DDSCAPS2_CUBEMAP) ? 1 : 0;
    // The file decides at each load, overriding a value left by a caller or an earlier file.
    if (cube)
        m_Options |= OPTION_CUBE_MAP;
    else
        m_Options &= ~OPTION_CUBE_MAP;
    CreateFromDDS(file.Bytes(), file.Size(), cube);
    if (m_pTexture && !cube)
        FadeMipLevels();
}

void CTexturePage::LoadFromMemory()
{
    m_Kind = KIND_DDS;
    m_State &= ~STATE_ALPHA;
    // Here the option decides between cube and 2-D; the image's capability word is not read.
    CreateFromDDS(m_pImage, uint32_t(m_ImageSize), (m_Options & OPTION_CUBE_MAP) ? 1 : 0);
}

int32_t CTexturePage::LoadBMP(const char* path)
{
    m_Kind = KIND_BMP;
    m_State &= ~STATE_ALPHA;
    BMPHandler bmp;
    if (!bmp.ReadBMP(path, 0, 0, MEMCAT_TEXTURE_LOAD))
        return 0;
    const int32_t width = bmp.GetWidth();
    // A negative height marks a picture stored top row first; the sign is read again below to
    // order the rows.
    const int32_t height = bmp.GetHeight() < 0 ? -bmp.GetHeight() : bmp.GetHeight();
    // An alpha map is rebuilt as a 32-bit image; other pictures go to the device as the file
    // itself, with their palette if they have one.
    if (m_Options & OPTION_ALPHA_MAP)
    {
        if (bmp.GetBitDepth() != 24)
        {
            LogWarning("CTexturePage::Load", "texture %s: an alpha map must be a 24-bit picture", path);
            return 0;
        }
        uint8_t* image = nullptr;
        const int32_t size =
            g_pRenderDevice->CreateTextureBuffer(width, height, D3DFMT_A8R8G8B8, &image, nullptr);
        if (size <= 0 || !image)
            return 0;
        const bool bottomUp = bmp.GetHeight() > 0;
        for (int32_t y = 0; y < height; ++y)
        {
            // Output runs top row first: in a bottom-up picture 4 rows high, row 0 comes from file
            // row 3. Rows are stepped by their stored size because BMP pads them.
            const uint8_t* row =
                bmp.GetPixels() + size_t(bottomUp ? height - 1 - y : y) * size_t(bmp.GetRowSize());
            uint8_t* out = image + DDS_HEADER_BYTES + size_t(y) * size_t(width) * 4;
            // Alpha is the three channels OR-ed together, over black: a grey of 0x80 gives 0x80,
            // while 0x10, 0x20 and 0x40 give 0x70.
            for (int32_t x = 0; x < width; ++x)
                StoreLE32(out + 4 * x, uint32_t(row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) << 24);
        }
        m_pTexture =
            g_pRenderDevice->CreateTextureFromMemory(image, uint32_t(size), nullptr, 0, m_Options, 100);
        // Freed before the result is looked at, so a failed creation does not leak the buffer.
        TrackedDeleteArray("CTexturePage::LoadBMP", image);
        RecordFormat();
        return m_pTexture ? 1 : 0;
    }
    PALETTEENTRY palette[256];
    PALETTEENTRY* entries = nullptr;
    if (bmp.GetPaletteCount() > 0 && bmp.GetBitDepth() <= 8 && bmp.GetPalette())
    {
        // A palette may hold fewer than 256 colours; the remaining entries stay zero rather than
        // undefined.
        std::memset(palette, 0, sizeof palette);
        for (int32_t i = 0; i < bmp.GetPaletteCount() && i < 256; ++i)
        {
            // BMP stores blue first and a reserved fourth byte, so the order is swapped and the
            // last byte set to 255.
            const uint8_t* bgr = bmp.GetPalette() + 4 * i;
            palette[i] = PALETTEENTRY{bgr[2], bgr[1], bgr[0], 255};
        }
        m_Palette = g_pRenderDevice->LoadPalette(palette);
        entries = palette;
    }
    m_pTexture = g_pRenderDevice->CreateTextureFromMemory(bmp.GetFileData(), uint32_t(bmp.GetFileLength()),
                                                          entries, 0, m_Options, 100);
    if (!m_pTexture)
        return 0;
    RecordFormat();
    FadeMipLevels();
    return 1;
}

void CTexturePage::FadeMipLevels()
{
    if (!(m_Options & OPTION_FADES) || !m_pTexture || m_pTexture->GetType() != D3DRTYPE_TEXTURE)
        return;
    IDirect3DTexture9* texture = static_cast<IDirect3DTexture9*>(m_pTexture);
    const uint32_t levels = texture->GetLevelCount();
    if (levels < 2)
        return;
    // Black is the colour unless grey or white is asked for; grey wins over white.
    float fade = 0.0f;
    if (m_Options & OPTION_FADE_GREY)
        fade = 0.5f;
    else if (m_Options & OPTION_FADE_WHITE)
        fade = 1.0f;
    // With start 1 and count 4, level 1 has factor 0, level 3 has 0.5, and levels from 5 on take
    // the full fade colour.
    for (uint32_t level = m_FadeStart; level < levels; ++level)
    {
        D3DSURFACE_DESC desc;
        // The pixel loop unpacks 16-bit 5-6-5 only, so a level in another format is left as it is.
        if (FAILED(texture->GetLevelDesc(level, &desc)) || desc.Format != D3DFMT_R5G6B5)
            continue;
        // A count of 0 would divide by zero: such a fade reaches the colour at once.
        float factor = m_FadeCount ? float(level - m_FadeStart) / float(m_FadeCount) : 1.0f;
        if (factor > 1.0f)
            factor = 1.0f;
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(level, &locked, nullptr, 0)))
            continue;
        for (uint32_t y = 0; y < desc.Height; ++y)
        {
            uint8_t* row = static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
            for (uint32_t x = 0; x < desc.Width; ++x)
            {
                const uint16_t p = LoadLE16(row + 2 * x);
                float r = float((p >> 11) & 0x1F) / 31.0f;
                float g = float((p >> 5) & 0x3F) / 63.0f;
                float b = float(p & 0x1F) / 31.0f;
                // Moves each channel a share of the way: full red towards black at factor 0.25
                // becomes 0.75, stored as 23 of 31 because 23.25 is cut. Results stay within 0 to
                // 1, so no field spills into its neighbour.
                r += (fade - r) * factor;
                g += (fade - g) * factor;
                b += (fade - b) * factor;
                StoreLE16(row + 2 * x, uint16_t(uint32_t(r * 31.0f) << 11 | uint32_t(g * 63.0f) << 5 |
                                                uint32_t(b * 31.0f)));
            }
        }
        texture->UnlockRect(level);
    }
}

int32_t CTexturePage::SetToStage(int32_t stage)
{
    if (g_pRenderDevice)
    {
        // A page without a palette leaves the selected one in place.
        if (m_Palette >= 0)
            g_pRenderDevice->SetPalette(m_Palette);
        g_pRenderDevice->SetTexture(stage, m_pTexture);
    }
    // Returned even without a device, so a caller can chain stages: stage 0 gives 1.
    return stage + 1;
}

int32_t CTexturePage::BindToStage(CTexturePage* page, int32_t stage)
{
    if (page)
        return page->SetToStage(stage);
    // Unbinding keeps the stage from drawing with the texture of an earlier page.
    if (g_pRenderDevice)
        g_pRenderDevice->SetTexture(stage, nullptr);
    return stage + 1;
}

void CTexturePage::DrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom, float uLeft, float vTop,
                            float uRight, float vBottom, uint32_t colour)
{
    if (!g_pRenderDevice)
        return;
    // The corners go round the rectangle, so the fan's two triangles, 0-1-2 and 0-2-3, cover it.
    SpriteScreenVertex quad[4] = {
        {float(left), float(top), 0.0f, 0.5f, colour, uLeft, vTop},
        {float(right), float(top), 0.0f, 0.5f, colour, uRight, vTop},
        {float(right), float(bottom), 0.0f, 0.5f, colour, uRight, vBottom},
        {float(left), float(bottom), 0.0f, 0.5f, colour, uLeft, vBottom},
    };
    // Taken from the device's state cache; when the value is unknown, fog ends up off after the
    // draw.
    const uint32_t fog = g_pRenderDevice->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    g_pRenderDevice->SetFogEnable(0);
    SetToStage(0);
    g_pRenderDevice->SetFVF(0x144);
    g_pRenderDevice->DrawTriFanUP(2, quad, int32_t(sizeof(SpriteScreenVertex)));
    g_pRenderDevice->SetFogEnable(fog != CRenderDevice::STATE_UNKNOWN && fog != 0);
}
