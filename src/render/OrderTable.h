#pragma once
// The depth-bucket table of everything a view cannot draw in its opaque pass
// in any order: small item records cut from the item arena, pushed on the
// bucket of their distance from the eye and drawn from the farthest bucket to
// the nearest. Within a bucket the item queued last is drawn first.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/mesh/VertexBuffer.h"

#include <cstdint>
#include <new>

class CCamera;
class CItemArena;
class CLights;
class CLinearBuffer;
class CMaterial;
class CRenderDevice;
class CSpriteRender;
class CTexturePage;
class CRenderContext;
class CVertexBuffer;
class CVertexAnim;
class CLightList;

enum : int32_t
{
    ORDER_CENTRED_BILLBOARD = 0,
    ORDER_BILLBOARD = 1,
    ORDER_BILLBOARD_NO_DEPTH = 2,
    ORDER_TURNED_BILLBOARD = 3,
    ORDER_TURNED_BILLBOARD_NO_DEPTH = 4,
    ORDER_SPRITE_SCALE = 5,
    ORDER_RENDER_STATE = 6,
    ORDER_SHARED_POLYGON = 7,
    ORDER_INLINE_POLYGON = 8,
    ORDER_NONE = 9,
    ORDER_TRANSPARENT_BUFFER = 10,
    ORDER_TRAIL_POINT = 11,
    ORDER_LIT_SCENERY = 12,
    ORDER_SHADOW_VOLUME = 13,
    ORDER_VERTEX_ANIM = 14,
    ORDER_ORIENTED_SPRITE = 15,
    ORDER_PAIR = 16,
};

// Every item starts with its type and the next item of its bucket.
struct COrderItem
{
    int32_t type;
    COrderItem* next;
    // The light selection (five light indices and their weights) that the
    // meshes drawn next are queued and shaded with; either may be null.
    static void SetPair(const uint8_t* first, const float* second);
};

// Types 0 to 4 and 15: a sprite of a sheet at a world point. The size is the
// half size (type 0), the scale (1, 2) or a percentage (3, 4, 15); angle[0]
// is the turn of types 3 and 4, all three the rotation of type 15.
struct OrderSpriteItem : COrderItem
{
    CSpriteRender* sprites;
    int32_t index;
    int32_t renderMode;
    FVEC3 position;
    float size;
    uint32_t colour;
    float angles[3];
};

struct OrderScaleItem : COrderItem
{
    CSpriteRender* sprites;
    int32_t scale;
};

struct OrderStateItem : COrderItem
{
    uint32_t state; // a Direct3D 9 render-state number
    uint32_t value;
};

// The polygon a type 7 item shares with its owner.
struct OrderPolygon
{
    FPLANE plane;
    int32_t count;
    const FVEC3* points;
};

struct OrderPolygonItem : COrderItem
{
    enum
    {
        MAX_POINTS = 32,
    };
    int32_t renderMode;
    const OrderPolygon* polygon; // type 7
    int32_t count;               // type 8
    FVEC3 points[MAX_POINTS];    // type 8
    CMaterial* material;
    CTexturePage* page;
    uint32_t colour;
    uint32_t cullMode;
};

// One point of a trail; after ProjectTrail its position holds the screen
// position (0 to 2 across the viewport) and depth, its width the depth value.
struct OrderTrailItem : COrderItem
{
    uint32_t flags; // bit 0: render mode 12, bit 1: pinned to the far plane
    uint32_t colour;
    FVEC3 position;
    float width;
    float side[2];
    OrderTrailItem* nextPoint;
};

// Type 13: one vertex buffer's shadow volume. The buffer builds its
// silhouette against the shadow light and draws its volume through draw.
struct OrderShadowItem : COrderItem
{
    const _MATRIX* world;
    void* buffer;
    void (*draw)(void* buffer);
    int32_t lightKind;
    FVEC3 light;
};

// Type 10: a transparent vertex buffer with a copy of its world matrix (the
// device's matrix changes before the flush), its draw options when flag bit 0
// is set, its lights and, for the dot3 draw, the light selection it was queued with.
struct OrderBufferItem : COrderItem
{
    _MATRIX world;
    CVertexBuffer* buffer;
    uint32_t flags;
    CDrawOptions options;
    const CLightList* lights;
    int32_t hasSelection;
    uint8_t selectionIndices[5];
    float selectionWeights[5];
    CTexturePage* pageOverride;
};

