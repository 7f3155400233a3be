/*
 * Manages what hangs on one joint. Attach and AttachLinked both fill slot 0 after ClearSlots, and
 * bit 0 of the slot's flags records whether the untyped content is a model object or a child
 * instance. DrawAll draws the objects only. Contents are borrowed: clearing a slot drops the
 * pointer without deleting it.
 */
#include "anim/Connector.h"

#include "anim/ModelNode.h"
#include "render/mesh/VertexBuffer.h"

void CConnector::Setup(const CEnvObject* node, uint32_t kind)
{
    m_pJoint = node;
    for (ConnectorSlot& s : m_Slots)
        s.content = nullptr;
    // Replaces the whole flag word, so earlier ACTIVE or OCCUPIED bits survive only if kind
    // carries them.
    m_Flags = kind;
}

void CConnector::SetEnabled(int32_t on)
{
    if (on == 1)
        m_Flags |= ACTIVE | ENABLED;
    else
        m_Flags &= ~(ACTIVE | ENABLED);
}

uint32_t CConnector::GetNameHash() const
{
    return m_pJoint ? m_pJoint->m_NodeHash : 0;
}

void CConnector::ClearSlots()
{
    for (ConnectorSlot& s : m_Slots)
        s.content = nullptr;
    // A connector whose joint is flagged as listed stays ACTIVE and OCCUPIED, if it was, even with
    // empty slots.
    if (!m_pJoint || !(m_pJoint->m_Flags & EOFLAG_LISTED_CONNECTOR))
        m_Flags &= ~(ACTIVE | OCCUPIED);
}

// Passing null just empties the connector.
void CConnector::Attach(CEnvObject* object)
{
    ClearSlots();
    m_Slots[0].flags &= ~1u;
    m_Slots[0].content = object;
    if (object)
        m_Flags |= ACTIVE | OCCUPIED;
}

void CConnector::AttachLinked(CEnvInstance* instance)
{
    ClearSlots();
    m_Slots[0].flags |= 1u;
    m_Slots[0].content = instance;
    if (instance)
        m_Flags |= ACTIVE | OCCUPIED;
}

void CConnector::DrawAll(const _MATRIX& jointWorld, void (*setWorld)(const _MATRIX&), void* drawParams) const
{
    for (const ConnectorSlot& s : m_Slots)
    {
        // Linked content is a CEnvInstance, so the cast to CEnvObject below would be wrong for it.
        if ((s.flags & 1) || !s.content)
            continue;
        _MATRIX world = jointWorld;
        if (s.offset.x != 0.0f || s.offset.y != 0.0f || s.offset.z != 0.0f || s.angles.x != 0.0f ||
            s.angles.y != 0.0f || s.angles.z != 0.0f)
        {
            _MATRIX offset;
            offset.Identity();
            offset.SetTranslation(s.offset);
            offset.RotateX(s.angles.x);
            offset.RotateY(s.angles.y);
            offset.RotateZ(s.angles.z);
            // The joint's matrix is applied last, which makes the slot's offset and angles
            // relative to the joint.
            offset.Multiply(jointWorld);
            world = offset;
        }
        if (setWorld)
            setWorld(world);
        // The attachment draws with its own geometry: the parameters' replacement
        // geometry is cleared for its draw and given back after.
        CDrawOptions* params = static_cast<CDrawOptions*>(drawParams);
        const DrawGeometry* geometry = params ? params->geometry : nullptr;
        if (params)
            params->geometry = nullptr;
        DrawModelNode(static_cast<const CEnvObject*>(s.content), nullptr, drawParams);
        if (params)
            params->geometry = geometry;
    }
}
