/*
 * Cuts decals out of object meshes, packs them and draws them. ResetHeaps empties the scratch
 * heaps, ClipToObject adds a pending piece for an object that yields triangles, and CommitDecal
 * copies the pending list into one ring record with its pointers re-aimed. RenderAll draws the
 * groups and then advances their fade or growth, so it should run once per frame. The commit does
 * not free scratch space; ResetHeaps does. When disabled or without heaps, clipping, committing
 * and drawing do nothing.
 */
#include "render/lights/DecalManager.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "Tessaro3/Core/memory/RingBuffer.h"
#include "render/RenderDevice.h"
#include "render/textures/Material.h"
#include "render/textures/TexturePage.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

DecalWorldHooks CDecalManager::s_Hooks = {};
DecalTriangleSource CDecalManager::s_pTriangleSource = nullptr;
CGameClock* CDecalManager::s_pClock = nullptr;

namespace
{
constexpr float RAD_TO_DEG = 360.0f / (2.0f * 3.14159265358979f);
constexpr uint32_t FVF_MESH = 0x152;

// Rounds up to a multiple of 16: 20 gives 32, 16 stays 16 and 0 stays 0.
int32_t Round16(int32_t bytes)
{
    return (bytes + 15) & ~15;
}
int32_t PieceBytes()
{
    return Round16(int32_t(sizeof(CDecal)));
}
int32_t GroupBytes()
{
    return Round16(int32_t(sizeof(CDecalGroup)));
}

float NowSeconds()
{
    return CDecalManager::s_pClock ? float(CDecalManager::s_pClock->m_Time) * 0.001f : 0.0f;
}

// The decal's x and y of a vertex of a piece: the vertex in the world,
// projected along the decal's z onto its near face.
void PieceTextureCoordinates(CDecal* piece, const CDecalVolume& volume, float startSize)
{
    _MATRIX inverse;
    if (!volume.matrix.Inverse(inverse))
        inverse.Identity();
    _MATRIX m = piece->world;
    m.Multiply(inverse);
    const float s = startSize > 0.0f ? startSize : 1.0f;
    for (int32_t i = 0; i < piece->vertexCount; ++i)
    {
        FVEC3 local;
        m.TransformPoint(piece->vertices[i].position, local);
        // With s = 10, x from -10 to 10 gives u from 0 to 1, and y is flipped so that +10 gives v
        // = 0. The scaling below squeezes this to 0.05..0.95. Vertices far beyond s leave 0..1 and
        // rely on the clamped addressing set in DrawOne.
        float u = (local.x + s) / (2.0f * s);
        float v = 1.0f - (local.y + s) / (2.0f * s);
        piece->vertices[i].u = (u - 0.5f) * 0.9f + 0.5f;
        piece->vertices[i].v = (v - 0.5f) * 0.9f + 0.5f;
    }
}

void SetPieceColour(CDecal* piece, uint32_t argb)
{
    for (int32_t i = 0; i < piece->vertexCount; ++i)
        piece->vertices[i].colour = argb;
}

// Channels are truncated and not clamped, so inputs must stay in 0..1: 0.5 packs as 127. Only
// alpha takes the scale, which is how a fade thins a piece without shifting its colour.
uint32_t PackColour(const float c[4], float alphaScale)
{
    auto channel = [](float v) { return uint32_t(uint8_t(int32_t(v))); };
    return (channel(alphaScale * c[3] * 255.0f) << 24) | (channel(c[0] * 255.0f) << 16) |
           (channel(c[1] * 255.0f) << 8) | channel(c[2] * 255.0f);
}
} // namespace

