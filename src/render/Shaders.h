#pragma once
// The renderer's vertex and pixel shaders and their two managers: one sky
// vertex shader, two dot3 pixel shaders and the 105 dot3 vertex shaders the
// draw calls choose from by the kinds of an object's lights.

#include "platform/d3d9/D3D9.h"

#include <cstdint>

class CRenderDevice;

class CPixelShader
{
public:
    CPixelShader(CRenderDevice* device, IDirect3DDevice9* d3dDevice);
    int32_t CreateFromFile(const char* name);
    void Set();
    void Unset();
    void SetConstants(uint32_t first, const float* values, uint32_t count);

    CRenderDevice* m_pRenderDevice;
    IDirect3DDevice9* m_pDevice;
    IDirect3DPixelShader9* m_pShader;
};

class CVertexShader
{
public:
    CVertexShader(CRenderDevice* device, IDirect3DDevice9* d3dDevice);
    int32_t CreateFromFile(const char* name, const D3DVERTEXELEMENT9* declaration);
    void Set();
    void Unset();
    void SetStream(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t stride);
    void SetConstants(uint32_t first, const float* values, uint32_t count);

    CRenderDevice* m_pRenderDevice;
    IDirect3DDevice9* m_pDevice;
    IDirect3DVertexDeclaration9* m_pDeclaration;
    IDirect3DVertexShader9* m_pShader;
};

class CPixelShaderManager
{
public:
    CPixelShaderManager(CRenderDevice* device, int32_t capacity);
    ~CPixelShaderManager();
    CPixelShaderManager(const CPixelShaderManager&) = delete;
    CPixelShaderManager& operator=(const CPixelShaderManager&) = delete;

    int32_t AddShader(const char* fileName);
    int32_t LoadAll();
    CPixelShader* GetShader(int32_t index);
    int32_t GetCount() const { return m_Count; }

private:
    CRenderDevice* m_pRenderDevice;
    int32_t m_Capacity;
    int32_t m_Count;
    CPixelShader** m_ppShaders;
};

class CVertexShaderManager
{
public:
    CVertexShaderManager(CRenderDevice* device, int32_t capacity);
    ~CVertexShaderManager();
    CVertexShaderManager(const CVertexShaderManager&) = delete;
    CVertexShaderManager& operator=(const CVertexShaderManager&) = delete;

    int32_t AddShader(const char* fileName, const D3DVERTEXELEMENT9* declaration);
    int32_t LoadAll();
    CVertexShader* GetShader(int32_t index);
    int32_t GetCount() const { return m_Count; }

private:
    CRenderDevice* m_pRenderDevice;
    int32_t m_Capacity;
    int32_t m_Count;
    CVertexShader** m_ppShaders;
};

int32_t loadDot3Shaders(CVertexShaderManager* manager);

// The index of "vsDot3_p.vso" in the vertex shader manager.
extern int32_t g_Dot3FirstShader;
constexpr int32_t DOT3_SHADER_COUNT = 105;
// The dot3 family's names in order ("vsDot3_" + code + ".vso"), and the
// index within the family of the shader for a code (-1 when there is none).
const char* GetDot3ShaderName(int32_t index);
int32_t FindDot3Shader(const char* code);
// The built-in lists (zero-terminated) and the two declarations.
extern const char* const g_PixelShaderNames[];
extern const char* const g_SkyShaderName;
extern const D3DVERTEXELEMENT9 g_SkyDeclaration[];
extern const D3DVERTEXELEMENT9 g_Dot3Declaration[];
