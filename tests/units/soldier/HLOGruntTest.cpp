// Soldiers made by the game's factory from the demo pack's stat tables, with
// the pack's state rule tables: rule transitions, walking a waypoint path,
// stance changes and their animations, the landing after a fall and the
// order of the per-frame update.

#include "units/soldier/HLOGrunt.h"
#include "units/GruntTestWorld.h"

#include <map>

namespace
{
struct RuleCase
{
    int32_t rule;
    int32_t from;
    int32_t to; // -1: the rule does not apply
};
} // namespace

TEST_F(GruntWorld, TheFactoryBuildsSoldiersWithTheirStatValues)
{
    CHLOGrunt* rifleman = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(rifleman->type, HLOTYPE_GRUNT);
    EXPECT_FLOAT_EQ(rifleman->health, 100.0f);
    EXPECT_EQ(rifleman->baseStance, 2);
    // The own side holds position alarmed and cannot be hurt without the
    // friendly-damage option; the enemy follows his waypoints.
    EXPECT_EQ(rifleman->behaviour, BEHAVIOUR_HOLD_POSITION);
    EXPECT_EQ(rifleman->alertness, ALERTNESS_ALARMED);
    EXPECT_TRUE(rifleman->unitFlags & UNIT_DAMAGE_IMMUNE);
    EXPECT_EQ(enemy->behaviour, BEHAVIOUR_FOLLOW_WAYPOINTS);
    EXPECT_FALSE(enemy->unitFlags & UNIT_DAMAGE_IMMUNE);
    // The reset's first action by stance: the own side's stance loop, the
    // other side's patrol stance.
    EXPECT_EQ(rifleman->action, 3);
    EXPECT_EQ(enemy->action, 1);
    setFriendlyDamage(1);
    EXPECT_FALSE(rifleman->unitFlags & UNIT_DAMAGE_IMMUNE);
    setFriendlyDamage(0);
    EXPECT_TRUE(rifleman->unitFlags & UNIT_DAMAGE_IMMUNE);
}

TEST_F(GruntWorld, MovementRulesFollowTheRuleFile)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    const RuleCase cases[] = {
        {27, 7, 2},   // stop: walk -> stance
        {28, 2, 7},   // route walk: stance -> walk
        {29, 7, 10},  // route backing: walk -> walk backwards
        {28, 9, -1},  // route walk: a runner keeps running
        {27, 79, 75}, // stop: crawl forwards -> crawl stance
        {6, 9, 36},   // killed: run -> death
        {2, 7, 17},   // falling: walk -> in the air
        {3, 17, 18},  // landed: in the air -> landing
        {79, 2, 73},  // crawl stance: stance -> prone transition
        {80, 2, 11},  // kneel: stance -> kneel
        {1, 11, 12},  // animation ended: kneel -> kneeling loop
        {77, 12, 2},  // walk stance: kneeling -> stance
        {33, 17, -1}, // player forwards: no entry in the air
        {41, 9, -1},  // use a switch: not while running
    };
    for (const RuleCase& c : cases)
    {
        soldier->SetAction(c.from);
        EXPECT_EQ(soldier->ApplyStateRule(c.rule), c.to >= 0 ? 1 : 0)
            << "rule " << c.rule << " from " << c.from;
        EXPECT_EQ(soldier->action, c.to >= 0 ? c.to : c.from) << "rule " << c.rule << " from " << c.from;
    }
    // Rule 27 zeroes the speed even where it leads to the same action.
    soldier->SetAction(2);
    soldier->currentSpeed = 120.0f;
    soldier->backingDistance = 3.0f;
    EXPECT_EQ(soldier->ApplyStateRule(27), 1);
    EXPECT_FLOAT_EQ(soldier->currentSpeed, 0.0f);
    EXPECT_FLOAT_EQ(soldier->backingDistance, 0.0f);
}

TEST_F(GruntWorld, AnUpperBodyRuleIsRefusedWhileTheActionLocksTheBody)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->SetAction(2);
    EXPECT_EQ(soldier->ApplyUpperBodyRule(4), 1); // fire: none -> fire
    EXPECT_EQ(soldier->upperBodyState, 2);
    soldier->SetAction(4); // pressing a switch locks the upper body
    EXPECT_EQ(soldier->upperBodyState, 0);
    EXPECT_EQ(soldier->ApplyUpperBodyRule(4), 0);
}