// Turns +z onto the direction by roll about z, then pitch about x, then yaw about y; the
// translation is set last so that it is not rotated. The direction's length cancels out in atan2:
// (0, 0, 1) gives no turn, (1, 0, 0) gives yaw -90.
void CDecalVolume::FromDecal(const FVEC3& position, const FVEC3& direction, float size, float depth,
                             float roll)
{
    const FVEC3 d = direction * 100.0f;
    const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * RAD_TO_DEG;
    const float yaw = -std::atan2(d.x, d.z) * RAD_TO_DEG;
    matrix.Identity();
    matrix.RotateZ(roll);
    _MATRIX step;
    step.Identity();
    step.RotateX(pitch);
    matrix.Multiply(step);
    step.Identity();
    step.RotateY(yaw);
    matrix.Multiply(step);
    matrix.SetTranslation(position);
    // The y axis goes first: with the box planes built from the corners in
    // their order, that is the order whose planes face into a box reaching +z.
    volume.FromDecalBox(FVEC3(0, 0, 0), FVEC3(0, 1, 0), FVEC3(1, 0, 0), FVEC3(0, 0, 1), size, depth);
    // The corners must be moved before the planes are built, because the planes are derived from
    // them.
    volume.Transform(matrix);
    volume.BuildBoxPlanes();
    fullSize = size;
    startSize = size;
    growthRate = 1.0f;
}

CDecalManager::CDecalManager(int32_t enabled)
    : m_Enabled(enabled), m_FullSize(0.0f), m_StartSize(0.0f), m_GrowthRate(1.0f), m_pLights(nullptr),
      m_pPending(nullptr), m_Drawn(0), m_Removed(0)
{
}

CDecalManager::~CDecalManager()
{
    ResetHeapRequirements();
}

// Starts by dropping earlier heaps, so a second call begins afresh. Success is all or nothing: a
// failed allocation or a heap left without a block releases everything, and the null pointers then
// make the other methods return early.
int32_t CDecalManager::GetHeapRequirements(CLinearBuffer* parent)
{
    if (!m_Enabled)
        return 0;
    ResetHeapRequirements();
    if (!parent)
        parent = g_pGlobalHeap;
    if (!parent)
        return 0;
    m_pPartHeap = TrackedNew<CLinearBuffer>("CDecalManager::GetHeapRequirements", MEMCAT_DEFAULT);
    m_pVertexHeap = TrackedNew<CLinearBuffer>("CDecalManager::GetHeapRequirements", MEMCAT_DEFAULT);
    m_pIndexHeap = TrackedNew<CLinearBuffer>("CDecalManager::GetHeapRequirements", MEMCAT_DEFAULT);
    m_pRing = TrackedNew<CRingBuffer>("CDecalManager::GetHeapRequirements", MEMCAT_DEFAULT);
    if (!m_pPartHeap || !m_pVertexHeap || !m_pIndexHeap || !m_pRing)
    {
        ResetHeapRequirements();
        return 0;
    }
    m_pPartHeap->CreateInside(parent, DECAL_PART_HEAP, "Decal Part Heap");
    m_pVertexHeap->CreateInside(parent, DECAL_VERTEX_HEAP, "Decal Vertex Heap");
    m_pIndexHeap->CreateInside(parent, DECAL_INDEX_HEAP, "Decal Index Heap");
    m_pRing->CreateInside(parent, DECAL_RING);
    if (!m_pPartHeap->GetBlock() || !m_pVertexHeap->GetBlock() || !m_pIndexHeap->GetBlock() ||
        !m_pRing->GetBlock())
    {
        ResetHeapRequirements();
        return 0;
    }
    return 1;
}

void CDecalManager::ResetHeapRequirements()
{
    // The pending pieces live in the part heap, so the list must be forgotten along with it.
    // Groups returned by CommitDecal must not be used after this either, as their ring goes.
    m_pPending = nullptr;
    m_pPartHeap.reset();
    m_pVertexHeap.reset();
    m_pIndexHeap.reset();
    m_pRing.reset();
}

void CDecalManager::Clear()
{
    if (m_Enabled && m_pRing)
        m_pRing->Reset();
}

// Call this before the first ClipToObject of a decal: it reclaims the space of the previous one
// and notes the lights that CommitDecal will store in the group.
void CDecalManager::ResetHeaps(CLights* lights)
{
    if (!m_Enabled || !m_pPartHeap)
        return;
    m_pPartHeap->Reset();
    m_pVertexHeap->Reset();
    m_pIndexHeap->Reset();
    m_pPending = nullptr;
    m_pLights = lights;
}

int32_t CDecalManager::GetPendingCount() const
{
    int32_t n = 0;
    for (const CDecal* piece = m_pPending; piece; piece = piece->next)
        ++n;
    return n;
}

