// The soldier's per-frame rule evaluation against the demo pack's rule
// files: each automatic movement and upper-body rule fires from the states
// the files give it when its condition holds, with the effects the rules
// carry; the player's inputs, the other soldier operations and the world are
// doubles installed in the rules' links.

#include "units/GruntTestWorld.h"
#include "units/PlayerUnitLink.h"
#include "units/weapons/HLOWeapon.h"

#include <functional>

namespace
{
// What the doubles saw.
struct Calls
{
    // Feeds two doubles: the playerInputs link hands it out whole, while the players' reader
    // passes on only the turn, forward, strafe and play-screen values.
    GruntPlayerInputs inputs;
    // The playerInputs link returns this and does not look at the soldier, so a test that wants a
    // player sets both this and the soldier's own player pointer.
    int32_t hasPlayer = 0;
    GruntUpperBodyWishes wishes;
    int32_t lean = 0;
    // Starts at 1, so a lean has room unless a test closes the line.
    int32_t lineClear = 1;
    int32_t geiger = 0;
    // The answer of the tryReload double. With 1 a further round is on its way and the shotgun is
    // not cocked yet.
    int32_t furtherReload = 0;
    // Entries stand in call order and tests compare the whole vector, so an extra, missing or
    // reordered effect fails as surely as a wrong one.
    std::vector<std::string> log;
};
// The doubles are lambdas without captures, so they reach their state through this one static
// object. It lives as long as the process and has to be reset for each test.
Calls& DoublesSaw()
{
    static Calls calls;
    return calls;
}
// Doubles that take numbers write them into the text, so an expectation such as "sound 2 200"
// checks the call and its arguments at once.
void Note(const std::string& what)
{
    DoublesSaw().log.push_back(what);
}

class GruntRulesWorld : public GruntWorld
{
protected:
    // The doubles are assigned after the base set-up, so nothing it assigns can replace them.
    void SetUp() override
    {
        GruntWorld::SetUp();
        // Without this the log and the inputs of the test before would still be there, and the
        // whole-vector comparisons would fail.
        DoublesSaw() = Calls{};
        // The stand-in player is read through the players' reader, never
        // itself.
        savedReader = g_pfnReadPlayerUnitView;
        // The player argument is unnamed and never followed, which is what lets a test use a
        // pointer with no real player behind it.
        g_pfnReadPlayerUnitView = [](const CLocalPlayer*, PlayerUnitView* out)
        {
            *out = PlayerUnitView{};
            // Menu, lock and peek inputs are not passed on here; in this fixture they reach the
            // rules only through the playerInputs link.
            out->turnInput = DoublesSaw().inputs.turn;
            out->forwardInput = DoublesSaw().inputs.forward;
            out->strafeInput = DoublesSaw().inputs.strafe;
            out->onPlayScreen = DoublesSaw().inputs.onPlayScreen;
            out->reading = 1;
        };
        // Copies the inputs out even when it reports no player, so the caller has to go by the
        // return value.
        g_GruntRuleLinks.playerInputs = [](const CHLOGrunt*, GruntPlayerInputs* out)
        {
            *out = DoublesSaw().inputs;
            return DoublesSaw().hasPlayer;
        };
        g_GruntRuleLinks.upperBodyWishes = [](CHLOGrunt*, GruntUpperBodyWishes* out)
        { *out = DoublesSaw().wishes; };
        g_GruntRuleLinks.leanRequest = [](CHLOGrunt*) { return DoublesSaw().lean; };
        // Both end points are ignored: one answer serves every line asked about, left or right.
        g_GruntRuleLinks.lineClear = [](CHLOGrunt*, const FVEC3&, const FVEC3&)
        { return DoublesSaw().lineClear; };
        g_GruntRuleLinks.hasGeigerCounter = [](CHLOGrunt*) { return DoublesSaw().geiger; };
        // The attempt is noted before the answer is given, so "tryReload" appears in the log even
        // when no further round loads.
        g_GruntRuleLinks.tryReload = [](CHLOGrunt*)
        {
            Note("tryReload");
            return DoublesSaw().furtherReload;
        };
        g_GruntRuleLinks.cockShotgun = [](CHLOGrunt*) { Note("cock"); };
        g_GruntRuleLinks.sayReloading = [](CHLOGrunt*) { Note("sayReloading"); };
        // The radius is cut to an int because std::to_string of a float would write 200.000000
        // instead of 200.
        g_GruntRuleLinks.dyingCall = [](CHLOGrunt*, float radius)
        { Note("dyingCall " + std::to_string(int(radius))); };
        // Only the event number and the radius are noted. Which soldier or item made the sound is
        // not checked by the log.
        g_GruntRuleLinks.itemSound = [](CHLOGrunt*, CHLOItem*, int32_t event, float radius)
        { Note("sound " + std::to_string(event) + " " + std::to_string(int(radius))); };
        g_GruntRuleLinks.stopItemSound = [](CHLOGrunt*, CHLOItem*) { Note("stopSound"); };
        // The float argument is dropped, so expectations cover the first number alone.
        g_GruntRuleLinks.noise = [](CHLOGrunt*, uint32_t ms, float) { Note("noise " + std::to_string(ms)); };
        g_GruntRuleLinks.operateSwitch = [](CHLOGrunt*) { Note("switch"); };
        g_GruntRuleLinks.takeSeat = [](CHLOGrunt*) { Note("seat"); };
        g_GruntRuleLinks.removeInventoryItem = [](CHLOGrunt*, CHLOItem*) { Note("removeItem"); };
        g_GruntRuleLinks.restorePreviousItem = [](CHLOGrunt*) { Note("restoreItem"); };
    }
    // The reader is a global outside the rule links. It is put back here so that this fixture's
    // lambda does not answer in later tests.
    void TearDown() override
    {
        g_pfnReadPlayerUnitView = savedReader;
        GruntWorld::TearDown();
    }
    // A weapon of the pack taken in his hand; with a class given, its record
    // is a copy of the pack's of that class.
    CHLOWeapon* Hold(CHLOGrunt* soldier, const char* stat, int32_t weaponClass = -1)
    {
        // The default class of -1 takes the pack's item unchanged; a class of 0 or more goes
        // through WeaponOfClass.
        CHLOItem* made = weaponClass >= 0 ? WeaponOfClass(stat, weaponClass) : Item(stat, STAT_WEAPON);
        // The static_cast below checks nothing at run time, so the type tag has to be tested
        // first. A null result stops the calling test at its ASSERT_NE.
        if (!made || made->type != HLOTYPE_WEAPON)
            return nullptr;
        auto* weapon = static_cast<CHLOWeapon*>(made);
        // Owner and held item are the two ends of one link and are set together by hand, without
        // going through any pick-up or item change of the soldier.
        weapon->owner = soldier;
        soldier->heldItem = weapon;
        return weapon;
    }
    // One evaluation as the movement step runs it.
    void Evaluate(CHLOGrunt* soldier)
    {
        // A local copy goes into the rules. Tests that expect him to be moved read the position
        // back from the soldier, not from here.
        FVEC3 position = soldier->GetPosition();
        // The rotation stays zero for every evaluation, so a move ahead shows up along +z, as in
        // the ladder test.
        const FVEC3 rotation(0, 0, 0);
        // Movement comes first, so the upper-body rules see the action this scan has just left him
        // in.
        soldier->EvaluateMovementRules(position, rotation);
        soldier->EvaluateUpperBodyRules();
    }
    // Holds the reader found at set-up until TearDown puts it back.
    PlayerUnitReader savedReader = nullptr;
};
} // namespace

