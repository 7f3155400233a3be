// The stealth and demolition course: the instructor walks the player's
// soldier past three guards who see and shout, through a smoke run past a
// firing machine gun, a grenade range, a charge placed and set off, a
// wounded soldier healed with a medi kit, and a last demolition.

#include "Drillon04Ids.h"
#include "TrainingFrame.h"

namespace
{
// Step numbers above the lessons, which run from 0 to 52. RunStep() has a case for STEP_FAILED and
// STEP_LAST, which finish by moving to STEP_ENDED; that value has no case, so the course stays
// there and the result is reported once.
enum : int32_t
{
    STEP_FAILED = 53,
    STEP_LAST = 54,
    STEP_ENDED = 100, // the course has ended; nothing more runs
};

constexpr int32_t FAIL_DELAY = 3000;
constexpr float GUARD_SHOUT_RANGE = 2000.0f;
// How long the wounded soldier is spared the blast he walks past.
constexpr int32_t BLAST_GUARD_MS = 1000;

// What the events report and the steps wait for. The handlers set these fields between frames and
// RunStep() reads them, so a step that waits on a flag relies on an earlier step having cleared
// it. The step number itself is kept in g_Drill, not here.
struct Drillon04Statics
{
    int32_t inventoryBit;
    int32_t fireAllowed;
    int32_t caught;
    HLOID spotter;
    // The post the instructor last arrived at, written by WaypointReached() and not when he is
    // sent off. It starts at -1, which matches no post.
    int32_t instructorWaypoint;
    int32_t failAt;
    // One flag for each kind of item, not for each object: 23 and 185 share a flag, as do 148 and
    // 187, and 149 and 186. The two pick-up lessons (steps 18 and 28) therefore use the same
    // flags, with ClearPicked() between them.
    int32_t picked23, picked25, picked26, picked27, picked148, picked149;
    int32_t featuresDestroyed;
    // Set once RUNNER reaches waypoint 11. Step 20 clears it before he is sent running, so that
    // step 22 waits for this run.
    int32_t unit18Ready;
    int32_t smokeCovering;
    int32_t smokeAt;
    // Start time of a plain wait. Besides step 23, the end of the grenade range borrows it: step
    // 31 sets it and step 33 waits two seconds from it.
    int32_t outOfSmokeAt;
    int32_t chargePlaced;
    int32_t detonated;
    int32_t exposed;
    // Health of WOUNDED taken in step 41, before he walks to the blast; step 44 measures the
    // healing against it.
    float startHealth224;
    int32_t blastGuardUntil; // 0: the wounded soldier takes damage as usual
};
Drillon04Statics s;

int32_t Step()
{
    return g_Drill.drillStep;
}

void SetStep(int32_t step)
{
    GoToStep(step);
}

void Say(int32_t line, HLOID speaker = INSTRUCTOR)
{
    SayLine(line, speaker);
}

int32_t In(int32_t region)
{
    return g_Script->UnitIsInRegion(PLAYER, region) == 1;
}

int32_t Facing(int32_t waypoint, float cone)
{
    return g_Script->UnitIsWaypointInViewCone(PLAYER, waypoint, cone) == 1;
}

// Behaviour 0 replaces whatever was set before. Step 42 may leave WOUNDED at behaviour 1 or 6, and
// this puts him back to walking his path when step 44 sends him on.
void WalkPath(HLOID unit, int32_t path)
{
    g_Script->UnitSetWaypointPath(unit, path);
    g_Script->UnitSetBehaviour(unit, 0);
}

void EmptyHands()
{
    g_Script->GruntEmptyInventory(PLAYER);
    g_Script->GruntHolsterItem(PLAYER);
}

void Hold(std::initializer_list<HLOID> doors)
{
    for (HLOID door : doors)
        g_Script->DoorOpenAndHold(door);
}

// The doors given auto-close in this level, here or by a direct call, are the eight that
// DoorClosed() knows. A door newly added to auto-close needs a place in that test too, or its
// closing is ignored there.
void AutoClose(std::initializer_list<HLOID> doors)
{
    for (HLOID door : doors)
        g_Script->DoorEnableAutoClose(door);
}

void Release(std::initializer_list<HLOID> doors)
{
    for (HLOID door : doors)
        g_Script->DoorRelease(door);
}

void ClearPicked()
{
    s.picked23 = s.picked25 = s.picked26 = s.picked27 = s.picked148 = s.picked149 = 0;
}

bool AllPicked()
{
    return s.picked23 && s.picked25 && s.picked26 && s.picked27 && s.picked148 && s.picked149;
}

// Takes a point in time, not a delay. The step changes at once, which stops the lesson, while the
// failure itself is reported by RunStep() when that time has passed. Callers check Ended() first,
// so a second death does not push the time back.
void Fail(int32_t at)
{
    s.failAt = at;
    SetStep(STEP_FAILED);
}

bool Ended()
{
    return Step() == STEP_FAILED || Step() == STEP_ENDED;
}

void PlaceInstructor()
{
    const struct
    {
        int32_t region;
        int32_t waypoint;
    } posts[] = {{5, 23}, {6, 24}, {7, 25}};
    // The first region that holds the player decides, and the return keeps a later one from
    // overriding it. In none of the three, the instructor stays as he is.
    for (const auto& post : posts)
        if (In(post.region))
        {
            // The stored post changes on arrival, so the order to walk is given again each frame
            // until he gets there. StopFacing() comes first because WaypointReached() turned him
            // to the player at his last post.
            if (s.instructorWaypoint != post.waypoint)
            {
                StopFacing(INSTRUCTOR);
                WalkPath(INSTRUCTOR, post.waypoint);
            }
            return;
        }
}

// The guards forget the soldier they caught and take up their posts again.
void ResetGuards()
{
    g_Script->GruntModeWalk(GUARD_15);
    // Undoes what Spotted() did to the three guards: the deaf ear to distractions, the turn
    // towards the player, the forced target and the behaviour given to GUARD_15.
    for (HLOID guard : {GUARD_13, GUARD_15, GUARD_14})
    {
        g_Script->UnitIgnoreDistractions(guard, 0);
        StopFacing(guard);
        g_Script->UnitForgetTargets(guard);
        g_Script->UnitSetBehaviour(guard, 0);
    }
    g_Script->UnitFaceWaypoint(GUARD_13, 27);
    g_Script->UnitFaceWaypoint(GUARD_14, 26);
    // Cleared last, when the guards are back to normal; from here Spotted() can catch the player
    // again.
    s.caught = 0;
}

// A timed step: once the last line has been over for the delay, the action
// runs and the course moves on.
bool After(int32_t delayMs)
{
    return LineFinishedFor(delayMs) != 0;
}

// The steps that only say a line once the last one has been over for a
// while, then move on.
struct TimedLine
{
    int32_t step;
    // Milliseconds of quiet after the line before this one, not the length of this line. With 0,
    // as in step 7, the speaker answers as soon as the other has finished.
    int32_t delay;
    int32_t line;
    HLOID speaker;
};
// A step listed here is handled before the switch in RunStep(), so a case with the same number
// there would not be reached. Each entry leads to the next number: 2 to 9 run straight on to step
// 10, and 17, 29 and 47 lead to 18, 30 and 48.
const TimedLine kTimedLines[] = {
    {2, 1000, 3409, INSTRUCTOR},  {3, 1000, 1421, INSTRUCTOR},  {4, 1500, 3414, INSTRUCTOR},
    {5, 1000, 3410, INSTRUCTOR},  {6, 1000, 3411, INSTRUCTOR},  {7, 0, 754, PLAYER},
    {8, 1000, 3415, INSTRUCTOR},  {9, 1000, 3416, INSTRUCTOR},  {17, 1000, 1424, INSTRUCTOR},
    {29, 1000, 1433, INSTRUCTOR}, {47, 1000, 1418, INSTRUCTOR},
};

// Returns true while the step is still waiting as well as when it speaks, so that RunStep() leaves
// the frame alone. The return straight after SetStep() keeps the loop from going on to the next
// entry in the same frame.
bool RunTimedLine()
{
    for (const TimedLine& t : kTimedLines)
        if (t.step == Step())
        {
            if (After(t.delay))
            {
                Say(t.line, t.speaker);
                SetStep(Step() + 1);
            }
            return true;
        }
    return false;
}

// Called once a frame. A step shows its prompt again, tests what it waits for and moves on at most
// once, so a new step first runs in the next frame. Work that must happen once stands beside the
// SetStep() that leaves the step.
void RunStep()
{
    const int32_t now = Now();
    if (RunTimedLine())
        return;
    switch (Step())
    {
    case 0:
        s.inventoryBit = 0;
        g_Script->DoorOpenAndHold(180);
        StopFacing(INSTRUCTOR);
        g_Script->GruntModeWalk(INSTRUCTOR);
        WalkPath(INSTRUCTOR, 31);
        SetStep(1);
        break;
    case 1:
        if (g_Script->UnitHasNoWaypointPath(INSTRUCTOR))
        {
            FaceUnit(INSTRUCTOR, PLAYER);
            // No line has been spoken yet, so the moment of arrival stands in for the end of one.
            // Step 2 counts its second from here.
            SetLineDoneAt(now);
            SetStep(2);
        }
        break;
    case 10:
        if (After(100))
        {
            StopFacing(INSTRUCTOR);
            g_Script->GruntModeWalk(INSTRUCTOR);
            WalkPath(INSTRUCTOR, 14);
            Hold({166, 168, 170, 167, 169});
            g_Script->SwitchOnLight(38);
            // The yard opens through step 12, so that ResetGuards() runs before the first attempt
            // as well. Step 11 is for a caught player and is entered from Spotted().
            SetStep(12);
        }
        break;
    case 11:
        ShowPrompt(PROMPT_CAUGHT);
        // The guard is left alone until his shout is over. Clearing the spotter then makes the
        // rule apply once and not on each frame that the player takes to walk back to region 3.
        if (s.spotter != HLOID_NONE && !SpeakerIsTalking(s.spotter))
        {
            g_Script->GruntApplyRule99(s.spotter);
            s.spotter = HLOID_NONE;
        }
        if (In(3))
            SetStep(12);
        break;
    case 12:
        ResetGuards();
        SetStep(13);
        break;
    case 13:
        ShowPrompt(PROMPT_SNEAK);
        if (In(2))
        {
            Say(3419);
            g_Script->DoorEnableAutoClose(169);
            // If the instructor has not reached region 15 on the path given in step 10, he is set
            // down near the end of the course and walks the last piece, so that he is there to
            // speak. At waypoint 22 he turns to the player.
            if (g_Script->UnitIsInRegion(INSTRUCTOR, 15) != 1)
            {
                g_Script->UnitSetPositionRotation(INSTRUCTOR, 39);
                g_Script->GruntModeWalk(INSTRUCTOR);
                WalkPath(INSTRUCTOR, 22);
            }
            // Leaves the range of steps 10 to 14 in which Spotted() counts, so a late look from a
            // guard can no longer send the player back.
            SetStep(15);
        }
        else if (In(4))
        {
            g_Script->DoorEnableAutoClose(166);
            g_Script->SwitchOffLight(38);
        }
        break;
    case 15:
        if (After(1000))
        {
            Hold({171, 172});
            g_Script->SwitchOnLight(39);
            SetStep(16);
        }
        break;
    case 16:
        ShowPrompt(PROMPT_GO_ON);
        if (In(8))
        {
            AutoClose({172, 171});
            g_Script->SwitchOffLight(39);
            Say(3420);
            SetStep(17);
        }
        break;
    case 18:
        ShowPrompt(PROMPT_PICK_UP, KEY_ACTION);
        if (s.picked23 && s.picked148 && s.picked149 && After(1000))
        {
            // Lets the inventory menu open, which its query refuses while this is 0. What may be
            // chosen there is still up to MaySelect().
            s.inventoryBit = 1;
            Say(1425);
            g_Script->GruntModeKneel(RUNNER);
            SetStep(19);
        }
        break;
    case 19:
        if (After(1000))
        {
            s.fireAllowed = 1;
            Say(1426);
            SetStep(20);
        }
        break;
    case 20:
        // Pulled again on each frame of steps 20 and 21, so that the gun goes on firing while the
        // player prepares his smoke.
        g_Script->GruntPullTrigger(GUNNER);
        if (After(1000))
        {
            s.unit18Ready = 0;
            Say(1427);
            SetStep(21);
        }
        break;
    case 21:
        ShowPrompt(PROMPT_SMOKE, KEY_FIRE);
        g_Script->GruntPullTrigger(GUNNER);
        // The smoke gets 2.5 seconds to spread, and another landing in region 9 starts the count
        // again. Smoke at 10000 lets the runner go at 12500; a second one at 12000 puts that off
        // to 14500.
        if (s.smokeCovering && TimeHasPassed(s.smokeAt + 2500))
        {
            g_Script->GruntSetHoldFire(GUNNER, 0);
            g_Script->GruntModeRun(RUNNER);
            WalkPath(RUNNER, 13);
            Say(1471, RUNNER);
            EmptyHands();
            s.fireAllowed = 0;
            s.inventoryBit = 0;
            SetStep(22);
        }
        else if (!g_Script->GruntHasLiveExplosive(PLAYER) && After(5000))
        {
            // With no smoke left the course does not fail. Step 23 waits, says a different line
            // and joins the normal way at step 24, without the runner having crossed.
            s.outOfSmokeAt = now;
            SetStep(23);
        }
        break;
    case 22:
        if (s.unit18Ready)
        {
            Say(1428);
            Hold({173, 174});
            g_Script->SwitchOnLight(43);
            SetStep(24);
        }
        break;
    case 23:
        if (After(5000) && TimeHasPassed(s.outOfSmokeAt + 3000))
        {
            s.fireAllowed = 0;
            EmptyHands();
            Say(2514);
            Hold({173, 174});
            g_Script->SwitchOnLight(43);
            SetStep(24);
        }
        break;
    case 24:
        ShowPrompt(PROMPT_GO_ON);
        if (In(11))
        {
            // Features are counted whenever they are destroyed, in any step, so the range must
            // start from zero for its seven to be hits made from here on.
            s.featuresDestroyed = 0;
            Say(1429);
            g_Script->UnitDeactivate(GUNNER);
            g_Script->UnitDeactivate(RUNNER);
            Release({172, 173});
            g_Script->DoorEnableAutoClose(174);
            SetStep(25);
        }
        break;
    case 25:
        ShowPrompt(PROMPT_TAKE_LAUNCHER, KEY_ACTION);
        // Asks what he holds instead of waiting for a pick-up event: MayPickUp() already allows
        // the weapon in step 24, so he may have it when this step begins.
        if (g_Script->GruntHasItem(PLAYER, WEAPON_24))
        {
            s.inventoryBit = 1;
            g_Script->DoorOpenAndHold(178);
            g_Script->SwitchOnLight(41);
            Release({173, 174});
            g_Script->GruntSetWeaponFireMode256(PLAYER);
            SetStep(26);
        }
        break;
    case 26:
        if (After(3000))
        {
            s.fireAllowed = 1;
            Say(1430);
            SetStep(27);
        }
        break;
    case 27:
        ShowPrompt(PROMPT_GRENADES);
        if (s.featuresDestroyed >= 7 && After(3000))
        {
            s.fireAllowed = 0;
            g_Script->SwitchOffLight(41);
            Say(1432);
            g_Script->GruntEmptyInventory(PLAYER);
            // The flags from step 18 are still set. Left so, 185, 186 and 187 would count as
            // picked up and step 28 would be content with 25, 26 and 27 alone.
            ClearPicked();
            SetStep(28);
        }
        break;
    case 28:
        ShowPrompt(PROMPT_PICK_UP, KEY_ACTION);
        if (After(3000) && AllPicked())
        {
            // Without this the seven hits from step 27 would carry over, and a single further one
            // would make the eight that step 31 asks for.
            s.featuresDestroyed = 0;
            g_Script->DoorOpenAndHold(177);
            g_Script->SwitchOnLight(42);
            SetStep(29);
        }
        break;
    case 30:
        if (After(1000))
        {
            s.fireAllowed = 1;
            Say(1434);
            SetStep(31);
        }
        break;
    case 31:
        ShowPrompt(PROMPT_GRENADES);
        // Running out of explosives ends the range as well as eight hits do, so a poor thrower is
        // not stuck here.
        if (s.featuresDestroyed >= 8 || !g_Script->GruntHasLiveExplosive(PLAYER))
        {
            EmptyHands();
            s.outOfSmokeAt = now;
            SetStep(33);
        }
        break;
    case 33:
        if (TimeHasPassed(s.outOfSmokeAt + 2000))
            SetStep(34);
        break;
    case 34:
        s.inventoryBit = 0;
        s.fireAllowed = 0;
        g_Script->SwitchOffLight(42);
        Say(1410);
        SetStep(35);
        break;
    case 35:
        ShowPrompt(PROMPT_KIT, KEY_ACTION);
        if (g_Script->GruntHasItem(PLAYER, ITEM_31) && g_Script->GruntHasMediKitLeft(PLAYER) &&
            g_Script->GruntHasItem(PLAYER, ITEM_223) && g_Script->GruntHasItem(PLAYER, ITEM_30))
        {
            // Both flags are raised by events in any step. Cleared here, they answer for this
            // lesson's charge and not for something that went off earlier.
            s.chargePlaced = 0;
            s.detonated = 0;
            g_Script->UnitActivate(WOUNDED);
            // The recruit is to treat him: a kit of his own would let him
            // treat himself once badly hurt.
            g_Script->GruntEmptyMediKit(WOUNDED);
            Hold({179, 175, 176});
            g_Script->SwitchOnLight(40);
            g_Script->GruntHolsterItem(PLAYER);
            g_Script->GruntSetFlag20000(PLAYER, 1);
            SetStep(36);
        }
        break;
    case 36:
        ShowPrompt(PROMPT_TO_COVER_START);
        if (After(2000) && In(0))
        {
            Say(1411);
            SetStep(37);
        }
        break;
    case 37:
        ShowPrompt(PROMPT_TO_CHARGE);
        // The same place and view that MayPlaceCharge() demands in step 39, so the player already
        // stands right when he is told to place the charge.
        if (In(14) && Facing(35, 45.0f))
            SetStep(38);
        else if (After(10000))
        {
            // The reminder closes the way back; the lesson's light stays on,
            // for the charge place it marks is still where he must go.
            AutoClose({179, 175, 176});
            Release({178, 177, 174});
            // Speaking starts the wait afresh, so the reminder returns ten seconds after it was
            // last finished instead of on each frame.
            Say(1411);
        }
        break;
    case 38:
        if (After(1000))
        {
            s.inventoryBit = 1;
            g_Script->UnitSetPositionRotation(WOUNDED, 40);
            g_Script->UnitFaceWaypoint(WOUNDED, 40);
            Say(1414);
            g_Script->SetTriggersEnabled(1);
            SetStep(39);
        }
        break;
    case 39:
        ShowPrompt(PROMPT_PLACE_CHARGE, KEY_INVENTORY, KEY_INVENTORY, KEY_FIRE);
        if (s.chargePlaced && After(1000))
        {
            g_Script->SetTriggersEnabled(0);
            SetStep(40);
        }
        break;
    case 40:
        ShowPrompt(PROMPT_TAKE_COVER);
        if (In(1))
        {
            for (HLOID unit : COVER_UNITS)
                g_Script->UnitDeactivate(unit);
            Say(1415);
            SetStep(41);
        }
        break;
    case 41:
        // Must be read before WOUNDED sets out, because the blast on his way cuts his health.
        s.startHealth224 = g_Script->UnitGetHealth(WOUNDED);
        g_Script->GruntModeWalk(WOUNDED);
        WalkPath(WOUNDED, 40);
        SetStep(42);
        break;
    case 42:
        ShowPrompt(PROMPT_STAY_IN_COVER);
        // Out of cover, the player becomes the forced target of WOUNDED. The exposed flag
        // remembers this, so that the return to cover undoes it once and leaves him alone on the
        // other frames.
        if (!In(1))
        {
            g_Script->UnitSetBehaviour(WOUNDED, 1);
            g_Script->UnitSetForcedTarget(WOUNDED, PLAYER);
            s.exposed = 1;
        }
        else if (s.exposed)
        {
            g_Script->UnitSetBehaviour(WOUNDED, 6);
            g_Script->UnitClearForcedTarget(WOUNDED);
            s.exposed = 0;
        }
        if (s.detonated && After(1000))
        {
            Say(3505);
            g_Script->SetTriggersEnabled(1);
            SetStep(43);
        }
        break;
    case 43:
        ShowPrompt(PROMPT_SELECT_KIT, KEY_INVENTORY, KEY_INVENTORY);
        if (After(1000) && g_Script->GruntIsHoldingItem(PLAYER, HELD_MEDI_KIT))
        {
            Say(3506);
            SetStep(44);
        }
        break;
    case 44:
        ShowPrompt(PROMPT_HEAL, KEY_FIRE);
        // Full health is not needed. If he had 100 at step 41 and the blast left him 10, the
        // lesson is done when he reaches 33.
        if (After(1000) && g_Script->UnitGetHealth(WOUNDED) >= 0.33f * s.startHealth224)
        {
            Say(3507);
            g_Script->GruntApplyRule91(WOUNDED);
            g_Script->GruntModeRun(WOUNDED);
            WalkPath(WOUNDED, 47);
            g_Script->GruntHolsterItem(PLAYER);
            SetStep(47);
        }
        break;
    case 48:
        ShowPrompt(PROMPT_BACK_TO_CHARGE);
        if (In(14))
        {
            // Both flags are still set from the first charge. Kept, they would carry step 49 past
            // the placing and step 52 past the explosion before the player had done either.
            s.chargePlaced = 0;
            s.detonated = 0;
            SetStep(49);
        }
        break;
    case 49:
        ShowPrompt(PROMPT_LAST_CHARGE, KEY_INVENTORY, KEY_INVENTORY, KEY_FIRE);
        if (s.chargePlaced)
            SetStep(50);
        break;
    case 50:
        ShowPrompt(PROMPT_TAKE_COVER);
        if (In(1) && After(500))
            SetStep(51);
        break;
    case 51:
        ShowPrompt(PROMPT_DETONATE, KEY_INVENTORY, KEY_INVENTORY, KEY_FIRE);
        if (g_Script->GruntIsHoldingItem(PLAYER, ITEM_30))
            SetStep(52);
        break;
    case 52:
        if (s.detonated)
        {
            EmptyHands();
            Say(1420);
            SetStep(STEP_LAST);
        }
        break;
    case STEP_FAILED:
        if (TimeHasPassed(s.failAt))
        {
            g_Script->GruntHolsterItem(PLAYER);
            LevelMissionFailed();
            SetStep(STEP_ENDED);
        }
        break;
    case STEP_LAST:
        if (After(3000))
        {
            LevelMissionComplete(0, 0, nullptr, 0);
            SetStep(STEP_ENDED);
        }
        break;
    // STEP_ENDED lands here, and so would 14, 32, 45 and 46, which neither the table nor the
    // switch handles. A course sent to one of those would not move on by itself.
    default:
        break;
    }
}

// The wounded soldier walks past the charge that goes off: left at a tenth
// of his health, he is spared its blast so that the lesson is not failed by
// the script's own explosion.
void WoundedReachesTheBlast()
{
    g_Script->EnableUnitDamage(WOUNDED);
    s.blastGuardUntil = Now() + BLAST_GUARD_MS;
    g_Script->UnitKill(BLAST_31, HLOID_NONE);
    // Nine tenths of the health he has now, so the blow alone cannot kill him: from 80 he loses 72
    // and keeps 8.
    g_Script->UnitApplyDamage(WOUNDED, 0.9f * g_Script->UnitGetHealth(WOUNDED));
    g_Script->GruntApplyRule90(WOUNDED);
    Say(1556, WOUNDED);
}

// Runs each frame before RunStep(). The time is set back to 0 as the guard ends, so the call below
// is made once for each blast.
void LiftBlastGuard()
{
    if (s.blastGuardUntil && TimeHasPassed(s.blastGuardUntil))
    {
        s.blastGuardUntil = 0;
        g_Script->DisableUnitDamage(WOUNDED);
    }
}

// Answers a report that a unit has its eye on a soldier. The first guard to see the player raises
// the alarm for the three of them; until ResetGuards() clears the caught flag, further looks
// change nothing.
void Spotted(HLOID guard, HLOID soldier)
{
    // The yard is the lesson: before the instructor opens it (step 10) no
    // guard's look counts, and after step 14 none does.
    if (s.caught || Step() < 10 || Step() > 14 || soldier != PLAYER)
        return;
    if (guard != GUARD_13 && guard != GUARD_14 && guard != GUARD_15)
        return;
    if (guard == GUARD_15)
        g_Script->UnitSetBehaviour(GUARD_15, 1);
    const int32_t pick = g_Script->GetRandom(3);
    // A pick of 1 or 2 is used as it is and any other value falls back to 0, so the index stays
    // within the first three lines whatever the random call returns.
    g_Script->UnitSay3D(guard, GUARD_LINES[pick == 1 || pick == 2 ? pick : 0], g_TrainingBank,
                        GUARD_SHOUT_RANGE, nullptr);
    s.spotter = guard;
    FaceUnit(guard, PLAYER);
    for (HLOID u : {GUARD_13, GUARD_15, GUARD_14})
    {
        g_Script->UnitSetForcedTarget(u, PLAYER);
        g_Script->UnitIgnoreDistractions(u, 1);
    }
    SetStep(11);
    s.caught = 1;
}

void ItemPickedUp(HLOID unit, HLOID item)
{
    if (unit != PLAYER)
        return;
    switch (item)
    {
    case ITEM_23:
    case ITEM_185:
        s.picked23 = 1;
        break;
    case ITEM_25:
        s.picked25 = 1;
        break;
    case ITEM_26:
        s.picked26 = 1;
        break;
    case ITEM_27:
        s.picked27 = 1;
        break;
    case ITEM_148:
    case ITEM_187:
        s.picked148 = 1;
        break;
    case ITEM_149:
    case ITEM_186:
        s.picked149 = 1;
        break;
    default:
        break;
    }
}

// A feature counts if it is in the fixed list or its id lies in the range, both ends included. An
// object given an id inside that range would count towards the grenade lessons too.
bool Counted(HLOID feature)
{
    for (HLOID f : COUNTED_FEATURES_FIXED)
        if (f == feature)
            return true;
    return feature >= COUNTED_FEATURES_FIRST && feature <= COUNTED_FEATURES_LAST;
}

void WaypointReached(HLOID unit, int32_t waypoint)
{
    if (unit == RUNNER && waypoint == 11)
    {
        g_Script->UnitFaceWaypoint(RUNNER, 30);
        g_Script->GruntModeKneel(RUNNER);
        s.unit18Ready = 1;
    }
    else if (unit == INSTRUCTOR && waypoint >= 22 && waypoint <= 25)
    {
        FaceUnit(INSTRUCTOR, PLAYER);
        // Waypoint 22 belongs to the end of the guards' yard and is not one of the posts
        // PlaceInstructor() compares with, so it is not stored.
        if (waypoint != 22)
            s.instructorWaypoint = waypoint;
    }
    else if (unit == WOUNDED && waypoint == 46)
        WoundedReachesTheBlast();
    else if (unit == WOUNDED && waypoint == 55)
        g_Script->GruntModeKneel(WOUNDED);
}

// A door the soldier has passed shuts behind him; one still ahead of him
// opens again.
void DoorClosed(HLOID door)
{
    const ScriptVector3 at = g_Script->UnitGetPosition(door);
    const ScriptVector3 player = g_Script->UnitGetPosition(PLAYER);
    bool passed;
    // Which side counts as passed depends on the way the course runs at that door. For 174 it is
    // larger x: with the door at 50, a player at 60 has passed and it is released, while one at 40
    // finds it opened again. The first group is passed towards smaller z, the last towards larger
    // z.
    if (door == 166 || door == 169 || door == 171 || door == 172)
        passed = at.z > player.z;
    else if (door == 174)
        passed = player.x > at.x;
    else if (door == 175 || door == 176 || door == 179)
        passed = at.z < player.z;
    else
        return;
    if (passed)
        g_Script->DoorRelease(door);
    else
    {
        g_Script->DoorSetOpen(door, 1.0f);
        g_Script->DoorSetFlags(door, 0, 24);
    }
}

// Places are tied to the two steps that wait for a charge. The first also wants the player to look
// towards waypoint 35; the last demolition leaves the direction to him.
int32_t MayPlaceCharge()
{
    if (Step() == 39)
        return In(14) && Facing(35, 45.0f);
    if (Step() == 49)
        return In(14);
    return 0;
}

int32_t MayPickUp(HLOID unit, HLOID item)
{
    if (unit != PLAYER)
        return 0;
    switch (Step())
    {
    case 18:
        return item == ITEM_23 || item == ITEM_148 || item == ITEM_149;
    case 24:
    case 25:
        return item == WEAPON_24;
    case 28:
        return item == ITEM_25 || item == ITEM_26 || item == ITEM_27 || item == ITEM_185 ||
               item == ITEM_186 || item == ITEM_187;
    case 35:
        // ITEM_225 may be taken here too, though step 35 does not wait for it.
        return item == ITEM_30 || item == ITEM_31 || item == ITEM_223 || item == ITEM_225;
    default:
        return 0;
    }
}

int32_t MaySelect(HLOID unit, HLOID item)
{
    if (unit != PLAYER)
        return 0;
    switch (Step())
    {
    case 38:
    case 39:
        return item == ITEM_31;
    case 42:
        return item == ITEM_225;
    case 43:
        // The other way round from the other steps: anything but the demolition items may be
        // chosen, which leaves the medi kit within reach.
        return item != ITEM_30 && item != ITEM_31 && item != ITEM_223;
    case 49:
        return item == ITEM_223;
    case 51:
        return item == ITEM_30;
    default:
        return 0;
    }
}

// Units other than the player fire freely. For him the order of tests matters: on a range,
// standing outside the region or facing away refuses the shot even when fireAllowed is set; then
// come the demolition steps, which allow it although fireAllowed is 0; the flag decides the rest.
int32_t MayFire(HLOID unit, HLOID weapon)
{
    if (unit != PLAYER)
        return 1;
    const int32_t step = Step();
    if (step >= 20 && step <= 21 && !(In(8) && Facing(30, 150.0f)))
        return 0;
    if (step >= 26 && step <= 27 && !(In(12) && Facing(37, 170.0f)))
        return 0;
    if (step >= 29 && step <= 31 && !(In(13) && Facing(38, 170.0f)))
        return 0;
    if ((step == 39 && In(14)) || (step == 49 && In(14) && weapon == ITEM_223) ||
        (step == 52 && In(1) && weapon == ITEM_30))
        return 1;
    return s.fireAllowed;
}
} // namespace

