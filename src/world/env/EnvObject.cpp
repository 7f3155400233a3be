/*
 * Manages objects made of a chain of levels linked through m_pNextLevel, where a call on the head
 * usually walks the whole chain. Setup methods compare name hashes with fixed or registered name
 * lists and leave flags, masks and tables on the levels, so node hashes and mesh kinds have to be
 * in place before they run. Skinned levels take their rest pose from the chain's transform data,
 * and that pose is used to move normal map vectors into joint space. Box queries descend a
 * collision tree and add to shared counters, while drawing branches on m_Type between vertex
 * animation and vertex buffers. Free releases what a level holds and then the levels behind it.
 */
#include "world/env/EnvObject.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/lights/ShadowVolume.h"
#include "render/mesh/SkinObject.h"
#include "render/mesh/VAnimObject.h"
#include "render/mesh/VBufferObject.h"
#include "render/mesh/VertexBuffer.h"
#include "world/env/BoxVolume.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

CFastAllocator<CEnvObject> g_EnvObjectPool;
CFastAllocator<_MATRIX> g_MatrixPool;
// All zeros until InitSideTable has run.
int32_t g_SideTable[SIDE_COUNT][SIDE_COUNT];

// The position of a name is the region number stored in HitRegionEntry, so reordering the rows
// renumbers the regions.
const char* const g_HitRegionNames[HIT_REGION_COUNT] = {
    "#HR_BODYFRONT",       "#HR_BODYBACK",       "#HR_BODYLEFT",       "#HR_BODYRIGHT",
    "#HR_PROPULSIONFRONT", "#HR_PROPULSIONBACK", "#HR_PROPULSIONLEFT", "#HR_PROPULSIONRIGHT",
    "#HR_WEAPONFRONT",     "#HR_WEAPONBACK",     "#HR_WEAPONLEFT",     "#HR_WEAPONRIGHT",
    "#HR_HOTSPOT",
};

