/*
 * Loads a skinned mesh section, deforms its vertices on the CPU from joint matrices and draws the
 * result, with optional dot3 bump drawing, vertex tinting and stencil shadow silhouettes. Read
 * must have answered 1 first, because it sizes m_Output last and the later steps work on that
 * array. Update writes the current pose into m_Output, which Render, the shadow code and the
 * tinting methods then share. Skinning also resets the vertex colours to white, so a tint has to
 * be applied after Update and before Render.
 */
#include "render/mesh/SkinObject.h"

#include "Tessaro3/Base/Random.h"
#include "render/Colour.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/mesh/MeshLights.h"
#include "render/mesh/MeshSection.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/Material.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstring>

namespace
{
constexpr const char* kOwner = "CSkinObject::Read";

// Multiplies a row vector by the upper three rows of the matrix. The translation row is left out,
// so a joint's position does not bend a direction: (0, 0, 1) simply becomes row 2. The result is
// not normalised, so a scaling joint scales it too.
void TransformDirection(const _MATRIX& m, const FVEC3& in, FVEC3& out)
{
    out.x = in.x * m.m[0][0] + in.y * m.m[1][0] + in.z * m.m[2][0];
    out.y = in.x * m.m[0][1] + in.y * m.m[1][1] + in.z * m.m[2][1];
    out.z = in.x * m.m[0][2] + in.y * m.m[1][2] + in.z * m.m[2][2];
}

// Alpha goes to bits 24 to 31, red to 16 to 23, green to 8 to 15 and blue to the low byte, the
// ARGB order of a Direct3D vertex colour.
uint32_t PackColour(const CColour& c)
{
    return (ColourChannelByte(c.a * 255.0f) << 24) | (ColourChannelByte(c.r * 255.0f) << 16) |
           (ColourChannelByte(c.g * 255.0f) << 8) | ColourChannelByte(c.b * 255.0f);
}
} // namespace

// Without a context the skin falls back to the world render context. The highest joint starts at
// -1, so a skin without influences accepts a pose of zero joints.
CSkinObject::CSkinObject(CRenderContext* context)
    : m_pContext(context ? context : g_pWorldRenderContext), m_Strip(0), m_TextureId(0), m_pPage(nullptr),
      m_MaterialId(0), m_pMaterial(nullptr), m_VertexCount(0), m_StripIndexCount(0), m_FurtherValue(0),
      m_HighestJoint(-1), m_EnvFlag(0), m_EnvBlend(0.5f), m_pEnvPage(nullptr)
{
}

// The vectors free themselves; the device buffers are raw pointers and have to be released by
// hand. The texture pages and the material are not released here.
CSkinObject::~CSkinObject()
{
    ReleaseDeviceBuffers();
}

// Serves the destructor and the failure path of SetREfxDot3Bump, and gives up the three buffers
// together. The device pointer is null when the skin has no context.
void CSkinObject::ReleaseDeviceBuffers()
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    ReleaseMeshBuffer(device, m_pBasisBuffer);
    ReleaseMeshBuffer(device, m_pOutputBuffer);
    ReleaseMeshBuffer(device, m_pIndexBuffer);
}

