// The soldier's rule evaluation: once per frame the automatic movement rules
// and then the upper-body rules are tested in rule order against his current
// action and upper-body state; a rule whose condition holds and whose rule
// file entry exists changes the state, and the scan goes on against the new
// one.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "rules/RuleSet.h"
#include "sound/SoundManager.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"

#include <cmath>
#include <iterator>

namespace
{
// The priority of the rules' sounds.
constexpr uint32_t SOUND_PRIORITY = 7;
} // namespace

// The entries are matched to the fields of GruntRuleLinks by position, so a new or moved one must
// keep the order of that struct. The rule code below reaches the soldier, his sounds and his
// vehicle through this table, and an entry replaced here changes each rule that calls it.
GruntRuleLinks g_GruntRuleLinks = {
    // His player's inputs as the player code hands them to the soldier; the
    // view's play-screen word already holds the menu and lock states.
    [](const CHLOGrunt* soldier, GruntPlayerInputs* out)
    {
        *out = GruntPlayerInputs{};
        // A soldier without a player reports 0 and leaves the inputs cleared, so no key counts as
        // held.
        if (!soldier->player)
            return 0;
        const PlayerUnitView view = ReadPlayerUnitView(soldier->player);
        out->onPlayScreen = view.onPlayScreen;
        out->busyScreen = view.onPlayScreen ? 0 : 1;
        out->directTurn = view.mouseAimed;
        // Either of the two bits in the mask counts as a held trigger: a fireState of 4 gives 1, a
        // fireState of 1 gives 0.
        out->triggerHeld = (view.fireState & 0x6) ? 1 : 0;
        out->turn = view.turnInput;
        out->forward = view.forwardInput;
        out->strafe = view.strafeInput;
        return 1;
    },
    [](CHLOGrunt* soldier, GruntUpperBodyWishes* out)
    {
        *out = GruntUpperBodyWishes{};
        out->wantsToFire = soldier->WantsToFire();
        out->opticsInUse = soldier->IsUsingBinoculars() || soldier->IsUsingLaserDesignator();
    },
    // He leans out round the side of his cover he peeks at (left, right).
    [](CHLOGrunt* soldier) { return soldier->coverValueA   ? 1
                                    : soldier->coverValueB ? 2
                                                           : 0; },
    [](CHLOGrunt* soldier) { return soldier->inLineOfFire; },
    // A player's side-step holds while his action has an animation to step
    // with (his keys decide the rest); an evasive one while his stance and
    // action allow side-steps.
    [](CHLOGrunt* soldier)
    {
        if (soldier->player)
        {
            if (!ActionHasAnimation(soldier->action))
                soldier->StopSideStep();
        }
        else if (!soldier->CanSideStep())
            soldier->StopEvasiveMove();
    },
    [](CHLOGrunt* soldier) { return soldier->lastFireReactionTime; },
    [](CHLOGrunt* soldier) { return soldier->TryReload(); },
    [](CHLOGrunt* soldier) { soldier->CockShotgun(); },
    [](CHLOGrunt* soldier) { soldier->SayReloading(); },
    [](CHLOGrunt* soldier) { return soldier->IsReallyDead(); },
    [](CHLOGrunt* soldier, int32_t restart) { soldier->EndRagDoll(restart); },
    [](CHLOGrunt* soldier) { soldier->RestorePreviousItem(); },
    // The discarded weapon leaves the inventory; the previous item comes
    // back once the upper body is free.
    [](CHLOGrunt* soldier, CHLOItem* item) { soldier->RemoveInventoryItem(item, 0, 1); },
    [](CHLOGrunt* soldier) { return soldier->HasGeigerCounter(); },
    [](CHLOGrunt* soldier) { return soldier->IsOwnSide(); },
    // Speech event 78 of his bank, unless his voice is busy.
    [](CHLOGrunt* soldier, float radius)
    {
        // A busy voice drops the call instead of queueing it; rule 0 sets the time of the next one
        // all the same.
        if (!g_pSoundManager || !soldier->soundBank || g_pSoundManager->IsKeyPlaying(soldier->soundKey))
            return;
        const FVEC3 at = soldier->GetPosition();
        g_pSoundManager->PlayEvent(soldier->soundBank, SoundEventId(78), &at, radius, soldier->soundKey,
                                   SOUND_PRIORITY);
    },
    // The embark animation ended: he takes the pose of his seat; the
    // disembark animation ended: he is off the vehicle.
    [](CHLOGrunt* soldier) { soldier->TakeSeatPoseOfVehicle(); },
    [](CHLOGrunt* soldier) { soldier->FinishLeaving(); },
    [](CHLOGrunt*) {},
    [](CHLOGrunt*, CHLOItem*, CHLO*) {},
    [](CHLOGrunt* soldier, const FVEC3& from, const FVEC3& to)
    { return g_pfnGruntBodyLineBlocked(soldier, from, to) ? 0 : 1; },
    // An event of the item's bank at his position, under the item's key.
    [](CHLOGrunt* soldier, CHLOItem* item, int32_t event, float radius)
    {
        // A null item is accepted and stays silent, so callers can pass GetHeldWeapon() without
        // testing it first.
        if (!g_pSoundManager || !item || !item->soundBank)
            return;
        const FVEC3 at = soldier->GetPosition();
        g_pSoundManager->PlayEvent(item->soundBank, SoundEventId(event), &at, radius, item->soundKey,
                                   SOUND_PRIORITY);
    },
    [](CHLOGrunt*, CHLOItem* item)
    {
        if (g_pSoundManager && item && item->soundKey)
            g_pSoundManager->StopKey(item->soundKey);
    },
    // A noise of his at his position (the reload's, for one).
    [](CHLOGrunt* soldier, uint32_t ms, float radius) { soldier->MakeNoise(ms, radius); },
    // The weapon record's animation of the field, as the level start loaded
    // it: the first field, then the other five.
    [](const WeaponStats* weapon, int32_t field) -> const CAnim*
    {
        // Field 0 reads anim0 and the later fields are shifted down by one: field 3 reads
        // anims[2]. Out of range fields give no animation.
        if (!weapon || field < 0 || field >= WEAPON_ANIM_SLOTS)
            return nullptr;
        return reinterpret_cast<const CAnim*>(field == 0 ? weapon->anim0 : weapon->anims[field - 1].anim);
    },
    // His seat's embark (6) or disembark (7) animation, as the vehicle's
    // type loaded it.
    [](CHLOGrunt* soldier, int32_t value) -> const CAnim*
    {
        const VehicleStats* record = soldier->vehicle ? soldier->vehicle->GetVehicleStats() : nullptr;
        // Without a vehicle or its record the seat stays -1, which the range test below turns into
        // no animation. It also catches a soldier whose crew index lies outside the record's seat
        // arrays.
        const int32_t seat = record ? soldier->vehicle->GetCrewIndex(soldier) : -1;
        if (seat < 0 || seat >= VEHICLE_SEATS)
            return nullptr;
        // Any value other than 6 picks the disembark animation.
        return reinterpret_cast<const CAnim*>(value == 6 ? record->embarkAnims[seat]
                                                         : record->disembarkAnims[seat]);
    },
    [] { return 0; },
    ShowSilentKillNotice,
    [](CHLOVehicle* ride) { return ride->GetPropulsion() != PROPULSION_NONE ? 1 : 0; },
};

