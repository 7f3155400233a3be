#pragma once
// A skinned mesh of an object definition: every vertex bound to one or more
// joints with weights, skinned in software each frame from the animated
// instance's joint matrices and drawn with its material and texture.

#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/geometry/VertexWeld.h"

#include <cstdint>
#include <vector>

class CFileCache2;
class CMaterial;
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
    // joints than the influences name leaves the output as it was.
    void Update(const _MATRIX* jointMatrices, int32_t jointCount, const FVEC3* shadowLight = nullptr,
                int32_t shadowFlag = 0);
    void Render(CTexturePage* pageOverride);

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
    void ColourizeAtRecorded(uint32_t colour, const FVEC3& point, float radius, SkinColourList* list);
    void ApplyColourList(const SkinColourList* list);
    void ClearColourList(const SkinColourList* list);
    void SetEnvMap(CTexturePage* page, float blend);
    void FreeSkinFaceConnectivity() { m_Faces.clear(); }

    int32_t GetVertexCount() const { return m_VertexCount; }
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
};