// Reserves the worst case in the scratch heaps, clips the mesh buffer by buffer, then hands back
// the unused tail. An object that yields no triangle leaves no piece. The sizes are taken from the
// volume at each call, so the last call decides those of the committed group.
void CDecalManager::ClipToObject(const CDecalVolume* volume, CEnvInstance* instance, const void* mesh,
                                 CTexturePage* page, CMaterial* material, const _MATRIX& inverseWorld,
                                 const _MATRIX* world, int32_t follow, int32_t facingTest, uint32_t colour)
{
    if (!m_Enabled || !m_pPartHeap || !volume || !world)
        return;
    m_FullSize = volume->fullSize;
    m_StartSize = volume->startSize;
    m_GrowthRate = volume->growthRate;
    void* slot = m_pPartHeap->GetFree() >= PieceBytes() ? m_pPartHeap->Alloc(PieceBytes(), 16) : nullptr;
    if (!slot)
        return;
    CDecal* piece = new (slot) CDecal();
    std::memset(static_cast<void*>(piece), 0, sizeof(CDecal));
    piece->volume = volume;
    piece->material = material;
    piece->page = page;
    piece->instance = instance;
    piece->visible = 1;

    // Clip in the object's own space.
    CViewVolume local = volume->volume;
    // Moving the box by the inverse world matrix spares transforming the mesh's vertices. It is
    // done on a copy, so the same volume can serve the next object.
    local.Transform(inverseWorld);
    local.BuildBoxPlanes();

    piece->colour[0] = float((colour >> 16) & 0xff) / 255.0f;
    piece->colour[1] = float((colour >> 8) & 0xff) / 255.0f;
    piece->colour[2] = float(colour & 0xff) / 255.0f;
    piece->colour[3] = float(colour >> 24) / 255.0f;
    // The full 2048 bytes of indices must be free even if the piece needs few; otherwise it is
    // dropped.
    const int32_t indexBytes = 2 * DECAL_MAX_INDICES;
    const int32_t vertexBytes = int32_t(sizeof(MESHVERTEX)) * DECAL_MAX_VERTICES;
    void* indices = m_pIndexHeap->GetFree() >= indexBytes ? m_pIndexHeap->Alloc(indexBytes, 2) : nullptr;
    void* vertices =
        indices && m_pVertexHeap->GetFree() >= vertexBytes ? m_pVertexHeap->Alloc(vertexBytes, 4) : nullptr;
    if (indices && !vertices)
    {
        m_pIndexHeap->Release(indexBytes);
        indices = nullptr;
    }
    if (indices && vertices)
    {
        piece->indices = static_cast<uint16_t*>(indices);
        piece->vertices = static_cast<MESHVERTEX*>(vertices);
        DECALCLIPRECORD record = {};
        record.flags = facingTest ? DECALCLIP_LIMIT_ANGLE : 0;
        record.direction = FVEC3(0.0f, 1.0f, 0.0f);
        record.angleLimit = 0.3f;
        record.maxVertices = DECAL_MAX_VERTICES;
        record.maxIndices = DECAL_MAX_INDICES;
        record.output.vertices = piece->vertices;
        record.output.indices = piece->indices;
        const uint32_t packed = PackColour(piece->colour, 1.0f);
        // Buffers are numbered from 0 until the source reports none. The output is not reset
        // between them, so later triangles are added to the same piece.
        for (int32_t buffer = 0; s_pTriangleSource && mesh; ++buffer)
        {
            DECALMESH source = {};
            if (!s_pTriangleSource(mesh, buffer, &source))
                break;
            record.source = source;
            local.ClipDecalTriangles(&record);
            for (int32_t i = 0; i < record.output.vertexCount; ++i)
                record.output.vertices[i].colour = packed;
            // A full piece takes nothing from further buffers.
            if (record.output.vertexCount >= DECAL_MAX_VERTICES ||
                record.output.indexCount >= DECAL_MAX_INDICES)
                break;
        }
        piece->indexCount = record.output.indexCount;
        piece->vertexCount = record.output.vertexCount;
        // With 30 indices, 60 bytes are kept and 1988 go back. Release takes only a byte count, so
        // nothing else may be allocated from these heaps in between.
        m_pIndexHeap->Release(indexBytes - 2 * piece->indexCount);
        m_pVertexHeap->Release(vertexBytes - int32_t(sizeof(MESHVERTEX)) * piece->vertexCount);
    }
    if (piece->indexCount < 3)
    {
        m_pPartHeap->Release(PieceBytes());
        return;
    }
    piece->world = *world;
    piece->liveMatrix = follow ? world : nullptr;
    PieceTextureCoordinates(piece, *volume, m_StartSize);
    piece->next = m_pPending;
    m_pPending = piece;
}

