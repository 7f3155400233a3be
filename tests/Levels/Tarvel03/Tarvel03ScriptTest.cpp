// Mission 3's level script, bound with the recording table standing in for the
// game: its assets, the opening and its mortar barrage, the squad's vehicle
// that may never reach the square, the demolition soldiers' charges, the
// spawn points it counts itself, the finale with or without the whole squad,
// its failures, and its saved state.

#include "Levels/Tarvel03/Tarvel03Ids.h"
#include "Tessaro3/Core/NameKey.h"
#include "support/world/BoundMissionLibrary.h"
#include "support/world/LevelScriptSlots.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <vector>

namespace
{
// The slots the script calls, as the script function table numbers them.
constexpr int32_t SLOT_MAX_HEALTH = 110;
constexpr int32_t SLOT_DETONATE = 232;
constexpr int32_t SLOT_FORCE_ENABLE_SPAWN_POINT = 271;
constexpr int32_t SLOT_FADE_IN_VOLUME = 622;

// The first barrage pattern: the objects its shells destroy and their
// waypoints, in the order they fall.
const std::vector<int64_t> kShellObjects = {97, 101, 100, 106, 103, 98, 104, 105};
// Runs in step with kShellObjects: the shell at an index destroys that object at that waypoint, so
// the first takes object 97 at waypoint 124. The order is part of the test, since whole vectors
// are compared and a resumed barrage is checked against the tail of this list.
const std::vector<int64_t> kShellWaypoints = {124, 126, 130, 128, 127, 125, 131, 129};

// Drives the script through events and timed frames, and reads the result from the recorded calls.
// The sets and maps below are looked up on each call, so a test changes the world just by editing
// them between frames. The helpers PathSet, Said, Explosions and DisabledForGood see only what was
// recorded since the last Forget, while every call Forget puts away is checked against the level's
// ids in TearDown.
class Tarvel03Script : public BoundMissionLibrary
{
protected:
    Tarvel03Script() : BoundMissionLibrary("Tarvel03.dll") {}

    void SetUp() override
    {
        BoundMissionLibrary::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // hooks would be set up on a fixture that did not load.
        if (HasFatalFailure())
            return;
        // The address of a member gives a non-null bank that stays valid as long as the fixture
        // does.
        fake.SetAnswerPointer(SLOT_LOAD_SOUND_BANK, &bank);
        // A waypoint stands at x = 100 times its index.
        fake.SetHook(SLOT_GET_WAYPOINT_POSITION,
                     [](const ScriptCall& c)
                     {
                         // The table records pointers as const, but this argument is the caller's
                         // output buffer, so the cast is needed to write the position into it.
                         auto* out = static_cast<float*>(const_cast<void*>(c.Pointer(0)));
                         // Explosions() undoes this scale to name the waypoint, so the two factors
                         // of 100 must change together.
                         out[0] = float(c.Int(1)) * 100.0f;
                         out[1] = 0.0f;
                         out[2] = 0.0f;
                     });
        // A set's count is 0 or 1, which serves directly as the script's yes or no. Here 1 means
        // the unit has no path, so a test inserts a unit to show it idle and erases it to show it
        // driving.
        Answer(SLOT_UNIT_HAS_NO_WAYPOINT_PATH,
               [this](const ScriptCall& c) { return int64_t(noPath.count(int32_t(c.Int(0)))); });
        Answer(SLOT_UNIT_IS_ACTIVE,
               [this](const ScriptCall& c) { return int64_t(active.count(int32_t(c.Int(0)))); });
        Answer(SLOT_IN_VEHICLE,
               [this](const ScriptCall& c) { return int64_t(aboard.count(int32_t(c.Int(0)))); });
        Answer(SLOT_KEY_PRESSED,
               [this](const ScriptCall& c) { return int64_t(keys.count(int32_t(c.Int(0)))); });
        // This answer is a floating point one, so the hook sets it itself instead of going through
        // Answer, whose functions here return integers.
        fake.SetHook(SLOT_UNIT_GET_HEALTH,
                     [this](const ScriptCall& c)
                     {
                         const int32_t unit = int32_t(c.Int(0));
                         auto it = health.find(unit);
                         // Death comes before the health map: a unit listed at 200 still answers 0
                         // once it is in dead. A unit in neither answers 100.
                         fake.SetAnswerFloat(SLOT_UNIT_GET_HEALTH, dead.count(unit)     ? 0.0
                                                                   : it != health.end() ? it->second
                                                                                        : 100.0);
                     });
        // Every spawn point is unlimited in the level; each holds one unit.
        for (int32_t p = 0; p < int32_t(points.size()); ++p)
        {
            // Point 7 holds unit 507, and so on up to 517 for point 17. The street test relies on
            // this numbering to put a point's man in play.
            groupUnits[p] = 500 + p;
            // The record reaches its unit through two pointers, from groups to groupLists to
            // groupUnits. All three arrays are members of fixed size, so the addresses stay good
            // for the whole test.
            groupLists[p] = &groupUnits[p];
            points[p] = {};
            points[p].groupSize = 1;
            // The tests expect this to be still -1 after the script has switched a point off,
            // which shows that the script keeps its own count and leaves the level's record alone.
            points[p].remaining = -1;
            points[p].groupCount = 1;
            points[p].groups = &groupLists[p];
        }
        // The answer depends on the argument, so it is set afresh on each call. An index outside 0
        // to 17 answers null instead of reading past the array; the signed comparison comes before
        // the cast, so a negative index is caught too.
        fake.SetHook(SLOT_GET_SPAWN_POINT,
                     [this](const ScriptCall& c)
                     {
                         const int64_t p = c.Int(0);
                         fake.SetAnswerPointer(SLOT_GET_SPAWN_POINT, p >= 0 && p < int64_t(points.size())
                                                                         ? &points[size_t(p)]
                                                                         : nullptr);
                     });
    }

