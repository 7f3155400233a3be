// Cover at a vehicle in the demo level through the level frame: the sentry,
// out in the yard and engaging the player's soldier beyond the parked jeep,
// takes the cover record at the jeep's corner whose side runs toward his
// enemy (the jeep's own footprint, from its model).

#include "routing/CoverPointManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoVehicleCover = PlayedDemoLevelIn<"demovehiclecover">;

TEST_F(DemoVehicleCover, AGuardEngagingThePlayersSoldierTakesCoverAtTheJeepsCorner)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* guard = Soldier(SENTRY);
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(PARKED_JEEP));
    ASSERT_TRUE(rifleman && guard && jeep);
    g_pAIHandler->SetOwnSideAIFlag(0);
    rifleman->unitFlags |= UNIT_DAMAGE_IMMUNE;
    // The jeep (its long side along x) settles on its wheels first.
    Frames(50);
    const FVEC3 jeepAt = jeep->GetPosition();
    // The guard a little south of the jeep, the jeep in front of him.
    guard->instance->SetPosition(jeepAt + FVEC3(-50.0f, 0.0f, -300.0f), 1);
    guard->SetRotation(FVEC3(0.0f, 75.0f, 0.0f));
    // He engages the player's soldier (as when he has just fired at him), who
    // stands off to the north-east beyond the jeep.
    rifleman->instance->SetPosition(jeepAt + FVEC3(300.0f, 0.0f, 600.0f), 1);
    guard->SetEngageTarget(rifleman);
    CCoverPoint* corner = nullptr;
    for (int32_t frame = 0; frame < 500 && !corner; ++frame)
    {
        Frames(1);
        for (CCoverPoint* record : jeep->cornerCover)
            if (record && record->InUse() && (record->m_Word2 & COVER_DYNAMIC))
                corner = record;
    }
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(guard->engageTarget, rifleman);
    // Its south-east corner (10 beyond the body's box of 180 by 400), facing
    // north-east along its east side toward the player's soldier.
    EXPECT_NEAR(corner->m_Position.x, jeepAt.x + 210.0f, 15.0f);
    EXPECT_NEAR(corner->m_Position.z, jeepAt.z - 100.0f, 15.0f);
    const FVEC3 toEnemy = rifleman->GetPosition() - corner->m_Position;
    const float bearing = std::atan2(toEnemy.x, toEnemy.z) * 180.0f / 3.14159265f;
    EXPECT_NEAR(corner->m_Facing, 30.0f, 5.0f);
    EXPECT_LT(std::fabs(bearing - corner->m_Facing), 30.0f);
}
} // namespace
