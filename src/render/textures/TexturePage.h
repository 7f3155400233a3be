#pragma once
// One texture by name: created empty by the texture manager, shared by
// reference count, and filled with a device texture by a batch load or on
// demand. The page keeps what the draw code needs to bind it (its texture and
// palette) and what the meshes need to find it (its name key).

#include <cstddef>
#include <cstdint>

class IDirect3DBaseTexture9;

class CTexturePage
{
public:
    // Loader that last ran (kind).
    enum : int32_t
    {
        KIND_BMP = 0,
        KIND_PNG = 1,
        KIND_TGA = 2,
        KIND_DDS = 3, // also an image held in memory
        KIND_NONE = 4,
    };
    // State bits.
    enum : uint32_t
    {
        STATE_ALPHA = 0x01,
    };
    // Option flags, given by whoever first adds the page.
    enum : uint32_t
    {
        OPTION_MIPMAPS = 0x01,
        OPTION_ALPHA = 0x02,
        OPTION_HIGH_COLOUR = 0x04,
        OPTION_ALPHA_MAP = 0x08,
        OPTION_CHARACTER_CATALOG = 0x10,
        OPTION_CUBE_MAP = 0x20,
        OPTION_FADE_GREY = 0x80,
        OPTION_FADE_WHITE = 0x100,
        OPTION_FADE_BLACK = 0x200,
        OPTION_FADES = OPTION_FADE_GREY | OPTION_FADE_WHITE | OPTION_FADE_BLACK,
    };
    enum
    {
        PATH_SIZE = 260,
    };

    CTexturePage();
    ~CTexturePage();
    CTexturePage(const CTexturePage&) = delete;
    CTexturePage& operator=(const CTexturePage&) = delete;

    // Replaces the name (its extension removed) and recomputes the key and
    // the name byte.
    void SetTextureName(const char* name);
    // Detail maps: both fade levels, and flags added to the options.
    void SetOptions(uint8_t fadeStart, uint8_t fadeCount, uint32_t flags);
    void AddOptions(uint32_t flags) { m_Options |= flags; }
    // The image a generated picture is made from instead of a file (not
    // owned; null forgets it).
    void SetImage(const uint8_t* image, int32_t size)
    {
        m_pImage = image;
        m_ImageSize = size;
    }
    const uint8_t* GetImage() const { return m_pImage; }

    // (Re)creates the device texture: 1 when the page has one afterwards.
    int32_t Load();
    // Releases the device texture.
    void ReleaseTexture();
    // Selects the palette, binds the texture (none when unloaded) to the
    // stage; stage + 1.
    int32_t SetToStage(int32_t stage);
    // The page as a pre-transformed quad, fog off for the draw.
    void DrawRect(int32_t left, int32_t top, int32_t right, int32_t bottom, float uLeft, float vTop,
                  float uRight, float vBottom, uint32_t colour);
    // Moves the mip levels from the fade start level on towards the fade
    // colour (16-bit 5-6-5 levels only).
    void FadeMipLevels();

    // The file of a name: the extension variants in search order through the
    // file layer; 1 and the path in the buffer, or 0.
    static int32_t FindFile(const char* name, char* path, size_t pathSize);
    // The device's binding of a page (the render states' page binder).
    static int32_t BindToStage(CTexturePage* page, int32_t stage);

    int32_t GetKind() const { return m_Kind; }
    uint32_t GetNameKey() const { return m_NameKey; }
    const char* GetName() const { return m_pName ? m_pName : ""; }
    int32_t GetPalette() const { return m_Palette; }
    IDirect3DBaseTexture9* GetTexture() const { return m_pTexture; }
    uint8_t GetFadeStart() const { return m_FadeStart; }
    uint8_t GetFadeCount() const { return m_FadeCount; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetFormat() const { return m_Format; }
    int32_t GetReferenceCount() const { return m_References; }
    uint32_t GetState() const { return m_State; }
    uint32_t GetOptions() const { return m_Options; }
    uint8_t GetNameByte() const { return m_NameByte; }
    int32_t HasAlpha() const { return (m_State & STATE_ALPHA) ? 1 : 0; }

private:
    friend class CTextureManager;

    // Loaders; each leaves the page without texture on failure.
    void LoadImageFile(const char* path, int32_t kind);
    // 0, after reporting it with the file's name, when the image declares a
    // picture larger than the device's largest texture.
    int32_t FitsDevice(const uint8_t* bytes, uint32_t size, const char* path);
    void LoadDDS(const char* path);
    void LoadFromMemory();
    int32_t LoadBMP(const char* path);
    // Creates a 2-D or cube texture from a DDS image and sets the alpha bit
    // from its pixel format.
    void CreateFromDDS(const uint8_t* bytes, uint32_t size, int32_t cube);
    void RecordFormat();
    void ReportMissing();

    int32_t m_Kind;
    uint32_t m_NameKey;
    char* m_pName;
    int32_t m_Palette;
    IDirect3DBaseTexture9* m_pTexture;
    uint8_t m_FadeStart;
    uint8_t m_FadeCount;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Format;
    int32_t m_References;
    uint32_t m_State;
    uint32_t m_Options;
    const uint8_t* m_pImage;
    int32_t m_ImageSize;
    uint8_t m_NameByte;
    // A page that was not found is reported once, not at every load, and not
    // while another catalog is still to be searched.
    uint8_t m_MissingReported;
    uint8_t m_MissingQuiet;
};