// Type 12: scenery that draws itself with its lights on.
using OrderSceneryDraw = void (*)(void* object, int32_t argument);
struct OrderSceneryItem : COrderItem
{
    OrderSceneryDraw draw;
    void* object;
    const CLightList* lights;
    int32_t argument;
};

// Type 14: a vertex-animated part at its time.
struct OrderVAnimItem : COrderItem
{
    _MATRIX world;
    CVertexAnim* part;
    CTexturePage* pageOverride;
    float time;
    int32_t value;
    const CLightList* lights;
};

struct OrderPairItem : COrderItem
{
    COrderItem* first;
    COrderItem* second;
};

class COrderTable
{
public:
    // 36-byte mesh vertices of the polygon items and 28-byte screen vertices of trails.
    static constexpr uint32_t FVF_MESH = 0x152;
    static constexpr uint32_t FVF_SCREEN = 0x144;

    COrderTable(int32_t bucketCount, CRenderDevice* device, CCamera* camera, CLights* lights);
    COrderTable(const COrderTable&) = delete;
    COrderTable& operator=(const COrderTable&) = delete;

    // Takes the bucket array from the pool (the Global Heap when null); 1.
    int32_t Init(CLinearBuffer* pool);
    void Release();

    // The bucket of a world point: count or more at or beyond the far
    // distance, count + 100 for an undefined distance.
    int32_t BucketIndex(const FVEC3& point) const;
    // Pushes the item on the bucket (an index outside the table is ignored);
    // returns the bucket.
    int32_t Insert(int32_t bucket, COrderItem* item);
    void ProjectTrail(OrderTrailItem* first);
    // The bucket of a transparent mesh: clamped to the table, moved by the
    // bias (not below 0), the farthest or nearest when the flags ask.
    int32_t MeshBucket(const FVEC3& point, int32_t bias, uint32_t flags) const;
    void Flush();
    void DrawItem(COrderItem* item);
    void Clear();

    // An item of the type cut from the arena (null when the arena is full).
    template <class T> static T* NewItem(CItemArena* arena, int32_t type);

    void SetRenderContext(CRenderContext* context) { m_pContext = context; }
    CRenderContext* GetRenderContext() const { return m_pContext; }
    void SetCamera(CCamera* camera) { m_pCamera = camera; }
    // The sprite every trail segment is drawn with, and its sheet.
    void SetTrailSprite(CSpriteRender* sheet, int32_t index)
    {
        m_pTrailSheet = sheet;
        m_TrailSprite = index;
    }
    int32_t GetBucketCount() const { return m_BucketCount; }
    int32_t GetLowestUsed() const { return m_LowestUsed; }
    int32_t GetHighestUsed() const { return m_HighestUsed; }
    COrderItem* GetBucket(int32_t bucket) const
    {
        return (m_ppBuckets && bucket >= 0 && bucket < m_BucketCount) ? m_ppBuckets[bucket] : nullptr;
    }
    int32_t IsFlushing() const { return m_Flushing; }

private:
    void DrawSprite(OrderSpriteItem* item);
    void DrawPolygon(OrderPolygonItem* item);
    void DrawTrailPoint(OrderTrailItem* item);
    void DrawBufferItem(OrderBufferItem* item);
    void DrawSceneryItem(OrderSceneryItem* item);
    void DrawVAnimItem(OrderVAnimItem* item);

    CLinearBuffer* m_pPool;
    CRenderContext* m_pContext;
    CRenderDevice* m_pDevice;
    CCamera* m_pCamera;
    CLights* m_pLights;
    int32_t m_Lit;
    int32_t m_BucketCount;
    int32_t m_LowestUsed;
    int32_t m_HighestUsed;
    COrderItem** m_ppBuckets;
    int32_t m_TrailSprite;
    CSpriteRender* m_pTrailSheet;
    float m_ReciprocalCount;
    int32_t m_Flushing;
};

#include "render/ItemArena.h"

template <class T> T* COrderTable::NewItem(CItemArena* arena, int32_t type)
{
    void* memory = arena ? arena->Alloc(int32_t(sizeof(T))) : nullptr;
    if (!memory)
        return nullptr;
    T* item = new (memory) T;
    item->type = type;
    item->next = nullptr;
    return item;
}
