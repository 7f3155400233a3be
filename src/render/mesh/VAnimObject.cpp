/*
 * Loads and draws meshes animated by whole vertex frames instead of joints. An object holds a
 * linked list of parts; a part stores a full first frame, then positions and normals for the later
 * ones. Drawing blends two neighbouring frames into the part's work buffer and sends that to the
 * device. Opaque parts are drawn at once, while transparent ones go into the order table with the
 * time and matrix they need to be drawn later.
 */
#include "render/mesh/VAnimObject.h"
#include "render/mesh/VertexBuffer.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/mesh/MeshSection.h"
#include "render/textures/Material.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kOwner = "CVAnimObject::Read";

// Null means either a count of zero or no memory, so callers have to test the count along with the
// pointer. Ownership passes to the raw pointer.
template <class T> T* NewArray(int64_t count)
{
    if (count <= 0)
        return nullptr;
    return TrackedNewArray<T>(kOwner, MEMCAT_DEFAULT, size_t(count)).release();
}

template <class T> void DeleteArray(T*& p)
{
    TrackedDeleteArray("CVertexAnim::~CVertexAnim", p);
}
} // namespace

// The last time starts at -1 so that a first blend at time 0 is not mistaken for one already done.
CVertexAnim::CVertexAnim(CRenderContext* context)
    : m_pContext(context), m_pNext(nullptr), m_Version(0), m_Value(0), m_PartFlags(0), m_TextureId(0),
      m_pPage(nullptr), m_MaterialId(0), m_pMaterial(nullptr), m_OffsetU(0.0f), m_OffsetV(0.0f), m_Bytes(0),
      m_FrameCount(0), m_VertexCount(0), m_Strip(0), m_LastTime(-1.0f), m_pFrame0(nullptr),
      m_pFrames(nullptr), m_pWork(nullptr), m_StripIndexCount(0), m_pStripIndices(nullptr),
      m_ListIndexCount(0), m_pListIndices(nullptr), m_BlendCount(0)
{
}

// Also runs for a part whose Read failed halfway, when some of the arrays were not yet allocated.
// The page and the material are not freed here.
CVertexAnim::~CVertexAnim()
{
    DeleteArray(m_pFrame0);
    DeleteArray(m_pFrames);
    DeleteArray(m_pWork);
    DeleteArray(m_pStripIndices);
    DeleteArray(m_pListIndices);
}

int32_t CVertexAnim::Read(CFileCache2* file)
{
    MeshSectionReader in(file, kOwner, "vertex animation");
    int32_t header = 0, vertexCount = 0, stripCount = 0, listCount = 0, frameCount = 0;
    // The words are consumed strictly in this order. The extra value is present from version 2 on,
    // and the short-circuit leaves it unread for older parts.
    if (!in.I32(header) || !in.I32(m_Version) || (m_Version >= 2 && !in.I32(m_Value)) ||
        !in.U32(m_PartFlags) || !in.U32(m_MaterialId) || !in.U32(m_TextureId) || !in.I32(m_Strip) ||
        !in.I32(vertexCount) || !in.I32(stripCount) || !in.I32(listCount) || !in.I32(frameCount))
        return in.Fail("part header is cut short");
    // The blend takes the time modulo the frame count.
    if (frameCount < 1)
        return in.Fail("part has no frame");
    if (vertexCount < 0 || vertexCount > 65536 || stripCount < 0 || listCount < 0)
        return in.Fail("negative or oversized counts");
    if (m_Strip && stripCount < 2)
        return in.Fail("strip is shorter than two indices");
    if (!m_Strip)
        stripCount = 0;
    // The first frame takes 36 bytes a vertex, later ones 24 for six floats: 100 vertices in 3
    // frames need 3600 + 4800 = 8400. The sum is made in 64 bits and checked before anything is
    // allocated.
    const uint64_t frameBytes =
        uint64_t(vertexCount) * 36 + uint64_t(frameCount - 1) * uint64_t(vertexCount) * 24;
    if (frameBytes + uint64_t(stripCount) * 2 + uint64_t(listCount) * 2 > in.Remaining())
        return in.Fail("frames and indices do not fit the file");
    m_VertexCount = vertexCount;
    m_FrameCount = frameCount;
    m_StripIndexCount = stripCount;
    m_ListIndexCount = listCount;
    m_pFrame0 = NewArray<MESHVERTEX>(vertexCount);
    m_pWork = NewArray<MESHVERTEX>(vertexCount);
    m_pFrames = NewArray<VAnimFrameVertex>(int64_t(frameCount - 1) * vertexCount);
    m_pStripIndices = NewArray<uint16_t>(stripCount);
    m_pListIndices = NewArray<uint16_t>(listCount);
    // A null array counts as a failure where its count is not zero; a part with one frame has no
    // later frames to store.
    if ((vertexCount && (!m_pFrame0 || !m_pWork || (frameCount > 1 && !m_pFrames))) ||
        (stripCount && !m_pStripIndices) || (listCount && !m_pListIndices))
        return in.Fail("no memory for the part");
    if (!in.Vertices(m_pFrame0, uint32_t(vertexCount)))
        return in.Fail("first frame is cut short");
    for (int64_t i = 0; i < int64_t(frameCount - 1) * vertexCount; ++i)
    {
        float f[6];
        for (float& value : f)
            if (!in.F32(value))
                return in.Fail("later frames are cut short");
        m_pFrames[i].position = FVEC3(f[0], f[1], f[2]);
        m_pFrames[i].normal = FVEC3(f[3], f[4], f[5]);
    }
    if (!in.U16s(m_pStripIndices, uint32_t(stripCount)) || !in.U16s(m_pListIndices, uint32_t(listCount)))
        return in.Fail("indices are cut short");
    // The draw calls index the work buffer with these values, so a bad index has to be caught
    // here.
    if (!IndicesBelow(m_pStripIndices, stripCount, vertexCount) ||
        !IndicesBelow(m_pListIndices, listCount, vertexCount))
        return in.Fail("an index names no vertex of the part");
    int32_t value = 0, count = 0;
    // Parts above version 2 end in a block of the given byte count. It has to be stepped over, or
    // the next part's header would be read from the wrong place.
    if (m_Version > 2 && (!in.I32(value) || !in.I32(count) || count < 0 || !in.Skip(uint64_t(count))))
        return in.Fail("skipped block does not fit the file");

    ResolveMeshSurface(m_pContext, m_MaterialId, m_TextureId, m_pMaterial, m_pPage);
    // Adds the work buffer to the frames and indices: the 8400 bytes of the example above become
    // 12000 before indices.
    m_Bytes = int32_t(frameBytes + uint64_t(vertexCount) * 36 + uint64_t(stripCount + listCount) * 2);
    return 1;
}