namespace
{
// Only the pointer is kept, so the caller's array must outlive its use here. An entry with a null
// name ends the list.
ConnectorName* s_pConnectorList = nullptr;

struct BodyPartRow
{
    const char* name;
    // Stays 0 until the first FindBodyPartMask call hashes the name.
    uint32_t key;
    // One bit per group of nodes, from 1 to 64, or 0 for a node in no group.
    uint32_t mask;
};

// Searched in row order; "BIP01 R TOES" stands twice and its first row wins.
BodyPartRow s_BodyParts[] = {
    {"ROOT_OBJECT", 0, 1},
    {"BIP01", 0, 1},
    {"BIP01 PELVIS", 0, 1},
    {"BIP01 SPINE", 0, 1},
    {"WAIST L CONNECTOR", 0, 1},
    {"BIP01 CAMERA", 0, 1},
    {"BIP01 CAMERA AIM", 0, 1},
    {"BIP01 L THIGH", 0, 2},
    {"BIP01 L CALF", 0, 2},
    {"BIP01 L FOOT", 0, 2},
    {"BIP01 L TOE0", 0, 2},
    {"BIP01 R TOES", 0, 2},
    {"BIP01 HIPL CONNECTOR", 0, 2},
    {"BIP01 R THIGH", 0, 4},
    {"BIP01 R CALF", 0, 4},
    {"BIP01 R FOOT", 0, 4},
    {"BIP01 R TOE0", 0, 4},
    {"BIP01 R TOES", 0, 4},
    {"BIP01 HIPR CONNECTOR", 0, 4},
    {"BIP01 SPINE1", 0, 8},
    {"BIP01 SPINE2", 0, 8},
    {"BIP01 SPINE3", 0, 8},
    {"BIP01 NECK", 0, 8},
    {"BIP01 CHESTL CONNECTOR", 0, 8},
    {"BIP01 CHESTR CONNECTOR", 0, 8},
    {"BIP01 SPINE1R CONNECTOR", 0, 8},
    {"BIP01 SPINE1 CONNECTOR", 0, 8},
    {"BIP01 SPINE1L CONNECTOR", 0, 8},
    {"BIP01 SPINE2R CONNECTOR", 0, 8},
    {"BIP01 SPINE2 CONNECTOR", 0, 8},
    {"BIP01 SPINE2L CONNECTOR", 0, 8},
    {"RIFLE CONNECTOR", 0, 8},
    {"LAW CONNECTOR", 0, 8},
    {"MACHETE CONNECTOR", 0, 8},
    {"BACKPACK CONNECTOR", 0, 8},
    {"BIP01 R CLAVICLE", 0, 16},
    {"BIP01 R UPPERARM", 0, 16},
    {"BIP01 R FOREARM", 0, 16},
    {"BIP01 R HAND", 0, 16},
    {"BIP01 R THUMB BASE", 0, 16},
    {"BIP01 R THUMB MID", 0, 16},
    {"BIP01 R THUMB TIP", 0, 16},
    {"BIP01 R FINGERS BASE", 0, 16},
    {"BIP01 R FINGERS MID", 0, 16},
    {"BIP01 R FINGERS TIP", 0, 16},
    {"BIP01 R FINGERS", 0, 16},
    {"BIP01 HANDR CONNECTOR", 0, 16},
    {"BIP01 RIFLER CONNECTOR", 0, 16},
    {"BIP01 GUNR CONNECTOR", 0, 16},
    {"BIP01 L CLAVICLE", 0, 32},
    {"BIP01 L UPPERARM", 0, 32},
    {"BIP01 L FOREARM", 0, 32},
    {"BIP01 L HAND", 0, 32},
    {"BIP01 L THUMB BASE", 0, 32},
    {"BIP01 L THUMB MID", 0, 32},
    {"BIP01 L THUMB TIP", 0, 32},
    {"BIP01 L FINGERS BASE", 0, 32},
    {"BIP01 L FINGERS MID", 0, 32},
    {"BIP01 L FINGERS TIP", 0, 32},
    {"BIP01 L FINGERS", 0, 32},
    {"BIP01 HEAD", 0, 64},
    {"BIP01 JAW", 0, 64},
    {"TEETH_JAW", 0, 64},
    {"BIP01 FACE CONNECTOR", 0, 64},
    {"BIP01 HAT CONNECTOR", 0, 64},
    {"BIP01 HEAD CONNECTOR", 0, 64},
    {"EYELEFT", 0, 64},
    {"EYERIGHT", 0, 64},
    {"EYELIDRIGHT", 0, 64},
    {"EYELIDLEFT", 0, 64},
    {"RIFLEMAN_DF_STANDARD", 0, 0},
};
// Pins the row count, so adding or removing a row means changing this number too.
static_assert(sizeof(s_BodyParts) / sizeof(s_BodyParts[0]) == 71);
static_assert(SHADOW_MAX_EDGES <= SHADOW_MAX_QUADS);
bool s_BodyPartKeysMade = false;

} // namespace

// Looks a node up by hash with a linear search. A result of 0 can mean either that no row matched
// or that the matching row carries mask 0; callers cannot tell the two apart.
uint32_t FindBodyPartMask(uint32_t nodeHash)
{
    if (!s_BodyPartKeysMade)
    {
        // Hashing waits for the first lookup and is done once; the flag is raised after the last
        // row is filled.
        for (BodyPartRow& row : s_BodyParts)
            row.key = HashName(row.name);
        s_BodyPartKeysMade = true;
    }
    for (const BodyPartRow& row : s_BodyParts)
        if (row.key == nodeHash)
            return row.mask;
    return 0;
}

// Must run before SetConnectorFlags, which compares the keys made here. The keys are written into
// the caller's own entries, so the array has to be writable. A null list is accepted and simply
// matches nothing.
void SetConnectorNameList(ConnectorName* list)
{
    s_pConnectorList = list;
    for (ConnectorName* entry = list; entry && entry->name; entry++)
        entry->key = HashName(entry->name);
}

void InitSideTable()
{
    // Equal sides give 0 and different sides give 1, so the diagonal is the only place with zeros.
    for (int32_t i = 0; i < SIDE_COUNT; i++)
        for (int32_t j = 0; j < SIDE_COUNT; j++)
            g_SideTable[i][j] = i != j;
}

void SetBoxFromPoints(const FVEC3& minimum, const FVEC3& maximum, AABBOX& box)
{
    box.Set(minimum, maximum);
}

