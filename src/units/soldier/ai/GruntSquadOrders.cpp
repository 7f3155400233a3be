// Squad orders: hold position and follow me, to one member or to the whole
// squad, with the leader's gesture and the spoken exchange (his line, then
// the member's answer in his own voice), and the order line the leader says
// once his voice is free after a squad-wide order.

#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

namespace
{
// Speech events in pairs: the normal line and the one for a soldier who speaks quietly. The ANSWER
// lines belong to the member, the rest to the leader.
enum : int32_t
{
    LINE_HOLD = 9,
    LINE_HOLD_QUIET = 10,
    LINE_HOLD_ANSWER = 2185,
    LINE_HOLD_ANSWER_QUIET = 1570,
    LINE_FOLLOW = 5,
    LINE_FOLLOW_QUIET = 6,
    LINE_FOLLOW_ANSWER = 2409,
    LINE_FOLLOW_ANSWER_QUIET = 2498,
    LINE_LOCK = 4044,
    LINE_LOCK_QUIET = 3698,
    LINE_UNLOCK = 2222,
    LINE_UNLOCK_QUIET = 3346,
};
// The upper-body rules of the order gestures.
constexpr int32_t GESTURE_STOP = 1;
// UpperBodyRuleHolds has no condition for the three gesture rules, so the per-frame scan leaves
// them alone and an order applies them directly.
constexpr int32_t GESTURE_LOCK = 2;
constexpr int32_t GESTURE_FOLLOW = 3;
constexpr uint32_t ORDER_LINE_DELAY_MS = 500;
// Counted from the moment the line is due, not from the order itself.
constexpr uint32_t ORDER_LINE_DROP_MS = 3000;
constexpr float GESTURE_RANGE = 2000.0f;

// A soldier without a sound key, or a game without a sound manager, counts as silent.
int32_t VoicePlaying(const CHLOGrunt* soldier)
{
    return g_pSoundManager && soldier->soundKey && g_pSoundManager->IsKeyPlaying(soldier->soundKey);
}

// A rider speaks normally even when the no-contact flag is set.
int32_t SpeaksQuietly(const CHLOGrunt* soldier)
{
    return !soldier->vehicle && (soldier->unitFlags & UNIT_NO_CONTACT);
}

// A member stops following and holds where he stands; his leader lets him go.
void StopFollowing(CHLOGrunt* member)
{
    // Behaviour and move state are set before the link is cut, and the leader is cleared only if
    // there is one.
    member->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    member->SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
    member->StoreBasePose();
    if (member->leader)
        member->SetLeader(nullptr);
}

// Every other soldier of the leader's squad, in the order of the active list.
template <typename Order> void ForEachSquadMember(CHLOGrunt* leader, Order order)
{
    if (!leader || !g_pHLOManager)
        return;
    const int32_t key = leader->GetFriendlySlot();
    for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); object;)
    {
        // Read before the order runs, so the walk can go on even if the order changes this
        // soldier's place in the list.
        CHLO* next = object->next;
        // The dead are passed over, and so is the leader, who is added separately where he counts.
        if (object != leader && object->IsGrunt() && static_cast<CHLOGrunt*>(object)->health > 0.0f &&
            static_cast<CHLOGrunt*>(object)->GetFriendlySlot() == key)
            order(static_cast<CHLOGrunt*>(object));
        object = next;
    }
}

// With acknowledge 1 the leader gestures and speaks to this member at once. The squad-wide order
// passes 0 and speaks a single line later. A member whose behaviour is locked ignores the order
// without any answer.
void HoldPosition(CHLOGrunt* leader, CHLOGrunt* member, int32_t acknowledge)
{
    if (!member || (member->flags & HLOFLAG_BEHAVIOUR_LOCKED))
        return;
    if (acknowledge == 1)
    {
        if (leader->CanGestureTo(member))
            leader->ApplyUpperBodyRule(GESTURE_STOP);
        leader->SpeakExchange(LINE_HOLD, LINE_HOLD_QUIET, member, LINE_HOLD_ANSWER, LINE_HOLD_ANSWER_QUIET);
    }
    // A follower is released from his leader first. The two calls after this also reach members
    // with any other behaviour.
    if (member->behaviour == BEHAVIOUR_FOLLOW_LEADER || member->behaviour == BEHAVIOUR_FOLLOW_ROUTE)
        StopFollowing(member);
    member->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    member->SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
}

