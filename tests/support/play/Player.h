#pragma once
// A test player who plays the game as a person does: through the keys and
// the mouse alone. The program runs headless on a copy of the built pack,
// from its front end, each turn of its main loop at the walkers' fixed 40 ms
// (support/levels/LevelWalker.h): SDL events go into the program's own event
// pump, the window hands their messages to the program's window procedure,
// and the frame runs for the stage the program is in (a level's frame draws
// nothing but the menus shown over it). The player reads the game to decide
// (where his soldier stands and faces, the prompt on screen, the weapon
// screen's items, what stands in his view) and writes nothing of its state.
//
// A person's limits: the keys are the ones the profile's key file binds to
// each control (so the player follows the bindings), the body turns by the
// mouse at a bounded speed, a shot comes no sooner than a quarter second
// after its mark came into view and goes where the crosshair points, with
// the weapon's own spread, and the soldier walks by the forward key and the
// mouse, so walls, doors, slopes and water stop him as they stop anyone.

#include "Screens/CheatMovieMenus.h"
#include "Screens/FeEffects.h"
#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/InGameMenus.h"
#include "Screens/ingame/MapViewScreens.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/options/FileListMenus.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "app/FrameDispatcher.h"
#include "app/GameSystem.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "game/controls/ControlMapper.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerScreens.h"
#include "movie/CameraManager.h"
#include "movie/EMovieManager.h"
#include "platform/win/KeyCodes.h"
#include "platform/win/Win.h"
#include "render/RenderDevice.h"
#include "render/text/OrvaneMenu.h"
#include "script/ScriptMessages.h"
#include "sound/SoundManager.h"
#include "support/TestFrameClock.h"
#include "support/demo/DemoLevelSession.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/weapons/HLOItem.h"
#include "world/ValueAnimator.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"
#include "world/space/CollisionResult.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

class CPlayer
{
public:
    static constexpr uint32_t FRAME_MS = 40;
    // A person's limits: the body's turn per second by the mouse, and the
    // time from a mark coming into view to the first shot at it.
    static constexpr float TURN_DEGREES_PER_SECOND = 270.0f;
    static constexpr uint32_t REACTION_MS = 250;
    // The least time from one pull of the trigger to the next: the finger
    // lets it go and pulls again.
    static constexpr uint32_t TRIGGER_MS = 160;
    // The most mouse counts a hand moves in a frame.
    static constexpr float MOST_COUNTS = 40.0f;

    // The player moves the mouse over the full display and reads no pixel.
    explicit CPlayer(const std::string& tag) : m_session(tag, DemoDisplay::Full) {}
    ~CPlayer() { Stop(); }
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // The program started as a player starts it, up to its front end's main
    // menu; a failure is recorded in the running test.
    void StartFrontEnd()
    {
        m_unattended = IsOptionSet('u');
        m_session.StartProgram(WindowProcedure);
        if (::testing::Test::HasFatalFailure())
            return;
        // The links the program's entry makes between the screens, the game
        // and the level script.
        m_links = BindProgramLinks();
        // Played, not left to run by itself: the front end's menus wait for
        // the keys and a mission ends only when it is won or lost.
        ClearOption('u');
        m_session.TakeClocks();
        ShowWindow(g_hMainWindow, SW_SHOWNORMAL);
        g_pMissionSequence->SelectFrontEnd();
        AppState = APPSTATE_SHELL;
        Frame();
    }
    void Stop()
    {
        LetGoOfAll();
        m_session.Stop();
        if (!m_links)
            return;
        RestoreProgramLinks(*m_links);
        m_links.reset();
        if (m_unattended)
            SetOption('u', 1);
        else
            ClearOption('u');
    }

    // -- The program's turns ---------------------------------------------------

