// The script slots that tie cameras to units, reached through the script
// function table as a level script calls them: a camera attached to a unit
// stands where his model stands and looks along its angles every update, and
// every local player's camera can be pointed at an active unit.

#include "Tessaro3/Core/GameClock.h"
#include "engine/EngineRoot.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "render/Camera.h"
#include "script/ScriptFunctionTable.h"
#include "support/LogCapture.h"
#include "support/devices/CameraBlocks.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class CameraAttachSlots : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        cameraClock.m_Time = 5000;
        cameraClock.m_Running = 1;
        manager.SetClock(&cameraClock);
        ASSERT_EQ(ReadTwoFreeCameras(manager), 1);
        savedManager = g_pCameraManager;
        g_pCameraManager = &manager;
        savedPlayers = g_pPlayerManager;
        g_pPlayerManager = &players;
        soldier = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(soldier, nullptr);
        soldier->id = 801;
    }
    void TearDown() override
    {
        players.m_PlayerCount = 0;
        g_pPlayerManager = savedPlayers;
        g_pCameraManager = savedManager;
        GruntWorld::TearDown();
    }

    CCamera render;
    CCameraManager manager{&render};
    CGameClock cameraClock;
    CCameraManager* savedManager = nullptr;
    CPlayerManager players;
    CPlayerManager* savedPlayers = nullptr;
    CHLOGrunt* soldier = nullptr;
    const ScriptFunctionTable& table = g_ScriptFunctionTable;
};
} // namespace

TEST_F(CameraAttachSlots, AnAttachedCameraStandsAtTheUnitsModelEveryUpdate)
{
    soldier->instance->SetPosition(FVEC3(300.0f, 20.0f, 500.0f), 0);
    soldier->SetRotation(FVEC3(0.0f, 90.0f, 0.0f));
    LogCapture log;
    table.CameraAttachToUnit(1, soldier->id);
    CameraRecord* camera = manager.GetRecord(1);
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(camera->flags & CAMFLAG_ATTACHED_POINT, 0u);

    // Not current: it stays where the file put it.
    manager.UpdateCameras();
    EXPECT_EQ(*manager.GetCamera(1), FVEC3(5000.0f, 0.0f, 0.0f));

    manager.ActivateCamera(0, 1);
    manager.UpdateCameras();
    EXPECT_EQ(*manager.GetCamera(1), FVEC3(300.0f, 20.0f, 500.0f));
    EXPECT_EQ(camera->startPosition, FVEC3(300.0f, 20.0f, 500.0f));
    EXPECT_EQ(*manager.GetViewAngles(1), FVEC3(0.0f, 90.0f, 0.0f));

    // It follows him; a reset brings it back to where he stood, the start.
    soldier->instance->SetPosition(FVEC3(-100.0f, 0.0f, 40.0f), 0);
    soldier->SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
    manager.UpdateCameras();
    EXPECT_EQ(*manager.GetCamera(1), FVEC3(-100.0f, 0.0f, 40.0f));
    EXPECT_EQ(*manager.GetViewAngles(1), FVEC3(0.0f, 180.0f, 0.0f));
    manager.UpdateCameras();
    // Without a world there is no zone at his point: told once, not every
    // update.
    size_t told = 0;
    for (const std::string& line : log.Lines())
        told += line.find("NO ROOT ZONE") != std::string::npos;
    EXPECT_EQ(told, 1u);

    // A missing unit changes nothing.
    table.CameraAttachToUnit(0, 99999);
    EXPECT_EQ(manager.GetRecord(0)->flags & CAMFLAG_ATTACHED_POINT, 0u);
    manager.AttachToObject(1, nullptr);
    EXPECT_EQ(camera->flags & CAMFLAG_ATTACHED_POINT, 0u);
    soldier->instance->SetPosition(FVEC3(7.0f, 0.0f, 7.0f), 0);
    manager.UpdateCameras();
    EXPECT_EQ(*manager.GetCamera(1), FVEC3(-100.0f, 0.0f, 40.0f)) << "detached, it stays";
}

TEST_F(CameraAttachSlots, EveryLocalPlayersCameraTargetsAnActiveUnit)
{
    CLocalPlayer* first = players.AddPlayer();
    CLocalPlayer* second = players.AddPlayer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CPlayerCamera cameraA(0), cameraB(1);
    first->m_pCamera = &cameraA;
    second->m_pCamera = &cameraB;
    CHLOGrunt* other = Place("SAS_Sniper", 0, 3);
    ASSERT_NE(other, nullptr);
    other->id = 802;

    soldier->SetActive(1);
    table.SetPlayerCameraTarget(soldier->id);
    EXPECT_EQ(cameraA.m_pTarget, soldier);
    EXPECT_EQ(cameraB.m_pTarget, soldier);

    table.SetPlayerCameraTarget(99999);
    EXPECT_EQ(cameraA.m_pTarget, soldier) << "a missing unit changes nothing";
    other->SetActive(0);
    ASSERT_FALSE(other->IsActive());
    table.SetPlayerCameraTarget(other->id);
    EXPECT_EQ(cameraB.m_pTarget, soldier) << "an inactive unit changes nothing";
    first->m_pCamera = second->m_pCamera = nullptr;
}
