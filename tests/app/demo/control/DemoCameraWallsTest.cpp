// The follow camera beside a wall on the demo level: the rifleman stands 50
// units from room A's south wall (z 0), turned so that his camera, 200
// behind him, swings toward the wall at angles from square to grazing. The
// camera stops short of the wall by its clearance measured square to the
// wall, so the view's near plane never reaches through it.

#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "movie/CameraManager.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using DemoCameraWalls = PlayedDemoLevelIn<"democamerawalls">;
} // namespace

TEST_F(DemoCameraWalls, TheFollowCameraKeepsClearOfAWallItSwingsInto)
{
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_NE(rifleman, nullptr);
    // Facing east (yaw 90) his camera lies west of him along the wall; turned
    // north of east, it swings south into the wall.
    for (float yaw : {85.0f, 80.0f, 75.0f, 70.0f, 60.0f, 45.0f, 20.0f, 0.0f})
    {
        SCOPED_TRACE(yaw);
        rifleman->instance->SetPosition(FVEC3(500.0f, 0.0f, 50.0f), 1);
        rifleman->SetRotation(FVEC3(0.0f, yaw, 0.0f));
        Frames(20);
        const FVEC3 camera = *g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId);
        // The near plane lies 8 in front of the camera.
        EXPECT_GT(camera.z, 10.0f) << "the camera stands clear of the wall's face";
    }
}