TEST_F(GruntRulesWorld, PlayerInputsDriveTheMovementRules)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    // The pointer only has to be non-null: what the player does comes from the doubles.
    soldier->player = STAND_IN_PLAYER;
    DoublesSaw().hasPlayer = 1;
    DoublesSaw().inputs.onPlayScreen = 1;
    struct Case
    {
        const char* what;
        int32_t from;
        // Works on inputs that were just cleared, so a row names only what differs from a player
        // at rest on the play screen.
        std::function<void(GruntPlayerInputs&)> input;
        int32_t to;
    } cases[] = {
        {"no input: he stands", 7, [](GruntPlayerInputs&) {}, 2},
        {"forwards walks", 2, [](GruntPlayerInputs& in) { in.forward = -1.0f; }, 7},
        {"backwards walks backwards", 2, [](GruntPlayerInputs& in) { in.forward = 1.0f; }, 10},
        {"a menu state stops him", 7,
         [](GruntPlayerInputs& in)
         {
             // Negative is forwards. The same value takes him from 2 to 7 in the second row, so
             // the stop here is due to the menu state alone.
             in.forward = -1.0f;
             in.menuStates = 1;
         },
         2},
        {"turning left", 2, [](GruntPlayerInputs& in) { in.turn = -1.0f; }, 5},
        {"turning right while kneeling", 12, [](GruntPlayerInputs& in) { in.turn = 1.0f; }, 14},
        {"the lock keeps him from turning right", 2,
         [](GruntPlayerInputs& in)
         {
             // The same full turn moves a kneeling man from 12 to 14 in the row above. With the
             // lock set the standing man stays at 2.
             in.turn = 1.0f;
             in.locked = 1;
         },
         2},
        {"strafing steps aside", 2, [](GruntPlayerInputs& in) { in.strafe = -0.8f; }, 118},
        {"a little strafe does not", 2, [](GruntPlayerInputs& in) { in.strafe = -0.5f; }, 2},
        {"leaning left with room", 2, [](GruntPlayerInputs& in) { in.peekLeft = 1; }, 136},
        {"leaning right with room", 2, [](GruntPlayerInputs& in) { in.peekRight = 1; }, 137},
        {"both peek controls lean neither way", 136,
         [](GruntPlayerInputs& in)
         {
             // He starts in the left lean, 136, so the row also shows that pressing the second
             // control ends a lean already held.
             in.peekLeft = 1;
             in.peekRight = 1;
         },
         2},
        {"forwards on a ladder climbs up", 52, [](GruntPlayerInputs& in) { in.forward = -1.0f; }, 53},
        {"backwards on a ladder climbs down", 52, [](GruntPlayerInputs& in) { in.forward = 1.0f; }, 54},
    };
    for (const Case& c : cases)
    {
        // The inputs are rebuilt for each row; otherwise a peek or lock of an earlier row would
        // still act in the later ones.
        DoublesSaw().inputs = GruntPlayerInputs{};
        DoublesSaw().inputs.onPlayScreen = 1;
        c.input(DoublesSaw().inputs);
        // Each row is put straight into its starting action, so rows do not depend on how the one
        // before them ended.
        soldier->SetAction(c.from);
        // One evaluation per row: the expected action has to be reached within a single scan, not
        // over several frames.
        Evaluate(soldier);
        EXPECT_EQ(soldier->action, c.to) << c.what;
    }
    // A wall beside his head keeps him upright.
    DoublesSaw().inputs = GruntPlayerInputs{};
    DoublesSaw().inputs.onPlayScreen = 1;
    DoublesSaw().inputs.peekLeft = 1;
    // The same start and peek input gave 136 in the table, so only the blocked line can account
    // for him staying at 2.
    DoublesSaw().lineClear = 0;
    soldier->SetAction(2);
    Evaluate(soldier);
    EXPECT_EQ(soldier->action, 2);
    // Without a player only the stop-leaning rule applies.
    soldier->player = nullptr;
    // The left peek input is still set from the step above, yet he has to come back from 136 to 2.
    soldier->SetAction(136);
    Evaluate(soldier);
    EXPECT_EQ(soldier->action, 2);
}