// Parses in file order: header words, influences vertex by vertex, strip indices, list indices,
// then the shadow faces. Counts are held against the bytes left in the file before memory is sized
// by them, so a damaged count ends in a report and not in a huge allocation.
int32_t CSkinObject::Read(CFileCache2* file, int32_t)
{
    MeshSectionReader in(file, kOwner, "skin");
    int32_t header = 0, strip = 0, vertexCount = 0, stripCount = 0, listCount = 0;
    if (!in.I32(header) || !in.I32(strip) || !in.I32(vertexCount) || !in.I32(stripCount) ||
        !in.I32(listCount) || !in.U32(m_TextureId) || !in.U32(m_MaterialId))
        return in.Fail("header is cut short");
    m_Strip = strip != 0;
    // Every vertex takes at least its influence count and one influence.
    if (vertexCount < 0 || vertexCount > 65536 || !in.Fits(uint64_t(vertexCount), 4 + SKIN_INFLUENCE_BYTES))
        return in.Fail("vertex count does not fit the file");
    // Render draws a strip of n indices as n - 2 triangles, so fewer than two would give a
    // negative count; exactly two gives zero and draws nothing.
    if (stripCount < 0 || listCount < 0 || (m_Strip && stripCount < 2))
        return in.Fail("index counts are negative or the strip is shorter than two indices");
    m_VertexCount = vertexCount;
    // The influences of vertex v run from entry v up to, not including, entry v + 1. Vertices with
    // 1, 3 and 2 influences give 0, 1, 4, 6; the extra last entry spares the last vertex a special
    // case.
    m_FirstInfluence.assign(size_t(vertexCount) + 1, 0);
    m_Influences.clear();
    for (int32_t v = 0; v < vertexCount; ++v)
    {
        int32_t count = 0;
        if (!in.I32(count))
            return in.Fail("influences are cut short");
        // At least one influence is required because InitOutputVertices and SkinPosition read the
        // first one of a vertex without looking at the count.
        if (count < 1 || !in.Fits(uint64_t(count), SKIN_INFLUENCE_BYTES))
            return in.Fail("influence count is not positive or does not fit the file");
        m_FirstInfluence[size_t(v)] = uint32_t(m_Influences.size());
        for (int32_t i = 0; i < count; ++i)
        {
            uint8_t b[SKIN_INFLUENCE_BYTES];
            if (!in.Bytes(b, SKIN_INFLUENCE_BYTES))
                return in.Fail("influences are cut short");
            SkinInfluence influence;
            LoadMeshVertex(b, influence.bind);
            influence.joint = LoadLE16(b + 36);
            influence.weight = LoadLEFloat(b + 40);
            // Remembering the highest joint lets Update accept or refuse a whole pose with one
            // comparison instead of checking joints while skinning.
            if (int32_t(influence.joint) > m_HighestJoint)
                m_HighestJoint = influence.joint;
            m_Influences.push_back(influence);
        }
    }
    m_FirstInfluence[size_t(vertexCount)] = uint32_t(m_Influences.size());
    // For a list skin the stored strip count is dropped, so no strip indices are read and the list
    // indices are taken to follow the influences directly.
    if (!m_Strip)
        stripCount = 0;
    m_StripIndexCount = stripCount;
    // The counts are added in 64 bits, since two large int32 counts could overflow a 32-bit sum
    // and slip past the check.
    if (!in.Fits(uint64_t(stripCount) + uint64_t(listCount), 2))
        return in.Fail("indices do not fit the file");
    m_DrawIndices.assign(size_t(stripCount), 0);
    m_ListIndices.assign(size_t(listCount), 0);
    if (!in.U16s(m_DrawIndices.data(), uint32_t(stripCount)) ||
        !in.U16s(m_ListIndices.data(), uint32_t(listCount)))
        return in.Fail("indices are cut short");
    // A list skin draws its list indices. The separate copy in m_ListIndices stays in both cases,
    // for the basis vectors and for LockShadowSource.
    if (!m_Strip)
        m_DrawIndices = m_ListIndices;
    if (!IndicesBelow(m_DrawIndices.data(), int32_t(m_DrawIndices.size()), vertexCount) ||
        !IndicesBelow(m_ListIndices.data(), listCount, vertexCount))
        return in.Fail("an index names no vertex of the skin");

    int32_t ignored = 0, faceCount = 0;
    if (!in.I32(ignored) || !in.I32(m_FurtherValue) || !in.I32(ignored) || !in.I32(faceCount))
        return in.Fail("face header is cut short");
    if (faceCount < 0 || faceCount > 65536 || !in.Fits(uint64_t(faceCount), SKIN_FACE_BYTES))
        return in.Fail("face count does not fit the file");
    m_Faces.assign(size_t(faceCount), SkinFace{});
    for (SkinFace& face : m_Faces)
    {
        uint8_t b[SKIN_FACE_BYTES];
        if (!in.Bytes(b, SKIN_FACE_BYTES))
            return in.Fail("faces are cut short");
        // The 29 bytes are three corners at 0, three neighbours at 6, the vector at 12, the value
        // at 24 and the facing byte at 28.
        for (int k = 0; k < 3; ++k)
        {
            face.vertices[k] = LoadLE16(b + 2 * k);
            face.neighbours[k] = LoadLE16(b + 6 + 2 * k);
            // The mark 0xFFFF has to be let through before the range test, or a face with an open
            // edge would fail the read.
            if (face.vertices[k] >= vertexCount ||
                (face.neighbours[k] != 0xFFFF && face.neighbours[k] >= faceCount))
                return in.Fail("a face names no vertex or face of the skin");
        }
        face.vector = FVEC3(LoadLEFloat(b + 12), LoadLEFloat(b + 16), LoadLEFloat(b + 20));
        face.value = LoadLE32(b + 24);
        face.facing = b[28];
    }
    // Both arrays run parallel to m_Faces: the corners of face f sit at 3f to 3f + 2 of
    // m_FaceIndices.
    m_ShadowFaces.assign(m_Faces.size(), ShadowFace{});
    m_FaceIndices.assign(m_Faces.size() * 3, 0);
    for (size_t f = 0; f < m_Faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
        {
            // The shadow faces number up to 32767 faces; a neighbour beyond
            // counts as none, and its edge casts nothing.
            const uint16_t neighbour = m_Faces[f].neighbours[k];
            // The no-neighbour mark 0xFFFF is above 32767 as well, so the same test turns it into
            // -1.
            m_ShadowFaces[f].neighbours[k] = neighbour > 32767 ? int16_t(-1) : int16_t(neighbour);
            m_FaceIndices[3 * f + size_t(k)] = m_Faces[f].vertices[k];
        }

    ResolveMeshSurface(m_pContext, m_MaterialId, m_TextureId, m_pMaterial, m_pPage);
    InitOutputVertices();
    return 1;
}

// Copies the whole bind vertex of the lead influence. Skinning later rewrites position, normal and
// colour but not the texture coordinates, so those come from here for the life of the skin.
void CSkinObject::InitOutputVertices()
{
    m_Output.assign(size_t(m_VertexCount), MESHVERTEX{});
    for (int32_t v = 0; v < m_VertexCount; ++v)
    {
        const MESHVERTEX& first = m_Influences[m_FirstInfluence[size_t(v)]].bind;
        m_Output[size_t(v)] = first;
    }
}

// Each influence carries its own bind position, which its own joint transforms before the results
// are summed by weight: x values of 4 and 8 with weights 0.75 and 0.25 give 5. Weights are used as
// read, without normalising. The lead joint's matrix is returned so that callers can turn normals
// and basis vectors with that one matrix.
const _MATRIX& CSkinObject::SkinPosition(const _MATRIX* jointMatrices, int32_t v, FVEC3& position) const
{
    const SkinInfluence* influences = m_Influences.data();
    const uint32_t begin = m_FirstInfluence[size_t(v)], end = m_FirstInfluence[size_t(v) + 1];
    const SkinInfluence& lead = influences[begin];
    const _MATRIX& m = jointMatrices[lead.joint];
    // A vertex bound to one joint moves rigidly and its weight is not looked at.
    if (end - begin == 1)
    {
        m.TransformPoint(lead.bind.position, position);
        return m;
    }
    FVEC3 sum(0.0f, 0.0f, 0.0f);
    // The test compares before the decrement, so the unsigned counter stops correctly even when
    // begin is 0. With begin 4 and end 6 it visits 5, then 4, adding the lead influence last.
    for (uint32_t i = end; i-- > begin;)
    {
        FVEC3 p;
        jointMatrices[influences[i].joint].TransformPoint(influences[i].bind.position, p);
        const float w = influences[i].weight;
        sum = FVEC3(sum.x + w * p.x, sum.y + w * p.y, sum.z + w * p.z);
    }
    position = sum;
    return m;
}

void CSkinObject::SkinVertices(const _MATRIX* jointMatrices)
{
    MESHVERTEX* out = m_Output.data();
    for (int32_t v = 0; v < m_VertexCount; ++v)
    {
        MESHVERTEX& o = out[v];
        const _MATRIX& m = SkinPosition(jointMatrices, v, o.position);
        // The normal follows the lead joint alone, even where the position is a blend of several.
        TransformDirection(m, m_Influences[m_FirstInfluence[size_t(v)]].bind.normal, o.normal);
        o.colour = 0xFFFFFFFF;
    }
}

// Dot3 counterpart of SkinVertices: it turns the three basis vectors of a vertex into the device
// buffer and leaves the output normal as it was. If the buffer cannot be locked, the positions are
// still skinned.
void CSkinObject::SkinVerticesBlended(const _MATRIX* jointMatrices)
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    float* basis =
        device && m_pBasisBuffer ? static_cast<float*>(device->LockBuffer(m_pBasisBuffer)) : nullptr;
    MESHVERTEX* out = m_Output.data();
    for (int32_t v = 0; v < m_VertexCount; ++v)
    {
        MESHVERTEX& o = out[v];
        const _MATRIX& m = SkinPosition(jointMatrices, v, o.position);
        o.colour = 0xFFFFFFFF;
        if (!basis)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            // Reads from the unturned copy in memory, so the rotation starts afresh each frame and
            // does not pile up. A vertex takes nine floats: vector 1 of vertex 2 starts at 2 * 9 +
            // 3 = 21.
            const float* in = &m_Basis[size_t(v) * 9 + size_t(k) * 3];
            FVEC3 turned;
            TransformDirection(m, FVEC3(in[0], in[1], in[2]), turned);
            float* target = basis + size_t(v) * 9 + size_t(k) * 3;
            target[0] = turned.x;
            target[1] = turned.y;
            target[2] = turned.z;
        }
    }
    if (basis)
        device->UnlockBuffer(m_pBasisBuffer);
}

