// Dead soldiers on the demo level lie on the floor. A squad member downed as a
// rag doll is laid in his lying "help me" pose once the doll has settled,
// starting from his body as the doll left it, never stood up; a man killed
// running falls as a doll at his running speed, not a hundred times it; the
// debug key that kills every opponent drops each one where he stood: those
// with a rag doll fall in it, those the doll pool cannot serve play their
// death, and every body is handed over to a corpse lying there.

#include "Tessaro3/Core/Options.h"
#include "anim/AnimInstance.h"
#include "app/DebugKeys.h"
#include "app/level/LevelStop.h"
#include "dynamics/RagDollDynObject.h"
#include "game/controls/KeyMappings.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLOCorpse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

// His head joint where it is drawn.
FVEC3 Head(CHLOGrunt* soldier)
{
    FVEC3 head(0.0f, 0.0f, 0.0f);
    CAnimInstance* body = soldier->GetAnimInstance();
    EXPECT_TRUE(body && body->GetJointPosition(21, head, 0));
    return head;
}

// His head joint's height above the given floor.
float HeadAbove(CHLOGrunt* soldier, float floor)
{
    return Head(soldier).y - floor;
}

class DemoDeadBody : public PlayedDemoLevelTest
{
protected:
    DemoDeadBody() : PlayedDemoLevelTest("demodeadbody") {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Nobody fights meanwhile.
        g_pAIHandler->SetOwnSideAIFlag(0);
        g_pAIHandler->SetOtherSidesAIFlag(0);
    }
};
} // namespace

TEST_F(DemoDeadBody, ADownedSquadMemberLiesOnTheFloorOnceHisRagDollHasSettled)
{
    // The rifleman, standing in room A as the player's soldier.
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    Frames(10);
    const float floor = rifleman->GetPosition().y;
    rifleman->BeginRagDoll();
    ASSERT_NE(rifleman->ragDoll, nullptr);
    rifleman->ApplyHit(2.0f * rifleman->health, nullptr);
    ASSERT_LE(rifleman->health, 0.0f);
    FVEC3 head = Head(rifleman);
    for (int32_t frames = 0; frames < 600 && rifleman->ragDoll; ++frames)
    {
        head = Head(rifleman);
        Frames(1);
    }
    ASSERT_EQ(rifleman->ragDoll, nullptr) << "the doll settled and was ended";
    EXPECT_TRUE(rifleman->action == 98 || rifleman->action == 99) << rifleman->action;
    ASSERT_LT(head.y - floor, 60.0f) << "the doll lay on the floor";
    // His lying pose takes over from the body as the doll left it: from the
    // frame the doll ended on, no frame shows him standing or sitting up,
    // his head never jumps (the body keeps its place and facing), and he
    // stays down.
    for (int32_t i = 0; i < 60; ++i)
    {
        const FVEC3 now = Head(rifleman);
        ASSERT_LT(now.y - floor, 60.0f) << "frame " << i << ", action " << rifleman->action;
        ASSERT_LT(Length(now - head), 30.0f) << "frame " << i;
        head = now;
        Frames(1);
    }
}

TEST_F(DemoDeadBody, ARunningManKilledFallsWhereHeRan)
{
    // The yard guard, running south when he is killed.
    CHLOGrunt* guard = Soldier(YARD_GUARD);
    ASSERT_NE(guard, nullptr);
    const FVEC3 start = guard->GetPosition();
    guard->mover.m_WantedDirection = FVEC3(0.0f, 0.0f, -1.0f);
    guard->mover.m_WantedSpeed = 400.0f;
    guard->BeginRagDoll();
    ASSERT_NE(guard->ragDoll, nullptr);
    guard->ApplyHit(2.0f * guard->health, nullptr);
    Frames(50);
    // At 4 metres a second he slides a few metres at most.
    const FVEC3 at = guard->GetPosition();
    EXPECT_LT(std::hypot(at.x - start.x, at.z - start.z), 400.0f);
    EXPECT_GT(at.y, start.y - 100.0f) << "he lies on the ground";
}

