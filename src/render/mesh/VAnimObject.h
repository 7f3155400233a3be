#pragma once
// A vertex-animated mesh of an object definition: parts of one material and
// texture each, whose positions and normals are stored for every frame and
// blended between the two frames around the time drawn.

#include "Tessaro3/Core/geometry/VertexWeld.h"

#include <cstdint>

class CFileCache2;
class CLightList;
class CMaterial;
class CRenderContext;
class CTexturePage;

enum : uint32_t
{
    VAFLAG_TRANSPARENT = 0x4,
    VAFLAG_NEVER_QUEUED = 0x400,
};

// Position and normal of a vertex in a later frame.
struct VAnimFrameVertex
{
    FVEC3 position;
    FVEC3 normal;
};

class CVertexAnim
{
public:
    explicit CVertexAnim(CRenderContext* context);
    ~CVertexAnim();
    CVertexAnim(const CVertexAnim&) = delete;
    CVertexAnim& operator=(const CVertexAnim&) = delete;

    // One part: 1, or 0 after reporting why.
    int32_t Read(CFileCache2* file);
    // Blends the frames around time (in frames) into the work vertices,
    // unless the last blend was at that time.
    void Blend(float time);
    void Render(float time, int32_t value, CTexturePage* pageOverride);
    void Queue(float time, int32_t value, CTexturePage* pageOverride, const CLightList* lights);

    const MESHVERTEX* GetWorkVertices() const { return m_pWork; }
    int32_t GetBlendCount() const { return m_BlendCount; }

    // Fields, in the order the design lists them.
    CRenderContext* m_pContext;
    CVertexAnim* m_pNext;
    int32_t m_Version;
    int32_t m_Value;
    uint32_t m_PartFlags;
    uint32_t m_TextureId;
    CTexturePage* m_pPage;
    uint32_t m_MaterialId;
    CMaterial* m_pMaterial;
    float m_OffsetU;
    float m_OffsetV;
    int32_t m_Bytes;
    int32_t m_FrameCount;
    int32_t m_VertexCount;
    int32_t m_Strip;
    float m_LastTime;
    MESHVERTEX* m_pFrame0;
    VAnimFrameVertex* m_pFrames; // frames 1 .. count - 1, vertex count each
    MESHVERTEX* m_pWork;
    int32_t m_StripIndexCount;
    uint16_t* m_pStripIndices;
    int32_t m_ListIndexCount;
    uint16_t* m_pListIndices;

private:
    int32_t m_BlendCount; // blends computed, for the tests of the reuse
};

class CVAnimObject
{
public:
    explicit CVAnimObject(CRenderContext* context = nullptr);
    ~CVAnimObject();
    CVAnimObject(const CVAnimObject&) = delete;
    CVAnimObject& operator=(const CVAnimObject&) = delete;

    // Reads the vertex animation section at the file's position: 1, or 0
    // after reporting why.
    int32_t Read(CFileCache2* file);
    // Faces (list indices / 3 summed), vertices summed, and the frame count.
    void GetCounts(int32_t* faces, int32_t* vertices, int32_t* frames) const;
    void Render(float time, int32_t value, CTexturePage* pageOverride, const CLightList* lights);

    CVertexAnim* GetFirstPart() const { return m_pFirst; }
    int32_t GetPartCount() const { return m_PartCount; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetBytes() const { return m_Bytes; }

private:
    CRenderContext* m_pContext;
    int32_t m_PartCount;
    int32_t m_FrameCount;
    int32_t m_Bytes;
    CVertexAnim* m_pFirst;
};