namespace
{
// Rule 2 needs a height strictly above this: exactly 150 units over the ground does not count as a
// fall.
constexpr float FALL_HEIGHT = 150.0f;
constexpr int32_t PLAY_SCREEN = 19;

// Tells whether a layer is still taken by an animation that does not clear itself at its end. A
// missing body, an idle layer or one marked CLEAR_AT_END gives false. Rule 6 waits for false on
// layer 0, the return of the previous item for false on layer 1.
bool LayerHolds(CAnimInstance* body, int32_t layer)
{
    const CAnimLayer* played = body && body->IsLayerPlaying(layer) ? body->GetLayer(layer) : nullptr;
    return played && !(played->m_Flags & CAnimLayer::CLEAR_AT_END);
}

// False as well when there is no body or the layer is not playing, so a caller can ask without
// testing either.
bool LayerWrapped(CAnimInstance* body, int32_t layer)
{
    const CAnimLayer* played = body && body->IsLayerPlaying(layer) ? body->GetLayer(layer) : nullptr;
    return played && (played->m_Flags & CAnimLayer::WRAPPED);
}

// now + 5000 + a random 5000..10000 ms: the shared re-arm of the idle timers.
uint32_t IdleRearm(uint32_t now)
{
    // The two parts add up to 10 to 15 seconds: at 20000 the next idle moment falls between 30000
    // and 35000.
    return now + 5000u + uint32_t(RandomFloatRange(5000.0f, 10000.0f));
}

// A null weapon takes class -1 and counts as no grenade, which is why rules 6 and 7 can read the
// weapon straight after this test.
bool IsHandGrenade(const CHLOWeapon* weapon)
{
    const int32_t c = weapon ? weapon->WeaponClass() : -1;
    return c == WEAPON_GRENADE || c == WEAPON_SMOKE_GRENADE || c == WEAPON_PHOS_GRENADE;
}

// Every round of the loaded magazine has been fired and spare rounds wait.
bool NeedsReload(const CHLOWeapon* weapon)
{
    // Rules 9 and 75 need IsMagazineFull to be true before they reload, while rule 10 needs it
    // false. A null weapon needs no reload, so what follows this test in those rules has a weapon
    // to work with.
    return weapon && weapon->IsMagazineFull() && weapon->CanReload();
}
} // namespace

