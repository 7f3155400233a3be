// Drawing a placed instance's object: its lights for the draw, the world
// matrix and the object's mesh, with a shadow volume first when it casts one.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/MemoryTracker.h"
#include "render/RenderContext.h"
#include "render/RenderDevice.h"
#include "render/lights/Lights.h"
#include "render/lights/ShadowVolume.h"
#include "world/EnvInstance.h"
#include "world/EnvObject.h"
#include "world/Environment.h"
#include "world/WorldParts.h"

void CEnvInstance::Draw()
{
    CLights* lights = m_pResources ? m_pResources->m_pLights : nullptr;
    if (!m_pLightList)
        m_pLightList = TrackedNew<CLightList>("CEnvInstance::Draw", MEMCAT_DEFAULT).release();
    if (!lights || !m_pLightList)
        return;
    lights->DeactivateAll();
    UpdateBounds();
    // Projected-texture lights (flag 0x200000) stay off plain instances.
    lights->SetProjectedMode(1);
    if (m_pObject && (m_pObject->m_Flags & EOFLAG_MARK_BUFFERS))
        m_LightCount = 0;
    for (int32_t i = 0; i < m_LightCount && i < MAX_INSTANCE_LIGHTS; i++)
        lights->Activate(m_Lights[i]);
    const LightSphere sphere{m_Sphere.centre, m_Sphere.radius};
    lights->SelectForSphere(sphere);
    // The lights the context switched on beyond the instance's own follow them.
    const uint8_t* active = lights->GetActiveList();
    int32_t slot = m_LightCount;
    for (int32_t i = 0; i < lights->GetActiveCount() && slot < int32_t(sizeof m_Lights); i++)
    {
        bool own = false;
        for (int32_t j = 0; j < m_LightCount; j++)
            own = own || m_Lights[j] == active[i];
        if (!own)
            m_Lights[slot++] = active[i];
    }
    m_pLightList->CopyActive(*lights);
    if (m_pResources->m_pDevice)
        m_pResources->m_pDevice->SetLighting(1);
    if (m_LastDrawnFrame != g_RenderFrame && ((m_Flags & (EIFLAG_WORLD_POSE | EIFLAG_RESAMPLE_LIGHTS)) ||
                                              (m_pObject && (m_pObject->m_Flags & EOFLAG_NORMAL_MAP))))
        m_Brightness = lights->SampleAtPoint(sphere, m_SampledLights, m_SampledContributions);
}

void DrawEnvInstanceObject(CEnvInstance* instance, uint32_t)
{
    CEnvObject* object = instance->m_pObject;
    CRenderDevice* device = instance->m_pResources ? instance->m_pResources->m_pDevice : nullptr;
    if (!object)
        return;
    if (device)
        device->SetWorldMatrix(&instance->m_Matrix);
    if (instance->m_DrawCallback)
        instance->m_DrawCallback(instance->m_RenderEffect, instance);
    instance->Draw();
    const CLightList* lights = instance->m_pLightList;
    if (instance->m_VegetationIndex != -1 && g_pEnvironment && g_pEnvironment->m_pShrubbery)
        g_pEnvironment->m_pShrubbery->RenderList(instance, lights);
    if (object->m_Type == OTYPE_VERTEXANIM)
        object->DrawVertexAnim(instance->m_AnimFrameTime, instance->m_pTexture, lights);
    else
    {
        // The shadow light comes from the strongest sampled light (the last of
        // the five), taken into the instance's space; too weak, no volume.
        if (object->m_pShadowLevel && (instance->m_Flags & EIFLAG_RESAMPLE_LIGHTS) &&
            !(instance->m_Flags & EIFLAG_FIXED_LIGHT))
        {
            FVEC3 light;
            if (prepareObjectShadow(instance->m_SampledLights[4], &light, instance->m_Inverse, 0))
            {
                setShadowLight(light);
                object->DrawShadow();
            }
        }
        object->Draw(instance->m_pTexture, instance->m_RenderEffect, lights);
    }
    if (g_pGameClock)
        instance->m_DrawTime = int32_t(g_pGameClock->m_Time);
}