    // One turn of the main loop: the window's events, the stage's frame, the
    // cursor clipped to the window, the input frame closed.
    void Frame()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        TestFrameClock::Advance(FRAME_MS);
        DemoLevelSession::MixSound(FRAME_MS);
        if (AppState != APPSTATE_IN_LEVEL)
            m_prompt.clear();
        switch (AppState)
        {
        case APPSTATE_FRONT_END:
            FrontEndFrame();
            break;
        case APPSTATE_SHELL:
            EnterStage();
            break;
        case APPSTATE_MOVIE:
            MovieFrame();
            break;
        case APPSTATE_IN_LEVEL:
            LevelFrameUndrawn();
            break;
        default:
            break;
        }
        ClipCursorToWindow();
        InputEndFrame();
        m_time += FRAME_MS;
        Look();
        if (onFrame)
            onFrame();
    }
    // What the test looks at after each frame (what the screens show on the
    // way); none unless it sets one.
    std::function<void()> onFrame;
    void Wait(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += FRAME_MS)
            Frame();
    }
    // Frames until the test holds; whether it did within the time.
    bool Until(const std::function<bool()>& test, uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += FRAME_MS)
        {
            if (test())
                return true;
            Frame();
        }
        return test();
    }
    // The game time the player has played.
    uint32_t Time() const { return m_time; }

    // -- Keys and the mouse -----------------------------------------------------

    // The input bound to the control in the profile's first slot that has
    // one (the key file's order: "FIRE,0=MOUSE_BUTTON_0"); -1 when none.
    static int32_t Binding(const char* control)
    {
        const int32_t id = CControlMapper::ControlFromName(control);
        if (!g_pControlMapper || id < 0)
            return INPUT_NONE;
        for (int32_t slot = 0; slot < g_pControlMapper->m_Slots; ++slot)
        {
            const int32_t code = g_pControlMapper->GetMapping(0, slot, id);
            const int32_t kind = InputKind(code);
            if (code != INPUT_NONE && (kind == INPUT_KIND_KEY || kind == INPUT_KIND_MOUSE_BUTTON))
                return code;
        }
        return INPUT_NONE;
    }
    // The control's key or button held down / let go.
    bool Hold(const char* control)
    {
        const int32_t code = Binding(control);
        EXPECT_NE(code, INPUT_NONE) << "no key is bound to " << control;
        if (code == INPUT_NONE)
            return false;
        Input(code, true);
        m_held[code] = true;
        return true;
    }
    void Release(const char* control)
    {
        const int32_t code = Binding(control);
        if (code == INPUT_NONE)
            return;
        Input(code, false);
        m_held[code] = false;
    }
    // Every control he still holds let go (a play broken off mid-press).
    void LetGoOfAll()
    {
        for (auto& [control, held] : m_held)
            if (held)
                Input(control, false);
        m_held.clear();
    }
    // Held for the time (at least a frame), then let go, and a frame for the
    // release.
    void Press(const char* control, uint32_t ms = FRAME_MS)
    {
        if (!Hold(control))
            return;
        Wait(ms < FRAME_MS ? FRAME_MS : ms);
        Release(control);
        Frame();
    }
    // A squad order as a person gives it: the order key held, the order's key
    // pressed in it, the order key let go, and the time given to the squad.
    void Order(const char* order, uint32_t after = 400, uint32_t pressMs = FRAME_MS)
    {
        Hold("ORDER");
        Wait(200);
        Press(order, pressMs);
        Release("ORDER");
        Wait(after);
    }
    // A key that is no control of the game (the menus' arrows and Enter).
    static void Key(SDL_Scancode scancode, bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        SDL_PushEvent(&event);
    }
    void TapKey(SDL_Scancode scancode)
    {
        Key(scancode, true);
        Frame();
        Key(scancode, false);
        Frame();
    }
    // The mouse moved by the counts across and down.
    static void MoveMouse(int32_t xrel, int32_t yrel)
    {
        if (xrel == 0 && yrel == 0)
            return;
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = xrel;
        event.motion.yrel = yrel;
        SDL_PushEvent(&event);
    }

    // -- The front end ----------------------------------------------------------

    // The screen's menu when the screen stands still (no fade, its menu open
    // and no animation running); null when it does not.
    static COrvaneMenu* StillMenu(int32_t screen)
    {
        CMenuScreen* shown = getMenuScreen(g_CurrentScreenId);
        COrvaneMenu* widget = shown ? shown->GetWidget() : nullptr;
        return g_CurrentScreenId == screen && !g_FadeInPending && !g_FadeOutPending && widget &&
                       widget->GetState() == COrvaneMenu::STATE_ACTIVE && g_ValueAnimator.CountBusy() == 0
                   ? widget
                   : nullptr;
    }
    // Frames until the screen stands still with its menu; null when it does
    // not in the time.
    COrvaneMenu* UntilStill(int32_t screen, uint32_t ms = 20000)
    {
        COrvaneMenu* menu = nullptr;
        Until(
            [&]
            {
                menu = StillMenu(screen);
                return menu != nullptr;
            },
            ms);
        return menu;
    }
    // On the screen's menu, the highlight moved down to the entry and Enter
    // pressed, as a player reads the menu; whether the entry was there.
    bool Choose(int32_t screen, int16_t entry)
    {
        COrvaneMenu* menu = UntilStill(screen);
        if (!menu)
            return false;
        for (int32_t i = 0; i < 16 && menu->GetSelectedId() != entry; ++i)
        {
            TapKey(SDL_SCANCODE_DOWN);
            Wait(120);
            if (g_CurrentScreenId != screen)
                return false;
        }
        if (menu->GetSelectedId() != entry)
            return false;
        TapKey(SDL_SCANCODE_RETURN);
        return true;
    }
    // A training course started from the front end as a player starts it:
    // the main menu's "Training", a message on the way (no profile yet)
    // answered with Enter, the course's entry on the Training menu; whether
    // the course's level runs with his soldier in it.
    bool StartTraining(int16_t course)
    {
        constexpr int16_t TRAINING_ENTRY = 1023;
        if (!Choose(SCREEN_MAIN_MENU, TRAINING_ENTRY))
            return false;
        const bool training = Until(
            [&]
            {
                if (g_CurrentScreenId == SCREEN_MESSAGE && UntilStill(SCREEN_MESSAGE, 4000))
                    TapKey(SDL_SCANCODE_RETURN);
                return g_CurrentScreenId == SCREEN_TRAINING;
            },
            20000);
        return training && Choose(SCREEN_TRAINING, course) &&
               Until([] { return AppState == APPSTATE_IN_LEVEL && g_pMission && Soldier(); }, 60000);
    }

    // -- To a mission and back ----------------------------------------------------

    // The main menu's entries, the options' cheats entry, the cheats menu's
    // mission list, the list's first mission and the question that plays it.
    static constexpr int16_t NEW_CAMPAIGN_ENTRY = 1021;
    static constexpr int16_t OPTIONS_ENTRY = 1024;
    static constexpr int16_t CHEATS_ENTRY = 2034;
    static constexpr int16_t MISSION_LIST_ENTRY = 2065;
    static constexpr int16_t FIRST_MISSION_ENTRY = 4100;
    static constexpr int32_t QUESTION_PLAY_MISSION = 37;
    // The pause menu's load and save, the save list's new name, the load
    // list's newest game, the success screen's "continue".
    static constexpr int16_t PAUSE_LOAD_ENTRY = 1042;
    static constexpr int16_t PAUSE_SAVE_ENTRY = 1041;
    static constexpr int16_t NEW_SAVE_ENTRY = 5201;
    static constexpr int16_t NEWEST_SAVE_ENTRY = 5101;
    static constexpr int16_t CONTINUE_ENTRY = 3052;
    // After the campaign's last mission: whether to leave with the profile;
    // its "no" goes on to what follows the campaign.
    static constexpr int32_t QUESTION_LEAVE_WITH_PROFILE = 38;
    static constexpr int16_t ANSWER_NO = 5302;
    // The failure screen's "Restart" and the question that asks whether.
    static constexpr int16_t RESTART_ENTRY = 1091;
    static constexpr int16_t PAUSE_RESTART_ENTRY = 1045;
    static constexpr int32_t QUESTION_RESTART = 35;
    static constexpr int16_t ANSWER_YES = 5301;

    // The level runs with his soldier in it, its play screen up and no fade.
    static bool LevelRuns()
    {
        return AppState == APPSTATE_IN_LEVEL && g_pMission && Soldier() &&
               g_CurrentScreenId == SCREEN_IN_GAME && !g_FadeInPending && !g_FadeOutPending;
    }
    // One turn on the way to a level, the screen shown answered as a person
    // answers it: a message or a question with its first answer (no profile
    // yet: one is made), the profile, the difficulty and the uniform as they
    // stand, the briefing left with Enter once read; a movie skipped with
    // Escape once its picture is up.
    void AnswerOnTheWay()
    {
        if (AppState == APPSTATE_MOVIE)
        {
            if ((m_movieShown += FRAME_MS) >= 400)
            {
                m_movieShown = 0;
                TapKey(SDL_SCANCODE_ESCAPE);
            }
            return;
        }
        m_movieShown = 0;
        switch (g_CurrentScreenId)
        {
        case SCREEN_MESSAGE:
        case SCREEN_PROFILE:
        case SCREEN_DIFFICULTY:
        case SCREEN_UNIFORM:
        case QUESTION_PLAY_MISSION:
            if (StillMenu(g_CurrentScreenId))
                TapKey(SDL_SCANCODE_RETURN);
            break;
        case SCREEN_BRIEFING:
            if (AppState == APPSTATE_IN_LEVEL && !g_FadeInPending && !g_FadeOutPending)
            {
                Wait(400);
                TapKey(SDL_SCANCODE_RETURN);
            }
            break;
        default:
            break;
        }
    }
    // From a front-end choice on to the level running with his soldier in it;
    // whether it runs in the time.
    bool ThroughToLevel(uint32_t ms = 180000)
    {
        return Until(
            [&]
            {
                if (LevelRuns())
                    return true;
                AnswerOnTheWay();
                return false;
            },
            ms);
    }
    // The campaign started from the main menu's "New Campaign", on to the
    // first mission's level running with his soldier in it.
    bool StartCampaign() { return Choose(SCREEN_MAIN_MENU, NEW_CAMPAIGN_ENTRY) && ThroughToLevel(); }
    // A mission (1 to 10) started as a player reaches it on its own: the
    // options' cheats menu (shown once the cheat code is typed on the main
    // menu, the left shift held over Q U I L L O N), its mission list, the
    // mission's entry and "yes" to playing it, with no cheat switched on; on
    // to its level running with his soldier in it.
    bool StartMission(int32_t mission)
    {
        if (mission < 1 || mission > MISSION_COUNT || !UntilStill(SCREEN_MAIN_MENU))
            return false;
        Key(SDL_SCANCODE_LSHIFT, true);
        Frame();
        for (SDL_Scancode letter : {SDL_SCANCODE_Q, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_L,
                                    SDL_SCANCODE_L, SDL_SCANCODE_O, SDL_SCANCODE_N})
            TapKey(letter);
        Key(SDL_SCANCODE_LSHIFT, false);
        Frame();
        return Choose(SCREEN_MAIN_MENU, OPTIONS_ENTRY) && Choose(SCREEN_OPTIONS, CHEATS_ENTRY) &&
               Choose(SCREEN_CHEAT, MISSION_LIST_ENTRY) &&
               Choose(SCREEN_MISSION_LIST, int16_t(FIRST_MISSION_ENTRY + mission - 1)) && ThroughToLevel();
    }
    // Escape in the running level, until the pause menu stands still.
    bool OpenPauseMenu()
    {
        if (!Until(LevelRuns, 10000))
            return false;
        TapKey(SDL_SCANCODE_ESCAPE);
        return UntilStill(SCREEN_PAUSE, 10000) != nullptr;
    }
    // The game saved from the pause menu under the name the save list offers
    // for it, and Escape back to the running level: whether the save list
    // gave back the pause menu (a refused save says why on a message
    // instead) and the level runs again.
    bool SaveGame()
    {
        if (!OpenPauseMenu() || !Choose(SCREEN_PAUSE, PAUSE_SAVE_ENTRY) ||
            !Choose(SCREEN_SAVE_LIST, NEW_SAVE_ENTRY) || !UntilStill(SCREEN_PAUSE, 10000))
            return false;
        TapKey(SDL_SCANCODE_ESCAPE);
        return Until(LevelRuns, 10000);
    }
    // The newest saved game (the head of the load list) loaded from the
    // pause menu: whether the level was made again from it and runs.
    bool LoadLastSave()
    {
        if (!OpenPauseMenu() || !Choose(SCREEN_PAUSE, PAUSE_LOAD_ENTRY))
            return false;
        // The shell makes the level again within the frames of the choice.
        const uint32_t stages = m_stages;
        return Choose(SCREEN_LOAD_GAME, NEWEST_SAVE_ENTRY) &&
               Until([&] { return m_stages != stages; }, 10000) && ThroughToLevel(60000);
    }
    // How a mission ended, as its screen shows.
    enum class MissionEnd
    {
        NONE,
        SUCCESS,
        FAILURE,
    };
    // Frames until the success or the failure screen shows; which (NONE when
    // neither did in the time).
    MissionEnd UntilMissionEnd(uint32_t ms)
    {
        Until([] { return g_CurrentScreenId == SCREEN_COMPLETED || g_CurrentScreenId == SCREEN_FAILED; }, ms);
        return g_CurrentScreenId == SCREEN_COMPLETED ? MissionEnd::SUCCESS
               : g_CurrentScreenId == SCREEN_FAILED  ? MissionEnd::FAILURE
                                                     : MissionEnd::NONE;
    }
    // The game saved from the pause menu, the walk on that takes him well
    // away from where he saved, and the save loaded: he is back there in the
    // same mission, which runs. Failures are recorded in the running test;
    // `where` says where he was.
    void SaveWalkOnAndLoad(const std::function<void()>& walkOn, const std::function<std::string()>& where)
    {
        const std::string entry = g_pMissionSequence->GetEntryName();
        // Not while his man lies dying: the game hands him the next of the
        // squad first.
        Until([] { return Soldier() && Soldier()->IsAlive(); }, 15000);
        ASSERT_TRUE(SaveGame()) << where();
        const FVEC3 saved = Where();
        const int32_t savedAs = Soldier() ? int32_t(Soldier()->id) : -1;
        walkOn();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_GT(GroundDistance(Where(), saved), 500.0f) << where();
        ASSERT_TRUE(LoadLastSave()) << where();
        EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), entry.c_str());
        EXPECT_LT(GroundDistance(Where(), saved), 50.0f)
            << "back where he saved (as soldier " << savedAs << ", now " << (Soldier() ? int32_t(Soldier()->id) : -1)
            << "); " << where();
        EXPECT_EQ(MissionState(), MISSION_RUNNING);
    }
    // On the failure screen: "Restart", "Yes", and on to the mission's level
    // running again from its start; whether it runs.
    bool RestartFromFailure()
    {
        return Choose(SCREEN_FAILED, RESTART_ENTRY) && Choose(QUESTION_RESTART, ANSWER_YES) && ThroughToLevel();
    }
    // The same from the pause menu's "Restart" in the running mission.
    bool RestartFromPauseMenu()
    {
        return OpenPauseMenu() && Choose(SCREEN_PAUSE, PAUSE_RESTART_ENTRY) && Choose(QUESTION_RESTART, ANSWER_YES) &&
               ThroughToLevel();
    }
    // The mission's success screen within the time, "continue", and the next
    // entry's level running with his soldier in it.
    void WonAndContinuedTo(const char* next, uint32_t ms, const std::function<std::string()>& where)
    {
        ASSERT_EQ(UntilMissionEnd(ms), MissionEnd::SUCCESS) << where();
        ASSERT_TRUE(ContinueFromSuccess()) << where();
        EXPECT_STRCASEEQ(g_pMissionSequence->GetEntryName(), next);
        EXPECT_TRUE(LevelRuns());
    }
    static float GroundDistance(const FVEC3& a, const FVEC3& b)
    {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
    }
    // On the success screen, "continue", and on through what follows as a
    // person goes through it (the squad's showcase stepped with Enter, the
    // statistics left with Escape, "continue" again after them, movies
    // skipped) until the next stage runs: the next mission's level with his
    // soldier in it, or the front end's main menu. Whether it did.
    bool ContinueFromSuccess(uint32_t ms = 180000)
    {
        if (!Choose(SCREEN_COMPLETED, CONTINUE_ENTRY))
            return false;
        const uint32_t stages = m_stages;
        const auto arrived = [&]
        { return m_stages != stages && (LevelRuns() || StillMenu(SCREEN_MAIN_MENU)); };
        return Until(
            [&]
            {
                if (arrived())
                    return true;
                switch (g_CurrentScreenId)
                {
                case SCREEN_SHOWCASE_WAIT:
                    if (!g_FadeInPending && !g_FadeOutPending)
                    {
                        Wait(400);
                        TapKey(SDL_SCANCODE_RETURN);
                    }
                    break;
                case SCREEN_LEVEL_RESULTS:
                    if (StillMenu(SCREEN_LEVEL_RESULTS) || (!g_FadeInPending && !g_FadeOutPending))
                    {
                        Wait(400);
                        TapKey(SDL_SCANCODE_ESCAPE);
                    }
                    break;
                case SCREEN_COMPLETED_AFTER_STATS:
                    Choose(SCREEN_COMPLETED_AFTER_STATS, CONTINUE_ENTRY);
                    break;
                case QUESTION_LEAVE_WITH_PROFILE:
                    Choose(QUESTION_LEAVE_WITH_PROFILE, ANSWER_NO);
                    break;
                default:
                    AnswerOnTheWay();
                    break;
                }
                // A movie skipped or a briefing left on the way can take him
                // into the next level within the answer's own frames: he is
                // there from its first frame, before its opening plays.
                return arrived();
            },
            ms);
    }

    // -- What the player sees ---------------------------------------------------

    static CLocalPlayer* Local()
    {
        return g_pPlayerManager && g_pPlayerManager->m_PlayerCount > 0 ? g_pPlayerManager->GetPlayer(0)
                                                                       : nullptr;
    }
    static CHLOUnit* Soldier()
    {
        CLocalPlayer* player = Local();
        CHLO* unit = player ? player->m_pControlledUnit : nullptr;
        return unit && unit->IsUnit() ? static_cast<CHLOUnit*>(unit) : nullptr;
    }
    static FVEC3 Where()
    {
        CHLOUnit* soldier = Soldier();
        return soldier ? soldier->GetPosition() : FVEC3(0.0f, 0.0f, 0.0f);
    }
    // The way the soldier faces, in degrees (0 along +z, 90 along +x).
    static float Facing()
    {
        FVEC3 angles(0.0f, 0.0f, 0.0f);
        if (CHLOUnit* soldier = Soldier())
            soldier->GetRotation(angles);
        return angles.y;
    }
    // The eye the view is drawn from: the player's camera, or a head's
    // height over the soldier.
    static FVEC3 Eye()
    {
        CLocalPlayer* player = Local();
        if (player && player->m_pCamera && g_pCameraManager)
            if (const FVEC3* camera = g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId))
                return *camera;
        return Where() + FVEC3(0.0f, 165.0f, 0.0f);
    }
    // The line he looks along: in the head view the view's own line, which
    // the crosshair in the screen's middle marks (the body's facing and the
    // head's pitch drift from it as the weapon sways); else the way the body
    // faces and the head's pitch. Bearing and pitch (down positive) in
    // degrees.
    static void LookLine(float& bearing, float& pitch)
    {
        CLocalPlayer* player = Local();
        bearing = Facing();
        pitch = player ? player->m_HeadLook.x : 0.0f;
        if (!InHeadView() || !g_pCameraManager)
            return;
        const FVEC3* angles = g_pCameraManager->GetViewAngles(player->m_pCamera->m_CameraId);
        if (!angles)
            return;
        FVEC3 line;
        DirectionFromAngles(*angles, line);
        bearing = std::atan2(line.x, line.z) * 57.29578f;
        pitch = -std::atan2(line.y, std::sqrt(line.x * line.x + line.z * line.z)) * 57.29578f;
    }
    static bool InHeadView()
    {
        CLocalPlayer* player = Local();
        return player && player->m_pCamera && player->m_pCamera->m_Mode == PLAYER_CAMERA_HEAD;
    }
    // The prompt the level showed on screen in the last frame (empty when
    // none).
    const std::u16string& Prompt() const { return m_prompt; }
    std::string PromptText() const { return std::string(m_prompt.begin(), m_prompt.end()); }
    bool PromptSays(const char16_t* words) const { return m_prompt.find(words) != std::u16string::npos; }
    bool UntilPrompt(const char16_t* words, uint32_t ms)
    {
        return Until([this, words] { return PromptSays(words); }, ms);
    }
    static int32_t MissionState() { return g_pMission ? g_pMission->m_State : -1; }
    // The place of a region the level names (its middle, on the ground).
    static FVEC3 RegionPlace(int32_t index)
    {
        const _REGION* region = g_pRegionManager ? g_pRegionManager->GetRegion(index) : nullptr;
        EXPECT_NE(region, nullptr) << "region " << index;
        if (!region)
            return Where();
        FVEC3 at = region->kind == 1 ? region->centre : region->box.centre;
        at.y = 0.0f;
        return at;
    }
    // The unit's voice is heard.
    static bool Hears(HLOID id)
    {
        CHLO* object = Object(id);
        return object && g_pSoundManager && g_pSoundManager->IsKeyPlaying(object->soundKey);
    }
    // Frames until the speaker has been silent the time (or the time out).
    bool UntilSilent(HLOID speaker, uint32_t silentMs = 1500, uint32_t ms = 30000)
    {
        uint32_t quiet = 0;
        return Until(
            [&]
            {
                quiet = Hears(speaker) ? 0 : quiet + FRAME_MS;
                return quiet >= silentMs;
            },
            ms);
    }
    static CHLO* Object(HLOID id) { return g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr; }
    // The middle of the object's bounds; a man lying on the ground (his
    // neck low, far below the middle of the bounds of a man standing), his
    // neck, as a person aims at the body he sees.
    static FVEC3 Middle(CHLO* object)
    {
        if (!object || !object->instance)
            return object ? object->GetPosition() : FVEC3(0.0f, 0.0f, 0.0f);
        constexpr int32_t NECK = 20;
        constexpr float LYING = 40.0f;
        FVEC3 neck;
        if (object->IsUnit() && static_cast<CHLOUnit*>(object)->GetBonePosition(NECK, &neck) &&
            neck.y < object->GetPosition().y + LYING)
            return neck;
        object->instance->UpdateBounds();
        return object->instance->m_Sphere.centre;
    }
    // In the view's cone (the half-angle across) and not behind a wall.
    static bool InView(CHLO* object, float halfAngle = 40.0f)
    {
        if (!object || !object->IsActive() || !Soldier())
            return false;
        const FVEC3 eye = Eye();
        const FVEC3 at = Middle(object);
        const float bearing = Bearing(eye, at);
        if (std::fabs(Wrap(bearing - Facing())) > halfAngle)
            return false;
        CollisionResult hit;
        if (!g_pEnvironment || !g_pEnvironment->LineTestAllZones(eye, at, &hit, 0))
            return true;
        return hit.owner == object || (object->instance && hit.instance == object->instance);
    }
    // Since when the object has stood in the player's view (0: not in it).
    uint32_t SeenSince(HLOID id) const
    {
        const auto seen = m_seen.find(id);
        return seen == m_seen.end() ? 0 : seen->second;
    }
    // The objects the player keeps an eye on: each frame notes which of them
    // came into view (a shot at one waits for the reaction time from then).
    void Watch(std::initializer_list<HLOID> ids)
    {
        for (HLOID id : ids)
            m_watched[id] = true;
    }

    // -- Turning, walking, shooting ---------------------------------------------

    static float Wrap(float degrees)
    {
        while (degrees > 180.0f)
            degrees -= 360.0f;
        while (degrees < -180.0f)
            degrees += 360.0f;
        return degrees;
    }
    static float Bearing(const FVEC3& from, const FVEC3& to)
    {
        return std::atan2(to.x - from.x, to.z - from.z) * 57.29578f;
    }
    // The pitch from the eye to the point (down positive, as the head looks).
    static float PitchTo(const FVEC3& eye, const FVEC3& at)
    {
        const FVEC3 d = at - eye;
        return -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * 57.29578f;
    }
    // How the hand eases on the mouse across and up and down.
    struct Hand
    {
        float lastError = 0.0f;
        float ease = 1.0f;
    };
    // The counts one frame's hand moves for the error left (degrees), at the
    // mouse's counts a degree: a hand's turn in a frame at the most, eased
    // off each time it overshoots.
    static int32_t HandCounts(float error, float perDegree, Hand& hand)
    {
        const float most = TURN_DEGREES_PER_SECOND * float(FRAME_MS) / 1000.0f;
        if ((error > 0.0f) != (hand.lastError > 0.0f) && hand.lastError != 0.0f)
            hand.ease = std::fmax(0.05f, hand.ease * 0.5f);
        else
            hand.ease = std::fmin(1.0f, hand.ease * 1.25f);
        hand.lastError = error;
        const float step = std::fmax(-most, std::fmin(most, error)) * perDegree * hand.ease;
        return int32_t(std::lround(std::fmax(-MOST_COUNTS, std::fmin(MOST_COUNTS, step))));
    }
    // Turned by the mouse toward the place until he faces it within the
    // degrees or the time runs out; whether he faces it.
    bool TurnToFace(const FVEC3& at, uint32_t ms, float within = 5.0f)
    {
        return Until([&] { return std::fabs(SteerMouse(Bearing(Where(), at))) < within; }, ms);
    }
    // One frame's mouse motion toward the bearing (and the pitch, when one is
    // given): no more than the turn a hand makes in a frame, in counts of
    // the feel he has of the mouse in the view he is in, eased off each time
    // he overshoots (as a hand settles on a mark); the error left.
    float SteerMouse(float bearing, const float* pitch = nullptr)
    {
        Feel& feel = FeelTheMouse();
        const auto counts = HandCounts;
        float viewYaw = 0.0f, viewPitch = 0.0f;
        LookLine(viewYaw, viewPitch);
        const float error = Wrap(bearing - viewYaw);
        int32_t dy = 0;
        if (pitch)
            dy = counts(*pitch - viewPitch, feel.y, m_hands[1]);
        MoveMouse(counts(error, feel.x, m_hands[0]), dy);
        return error;
    }
    // Walks to the point by the forward key, steering with the mouse: whether
    // he came within the reach of it in the time. Walls, doors and people
    // stop him; held up a second and a half, he tries the action key (a door
    // in his way) or a step aside.
    bool WalkTo(const FVEC3& at, uint32_t ms = 60000, float reach = 80.0f)
    {
        FVEC3 last = Where();
        uint32_t still = 0;
        int32_t tries = 0;
        bool walking = false;
        const bool reached = Until(
            [&]
            {
                const FVEC3 here = Where();
                const float dx = at.x - here.x, dz = at.z - here.z;
                if (dx * dx + dz * dz <= reach * reach)
                    return true;
                const float error = SteerMouse(Bearing(here, at));
                // Turned toward it first, then walking.
                const bool go = std::fabs(error) < 45.0f;
                if (go != walking)
                {
                    if (go)
                        Hold("FORWARD");
                    else
                        Release("FORWARD");
                    walking = go;
                }
                const float mx = here.x - last.x, mz = here.z - last.z;
                still = walking && mx * mx + mz * mz < 4.0f ? still + FRAME_MS : 0;
                last = here;
                if (still >= 1500)
                {
                    // Held up: the action key first (a door), then a step
                    // aside, one way and then the other (someone in the way).
                    Release("FORWARD");
                    walking = false;
                    if (tries++ % 2 == 0)
                        Press("ACTION", 120);
                    else
                    {
                        Press(tries % 4 == 2 ? "STRAFE_LEFT" : "STRAFE_RIGHT", 700);
                        Press("FORWARD", 500);
                    }
                    still = 0;
                }
                return false;
            },
            ms);
        if (walking)
            Release("FORWARD");
        Frame();
        return reached;
    }
    // Walks through the places in turn.
    bool WalkThrough(std::initializer_list<FVEC3> places, uint32_t ms = 60000, float reach = 80.0f)
    {
        for (const FVEC3& place : places)
            if (!WalkTo(place, ms, reach))
                return false;
        return true;
    }
    // Aims the crosshair on the object's middle (bounded turn) and, once it
    // has been in view the reaction time, fires the held weapon once (not
    // while `hold` says to hold his fire); whether a shot went.
    bool ShootAt(HLOID id, uint32_t ms = 5000, const std::function<bool()>& hold = nullptr)
    {
        Watch({id});
        bool shot = false;
        Until(
            [&]
            {
                CHLO* object = Object(id);
                if (!object || !object->IsActive())
                    return true;
                const FVEC3 eye = Eye();
                const FVEC3 at = Middle(object);
                const float pitch = PitchTo(eye, at);
                const float error = SteerMouse(Bearing(eye, at), &pitch);
                float viewYaw = 0.0f, viewPitch = 0.0f;
                LookLine(viewYaw, viewPitch);
                const float pitchError = pitch - viewPitch;
                const uint32_t seen = SeenSince(id);
                if (seen && m_time - seen >= REACTION_MS && m_time - m_pulled >= TRIGGER_MS &&
                    std::fabs(error) < 1.0f && std::fabs(pitchError) < 1.0f && !(hold && hold()))
                {
                    Press("FIRE");
                    m_pulled = m_time;
                    shot = true;
                }
                return shot;
            },
            ms);
        return shot;
    }

    // The crosshair held on the object's middle (bounded turn) until the
    // time is up or the test holds.
    bool AimAt(HLOID id, uint32_t ms, const std::function<bool()>& done)
    {
        return Until(
            [&]
            {
                CHLO* object = Object(id);
                if (!object)
                    return false;
                const FVEC3 eye = Eye();
                const FVEC3 at = Middle(object);
                const float pitch = PitchTo(eye, at);
                SteerMouse(Bearing(eye, at), &pitch);
                return done();
            },
            ms);
    }
    // On the weapon screen (its key held), the highlight stepped to the item
    // with the screen's scroll keys and the screen's key let go; whether the
    // item was highlighted when it was.
    bool ChooseOnWeaponScreen(HLOID item)
    {
        CLocalPlayer* player = Local();
        if (!player || !Hold("INVENTORY"))
            return false;
        Wait(200);
        // Down the list, and up it once the highlight stops at its end; the
        // key let go on the item takes it.
        bool chosen = false;
        const char* step = "INVENTORY_DOWN";
        for (int32_t i = 0; i < 16 && player->m_WeaponScreenOpen && !chosen; ++i)
        {
            CHLOItem* selected = player->SelectedScreenItem();
            chosen = selected && selected->id == item;
            if (chosen)
                break;
            Press(step);
            Wait(120);
            if (player->SelectedScreenItem() == selected)
                step = "INVENTORY_UP";
        }
        Release("INVENTORY");
        Wait(400);
        return chosen;
    }

    // How far a count of the mouse turns the body and tips the look in the
    // view he is in (a first-person view turns and tips by the mouse's speed,
    // not its distance): the player moves the mouse a little each way and
    // watches, as a person gets the feel of a mouse. Felt once a view.
    struct Feel
    {
        bool felt = false;
        float x = 4.0f;
        float y = 4.0f;
    };
    Feel& FeelTheMouse()
    {
        Feel& feel = m_feel[InHeadView() ? 1 : 0];
        CLocalPlayer* player = Local();
        if (feel.felt || !player || !Soldier())
            return feel;
        feel.felt = true;
        constexpr int32_t COUNTS = 20;
        constexpr int32_t FRAMES = 5;
        const auto tried = [&](int32_t dx, int32_t dy)
        {
            const float facing = Facing();
            const float look = player->m_HeadLook.x;
            for (int32_t i = 0; i < FRAMES; ++i)
            {
                MoveMouse(dx, dy);
                Frame();
            }
            Wait(200);
            const FVEC3 moved(player->m_HeadLook.x - look, Wrap(Facing() - facing), 0.0f);
            for (int32_t i = 0; i < FRAMES; ++i)
            {
                MoveMouse(-dx, -dy);
                Frame();
            }
            Wait(200);
            return moved;
        };
        const float turned = tried(COUNTS, 0).y;
        if (std::fabs(turned) > 0.2f)
            feel.x = float(COUNTS * FRAMES) / turned;
        const float tipped = InHeadView() ? tried(0, COUNTS / 2).x : 0.0f;
        if (std::fabs(tipped) > 0.2f)
            feel.y = float(COUNTS / 2 * FRAMES) / tipped;
        return feel;
    }