    // The explosions' waypoints, in order.
    std::vector<int64_t> Explosions() const
    {
        // The x of an explosion is turned back into a waypoint by dividing by 100, so 12400 is
        // waypoint 124.
        std::vector<int64_t> at;
        for (const ScriptCall* c : Calls(SLOT_EXPLOSION))
            at.push_back(int64_t(c->Float(0) / 100.0));
        return at;
    }
    // Tells only that the call was made since the last Forget, not when or how often. A check that
    // a path was not set means little unless Forget was called after the earlier ones.
    bool PathSet(int32_t unit, int32_t path) const
    {
        for (const ScriptCall* c : Calls(SLOT_UNIT_SET_PATH))
            if (c->Int(0) == unit && c->Int(1) == path)
                return true;
        return false;
    }
    // The slot is a parameter because the script speaks through both SLOT_UNIT_SAY and
    // SLOT_UNIT_SAY_3D, and a line said through one is not found under the other.
    bool Said(int32_t slot, int32_t unit, int32_t line) const
    {
        for (const ScriptCall* c : Calls(slot))
            if (c->Int(0) == unit && c->Int(1) == line)
                return true;
        return false;
    }
    // Every call is kept until the test ends, then checked against the
    // level's list of ids.
    void Forget()
    {
        // The calls are copied before the clear empties the record. Tests here should use Forget
        // and not fake.Clear(), or the calls dropped would escape the id check at the end.
        seen.insert(seen.end(), fake.calls.begin(), fake.calls.end());
        fake.Clear();
    }
    // Putting the old calls away first lets a test that starts again for each case count from an
    // empty record and still keep the earlier calls for the id check.
    void Start()
    {
        Forget();
        BoundMissionLibrary::Start();
    }
    // The record is emptied before the save, so counts read straight afterwards cover only the
    // save and the restore. The barrage test relies on this to show that no cutscene is started
    // again.
    void SaveAndRestore()
    {
        Forget();
        BoundMissionLibrary::SaveAndRestore();
    }
    // The order matters: Forget moves the last calls into seen, the check then reads seen, and the
    // base is torn down only after that.
    void TearDown() override
    {
        Forget();
        CheckIdsAreTheLevels();
        BoundMissionLibrary::TearDown();
    }
    // Taking the array by reference lets the compiler supply its length, so a list that grows in
    // the ids header needs no change here.
    template <size_t N> static std::set<int64_t> Ids(const int32_t (&list)[N])
    {
        return std::set<int64_t>(std::begin(list), std::end(list));
    }
    // Guards against a mistyped id in the script. Each rule names a slot, the argument that
    // carries the id and the set it must belong to, and every call seen in the test is held
    // against the rules for its slot.
    void CheckIdsAreTheLevels() const
    {
        std::set<int64_t> objects;
        for (const auto& list : {Ids(LEVEL_SOLDIERS), Ids(LEVEL_VEHICLES), Ids(LEVEL_DESTRUCTIBLES),
                                 Ids(LEVEL_FEATURES), Ids(LEVEL_CHARGES)})
            objects.insert(list.begin(), list.end());
        std::set<int64_t> sounds = Ids(LEVEL_LINES);
        // Lines and mortar sounds share one set, so the rules accept either kind in any speaking
        // or sound slot.
        sounds.insert(std::begin(MORTAR_EVENTS), std::end(MORTAR_EVENTS));
        const std::set<int64_t> doors = Ids(LEVEL_DOORS);
        const std::set<int64_t> texts = {TEXT_VEHICLE_DAMAGED, TEXT_DEMOLITION_22_LOST,
                                         TEXT_DEMOLITION_61_LOST, TEXT_DEMOLITION_68_LOST, TEXT_CONVOY};
        struct Rule
        {
            int32_t slot;
            size_t arg;
            const char* kind;
            std::set<int64_t> ids;
        };
        // A slot may have several rows, one for each argument that holds an id, as SLOT_EMBARK has
        // for the man and for the vehicle. A slot or argument with no row is not checked, so a
        // newly used one needs its row here.
        const Rule rules[] = {
            {SLOT_GET_WAYPOINT_POSITION, 1, "waypoint", Ids(LEVEL_WAYPOINTS)},
            {489, 1, "waypoint", Ids(LEVEL_WAYPOINTS)},
            {304, 0, "waypoint", Ids(LEVEL_WAYPOINTS)},
            {SLOT_UNIT_SET_PATH, 1, "path", Ids(LEVEL_PATHS)},
            {SLOT_GET_SPAWN_POINT, 0, "spawn point", Ids(LEVEL_SPAWN_POINTS)},
            {SLOT_ENABLE_SPAWN_POINT, 0, "spawn point", Ids(LEVEL_SPAWN_POINTS)},
            {SLOT_FORCE_ENABLE_SPAWN_POINT, 0, "spawn point", Ids(LEVEL_SPAWN_POINTS)},
            {SLOT_DISABLE_SPAWN_POINT, 0, "spawn point", Ids(LEVEL_SPAWN_POINTS)},
            {363, 0, "objective", Ids(LEVEL_OBJECTIVES)},
            {SLOT_COMPLETE_OBJECTIVE, 0, "objective", Ids(LEVEL_OBJECTIVES)},
            {367, 0, "objective", Ids(LEVEL_OBJECTIVES)},
            {SLOT_REMOVE_UNIT_MARKER, 0, "objective", Ids(LEVEL_OBJECTIVES)},
            {SLOT_OBJECTIVE_HIDDEN, 0, "objective", Ids(LEVEL_OBJECTIVES)},
            {SLOT_UNIT_SAY, 1, "line", sounds},
            {SLOT_UNIT_SAY_3D, 1, "line", sounds},
            {SLOT_PLAY_BANK_SOUND, 1, "sound", sounds},
            {SLOT_PLAY_BANK_SOUND_AT, 1, "sound", sounds},
            {381, 0, "camera", Ids(LEVEL_CAMERAS)},
            {SLOT_UNIT_IS_IN_REGION, 1, "region", Ids(LEVEL_REGIONS)},
            {SLOT_IS_IN_REGION, 0, "region", Ids(LEVEL_REGIONS)},
            {40, 0, "region", Ids(LEVEL_REGIONS)},
            {328, 0, "door", doors},
            {330, 0, "door", doors},
            {332, 0, "door", doors},
            {333, 0, "door", doors},
            {335, 0, "door", doors},
            {506, 0, "text", texts},
            {464, 0, "text", texts},
            {63, 0, "object", objects},
            {64, 0, "object", objects},
            {SLOT_UNIT_KILL, 0, "object", objects},
            {SLOT_UNIT_SET_PATH, 0, "object", objects},
            {SLOT_UNIT_SAY, 0, "object", objects},
            {SLOT_UNIT_SAY_3D, 0, "object", objects},
            {SLOT_EMBARK, 0, "object", objects},
            {SLOT_EMBARK, 1, "vehicle", Ids(LEVEL_VEHICLES)},
            {SLOT_DETONATE, 0, "charge", Ids(LEVEL_CHARGES)},
        };
        for (const Rule& rule : rules)
            for (const ScriptCall& c : seen)
                if (c.slot == rule.slot)
                {
                    // A non-fatal check, so one run reports every wrong id instead of stopping at
                    // the first.
                    EXPECT_TRUE(rule.ids.count(c.Int(rule.arg)))
                        << "slot " << rule.slot << " passes " << rule.kind << " " << c.Int(rule.arg)
                        << ", which the level's list lacks";
                }
    }

