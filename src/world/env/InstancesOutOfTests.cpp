#include "world/env/InstancesOutOfTests.h"

#include "world/env/EnvInstance.h"

namespace
{
constexpr uint32_t HIDDEN_FLAGS = EIFLAG_NO_LINE_TESTS | EIFLAG_NO_SPHERE_TESTS;
} // namespace

void CInstancesOutOfTests::Hide(CEnvInstance* root, int32_t children)
{
    if (root)
        HideTree(root, children);
}

void CInstancesOutOfTests::HideTree(CEnvInstance* instance, int32_t children)
{
    // Past the holder's room an instance keeps its switches: it may then
    // block a test, but it always comes back as it was.
    if (m_Count >= MOST)
        return;
    m_Hidden[m_Count++] = {instance, instance->m_Flags & HIDDEN_FLAGS};
    instance->m_Flags |= HIDDEN_FLAGS;
    for (CEnvInstance* child = children ? instance->m_pFirstChild : nullptr; child;
         child = child->m_pNextSibling)
        HideTree(child, 1);
}

void CInstancesOutOfTests::Restore()
{
    while (m_Count > 0)
    {
        const Hidden& entry = m_Hidden[--m_Count];
        entry.instance->m_Flags = (entry.instance->m_Flags & ~HIDDEN_FLAGS) | entry.flags;
    }
}