TEST_F(GruntRulesWorld, ConditionRulesFireFromTheStatesTheFileGivesThem)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(enemy, nullptr);
    struct Case
    {
        const char* what;
        CHLOGrunt* who;
        int32_t from;
        // Runs after the common values are restored and before the action is set, so a row can
        // override the stance, the health or a link.
        std::function<void(CHLOGrunt*)> setUp;
        int32_t to;
    } cases[] = {
        {"the cover code's lean request", soldier, 2, [](CHLOGrunt*) { DoublesSaw().lean = 1; }, 136},
        {"placing a charge lies him down", soldier, 2,
         [](CHLOGrunt* s) { s->unitFlags |= UNIT_PLACING_CHARGE; }, 96},
        {"the charge is placed", soldier, 96, [](CHLOGrunt* s) { s->stance = STANCE_CRAWL; }, 75},
        {"a dead man's fall comes to rest", enemy, 36,
         [](CHLOGrunt* s)
         {
             // No health and a death time of 0 go together here: the death lies the whole clock
             // time back when the fall, 36, turns into the resting action, 102.
             s->health = 0.0f;
             s->deathTime = 0;
         },
         102},
        {"a running man in a friend's line of fire runs low", enemy, 9,
         [](CHLOGrunt* s)
         {
             // The stance is set by hand to match action 9, because the loop has just put every
             // soldier back to STANCE_WALK.
             s->stance = STANCE_RUN;
             // The link stays installed after the row. The next row relies on replacing it with
             // one that answers no, so these two belong together.
             g_GruntRuleLinks.inFriendsLineOfFire = [](CHLOGrunt*) { return 1; };
         },
         138},
        {"out of it he runs upright", enemy, 138,
         [](CHLOGrunt* s)
         {
             s->stance = STANCE_RUN;
             g_GruntRuleLinks.inFriendsLineOfFire = [](CHLOGrunt*) { return 0; };
         },
         9},
    };
    for (const Case& c : cases)
    {
        // Undoes the first row's lean request, which would otherwise still be standing in the rows
        // that follow.
        DoublesSaw().lean = 0;
        c.who->stance = STANCE_WALK;
        c.who->health = 100.0f;
        // Clears this one bit and leaves the soldier's other flags as they are.
        c.who->unitFlags &= ~UNIT_PLACING_CHARGE;
        c.setUp(c.who);
        c.who->SetAction(c.from);
        Evaluate(c.who);
        EXPECT_EQ(c.who->action, c.to) << c.what;
    }
}

