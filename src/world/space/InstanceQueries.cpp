// Small questions about one placed instance: which hit region holds a point,
// its planes and box corners in the world, whether it still needs drawing,
// and its render information (texture swaps and the render-effect pair).

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "render/RenderContext.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TexturePage.h"
#include "world/env/BoxVolume.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/space/BoxTests.h"
#include "world/space/QueryState.h"
#include "world/space/RenderInfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Questions about a point, plane or box go through LevelToWorld, which picks the matrix of the
// level in question; its inverse brings the world value into that level's space before the test.
// TestBox rejects by bounding sphere first, then hands levels to TestLevelTree, which also adds to
// the shared box counters. The rest manages render state on the instance: InitRenderInfo replaces
// the owned swap list, and ResetRenderEffect drops it once, with EIFLAG_TEXTURE_SWAPS deciding
// whether there is something to drop.
constexpr int32_t RENDER_EFFECT_CODE = 25;
constexpr uint8_t RENDERBYTE_EFFECT_RESET = 0x10;
constexpr float NEAREST_CORNER_LIMIT = 100000000.0f;
constexpr uint32_t SWAP_LEVEL_EXCLUDED = 0x80 | 0x1 | 0x2 | 0x100;

// The level's node matrix times the instance's: how the level's own space
// reaches the world (an animated instance's levels stand where its animation
// put them). Levels without a node use the instance's matrix.
_MATRIX LevelToWorld(const CEnvInstance& instance, const CEnvObject* level)
{
    _MATRIX world, inverse;
    // GetNodeMatrix is not const, hence the cast. It also yields an inverse, which is dropped
    // here; callers that need one invert the returned matrix themselves.
    if (instance.m_pObject && level &&
        const_cast<CEnvInstance&>(instance).GetNodeMatrix(level, world, inverse))
        return world;
    return instance.m_Matrix;
}

// Texture pages are named without their extension: a name matches a page
// with or without one, in any letter case.
bool PageNamed(const char* page, const char* name)
{
    // The page name's length sets how much is compared. Page "wall" matches "WALL" and "wall.tga",
    // but not "wall2" (no dot follows) nor "wall.a.b" (a second dot follows). A name shorter than
    // the page already fails the first comparison, so name[length] is not read past its end.
    const size_t length = std::strlen(page);
    if (strncasecmp(page, name, length) != 0)
        return false;
    return name[length] == '\0' || (name[length] == '.' && !std::strpbrk(name + length + 1, "\\/."));
}

// 1 when a buffer of the object's static-mesh levels draws with the texture named.
bool StaticMeshesUseTexture(const CEnvObject* object, const char* name)
{
    for (const CEnvObject* level = object; level; level = level->m_pNextLevel)
    {
        if (level->m_MeshKind != MESHKIND_STATIC || (level->m_Flags & SWAP_LEVEL_EXCLUDED) ||
            !level->m_pVBuffer)
            continue;
        // The buffer count bounds the walk, so a list whose links run on past that count still
        // ends.
        int32_t guard = level->m_pVBuffer->GetBufferCount();
        for (const CVertexBuffer* buffer = level->m_pVBuffer->GetFirstBuffer(); buffer && guard-- > 0;
             buffer = buffer->m_pNext)
            if (buffer->GetPage() && PageNamed(buffer->GetPage()->GetName(), name))
                return true;
    }
    return false;
}
// One level's tree through the matrix that takes the level's space to the world.
int32_t TestLevelTree(const CEnvObject* level, const _MATRIX& toWorld, const OBBOX& box, int32_t mode)
{
    // Static meshes and collision-only levels (no mesh); animated meshes move away from their trees.
    const FBSPTree* tree = level->m_pTreeInUse ? level->m_pTreeInUse : level->m_pTree;
    if (!tree || !IsPosedCollisionLevel(level))
        return 0;
    _MATRIX inverse;
    // The box is taken into the level's space rather than the tree into the world, so a matrix
    // without an inverse counts as no hit.
    if (!toWorld.Inverse(inverse))
        return 0;
    GetBoxTestCounters().instancesTested++;
    CBoxVolume local;
    local.FromOBBOX(box, &inverse);
    // The tree query's counter is a running total, so only its growth is added: 40 before and 52
    // after adds 12.
    const int32_t tested = g_BoxQueryCounters.polygonsTested;
    const int32_t hit = CEnvObject::QueryCollisionTree(local, tree->root, mode, nullptr);
    GetBoxTestCounters().polygonsTested += g_BoxQueryCounters.polygonsTested - tested;
    return hit;
}
} // namespace

