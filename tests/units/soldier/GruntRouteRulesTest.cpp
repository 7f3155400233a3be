// The route step's state rules against the demo pack's rule file: a soldier
// walking on toward his route's destination takes the forward rule, one the
// route asks to back toward it (its orient bit) the backing rule, whatever
// his stance; the walk and run stance rules then pick the pace.

#include "Tessaro3/Base/Hashes.h"
#include "units/GruntTestWorld.h"

namespace
{
class GruntRouteRules : public GruntWorld
{
protected:
    // The action of a state name in the movement rule file.
    int32_t State(const char* name) const
    {
        const uint32_t hash = HashStringNoCase(name);
        for (int32_t i = 0; i < movement->GetStateCount(); i++)
            if (movement->GetStateNameHash(i) == hash)
                return i;
        ADD_FAILURE() << "no state " << name;
        return 0;
    }
    // One route step from the given action toward a destination 500 ahead.
    std::string StepFrom(CHLOGrunt& soldier, const char* action, int32_t backing) const
    {
        soldier.action = State(action);
        soldier.moveDestination = FVEC3(0.0f, 0.0f, 500.0f);
        if (backing)
            soldier.moveInfo.m_UnitBits |= ROUTE_UNIT_ORIENT;
        else
            soldier.moveInfo.m_UnitBits &= ~ROUTE_UNIT_ORIENT;
        FVEC3 rotation(0, 0, 0);
        soldier.TurnTowardDestination(FVEC3(0, 0, 0), rotation);
        for (int32_t i = 0; i < movement->GetStateCount(); i++)
            if (i == soldier.action)
                return NameOf(i);
        return "?";
    }
    std::string NameOf(int32_t action) const
    {
        static const char* const names[] = {
            "Stance",        "StanceLoop", "Walk",      "Run",         "WalkBackwards",      "JogBackwards",
            "RunLow",        "KneelLoop",  "KneelWalk", "CrawlStance", "KneelWalkBackwards", "CrawlForwards",
            "CrawlBackwards"};
        for (const char* name : names)
            if (State(name) == action)
                return name;
        return "other";
    }
};
} // namespace

TEST_F(GruntRouteRules, TheOrientBitChoosesBetweenWalkingOnAndBackingTowardTheDestination)
{
    CHLOGrunt* soldier = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(soldier, nullptr);
    const struct
    {
        const char* from;
        int32_t backing;
        const char* to;
    } rows[] = {
        {"Stance", 0, "Walk"},
        {"StanceLoop", 0, "Walk"},
        {"Walk", 0, "Walk"},
        {"Run", 0, "Run"},
        {"WalkBackwards", 0, "Walk"},
        {"JogBackwards", 0, "Run"},
        {"KneelLoop", 0, "KneelWalk"},
        {"CrawlStance", 0, "CrawlForwards"},
        {"Stance", 1, "WalkBackwards"},
        {"Walk", 1, "WalkBackwards"},
        {"Run", 1, "JogBackwards"},
        {"RunLow", 1, "JogBackwards"},
        {"KneelWalk", 1, "KneelWalkBackwards"},
        {"CrawlForwards", 1, "CrawlBackwards"},
        {"WalkBackwards", 1, "WalkBackwards"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(StepFrom(*soldier, row.from, row.backing), row.to)
            << row.from << (row.backing ? " backing" : " forward");
}

TEST_F(GruntRouteRules, AStepThatCannotTurnAppliesNoRule)
{
    CHLOGrunt* soldier = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(soldier, nullptr);
    // Within 10 of the destination the rule still applies (the soldier is
    // set going before the turn is left out).
    soldier->action = State("Stance");
    soldier->moveDestination = FVEC3(0.0f, 0.0f, 5.0f);
    FVEC3 rotation(0, 0, 0);
    EXPECT_EQ(soldier->TurnTowardDestination(FVEC3(0, 0, 0), rotation), 0.0f);
    EXPECT_EQ(soldier->action, State("Walk"));
    EXPECT_EQ(rotation.y, 0.0f);
}

TEST_F(GruntRouteRules, TheStanceRulesSetThePaceOfTheRouteStep)
{
    CHLOGrunt* soldier = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(soldier, nullptr);
    const struct
    {
        int32_t rule;
        const char* from;
        const char* to;
    } rows[] = {
        {78, "Walk", "Run"},
        {78, "WalkBackwards", "JogBackwards"},
        {77, "Run", "Walk"},
        {77, "JogBackwards", "WalkBackwards"},
    };
    for (const auto& row : rows)
    {
        soldier->action = State(row.from);
        EXPECT_EQ(soldier->ApplyStateRule(row.rule), 1) << row.from;
        EXPECT_EQ(soldier->action, State(row.to)) << row.from << " by rule " << row.rule;
    }
}

TEST_F(GruntRouteRules, AWalkingPatrolWalksAndARunningOneRunsItsRoute)
{
    // Two soldiers sent along the same leg, one in walk stance, one in run
    // stance: the route step sets both going and the run stance rule of the
    // frame's evaluation turns the runner's walk into a run.
    CHLOGrunt* walker = Place("Enemy_Soldier", 1, 3);
    CHLOGrunt* runner = Place("Enemy_Soldier", 1, 4);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(runner, nullptr);
    for (CHLOGrunt* soldier : {walker, runner})
    {
        soldier->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
        soldier->moveState = MOVESTATE_FOLLOW_ROUTE;
        soldier->moveTargetKind = 2;
        soldier->moveDestination = FVEC3(0.0f, 0.0f, 3000.0f);
    }
    for (int32_t i = 0; i < 5; i++)
        Frame();
    EXPECT_EQ(walker->stance, STANCE_WALK);
    EXPECT_EQ(runner->stance, STANCE_RUN);
    EXPECT_EQ(walker->action, State("Walk"));
    EXPECT_EQ(runner->action, State("Run"));
}
