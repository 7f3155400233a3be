// The context action of the ACTION key: each frame the first thing that
// applies to the player's soldier gives the action's code (and the prompt
// the screens show): get off a ladder, let go of a charge trigger, work a
// switch, use a door's use point, climb a ladder, pick up an item, repair a
// damaged vehicle, heal a comrade, defuse, reload. Pressing ACTION carries it out; healing also goes
// on while FIRE is held. The level script is asked first and may offer a
// code of its own, and may refuse ladders and use points.

#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/KeyLockList.h"
#include "game/player/ContextActionCodes.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "render/screen/ScreenEffects.h"
#include "units/PlayerViewNightVision.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/SwitchManager.h"
#include "world/WorldGlobals.h"

namespace
{
constexpr int32_t EVENT_QUERY_SCRIPT_ACTION = 35;
constexpr int32_t EVENT_SCRIPT_ACTION = 20;
constexpr int32_t EVENT_QUERY_LADDER = 61;
constexpr int32_t EVENT_QUERY_USE = 94;
constexpr int32_t ACTION_PRESS_SWITCH = 4;
constexpr int32_t ACTION_DEFUSING = 113;
constexpr int32_t RULE_PRESS_SWITCH = 41;
constexpr int32_t RULE_USE_POINT = 123;
constexpr int32_t RULE_REPAIR = 103;
constexpr uint32_t UNIT_WORKING_EXPLOSIVE = 0x8000000;

// A query whose answer the script may lower: the default without a script.
int32_t Ask(int32_t code, int32_t* args, int32_t answerWord)
{
    if (g_GameCalls.levelScriptBound())
        g_GameCalls.levelEvent(code, args);
    return args[answerWord];
}

bool Has(const CLocalPlayer& player, int32_t control, int32_t bit)
{
    return (player.m_ControlStates[control] & bit) != 0;
}

// The weapon in hand that may reload now (an empty magazine among them),
// null for none.
CHLOWeapon* ReloadableWeapon(CHLOGrunt* soldier)
{
    CHLOItem* item = soldier->GetCurrentItem();
    if (!item || !item->IsWeapon() || !soldier->CanReloadNow())
        return nullptr;
    return static_cast<CHLOWeapon*>(item);
}
} // namespace

void InstallPlayerContextLinks()
{
    g_GruntInteractionLinks.isLocked = [](int32_t id)
    { return g_pKeyLockList ? g_pKeyLockList->IsLocked(id) : 0; };
    g_GruntInteractionLinks.sightedObject = [](const CHLOGrunt* soldier)
    { return soldier->player ? soldier->player->m_pSightedObject : nullptr; };
    g_GruntInteractionLinks.playerViewCount = []
    { return g_pPlayerManager && g_pPlayerManager->m_PlayerCount > 0 ? g_pPlayerManager->m_PlayerCount : 1; };
    g_pfnPlayerViewNightVision = [](const CLocalPlayer* player)
    {
        CScreenEffects* effects = player->m_Viewport >= 0 && player->m_Viewport < VIEWPORT_EFFECTS
                                      ? g_pViewScreenEffects[player->m_Viewport]
                                      : nullptr;
        return effects && effects->GetNightVision() ? 1 : 0;
    };
    g_pfnUnitViewerPositions = [](FVEC3* out, int32_t capacity)
    {
        CCameraManager* cameras = g_pCameraManager;
        if (!cameras)
            return 0;
        int32_t count = 0;
        const auto take = [&](int32_t camera)
        {
            if (const FVEC3* position = cameras->GetCamera(camera); position && count < capacity)
                out[count++] = *position;
        };
        const int32_t views = g_GruntInteractionLinks.playerViewCount();
        for (int32_t i = 0; i < views; ++i)
            if (CLocalPlayer* player = g_pPlayerManager->GetPlayer(i); player && player->m_pCamera)
                take(player->m_pCamera->m_CameraId);
        take(cameras->GetViewportCamera(0));
        return count;
    };
}

