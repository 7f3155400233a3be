#pragma once
// A skinned mesh of an object definition: every vertex bound to one or more
// joints with weights, skinned in software each frame from the animated
// instance's joint matrices and drawn with its material and texture.

#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/geometry/VertexWeld.h"
#include "render/lights/ShadowVolume.h"

#include <cstdint>
#include <vector>

class CFileCache2;
class CMaterial;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class CRenderContext;
class CTexturePage;

// One influence of a vertex (44 bytes in the file: the bind-pose vertex, the
// joint index, 2 bytes of padding, the weight).
struct SkinInfluence
{
    MESHVERTEX bind;
    uint16_t joint;
    float weight;
};
constexpr uint32_t SKIN_INFLUENCE_BYTES = 44;
constexpr uint32_t SKIN_FACE_BYTES = 29;

// A face of the shadow data.
struct SkinFace
{
    uint16_t vertices[3];
    uint16_t neighbours[3]; // 0xFFFF: none
    FVEC3 vector;
    uint32_t value;
    uint8_t facing;
};

// Recorded vertex colours of one animated instance.
struct SkinColourEntry
{
    int32_t vertex;
    uint32_t colour;
};
struct SkinColourList
{
    int32_t capacity;
    int32_t count;
    int32_t secondCount;
    SkinColourEntry* entries;
};

class CSkinObject
{
public:
    explicit CSkinObject(CRenderContext* context = nullptr);
    ~CSkinObject();
    CSkinObject(const CSkinObject&) = delete;
    CSkinObject& operator=(const CSkinObject&) = delete;

    // Reads a skin section and fills the output's constant parts: 1, or 0
    // after reporting why.
    int32_t Read(CFileCache2* file, int32_t flags);
    // Skins the vertices with jointCount joint matrices; a pose with fewer
    // joints than the influences name leaves the output as it was. With the
    // shadow flag and a light, on a device that draws shadows, the shadow
    // silhouette of the new pose is built as well.
    void Update(const _MATRIX* jointMatrices, int32_t jointCount, const FVEC3* shadowLight = nullptr,
                int32_t shadowFlag = 0);
    void Render(CTexturePage* pageOverride);

    // Dot3 drawing with the normal page: 1, or 0 when the card cannot do it
    // or it was done already. The basis vectors (three per vertex, nine
    // floats) are kept in memory; skinning takes them through the lead
    // influence's joint into a device buffer.
    int32_t SetREfxDot3Bump(CTexturePage* normalPage);
    float* GetBasisVectors() { return m_Basis.empty() ? nullptr : m_Basis.data(); }
    int32_t IsDot3() const { return m_Dot3; }
    IDirect3DVertexBuffer9* GetBasisBuffer() const { return m_pBasisBuffer; }

    // Stencil shadows of the current pose: the silhouette against the light
    // (in the skin's space) from the given positions, or the output's when
    // none are given, answers the quad count; the volume is drawn from the
    // silhouette last built.
    int32_t BuildShadowSilhouette(const FVEC3& light, const FVEC3* positions = nullptr);
    void RenderShadowVolume();

    MESHVERTEX* LockOutput() { return m_Output.empty() ? nullptr : m_Output.data(); }
    void UnlockOutput() {}
    const uint16_t* LockSource() const { return m_DrawIndices.empty() ? nullptr : m_DrawIndices.data(); }
    void UnlockSource() {}
    const uint16_t* LockShadowSource() const
    {
        return m_ListIndices.empty() ? nullptr : m_ListIndices.data();
    }
    void UnlockShadowSource() {}

    void ColourizeAt(uint32_t colour, const FVEC3& point, float radius);
    void ColourizeRandom(uint32_t colour, float radius);
    // The position of a random vertex of the output buffer; 0 without vertices.
    int32_t RandomOutputPoint(FVEC3& out) const;
    void ColourizeAtRecorded(uint32_t colour, const FVEC3& point, float radius, SkinColourList* list);
    void ApplyColourList(const SkinColourList* list);
    void ClearColourList(const SkinColourList* list);
    void SetEnvMap(CTexturePage* page, float blend);
    void FreeSkinFaceConnectivity();

    int32_t GetVertexCount() const { return m_VertexCount; }
    // The joint of a vertex's lead influence (the one its basis vectors turn
    // with), -1 for a vertex outside the skin.
    int32_t GetLeadJoint(int32_t vertex) const
    {
        if (vertex < 0 || size_t(vertex) + 1 >= m_FirstInfluence.size() ||
            m_FirstInfluence[size_t(vertex)] >= m_Influences.size())
            return -1;
        return m_Influences[m_FirstInfluence[size_t(vertex)]].joint;
    }
    int32_t GetListIndexCount() const { return int32_t(m_ListIndices.size()); }
    int32_t GetStripIndexCount() const { return m_StripIndexCount; }
    int32_t IsStripped() const { return m_Strip; }
    int32_t GetHighestJoint() const { return m_HighestJoint; }
    int32_t GetFaceCount() const { return int32_t(m_Faces.size()); }
    CTexturePage* GetPage() const { return m_pPage; }
    void SetPage(CTexturePage* page) { m_pPage = page; }

    // State words the animated instance's skin stepping reads and writes.
    int32_t m_StepState[2] = {1, 0};

private:
    void InitOutputVertices();
    void SkinVertices(const _MATRIX* jointMatrices);
    void SkinVerticesBlended(const _MATRIX* jointMatrices);
    // Position of vertex v and its lead influence's joint matrix.
    const _MATRIX& SkinPosition(const _MATRIX* jointMatrices, int32_t v, FVEC3& position) const;
    int32_t CopyOutputToDevice();
    void ReleaseDeviceBuffers();
    uint32_t SpotColour(uint32_t colour, float t, uint32_t current) const;

    CRenderContext* m_pContext;
    int32_t m_Strip;
    uint32_t m_TextureId;
    CTexturePage* m_pPage;
    uint32_t m_MaterialId;
    CMaterial* m_pMaterial;
    int32_t m_VertexCount;
    int32_t m_StripIndexCount;
    int32_t m_FurtherValue;
    int32_t m_HighestJoint;
    int32_t m_EnvFlag;
    float m_EnvBlend;
    CTexturePage* m_pEnvPage;
    std::vector<uint32_t> m_FirstInfluence; // per vertex, and one past the last
    std::vector<SkinInfluence> m_Influences;
    std::vector<uint16_t> m_DrawIndices;
    std::vector<uint16_t> m_ListIndices;
    std::vector<SkinFace> m_Faces;
    std::vector<MESHVERTEX> m_Output;
    // The faces as the shadow volume code takes them, with their corners.
    std::vector<ShadowFace> m_ShadowFaces;
    std::vector<uint16_t> m_FaceIndices;
    std::vector<FVEC3> m_Positions;
    int32_t m_Dot3 = 0;
    CTexturePage* m_pNormalPage = nullptr;
    std::vector<float> m_Basis;
    IDirect3DVertexBuffer9* m_pBasisBuffer = nullptr;
    // The output and the drawing indices in device buffers, for dot3 drawing.
    IDirect3DVertexBuffer9* m_pOutputBuffer = nullptr;
    IDirect3DIndexBuffer9* m_pIndexBuffer = nullptr;
};
