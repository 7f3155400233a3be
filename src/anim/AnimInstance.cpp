/*
 * Poses an instance of a jointed model: layers pick an animation for each joint, keys are sampled
 * or blended, and model, world and inverse world matrices come out. Create comes first, because it
 * checks the skeleton and sizes the arrays that the later steps index. StepAnimation moves the
 * layers on and marks the pose stale; UpdatePose rebuilds it when needed, with UpdateJointBlends
 * choosing layers and PoseWalk going through the nodes, parents first. Bits in m_AnimFlags tell
 * which of these results still hold. Instances linked to a connector are stepped and placed along
 * with their parent.
 */
#include "anim/AnimInstance.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "anim/Anim.h"
#include "anim/AnimManager.h"
#include "anim/JointTable.h"
#include "anim/SimpleAnim.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Optional hook: CreatePRSLayers calls it once the layers and key buffers are in place, and null
// means no call.
RagdollLookupCall g_pfnGenerateRagdollLookups = nullptr;

float CAnimInstance::s_LodScale = 1.0f;

namespace
{
// The local matrix of every hidden joint: the identity scaled by 0.001, which
// shrinks the joint and everything below it to nothing.
_MATRIX s_HiddenMatrix;

// One matrix serves all instances and gets the same value each time, so repeated calls from Create
// change nothing. The scale is small but not zero: its determinant of about 1e-9 can still be
// inverted, where zero would make AffineInverse fall back to the identity.
void RebuildHiddenMatrix()
{
    s_HiddenMatrix.Identity();
    s_HiddenMatrix.ScaleUniform(0.001f);
}

// Points are row vectors, so a is applied first and b second: local times parent gives model
// space. The result must not be a or b, because elements are written while others are still being
// read; that is why callers go through a separate product matrix.
inline void MultiplyInto(const _MATRIX& a, const _MATRIX& b, _MATRIX& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
}

} // namespace

// Inverts the 3x3 part by cofactors and sends the translation back through it. A scale of 2 with a
// translation of 10 in x becomes a scale of 0.5 with a translation of -5. A last column other than
// 0, 0, 0, 1 goes to the general inverse, and a matrix that cannot be inverted gives the identity.
void AffineInverse(const _MATRIX& m, _MATRIX& out)
{
    if (m.m[0][3] != 0.0f || m.m[1][3] != 0.0f || m.m[2][3] != 0.0f || m.m[3][3] != 1.0f)
    {
        if (!m.Inverse(out))
            out.Identity();
        return;
    }
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // The cofactors of the first row serve twice: for the determinant and, divided by it, as the
    // first column of the inverse.
    const float A = e * i - f * h, B = f * g - d * i, C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    if (det == 0.0f)
    {
        out.Identity();
        return;
    }
    const float s = 1.0f / det;
    out.m[0][0] = A * s;
    out.m[0][1] = (c * h - b * i) * s;
    out.m[0][2] = (b * f - c * e) * s;
    out.m[1][0] = B * s;
    out.m[1][1] = (a * i - c * g) * s;
    out.m[1][2] = (c * d - a * f) * s;
    out.m[2][0] = C * s;
    out.m[2][1] = (b * g - a * h) * s;
    out.m[2][2] = (a * e - b * d) * s;
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
    const float tx = m.m[3][0], ty = m.m[3][1], tz = m.m[3][2];
    out.m[3][0] = -(tx * out.m[0][0] + ty * out.m[1][0] + tz * out.m[2][0]);
    out.m[3][1] = -(tx * out.m[0][1] + ty * out.m[1][1] + tz * out.m[2][1]);
    out.m[3][2] = -(tx * out.m[0][2] + ty * out.m[1][2] + tz * out.m[2][2]);
    out.m[3][3] = 1.0f;
}

CAnimInstance::~CAnimInstance()
{
    Free();
}

CFastAllocator<CAnimInstance> g_AnimInstancePool;

CAnimInstance* CAnimInstance::NewInstance(int32_t kind, CEnvObject* model)
{
    CAnimInstance* instance = g_AnimInstancePool.New();
    if (instance)
        instance->Init(kind, model);
    return instance;
}

CAnimInstance* CAnimInstance::NewInstance(CRenderContext* resources, uint32_t flags)
{
    CAnimInstance* instance = NewInstance(0, nullptr);
    if (instance)
    {
        // A null context keeps the one that Init left in place.
        instance->m_pResources = resources ? resources : instance->m_pResources;
        instance->m_Flags = flags;
    }
    return instance;
}

void CAnimInstance::DeleteInstance(CAnimInstance*& instance)
{
    g_AnimInstancePool.Delete(&instance);
}

// Begins with Free, so a reused instance lets go of its linked children and arrays before the
// fields that describe them are overwritten.
void CAnimInstance::Init(int32_t kind, CEnvObject* model)
{
    Free();
    SetDefaults(nullptr, 0);
    m_Kind = kind;
    m_pObject = model;
    m_pJointTable = nullptr;
    m_PoseStamp = 0;
    m_NodeCount = m_JointCount = 0;
    m_pBaseModel = nullptr;
    m_pLodModels[0] = m_pLodModels[1] = nullptr;
    m_LodFactors[0] = m_LodFactors[1] = 0.0f;
    m_pLodJointTables[0] = m_pLodJointTables[1] = nullptr;
    m_LodIndex = 0;
    m_LodProjectedSize = 0.0f;
    m_AnimFlags = ANIMFLAG_DRAW_RIGID;
    m_pOverrides = nullptr;
    m_pOverrideTexture = nullptr;
    m_SkinBoneCount = 0;
    m_KeyBufferNumbers[0] = -1;
    m_KeyBufferNumbers[1] = 0;
    m_AttachmentRadius = 0.0f;
    m_RestBounds = FrameBounds{};
    m_pfnDrawCallback = nullptr;
    // StepAnimation and the animationFlags call test this bit before they cast a base instance to
    // this class.
    m_State |= EISTATE_ANIMATED;
}

