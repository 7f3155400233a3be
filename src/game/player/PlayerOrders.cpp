// The player's squad orders: ORDER held opens the order screen on a squad
// member, whose order keys then hold him, send him forward to the point the
// player aims at, call him to follow or free him to fire at will; the squad
// keys order everybody at once (follow, hold, all prone); the GO key toggles
// the squad lock. The level script may narrow the orders with its mask.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/player/HudPanels.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerScreens.h"
#include "movie/CameraManager.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t EVENT_QUERY_ORDERS = 62;
constexpr int32_t EVENT_QUERY_ORDERS_ENABLED = 88;
// The eight mask bits together. It is the answer when no script is bound and the value a bound
// script starts from.
constexpr int32_t ORDER_MASK_ALL = 255;
constexpr int32_t MASK_ALL_FOLLOW = 0x01;
constexpr int32_t MASK_ALL_HOLD = 0x02;
constexpr int32_t MASK_FOLLOW = 0x04;
constexpr int32_t MASK_HOLD = 0x08;
constexpr int32_t MASK_ADVANCE = 0x10;
constexpr int32_t MASK_GO = 0x20;
constexpr int32_t MASK_FIRE_AT_WILL = 0x40;
constexpr int32_t MASK_ALL_PRONE = 0x80;
// These ids must stay non-zero, because ProcessOrders uses 0 for no order.
constexpr int32_t ORDER_HOLD_ID = 1401;
constexpr int32_t ORDER_ADVANCE_ID = 1402;
constexpr int32_t ORDER_FOLLOW_ID = 1403;
constexpr int32_t ORDER_FIRE_AT_WILL_ID = 1404;
constexpr uint16_t SOUND_SELECTION_MOVED = 20;
constexpr float ADVANCE_TURN_RATE = 150.0f; // degrees a second
constexpr float ADVANCE_SPEECH_RANGE = 150.0f;
constexpr float PI = 3.14159265f;

uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

bool Pressed(const CLocalPlayer& player, int32_t control)
{
    return (player.m_ControlStates[control] & CONTROL_STATE_PRESSED) != 0;
}

bool Down(const CLocalPlayer& player, int32_t control)
{
    return (player.m_ControlStates[control] & CONTROL_STATE_DOWN) != 0;
}

void PlaySound(uint16_t event)
{
    if (g_pSoundManager && g_HudSheets.sounds)
        g_pSoundManager->PlayEvent2D(g_HudSheets.sounds, event, 0);
}

// Another living soldier who is not downed (the player's own is no member).
bool MayReceiveOrder(CHLOGrunt* controlled, CHLOGrunt* member)
{
    // The null tests come before the health reads they guard, so either pointer may be null.
    return controlled && controlled->health > 0.0f && member && member != controlled &&
           member->health > 0.0f && !member->IsReallyDead();
}

// He refuses an order, unless his voice is busy.
void SayRefusal(CHLOGrunt* member)
{
    member->Speak(847, 2546, 0, 1, 0, 0, nullptr);
}
} // namespace

int32_t CLocalPlayer::QueryOrderMask(CHLOGrunt* soldier)
{
    if (!g_GameCalls.levelScriptBound())
        return ORDER_MASK_ALL;
    // The script answers by overwriting args[1]. Left alone, it still allows every order. A null
    // soldier is passed as id -1.
    int32_t args[2] = {soldier ? soldier->id : -1, ORDER_MASK_ALL};
    g_GameCalls.levelEvent(EVENT_QUERY_ORDERS, args);
    return args[1];
}

CHLOGrunt* CLocalPlayer::FindOtherSquadMember()
{
    CHLOGrunt* own = GetSoldier();
    // Through the cast a LocalSide of 255 reads as -1, which means there is no side to search.
    if (!g_pHLOManager || int8_t(LocalSide) < 0)
        return nullptr;
    for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); object;
         object = object->next)
    {
        // The static cast relies on the HLOTYPE_GRUNT list holding nothing but grunts.
        auto* soldier = static_cast<CHLOGrunt*>(object);
        if (soldier != own && soldier->health > 0.0f && soldier->GetFriendlySlot() == m_MapperPlayer)
            return soldier;
    }
    return nullptr;
}

void CLocalPlayer::CloseOrderScreen()
{
    m_pSelectedMember = nullptr;
    // The lock is released only while the open flag is set, so the many calls made with the screen
    // closed leave the input lock alone.
    if (m_OrderScreenOpen)
        SetInputLocked(0);
}