// Links the soldier to the leader as a follower; 1 when the link changed. A
// leader who already has three followers refuses him.
int32_t TakeFollower(CHLOGrunt* leader, CHLOGrunt* member)
{
    // Already linked is no change, so a repeated order does not make the leader speak again on
    // this account.
    if (member->leader == leader)
        return 0;
    member->SetLeader(leader);
    // SetLeader can refuse, and reading the link back is how that shows. A refused soldier does
    // not get the follow behaviour.
    if (member->leader != leader)
        return 0;
    member->SetBehaviour(BEHAVIOUR_FOLLOW_LEADER);
    return 1;
}

// Returns 1 when any link changed, be it the member's own or that of a soldier who followed him.
int32_t Follow(CHLOGrunt* leader, CHLOGrunt* member, int32_t acknowledge)
{
    if (!member)
        return 0;
    // A member in another vehicle gets out first. The behaviour lock stops only a member on foot;
    // one who shares the leader's vehicle goes on.
    if (member->vehicle && member->vehicle != leader->vehicle)
    {
        member->ExitVehicle(0, 0, 0);
        member->StartActionAnimation(member->action, 1);
    }
    else if (!member->vehicle && (member->flags & HLOFLAG_BEHAVIOUR_LOCKED))
        return 0;
    if (member->behaviour != BEHAVIOUR_FOLLOW_LEADER)
    {
        if (member->behaviour == BEHAVIOUR_FOLLOW_ROUTE)
        {
            member->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
            member->SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
        }
        member->StoreBasePose();
        // Even a link to this same leader is cut here when the member was not following. It is
        // then made anew below and counts as a change.
        if (member->leader)
            member->SetLeader(nullptr);
    }
    int32_t changed = 0;
    if (member->leader != leader)
        changed = TakeFollower(leader, member);
    else
        member->SetBehaviour(BEHAVIOUR_FOLLOW_LEADER);
    if (acknowledge == 1)
    {
        if (leader->CanGestureTo(member))
            leader->ApplyUpperBodyRule(GESTURE_FOLLOW);
        leader->SpeakExchange(LINE_FOLLOW, LINE_FOLLOW_QUIET, member, LINE_FOLLOW_ANSWER,
                              LINE_FOLLOW_ANSWER_QUIET);
    }
    // Those who followed the member now follow his new leader, as long as
    // the leader has room for them.
    if (g_pHLOManager)
        for (CHLO* object = g_pHLOManager->GetFirstActive(leader->side, HLOTYPE_GRUNT); object;
             object = object->next)
            if (object != member && object != leader && object->IsGrunt() &&
                static_cast<CHLOGrunt*>(object)->leader == member)
                changed |= TakeFollower(leader, static_cast<CHLOGrunt*>(object));
    // Placed last, when the member and those taken over from him have been linked.
    leader->PlaceFollowers();
    return changed;
}

void SquadHold(CHLOGrunt* leader)
{
    int32_t ordered = 0;
    ForEachSquadMember(leader,
                       [&](CHLOGrunt* member)
                       {
                           // Members already holding do not count, so an order that changes nobody
                           // brings no line.
                           if (member->behaviour == BEHAVIOUR_HOLD_POSITION)
                               return;
                           HoldPosition(leader, member, 0);
                           ordered = 1;
                       });
    if (!ordered)
        return;
    // The reset has to come first, as it clears orderAckTime. No line bit is set afterwards, and
    // SpeakSquadOrder takes that as the hold line. Ordered at 10000, it is due at 10500.
    leader->ResetSquadLine();
    leader->orderAckTime = HLOGameTime() + ORDER_LINE_DELAY_MS;
}

void SquadFollow(CHLOGrunt* leader)
{
    int32_t changed = 0;
    // The compound assignment calls Follow for each member; a short-circuiting test would stop at
    // the first change.
    ForEachSquadMember(leader, [&](CHLOGrunt* member) { changed |= Follow(leader, member, 0); });
    if (!changed)
        return;
    leader->ResetSquadLine();
    // Set after the reset, which clears this bit along with the others.
    leader->flags2 |= GRUNT2_LINE_FOLLOW;
    leader->orderAckTime = HLOGameTime() + ORDER_LINE_DELAY_MS;
}
// Only a plain soldier is held to his fire by the lock order.
int32_t Lockable(const CHLOGrunt* member)
{
    // A null member or one without a record is not lockable.
    const HumanStats* human = member ? member->GetHumanStats() : nullptr;
    return human && human->characterType == CHARACTER_SOLDIER;
}

