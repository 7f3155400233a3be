/*
 * Loads shader files, makes Direct3D 9 shader objects from them and keeps these in fixed slot
 * arrays addressed by index. A manager's LoadAll calls AddShader for its names; that makes a
 * wrapper, lets it read its file and appends it to the slots, and the manager owns wrapper and
 * device objects until its destructor. The dot3 vertex shaders load in the order of a generated
 * name table, so a place in that table plus g_Dot3FirstShader is the place in the manager.
 */
#include "render/Shaders.h"

#include "render/RenderDevice.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/Files.h"

#include <cstdio>
#include <cstring>

// Stays 0 until loadDot3Shaders stores the family's first index. Add the result of FindDot3Shader
// to it to reach a shader, after ruling out -1.
int32_t g_Dot3FirstShader = 0;

// LoadAll walks this list up to the null entry, so a new name must go before it.
const char* const g_PixelShaderNames[] = {"psDot3.pso", "psDot3Reflect.pso", nullptr};
const char* const g_SkyShaderName = "vsSky.vso";

// Offsets are bytes within one vertex: position at 0, colour at 12, texture coordinates at 16,
// ending at 24. The vertex buffer's layout must match.
const D3DVERTEXELEMENT9 g_SkyDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Two streams of 36 bytes a vertex. Stream 1 carries three more vectors as normals with usage
// indices 1 to 3, so a draw needs both buffers set through SetStream.
const D3DVERTEXELEMENT9 g_Dot3Declaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1},
    {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 2},
    {1, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 3},
    D3DDECL_END(),
};

namespace
{

// The dot3 codes: the brightest light's letter, cycling fastest through p, s,
// d, before the other lights' letters sorted d, s, p. The sorted sets of the
// others come in the order pp, sp, dp, ss, ds, dd: as base-3 numbers with the
// first letter the lowest digit (p 0, s 1, d 2), counting up and keeping
// only the sets whose letters never rise.
struct Dot3Names
{
    // The longest name, with a five-letter code, takes 7 + 5 + 4 characters and the terminator: 17
    // of the 20 bytes.
    char names[DOT3_SHADER_COUNT][20];
    Dot3Names()
    {
        static const char LETTERS[3] = {'p', 's', 'd'};
        int n = 0;
        // With 0 to 4 other lights there are 1 + 3 + 6 + 10 + 15 = 35 sorted sets; three first
        // letters for each make the 105 of DOT3_SHADER_COUNT.
        for (int others = 0; others <= 4; ++others)
        {
            int total = 1;
            for (int i = 0; i < others; ++i)
                total *= 3;
            for (int value = 0; value < total; ++value)
            {
                int digits[4] = {};
                bool sorted = true;
                for (int i = 0, v = value; i < others; ++i, v /= 3)
                {
                    // For two others, value 5 gives the digits 2, 1, the set ds; value 3 gives 0,
                    // 1, which rises and is dropped.
                    digits[i] = v % 3;
                    if (i > 0 && digits[i] > digits[i - 1])
                        sorted = false;
                }
                if (!sorted)
                    continue;
                // Code psp, for example: 3 + 9 names with fewer lights come first, and sp is the
                // second set of two, so its index is 12 + 3 + 0 = 15.
                for (int first = 0; first < 3 && n < DOT3_SHADER_COUNT; ++first)
                {
                    char code[6] = {LETTERS[first], 0, 0, 0, 0, 0};
                    for (int i = 0; i < others; ++i)
                        code[1 + i] = LETTERS[digits[i]];
                    std::snprintf(names[n++], sizeof(names[0]), "vsDot3_%s.vso", code);
                }
            }
        }
    }
};

const Dot3Names& Names()
{
    // Built on the first call and shared from then on, so the table is ready whenever it is asked
    // for.
    static const Dot3Names names;
    return names;
}

// A manager's fixed slot array, all empty; without memory it has no room.
template <class T> T** NewShaderSlots(int32_t& capacity, const char* owner)
{
    // A capacity of 0 still allocates one slot. The capacity is taken by reference so that a
    // failed allocation sets the manager's own field to 0 and AddLoadedShader then refuses every
    // shader.
    T** slots = TrackedNewArray<T*>(owner, MEMCAT_DEFAULT, size_t(capacity ? capacity : 1)).release();
    if (!slots)
        capacity = 0;
    for (int32_t i = 0; i < capacity; ++i)
        slots[i] = nullptr;
    return slots;
}

// Loads a shader from its file into the next free slot: its index, or -1
// (nothing kept) when the slots are full or the file does not load.
template <class T, class... Extra>
int32_t AddLoadedShader(T** slots, int32_t capacity, int32_t& count, CRenderDevice* device, const char* owner,
                        const char* fileName, Extra... extra)
{
    // The lists are fixed and fit; a place beyond the array is refused.
    if (count >= capacity)
        return -1;
    // CreateFromFile returns 0 only before it makes any device object, so a shader dropped here
    // leaves nothing to release.
    TrackedPtr<T> shader = TrackedNew<T>(owner, MEMCAT_DEFAULT, device, device->GetD3DDevice());
    if (!shader || !shader->CreateFromFile(fileName, extra...))
        return -1;
    // Ownership passes to the slot; the manager's destructor frees it.
    slots[count] = shader.release();
    return count++;
}

} // namespace

