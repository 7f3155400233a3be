#include "platform/d3d9/D3D9Internal.h"

#include "Tessaro3/Core/MemoryTracker.h"

#include <cstring>

namespace
{

uint8_t* NewBytes(uint32_t size, const char* owner)
{
    SetAllocationOwner(__FILE__, __LINE__, owner);
    uint8_t* bytes = new (MEMCAT_DEFAULT) uint8_t[size];
    if (bytes)
        std::memset(bytes, 0, size);
    return bytes;
}

void FreeBytes(uint8_t*& bytes, const char* owner)
{
    if (bytes)
    {
        SetAllocationOwner(__FILE__, __LINE__, owner);
        delete[] bytes;
        bytes = nullptr;
    }
}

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

void UploadBuffer(IDirect3DDevice9* device, uint32_t name, const uint8_t* bytes, uint32_t size)
{
    if (!name || !device->MakeCurrent())
        return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, size, bytes);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void DeleteBuffer(IDirect3DDevice9* device, uint32_t name)
{
    if (name && device->MakeCurrent())
    {
        GLuint n = name;
        glDeleteBuffers(1, &n);
    }
}

HRESULT LockRange(uint8_t* bytes, uint32_t size, uint32_t offset, uint32_t length, void** data, int& locked)
{
    if (!data || locked || offset > size || (length && length > size - offset))
        return D3DERR_INVALIDCALL;
    locked = 1;
    *data = bytes + offset;
    return D3D_OK;
}

} // namespace

// ---------------------------------------------------------------------------

IDirect3DVertexBuffer9::IDirect3DVertexBuffer9(IDirect3DDevice9* device, uint32_t length, uint32_t usage,
                                               uint32_t fvf, D3DPOOL pool)
    : IDirect3DResource9(device, D3DRTYPE_VERTEXBUFFER, pool, usage, true), m_size(length), m_fvf(fvf)
{
    m_bytes = NewBytes(length, "IDirect3DVertexBuffer9::IDirect3DVertexBuffer9");
    if (m_bytes)
        m_gl = MakeBuffer(device, pool, length);
}

IDirect3DVertexBuffer9::~IDirect3DVertexBuffer9()
{
    DeleteBuffer(m_device, m_gl);
    FreeBytes(m_bytes, "IDirect3DVertexBuffer9::~IDirect3DVertexBuffer9");
}

HRESULT IDirect3DVertexBuffer9::Lock(uint32_t offset, uint32_t size, void** data, uint32_t)
{
    return LockRange(m_bytes, m_size, offset, size, data, m_locked);
}

HRESULT IDirect3DVertexBuffer9::Unlock()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = 0;
    UploadBuffer(m_device, m_gl, m_bytes, m_size);
    return D3D_OK;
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
    : IDirect3DResource9(device, D3DRTYPE_INDEXBUFFER, pool, usage, true), m_size(length), m_format(format)
{
    m_bytes = NewBytes(length, "IDirect3DIndexBuffer9::IDirect3DIndexBuffer9");
    if (m_bytes)
        m_gl = MakeBuffer(device, pool, length);
}

IDirect3DIndexBuffer9::~IDirect3DIndexBuffer9()
{
    DeleteBuffer(m_device, m_gl);
    FreeBytes(m_bytes, "IDirect3DIndexBuffer9::~IDirect3DIndexBuffer9");
}

HRESULT IDirect3DIndexBuffer9::Lock(uint32_t offset, uint32_t size, void** data, uint32_t)
{
    return LockRange(m_bytes, m_size, offset, size, data, m_locked);
}

HRESULT IDirect3DIndexBuffer9::Unlock()
{
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = 0;
    UploadBuffer(m_device, m_gl, m_bytes, m_size);
    return D3D_OK;
}

HRESULT IDirect3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DINDEXBUFFER_DESC{m_format, D3DRTYPE_INDEXBUFFER, m_usage, m_pool, m_size};
    return D3D_OK;
}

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
