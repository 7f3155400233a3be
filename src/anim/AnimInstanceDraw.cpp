// Attachments on connectors, level of detail, model swaps and drawing of
// animated instances.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/Anim.h"
#include "anim/AnimInstance.h"
#include "anim/JointTable.h"
#include "render/Camera.h"
#include "render/LateRenderer.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/RenderModes.h"
#include "render/ViewVolume.h"
#include "render/lights/Lights.h"
#include "render/lights/ShadowVolume.h"
#include "render/mesh/MeshNode.h"
#include "render/mesh/SkinObject.h"
#include "render/mesh/VertexBuffer.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

// Manages what hangs on an animated instance's connectors, swaps its model for level of detail,
// and draws it. Render makes the view, late-queue and size decisions and then calls Draw, which
// settles the model, bounds and pose before the shadow, skin, rigid and vertex-animated passes
// run. The passes share the joint matrices, indexed by a node's m_NodeIndex, and those hold good
// once UpdatePose has run. SetObject replaces the node list and the connectors together, so
// connector indices taken before a model swap may not fit afterwards.
ModelNodeDrawFn g_pDrawModelNode = nullptr;
ModelShadowDrawFn g_pDrawModelShadow = [](const CEnvObject* object) { object->DrawShadow(); };

namespace
{
// The view volume of the Render call in progress, for Draw's own view test.
const CViewVolume* s_pDrawVolume = nullptr;

// A node without a skin object yields null, which callers treat as having no texture.
CTexturePage* SkinTexture(const CEnvObject* n)
{
    return n->m_pSkin ? n->m_pSkin->GetPage() : nullptr;
}

void SetWorld(const _MATRIX& m)
{
    if (g_pRenderDevice)
        g_pRenderDevice->SetWorldMatrix(&m);
}

// Stencil bits in the chosen display mode and a shadow level above 0.
int32_t ShadowsSupported()
{
    return g_pRenderDevice && g_pRenderDevice->GetStencilBits() && g_pRenderDevice->m_ShadowLevel != 0;
}

// A build without faces empties the scratch quads, so a skin that builds no
// silhouette draws none rather than the last object's.
void ClearShadowQuads()
{
    BuildShadowSilhouette(nullptr, 0, nullptr, nullptr, 0, FVEC3(0.0f, -1.0f, 0.0f), 1);
}

// The bounding radius as the current camera projects it, kept when there is none.
void RefreshProjectedSize(CEnvInstance& instance)
{
    // The field-of-view ratio makes zooming in count as coming closer. A point scale of 0.1, a
    // radius of 2 and a field of view half the default give 0.1 * 2 * 2 = 0.4. The test for a
    // positive field of view also guards the division.
    const CCamera* camera = CCamera::GetCurrent();
    if (camera && camera->GetFov() > 0.0f)
        instance.m_ProjectedRadius = camera->GetPointScale(instance.m_Sphere.centre) *
                                     instance.m_Sphere.radius * (camera->GetDefaultFov() / camera->GetFov());
}

// Switches the fill mode for the duration of a draw: wireframe while the
// device's wireframe option is on, else solid; the previous mode after.
class FillModeSwitch
{
public:
    // When switched off the device pointer stays null, and that null also tells the destructor to
    // leave the fill mode alone.
    explicit FillModeSwitch(int32_t on) : m_pDevice(on ? g_pRenderDevice : nullptr)
    {
        if (!m_pDevice)
            return;
        // The mode comes from the render state cache and must be read before SetFillMode replaces
        // it.
        m_Saved = m_pDevice->GetRenderStateCacheEntry(D3DRS_FILLMODE);
        m_pDevice->SetFillMode(!m_pDevice->GetWireframe());
    }
    ~FillModeSwitch()
    {
        // SetFillMode takes a solid-or-not value, so a saved mode other than wireframe comes back
        // as solid.
        if (m_pDevice)
            m_pDevice->SetFillMode(m_Saved != D3DFILL_WIREFRAME);
    }
    // A copy would restore the saved mode a second time, at the end of its own scope.
    FillModeSwitch(const FillModeSwitch&) = delete;
    FillModeSwitch& operator=(const FillModeSwitch&) = delete;

private:
    CRenderDevice* m_pDevice;
    uint32_t m_Saved = D3DFILL_SOLID;
};

// The first skin of a model, none when it has none.
CSkinObject* FirstSkin(const CEnvObject* model)
{
    for (const CEnvObject* n = model; n; n = n->m_pNextLevel)
        if (n->m_MeshKind == NODEKIND_SKIN && n->m_pSkin)
            return n->m_pSkin;
    return nullptr;
}
} // namespace

// Searches in connector order, so the first of two connectors with equal hashes wins. The result
// is -1 when none matches.
int32_t CAnimInstance::FindConnector(uint32_t nameHash) const
{
    for (size_t i = 0; i < m_Connectors.size(); ++i)
        if (m_Connectors[i].GetNameHash() == nameHash)
            return int32_t(i);
    return -1;
}

// A connector stays active while it is either enabled or occupied; both flags must be clear before
// it is switched off.
void CAnimInstance::DeactivateUnusedConnectors()
{
    for (CConnector& c : m_Connectors)
        if ((c.m_Flags & CConnector::ACTIVE) && !(c.m_Flags & (CConnector::ENABLED | CConnector::OCCUPIED)))
            c.Deactivate();
}

