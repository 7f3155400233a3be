// The debug keys on the demo level, pressed through the input layer as the
// player presses them: with option 'M' LSHIFT+/ switches the debug group on,
// and its keys open the doors, show the view cones, speed up time, zoom the
// view and empty the guns; without option 'M' nothing is registered. Keys
// tapped quicker than a frame go in as SDL's events, through the platform's
// window messages and the game's window procedure.

#include "Tessaro3/Core/Options.h"
#include "app/DebugKeys.h"
#include "app/ProgramEntry.h"
#include "game/controls/ControlMapper.h"
#include "game/controls/KeyMappings.h"
#include "game/player/PlayerCamera.h"
#include "movie/CameraManager.h"
#include "records/StatRecords.h"
#include "render/text/Locale.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/RecordedInput.h"
#include "support/world/RecordingVehicle.h"
#include "units/AIHandler.h"
#include "units/objects/HLODoor.h"
#include "units/weapons/HLOWeapon.h"
#include "world/Sky.h"
#include "world/WorldGlobals.h"
#include "world/env/Environment.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace
{
using namespace recorded_input;

class DemoDebugKeys : public PlayedDemoLevelTest
{
protected:
    DemoDebugKeys() : PlayedDemoLevelTest("demodebugkeys") {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetOption('M', 1);
        keyInitDebugMappings();
    }
    void TearDown() override
    {
        ClearOption('M');
        keyInitDebugMappings();
        PlayedDemoLevelTest::TearDown();
    }
};

// A key as the keyboard sends it to the program: SDL's event, which the
// platform turns into the window's keyboard message.
void SendKey(SDL_Scancode scancode, bool down, uint16_t modifiers)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = modifiers;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// One turn of the main loop: the keyboard messages waiting go to the game's
// window procedure, a frame of the level runs and the input frame ends.
void LoopFrame()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST)
            MainWndProc(message.hwnd, message.message, message.wParam, message.lParam);
    }
    DemoLevelSession::PlayFrame();
    InputEndFrame();
}

// Keys tapped between two frames: each goes down and comes up before the
// next frame runs.
void TapBetweenFrames(std::initializer_list<SDL_Scancode> chord)
{
    uint16_t modifiers = KMOD_NONE;
    for (SDL_Scancode key : chord)
    {
        if (key == SDL_SCANCODE_LSHIFT)
            modifiers |= KMOD_LSHIFT;
        SendKey(key, true, modifiers);
    }
    for (SDL_Scancode key : chord)
    {
        if (key == SDL_SCANCODE_LSHIFT)
            modifiers &= uint16_t(~KMOD_LSHIFT);
        SendKey(key, false, modifiers);
    }
    LoopFrame();
}
} // namespace

// Every row's keys are keys the key files name; no two rows share a name.
TEST(DebugKeyTable, EveryRowHasKnownKeysAndAName)
{
    int32_t count = 0;
    const DebugKeyRow* rows = GetDebugKeyTable(&count);
    ASSERT_EQ(count, 75);
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_GE(CControlMapper::KeyFromName(rows[i].key), 0) << rows[i].description;
        if (rows[i].modifier)
        {
            EXPECT_GE(CControlMapper::KeyFromName(rows[i].modifier), 0) << rows[i].description;
        }
        EXPECT_NE(rows[i].effect, nullptr) << rows[i].description;
        names.insert(rows[i].description);
    }
    EXPECT_EQ(names.size(), size_t(count));
}

TEST(DebugKeyTable, NothingIsRegisteredWithoutOptionM)
{
    ClearOption('M');
    keyInitDebugMappings();
    EXPECT_EQ(keyGetMappingCount(), 0);
    SetOption('M', 1);
    keyInitDebugMappings();
    EXPECT_EQ(keyGetMappingCount(), 75);
    EXPECT_EQ(keyGetDebugMappingsActive(), 0);
    ClearOption('M');
    keyInitDebugMappings();
}

