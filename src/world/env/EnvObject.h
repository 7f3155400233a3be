#pragma once
// An object definition: a chain of levels (the root and its child nodes), each
// with its mesh, bounds, collision tree, place in the node hierarchy and
// flags, as read from an object file. Instances point to the root level.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/FastAllocator.h"

#include <cstdint>

class CRenderContext;
class CVBufferObject;
class CVAnimObject;
class CSkinObject;
class CTexturePage;
class CLightList;
class CBoxVolume;
struct OBBOX;
struct FBSPTree;
struct FBSPNode;

enum : int32_t
{
    OTYPE_ENV = 0,
    OTYPE_VERTEXANIM = 3,
    OTYPE_TRANSFORMANIM = 4,
    OTYPE_LANDSCAPE = 5,
};

enum : int32_t
{
    MESHKIND_STATIC = 0,
    MESHKIND_VERTEXANIM = 1,
    MESHKIND_SKINNED = 2,
    MESHKIND_STATIC_ANIMATED = 3,
};

enum : uint32_t
{
    EOFLAG_HIT_REGION = 0x1,
    EOFLAG_CONNECTOR = 0x2,
    EOFLAG_HLO_CONNECTOR = 0x4,
    EOFLAG_LISTED_CONNECTOR = 0x8,
    EOFLAG_BOX_COLLISION = 0x10,
    EOFLAG_HAS_SHADOW = 0x40,
    EOFLAG_COLLISION_MESH = 0x80,
    EOFLAG_SHADOW_VOLUME = 0x100,
    EOFLAG_MARK_BUFFERS = 0x200,
    EOFLAG_ANIMATED = 0x400,
    EOFLAG_KEEP = 0x800,
    EOFLAG_8000 = 0x8000,
    EOFLAG_NORMAL_MAP = 0x10000,
    EOFLAG_TANGENTS_BAKED = 0x40000,
};

// Node matrices of a rest pose are built in a scratch area of 8192 bytes.
constexpr int32_t NODE_MATRIX_SCRATCH = 8192 / int32_t(sizeof(_MATRIX));
static_assert(NODE_MATRIX_SCRATCH == 128);

constexpr int32_t HIT_REGION_COUNT = 13;
// The most silhouette edges a shadow volume is drawn with (the scratch of
// the shadow volume code holds as many).
constexpr int32_t SHADOW_MAX_EDGES = 300;
constexpr uint32_t BODY_PART_NOT_GIVEN = 0xffff;

struct EvoTransformNode
{
    FVEC3 position;
    QUATERNION rotation;
};

// The node transforms of a transform-animated object.
struct EvoTransformData
{
    int32_t count;
    EvoTransformNode* nodes;
    _MATRIX* matrices; // count matrices from the "Matrices" pool
};

class CEnvObject;
struct HitRegionEntry
{
    CEnvObject* level; // none when the node's name matched no region
    int32_t region;
};

// One entry of the program's connector name list; the list ends with a null name.
struct ConnectorName
{
    const char* name;
    uint32_t key;
};

class CEnvObject
{
public:
    CEnvObject() { SetDefaults(nullptr); }

    void SetDefaults(CRenderContext* resources);
    void SetName(const char* name);
    // "#0x%X" of the name hash, in one buffer shared by every call: main
    // thread only, and valid until the next call.
    const char* GetName() const;
    void SetConnectorFlags(const char* nodeName);
    void SetHitRegions();
    void SetAnimatedFlag();
    const AABBOX& GetGeometryData() const;
    void NearestBoxCorner(const FVEC3& point, FVEC3& out) const;
    int32_t HasChildOf(const CEnvObject* level) const;
    int32_t HasCollisionTree() const;
    void CountLevels(int32_t* count, int32_t* connectors) const;
    int32_t CountConnectorNodes() const;
    int32_t IsFlag8000() const { return (m_Flags & EOFLAG_8000) != 0; }
    // Rest-pose node matrices of the chain into output (capacity matrices);
    // 0 when a level's node index lies outside the output or the transform data.
    int32_t ComputeNodeMatrices(_MATRIX* output, int32_t capacity) const;
    // The rest pose of the chain into a scratch of NODE_MATRIX_SCRATCH
    // matrices: identity for every node the chain does not place; 0 as
    // ComputeNodeMatrices.
    int32_t ComputeRestPose(_MATRIX* scratch) const;
    // On a skinned level, once: takes the skin's basis vectors from the rest
    // pose of the chain into the space of each vertex's joint. 1 when baked.
    int32_t BakeSkinTangents(const CEnvObject* chain);
    // The level whose mesh casts shadow volumes: the end of the shadow-level
    // links, none for a vertex-animated object or level on the way.
    const CEnvObject* FindShadowCaster() const;
    // With shadows on, the shadow volume of each buffer of the caster whose
    // silhouette has at most SHADOW_MAX_EDGES edges.
    void DrawShadow() const;
    // A connector point of the object: 0 when it has no connector table or
    // the connector has no point.
    int32_t GetConnectorPosition(int32_t connector, FVEC3& out) const;
    void Free();