void CSkinObject::Update(const _MATRIX* jointMatrices, int32_t jointCount, const FVEC3* shadowLight,
                         int32_t shadowFlag)
{
    // The highest joint is an index and jointCount a number of matrices, so a highest joint of 11
    // needs at least 12.
    if (!jointMatrices || m_HighestJoint >= jointCount)
        return;
    if (m_Dot3 && m_pNormalPage && VBufferDot3On())
        SkinVerticesBlended(jointMatrices);
    else
        SkinVertices(jointMatrices);
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    // Has to come after skinning, because the silhouette is built from the positions just written
    // to m_Output.
    if (shadowFlag && shadowLight && device && device->GetStencilBits() && device->m_ShadowLevel != 0)
        BuildShadowSilhouette(*shadowLight);
}

// Positions passed in must hold m_VertexCount entries, since the face corners index them directly.
int32_t CSkinObject::BuildShadowSilhouette(const FVEC3& light, const FVEC3* positions)
{
    if (!positions)
    {
        // The shadow code wants tightly packed positions, while the output interleaves them with
        // normals, colours and texture coordinates. The member vector keeps its storage from one
        // frame to the next.
        m_Positions.resize(m_Output.size());
        for (size_t v = 0; v < m_Output.size(); ++v)
            m_Positions[v] = m_Output[v].position;
        positions = m_Positions.data();
    }
    const int32_t quads = ::BuildShadowSilhouette(m_ShadowFaces.data(), int32_t(m_ShadowFaces.size()),
                                                  m_FaceIndices.data(), positions, m_VertexCount, light, 1);
    // The facing found for this light is copied back so that m_Faces agrees with the shadow faces.
    for (size_t f = 0; f < m_Faces.size() && f < m_ShadowFaces.size(); ++f)
        m_Faces[f].facing = uint8_t(m_ShadowFaces[f].facing);
    return quads;
}