const LevelDescription g_LevelDescription = {0, 14, nullptr, 0};

void LevelInitAssets()
{
    // Sets the whole state back to zero, so a field added later starts clean without a line here
    // unless it needs another starting value, as the next two do.
    s = Drillon04Statics{};
    s.spotter = HLOID_NONE;
    s.instructorWaypoint = -1;
    // A line that never starts or never ends is given up, so no step waits
    // on speech for good.
    TrainingClearState(SpeechLimits{2000, 20000});
    g_Script->LoadSoldierMoveAnims();
    g_Script->LoadRelaxedAnimsTR();
    g_Script->SetLevelNumber(g_LevelDescription.level);
    g_Script->LoadStringTable("T04Strs.loc");
    g_Script->SetMissionTextId(int32_t(TEXT_MISSION_0), 0);
    g_Script->SetMissionTextId(int32_t(TEXT_MISSION_1), 1);
    g_Script->SetMissionTextId(int32_t(TEXT_MISSION_2), 2);
    g_Script->LoadEnvironment("Drillon04.env");
    TrainingLoadBank("Drillon04.sbk");
}

void LevelInitStartValues()
{
    g_Script->GruntSetExperienceLevel(PLAYER, 6);
    g_Script->GruntEmptyInventory(PLAYER);
    g_Script->UnitEnableStateFlag8000(PLAYER, 0);
    g_Script->UnitEnableStateFlag8000(SPARE_34, 0);
}

