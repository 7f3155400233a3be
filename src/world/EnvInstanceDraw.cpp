// Drawing a placed instance's object once its lights are prepared: the world
// matrix, the lights handed to the mesh, the vegetation and the object.

#include "Tessaro3/Core/MemoryTracker.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/lights/Lights.h"
#include "world/EnvInstance.h"
#include "world/EnvObject.h"
#include "world/Environment.h"
#include "world/WorldParts.h"

void DrawEnvInstanceObject(CEnvInstance* instance, uint32_t)
{
    CEnvObject* object = instance->m_pObject;
    if (!object)
        return;
    CRenderDevice* device = instance->m_pResources ? instance->m_pResources->m_pDevice : nullptr;
    CLights* lights = instance->m_pResources ? instance->m_pResources->m_pLights : nullptr;
    if (device)
        device->SetWorldMatrix(&instance->m_Matrix);
    if (instance->m_DrawCallback)
        instance->m_DrawCallback(instance->m_RenderEffect, instance);
    // Transparent buffers are drawn later from the order table with these
    // lights, so the list lives with the instance.
    if (!instance->m_pLightList)
        instance->m_pLightList = TrackedNew<CLightList>("DrawEnvInstanceObject", MEMCAT_DEFAULT).release();
    if (instance->m_pLightList && lights)
        instance->m_pLightList->CopyActive(*lights);
    const CLightList* lightList = instance->m_pLightList;
    if (instance->m_VegetationIndex != -1 && g_pEnvironment && g_pEnvironment->m_pShrubbery)
        g_pEnvironment->m_pShrubbery->RenderList(instance, lightList);
    if (object->m_Type == OTYPE_VERTEXANIM)
        object->DrawVertexAnim(instance->m_AnimFrameTime, instance->m_pTexture, lightList);
    else
        object->Draw(instance->m_pTexture, instance->m_RenderEffect, lightList);
}