    // Only the event is raised; no position or region changes with it. A test that needs the unit
    // to stand somewhere must also set standing or occupied.
    void Reach(int32_t unit, int32_t waypoint) { Raise(EVENT_UNIT_REACHED_WAYPOINT, {unit, waypoint}); }

    // From the first frame through the opening's lines to the barrage's start.
    void ToBarrage()
    {
        // Each step meets a condition the opening waits for: unit 36 at waypoint 19, both doors in
        // state 2, then unit 35 standing in place. The record is emptied before the last Frame, so
        // the caller's record begins with the barrage's own first calls.
        Start();
        Run(7000); // the volume, the leader's line and unit 35's
        Reach(36, 19);
        Frame();
        Raise(EVENT_DOOR_STATE, {113, 2});
        Raise(EVENT_DOOR_STATE, {112, 2});
        Frame();
        standing[35] = 0;
        Forget();
        Frame();
    }
    // The debug keys put the escort at stage 4 with its clock started.
    void ToStage4()
    {
        // Keys 2 and 3 are held for a single frame. They are released and the debug answer is
        // switched off again so that later frames do not repeat the jump and restart the stage.
        Start();
        fake.SetAnswer(SLOT_DEBUG_KEYS, 1);
        keys = {2, 3};
        Frame();
        keys.clear();
        fake.SetAnswer(SLOT_DEBUG_KEYS, 0);
    }
    // The leader at the end of his escort, the convoy's line said: stage 7
    // has just handed out the convoy's spawns.
    void ToConvoy()
    {
        // Nothing is forgotten after the steps, so the caller can still look for the spawn points
        // enabled on the way.
        Start();
        Reach(LEADER, 162);
        Frame();
        Reach(VEHICLE, 16);
        Run(2500);
        Raise(EVENT_OBJECTIVE_COMPLETED, {9});
        Run(2500);
    }
    // The event's block holds a pointer besides its integers, so it is built as its own struct and
    // handed to the callback directly instead of through Raise. The position is a local array,
    // valid only during the call.
    void PlaceCharge(int32_t unit, int32_t isC4)
    {
        const float at[3] = {};
        EventChargePlacedArgs placed = {at, unit, isC4};
        callbacks->LevelEvent(EVENT_CHARGE_PLACED, reinterpret_cast<int32_t*>(&placed));
    }
    // The game's spawn: the group's units first, then the point.
    void Spawn(int32_t point, int32_t unit)
    {
        Raise(EVENT_SPAWNED_UNIT, {unit});
        Raise(EVENT_SPAWN_POINT_SPAWNED, {point});
    }
    // Counts only the calls whose second argument is 1. Returning the number rather than a yes or
    // no lets a test notice a point switched off twice.
    size_t DisabledForGood(int32_t point) const
    {
        size_t n = 0;
        for (const ScriptCall* c : Calls(SLOT_DISABLE_SPAWN_POINT))
            if (c->Int(0) == point && c->Int(1) == 1)
                ++n;
        return n;
    }

    int64_t bank = 0;
    std::set<int32_t> noPath;
    std::set<int32_t> active;
    std::set<int32_t> aboard;
    std::set<int32_t> keys;
    // Only units whose health matters need an entry; the rest answer 100.
    std::map<int32_t, double> health;
    std::array<SpawnPointRecord, 18> points{};
    std::array<HLOID, 18> groupUnits{};
    std::array<HLOID*, 18> groupLists{};
    // Every call of the test across all its starts and restores, filled by Forget and read once in
    // TearDown.
    std::vector<ScriptCall> seen;
};
} // namespace

