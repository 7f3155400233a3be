// Mission 2 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): the squad goes up the valley road place by
// place, meets the contacts in the hamlet and gathers at the extraction
// point, and the end cut-scene completes the mission; the death of a contact
// or of the whole squad fails it; a game saved half-way and loaded plays on
// to the end; the first helicopter flies in over the level and strikes what
// a laser designator marks (the designator's query, as the game sends it).
// The squad and the contacts are kept from harm on the way to the end: the
// walk tests the mission's course, not a fight.

#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "script/LevelScriptInterface.h"
#include "units/HLOUnit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

namespace
{
using level_walk::StatusOf;
constexpr const char* LIBRARY = "Tarvel02.dll";
constexpr HLOID SQUAD[] = {0, 4, 5, 6};
constexpr HLOID CONTACT_RUNNER = 342;
constexpr HLOID CONTACT = 345;
constexpr int32_t EXTRACTION = 23;
constexpr int32_t LAST_OBJECTIVE = 7;
constexpr int32_t RESULT_SCREEN_PROMOTION = 41;

class Tarvel02Walk : public level_walk::PackWalk
{
};

CHLOUnit* Unit(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->IsUnit() ? static_cast<CHLOUnit*>(object) : nullptr;
}

bool Active(HLOID id)
{
    return g_ScriptFunctionTable.UnitIsActive(id) == 1;
}

void KeepFromHarm(std::initializer_list<HLOID> ids)
{
    for (HLOID id : ids)
        if (CHLOUnit* unit = Unit(id))
            unit->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

void KeepSquadFromHarm()
{
    for (HLOID id : SQUAD)
        KeepFromHarm({id});
}

// The whole squad put on the floor round the middle of the region.
void SquadToRegion(int32_t index)
{
    const _REGION* region = g_pRegionManager ? g_pRegionManager->GetRegion(index) : nullptr;
    if (!region)
        return;
    const FVEC3 centre = region->kind == 1 ? region->centre : region->box.centre;
    float offset = -150.0f;
    for (HLOID id : SQUAD)
    {
        CHLOUnit* unit = Unit(id);
        if (unit && unit->instance)
            unit->instance->SetPosition(FVEC3(centre.x + offset, 0.0f, centre.z), 1);
        offset += 100.0f;
    }
}

// Each place of the valley road the squad passes on its way north, and what
// the mission does there.
struct Place
{
    int32_t region;
    const char* what;
    std::function<bool()> done;
};

void WalkUpTheValley()
{
    const Place places[] = {
        {10, "the camp's man fires into the air", [] { return Active(24); }},
        {1, "the first helicopter is asked for the gun",
         [] { return g_ScriptFunctionTable.IsObjectiveActive(3) == 1; }},
        {31, "the jeep past the barrier comes", [] { return Active(25); }},
        {30, "the watchtower falls", [] { return g_ScriptFunctionTable.UnitIsDead(144) == 1; }},
        {26, "the spotters are placed", [] { return Active(132); }},
        {29, "the field's men rush", [] { return true; }},
        {2, "the convoy sets off",
         [] { return Active(41) && g_ScriptFunctionTable.IsObjectiveActive(4) == 1; }},
        {17, "the farm's truck comes", [] { return Active(59); }},
        {19, "the lane's guard comes", [] { return Active(73); }},
        {4, "the house's runners go", [] { return true; }},
        {35, "the west path's lookout comes", [] { return true; }},
        {7, "the runner takes the ditch", [] { return true; }},
    };
    for (const Place& place : places)
    {
        ASSERT_TRUE(CLevelWalker::GoToRegion(place.region)) << "region " << place.region;
        EXPECT_TRUE(CLevelWalker::Until(place.done, 15000))
            << "region " << place.region << ": " << place.what;
        CLevelWalker::Wait(1000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << "after region " << place.region;
    }
}

// In the hamlet the contacts come out; once the runner has said his line the
// last phase starts, the extraction objective among it.
void MeetTheContacts()
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(5));
    ASSERT_TRUE(CLevelWalker::Until([] { return Active(CONTACT_RUNNER) && Active(CONTACT); }, 5000));
    KeepFromHarm({CONTACT_RUNNER, CONTACT});
    EXPECT_TRUE(CLevelWalker::Until([] { return Active(367); }, 40000)) << "the north gate's truck comes";
    EXPECT_EQ(StatusOf(LAST_OBJECTIVE), OBJECTIVE_STATUS_ACTIVE);
}

// The squad gathers at the extraction point; the end cut-scene plays and
// completes the mission, and its result screens follow.
void GatherAndFinish()
{
    ASSERT_TRUE(CLevelWalker::Until(
        []
        {
            SquadToRegion(EXTRACTION);
            return StatusOf(LAST_OBJECTIVE) == OBJECTIVE_STATUS_COMPLETED;
        },
        20000))
        << "the gathered squad completes the extraction";
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << "the objective itself ends nothing";
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 60000))
        << "the end cut-scene completes the mission";
    EXPECT_TRUE(CLevelWalker::Until(
        [] {
            return g_CurrentScreenId == CLevelWalker::SCREEN_SUCCESS ||
                   g_CurrentScreenId == RESULT_SCREEN_PROMOTION;
        },
        30000))
        << "screen " << g_CurrentScreenId;
}
} // namespace