// Succeeds only when the chain holds exactly as many nodes as the skeleton counts, each with an
// index inside it and each parent ahead of its children. PoseWalk depends on this: it indexes by
// joint without checks and expects a parent's matrix to be ready. After a 0 the vector may be
// partly filled.
int32_t CAnimInstance::CollectNodes(const CEnvObject* model, std::vector<const CEnvObject*>& nodes) const
{
    nodes.clear();
    const EvoTransformData* sk = GetSkeleton(model);
    if (!sk)
        return 0;
    for (const CEnvObject* n = model; n; n = n->m_pNextLevel)
    {
        // The size test also ends a chain that loops back on itself.
        if (int32_t(nodes.size()) >= sk->count || n->m_NodeIndex < 0 || n->m_NodeIndex >= sk->count)
            return 0;
        // A parent precedes its child in the chain.
        if (n->m_pParentLevel && std::find(nodes.begin(), nodes.end(), n->m_pParentLevel) == nodes.end())
            return 0;
        nodes.push_back(n);
    }
    return int32_t(nodes.size()) == sk->count;
}

// On a fresh instance a result of 0 leaves it placed but without nodes, layers or matrices:
// UpdatePose then does nothing and GetJointMatrix gives null.
int32_t CAnimInstance::Create(int32_t kind, CEnvObject* model, const CAnim* initialAnim, const FVEC3* scale,
                              const FVEC3& position, const FVEC3& rotation, const char* name,
                              int32_t layerCount)
{
    // Placed in any case; a model whose skeleton does not hold its nodes is
    // refused as a skeleton and the instance keeps no pose.
    CEnvInstance::Init(kind, model, scale, position, rotation, name);
    std::vector<const CEnvObject*> nodes;
    if (!CollectNodes(model, nodes))
    {
        LogError("CAnimInstance::Create", "model 0x%X: its skeleton does not hold its nodes",
                 model ? model->m_NameHash : 0u);
        return 0;
    }
    m_pBaseModel = model;
    m_Nodes = std::move(nodes);
    m_NodeCount = m_JointCount = GetSkeleton(model)->count;
    m_RestBounds.box = model->m_BoxB;
    m_RestBounds.sphere = model->m_SphereB;
    // Needs the joint count set just above; with a count of 0 it would make no layers.
    CreatePRSLayers(layerCount);
    Invalidate();

    m_HiddenJoints.Allocate(uint32_t(m_JointCount));
    m_HiddenSkins.Allocate(uint32_t(m_JointCount));
    // These bits go by the node's own index, the joint number, and not by its place in the chain.
    for (const CEnvObject* n : m_Nodes)
    {
        if (n->m_Flags & NODEFLAG_HIDDEN_JOINT)
            m_HiddenJoints.Set(uint32_t(n->m_NodeIndex));
        if (n->m_Flags & NODEFLAG_HIDDEN_SKIN)
            m_HiddenSkins.Set(uint32_t(n->m_NodeIndex));
    }
    RebuildHiddenMatrix();

    _MATRIX zero{};
    m_ModelMatrices.assign(size_t(m_JointCount), zero);
    m_WorldMatrices.assign(size_t(m_JointCount), zero);
    m_InverseMatrices.assign(size_t(m_JointCount), zero);
    // GetJointMatrix falls back to joint 0, so that joint holds a usable matrix even before the
    // first walk.
    m_WorldMatrices[0].Identity();
    m_InverseMatrices[0].Identity();

    BuildConnectors();
    CountJoints(model);
    // The threshold is written into the model's nodes, hence the cast, so it holds for other
    // instances of the same model too.
    if (model->m_Flags & EOFLAG_ANIMATED)
        for (const CEnvObject* n : m_Nodes)
            if (n->m_MeshKind == NODEKIND_RIGID)
                const_cast<CEnvObject*>(n)->m_DrawThreshold = 0.2f;
    // A request without an animation empties the layer. As nothing is playing yet, it also builds
    // the rest pose at once. A layer that does not exist refuses the request, so a single layer is
    // fine here.
    PlayAnim(0, nullptr, ANIM_LOOP_FOREVER, 0, 3.0f);
    PlayAnim(1, nullptr, ANIM_LOOP_FOREVER, 0, 3.0f);
    if (!m_pJointTable)
        m_pJointTable = BuildJointTable(model);
    // No layer has an animation at this point, so the request poses the first frame immediately
    // and without a blend.
    if (!m_Layers.empty())
        PlayAnim(0, initialAnim, ANIM_LOOP_FOREVER, 0, 3.0f);
    return 1;
}

// m_NodeConnector runs parallel to m_Nodes: -1 for a plain node, otherwise a place in
// m_Connectors. It holds indexes and not pointers, because the connector vector may move its
// elements as it grows.
void CAnimInstance::BuildConnectors()
{
    m_Connectors.clear();
    m_NodeConnector.assign(m_Nodes.size(), -1);
    for (size_t k = 0; k < m_Nodes.size(); ++k)
    {
        const CEnvObject* n = m_Nodes[k];
        if (!IsConnectorNode(n))
            continue;
        int32_t hasChild = 0;
        for (const CEnvObject* o : m_Nodes)
            if (o->m_pParentLevel == n)
                hasChild = 1;
        // The test for children comes first: a node with children gets 0x11 even if its flags
        // would choose 0x18. For a childless node EOFLAG_8000 wins over EOFLAG_LISTED_CONNECTOR.
        uint32_t kind = hasChild                                 ? 0x11u
                        : (n->m_Flags & EOFLAG_8000)             ? 0x18u
                        : (n->m_Flags & EOFLAG_LISTED_CONNECTOR) ? 0x11u
                                                                 : 0u;
        CConnector c;
        c.Setup(n, kind);
        m_NodeConnector[k] = int32_t(m_Connectors.size());
        m_Connectors.push_back(c);
    }
}

