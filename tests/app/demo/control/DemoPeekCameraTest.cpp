// The follow camera while the player's soldier leans out on the demo level:
// holding PEEK_LEFT (Z) or PEEK_RIGHT (X) he leans, and his camera moves
// sideways toward the side he leans to, fading in over a third of a second;
// let go, it comes back behind him. A wall on that side stops the move short
// of it.

#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "movie/CameraManager.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;

constexpr int32_t LEAN_LEFT = 136;
constexpr int32_t LEAN_RIGHT = 137;

using DemoPeekCamera = PlayedDemoLevelIn<"demopeekcamera">;

// The camera's position along the soldier's model x axis (his left side).
float Sideways(const CLocalPlayer* player, const CHLOGrunt* soldier)
{
    const FVEC3 camera = *g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId);
    const _MATRIX& m = soldier->instance->m_Matrix;
    return Dot(camera, Normalised(FVEC3(m.m[0][0], m.m[0][1], m.m[0][2])));
}
} // namespace

TEST_F(DemoPeekCamera, TheCameraMovesTowardTheSideHeLeansToAndBack)
{
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_NE(rifleman, nullptr);
    auto sideways = [&] { return Sideways(player, rifleman); };
    struct Case
    {
        const char* where;
        FVEC3 at;
        int32_t key;
        int32_t action;
        float least, most; // how far the camera moves toward his left side
    };
    // He faces -z with his left side (his model's x axis) to +x. In the
    // middle of room A the look point, and the camera with it, move 150 less
    // the margin of 15; 100 from the east or west wall the sphere of 20
    // stops at 80 from his head, 65 with the margin.
    const Case cases[] = {
        {"open room, left", FVEC3(500.0f, 0.0f, 500.0f), KEY_Z, LEAN_LEFT, 120.0f, 150.0f},
        {"open room, right", FVEC3(500.0f, 0.0f, 500.0f), KEY_X, LEAN_RIGHT, -150.0f, -120.0f},
        {"wall on the left", FVEC3(900.0f, 0.0f, 500.0f), KEY_Z, LEAN_LEFT, 45.0f, 75.0f},
        {"wall on the right", FVEC3(100.0f, 0.0f, 500.0f), KEY_X, LEAN_RIGHT, -75.0f, -45.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        rifleman->instance->SetPosition(c.at, 1);
        rifleman->SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
        Frames(30);
        ASSERT_GT(rifleman->instance->m_Matrix.m[0][0], 0.99f) << "his left side faces +x";
        // The camera follows him to each place, after a lean as before one.
        const FVEC3 camera = *g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId);
        EXPECT_NEAR(camera.x, c.at.x, 30.0f);
        EXPECT_NEAR(camera.z, c.at.z + 200.0f, 30.0f);
        const float upright = sideways();
        Play({{c.key}, {}});
        Frames(4);
        EXPECT_EQ(rifleman->action, c.action);
        const float fading = sideways() - upright;
        Frames(25);
        const float moved = sideways() - upright;
        EXPECT_GT(moved, c.least);
        EXPECT_LT(moved, c.most);
        EXPECT_LT(std::fabs(fading), std::fabs(moved) - 10.0f) << "it moves over a few frames";
        EXPECT_GT(fading * moved, 0.0f) << "it moves over a few frames";
        Play({{}, {c.key}});
        Frames(30);
        EXPECT_NEAR(sideways(), upright, 5.0f) << "back behind him";
        EXPECT_EQ(player->m_pCamera->m_SideLook, 0);
    }
}
