// A world box against a placed instance's collision trees.

#include "world/BoxVolume.h"
#include "world/EnvInstance.h"
#include "world/EnvObject.h"

int32_t CEnvInstance::TestBox(const OBBOX& box, int32_t mode, int32_t* outHit)
{
    CEnvObject* object = m_pObject;
    if (!object)
        return 0;
    // Runs before m_Sphere is read, so the cheap sphere rejection comes ahead of any tree test.
    UpdateBounds();
    if (!box.OverlapsSphere(m_Sphere))
        return 0;
    if (object->m_Type != OTYPE_TRANSFORMANIM)
        return object->TestBoxAgainstTree(box, &m_Inverse, mode, outHit);
    UpdatePose(0, 0);
    int32_t result = 0;
    // Results from the levels are ORed together. With BOXQUERY_FIRST_HIT the walk ends after the
    // first level that hits; otherwise it visits every level, skipping those without a testable
    // tree or node matrix.
    for (const CEnvObject* level = object; level && !(result && (mode & BOXQUERY_FIRST_HIT));
         level = level->m_pNextLevel)
    {
        _MATRIX world;
        _MATRIX inverse;
        if (level->CanTestBoxAgainstTree() && GetNodeMatrix(level, world, inverse))
            result |= level->TestBoxAgainstTree(box, &inverse, mode, outHit);
    }
    return result;
}