    // Drawing and surface maps. The pair is the instance's render effect
    // {code, value}; code 0 (or none) draws with each buffer's own mode.
    void Draw(CTexturePage* texture, const int32_t* renderEffect, const CLightList* lights) const;
    // A vertex-animated object at the instance's frame time.
    void DrawVertexAnim(float frameTime, CTexturePage* texture, const CLightList* lights) const;
    // Each answers 1 when the map was set on the mesh. A skinned level takes
    // its rest pose from the chain (none: this level's own chain).
    int32_t SetNormalMap(CTexturePage* texture, const char* bufferName, const CEnvObject* chain = nullptr);
    int32_t SetEnvMap(CTexturePage* texture, float blend, const char* bufferName);
    int32_t SetDetailMap(CTexturePage* texture, int32_t renderMode, float value, float scaleU, float scaleV,
                         const char* bufferName);

    // Box queries against the collision tree. Mode BOXQUERY_FIRST_HIT stops
    // at the first polygon met; *outHit becomes 1 when a polygon is met.
    static int32_t QueryCollisionTree(const CBoxVolume& box, const FBSPNode* node, int32_t mode,
                                      int32_t* outHit);
    // Whether TestBoxAgainstTree searches this level: a tree on a static mesh
    // that is not a connector.
    int32_t CanTestBoxAgainstTree() const;
    // The box is in the space the matrix takes to this level's space.
    int32_t TestBoxAgainstTree(const OBBOX& box, const _MATRIX* matrix, int32_t mode, int32_t* outHit) const;

    // Fields, in the order the design lists them.
    CRenderContext* m_pResources;
    CEnvObject* m_pNextObject;
    int32_t m_Type;
    int32_t m_MeshKind;
    AABBOX m_BoxA;
    BSPHERE m_SphereA;
    int32_t m_LevelValue;
    CVBufferObject* m_pVBuffer;
    CVAnimObject* m_pVAnim;
    CSkinObject* m_pSkin;
    int32_t m_CollisionCount;
    FBSPTree* m_pTree;
    FBSPTree* m_pTreeInUse;
    uint32_t m_Flags;
    int32_t m_PointCount;
    FVEC3* m_pPoints;
    int32_t* m_pFiveValues;
    int32_t m_HitRegionCount;
    HitRegionEntry* m_pHitRegions;
    uint32_t m_NodeHash;
    CEnvObject* m_pNextLevel;
    CEnvObject* m_pParentLevel;
    int32_t m_NameListCount;
    EvoTransformData* m_pTransform;
    AABBOX m_BoxB;
    BSPHERE m_SphereB;
    int32_t m_SolidTypes[2];
    int32_t m_Spare;
    char* m_pShadowName;
    CEnvObject* m_pShadowLevel;
    uint32_t m_NameHash;
    int32_t m_NodeIndex;
    int32_t m_Spare2;
    uint32_t m_BodyPartMask;
    // The projected size from which an animated instance draws this level as a
    // rigid part (0.2 for the rigid parts of an animated object).
    float m_DrawThreshold;
};

FAST_ALLOCATOR_OWNER_TEXTS(class, CEnvObject);

// The pool object definitions come from, and the pool of node matrices.
extern CFastAllocator<CEnvObject> g_EnvObjectPool;
extern CFastAllocator<_MATRIX> g_MatrixPool;

// The thirteen hit-region node names, by region index.
extern const char* const g_HitRegionNames[HIT_REGION_COUNT];
// Installs the program's connector list (keys computed here); null for none.
void SetConnectorNameList(ConnectorName* list);
// The body-part mask of a node name's hash, 0 when the table has no row for it.
uint32_t FindBodyPartMask(uint32_t nodeHash);

// Side relation table: entry [i][j] is 1 when side i regards side j as hostile.
constexpr int32_t SIDE_COUNT = 8;
extern int32_t g_SideTable[SIDE_COUNT][SIDE_COUNT];
void InitSideTable();

void SetBoxFromPoints(const FVEC3& minimum, const FVEC3& maximum, AABBOX& box);
