/*
 * Holds one drawable piece of a mesh: vertices, a triangle list, an optional strip and the surface
 * they are drawn with. The data comes either from Read or from a run-time build, where FindVertex
 * and AddIndex collect into shared static arrays and Close copies them out; both ways end in
 * ComputePrimitiveCount and CreateDeviceBuffers. The arrays in memory stay the master copy, and
 * the device buffers are copies that drawing prefers when they exist. RenderOrQueue either draws
 * at once or puts an item in the order table, and Render sets the device state, draws and puts the
 * state back. The shadow methods work from the triangle list, never from the strip.
 */
#include "render/mesh/VertexBuffer.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/strips/Strips.h"
#include "render/OrderTable.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/lights/ShadowVolume.h"
#include "render/mesh/EnvironmentMap.h"
#include "render/mesh/MeshLights.h"
#include "render/mesh/MeshSection.h"
#include "render/textures/Material.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The collection arrays of a run-time build; one build at a time.
MESHVERTEX s_BuildVertices[CVertexBuffer::BUILD_VERTICES];
// During a build the buffer's own m_VertexCount and m_ListIndexCount are the fill levels of these
// shared arrays, so a second buffer built in between would overwrite the entries of the first.
uint16_t s_BuildIndices[CVertexBuffer::BUILD_INDICES];

constexpr const char* kOwner = "CVertexBuffer::Read";

// A count of zero gives null just as a failed allocation does, so callers test the pointer only
// where the count is not zero.
template <class T> T* NewArray(const char* owner, int64_t count)
{
    if (count <= 0)
        return nullptr;
    return TrackedNewArray<T>(owner, MEMCAT_DEFAULT, size_t(count)).release();
}

template <class T> void DeleteArray(T*& p)
{
    TrackedDeleteArray("CVertexBuffer::Free", p);
}

// The whole part towards minus infinity, held to the int range (a coordinate
// that is no number counts as 0).
int32_t FloorInt(float value)
{
    // Rounding down differs from a plain cast below zero: -0.25 gives -1, not 0. The limits are
    // tested in double, which holds both exactly, because casting a value outside the int range is
    // undefined.
    const double k = std::floor(double(value));
    // Only a NaN differs from itself.
    if (!(k == k))
        return 0;
    if (k <= -2147483648.0)
        return INT32_MIN;
    if (k >= 2147483647.0)
        return INT32_MAX;
    return int32_t(k);
}

// The device option switches of the extra texture layers.
uint32_t OptionFlags()
{
    return g_pRenderDevice ? g_pRenderDevice->GetOptionFlags() : 0;
}

// With a device the buffer goes back through it; without one the COM reference is dropped
// directly. The pointer is cleared in both cases, so a second call does nothing.
template <class T> void ReleaseDeviceBuffer(CRenderDevice* device, T*& buffer)
{
    if (!buffer)
        return;
    if (device)
        device->ReleaseBuffer(buffer);
    else
        buffer->Release();
    buffer = nullptr;
}
} // namespace

void ReleaseMeshBuffer(CRenderDevice* device, IDirect3DVertexBuffer9*& buffer)
{
    ReleaseDeviceBuffer(device, buffer);
}

void ReleaseMeshBuffer(CRenderDevice* device, IDirect3DIndexBuffer9*& buffer)
{
    ReleaseDeviceBuffer(device, buffer);
}

// An id that is not found falls back to entry 0 of its manager. Without a context or a manager the
// reference is left as the caller had it.
void ResolveMeshSurface(const CRenderContext* context, uint32_t materialId, uint32_t textureId,
                        CMaterial*& material, CTexturePage*& page)
{
    if (CMaterialManager* materials = context ? context->m_pMaterials : nullptr)
    {
        material = materials->FindMaterial(materialId);
        if (!material)
            material = materials->GetMaterial(0);
    }
    if (CTextureManager* textures = context ? context->m_pTextures : nullptr)
    {
        page = textures->FindById(textureId);
        if (!page)
            page = textures->GetPage(0);
    }
}

uint32_t ColourChannelByte(float value)
{
    // Written as a negated test so that NaN also gives 0, along with zero and negative values. The
    // cast below cuts off the fraction: 127.5 becomes 127.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255u : uint32_t(value);
}

int32_t VBufferEnvMapsOn()
{
    return (OptionFlags() & 0x02) != 0;
}
int32_t VBufferDetailOn()
{
    return (OptionFlags() & 0x01) != 0;
}
// Both bits of 0x24, that is 0x20 and 0x04, have to be set; either one alone leaves normal mapping
// off.
int32_t VBufferDot3On()
{
    return (OptionFlags() & 0x24) == 0x24;
}

// Decodes one 36-byte little-endian record: position at 0, normal at 12, colour at 24, u at 28 and
// v at 32. The caller guarantees that all 36 bytes are there.
void LoadMeshVertex(const uint8_t* b, MESHVERTEX& v)
{
    v.position = FVEC3(LoadLEFloat(b), LoadLEFloat(b + 4), LoadLEFloat(b + 8));
    v.normal = FVEC3(LoadLEFloat(b + 12), LoadLEFloat(b + 16), LoadLEFloat(b + 20));
    v.colour = LoadLE32(b + 24);
    v.u = LoadLEFloat(b + 28);
    v.v = LoadLEFloat(b + 32);
}