void WalkTarvel02ToItsEnd()
{
    ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
    EXPECT_EQ(CLevelWalker::PlayerUnit()->id, 0) << "the squad's leader is the player's soldier";
    // The opening: the driver's word to the squad is heard.
    EXPECT_TRUE(CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsSpeaking(92) == 1; }, 10000));
    CLevelWalker::Wait(5000);
    KeepSquadFromHarm();
    WalkUpTheValley();
    if (::testing::Test::HasFatalFailure())
        return;
    MeetTheContacts();
    if (::testing::Test::HasFatalFailure())
        return;
    GatherAndFinish();
}

TEST_F(Tarvel02Walk, UpTheValleyToTheExtractionCompletesTheMission)
{
    CLevelWalker walker("walk-tarvel02");
    walker.Start(LIBRARY);
    ASSERT_FALSE(HasFatalFailure());
    WalkTarvel02ToItsEnd();
}

// A contact's death takes the player's control away and fails the mission
// three seconds later; the whole squad's fails it through its objective.
TEST_F(Tarvel02Walk, ALostContactOrSquadFailsTheMission)
{
    const struct
    {
        const char* what;
        std::initializer_list<HLOID> killed;
        bool inHamlet;
    } cases[] = {
        {"the contacts' runner", {CONTACT_RUNNER}, true},
        {"the contact", {CONTACT}, true},
        {"the squad", {0, 4, 5, 6}, false},
    };
    for (const auto& c : cases)
    {
        CLevelWalker walker(std::string("walk-tarvel02-fail-") + std::to_string(*c.killed.begin()));
        walker.Start(LIBRARY);
        ASSERT_FALSE(HasFatalFailure()) << c.what;
        CLevelWalker::Wait(3000);
        if (c.inHamlet)
        {
            KeepSquadFromHarm();
            ASSERT_TRUE(CLevelWalker::GoToRegion(5)) << c.what;
            ASSERT_TRUE(CLevelWalker::Until([] { return Active(CONTACT_RUNNER) && Active(CONTACT); }, 5000))
                << c.what;
        }
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << c.what;
        for (HLOID id : c.killed)
            g_ScriptFunctionTable.UnitKill(id, -1);
        if (c.inHamlet)
        {
            CLevelWalker::Wait(2000);
            EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << c.what << ": not failed at once";
        }
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 10000))
            << c.what;
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << c.what << ": screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// A game saved once the convoy has set off, then played on into the hamlet,
// and loaded: the level comes back as it was saved (the convoy on its way,
// the contacts not yet out) and plays on to the mission's end.
TEST_F(Tarvel02Walk, AGameSavedHalfWayLoadsAndPlaysOnToTheEnd)
{
    CLevelWalker walker("walk-tarvel02-save");
    walker.Start(LIBRARY);
    ASSERT_FALSE(HasFatalFailure());
    CLevelWalker::Wait(5000);
    KeepSquadFromHarm();
    for (int32_t region : {10, 1, 31, 26, 2})
    {
        ASSERT_TRUE(CLevelWalker::GoToRegion(region));
        CLevelWalker::Wait(3000);
    }
    ASSERT_TRUE(Active(41));
    ASSERT_EQ(g_ScriptFunctionTable.IsObjectiveActive(4), 1);
    ASSERT_EQ(g_pGame->SaveGame("tarvel02-half", 0), 1);

    // Played on: the contacts come out.
    ASSERT_TRUE(CLevelWalker::GoToRegion(5));
    ASSERT_TRUE(CLevelWalker::Until([] { return Active(CONTACT_RUNNER); }, 5000));

    // Loaded, and the level made again as the shell makes it for a loaded
    // game (unattended while it loads: no wait for a key).
    ASSERT_EQ(g_pGame->LoadGame("tarvel02-half"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    goToScreen(SCREEN_IN_GAME);
    TestFrameClock::GameClockFromNow();
    CLevelWalker::Frame();
    ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
    EXPECT_EQ(CLevelWalker::PlayerUnit()->id, 0) << "the leader is the player's soldier again";
    EXPECT_TRUE(Active(41)) << "the convoy is on its way again";
    EXPECT_EQ(g_ScriptFunctionTable.IsObjectiveActive(4), 1);
    EXPECT_FALSE(Active(CONTACT_RUNNER)) << "the contacts are back in the hamlet, not yet out";
    KeepSquadFromHarm();
    CLevelWalker::Wait(2000);
    ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);

    MeetTheContacts();
    ASSERT_FALSE(HasFatalFailure());
    GatherAndFinish();
}

// What a laser designator sends when it marks a unit: the query that calls
// a helicopter in.
void Designate(HLOID unit)
{
    LevelCallbacks* callbacks = GetLevelCallbacks();
    ASSERT_NE(callbacks, nullptr);
    EventQueryDesignateArgs query = {0, unit};
    callbacks->LevelEvent(EVENT_QUERY_DESIGNATE, reinterpret_cast<int32_t*>(&query));
    EXPECT_EQ(query.answer, 1);
}

// The first helicopter, asked for once the squad sees the gun, flies in over
// the valley when the gun is marked and strikes it and then the barrier; the
// mission's way to its end needs no strike.
TEST_F(Tarvel02Walk, TheFirstHelicopterFliesInAndStrikesWhatTheDesignatorMarks)
{
    CLevelWalker walker("walk-tarvel02-strike");
    walker.Start(LIBRARY);
    ASSERT_FALSE(HasFatalFailure());
    CLevelWalker::Wait(5000);
    KeepSquadFromHarm();
    for (int32_t region : {10, 1})
        ASSERT_TRUE(CLevelWalker::GoToRegion(region));
    ASSERT_TRUE(CLevelWalker::Until([] { return g_ScriptFunctionTable.IsObjectiveActive(3) == 1; }, 15000))
        << "the helicopter is asked for";
    EXPECT_FALSE(Active(22));
    Designate(21);
    EXPECT_TRUE(Active(22)) << "the first helicopter comes";
    EXPECT_TRUE(CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsDead(21) == 1; }, 120000))
        << "the gun is struck";
    EXPECT_TRUE(CLevelWalker::Until([] { return g_ScriptFunctionTable.UnitIsDead(140) == 1; }, 60000))
        << "the barrier is struck";
    EXPECT_EQ(StatusOf(3), OBJECTIVE_STATUS_COMPLETED);
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
}