TEST_F(GruntRulesWorld, AnArmedChargeTriggerKneelsHimWhateverHisStance)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    CHLOWeapon* charge = Hold(soldier, "C4");
    ASSERT_NE(charge, nullptr);
    // The press is written straight onto the weapon; no player input is involved.
    charge->triggerPressed = 1;
    // Running contradicts the kneel that is expected, which is how the test shows that the trigger
    // outweighs the stance.
    soldier->stance = STANCE_RUN;
    soldier->SetAction(7);
    // Stop (rule 27) and kneel (80); the trigger's kneeling pose (42) in the
    // next frame's scan.
    Evaluate(soldier);
    // One evaluation carries him through two rules here, from 7 by way of the stop to the kneel,
    // so 11 is already the second step.
    EXPECT_EQ(soldier->action, 11);
    Evaluate(soldier);
    EXPECT_EQ(soldier->action, 29);
    // Once the trigger is up the stance counts again. It is set to kneeling, so the action to come
    // back to is the plain kneel, 12.
    charge->triggerPressed = 0;
    soldier->stance = STANCE_KNEEL;
    Evaluate(soldier);
    EXPECT_EQ(soldier->action, 12);
}

TEST_F(GruntRulesWorld, AnimationEndEffectsRunForTheActionThatEnds)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    // Starting from the origin makes the heights and distances checked further down equal to the
    // displacement itself.
    soldier->instance->SetPosition(FVEC3(0, 0, 0), 0);
    // Pressing a switch works it once the animation ends.
    soldier->SetAction(4);
    // No animation plays in this test. Setting the flag by hand after SetAction is what makes the
    // next evaluation treat the animation of that action as over.
    soldier->unitFlags |= UNIT_ACTION_ANIM_STARTED;
    Evaluate(soldier);
    EXPECT_EQ(soldier->action, 2);
    // Exactly one entry: the effect ran once and brought no other effect with it.
    EXPECT_EQ(DoublesSaw().log, std::vector<std::string>{"switch"});
    // Off the ladder's top: moved ahead and up, the scan ends there.
    soldier->SetAction(57);
    soldier->unitFlags |= UNIT_ACTION_ANIM_STARTED;
    Evaluate(soldier);
    EXPECT_EQ(soldier->action, 2);
    // From the origin he ends 120.1 ahead and 193.1 up, so both parts of the move are pinned down.
    EXPECT_NEAR(soldier->GetPosition().z, 120.1f, 0.01f);
    EXPECT_NEAR(soldier->GetPosition().y, 193.1f, 0.01f);
    // The embark animation ends by seating him, without the rule.
    DoublesSaw().log.clear();
    soldier->SetAction(70);
    soldier->unitFlags |= UNIT_ACTION_ANIM_STARTED;
    Evaluate(soldier);
    // The action stays at 70: the seat is taken as an effect of the ending animation and not
    // through a change of action.
    EXPECT_EQ(soldier->action, 70);
    EXPECT_EQ(DoublesSaw().log, std::vector<std::string>{"seat"});
}

