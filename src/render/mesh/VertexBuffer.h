#pragma once
// One vertex buffer of a static mesh: 36-byte vertices and 16-bit indices of
// one material and texture, as a triangle list or as one stitched strip (with
// the list kept beside it for collision, decals and shadows). Read from an
// object file's static mesh section or built at run time from collected
// vertices.

#include "Tessaro3/Core/geometry/VertexWeld.h"

#include <cstdint>

class CFileCache2;
class CLightList;
struct ShadowFace;
class CMaterial;
class CRenderContext;
class CRenderDevice;
class CTexturePage;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;

// Mesh vertices (MESHVERTEX) draw as Direct3D vertex format 0x152.
constexpr uint32_t FVF_MESHVERTEX = 0x152;

// Geometry a caller draws in place of the buffer's own.
struct DrawGeometry
{
    int32_t strip;
    int32_t vertexCount;
    int32_t indexCount;
    IDirect3DVertexBuffer9* vertices;
    IDirect3DIndexBuffer9* indices;
};

// Environment pages that replace a buffer's own, by its texture page.
struct EnvSwapTable
{
    int32_t count;
    CTexturePage** pages; // or none: the first entry applies
    CTexturePage** envPages;
    float* blends;
};

enum : uint16_t
{
    DRAWOPT_AT_ONCE = 0x1,
    DRAWOPT_FARTHEST = 0x2,
    DRAWOPT_NEAREST = 0x4,
    DRAWOPT_NO_STENCIL = 0x8,
    DRAWOPT_MATERIAL0 = 0x10,
};

// A buffer's shadow data: one face record per list triangle and the
// positions of its vertices.
struct VBufferShadowData
{
    ShadowFace* faces;
    int32_t faceCount;
    FVEC3* positions;
};

struct CDrawOptions
{
    int32_t renderMode; // 25 or 26 replace the buffer's mode; 7 selects mode 23 for environment maps
    uint32_t colour;    // the texture factor under modes 25 and 26
    const DrawGeometry* geometry;
    uint16_t flags;
    int16_t bucketBias;
    const EnvSwapTable* envSwap;
    int16_t depthBias;
};

enum : uint32_t
{
    VBFLAG_TRANSPARENT = 0x4,
    VBFLAG_NEVER_QUEUED = 0x400,
    VBFLAG_LATE_ALPHA_TEST = 0x800,
};

enum : uint32_t
{
    VBDRAW_STRIPPED = 0x1,
    VBDRAW_NORMAL_MAP = 0x4,
};

class CVertexBuffer
{
public:
    // Capacities of the collection arrays a run-time build fills.
    enum
    {
        BUILD_VERTICES = 512,
        BUILD_INDICES = 24576,
    };

    explicit CVertexBuffer(CRenderContext* context = nullptr);
    ~CVertexBuffer();
    CVertexBuffer(const CVertexBuffer&) = delete;
    CVertexBuffer& operator=(const CVertexBuffer&) = delete;

    // One buffer of a static mesh section: 1, or 0 after reporting why.
    int32_t Read(CFileCache2* file, int32_t flags);

    // Run-time building into the module's collection arrays, filled from 0
    // by each new buffer. FindVertex answers the index of an equal collected
    // vertex or appends it; -1 when the array is full. AddIndex answers 1, or
    // 0 when the index array is full or the index names no collected vertex.
    int32_t FindVertex(const MESHVERTEX& vertex);
    int32_t AddIndex(uint16_t index);
    int32_t SetBuildValues(CTexturePage* envPage, float blend);
    // Creates the buffer from the collection (stripped when asked); 1, or 0
    // when the collection holds no whole triangle or there is no memory.
    int32_t Close(int32_t strip, const uint32_t* triangleValues = nullptr, uint32_t* derivedValues = nullptr);

    // Vertex data and triangle-list indices for the shadow, decal and glass code.
    MESHVERTEX* LockVertices();
    void UnlockVertices();
    uint16_t* LockIndices();
    void UnlockIndices() {}

    void RenderOrQueue(CTexturePage* pageOverride, const CDrawOptions* options, const float* offset,
                       const CLightList* lights);
    void QueueTransparent(CTexturePage* pageOverride, const CDrawOptions* options, const float* offset,
                          const CLightList* lights);
    void Render(CTexturePage* pageOverride, const CDrawOptions* options);
    int32_t SetNormalMap(CTexturePage* page);
    void Free();

