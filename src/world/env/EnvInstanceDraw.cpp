// Drawing a placed instance's object once the draw walk has set its matrix
// and prepared its lights.

#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

void DrawEnvInstanceObject(CEnvInstance* instance, uint32_t)
{
    const CEnvObject* object = instance ? instance->m_pObject : nullptr;
    if (!object)
        return;
    if (object->m_Type == OTYPE_VERTEXANIM)
        object->DrawVertexAnim(instance->m_AnimFrameTime, instance->m_pTexture, &instance->m_LightList);
    else
        object->Draw(instance->m_pTexture, instance->m_RenderEffect, &instance->m_LightList);
}