TEST_F(GruntRulesWorld, ADyingSoldierOfTheLocalSideCallsOutAndAHostileOneNever)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(enemy, nullptr);
    // Both men get the same death, action and due times, so the different outcome comes from who
    // they are and not from their state.
    for (CHLOGrunt* s : {soldier, enemy})
    {
        s->health = 0.0f;
        s->deathTime = clock.m_Time;
        s->SetAction(98);
        s->unitFlags |= UNIT_ACTION_ANIM_STARTED;
        // A call time equal to the clock counts as due, so the first evaluation may call at once.
        s->dyingCallTime = clock.m_Time;
        s->lastSpeechTime = 0;
    }
    Evaluate(soldier);
    Evaluate(enemy);
    // Both were evaluated into the same log, so a call by the enemy would show up as a second
    // entry.
    EXPECT_EQ(DoublesSaw().log, std::vector<std::string>{"dyingCall 200"});
    EXPECT_EQ(soldier->lastSpeechTime, clock.m_Time);
    // The next call falls 8 to 12 seconds later, upper end excluded: at clock T it is due from T +
    // 8000 to T + 11999.
    EXPECT_GE(soldier->dyingCallTime, clock.m_Time + 8000u);
    EXPECT_LT(soldier->dyingCallTime, clock.m_Time + 12000u);
    // Past 175 s after his death no call is scheduled.
    clock.m_Time += 176000;
    // He died at the old clock time and is now 176000 ms past it, over the limit of 175000, so the
    // time is set to 0, meaning none is due.
    soldier->ScheduleDyingCall();
    EXPECT_EQ(soldier->dyingCallTime, 0u);
}