uint32_t CLocalPlayer::ChooseContextAction(CHLOGrunt* soldier)
{
    m_pContextSwitch = nullptr;
    m_pContextTarget = nullptr;
    m_ContextLadder = -1;
    if (soldier->action == ACTION_DEFUSING)
        return CONTEXT_STOP_DEFUSING;
    if (soldier->IsOnLadder())
        return soldier->GetLadder() != -1 ? CONTEXT_LEAVE_LADDER : CONTEXT_NONE;
    if (soldier->IsHoldingArmedCharge())
        return CONTEXT_RELEASE_CHARGE;
    // A rider's actions belong to the vehicle's seat.
    if (soldier->vehicle)
        return ChooseRidingContext(soldier);
    if (soldier->unitFlags & UNIT_WORKING_EXPLOSIVE)
        return CONTEXT_STOP_WORK;
    if (const uint32_t dropped = ChooseDroppedExplosiveAction(soldier))
        return dropped;
    if (CSwitch* found = soldier->FindUsableSwitch())
    {
        m_pContextSwitch = found;
        return CONTEXT_SWITCH;
    }
    // A use point is offered only in the actions whose rules can work it (a
    // crawling soldier has none): the prompt never names a key that does
    // nothing.
    if (CHLODoor* door = soldier->IsRuleAllowed(RULE_USE_POINT) ? soldier->FindUsePoint() : nullptr)
    {
        int32_t args[3] = {soldier->id, door->id, 1};
        if (Ask(EVENT_QUERY_USE, args, 2) != 1)
            return CONTEXT_NONE;
        m_pContextTarget = door;
        return CONTEXT_USE_POINT;
    }
    int32_t ladder = -1, end = 0;
    if (soldier->FindUsableLadder(&ladder, &end, 0))
    {
        int32_t args[2] = {soldier->id, 1};
        if (Ask(EVENT_QUERY_LADDER, args, 1) != 1)
            return CONTEXT_NONE;
        m_ContextLadder = ladder;
        m_ContextLadderEnd = end;
        return CONTEXT_CLIMB_LADDER;
    }
    if (CHLOItem* lying = soldier->FindNearestPickup())
    {
        if (!soldier->CanPickUp(lying))
            return CONTEXT_CANNOT_PICK_UP;
        m_pPickupItem = lying;
        return CONTEXT_PICK_UP;
    }
    if (CHLOVehicle* damaged = soldier->FindVehicleToRepair())
    {
        m_pContextTarget = damaged;
        return CONTEXT_REPAIR;
    }
    if (CHLOGrunt* wounded = soldier->FindHealTarget())
    {
        m_pContextTarget = wounded;
        return CONTEXT_HEAL;
    }
    if (const uint32_t boarding = ChooseBoardingContext(soldier); boarding != kNoBoarding)
        return boarding;
    if (soldier->CanDefuse())
        return CONTEXT_DEFUSE;
    // The object his AI step found in his way is the only one that counts.
    if (soldier->doorInPassage)
        return ChooseObjectKeyAction(soldier, soldier->doorInPassage);
    if (const uint32_t partner = ChoosePartnerAction(soldier))
        return partner;
    return ReloadableWeapon(soldier) ? CONTEXT_RELOAD : CONTEXT_NONE;
}

void CLocalPlayer::UpdateContextAction()
{
    CHLOGrunt* soldier = GetSoldier();
    m_pPickupItem = nullptr;
    if (!soldier || soldier->health <= 0.0f || !soldier->QueryState(5))
        return;
    if (UpdateViewItem())
    {
        m_ContextAction = CONTEXT_VIEW_ITEM;
        return;
    }
    if (soldier->action == ACTION_PRESS_SWITCH)
        return;
    if (g_GameCalls.levelScriptBound())
    {
        int32_t args[2] = {soldier->id, 0};
        g_GameCalls.levelEvent(EVENT_QUERY_SCRIPT_ACTION, args);
        m_ContextAction = uint32_t(args[1]);
        if (args[1] != 0)
        {
            if (Has(*this, CONTROL_ACTION, CONTROL_STATE_PRESSED))
            {
                int32_t action[2] = {soldier->id, args[1]};
                g_GameCalls.levelEvent(EVENT_SCRIPT_ACTION, action);
            }
            return;
        }
    }
    m_ContextAction = ChooseContextAction(soldier);
    ExecuteContextAction(soldier);
}