// Hangs a plain object on a connector. An invalid index is handed back unchanged; after an
// attachment the result is 0.
int32_t CAnimInstance::AttachToConnector(int32_t i, CEnvObject* object)
{
    if (!ValidConnector(i))
        return i;
    CConnector& c = m_Connectors[size_t(i)];
    // An instance linked here is released first, because it is also a child of this instance and
    // would otherwise stay one after its slot is overwritten.
    if (CEnvInstance* child = c.GetLinked())
    {
        child->SetTransformMode(0, 0);
        child->Detach();
    }
    c.Attach(object);
    UpdateChildBounds();
    return 0;
}

void CAnimInstance::LinkToConnector(int32_t i, CAnimInstance* instance)
{
    // The cast selects the CEnvInstance overload; without it this function would call itself
    // without end. A null instance passes through and clears the connector.
    LinkToConnector(i, static_cast<CEnvInstance*>(instance));
}

// Links an instance as a child that follows the connector's joint, or releases the current one
// when given null. Either way the attachment radius is worked out again at the end.
void CAnimInstance::LinkToConnector(int32_t i, CEnvInstance* instance)
{
    if (!ValidConnector(i))
        return;
    CConnector& c = m_Connectors[size_t(i)];
    if (instance)
    {
        // Linking the same instance again skips the release, so it isn't detached from its parent
        // just before being attached once more.
        if (CEnvInstance* old = c.GetLinked(); old && old != instance)
        {
            old->SetTransformMode(0, 0);
            old->Detach();
        }
        AttachChild(instance);
        c.AttachLinked(instance);
        instance->SetTransformMode(2, i);
        // Places the child at once from the joint matrix as it stands. No pose update happens
        // here, so the position is that of the last computed pose.
        const _MATRIX* joint = &m_WorldMatrices[size_t(m_Connectors[size_t(i)].m_pJoint->m_NodeIndex)];
        instance->RebuildMatrix(joint);
    }
    else
    {
        if (CEnvInstance* child = c.GetLinked())
        {
            child->SetTransformMode(0, 0);
            child->Detach();
        }
        c.ClearSlots();
    }
    UpdateChildBounds();
}

// Clears the slots that refer to the child and nothing more: the child's transform mode, its
// parent link and this instance's attachment radius are left as they are.
void CAnimInstance::LetGoOfChild(CEnvInstance* child)
{
    for (CConnector& c : m_Connectors)
        if (c.GetLinked() == child)
            c.ClearSlots();
}

// For a linked instance the result is that instance's model, not the instance, so callers can
// treat both kinds of attachment alike.
CEnvObject* CAnimInstance::GetAttached(int32_t i) const
{
    if (!ValidConnector(i))
        return nullptr;
    const CConnector& c = m_Connectors[size_t(i)];
    if (CEnvInstance* child = c.GetLinked())
        return child->m_pObject;
    return c.GetAttachedObject();
}

void CAnimInstance::Detach(int32_t i)
{
    if (!ValidConnector(i))
        return;
    CConnector& c = m_Connectors[size_t(i)];
    // A connector that is neither occupied nor holding anything returns early, which spares
    // DetachAll a bounds update for it.
    if (!(c.m_Flags & CConnector::OCCUPIED) && !c.GetAttached())
        return;
    // A linked instance goes through LinkToConnector so that its transform mode and parent link
    // are undone too; clearing the slots is enough for a plain object.
    if (c.GetLinked())
        LinkToConnector(i, static_cast<CEnvInstance*>(nullptr));
    else
        c.ClearSlots();
    UpdateChildBounds();
}

void CAnimInstance::DetachAll()
{
    for (int32_t i = 0; i < int32_t(m_Connectors.size()); ++i)
        Detach(i);
}

// Brings the pose up to date unless it is frozen, then returns a pointer into the instance's own
// matrix array. The contents change with the next pose, so copy the matrix if it has to last.
const _MATRIX* CAnimInstance::GetConnectorMatrix(int32_t i)
{
    if (!ValidConnector(i))
        return nullptr;
    if (!(m_AnimFlags & ANIMFLAG_POSE_FROZEN))
        UpdatePose(0, 0);
    return &m_WorldMatrices[size_t(m_Connectors[size_t(i)].m_pJoint->m_NodeIndex)];
}

void CAnimInstance::GetConnectorMatrices(int32_t i, _MATRIX& world, _MATRIX& inverseWorld)
{
    // With an invalid index both output matrices keep what the caller put in them.
    if (!ValidConnector(i))
        return;
    if (!(m_AnimFlags & ANIMFLAG_POSE_FROZEN))
        UpdatePose(0, 0);
    const int32_t j = m_Connectors[size_t(i)].m_pJoint->m_NodeIndex;
    world = m_WorldMatrices[size_t(j)];
    inverseWorld = m_InverseMatrices[size_t(j)];
}