// Overwrites every pointer without releasing anything, so it belongs on an object that owns
// nothing yet. Several values are markers that later methods test for, not just neutral zeros.
void CEnvObject::SetDefaults(CRenderContext* resources)
{
    m_pResources = resources;
    m_pNextObject = nullptr;
    m_Type = -1;
    m_MeshKind = -1;
    SetBoxFromPoints(FVEC3(0, 0, 0), FVEC3(0, 0, 0), m_BoxA);
    m_SphereA.Set(FVEC3(0, 0, 0), 0.0f);
    m_LevelValue = 0;
    m_pVBuffer = nullptr;
    m_pVAnim = nullptr;
    m_pSkin = nullptr;
    m_CollisionCount = 0;
    m_pTree = nullptr;
    m_pTreeInUse = nullptr;
    m_Flags = 0x30;
    m_PointCount = 0;
    m_pPoints = nullptr;
    m_pFiveValues = nullptr;
    m_HitRegionCount = 0;
    m_pHitRegions = nullptr;
    m_NodeHash = 0;
    m_pNextLevel = nullptr;
    m_pParentLevel = nullptr;
    m_NameListCount = 0;
    m_pTransform = nullptr;
    // Both box and sphere pairs start out equal, so GetGeometryData gives the same empty box
    // whatever the type is.
    m_BoxB = m_BoxA;
    m_SphereB = m_SphereA;
    m_SolidTypes[0] = 5;
    m_SolidTypes[1] = 5;
    m_Spare = 0;
    m_pShadowName = nullptr;
    m_pShadowLevel = nullptr;
    m_NameHash = 0;
    // A negative index makes ComputeNodeMatrices pass over this level.
    m_NodeIndex = -1;
    m_Spare2 = 0;
    // Tells SetAnimatedFlag that no mask was supplied, which differs from a supplied mask of 0.
    m_BodyPartMask = BODY_PART_NOT_GIVEN;
    m_DrawThreshold = 0.0f;
}

// Only the key is stored. The text cannot be recovered from it, which is why GetName prints a
// number.
void CEnvObject::SetName(const char* name)
{
    m_NameHash = GetNameKey(name);
}

const char* CEnvObject::GetName() const
{
    // Shared by every object and kept static because callers hold the text
    // across calls of their own; not reentrant, main thread only.
    static char s_Name[16];
    // A key of 0x1A2B prints as "#0x1A2B". The longest result is 3 characters, 8 hex digits and
    // the terminator, 12 bytes in all, so the buffer of 16 never cuts it. Using GetName for two
    // objects in one log call would show the same text twice.
    std::snprintf(s_Name, sizeof s_Name, "#0x%X", m_NameHash);
    return s_Name;
}

// Sorts a level into one of two connector kinds: by the word in its node name, or else by its hash
// in the registered list. m_NodeHash and the hit region, collision and shadow flags must already
// be set, because the second test depends on them.
void CEnvObject::SetConnectorFlags(const char* nodeName)
{
    // Holds 71 characters and the terminator; a longer name is cut, and the search below sees only
    // the part that was kept.
    char upper[72];
    size_t i = 0;
    // The cast to an unsigned type matters because toupper is undefined for negative values, which
    // plain char can produce for bytes above 127.
    for (; nodeName[i] && i + 1 < sizeof upper; i++)
        upper[i] = char(std::toupper(uint8_t(nodeName[i])));
    upper[i] = 0;
    if (std::strstr(upper, "CONNECTOR"))
    {
        m_Flags |= EOFLAG_CONNECTOR;
        return;
    }
    // Clearing both flags first lets a repeated call with another name drop the earlier result.
    m_Flags &= ~(EOFLAG_CONNECTOR | EOFLAG_LISTED_CONNECTOR);
    // Levels with one of these special roles are never matched against the list.
    if (m_Flags & (EOFLAG_HIT_REGION | EOFLAG_COLLISION_MESH | EOFLAG_SHADOW_VOLUME))
        return;
    for (const ConnectorName* entry = s_pConnectorList; entry && entry->name; entry++)
        if (entry->key == m_NodeHash)
        {
            m_Flags |= EOFLAG_LISTED_CONNECTOR;
            return;
        }
}

