#pragma once
// A static mesh of an object definition: its vertex buffers, one per material
// and texture, as the object file's static mesh section stores them.

#include <cstdint>

class CFileCache2;
class CLightList;
class CRenderContext;
class CTexturePage;
class CVertexBuffer;
struct CDrawOptions;

struct DECALMESH;

// The decals' triangle source over a CVBufferObject: buffer n's vertices and
// triangle-list indices; 0 when it has no buffer n or no list.
int32_t VBufferDecalTriangles(const void* mesh, int32_t buffer, DECALMESH* out);

class CVBufferObject
{
public:
    explicit CVBufferObject(CRenderContext* context = nullptr);
    ~CVBufferObject();
    CVBufferObject(const CVBufferObject&) = delete;
    CVBufferObject& operator=(const CVBufferObject&) = delete;

    // Reads the mesh section at the file's position: 1 on success, 0 after
    // reporting why. The buffers are appended to the object's list.
    int32_t Read(CFileCache2* file, int32_t readFlags);
    // Draws every buffer, or queues it when it is transparent.
    void Render(CTexturePage* pageOverride, const CDrawOptions* options, const float* offset,
                const CLightList* lights);
    // Flag 0x800 on every buffer.
    void MarkAllBuffers();
    // Each applies to the buffers whose page has the name (any case), or
    // with no name to every buffer whose page is not "default"; 1 when any matched.
    int32_t SetDetailMap(CTexturePage* page, int32_t renderMode, float value, float scaleU, float scaleV,
                         const char* name);
    int32_t SetEnvMap(CTexturePage* page, float blend, const char* name);
    int32_t SetNormalMap(CTexturePage* page, const char* name);
    // With on = 1, the face connectivity and shadow positions of every
    // buffer, for stencil shadows.
    void GenerateObjectFaceConnectivity(int32_t on);
    void FreeShadowFaceConnectivity();
    // Builds and draws, against the current shadow light and in the device's
    // current world space, the shadow volume of every buffer that has face
    // records and at most maxIndices list indices.
    void DrawShadowVolumes(int32_t maxIndices = 300);
    // Gives every buffer back.
    void Release();
    // Appends a buffer built at run time.
    void Append(CVertexBuffer* buffer);

    int32_t GetBufferCount() const { return m_BufferCount; }
    CVertexBuffer* GetFirstBuffer() const { return m_pFirst; }
    int32_t GetBytes() const { return m_Bytes; }

private:
    CRenderContext* m_pContext;
    int32_t m_BufferCount;
    CVertexBuffer* m_pFirst;
    int32_t m_Bytes;
};
