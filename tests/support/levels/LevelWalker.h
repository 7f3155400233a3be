#pragma once
// A level played through the real game by a short scenario of player
// actions, as a level's walker test plays it: the level starts the way a
// player starts it (its script library, "Drillon01.dll"), and each frame is
// the level frame at a fixed 40 ms of game time with nothing drawn (the
// walkers check no picture), so a walk lasts as long as the simulation takes
// to run it. The actions:
//   - Wait: frames go by;
//   - GoTo: the player's soldier is put at a waypoint or a region's centre
//     (the walk itself is not what a walker tests);
//   - FireAt: a pop-up target takes a hit from the player's soldier, as a
//     shot of his gives it;
//   - Press: a key of the pack's bindings held for some frames;
//   - SkipCutScene: a running cut-scene is skipped with the key a player
//     presses for it;
//   - Until: frames go by until a test holds (or the time runs out), such as
//     the prompt the script shows holding some words.
// The result screens follow the mission's end as they do for a player.

#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ingame/InGameMenus.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "app/FrameDispatcher.h"
#include "app/GameSystem.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "movie/EMovieManager.h"
#include "movie/MoviePause.h"
#include "render/text/OrvaneMenu.h"
#include "routing/WaypointManager.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptMessages.h"
#include "support/TestFrameClock.h"
#include "support/files/CheckoutPaths.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/DemoMenuFrames.h"
#include "units/HLOUnit.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOTarget.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

class CLevelWalker
{
public:
    // A walk that plays a level to its end runs in the release build only;
    // the sanitizer build plays the short walks (the first lessons, a
    // failure, the refused save, the aim, the texts), which reach the same
    // code with a fraction of the frames.
    static bool LongWalksSkipped() { return EngineSanitized(); }

    // The screens a mission's end leads to.
    static constexpr int32_t SCREEN_FAILED = 22;
    static constexpr int32_t SCREEN_SUCCESS = 23;
    static constexpr uint32_t FRAME_MS = 40;
    // The key a player skips a cut-scene with (as DirectInput numbers it).
    static constexpr int32_t KEY_ESCAPE = 1;

    explicit CLevelWalker(const std::string& tag) : m_session(tag) {}
    ~CLevelWalker()
    {
        Stop();
    }

    // Starts the level through its script, its opening left to play, as a
    // watched run (an unattended one ends its mission by itself).
    void Start(const char* library)
    {
        m_session.Start(library, true);
        // The screens ask the level's script as the program's entry lets them.
        m_sender = g_pfnSendLevelEvent;
        g_pfnSendLevelEvent = SendLevelEventToScript;
        m_unattended = IsOptionSet('u');
        ClearOption('u');
        if (!::testing::Test::HasFatalFailure())
            goToScreen(SCREEN_IN_GAME);
    }
    // The campaign's current entry entered as the shell enters it once a
    // result screen has moved the campaign on: the stage ended, the level
    // started (its opening left to play) and the screen given to the game.
    static void EnterCurrentEntry()
    {
        EndCurrentStage();
        SetOption('u', 1);
        EnterLevel();
        ClearOption('u');
        TestFrameClock::GameClockFromNow();
        if (AppState == APPSTATE_IN_LEVEL)
            goToScreen(SCREEN_IN_GAME);
    }
    void Stop()
    {
        m_session.Stop();
        if (m_sender)
            g_pfnSendLevelEvent = m_sender;
        m_sender = nullptr;
        if (m_unattended)
            SetOption('u', 1);
        m_unattended = false;
    }