TEST_F(GruntRulesWorld, AVehicleIdleFiresOncePerPeriod)
{
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(enemy, nullptr);
    // Plain bytes with no vehicle in them. The pointer may be tested and passed on, but the code
    // run here must not read a vehicle through it.
    alignas(16) static unsigned char vehicleStandIn[16];
    enemy->vehicle = reinterpret_cast<CHLOVehicle*>(vehicleStandIn);
    // Zero has long passed, so the idle is due at the first evaluation.
    enemy->nextWaypointLookTime = 0;
    enemy->SetAction(63);
    Evaluate(enemy);
    EXPECT_EQ(enemy->action, 65); // the first of the four idles
    EXPECT_GE(enemy->nextWaypointLookTime, clock.m_Time + 10000u);
    // Back in the same state with the clock unmoved: the new time lies at least 10000 ms ahead, so
    // the rule must not fire again.
    enemy->SetAction(63);
    Evaluate(enemy);
    EXPECT_EQ(enemy->action, 63); // the timer has been re-armed
    enemy->vehicle = nullptr;
}

TEST_F(GruntRulesWorld, ReloadingEmptiesIntoTheReloadStateAndRefillsAtItsEnd)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    CHLOWeapon* rifle = Hold(soldier, "M16");
    ASSERT_NE(rifle, nullptr);
    soldier->SetAction(2);
    // As many rounds spent as the magazine holds, so it is empty and a reload is called for.
    rifle->spentRounds = rifle->Capacity();
    rifle->count = 3 * rifle->Capacity();
    // A precondition: if the weapon refused to reload, the expectations below would fail for a
    // reason that has nothing to do with the rules.
    ASSERT_TRUE(rifle->CanReload());
    // Just past but not zero, so the zero expected after the reload shows that the rule cleared
    // it.
    soldier->nextFireTime = clock.m_Time - 1;
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 9);
    // The three effects of entering state 9 are checked with their order and their numbers.
    EXPECT_EQ(DoublesSaw().log, (std::vector<std::string>{"sound 2 200", "noise 500", "sayReloading"}));
    // The reload animation ends: the magazine is full and no follow-up
    // reload or cocking is wanted of a rifle.
    DoublesSaw().log.clear();
    // Set by hand in place of a played animation, so that the next evaluation takes the reload as
    // finished.
    soldier->flags2 |= GRUNT2_UPPER_ANIM_VALID;
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 0);
    EXPECT_EQ(rifle->spentRounds, 0u);
    EXPECT_EQ(soldier->nextFireTime, 0u);
    // The double answered that nothing further loads, yet no "cock" follows, because the weapon is
    // not of the shotgun class.
    EXPECT_EQ(DoublesSaw().log, std::vector<std::string>{"tryReload"});
}

TEST_F(GruntRulesWorld, AShotgunIsCockedOnceNoFurtherRoundLoads)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    // The same rifle as in the reload test with only its class changed, so the cocking can be put
    // down to the class.
    CHLOWeapon* shotgun = Hold(soldier, "M16", WEAPON_SHOTGUN);
    ASSERT_NE(shotgun, nullptr);
    soldier->SetAction(2);
    // He is put straight into the reload state; how he gets there is the subject of the rifle's
    // test.
    soldier->SetUpperBodyState(9);
    soldier->flags2 |= GRUNT2_UPPER_ANIM_VALID;
    shotgun->spentRounds = 1;
    shotgun->count = 3 * shotgun->Capacity();
    DoublesSaw().furtherReload = 1;
    Evaluate(soldier);
    // A further round is loading, so the attempt is noted and the cocking is held back.
    EXPECT_EQ(DoublesSaw().log, std::vector<std::string>{"tryReload"});
    DoublesSaw().log.clear();
    DoublesSaw().furtherReload = 0;
    // State and flag are set afresh because the evaluation above has already dealt with the end of
    // the first reload.
    soldier->SetUpperBodyState(9);
    soldier->flags2 |= GRUNT2_UPPER_ANIM_VALID;
    Evaluate(soldier);
    EXPECT_EQ(DoublesSaw().log, (std::vector<std::string>{"tryReload", "cock"}));
}

