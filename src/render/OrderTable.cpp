/*
 * Sorts drawing work by distance from the camera and draws it farthest first, so that blended
 * items land on top of what lies behind them. BucketIndex or ProjectTrail turns a distance into a
 * bucket, Insert links the item into that bucket's list, Flush walks the buckets from high to low,
 * and DrawItem picks the drawing routine by the item's type. Init has to supply the bucket array
 * before Insert can keep anything, and Clear empties the lists for the next round. The drawing
 * routines share one device, so they put back several of the states they change. The render
 * context that ties the tables to device, camera and caches is built here too.
 */
#include "render/OrderTable.h"

#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/lights/ShadowVolume.h"
#include "render/text/SpriteRender.h"
#include "render/textures/Material.h"
#include "render/textures/TexturePage.h"

#include <bit>
#include <cmath>
#include <cstring>

// The COrderTable constructor copies this pointer, so a table made while it is null has no context
// until SetRenderContext is called.
CRenderContext* g_pWorldRenderContext = nullptr;

CRenderContext::CRenderContext(const RenderContextSource& source)
{
    Build(source.device, source.camera, source.textures, source.materials, source.itemArena, source.orderTable,
          source.lights, source.lateRenderer1, source.lateRenderer2);
    // This has to follow Build, which sets m_pOrderTable2 to null.
    m_pOrderTable2 = source.optionalOrderTable;
    if (m_pOrderTable2)
        m_pOrderTable2->SetRenderContext(this);
}

void CRenderContext::Build(CRenderDevice* device, CCamera* camera, CTextureManager* textures,
                           CMaterialManager* materials, CItemArena* arena, COrderTable* table,
                           CLights* lights, CLateRenderer* late1, CLateRenderer* late2)
{
    m_pDevice = device;
    m_pCamera = camera;
    m_pTextures = textures;
    m_pMaterials = materials;
    m_pArena = arena;
    m_pOrderTable = table;
    m_pOrderTable2 = nullptr;
    m_pLights = lights;
    m_pLateRenderer1 = late1;
    m_pLateRenderer2 = late2;
    if (table)
        table->SetRenderContext(this);
}

namespace
{
// A mesh vertex as the polygon items send it (36 bytes).
struct MeshVertex
{
    // The member order is the one Direct3D's fixed vertex formats require: position, normal,
    // colour, texture coordinates. The size is also the stride given to the draw call, so padding
    // would break it.
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 36);

struct ScreenVertex
{
    // With rhw present the device takes x and y as finished pixel positions and applies no
    // matrices to them.
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);

// Texture coordinates of the trail sprite move inward by this at both sides.
constexpr float TRAIL_U_INSET = 0.01171875f;

// 1 / sqrt(s) by one Newton step from the magic first guess.
float FastInverseSqrt(float s)
{
    // Halving the bits roughly halves the exponent, and subtracting negates it. For s = 4 the
    // guess is about 0.483 and the step makes it 0.499. For s = 0 the result is huge but finite,
    // so its reciprocal in BucketIndex is practically 0.
    const float y = std::bit_cast<float>(0x5f3759dfu - (std::bit_cast<uint32_t>(s) >> 1));
    return y * (1.5f - 0.5f * s * y * y);
}

// 1 / v by one Newton step from the exponent-flipping first guess.
float FastReciprocal(float v)
{
    // Powers of two inside the normal range come out exact. For 1.5 the guess is 0.75 and the step
    // gives 0.656 against a true 0.667. A negative input keeps its sign.
    const float y0 = std::bit_cast<float>(0x7f000000u - std::bit_cast<uint32_t>(v));
    return y0 * (2.0f - v * y0);
}

// A bucket from a distance ratio; count + 100 when it is undefined.
int32_t BucketOf(float ratio, int32_t count)
{
    const float t = ratio * float(count);
    // Written as a negated test so that NaN is caught along with negative values. With 1000
    // buckets, a ratio of 0.25 gives 250, while 1.0 gives 1000, one past the last bucket. Insert
    // drops that and count + 100 alike.
    if (!(t >= 0.0f))
        return count + 100;
    if (t >= float(count))
        return count;
    return int32_t(t);
}
} // namespace