// Hands over the device but no data of this skin, so the silhouette has to be built before this
// call and not replaced by another skin's in between.
void CSkinObject::RenderShadowVolume()
{
    ::RenderShadowVolume(m_pContext ? m_pContext->m_pDevice : nullptr, 1, nullptr, nullptr);
}

// The three arrays are emptied together because they describe the same faces; a later silhouette
// build then works on zero faces.
void CSkinObject::FreeSkinFaceConnectivity()
{
    m_Faces.clear();
    m_ShadowFaces.clear();
    m_FaceIndices.clear();
}

// Takes its basis from m_Output as it stands, and skinning later turns that basis by the joint
// matrices, so the call belongs after Read and before the first Update, while the output still
// holds the bind pose.
int32_t CSkinObject::SetREfxDot3Bump(CTexturePage* normalPage)
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    // An existing basis buffer refuses a second call, which leaves the first normal page in place.
    if (!device || !device->GetD3DDevice() || !device->SupportsVertexShader(1, 1, 12) ||
        !device->SupportsPixelShader(1, 0) || m_pBasisBuffer || m_Output.empty())
        return 0;
    uint8_t* basis = device->CreateBasisVectors(
        reinterpret_cast<const uint8_t*>(m_Output.data()), m_VertexCount,
        m_ListIndices.empty() ? nullptr : m_ListIndices.data(), int32_t(m_ListIndices.size()), 0, nullptr);
    if (!basis)
        return 0;
    // Nine floats per vertex make 36 bytes, the stride the buffer is created and later bound with.
    m_Basis.resize(size_t(m_VertexCount) * 9);
    std::memcpy(m_Basis.data(), basis, m_Basis.size() * sizeof(float));
    TrackedDeleteArray("CSkinObject::SetREfxDot3Bump", basis);
    m_pBasisBuffer = device->CreateVertexBuffer(m_VertexCount, 0, 36);
    void* target = m_pBasisBuffer ? device->LockBuffer(m_pBasisBuffer) : nullptr;
    if (!target)
    {
        ReleaseDeviceBuffers();
        return 0;
    }
    std::memcpy(target, m_Basis.data(), m_Basis.size() * sizeof(float));
    device->UnlockBuffer(m_pBasisBuffer);
    // Set last, so a failure above leaves the skin on the ordinary drawing path. A null normal
    // page also keeps Update and Render on that path.
    m_Dot3 = 1;
    m_pNormalPage = normalPage;
    return 1;
}