// Linked children are found through the connectors, so they are detached before those are cleared.
// They are instances in their own right and are let go, not deleted.
void CAnimInstance::Free()
{
    for (CConnector& c : m_Connectors)
        if (CEnvInstance* child = c.GetLinked())
        {
            child->SetTransformMode(0, 0);
            child->Detach();
        }
    m_ModelMatrices.clear();
    m_WorldMatrices.clear();
    m_InverseMatrices.clear();
    m_BlendStates.clear();
    m_Layers.clear();
    m_KeyBuffers[0].clear();
    m_KeyBuffers[1].clear();
    TrackedDelete("CAnimInstance::Free", m_pColourize);
    m_Connectors.clear();
    m_NodeConnector.clear();
    m_Nodes.clear();
    TrackedDelete("CAnimInstance::Free", m_pSimpleAnim);
    // The overrides belong to someone else: the pointer is dropped and nothing is deleted, unlike
    // the two objects released above.
    m_pOverrides = nullptr;
    CEnvInstance::Free();
}

// Both buffers start from the rest keys, so the first blend begins at the rest pose whichever
// buffer a joint reads. A joint the skeleton does not cover gets a zero position and no turn.
void CAnimInstance::FillKeyBuffers()
{
    const EvoTransformData* sk = GetSkeleton(m_pObject);
    for (std::vector<POSROTKEY>& buffer : m_KeyBuffers)
    {
        buffer.resize(size_t(m_JointCount));
        for (int32_t j = 0; j < m_JointCount; ++j)
            buffer[size_t(j)] = sk && j < sk->count ? RestKey(*sk, j) : POSROTKEY{{0, 0, 0}, {0, 0, 0, 1}};
    }
    m_KeyBufferNumbers[0] = 0;
    m_KeyBufferNumbers[1] = 1;
}

// With a count below 1 the instance has no layers, and UpdatePose then builds the model's rest
// pose only.
void CAnimInstance::CreatePRSLayers(int32_t count)
{
    m_Layers.clear();
    m_BlendStates.clear();
    m_KeyBuffers[0].clear();
    m_KeyBuffers[1].clear();
    if (count < 1 || m_JointCount < 1)
        return;
    m_Layers.resize(size_t(count));
    for (CAnimLayer& layer : m_Layers)
        layer.CreateRemapTable(m_JointCount);
    // The states hold pointers into m_Layers, so that vector must not be resized without setting
    // them again.
    m_BlendStates.assign(size_t(m_JointCount), JointBlendState{});
    for (JointBlendState& s : m_BlendStates)
        s.layer = &m_Layers[0];
    FillKeyBuffers();
    if (g_pfnGenerateRagdollLookups)
        g_pfnGenerateRagdollLookups(this);
}

// Made on the first call and kept. From then on StepAnimation applies it in place of the layers,
// and FireLayerEvents does nothing.
CSimpleAnim* CAnimInstance::CreateSimpleAnim()
{
    if (!m_pSimpleAnim)
        m_pSimpleAnim = TrackedNew<CSimpleAnim>("CAnimInstance::CreateSimpleAnim", 20).release();
    return m_pSimpleAnim;
}

int32_t CAnimInstance::SetPosition(const FVEC3& position, int32_t moveChildren)
{
    if (!CEnvInstance::SetPosition(position, moveChildren))
        return 0;
    // The world matrices include the instance's own matrix, so a move makes them stale although no
    // key has changed.
    Invalidate();
    m_AnimFlags |= ANIMFLAG_MOVED;
    return 1;
}

// The rotation and the flip bit are compared around the base call, so setting the same rotation
// again keeps the pose already built.
void CAnimInstance::SetRotation(const FVEC3& rotation)
{
    const FVEC3 before = m_Rotation;
    const uint32_t flipped = m_State & EISTATE_Y_FLIPPED;
    CEnvInstance::SetRotation(rotation);
    if (m_Rotation != before || (m_State & EISTATE_Y_FLIPPED) != flipped)
        Invalidate();
}

void CAnimInstance::SetRotationFlipped(const FVEC3& rotation)
{
    const FVEC3 before = m_Rotation;
    const uint32_t flipped = m_State & EISTATE_Y_FLIPPED;
    CEnvInstance::SetRotationFlipped(rotation);
    if (m_Rotation != before || (m_State & EISTATE_Y_FLIPPED) != flipped)
    {
        Invalidate();
        m_AnimFlags |= ANIMFLAG_MOVED;
    }
}

// The world matrices were multiplied by the old instance matrix and have to be made again.
void CAnimInstance::RebuildMatrix(const _MATRIX* parent)
{
    CEnvInstance::RebuildMatrix(parent);
    Invalidate();
}

void CAnimInstance::UpdateMatrix()
{
    CEnvInstance::UpdateMatrix();
    Invalidate();
}

int32_t CAnimInstance::PlayAnim(int32_t layer, const CAnim* anim, int32_t loops, int32_t blend,
                                float blendRate)
{
    AnimPlayRequest r;
    r.layer = layer;
    r.anim = anim;
    r.loops = loops;
    r.blend = blend;
    r.blendRate = blendRate;
    // Layer 0 asks for all 16 mask bits. Other layers ask for 120, bits 3 to 6, so they move only
    // nodes whose m_BodyPartMask has one of those.
    r.mask = layer == 0 ? 0xffffu : 120u;
    r.priority = 25;
    r.keepAtEnd = 1;
    return ApplyPlayRequest(r);
}