bool MeshSectionReader::Vertices(MESHVERTEX* out, uint32_t count)
{
    uint8_t bytes[36];
    for (uint32_t i = 0; i < count; ++i)
    {
        // When the file ends early, the vertices before this one are already filled in, so the
        // caller must treat the whole array as unusable.
        if (!Bytes(bytes, 36))
            return false;
        LoadMeshVertex(bytes, out[i]);
    }
    return true;
}

// A count of 0 passes without touching the pointer, which may then be null.
bool IndicesBelow(const uint16_t* indices, int32_t count, int32_t vertexCount)
{
    for (int32_t i = 0; i < count; ++i)
        if (int32_t(indices[i]) >= vertexCount)
            return false;
    return true;
}

CVertexBuffer::CVertexBuffer(CRenderContext* context)
{
    // Clears every field from m_pContext through m_Bytes in one go, which relies on their order in
    // the class. A new field has to be declared between these two to start at zero, and must be of
    // a plain type that may be overwritten with zero bytes.
    std::memset(static_cast<void*>(&m_pContext), 0,
                reinterpret_cast<char*>(&m_Bytes + 1) - reinterpret_cast<char*>(&m_pContext));
    // The values that do not start at zero have to follow the clearing, which would wipe them.
    m_pContext = context ? context : g_pWorldRenderContext;
    m_DetailMode = 19;
    m_DetailValue = 0.5f;
    m_EnvBlend = 0.5f;
}

CVertexBuffer::~CVertexBuffer()
{
    Free();
}

// Gives back only what the buffer owns: device buffers, shadow data and arrays. The material and
// the pages belong to their managers and are not touched.
void CVertexBuffer::Free()
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    ReleaseMeshBuffer(device, m_pDeviceVertices);
    ReleaseMeshBuffer(device, m_pDeviceIndices);
    ReleaseMeshBuffer(device, m_pBasisBuffer);
    FreeShadowData();
    DeleteArray(m_pVertices);
    DeleteArray(m_pListIndices);
    DeleteArray(m_pStripIndices);
    // With the counts at zero, nothing that loops or draws by count reaches for the freed arrays.
    m_VertexCount = m_ListIndexCount = m_StripIndexCount = m_PrimitiveCount = 0;
}

// A strip of n indices makes n - 2 triangles, a list n / 3: six strip indices give 4, six list
// indices give 2. The strip flag and all counts must be final before the call.
void CVertexBuffer::ComputePrimitiveCount()
{
    m_PrimitiveCount = IsStripped() ? m_StripIndexCount - 2 : m_ListIndexCount / 3;
    // An empty strip would come out as -2.
    if (m_PrimitiveCount < 0)
        m_PrimitiveCount = 0;
    m_Bytes = m_ListIndexCount * 2 + m_VertexCount * 36;
}

// Returns 1 on every path, since device buffers are optional: without them DrawTriangles draws
// from the arrays in memory.
int32_t CVertexBuffer::CreateDeviceBuffers()
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    if (!device || !device->UseDeviceBuffers() || !device->GetD3DDevice() || m_VertexCount <= 0)
        return 1;
    m_pDeviceVertices = device->CreateVertexBuffer(m_VertexCount, FVF_MESHVERTEX, 36);
    // Only the index kind that is drawn goes to the device, so the strip flag has to be settled
    // before this call.
    const int32_t drawCount = IsStripped() ? m_StripIndexCount : m_ListIndexCount;
    const uint16_t* drawIndices = IsStripped() ? m_pStripIndices : m_pListIndices;
    if (drawCount > 0)
        m_pDeviceIndices = device->CreateIndexBuffer(drawCount);
    // It is both buffers or neither. DrawTriangles looks at the vertex buffer alone to choose its
    // path, so a vertex buffer left without its indices would be drawn with no index buffer set.
    if (!m_pDeviceVertices || (drawCount > 0 && !m_pDeviceIndices))
    {
        // The buffer draws from memory instead.
        if (m_pDeviceVertices)
            device->ReleaseBuffer(m_pDeviceVertices);
        if (m_pDeviceIndices)
            device->ReleaseBuffer(m_pDeviceIndices);
        m_pDeviceVertices = nullptr;
        m_pDeviceIndices = nullptr;
        return 1;
    }
    if (void* v = device->LockBuffer(m_pDeviceVertices))
    {
        std::memcpy(v, m_pVertices, size_t(m_VertexCount) * 36);
        device->UnlockBuffer(m_pDeviceVertices);
    }
    if (m_pDeviceIndices)
        if (void* i = device->LockBuffer(m_pDeviceIndices))
        {
            std::memcpy(i, drawIndices, size_t(drawCount) * 2);
            device->UnlockBuffer(m_pDeviceIndices);
        }
    return 1;
}