int32_t IsLocked(const CHLOGrunt* member)
{
    return (member->unitFlags & UNIT_HELD) ? 1 : 0;
}

// One member's lock turned over; the leader says which.
void ToggleLock(CHLOGrunt* leader, CHLOGrunt* member)
{
    if (!Lockable(member))
        return;
    // Read before the change, since it decides both the new state and the line.
    const int32_t unlock = IsLocked(member);
    member->SetLocked(unlock ? 0 : 1);
    leader->Speak(unlock ? LINE_UNLOCK : LINE_LOCK, unlock ? LINE_UNLOCK_QUIET : LINE_LOCK_QUIET, 0, 1, 0,
                  SpeaksQuietly(leader), nullptr);
}

// The squad's lock: while any lockable member is free, the squad is locked;
// once all are, every member is freed. With all the leader counts among
// them. The leader's line follows once his voice is free.
void ToggleSquadLock(CHLOGrunt* leader, int32_t all)
{
    // The order is copied for each walk, so it must report through captured references, as anyFree
    // and changed do.
    const auto eachMember = [&](auto order)
    {
        if (all)
            order(leader);
        ForEachSquadMember(leader, order);
    };
    int32_t anyFree = 0;
    // With two of three lockable members locked, anyFree is 1 and only the third gets locked. The
    // next call finds none free and unlocks all three.
    eachMember([&](CHLOGrunt* member) { anyFree |= Lockable(member) && !IsLocked(member); });
    int32_t changed = 0;
    if (anyFree)
    {
        eachMember(
            [&](CHLOGrunt* member)
            {
                if (!Lockable(member) || IsLocked(member))
                    return;
                member->SetLocked(1);
                // Locking the leader alone does not count as a change and brings no line.
                changed |= member != leader;
            });
    }
    else
    {
        eachMember(
            [&](CHLOGrunt* member)
            {
                // Lockable is not asked here, so anyone who is locked gets freed, whatever his
                // character type.
                if (!IsLocked(member))
                    return;
                member->SetLocked(0);
                member->UpdateQuietFlag();
                changed = 1;
            });
    }
    if (!changed)
        return;
    leader->ResetSquadLine();
    leader->flags2 |= anyFree ? GRUNT2_LINE_LOCK : GRUNT2_LINE_UNLOCK;
    leader->orderAckTime = HLOGameTime() + ORDER_LINE_DELAY_MS;
}
} // namespace

// Entries match the struct by position. The order methods of CHLOGrunt below go through this
// table, each passing its own soldier as the leader.
GruntSquadOrderCalls g_GruntSquadOrders = {
    HoldPosition, Follow, SquadHold, SquadFollow, ToggleLock, ToggleSquadLock,
};
// By default the split is -1, with which UpdateSquadSlot returns without touching the slot.
GruntSquadSlotLinks g_GruntSquadSlotLinks = {[] { return -1; }, [] {}};

// Applies to the missile expert and the emir. The slot becomes 1 when the split is 2, he is not of
// the other side and another living soldier of his side has friendly slot 1; otherwise it is 0.
void CHLOGrunt::UpdateSquadSlot()
{
    const int32_t split = g_GruntSquadSlotLinks.twoPlayerSplit();
    const HumanStats* human = GetHumanStats();
    if (split < 0 || !human ||
        (human->characterType != CHARACTER_MISSILE_EXPERT && human->characterType != CHARACTER_EMIR))
        return;
    int32_t slot = 0;
    if (split == 2 && !IsOtherSide() && g_pHLOManager)
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); object && !slot;
             object = object->next)
            if (object != this && object->IsGrunt() && static_cast<CHLOGrunt*>(object)->health > 0.0f &&
                static_cast<CHLOGrunt*>(object)->GetFriendlySlot() == 1)
                slot = 1;
    // The notice goes out only when the slot really changes, so calling this repeatedly is cheap
    // for whoever listens.
    if (slot == squadSlot)
        return;
    squadSlot = slot;
    g_GruntSquadSlotLinks.squadSlotChanged();
}

void CHLOGrunt::OrderHoldPosition(CHLOGrunt* member, int32_t acknowledge)
{
    g_GruntSquadOrders.holdPosition(this, member, acknowledge);
}

// Returns 1 when a follower link changed.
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