TEST_F(Tarvel03Script, InitLoadsTheMissionsFilesAndAnswersOnlyItsListedEvents)
{
    Bind();
    ASSERT_NE(callbacks, nullptr);
    const std::vector<const ScriptCall*> banks = Calls(SLOT_LOAD_SOUND_BANK);
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0]->Text(0), "Tarvel03.sbk");
    EXPECT_EQ(banks[1]->Text(0), "Mortar.sbk");
    EXPECT_EQ(fake.Find(SLOT_LEVEL_NUMBER)->Int(0), 2);
    EXPECT_EQ(fake.Find(SLOT_EXPERIENCE_CAP)->Int(0), 160);
    EXPECT_EQ(fake.Find(SLOT_STRING_TABLE)->Text(0), "M03Strs.loc");
    EXPECT_EQ(fake.Find(SLOT_LOAD_ENVIRONMENT)->Text(0), "Tarvel03.env");
    EXPECT_EQ(fake.Find(SLOT_LOAD_WORLD_IMAGE)->Text(0), "GWTarvel3.img");
    const ScriptCall* keysCall = fake.Find(SLOT_LEVEL_KEYS);
    ASSERT_NE(keysCall, nullptr);
    // The call's argument is read as a wide signed integer while a name key is 32 bits unsigned.
    // The cast makes the comparison independent of how the upper bits were filled.
    EXPECT_EQ(uint32_t(keysCall->Int(0)), GetNameKey("Tarvel03.dll"));
    EXPECT_EQ(uint32_t(keysCall->Int(1)), GetNameKey("Tarvel04.dll"));
    const ScriptCall* bounds = fake.Find(SLOT_MAP_BOUNDS);
    ASSERT_NE(bounds, nullptr);
    const auto* first = static_cast<const float*>(bounds->Pointer(0));
    const auto* second = static_cast<const float*>(bounds->Pointer(1));
    EXPECT_EQ(first[0], 11095.0f);
    EXPECT_EQ(second[2], -15064.0f);
    // The damaged state test at the end writes at fixed offsets inside this block, so a change to
    // the saved layout has to be carried there as well.
    EXPECT_EQ(callbacks->LevelStateSize(), 136);

    // Codes it does not list leave the sender's answer standing.
    for (int32_t code : {26, 42, 91, 96})
    {
        SCOPED_TRACE(code);
        // The arbitrary sevens would show any write to the block, and the returned 0 is checked
        // beside them.
        std::vector<int32_t> block = {7, 7, 7, 7};
        EXPECT_EQ(callbacks->LevelEvent(code, block.data()), 0);
        EXPECT_EQ(block, (std::vector<int32_t>{7, 7, 7, 7}));
    }
    EXPECT_EQ(Raise(EVENT_QUERY_CREW_ANIMATIONS, {0, 86}), 1);
    // The callback is called directly so that the block can be read afterwards. It starts at 5 so
    // that the 0 expected in its place can only come from the script.
    std::vector<int32_t> crew = {5, 40};
    callbacks->LevelEvent(EVENT_QUERY_CREW_ANIMATIONS, crew.data());
    EXPECT_EQ(crew[0], 0);
}

// The skip button is held from the start, so only the clock decides: nothing stops by 4800 ms, and
// the cutscene has stopped once by 5800 ms.
TEST_F(Tarvel03Script, TheOpeningCanBeSkippedOnlyAfterFiveSecondsAndOnce)
{
    Start();
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Run(4800);
    EXPECT_EQ(fake.Count(SLOT_STOP_CUTSCENE), 0u);
    EXPECT_EQ(fake.Count(SLOT_FADE_IN_VOLUME), 1u);
    Run(1000);
    EXPECT_EQ(fake.Count(SLOT_STOP_CUTSCENE), 1u);
    // With the button released, unit 36 now reaches the point that moves the opening on by itself.
    // The count must stay at 1, since a skipped opening may not end a second time.
    fake.SetAnswer(SLOT_SKIP_PRESSED, 0);
    Reach(36, 19);
    Run(200);
    EXPECT_EQ(fake.Count(SLOT_STOP_CUTSCENE), 1u);
}

TEST_F(Tarvel03Script, TheOpeningLeadsToTheBarrageWhoseEightShellsFallInTurnOnce)
{
    Start();
    Run(7000);
    EXPECT_TRUE(Said(SLOT_UNIT_SAY, LEADER, 3472));
    EXPECT_TRUE(Said(SLOT_UNIT_SAY, 35, 4066));
    EXPECT_TRUE(PathSet(35, 165));
    EXPECT_TRUE(PathSet(36, 19));
    // Unit 35 stops by the doors: they open half a second later.
    Reach(35, 17);
    // A little more than the half second, so the doors have been asked to open by the time this is
    // checked.
    Run(600);
    EXPECT_TRUE(Called(328, 113));
    EXPECT_TRUE(Called(328, 112));
    Reach(36, 19);
    Frame();
    Raise(EVENT_DOOR_STATE, {113, 2});
    Raise(EVENT_DOOR_STATE, {112, 2});
    Frame();
    EXPECT_TRUE(PathSet(35, 18));
    EXPECT_TRUE(PathSet(36, 20));
    standing[35] = 0;
    Forget();
    Frame();
    bool alarm = false;
    for (const ScriptCall* c : Calls(SLOT_PLAY_BANK_SOUND))
        alarm = alarm || c->Int(1) == 215;
    EXPECT_TRUE(alarm) << "the level bank's event 215 opens the barrage";
    Run(6000);
    // Comparing whole vectors checks the order and the number of shells at once; a shell missing,
    // repeated or out of turn fails here.
    EXPECT_EQ(Explosions(), kShellWaypoints);
    EXPECT_EQ(FirstArguments(SLOT_UNIT_KILL), kShellObjects);
    // Each shell: its report, its whistle at the target, the timed event.
    EXPECT_EQ(fake.Count(228), 8u);
    Forget();
    // A long further wait shows that the pattern does not start over once its last shell has
    // fallen.
    Run(20000);
    EXPECT_TRUE(Explosions().empty());
}