TEST_F(GruntRulesWorld, ACookedGrenadeIsThrownOnReleaseOrAfterThreeSeconds)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    CHLOWeapon* grenade = Hold(soldier, "Grenade");
    ASSERT_NE(grenade, nullptr);
    grenade->count = 2;
    soldier->player = STAND_IN_PLAYER;
    DoublesSaw().hasPlayer = 1;
    DoublesSaw().inputs.onPlayScreen = 1;
    soldier->SetAction(2);
    soldier->SetUpperBodyState(5);
    grenade->triggerPressed = 1;
    // The hold is measured from here: the first evaluation sees 0 ms, the one after the clock step
    // sees 3001 ms, one more than the three seconds allowed.
    grenade->triggerPressTime = clock.m_Time;
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 6); // cooking while the trigger is held
    clock.m_Time += 3001;
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 7); // held too long: thrown anyway
    // A phosphorus grenade waits for the release however long it is held.
    soldier->SetUpperBodyState(6);
    const auto* pack = grenade->GetWeaponStats();
    // The pack's record is const and may serve other items, so the class is changed on a copy. The
    // records list owns that copy and keeps it alive while the weapon points to it.
    records.push_back(std::make_unique<WeaponStats>(*pack));
    records.back()->weaponClass = WEAPON_PHOS_GRENADE;
    grenade->stat = records.back().get();
    // The press time has not been touched, so the trigger counts as held for 3001 ms, which was
    // enough to throw the ordinary grenade.
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 6);
    grenade->triggerPressed = 0;
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 7);
    // Under the AI the throw follows the pulled pin at once.
    soldier->player = nullptr;
    // The trigger is held and the record is still the phosphorus one, yet without a player a
    // single evaluation goes from 5 to 7.
    grenade->triggerPressed = 1;
    soldier->SetUpperBodyState(5);
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 7);
}

TEST_F(GruntRulesWorld, OpticsRadioAndGeigerStatesFollowWhatIsInUse)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->SetAction(2);
    DoublesSaw().wishes.opticsInUse = 1;
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 16);
    // Stance and action are changed together; the optics then pass from pose 16 to the crawling
    // one, 18.
    soldier->stance = STANCE_CRAWL;
    soldier->SetAction(75); // lying down takes the crawling pose
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 18);
    DoublesSaw().wishes.opticsInUse = 0;
    Evaluate(soldier);
    // Putting the optics away while lying leads through a state of its own, 19, and not straight
    // back to 0.
    EXPECT_EQ(soldier->upperBodyState, 19);
    DoublesSaw().wishes.radioInUse = 1;
    soldier->stance = STANCE_WALK;
    // Back to the neutral state, so that the radio is tested on its own and not as a follow-up to
    // the optics.
    soldier->SetUpperBodyState(0);
    soldier->SetAction(2);
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 20);
    // The Geiger counter reads every 10 s and leaves the aim to the head.
    DoublesSaw().wishes = GruntUpperBodyWishes{};
    soldier->SetUpperBodyState(0);
    Hold(soldier, "M16");
    DoublesSaw().geiger = 1;
    clock.m_Time += 20000;
    // With the last change at 0 and the clock moved on by 20000 ms, the wait of 10 s is certainly
    // over.
    soldier->upperBodyTime = 0;
    DoublesSaw().log.clear();
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 36);
    EXPECT_EQ(DoublesSaw().log, std::vector<std::string>{"sound 23 1000"});
    // Not free to aim: the head goes on looking where the gun pointed.
    ASSERT_TRUE(soldier->flags2 & GRUNT2_AIM_ON_BODY);
    soldier->aim = FVEC3(0.0f, 30.0f, 0.0f);
    // The angle is handed over, not copied: the head takes the 30 degrees and the aim drops to 0,
    // so the two together still make 30.
    soldier->StartUpperBodyAnimation();
    EXPECT_FALSE(soldier->flags2 & GRUNT2_AIM_ON_BODY);
    EXPECT_FLOAT_EQ(soldier->headAngles.y, 30.0f);
    EXPECT_FLOAT_EQ(soldier->aim.y, 0.0f);
    // One millisecond more than the 10 s, which ends state 36.
    clock.m_Time += 10001;
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 0);
    // Free again, the gun takes over where the head looked.
    soldier->StartUpperBodyAnimation();
    EXPECT_TRUE(soldier->flags2 & GRUNT2_AIM_ON_BODY);
    EXPECT_FLOAT_EQ(soldier->aim.y, 30.0f);
    EXPECT_FLOAT_EQ(soldier->headAngles.y, 0.0f);
}