// At least one bucket is kept, so the reciprocal is finite. A lowest index above the highest marks
// the table as empty, which holds even for one bucket: 1 against 0.
COrderTable::COrderTable(int32_t bucketCount, CRenderDevice* device, CCamera* camera, CLights* lights)
    : m_pPool(nullptr), m_pContext(g_pWorldRenderContext), m_pDevice(device), m_pCamera(camera),
      m_pLights(lights), m_Lit(1), m_BucketCount(bucketCount > 0 ? bucketCount : 1),
      m_LowestUsed(m_BucketCount), m_HighestUsed(0), m_ppBuckets(nullptr), m_TrailSprite(-1),
      m_pTrailSheet(nullptr), m_ReciprocalCount(1.0f / float(m_BucketCount)), m_Flushing(0)
{
}

int32_t COrderTable::Init(CLinearBuffer* pool)
{
    m_pPool = pool ? pool : g_pGlobalHeap;
    const int32_t bytes = int32_t(sizeof(COrderItem*)) * m_BucketCount;
    m_ppBuckets =
        m_pPool ? static_cast<COrderItem**>(m_pPool->Alloc(bytes, int32_t(alignof(COrderItem*)))) : nullptr;
    // Insert reads the old head of a bucket before writing it, so the heads must start as null. If
    // the allocation failed, the array stays null and Insert, Clear and Flush do nothing with it.
    if (m_ppBuckets)
        std::memset(m_ppBuckets, 0, size_t(bytes));
    m_LowestUsed = m_BucketCount;
    m_HighestUsed = 0;
    return 1;
}

void COrderTable::Release()
{
    // The array belongs to the pool, so it is only forgotten here.
    m_ppBuckets = nullptr;
    m_pPool = nullptr;
    m_LowestUsed = m_BucketCount;
    m_HighestUsed = 0;
}

int32_t COrderTable::BucketIndex(const FVEC3& point) const
{
    if (!m_pCamera)
        return m_BucketCount + 100;
    const FVEC3& eye = m_pCamera->GetPosition();
    const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
    // This is the straight-line distance to the eye, not the depth along the view. With a far
    // distance of 1000 and 256 buckets, a point 500 away lands in about bucket 128.
    const float distance = 1.0f / FastInverseSqrt(dx * dx + dy * dy + dz * dz);
    const float far = m_pCamera->GetFarDistance();
    return BucketOf(far > 0.0f ? distance / far : -1.0f, m_BucketCount);
}

int32_t COrderTable::Insert(int32_t bucket, COrderItem* item)
{
    if (!item)
        return bucket;
    // Cleared before the range check, so a dropped item does not keep a link from an earlier list.
    item->next = nullptr;
    // The unsigned comparison rejects negative buckets and those past the end in one test. The
    // bucket is returned either way, so the result does not tell whether the item was kept.
    if (!m_ppBuckets || uint32_t(bucket) > uint32_t(m_BucketCount - 1))
        return bucket;
    // New items go to the head, so within one bucket the last inserted is drawn first. The link
    // lives in the item, which can therefore be in only one list at a time.
    item->next = m_ppBuckets[bucket];
    m_ppBuckets[bucket] = item;
    if (bucket > m_HighestUsed)
        m_HighestUsed = bucket;
    if (bucket < m_LowestUsed)
        m_LowestUsed = bucket;
    return bucket;
}

void COrderTable::Clear()
{
    if (!m_ppBuckets)
        return;
    if (m_HighestUsed > m_BucketCount - 1)
        m_HighestUsed = m_BucketCount - 1;
    // Only the used range can hold items, so the rest is left alone. The items are not touched,
    // but the heads point into their memory: clear the table before that memory is reused.
    for (int32_t b = m_LowestUsed; b <= m_HighestUsed; ++b)
        m_ppBuckets[b] = nullptr;
    m_LowestUsed = m_BucketCount;
    m_HighestUsed = 0;
}