TEST_F(Tarvel03Script, AGameSavedDuringTheBarragePlaysNoFallenShellAgain)
{
    ToBarrage();
    Run(2000); // the first two shells have fallen
    ASSERT_EQ(Explosions(), (std::vector<int64_t>{124, 126}));
    SaveAndRestore();
    // The restored level neither replays its opening nor stays silent.
    EXPECT_EQ(fake.Count(SLOT_START_CUTSCENE), 0u);
    EXPECT_EQ(fake.Count(SLOT_MASTER_VOLUME), 1u);
    Raise(EVENT_GAME_LOADED, {});
    Forget();
    Run(6000);
    // Two of the eight shells fell before the save, so the restored game must play exactly the
    // other six, from waypoint 130 on.
    EXPECT_EQ(Explosions(), std::vector<int64_t>(kShellWaypoints.begin() + 2, kShellWaypoints.end()));
    EXPECT_EQ(fake.Count(SLOT_START_CUTSCENE), 0u);
}

TEST_F(Tarvel03Script, TheLeaderGoesOnWhetherTheVehicleArrivesIsLostOrIsStuck)
{
    struct Case
    {
        const char* what;
        int32_t arrivesAfter; // ms into stage 4; -1 never
        bool destroyed;
        int32_t goesOnBy; // ms into stage 4
    };
    const Case cases[] = {
        {"the vehicle reaches the square", 30000, false, 30100},
        {"the vehicle is destroyed on the way", -1, true, 30100},
        {"the vehicle is stuck", -1, false, 180100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case of the destroyed vehicle leaves it in dead, which would spoil the next case.
        dead.clear();
        // Without a path the vehicle is handed path 11 on the next frame. The set is emptied after
        // that, so that for the rest of the wait it counts as driving.
        noPath = {VEHICLE};
        ToStage4();
        Frame();
        EXPECT_TRUE(PathSet(VEHICLE, 11));
        noPath.clear();
        Run(30000);
        if (c.destroyed)
        {
            dead.insert(VEHICLE);
            Raise(EVENT_VEHICLE_DESTROYED, {VEHICLE, -1});
            EXPECT_TRUE(Said(SLOT_UNIT_SAY, 99, 2732));
        }
        // Only the sign of arrivesAfter is used; the arrival itself comes right after the 30000 ms
        // run above.
        if (c.arrivesAfter >= 0)
            Reach(VEHICLE, 11);
        if (c.goesOnBy > 30100)
        {
            // For the stuck vehicle this runs 180100 - 30100 - 400 = 149600 ms, about 179600 ms
            // into the stage, when the leader must still be waiting. The 800 ms after it carry the
            // clock just past the limit of three minutes.
            Run(c.goesOnBy - 30100 - 400);
            EXPECT_FALSE(PathSet(LEADER, 154)) << "too early";
            Run(800);
        }
        else
            Frame();
        EXPECT_TRUE(PathSet(LEADER, 154));
        // The escort goes on to the demolition soldiers: unit 22's line and
        // the charges' objective, once.
        Forget();
        Run(12000);
        EXPECT_TRUE(Said(SLOT_UNIT_SAY, 22, 2345));
        EXPECT_EQ(fake.Count(363), 1u);
        EXPECT_TRUE(Called(363, 4));
        // A late arrival changes nothing.
        Forget();
        // The leader has already gone on, so in all three cases an arrival now must not send him
        // along path 154 again.
        Reach(VEHICLE, 11);
        EXPECT_FALSE(PathSet(LEADER, 154));
    }
}

TEST_F(Tarvel03Script, EachDemolitionSoldierGoesOnWithHisChargePlacedAndLeavesAtTheEnd)
{
    struct Case
    {
        int32_t unit;
        int32_t path;
    };
    const Case cases[] = {{22, 81}, {61, 88}, {68, 99}};
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unit);
        // With the record emptied for each soldier, the marker found further down can only be his
        // own.
        Forget();
        PlaceCharge(c.unit, 0);
        EXPECT_FALSE(PathSet(c.unit, c.path)) << "not a C4 charge";
        PlaceCharge(c.unit, 1);
        EXPECT_TRUE(PathSet(c.unit, c.path));
        EXPECT_TRUE(Called(420, c.unit)); // may fire again
        // All three leave at the same waypoint, although each gets there by his own path.
        Reach(c.unit, 83);
        EXPECT_TRUE(Called(SLOT_UNIT_DEACTIVATE, c.unit));
        const ScriptCall* marker = fake.Find(SLOT_REMOVE_UNIT_MARKER);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->Int(0), 4);
        EXPECT_EQ(marker->Int(1), c.unit);
    }
    Forget();
    // Unit 23 is not one of the three, so even a C4 charge placed by him sends nobody anywhere.
    PlaceCharge(23, 1);
    EXPECT_EQ(fake.Count(SLOT_UNIT_SET_PATH), 0u);
    // The markers removed stay removed in a restored game.
    SaveAndRestore();
    Forget();
    Raise(EVENT_GAME_LOADED, {});
    // A set is used because only which markers are removed again after a load matters, not their
    // order.
    std::set<int64_t> removed;
    for (const ScriptCall* c : Calls(SLOT_REMOVE_UNIT_MARKER))
        removed.insert(c->Int(1));
    EXPECT_EQ(removed, (std::set<int64_t>{22, 61, 68}));
}