TEST_F(DemoDebugKeys, TheDebugGroupFiresOnlyOnceSwitchedOn)
{
    // The doors opened and come to rest (O is the objectives key, so the
    // test closes them with LCTRL+C, whose C only crouches the soldier).
    auto doorsClosed = []
    {
        int32_t closed = 0, doors = 0;
        g_pHLOManager->ForEachActiveOfType(HLOTYPE_DOOR,
                                           [&](CHLO* object)
                                           {
                                               auto* door = static_cast<CHLODoor*>(object);
                                               closed += (door->doorFlags & DOOR_CLOSED) != 0;
                                               ++doors;
                                           });
        return std::pair(closed, doors);
    };
    g_pHLOManager->ForEachActiveOfType(HLOTYPE_DOOR,
                                       [](CHLO* door) { static_cast<CHLODoor*>(door)->SetClosed(0); });
    Frames(100);
    const auto [open, doors] = doorsClosed();
    ASSERT_GT(doors, 0);
    ASSERT_EQ(open, 0);
    Chord(KEY_LCTRL, KEY_C);
    EXPECT_EQ(doorsClosed().first, 0);

    Chord(KEY_LSHIFT, KEY_FORWARDSLASH);
    ASSERT_EQ(keyGetDebugMappingsActive(), 1);
    Chord(KEY_LCTRL, KEY_C);
    EXPECT_EQ(doorsClosed().first, doors);

    // F5 and F6: the master and the other sides' view-cone switches.
    Tap(KEY_F5);
    Tap(KEY_F6);
    EXPECT_EQ(g_pAIHandler->m_ViewConeDisplay.master, 1);
    EXPECT_EQ(g_pAIHandler->m_ViewConeDisplay.otherSides, 1);
    EXPECT_EQ(g_pAIHandler->m_ViewConeDisplay.ownSide, 0);

    // INSERT held: the game clock runs faster by half the real step a frame.
    const float before = g_pGameClock->GetTimeScale();
    Hold(KEY_INSERT, 10);
    EXPECT_GT(g_pGameClock->GetTimeScale(), before);
    EXPECT_LE(g_pGameClock->GetTimeScale(), 5.0f);

    Chord(KEY_LSHIFT, KEY_FORWARDSLASH);
    EXPECT_EQ(keyGetDebugMappingsActive(), 0);
}

// LCTRL+Z fires "Zero Ammo" (always), and with the debug group on also
// "Jump to next local player" (back to the only player).
TEST_F(DemoDebugKeys, ZeroAmmoIsAlwaysOn)
{
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_NE(rifleman->heldItem, nullptr);
    ASSERT_TRUE(rifleman->heldItem->IsFirearm());
    ASSERT_GT(rifleman->heldItem->GetCount(), 0u);
    Chord(KEY_LCTRL, KEY_Z);
    EXPECT_EQ(rifleman->heldItem->GetCount(), 0u);
    EXPECT_EQ(currentLocalPlayer, 0);
}

// The view steps 10 degrees between 1 and 70 without an optic; a sniper's
// scope goes straight to its end, pushing the fog out 3000 and back.
TEST_F(DemoDebugKeys, TheZoomStepsTheCurrentPlayersView)
{
    const int32_t camera = player->m_pCamera->m_CameraId;
    g_pCameraManager->SetFieldOfView(camera, 65.0f);
    zoomInPlayerView();
    EXPECT_FLOAT_EQ(g_pCameraManager->GetFieldOfView(camera), 70.0f);
    zoomInPlayerView();
    EXPECT_FLOAT_EQ(g_pCameraManager->GetFieldOfView(camera), 70.0f);
    zoomOutPlayerView();
    EXPECT_FLOAT_EQ(g_pCameraManager->GetFieldOfView(camera), 60.0f);
    g_pCameraManager->SetFieldOfView(camera, 5.0f);
    zoomOutPlayerView();
    EXPECT_FLOAT_EQ(g_pCameraManager->GetFieldOfView(camera), 1.0f);
    // A level script's head-camera zoom: "in" narrows, "out" widens.
    g_pCameraManager->SetFieldOfView(camera, 40.0f);
    g_ScriptFunctionTable.ZoomHeadCamIn();
    EXPECT_FLOAT_EQ(g_pCameraManager->GetFieldOfView(camera), 30.0f);
    g_ScriptFunctionTable.ZoomHeadCamOut();
    g_ScriptFunctionTable.ZoomHeadCamOut();
    EXPECT_FLOAT_EQ(g_pCameraManager->GetFieldOfView(camera), 50.0f);

    // The sniper with his rifle in hand, in the first-person view.
    CHLOGrunt* sniper = Soldier(402);
    ASSERT_NE(sniper->heldItem, nullptr);
    ASSERT_TRUE(sniper->heldItem->IsWeapon());
    const WeaponStats* stats = static_cast<CHLOWeapon*>(sniper->heldItem)->GetWeaponStats();
    ASSERT_EQ(stats->weaponClass, WEAPON_SNIPER_RIFLE);
    player->SwitchToSoldier(sniper);
    Frames(2);
    player->m_pCamera->SetMode(PLAYER_CAMERA_HEAD);
    g_pCameraManager->SetFieldOfView(camera, float(stats->fieldOfView));
    const float fogStart = g_pSky->GetFogStart();
    zoomOutPlayerView();
    EXPECT_FLOAT_EQ(g_pCameraManager->GetFieldOfView(camera), float(stats->minFOV));
    EXPECT_FLOAT_EQ(g_pSky->GetFogStart(), fogStart + 3000.0f);
    zoomInPlayerView();
    EXPECT_FLOAT_EQ(g_pCameraManager->GetFieldOfView(camera), float(stats->fieldOfView));
}

