// The platform instance's hold on an instance: for one step the instance
// hangs under the platform, then goes back where it was.

#include "world/env/EnvInstance.h"

void CEnvInstance::AttachToPlatform(CEnvInstance* platform)
{
    if (!platform || platform == this || m_OnPlatform)
        return;
    m_pPlatformHome = m_pParent;
    m_OnPlatform = 1;
    // The instance keeps its world matrix: only its place in the hierarchy
    // (and so its root) changes. The platform has no zone, so the instance
    // leaves its zone's movables while it hangs there.
    Detach();
    platform->AttachChild(this);
}

void CEnvInstance::DetachFromPlatform()
{
    if (!m_OnPlatform)
        return;
    CEnvInstance* home = m_pPlatformHome;
    m_pPlatformHome = nullptr;
    m_OnPlatform = 0;
    Detach();
    if (home)
        home->AttachChild(this);
}