int32_t CAnimInstance::GetNodeMatrix(const CEnvObject* level, _MATRIX& world, _MATRIX& inverse)
{
    if (!level)
        return 0;
    if (!(m_AnimFlags & ANIMFLAG_POSE_FROZEN))
        UpdatePose(0, 0);
    const int32_t j = level->m_NodeIndex;
    // The node may come from a model whose indices don't fit this skeleton. The index is checked
    // against both arrays, and the base class answers when it falls outside either.
    if (j < 0 || j >= int32_t(m_WorldMatrices.size()) || j >= int32_t(m_InverseMatrices.size()))
        return CEnvInstance::GetNodeMatrix(level, world, inverse);
    world = m_WorldMatrices[size_t(j)];
    inverse = m_InverseMatrices[size_t(j)];
    return 1;
}

const _MATRIX* CAnimInstance::UseConnector(int32_t i)
{
    if (!ValidConnector(i))
        return nullptr;
    CConnector& c = m_Connectors[size_t(i)];
    // An inactive connector is made active just long enough for a pose to be computed with it, and
    // its matrix remains in the array after it is switched off again. Unlike GetConnectorMatrix
    // this ignores the frozen flag, while an already active connector is returned without a pose
    // update.
    if (!(c.m_Flags & CConnector::ACTIVE))
    {
        c.Activate();
        Invalidate();
        UpdatePose(0, 0);
        c.Deactivate();
    }
    return &m_WorldMatrices[size_t(c.m_pJoint->m_NodeIndex)];
}

// Takes the largest attached radius, not the sum: attachments of 0.5 and 2 give 2. With nothing
// attached the radius is 0, which makes GrowBounds take the enlargement back.
void CAnimInstance::UpdateChildBounds()
{
    float radius = 0.0f;
    for (const CConnector& c : m_Connectors)
    {
        if (!c.GetAttached())
            continue;
        float r = 0.0f;
        // A linked instance that has no model counts as radius 0.
        if (CEnvInstance* child = c.GetLinked())
            r = child->m_pObject ? GetGeometryRadius(child->m_pObject) : 0.0f;
        else
            r = GetGeometryRadius(c.GetAttachedObject());
        if (r > radius)
            radius = r;
    }
    GrowBounds(radius);
}

// Records how far attachments may enlarge the bounding sphere; the sphere itself changes at the
// next UpdateBounds.
void CAnimInstance::GrowBounds(float radius)
{
    if (radius > 0.0f)
    {
        // A positive radius can raise the stored value but not lower it: after 3, a call with 1
        // keeps 3. It drops back when a call passes 0.
        if (radius > m_AttachmentRadius)
            m_AttachmentRadius = radius;
        m_State &= ~EISTATE_BOUNDS_VALID;
        m_State |= EISTATE_GROWN;
    }
    else
    {
        // The sphere needs rebuilding only if it was enlarged before; otherwise its current radius
        // is still right.
        if (m_State & EISTATE_GROWN)
            m_State &= ~EISTATE_BOUNDS_VALID;
        m_AttachmentRadius = 0.0f;
        m_State &= ~EISTATE_GROWN;
    }
}

void CAnimInstance::UpdateBounds()
{
    // Read before the base call, which may mark the bounds valid. The extra radius is added just
    // when the sphere was out of date, or it would pile up call after call. A rebuilt radius of 1
    // with an attachment of 0.5 becomes 2, and a second call leaves it at 2.
    const bool current = (m_State & EISTATE_BOUNDS_VALID) != 0;
    CEnvInstance::UpdateBounds();
    if (!current && (m_State & EISTATE_GROWN))
        m_Sphere.radius += 2.0f * m_AttachmentRadius;
}

void CAnimInstance::SetLodModel(int32_t i, CEnvObject* model, float factor)
{
    // Layers and joint matrices are shared across levels of detail, so a model is accepted only if
    // its skeleton has as many joints as the current one.
    const EvoTransformData* skeleton = GetSkeleton(model);
    const EvoTransformData* current = GetSkeleton(m_pObject);
    if (i < 0 || i > 1 || !skeleton || !current || skeleton->count != current->count)
        return;
    m_pLodModels[i] = model;
    m_LodFactors[i] = factor;
    if (!m_pLodJointTables[i])
        m_pLodJointTables[i] = BuildJointTable(model);
}

void CAnimInstance::EnableLod(int32_t on)
{
    if (on)
        m_State |= EISTATE_LOD_ENABLED;
    else
        m_State &= ~EISTATE_LOD_ENABLED;
}

void CAnimInstance::UpdateLodDistance()
{
    // At or above the first threshold this passes 0, which sends the instance back to its base
    // model. With a scale of 1 and a first factor of 0.2, a size of 0.3 passes 0 and a size of 0.1
    // passes 1.
    UpdateLod(m_ProjectedRadius < s_LodScale * m_LodFactors[0] ? 1 : 0);
}

