#pragma once
// The per-level rigid-body dynamics: the physics kit's world, collision space
// and material table, the environment's collision model, the table of every
// dynamic object and the pool of rag dolls. Made when the pool sizes file is
// read, deleted by the engine root at the next stage reset.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "dynamics/DynModel.h"
#include "platform/physics/PhysicsKit.h"

#include <cstdint>

class CDynObject;
class CRagDollDynObject;
class CHLO;
class CAnimInstance;

constexpr int32_t RAGDOLL_POOL_SIZE = 6;
constexpr int32_t ENV_MAX_TRIANGLES = 500;
constexpr int32_t ENV_MAX_VERTICES = 1500;
constexpr int32_t ENV_SOURCE_ENTRIES = 1000;
constexpr float DYNAMICS_MAX_STEP = 0.05f;

// Flags of dynamic objects.
constexpr uint32_t DYNFLAG_ENABLED = 0x1;
constexpr uint32_t DYNFLAG_DISABLED = 0x2;
constexpr uint32_t DYNFLAG_STATIC = 0x8;

struct RagDollPoolEntry
{
    CRagDollDynObject* doll;
    int32_t inUse;
    CHLO* owner;
    uint32_t timeTaken;
};

// What each environment triangle keeps of the polygon it came from.
struct EnvTriangleSourceEntry
{
    CEnvInstance* instance;
    const void* surface;
};

class CDynamicsManager
{
public:
    // The ".FAS" values "DynamicObjects", "MeBodies" and "MeModels".
    explicit CDynamicsManager(int32_t capacity = 100, int32_t maxBodies = 250, int32_t maxModels = 200);
    ~CDynamicsManager();
    CDynamicsManager(const CDynamicsManager&) = delete;
    CDynamicsManager& operator=(const CDynamicsManager&) = delete;

    // Once per in-level frame while the game clock runs.
    void Update();
    // The same at the given game-clock time in milliseconds.
    void UpdateAt(uint32_t now);

    // 1 when the object found a slot; 0 when the table is full.
    int32_t AddObject(CDynObject* object);
    // Clears the object's slot and returns its index (the count when it is not
    // in the table). Slots are never reused.
    int32_t RemoveObject(CDynObject* object);
    CDynObject* GetObject(int32_t index) const;
    int32_t GetCount() const { return m_Count; }
    int32_t GetCapacity() const { return m_Capacity; }

    CRagDollDynObject* AcquireRagDoll(int32_t* index, CHLO* owner);
    CRagDollDynObject* AcquireRagDollOrOldest(int32_t* index, CHLO* owner, CHLO** previousOwner);
    void ReleaseRagDoll(int32_t index);
    void SetUpRagDolls(CAnimInstance* character);
    void DisableRagDollCollisions(CRagDollDynObject* doll);
    void PushApartRagDolls(CRagDollDynObject* doll);

    void GetCounts(int32_t* objects, int32_t* bodies, int32_t* models) const;

    float m_LastStepTime;
    int32_t m_Capacity;
    int32_t m_Count;
    TrackedArray<CDynObject*> m_ppObjects;
    RagDollPoolEntry m_RagDolls[RAGDOLL_POOL_SIZE];
    int32_t m_RagDollsSetUp;
};

extern CDynamicsManager* g_pDynamicsManager;

// The kit's singletons beside the manager, made and destroyed with it.
extern MdtWorld* g_pMdtWorld;
extern McdFramework* g_pMcdFramework;
extern McdSpace* g_pMcdSpace;
extern MstBridge* g_pMstBridge;
extern int32_t g_WorldMaterial;
extern CDynModel* g_pEnvModel;
extern DynModelRecord g_EnvModelRecord;
extern FVEC3 g_Gravity;
// Rows (0, 0, -1), (0, 1, 0), (1, 0, 0): a point (x, y, z) becomes (z, y, -x).
extern _MATRIX g_QuarterTurnMatrix;

void InitQuarterTurnMatrix();
// The kit's rotation from three angles (radians) as an engine matrix.
void MakeThreeAngleRotation(float a, float b, float c, _MATRIX& out);
// Sets a pair's friction (both directions), restitution and softness, with
// friction in two tangent directions.
void SetMaterialPair(int32_t material1, int32_t material2, float friction, float restitution, float softness);

// The two models never collide with each other.
void DisableModelPair(CDynModel* a, CDynModel* b);
// The pair's first model when it has a body, else the second.
McdModel* GetPairBodyModel(McdModelPair* pair);
// Each model of the pair that has a body, null otherwise.
void GetPairBodyModels(McdModelPair* pair, McdModel** first, McdModel** second);

// The environment model's buffers: made at level start, forgotten at its end.
int32_t AllocEnvTriangleBuffers();
void FreeEnvTriangleBuffers();

// The environment model's triangle generator.
int32_t EnvTriangleCallback(McdModelPair* pair, McdUserTriangle* triangles, const MeReal centre[3],
                            MeReal radius, int32_t maxTriangles);
// The group callback of every pair of vehicle materials: impact damage.
int32_t ImpactGroupCallback(McdModelPair* pair, MdtContactGroup* group);