TEST_F(DemoDeadBody, TheKillAllKeyDropsEveryOpponentWhereHeStood)
{
    // The opponents are up and about: the rifleman stands in room B, in
    // their view.
    g_pAIHandler->SetOwnSideAIFlag(1);
    g_pAIHandler->SetOtherSidesAIFlag(1);
    Soldier(RIFLEMAN)->instance->SetPosition(FVEC3(1150.0f, 0.0f, 200.0f), 1);
    Frames(80);
    SetOption('M', 1);
    keyInitDebugMappings();
    Chord(KEY_LSHIFT, KEY_FORWARDSLASH);
    ASSERT_EQ(keyGetDebugMappingsActive(), 1);

    struct Watch
    {
        FVEC3 start;
        float lastHead; // in the last frame before his body was handed over
    };
    std::map<CHLOGrunt*, Watch> opponents;
    g_pHLOManager->ForEachActive(1, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     auto* soldier = static_cast<CHLOGrunt*>(object);
                                     if (!soldier->vehicle)
                                         opponents[soldier] = {soldier->GetPosition(), 1000.0f};
                                 });
    ASSERT_GT(opponents.size(), 6u) << "more opponents than the rag doll pool serves";
    Chord(KEY_LALT, KEY_K);
    for (int32_t frame = 0; frame < 400; ++frame)
    {
        for (auto& [soldier, watch] : opponents)
            if (soldier->IsActive())
                watch.lastHead = HeadAbove(soldier, watch.start.y);
        Frames(1);
    }
    for (auto& [soldier, watch] : opponents)
    {
        SCOPED_TRACE(soldier->GetId());
        EXPECT_LE(soldier->health, 0.0f);
        EXPECT_LT(watch.lastHead, 60.0f) << "he lay on the floor when his body was handed over";
        EXPECT_FALSE(soldier->IsActive()) << "his body was handed over";
        const CHLOCorpse* corpse = nullptr;
        for (uint32_t i = 0; i < g_pCorpseManager->poolSize; ++i)
            if (g_pCorpseManager->pool[i]->IsActive() && g_pCorpseManager->pool[i]->soldier == soldier)
                corpse = g_pCorpseManager->pool[i];
        ASSERT_NE(corpse, nullptr);
        EXPECT_GT(corpse->instance->m_LightCount, 0) << "the lights that lit him light his body";
        EXPECT_EQ(corpse->instance->m_LightCount, soldier->instance->m_LightCount);
        const FVEC3 at = corpse->GetPosition();
        EXPECT_LT(std::hypot(at.x - watch.start.x, at.z - watch.start.z), 400.0f)
            << "the corpse lies near where he stood";
        EXPECT_LT(at.y, watch.start.y + 100.0f) << "on the floor he stood on, or below it";
        EXPECT_GT(at.y, watch.start.y - 400.0f) << "on the floor he stood on, or below it";
    }
    Chord(KEY_LSHIFT, KEY_FORWARDSLASH);
    ClearOption('M');
    keyInitDebugMappings();
}

TEST_F(DemoDeadBody, WhileHisBodyIsARagDollHisPositionLiesOnTheGroundUnderIt)
{
    // A squad member killed in room A (his body handed back to him), an
    // opponent in room B and one in the yard (their bodies handed to corpses):
    // what reads a dead man's position (the map, the camera, the senses, a
    // saved game) finds it on the ground his body lies on, never under it.
    const struct
    {
        HLOID id;
        float x, z;
        const char* where;
    } deaths[] = {
        {SNIPER, 500.0f, 700.0f, "room A"},
        {SENTRY, 1850.0f, 500.0f, "room B"},
        {YARD_GUARD, 600.0f, -600.0f, "the yard"},
    };
    for (const auto& d : deaths)
    {
        SCOPED_TRACE(d.where);
        CHLOGrunt* man = Soldier(d.id);
        ASSERT_NE(man, nullptr);
        man->instance->SetPosition(FVEC3(d.x, 0.0f, d.z), 0);
        Frames(3);
        const float floor = man->GetPosition().y;
        ASSERT_NEAR(floor, 0.0f, 1.0f) << "he stands on the ground";
        const FVEC3 south(0.0f, 0.0f, -1.0f);
        man->TakeDamage(&south, 10000.0f, 1.0f, nullptr, 0);
        ASSERT_NE(man->ragDoll, nullptr);
        float lastY = floor;
        int32_t frame = 0;
        for (; frame < 600 && man->ragDoll; ++frame)
        {
            Frames(1);
            if (!man->ragDoll)
                break;
            FVEC3 pelvis;
            ASSERT_TRUE(man->GetAnimInstance()->GetJointPosition(0, pelvis, 0));
            lastY = man->GetPosition().y;
            ASSERT_GT(lastY, floor - 5.0f) << "under the ground at frame " << frame;
            ASSERT_LT(lastY, pelvis.y) << "above his body at frame " << frame;
        }
        ASSERT_EQ(man->ragDoll, nullptr) << "the body was handed back";
        EXPECT_NEAR(lastY, floor, 5.0f) << "where the body came to rest";
        EXPECT_NEAR(man->GetPosition().y, floor, 5.0f) << "handed back on the ground";
    }
}