// Takes one buffer from the file and leaves the position just behind it, where the object's Read
// expects the next. Every count is checked against the bytes left before memory is asked for, so a
// damaged count fails early instead of causing a huge allocation. After a failure the buffer may
// be partly filled and is only fit to be deleted.
int32_t CVertexBuffer::Read(CFileCache2* file, int32_t)
{
    MeshSectionReader in(file, kOwner, "static mesh");
    int32_t header = 0, extra = 0, strip = 0, vertexCount = 0, stripCount = 0, listCount = 0;
    uint32_t flags = 0, materialId = 0, textureId = 0;
    // The conditions run left to right, so m_Version is known by the time it decides whether the
    // additional word is there. That makes ten words for version 1 and eleven from version 2 on.
    if (!in.I32(header) || !in.I32(m_Version) || (m_Version >= 2 && !in.I32(extra)) || !in.U32(flags) ||
        !in.U32(materialId) || !in.U32(textureId) || !in.I32(strip) || !in.I32(vertexCount) ||
        !in.I32(stripCount) || !in.I32(listCount) || !in.I32(extra))
        return in.Fail("buffer header is cut short");
    m_BufferFlags = flags;
    m_MaterialId = materialId;
    m_TextureId = textureId;
    // The flag is set before the counts are checked, because the tests below ask IsStripped().
    if (strip & 1)
        m_DrawFlags |= VBDRAW_STRIPPED;
    // Indices are 16-bit: no buffer holds more vertices than they reach.
    if (vertexCount < 0 || vertexCount > 65536 || !in.Fits(uint64_t(vertexCount), 36))
        return in.Fail("vertex count does not fit the file");
    // Two indices are the least for which count - 2 is not negative; such a strip is accepted and
    // draws nothing.
    if (stripCount < 0 || (IsStripped() && stripCount < 2))
        return in.Fail("strip is shorter than two indices");
    if (listCount < 0)
        return in.Fail("list index count is negative");
    // For an unstripped buffer the stored strip count is ignored and no strip indices are read.
    // The sums are made in 64 bits, so large counts cannot wrap around and slip past the test.
    const uint64_t stripBytes = IsStripped() ? uint64_t(stripCount) * 2 : 0;
    if (stripBytes + uint64_t(listCount) * 2 + uint64_t(vertexCount) * 36 > in.Remaining())
        return in.Fail("index counts do not fit the file");

    m_VertexCount = vertexCount;
    m_StripIndexCount = IsStripped() ? stripCount : 0;
    m_ListIndexCount = listCount;
    m_pVertices = NewArray<MESHVERTEX>(kOwner, vertexCount);
    m_pStripIndices = NewArray<uint16_t>(kOwner, m_StripIndexCount);
    m_pListIndices = NewArray<uint16_t>(kOwner, listCount);
    if ((vertexCount && !m_pVertices) || (m_StripIndexCount && !m_pStripIndices) ||
        (listCount && !m_pListIndices))
        return in.Fail("no memory for the buffer");
    // The order is that of the file: vertices, strip indices, list indices.
    if (!in.Vertices(m_pVertices, uint32_t(vertexCount)) ||
        !in.U16s(m_pStripIndices, uint32_t(m_StripIndexCount)) ||
        !in.U16s(m_pListIndices, uint32_t(listCount)))
        return in.Fail("buffer data is cut short");
    // Later code uses these indices on the vertex array without testing them again, so this is
    // where a bad one has to be stopped.
    if (!IndicesBelow(m_pStripIndices, m_StripIndexCount, vertexCount) ||
        !IndicesBelow(m_pListIndices, listCount, vertexCount))
        return in.Fail("an index names no vertex of the buffer");

    // From here on come blocks made of a value, a count and that many items, of which nothing is
    // kept. They still have to be stepped over exactly, or the next buffer would be read from the
    // wrong place.
    int32_t value = 0, count = 0;
    if (!in.I32(value) || !in.I32(count) || count < 0 || !in.Skip(uint64_t(count)))
        return in.Fail("skipped block does not fit the file");
    // This block exists in version 5 alone, with two bytes per item. A version 5 file therefore
    // has four blocks here, version 6 three, and version 4 two.
    if (m_Version == 5 && (!in.I32(value) || !in.I32(count) || count < 0 || !in.Skip(uint64_t(count) * 2)))
        return in.Fail("second skipped block does not fit the file");
    // Face records are kept only by a buffer that already has shadow data,
    // and a buffer being read has none.
    if (m_Version >= 5 && (!in.I32(value) || !in.I32(count) || count < 0 || !in.Skip(uint64_t(count) * 12)))
        return in.Fail("face records do not fit the file");
    // The items are four bytes wide from version 4 on and two bytes before that.
    if (!in.I32(value) || !in.I32(count) || count < 0 || !in.Skip(uint64_t(count) * (m_Version > 3 ? 4 : 2)))
        return in.Fail("per-item values do not fit the file");
    // Older files carry no tile flags, so they are worked out from the texture coordinates. This
    // changes the vertices and so has to come before the copy to the device.
    if (m_Version >= 3)
    {
        if (!in.I32(m_TileU) || !in.I32(m_TileV))
            return in.Fail("tile flags are cut short");
    }
    else
        RebaseTexCoords();

    ResolveMeshSurface(m_pContext, materialId, textureId, m_pMaterial, m_pPage);
    ComputePrimitiveCount();
    return CreateDeviceBuffers();
}

// Shifts each axis by a whole number so that its lowest coordinate falls in 0 to 1, and notes
// whether all vertices lie in the same tile. With u from 3.2 to 3.9 both floors are 3, so the flag
// is 1 and u becomes 0.2 to 0.9. With u from -0.5 to 0.5 the floors are -1 and 0, so the flag is 0
// and u becomes 0.5 to 1.5. A wrapped texture looks the same after a whole shift.
void CVertexBuffer::RebaseTexCoords()
{
    if (m_VertexCount <= 0 || !m_pVertices)
        return;
    // k is the whole part towards minus infinity, so a whole negative u
    // (-1.0) is its own k, as for every other whole value.
    for (int axis = 0; axis < 2; ++axis)
    {
        int32_t lowest = 0, highest = 0;
        for (int32_t i = 0; i < m_VertexCount; ++i)
        {
            const int32_t k = FloorInt(axis == 0 ? m_pVertices[i].u : m_pVertices[i].v);
            if (i == 0 || k < lowest)
                lowest = k;
            if (i == 0 || k > highest)
                highest = k;
        }
        (axis == 0 ? m_TileU : m_TileV) = lowest == highest ? 1 : 0;
        // One shift serves the whole axis; moving each vertex by its own floor would tear
        // triangles that cross a tile border.
        if (lowest != 0)
            for (int32_t i = 0; i < m_VertexCount; ++i)
                (axis == 0 ? m_pVertices[i].u : m_pVertices[i].v) -= float(lowest);
    }
}