int32_t CAnimInstance::PlayAnimBlend(int32_t layer, const CAnim* anim, int32_t loops, float frameOffset,
                                     int32_t blend, float blendRate)
{
    AnimPlayRequest r;
    r.layer = layer;
    r.anim = anim;
    // Unlike PlayAnim, this goes on from the layer's present frame: at frame 12.5 with an offset
    // of 2 the new animation starts at 14.5. A layer without an animation counts as frame 0.
    r.resume = 1;
    r.frameOffset = frameOffset;
    r.loops = loops;
    r.blend = blend;
    r.blendRate = blendRate;
    r.mask = layer == 0 ? 0xffffu : 120u;
    r.priority = 25;
    r.keepAtEnd = 1;
    return ApplyPlayRequest(r);
}

// Gives one layer its new animation and settings, then restarts the blend of the joints it may
// take over. The result is 0, with nothing changed, when the layer does not exist.
int32_t CAnimInstance::ApplyPlayRequest(const AnimPlayRequest& r)
{
    if (m_Layers.empty() || r.layer < 0 || r.layer >= int32_t(m_Layers.size()))
        return 0;
    CAnimLayer& layer = m_Layers[size_t(r.layer)];
    // Adding the layer number lets a higher layer win at equal priority: 25 becomes 25 on layer 0
    // and 26 on layer 1. Only the low eight bits are kept.
    const uint8_t e = uint8_t((r.priority + r.layer) & 0xFF);
    // Has to be found out before SetAnim below, which may give this layer its first animation.
    int32_t idle = 1;
    for (const CAnimLayer& l : m_Layers)
        if (l.m_pAnim)
            idle = 0;
    const int32_t changed = r.anim != layer.m_pAnim;
    if (r.anim && changed)
        layer.BuildRemap(m_pObject, r.anim);
    // Asking again for the animation that is already playing keeps its frame and only renews the
    // settings further down. One that has stopped starts again.
    if (changed || !(layer.m_Flags & CAnimLayer::PLAYING))
    {
        float start = 0.0f;
        // The old frame must be read here, before SetAnim puts the new start in its place.
        if (r.resume)
            start = (layer.m_pAnim ? layer.m_Frame : 0.0f) + r.frameOffset;
        layer.SetAnim(r.anim, start);
    }
    auto setFlag = [&layer](uint8_t flag, int32_t on)
    {
        if (on)
            layer.m_Flags |= flag;
        else
            layer.m_Flags &= uint8_t(~flag);
    };
    setFlag(CAnimLayer::BLEND_REQUESTED, r.blend);
    setFlag(CAnimLayer::BLENDING, r.blend);
    setFlag(CAnimLayer::RATE_FROM_ANIM, r.rateFromAnim);
    // A joint is touched only if its mask shares a bit with the request and its present priority
    // is not higher. Clearing its blend bit makes PoseWalk go straight to the new animation.
    if (changed)
        for (size_t k = 0; k < m_Nodes.size() && k < m_BlendStates.size(); ++k)
        {
            JointBlendState& s = m_BlendStates[k];
            if ((m_Nodes[k]->m_BodyPartMask & r.mask) && s.priority <= e)
            {
                s.timer = 0.0f;
                if (r.blend)
                    s.flags |= JointBlendState::BLENDING;
                else
                    s.flags &= ~JointBlendState::BLENDING;
            }
        }
    if (r.anim)
    {
        layer.SetLoops(r.loops, r.keepAtEnd == 0);
        layer.m_Mask = r.mask;
        layer.m_Priority = e;
        layer.m_HoldTime = r.holdTime;
        setFlag(CAnimLayer::HOLDING, r.holdTime != 0.0f);
    }
    else
    {
        // With a mask and priority of 0 the emptied layer has no claim on a joint.
        layer.SetLoops(0, 0);
        layer.m_Mask = 0;
        layer.m_Priority = 0;
        layer.m_HoldTime = 0.0f;
        setFlag(CAnimLayer::HOLDING, 0);
    }
    // PoseWalk adds dt times this rate to a joint's timer and ends the blend at 1, so a rate of 3
    // ends it once dt adds up to a third.
    layer.m_BlendRate = (r.rateFromAnim && r.anim) ? r.anim->m_FramesPerSecond : r.blendRate;
    // Makes UpdateJointBlends choose a layer for every joint again, now with the new masks and
    // priorities.
    m_AnimFlags &= ~ANIMFLAG_SELECTION_DONE;
    // The pose built before the request is stale: drawn or asked for before
    // the layers step again it would show the previous animation's pose.
    Invalidate();
    // Nothing was playing before, so there is no earlier pose worth blending from: the new one is
    // built at once, with blending off.
    if (idle)
        UpdatePose(0, 1);
    return 1;
}

// Null, "NOANIM" and a name too long for the buffer leave the present animation running. Without a
// manager, or when it returns null, layer 0 is emptied. The result is 1 in each case.
int32_t CAnimInstance::SetAnimByName(const char* name)
{
    if (!name || std::strcmp(name, "NOANIM") == 0)
        return 1;
    char path[512];
    if (std::snprintf(path, sizeof(path), "%s.prs", name) >= int(sizeof(path)))
        return 1;
    const CAnim* anim = g_pAnimManager ? g_pAnimManager->AddAnimation(path) : nullptr;
    PlayAnim(0, anim, ANIM_LOOP_FOREVER, 0, 3.0f);
    return 1;
}

float CAnimInstance::FrameDelta() const
{
    return GameFrameDelta();
}