void GetLevelMatrices(const CEnvInstance& instance, const CEnvObject* level, _MATRIX& toWorld,
                      _MATRIX& toLocal)
{
    // Only transform-animated objects have levels with poses of their own; any other object uses
    // the instance's stored pair, with no inversion needed.
    if (!instance.m_pObject || instance.m_pObject->m_Type != OTYPE_TRANSFORMANIM)
    {
        toWorld = instance.m_Matrix;
        toLocal = instance.m_Inverse;
        return;
    }
    toWorld = LevelToWorld(instance, level);
    // When the level's matrix cannot be inverted the instance's inverse stands in, so toLocal is
    // filled on every path.
    if (!toWorld.Inverse(toLocal))
        toLocal = instance.m_Inverse;
}

// A negative mesh kind counts like a static mesh, and the connector flag rules out both. The box
// tests and the segment collection both ask this, so they agree on which levels of an animated
// object collide.
int32_t IsPosedCollisionLevel(const CEnvObject* level)
{
    const bool staticLevel = level->m_MeshKind == MESHKIND_STATIC || level->m_MeshKind < 0;
    return staticLevel && !(level->m_Flags & EOFLAG_CONNECTOR);
}

BoxTestCounters& GetBoxTestCounters()
{
    static BoxTestCounters s_Counters;
    return s_Counters;
}

// Writes outHit only on a hit, so the caller must set it to 0 beforehand. UpdateBounds has to run
// before m_Sphere is read.
int32_t CEnvInstance::TestBox(const OBBOX& box, int32_t mode, int32_t* outHit)
{
    CEnvObject* object = m_pObject;
    if (!object)
        return 0;
    UpdateBounds();
    if (!box.OverlapsSphere(m_Sphere))
        return 0;
    int32_t hit = 0;
    if (object->m_Type == OTYPE_TRANSFORMANIM)
    {
        // Mode 1 stops at the first level that is hit; other modes visit all levels and combine
        // their answers bit by bit. An object of another type has only its first level tested.
        for (const CEnvObject* level = object; level && !(hit && mode == 1); level = level->m_pNextLevel)
            hit |= TestLevelTree(level, LevelToWorld(*this, level), box, mode);
    }
    else
        hit = TestLevelTree(object, m_Matrix, box, mode);
    if (hit && outHit)
        *outHit = 1;
    return hit;
}

// The first entry in table order whose box holds the point wins, so where boxes overlap the order
// of the table decides. The answer is -1 when none does.
int32_t CEnvInstance::FindHitRegion(const FVEC3& point) const
{
    const CEnvObject* object = m_pObject;
    if (!object || !object->m_pHitRegions)
        return -1;
    for (int32_t i = 0; i < object->m_HitRegionCount; i++)
    {
        const HitRegionEntry& entry = object->m_pHitRegions[i];
        // Keeps the returned region within 0 to HIT_REGION_COUNT - 1, so it can serve as an index.
        if (!entry.level || entry.region < 0 || entry.region >= HIT_REGION_COUNT)
            continue;
        _MATRIX inverse;
        if (!LevelToWorld(*this, entry.level).Inverse(inverse))
            continue;
        FVEC3 local;
        inverse.TransformPoint(point, local);
        if (entry.level->m_BoxA.ContainsPoint(local, 0.0001f))
            return entry.region;
    }
    return -1;
}

void CEnvInstance::TransformPlane(const CEnvObject* level, const FVEC3& normal, const FVEC3& point,
                                  FPLANE& out) const
{
    const _MATRIX matrix = LevelToWorld(*this, level);
    FVEC3 worldNormal;
    FVEC3 worldPoint;
    matrix.TransformNormal(normal, worldNormal);
    matrix.TransformPoint(point, worldPoint);
    // A scaled matrix changes the normal's length, so it is brought back to 1; a zero normal is
    // left as it is to avoid dividing by zero.
    if (LengthSquared(worldNormal) > 0.0f)
        worldNormal = Normalised(worldNormal);
    out.FromNormalAndPoint(worldNormal, worldPoint);
}