// Builds the head's table of hit region levels in two passes over the chain, one to count and one
// to fill. The entries point at levels without owning them, so they are valid only as long as the
// chain is.
void CEnvObject::SetHitRegions()
{
    int32_t count = 0;
    for (const CEnvObject* level = this; level; level = level->m_pNextLevel)
        if (level->m_Flags & EOFLAG_HIT_REGION)
            count++;
    if (count == 0)
        return;
    TrackedArray<HitRegionEntry> table =
        TrackedNewArray<HitRegionEntry>("CEnvObject::SetHitRegions", MEMCAT_DEFAULT, size_t(count));
    if (!table)
    {
        LogError("CEnvObject::SetHitRegions", "no memory for %d hit regions", count);
        return;
    }
    int32_t at = 0;
    for (CEnvObject* level = this; level; level = level->m_pNextLevel)
    {
        if (!(level->m_Flags & EOFLAG_HIT_REGION))
            continue;
        // A flagged level whose hash matches no region name keeps this null entry. The slot is
        // still used up, so the table length equals the count from the first pass and readers must
        // expect null levels.
        table[at] = HitRegionEntry{nullptr, 0};
        for (int32_t region = 0; region < HIT_REGION_COUNT; region++)
            if (HashName(g_HitRegionNames[region]) == level->m_NodeHash)
            {
                table[at] = HitRegionEntry{level, region};
                break;
            }
        at++;
    }
    // The count is published only once the table is complete, so a failed allocation leaves the
    // members as they were. Ownership passes to m_pHitRegions, which Free releases.
    m_HitRegionCount = count;
    m_pHitRegions = table.release();
}

// A single animated or skinned level marks the whole chain as animated, including its static
// levels. Call it on the head after the mesh kinds and node hashes are known.
void CEnvObject::SetAnimatedFlag()
{
    bool animated = false;
    for (const CEnvObject* level = this; level; level = level->m_pNextLevel)
        if (level->m_MeshKind == MESHKIND_STATIC_ANIMATED || level->m_MeshKind == MESHKIND_SKINNED)
            animated = true;
    // The flag is written both ways so that all levels agree; the mask loop further down can then
    // read it from the head alone.
    for (CEnvObject* level = this; level; level = level->m_pNextLevel)
    {
        if (animated)
            level->m_Flags |= EOFLAG_ANIMATED;
        else
            level->m_Flags &= ~EOFLAG_ANIMATED;
    }
    // A mask not given is looked up by node name on an animated object, and
    // is 0 on any other.
    for (CEnvObject* level = this; level; level = level->m_pNextLevel)
        if (level->m_BodyPartMask == BODY_PART_NOT_GIVEN)
            level->m_BodyPartMask = (m_Flags & EOFLAG_ANIMATED) ? FindBodyPartMask(level->m_NodeHash) : 0;
}

// The reference points into this object and must not be kept after the object is gone.
const AABBOX& CEnvObject::GetGeometryData() const
{
    return m_Type == OTYPE_TRANSFORMANIM ? m_BoxB : m_BoxA;
}

// Chooses the closer face on each axis separately. With a box from 0 to 10, x = 3 compares 3 with
// 7 and gives 0, while x = 5 is a tie and gives 10. Points outside also work: x = -4 gives 0 and x
// = 12 gives 10.
void CEnvObject::NearestBoxCorner(const FVEC3& point, FVEC3& out) const
{
    out.x = (point.x - m_BoxA.min.x < m_BoxA.max.x - point.x) ? m_BoxA.min.x : m_BoxA.max.x;
    out.y = (point.y - m_BoxA.min.y < m_BoxA.max.y - point.y) ? m_BoxA.min.y : m_BoxA.max.y;
    out.z = (point.z - m_BoxA.min.z < m_BoxA.max.z - point.z) ? m_BoxA.min.z : m_BoxA.max.z;
}

// Searches only from this level onward, so it is meant to be called on the head. A level that
// names itself as parent does not count as its own child.
int32_t CEnvObject::HasChildOf(const CEnvObject* level) const
{
    for (const CEnvObject* other = this; other; other = other->m_pNextLevel)
        if (other != level && other->m_pParentLevel == level)
            return 1;
    return 0;
}

int32_t CEnvObject::HasCollisionTree() const
{
    for (const CEnvObject* level = this; level; level = level->m_pNextLevel)
        if (level->m_pTree)
            return 1;
    return 0;
}

void CEnvObject::CountLevels(int32_t* count, int32_t* connectors) const
{
    *count = 0;
    *connectors = 0;
    // A level carrying both connector flags is counted once.
    for (const CEnvObject* level = this; level; level = level->m_pNextLevel)
    {
        (*count)++;
        if (level->m_Flags & (EOFLAG_CONNECTOR | EOFLAG_LISTED_CONNECTOR))
            (*connectors)++;
    }
}