void COrderTable::Flush()
{
    if (!m_ppBuckets || m_LowestUsed > m_HighestUsed)
        return;
    m_Flushing = 1;
    // High buckets are the distant ones. The lists stay linked after drawing, so a second flush
    // without Clear walks the same items again.
    for (int32_t b = m_HighestUsed; b >= m_LowestUsed; --b)
        for (COrderItem* item = m_ppBuckets[b]; item; item = item->next)
            DrawItem(item);
    m_Flushing = 0;
    if (m_pDevice)
        m_pDevice->SetCullMode(D3DCULL_CCW);
}

void COrderTable::DrawItem(COrderItem* item)
{
    if (!item || !m_pDevice)
        return;
    // The type alone decides the cast, which is unchecked, so it must match the class the item was
    // created as. Unknown types are skipped.
    switch (item->type)
    {
    case ORDER_CENTRED_BILLBOARD:
    case ORDER_BILLBOARD:
    case ORDER_BILLBOARD_NO_DEPTH:
    case ORDER_TURNED_BILLBOARD:
    case ORDER_TURNED_BILLBOARD_NO_DEPTH:
    case ORDER_ORIENTED_SPRITE:
        DrawSprite(static_cast<OrderSpriteItem*>(item));
        break;
    case ORDER_SPRITE_SCALE:
    {
        auto* scale = static_cast<OrderScaleItem*>(item);
        if (scale->sprites)
            scale->sprites->SetScale(scale->scale);
        break;
    }
    case ORDER_RENDER_STATE:
    {
        // The state indexes the device's cache: numbers past it are not states.
        auto* state = static_cast<OrderStateItem*>(item);
        if (state->state < uint32_t(CRenderDevice::RENDER_STATE_COUNT))
            m_pDevice->SetRenderStateCached(D3DRENDERSTATETYPE(state->state), state->value);
        break;
    }
    case ORDER_SHARED_POLYGON:
    case ORDER_INLINE_POLYGON:
        DrawPolygon(static_cast<OrderPolygonItem*>(item));
        break;
    case ORDER_TRAIL_POINT:
        DrawTrailPoint(static_cast<OrderTrailItem*>(item));
        break;
    case ORDER_SHADOW_VOLUME:
    {
        auto* shadow = static_cast<OrderShadowItem*>(item);
        // The matrix and the light have to be set before the draw callback, which receives only
        // the buffer.
        if (shadow->world)
            m_pDevice->SetWorldMatrix(shadow->world);
        if (shadow->lightKind == 0)
            setShadowLight(shadow->light);
        if (shadow->draw)
            shadow->draw(shadow->buffer);
        break;
    }
    case ORDER_TRANSPARENT_BUFFER:
        DrawBufferItem(static_cast<OrderBufferItem*>(item));
        break;
    case ORDER_LIT_SCENERY:
        DrawSceneryItem(static_cast<OrderSceneryItem*>(item));
        break;
    case ORDER_VERTEX_ANIM:
        DrawVAnimItem(static_cast<OrderVAnimItem*>(item));
        break;
    case ORDER_PAIR:
    {
        // Both halves are drawn here in this order, whatever their own distances. A null half is
        // ignored by the check at the top, and halves may be pairs themselves.
        auto* pair = static_cast<OrderPairItem*>(item);
        DrawItem(pair->first);
        DrawItem(pair->second);
        break;
    }
    default:
        break;
    }
}

