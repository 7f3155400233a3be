#pragma once
// The placed, skeletally animated object of the world: every soldier, animal
// and animated vehicle part. It adds a skeleton pose to the placed instance:
// per joint a model-space matrix, a world matrix and its inverse, computed from
// animation layers blended per joint by priority and joint groups, overridden
// per joint by scripted matrices, and carried onto instances linked at
// connectors. Attachments, level of detail and drawing live here too.

#include "Tessaro3/Core/memory/BitArray.h"
#include "Tessaro3/Core/memory/FastAllocator.h"
#include "anim/Anim.h"
#include "anim/AnimLayer.h"
#include "anim/Connector.h"
#include "anim/JointOverrideList.h"
#include "anim/ModelNode.h"
#include "render/mesh/SkinObject.h"
#include "world/env/EnvInstance.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CAnim;
class CJointTable;
class CRenderContext;
class CSimpleAnim;
class CTexturePage;
struct CDrawOptions;

// Animation flags.
constexpr uint32_t ANIMFLAG_DRAW_SKINS = 0x1;
constexpr uint32_t ANIMFLAG_DRAW_RIGID = 0x2;
constexpr uint32_t ANIMFLAG_DRAW_VERTEX_ANIM = 0x8;
constexpr uint32_t ANIMFLAG_SKIN_FILL_MODE = 0x20;
constexpr uint32_t ANIMFLAG_VERTEX_FILL_MODE = 0x40;
constexpr uint32_t ANIMFLAG_RIGID_OFF = 0x2000;
constexpr uint32_t ANIMFLAG_POSE_VALID = 0x4000;
constexpr uint32_t ANIMFLAG_POSE_FROZEN = 0x8000;
constexpr uint32_t ANIMFLAG_MOVED = 0x20000;
constexpr uint32_t ANIMFLAG_WORLD_VALID = 0x40000;
constexpr uint32_t ANIMFLAG_SELECTION_DONE = 0x80000;
// The next pose update first takes its keys from the world pose (KeepWorldPose).
constexpr uint32_t ANIMFLAG_KEYS_FROM_WORLD = 0x100000;

// The inverse of an affine matrix (row vectors, translation in row 3); the
// general inverse for anything else, the identity for a singular matrix.
void AffineInverse(const _MATRIX& m, _MATRIX& out);

struct JointBlendState
{
    static constexpr uint32_t BUFFER = 0x1;
    static constexpr uint32_t BLENDING = 0x2;
    static constexpr uint32_t NOT_PLAYING = 0x4;

    CAnimLayer* layer = nullptr;
    const CAnim* anim = nullptr;
    float timer = 0.0f;
    uint8_t mask = 0;
    uint8_t priority = 0;
    uint32_t flags = 0;
};

struct AnimPlayRequest
{
    int32_t layer = 0;
    const CAnim* anim = nullptr;
    int32_t resume = 0; // continue from the layer's frame
    float frameOffset = 0.0f;
    int32_t loops = 0;
    int32_t blend = 0;
    int32_t rateFromAnim = 0;
    float blendRate = 0.0f;
    uint32_t mask = 0;
    uint8_t priority = 0;
    float holdTime = 0.0f;
    int32_t keepAtEnd = 0;
};

// The colours recorded on the instance's skin: the list the skin fills and
// applies (capacity, count, a second count, entries) and the room it points into.
struct ColourizeRecord : SkinColourList
{
    ColourizeRecord() : SkinColourList{0, 0, 0, nullptr} {}
    std::vector<SkinColourEntry> storage;
};

class CAnimInstance : public CEnvInstance
{
public:
    CAnimInstance() = default;
    ~CAnimInstance() override;

    static CAnimInstance* NewInstance(int32_t kind, CEnvObject* model);
    // The world's form: an instance of the given resource set and flags word,
    // its model given by Create.
    static CAnimInstance* NewInstance(CRenderContext* resources, uint32_t flags);
    static void DeleteInstance(CAnimInstance*& instance);
    static void DeleteInstance(CAnimInstance*&& instance) { DeleteInstance(instance); }

