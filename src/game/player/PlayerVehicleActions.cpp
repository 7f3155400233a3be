// The ACTION key and the vehicles: a vehicle in reach offers boarding (or
// manning a mounted gun, or its lock), a rider who stands still is offered
// leaving it. The level script may refuse boarding and must allow leaving.

#include "game/GameCalls.h"
#include "game/KeyLockList.h"
#include "game/player/ContextActionCodes.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

namespace
{
constexpr int32_t EVENT_QUERY_EMBARK = 26;
constexpr int32_t EVENT_QUERY_DISEMBARK = 27;
constexpr int32_t ACTION_EMBARKING = 70;

} // namespace

uint32_t CLocalPlayer::ChooseRidingContext(CHLOGrunt* soldier)
{
    CHLOVehicle* ride = soldier->vehicle;
    if (ride->IsMoving())
        return CONTEXT_NONE;
    // The script must say yes: its answer starts at no.
    int32_t args[3] = {soldier->id, ride->id, 0};
    if (g_GameCalls.levelScriptBound())
    {
        g_GameCalls.levelEvent(EVENT_QUERY_DISEMBARK, args);
        if (args[2] != 1)
            return CONTEXT_NONE;
    }
    if (soldier->action == ACTION_EMBARKING)
        return CONTEXT_NONE;
    return ride->IsFixedMount() ? CONTEXT_LEAVE_MOUNT : CONTEXT_LEAVE_VEHICLE;
}

uint32_t CLocalPlayer::ChooseBoardingContext(CHLOGrunt* soldier)
{
    m_pContextVehicle = nullptr;
    int32_t kind = CREW_SEAT_NOT_ABOARD, index = 0;
    CHLOVehicle* ride = soldier->FindEnterableVehicle(&kind, &index);
    if (!ride)
        return kNoBoarding;
    m_pContextVehicle = ride;
    m_ContextSeatKind = kind;
    m_ContextSeatIndex = index;
    if (const uint32_t key = ChooseVehicleKeyAction(soldier, ride))
        return key;
    if (ride->IsFixedMount())
        return ride->IsMountOutOfAmmo() ? kNoBoarding : CONTEXT_MAN_MOUNT;
    int32_t args[3] = {soldier->id, ride->id, 1};
    if (g_GameCalls.levelScriptBound())
        g_GameCalls.levelEvent(EVENT_QUERY_EMBARK, args);
    return args[2] == 1 ? CONTEXT_BOARD : kNoBoarding;
}

void CLocalPlayer::ExecuteVehicleContext(CHLOGrunt* soldier)
{
    switch (m_ContextAction)
    {
    case CONTEXT_LEAVE_VEHICLE:
    case CONTEXT_LEAVE_MOUNT:
    {
        CHLOVehicle* ride = soldier->vehicle;
        if (!ride)
            return;
        EndScopeView();
        int32_t left = 0;
        if (m_ContextAction == CONTEXT_LEAVE_MOUNT)
            left = soldier->ExitVehicle(1, 0, 0);
        else if (const int32_t exit = ride->FindExitPoint(soldier); exit == 0 || exit == 1)
            // Another seat's exit: he gets out at once, with no leaving animation.
            left = soldier->ExitVehicle(1, 0, exit);
        if (left && m_pCamera)
            m_pCamera->SetTarget(soldier);
        return;
    }
    case CONTEXT_BOARD:
    case CONTEXT_MAN_MOUNT:
        if (!m_pContextVehicle)
            return;
        soldier->EnterVehicle(m_pContextVehicle, m_ContextSeatKind, m_ContextSeatIndex, 0, 0);
        if (m_pCamera)
            m_pCamera->SetTarget(soldier);
        return;
    default:
        return;
    }
}
