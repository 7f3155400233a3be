// The stand-in for the squad's order handling in the soldier AI: an order
// changes the member's leader link and behaviour (hold position, or follow
// the leader) and nothing more; there is no spoken exchange, no gesture and
// no squad lock. The soldier's order operations call through
// g_GruntSquadOrders, so a test can record them.

#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

namespace
{
// The member is another living soldier of the leader's squad.
bool InSquadOf(CHLOGrunt* leader, CHLO* object)
{
    return object != leader && object->IsGrunt() && static_cast<CHLOGrunt*>(object)->health > 0.0f &&
           static_cast<CHLOGrunt*>(object)->GetFriendlySlot() == leader->GetFriendlySlot();
}

void HoldPosition(CHLOGrunt*, CHLOGrunt* member, int32_t)
{
    if (!member || (member->flags & HLOFLAG_BEHAVIOUR_LOCKED))
        return;
    member->SetLeader(nullptr);
    member->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    member->SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
}

int32_t Follow(CHLOGrunt* leader, CHLOGrunt* member, int32_t)
{
    if (!member || (!member->vehicle && (member->flags & HLOFLAG_BEHAVIOUR_LOCKED)))
        return 0;
    const int32_t changed = member->leader != leader ? 1 : 0;
    if (changed)
        member->SetLeader(leader);
    member->SetBehaviour(BEHAVIOUR_FOLLOW_LEADER);
    return changed;
}

template <typename Order> void OrderSquad(CHLOGrunt* leader, Order order)
{
    if (!leader || !g_pHLOManager)
        return;
    for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); object;
         object = object->next)
        if (InSquadOf(leader, object))
            order(static_cast<CHLOGrunt*>(object));
}
} // namespace

GruntSquadOrderCalls g_GruntSquadOrders = {
    HoldPosition,
    Follow,
    [](CHLOGrunt* leader)
    {
        OrderSquad(leader,
                   [leader](CHLOGrunt* member)
                   {
                       if (member->behaviour != BEHAVIOUR_HOLD_POSITION)
                           HoldPosition(leader, member, 0);
                   });
    },
    [](CHLOGrunt* leader) { OrderSquad(leader, [leader](CHLOGrunt* member) { Follow(leader, member, 0); }); },
    [](CHLOGrunt*, CHLOGrunt*) {},
    [](CHLOGrunt*, int32_t) {},
};

void CHLOGrunt::OrderHoldPosition(CHLOGrunt* member, int32_t acknowledge)
{
    g_GruntSquadOrders.holdPosition(this, member, acknowledge);
}

int32_t CHLOGrunt::OrderFollow(CHLOGrunt* member, int32_t acknowledge)
{
    return g_GruntSquadOrders.follow(this, member, acknowledge);
}

void CHLOGrunt::OrderSquadHold()
{
    g_GruntSquadOrders.squadHold(this);
}

void CHLOGrunt::OrderSquadFollow()
{
    g_GruntSquadOrders.squadFollow(this);
}

void CHLOGrunt::OrderToggleLock(CHLOGrunt* member)
{
    g_GruntSquadOrders.toggleLock(this, member);
}

void CHLOGrunt::ToggleSquadLock(int32_t flag)
{
    g_GruntSquadOrders.toggleSquadLock(this, flag);
}