TEST_F(Tarvel03Script, ConvoySpawnPointsStopAfterTheirAllowanceWithoutTouchingTheLevelsRecords)
{
    struct Case
    {
        const char* what;
        bool unit29Alive;
        int32_t spawnsBeforeOff; // while unit 29 lives his point spawns on
    };
    const Case cases[] = {
        {"three spawns", false, 3},
        {"unit 29 alive keeps his point spawning", true, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dead.clear();
        if (!c.unit29Alive)
            dead.insert(29);
        ToConvoy();
        for (int32_t point : {7, 12, 10, 9})
            EXPECT_TRUE(Called(SLOT_ENABLE_SPAWN_POINT, point));
        for (int32_t n = 1; n <= c.spawnsBeforeOff; ++n)
        {
            // In the second case unit 29 lives through five spawns, more than the allowance of
            // three, and the point stays on. He dies just before the sixth, and that spawn
            // switches it off. In the first case he is already dead, so the insert changes nothing
            // and the third spawn is the last.
            if (n == c.spawnsBeforeOff)
                dead.insert(29);
            Forget();
            Spawn(7, 26);
            EXPECT_EQ(DisabledForGood(7), n == c.spawnsBeforeOff ? 1u : 0u) << "spawn " << n;
        }
        EXPECT_EQ(points[7].remaining, -1);
        // Other points keep their own count.
        Forget();
        Spawn(12, 70);
        // Point 12 has spawned once while point 7 has used up its allowance, so a count shared
        // between points would fail here.
        EXPECT_EQ(DisabledForGood(12), 0u);
    }
}

// Points 13 to 17 belong to units 37 to 41 in order. A death gives one spawn to another man's
// point, and the test follows that point through its spawn, its shutdown, a second grant, a save
// and its return.
TEST_F(Tarvel03Script, AStreetPointGivenOneSpawnSpawnsOnceAndComesBackWhenGivenAnother)
{
    Start();
    Forget();
    dead.insert(37);
    Raise(EVENT_UNIT_KILLED, {37, 0, 0});
    const ScriptCall* enabled = fake.Find(SLOT_ENABLE_SPAWN_POINT);
    ASSERT_NE(enabled, nullptr);
    const int32_t point = int32_t(enabled->Int(0));
    EXPECT_GE(point, 14) << "never the dead man's own point";
    EXPECT_LE(point, 17);
    // Point 14 gives unit 38 and point 17 gives unit 41.
    const int32_t owner = 37 + point - 13;
    Spawn(point, owner);
    EXPECT_EQ(DisabledForGood(point), 1u);
    EXPECT_EQ(points[size_t(point)].remaining, -1);
    points[size_t(point)].state = 3;

    // The point is given another spawn while its man is in play: it comes
    // back only once he is gone.
    active.insert(500 + point);
    // The test does not assume which point a death picks, so it kills the three other men twenty
    // times each, up to 60 deaths, to have this point chosen again. Its owner is passed over,
    // since a man's own point is never the one picked.
    for (int32_t killed = 38; killed <= 41 && fake.Count(SLOT_FORCE_ENABLE_SPAWN_POINT) == 0; ++killed)
    {
        if (killed == owner)
            continue;
        for (int32_t tries = 0; tries < 20; ++tries)
        {
            Raise(EVENT_UNIT_KILLED, {killed, 0, 0});
            Frame();
        }
    }
    // However many grants came in, the point stays off while its man, unit 500 + point, is still
    // active.
    EXPECT_EQ(fake.Count(SLOT_FORCE_ENABLE_SPAWN_POINT), 0u);
    // The grant still waiting must survive the save: it is only after the restore that the man
    // goes, and the next frame has to bring the point back.
    SaveAndRestore();
    active.clear();
    Forget();
    Frame();
    ASSERT_EQ(fake.Count(SLOT_FORCE_ENABLE_SPAWN_POINT), 1u);
    EXPECT_EQ(fake.Find(SLOT_FORCE_ENABLE_SPAWN_POINT)->Int(0), point);
    // Nothing is forgotten here, so the count of 1 shows that the second frame did not switch the
    // point on again.
    Frame();
    EXPECT_EQ(fake.Count(SLOT_FORCE_ENABLE_SPAWN_POINT), 1u);
}

// The boarding waits for the living men only, and for a straggler no longer than about half a
// minute: the line comes about 1100 ms after the start when all are there, and about 31100 ms when
// unit 31 lives but never arrives.
TEST_F(Tarvel03Script, TheFinaleBoardsTheLivingSquadAndCompletesTheMission)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> deadMen;
        std::vector<int32_t> pathsEnded;
        int32_t lineBy; // ms after the finale began
    };
    const Case cases[] = {
        {"the whole squad", {}, {0, 3, 31, 32}, 1100},
        {"a man dead before the end", {31}, {0, 3, 32}, 1100},
        {"a man who never arrives is not waited for", {}, {0, 3, 32}, 31100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dead.clear();
        aboard.clear();
        Start();
        // The men die after the start and before objective 17 begins the finale, so the finale
        // finds them already gone.
        for (int32_t unit : c.deadMen)
            dead.insert(unit);
        Raise(EVENT_OBJECTIVE_COMPLETED, {17});
        EXPECT_TRUE(Called(SLOT_START_CUTSCENE, 0));
        EXPECT_EQ(fake.Find(SLOT_PLAYER_CONTROL)->Int(0), 0);
        for (int32_t unit : c.pathsEnded)
            Raise(EVENT_UNIT_WAYPOINTS_ENDED, {unit});
        // The men at the end of their paths board their vehicles.
        Forget();
        Frame();
        std::set<std::pair<int64_t, int64_t>> boarded;
        for (const ScriptCall* e : Calls(SLOT_EMBARK))
            boarded.insert({e->Int(0), e->Int(1)});
        for (int32_t unit : c.pathsEnded)
        {
            if (!dead.count(unit))
            {
                // Units 0 and 3 board vehicle 86, units 31 and 32 vehicle 87.
                EXPECT_TRUE(boarded.count({unit, unit == 0 || unit == 3 ? 86 : 87})) << unit;
            }
        }
        // The line must fall inside a window around lineBy. For 1100 it is still unsaid after 660
        // ms and said by 1460 ms; for 31100 the bounds are 30660 and 31460.
        Run(c.lineBy - 440);
        EXPECT_FALSE(Said(SLOT_UNIT_SAY_3D, 89, 3044)) << "too early";
        Run(800);
        EXPECT_TRUE(Said(SLOT_UNIT_SAY_3D, 89, 3044));
        Forget();
        Run(16000);
        EXPECT_TRUE(PathSet(86, 47));
        EXPECT_TRUE(PathSet(87, 50));
        EXPECT_EQ(FirstArguments(SLOT_DETONATE), (std::vector<int64_t>{121, 122, 123}));
        ASSERT_EQ(fake.Count(SLOT_END_MISSION), 1u);
        // The script ends the mission with 2 when it is completed and with 1 when it has failed.
        EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
        EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(0), 130);
        EXPECT_EQ(fake.Find(SLOT_PROMOTION)->Int(1), 35);
        EXPECT_EQ(fake.Count(SLOT_AWARD), 2u);
        // The end must be sent once only, even though frames go on running after it.
        Run(2000);
        EXPECT_EQ(fake.Count(SLOT_END_MISSION), 1u);
    }
}