void CAnimInstance::UpdateAnimation()
{
    StepAnimation(FrameDelta());
}

// A simple animation takes the place of the layers. Otherwise the layers report two things: the
// return value of Step asks for a new choice of layers, and changed marks the pose stale.
void CAnimInstance::StepAnimation(float dt)
{
    if (m_pSimpleAnim)
        m_pSimpleAnim->Apply(this, dt);
    else
    {
        int32_t changed = 0;
        for (CAnimLayer& layer : m_Layers)
            if (layer.Step(dt, changed))
                m_AnimFlags &= ~ANIMFLAG_SELECTION_DONE;
        if (changed)
            Invalidate();
    }
    // Linked children advance by the same dt as their parent. Both tests come before the cast,
    // since a connector can also hold an instance that is not of this class.
    for (size_t k = 0; k < m_Nodes.size(); ++k)
        if (m_NodeConnector[k] >= 0)
            if (CEnvInstance* child = m_Connectors[size_t(m_NodeConnector[k])].GetLinked();
                child && (child->m_State & EISTATE_ANIMATED) && IsSkeletalModel(child->m_pObject))
                static_cast<CAnimInstance*>(child)->StepAnimation(dt);
}

float CAnimInstance::GetLayerFrame(int32_t i) const
{
    return i >= 0 && i < int32_t(m_Layers.size()) ? m_Layers[size_t(i)].m_Frame : 0.0f;
}

// A negative frame becomes 0. The upper end is not limited here.
void CAnimInstance::SetLayerFrame(int32_t i, float frame)
{
    Invalidate();
    if (i >= 0 && i < int32_t(m_Layers.size()))
        m_Layers[size_t(i)].m_Frame = frame < 0.0f ? 0.0f : frame;
}

int32_t CAnimInstance::GetLayerFrameCount(int32_t i, int32_t& count) const
{
    count = 0;
    if (i < 0 || i >= int32_t(m_Layers.size()) || !m_Layers[size_t(i)].m_pAnim)
        return 0;
    count = m_Layers[size_t(i)].m_pAnim->m_FrameCount;
    return 1;
}

int32_t CAnimInstance::IsLayerPlaying(int32_t i) const
{
    return i >= 0 && i < int32_t(m_Layers.size()) && (m_Layers[size_t(i)].m_Flags & CAnimLayer::PLAYING);
}

int32_t CAnimInstance::HasLayerWrapped(int32_t i) const
{
    return i >= 0 && i < int32_t(m_Layers.size()) && (m_Layers[size_t(i)].m_Flags & CAnimLayer::WRAPPED);
}

// Only layer 0 fires events; the other layers play silently.
void CAnimInstance::FireLayerEvents()
{
    if (!m_pSimpleAnim && !m_Layers.empty())
        m_Layers[0].FireEvents(this);
}

// Takes the position from track 1 of layer 0 directly, without the joint remap and without
// interpolation between frames. Frames wrap: with 20 keys, frame 23 reads key 3. A relative offset
// is measured from the first key. Where there is nothing to read, the offset is zero.
void CAnimInstance::GetFrameOffset(FVEC3& out, int32_t relative) const
{
    out = FVEC3(0.0f, 0.0f, 0.0f);
    if (m_Layers.empty() || !m_Layers[0].m_pAnim || m_Layers[0].m_pAnim->m_Tracks.size() < 2)
        return;
    const CPRSAnim& track = m_Layers[0].m_pAnim->m_Tracks[1];
    if (track.m_Keys.empty())
        return;
    const int32_t frame = int32_t(m_Layers[0].m_Frame);
    out = track.m_Keys[size_t(frame < 0 ? 0 : frame) % track.m_Keys.size()].position;
    if (relative)
        out -= track.m_Keys[0].position;
}

// Follows layer 0 only. Without an animation or frame bounds there, it gives the rest bounds, so
// the result is not null.
const FrameBounds* CAnimInstance::GetBounds() const
{
    if (!m_Layers.empty() && m_Layers[0].m_pAnim)
        if (const FrameBounds* b = m_Layers[0].m_pAnim->GetBounds(int32_t(m_Layers[0].m_Frame)))
            return b;
    return &m_RestBounds;
}

// Gives each joint the layer of highest priority that has an animation and shares a mask bit with
// its node. The choice stands until ANIMFLAG_SELECTION_DONE is cleared, by a new request or a
// layer's step.
void CAnimInstance::UpdateJointBlends(int32_t allowBlend)
{
    if (m_BlendStates.empty() || (m_AnimFlags & ANIMFLAG_SELECTION_DONE))
        return;
    for (size_t k = 0; k < m_Nodes.size(); ++k)
    {
        JointBlendState& s = m_BlendStates[k];
        const uint32_t groups = m_Nodes[k]->m_BodyPartMask;
        const CAnimLayer* prevLayer = s.layer;
        const CAnim* prevAnim = s.anim;
        const uint8_t prevMask = s.mask;
        const uint32_t prevNotPlaying = s.flags & JointBlendState::NOT_PLAYING;
        s.layer = nullptr;
        s.anim = nullptr;
        s.priority = 0;
        // The comparison accepts equal priority, so the later of two equal layers wins.
        for (CAnimLayer& l : m_Layers)
            if (l.m_pAnim && (l.m_Mask & groups) && l.m_Priority >= s.priority)
            {
                s.layer = &l;
                s.anim = l.m_pAnim;
                s.priority = l.m_Priority;
            }
        // Falling back to layer 0 keeps the pointer usable: the tests below read its flags even
        // when no layer claims the joint.
        if (!s.layer)
        {
            s.layer = &m_Layers[0];
            s.anim = nullptr;
            s.priority = 0;
        }
        s.mask = uint8_t(s.layer->m_Mask & groups);
        if (s.layer->m_Flags & CAnimLayer::PLAYING)
            s.flags &= ~JointBlendState::NOT_PLAYING;
        else
            s.flags |= JointBlendState::NOT_PLAYING;
        const int32_t changed = s.layer != prevLayer || s.anim != prevAnim || s.mask != prevMask ||
                                (s.flags & JointBlendState::NOT_PLAYING) != prevNotPlaying;
        // Flipping the bit swaps the roles of the two key buffers. A joint that was writing buffer
        // 1 now reads it as the start of the blend and writes buffer 0, so the blend begins at the
        // last pose shown. BUFFER has to be bit 0, because PoseWalk uses it as an index.
        if (changed && (s.flags & JointBlendState::BLENDING) && allowBlend == 1)
            s.flags ^= JointBlendState::BUFFER;
        else if (allowBlend == 0)
        {
            s.flags &= ~JointBlendState::BLENDING;
            s.timer = 0.0f;
        }
    }
    m_AnimFlags |= ANIMFLAG_SELECTION_DONE;
}