// The static cast relies on IsWeapon. Null comes back both for empty hands and for an item that is
// no weapon, so a caller has to test the result.
CHLOWeapon* CHLOGrunt::GetHeldWeapon() const
{
    return heldItem && heldItem->IsWeapon() ? static_cast<CHLOWeapon*>(heldItem) : nullptr;
}

// Holds from the press of the trigger until the charge is marked as fired. Meanwhile
// EvaluateMovementRules applies rule 27 instead of the player's movement, rules 77, 78, 79 and 127
// are barred, and rule 80 can hold whatever his stance is.
int32_t CHLOGrunt::HoldsArmedChargeTrigger() const
{
    const CHLOWeapon* weapon = GetHeldWeapon();
    if (!weapon || !weapon->triggerPressed || weapon->fired)
        return 0;
    const int32_t c = weapon->WeaponClass();
    return c == WEAPON_C4_CHARGE || c == WEAPON_CLAYMORE ? 1 : 0;
}

// Sets the time rule 0 waits for. A soldier of another side keeps the dyingCallTime he has.
void CHLOGrunt::ScheduleDyingCall()
{
    if (side != LocalSide)
        return;
    const uint32_t now = HLOGameTime();
    // Calls are scheduled during the three minutes after his death. With deathTime 100000 the
    // limit is 280000: at 200000 the next call comes 8 to 12 seconds later, at 276000 the sum
    // 281000 is past the limit and the time becomes 0, which rule 0 reads as no more calls.
    dyingCallTime = now + 5000u < deathTime + 180000u ? now + 8000u + uint32_t(RandomIntBelow(4000)) : 0u;
}

// A result of 1 also re-arms the timer, so ask only when the answer is acted on. The timer is the
// one IsIdleFidgetDue uses.
int32_t CHLOGrunt::IsVehicleIdleDue()
{
    // On his own side only members of the player's squad pass; soldiers of other sides are not
    // asked about a squad.
    if (!vehicle || (IsOwnSide() && !g_GruntRuleLinks.inPlayerSquad(this)))
        return 0;
    const uint32_t now = HLOGameTime();
    if (now < nextWaypointLookTime)
        return 0;
    nextWaypointLookTime = IdleRearm(now);
    return 1;
}

// The timer is tested last and re-armed only when everything else allows a fidget. A soldier who
// was kept from it by a target or by his alertness can therefore fidget as soon as that ends, if
// his time has come.
int32_t CHLOGrunt::IsIdleFidgetDue()
{
    if (g_pGameClock && !g_pGameClock->m_Running)
        return 0;
    if ((IsOwnSide() && !g_GruntRuleLinks.inPlayerSquad(this)) || engageTarget ||
        !(unitFlags & UNIT_IDLE_FIDGETS))
        return 0;
    if (!QueryState(0) || alertness > ALERTNESS_RELAXED)
        return 0;
    const uint32_t now = HLOGameTime();
    // He needs at least a second of waiting left, unless he holds position or turns on the spot.
    // At 50000 a wait until 50500 is too short, one until 52000 is enough.
    if (waypointWaitUntil < now + 1000u && moveState != MOVESTATE_HOLD_POSITION &&
        moveState != MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET)
        return 0;
    if (now < nextWaypointLookTime)
        return 0;
    nextWaypointLookTime = IdleRearm(now);
    return 1;
}

// The timer is already re-armed when the rule is picked, so the next try waits 10 to 15 seconds
// whether or not this one changes his action.
void CHLOGrunt::PlayIdleFidget()
{
    if (!IsIdleFidgetDue())
        return;
    // Two of the fidgets are a rifleman's; the others suit any weapon.
    static constexpr int32_t RIFLE_FIDGETS[] = {50, 52, 48, 49, 51};
    static constexpr int32_t ANY_FIDGETS[] = {48, 49, 51};
    if (weaponAnimSet == 1)
        ApplyStateRule(RIFLE_FIDGETS[RandomIntBelow(int32_t(std::size(RIFLE_FIDGETS)))]);
    else
        ApplyStateRule(ANY_FIDGETS[RandomIntBelow(int32_t(std::size(ANY_FIDGETS)))]);
}