// Sums the rounded sizes first, takes one block from the ring, then lays out the header and each
// piece with its indices and vertices. Both loops must round alike, or the copies would run past
// the block. If the ring gives no block, the pending list is left in place.
CDecalGroup* CDecalManager::CommitDecal()
{
    if (!m_Enabled || !m_pRing || !m_pPending)
        return nullptr;
    int32_t size = GroupBytes();
    for (const CDecal* piece = m_pPending; piece; piece = piece->next)
        size += PieceBytes() + Round16(2 * piece->indexCount) +
                Round16(int32_t(sizeof(MESHVERTEX)) * piece->vertexCount);
    uint8_t* record = static_cast<uint8_t*>(m_pRing->Alloc(size));
    if (!record)
        return nullptr;
    std::memset(record, 0, size_t(size));
    CDecalGroup* group = new (record) CDecalGroup();
    group->lights = m_pLights;
    group->fullSize = m_FullSize;
    group->startSize = m_StartSize;
    group->growthRate = m_GrowthRate;
    // Growth shrinks this value until it reaches fullSize. From start 10 to full 40 it begins at
    // 160 and ends near 40, a factor of 0.25, which stretches the picture fourfold.
    group->currentScale = m_StartSize != 0.0f ? m_FullSize * m_FullSize / m_StartSize : m_FullSize;
    uint8_t* at = record + GroupBytes();
    for (const CDecal* piece = m_pPending; piece; piece = piece->next)
    {
        CDecal* copy = new (at) CDecal(*piece);
        copy->volume = nullptr;
        at += PieceBytes();
        copy->indices = reinterpret_cast<uint16_t*>(at);
        std::memcpy(copy->indices, piece->indices, size_t(2 * piece->indexCount));
        at += Round16(2 * piece->indexCount);
        copy->vertices = reinterpret_cast<MESHVERTEX*>(at);
        std::memcpy(static_cast<void*>(copy->vertices), piece->vertices,
                    sizeof(MESHVERTEX) * size_t(piece->vertexCount));
        at += Round16(int32_t(sizeof(MESHVERTEX)) * piece->vertexCount);
        // Pending pieces are in reverse order of clipping; pushing each at the head again restores
        // the original order.
        copy->next = group->first;
        group->first = copy;
    }
    group->visible = 1;
    group->birth = NowSeconds();
    m_pPending = nullptr;
    return group;
}

void CDecalManager::RemoveInGroup(void* data, int32_t, void* user)
{
    auto* args = static_cast<std::pair<CDecalManager*, CEnvInstance*>*>(user);
    auto* group = static_cast<CDecalGroup*>(data);
    for (CDecal* piece = group->first; piece; piece = piece->next)
        if (piece->instance == args->second)
        {
            // The piece stays in its record and is merely hidden. Clearing the handle keeps a
            // later instance at the same address from matching it.
            piece->visible = 0;
            piece->instance = nullptr;
            piece->liveMatrix = nullptr;
            ++args->first->m_Removed;
        }
}

void CDecalManager::RemoveForInstance(CEnvInstance* instance)
{
    // A null handle would match the pieces already cleared and count them again.
    if (!instance)
        return;
    for (CDecal* piece = m_pPending; piece; piece = piece->next)
        if (piece->instance == instance)
        {
            piece->visible = 0;
            piece->instance = nullptr;
            piece->liveMatrix = nullptr;
        }
    if (!m_pRing)
        return;
    std::pair<CDecalManager*, CEnvInstance*> args(this, instance);
    m_pRing->ForEach(&CDecalManager::RemoveInGroup, &args);
}

void CDecalManager::DrawGroup(void* data, int32_t, void* user)
{
    static_cast<CDecalManager*>(user)->DrawOne(static_cast<CDecalGroup*>(data));
}