void COrderTable::DrawSprite(OrderSpriteItem* item)
{
    CSpriteRender* sprites = item->sprites;
    if (!sprites)
        return;
    const int32_t type = item->type;
    // This comes from the device's state cache and may be STATE_UNKNOWN, which the restoring line
    // below treats as fog off.
    const uint32_t fog = m_pDevice->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    m_pDevice->SetFogEnable(item->renderMode == 4 ? 0 : 1);
    m_pDevice->SetLighting(0);
    // The setter returns the previous value, which is put back at the end for all types but the
    // centred billboard; that one leaves depth writes on.
    const uint32_t zWrite = m_pDevice->SetZWrite(0);
    sprites->SetColour(item->colour);
    if (type == ORDER_BILLBOARD || type == ORDER_BILLBOARD_NO_DEPTH)
        sprites->SetRenderMode(uint32_t(item->renderMode));
    else
        m_pDevice->SetRenderMode(item->renderMode);
    const bool noDepth = type == ORDER_CENTRED_BILLBOARD || type == ORDER_BILLBOARD_NO_DEPTH ||
                         type == ORDER_TURNED_BILLBOARD_NO_DEPTH;
    if (noDepth)
        m_pDevice->SetZEnable(0);
    if (type == ORDER_TURNED_BILLBOARD || type == ORDER_TURNED_BILLBOARD_NO_DEPTH ||
        type == ORDER_ORIENTED_SPRITE)
        m_pDevice->SetStencilEnable(0);
    switch (type)
    {
    case ORDER_CENTRED_BILLBOARD:
        // A size of 3 passes 6, 6, -3 and -3: twice the size for the extents and minus the size
        // for the offsets.
        sprites->DrawSprite3DSized(item->index, item->position, 2.0f * item->size, 2.0f * item->size,
                                   -item->size, -item->size);
        break;
    case ORDER_BILLBOARD:
    case ORDER_BILLBOARD_NO_DEPTH:
        sprites->DrawSprite3D(item->index, item->position, item->size);
        break;
    case ORDER_TURNED_BILLBOARD:
    case ORDER_TURNED_BILLBOARD_NO_DEPTH:
        sprites->DrawSprite3DScaled(item->index, item->position, item->angles[0], item->size);
        break;
    default:
    {
        m_pDevice->SetAlphaTest(0, 0);
        // An oriented sprite can turn its back to the camera, so culling is off while it is drawn.
        const uint32_t cull = m_pDevice->SetCullMode(D3DCULL_NONE);
        sprites->DrawSprite3DOriented(item->index, item->position, item->angles[0], item->angles[1],
                                      item->angles[2], item->size);
        m_pDevice->SetCullMode(cull);
        break;
    }
    }
    if (noDepth)
        m_pDevice->SetZEnable(1);
    m_pDevice->SetFogEnable(fog != CRenderDevice::STATE_UNKNOWN && fog != 0);
    m_pDevice->SetZWrite(type == ORDER_CENTRED_BILLBOARD ? 1 : zWrite);
}