// Picks a detail model from the projected size, or returns to the base model. Switching the option
// off also lands in the second branch, so a reduced model in use is dropped at the next call.
void CAnimInstance::UpdateLod(int32_t allow)
{
    if (!m_pLodModels[0])
        return;
    if (allow == 1 && (m_State & EISTATE_LOD_ENABLED))
    {
        // A size that has barely moved since the last choice can't change the outcome noticeably,
        // so the search is skipped.
        if (std::fabs(m_ProjectedRadius - m_LodProjectedSize) <= 0.0001f)
            return;
        int32_t index = 0;
        CEnvObject* chosen = nullptr;
        // The loop doesn't stop at the first match, so the later level wins. With a scale of 1 and
        // factors 0.2 and 0.05, a size of 0.1 picks level 0 and a size of 0.03 passes both tests
        // and ends on level 1.
        for (int32_t i = 0; i < 2 && m_pLodModels[i]; ++i)
            if (m_ProjectedRadius < s_LodScale * m_LodFactors[i])
            {
                index = i;
                chosen = m_pLodModels[i];
            }
        if (chosen && chosen != m_pObject)
        {
            // Fetched before the swap, while m_pObject is still the old model, so that the reduced
            // model is drawn with the texture shown until now.
            m_pOverrideTexture = GetTexture();
            SetObject(chosen);
            // SetObject may refuse the model and leave the old one in place; the level is recorded
            // only after a swap that took effect.
            if (m_pObject == chosen)
            {
                m_LodIndex = index;
                m_State |= EISTATE_LOD_IN_USE;
            }
        }
        m_LodProjectedSize = m_ProjectedRadius;
    }
    else if (m_State & EISTATE_LOD_IN_USE)
    {
        SetObject(m_pBaseModel);
        m_LodIndex = 0;
        m_State &= ~EISTATE_LOD_IN_USE;
        m_LodProjectedSize = m_ProjectedRadius;
    }
}

// Swaps the model while keeping layers, pose and attachments. A model with a different node or
// connector count is refused before anything has changed, since the per-node arrays and connectors
// are sized for the present counts.
void CAnimInstance::SetObject(CEnvObject* model)
{
    std::vector<const CEnvObject*> nodes;
    if (!CollectNodes(model, nodes) || int32_t(nodes.size()) != m_NodeCount)
        return;
    int32_t connectors = 0;
    for (const CEnvObject* n : nodes)
        if (IsConnectorNode(n))
            ++connectors;
    if (connectors != int32_t(m_Connectors.size()))
        return;
    CEnvInstance::SetObject(model);
    m_Nodes = std::move(nodes);
    CountJoints(model);
    for (CAnimLayer& layer : m_Layers)
        if (layer.m_Flags & CAnimLayer::PLAYING)
        {
            // A playing layer's mapping from animation to nodes belongs to the old model, so it is
            // rebuilt for the new one.
            layer.BuildRemap(model, layer.m_pAnim);
            layer.m_Flags &= uint8_t(~CAnimLayer::BLEND_REQUESTED);
        }
    // Every occupied connector is kept, however many the model has.
    struct Saved
    {
        uint32_t hash;
        uint32_t flags;
        ConnectorSlot slots[CConnector::SLOT_COUNT];
    };
    // Attachments are set aside by name hash because BuildConnectors replaces the connectors, and
    // the new model may list them in another order.
    std::vector<Saved> saved;
    for (const CConnector& c : m_Connectors)
        if (c.m_Flags & CConnector::OCCUPIED)
        {
            Saved s{c.GetNameHash(), c.m_Flags, {}};
            for (int32_t k = 0; k < CConnector::SLOT_COUNT; ++k)
                s.slots[k] = c.m_Slots[k];
            saved.push_back(s);
        }
    BuildConnectors();
    for (const Saved& s : saved)
    {
        const int32_t i = FindConnector(s.hash);
        // Bit 0 of the first slot's flags marks its content as a linked instance; without it the
        // content must not be cast to one.
        auto* linked = (s.slots[0].flags & 1u) ? static_cast<CEnvInstance*>(s.slots[0].content) : nullptr;
        if (i < 0)
        {
            // The new model lacks the connector: an object on it is dropped,
            // an instance hung on it is let go, hidden where it was.
            if (linked)
            {
                // The position is taken while the instance still follows its connector, then set
                // again once it stands alone, so that it stays where it was.
                const FVEC3 at = linked->m_Matrix.GetTranslation();
                linked->SetTransformMode(TRANSFORMMODE_WORLD, 0);
                linked->Detach();
                linked->SetPosition(at, 1);
                linked->HideTree();
            }
            continue;
        }
        CConnector& c = m_Connectors[size_t(i)];
        for (int32_t k = 0; k < CConnector::SLOT_COUNT; ++k)
            c.m_Slots[k] = s.slots[k];
        // Flags are restored together with the slots, so a connector comes back as active and as
        // occupied as it was.
        c.m_Flags = s.flags;
        // The connector may sit at another index in the new model.
        if (linked)
            linked->SetTransformMode(TRANSFORMMODE_CONNECTORRELATIVE, i);
    }
    // With the mappings and connectors in place, keys are filled first, then the pose is
    // invalidated and computed, so that the matrices fit the new model before anyone reads them.
    if (!m_Layers.empty())
        FillKeyBuffers();
    m_AnimFlags &= ~ANIMFLAG_SELECTION_DONE;
    Invalidate();
    UpdatePose(0, 1);
    if (!m_Layers.empty())
        for (size_t k = 0; k < m_Nodes.size(); ++k)
        {
            // The BUFFER flag names one of two key buffers for the node. That one receives the key
            // held in the other, so both agree after the swap. Blend states go by list position k,
            // keys by node index j.
            const int32_t cur = int32_t(m_BlendStates[k].flags & JointBlendState::BUFFER);
            const size_t j = size_t(m_Nodes[k]->m_NodeIndex);
            m_KeyBuffers[cur][j] = m_KeyBuffers[1 - cur][j];
        }
}