int32_t CEnvInstance::NearestBoxCorner(const AABBOX& box, const FVEC3& point, FVEC3& out) const
{
    // Distances here are squared, so this limit is 10000 units. If every corner is that far away
    // or farther, the answer is 0 and out is not written.
    float best = NEAREST_CORNER_LIMIT;
    int32_t found = 0;
    for (int32_t corner = 0; corner < 8; corner++)
    {
        // The three bits of the corner number choose min or max per axis: corner 5 (binary 101) is
        // max x, min y, max z.
        const FVEC3 local((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                          (corner & 4) ? box.max.z : box.min.z);
        FVEC3 world;
        m_Matrix.TransformPoint(local, world);
        const float distance = LengthSquared(world - point);
        if (distance < best)
        {
            best = distance;
            out = world;
            found = 1;
        }
    }
    return found;
}

int32_t CEnvInstance::NeedsDraw() const
{
    return !(m_Flags & EIFLAG_HIDDEN) && m_LastDrawnFrame != g_RenderFrame;
}

int32_t CEnvInstance::GetFramesSinceDrawn() const
{
    return g_RenderFrame - m_LastDrawnFrame;
}

// Frees nothing: ClearRenderPair only sets the swap pointer to null, so an owned list must go
// through ReleaseRenderInfo first.
void CEnvInstance::ClearRenderInfo()
{
    ClearRenderPair();
    m_pfnDrawCallback = nullptr;
    m_LightList = CLightList{};
}

void CEnvInstance::ClearRenderPair()
{
    m_RenderEffect[0] = 0;
    m_RenderEffect[1] = 0;
    m_pRenderResources = nullptr;
    m_RenderByte = 0;
    m_RenderValues[0] = 0;
    m_RenderValues[1] = 0;
    m_pTextureSwaps = nullptr;
    m_TextureSwapCount = 0;
}

void CEnvInstance::ReleaseRenderInfo()
{
    TrackedDeleteArray("CEnvInstance::ReleaseRenderInfo", m_pTextureSwaps);
    m_TextureSwapCount = 0;
}

// The first call drops the swaps and the effect pair and sets the flag; while the flag stays set,
// further calls only set the reset bit.
void CEnvInstance::ResetRenderEffect()
{
    if (!(m_Flags & EIFLAG_TEXTURE_SWAPS))
    {
        // Must come before ClearRenderPair, which nulls the pointer and would leak the list.
        ReleaseRenderInfo();
        ClearRenderPair();
        m_Flags |= EIFLAG_TEXTURE_SWAPS;
    }
    m_RenderByte |= RENDERBYTE_EFFECT_RESET;
}

// The answer tells only whether the record carries an effect; swaps may have been installed when
// it is 0.
int32_t CEnvInstance::InitRenderInfo(const EnvRenderInfo& record)
{
    m_Flags &= ~EIFLAG_TEXTURE_SWAPS;
    ReleaseRenderInfo();
    CTextureManager* textures = m_pResources ? m_pResources->GetTextures() : nullptr;
    // A negative count becomes 0, and the upper bound keeps the loop inside the local array below.
    const int32_t count = record.count < 0                      ? 0
                          : record.count > RENDERINFO_MAX_SWAPS ? RENDERINFO_MAX_SWAPS
                                                                : record.count;
    if ((record.flags & RENDERINFO_SWAPS) && count > 0 && textures && m_pObject)
    {
        TextureSwap kept[RENDERINFO_MAX_SWAPS];
        int32_t keptCount = 0;
        for (int32_t i = 0; i < count; i++)
        {
            const EnvRenderInfo::Swap& swap = record.swaps[i];
            char texture[RENDERINFO_NAME_SIZE];
            char replacement[RENDERINFO_NAME_SIZE];
            // The names are used as text whatever the record holds.
            std::snprintf(texture, sizeof texture, "%.*s", RENDERINFO_NAME_SIZE - 1, swap.texture);
            std::snprintf(replacement, sizeof replacement, "%.*s", RENDERINFO_NAME_SIZE - 1,
                          swap.replacement);
            // Swaps for textures that no eligible static level draws with are dropped before their
            // pages are requested.
            if (!StaticMeshesUseTexture(m_pObject, texture))
                continue;
            CTexturePage* page = textures->AddTexture(texture, 1);
            CTexturePage* other = textures->AddTexture(replacement, 1);
            if (page && other)
                kept[keptCount++] = TextureSwap{page, other, swap.value};
        }
        if (keptCount > 0)
        {
            TrackedArray<TextureSwap> list = TrackedNewArray<TextureSwap>("CEnvInstance::InitRenderInfo",
                                                                          MEMCAT_DEFAULT, size_t(keptCount));
            if (list)
            {
                for (int32_t i = 0; i < keptCount; i++)
                    list[i] = kept[i];
                // The instance owns the list from here until ReleaseRenderInfo.
                m_pTextureSwaps = list.release();
                m_TextureSwapCount = keptCount;
                m_Flags |= EIFLAG_TEXTURE_SWAPS;
            }
            else
                LogError("CEnvInstance::InitRenderInfo", "%s: no memory for %d texture swaps", GetName(),
                         keptCount);
        }
    }
    if (record.flags & RENDERINFO_EFFECT)
    {
        m_RenderEffect[0] = RENDER_EFFECT_CODE;
        m_RenderEffect[1] = record.effectValue;
        // The swap flag is set for an effect even without a swap list, so a later
        // ResetRenderEffect leaves the pair in place.
        m_Flags |= EIFLAG_RENDER_EFFECT | EIFLAG_TEXTURE_SWAPS;
        return 1;
    }
    m_RenderEffect[1] = -1;
    return 0;
}