void COrderTable::DrawPolygon(OrderPolygonItem* item)
{
    const bool shared = item->type == ORDER_SHARED_POLYGON;
    const int32_t count = shared ? (item->polygon ? item->polygon->count : 0) : item->count;
    // Fewer than three points make no triangle, and more than MAX_POINTS would overrun the vertex
    // array on the stack. A shared item without a polygon counts as 0 and leaves here too.
    if (count < 3 || count > OrderPolygonItem::MAX_POINTS || (shared && !item->polygon->points))
        return;
    m_pDevice->SetLighting(0);
    m_pDevice->SetRenderMode(item->renderMode);
    const uint32_t cull = m_pDevice->SetCullMode(item->cullMode);
    m_pDevice->SetMaterial(item->material && item->material->GetDeviceMaterial()
                               ? item->material->GetDeviceMaterial()
                               : m_pDevice->GetDefaultMaterial());
    if (item->page)
        item->page->SetToStage(0);
    else
        m_pDevice->SetBlankTexture(0);
    // The points go to the device without a transform of their own, so a world matrix left by an
    // earlier item must not move them.
    _MATRIX identity;
    identity.Identity();
    m_pDevice->SetWorldMatrix(&identity);

    MeshVertex vertices[OrderPolygonItem::MAX_POINTS];
    const FVEC3* points = shared ? item->polygon->points : item->points;
    for (int32_t i = 0; i < count; ++i)
    {
        MeshVertex& v = vertices[i];
        v.x = points[i].x;
        v.y = points[i].y;
        v.z = points[i].z;
        v.colour = item->colour;
        if (shared)
        {
            v.nx = item->polygon->plane.a;
            v.ny = item->polygon->plane.b;
            v.nz = item->polygon->plane.c;
            v.u = v.v = 0.0f;
        }
        else
        {
            v.nx = v.ny = v.nz = 1.0f;
            v.u = v.v = 0.0f;
        }
    }
    // Only a textured four-point shared polygon gets real texture coordinates; the others keep 0,
    // 0. For a plane normal of (0, 0, 1), the first corner's normal becomes (-0.4, -0.4, 1), which
    // is not normalised again.
    if (shared && count == 4 && item->page)
    {
        // The corners' normals lean outward from the centre.
        static const float lean[4][2] = {{-0.4f, -0.4f}, {0.4f, -0.4f}, {0.4f, 0.4f}, {-0.4f, 0.4f}};
        static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int32_t i = 0; i < 4; ++i)
        {
            vertices[i].u = uv[i][0];
            vertices[i].v = uv[i][1];
            vertices[i].nx += lean[i][0];
            vertices[i].ny += lean[i][1];
        }
    }
    m_pDevice->SetFVF(FVF_MESH);
    // A fan of n points has n - 2 triangles, so 5 points give 3.
    m_pDevice->DrawTriFanUP(count - 2, vertices, int32_t(sizeof(MeshVertex)));
    m_pDevice->SetCullMode(cull);
}

