// Soldiers of the squad killed in or by room B's south doorway on the demo
// level. The doorway opens on the yard with no portal in it, and the ground
// just outside it (the yard's verge) belongs to the yard's tile, not to room
// B: a body falling there must still land on it, lie there while it is a
// rag doll, and be handed back to the soldier where it lies.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoSouthDoorway = PlayedDemoLevelIn<"demosouthdoorway">;

TEST_F(DemoSouthDoorway, ABodyFallingInOrByTheDoorwayLandsOnTheGroundThere)
{
    // Nobody shoots; only the blow below kills.
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    for (HLOID id = 500; id < 600; ++id)
        if (CHLOGrunt* enemy = Soldier(id); enemy && enemy->IsUnit())
            enemy->SetActive(0);
    const struct
    {
        HLOID id;
        float x, z;
        const char* where;
    } deaths[] = {
        {RIFLEMAN, 1200.0f, -10.0f, "the player's soldier, under the doorway's lintel"},
        {SNIPER, 1130.0f, -80.0f, "on the verge by the west jamb"},
        {SQUAD_HEAVY, 1270.0f, 10.0f, "on room B's floor at the doorway, falling out of it"},
    };
    ASSERT_EQ(player->m_pControlledUnit, Soldier(RIFLEMAN));
    for (const auto& d : deaths)
    {
        SCOPED_TRACE(d.where);
        CHLOGrunt* man = Soldier(d.id);
        ASSERT_NE(man, nullptr);
        man->instance->SetPosition(FVEC3(d.x, 0.0f, d.z), 0);
        man->SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
        Frames(3);
        ASSERT_NEAR(man->GetPosition().y, 0.0f, 1.0f) << "he stands on the floor";
        const FVEC3 south(0.0f, 0.0f, -1.0f);
        man->TakeDamage(&south, 10000.0f, 1.0f, nullptr, 0);
        ASSERT_LE(man->health, 0.0f);
        ASSERT_NE(man->ragDoll, nullptr);
        // While he is a rag doll his body lies on the ground (its pelvis a
        // little below the soldier's position), never sinking out of the
        // world.
        int32_t frame = 0;
        for (; frame < 400 && man->ragDoll; ++frame)
        {
            Frames(1);
            ASSERT_GT(man->GetPosition().y, -150.0f)
                << "fell through the ground at frame " << frame << " near " << man->GetPosition().x << ", "
                << man->GetPosition().z;
        }
        ASSERT_EQ(man->ragDoll, nullptr) << "the body was never handed back";
        const FVEC3 lies = man->GetPosition();
        EXPECT_NEAR(lies.y, 0.0f, 5.0f);
        EXPECT_LT(std::abs(lies.x - d.x) + std::abs(lies.z - d.z), 250.0f) << "where he fell";
    }
}
} // namespace