// Does nothing while the pose is frozen or there are no nodes, and does not walk again while the
// built pose is still valid. Without layers it poses the model at rest.
void CAnimInstance::UpdatePose(int32_t forceConnectors, int32_t noBlend)
{
    if ((m_AnimFlags & ANIMFLAG_POSE_FROZEN) || m_Nodes.empty())
        return;
    if (m_Layers.empty())
    {
        if (!(m_AnimFlags & ANIMFLAG_POSE_VALID))
            PoseWalk(forceConnectors, noBlend, 1);
        return;
    }
    // Must come before the walk, so that a blend starts from the joints' present world pose and
    // not from older keys.
    if (m_AnimFlags & ANIMFLAG_KEYS_FROM_WORLD)
        KeysFromWorldPose();
    UpdateJointBlends(noBlend == 0);
    if (m_AnimFlags & ANIMFLAG_POSE_VALID)
        return;
    PoseWalk(forceConnectors, noBlend, 0);
}

// Undoes what PoseWalk does: world times the inverse instance matrix gives model space, and that
// times the parent's inverse gives the local matrix, from which a key is taken. The request bit is
// cleared first, so it runs once for each request.
void CAnimInstance::KeysFromWorldPose()
{
    m_AnimFlags &= ~ANIMFLAG_KEYS_FROM_WORLD;
    // The smallest of the four sizes keeps a joint index inside every array used below.
    const size_t count = std::min(
        {m_WorldMatrices.size(), m_ModelMatrices.size(), m_KeyBuffers[0].size(), m_KeyBuffers[1].size()});
    _MATRIX toInstance;
    AffineInverse(m_Matrix, toInstance);
    // The nodes come parents first: each joint's model matrix is made from
    // the world pose before its children ask for it.
    for (const CEnvObject* n : m_Nodes)
    {
        const int32_t j = n->m_NodeIndex;
        if (j < 0 || size_t(j) >= count)
            continue;
        _MATRIX& model = m_ModelMatrices[size_t(j)];
        MultiplyInto(m_WorldMatrices[size_t(j)], toInstance, model);
        const int32_t parent = n->m_pParentLevel ? n->m_pParentLevel->m_NodeIndex : -1;
        // A marked joint, and one under it, is drawn shrunk whatever its key.
        if (m_HiddenJoints.Test(uint32_t(j)) || (parent >= 0 && m_HiddenJoints.Test(uint32_t(parent))))
            continue;
        _MATRIX local = model;
        if (parent >= 0 && size_t(parent) < count)
        {
            _MATRIX fromParent;
            AffineInverse(m_ModelMatrices[size_t(parent)], fromParent);
            MultiplyInto(model, fromParent, local);
        }
        // The instance's scale leaves the rotation rows: a key holds a turn.
        for (int32_t r = 0; r < 3; ++r)
        {
            const float length = std::sqrt(local.m[r][0] * local.m[r][0] + local.m[r][1] * local.m[r][1] +
                                           local.m[r][2] * local.m[r][2]);
            if (length > 0.0f)
                for (int32_t c = 0; c < 3; ++c)
                    local.m[r][c] /= length;
        }
        POSROTKEY key{local.GetTranslation(), {0.0f, 0.0f, 0.0f, 1.0f}};
        QuaternionFromMatrix(local, key.rotation);
        // Both buffers get the key, so it does not matter which one the joint blends from next.
        m_KeyBuffers[0][size_t(j)] = key;
        m_KeyBuffers[1][size_t(j)] = key;
    }
}