int32_t CEnvObject::CountConnectorNodes() const
{
    int32_t count = 0;
    int32_t connectors = 0;
    CountLevels(&count, &connectors);
    return connectors;
}

// Combines each level's stored matrix with its parent's finished one and writes the result at the
// level's node index. Chain order matters: a parent must come before its children so that its
// matrix is in output when they read it. Returns 0 when the chain has no transform data or an
// index is out of range, and in the second case output may be partly filled.
int32_t CEnvObject::ComputeNodeMatrices(_MATRIX* output, int32_t capacity) const
{
    const EvoTransformData* data = nullptr;
    // The first level that has transform data supplies the matrices for all of them.
    for (const CEnvObject* level = this; level && !data; level = level->m_pNextLevel)
        data = level->m_pTransform;
    if (!data)
        return 0;
    // Node indexes come from the file: each must address both the transform
    // data and the output, and a parent's matrix is used only once computed.
    for (const CEnvObject* level = this; level; level = level->m_pNextLevel)
    {
        const int32_t index = level->m_NodeIndex;
        if (index < 0)
            continue;
        // The smaller of the two limits decides. With a capacity of 64 and 20 stored matrices,
        // index 20 is refused and the log names 20 as the limit.
        if (index >= capacity || index >= data->count)
        {
            LogError("CEnvObject::ComputeNodeMatrices", "%s: node index %d outside %d node matrices",
                     GetName(), index, capacity < data->count ? capacity : data->count);
            return 0;
        }
        // Works on a copy, since the stored matrices are read again by later calls.
        _MATRIX matrix = data->matrices[index];
        const CEnvObject* parent = level->m_pParentLevel;
        if (parent && parent->m_NodeIndex >= 0 && parent->m_NodeIndex < capacity)
            matrix.Multiply(output[parent->m_NodeIndex]);
        output[index] = matrix;
    }
    return 1;
}

int32_t CEnvObject::ComputeRestPose(_MATRIX* scratch) const
{
    // Joints that no level addresses keep the identity, so callers can use every slot of scratch.
    // The array must hold NODE_MATRIX_SCRATCH matrices.
    for (int32_t i = 0; i < NODE_MATRIX_SCRATCH; i++)
        scratch[i].Identity();
    return ComputeNodeMatrices(scratch, NODE_MATRIX_SCRATCH);
}

// Moves the skin's basis vectors from the rest pose into the space of each vertex's lead joint.
// The vectors are changed in place, so a second pass would turn them twice; the flag prevents
// that. The chain argument supplies the skeleton, and null means this object's own chain.
int32_t CEnvObject::BakeSkinTangents(const CEnvObject* chain)
{
    if (m_MeshKind != MESHKIND_SKINNED || !m_pSkin || (m_Flags & EOFLAG_TANGENTS_BAKED))
        return 0;
    float* basis = m_pSkin->GetBasisVectors();
    _MATRIX rest[NODE_MATRIX_SCRATCH];
    if (!basis || !(chain ? chain : this)->ComputeRestPose(rest))
        return 0;
    // Each joint's inverse is made once, at its first vertex.
    _MATRIX inverse[NODE_MATRIX_SCRATCH];
    uint8_t state[NODE_MATRIX_SCRATCH] = {}; // 0 not made, 1 made, 2 singular
    const int32_t vertexCount = m_pSkin->GetVertexCount();
    for (int32_t v = 0; v < vertexCount; v++)
    {
        const int32_t joint = m_pSkin->GetLeadJoint(v);
        if (joint < 0 || joint >= NODE_MATRIX_SCRATCH)
            continue;
        // A singular matrix is remembered as 2, so it is not inverted again for each further
        // vertex, and those vertices keep their vectors.
        if (state[joint] == 0)
            state[joint] = rest[joint].Inverse(inverse[joint]) ? 1 : 2;
        if (state[joint] != 1)
            continue;
        for (int32_t k = 0; k < 3; k++)
        {
            // Each vertex has three vectors of three floats. Vertex 2, vector 1 therefore starts
            // at float 2 * 9 + 1 * 3 = 21.
            float* vector = basis + size_t(v) * 9 + size_t(k) * 3;
            FVEC3 turned;
            inverse[joint].TransformNormal(FVEC3(vector[0], vector[1], vector[2]), turned);
            const float length = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z);
            // The inverse may scale, so the length is brought back to 1. A zero vector is stored
            // as it is, which avoids dividing by zero.
            if (length > 0.0f)
                turned = FVEC3(turned.x / length, turned.y / length, turned.z / length);
            vector[0] = turned.x;
            vector[1] = turned.y;
            vector[2] = turned.z;
        }
    }
    m_Flags |= EOFLAG_TANGENTS_BAKED;
    return 1;
}