// Works in place: position, width, side and colour are overwritten, so a trail can go through only
// once per fill. Points are chained by nextPoint, apart from the bucket link next, so they can sit
// in different buckets and still know their successor.
void COrderTable::ProjectTrail(OrderTrailItem* first)
{
    if (!first || !m_pCamera)
        return;
    const float far = m_pCamera->GetFarDistance();
    // 1 and 2: project every point; each point's step from the one before
    // gives that one its side offset, twice its own width long.
    OrderTrailItem* previous = nullptr;
    float previousWidth = 0.0f;
    int32_t count = 0;
    for (OrderTrailItem* p = first; p; p = p->nextPoint)
    {
        float projected[4];
        m_pCamera->ProjectTrailPoints(&p->position, projected, 1);
        // The original width is saved because the field now takes the projected fourth value,
        // which later serves as rhw and, inverted, as the distance for sorting.
        const float width = p->width;
        p->position = FVEC3(projected[0], projected[1], projected[2]);
        p->width = projected[3];
        // Flag 2 puts a point at the far distance, with z at 1 and width at 1 / far. If its
        // projected fourth value is not positive, the width becomes -1, which keeps it out of the
        // buckets below.
        if (p->flags & 2)
        {
            if (projected[3] > 0.0f)
            {
                p->position.z = 1.0f;
                p->width = far > 0.0f ? 1.0f / far : 0.0f;
            }
            else
            {
                p->position = FVEC3(-1.0f, -1.0f, -1.0f);
                p->width = -1.0f;
            }
        }
        p->side[0] = p->side[1] = 0.0f;
        if (previous)
        {
            const float dx = p->position.x - previous->position.x, dy = p->position.y - previous->position.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // The offset is the step turned by a right angle. A step of (3, 4) with width 0.5 has
            // length 5 and scale 0.2, giving (-0.8, 0.6), whose length is 1. Coinciding points get
            // no offset instead of a division by zero.
            const float scale = length > 0.0f ? 2.0f * previousWidth / length : 0.0f;
            previous->side[0] = -dy * scale;
            previous->side[1] = dx * scale;
        }
        previous = p;
        previousWidth = width;
        ++count;
    }
    // 3: the strip tapers to a point at both ends.
    int32_t i = 0;
    for (OrderTrailItem* p = first; p; p = p->nextPoint, ++i)
    {
        if (i == 0 || i == count - 1)
        {
            p->side[0] = p->side[1] = 0.0f;
            continue;
        }
        // The last point has no step of its own, so the one before it is not averaged. With 5
        // points, 1 and 2 are averaged with their successors and 3 stands alone. Walking forwards
        // matters, as the successor's offset must not yet be multiplied by its width.
        if (i <= count - 3)
        {
            p->side[0] = (p->side[0] + p->nextPoint->side[0]) * 0.5f * p->width;
            p->side[1] = (p->side[1] + p->nextPoint->side[1]) * 0.5f * p->width;
        }
        else
        {
            p->side[0] *= p->width;
            p->side[1] *= p->width;
        }
    }
    // 4: into the bucket of each point's depth, fading with it like fog.
    uint32_t fogColour = 0;
    float fogStart = 0.0f, fogEnd = 0.0f, density = 0.0f;
    if (m_pDevice)
        m_pDevice->GetFog(&fogColour, &fogStart, &fogEnd, &density);
    // Fog from 50 to 100 gives f0 = 0.5 and s = 2. A point at 0.75 of the bucket range then has a
    // fade of 0.5, so an alpha of 200 becomes 100. If the start is not below the end, s is 0 and
    // nothing fades.
    const float f0 = fogEnd != 0.0f ? fogStart / fogEnd : 0.0f;
    const float s = f0 < 1.0f ? 1.0f / (1.0f - f0) : 0.0f;
    for (OrderTrailItem* p = first; p;)
    {
        OrderTrailItem* next = p->nextPoint;
        const float w = FastReciprocal(p->width);
        const int32_t bucket = BucketOf(far > 0.0f ? w / far : -1.0f, m_BucketCount);
        if (!(p->flags & 2))
        {
            const float x = float(bucket) * m_ReciprocalCount;
            if (x > f0)
            {
                float fade = 1.0f - (x - f0) * s;
                if (fade < 0.0f)
                    fade = 0.0f;
                const uint32_t alpha = uint32_t(float(p->colour >> 24) * fade);
                p->colour = (p->colour & 0xFFFFFF) | (alpha << 24);
            }
        }
        p->type = ORDER_TRAIL_POINT;
        // Bucket -1 fails the range check in Insert, so a point with a negative width is never
        // drawn as the start of a segment.
        Insert(p->width < 0.0f ? -1 : bucket, p);
        p = next;
    }
}