// Builds the three matrices of each joint in one pass. Two indexes are in use: k, the place in the
// chain, for blend states and connectors, and j, the joint number, for matrices, key buffers and
// hidden bits. They may differ, so they must not be mixed.
void CAnimInstance::PoseWalk(int32_t forceConnectors, int32_t noBlend, int32_t restOnly)
{
    m_PoseStamp = uint32_t(g_RenderFrame);
    m_AnimFlags &= ~ANIMFLAG_MOVED;
    const EvoTransformData& sk = *GetSkeleton(m_pObject);
    const float dt = FrameDelta();
    _MATRIX local, product;
    POSROTKEY target;
    for (size_t k = 0; k < m_Nodes.size(); ++k)
    {
        const CEnvObject* n = m_Nodes[k];
        const int32_t j = n->m_NodeIndex;
        const int32_t ci = m_NodeConnector[k];
        // A connector that is neither active nor always on is passed over unless forced, and its
        // joint keeps its earlier matrices.
        if (ci >= 0 && !forceConnectors &&
            !(m_Connectors[size_t(ci)].m_Flags & (CConnector::ACTIVE | CConnector::ALWAYS)))
            continue;
        // Hiding wins over animation and overrides. Joints below shrink too, because they are
        // multiplied by this one's matrix.
        const int32_t hidden = m_HiddenJoints.Test(uint32_t(j));
        if (hidden)
            local = s_HiddenMatrix;
        else if (restOnly)
            local = sk.matrices[j];
        else
        {
            JointBlendState& s = m_BlendStates[k];
            const int32_t cur = int32_t(s.flags & JointBlendState::BUFFER);
            POSROTKEY* src = &m_KeyBuffers[cur][size_t(j)];
            POSROTKEY* dst = &m_KeyBuffers[1 - cur][size_t(j)];
            const int32_t blending = (s.flags & JointBlendState::BLENDING) && !noBlend;
            CAnimLayer* L = s.layer;
            const uint16_t track = L ? L->TrackFor(j) : ANIM_REMAP_NONE;
            // Each condition guards the sampling below: no animation, no track for this joint, a
            // track number out of range, no shared mask bit or no keys all send the joint to its
            // rest key.
            const int32_t driven = L && L->m_pAnim && track != ANIM_REMAP_NONE &&
                                   track < L->m_pAnim->m_Tracks.size() && (L->m_Mask & n->m_BodyPartMask) &&
                                   !L->m_pAnim->m_Tracks[track].m_Keys.empty();
            if (driven)
            {
                const CPRSAnim& t = L->m_pAnim->m_Tracks[track];
                const int32_t hold = L->m_Loops == 0;
                int32_t direct = !blending;
                if (blending)
                {
                    // At a rate of 3 and a dt of 0.1 the timer reads 0.3, 0.6 and 0.9; the next
                    // step passes 1, ends the blend and samples the animation directly in that
                    // same walk.
                    s.timer += dt * L->m_BlendRate;
                    L->m_Flags |= CAnimLayer::BLENDING;
                    if (s.timer >= 1.0f)
                    {
                        s.flags &= ~JointBlendState::BLENDING;
                        direct = 1;
                    }
                    else
                    {
                        // The source key stays untouched during a blend, so each walk interpolates
                        // from the same start towards a target that moves on. The mixed key goes
                        // to the other buffer, where a later blend can start from it.
                        t.Sample(L->m_Frame, hold, local, &target);
                        InterpolateKeysToMatrix(*src, target, s.timer, local, dst);
                    }
                }
                if (direct)
                {
                    t.Sample(L->m_Frame, hold, local, dst);
                    if (!blending)
                        L->m_Flags &= uint8_t(~CAnimLayer::BLENDING);
                }
            }
            else if (blending)
            {
                // No layer drives the joint, so it fades to its rest key. The timer is held at 1
                // so that the last step lands on that key and not beyond it.
                s.timer += dt * (L ? L->m_BlendRate : 0.0f);
                if (s.timer >= 1.0f)
                {
                    s.flags &= ~JointBlendState::BLENDING;
                    s.timer = 1.0f;
                }
                InterpolateKeysToMatrix(*src, RestKey(sk, j), s.timer, local, dst);
            }
            else
            {
                local = sk.matrices[j];
                *dst = RestKey(sk, j);
            }
        }
        if (n->m_pParentLevel)
        {
            // The parent's model matrix was made earlier in this same walk.
            MultiplyInto(local, m_ModelMatrices[size_t(n->m_pParentLevel->m_NodeIndex)], product);
            local = product;
        }
        if (m_pOverrides && !hidden)
        {
            const int32_t count = m_pOverrides->AppliedCount();
            for (int32_t i = 0; i < count; ++i)
            {
                const JointOverride& o = m_pOverrides->entries[i];
                if (o.active && o.hash == n->m_NodeHash)
                {
                    // The override comes first in the product, so it acts in the joint's own
                    // space. Overrides with the same hash add up in order, and children inherit
                    // them because the result is stored below.
                    MultiplyInto(o.matrix, local, product);
                    local = product;
                }
            }
        }
        m_ModelMatrices[size_t(j)] = local;
        MultiplyInto(local, m_Matrix, m_WorldMatrices[size_t(j)]);
        AffineInverse(m_WorldMatrices[size_t(j)], m_InverseMatrices[size_t(j)]);
        if (ci >= 0)
            if (CEnvInstance* child = m_Connectors[size_t(ci)].GetLinked())
            {
                // The child's matrix is set before its pose, which is multiplied by it. Blending
                // stays allowed for the child even when this walk has it turned off.
                child->RebuildMatrix(&m_WorldMatrices[size_t(j)]);
                if (IsSkeletalModel(child->m_pObject))
                    child->UpdatePose(forceConnectors, 0);
            }
    }
    m_AnimFlags |= ANIMFLAG_POSE_VALID | ANIMFLAG_WORLD_VALID;
}

// Uses the table of the detail level being drawn if it has one, and otherwise the table of the
// full model.
const CJointTable* CAnimInstance::GetJointTable() const
{
    if ((m_State & EISTATE_LOD_IN_USE) && m_LodIndex >= 0 && m_LodIndex < 2 && m_pLodJointTables[m_LodIndex])
        return m_pLodJointTables[m_LodIndex];
    return m_pJointTable;
}

// Brings the pose up to date first, unless it is frozen or the caller declines. A joint that is
// unknown or out of range gives joint 0. The pointer leads into m_WorldMatrices, so a later walk
// changes what it shows and Free or Create ends its use.
const _MATRIX* CAnimInstance::GetJointMatrix(int32_t gameJoint, int32_t noUpdate)
{
    if (m_WorldMatrices.empty())
        return nullptr;
    if (!(m_AnimFlags & ANIMFLAG_POSE_FROZEN) && !noUpdate)
        UpdatePose(0, 0);
    const CJointTable* table = GetJointTable();
    int32_t j = table ? table->Get(gameJoint) : 0;
    if (j < 0 || j >= m_JointCount)
        j = 0;
    return &m_WorldMatrices[size_t(j)];
}