// Follows m_pShadowLevel to the last level, which casts the shadow. A level without a link, or
// linked to itself, ends the walk and is the answer. Null means that a vertex-animated level was
// met or the links never end.
const CEnvObject* CEnvObject::FindShadowCaster() const
{
    if (m_Type == OTYPE_VERTEXANIM)
        return nullptr;
    // A chain can link a level to itself or round in a ring; no walk goes on
    // longer than the chain has levels.
    int32_t steps = 0;
    for (const CEnvObject* level = this; level; level = level->m_pNextLevel)
        steps++;
    const CEnvObject* level = this;
    while (level->m_pShadowLevel && level->m_pShadowLevel != level)
    {
        // In a chain of two levels that point at each other, two hops are allowed and the third
        // returns null.
        if (--steps < 0)
            return nullptr;
        level = level->m_pShadowLevel;
        if (level->m_Type == OTYPE_VERTEXANIM)
            return nullptr;
    }
    return level;
}

void CEnvObject::DrawShadow() const
{
    const CEnvObject* caster = FindShadowCaster();
    if (!caster || !caster->m_pVBuffer)
        return;
    // The caster's own context goes first; this object's context is the fallback when the caster
    // has none.
    const CRenderContext* resources = caster->m_pResources ? caster->m_pResources : m_pResources;
    const CRenderDevice* device = resources ? resources->GetDevice() : nullptr;
    if (!device || !device->GetStencilBits() || device->m_ShadowLevel == 0)
        return;
    // The silhouette decides: a volume of more than 300 edges is not drawn.
    for (CVertexBuffer* buffer = caster->m_pVBuffer->GetFirstBuffer(); buffer; buffer = buffer->m_pNext)
    {
        const VBufferShadowData* shadow = buffer->GetShadowData();
        if (!shadow || !shadow->faces)
            continue;
        // ShadowSilhouetteCutShort takes no buffer, so it has to be asked right after this
        // buffer's build, and the order of the || guarantees that. Exactly SHADOW_MAX_EDGES edges
        // still pass. Only the oversized buffer is skipped; the rest of the caster's buffers are
        // still drawn.
        if (buffer->BuildShadowSilhouette() > SHADOW_MAX_EDGES || ShadowSilhouetteCutShort())
        {
            DebugTrace("SHADOW IS TOO BIG !!!!\n");
            continue;
        }
        buffer->RenderShadowVolume();
    }
}

int32_t CEnvObject::GetConnectorPosition(int32_t connector, FVEC3& out) const
{
    // The five-value block holds the connector points' indexes into the
    // point list; a negative entry is a connector the object lacks.
    if (!m_pFiveValues || connector < 0 || connector >= 5)
        return 0;
    // Two steps lead to the position: with a first value of 2, connector 0 is at m_pPoints[2]. On
    // a return of 0, out is left untouched.
    const int32_t point = m_pFiveValues[connector];
    if (point < 0 || point >= m_PointCount || !m_pPoints)
        return 0;
    out = m_pPoints[point];
    return 1;
}