    void Init(int32_t kind, CEnvObject* model);
    // 1 on success; 0 for a model whose skeleton does not hold its nodes.
    int32_t Create(int32_t kind, CEnvObject* model, const CAnim* initialAnim, const FVEC3* scale,
                   const FVEC3& position, const FVEC3& rotation, const char* name, int32_t layerCount);
    // The world's form: no layers and no initial animation.
    int32_t Create(int32_t kind, CEnvObject* model, const FVEC3* scale, const FVEC3& position,
                   const FVEC3& rotation, const char* name)
    {
        return Create(kind, model, nullptr, scale, position, rotation, name, 0);
    }
    // Gives back what the instance holds, then what the placed instance holds.
    void Free();
    void CreatePRSLayers(int32_t count);
    CSimpleAnim* CreateSimpleAnim();
    // The three parameters of the model's simple (breathing) animation, as
    // the owner's exertion sets them.
    void SetSimpleAnimParams(float first, float second, float third)
    {
        m_SimpleAnimParams[0] = first;
        m_SimpleAnimParams[1] = second;
        m_SimpleAnimParams[2] = third;
    }

    // Placed-instance operations.
    int32_t SetPosition(const FVEC3& position, int32_t moveChildren) override;
    void SetRotation(const FVEC3& rotation) override;
    void SetRotationFlipped(const FVEC3& rotation) override;
    void RebuildMatrix(const _MATRIX* parent) override;
    void UpdateMatrix() override;
    void Invalidate() override { m_AnimFlags &= ~(ANIMFLAG_POSE_VALID | ANIMFLAG_WORLD_VALID); }
    void UpdatePose(int32_t forceConnectors, int32_t noBlend) override;
    void SetObject(CEnvObject* model) override;
    void Render(const void* viewVolume, uint32_t flags) override;
    void UpdateBounds() override;
    void UpdateAnimation();

    // Play control.
    int32_t PlayAnim(int32_t layer, const CAnim* anim, int32_t loops, int32_t blend, float blendRate);
    int32_t PlayAnimBlend(int32_t layer, const CAnim* anim, int32_t loops, float frameOffset, int32_t blend,
                          float blendRate);
    int32_t ApplyPlayRequest(const AnimPlayRequest& request);
    int32_t SetAnimByName(const char* name);
    void StepAnimation(float dt);
    float GetLayerFrame(int32_t i) const;
    void SetLayerFrame(int32_t i, float frame);
    int32_t GetLayerFrameCount(int32_t i, int32_t& count) const;
    int32_t IsLayerPlaying(int32_t i) const;
    int32_t HasLayerWrapped(int32_t i) const;
    void FireLayerEvents();
    void GetFrameOffset(FVEC3& out, int32_t relative) const;
    const FrameBounds* GetBounds() const;
    CAnimLayer* GetLayer(int32_t i)
    {
        return i >= 0 && i < int32_t(m_Layers.size()) ? &m_Layers[size_t(i)] : nullptr;
    }
    int32_t GetLayerCount() const { return int32_t(m_Layers.size()); }

    // Pose and joints.
    void UpdateJointBlends(int32_t allowBlend);
    int32_t IsPoseValid() const { return (m_AnimFlags & ANIMFLAG_POSE_VALID) != 0; }
    void SetPoseValid(int32_t on) { SetFlag(ANIMFLAG_POSE_VALID, on); }
    void SetWorldValid(int32_t on) { SetFlag(ANIMFLAG_WORLD_VALID, on); }
    int32_t IsBlendDone() const { return (m_AnimFlags & ANIMFLAG_SELECTION_DONE) != 0; }
    void SetBlendDone(int32_t on) { SetFlag(ANIMFLAG_SELECTION_DONE, on); }
    void SetFlags(uint32_t flags) { m_AnimFlags = flags; }
    uint32_t GetFlags() const { return m_AnimFlags; }
    const CJointTable* GetJointTable() const;
    int32_t GetJointPosition(int32_t gameJoint, FVEC3& out, int32_t noUpdate);
    const _MATRIX* GetJointMatrix(int32_t gameJoint, int32_t noUpdate);
    int32_t GetJointPoint(int32_t gameJoint, FVEC3& out, int32_t noUpdate);
    const POSROTKEY* GetJointKey(int32_t j) const { return KeyAt(0, j); }
    void SetJointKey(int32_t j, const POSROTKEY& key);
    // The skeleton's world pose as it stands (a rag doll's last) becomes the
    // keys of its joints at the next pose update, measured against the
    // instance's matrix as it is then: the owner may still place and turn the
    // instance, and the animation played next blends from that pose.
    void KeepWorldPose()
    {
        m_AnimFlags |= ANIMFLAG_KEYS_FROM_WORLD;
        Invalidate();
    }
    const POSROTKEY* GetBlendKey(int32_t j) const { return KeyAt(1, j); }
    int32_t IsJointMarked(int32_t j) const;
    void SetJointBitA(const CEnvObject* node, int32_t on);
    void SetJointBitB(const CEnvObject* node, int32_t on);
    void SetJointOverrides(JointOverrideList* list) { m_pOverrides = list; }
    int32_t CountJoints(const CEnvObject* model);
    static CJointTable* BuildJointTable(const CEnvObject* model);
    const _MATRIX* GetModelMatrices() const { return m_ModelMatrices.data(); }
    const _MATRIX* GetWorldMatrices() const { return m_WorldMatrices.data(); }
    const _MATRIX* GetInverseMatrices() const { return m_InverseMatrices.data(); }
    int32_t GetJointCount() const { return m_JointCount; }
    const JointBlendState* GetBlendState(int32_t node) const
    {
        return node >= 0 && node < int32_t(m_BlendStates.size()) ? &m_BlendStates[size_t(node)] : nullptr;
    }