// Returns the number of an equal vertex already collected, or stores this one at the end. When the
// array is full, equal vertices are still found and only a new one gives -1. The search is linear,
// so build time grows with the square of the vertex count.
int32_t CVertexBuffer::FindVertex(const MESHVERTEX& vertex)
{
    for (int32_t i = 0; i < m_VertexCount; ++i)
        if (VertexEqual(s_BuildVertices[i], vertex))
            return i;
    if (m_VertexCount >= BUILD_VERTICES)
        return -1;
    s_BuildVertices[m_VertexCount] = vertex;
    return m_VertexCount++;
}

int32_t CVertexBuffer::AddIndex(uint16_t index)
{
    // An index must name a vertex already collected, so FindVertex comes before AddIndex for each
    // corner.
    if (m_ListIndexCount >= BUILD_INDICES || int32_t(index) >= m_VertexCount)
        return 0;
    s_BuildIndices[m_ListIndexCount++] = index;
    return 1;
}

int32_t CVertexBuffer::SetBuildValues(CTexturePage* envPage, float blend)
{
    m_pEnvPage = envPage;
    m_EnvBlend = blend;
    return 1;
}

// Ends a run-time build by copying the shared arrays into memory of the buffer's own, as a plain
// list or as a strip plus the list it draws. Returns 0 for an empty build, for lack of memory or
// when no strip could be made. With derivedValues given, it receives one value per triangle of the
// final list, so it needs room for all of them.
int32_t CVertexBuffer::Close(int32_t strip, const uint32_t* triangleValues, uint32_t* derivedValues)
{
    const int32_t vertexCount = m_VertexCount;
    // An incomplete last triangle is dropped: 8 indices become 6.
    const int32_t listCount = m_ListIndexCount - m_ListIndexCount % 3;
    // The counts are zeroed until the arrays are filled, so a failed close leaves a buffer that
    // draws nothing instead of counts without data.
    m_VertexCount = m_ListIndexCount = 0;
    if (vertexCount <= 0 || listCount <= 0)
        return 0;
    m_pVertices = NewArray<MESHVERTEX>("CVertexBuffer::Close", vertexCount);
    if (!m_pVertices)
        return 0;
    if (!strip)
    {
        m_pListIndices = NewArray<uint16_t>("CVertexBuffer::Close", listCount);
        if (!m_pListIndices)
            return 0;
        std::memcpy(m_pVertices, s_BuildVertices, size_t(vertexCount) * 36);
        std::memcpy(m_pListIndices, s_BuildIndices, size_t(listCount) * 2);
        m_DrawFlags &= ~VBDRAW_STRIPPED;
        m_VertexCount = vertexCount;
        m_ListIndexCount = listCount;
        // The list keeps its triangle order here, so the values carry over one to one.
        if (derivedValues && triangleValues)
            std::memcpy(derivedValues, triangleValues, size_t(listCount / 3) * 4);
        ComputePrimitiveCount();
        return CreateDeviceBuffers();
    }

    StripResult result;
    const size_t cache =
        m_pContext && m_pContext->m_pDevice ? size_t(m_pContext->m_pDevice->GetVertexCacheSize()) : 16;
    // A strip needs three indices for its first triangle.
    if (!StripifyList(s_BuildIndices, size_t(listCount), size_t(vertexCount), cache, result) ||
        result.strip.size() < 3)
        return 0;
    // The strip numbers the vertices in a new order, with remap giving the new place of each old
    // one. Copying them straight across would join the wrong corners.
    for (int32_t i = 0; i < vertexCount; ++i)
        m_pVertices[result.remap[size_t(i)]] = s_BuildVertices[i];

    // The list the strip draws, for collision, decals and shadows.
    const std::vector<uint16_t>& s = result.strip;
    std::vector<uint16_t> list;
    list.reserve(size_t(listCount));
    for (size_t j = 2; j < s.size(); ++j)
    {
        const uint16_t a = s[j - 2], b = s[j - 1], c = s[j];
        // A triangle that repeats an index has no area and serves only to join pieces of the
        // strip.
        if (a == b || b == c || a == c)
            continue;
        // Every second triangle of a strip has the opposite winding, so its first two corners are
        // swapped to keep all faces the same way round. The strip 0 1 2 3 gives 0 1 2 and then 2 1
        // 3.
        if (j % 2 == 0)
            list.insert(list.end(), {a, b, c});
        else
            list.insert(list.end(), {b, a, c});
    }
    if (derivedValues)
    {
        // Each derived triangle takes the value of the input triangle with the
        // same three positions in any rotation.
        for (size_t t = 0; t < list.size() / 3; ++t)
        {
            // A triangle without a match keeps 0, as do all of them when no input values were
            // given.
            uint32_t value = 0;
            const FVEC3* p[3] = {&m_pVertices[list[3 * t]].position, &m_pVertices[list[3 * t + 1]].position,
                                 &m_pVertices[list[3 * t + 2]].position};
            for (int32_t in = 0; triangleValues && in < listCount / 3; ++in)
            {
                const FVEC3* q[3] = {&s_BuildVertices[s_BuildIndices[3 * in]].position,
                                     &s_BuildVertices[s_BuildIndices[3 * in + 1]].position,
                                     &s_BuildVertices[s_BuildIndices[3 * in + 2]].position};
                bool match = false;
                // Positions are compared because the two lists number their vertices differently.
                // Only rotations count, so A B C matches C A B with r = 1 but not the mirrored A C
                // B. If several input triangles match, the first one wins.
                for (int r = 0; r < 3 && !match; ++r)
                    match = *p[0] == *q[r] && *p[1] == *q[(r + 1) % 3] && *p[2] == *q[(r + 2) % 3];
                if (match)
                {
                    value = triangleValues[in];
                    break;
                }
            }
            derivedValues[t] = value;
        }
    }
    m_pListIndices = NewArray<uint16_t>("CVertexBuffer::Close", int64_t(list.size()));
    m_pStripIndices = NewArray<uint16_t>("CVertexBuffer::Close", int64_t(s.size()));
    // The list may be empty, when every triangle of the strip was degenerate; the strip itself may
    // not.
    if ((!list.empty() && !m_pListIndices) || !m_pStripIndices)
        return 0;
    if (!list.empty())
        std::memcpy(m_pListIndices, list.data(), list.size() * 2);
    std::memcpy(m_pStripIndices, s.data(), s.size() * 2);
    m_VertexCount = vertexCount;
    m_ListIndexCount = int32_t(list.size());
    m_StripIndexCount = int32_t(s.size());
    // Has to be set before the next two calls, which both choose between strip and list by it.
    m_DrawFlags |= VBDRAW_STRIPPED;
    ComputePrimitiveCount();
    return CreateDeviceBuffers();
}

