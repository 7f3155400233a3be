// The device's pipeline calls: they keep their states in the pipeline and
// hand it the device's own states at every draw.
#include "platform/d3d9/D3D9Internal.h"
#include "platform/d3d9/D3D9Pipeline.h"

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
    return m_pipeline ? m_pipeline->SetTextureStageState(stage, type, value) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value)
{
    return m_pipeline ? m_pipeline->GetTextureStageState(stage, type, value) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    return m_pipeline ? m_pipeline->SetSamplerState(sampler, type, value) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value)
{
    return m_pipeline ? m_pipeline->GetSamplerState(sampler, type, value) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::SetTransform(uint32_t type, const D3DMATRIX* matrix)
{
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
    return m_pipeline ? m_pipeline->SetVertexShaderConstantF(first, values, count) : E_OUTOFMEMORY;
}

HRESULT IDirect3DDevice9::SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count)
{
    return m_pipeline ? m_pipeline->SetPixelShaderConstantF(first, values, count) : E_OUTOFMEMORY;
}

void IDirect3DDevice9::ForgetGLState()
{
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
    return m_pipeline->Draw(in, call);
}

HRESULT IDirect3DDevice9::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count)
{
    D3D9DrawCall call = {};
    call.primitive = type;
    call.primitiveCount = count;
    call.startVertex = startVertex;
    return Draw(call);
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t,
                                               uint32_t vertexCount, uint32_t startIndex, uint32_t count)
{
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
    D3D9DrawCall call = {};
    call.primitive = type;
    call.primitiveCount = count;
    call.vertices = vertices;
    call.stride = stride;
    return Draw(call);
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                                                 uint32_t count, const void* indices, D3DFORMAT indexFormat,
                                                 const void* vertices, uint32_t stride)
{
    if (!vertices || !stride || !indices || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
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
