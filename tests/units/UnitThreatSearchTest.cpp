// What an enemy soldier's threat update takes for a threat besides soldiers
// (a training level's pop-up targets while raised), and who takes targets by
// himself at all. He stands at the origin facing north (+z), wide
// awake; whatever is to be seen stands 800 ahead of him. The world holds no
// scenery, so nothing hides anything.

#include "Tessaro3/Base/Random.h"
#include "units/GruntTestWorld.h"
#include "units/objects/HLOTarget.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr float AHEAD = 800.0f;

// The hook installed in SetUp has to be a plain function pointer, so its lambda can capture
// nothing and reads the setting from here instead. The reference lets a test change the answer
// between frames. The static outlives a test, which is why SetUp zeroes it.
int32_t& TrainingLevel()
{
    static int32_t on = 0;
    return on;
}

class UnitThreatSearch : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the soldier would be placed in a half-built world.
        if (HasFatalFailure())
            return;
        // The view cone reads the sine table.
        CoreInitTrigLookupTable(4096);
        me = Place("Enemy_Soldier", 1, 3);
        ASSERT_NE(me, nullptr);
        me->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
        me->alertness = me->requestedAlertness = ALERTNESS_ALARMED;
        me->unitFlags |= UNIT_AI_ACTIVE;
        // The hook is global, so the old one is kept for TearDown to put back; otherwise later
        // tests would still get this fixture's answer.
        savedTraining = g_ItemLinks.trainingLevel;
        TrainingLevel() = 0;
        g_ItemLinks.trainingLevel = [] { return TrainingLevel(); };
    }
    void TearDown() override
    {
        g_ItemLinks.trainingLevel = savedTraining;
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    // Makes a pop-up target AHEAD of the soldier, or returns null if creation yields nothing or
    // another type. The type check must come before the static_cast. The fixture's bodies list
    // holds the instance, and the target gets only a raw pointer to it.
    CHLOTarget* Target(int32_t raised)
    {
        HLOPlacement placement = PackPlacement("Target_Popup", STAT_TARGET, HLOTYPE_TARGET);
        placement.bytes[0] = 0;
        CHLO* made = CreateHLO_callback(&placement);
        if (!made || made->type != HLOTYPE_TARGET)
            return nullptr;
        bodies.push_back(TrackedNew<CEnvInstance>("UnitThreatSearch", MEMCAT_DEFAULT));
        made->instance = bodies.back().get();
        made->instance->SetPosition(FVEC3(0.0f, 0.0f, AHEAD), 0);
        auto* target = static_cast<CHLOTarget*>(made);
        target->targetState = raised ? 0u : uint32_t(TARGET_LOWERED);
        return target;
    }
    // One threat update of his AI slice, from nothing tracked.
    void Look()
    {
        me->ForgetTargets();
        me->lastThreatUpdateTime = 0;
        Frame();
    }

    CHLOGrunt* me = nullptr;
    int32_t (*savedTraining)() = nullptr;
};
} // namespace

TEST_F(UnitThreatSearch, RaisedPopUpTargetsAreThreatsOnTrainingLevelsOnly)
{
    struct Case
    {
        int32_t training;
        int32_t raised;
        bool tracked;
    };
    const Case cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const Case& c : cases)
    {
        // The hook reads this value when called, so each row takes effect without installing it
        // again.
        TrainingLevel() = c.training;
        CHLOTarget* target = Target(c.raised);
        ASSERT_NE(target, nullptr);
        Look();
        EXPECT_EQ(me->IsTrackedThreat(target), c.tracked ? 1 : 0)
            << "training " << c.training << " raised " << c.raised;
        // Retires this row's target, since the next one is placed on the same spot.
        target->SetActive(0);
    }
}

TEST_F(UnitThreatSearch, ALoweredTargetIsDroppedAtItsNextCheck)
{
    TrainingLevel() = 1;
    CHLOTarget* target = Target(1);
    ASSERT_NE(target, nullptr);
    Look();
    // Without this, the final check would also pass for a target that was never picked up.
    ASSERT_EQ(me->IsTrackedThreat(target), 1);
    target->targetState = TARGET_LOWERED;
    clock.m_Time += 1000;
    // Look() is not used here because it forgets all targets first, and the drop would then prove
    // nothing about the check itself.
    me->lastThreatUpdateTime = 0;
    Frame();
    EXPECT_EQ(me->IsTrackedThreat(target), 0);
}

TEST_F(UnitThreatSearch, OnlyASoldierWhoMayTakeTargetsPicksUpAnEnemyInView)
{
    CHLOGrunt* enemy = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(enemy, nullptr);
    enemy->instance->SetPosition(FVEC3(0.0f, 0.0f, AHEAD), 0);
    struct Case
    {
        const char* what;
        const char* stat;
        void (*prepare)(CHLOGrunt* soldier);
        bool tracks;
    };
    // The first row is the control: it shows that the enemy can be seen from the origin, so a
    // false in the other rows comes from what prepare changed.
    const Case cases[] = {
        {"a soldier", "Enemy_Soldier", [](CHLOGrunt*) {}, true},
        {"one told not to acquire targets", "Enemy_Soldier",
         [](CHLOGrunt* s) { s->SetCanAcquireTargets(0, 0); }, false},
        {"one told to ignore targets", "Enemy_Soldier", [](CHLOGrunt* s) { s->SetTargetsIgnored(1); }, false},
        {"one being taken away", "Enemy_Soldier", [](CHLOGrunt* s) { s->MarkForRemoval(); }, false},
        {"a civilian", "Villager", [](CHLOGrunt*) {}, false},
        {"anyone while the AI is off", "Enemy_Soldier", [](CHLOGrunt*) { g_GruntAIDisabledWord = 1; }, false},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* soldier = Place(c.stat, 1, 3);
        ASSERT_NE(soldier, nullptr) << c.what;
        soldier->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
        soldier->alertness = ALERTNESS_ALARMED;
        soldier->unitFlags |= UNIT_AI_ACTIVE;
        me->SetActive(0);
        // Runs after the common setup, so a row's change is the last word before the frame.
        c.prepare(soldier);
        Frame();
        // The switch is global and must be cleared on each pass, or it would outlast the row that
        // set it.
        g_GruntAIDisabledWord = 0;
        EXPECT_EQ(soldier->IsTrackedThreat(enemy), c.tracks ? 1 : 0) << c.what;
        soldier->SetActive(0);
    }
}