// Clears whatever line was waiting and notes whether he speaks quietly at the time of the order.
// SpeakSquadOrder uses that note even if his state has changed since. An orderAckTime of 0 means
// that nothing is waiting.
void CHLOGrunt::ResetSquadLine()
{
    flags2 &= ~(GRUNT2_LINE_FOLLOW | GRUNT2_LINE_LOCK | GRUNT2_LINE_UNLOCK | GRUNT2_LINE_QUIET);
    if (!vehicle && (unitFlags & UNIT_NO_CONTACT))
        flags2 |= GRUNT2_LINE_QUIET;
    orderAckTime = 0;
}

// Meant to be called again and again: it returns at once until the line is due, waits for his
// voice, then speaks once.
void CHLOGrunt::SpeakSquadOrder()
{
    const uint32_t now = HLOGameTime();
    // The signed difference stays correct when the millisecond counter wraps. Due at 10500 and
    // asked at 10400 it is -100, so he waits.
    if (orderAckTime == 0 || int32_t(now - orderAckTime) < 0)
        return;
    if (VoicePlaying(this))
    {
        // Due at 10500 and with his voice still busy at 13500, the line is dropped.
        if (now - orderAckTime >= ORDER_LINE_DROP_MS)
            ResetSquadLine();
        return;
    }
    // Cleared before speaking, so the next call does not say the line again.
    orderAckTime = 0;
    struct OrderLine
    {
        uint32_t bit;
        int32_t gesture; // 0: none
        int32_t line, quietLine;
    };
    static constexpr OrderLine LINES[] = {
        {GRUNT2_LINE_FOLLOW, GESTURE_FOLLOW, LINE_FOLLOW, LINE_FOLLOW_QUIET},
        {GRUNT2_LINE_LOCK, GESTURE_LOCK, LINE_LOCK, LINE_LOCK_QUIET},
        {GRUNT2_LINE_UNLOCK, 0, LINE_UNLOCK, LINE_UNLOCK_QUIET},
        {0, GESTURE_STOP, LINE_HOLD, LINE_HOLD_QUIET},
    };
    // The hold entry has no bit and serves as the default, so it must stay at index 3.
    const OrderLine* chosen = &LINES[3];
    for (const OrderLine& entry : LINES)
        if (entry.bit && (flags2 & entry.bit))
        {
            chosen = &entry;
            break;
        }
    // The unlock line has gesture 0 and is spoken without one.
    if (chosen->gesture && CanGestureTo(nullptr))
        ApplyUpperBodyRule(chosen->gesture);
    Speak(chosen->line, chosen->quietLine, 0, 1, 0, (flags2 & GRUNT2_LINE_QUIET) ? 1 : 0, nullptr);
}

// Queues his line and then the other's answer as one sequence. A speaker whose voice is busy is
// left out, so either line can play alone, and with both busy nothing is played.
void CHLOGrunt::SpeakExchange(int32_t line, int32_t quietLine, CHLOGrunt* other, int32_t otherLine,
                              int32_t otherQuietLine)
{
    SoundSequence sequence = {};
    const uint32_t now = HLOGameTime();
    const auto add = [&](CHLOGrunt* speaker, int32_t loud, int32_t quiet)
    {
        if (!speaker || VoicePlaying(speaker))
            return;
        SoundSequenceEntry& entry = sequence.entries[sequence.count++];
        entry.bank = speaker->soundBank;
        entry.eventId = SoundEventId(uint16_t(SpeaksQuietly(speaker) ? quiet : loud));
        entry.key = speaker->soundKey;
        speaker->lastSpeechTime = now;
    };
    add(this, line, quietLine);
    add(other, otherLine, otherQuietLine);
    if (sequence.count && g_pSoundManager)
        g_pSoundManager->PlaySequence(sequence);
}

// With a member it asks about him alone; with null, any other soldier of his side who is near will
// do, of his squad or not. It gives 0 while he has moved, for stance 0 and for weapon animation
// set 2.
int32_t CHLOGrunt::CanGestureTo(CHLOGrunt* member)
{
    if (stance == 0 || weaponAnimSet == 2 || HasMoved())
        return 0;
    const FVEC3 here = GetPosition();
    const auto near = [&](CHLOGrunt* other)
    {
        // Compares squares to spare the root: 1500 units give 2250000 against 4000000 and pass.
        // Both must also be in the same zone.
        return other && other != this && other->zone == zone &&
               LengthSquared(other->GetPosition() - here) <= GESTURE_RANGE * GESTURE_RANGE;
    };
    if (member)
        return near(member) ? 1 : 0;
    if (!g_pHLOManager)
        return 0;
    for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); object; object = object->next)
        if (object->IsGrunt() && near(static_cast<CHLOGrunt*>(object)))
            return 1;
    return 0;
}