    // One frame of the level, nothing drawn.
    static void Frame()
    {
        TestFrameClock::Advance(FRAME_MS);
        DemoLevelSession::MixSound(FRAME_MS);
        UpdateLevel();
        InputEndFrame();
    }
    static void Wait(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += FRAME_MS)
            Frame();
    }
    // Frames until the test holds; whether it did within the time.
    static bool Until(const std::function<bool()>& test, uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += FRAME_MS)
        {
            if (test())
                return true;
            Frame();
        }
        return test();
    }

    static CHLOUnit* PlayerUnit()
    {
        CHLO* unit = g_pPlayerManager ? g_pPlayerManager->m_Players[0].m_pControlledUnit : nullptr;
        return unit && unit->IsUnit() ? static_cast<CHLOUnit*>(unit) : nullptr;
    }
    // The player's soldier put at the waypoint.
    static bool GoToWaypoint(int32_t index)
    {
        CHLOUnit* unit = PlayerUnit();
        if (!unit || !unit->instance || !g_pWaypointManager || !g_pWaypointManager->GetWaypoint(index))
            return false;
        unit->instance->SetPosition(g_pWaypointManager->GetPosition(index), 1);
        Frame();
        return true;
    }
    // The player's soldier put on the floor at the middle of the region.
    static bool GoToRegion(int32_t index)
    {
        CHLOUnit* unit = PlayerUnit();
        const _REGION* region = g_pRegionManager ? g_pRegionManager->GetRegion(index) : nullptr;
        if (!unit || !unit->instance || !region)
            return false;
        FVEC3 at = region->kind == 1 ? region->centre : region->box.centre;
        at.y = 0.0f;
        unit->instance->SetPosition(at, 1);
        Frame();
        return true;
    }
    // A hit on the target from the player's soldier.
    static bool FireAt(HLOID target)
    {
        CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(target) : nullptr;
        if (!object || object->type != HLOTYPE_TARGET)
            return false;
        const FVEC3 along(0.0f, 0.0f, 1.0f);
        object->TakeDamage(&along, 10.0f, 1.0f, PlayerUnit(), 0);
        Frame();
        return true;
    }
    // The player's look turned onto the middle of the object, as his mouse
    // turns it: the soldier's body faces it and his look pitches to it.
    static bool AimAt(HLOID id)
    {
        CHLOUnit* unit = PlayerUnit();
        CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
        CLocalPlayer* player = g_pPlayerManager ? &g_pPlayerManager->m_Players[0] : nullptr;
        if (!unit || !unit->instance || !object || !object->instance || !player)
            return false;
        object->instance->UpdateBounds();
        const FVEC3 at = object->instance->m_Sphere.centre;
        FVEC3 eye = unit->GetPosition() + FVEC3(0.0f, 165.0f, 0.0f);
        if (player->m_pCamera && g_pCameraManager)
            if (const FVEC3* camera = g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId))
                eye = *camera;
        const FVEC3 d = at - eye;
        const float degrees = 57.29578f;
        FVEC3 body;
        unit->GetRotation(body);
        unit->SetRotation(FVEC3(body.x, std::atan2(d.x, d.z) * degrees, body.z));
        player->m_HeadLook = FVEC3(-std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * degrees, 0.0f, 0.0f);
        Frame();
        return true;
    }
    // A key held for the frames, then let go.
    static void Press(int32_t key, int32_t frames = 1)
    {
        InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(key) << 16));
        for (int32_t i = 0; i < frames; ++i)
            Frame();
        InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(key) << 16));
        Frame();
    }
    // A key held down (until Release), as for a screen that stays open while
    // its key is held.
    static void Hold(int32_t key)
    {
        InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(key) << 16));
    }
    static void Release(int32_t key)
    {
        InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(key) << 16));
    }
    static void SkipCutScene()
    {
        if (IsMoviePlaying())
            Press(KEY_ESCAPE);
    }

    // The prompt the level's script shows the player (its last text).
    static std::u16string Prompt()
    {
        return std::u16string(g_ScriptMessage.text);
    }
    // The prompt shown since the last look, taken (so that a prompt the
    // script has stopped showing is not read again); empty when none.
    static std::u16string TakePrompt()
    {
        std::u16string prompt = Prompt();
        g_ScriptMessage.text[0] = 0;
        return prompt;
    }
    static bool Says(const std::u16string& prompt, const char16_t* words)
    {
        return prompt.find(words) != std::u16string::npos;
    }
    // Frames until the prompt holds the words.
    static bool UntilPrompt(const char16_t* words, uint32_t ms)
    {
        return Until([words] { return Prompt().find(words) != std::u16string::npos; }, ms);
    }

    static int32_t MissionState()
    {
        return g_pMission ? g_pMission->m_State : -1;
    }
    // Frames until the mission has ended and its result screen shows.
    static bool UntilResultScreen(int32_t screen, uint32_t ms)
    {
        return Until([screen] { return g_CurrentScreenId == screen; }, ms);
    }

    // The screens shown over the level (the pause menu, the result screens)
    // run a frame of their own: drawn and processed, the interface clock on
    // 100 ms, their menus' opening animations on with it. Once a screen has
    // asked for the shell (the campaign moved on) the program runs no more of
    // the level's frames, so neither does the walker: a screen processed
    // again would act again (move the campaign on twice).
    static void ScreenFrame()
    {
        if (AppState != APPSTATE_IN_LEVEL)
            return;
        g_pInterfaceClock->m_Time += 100;
        g_pRenderDevice->BeginScene();
        renderCurrentScreen();
        g_pRenderDevice->EndScene();
        // A screen that hands the campaign on (the next entry chosen) gives
        // the program to the shell, as the level frame does.
        const int32_t result = processCurrentScreen();
        if (result == SCREEN_RESULT_SHELL)
            ApplyScreenResult(result);
        if (g_pFeEffects)
            g_pFeEffects->Update();
    }
    // The entry of the screen's menu chosen with the keys a player presses:
    // down to it, then RETURN.
    static bool ChooseEntry(int16_t id)
    {
        SettleScreenFades();
        for (int32_t frame = 0; frame < 50; ++frame)
            ScreenFrame();
        CMenuScreen* screen = getMenuScreen(g_CurrentScreenId);
        COrvaneMenu* widget = screen ? screen->GetWidget() : nullptr;
        if (!widget)
            return false;
        for (int32_t i = 0; i < 10 && widget->GetSelectedId() != id; ++i)
            PressOnScreen(KEY_DOWNARROW);
        if (widget->GetSelectedId() != id)
            return false;
        PressOnScreen(KEY_RETURN);
        return true;
    }
    // A key pressed and let go over a screen: the level frame reads the
    // player's controls, then the screen acts on them.
    static void PressOnScreen(int32_t key)
    {
        for (const bool down : {true, false})
        {
            if (down)
                Hold(key);
            else
                Release(key);
            if (AppState != APPSTATE_SHELL)
            {
                TestFrameClock::Advance(FRAME_MS);
                UpdateLevel();
                ScreenFrame();
            }
            InputEndFrame();
        }
    }

private:
    static constexpr int32_t KEY_RETURN = 28;
    static constexpr int32_t KEY_DOWNARROW = 336;
    DemoLevelSession m_session;
    LevelEventSender m_sender = nullptr;
    bool m_unattended = false;
};

// What the walker tests of every level ask of its world.
namespace level_walk
{
inline CHLO* Object(HLOID id)
{
    return g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
}

inline bool Active(HLOID id)
{
    CHLO* object = Object(id);
    return object && object->IsActive();
}

// An objective's status (-1: no such objective).
inline int32_t StatusOf(int32_t index)
{
    const ObjectiveDescription* d = g_pLevelInformation ? g_pLevelInformation->GetObjective(index) : nullptr;
    return d ? int32_t(d->status) : -1;
}

// The door moves or stands open.
inline bool DoorOpening(HLOID id)
{
    CHLO* object = Object(id);
    return object && object->type == HLOTYPE_DOOR &&
           ((static_cast<CHLODoor*>(object)->doorFlags & DOOR_MOVING) ||
            !(static_cast<CHLODoor*>(object)->doorFlags & DOOR_CLOSED));
}

// A walker test runs on the built demo data pack.
class PackWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }
};
} // namespace level_walk