// Uploads the vertices on every call, as the pose changes, but fills the index buffer once, as the
// indices stay fixed after Read. On 0 Render draws from memory instead.
int32_t CSkinObject::CopyOutputToDevice()
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    if (!device || m_Output.empty() || m_DrawIndices.empty())
        return 0;
    if (!m_pOutputBuffer)
        m_pOutputBuffer = device->CreateVertexBuffer(m_VertexCount, FVF_MESHVERTEX, 36);
    if (!m_pIndexBuffer)
    {
        m_pIndexBuffer = device->CreateIndexBuffer(int32_t(m_DrawIndices.size()));
        void* indices = m_pIndexBuffer ? device->LockBuffer(m_pIndexBuffer) : nullptr;
        if (indices)
        {
            std::memcpy(indices, m_DrawIndices.data(), m_DrawIndices.size() * 2);
            device->UnlockBuffer(m_pIndexBuffer);
        }
        else if (m_pIndexBuffer)
        {
            // An index buffer that could not be filled is given back, so the next call tries again
            // and does not draw from undefined indices.
            device->ReleaseBuffer(m_pIndexBuffer);
            m_pIndexBuffer = nullptr;
        }
    }
    void* vertices = m_pOutputBuffer ? device->LockBuffer(m_pOutputBuffer) : nullptr;
    if (!vertices || !m_pIndexBuffer)
    {
        // The vertices may be locked although the index buffer is missing; the lock must not
        // outlive this call.
        if (vertices)
            device->UnlockBuffer(m_pOutputBuffer);
        return 0;
    }
    std::memcpy(vertices, m_Output.data(), m_Output.size() * 36);
    device->UnlockBuffer(m_pOutputBuffer);
    return 1;
}