// Applies two independent choices: one of the lean rules 124, 125 and 126, then one of the forward
// rules 27, 33 and 39. Both are applied directly, before the numbered scan in
// EvaluateMovementRules, which then tests against the action they leave.
void CHLOGrunt::UpdatePlayerMovementRules()
{
    GruntPlayerInputs in;
    if (!player || !g_GruntRuleLinks.playerInputs(this, &in))
    {
        // With no player inputs the lean is ended but no forward rule is applied, so the movement
        // of a soldier without a player is not stopped here.
        ApplyStateRule(126);
        return;
    }
    // A rider counts as busy on the play screen unless he is in action 64. While busy the lean is
    // left as it is and the forward input is taken as zero.
    const bool busy = in.menuStates || in.locked || in.busyScreen || (unitFlags & UNIT_MOVE_BLOCKED) ||
                      (in.onPlayScreen && vehicle && action != 64);
    if (!busy)
    {
        // Leaning needs room beside his head: a line at head height to a
        // point 70 units along his model's x axis.
        int32_t rule = 126;
        // Both peek keys together cancel out and give 0, the same as none.
        const int32_t dir = in.peekLeft && !in.peekRight ? 1 : in.peekRight && !in.peekLeft ? -1 : 0;
        if (dir != 0)
        {
            const FVEC3 at = GetPosition();
            FVEC3 rotation;
            GetRotation(rotation);
            const float yaw = rotation.y * 3.14159265f / 180.0f;
            // The line starts at the height of his head: 90 units when kneeling, 150 in any other
            // posture.
            const float height = GruntActionTable[action].posture == POSTURE_KNEELING ? 90.0f : 150.0f;
            const FVEC3 from(at.x, at.y + height, at.z);
            // With yaw 0 a left peek tests the point 70 units along positive x; with yaw 90 it
            // lies 70 units along negative z. A right peek mirrors both.
            const FVEC3 to(from.x + std::cos(yaw) * 70.0f * float(dir), from.y,
                           from.z - std::sin(yaw) * 70.0f * float(dir));
            // A blocked line leaves rule 126 in place, so a lean in progress ends when something
            // comes into the way.
            if (g_GruntRuleLinks.lineClear(this, from, to))
                rule = dir > 0 ? 124 : 125;
        }
        ApplyStateRule(rule);
    }
    // The input has no dead zone: 0 gives rule 27, -0.1 already gives 33 and 0.1 gives 39.
    ApplyStateRule(busy || in.forward == 0.0f ? 27 : in.forward < 0.0f ? 33 : 39);
}