// Without a pose it gives the position of the instance itself, so the result is 1 either way.
int32_t CAnimInstance::GetJointPosition(int32_t gameJoint, FVEC3& out, int32_t noUpdate)
{
    const _MATRIX* m = GetJointMatrix(gameJoint, noUpdate);
    out = m ? m->GetTranslation() : m_Matrix.GetTranslation();
    return 1;
}

// Stricter than GetJointPosition: it needs a node of joint kind with this very index. The index is
// not replaced by 0 here, so one out of range finds no node, gives 0 and leaves out untouched.
int32_t CAnimInstance::GetJointPoint(int32_t gameJoint, FVEC3& out, int32_t noUpdate)
{
    const _MATRIX* m = GetJointMatrix(gameJoint, noUpdate);
    if (!m)
        return 0;
    const CJointTable* table = GetJointTable();
    const int32_t j = table ? table->Get(gameJoint) : 0;
    for (const CEnvObject* n : m_Nodes)
        if (n->m_MeshKind == NODEKIND_JOINT && n->m_NodeIndex == j)
        {
            // The node's reference point is its first point; the joint itself without one.
            const FVEC3 point =
                n->m_PointCount > 0 && n->m_pPoints ? n->m_pPoints[0] : FVEC3(0.0f, 0.0f, 0.0f);
            m->TransformPoint(point, out);
            return 1;
        }
    return 0;
}

// Only the joint is checked; the buffer number has to be 0 or 1.
const POSROTKEY* CAnimInstance::KeyAt(int32_t buffer, int32_t j) const
{
    const std::vector<POSROTKEY>& keys = m_KeyBuffers[buffer];
    return j >= 0 && j < int32_t(keys.size()) ? &keys[size_t(j)] : nullptr;
}

// Writes buffer 0 only, the one a blend starts from while the joint's BUFFER bit is clear.
void CAnimInstance::SetJointKey(int32_t j, const POSROTKEY& key)
{
    if (j >= 0 && j < int32_t(m_KeyBuffers[0].size()))
        m_KeyBuffers[0][size_t(j)] = key;
}

int32_t CAnimInstance::IsJointMarked(int32_t j) const
{
    return j >= 0 && j < m_JointCount && m_HiddenJoints.Test(uint32_t(j));
}

void CAnimInstance::SetJointBitA(const CEnvObject* node, int32_t on)
{
    if (!node || node->m_NodeIndex < 0 || node->m_NodeIndex >= m_JointCount)
        return;
    if (on)
        m_HiddenJoints.Set(uint32_t(node->m_NodeIndex));
    else
        m_HiddenJoints.Clear(uint32_t(node->m_NodeIndex));
    // PoseWalk reads these bits, so the built pose is stale. The skin bits of SetJointBitB play no
    // part in the walk and need no such call.
    Invalidate();
}

void CAnimInstance::SetJointBitB(const CEnvObject* node, int32_t on)
{
    if (!node || node->m_NodeIndex < 0 || node->m_NodeIndex >= m_JointCount)
        return;
    if (on)
        m_HiddenSkins.Set(uint32_t(node->m_NodeIndex));
    else
        m_HiddenSkins.Clear(uint32_t(node->m_NodeIndex));
}

// Counts rigid and joint nodes that carry EOFLAG_8000. The draw bit is only ever set here; Init is
// what resets it.
int32_t CAnimInstance::CountJoints(const CEnvObject* model)
{
    int32_t count = 0;
    for (const CEnvObject* n = model; n; n = n->m_pNextLevel)
        if ((n->m_MeshKind == NODEKIND_RIGID || n->m_MeshKind == NODEKIND_JOINT) &&
            (n->m_Flags & EOFLAG_8000))
            ++count;
    m_SkinBoneCount = count;
    if (count)
        m_AnimFlags |= ANIMFLAG_DRAW_SKINS;
    return count;
}

CJointTable* CAnimInstance::BuildJointTable(const CEnvObject* model)
{
    return g_JointTableList.Build(model);
}

// Fills the table of calls through which other code can make and drive animated instances without
// knowing this class. It has to run before that table is used. The casts rely on getting an
// instance of this class.
void InstallAnimatedInstanceCalls()
{
    g_AnimatedInstanceCalls.newInstance = [](CRenderContext* context, uint32_t flags) -> CEnvInstance*
    { return CAnimInstance::NewInstance(context, flags); };
    g_AnimatedInstanceCalls.create = [](CEnvInstance* instance, int32_t kind, CEnvObject* object,
                                        const FVEC3* scale, const FVEC3& position, const FVEC3& rotation,
                                        const char* name)
    { static_cast<CAnimInstance*>(instance)->Create(kind, object, scale, position, rotation, name); };
    g_AnimatedInstanceCalls.deleteInstance = [](CEnvInstance* instance)
    { CAnimInstance::DeleteInstance(static_cast<CAnimInstance*>(instance)); };
    g_AnimatedInstanceCalls.updateAnimation = [](CEnvInstance* instance)
    { static_cast<CAnimInstance*>(instance)->UpdateAnimation(); };
    g_AnimatedInstanceCalls.animationFlags = [](const CEnvInstance* instance) -> uint32_t
    {
        // This call may be given a plain instance too, so it checks the bit before the cast and
        // answers 0 for one that is not animated.
        return (instance->m_State & EISTATE_ANIMATED) ? static_cast<const CAnimInstance*>(instance)->GetFlags()
                                                       : 0;
    };
}