void CSkinObject::Render(CTexturePage* pageOverride)
{
    CRenderDevice* device = m_pContext ? m_pContext->m_pDevice : nullptr;
    if (!device || m_Output.empty())
        return;
    device->SetZWrite(1);
    device->SetRenderMode(RENDERMODE_FACTOR_MODULATE);
    device->SetLighting(1);
    const D3DMATERIAL9* deviceMaterial = m_pMaterial ? m_pMaterial->GetDeviceMaterial() : nullptr;
    device->SetMaterial(deviceMaterial ? deviceMaterial : device->GetDefaultMaterial());
    // The override replaces the skin's own page for the alpha decision below as well as for the
    // texture.
    CTexturePage* page = pageOverride ? pageOverride : m_pPage;
    if (page && page->GetTexture())
        page->SetToStage(0);
    else
        device->SetBlankTexture(0);
    const bool alpha = page && (page->GetState() & CTexturePage::STATE_ALPHA);
    int32_t blend = 0;
    if (alpha)
    {
        // The previous blend state is kept and put back after drawing.
        blend = device->SetAlphaBlend(1);
        device->SetAlphaTest(1, 128);
    }
    device->SetFVF(FVF_MESHVERTEX);
    // Dot3 drawing reads the output and the basis vectors from device buffers.
    const bool dot3 = m_Dot3 && m_pNormalPage && m_pBasisBuffer && VBufferDot3On() && CopyOutputToDevice();
    // The upload stands last in the condition above, so it costs nothing unless the other dot3
    // requirements hold.
    if (dot3)
    {
        device->SetRenderMode(RENDERMODE_SHADER);
        device->SetDrawInputB(m_pBasisBuffer, 36);
        m_pNormalPage->SetToStage(1);
    }
    device->SetSpecular(0);
    // Six strip indices give 4 triangles, while six list indices give 2.
    const int32_t triangles = m_Strip ? m_StripIndexCount - 2 : int32_t(m_DrawIndices.size()) / 3;
    if (triangles > 0)
    {
        MeshLightsGather(m_pContext->m_pLights);
        // The body runs once before the lights are asked for another pass, so the skin is drawn
        // even if one pass is enough.
        do
        {
            if (dot3)
            {
                device->SetDrawInputA(m_pOutputBuffer, 36);
                device->SetDrawIndices(m_pIndexBuffer);
                if (m_Strip)
                    device->DrawIndexedTriStrip(triangles, m_VertexCount, 0);
                else
                    device->DrawIndexedTriList(triangles, m_VertexCount, 0);
            }
            else if (m_Strip)
                device->DrawIndexedTriStripUP(triangles, m_VertexCount, m_Output.data(), m_DrawIndices.data(),
                                              36);
            else
                device->DrawIndexedTriListUP(triangles, m_VertexCount, m_Output.data(), m_DrawIndices.data(),
                                             36);
        } while (MeshLightsNextPass(m_pContext->m_pLights));
    }
    if (alpha)
        device->SetAlphaBlend(blend);
}

// Fades from white to the given colour by t and multiplies the result into the current one, so t =
// 0 changes nothing. A channel of 0.2 at t = 0.25 gives 0.8, and over a current 0.5 it ends at
// 0.4.
uint32_t CSkinObject::SpotColour(uint32_t colour, float t, uint32_t current) const
{
    CColour white(1.0f, 1.0f, 1.0f, 1.0f), given, spot, now;
    given.FromARGB(colour);
    white.Lerp(&spot, given, t);
    now.FromARGB(current);
    return PackColour(CColour(spot.r * now.r, spot.g * now.g, spot.b * now.b, spot.a * now.a));
}