    // Connectors and attachments.
    int32_t GetConnectorCount() const { return int32_t(m_Connectors.size()); }
    int32_t FindConnector(uint32_t nameHash) const;
    void SetConnectorEnabled(int32_t i, int32_t on)
    {
        if (ValidConnector(i))
            m_Connectors[size_t(i)].SetEnabled(on);
    }
    void ActivateConnector(int32_t i)
    {
        if (ValidConnector(i))
            m_Connectors[size_t(i)].Activate();
    }
    void DeactivateConnector(int32_t i)
    {
        if (ValidConnector(i))
            m_Connectors[size_t(i)].Deactivate();
    }
    CConnector* GetConnector(int32_t i) { return ValidConnector(i) ? &m_Connectors[size_t(i)] : nullptr; }
    void DeactivateUnusedConnectors();
    int32_t AttachToConnector(int32_t i, CEnvObject* object);
    void LinkToConnector(int32_t i, CAnimInstance* instance);
    void LinkToConnector(int32_t i, CEnvInstance* instance);
    // A connector never holds an instance that has left this one.
    void LetGoOfChild(CEnvInstance* child) override;
    CEnvObject* GetAttached(int32_t i) const;
    using CEnvInstance::Detach;
    void Detach(int32_t i);
    void DetachAll();
    const CEnvObject* GetConnectorNode(int32_t i) const
    {
        return ValidConnector(i) ? m_Connectors[size_t(i)].m_pJoint : nullptr;
    }
    const _MATRIX* GetConnectorMatrix(int32_t i) override;
    // The level's node matrices of the current pose.
    int32_t GetNodeMatrix(const CEnvObject* level, _MATRIX& world, _MATRIX& inverse) override;
    void GetConnectorMatrices(int32_t i, _MATRIX& world, _MATRIX& inverseWorld);
    const _MATRIX* UseConnector(int32_t i);
    void UpdateChildBounds();
    void GrowBounds(float radius);
    float GetAttachmentRadius() const { return m_AttachmentRadius; }

    // Level of detail and model swaps.
    void SetLodModel(int32_t i, CEnvObject* model, float factor);
    void EnableLod(int32_t on);
    void UpdateLodDistance();
    void UpdateLod(int32_t allow);
    int32_t GetLodIndex() const { return m_LodIndex; }

    // Textures and colours.
    CTexturePage* GetTexture() const;
    void SetTexture(CTexturePage* page) { m_pOverrideTexture = page; }
    void ClearSkinTextures();
    int32_t AllocateColourizeSkin(int32_t count);
    void ClearColourize();
    int32_t HasColourize() const;
    // Colours (ARGB) the base model's first skin around a random vertex, or
    // around a model-space point and records the colours it gave.
    void ColourizeRandomPoint(uint32_t colour, float radius);
    void ColourizeAtPoint(const FVEC3& point, uint32_t colour, float radius);
    // A random vertex of the base model's first skin, in model space; 0 when
    // there is none.
    int32_t RandomSkinPoint(FVEC3& out) const;
    // After a skinning: the recorded colours into the skin's output, or white
    // into the listed vertices; only while the base model is drawn.
    void ApplyColourize(CSkinObject* skin) const;
    void ApplyColourizeSecond(CSkinObject* skin) const;
    // Steps the two state words of the base model's skins.
    void StepSkinState();