// Tests one rule's condition, but some cases act as well: 0 speaks, 5 ends the rag doll, 70 to 73
// re-arm the idle timer and 75 reloads. Call it after IsRuleAllowed, as the scan does; otherwise
// these effects happen for a rule that cannot change his action.
int32_t CHLOGrunt::MovementRuleHolds(int32_t rule)
{
    const uint32_t now = HLOGameTime();
    const int32_t upper = upperBodyState;
    const bool notDiscarding = upper != 24 && upper != 25;
    const bool started = (unitFlags & UNIT_ACTION_ANIM_STARTED) != 0;
    // A free player: his soldier on the play screen, no menu state, on foot
    // or in action 64; the lock counts only where a rule says so.
    GruntPlayerInputs in;
    // This is the wider of the two tests: rules 35, 36, 117 and 118 still answer while the
    // controls are locked, whereas 37, 38, 58 and 59 need the lock off too.
    const bool controlled = player && g_GruntRuleLinks.playerInputs(this, &in) && in.onPlayScreen &&
                            !in.menuStates && (!vehicle || action == 64);
    const bool free = controlled && !in.locked;
    switch (rule)
    {
    case 0:
        // The dying call repeats as long as dyingCallTime is set, he is not really dead and the
        // animation on layer 0 has finished.
        if ((side == LocalSide || !IsSideHostile(side, LocalSide)) && started && IsLayerFinished(0) &&
            !g_GruntRuleLinks.isReallyDead(this) && dyingCallTime && now >= dyingCallTime)
        {
            // A squad member on foot is heard within 200 units, anyone else within 500.
            const bool squadOnFoot = g_GruntRuleLinks.inPlayerSquad(this) && !vehicle;
            g_GruntRuleLinks.dyingCall(this, squadOnFoot ? 200.0f : 500.0f);
            lastSpeechTime = now;
            // Moves the time on before the rule returns; with the old time left in place the rule
            // would hold again next frame.
            ScheduleDyingCall();
            return 1;
        }
        return 0;
    case 1:
        return started && (IsLayerFinished(0) || (unitFlags & UNIT_SIDESTEP_ANIM));
    case 2:
        return heightAboveGround > FALL_HEIGHT;
    case 3:
        return mover.m_OnFloor != 0;
    case 5:
        // He gets up once he has health again, the animation is over and 3000 ms have passed since
        // healTime. His killer is forgotten and the held item's model shown again before the
        // action changes.
        if (health > 0.0f && IsLayerFinished(0) && now - healTime >= 3000u)
        {
            killer = nullptr;
            g_GruntRuleLinks.endRagDoll(this, 1);
            ShowHeldItemModel();
            return 1;
        }
        return 0;
    case 6:
        return health <= 0.0f && !LayerHolds(GetAnimInstance(), 0);
    case 35:
        // Zero turn belongs to rules 36 and 38, so 35 and 36 exclude each other for the same
        // input, as do 37 and 38.
        return controlled && in.turn < 0.0f;
    case 36:
        return controlled && in.turn >= 0.0f;
    case 37:
        return free && in.turn > 0.0f;
    case 38:
        return free && in.turn <= 0.0f;
    case 42:
        return HoldsArmedChargeTrigger();
    case 44:
        return !HoldsArmedChargeTrigger();
    case 43:
        return (unitFlags & UNIT_PLACING_CHARGE) != 0;
    case 45:
        return (unitFlags & UNIT_PLACING_CHARGE) == 0;
    case 46:
    {
        const HumanStats* human = GetHumanStats();
        return human && human->characterType == CHARACTER_GOAT_HERDER;
    }
    case 47:
        return QueryState(0) != 0;
    case 53:
        // Either delay is enough: with a fire reaction 200 ms ago the rule still holds if he died
        // 1200 ms ago.
        return health == 0.0f &&
               (now - g_GruntRuleLinks.lastFireReactionTime(this) > 500u || now - deathTime > 1000u);
    case 58:
        return free && in.forward < 0.0f;
    case 59:
        return free && in.forward > 0.0f;
    case 70:
    case 71:
    case 72:
    case 73:
        // The four rules share one timer. The first that is allowed and finds it due re-arms it,
        // and the others get 0 for at least 10 seconds.
        return IsVehicleIdleDue();
    case 75:
    {
        CHLOWeapon* weapon = GetHeldWeapon();
        // A player reloads by pressing the trigger; the other way is a planned shot whose time has
        // come. A nextFireTime of 0 means that none is planned.
        if (!NeedsReload(weapon) ||
            !((player && weapon->triggerPressed) || (nextFireTime && now >= nextFireTime)))
            return 0;
        // The rounds are loaded at once here, while the upper-body rules wait for the end of their
        // animation to do so.
        weapon->Reload();
        nextFireTime = 0;
        return 1;
    }
    case 77:
        // Rules 77 to 80 and 127 bring his action in line with his stance. All of them wait while
        // upper-body state 24 or 25 is running.
        return notDiscarding && !HoldsArmedChargeTrigger() && UpperBodyStateTable[upper].holdAtEnd == 0 &&
               stance == STANCE_WALK;
    case 78:
    case 127:
        // Both rules share one condition and split on the friends' line of fire: 127 holds when he
        // stands in it, 78 when he does not.
        return notDiscarding && !HoldsArmedChargeTrigger() && !waypointWaitUntil && stance == STANCE_RUN &&
               (g_GruntRuleLinks.inFriendsLineOfFire(this) ? 1 : 0) == (rule == 127 ? 1 : 0);
    case 79:
        return notDiscarding && !HoldsArmedChargeTrigger() && stance == STANCE_CRAWL;
    case 80:
        return notDiscarding &&
               (HoldsArmedChargeTrigger() || (unitFlags & UNIT_PLACING_CHARGE) || stance == STANCE_KNEEL);
    case 95:
        return alertness == ALERTNESS_SLEEPING;
    case 96:
        return alertness != ALERTNESS_SLEEPING;
    case 97:
        return (unitFlags & UNIT_IDLE_VARIANT) != 0;
    case 117:
        // Inputs from -0.7 to 0.7 count as no side-step, so 0.5 triggers neither rule.
        return controlled && in.strafe < -0.7f;
    case 118:
        return controlled && in.strafe > 0.7f;
    case 124:
        return g_GruntRuleLinks.leanRequest(this) == 1;
    case 125:
        return g_GruntRuleLinks.leanRequest(this) == 2;
    default:
        return 0;
    }
}