    // Stencil shadows: face connectivity of the triangle list (1, or 0 when
    // there was no memory or no whole triangle), the positions it extrudes,
    // the silhouette against the current shadow light (the quad count) and
    // its volume drawn into the stencil buffer.
    int32_t GenerateFaceConnectivity();
    int32_t CreateShadowVertexList();
    void FreeShadowData();
    int32_t BuildShadowSilhouette();
    void RenderShadowVolume();
    const VBufferShadowData* GetShadowData() const { return m_pShadow; }

    // Tile flags for buffers stored without them.
    void RebaseTexCoords();

    int32_t GetVertexCount() const { return m_VertexCount; }
    int32_t GetListIndexCount() const { return m_ListIndexCount; }
    int32_t GetStripIndexCount() const { return m_StripIndexCount; }
    const uint16_t* GetStripIndices() const { return m_pStripIndices; }
    int32_t GetPrimitiveCount() const { return m_PrimitiveCount; }
    int32_t IsStripped() const { return (m_DrawFlags & VBDRAW_STRIPPED) != 0; }
    int32_t GetVersion() const { return m_Version; }
    int32_t GetBytes() const { return m_Bytes; }
    int32_t GetTileU() const { return m_TileU; }
    int32_t GetTileV() const { return m_TileV; }
    CTexturePage* GetPage() const { return m_pPage; }
    CMaterial* GetMaterial() const { return m_pMaterial; }

    // Fields, in the order the design lists them.
    CRenderContext* m_pContext;
    CVertexBuffer* m_pNext;
    int32_t m_Version;
    uint32_t m_BufferFlags;
    uint32_t m_MaterialId;
    CMaterial* m_pMaterial;
    uint32_t m_TextureId;
    CTexturePage* m_pPage;
    int32_t m_TileU;
    int32_t m_TileV;
    int32_t m_PrimitiveCount;
    uint16_t* m_pListIndices;
    int32_t m_DetailMode;
    CTexturePage* m_pDetailPage;
    float m_DetailValue;
    float m_DetailScaleU;
    float m_DetailScaleV;
    uint16_t* m_pStripIndices;
    int32_t m_StripIndexCount;
    float m_EnvBlend;
    CTexturePage* m_pEnvPage;
    uint32_t m_DrawFlags;
    CTexturePage* m_pNormalPage;
    IDirect3DVertexBuffer9* m_pBasisBuffer; // 36 bytes of basis vectors per vertex
    MESHVERTEX* m_pVertices;                // always held in memory; the device buffer is a copy for drawing
    VBufferShadowData* m_pShadow;
    IDirect3DVertexBuffer9* m_pDeviceVertices;
    int32_t m_ListIndexCount;
    int32_t m_VertexCount;
    IDirect3DIndexBuffer9* m_pDeviceIndices;
    int32_t m_Bytes;

private:
    int32_t CreateDeviceBuffers();
    // Its own triangles once more in the state the shadow volume left.
    static void DrawOwnTriangles(void* buffer);
    void DrawTriangles(CRenderDevice* device);
    void ComputePrimitiveCount();
};

// Gives a device buffer back (through the device when there is one) and
// clears the pointer.
void ReleaseMeshBuffer(CRenderDevice* device, IDirect3DVertexBuffer9*& buffer);
void ReleaseMeshBuffer(CRenderDevice* device, IDirect3DIndexBuffer9*& buffer);
// A colour channel of 0 to 255 from a float (a value that is no number counts as 0).
uint32_t ColourChannelByte(float value);
// A mesh part's material and texture page by their ids in the context's
// managers, each manager's first when the id names none; without a manager
// the pointer is left as it is.
void ResolveMeshSurface(const CRenderContext* context, uint32_t materialId, uint32_t textureId,
                        CMaterial*& material, CTexturePage*& page);

// Each of the three extra texture layers of the device (environment maps,
// detail textures, dot3 normal maps) is switched by the device's option flags.
int32_t VBufferEnvMapsOn();
int32_t VBufferDetailOn();
int32_t VBufferDot3On();
