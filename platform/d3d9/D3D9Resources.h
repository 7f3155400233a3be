#pragma once
// Resources of the Direct3D 9 stand-in: textures (2-D and cube), surfaces,
// vertex and index buffers and vertex declarations. Included by D3D9.h.
//
// Every resource keeps its bytes in memory in the Direct3D layout (what a lock
// hands out) and mirrors them into a GL object when it is unlocked, so managed
// resources need nothing after a reset and read-only locks cost no GL read.

#include <cstdint>

// One mip level of one face, or one plain surface: rows of pitch bytes (for
// block-compressed formats a row is a row of 4x4 blocks).
struct D3D9LevelStore
{
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pitch = 0;
    uint32_t rows = 0;
    uint32_t size = 0;
    uint8_t* bytes = nullptr;

    int Allocate(D3DFORMAT format, uint32_t w, uint32_t h);
    void Free();
};

class IDirect3DResource9 : public D3D9Object
{
public:
    HRESULT GetDevice(IDirect3DDevice9** out);
    D3DRESOURCETYPE GetType() const { return m_type; }
    D3DPOOL GetPool() const { return m_pool; }
    uint32_t GetUsage() const { return m_usage; }

protected:
    IDirect3DResource9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool, uint32_t usage,
                       bool holdDevice);
    ~IDirect3DResource9() override;

    IDirect3DDevice9* m_device;
    D3DRESOURCETYPE m_type;
    D3DPOOL m_pool;
    uint32_t m_usage;
    bool m_holdsDevice;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9
{
public:
    uint32_t GetLevelCount() const { return m_levels; }

    // Layer internals, shared with the D3DX texture loader and the draw code.
    D3DFORMAT GetFormat() const { return m_format; }
    uint32_t GetFaceCount() const { return m_faces; }
    D3D9LevelStore* GetStore(uint32_t face, uint32_t level);
    // Mirrors one level into GL (nothing for system-memory and scratch textures).
    void UploadLevel(uint32_t face, uint32_t level);
    // P8 textures are expanded through this palette when they are uploaded
    // (the file's own palette, given by the texture loader); without one the
    // device's current texture palette is used.
    void SetExpansionPalette(const PALETTEENTRY* entries);
    uint32_t GetGLName() const { return m_gl; }

protected:
    friend class IDirect3DDevice9;
    D3D9_TRACKED_ALLOCATION_FRIENDS;
    friend class IDirect3DSurface9;
    IDirect3DBaseTexture9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool, uint32_t usage);
    ~IDirect3DBaseTexture9() override;
    HRESULT Initialise(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces, D3DFORMAT format);
    HRESULT FillDesc(uint32_t level, D3DSURFACE_DESC* desc) const;
    HRESULT Lock(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags);
    HRESULT Unlock(uint32_t face, uint32_t level);
    HRESULT GetSurface(uint32_t face, uint32_t level, IDirect3DSurface9** out);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_levels = 0;
    uint32_t m_faces = 0;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    TrackedArray<D3D9LevelStore> m_stores;       // faces x levels
    TrackedArray<IDirect3DSurface9*> m_surfaces; // faces x levels
    TrackedArray<uint32_t> m_lockFlags;          // faces x levels; 0 = not locked
    TrackedArray<PALETTEENTRY> m_palette;        // 256 entries when given
    uint32_t m_gl = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9
{
public:
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc);
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** out);
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags);
    HRESULT UnlockRect(uint32_t level);

private:
    friend class IDirect3DDevice9;
    D3D9_TRACKED_ALLOCATION_FRIENDS;
    IDirect3DTexture9(IDirect3DDevice9* device, D3DPOOL pool, uint32_t usage);
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9
{
public:
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc);
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, IDirect3DSurface9** out);
    HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                     uint32_t flags);
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level);

private:
    friend class IDirect3DDevice9;
    D3D9_TRACKED_ALLOCATION_FRIENDS;
    IDirect3DCubeTexture9(IDirect3DDevice9* device, D3DPOOL pool, uint32_t usage);
};

class IDirect3DSurface9 : public IDirect3DResource9
{
public:
    enum Kind
    {
        KIND_TEXTURE_LEVEL,
        KIND_PLAIN,
        KIND_BACK_BUFFER,
        KIND_DEPTH_STENCIL,
    };

    // A surface of a texture counts its references on the texture.
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags);
    HRESULT UnlockRect();

    // Layer internals.
    Kind GetKind() const { return m_kind; }
    const D3DSURFACE_DESC& Desc() const { return m_desc; }
    D3D9LevelStore* GetStore();
    // After the bytes changed outside a lock (surface copies).
    void Changed();

private:
    friend class IDirect3DDevice9;
    D3D9_TRACKED_ALLOCATION_FRIENDS;
    friend class IDirect3DBaseTexture9;
    IDirect3DSurface9(IDirect3DDevice9* device, Kind kind, const D3DSURFACE_DESC& desc, bool holdDevice);
    ~IDirect3DSurface9() override;

    Kind m_kind;
    D3DSURFACE_DESC m_desc;
    IDirect3DBaseTexture9* m_container = nullptr;
    uint32_t m_face = 0;
    uint32_t m_level = 0;
    D3D9LevelStore m_own; // plain surfaces; the back buffer's read-back copy
    int m_locked = 0;
};

// The bytes of a vertex or index buffer and their GL copy (none in system
// memory); an unlock sends the whole buffer up.
class D3D9Buffer : public IDirect3DResource9
{
public:
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HRESULT Unlock();

    uint32_t GetGLName() const { return m_gl; }
    const uint8_t* GetBytes() const { return m_bytes.get(); }

protected:
    D3D9Buffer(IDirect3DDevice9* device, D3DRESOURCETYPE type, uint32_t length, uint32_t usage, D3DPOOL pool);
    ~D3D9Buffer() override;

    TrackedArray<uint8_t> m_bytes;
    uint32_t m_size;
    uint32_t m_gl = 0;
    int m_locked = 0;
};

class IDirect3DVertexBuffer9 : public D3D9Buffer
{
public:
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc);

private:
    friend class IDirect3DDevice9;
    D3D9_TRACKED_ALLOCATION_FRIENDS;
    IDirect3DVertexBuffer9(IDirect3DDevice9* device, uint32_t length, uint32_t usage, uint32_t fvf,
                           D3DPOOL pool);

    uint32_t m_fvf;
};

class IDirect3DIndexBuffer9 : public D3D9Buffer
{
public:
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc);

    D3DFORMAT GetFormat() const { return m_format; }

private:
    friend class IDirect3DDevice9;
    D3D9_TRACKED_ALLOCATION_FRIENDS;
    IDirect3DIndexBuffer9(IDirect3DDevice9* device, uint32_t length, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool);

    D3DFORMAT m_format;
};

class IDirect3DVertexDeclaration9 : public D3D9Object
{
public:
    // count in: room in elements (elements may be null to ask the count); out: the count with the end mark.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count);

    enum
    {
        MAX_ELEMENTS = 64,
    };

private:
    friend class IDirect3DDevice9;
    D3D9_TRACKED_ALLOCATION_FRIENDS;
    IDirect3DVertexDeclaration9() = default;

    D3DVERTEXELEMENT9 m_elements[MAX_ELEMENTS + 1] = {};
    uint32_t m_count = 0; // with the end mark
};