// The override wins. Otherwise the first skin node decides, even when its texture is null; later
// skins aren't consulted.
CTexturePage* CAnimInstance::GetTexture() const
{
    if (m_pOverrideTexture)
        return m_pOverrideTexture;
    for (const CEnvObject* n = m_pObject; n; n = n->m_pNextLevel)
        if (n->m_MeshKind == NODEKIND_SKIN)
            return SkinTexture(n);
    return nullptr;
}

// Works on the skin objects themselves, so other instances of the same model lose these textures
// too.
void CAnimInstance::ClearSkinTextures()
{
    for (CEnvObject* n = m_pObject; n; n = n->m_pNextLevel)
        if (n->m_MeshKind == NODEKIND_SKIN && n->m_pSkin)
            n->m_pSkin->SetPage(nullptr);
}

int32_t CAnimInstance::AllocateColourizeSkin(int32_t count)
{
    // The old record is deleted first, so colours recorded in it are lost.
    TrackedDelete("CAnimInstance::AllocateColourizeSkin", m_pColourize);
    m_pColourize = TrackedNew<ColourizeRecord>("CAnimInstance::AllocateColourizeSkin", 20).release();
    if (m_pColourize)
    {
        // A negative count gives an empty list. The entries pointer leads into the storage, which
        // must not be resized afterwards without setting the pointer again.
        m_pColourize->storage.assign(size_t(count < 0 ? 0 : count), SkinColourEntry{0, 0});
        m_pColourize->capacity = int32_t(m_pColourize->storage.size());
        m_pColourize->entries = m_pColourize->storage.data();
    }
    return 0;
}

void CAnimInstance::ClearColourize()
{
    if (m_pColourize)
    {
        // The counts go back to 0 while the storage stays allocated for later use.
        m_pColourize->count = 0;
        m_pColourize->secondCount = 0;
    }
}

void CAnimInstance::ColourizeRandomPoint(uint32_t colour, float radius)
{
    if (CSkinObject* skin = FirstSkin(m_pBaseModel))
        skin->ColourizeRandom(colour, radius);
}

// Returns 0 and leaves the output untouched when the base model has no skin.
int32_t CAnimInstance::RandomSkinPoint(FVEC3& out) const
{
    const CSkinObject* skin = FirstSkin(m_pBaseModel);
    return skin ? skin->RandomOutputPoint(out) : 0;
}

// Colours go into this instance's own record, not just the shared skin, so ApplyColourize can put
// them back for its draws.
void CAnimInstance::ColourizeAtPoint(const FVEC3& point, uint32_t colour, float radius)
{
    if (CSkinObject* skin = FirstSkin(m_pBaseModel))
        skin->ColourizeAtRecorded(colour, point, radius, m_pColourize);
}

void CAnimInstance::ApplyColourize(CSkinObject* skin) const
{
    // Recorded entries refer to the base model's skin, so they are withheld while a reduced model
    // is shown.
    if (skin && HasColourize() && m_pObject == m_pBaseModel)
        skin->ApplyColourList(m_pColourize);
}

void CAnimInstance::ApplyColourizeSecond(CSkinObject* skin) const
{
    if (skin && HasColourize() && m_pObject == m_pBaseModel)
        skin->ClearColourList(m_pColourize);
}

// Moves the skins' two step flags on by one stage per call. A set skin goes from 1,0 to 1,1 on the
// first call, and the next call finds the second flag set and clears both flags on the model's
// skins. The first skin whose first flag isn't 1 ends the walk.
void CAnimInstance::StepSkinState()
{
    for (const CEnvObject* n = m_pBaseModel; n; n = n->m_pNextLevel)
    {
        if (n->m_MeshKind != NODEKIND_SKIN || !n->m_pSkin)
            continue;
        CSkinObject* skin = n->m_pSkin;
        if (skin->m_StepState[0] != 1)
            return;
        if (skin->m_StepState[1] == 1)
        {
            for (const CEnvObject* o = m_pBaseModel; o; o = o->m_pNextLevel)
                if (o->m_MeshKind == NODEKIND_SKIN && o->m_pSkin)
                    o->m_pSkin->m_StepState[0] = o->m_pSkin->m_StepState[1] = 0;
            return;
        }
        skin->m_StepState[1] = 1;
    }
}

int32_t CAnimInstance::HasColourize() const
{
    return m_pColourize && m_pColourize->count > 0;
}

