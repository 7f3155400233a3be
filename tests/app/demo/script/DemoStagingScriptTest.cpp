// The demo level's staging, played through its own level script
// ("Demo.dll") on the level frame: smoke spread over the yard on the timed
// callback ring, the signal lamp's light on the crate under it, and the
// soldier who comes in at room C turning about and waving the squad on.

#include "game/RegionParticles.h"
#include "movie/TimedCallbackRing.h"
#include "routing/WaypointManager.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/world/SoldierActions.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace demo_ids;
constexpr int32_t SIGNAL_LAMP = 14;
constexpr int32_t ROOM_C_POST = 22;

class DemoStagingScript : public DemoLevelTestBase
{
protected:
    DemoStagingScript() : DemoLevelTestBase("demostagingscript", "Demo.dll") {}
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DemoLevelSession::PlayFrames(2);
    }
    static CHLOGrunt* Soldier(HLOID id) { return static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id)); }
    // The ring's pending records of region particles, with their region.
    static int32_t SmokeRecords(int32_t* region)
    {
        int32_t found = 0;
        for (int32_t i = 0; i < g_pTimedCallbackRing->GetCapacity(); ++i)
        {
            const TimedCallbackRecord* record = g_pTimedCallbackRing->GetRecord(i);
            if (record->kind == TIMED_CALLBACK_PENDING && record->callback == RegionParticleCallback)
            {
                *region = int32_t(record->userWords[TIMED_RECORD_OBJECT_WORD]);
                ++found;
            }
        }
        return found;
    }
};
} // namespace

TEST_F(DemoStagingScript, SmokeDriftsOverTheYardAndTheCrateUnderTheLampTakesItsLight)
{
    ASSERT_NE(g_pTimedCallbackRing, nullptr);
    int32_t region = -1;
    EXPECT_GT(SmokeRecords(&region), 0);
    EXPECT_EQ(region, YARD_REGION);
    // The next puffs come after the first have gone.
    DemoLevelSession::PlayFrames(8 * FRAMES_PER_SECOND);
    region = -1;
    EXPECT_GT(SmokeRecords(&region), 0) << "the smoke comes again";
    EXPECT_EQ(region, YARD_REGION);

    CHLO* crate = g_pHLOManager->GetHLOByID(DROPPED_CRATE);
    ASSERT_TRUE(crate && crate->instance);
    const CEnvInstance* body = crate->instance;
    EXPECT_TRUE(std::find(body->m_Lights, body->m_Lights + body->m_LightCount, SIGNAL_LAMP) !=
                body->m_Lights + body->m_LightCount);
}

// He comes in at 20 s; a second later he stands with his back to the post's
// facing, playing the wave once; at 24 s the lookout changes his magazine.
TEST_F(DemoStagingScript, TheNewcomerTurnsAboutAndWavesTheSquadOnAndTheLookoutReloads)
{
    CHLOGrunt* newcomer = Soldier(REINFORCEMENT);
    ASSERT_NE(newcomer, nullptr);
    DemoLevelSession::PlayFrames(21 * FRAMES_PER_SECOND + 5);
    ASSERT_EQ(newcomer->IsActive(), 1);
    float yaw = g_pWaypointManager->GetFacing(ROOM_C_POST).y + 180.0f;
    if (yaw > 180.0f)
        yaw -= 360.0f;
    EXPECT_FLOAT_EQ(newcomer->baseRotation.y, yaw);
    EXPECT_NE(newcomer->pendingAnimation, nullptr);
    EXPECT_EQ(newcomer->action, ACTION_SCRIPTED);
    CHLOGrunt* lookout = Soldier(LOOKOUT);
    ASSERT_TRUE(lookout && lookout->GetHeldWeapon());
    EXPECT_EQ(lookout->reloadStartTime, 0u);
    DemoLevelSession::PlayFrames(3 * FRAMES_PER_SECOND);
    // The reload began at 24 s (the pack's soldier has no reload animation
    // to hold it, so it is over within the frame).
    EXPECT_GE(lookout->reloadStartTime, 24000u);
}

// The area one slot answers is the area another takes: a soldier moved into
// the squad's room takes its zone.
TEST_F(DemoStagingScript, AnAreaReadFromOneUnitMovesAnotherIntoIt)
{
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    float at[3] = {0.0f, 0.0f, 0.0f};
    ScriptArea* area = nullptr;
    t.UnitGetPositionAndArea(401, at, &area);
    ASSERT_NE(area, nullptr);
    CHLOGrunt* lookout = Soldier(LOOKOUT);
    ASSERT_NE(lookout, nullptr);
    ASSERT_NE(lookout->zone, reinterpret_cast<CEnvInstance*>(area)) << "he stands in room C";
    const float near[3] = {at[0] + 60.0f, at[1], at[2]};
    t.UnitSetPositionAndArea(LOOKOUT, near, area);
    EXPECT_EQ(lookout->zone, reinterpret_cast<CEnvInstance*>(area));
    EXPECT_FLOAT_EQ(lookout->GetPosition().x, near[0]);
}
