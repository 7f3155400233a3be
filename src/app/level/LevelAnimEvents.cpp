#include "app/level/LevelAnimEvents.h"

#include "anim/AnimInstance.h"
#include "anim/AnimManager.h"
#include "app/GameSystem.h"
#include "units/objects/HLO.h"

void GameAnimEventHandler(AnimEvent* event, CAnimInstance* instance)
{
    if (event && instance && instance->m_pOwner)
        instance->m_pOwner->HandleMessage(&event->kind);
}

void levelSetAnimEventHandler()
{
    // The loader adds to the engine's cache, or to the start-up's when the
    // engine has none.
    if (g_pAnimManager)
        g_pAnimManager->SetEventHandler(GameAnimEventHandler);
    if (g_pGameAnimManager && g_pGameAnimManager != g_pAnimManager)
        g_pGameAnimManager->SetEventHandler(GameAnimEventHandler);
}