void CAnimInstance::Render(const void* viewVolume, uint32_t flags)
{
    if (!IsSkeletalModel(m_pObject))
    {
        CEnvInstance::Render(viewVolume, flags);
        return;
    }
    const CViewVolume* volume = static_cast<const CViewVolume*>(viewVolume);
    // The frame number keeps an instance from being drawn twice in one frame when it is reached
    // both directly and through a parent. Frame 0 switches that check off.
    if (!(m_Flags & EIFLAG_HIDDEN) && (m_LastDrawnFrame != g_RenderFrame || g_RenderFrame == 0))
    {
        // A matrix placed relative to a parent and not kept current is rebuilt first.
        if (!(m_Flags & EIFLAG_WORLD_POSE) && m_TransformMode != TRANSFORMMODE_WORLD)
            UpdateMatrix();
        UpdateBounds();
        int32_t outside = 0, nearCrossing = 0;
        if ((flags & 1) && volume)
        {
            const BSPHERE* sphere = &m_Sphere;
            // An instance tied to its parent's bounds is tested with the parent's sphere, so the
            // two appear and vanish together.
            if ((m_State & EISTATE_PARENT_BOUNDS) && m_pParent)
            {
                m_pParent->UpdateBounds();
                sphere = &m_pParent->m_Sphere;
            }
            int32_t crossing = 0;
            outside = !volume->TestSphere(sphere->centre, sphere->radius, &crossing, &nearCrossing);
        }
        if (!outside)
        {
            const CCamera* camera = CCamera::GetCurrent();
            RefreshProjectedSize(*this);
            // Late-flagged animated instances wait for the first late renderer.
            CLateRenderer* late = m_pResources ? m_pResources->m_pLateRenderer1 : nullptr;
            // The flushing check lets the queued instance be drawn when the late renderer calls
            // back; without it the instance would be queued again.
            if ((m_State & EISTATE_LATE) && late && !late->IsFlushing())
            {
                // Queued for after the opaque pass; the linked children draw with it then.
                late->Add(this, int32_t(flags & 1));
                return;
            }
            // Below a projected size of 0.005 the instance is skipped unless it is flagged as
            // always drawn.
            if ((m_Flags & EIFLAG_ALWAYS_DRAWN) || m_ProjectedRadius >= 0.005f)
            {
                SetWorld(m_Matrix);
                if (m_pfnDrawCallback)
                    m_pfnDrawCallback(m_RenderEffect, this);
                // The qualified name runs the base class's step here; the override is called
                // further down.
                CEnvInstance::Draw();
                // Fog off while the camera is inside the instance's sphere at the near plane.
                int32_t fogSaved = -1;
                if (nearCrossing == 1 && camera && g_pRenderDevice)
                {
                    const FVEC3 d = camera->GetPosition() - m_Sphere.centre;
                    // Squared lengths are compared, which gives the same answer without a square
                    // root.
                    if (d.x * d.x + d.y * d.y + d.z * d.z < m_Sphere.radius * m_Sphere.radius)
                    {
                        const uint32_t fog = g_pRenderDevice->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
                        // An unknown cached state is restored as fog off. The value -1 is kept to
                        // mean that fog wasn't touched.
                        fogSaved = fog == CRenderDevice::STATE_UNKNOWN ? 0 : int32_t(fog != 0);
                        g_pRenderDevice->SetFogEnable(0);
                    }
                }
                s_pDrawVolume = volume;
                // Bit 1 of the flags asks for the view test and bit 2 cancels the repeat inside
                // Draw: flags 1 pass 1, flags 3 pass 0. The volume pointer is cleared afterwards
                // so a direct call to Draw can't test against an old volume.
                Draw((flags & 2) ? 0 : int32_t(flags & 1), 0);
                s_pDrawVolume = nullptr;
                if (fogSaved >= 0)
                    g_pRenderDevice->SetFogEnable(fogSaved);
                m_LastDrawnFrame = g_RenderFrame;
                if (g_pGameClock)
                    m_DrawTime = int32_t(g_pGameClock->m_Time);
            }
        }
    }
    // Linked children are rendered even if this instance was hidden, out of view or too small.
    // They get flag 1, so their own view test decides.
    for (CConnector& c : m_Connectors)
        if (CEnvInstance* child = c.GetLinked())
            child->Render(viewVolume, 1);
}

// Walks the sampled lights from slot 4 down to 1 and takes the first suitable one; slot 0 isn't
// considered. LIGHT_NONE means no shadow.
uint8_t CAnimInstance::ChooseShadowLight() const
{
    const CLights* lights = g_pRenderDevice ? g_pRenderDevice->GetLights() : nullptr;
    if (!lights)
        return LIGHT_NONE;
    const float height = m_Matrix.GetTranslation().y;
    for (int32_t c = 4; c >= 1; --c)
    {
        const LightRecord* light =
            m_SampledLights[c] == LIGHT_NONE ? nullptr : lights->GetLight(m_SampledLights[c]);
        if (!light || !(light->flags & LIGHTFLAG_IN_USE) ||
            (light->flags & (LIGHTFLAG_LIMIT_AMBIENT | LIGHTFLAG_LIMIT_DIFFUSE)))
            continue;
        // A positioned light must be more than 100 units above the instance: at height 20, a light
        // at 121 qualifies and one at 120 doesn't. A directional light has no position to compare.
        if (light->hardware.Type == D3DLIGHT_DIRECTIONAL || light->hardware.Position.y - height > 100.0f)
            return m_SampledLights[c];
    }
    return LIGHT_NONE;
}

// Returns null for render modes that don't use a factor colour. Otherwise the result points at the
// caller's record, which must live as long as the pointer is used.
const CDrawOptions* CAnimInstance::GetDrawParams(CDrawOptions& out) const
{
    if (m_RenderEffect[0] != RENDERMODE_FACTOR_MODULATE &&
        m_RenderEffect[0] != RENDERMODE_ADDITIVE_FACTOR_MODULATE)
        return nullptr;
    out = CDrawOptions{};
    out.renderMode = m_RenderEffect[0];
    out.colour = uint32_t(m_RenderEffect[1]);
    return &out;
}