// The save falls between the boarding orders and the line that follows them. The line must still
// come on time after the load, and the skip must still be able to end the mission.
TEST_F(Tarvel03Script, AFinaleSavedWhileTheSquadBoardsGoesOnAfterALoad)
{
    Start();
    Raise(EVENT_OBJECTIVE_COMPLETED, {17});
    for (int32_t unit : {0, 3, 31, 32})
        Raise(EVENT_UNIT_WAYPOINTS_ENDED, {unit});
    Frame();
    SaveAndRestore();
    Raise(EVENT_GAME_LOADED, {});
    Forget();
    Run(1200);
    EXPECT_TRUE(Said(SLOT_UNIT_SAY_3D, 89, 3044));
    fake.SetAnswer(SLOT_SKIP_PRESSED, 1);
    Frame();
    Frame();
    ASSERT_EQ(fake.Count(SLOT_END_MISSION), 1u);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 2);
}

// The killer decides for units 35 and 36, whose deaths count as a failure only when the squad
// caused them. The leader's death fails the mission even at an enemy's hands.
TEST_F(Tarvel03Script, KillingTheLeaderOrTheOpeningsMenByTheSquadFailsTheMission)
{
    struct Case
    {
        const char* what;
        int32_t unit;
        int32_t killer;
        bool fails;
    };
    // Puts unit 80 on the other side, so that it serves as the enemy killer in the cases below.
    side[80] = 1;
    const Case cases[] = {
        {"unit 35 killed by the squad", 35, 0, true},
        {"unit 36 killed by the squad", 36, 3, true},
        {"unit 35 killed by an enemy", 35, 80, false},
        {"the leader killed", LEADER, 80, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Start();
        Raise(EVENT_UNIT_KILLED, {c.unit, c.killer, 0});
        // The death itself only sets a deadline of 3000 ms. The mission is ended later, when the
        // event for the failed mission arrives, which is raised separately after the loop.
        EXPECT_EQ(fake.Count(SLOT_MISSION_DEADLINE), c.fails ? 1u : 0u);
        if (c.fails)
        {
            EXPECT_EQ(fake.Find(SLOT_MISSION_DEADLINE)->Int(0), 3000);
        }
    }
    Forget();
    Raise(EVENT_MISSION_FAILED, {});
    ASSERT_NE(fake.Find(SLOT_END_MISSION), nullptr);
    EXPECT_EQ(fake.Find(SLOT_END_MISSION)->Int(0), 1);
}

// Neither man reaches his place, so none of the usual arrivals is raised. The cutscene must still
// stop, the doors be opened and the full barrage follow.
TEST_F(Tarvel03Script, TheOpeningDoesNotWaitForItsMenWhenTheyDieOnTheWay)
{
    Start();
    Run(7000);
    dead = {35, 36};
    Forget();
    Run(1000);
    EXPECT_EQ(fake.Count(SLOT_STOP_CUTSCENE), 1u);
    EXPECT_TRUE(Called(328, 113));
    Raise(EVENT_DOOR_STATE, {113, 2});
    Raise(EVENT_DOOR_STATE, {112, 2});
    // The barrage starts here without unit 35 standing anywhere, unlike in ToBarrage.
    Run(6200);
    EXPECT_EQ(Explosions().size(), 8u);
}

TEST_F(Tarvel03Script, TheEscortObjectiveHiddenForTheConvoyStaysHiddenAfterALoad)
{
    ToConvoy();
    SaveAndRestore();
    Forget();
    Raise(EVENT_GAME_LOADED, {});
    // The record was emptied after the restore, so this call can only come from the handling of
    // the loaded game.
    const ScriptCall* again = fake.Find(SLOT_OBJECTIVE_HIDDEN);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Int(0), 3);
    EXPECT_EQ(again->Int(1), 1);
}

TEST_F(Tarvel03Script, TheDriverRemarksOnEachDropInHealthOnce)
{
    fake.SetAnswerFloat(SLOT_MAX_HEALTH, 200.0);
    health[VEHICLE] = 200.0;
    noPath = {VEHICLE};
    ToStage4();
    Run(20100); // the vehicle is activated
    EXPECT_TRUE(Said(SLOT_UNIT_SAY, VEHICLE, 3511));
    struct Step
    {
        double health;
        bool driving;
        int32_t line; // 0: none
    };
    const Step steps[] = {
        {200.0, false, 0}, {190.0, false, 2103}, {180.0, false, 0}, {190.0, true, 2730},
        {160.0, true, 0},  {140.0, true, 2731},  {100.0, true, 0},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.health);
        health[VEHICLE] = s.health;
        // The vehicle counts as driving once it has a path again. Nothing puts it back in the set,
        // so the driving steps have to come last in the table.
        if (s.driving)
            noPath.erase(VEHICLE);
        Forget();
        Frame();
        std::vector<int64_t> lines;
        for (const ScriptCall* c : Calls(SLOT_UNIT_SAY))
            if (c->Int(0) == VEHICLE)
                lines.push_back(c->Int(1));
        // The whole list is compared, so an extra remark in the same frame fails as surely as a
        // missing one.
        EXPECT_EQ(lines, s.line ? std::vector<int64_t>{s.line} : std::vector<int64_t>{});
    }
}