// Nothing is locked: this is the copy in memory. Changes reach a device buffer only through
// UnlockVertices.
MESHVERTEX* CVertexBuffer::LockVertices()
{
    return m_pVertices;
}

void CVertexBuffer::UnlockVertices()
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    if (!device || !m_pDeviceVertices || !m_pVertices)
        return;
    // The whole array is copied, however few vertices were changed.
    if (void* v = device->LockBuffer(m_pDeviceVertices))
    {
        std::memcpy(v, m_pVertices, size_t(m_VertexCount) * 36);
        device->UnlockBuffer(m_pDeviceVertices);
    }
}

// Gives the triangle list for a stripped buffer too, although the strip is what such a buffer
// draws.
uint16_t* CVertexBuffer::LockIndices()
{
    return m_pListIndices;
}

// Builds the per-vertex basis data that the normal map layer draws with. It needs a device vertex
// buffer and both shader versions, so a buffer drawn from memory returns 0. It also returns 0 once
// a basis buffer exists, leaving the page set earlier in place.
int32_t CVertexBuffer::SetNormalMap(CTexturePage* page)
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    if (!device || !m_pDeviceVertices || !device->SupportsVertexShader(1, 1, 12) ||
        !device->SupportsPixelShader(1, 0) || m_pBasisBuffer || !m_pVertices)
        return 0;
    uint8_t* basis = device->CreateBasisVectors(reinterpret_cast<const uint8_t*>(m_pVertices), m_VertexCount,
                                                m_pListIndices, m_ListIndexCount, 0, nullptr);
    if (!basis)
        return 0;
    // One 36-byte record per mesh vertex, since the device reads this buffer as a second input in
    // step with the vertices.
    m_pBasisBuffer = device->CreateVertexBuffer(m_VertexCount, 0, 36);
    void* target = m_pBasisBuffer ? device->LockBuffer(m_pBasisBuffer) : nullptr;
    if (target)
    {
        std::memcpy(target, basis, size_t(m_VertexCount) * 36);
        device->UnlockBuffer(m_pBasisBuffer);
    }
    // The basis array is this method's to free, whether or not the copy succeeded.
    TrackedDeleteArray("CVertexBuffer::SetNormalMap", basis);
    // A basis buffer that could not be filled is given back, so a non-null m_pBasisBuffer means
    // usable data.
    if (!target)
    {
        if (m_pBasisBuffer)
            device->ReleaseBuffer(m_pBasisBuffer);
        m_pBasisBuffer = nullptr;
        return 0;
    }
    m_DrawFlags |= VBDRAW_NORMAL_MAP;
    m_pNormalPage = page;
    return 1;
}

void CVertexBuffer::RenderOrQueue(CTexturePage* pageOverride, const CDrawOptions* options,
                                  const float* offset, const CLightList* lights)
{
    // The device's wireframe option decides the fill mode of every buffer.
    if (CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr)
        device->SetFillMode(!device->GetWireframe());
    CTexturePage* page = pageOverride ? pageOverride : m_pPage;
    // Blending makes a buffer wait for the order table. A factor colour of 0x80FFFFFF has alpha
    // 128 and queues, while 0xFFFFFFFF has 255 and does not by itself. The additive factor mode
    // queues at any alpha, and so does a transparent buffer flag or a page with alpha.
    const bool queue =
        (options && ((options->renderMode == RENDERMODE_FACTOR_MODULATE && (options->colour >> 24) < 255) ||
                     options->renderMode == RENDERMODE_ADDITIVE_FACTOR_MODULATE)) ||
        (m_BufferFlags & VBFLAG_TRANSPARENT) || (page && (page->GetState() & CTexturePage::STATE_ALPHA));
    if (queue)
        QueueTransparent(pageOverride, options, offset, lights);
    else
        Render(pageOverride, options);
}