// The tint falls off with the squared distance: at half the radius t is 1 - 0.25 = 0.75. Repeated
// calls multiply up until the next Update. The radius test keeps a zero radius from dividing by
// zero.
void CSkinObject::ColourizeAt(uint32_t colour, const FVEC3& point, float radius)
{
    const float r2 = radius * radius;
    for (MESHVERTEX& v : m_Output)
    {
        const FVEC3 d = v.position - point;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (d2 <= r2 && r2 > 0.0f)
            v.colour = SpotColour(colour, 1.0f - d2 / r2, v.colour);
    }
}

int32_t CSkinObject::RandomOutputPoint(FVEC3& out) const
{
    if (m_VertexCount <= 0 || m_Output.size() < size_t(m_VertexCount))
        return 0;
    out = m_Output[size_t(Rand15() % m_VertexCount)].position;
    return 1;
}

// The centre is itself a vertex of the current pose, so with a radius other than zero at least
// that vertex is tinted.
void CSkinObject::ColourizeRandom(uint32_t colour, float radius)
{
    FVEC3 point;
    if (RandomOutputPoint(point))
        ColourizeAt(colour, point, radius);
}

// Records tints in the list without touching the output, so they can be put back with
// ApplyColourList after skinning has whitened the vertices.
void CSkinObject::ColourizeAtRecorded(uint32_t colour, const FVEC3& point, float radius, SkinColourList* list)
{
    if (!list || !list->entries)
        return;
    const int32_t count = list->count, second = list->secondCount;
    const float r2 = radius * radius;
    for (int32_t v = 0; v < m_VertexCount; ++v)
    {
        const FVEC3 d = m_Output[size_t(v)].position - point;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // Written as a negated comparison so that a distance that is not a number is skipped too.
        if (!(d2 <= r2) || r2 <= 0.0f)
            continue;
        const float t = 1.0f - d2 / r2;
        int32_t found = -1;
        for (int32_t e = 0; e < list->count; ++e)
            if (list->entries[e].vertex == v)
                found = e;
        if (found >= 0)
        {
            // A vertex already in the list is tinted over its recorded colour, so it keeps one
            // entry however often it is hit.
            list->entries[found].colour = SpotColour(colour, t, list->entries[found].colour);
            continue;
        }
        if (list->count >= list->capacity)
        {
            // A full list takes back what this call appended.
            list->count = count;
            // Entries that were in the list before the call keep the tint it has already given
            // them.
            list->secondCount = second;
            return;
        }
        list->entries[list->count].vertex = v;
        list->entries[list->count].colour = SpotColour(colour, t, m_Output[size_t(v)].colour);
        list->count++;
        list->secondCount++;
    }
}

// Replaces colours and does not multiply, so applying the same list twice gives the same result.
// Entries naming a vertex outside the skin are passed over.
void CSkinObject::ApplyColourList(const SkinColourList* list)
{
    if (!list || !list->entries)
        return;
    for (int32_t e = 0; e < list->count; ++e)
        if (list->entries[e].vertex >= 0 && list->entries[e].vertex < m_VertexCount)
            m_Output[size_t(list->entries[e].vertex)].colour = list->entries[e].colour;
}

// Whitens the listed vertices in the output; the list keeps its entries and counts.
void CSkinObject::ClearColourList(const SkinColourList* list)
{
    if (!list || !list->entries)
        return;
    for (int32_t e = 0; e < list->count; ++e)
        if (list->entries[e].vertex >= 0 && list->entries[e].vertex < m_VertexCount)
            m_Output[size_t(list->entries[e].vertex)].colour = 0xFFFFFFFF;
}

void CSkinObject::SetEnvMap(CTexturePage* page, float blend)
{
    m_EnvFlag = page != nullptr;
    m_pEnvPage = page;
    m_EnvBlend = blend;
}