// Runs a chain of gates, each of which closes the screen and ends the pass when it fails. The
// squad keys, the selection and the four per-member keys all come after the gate on ORDER, so none
// of them works unless it is held.
void CLocalPlayer::UpdateOrderKeys()
{
    if (g_GameCalls.levelScriptBound())
    {
        // Preset to 1, so orders stay enabled unless the script writes 0.
        int32_t args[1] = {1};
        g_GameCalls.levelEvent(EVENT_QUERY_ORDERS_ENABLED, args);
        if (args[0] == 0)
        {
            CloseOrderScreen();
            return;
        }
    }
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || m_ControlMode == 2 || !FindOtherSquadMember())
    {
        CloseOrderScreen();
        return;
    }
    if (soldier->IsHoldingArmedCharge())
    {
        CloseOrderScreen();
        return;
    }
    const int32_t mask = QueryOrderMask(soldier);
    if (mask == 0)
    {
        CloseOrderScreen();
        return;
    }
    if (!Down(*this, CONTROL_ORDER) || soldier->health <= 0.0f)
    {
        CloseOrderScreen();
        return;
    }
    // Only the squad keys and the selection wait for a throw to end; the per-member keys below do
    // not.
    if (soldier->IsNotThrowing())
    {
        // One squad order at most is given in a pass. A press of the toggle key uses up the chain
        // even when the mask forbids its order, so the keys after it are not looked at.
        if (Pressed(*this, CONTROL_ORDER_ALL_FOLLOW_TOGGLE))
        {
            if (m_SquadFollowing && (mask & MASK_ALL_HOLD))
            {
                soldier->OrderSquadHold();
                m_SquadFollowing = 0;
            }
            else if (!m_SquadFollowing && (mask & MASK_ALL_FOLLOW))
            {
                soldier->OrderSquadFollow();
                m_SquadFollowing = 1;
            }
        }
        else if (Pressed(*this, CONTROL_ORDER_ALL_PRONE) && (mask & MASK_ALL_PRONE))
            ToggleSquadProne();
        else if (Pressed(*this, CONTROL_ORDER_ALL_FOLLOW) && (mask & MASK_ALL_FOLLOW))
        {
            soldier->OrderSquadFollow();
            m_SquadFollowing = 1;
        }
        else if (Pressed(*this, CONTROL_ORDER_ALL_HOLD) && (mask & MASK_ALL_HOLD))
        {
            soldier->OrderSquadHold();
            m_SquadFollowing = 0;
        }
        if (!m_OrderScreenOpen)
        {
            m_pSelectedMember = g_PlayerScreenCalls.firstAvailableSquadMember(this);
            // With nobody available the input is not locked, since there would be no member to
            // order.
            if (m_pSelectedMember && m_ControlMode != 2)
                SetInputLocked(1);
        }
        else
        {
            CHLOGrunt* before = m_pSelectedMember;
            if (Pressed(*this, CONTROL_ORDER_UP))
                m_pSelectedMember = g_PlayerScreenCalls.nextSquadMember(this, 0);
            else if (Pressed(*this, CONTROL_ORDER_DOWN))
                m_pSelectedMember = g_PlayerScreenCalls.nextSquadMember(this, 1);
            // Silent when the call hands back the same member, as it may when there is no other to
            // move to.
            if (m_pSelectedMember != before)
                PlaySound(SOUND_SELECTION_MOVED);
        }
    }
    for (int32_t n = 1; n <= 4; ++n)
    {
        // The four control codes must be consecutive: n = 3 reads CONTROL_GRUNT_FOLLOW_HALT_1 + 2.
        if (!Pressed(*this, CONTROL_GRUNT_FOLLOW_HALT_1 + n - 1))
            continue;
        CHLOGrunt* member = g_PlayerScreenCalls.getSquadMember(n);
        if (!MayReceiveOrder(soldier, member))
            continue;
        // A follower is halted if the mask lets him be. Anyone else, or a follower who may not be
        // held, is told to follow when MASK_FOLLOW is set.
        if (member->behaviour == BEHAVIOUR_FOLLOW_LEADER && (mask & MASK_HOLD))
            soldier->OrderHoldPosition(member, 1);
        else if (mask & MASK_FOLLOW)
            soldier->OrderFollow(member, 1);
    }
}