TEST_F(GruntWorld, AnEnemyWalksHisWaypointPathAndArrives)
{
    const int32_t first = waypoints->AddWaypoint(FVEC3(0, 0, 500), nullptr);
    const int32_t second = waypoints->AddWaypoint(FVEC3(500, 0, 500), nullptr);
    waypoints->SetNext(first, second, -1, 0);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3, first);
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->waypoint, first) << UnitMoveStateNames[enemy->moveState];
    enemy->SetActive(1);
    bool walked = false;
    for (int32_t frame = 0; frame < 400 && enemy->waypoint != -1; ++frame)
    {
        Frame();
        walked = walked || enemy->action == 7;
    }
    EXPECT_TRUE(walked);
    // At the path's end he holds, and with no waypoint left his behaviour
    // step turns him to face his target.
    EXPECT_EQ(enemy->previousMoveState, MOVESTATE_HOLD_POSITION);
    EXPECT_EQ(enemy->moveState, MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
    const FVEC3 at = enemy->GetPosition();
    EXPECT_NEAR(at.x, 500.0f, 100.0f);
    EXPECT_NEAR(at.z, 500.0f, 100.0f);
    // Both waypoints were reported in order, then the end of the path once.
    std::vector<int32_t> reached;
    int32_t ended = 0;
    for (const auto& e : Events())
    {
        if (e[0] == HLOEVENT_UNIT_REACHED_WAYPOINT)
            reached.push_back(e[1]);
        ended += e[0] == HLOEVENT_UNIT_WAYPOINTS_ENDED;
    }
    EXPECT_EQ(reached.size(), 2u);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(enemy->action, 2); // stopped: the stance
}

TEST_F(GruntWorld, StanceChangesPlayTheNamedAnimations)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->alertness = ALERTNESS_ALARMED;
    struct Case
    {
        int32_t action;
        int32_t weaponSet;
        const char* slot;
    } cases[] = {
        {2, 0, "STANDING_STANCE_WITH_PISTOL"},
        {7, 0, "STANDING_WALK_WITH_PISTOL"},
        {9, 1, "STANDING_RUN_WITH_RIFLE"},
        {12, 1, "KNEELING_STANCE_WITH_RIFLE"},
        {15, 2, "KNEELING_WALK_WITH_LAW"},
        {76, 0, "CRAWLING_STANCE_WITH_PISTOL"},
        {79, 1, "CRAWLING_FORWARDS_WITH_RIFLE"},
        {136, 1, "LEAN_LEFT"},
        {73, 0, "PRONE_TRANSITION"},
        {17, 0, "FALLING_MID_AIR"},
    };
    for (const Case& c : cases)
    {
        soldier->weaponAnimSet = c.weaponSet;
        const GruntAction& row = GruntActionTable[c.action];
        const int32_t value =
            row.animKind == ANIMKIND_SLOT ? g_GruntAnimSlots.find(row.slotName) : row.animValue;
        EXPECT_EQ(SlotOf(soldier->SelectAnimation(value, row.animKind)), c.slot) << "action " << c.action;
    }
    // A relaxed soldier walks with the guard patrol; a badly hurt one limps.
    soldier->alertness = ALERTNESS_RELAXED;
    soldier->weaponAnimSet = 1;
    EXPECT_EQ(SlotOf(soldier->SelectAnimation(2, ANIMKIND_MOVEMENT)), "GUARD_PATROL_WITH_RIFLE");
    soldier->health = 20.0f;
    EXPECT_EQ(SlotOf(soldier->SelectAnimation(3, ANIMKIND_MOVEMENT)), "STANDING_LIMPING_RUN_WITH_RIFLE");
}