void CLocalPlayer::ExecuteContextAction(CHLOGrunt* soldier)
{
    const bool actionPressed = Has(*this, CONTROL_ACTION, CONTROL_STATE_PRESSED);
    // Held, not just pressed: a tap of FIRE heals nobody.
    const bool fireHeld =
        (m_ControlStates[CONTROL_FIRE] & (CONTROL_STATE_DOWN | CONTROL_STATE_PRESSED)) == CONTROL_STATE_DOWN;
    // FIRE also uses a key or repairs a vehicle.
    const bool firePressed = Has(*this, CONTROL_FIRE, CONTROL_STATE_PRESSED) &&
                             (m_ContextAction == CONTEXT_USE_KEY || m_ContextAction == CONTEXT_REPAIR);
    if (!actionPressed && !firePressed && !(fireHeld && m_ContextAction == CONTEXT_HEAL))
        return;
    switch (m_ContextAction)
    {
    case CONTEXT_LEAVE_LADDER:
        soldier->JumpOffLadder();
        break;
    case CONTEXT_RELEASE_CHARGE:
        soldier->ReleaseChargeTrigger();
        break;
    case CONTEXT_SWITCH:
    {
        auto* found = static_cast<CSwitch*>(m_pContextSwitch);
        if (!found || !soldier->StartAtPose(found->GetPosition(), found->GetRotation(), RULE_PRESS_SWITCH))
            break;
        // A switch with a camera of its own shows it in the soldier's view.
        if (found->m_ExtraValue != -1 && g_pCameraManager)
            g_pCameraManager->ActivateCamera(soldier->GetFriendlySlot(), found->m_ExtraValue);
        break;
    }
    case CONTEXT_CLIMB_LADDER:
        soldier->ClimbLadder(m_ContextLadder, m_ContextLadderEnd);
        break;
    case CONTEXT_RELOAD:
        // The reload runs through his upper body as the fire key's does: the
        // magazine is filled when its animation ends.
        if (CHLOWeapon* weapon = ReloadableWeapon(soldier); weapon && !weapon->triggerPressed)
            soldier->TryReload();
        break;
    case CONTEXT_PICK_UP:
        soldier->PickUpWithMessage(m_pPickupItem);
        break;
    case CONTEXT_USE_POINT:
        if (soldier->ApplyStateRule(RULE_USE_POINT))
            soldier->useTarget = m_pContextTarget;
        break;
    case CONTEXT_REPAIR:
        // One repair at a time: a soldier busy with a use object is left to it.
        if (!soldier->useTarget && m_pContextTarget && soldier->ApplyStateRule(RULE_REPAIR))
            soldier->useTarget = m_pContextTarget;
        break;
    case CONTEXT_STOP_WORK:
        soldier->ChargeWait(nullptr, CONTEXT_STOP_WORK);
        break;
    case CONTEXT_HEAL:
        if (CHLOItem* kit = soldier->GetCurrentItem(); kit && kit->GetCount() > 0 && m_pContextTarget)
            kit->UseOn(soldier, static_cast<CHLOGrunt*>(m_pContextTarget), 1);
        break;
    case CONTEXT_DEFUSE:
        soldier->StartDefusing();
        break;
    case CONTEXT_STOP_DEFUSING:
        soldier->StopDefusing(1);
        break;
    default:
        ExecuteKeyAction(soldier, m_ContextAction);
        ExecuteVehicleContext(soldier);
        break;
    }
}