// Turns at most one order key into an order for the member UpdateOrderKeys selected. The mask is
// queried afresh here, and the advance facing is updated whether or not an order was given.
void CLocalPlayer::ProcessOrders(int32_t)
{
    CHLOGrunt* soldier = GetSoldier();
    const int32_t mask = soldier ? QueryOrderMask(soldier) : 0;
    if (!soldier || mask == 0)
    {
        CloseOrderScreen();
        return;
    }
    struct OrderKey
    {
        int32_t control;
        int32_t maskBit;
        int32_t order;
    };
    // Table order is priority: the first key both pressed and allowed wins. Follow and hold
    // pressed together give follow, but if the mask lacks MASK_FOLLOW the search goes on and gives
    // hold.
    static constexpr OrderKey ORDER_KEYS[] = {
        {CONTROL_ORDER_FOLLOW, MASK_FOLLOW, ORDER_FOLLOW_ID},
        {CONTROL_ORDER_ADVANCE, MASK_ADVANCE, ORDER_ADVANCE_ID},
        {CONTROL_ORDER_FIRE_AT_WILL_TOGGLE, MASK_FIRE_AT_WILL, ORDER_FIRE_AT_WILL_ID},
        {CONTROL_ORDER_HOLD, MASK_HOLD, ORDER_HOLD_ID},
    };
    int32_t order = 0;
    for (const OrderKey& key : ORDER_KEYS)
        if (Pressed(*this, key.control) && (mask & key.maskBit))
        {
            order = key.order;
            break;
        }
    CHLOGrunt* member = m_pSelectedMember;
    if (order && MayReceiveOrder(soldier, member))
    {
        switch (order)
        {
        case ORDER_HOLD_ID:
            soldier->OrderHoldPosition(member, 1);
            SetScopeView(0);
            break;
        case ORDER_FOLLOW_ID:
            soldier->OrderFollow(member, 1);
            SetScopeView(0);
            break;
        case ORDER_FIRE_AT_WILL_ID:
            soldier->OrderToggleLock(member);
            SetScopeView(0);
            break;
        default:
            // Advance takes two presses: the first turns the pointing view on, the second sends
            // the member. The view stays on afterwards, so another can be sent with one press,
            // while the other three orders turn it off. In a vehicle the view is not entered.
            if (m_PointingView)
                OrderAdvance(member);
            else if (!soldier->vehicle)
                SetScopeView(1);
            break;
        }
    }
    UpdateAdvanceFacing();
}

// The direction axes set the facing outright; only when they are nearly centred do the rotate keys
// turn it step by step.
void CLocalPlayer::UpdateAdvanceFacing()
{
    float x = GetAxisValue(CONTROL_ORDER_ADVANCE_DIRVEC_X_AXIS, CONTROL_NONE);
    float y = -GetAxisValue(CONTROL_ORDER_ADVANCE_DIRVEC_Y_AXIS, CONTROL_NONE);
    const float length = std::sqrt(x * x + y * y);
    if (length > 0.2f)
    {
        x /= length;
        y /= length;
        // Rounding in the division can leave y just beyond 1, where acos gives no number, hence
        // the clamp. As acos covers only 0 to 180, a negative x is mirrored: x = -1, y = 0 gives
        // 90 and then 270.
        const float degrees = std::acos(std::clamp(y, -1.0f, 1.0f)) * 180.0f / PI;
        m_AdvanceFacing = x < 0.0f ? 360.0f - degrees : degrees;
        return;
    }
    const float step = ADVANCE_TURN_RATE * GameFrameDelta();
    if (Down(*this, CONTROL_ORDER_ADVANCE_ROTATE_LEFT))
        m_AdvanceFacing -= step;
    if (Down(*this, CONTROL_ORDER_ADVANCE_ROTATE_RIGHT))
        m_AdvanceFacing += step;
    // fmod keeps the sign, so -3 stays -3 and the next step makes it 357.
    m_AdvanceFacing = std::fmod(m_AdvanceFacing, 360.0f);
    if (m_AdvanceFacing < 0.0f)
        m_AdvanceFacing += 360.0f;
}