// Null for an index outside the family. The pointer leads into the static table, so the caller
// must not free it.
const char* GetDot3ShaderName(int32_t index)
{
    return index >= 0 && index < DOT3_SHADER_COUNT ? Names().names[index] : nullptr;
}

// The letters after the first must be sorted d, s, p, or nothing matches: "psp" gives 15, "pps"
// gives -1.
int32_t FindDot3Shader(const char* code)
{
    char name[32];
    std::snprintf(name, sizeof(name), "vsDot3_%s.vso", code);
    for (int32_t i = 0; i < DOT3_SHADER_COUNT; ++i)
        if (std::strcmp(Names().names[i], name) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------

CPixelShader::CPixelShader(CRenderDevice* device, IDirect3DDevice9* d3dDevice)
    : m_pRenderDevice(device), m_pDevice(d3dDevice), m_pShader(nullptr)
{
}

// Returns 1 once the file is read, even when the device lacks pixel shader 1.0 or refuses the
// code; m_pShader then stays null.
int32_t CPixelShader::CreateFromFile(const char* name)
{
    char path[512];
    std::snprintf(path, sizeof(path), "shaders\\%s", name);
    char* data = nullptr;
    int32_t length = 0;
    // A missing file makes no shader record: the shader is not there.
    if (!loadFile(path, &data, &length, nullptr, 15) || !data)
        return 0;
    if (m_pRenderDevice->SupportsPixelShader(1, 0) && m_pDevice)
        m_pDevice->CreatePixelShader(data, (uint32_t)length, &m_pShader);
    // Direct3D keeps its own copy of the code, so the file data can go.
    TrackedDeleteArray("CPixelShader::CreateFromFile", data);
    return 1;
}

// A null m_pShader switches pixel shaders off, which leaves the fixed-function stages in charge.
void CPixelShader::Set()
{
    if (m_pDevice)
        m_pDevice->SetPixelShader(m_pShader);
}

void CPixelShader::Unset()
{
    if (m_pDevice)
        m_pDevice->SetPixelShader(nullptr);
}

// Counts registers of four floats each: a count of 2 reads 8 values.
void CPixelShader::SetConstants(uint32_t first, const float* values, uint32_t count)
{
    if (m_pDevice)
        m_pDevice->SetPixelShaderConstantF(first, values, count);
}

CVertexShader::CVertexShader(CRenderDevice* device, IDirect3DDevice9* d3dDevice)
    : m_pRenderDevice(device), m_pDevice(d3dDevice), m_pDeclaration(nullptr), m_pShader(nullptr)
{
}

// Unlike the pixel shader's, the name is used as given, with no folder put in front. As there, 1
// means that the file was read, not that the device made a shader.
int32_t CVertexShader::CreateFromFile(const char* name, const D3DVERTEXELEMENT9* declaration)
{
    if (!ResolveFilePath(name, 0))
    {
        ReportError("Unable to load vertex shader source");
        return 0;
    }
    char* data = nullptr;
    int32_t length = 0;
    if (!loadFile(name, &data, &length, nullptr, 15) || !data)
    {
        ReportError("Unable to load vertex shader source");
        return 0;
    }
    // Declaration and shader are made together or not at all, so on a device below vertex shader
    // 1.1 both pointers stay null.
    if (m_pRenderDevice->SupportsVertexShader(1, 1, 28) && m_pDevice)
    {
        m_pDevice->CreateVertexDeclaration(declaration, &m_pDeclaration);
        m_pDevice->CreateVertexShader(data, (uint32_t)length, &m_pShader);
    }
    TrackedDeleteArray("CVertexShader::CreateFromFile", data);
    return 1;
}

// The declaration goes with the shader, as it tells the device which stream and offset feeds each
// shader input.
void CVertexShader::Set()
{
    if (!m_pDevice)
        return;
    m_pDevice->SetVertexDeclaration(m_pDeclaration);
    m_pDevice->SetVertexShader(m_pShader);
}

void CVertexShader::Unset()
{
    if (!m_pDevice)
        return;
    m_pDevice->SetVertexDeclaration(nullptr);
    m_pDevice->SetVertexShader(nullptr);
}

// The offset is fixed at 0, so a buffer is read from its first vertex.
void CVertexShader::SetStream(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t stride)
{
    if (m_pDevice)
        m_pDevice->SetStreamSource(stream, buffer, 0, stride);
}

void CVertexShader::SetConstants(uint32_t first, const float* values, uint32_t count)
{
    if (m_pDevice)
        m_pDevice->SetVertexShaderConstantF(first, values, count);
}

// ---------------------------------------------------------------------------

CPixelShaderManager::CPixelShaderManager(CRenderDevice* device, int32_t capacity)
    : m_pRenderDevice(device), m_Capacity(capacity > 0 ? capacity : 0), m_Count(0)
{
    m_ppShaders = NewShaderSlots<CPixelShader>(m_Capacity, "CPixelShaderManager::CPixelShaderManager");
}

// The wrappers declare no destructor, so the device objects must be released here before the
// wrapper that points to them is deleted. Pointers got from GetShader end with the manager.
CPixelShaderManager::~CPixelShaderManager()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        CPixelShader* shader = m_ppShaders[i];
        if (shader->m_pShader)
            shader->m_pShader->Release();
        TrackedDelete("CPixelShaderManager::~CPixelShaderManager", shader);
    }
    TrackedDeleteArray("CPixelShaderManager::~CPixelShaderManager", m_ppShaders);
}