uint32_t CAnimInstance::GetTextureFactor() const
{
    CDrawOptions params;
    const CDrawOptions* given = GetDrawParams(params);
    // White with full alpha leaves the texture unchanged when multiplied, so it stands for having
    // no factor.
    return given ? given->colour : 0xFFFFFFFFu;
}

// Takes the shadow light's direction through two matrices in turn. Transforming as a normal leaves
// translation out, which a direction must not pick up.
void CAnimInstance::TransformByShadowLight(const _MATRIX& first, const _MATRIX& second, FVEC3& out) const
{
    FVEC3 world;
    first.TransformNormal(m_ShadowLight, world);
    second.TransformNormal(world, out);
}

namespace
{
// Skins take no projected-texture light passes: the light set's projected mode
// is 0 while an instance that draws skins is drawn, and comes back after.
class ProjectedModeOff
{
public:
    ProjectedModeOff(const CRenderContext* resources, int32_t on)
    {
        // The resources' own light set comes first and the device's is the fallback. A null
        // pointer means there is nothing to save or restore.
        m_pLights = !on                                 ? nullptr
                    : resources && resources->m_pLights ? resources->m_pLights
                    : g_pRenderDevice                   ? g_pRenderDevice->GetLights()
                                                        : nullptr;
        if (m_pLights)
        {
            m_Saved = m_pLights->GetProjectedMode();
            m_pLights->SetProjectedMode(0);
        }
    }
    ~ProjectedModeOff()
    {
        if (m_pLights)
            m_pLights->SetProjectedMode(m_Saved);
    }
    ProjectedModeOff(const ProjectedModeOff&) = delete;
    ProjectedModeOff& operator=(const ProjectedModeOff&) = delete;

private:
    CLights* m_pLights;
    int32_t m_Saved = 0;
};
} // namespace

void CAnimInstance::Draw(int32_t cullTest, int32_t param)
{
    // Vertex-animated meshes on its nodes and connectors show its own time.
    const MeshNodeTime nodeTime(m_AnimFrameTime);
    // The model is chosen before bounds and pose are computed, so both describe the model that is
    // actually drawn.
    UpdateLodDistance();
    const ProjectedModeOff projectedOff(m_pResources, (m_AnimFlags & ANIMFLAG_DRAW_SKINS) != 0);
    UpdateBounds();
    if (cullTest && s_pDrawVolume &&
        !s_pDrawVolume->TestSphere(m_Sphere.centre, m_Sphere.radius, nullptr, nullptr))
        return;
    // The sphere may have changed with the model or the attachments, so the size tests below need
    // a fresh value.
    RefreshProjectedSize(*this);
    if (!(m_AnimFlags & ANIMFLAG_POSE_FROZEN))
        UpdatePose(0, 0);

    m_ShadowPrepared = 0;
    const uint8_t shadowLight = ChooseShadowLight();
    // Shadow work is limited to instances that are lit above 0.1 and larger than 0.05 on screen.
    if (shadowLight != LIGHT_NONE && (m_Flags & EIFLAG_RESAMPLE_LIGHTS) && ShadowsSupported() &&
        m_Brightness > 0.1f && m_ProjectedRadius > 0.05f)
    {
        // The world's instances prepare their shadows with light kind 0 as well.
        FVEC3 light;
        if (prepareObjectShadow(shadowLight, &light, m_Inverse, 0))
        {
            m_ShadowLight = light;
            setShadowLight(light);
            m_ShadowPrepared = 1;
        }
    }
    // Skins go before the rigid shadows because DrawSkins reads the shadow light set above, and
    // DrawShadows replaces it with directions in joint space.
    if (m_AnimFlags & ANIMFLAG_DRAW_SKINS)
    {
        if (g_pRenderDevice)
            g_pRenderDevice->SetRenderMode(1);
        DrawSkins(m_ShadowPrepared, shadowLight, nullptr);
    }
    if ((m_AnimFlags & ANIMFLAG_DRAW_RIGID) && !(m_AnimFlags & ANIMFLAG_RIGID_OFF))
    {
        // Rigid shadow volumes are drawn ahead of the rigid parts, as DrawSkins does with its own.
        if (m_ShadowPrepared)
            DrawShadows();
        DrawStaticParts(param);
    }
    if (m_AnimFlags & ANIMFLAG_DRAW_VERTEX_ANIM)
        DrawVertexAnimParts(param);
}

namespace
{
int32_t AboveCamera(const _MATRIX& instance)
{
    const CCamera* camera = CCamera::GetCurrent();
    return camera && instance.GetTranslation().y > camera->GetPosition().y;
}
} // namespace

