#pragma once
// Decals: pictures projected onto the level's geometry. A decal is placed
// once: a box volume in front of a point is built, the triangles of every
// object it touches are clipped into it, and the pieces are packed into one
// record of a ring, where they stay until the ring needs the space, the level
// ends or their timer fades them out. A piece keeps the instance it was cut
// from as an opaque handle: it follows that instance's matrix, is drawn only
// in frames that instance was drawn, and goes when the instance goes.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/geometry/VertexWeld.h"
#include "render/ViewVolume.h"

#include <cstdint>

class CEnvInstance;
class CGameClock;
class CLights;
class CLinearBuffer;
class CMaterial;
class CRingBuffer;
class CTexturePage;

constexpr int32_t DECAL_PART_HEAP = 8192;
constexpr int32_t DECAL_VERTEX_HEAP = 73728;
constexpr int32_t DECAL_INDEX_HEAP = 4096;
constexpr int32_t DECAL_RING = 65536;
constexpr int32_t DECAL_MAX_VERTICES = 1024;
constexpr int32_t DECAL_MAX_INDICES = 1024;

// The box a decal is projected through, with the decal's frame and sizes.
struct CDecalVolume
{
    CViewVolume volume;
    _MATRIX matrix;
    float fullSize;
    float startSize;
    float growthRate;

    // The box in front of position along direction: near face centred on the
    // position spanning -size..size in the decal's x and y, depth units deep.
    void FromDecal(const FVEC3& position, const FVEC3& direction, float size, float depth, float roll);
};

// One piece of a decal: the clipped triangles of one object.
struct CDecal
{
    _MATRIX world;
    float colour[4]; // red, green, blue, alpha in 0..1
    int32_t indexCount;
    int32_t vertexCount;
    MESHVERTEX* vertices;
    uint16_t* indices;
    CTexturePage* page;
    CMaterial* material;
    const CDecalVolume* volume; // while pending
    const _MATRIX* liveMatrix;
    CEnvInstance* instance; // an opaque handle; null once the instance is gone
    int32_t visible;
    CDecal* next;
};

// One committed decal in the ring: this header, then its pieces, each followed
// by its indices and vertices.
struct CDecalGroup
{
    int32_t visible;
    uint32_t flags; // bit 0: timed
    float birth;
    float delay;
    float fadeDuration;
    float fullSize;
    float startSize;
    float growthRate;
    float currentScale;
    CLights* lights;
    CDecal* first;

    void SetTimer(float delaySeconds, float fadeSeconds)
    {
        delay = delaySeconds;
        fadeDuration = fadeSeconds;
        flags |= 1u;
    }
};

// Hands the triangles of one vertex buffer of a mesh: 1 with the buffer's
// vertices and triangle-list indices in out, 0 when the mesh has no buffer of
// that number. The meshes install it; the decal code never sees mesh types.
using DecalTriangleSource = int32_t (*)(const void* mesh, int32_t buffer, DECALMESH* out);

// What the decals ask of the world for an instance. Either may be null.
struct DecalWorldHooks
{
    // 1 when the instance was drawn in the current frame.
    int32_t (*instanceDrawn)(CEnvInstance* instance);
    // Selects the instance's lights for the next draw.
    void (*selectLights)(CEnvInstance* instance);
};

class CDecalManager
{
public:
    // Decals are made only when enabled (the device supports depth bias).
    explicit CDecalManager(int32_t enabled);
    ~CDecalManager();
    CDecalManager(const CDecalManager&) = delete;
    CDecalManager& operator=(const CDecalManager&) = delete;

    static DecalWorldHooks s_Hooks;
    static DecalTriangleSource s_pTriangleSource;
    // The first game clock (birth times, fades and growth).
    static CGameClock* s_pClock;

    // Heaps and ring from the parent (the Global Heap when null): 1, or 0
    // when decals are disabled or the parent has no room.
    int32_t GetHeapRequirements(CLinearBuffer* parent = nullptr);
    void ResetHeapRequirements();
    void Clear();
    void ResetHeaps(CLights* lights);
    // world is the object's own world matrix: the piece copies it and, with
    // follow set, keeps following it, so it must live as long as the object.
    void ClipToObject(const CDecalVolume* volume, CEnvInstance* instance, const void* mesh,
                      CTexturePage* page, CMaterial* material, const _MATRIX& inverseWorld,
                      const _MATRIX* world, int32_t follow, int32_t facingTest, uint32_t colour);
    CDecalGroup* CommitDecal();
    void RenderAll();
    // Every piece cut from the instance stops drawing and forgets it, pending
    // or committed; the world calls it whenever an instance is destroyed.
    void RemoveForInstance(CEnvInstance* instance);

    int32_t IsEnabled() const { return m_Enabled; }
    int32_t GetPendingCount() const;
    uint32_t GetDrawnCount() const { return m_Drawn; }
    uint32_t GetRemovedCount() const { return m_Removed; }
    CRingBuffer* GetRing() const { return m_pRing.get(); }

private:
    static void DrawGroup(void* data, int32_t size, void* user);
    static void RemoveInGroup(void* data, int32_t size, void* user);
    void DrawOne(CDecalGroup* group);

    int32_t m_Enabled;
    TrackedPtr<CLinearBuffer> m_pPartHeap;
    TrackedPtr<CLinearBuffer> m_pVertexHeap;
    TrackedPtr<CLinearBuffer> m_pIndexHeap;
    TrackedPtr<CRingBuffer> m_pRing;
    float m_FullSize, m_StartSize, m_GrowthRate;
    CLights* m_pLights;
    CDecal* m_pPending;
    uint32_t m_Drawn;
    uint32_t m_Removed;
};