// Writes the pose for time t into m_pWork, and returns at once if that time was the last one
// blended. With 4 frames, t = 5.25 gives i = 1, j = 2 and f = 0.25. A time that is not finite
// counts as frame 0 with no fraction.
void CVertexAnim::Blend(float t)
{
    if (t == m_LastTime || m_VertexCount <= 0)
        return;
    // The whole part of the time, wrapped into the frames (a negative time
    // wraps from the end rather than indexing before the first frame).
    const double k = std::isfinite(t) ? std::trunc(double(t)) : 0.0;
    // The remainder is taken in double before the cast, so a very large time cannot overflow the
    // integer.
    int32_t i = int32_t(std::fmod(k, double(m_FrameCount)));
    if (i < 0)
        i += m_FrameCount;
    // The last frame blends towards the first, which closes the loop. With a single frame both
    // indices are 0.
    const int32_t j = (i + 1) % m_FrameCount;
    const float f = std::isfinite(t) ? float(double(t) - k) : 0.0f;
    for (int32_t v = 0; v < m_VertexCount; ++v)
    {
        const MESHVERTEX& first = m_pFrame0[v];
        // The later frames lie end to end without frame 0, hence i - 1: with 100 vertices, vertex
        // 5 of frame 2 is entry 105.
        const FVEC3& pi = i == 0 ? first.position : m_pFrames[int64_t(i - 1) * m_VertexCount + v].position;
        const FVEC3& ni = i == 0 ? first.normal : m_pFrames[int64_t(i - 1) * m_VertexCount + v].normal;
        const FVEC3& pj = j == 0 ? first.position : m_pFrames[int64_t(j - 1) * m_VertexCount + v].position;
        const FVEC3& nj = j == 0 ? first.normal : m_pFrames[int64_t(j - 1) * m_VertexCount + v].normal;
        MESHVERTEX& out = m_pWork[v];
        out.position = FVEC3(pi.x + f * (pj.x - pi.x), pi.y + f * (pj.y - pi.y), pi.z + f * (pj.z - pi.z));
        out.normal = FVEC3(ni.x + f * (nj.x - ni.x), ni.y + f * (nj.y - ni.y), ni.z + f * (nj.z - ni.z));
        // Colour and texture coordinates are stored in the first frame alone, so they do not
        // animate apart from the part's offsets.
        out.colour = first.colour;
        out.u = first.u + m_OffsetU;
        out.v = first.v + m_OffsetV;
    }
    m_LastTime = t;
    m_BlendCount++;
}

void CVertexAnim::Render(float time, int32_t, CTexturePage* pageOverride)
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    if (!device)
        return;
    device->SetRenderMode(RENDERMODE_TEXTURE_ALPHA);
    Blend(time);
    // Specular is switched either way for this part, so the setting of the mesh drawn before does
    // not carry over.
    device->SetSpecular(m_pMaterial && m_pMaterial->GetPower() > 0.0f ? 1 : 0);
    const D3DMATERIAL9* deviceMaterial = m_pMaterial ? m_pMaterial->GetDeviceMaterial() : nullptr;
    device->SetMaterial(deviceMaterial ? deviceMaterial : device->GetDefaultMaterial());
    CTexturePage* page = pageOverride ? pageOverride : m_pPage;
    if (page && page->GetTexture())
        page->SetToStage(0);
    else
        device->SetBlankTexture(0);
    device->SetFVF(FVF_MESHVERTEX);
    // Fewer than three indices make no triangle and draw nothing.
    if (m_Strip && m_StripIndexCount >= 3)
        device->DrawIndexedTriStripUP(m_StripIndexCount - 2, m_VertexCount, m_pWork, m_pStripIndices, 36);
    else if (!m_Strip && m_ListIndexCount >= 3)
        device->DrawIndexedTriListUP(m_ListIndexCount / 3, m_VertexCount, m_pWork, m_pListIndices, 36);
}