int32_t CPixelShaderManager::AddShader(const char* fileName)
{
    return AddLoadedShader(m_ppShaders, m_Capacity, m_Count, m_pRenderDevice,
                           "CPixelShaderManager::AddShader", fileName);
}

// Stops at the first failure; shaders loaded before it keep their slots. In an empty manager the
// list's order gives the indices, psDot3.pso at 0 and psDot3Reflect.pso at 1.
int32_t CPixelShaderManager::LoadAll()
{
    for (int32_t i = 0; g_PixelShaderNames[i]; ++i)
        if (AddShader(g_PixelShaderNames[i]) < 0)
        {
            char text[256];
            std::snprintf(text, sizeof(text), "Failed to load pixel shader \"%s\"", g_PixelShaderNames[i]);
            return 0;
        }
    return 1;
}

// Null outside the loaded range, unlike the vertex shader manager, which wraps the index.
CPixelShader* CPixelShaderManager::GetShader(int32_t index)
{
    return index >= 0 && index < m_Count ? m_ppShaders[index] : nullptr;
}

CVertexShaderManager::CVertexShaderManager(CRenderDevice* device, int32_t capacity)
    : m_pRenderDevice(device), m_Capacity(capacity > 0 ? capacity : 0), m_Count(0)
{
    m_ppShaders = NewShaderSlots<CVertexShader>(m_Capacity, "CVertexShaderManager::CVertexShaderManager");
}

CVertexShaderManager::~CVertexShaderManager()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        CVertexShader* shader = m_ppShaders[i];
        if (shader->m_pDeclaration)
            shader->m_pDeclaration->Release();
        if (shader->m_pShader)
            shader->m_pShader->Release();
        TrackedDelete("CVertexShaderManager::~CVertexShaderManager", shader);
    }
    TrackedDeleteArray("CVertexShaderManager::~CVertexShaderManager", m_ppShaders);
}

int32_t CVertexShaderManager::AddShader(const char* fileName, const D3DVERTEXELEMENT9* declaration)
{
    return AddLoadedShader(m_ppShaders, m_Capacity, m_Count, m_pRenderDevice,
                           "CVertexShaderManager::AddShader", fileName, declaration);
}

// The sky shader goes first, so in an empty manager it gets index 0 and the dot3 family starts at
// 1. The capacity must be at least 106 for all to fit.
int32_t CVertexShaderManager::LoadAll()
{
    if (AddShader(g_SkyShaderName, g_SkyDeclaration) < 0)
    {
        char text[256];
        std::snprintf(text, sizeof(text), "Failed to load vertex shader \"%s\"", g_SkyShaderName);
        return 0;
    }
    // The dot3 family's result counts: a start-up without it must not read
    // as one with every shader in place.
    return loadDot3Shaders(this);
}

// The index wraps both ways: with 106 shaders, 106 gives 0 and -1 gives 105. The second remainder
// is needed because % keeps the sign of a negative index.
CVertexShader* CVertexShaderManager::GetShader(int32_t index)
{
    if (m_Count <= 0)
        return nullptr;
    return m_ppShaders[((index % m_Count) + m_Count) % m_Count];
}

// AddShader appends, so the family lies in one unbroken run. A failure ends the loading and leaves
// the earlier shaders in place.
int32_t loadDot3Shaders(CVertexShaderManager* manager)
{
    for (int32_t i = 0; i < DOT3_SHADER_COUNT; ++i)
    {
        const int32_t index = manager->AddShader(GetDot3ShaderName(i), g_Dot3Declaration);
        if (index < 0)
            return 0;
        if (i == 0)
            g_Dot3FirstShader = index;
    }
    return 1;
}
