// The soldier review's showcase model: the front-end backdrop's squad scene
// shows the soldier of local player 1 in his squad position's model, posed
// by his position and weapon, wearing his uniform's kit and his weapon.

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/SquadShowcase.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/ingame/MissionMenu.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "game/GameServices.h"
#include "game/stats/StatTables.h"
#include "units/SquadDisplay.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

namespace
{
constexpr int32_t POSE_FIRST = 250;
constexpr int32_t POSE_CATEGORY_ONE = 254;
constexpr int32_t SQUAD_POSITIONS = 4;
constexpr const char* GUN_CONNECTOR = "BIP01 GUNR CONNECTOR";

CAnimInstance* AnimatedModel()
{
    CEnvInstance* model = g_pFeEffects->GetShowcaseModel();
    return model && (model->m_State & EISTATE_ANIMATED) ? static_cast<CAnimInstance*>(model) : nullptr;
}

float SmoothedFrameDelta()
{
    return g_pInterfaceClock ? g_pInterfaceClock->GetSmoothedFrameDelta() : 0.0f;
}

// The weapon the soldier carries in hand, null for none.
CHLOWeapon* HeldWeapon(CHLOGrunt* soldier)
{
    CHLOItem* item = soldier ? soldier->GetCurrentItem() : nullptr;
    return item && item->IsWeapon() ? static_cast<CHLOWeapon*>(item) : nullptr;
}
} // namespace

int32_t CMissionMenu::ShowcasePoseSlot(int32_t position, int32_t recorded, int32_t categoryOne)
{
    if (position < 0 || position >= SQUAD_POSITIONS)
        return POSE_FIRST;
    if (recorded)
        return categoryOne ? POSE_CATEGORY_ONE + position : POSE_FIRST;
    return POSE_FIRST + position;
}

void CMissionMenu::ShowSoldier(CHLOGrunt* soldier)
{
    if (!soldier || !AnimatedModel())
        return;
    m_ShownPosition = int8_t(showcaseSquadSlot(soldier));
    DressModel();
}

void CMissionMenu::DressModel()
{
    const int32_t position = m_ShownPosition;
    if (position < 0 || position >= SQUAD_POSITIONS)
        return;
    g_pFeEffects->ShowSquadMemberModel(position);
    CAnimInstance* model = AnimatedModel();
    if (!model)
        return;
    CHLOGrunt* soldier = CStatsPanelScreen::ShownSoldier();
    CHLOWeapon* weapon = HeldWeapon(soldier);
    const SquadDisplayMember* record = getSquadDisplayMember(position);
    const int32_t categoryOne = weapon && weaponClassCategory(weapon->GetWeaponStats()) == 1;
    const int32_t pose = ShowcasePoseSlot(position, record && record->used, categoryOne);
    // He wears his own skin (his face and uniform cloth), as in play; the
    // model's own skin is the one soldiers without a profile wear.
    const CAnimInstance* body = soldier ? soldier->GetAnimInstance() : nullptr;
    model->SetTexture(body ? body->GetTexture() : nullptr);
    // A pose the level loaded no animation for keeps the one playing.
    if (const CAnim* anim = g_GruntAnimSlots.get ? g_GruntAnimSlots.get(pose) : nullptr)
        model->PlayAnim(0, anim, ANIM_LOOP_FOREVER, 0, 3.0f);
    // The prisoners of levels 5 and 6 wear no uniform kit and no weapon.
    const int32_t level = g_MissionCalls.levelIndex();
    if (level == 5 || level == 6)
        return;
    model->DetachAll();
    const int32_t group = (g_UniformVariant ? 1 : 0) + 2 * position;
    for (const ConnectorObjectEntry& entry : g_ConnectorObjects[group])
    {
        if (!entry.connectorKey || !g_pEnvironment)
            continue;
        const int32_t connector = model->FindConnector(entry.connectorKey);
        CEnvObject* object = g_pEnvironment->FindObjectByFileName(entry.objectName);
        if (!object || connector < 0)
            continue;
        model->AttachToConnector(connector, object);
        // Wearing kit, the model hangs in the instance tree as a hierarchy,
        // as a soldier's own model does once his kit is on.
        model->m_Flags |= EIFLAG_HIERARCHICAL;
    }
    const int32_t gun = model->FindConnector(HashName(GUN_CONNECTOR));
    if (weapon && weapon->instance && weapon->instance->m_pObject && gun >= 0)
        model->AttachToConnector(gun, weapon->instance->m_pObject);
}

void CMissionMenu::UpdateModelFade()
{
    if (g_pFeEffects->GetCurrentSceneFade() != 0.0f)
        return;
    g_pFeEffects->SetBackdropFadeRate(SmoothedFrameDelta());
    DressModel();
}

void CMissionMenu::FadeOutModel(CHLOGrunt* soldier)
{
    m_ShownPosition = int8_t(showcaseSquadSlot(soldier));
    g_pFeEffects->SetBackdropFadeRate(-5.0f * SmoothedFrameDelta());
}

void CMissionMenu::UndressModel()
{
    if (m_ShownPosition < 0)
        return;
    m_ShownPosition = -1;
    if (CAnimInstance* model = AnimatedModel())
    {
        model->DetachAll();
        model->SetTexture(nullptr);
    }
    g_pFeEffects->ShowSquadMemberModel(-1);
}