// Updates, shadows and draws the visible skins. A given texture takes precedence over the
// instance's override, which takes precedence over the skin's own.
void CAnimInstance::DrawSkins(int32_t castShadows, int32_t, CTexturePage* texture)
{
    const FillModeSwitch fill((m_AnimFlags & ANIMFLAG_SKIN_FILL_MODE) != 0);
    const int32_t shadowOnly = g_pRenderDevice && g_pRenderDevice->IsShadowOnlyPass();
    int32_t casting = castShadows == 1 && ShadowsSupported();
    for (const CEnvObject* n : m_Nodes)
    {
        if (n->m_MeshKind != NODEKIND_SKIN || m_HiddenSkins.Test(uint32_t(n->m_NodeIndex)))
            continue;
        // Seen from below, the instance casts no shadow from here on.
        if (casting && AboveCamera(m_Matrix))
            casting = 0;
        // The skin is shared by every instance of the model: the texture to
        // draw with travels as the draw parameter, the node keeps its own.
        CTexturePage* page = texture ? texture : m_pOverrideTexture ? m_pOverrideTexture : SkinTexture(n);
        if (n->m_pSkin)
        {
            if (casting)
                ClearShadowQuads();
            // The skin is shared, so it is deformed with this instance's matrices right before
            // use. The silhouette is built in the same call, which is why the quads are cleared
            // before it.
            n->m_pSkin->Update(m_ModelMatrices.data(), m_JointCount, casting ? getShadowLight() : nullptr,
                               casting);
        }
        SetWorld(m_Matrix);
        if (casting && n->m_pSkin)
            RenderShadowVolume(g_pRenderDevice, 1, nullptr, nullptr);
        // In a shadow-only pass the skin has been updated and its volume drawn, and the visible
        // surface is left out.
        if (shadowOnly)
            continue;
        ApplyColourize(n->m_pSkin);
        if (g_pRenderDevice)
            g_pRenderDevice->SetTextureFactor(GetTextureFactor());
        DrawModelNode(n, page, nullptr);
    }
}

void CAnimInstance::DrawStaticParts(int32_t /*param*/)
{
    if (g_pRenderDevice)
        g_pRenderDevice->SetLighting(1);
    SetWorld(m_Matrix);
    CDrawOptions record;
    const CDrawOptions* params = GetDrawParams(record);
    for (size_t k = 0; k < m_Nodes.size(); ++k)
    {
        CEnvObject* n = const_cast<CEnvObject*>(m_Nodes[k]);
        const _MATRIX& world = m_WorldMatrices[size_t(n->m_NodeIndex)];
        // Connector nodes and shadow volumes aren't visible geometry. The threshold drops small
        // parts at a distance: a node with 0.1 is skipped at a projected size of 0.08.
        if (n->m_MeshKind == NODEKIND_RIGID && !(n->m_Flags & (EOFLAG_CONNECTOR | EOFLAG_SHADOW_VOLUME)) &&
            n->m_DrawThreshold <= m_ProjectedRadius)
        {
            SetWorld(world);
            DrawModelNode(n, nullptr, nullptr);
        }
        // m_NodeConnector is indexed by list position, with a negative value for nodes without a
        // connector. Attachments are drawn whatever the node's kind, and even when its own mesh
        // was skipped.
        const int32_t ci = m_NodeConnector[k];
        if (ci >= 0 && (m_Connectors[size_t(ci)].m_Flags & CConnector::ACTIVE))
            m_Connectors[size_t(ci)].DrawAll(world, SetWorld, const_cast<CDrawOptions*>(params));
    }
}

void CAnimInstance::DrawShadows()
{
    // The limit is higher than the 0.05 in Draw, so at a projected size of 0.07 skins can still
    // cast while rigid parts don't.
    if (m_ProjectedRadius < 0.1f || AboveCamera(m_Matrix))
        return;
    auto drawAtJoint = [this](const CEnvObject* caster, int32_t joint)
    {
        const size_t j = size_t(joint);
        SetWorld(m_WorldMatrices[j]);
        FVEC3 light;
        // The prepared light is in the instance's space. It goes through the instance matrix to
        // the world and through the joint's inverse into the caster's space, and must be set
        // before the caster is drawn.
        TransformByShadowLight(m_Matrix, m_InverseMatrices[j], light);
        setShadowLight(light);
        DrawModelShadow(caster);
    };
    for (size_t k = 0; k < m_Nodes.size(); ++k)
    {
        const CEnvObject* n = m_Nodes[k];
        if (n->m_MeshKind == NODEKIND_RIGID && (n->m_Flags & EOFLAG_SHADOW_VOLUME))
            drawAtJoint(n, n->m_NodeIndex);
        const int32_t ci = m_NodeConnector[k];
        if (ci < 0 || !(m_Connectors[size_t(ci)].m_Flags & CConnector::ACTIVE))
            continue;
        const CEnvObject* object = m_Connectors[size_t(ci)].GetAttachedObject();
        // An attached object casts only if it has a shadow level, and it uses the matrix of the
        // node that carries the connector.
        if (object && object->m_pShadowLevel)
            drawAtJoint(object, n->m_NodeIndex);
    }
}

void CAnimInstance::DrawVertexAnimParts(int32_t /*param*/)
{
    const FillModeSwitch fill((m_AnimFlags & ANIMFLAG_VERTEX_FILL_MODE) != 0);
    // Nodes of the joint kind carry the vertex-animated meshes here. They are drawn at their
    // joint's matrix without the size threshold that rigid nodes have.
    for (const CEnvObject* n : m_Nodes)
        if (n->m_MeshKind == NODEKIND_JOINT)
        {
            SetWorld(m_WorldMatrices[size_t(n->m_NodeIndex)]);
            DrawModelNode(n, nullptr, nullptr);
        }
}