// Carries out what the finished action was for, then normally applies rule 1. Returns 1 when he
// was moved, which makes the caller end its scan. The position is passed by reference and changed
// in place.
int32_t CHLOGrunt::ApplyAnimationEndRule(FVEC3& position, const FVEC3& rotation)
{
    switch (action)
    {
    case 4:
        g_GruntRuleLinks.operateSwitch(this);
        break;
    case 57:
    {
        // Off the ladder's top: onto the floor ahead of it.
        const float yaw = rotation.y * 3.14159265f / 180.0f;
        // He is set 120.1 units ahead and 193.1 up: with yaw 0 that is along z, with yaw 90 along
        // x. The model instance gets the same position at once, so that the two agree.
        position.x += std::sin(yaw) * 120.1f;
        position.z += std::cos(yaw) * 120.1f;
        position.y += 193.1f;
        if (instance)
            instance->SetPosition(position, 1);
        ApplyStateRule(1);
        return 1;
    }
    case 70:
        // The seat code chooses his next action, so rule 1 is not applied here; the same goes for
        // leaving the vehicle.
        g_GruntRuleLinks.takeSeat(this);
        return 0;
    case 71:
        g_GruntRuleLinks.leaveVehicle(this);
        return 0;
    case 87:
    {
        // The key is remembered first, because heldItem may name another item once the previous
        // one is restored.
        CHLOItem* key = heldItem;
        g_GruntRuleLinks.restorePreviousItem(this);
        g_GruntRuleLinks.openDoorsWithKey(this, key, useTarget);
        useTarget = nullptr;
        break;
    }
    case 120:
        if (heldItem)
            heldItem->UseOn(this, this, 1);
        useTarget = nullptr;
        break;
    default:
        break;
    }
    ApplyStateRule(1);
    return 0;
}

// The order matters: player movement first, then the numbered rules, then fidget and side-step,
// and last the animation of whatever action has resulted.
void CHLOGrunt::EvaluateMovementRules(FVEC3& position, const FVEC3& rotation)
{
    CAnimInstance* body = GetAnimInstance();
    if (action == 72)
    {
        if (!IsLayerFinished(0))
            return;
        // Action 72 goes on while its animation loops or the script lock is set; no movement rule
        // is tested in that time.
        if (LayerWrapped(body, 0) || (unitFlags & UNIT_SCRIPT_ANIM_LOCK))
            return;
        pendingAnimationSet = 1;
    }
    // Rule 27 is what a player without forward input gets, so his keys do not move him while the
    // charge trigger is down.
    if (HoldsArmedChargeTrigger())
        ApplyStateRule(27);
    else
        UpdatePlayerMovementRules();

    // One ascending pass: an applied rule changes the action that the higher numbers are tested
    // against, but lower numbers have to wait for the next frame. IsRuleAllowed stands first
    // because testing a condition can have effects.
    for (int32_t rule = 0; rule < 128; ++rule)
    {
        if (!IsRuleAllowed(rule) || !MovementRuleHolds(rule))
            continue;
        if (rule == 1)
        {
            if (ApplyAnimationEndRule(position, rotation))
                break;
            continue;
        }
        ApplyStateRule(rule);
    }

    PlayIdleFidget();
    if (action != 72 && coverMode != 2)
        g_GruntRuleLinks.coverSideStep(this);
    // Started once, after the scan, so actions that were passed through within the frame do not
    // start their animations here.
    StartActionAnimation(action, pendingAnimationSet);
    pendingAnimationSet = 0;
}

int32_t CHLOGrunt::RuleEntry26Holds()
{
    return IsLayerFinished(1) && (flags2 & GRUNT2_UPPER_ANIM_VALID) ? 1 : 0;
}

