// The device's pipeline calls: they keep their states in the pipeline and
// hand it the device's own states at every draw.
#include "platform/d3d9/D3D9Internal.h"
#include "platform/d3d9/D3D9Pipeline.h"

#include <cstring>

namespace
{

// Both shader kinds are the stand-in's shader text, told apart by pixel.
template <class T> HRESULT CreateShaderText(int pixel, const void* code, uint32_t size, T** out)
{
    D3D9ShaderText* made = nullptr;
    const HRESULT hr = D3D9ShaderText::Create(pixel, code, size, &made);
    *out = static_cast<T*>(made);
    return hr;
}

} // namespace

HRESULT IDirect3DDevice9::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    uint32_t had = 0;
    if (m_pipeline && (FAILED(m_pipeline->GetTextureStageState(stage, type, &had)) || had != value))
        FlushBatch();
    return m_pipeline ? m_pipeline->SetTextureStageState(stage, type, value) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value)
{
    return m_pipeline ? m_pipeline->GetTextureStageState(stage, type, value) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    uint32_t had = 0;
    if (m_pipeline && (FAILED(m_pipeline->GetSamplerState(sampler, type, &had)) || had != value))
        FlushBatch();
    return m_pipeline ? m_pipeline->SetSamplerState(sampler, type, value) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value)
{
    return m_pipeline ? m_pipeline->GetSamplerState(sampler, type, value) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::SetTransform(uint32_t type, const D3DMATRIX* matrix)
{
    D3DMATRIX had;
    if (m_pipeline && (!matrix || FAILED(m_pipeline->GetTransform(type, &had)) ||
                       std::memcmp(&had, matrix, sizeof(had)) != 0))
        FlushBatch();
    return m_pipeline ? m_pipeline->SetTransform(type, matrix) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::GetTransform(uint32_t type, D3DMATRIX* matrix)
{
    return m_pipeline ? m_pipeline->GetTransform(type, matrix) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::CreateVertexShader(const void* code, uint32_t size, IDirect3DVertexShader9** out)
{
    if (!out || !MakeCurrent())
        return D3DERR_INVALIDCALL;
    return CreateShaderText(0, code, size, out);
}

HRESULT IDirect3DDevice9::CreatePixelShader(const void* code, uint32_t size, IDirect3DPixelShader9** out)
{
    if (!out || !MakeCurrent())
        return D3DERR_INVALIDCALL;
    return CreateShaderText(1, code, size, out);
}

HRESULT IDirect3DDevice9::SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count)
{
    FlushBatch();
    return m_pipeline ? m_pipeline->SetVertexShaderConstantF(first, values, count) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count)
{
    FlushBatch();
    return m_pipeline ? m_pipeline->SetPixelShaderConstantF(first, values, count) : E_OUTOFMEMORY;
}

void IDirect3DDevice9::ForgetGLState()
{
    FlushBatch();
    if (m_pipeline)
        m_pipeline->ForgetGL();
}

HRESULT IDirect3DDevice9::Draw(const D3D9DrawCall& call)
{
    if (!m_pipeline)
        return E_OUTOFMEMORY;
    // A lost device draws nothing and says nothing, as Direct3D 9 does.
    if (m_lossState != D3D_OK)
        return D3D_OK;
    if (!MakeCurrent())
        return D3DERR_DEVICELOST;
    D3D9DrawInputs in;
    in.renderStates = m_renderStates;
    in.material = &m_material;
    in.lights = m_lights;
    in.lightEnabled = m_lightEnabled;
    in.lightCount = m_lightCount;
    in.textures = m_textures;
    in.viewport = &m_viewport;
    in.fvf = m_fvf;
    in.declaration = m_declaration;
    in.vertexShader = m_vertexShader;
    in.pixelShader = m_pixelShader;
    in.streams = m_streams;
    in.streamOffsets = m_streamOffsets;
    in.streamStrides = m_streamStrides;
    in.indices = m_indices;
    return RunDraw(in, call);
}

HRESULT IDirect3DDevice9::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count)
{
    FlushBatch();
    D3D9DrawCall call = {};
    call.primitive = type;
    call.primitiveCount = count;
    call.startVertex = startVertex;
    return Draw(call);
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t,
                                               uint32_t vertexCount, uint32_t startIndex, uint32_t count)
{
    FlushBatch();
    D3D9DrawCall call = {};
    call.primitive = type;
    call.primitiveCount = count;
    call.baseVertex = baseVertex;
    call.vertexCount = vertexCount;
    call.startIndex = startIndex;
    call.indexed = 1;
    return Draw(call);
}

HRESULT IDirect3DDevice9::DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices,
                                          uint32_t stride)
{
    if (!vertices || !stride)
        return D3DERR_INVALIDCALL;
    if (AddToBatch(type, count, vertices, stride))
        return D3D_OK;
    FlushBatch();
    D3D9DrawCall call = {};
    call.primitive = type;
    call.primitiveCount = count;
    call.vertices = vertices;
    call.stride = stride;
    return Draw(call);
}