void CLocalPlayer::OrderAdvance(CHLOGrunt* member)
{
    // These members are passed over without a spoken refusal.
    if (!member || member == m_pControlledUnit || (member->flags & HLOFLAG_BEHAVIOUR_LOCKED))
        return;
    // A sight point of exactly zero on all three axes stands for no point aimed at.
    const bool noPoint = m_SightPoint.x == 0.0f && m_SightPoint.y == 0.0f && m_SightPoint.z == 0.0f;
    if (noPoint || m_SightOverhead)
    {
        SayRefusal(member);
        return;
    }
    member->SetLeader(nullptr);
    if (!member->RequestRoute(m_SightPoint, 0))
    {
        SayRefusal(member);
        return;
    }
    // Set only once the route is accepted, so a refused member does not start following a route he
    // lacks.
    member->SetBehaviour(BEHAVIOUR_FOLLOW_ROUTE);
    // The squad no longer follows as a whole, so the next press of the toggle key calls everybody
    // to follow.
    m_SquadFollowing = 0;
    // The chosen facing is relative to the camera: 270 with a camera yaw of 120 makes 390, brought
    // back to 30.
    float facing = m_AdvanceFacing;
    if (g_pCameraManager && m_pCamera)
        if (const FVEC3* angles = g_pCameraManager->GetViewAngles(m_pCamera->m_CameraId))
            facing += angles->y;
    if (facing >= 360.0f)
        facing -= 360.0f;
    // Tests the player's own angle, not the sum. Zero counts as no facing chosen and leaves the
    // member's base facing as it was.
    if (m_AdvanceFacing != 0.0f)
        member->SetBaseFacing(FVEC3(0.0f, facing, 0.0f), 1);
    CHLOGrunt* soldier = GetSoldier();
    if (soldier && Length(m_SightPoint - member->GetPosition()) > ADVANCE_SPEECH_RANGE &&
        member->moveState != MOVESTATE_ROUTE_SCANNING)
        soldier->Speak(3557, 3986, 0, 1, 0, 0, nullptr);
}

// Works in two passes over the squad: the first finds whether everybody is down already, the
// second hands out the opposite stance.
void CLocalPlayer::ToggleSquadProne()
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || !g_pHLOManager)
        return;
    const int32_t slot = soldier->GetFriendlySlot();
    auto members = [&](auto visit)
    {
        for (CHLO* object = g_pHLOManager->GetFirstActive(soldier->side, HLOTYPE_GRUNT); object;
             object = object->next)
            if (static_cast<CHLOGrunt*>(object)->GetFriendlySlot() == slot)
                visit(static_cast<CHLOGrunt*>(object));
    };
    int32_t count = 0;
    bool allDown = true;
    members(
        [&](CHLOGrunt* member)
        {
            ++count;
            // A pending order to go down counts as down, so a second press gets the squad up even
            // before the last man has dropped.
            const bool orderedDown = member->stanceOrderTime && !(member->flags2 & GRUNT2_STANCE_ORDER_UP);
            if (member->stance != STANCE_CRAWL && !orderedDown)
                allDown = false;
        });
    // One member still up is enough to send all of them down.
    const bool up = allDown;
    const int32_t stance = up ? STANCE_RUN : STANCE_CRAWL;
    // The player's soldier is given the stance here; the others get a timed order below.
    soldier->SetStanceWithDelay(stance, 1);
    soldier->baseStance = stance;
    const uint32_t now = Now();
    members(
        [&](CHLOGrunt* member)
        {
            if (member == soldier)
                return;
            const bool flagged = (member->flags2 & GRUNT2_STANCE_ORDER_UP) != 0;
            // An order already pending in the same direction is kept, so its delay does not start
            // again.
            if (member->stanceOrderTime && flagged == up)
                return;
            // Each member gets his own delay of 0 to 249, so they do not all move at once.
            member->stanceOrderTime = now + uint32_t(RandomIntBelow(250));
            if (up)
                member->flags2 |= GRUNT2_STANCE_ORDER_UP;
            else
                member->flags2 &= ~GRUNT2_STANCE_ORDER_UP;
        });
    // The walk can include the soldier himself, so a count of one is taken as nobody to speak to.
    if (count > 1)
        soldier->Speak(up ? 992 : 4004, up ? 1602 : 1538, 0, 1, 0, 0, nullptr);
}

void CLocalPlayer::UpdateGoKey()
{
    CHLOGrunt* soldier = GetSoldier();
    if (!soldier || !soldier->QueryState(5) || m_OrderScreenOpen)
        return;
    // Asked only with the order screen closed, and before the key is tested, so the script gets
    // the query on passes without a press too.
    const int32_t mask = QueryOrderMask(soldier);
    if (mask != 0 && Pressed(*this, CONTROL_GO) && (mask & MASK_GO))
        soldier->ToggleSquadLock(1);
}

void CLocalPlayer::SetScopeView(int32_t on)
{
    // Guards the saved wish: a second call with 1 would store the 1 set below and lose what the
    // player had before. It also makes the repeated calls with 0 harmless.
    if (m_PointingView == on)
        return;
    m_PointingView = on;
    if (on)
    {
        m_SavedHeadViewWanted = m_HeadViewWanted;
        m_HeadViewWanted = 1;
    }
    else if (!m_SavedHeadViewWanted)
    {
        m_HeadViewWanted = 0;
        LeaveFirstPersonView(1);
    }
}