// Releases what this level owns and then every level behind it. The head itself is not returned to
// the pool; that is left to the caller. With EOFLAG_KEEP set on the head, nothing is released, its
// chain included.
void CEnvObject::Free()
{
    if (m_Flags & EOFLAG_KEEP)
        return;
    TrackedDelete("CEnvObject::Free", m_pVAnim);
    TrackedDelete("CEnvObject::Free", m_pSkin);
    TrackedDelete("CEnvObject::Free", m_pVBuffer);
    // Both pointers may refer to the same tree, which must be freed only once.
    if (m_pTreeInUse && m_pTreeInUse != m_pTree)
        FreeFBSPTree(m_pTreeInUse);
    m_pTreeInUse = nullptr;
    if (m_pTree)
        FreeFBSPTree(m_pTree);
    m_pTree = nullptr;
    if (m_pTransform)
    {
        // The arrays go before the block that holds them, because their pointers and the matrix
        // count are read from it.
        g_MatrixPool.DeleteArray(&m_pTransform->matrices, m_pTransform->count);
        TrackedDeleteArray("CEnvObject::Free", m_pTransform->nodes);
        TrackedDelete("CEnvObject::Free", m_pTransform);
    }
    TrackedDeleteArray("CEnvObject::Free", m_pPoints);
    TrackedDeleteArray("CEnvObject::Free", m_pFiveValues);
    TrackedDeleteArray("CEnvObject::Free", m_pHitRegions);
    TrackedDeleteArray("CEnvObject::Free", m_pShadowName);
    m_HitRegionCount = 0;
    m_PointCount = 0;
    CEnvObject* next = m_pNextLevel;
    m_pNextLevel = nullptr;
    while (next)
    {
        CEnvObject* after = next->m_pNextLevel;
        // Unlinking the level before freeing it keeps its Free from walking on down the chain, so
        // this loop handles each level once and the recursion stays one call deep.
        next->m_pNextLevel = nullptr;
        next->Free();
        g_EnvObjectPool.Delete(&next);
        next = after;
    }
}

void CEnvObject::Draw(CTexturePage* texture, const int32_t* renderEffect, const CLightList* lights) const
{
    if (m_Type == OTYPE_VERTEXANIM)
    {
        // There is no time argument here, so a vertex animation is drawn at time 0; DrawVertexAnim
        // is the way to draw it at another time.
        if (m_pVAnim)
            m_pVAnim->Render(0.0f, 0, texture, lights);
        return;
    }
    if (!m_pVBuffer)
        return;
    // The pair's code replaces the buffers' render mode and its value is the
    // texture factor (code 25: the factor modulates).
    CDrawOptions options{};
    // Both a null pair and a code of 0 leave the buffers with their own render mode.
    const bool withOptions = renderEffect && renderEffect[0] != 0;
    if (withOptions)
    {
        options.renderMode = renderEffect[0];
        // The cast keeps the bit pattern, so a stored -1 becomes the colour 0xFFFFFFFF.
        options.colour = uint32_t(renderEffect[1]);
    }
    const float offset[3] = {m_SphereA.centre.x, m_SphereA.centre.y, m_SphereA.centre.z};
    m_pVBuffer->Render(texture, withOptions ? &options : nullptr, offset, lights);
}

void CEnvObject::DrawVertexAnim(float frameTime, CTexturePage* texture, const CLightList* lights) const
{
    if (m_Type == OTYPE_VERTEXANIM && m_pVAnim)
        m_pVAnim->Render(frameTime, 0, texture, lights);
}

// Static meshes hand the work to their vertex buffers, where bufferName applies; skinned meshes
// ignore that name and need a rest pose from chain, or from this object when chain is null. The
// normal map flag is set only on success.
int32_t CEnvObject::SetNormalMap(CTexturePage* texture, const char* bufferName, const CEnvObject* chain)
{
    if (!g_UseShaderMeshes || !texture)
        return 0;
    int32_t set = 0;
    if ((m_MeshKind == MESHKIND_STATIC || m_MeshKind == MESHKIND_STATIC_ANIMATED) && m_pVBuffer)
        set = m_pVBuffer->SetNormalMap(texture, bufferName);
    else if (m_MeshKind == MESHKIND_SKINNED && m_pSkin)
    {
        // The basis vectors are made from the skin in its rest pose, then
        // taken into the joints' space, where skinning turns them each frame.
        _MATRIX rest[NODE_MATRIX_SCRATCH];
        if ((chain ? chain : this)->ComputeRestPose(rest))
        {
            m_pSkin->Update(rest, NODE_MATRIX_SCRATCH);
            // The order counts: the skin is posed first, then the map is set, and only if that
            // works are the basis vectors taken into joint space.
            set = m_pSkin->SetREfxDot3Bump(texture) && BakeSkinTangents(chain);
        }
    }
    if (set)
        m_Flags |= EOFLAG_NORMAL_MAP;
    return set;
}

int32_t CEnvObject::SetEnvMap(CTexturePage* texture, float blend, const char* bufferName)
{
    if (!g_EnvironmentMaps || !texture)
        return 0;
    if ((m_MeshKind == MESHKIND_STATIC || m_MeshKind == MESHKIND_STATIC_ANIMATED) && m_pVBuffer)
        return m_pVBuffer->SetEnvMap(texture, blend, bufferName);
    if (m_MeshKind == MESHKIND_SKINNED && m_pSkin)
    {
        // bufferName has no effect on a skin, and success is reported without a check.
        m_pSkin->SetEnvMap(texture, blend);
        return 1;
    }
    return 0;
}