void LevelOneTimeStart()
{
    g_Script->DisableLensFlares();
    g_Script->ClearSideRelation(0, 2);
    g_Script->ClearSideRelation(2, 0);
    g_Script->ClearSideRelation(1, 2);
    g_Script->ClearSideRelation(2, 1);
    g_Script->SetSideIgnoreDistractions(2, 1);
    for (HLOID guard : {GUARD_13, GUARD_15, GUARD_14})
    {
        g_Script->GruntSetSilent(guard, 1);
        g_Script->UnitEnableFlag200(guard, 0);
    }
    g_Script->GruntModeWalk(GUARD_15);
    g_Script->GruntEmptyInventory(PLAYER);
    g_Script->RemoveSpineConnectors(PLAYER);
    g_Script->RemoveHatConnector(PLAYER);
    g_Script->SetPauseAllowed(1);
    g_Script->SetItemUseEnabled(0);
    // The course starts with these doors released and these lights off; the steps open and light
    // the way as the player gets to it.
    for (HLOID door : DOORS_AT_START)
        g_Script->DoorRelease(door);
    for (int32_t light : LIGHTS_AT_START)
        g_Script->SwitchOffLight(light);
}

void LevelSetupWorld() {}

void LevelAfterStateLoaded() {}

void LevelFrameLogic()
{
    // WOUNDED is watched here because the kill event passes him over. This stands before
    // RunStep(), so a lesson does not go on in the frame in which he is found dead.
    if (!Ended() && g_Script->UnitIsReallyDead(WOUNDED))
        Fail(Now() + FAIL_DELAY);
    // Step 27 has no way out but seven hits, unlike the smoke and grenade steps, so the launcher
    // must not run dry.
    if (g_Script->VehicleIsEmptyOfAmmo(WEAPON_24))
        g_Script->WeaponAddMagazines(WEAPON_24, 1, 0);
    // Comes before RunStep(), whose waits depend on when the last line ended.
    UpdateSpeechTracker();
    LiftBlastGuard();
    if (Step() >= 4 && Step() <= 9)
        PlaceInstructor();
    RunStep();
}

