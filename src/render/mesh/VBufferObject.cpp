/*
 * Keeps a mesh as a singly linked list of vertex buffers that it owns, and passes drawing, surface
 * layers and stencil shadow work on to them in list order. Read and Append fill the list; Release
 * or the destructor empties it. Shadow volumes take two steps in order:
 * GenerateObjectFaceConnectivity makes the face records, and DrawShadowVolumes then passes over a
 * buffer that has none. The surface setters pick their buffers by the name of the texture page.
 */
#include "render/mesh/VBufferObject.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "render/RenderContext.h"
#include "render/ViewVolume.h"
#include "render/mesh/MeshSection.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/TexturePage.h"

#include <strings.h>

namespace
{
// A buffer without a page matches nothing, not even a call with no name. With a null name,
// "Default" and "default" are both left out, since the comparison ignores case.
bool PageMatches(const CTexturePage* page, const char* name)
{
    if (!page)
        return false;
    if (name)
        return strcasecmp(page->GetName(), name) == 0;
    return strcasecmp(page->GetName(), "default") != 0;
}
} // namespace

CVBufferObject::CVBufferObject(CRenderContext* context)
    : m_pContext(context ? context : g_pWorldRenderContext), m_BufferCount(0), m_pFirst(nullptr), m_Bytes(0)
{
}

CVBufferObject::~CVBufferObject()
{
    Release();
}

void CVBufferObject::Append(CVertexBuffer* buffer)
{
    if (!buffer)
        return;
    // The link is cleared first because the walks over the list end at the first null link; a
    // stale one would tie other buffers into this list.
    buffer->m_pNext = nullptr;
    // Walking the links rather than the buffers spares an empty list its own case: end then points
    // at m_pFirst itself.
    CVertexBuffer** end = &m_pFirst;
    while (*end)
        end = &(*end)->m_pNext;
    *end = buffer;
    m_BufferCount++;
    m_Bytes += buffer->GetBytes();
}

int32_t CVBufferObject::Read(CFileCache2* file, int32_t readFlags)
{
    MeshSectionReader in(file, "CVBufferObject::Read", "static mesh");
    int32_t ignored = 0, count = 0;
    if (!in.I32(ignored) || !in.I32(count))
        return in.Fail("header is cut short");
    // Every buffer takes at least its ten header words.
    if (count < 0 || !in.Fits(uint64_t(count), 40))
        return in.Fail("buffer count does not fit the file");
    for (int32_t i = 0; i < count; ++i)
    {
        TrackedPtr<CVertexBuffer> buffer =
            TrackedNew<CVertexBuffer>("CVBufferObject::Read", MEMCAT_DEFAULT, m_pContext);
        if (!buffer)
            return in.Fail("no memory for a buffer");
        // On failure the smart pointer frees this buffer, while those appended before it stay in
        // the list.
        if (!buffer->Read(file, readFlags))
            return 0;
        // Ownership passes to the list only after the read, when the size that Append adds to the
        // byte sum is known.
        Append(buffer.release());
    }
    return 1;
}

void CVBufferObject::Render(CTexturePage* pageOverride, const CDrawOptions* options, const float* offset,
                            const CLightList* lights)
{
    for (CVertexBuffer* buffer = m_pFirst; buffer; buffer = buffer->m_pNext)
        buffer->RenderOrQueue(pageOverride, options, offset, lights);
}

void CVBufferObject::MarkAllBuffers()
{
    for (CVertexBuffer* buffer = m_pFirst; buffer; buffer = buffer->m_pNext)
        buffer->m_BufferFlags |= VBFLAG_LATE_ALPHA_TEST;
}

int32_t CVBufferObject::SetDetailMap(CTexturePage* page, int32_t renderMode, float value, float scaleU,
                                     float scaleV, const char* name)
{
    int32_t matched = 0;
    for (CVertexBuffer* buffer = m_pFirst; buffer; buffer = buffer->m_pNext)
        if (PageMatches(buffer->m_pPage, name))
        {
            buffer->m_pDetailPage = page;
            buffer->m_DetailMode = renderMode;
            buffer->m_DetailValue = value;
            buffer->m_DetailScaleU = scaleU;
            buffer->m_DetailScaleV = scaleV;
            matched = 1;
        }
    return matched;
}

int32_t CVBufferObject::SetEnvMap(CTexturePage* page, float blend, const char* name)
{
    int32_t matched = 0;
    for (CVertexBuffer* buffer = m_pFirst; buffer; buffer = buffer->m_pNext)
        if (PageMatches(buffer->m_pPage, name))
        {
            buffer->m_pEnvPage = page;
            buffer->m_EnvBlend = blend;
            matched = 1;
        }
    return matched;
}

int32_t CVBufferObject::SetNormalMap(CTexturePage* page, const char* name)
{
    int32_t matched = 0;
    for (CVertexBuffer* buffer = m_pFirst; buffer; buffer = buffer->m_pNext)
        if (PageMatches(buffer->m_pPage, name))
        {
            buffer->SetNormalMap(page);
            matched = 1;
        }
    return matched;
}

void CVBufferObject::GenerateObjectFaceConnectivity(int32_t on)
{
    if (on != 1)
        return;
    for (CVertexBuffer* buffer = m_pFirst; buffer; buffer = buffer->m_pNext)
        buffer->GenerateFaceConnectivity();
}

void CVBufferObject::FreeShadowFaceConnectivity()
{
    for (CVertexBuffer* buffer = m_pFirst; buffer; buffer = buffer->m_pNext)
        buffer->FreeShadowData();
}

void CVBufferObject::DrawShadowVolumes(int32_t maxIndices)
{
    for (CVertexBuffer* buffer = m_pFirst; buffer; buffer = buffer->m_pNext)
    {
        const VBufferShadowData* shadow = buffer->GetShadowData();
        if (!shadow || !shadow->faces)
            continue;
        // The default limit of 300 list indices is 100 triangles. A buffer with 303 is traced and
        // skipped, and the ones after it are still drawn.
        if (buffer->GetListIndexCount() > maxIndices)
        {
            DebugTrace("SHADOW IS TOO BIG !!!!\n");
            continue;
        }
        // The volume call is handed no silhouette, so it has to follow the build for the same
        // buffer directly.
        buffer->BuildShadowSilhouette();
        buffer->RenderShadowVolume();
    }
}

void CVBufferObject::Release()
{
    // The head moves on before the delete, because the link lies in the buffer being freed.
    while (CVertexBuffer* buffer = m_pFirst)
    {
        m_pFirst = buffer->m_pNext;
        TrackedDelete("CVBufferObject::Release", buffer);
    }
    m_BufferCount = 0;
    m_Bytes = 0;
}

// The result only borrows the buffer's arrays, so it is good no longer than the buffer itself.
// When 0 is returned, out is left unwritten.
int32_t VBufferDecalTriangles(const void* mesh, int32_t buffer, DECALMESH* out)
{
    const CVBufferObject* object = static_cast<const CVBufferObject*>(mesh);
    CVertexBuffer* vb = object ? object->GetFirstBuffer() : nullptr;
    for (int32_t i = 0; vb && i < buffer; i++)
        vb = vb->m_pNext;
    if (!vb || !vb->m_pVertices || !vb->m_pListIndices || vb->GetListIndexCount() <= 0)
        return 0;
    *out = {vb->GetListIndexCount(), vb->GetVertexCount(), vb->m_pVertices, vb->m_pListIndices};
    return 1;
}