// Stores what a later draw needs in an item from the context's arena. The item keeps plain
// pointers, so the part, the override page and the lights must stay alive until the table has been
// drawn.
void CVertexAnim::Queue(float time, int32_t value, CTexturePage* pageOverride, const CLightList* lights)
{
    if (m_PartFlags & VAFLAG_NEVER_QUEUED)
        return;
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    COrderTable* table = m_pContext ? m_pContext->m_pOrderTable : nullptr;
    if (!device || !table || !device->GetWorldMatrix())
        return;
    OrderVAnimItem* item = COrderTable::NewItem<OrderVAnimItem>(m_pContext->m_pArena, ORDER_VERTEX_ANIM);
    if (!item)
        return;
    // Copied by value, because the device's world matrix will belong to another object by the time
    // the table is drawn.
    item->world = *device->GetWorldMatrix();
    item->part = this;
    item->pageOverride = pageOverride;
    item->time = time;
    item->value = value;
    item->lights = lights;
    // The whole part is sorted by the origin of its world matrix, not triangle by triangle.
    table->Insert(table->MeshBucket(item->world.GetTranslation(), 0, 0), item);
}

CVAnimObject::CVAnimObject(CRenderContext* context)
    : m_pContext(context ? context : g_pWorldRenderContext), m_PartCount(0), m_FrameCount(0), m_Bytes(0),
      m_pFirst(nullptr)
{
}

CVAnimObject::~CVAnimObject()
{
    // The head moves on before the part is deleted, since the link lives inside the part.
    while (CVertexAnim* part = m_pFirst)
    {
        m_pFirst = part->m_pNext;
        TrackedDelete("CVAnimObject::~CVAnimObject", part);
    }
}

int32_t CVAnimObject::Read(CFileCache2* file)
{
    MeshSectionReader in(file, kOwner, "vertex animation");
    int32_t header = 0, partCount = 0, frameCount = 0;
    if (!in.I32(header) || !in.I32(partCount) || !in.I32(frameCount))
        return in.Fail("header is cut short");
    // Every part takes at least its eleven header words.
    if (partCount < 0 || !in.Fits(uint64_t(partCount), 44))
        return in.Fail("part count does not fit the file");
    // The object's frame count is only reported (GetCounts); the parts blend
    // by their own counts and the instances take any count below 2 as one
    // frame, so a negative one loads as it stands.
    m_FrameCount = frameCount;
    // Parts are appended at the tail, so they draw in file order, and a second Read adds to the
    // parts already there.
    CVertexAnim* last = m_pFirst;
    while (last && last->m_pNext)
        last = last->m_pNext;
    for (int32_t p = 0; p < partCount; ++p)
    {
        TrackedPtr<CVertexAnim> part = TrackedNew<CVertexAnim>(kOwner, MEMCAT_DEFAULT, m_pContext);
        if (!part)
            return in.Fail("no memory for a part");
        // The part has already reported its failure. Its owning pointer frees it on return, while
        // parts read before it stay in the list.
        if (!part->Read(file))
            return 0;
        m_Bytes += part->m_Bytes;
        CVertexAnim* added = part.release();
        (last ? last->m_pNext : m_pFirst) = added;
        last = added;
        m_PartCount++;
    }
    return 1;
}

// Faces are counted from the list indices even for parts drawn as strips. An output pointer may be
// null if that count is not wanted.
void CVAnimObject::GetCounts(int32_t* faces, int32_t* vertices, int32_t* frames) const
{
    int32_t f = 0, v = 0;
    for (const CVertexAnim* part = m_pFirst; part; part = part->m_pNext)
    {
        f += part->m_ListIndexCount / 3;
        v += part->m_VertexCount;
    }
    if (faces)
        *faces = f;
    if (vertices)
        *vertices = v;
    if (frames)
        *frames = m_FrameCount;
}

// A part is queued if the override page, its own flag or its own page calls for alpha, so an
// opaque override does not make a transparent part draw at once. The lights travel with queued
// parts alone.
void CVAnimObject::Render(float time, int32_t value, CTexturePage* pageOverride, const CLightList* lights)
{
    const bool overrideAlpha = pageOverride && (pageOverride->GetState() & CTexturePage::STATE_ALPHA);
    for (CVertexAnim* part = m_pFirst; part; part = part->m_pNext)
    {
        if (overrideAlpha || (part->m_PartFlags & VAFLAG_TRANSPARENT) ||
            (part->m_pPage && (part->m_pPage->GetState() & CTexturePage::STATE_ALPHA)))
            part->Queue(time, value, pageOverride, lights);
        else
            part->Render(time, value, pageOverride);
    }
}