TEST_F(GruntWorld, AStanceChangeTakesTheSoldierDownAndUpThroughTheRules)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->SetActive(1);
    // The test sets his stance, not the AI's stance choice.
    soldier->unitFlags2 &= ~UNIT2_MODE_CONTROL;
    // He has no model, so each action's animation has ended by the next
    // frame and one rule after another carries him on.
    soldier->stance = STANCE_KNEEL;
    Frame();
    EXPECT_EQ(soldier->action, 11); // kneeling down
    soldier->stance = STANCE_CRAWL;
    Frame();
    EXPECT_EQ(soldier->action, 73); // kneeling loop, then going prone
    Frame();
    EXPECT_EQ(soldier->action, 75); // the crawl stance
    Frame();
    EXPECT_EQ(soldier->action, 75); // and he stays there
    soldier->stance = STANCE_WALK;
    Frame();
    EXPECT_EQ(soldier->action, 74); // getting up
    Frame();
    EXPECT_EQ(soldier->action, 2); // on his feet
}

TEST_F(GruntWorld, AFallOffALedgeIsReportedWithItsHeightOnLanding)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->SetActive(1);
    soldier->instance->SetPosition(FVEC3(0, 400, 0), 0);
    int32_t frames = 0;
    bool fell = false;
    while (frames++ < 200 && soldier->lastLandingStrength == 0.0f)
    {
        Frame();
        fell = fell || soldier->action == 17;
    }
    EXPECT_TRUE(fell);
    EXPECT_NEAR(soldier->lastLandingStrength, 400.0f, 0.5f);
    EXPECT_FLOAT_EQ(soldier->GetPosition().y, 0.0f);
    Frame();
    EXPECT_EQ(soldier->action, 18); // landing
    bool landed = false;
    for (const auto& e : Events())
        landed = landed || (e[0] == HLOEVENT_UNIT_LANDED && e[1] == soldier->id);
    EXPECT_TRUE(landed);
}

TEST_F(GruntWorld, TheUpdateRunsItsStepsInOrderAndStopsForAStayingSoldier)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->SetActive(1);
    const GruntUpdateTrace saved = g_pfnGruntUpdateTrace;
    g_pfnGruntUpdateTrace = [](const CHLOGrunt*, GruntUpdateStep step) { Steps().push_back(step); };
    Steps().clear();
    Frame();
    const std::vector<GruntUpdateStep> order = {GRUNT_UPDATE_BEGIN,     GRUNT_UPDATE_UNIT,
                                                GRUNT_UPDATE_ANIMATION, GRUNT_UPDATE_MOVEMENT,
                                                GRUNT_UPDATE_BEHAVIOUR, GRUNT_UPDATE_END};
    EXPECT_EQ(Steps(), order);
    Steps().clear();
    soldier->SetStay(1);
    Frame();
    const std::vector<GruntUpdateStep> suspended = {GRUNT_UPDATE_BEGIN, GRUNT_UPDATE_UNIT,
                                                    GRUNT_UPDATE_SUSPENDED};
    EXPECT_EQ(Steps(), suspended);
    g_pfnGruntUpdateTrace = saved;
}

TEST_F(GruntWorld, ExperienceAndSkills)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    g_UnitOptions.difficulty = 0;
    EXPECT_EQ(soldier->AddExperiencePoints(1), 1);   // 0.9 is cut to 0 and still earns 1
    EXPECT_EQ(soldier->AddExperiencePoints(-1), -1); // and a loss loses one
    g_UnitOptions.difficulty = 1;
    soldier->expLevel = 9;
    EXPECT_EQ(soldier->AddExperiencePoints(50), 50);
    EXPECT_EQ(soldier->expPoints, 0); // a level-9 soldier earns nothing more
    soldier->skills = 0x1 | 0x4;
    soldier->skillLevels[0] = 2;
    soldier->skillLevels[2] = 4;
    EXPECT_EQ(soldier->GetSkillLevel(0x4), 4);
    EXPECT_EQ(soldier->GetSkillLevel(0x5), 0); // not a single skill bit
    EXPECT_EQ(soldier->RaiseSkill(0x4), 0);    // at the top already
    soldier->GrantAward(0x10, 1);
    EXPECT_EQ(soldier->skillLevels[0], 3);
    EXPECT_EQ(soldier->awards, 0x10u);
    // A kill earns the victim's experience points of his stat record.
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(enemy, nullptr);
    soldier->expLevel = 2;
    const int32_t before = soldier->expPoints;
    soldier->AwardKillExperience(enemy);
    EXPECT_EQ(soldier->expPoints - before, enemy->GetHumanStats()->experiencePoints);
    EXPECT_GT(enemy->GetHumanStats()->experiencePoints, 0);
}
