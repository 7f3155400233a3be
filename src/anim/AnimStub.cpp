// Stand-in for animation: animated instances are plain instances that do not
// animate, and the caches hold nothing.

#include "Tessaro3/Core/MemoryTracker.h"
#include "anim/AnimInstance.h"
#include "anim/AnimManager.h"
#include "world/Environment.h"

// Returns null when the allocation fails. The caller owns the result and gives it back through
// DeleteInstance.
CAnimInstance* CAnimInstance::NewInstance(CRenderContext* context, uint32_t flags)
{
    CAnimInstance* instance =
        TrackedNew<CAnimInstance>("CAnimInstance::NewInstance", MEMCAT_DEFAULT).release();
    if (instance)
    {
        instance->SetDefaults(context, flags);
        // Marked after SetDefaults, so that the defaults cannot undo it.
        instance->m_State |= EISTATE_ANIMATED;
    }
    return instance;
}

void CAnimInstance::DeleteInstance(CAnimInstance* instance)
{
    TrackedDelete("CAnimInstance::DeleteInstance", instance);
}

void CAnimInstance::Create(int32_t kind, CEnvObject* object, const FVEC3* scale, const FVEC3& position,
                           const FVEC3& rotation, const char* name)
{
    Init(kind, object, scale, position, rotation, name);
}

// Does nothing, so a call through the table leaves the instance as it was.
void CAnimInstance::UpdateAnimation() {}

CAnimManager::CAnimManager() = default;
CAnimManager::~CAnimManager() = default;
CTmKeyAnimManager::CTmKeyAnimManager() = default;
CTmKeyAnimManager::~CTmKeyAnimManager() = default;

// Fills the call table through which code holding only a CEnvInstance reaches these methods. It
// must run before anything calls through the entries set here.
void InstallAnimatedInstanceCalls()
{
    g_AnimatedInstanceCalls.newInstance = [](CRenderContext* context, uint32_t flags) -> CEnvInstance* {
        return CAnimInstance::NewInstance(context, flags);
    };
    g_AnimatedInstanceCalls.create = [](CEnvInstance* instance, int32_t kind, CEnvObject* object, const FVEC3* scale,
                                        const FVEC3& position, const FVEC3& rotation, const char* name) {
        // The cast is unchecked: the instance must really be a CAnimInstance, such as one made by
        // the newInstance entry. The same holds for the two entries below.
        static_cast<CAnimInstance*>(instance)->Create(kind, object, scale, position, rotation, name);
    };
    g_AnimatedInstanceCalls.deleteInstance = [](CEnvInstance* instance) {
        CAnimInstance::DeleteInstance(static_cast<CAnimInstance*>(instance));
    };
    g_AnimatedInstanceCalls.updateAnimation = [](CEnvInstance* instance) {
        static_cast<CAnimInstance*>(instance)->UpdateAnimation();
    };
}
