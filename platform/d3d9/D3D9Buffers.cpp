/*
 * Keeps vertex and index buffers as a copy in main memory with a GL buffer behind it, and reports
 * buffer descriptions and vertex declarations back to the caller. Lock hands out a pointer into
 * the memory copy and Unlock uploads that copy, so what is written reaches GL at the Unlock. A
 * buffer in the system-memory pool, or one made without a current context, has the GL name 0 and
 * lives in memory alone.
 */
#include "platform/d3d9/D3D9Internal.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstring>

namespace
{

// Buffer uploads go through the copy-write binding, which belongs to no
// vertex array, so the draw bindings stay as they were.
uint32_t MakeBuffer(IDirect3DDevice9* device, D3DPOOL pool, uint32_t size)
{
    if (pool == D3DPOOL_SYSTEMMEM || !device->MakeCurrent())
        return 0;
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return name;
}

} // namespace

// ---------------------------------------------------------------------------

D3D9Buffer::D3D9Buffer(IDirect3DDevice9* device, D3DRESOURCETYPE type, uint32_t length, uint32_t usage,
                       D3DPOOL pool)
    : IDirect3DResource9(device, type, pool, usage, true), m_size(length)
{
    m_bytes = TrackedNewArray<uint8_t>("D3D9Buffer::D3D9Buffer", MEMCAT_DEFAULT, length);
    if (m_bytes)
    {
        std::memset(m_bytes.get(), 0, length);
        m_gl = MakeBuffer(device, pool, length);
    }
}

D3D9Buffer::~D3D9Buffer()
{
    if (m_gl && m_device->MakeCurrent())
    {
        GLuint n = m_gl;
        glDeleteBuffers(1, &n);
    }
    m_bytes.reset();
}

HRESULT D3D9Buffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t)
{
    // Comparing size with m_size - offset avoids the overflow that offset + size could have, and
    // the offset test before it keeps the subtraction from wrapping. With m_size 100 and offset
    // 60, size 40 passes and 41 fails.
    if (!data || m_locked || offset > m_size || (size && size > m_size - offset))
        return D3DERR_INVALIDCALL;
    m_locked = 1;
    *data = m_bytes.get() + offset;
    return D3D_OK;
}

HRESULT D3D9Buffer::Unlock()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = 0;
    if (m_gl && m_device->MakeCurrent())
    {
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_gl);
        // The whole copy is sent because Lock does not record which range was handed out.
        glBufferSubData(GL_COPY_WRITE_BUFFER, 0, m_size, m_bytes.get());
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    return D3D_OK;
}

IDirect3DVertexBuffer9::IDirect3DVertexBuffer9(IDirect3DDevice9* device, uint32_t length, uint32_t usage,
                                               uint32_t fvf, D3DPOOL pool)
    : D3D9Buffer(device, D3DRTYPE_VERTEXBUFFER, length, usage, pool), m_fvf(fvf)
{
}

HRESULT IDirect3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_usage, m_pool, m_size, m_fvf};
    return D3D_OK;
}

IDirect3DIndexBuffer9::IDirect3DIndexBuffer9(IDirect3DDevice9* device, uint32_t length, uint32_t usage,
                                             D3DFORMAT format, D3DPOOL pool)
    : D3D9Buffer(device, D3DRTYPE_INDEXBUFFER, length, usage, pool), m_format(format)
{
}

HRESULT IDirect3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DINDEXBUFFER_DESC{m_format, D3DRTYPE_INDEXBUFFER, m_usage, m_pool, m_size};
    return D3D_OK;
}

// A call with null elements gives only the count, so the caller can size its array and call again.
// The count includes the end marker, which CreateVertexDeclaration stores with the elements.
HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count)
{
    if (!count)
        return D3DERR_INVALIDCALL;
    if (elements)
    {
        if (*count < m_count)
            return D3DERR_INVALIDCALL;
        std::memcpy(elements, m_elements, sizeof(D3DVERTEXELEMENT9) * m_count);
    }
    *count = m_count;
    return D3D_OK;
}