// Draws the piece from this point to the next one, in this point's bucket. The last point has no
// piece of its own.
void COrderTable::DrawTrailPoint(OrderTrailItem* item)
{
    OrderTrailItem* next = item->nextPoint;
    if (!next)
        return;
    if (m_pDevice->GetFeatures() & FEATURE_PARHELIA)
    {
        // Clipped against x and y from 0 to 2 and a depth value of at least 0.
        for (int32_t bound = 0; bound < 5; ++bound)
        {
            auto value = [bound](const OrderTrailItem* p)
            {
                switch (bound)
                {
                case 0:
                    return p->position.x;
                case 1:
                    return 2.0f - p->position.x;
                case 2:
                    return p->position.y;
                case 3:
                    return 2.0f - p->position.y;
                default:
                    return p->width;
                }
            };
            // Each bound is a signed distance, negative when outside. With a = -1 and b = 3, t is
            // 0.25, so the outer point moves a quarter of the way and lands on the bound. Side
            // offsets and colour stay as they were.
            const float a = value(item), b = value(next);
            if (a < 0.0f && b < 0.0f)
                return;
            if (a < 0.0f || b < 0.0f)
            {
                OrderTrailItem* out = a < 0.0f ? item : next;
                const OrderTrailItem* in = a < 0.0f ? next : item;
                const float t = (a < 0.0f ? a : b) / ((a < 0.0f ? a : b) - (a < 0.0f ? b : a));
                out->position.x += (in->position.x - out->position.x) * t;
                out->position.y += (in->position.y - out->position.y) * t;
                out->position.z += (in->position.z - out->position.z) * t;
                out->width += (in->width - out->width) * t;
            }
        }
    }
    const D3DVIEWPORT9* viewport = m_pDevice->GetViewport();
    // Projected coordinates run from 0 to 2 across the view, hence the halves: on a 640 wide
    // viewport, x = 1 becomes 320, plus the viewport's origin.
    const float halfWidth = viewport ? float(viewport->Width) * 0.5f : float(m_pDevice->GetWidth()) * 0.5f;
    const float halfHeight = viewport ? float(viewport->Height) * 0.5f : float(m_pDevice->GetHeight()) * 0.5f;
    const float originX = viewport ? float(viewport->X) : 0.0f;
    const float originY = viewport ? float(viewport->Y) : 0.0f;
    float uLeft = 0.0f, uRight = 1.0f, vTop = 0.0f, vBottom = 1.0f;
    if (m_pTrailSheet && m_TrailSprite >= 0 && m_TrailSprite < m_pTrailSheet->GetSpriteCount())
    {
        const auto* uv = m_pTrailSheet->GetUV(m_TrailSprite);
        uLeft = uv->uLeft;
        uRight = uv->uRight;
        vTop = uv->vTop;
        vBottom = uv->vBottom;
    }
    uLeft += TRAIL_U_INSET;
    uRight -= TRAIL_U_INSET;
    auto corner = [&](const OrderTrailItem* p, float sign, float u, float v)
    {
        // The sign picks one of the two edges. An end point with no side offset puts both its
        // corners in the same place, closing the strip. Depth is taken from the starting point for
        // all four corners, so the piece lies at one z.
        return ScreenVertex{(p->position.x + sign * p->side[0]) * halfWidth + originX,
                            (p->position.y + sign * p->side[1]) * halfHeight + originY,
                            item->position.z,
                            p->width,
                            p->colour,
                            u,
                            v};
    };
    // The corners alternate between the two edges, as a triangle strip needs: four vertices make
    // the two triangles drawn below.
    ScreenVertex strip[4] = {corner(item, -1.0f, uLeft, vTop), corner(item, 1.0f, uRight, vTop),
                             corner(next, -1.0f, uLeft, vBottom), corner(next, 1.0f, uRight, vBottom)};
    // Both states are read before they are switched off, as the end of the method restores them.
    // An unknown cached value is restored as off.
    const uint32_t lighting = m_pDevice->GetLighting();
    const uint32_t fog = m_pDevice->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    m_pDevice->SetLighting(0);
    m_pDevice->SetFogEnable(0);
    m_pDevice->SetRenderMode((item->flags & 1) ? 12 : 3);
    if (m_pTrailSheet && m_TrailSprite >= 0)
        m_pTrailSheet->SetSpriteTexture(m_TrailSprite);
    // The strip's winding follows the trail's direction on the screen: drawn
    // with culling off, a trail shows whichever way it runs.
    const uint32_t cull = m_pDevice->SetCullMode(D3DCULL_NONE);
    m_pDevice->SetFVF(FVF_SCREEN);
    m_pDevice->DrawTriStripUP(2, strip, int32_t(sizeof(ScreenVertex)));
    m_pDevice->SetCullMode(cull);
    m_pDevice->SetLighting(lighting != CRenderDevice::STATE_UNKNOWN && lighting != 0);
    m_pDevice->SetFogEnable(fog != CRenderDevice::STATE_UNKNOWN && fog != 0);
}

void COrderItem::SetPair(const uint8_t* first, const float* second)
{
    CLightSelection::Set(first, second);
}