void CDecalManager::RenderAll()
{
    m_Drawn = 0;
    if (!m_Enabled || !m_pRing || !g_pRenderDevice)
        return;
    m_pRing->ForEach(&CDecalManager::DrawGroup, this);
}

void CDecalManager::DrawOne(CDecalGroup* group)
{
    if (!group->visible)
        return;
    CRenderDevice* device = g_pRenderDevice;
    device->SetLighting(1);
    device->SetFillMode(1);
    device->SetMipFilter(1);
    device->SetBilinearFilter(1);
    // The triangles lie in the surface they were cut from: the depth bias lets them show over it,
    // and depth writes stay off so that they leave the depth buffer unchanged.
    device->SetZWrite(0);
    device->SetAlphaTest(0, 0);
    device->SetRenderMode(RENDERMODE_MODULATE);
    const int32_t blend = device->SetAlphaBlend(1);
    device->SetDepthBias(2);
    device->SetAddressU(CRenderDevice::ADDRESS_CLAMP);
    device->SetAddressV(CRenderDevice::ADDRESS_CLAMP);
    for (CDecal* piece = group->first; piece; piece = piece->next)
    {
        // A piece whose instance is gone has no frame to be drawn in.
        if (!piece->visible || !piece->instance || piece->indexCount <= 0)
            continue;
        if (s_Hooks.instanceDrawn && !s_Hooks.instanceDrawn(piece->instance))
            continue;
        device->SetWorldMatrix(piece->liveMatrix ? piece->liveMatrix : &piece->world);
        if (piece->page)
            piece->page->SetToStage(0);
        else
            device->SetBlankTexture(0);
        device->SetMaterial(piece->material && piece->material->GetDeviceMaterial()
                                ? piece->material->GetDeviceMaterial()
                                : device->GetDefaultMaterial());
        if (s_Hooks.selectLights)
            s_Hooks.selectLights(piece->instance);
        device->SetFVF(FVF_MESH);
        device->DrawIndexedTriListUP(piece->indexCount / 3, piece->vertexCount, piece->vertices,
                                     piece->indices, int32_t(sizeof(MESHVERTEX)));
        ++m_Drawn;
    }
    device->SetAlphaBlend(blend);
    device->SetZWrite(1);
    device->SetDepthBias(0);

    if (group->flags & 1u)
    {
        const float age = NowSeconds() - group->birth;
        if (age >= group->delay)
        {
            // With delay 5, fade 2 and age 6, f is 0.5; a fade time of 0 removes the group as soon
            // as the delay is over. The alpha is scaled from the piece's stored colour, so
            // successive steps do not compound.
            const float f =
                group->fadeDuration != 0.0f ? 1.0f - (age - group->delay) / group->fadeDuration : 0.0f;
            if (f <= 0.0f)
            {
                group->visible = 0;
                for (CDecal* piece = group->first; piece; piece = piece->next)
                    piece->visible = 0;
            }
            else
                for (CDecal* piece = group->first; piece; piece = piece->next)
                    SetPieceColour(piece, PackColour(piece->colour, f));
        }
        else if (group->growthRate != 1.0f)
        {
            const float delta = s_pClock ? s_pClock->GetFrameDelta() : 0.0f;
            // At rate 0.5 and a frame of 0.1, d is 0.95: coordinates move towards the centre 0.5
            // and the picture spreads. The step that would bring currentScale to fullSize or lower
            // is not applied; it ends the growth instead.
            const float d = 1.0f - delta * (1.0f - group->growthRate);
            group->currentScale *= d;
            if (group->currentScale > group->fullSize)
            {
                for (CDecal* piece = group->first; piece; piece = piece->next)
                    for (int32_t i = 0; i < piece->vertexCount; ++i)
                    {
                        piece->vertices[i].u = (piece->vertices[i].u - 0.5f) * d + 0.5f;
                        piece->vertices[i].v = (piece->vertices[i].v - 0.5f) * d + 0.5f;
                    }
            }
            else
                group->growthRate = 1.0f;
        }
    }
    device->SetAddressU(CRenderDevice::ADDRESS_WRAP);
    device->SetAddressV(CRenderDevice::ADDRESS_WRAP);
}