// Sprites and glyphs come as long runs of small fans from memory with the
// same texture and states: one by one, each would be an upload and a draw of
// its own. They are gathered instead, as the triangles of one list, and go out
// as one draw when anything a draw reads changes (or is read back).
bool IDirect3DDevice9::AddToBatch(uint32_t type, uint32_t count, const void* vertices, uint32_t stride)
{
    if ((type != D3DPT_TRIANGLEFAN && type != D3DPT_TRIANGLELIST) || count == 0 ||
        count > BATCH_VERTICES / 3 || stride > BATCH_MAX_STRIDE || m_lossState != D3D_OK || !m_pipeline ||
        (!m_fvf && !m_declaration))
        return false;
    const uint32_t added = count * 3;
    if (m_batchVertexCount && (stride != m_batchStride || m_batchVertexCount + added > BATCH_VERTICES))
        DrawBatch();
    if (!m_batchVertices)
    {
        m_batchVertices = TrackedNewArray<uint8_t>("IDirect3DDevice9::AddToBatch", MEMCAT_DEFAULT,
                                                   size_t(BATCH_VERTICES) * BATCH_MAX_STRIDE);
        if (!m_batchVertices)
            return false;
    }
    m_batchStride = stride;
    const uint8_t* from = static_cast<const uint8_t*>(vertices);
    uint8_t* to = m_batchVertices.get() + size_t(m_batchVertexCount) * stride;
    if (type == D3DPT_TRIANGLELIST)
        std::memcpy(to, from, size_t(added) * stride);
    else
    {
        // Triangle i of the fan starting at its second corner, as GL's fans
        // lead with it: flat shading keeps its colour, the winding stays.
        for (uint32_t i = 0; i < count; ++i)
        {
            std::memcpy(to, from + size_t(i + 1) * stride, size_t(2) * stride);
            std::memcpy(to + size_t(2) * stride, from, stride);
            to += size_t(3) * stride;
        }
    }
    m_batchVertexCount += added;
    return true;
}

void IDirect3DDevice9::DrawBatch()
{
    D3D9DrawCall call = {};
    call.primitive = D3DPT_TRIANGLELIST;
    call.primitiveCount = m_batchVertexCount / 3;
    call.vertices = m_batchVertices.get();
    call.stride = m_batchStride;
    m_batchVertexCount = 0;
    Draw(call);
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                                 uint32_t count, const void* indices, D3DFORMAT indexFormat,
                                                 const void* vertices, uint32_t stride)
{
    if (!vertices || !stride || !indices || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    FlushBatch();
    D3D9DrawCall call = {};
    call.primitive = type;
    call.primitiveCount = count;
    call.vertices = vertices;
    call.stride = stride;
    // Indices count from the start of the vertices, so everything up to the
    // last vertex used goes up.
    call.vertexCount = minIndex + vertexCount;
    call.indices = indices;
    call.indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    call.indexed = 1;
    return Draw(call);
}