// Reports change the state that the next RunStep() reads; queries are answered at once from the
// current step. Codes not listed return 0, so the long list at the end is there to have those
// events return 1 although nothing is done.
int32_t LevelHandleEvent(int32_t code, int32_t* args)
{
    switch (code)
    {
    case EVENT_UNIT_KILLED:
    {
        const HLOID unit = reinterpret_cast<const EventUnitKilledArgs*>(args)->unit;
        if (unit != SPARE_34 && unit != WOUNDED && !Ended())
            Fail(Now() + FAIL_DELAY);
        return 1;
    }
    case EVENT_ITEM_PICKED_UP:
    {
        const auto* picked = reinterpret_cast<const EventItemPickedUpArgs*>(args);
        ItemPickedUp(picked->unit, picked->item);
        return 1;
    }
    case EVENT_VEHICLE_DESTROYED:
        if (args[0] == VEHICLE_222)
        {
            g_Script->UnitKill(CREW_206, HLOID_NONE);
            g_Script->UnitKill(CREW_205, HLOID_NONE);
        }
        return 1;
    case EVENT_FEATURE_DESTROYED:
        if (Counted(args[0]))
            ++s.featuresDestroyed;
        return 1;
    case EVENT_UNIT_REACHED_WAYPOINT:
        WaypointReached(args[0], args[1]);
        return 1;
    case EVENT_SWITCH_CHANGED:
        DebugPrintSwitchChange(args);
        return 1;
    case EVENT_DOOR_STATE:
        if (args[1] == 3)
            DoorClosed(args[0]);
        return 1;
    case EVENT_CHARGE_PLACED:
        s.chargePlaced = 1;
        return 1;
    case EVENT_EXPLOSIVE_DETONATED:
        s.detonated = 1;
        g_Script->GruntHolsterItem(PLAYER);
        return 1;
    case EVENT_OBJECT_HIT:
        g_Script->TargetSetRaised(args[0], 0.0f);
        return 1;
    case EVENT_QUERY_PLACE_CHARGE:
        return AnswerQuery(code, args, MayPlaceCharge());
    case EVENT_QUERY_DROP_ITEM:
    case EVENT_QUERY_FIRE_MODE:
    case EVENT_QUERY_SWITCH_SOLDIER:
    case EVENT_QUERY_RADIO_COUNT:
    case EVENT_QUERY_ORDERS:
    case EVENT_QUERY_CREW_ANIMATIONS:
    case EVENT_QUERY_USE:
        return AnswerQuery(code, args, 0);
    case EVENT_QUERY_PICKUP:
    {
        auto* pickup = reinterpret_cast<EventQueryPickupArgs*>(args);
        pickup->answer = MayPickUp(pickup->unit, pickup->item);
        return 1;
    }
    case EVENT_QUERY_VEHICLE_MENU:
        return AnswerQuery(code, args, 1);
    case EVENT_QUERY_SELECT_ITEM:
    {
        auto* select = reinterpret_cast<EventQuerySelectItemArgs*>(args);
        select->answer = MaySelect(select->unit, select->chosen);
        return 1;
    }
    case EVENT_THREAT_TRACKED:
    {
        const auto* tracked = reinterpret_cast<const EventThreatTrackedArgs*>(args);
        Spotted(tracked->unit, tracked->soldier);
        return 1;
    }
    case EVENT_QUERY_FIRE:
    {
        auto* fire = reinterpret_cast<EventQueryFireArgs*>(args);
        fire->answer = MayFire(fire->unit, fire->weapon);
        return 1;
    }
    case EVENT_QUERY_INVENTORY_MENU:
        return AnswerQuery(code, args, s.inventoryBit & 1);
    case EVENT_SMOKE_LANDED:
        // Smoke that lands outside region 9 does not hide the runner's way and is not counted.
        if (g_Script->IsPointInRegion(reinterpret_cast<const EventSmokeLandedArgs*>(args)->position, 9))
        {
            s.smokeCovering = 1;
            s.smokeAt = Now();
        }
        return 1;
    case EVENT_RESERVED_89:
        return Step() >= 36 && Step() <= 38 ? 1 : 0;
    case EVENT_MISSION_COMPLETE:
    case EVENT_MISSION_FAILED:
        return TrainingCommonEvent(code, args);
    case EVENT_DEAD_UNIT_REMOVED:
    case EVENT_ITEM_DROPPED:
    case EVENT_UNIT_ALARMED:
    case EVENT_UNIT_WAYPOINTS_ENDED:
    case EVENT_CUTSCENE_ENDED:
    case EVENT_SCRIPT_ACTION:
    case EVENT_TIMED:
    case EVENT_UNIT_CHANGED_SEAT:
    case EVENT_ANTITANK_DISCARDED:
    case EVENT_VEHICLE_HIT:
    case EVENT_OBJECTIVES_SCREEN:
    case EVENT_QUERY_SCRIPT_ACTION:
    case EVENT_WEAPON_FIRED:
    case EVENT_FIRE_MODE_CHANGED:
    case EVENT_UNIT_LANDED:
    case EVENT_QUERY_TRAINING:
        return 1;
    default:
        return 0;
    }
}