int32_t CEnvObject::SetDetailMap(CTexturePage* texture, int32_t renderMode, float value, float scaleU,
                                 float scaleV, const char* bufferName)
{
    // Narrower than the other two maps: animated and skinned meshes are refused.
    if (!g_DetailTextures || !texture || m_MeshKind != MESHKIND_STATIC || !m_pVBuffer)
        return 0;
    return m_pVBuffer->SetDetailMap(texture, renderMode, value, scaleU, scaleV, bufferName);
}

namespace
{
// Tests one polygon list against the box; 1 when any polygon was met.
int32_t TestPolygonList(const CBoxVolume& box, const FBSPPOLY* list, const FPLANE& plane, int32_t mode)
{
    int32_t hit = 0;
    // All polygons in the list share this plane, so a route probe can reject the whole list with
    // one test before any polygon is counted.
    if ((mode & BOXQUERY_ROUTE_PROBE) && box.FacesAlongHeight(plane))
        return 0;
    // The list ends at a null pointer or at a polygon with a count of 0.
    for (const FBSPPOLY* polygon = list; polygon && polygon->count; polygon = NextPolygon(polygon))
    {
        g_BoxQueryCounters.polygonsTested++;
        if (box.TestPolygon(*polygon, plane))
        {
            g_BoxQueryCounters.polygonsHit++;
            hit = 1;
            if (mode & BOXQUERY_FIRST_HIT)
                break;
        }
    }
    return hit;
}
} // namespace

// Walks the tree by looping down one child and recursing only where the box straddles a plane.
// outHit may be null; it is only ever set to 1, so the caller must clear it beforehand.
int32_t CEnvObject::QueryCollisionTree(const CBoxVolume& box, const FBSPNode* node, int32_t mode,
                                       int32_t* outHit)
{
    // Trees are checked for depth and loops when read, so the descent ends.
    int32_t result = 0;
    while (node)
    {
        // A nonzero side means the other half and this node's own polygons can be skipped. At 0
        // the polygons are tested and both children are searched.
        const int32_t side = box.ClassifyPlane(node->plane);
        if (side > 0)
        {
            node = node->frontChild;
            continue;
        }
        if (side < 0)
        {
            node = node->backChild;
            continue;
        }
        int32_t hit = TestPolygonList(box, node->frontList, node->plane, mode);
        // The back list has its own plane, and it is skipped when the front list has already
        // settled a first-hit query.
        if (!(hit && (mode & BOXQUERY_FIRST_HIT)))
            hit |= TestPolygonList(box, node->backList, node->backPlane, mode);
        if (hit)
        {
            result = 1;
            if (outHit)
                *outHit = 1;
            if (mode & BOXQUERY_FIRST_HIT)
                return 1;
        }
        // The front half is searched by recursion and the back half by the next turn of the loop.
        // Without first-hit mode both are always searched, so the counters cover every polygon
        // tested.
        result |= QueryCollisionTree(box, node->frontChild, mode, outHit);
        if (result && (mode & BOXQUERY_FIRST_HIT))
            return 1;
        node = node->backChild;
    }
    return result;
}

// The tree in use is what counts here, not m_pTree, and its root is checked so that the query can
// start from it directly.
int32_t CEnvObject::CanTestBoxAgainstTree() const
{
    return !(m_Flags & EOFLAG_CONNECTOR) && m_pTreeInUse && m_pTreeInUse->root &&
           m_MeshKind == MESHKIND_STATIC;
}

int32_t CEnvObject::TestBoxAgainstTree(const OBBOX& box, const _MATRIX* matrix, int32_t mode,
                                       int32_t* outHit) const
{
    // An object that cannot be tested returns 0, just like a miss, and leaves outHit and the
    // counters alone.
    if (!CanTestBoxAgainstTree())
        return 0;
    CBoxVolume local;
    // The box is converted once with the matrix, so the tree's planes and polygons can be used as
    // stored.
    local.FromOBBOX(box, matrix);
    g_BoxQueryCounters.treesSearched++;
    return QueryCollisionTree(local, m_pTreeInUse->root, mode, outHit);
}