void CVertexBuffer::QueueTransparent(CTexturePage* pageOverride, const CDrawOptions* options,
                                     const float* offset, const CLightList* lights)
{
    // Tested before the never-queued flag, so a buffer with that flag can still be drawn from here
    // by a caller that asks for drawing at once.
    if (options && (options->flags & DRAWOPT_AT_ONCE))
    {
        Render(pageOverride, options);
        return;
    }
    if (m_BufferFlags & VBFLAG_NEVER_QUEUED)
        return;
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    COrderTable* table = m_pContext ? m_pContext->m_pOrderTable : nullptr;
    if (!device || !table || !device->GetWorldMatrix())
        return;
    OrderBufferItem* item =
        COrderTable::NewItem<OrderBufferItem>(m_pContext->m_pArena, ORDER_TRANSPARENT_BUFFER);
    if (!item)
        return;
    // The matrix is copied because the device will hold another object's by the time the item is
    // drawn.
    item->world = *device->GetWorldMatrix();
    // The sorting point is the object's world origin, moved by the offset along the world axes.
    // The offset affects only the bucket, not where the buffer is drawn.
    FVEC3 point = item->world.GetTranslation();
    if (offset)
        point = point + FVEC3(offset[0], offset[1], offset[2]);
    item->buffer = this;
    item->flags = 10 | (options ? 1u : 0u);
    // The options are copied, but the geometry and swap table they point to are not. Those, the
    // lights, the page override and this buffer all have to live until the order table has been
    // drawn.
    if (options)
        item->options = *options;
    else
        std::memset(&item->options, 0, sizeof item->options);
    item->lights = lights;
    item->hasSelection = 0;
    // The light selection is shared static state that can change before the item is drawn, so its
    // entries are stored with the item. Missing weights count as 1.0.
    if (VBufferDot3On() && (m_DrawFlags & VBDRAW_NORMAL_MAP) && CLightSelection::s_pIndices)
    {
        item->hasSelection = 1;
        std::memcpy(item->selectionIndices, CLightSelection::s_pIndices, 5);
        for (int i = 0; i < 5; ++i)
            item->selectionWeights[i] = CLightSelection::s_pWeights ? CLightSelection::s_pWeights[i] : 1.0f;
    }
    item->pageOverride = pageOverride;
    table->Insert(table->MeshBucket(point, options ? options->bucketBias : 0, options ? options->flags : 0),
                  item);
}