// Like MovementRuleHolds this is no pure query: rules 24 and 25 restart upperBodyTime when they
// hold. Unlike there, a controlled soldier needs no play screen or free controls, just inputs from
// his player.
int32_t CHLOGrunt::UpperBodyRuleHolds(int32_t rule, const GruntUpperBodyWishes& wishes)
{
    const uint32_t now = HLOGameTime();
    CHLOWeapon* weapon = GetHeldWeapon();
    // Class -1 stands for no weapon, so a match with a weapon class below also means that there is
    // a weapon to read.
    const int32_t weaponClass = weapon ? weapon->WeaponClass() : -1;
    GruntPlayerInputs in;
    const bool controlled = player && g_GruntRuleLinks.playerInputs(this, &in);
    const bool lying = GruntActionTable[action].posture == POSTURE_LYING;
    switch (rule)
    {
    case 0:
        return !wishes.wantsToFire;
    case 4:
        return wishes.wantsToFire;
    case 6:
        return IsHandGrenade(weapon) && weapon->count && weapon->IsReady(nullptr) && weapon->triggerPressed;
    case 7:
        if (!IsHandGrenade(weapon) || !weapon->count || !weapon->IsReady(nullptr))
            return 0;
        // For a player the rule holds when he lets the trigger go, or with WEAPON_GRENADE once it
        // has been held for more than 3000 ms. Without a player the press itself is enough.
        if (controlled)
            return !weapon->triggerPressed ||
                   (weaponClass == WEAPON_GRENADE && weapon->TimeSincePress() > 3000u);
        return weapon->triggerPressed;
    case 9:
        // Nothing is loaded yet. The rounds come when rule 26 ends state 9 or 10.
        return !(controlled && in.weaponMenuOpen) && NeedsReload(weapon) &&
               ((controlled && weapon->triggerPressed) || (nextFireTime && now >= nextFireTime));
    case 10:
        return controlled && weapon && weapon->triggerPressed && !weapon->IsMagazineFull();
    case 12:
        return weaponClass == WEAPON_COMBAT_KNIFE && weapon->triggerPressed && action != 48 && !lying;
    case 13:
        return wishes.opticsInUse;
    case 14:
        return !wishes.opticsInUse;
    case 15:
        return wishes.radioInUse;
    case 16:
        return !wishes.radioInUse;
    case 17:
        return (weaponClass == WEAPON_ANTI_TANK || weaponClass == WEAPON_ANTI_TANK_WITH_DELAY) &&
               weapon->count == 0;
    case 18:
        return heldItem && heldItem->StatType() == STAT_C4_DETONATOR && heldItem->triggerPressed;
    case 20:
        return lying;
    case 21:
        return !lying;
    case 22:
        return wishes.nightVisionInUse;
    case 23:
        return !wishes.nightVisionInUse;
    case 24:
        // Restarting the time makes 24 and 25 take turns ten seconds apart, and keeps 25 from
        // holding in the same scan.
        if (!heldItem || !g_GruntRuleLinks.hasGeigerCounter(this) || lying || now - upperBodyTime < 10000u)
            return 0;
        upperBodyTime = now;
        return 1;
    case 25:
        // Lying down ends it at once; otherwise ten seconds must have passed.
        if (!heldItem || !g_GruntRuleLinks.hasGeigerCounter(this) || (!lying && now - upperBodyTime < 10000u))
            return 0;
        upperBodyTime = now;
        return 1;
    case 26:
        return RuleEntry26Holds();
    default:
        return 0;
    }
}

// The heads-up bar measures the reload from here.
void CHLOGrunt::AnnounceReload(CHLOWeapon* weapon)
{
    reloadStartTime = g_pGameClock ? g_pGameClock->m_Time : 0;
    g_GruntRuleLinks.itemSound(this, weapon, 2, 200.0f);
    // The weapon must not be null here. Rule 9 and StartReload have both made sure of one.
    g_GruntRuleLinks.noise(this, 500, weapon->GetWeaponStats()->reloadNoiseRadius);
    g_GruntRuleLinks.sayReloading(this);
}

// Needs no spent magazine, unlike rule 9: CanReload alone decides whether he may start.
int32_t CHLOGrunt::TryReload()
{
    const CHLOWeapon* weapon = GetHeldWeapon();
    return weapon && weapon->CanReload() ? StartReload() : 0;
}

int32_t CHLOGrunt::CanReloadNow() const
{
    constexpr int32_t MOVEMENT_RULE_RELOAD = 9;
    const CHLOWeapon* weapon = GetHeldWeapon();
    if (!weapon || !weapon->CanReload())
        return 0;
    // A rider's seat decides through his upper-body rules when the reload starts.
    return vehicle ? 1 : IsRuleAllowed(MOVEMENT_RULE_RELOAD);
}

// UpperBodyRuleHolds has no condition for rule 11, so the scan does not apply it; this call does,
// after the last round of a shotgun.
void CHLOGrunt::CockShotgun()
{
    constexpr int32_t RULE_COCK = 11;
    constexpr int32_t COCK_SOUND = 3275;
    ApplyUpperBodyRule(RULE_COCK);
    g_GruntRuleLinks.itemSound(this, GetHeldWeapon(), COCK_SOUND, 300.0f);
}

void CHLOGrunt::SayReloading()
{
    constexpr int32_t LINE_RELOADING = 1271;
    constexpr int32_t LINE_RELOADING_QUIET = 2130;
    if ((flags2 & GRUNT2_SILENT) || !heldItem)
        return;
    const int32_t c = heldItem->WeaponClass();
    // A shotgun can start its next reload at the end of the last one, and a line here would be
    // spoken for each of them.
    if (c == WEAPON_SHOTGUN || c == WEAPON_AUTOMATIC_SHOTGUN || c == WEAPON_ANTI_TANK ||
        c == WEAPON_ANTI_TANK_WITH_DELAY)
        return;
    Speak(LINE_RELOADING, LINE_RELOADING_QUIET, 1, 1, 0, 0, nullptr);
}

