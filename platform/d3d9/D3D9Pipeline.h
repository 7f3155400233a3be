#pragma once
// The drawing half of the device: texture-stage and sampler states,
// transforms, shader constants, and the draw calls that turn the device's
// states into GL. The device keeps the authoritative copy of every state; the
// pipeline keeps a copy of what GL was last sent and sends only what changed.

#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Debug.h"
#include "platform/d3d9/D3D9Shaders.h"
#include "platform/d3d9/ShaderCache.h"

#include <cstdint>

// What a draw reads of the device's state.
struct D3D9DrawInputs
{
    const uint32_t* renderStates; // D3D9_RENDER_STATE_COUNT entries
    const D3DMATERIAL9* material;
    const D3DLIGHT9* lights;
    const uint8_t* lightEnabled;
    uint32_t lightCount;
    IDirect3DBaseTexture9* const* textures; // 8 stages
    const D3DVIEWPORT9* viewport;
    uint32_t fvf;                             // used when no declaration is set
    IDirect3DVertexDeclaration9* declaration; // may be null
    const D3D9ShaderText* vertexShader;       // may be null
    const D3D9ShaderText* pixelShader;        // may be null
    IDirect3DVertexBuffer9* const* streams;   // 4 streams (buffer draws)
    const uint32_t* streamOffsets;
    const uint32_t* streamStrides;
    IDirect3DIndexBuffer9* indices; // buffer draws
};

// One draw: from memory (vertices non-null) or from the bound buffers.
struct D3D9DrawCall
{
    uint32_t primitive;
    uint32_t primitiveCount;
    const void* vertices; // from memory: stream 0's vertices
    uint32_t stride;      // from memory
    uint32_t vertexCount; // vertices to upload (from memory) or used (indexed)
    const void* indices;  // indexed from memory: 16- or 32-bit indices
    uint32_t indexSize;   // 2 or 4
    int32_t baseVertex;   // buffer draws
    uint32_t startVertex; // DrawPrimitive
    uint32_t startIndex;  // DrawIndexedPrimitive
    int indexed;
};

// The vertices a call reads, from memory or from the CPU copy of stream 0's
// buffer, and the indices that pick them.
struct D3D9CallVertices
{
    const uint8_t* bytes;
    uint32_t stride;
    uint64_t available; // vertices from bytes on
    const uint8_t* indices;
    uint32_t indexSize; // 0: not indexed

    // The vertex corner i of the call reads and its position; false past the
    // vertices there are.
    bool Corner(uint32_t i, uint32_t* vertex, float position[3]) const;
};
// Finds them for a call that reads corners corners (with the stream 0 and
// index buffer bound for a draw from buffers); false when the call's
// vertices have no copy in memory or reach past their buffers.
bool D3D9FindCallVertices(const D3D9DrawCall& call, uint32_t corners, IDirect3DVertexBuffer9* stream,
                          uint32_t streamOffset, uint32_t streamStride, IDirect3DIndexBuffer9* indices,
                          D3D9CallVertices* out);

class D3D9Pipeline
{
public:
    enum
    {
        STAGES = 8,
        TRANSFORMS = 512,
    };

    D3D9Pipeline();
    ~D3D9Pipeline();
    D3D9Pipeline(const D3D9Pipeline&) = delete;
    D3D9Pipeline& operator=(const D3D9Pipeline&) = delete;

    // The states a new (or reset) device starts with.
    static void DefaultRenderStates(uint32_t* states);
    void ResetStates();

    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    HRESULT GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const;
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    HRESULT GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const;
    HRESULT SetTransform(uint32_t type, const D3DMATRIX* matrix);
    HRESULT GetTransform(uint32_t type, D3DMATRIX* matrix) const;
    HRESULT SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count);
    HRESULT SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count);

    // The context must be current and the back buffer bound.
    HRESULT Draw(const D3D9DrawInputs& in, const D3D9DrawCall& call);

    // GL's state was changed behind the pipeline's back: send everything again.
    void ForgetGL();
    // Only the colour, depth and stencil write masks (a clear set them).
    void ForgetWriteMasks();
    // Frees the GL objects (the context must be current).
    void ReleaseGL();

    const D3D9PipelineCounters& GetCounters() const { return m_counters; }
    void ResetCounters();
    const float* GetVertexShaderConstants() const { return m_vsConstants; }
    const float* GetPixelShaderConstants() const { return m_psConstants; }
    // The key the last draw used (tests and diagnostics).
    const D3D9FFKey& GetLastKey() const { return m_lastKey.ff; }

private:
    struct GLShadow;
    struct VertexLayout;

    bool BuildLayout(const D3D9DrawInputs& in, VertexLayout& layout) const;
    void BuildKey(const D3D9DrawInputs& in, const VertexLayout& layout);
    // Whether every fragment of the draw leaves the stages with alpha one
    // (the key built, the fixed-function stages in use).
    bool AlphaIsOne(const D3D9DrawInputs& in, const VertexLayout& layout) const;
    // Whether blending, as the states ask for it, leaves the draw's own
    // colour in the target (an opaque draw blended by its own alpha).
    bool BlendCopiesSource(const uint32_t* rs) const;
    // An opaque triangle list that writes depth gives the same picture in any
    // order of its triangles; nearest first, the hidden ones behind fail the
    // depth test before their fragments are shaded. Points the call at the
    // reordered indices; false when the draw keeps its own order.
    bool SortNearToFar(const D3D9DrawInputs& in, D3D9DrawCall& call);
    void ApplyRasterStates(const uint32_t* rs);
    void ApplyTextures(const D3D9DrawInputs& in);
    void ApplyUniforms(D3D9Program& p, const D3D9DrawInputs& in);
    bool ApplyAttributes(const D3D9DrawInputs& in, const D3D9DrawCall& call, const VertexLayout& layout,
                         uint32_t* firstVertex, uint32_t* indexOffset, uint32_t* indexType);
    uint32_t Upload(uint32_t target, const void* bytes, uint32_t size, uint32_t align);
    void GatherLights(const D3D9DrawInputs& in);

    uint32_t m_stageStates[STAGES][33];
    uint32_t m_samplerStates[STAGES][14];
    TrackedArray<D3DMATRIX> m_transforms; // TRANSFORMS entries
    float m_vsConstants[D3D9_VS_CONSTANTS * 4];
    float m_psConstants[D3D9_PS_CONSTANTS * 4];
    uint32_t m_transformVersion = 1, m_textureMatrixVersion = 1, m_lightVersion = 1, m_materialVersion = 1;
    uint32_t m_constantVersion = 1, m_pixelConstantVersion = 1;

    // Lights in use by the last draw (the first eight enabled) and the material.
    D3DLIGHT9 m_usedLights[D3D9FFKey::MAX_LIGHTS];
    uint32_t m_usedLightCount = 0;
    D3DMATERIAL9 m_usedMaterial = {};

    D3D9ProgramKey m_lastKey = {};
    // The last draw's fragments all have alpha one.
    bool m_opaque = false;

    // The near-to-far order's room: a depth for each triangle and the indices.
    struct SortedTriangle
    {
        float depth;
        uint32_t triangle;
        uint32_t corners[3];
    };
    TrackedArray<SortedTriangle> m_sortTriangles;
    TrackedArray<uint32_t> m_sortIndices; // three a triangle
    uint32_t m_sortRoom = 0;              // triangles

    TrackedPtr<D3D9ShaderCache> m_cache;
    TrackedPtr<GLShadow> m_gl;
    D3D9PipelineCounters m_counters = {};
};