// Sets the base surface, adds at most one extra layer, draws, and then undoes the state that other
// draws do not expect. Without a device or a page it returns before changing anything.
void CVertexBuffer::Render(CTexturePage* pageOverride, const CDrawOptions* options)
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    CTexturePage* page = pageOverride ? pageOverride : m_pPage;
    // A device can only have come from a context, so the code below uses m_pContext without
    // testing it.
    if (!device || !page)
        return;
    CMaterial* material = m_pMaterial;
    if (options && (options->flags & DRAWOPT_MATERIAL0) && m_pContext->m_pMaterials)
        material = m_pContext->m_pMaterials->GetMaterial(0);

    device->SetMipFilter(1);
    device->SetBilinearFilter(1);
    if (options && (options->renderMode == RENDERMODE_FACTOR_MODULATE ||
                    options->renderMode == RENDERMODE_ADDITIVE_FACTOR_MODULATE))
    {
        device->SetRenderMode(options->renderMode);
        device->SetTextureFactor(options->colour);
    }
    else
    {
        device->SetRenderMode(RENDERMODE_TEXTURE_ALPHA);
        device->SetTextureFactor(0xFFFFFFFF);
    }
    // Applies only while the order table is being drawn; the same buffer drawn directly gets the
    // normal alpha test and depth writes. The former depth write state is kept in zWrite for the
    // end.
    const bool lateAlpha = (m_BufferFlags & VBFLAG_LATE_ALPHA_TEST) && m_pContext->m_pOrderTable &&
                           m_pContext->m_pOrderTable->IsFlushing();
    uint32_t zWrite = 0;
    if (lateAlpha)
    {
        device->SetAlphaTest(1, 1);
        zWrite = device->SetZWrite(0);
    }
    else
        device->SetAlphaTest(1, 16);

    // Pages loaded from TGA files are not drawn by meshes: the first page stands in.
    const int32_t kind = page->GetKind();
    if (kind != CTexturePage::KIND_BMP && kind != CTexturePage::KIND_PNG && kind != CTexturePage::KIND_DDS &&
        kind != CTexturePage::KIND_NONE && m_pContext->m_pTextures && m_pContext->m_pTextures->GetPage(0))
        page = m_pContext->m_pTextures->GetPage(0);
    const D3DMATERIAL9* deviceMaterial = material ? material->GetDeviceMaterial() : nullptr;
    device->SetMaterial(deviceMaterial ? deviceMaterial : device->GetDefaultMaterial());
    device->SetSpecular(material && material->GetPower() > 0.0f ? 1 : 0);
    if (page->GetTexture())
        page->SetToStage(0);
    else
        device->SetBlankTexture(0);
    const bool depthBias = options && options->depthBias;
    if (depthBias)
        device->SetDepthBias(options->depthBias);

    // The swap table replaces the environment page for this draw only and leaves the buffer's own
    // fields alone.
    CTexturePage* envPage = m_pEnvPage;
    float envBlend = m_EnvBlend;
    if (options && options->envSwap && options->envSwap->count > 0 && options->envSwap->envPages)
    {
        const EnvSwapTable* swap = options->envSwap;
        // Without a list of pages, entry 0 holds for every buffer. With one, the entry whose page
        // is the one being drawn is used, the last if there are several, and -1 means no swap.
        int32_t entry = swap->pages ? -1 : 0;
        for (int32_t i = 0; swap->pages && i < swap->count; ++i)
            if (swap->pages[i] == page)
                entry = i;
        if (entry >= 0)
        {
            envPage = swap->envPages[entry];
            envBlend = swap->blends ? swap->blends[entry] : envBlend;
        }
    }
    // When all coordinates lie in one tile, clamping keeps texture filtering from mixing in the
    // opposite edge at the border. Coordinates that cross tiles need wrapping.
    device->SetAddressU(m_TileU ? CRenderDevice::ADDRESS_CLAMP : CRenderDevice::ADDRESS_WRAP);
    device->SetAddressV(m_TileV ? CRenderDevice::ADDRESS_CLAMP : CRenderDevice::ADDRESS_WRAP);

    // The stage of an extra layer, -1 without one; its coordinates are set
    // after the render mode, which resets the coordinates of the stages it
    // drops.
    int32_t usedStage = -1;
    // The layers exclude each other in this order: environment map, detail map, normal map. One
    // whose device option is off makes way for the next.
    if (envPage && VBufferEnvMapsOn())
    {
        // Without a base texture the environment map takes stage 0 itself.
        usedStage = page->GetTexture() ? 1 : 0;
        envPage->SetToStage(usedStage);
        // The blend travels in the alpha of the texture factor: 0.5 gives 127.5, cut to 127, so
        // the factor is 0x7FFFFFFF. It replaces the factor set from the options above.
        device->SetTextureFactor((ColourChannelByte(envBlend * 255.0f) << 24) | 0xFFFFFF);
        if (!page->GetTexture())
            device->SetRenderMode(RENDERMODE_FACTOR_BLEND_DIFFUSE);
        else
            device->SetRenderMode(options && options->renderMode == RENDERMODE_DIFFUSE_SPECULAR
                                      ? RENDERMODE_TWO_TEXTURE_FACTOR_BLEND
                                      : RENDERMODE_TWO_TEXTURE_FACTOR_LIT);
        SetEnvironmentMapCoordinates(device, usedStage,
                                     (envPage->GetOptions() & CTexturePage::OPTION_CUBE_MAP) ? 1 : 0);
    }
    else if (m_pDetailPage && VBufferDetailOn())
    {
        usedStage = 1;
        device->SetStageAddressU(1, CRenderDevice::ADDRESS_WRAP);
        device->SetStageAddressV(1, CRenderDevice::ADDRESS_WRAP);
        device->SetRenderMode(m_DetailMode);
        m_pDetailPage->SetToStage(1);
        SetScaledCoordinates(device, 1, m_DetailScaleU, m_DetailScaleV);
    }
    else if (VBufferDot3On() && (m_DrawFlags & VBDRAW_NORMAL_MAP) && m_pNormalPage && m_pBasisBuffer)
    {
        // The basis buffer goes in as the second vertex input, next to the mesh vertices set by
        // the draw call.
        usedStage = 1;
        device->SetRenderMode(RENDERMODE_SHADER);
        device->SetDrawInputB(m_pBasisBuffer, 36);
        m_pNormalPage->SetToStage(1);
    }
    if (options && (options->flags & DRAWOPT_NO_STENCIL))
        device->SetStencilEnable(0);

    device->SetFVF(FVF_MESHVERTEX);
    // Geometry from the options is drawn in place of the buffer's own, with this buffer's surface
    // but in a single pass without gathering lights.
    if (options && options->geometry)
    {
        const DrawGeometry* g = options->geometry;
        device->SetDrawInputA(g->vertices, 36);
        device->SetDrawIndices(g->indices);
        if (g->strip)
            device->DrawIndexedTriStrip(g->indexCount - 2, g->vertexCount, 0);
        else
            device->DrawIndexedTriList(g->indexCount / 3, g->vertexCount, 0);
    }
    else if (m_PrimitiveCount > 0)
    {
        CLights* lights = m_pContext->m_pLights;
        MeshLightsGather(lights);
        // The first pass is drawn even with no lights; further ones follow as long as
        // MeshLightsNextPass asks for them.
        do
            DrawTriangles(device);
        while (MeshLightsNextPass(lights));
    }

    // Stencil on, wrapped addresses, no specular and no depth bias are the state left behind for
    // the next draw.
    device->SetStencilEnable(1);
    if (usedStage >= 0)
    {
        // A layer left on its stage would show up on whatever is drawn next.
        ClearStageCoordinates(device, usedStage);
        device->SetTexture(usedStage, nullptr);
    }
    device->SetAddressU(CRenderDevice::ADDRESS_WRAP);
    device->SetAddressV(CRenderDevice::ADDRESS_WRAP);
    device->SetSpecular(0);
    if (depthBias)
        device->SetDepthBias(0);
    if (lateAlpha)
        device->SetZWrite(zWrite);
}