private:
    static intptr_t WindowProcedure(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        // The program's own procedure takes the input and the focus; the
        // rest (the window's end among it) stays the session's.
        if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
            (message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == WM_ACTIVATE)
            return MainWndProc(window, message, wParam, lParam);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    static void Input(int32_t code, bool down)
    {
        if (InputKind(code) == INPUT_KIND_MOUSE_BUTTON)
        {
            static constexpr Uint8 kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
            const int32_t number = InputValue(code);
            if (number < 0 || number > 2)
                return;
            SDL_Event event = {};
            event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.button = kButtons[number];
            event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            SDL_PushEvent(&event);
            return;
        }
        Key(SDL_Scancode(SdlScancodeFromKeyCode(InputValue(code))), down);
    }

    // The shell's turn: the stage the campaign stands on entered. A level's
    // press-a-key screen is passed as a key passes it.
    void EnterStage()
    {
        ++m_stages;
        SetOption('u', 1);
        ShellAdvance();
        ClearOption('u');
        TestFrameClock::GameClockFromNow();
    }

    // The level's frame with nothing of the world drawn: the prompt the
    // level shows is read off as the frame would draw it (the drawing takes
    // it down, and the script shows it again while it wants it), and the menu
    // screens shown over the level (the pause menu, the result screens) are
    // drawn, as their animations run with the drawing, and so is a fade
    // between screens to its end (the fade from the pause menu back to play
    // leaves the pause menu, which lets the game run again).
    void LevelFrameUndrawn()
    {
        if (!UpdateLevel() || AppState != APPSTATE_IN_LEVEL)
            return;
        m_prompt = g_CurrentScreenId == SCREEN_IN_GAME ? std::u16string(g_ScriptMessage.text) : u"";
        // The prompt's turn of the drawing, its text left undrawn.
        DrawScriptMessages(nullptr);
        if (IsMenuScreenActive() || g_FadeOutPending || g_FadeInPending)
        {
            g_pRenderDevice->BeginScene();
            renderCurrentScreen();
            g_pRenderDevice->EndScene();
            if (g_pFeEffects)
                g_pFeEffects->Update();
        }
    }

    void Look()
    {
        for (const auto& [id, watched] : m_watched)
        {
            const bool seen = watched && AppState == APPSTATE_IN_LEVEL && InView(Object(id));
            if (!seen)
                m_seen.erase(id);
            else if (!m_seen.count(id))
                m_seen[id] = m_time;
        }
    }

    DemoLevelSession m_session;
    // The program entry's links, bound for the run and given back after it.
    std::optional<ProgramLinkSet> m_links;
    bool m_unattended = false;
    std::u16string m_prompt;
    std::map<int32_t, bool> m_held;
    std::map<HLOID, bool> m_watched;
    std::map<HLOID, uint32_t> m_seen;
    uint32_t m_time = 1;
    // When he last pulled the trigger.
    uint32_t m_pulled = 0;
    // The stages the shell has entered.
    uint32_t m_stages = 0;
    // How long the movie shown has been up.
    uint32_t m_movieShown = 0;
    Feel m_feel[2];
    Hand m_hands[2];
};