TEST_F(GruntRulesWorld, ADiscardedAntiTankWeaponLeavesTheInventoryAndTheItemComesBack)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    CHLOWeapon* law = Hold(soldier, "LAW");
    ASSERT_NE(law, nullptr);
    // An empty launcher is what starts the discard, state 24.
    law->count = 0;
    soldier->SetAction(2);
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 24);
    soldier->flags2 |= GRUNT2_UPPER_ANIM_VALID;
    // Clears what earlier steps queued, so that the first event found below belongs to the
    // discard.
    Events().clear();
    Evaluate(soldier);
    EXPECT_EQ(soldier->upperBodyState, 0);
    EXPECT_EQ(DoublesSaw().log, std::vector<std::string>{"removeItem"});
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events()[0], (std::vector<int32_t>{HLOEVENT_ANTITANK_DISCARDED, soldier->id}));
    // The previous item comes back once the upper-body layer no longer holds.
    EXPECT_TRUE(soldier->flags2 & GRUNT2_RESTORE_ITEM);
    Evaluate(soldier);
    // The log was not cleared in between, so it shows the removal first and the restoring one
    // evaluation later.
    EXPECT_EQ(DoublesSaw().log, (std::vector<std::string>{"removeItem", "restoreItem"}));
    EXPECT_FALSE(soldier->flags2 & GRUNT2_RESTORE_ITEM);
}

TEST_F(GruntRulesWorld, TheFrameRunsTheRulesThroughTheSoldiersUpdate)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->SetActive(1);
    soldier->player = STAND_IN_PLAYER;
    DoublesSaw().hasPlayer = 1;
    DoublesSaw().inputs.onPlayScreen = 1;
    DoublesSaw().inputs.forward = -1.0f;
    // Goes through the world's frame instead of Evaluate, which proves that the soldier's own
    // update calls the rules.
    Frame();
    EXPECT_EQ(soldier->action, 7);
    // Taken after the first frame, which has already switched him to walking, so that the second
    // frame alone has to account for the movement.
    const float z = soldier->GetPosition().z;
    Frame();
    EXPECT_GT(soldier->GetPosition().z, z); // and he walks
    soldier->player = nullptr;
}

TEST_F(GruntRulesWorld, TheDeathPoseEndsOnlyInADeathOrLyingAction)
{
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(enemy, nullptr);
    enemy->SetActive(1);
    enemy->health = 0.0f;
    const struct
    {
        int32_t action;
        // Whether the started flag is set by hand after the action.
        bool started;
        int32_t ended;
    } cases[] = {
        {2, true, 0},    // a stance whose animation ended is no death pose
        {36, false, 0},  // a death whose animation has not started
        {36, true, 1},   // ... and once it has played out
        {132, true, 1},  // burning to death
        {100, false, 1}, // lying needs no animation
    };
    for (const auto& c : cases)
    {
        // The second row relies on SetAction clearing the started flag the first row left; with it
        // still set, action 36 would count as ended.
        enemy->SetAction(c.action);
        if (c.started)
            enemy->unitFlags |= UNIT_ACTION_ANIM_STARTED;
        EXPECT_EQ(enemy->HasDeathPoseEnded(), c.ended) << c.action;
    }
    // The action is still 100, which counted as ended a moment ago, so the 0 comes from his health
    // alone.
    enemy->health = 10.0f;
    EXPECT_EQ(enemy->HasDeathPoseEnded(), 0);
}