// Draws the triangles with whatever state is set, so both Render and the shadow code can use it.
// The same strip flag that picked the indices for the device buffer picks the draw call here.
void CVertexBuffer::DrawTriangles(CRenderDevice* device)
{
    if (m_PrimitiveCount <= 0)
        return;
    if (m_pDeviceVertices)
    {
        device->SetDrawInputA(m_pDeviceVertices, 36);
        device->SetDrawIndices(m_pDeviceIndices);
        if (IsStripped())
            device->DrawIndexedTriStrip(m_PrimitiveCount, m_VertexCount, 0);
        else
            device->DrawIndexedTriList(m_PrimitiveCount, m_VertexCount, 0);
    }
    else if (IsStripped())
        device->DrawIndexedTriStripUP(m_PrimitiveCount, m_VertexCount, m_pVertices, m_pStripIndices, 36);
    else
        device->DrawIndexedTriListUP(m_PrimitiveCount, m_VertexCount, m_pVertices, m_pListIndices, 36);
}

int32_t CVertexBuffer::CreateShadowVertexList()
{
    if (!m_pShadow || !m_pVertices)
        return 0;
    // The array is allocated once and refilled on later calls, which brings it up to date after
    // the vertices have changed.
    if (!m_pShadow->positions)
    {
        m_pShadow->positions = NewArray<FVEC3>("CVertexBuffer::CreateShadowVertexList", m_VertexCount);
        if (!m_pShadow->positions)
            return 0;
    }
    for (int32_t i = 0; i < m_VertexCount; ++i)
        m_pShadow->positions[i] = m_pVertices[i].position;
    return 1;
}

// Prepares the buffer for shadow volumes: one face record per list triangle and a copy of the
// positions. Calling it again reuses the arrays if the face count is the same and computes the
// records anew. If memory runs out all shadow data is freed, and the buffer then casts no shadow.
int32_t CVertexBuffer::GenerateFaceConnectivity()
{
    constexpr const char* owner = "CVBufferObject::GenerateObjectFaceConnectivity";
    const int32_t faceCount = m_ListIndexCount / 3;
    if (faceCount <= 0 || !m_pListIndices || !m_pVertices)
        return 0;
    if (!m_pShadow)
    {
        m_pShadow = TrackedNew<VBufferShadowData>(owner, MEMCAT_DEFAULT).release();
        if (!m_pShadow)
            return 0;
        *m_pShadow = VBufferShadowData{};
    }
    if (m_pShadow->faceCount != faceCount)
    {
        DeleteArray(m_pShadow->faces);
        // The count is zero while there are no faces, so the two agree even if the allocation
        // fails.
        m_pShadow->faceCount = 0;
        m_pShadow->faces = NewArray<ShadowFace>(owner, faceCount);
        if (!m_pShadow->faces)
        {
            FreeShadowData();
            return 0;
        }
        m_pShadow->faceCount = faceCount;
    }
    if (!CreateShadowVertexList())
    {
        FreeShadowData();
        return 0;
    }
    BuildShadowFaceConnectivity(m_pShadow->positions, m_VertexCount, m_pListIndices, m_ListIndexCount,
                                m_pShadow->faces);
    return 1;
}

void CVertexBuffer::FreeShadowData()
{
    if (!m_pShadow)
        return;
    DeleteArray(m_pShadow->faces);
    DeleteArray(m_pShadow->positions);
    TrackedDelete("CVBufferObject::FreeShadowFaceConnectivity", m_pShadow);
}

// A shadow light has to be set beforehand, since both branches dereference it. Without face data
// the shared function still runs, with zero faces.
int32_t CVertexBuffer::BuildShadowSilhouette()
{
    if (!m_pShadow || !m_pShadow->faces || !m_pShadow->positions || !m_pListIndices)
        return ::BuildShadowSilhouette(nullptr, 0, nullptr, nullptr, 0, *getShadowLight(), 0);
    return ::BuildShadowSilhouette(m_pShadow->faces, m_pShadow->faceCount, m_pListIndices,
                                   m_pShadow->positions, m_VertexCount, *getShadowLight(), 0);
}

// Callback for the shadow volume code, which hands the buffer back as an untyped pointer. It sets
// material, texture and vertex format only; extra layers, light passes and render mode are left
// out.
void CVertexBuffer::DrawOwnTriangles(void* buffer)
{
    CVertexBuffer* self = static_cast<CVertexBuffer*>(buffer);
    CRenderDevice* device = self->m_pContext ? self->m_pContext->m_pDevice : nullptr;
    if (!device)
        return;
    const D3DMATERIAL9* material = self->m_pMaterial ? self->m_pMaterial->GetDeviceMaterial() : nullptr;
    device->SetMaterial(material ? material : device->GetDefaultMaterial());
    if (self->m_pPage && self->m_pPage->GetTexture())
        self->m_pPage->SetToStage(0);
    else
        device->SetBlankTexture(0);
    device->SetFVF(FVF_MESHVERTEX);
    self->DrawTriangles(device);
}

// Draws from the silhouette last built, so BuildShadowSilhouette has to be called on this buffer
// first.
void CVertexBuffer::RenderShadowVolume()
{
    ::RenderShadowVolume(m_pContext ? m_pContext->m_pDevice : nullptr, 0, &CVertexBuffer::DrawOwnTriangles,
                         this);
}
