// A big explosion on the running demo level: the frame that draws it flashes
// the screen of the player's view white when it went off near his camera,
// and his controller rumbles with the flash's strength; one far away does
// neither.

#include "Tessaro3/Core/Input.h"
#include "engine/EngineRoot.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "render/Camera.h"
#include "render/screen/ScreenEffects.h"
#include "support/demo/DemoLevelSession.h"
#include "world/effects/ExplosionManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class DemoExplosionFlash : public DemoLevelTestBase
{
protected:
    DemoExplosionFlash() : DemoLevelTestBase("demoflash") {}
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        player = g_pPlayerManager ? g_pPlayerManager->GetPlayer(0) : nullptr;
        ASSERT_NE(player, nullptr);
        // The player's controller is the first one.
        savedDevice = player->m_DeviceIndex;
        player->m_DeviceIndex = 0;
        savedRumble = g_Rumble[0];
        g_Rumble[0] = RumbleRecord{};
    }
    void TearDown() override
    {
        if (player)
            player->m_DeviceIndex = savedDevice;
        g_Rumble[0] = savedRumble;
        DemoLevelTestBase::TearDown();
    }
    static FVEC3 CameraPosition()
    {
        const int32_t shown = g_pCameraManager->GetViewportCamera(0);
        const FVEC3* position = g_pCameraManager->GetCamera(shown);
        return position ? *position : FVEC3(0.0f, 0.0f, 0.0f);
    }
    static void Explode(const FVEC3& at)
    {
        g_pExplosionManager->AddExplosion(at, nullptr, 100.0f, 0.0f, nullptr, 0, EXPFLAG_BIG, nullptr, 0.0f,
                                          360.0f);
    }

    CLocalPlayer* player = nullptr;
    int32_t savedDevice = -1;
    RumbleRecord savedRumble{};
};
} // namespace

TEST_F(DemoExplosionFlash, ABigExplosionNearTheCameraFlashesTheViewAndRumblesItsPlayer)
{
    DemoLevelSession::PlayFrames(2);
    CScreenEffects* effects = g_pViewScreenEffects[0];
    ASSERT_NE(effects, nullptr);
    ASSERT_EQ(effects->IsFlashing(), 0);

    // Beyond the flash range (1500 units) nothing happens.
    Explode(CameraPosition() + FVEC3(0.0f, 0.0f, 1600.0f));
    DemoLevelSession::PlayFrame();
    EXPECT_EQ(effects->IsFlashing(), 0);
    EXPECT_EQ(g_Rumble[0].start, 0u);
    EXPECT_EQ(g_pExplosionManager->HasBigExplosion(), 0) << "the frame forgets its big explosion";

    // About 500 units from the camera: the flash and the rumble at the
    // flash's strength, cos(d / 1500 x 90 degrees) of effect 19's full
    // magnitudes, d the distance from the camera the frame drew from.
    const FVEC3 at = CameraPosition() + FVEC3(0.0f, 0.0f, 500.0f);
    Explode(at);
    DemoLevelSession::PlayFrame();
    EXPECT_EQ(effects->IsFlashing(), 1);
    ASSERT_NE(g_Rumble[0].start, 0u);
    const FVEC3 eye = g_pCamera->GetPosition();
    const float d = std::sqrt((at.x - eye.x) * (at.x - eye.x) + (at.y - eye.y) * (at.y - eye.y) +
                              (at.z - eye.z) * (at.z - eye.z));
    ASSERT_LT(d, 1500.0f);
    const float strength = std::cos(d / 1500.0f * 3.14159265f / 2.0f);
    EXPECT_NEAR(g_Rumble[0].magnitudeA, 32767.0f * strength, 40.0f);
    EXPECT_NEAR(g_Rumble[0].magnitudeB, 16384.0f * strength, 20.0f);
    EXPECT_EQ(g_Rumble[0].duration, 2000u);
    EXPECT_EQ(g_Rumble[0].strength, 3);
}