// The radio counts as a Geiger counter in the hands of a missile expert; anyone else holding it
// gets 0.
int32_t CHLOGrunt::HasGeigerCounter() const
{
    const HumanStats* human = GetHumanStats();
    return heldItem && heldItem->StatType() == STAT_RADIO && human &&
                   human->characterType == CHARACTER_MISSILE_EXPERT
               ? 1
               : 0;
}

// Begins the animation and leaves the loading to rule 26. Rule 75 is tried when rule 9 changes
// nothing, and the reload is announced only after one of them has worked. CanReload is the
// caller's to check.
int32_t CHLOGrunt::StartReload()
{
    constexpr int32_t RULE_RELOAD = 9;
    constexpr int32_t RULE_RELOAD_ALTERNATIVE = 75;
    CHLOWeapon* weapon = GetHeldWeapon();
    if (!weapon)
        return 0;
    GruntPlayerInputs in;
    if (player && g_GruntRuleLinks.playerInputs(this, &in) && in.weaponMenuOpen)
        return 0;
    if (!ApplyUpperBodyRule(RULE_RELOAD) && !ApplyUpperBodyRule(RULE_RELOAD_ALTERNATIVE))
        return 0;
    AnnounceReload(weapon);
    return 1;
}

// Runs the side effects of a rule and then changes the state. What rule 26 does depends on the
// state that is ending, so its effects come before the change.
void CHLOGrunt::ApplyUpperBodyRuleWithEffect(int32_t rule)
{
    CHLOWeapon* weapon = GetHeldWeapon();
    const int32_t ending = upperBodyState;
    bool followUp = false;
    switch (rule)
    {
    case 9:
        AnnounceReload(weapon);
        break;
    case 10:
        g_GruntRuleLinks.stopItemSound(this, weapon);
        break;
    case 12:
        g_GruntRuleLinks.itemSound(this, weapon, 0, 200.0f);
        break;
    case 24:
        g_GruntRuleLinks.itemSound(this, heldItem, 23, 1000.0f);
        break;
    case 26:
        if (ending == 8)
            ShowHeldItemModel();
        else if ((ending == 9 || ending == 10) && weapon)
        {
            // Loading at the end of the animation means that states 9 and 10, when left by another
            // rule, add no rounds.
            weapon->Reload();
            nextFireTime = 0;
            followUp = true;
        }
        else if ((ending == 24 || ending == 25) && weapon)
        {
            // The previous item is not drawn yet: EvaluateUpperBodyRules does that once the
            // discard animation has released layer 1.
            flags2 |= GRUNT2_RESTORE_ITEM;
            g_GruntRuleLinks.removeInventoryItem(this, weapon);
            int32_t args[2] = {id, weapon->id};
            g_pfnHLOLevelEvent(HLOEVENT_ANTITANK_DISCARDED, args);
        }
        else if ((ending == 32 || ending == 33) && heldItem && heldItem->StatType() == STAT_C4_DETONATOR)
            heldItem->UseOn(this, this, 1);
        break;
    default:
        break;
    }
    ApplyUpperBodyRule(rule);
    // The next reload has to start after rule 26 has been applied, or that rule would overwrite
    // its state. A shotgun repeats this while TryReload succeeds; when it fails, the weapon is
    // cocked.
    if (followUp && !g_GruntRuleLinks.tryReload(this))
    {
        const int32_t c = weapon->WeaponClass();
        if (c == WEAPON_SHOTGUN || c == WEAPON_AUTOMATIC_SHOTGUN)
            g_GruntRuleLinks.cockShotgun(this);
    }
}

void CHLOGrunt::EvaluateUpperBodyRules()
{
    // Done before the lock test, so the item also comes back during an action that locks the upper
    // body.
    if ((flags2 & GRUNT2_RESTORE_ITEM) && !LayerHolds(GetAnimInstance(), 1))
    {
        g_GruntRuleLinks.restorePreviousItem(this);
        flags2 &= ~GRUNT2_RESTORE_ITEM;
    }
    if (GruntActionTable[action].upperBodyLocked)
        return;
    GruntUpperBodyWishes wishes;
    // The wishes are read once, so all rules of this scan judge the same ones even when a rule
    // changes his state.
    g_GruntRuleLinks.upperBodyWishes(this, &wishes);
    for (int32_t rule = 0; rule <= 26; ++rule)
    {
        // The entry is looked up for the state as it is now, which an earlier rule of this scan
        // may have changed. A negative entry means that the rule does not apply in that state, and
        // its condition with its effects is skipped.
        if (!g_pUpperBodyRules || g_pUpperBodyRules->GetEntry(rule, upperBodyState) < 0)
            continue;
        if (UpperBodyRuleHolds(rule, wishes))
            ApplyUpperBodyRuleWithEffect(rule);
    }
}
