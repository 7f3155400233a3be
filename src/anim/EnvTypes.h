#pragma once
// The least of the world's placed instances and model nodes that skeletal
// animation stands on: the node chain of a model (CEnvObject) with its
// skeleton block, and the placed instance (CEnvInstance) that CAnimInstance
// derives from. The world owns the full classes; these carry the fields and
// operations animation reads and writes.

#include "Tessaro3/Core/BoundingVolumes.h"
#include "Tessaro3/Core/Maths.h"

#include <cstdint>

class CTexturePage;
struct CRenderContext;
struct FrameBounds;

// Node kinds.
constexpr int32_t ENVOBJ_RIGID = 0;
constexpr int32_t ENVOBJ_SKIN = 2;
constexpr int32_t ENVOBJ_JOINT = 3;
// Object types of the first node.
constexpr int32_t ENVOBJ_TYPE_VERTEX_ANIM = 3;
constexpr int32_t ENVOBJ_TYPE_SKELETAL = 4;
// Node flags.
constexpr uint32_t ENVOBJ_CONNECTOR = 0x2;
constexpr uint32_t ENVOBJ_CONNECTOR_ALWAYS = 0x8;
constexpr uint32_t ENVOBJ_SHADOW_PART = 0x100;
constexpr uint32_t ENVOBJ_MODEL_FLAG_400 = 0x400;
constexpr uint32_t ENVOBJ_SKIN_BONE = 0x8000;
constexpr uint32_t ENVOBJ_HIDDEN_SKIN = 0x100000;
constexpr uint32_t ENVOBJ_HIDDEN_JOINT = 0x200000;

// The skeleton block of a model's first node.
struct EnvSkeleton
{
    int32_t jointCount = 0;
    const _MATRIX* restMatrices = nullptr; // jointCount
    const POSROTKEY* restKeys = nullptr;   // jointCount
    const FrameBounds* restBounds = nullptr;
};

// One node of a model's chain.
class CEnvObject
{
public:
    virtual ~CEnvObject() = default;

    // Draws the node's mesh with the current world matrix.
    virtual void Draw(int32_t /*param*/, void* /*drawParams*/, int32_t /*extra*/) {}
    // The bounding radius of the node's geometry.
    virtual float GetGeometryRadius() const { return 0.0f; }

    int32_t m_Kind = ENVOBJ_RIGID;
    int32_t m_ObjectType = 0;
    uint32_t m_NameHash = 0;
    int32_t m_JointIndex = 0;
    CEnvObject* m_pParent = nullptr;
    CEnvObject* m_pNext = nullptr;
    uint32_t m_GroupBits = 0;
    uint32_t m_Flags = 0;
    float m_DrawThreshold = 0.0f;
    FVEC3 m_ReferencePoint{0.0f, 0.0f, 0.0f};
    // Kind 2: the skin's texture.
    CTexturePage* m_pSkinTexture = nullptr;
    // First node only.
    const EnvSkeleton* m_pSkeleton = nullptr;
};

// A rigid part or joint carrying connector flags holds a connector.
inline int32_t IsConnectorNode(const CEnvObject* n)
{
    return (n->m_Flags & (ENVOBJ_CONNECTOR | ENVOBJ_CONNECTOR_ALWAYS)) != 0 &&
           (n->m_Kind == ENVOBJ_RIGID || n->m_Kind == ENVOBJ_JOINT);
}

// The placed instance of the world, as far as animated instances use it.
class CEnvInstance
{
public:
    CEnvInstance() = default;
    virtual ~CEnvInstance() = default;
    CEnvInstance(const CEnvInstance&) = delete;
    CEnvInstance& operator=(const CEnvInstance&) = delete;

    void SetDefaults();
    int32_t Init(int32_t kind, CEnvObject* model, const FVEC3* scale, const FVEC3* position,
                 const FVEC3* rotation, uint32_t nameHash);

    virtual int32_t SetPosition(const FVEC3& position);
    virtual int32_t SetRotation(const FVEC3& rotation);
    virtual int32_t SetRotationFlipped(const FVEC3& rotation);
    virtual void RebuildMatrix(const _MATRIX* parent);
    virtual void UpdateMatrix();
    virtual void Invalidate() {}
    virtual void UpdatePose(int32_t /*forceConnectors*/, int32_t /*noBlend*/) {}
    virtual void SetObject(CEnvObject* model) { m_pObject = model; }
    virtual void Render(const void* viewVolume, uint32_t flags);
    virtual void UpdateBounds();
    virtual void UpdateAnimation() {}

    void AttachChild(CEnvInstance* child);
    void Detach();
    void SetTransformMode(int32_t mode, int32_t connector)
    {
        m_TransformMode = mode;
        m_TransformConnector = connector;
    }
    int32_t IsSkeletal() const { return m_pObject && m_pObject->m_ObjectType == ENVOBJ_TYPE_SKELETAL; }

    // Flag words.
    static constexpr uint32_t FLAG_ALWAYS_DRAW = 0x1000;
    static constexpr uint32_t FLAG_CASTS_SHADOWS = 0x2;
    static constexpr uint32_t FLAG_LATE_DRAW = 0x20000;
    static constexpr uint32_t ENV_ANIMATED = 0x2000;
    static constexpr uint32_t ENV_LOD_ENABLED = 0x100000;
    static constexpr uint32_t ENV_LOD_IN_USE = 0x200000;
    static constexpr uint32_t ENV_GROWN = 0x2000000;

    int32_t m_Kind = 0;
    CEnvObject* m_pObject = nullptr;
    _MATRIX m_Matrix{};
    FVEC3 m_Scale{1.0f, 1.0f, 1.0f};
    FVEC3 m_Position{0.0f, 0.0f, 0.0f};
    FVEC3 m_Rotation{0.0f, 0.0f, 0.0f};
    BSPHERE m_Sphere{};
    uint32_t m_Flags = 0;
    uint32_t m_EnvFlags = 0;
    float m_ProjectedSize = 0.0f;
    uint32_t m_NameHash = 0;
    CEnvInstance* m_pParent = nullptr;
    CEnvInstance* m_pFirstChild = nullptr;
    CEnvInstance* m_pNextSibling = nullptr;
    int32_t m_TransformMode = 0;
    int32_t m_TransformConnector = 0;
    uint32_t m_LastDrawFrame = 0;
    // The render context the instance draws through (the world's when null).
    CRenderContext* m_pContext = nullptr;
};
