#pragma once
// The animated instance: a placed instance that plays skeletal or node
// animation, made through its own pool.

#include "world/EnvInstance.h"

class CRenderContext;

class CAnimInstance : public CEnvInstance
{
public:
    static CAnimInstance* NewInstance(CRenderContext* context, uint32_t flags);
    static void DeleteInstance(CAnimInstance* instance);
    void Create(int32_t kind, CEnvObject* object, const FVEC3* scale, const FVEC3& position,
                const FVEC3& rotation, const char* name);
    void UpdateAnimation();
};

// Gives the world the calls that make, free and step animated instances.
void InstallAnimatedInstanceCalls();