// LSHIFT+L (always on) steps the language and reads the level's texts again
// in it; the level's compiled texts list no languages, so the step comes
// back to the first.
TEST_F(DemoDebugKeys, ToggleLanguageReadsTheLevelsTextsAgain)
{
    ASSERT_NE(g_pLocale, nullptr);
    ASSERT_EQ(g_pLocale->IsCompiled(), 1);
    const uint32_t id = CLocale::GetTextId("GEN_LOADING");
    auto text = [&]
    {
        std::string out;
        for (const char16_t* c = g_pLocale->GetString(id); c && *c; ++c)
            out += char(*c < 128 ? *c : '?');
        return out;
    };
    ASSERT_EQ(text(), "Loading...");
    // French texts in place, as a player who chose French has them.
    g_pLocale->m_CurrentLanguage = 1;
    ASSERT_TRUE(g_pLocale->LoadCompiledBinary(g_pEnvironment->GetLevelFileName("BLF"), 1));
    ASSERT_EQ(text(), "Chargement...");
    Chord(KEY_LSHIFT, KEY_L);
    EXPECT_EQ(g_pLocale->m_CurrentLanguage, 0);
    EXPECT_EQ(text(), "Loading...");
}

// "Fire vehicle weapon" (LALT+F): the first flying vehicle of side 1 takes
// the first vehicle of side 0 as its burst's target with its second weapon,
// and time runs at a tenth; without a flying vehicle nothing happens.
TEST_F(DemoDebugKeys, FireVehicleWeaponAimsTheEnemyAircraftAtTheFirstOwnVehicle)
{
    // The yard's helicopter out of play: no aircraft of side 1 is left.
    CHLO* yardHelicopter = g_pHLOManager->GetHLOByID(114);
    ASSERT_NE(yardHelicopter, nullptr);
    yardHelicopter->SetActive(0);
    Chord(KEY_LSHIFT, KEY_FORWARDSLASH);
    const float scale = g_pGameClock->GetTimeScale();
    Chord(KEY_LALT, KEY_F);
    EXPECT_FLOAT_EQ(g_pGameClock->GetTimeScale(), scale) << "no aircraft of side 1";
    // The burst is fired (and forgotten) on the helicopter's next frame: the
    // request is read when its missiles go back on.
    struct Gunship : RecordingVehicle
    {
        using RecordingVehicle::RecordingVehicle;
        void RearmHellfires() override
        {
            target = fireTarget;
            weapon = fireWeapon;
        }
        CHLO* target = nullptr;
        int32_t weapon = VEHICLE_NO_WEAPON;
    } helicopter(PROPULSION_APACHE, 1, 950);
    helicopter.Join();
    Chord(KEY_LALT, KEY_F);
    EXPECT_NE(helicopter.target, nullptr);
    EXPECT_EQ(helicopter.target, g_pHLOManager->GetFirstActive(0, HLOTYPE_VEHICLE));
    EXPECT_EQ(helicopter.weapon, 1);
    EXPECT_FLOAT_EQ(g_pGameClock->GetTimeScale(), 0.1f);
    helicopter.Leave();
    g_pGameClock->SetTimeScale(scale);
}

// Keys the keyboard taps quicker than a frame, sent as SDL's events through
// the platform's window messages: LSHIFT+/ switches the debug group once for
// each tap (the modifier counts as down in the frame it was let go), and a
// tap of F5 or KP_9 fires its key once.
TEST_F(DemoDebugKeys, KeysTappedBetweenTwoFramesFireOnceEach)
{
    for (int32_t tap = 1; tap <= 3; ++tap)
    {
        TapBetweenFrames({SDL_SCANCODE_LSHIFT, SDL_SCANCODE_SLASH});
        EXPECT_EQ(keyGetDebugMappingsActive(), tap % 2) << "tap " << tap;
        LoopFrame();
        EXPECT_EQ(keyGetDebugMappingsActive(), tap % 2) << "tap " << tap << ", a frame on";
        EXPECT_EQ(KeyDown(KEY_LSHIFT) || KeyDown(KEY_FORWARDSLASH), 0) << "tap " << tap;
    }
    ASSERT_EQ(keyGetDebugMappingsActive(), 1);
    // F5 flips the view-cone display once a tap; KP_9, tapped as a keyboard
    // without Num Lock sends it (Num Lock around it), fires between them.
    const int32_t cones = g_pAIHandler->m_ViewConeDisplay.master;
    for (int32_t tap = 1; tap <= 3; ++tap)
    {
        TapBetweenFrames({SDL_SCANCODE_F5});
        EXPECT_EQ(g_pAIHandler->m_ViewConeDisplay.master, cones ^ (tap % 2)) << "tap " << tap;
        EXPECT_EQ(keyGetLastFiredKey(), KEY_F5) << "tap " << tap;
        TapBetweenFrames({SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_KP_9});
        EXPECT_EQ(keyGetLastFiredKey(), KEY_KP_9) << "tap " << tap;
        LoopFrame();
        EXPECT_EQ(g_pAIHandler->m_ViewConeDisplay.master, cones ^ (tap % 2))
            << "tap " << tap << ", a frame on";
    }
}