    // Drawing.
    void Draw(int32_t cullTest, int32_t param);
    void DrawSkins(int32_t castShadows, int32_t shadowLight, CTexturePage* texture);
    void DrawStaticParts(int32_t param);
    void DrawVertexAnimParts(int32_t param);
    // Shadow volumes of the shadow parts and of attached objects with a shadow
    // mesh, each with the shadow light taken into its joint's space.
    void DrawShadows();
    // The prepared shadow light (in the instance's space) turned by first as a
    // direction, then by second.
    void TransformByShadowLight(const _MATRIX& first, const _MATRIX& second, FVEC3& out) const;
    // The first of the shadow-light candidates (strongest sampled light first)
    // that exists, is not switched off and is directional or more than 100
    // units above the instance; LIGHT_NONE (255) when none is.
    uint8_t ChooseShadowLight() const;
    // The draw parameters as the meshes take them: the render-effect pair's
    // mode and colour when it names a tinted mode (25 or 26), else none.
    const CDrawOptions* GetDrawParams(CDrawOptions& out) const;
    // The texture factor the skins draw with: the draw parameters' colour,
    // white when they name no tinted mode.
    uint32_t GetTextureFactor() const;
    int32_t HasShadowPrepared() const { return m_ShadowPrepared; }
    const FVEC3& GetPreparedShadowLight() const { return m_ShadowLight; }

    // The camera's level-of-detail scale. The pose stamp and the frame of the
    // last draw are the world's frame counter, g_RenderFrame.
    static float s_LodScale;

private:
    void SetFlag(uint32_t flag, int32_t on)
    {
        if (on)
            m_AnimFlags |= flag;
        else
            m_AnimFlags &= ~flag;
    }
    const POSROTKEY* KeyAt(int32_t buffer, int32_t j) const;
    int32_t ValidConnector(int32_t i) const { return i >= 0 && i < int32_t(m_Connectors.size()); }
    int32_t CollectNodes(const CEnvObject* model, std::vector<const CEnvObject*>& nodes) const;
    void BuildConnectors();
    void FillKeyBuffers();
    void PoseWalk(int32_t forceConnectors, int32_t noBlend, int32_t restOnly);
    void KeysFromWorldPose();
    float FrameDelta() const;

public:
    CJointTable* m_pJointTable = nullptr;
    std::vector<CConnector> m_Connectors;
    uint32_t m_PoseStamp = 0;
    int32_t m_NodeCount = 0;
    int32_t m_JointCount = 0;
    std::vector<_MATRIX> m_ModelMatrices;
    std::vector<_MATRIX> m_WorldMatrices;
    std::vector<_MATRIX> m_InverseMatrices;
    CEnvObject* m_pBaseModel = nullptr;
    CEnvObject* m_pLodModels[2] = {nullptr, nullptr};
    float m_LodFactors[2] = {0.0f, 0.0f};
    CJointTable* m_pLodJointTables[2] = {nullptr, nullptr};
    int32_t m_LodIndex = 0;
    float m_LodProjectedSize = 0.0f;
    CSimpleAnim* m_pSimpleAnim = nullptr;
    float m_SimpleAnimParams[3] = {0.0f, 0.0f, 0.0f};
    uint32_t m_AnimFlags = ANIMFLAG_DRAW_RIGID;
    JointOverrideList* m_pOverrides = nullptr;
    CTexturePage* m_pOverrideTexture = nullptr;
    int32_t m_SkinBoneCount = 0;
    int32_t m_KeyBufferNumbers[2] = {-1, 0};
    std::vector<POSROTKEY> m_KeyBuffers[2];
    ColourizeRecord* m_pColourize = nullptr;
    std::vector<CAnimLayer> m_Layers;
    std::vector<JointBlendState> m_BlendStates;
    CBitArray m_HiddenJoints;
    CBitArray m_HiddenSkins;
    float m_AttachmentRadius = 0.0f;
    // The rest bounds of the model: its box and sphere over the whole hierarchy.
    FrameBounds m_RestBounds{};
    // The model's nodes in list order and, per node, its connector or -1.
    std::vector<const CEnvObject*> m_Nodes;
    std::vector<int32_t> m_NodeConnector;
    // The shadow of the current draw: prepared or not, and its light in the
    // instance's space.
    int32_t m_ShadowPrepared = 0;
    FVEC3 m_ShadowLight{0.0f, -1.0f, 0.0f};
};

// The pool of animated instances ("AnimInstances"; the world makes its heap
// per level). An element given back releases what its instance holds.
FAST_ALLOCATOR_OWNER_TEXTS(class, CAnimInstance);
template <> struct FastAllocatorRelease<CAnimInstance>
{
    static void Run(CAnimInstance* instance) { instance->Free(); }
};
extern CFastAllocator<CAnimInstance> g_AnimInstancePool;

// Builds the rag-doll joint look-ups of an instance's model when the instance
// sets up its layers; the physics bodies install it. None builds nothing.
using RagdollLookupCall = void (*)(CAnimInstance* instance);
extern RagdollLookupCall g_pfnGenerateRagdollLookups;

// Gives the world the calls that make, free and step animated instances.
void InstallAnimatedInstanceCalls();