// A mortar round of the barrage as the script fires it (the shell from the
// mortar and the blast of 4 m at the impact): it hurts only the men inside
// its blast, not the squad's others further off.
TEST_F(Tarvel02Walk, AMortarHitHurtsOnlyTheMenWithinItsBlast)
{
    CLevelWalker walker("walk-tarvel02-mortar");
    walker.Start(LIBRARY);
    ASSERT_FALSE(HasFatalFailure());
    CLevelWalker::Wait(5000);
    // The impact point of the field's middle pair (emitter 1).
    const int32_t* emitter = g_ScriptFunctionTable.GetParticleEmitter(1);
    ASSERT_NE(emitter, nullptr);
    const auto* position = reinterpret_cast<const float*>(emitter);
    const FVEC3 impact(position[0], position[1], position[2]);
    // The leader 1 m from the impact, the others 10 m, 30 m and 100 m off.
    const struct
    {
        HLOID id;
        float off;
        bool hurt;
    } men[] = {{0, 100.0f, true}, {6, 1000.0f, false}, {4, 3000.0f, false}, {5, 10000.0f, false}};
    std::map<HLOID, float> before;
    for (const auto& man : men)
    {
        CHLOUnit* unit = Unit(man.id);
        ASSERT_TRUE(unit && unit->instance) << man.id;
        unit->instance->SetPosition(FVEC3(impact.x + man.off, 0.0f, impact.z), 1);
    }
    CLevelWalker::Wait(200);
    for (const auto& man : men)
        before[man.id] = Unit(man.id)->health;
    const float aim[3] = {impact.x, impact.y, impact.z};
    ASSERT_EQ(g_ScriptFunctionTable.AddTimedEvent(199, aim, HLOID_NONE, 0.0f, 1, 0, 0), 1);
    CLevelWalker::Wait(800);
    g_ScriptFunctionTable.ExplosionAtPosition(impact.x, impact.y, impact.z, 400.0f, 100.0f, 400130);
    CLevelWalker::Wait(3000);
    for (const auto& man : men)
        EXPECT_EQ(Unit(man.id)->health < before[man.id], man.hurt)
            << man.id << " " << man.off / 100.0f << " m off: " << before[man.id] << " to "
            << Unit(man.id)->health;
}