// Plays the escort stage by stage on its real events, without the debug keys, and ends where
// ToStage4 begins. Each stage relies on the state left by the one before, so the blocks cannot be
// reordered.
TEST_F(Tarvel03Script, TheEscortRunsFromTheStreetThroughTheDoorsToTheVehicle)
{
    ToBarrage();
    Run(200);
    EXPECT_TRUE(Said(SLOT_UNIT_SAY_3D, LEADER, 981));
    EXPECT_TRUE(PathSet(LEADER, 134));
    // The street chain: three impacts two seconds apart.
    Reach(LEADER, 56);
    Run(6200);
    const std::vector<int64_t> chain = {121, 123, 120, 122};
    // Shells of the first barrage, at waypoints 124 to 131, may be in the same record, so only the
    // street's own four waypoints are kept.
    std::vector<int64_t> fell;
    for (int64_t at : Explosions())
        if (at == 121 || at == 123 || at == 120 || at == 122)
            fell.push_back(at);
    EXPECT_EQ(fell, chain);
    Reach(LEADER, 57);
    occupied.insert(7);
    Forget();
    Run(200);
    for (int32_t point : {0, 1, 3})
        EXPECT_TRUE(Called(SLOT_ENABLE_SPAWN_POINT, point));
    EXPECT_TRUE(PathSet(LEADER, 139));
    // Shows the leader at the end of his path. The objective completed next then sends him on
    // along path 141.
    noPath.insert(LEADER);
    Raise(EVENT_OBJECTIVE_COMPLETED, {1});
    Frame();
    EXPECT_TRUE(PathSet(LEADER, 141));

    // Stage 1: the leader's line, then the run to the first door and his kick.
    Reach(LEADER, 22);
    Run(2500);
    EXPECT_TRUE(Said(SLOT_UNIT_SAY, LEADER, 3448));
    EXPECT_TRUE(PathSet(LEADER, 144));
    occupied.insert(8);
    Forget();
    Run(600);
    EXPECT_TRUE(Called(328, 116));
    Raise(EVENT_DOOR_STATE, {116, 2});
    // No Frame runs in between, so the path must be set while the door's event is being handled.
    EXPECT_TRUE(PathSet(LEADER, 24));

    // Stage 2: unit 16 gone, the two in region 2 dead: on to stage 3.
    occupied.insert(6);
    occupied.insert(2);
    Run(200);
    EXPECT_TRUE(PathSet(LEADER, 147));
    dead.insert(187);
    dead.insert(188);
    // Emptied after the deaths, so that path 148 is looked for only among the calls that follow
    // them.
    Forget();
    Run(200);
    EXPECT_TRUE(PathSet(LEADER, 148));

    // Stage 3: the escort objective, seven lines in turn, then stage 4.
    Reach(LEADER, 26);
    Forget();
    Run(30000);
    EXPECT_TRUE(Called(SLOT_COMPLETE_OBJECTIVE, 2));
    EXPECT_TRUE(Called(363, 3));
    std::vector<int64_t> lines;
    for (const ScriptCall* c : Calls(SLOT_UNIT_SAY))
        lines.push_back(c->Int(1));
    // Lines said by any unit through this slot are collected, so the comparison also rules out a
    // stray line among the seven.
    EXPECT_EQ(lines, (std::vector<int64_t>{1172, 2995, 3570, 3571, 3574, 3620, 3598}));
    EXPECT_TRUE(Called(SLOT_ENABLE_SPAWN_POINT, 5));
    EXPECT_TRUE(Called(SLOT_ENABLE_SPAWN_POINT, 6));
    // With the vehicle idle, the next frame must send it along path 11, the same order ToStage4
    // gives, which confirms that the escort has arrived at stage 4.
    noPath.insert(VEHICLE);
    Forget();
    Frame();
    EXPECT_TRUE(PathSet(VEHICLE, 11));
}

TEST_F(Tarvel03Script, TheInjuredSoldierCallsTheWoundedOneInTimeAndTheLeaderAnswersHimOnce)
{
    Start();
    Raise(EVENT_OBJECTIVE_COMPLETED, {6});
    EXPECT_TRUE(Said(SLOT_UNIT_SAY, 61, 1404));
    Run(119000);
    // The call is bracketed around two minutes: still unsaid after 119 seconds, said by 121.
    EXPECT_FALSE(Said(SLOT_UNIT_SAY, 68, 1892));
    Run(2000);
    EXPECT_TRUE(Said(SLOT_UNIT_SAY, 68, 1892));
    // Time enough for the leader's answer and for a wrong second one, which is why the answers are
    // counted and not merely looked for.
    Run(5000);
    size_t answers = 0;
    for (const ScriptCall* c : Calls(SLOT_UNIT_SAY))
        answers += c->Int(0) == LEADER && c->Int(1) == 1220;
    EXPECT_EQ(answers, 1u);
    // The scene runs once, whichever way it is reached.
    Forget();
    // Objective 8 is the other way into the scene. As the clock has already played it, completing
    // the objective now must not repeat the line.
    Raise(EVENT_OBJECTIVE_COMPLETED, {8});
    EXPECT_FALSE(Said(SLOT_UNIT_SAY, 68, 1892));
}

// A saved state the level cannot reach (a step past its last, an index off
// its table, an id or a time out of any range the level uses) is refused,
// naming the field, before any of it is applied.
TEST_F(Tarvel03Script, ADamagedSavedStateIsRefusedBeforeAnyOfItIsApplied)
{
    Start();
    // A state can only be damaged if the level started properly, so a failed start ends the test
    // here.
    ASSERT_FALSE(HasFatalFailure());
    // Each row gives an offset into the saved block, a value out of range for that place and the
    // field the refusal has to name. The offsets follow the layout of the state, so moving a field
    // means changing its row.
    ExpectDamagedStatesRefused({
        {8, 9, "stage"},
        {60, 24, "patternOffset"},
        {12, 22, "opening"},
        {40, 2000000000, "barrageStart"},
    });
}
