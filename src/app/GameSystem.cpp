#include "app/GameSystem.h"
#include "app/DebugKeys.h"
#include "app/ProfileSettings.h"
#include "app/level/LevelStop.h"
#include "script/MovieEvents.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "Screens/Menus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/SquadShowcase.h"
#include "Screens/ingame/MissionMenu.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/ingame/PlayerMessages.h"
#include "Screens/ingame/SoldierMenu.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "anim/AnimManager.h"
#include "anim/JointTable.h"
#include "anim/PRSAnim.h"
#include "app/CommandLine.h"
#include "app/DataTables.h"
#include "app/DeviceSettings.h"
#include "app/FrameDispatcher.h"
#include "app/Loader.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/StartupTrace.h"
#include "app/level/LevelFrame.h"
#include "app/links/CombatLinks.h"
#include "app/links/GameSaveLink.h"
#include "app/links/MapMissionLink.h"
#include "app/links/MenuProfileLink.h"
#include "app/links/MissionProfileLink.h"
#include "app/links/ReviewLink.h"
#include "engine/EngineRoot.h"
#include "game/DifficultySettings.h"
#include "game/Game.h"
#include "game/GameCallbacks.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/GruntBodyLinks.h"
#include "game/GruntKeyLinks.h"
#include "game/TimedEventShots.h"
#include "game/UserFolder.h"
#include "game/controls/Cheat.h"
#include "game/controls/ControlMapper.h"
#include "game/controls/KeyMappings.h"
#include "game/mission/GuardAreas.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionUnitQueries.h"
#include "game/player/HudPanels.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerViewOverlay.h"
#include "game/stats/StatTables.h"
#include "movie/CameraManager.h"
#include "platform/system/PlatformSystem.h"
#include "platform/time/PlatformTime.h"
#include "platform/win/Win.h"
#include "render/Camera.h"
#include "render/OrderTable.h"
#include "render/RenderDevice.h"
#include "render/Shaders.h"
#include "render/screen/ScreenEffects.h"
#include "render/screen/Video.h"
#include "render/text/FadeMessages.h"
#include "render/text/GlyphMap.h"
#include "render/text/Locale.h"
#include "render/text/RenderSpriteDevice.h"
#include "render/text/ScreenText.h"
#include "render/text/SpriteRender.h"
#include "render/text/Terminal.h"
#include "render/text/TextRender.h"
#include "render/text/TextTicker.h"
#include "render/text/WorldText.h"
#include "render/textures/TextureManager.h"
#include "routing/CoverPointManager.h"
#include "routing/MarkerManager.h"
#include "routing/WaypointManager.h"
#include "rules/RuleSet.h"
#include "script/AnimSlots.h"
#include "script/CutSceneControl.h"
#include "script/LevelScriptInterface.h"
#include "script/LoaderServices.h"
#include "script/MovieEvents.h"
#include "script/ScriptActors.h"
#include "script/ScriptUpwardCalls.h"
#include "sound/MovieSound.h"
#include "sound/SoundManager.h"
#include "units/GameStats.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/TimedEventList.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/Sky.h"
#include "world/SwitchManager.h"
#include "world/effects/AATracerManager.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/MarkerPairList.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/RepellerManager.h"
#include "world/effects/TrailManager.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/Environment.h"

#include <utility>

CGame* g_pGame = nullptr;
CCheat* g_pCheat = nullptr;
CRepellerManager* g_pRepellerManager = nullptr;
CTimedEventList* g_pTimedEventList = nullptr;
CWorldText* g_pWorldText = nullptr;
CScreenText* g_pScreenText = nullptr;
CAATracerManager* g_pAATracerManager = nullptr;
CAnimManager* g_pGameAnimManager = nullptr;
CSpriteRender* g_pSmallFontSheet = nullptr;
CSpriteRender* g_pMediumFontSheet = nullptr;
CSpriteRender* g_pLargeFontSheet = nullptr;
CTextRender* g_pSmallFont = nullptr;
CTextRender* g_pMediumFont = nullptr;
CTextRender* g_pLargeFont = nullptr;
CSpriteRender* g_pInterfaceSheet = nullptr;
CSpriteRender* g_pEffectsSheet = nullptr;
void* g_ViewportCameraSlots[4] = {};
int32_t g_LaunchCancelled = 0;
ScreenLayout g_ScreenLayout = {};

namespace
{
// The start-up's own objects are tracked under this category.
constexpr int START_CATEGORY = 38;
constexpr float PARTICLE_GRAVITY = 981.00006f;
// The particle pool: 250 particles (48,000 bytes of 192-byte records).
constexpr int32_t PARTICLE_CAPACITY = 250;
constexpr uint32_t MESSAGE_TICKER_COLOUR = 0xFF8CB48C;
// The characters whose kerning the fonts leave alone.
constexpr const char* KERNING_EXCLUSIONS = "14!\"'#$&`()*,.-/:;<=>?[]+~_`";

// The desktop's screen-saver and power-saving switches as they were before the
// start-up turned them off.
struct SavedScreenSaver
{
    int32_t saved;
    int32_t screenSave;
    int32_t powerOff;
    int32_t lowPower;
};
SavedScreenSaver s_ScreenSaver = {};

// One start-up object: null when its step fails (as when its allocation does).
template <class T, class... Args> T* Make(const char* step, Args&&... args)
{
    if (StartupTrace(step))
        return nullptr;
    return TrackedNew<T>("initGameSystem", START_CATEGORY, std::forward<Args>(args)...).release();
}

template <class T> void Release(const char* step, T*& object)
{
    if (!object)
        return;
    StartupTrace(step);
    TrackedDelete("gameShutDown", object);
}

void NoCheat() {}

void SaveAndDisableScreenSaver()
{
    StartupTrace("ScreenSaver");
    int32_t values[3] = {1, 1, 1};
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &values[0], 0);
    SystemParametersInfoA(SPI_GETPOWEROFFACTIVE, 0, &values[1], 0);
    SystemParametersInfoA(SPI_GETLOWPOWERACTIVE, 0, &values[2], 0);
    s_ScreenSaver = {1, values[0], values[1], values[2]};
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, SPIF_SENDCHANGE);
    SystemParametersInfoA(SPI_SETPOWEROFFACTIVE, 0, nullptr, SPIF_SENDCHANGE);
    SystemParametersInfoA(SPI_SETLOWPOWERACTIVE, 0, nullptr, SPIF_SENDCHANGE);
}

void RestoreScreenSaver()
{
    if (!s_ScreenSaver.saved)
        return;
    StartupTrace("~ScreenSaver");
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, uint32_t(s_ScreenSaver.screenSave), nullptr,
                          SPIF_SENDCHANGE);
    SystemParametersInfoA(SPI_SETPOWEROFFACTIVE, uint32_t(s_ScreenSaver.powerOff), nullptr, SPIF_SENDCHANGE);
    SystemParametersInfoA(SPI_SETLOWPOWERACTIVE, uint32_t(s_ScreenSaver.lowPower), nullptr, SPIF_SENDCHANGE);
    s_ScreenSaver.saved = 0;
}

// The input devices are the one system made without an allocation of ours.
int32_t s_InputMade = 0;

void ReleaseInput()
{
    if (!s_InputMade)
        return;
    StartupTrace("~Input");
    InputRelease();
    s_InputMade = 0;
}

int32_t s_Started = 0;
// The sprite device every sheet and font of the interface draws through.
CRenderSpriteDevice* s_pSpriteDevice = nullptr;
CMovieSound* s_pMovieSound = nullptr;
int32_t s_EngineMade = 0;
int32_t s_ControlMapperMade = 0;
int32_t s_UserFolderMade = 0;

void ReadPathList(const char* step)
{
    if (IsOptionSet('d'))
        return;
    StartupTrace(step);
    LoadPathList("PathList.ini");
}

// One font: its sheet over the interface textures and a text renderer bound
// to glyphs [0, end).
void MakeFont(const char* step, const char* sheetName, const char* kerningName, int32_t end,
              int32_t heightLimit, CSpriteRender*& sheet, CTextRender*& font)
{
    sheet = Make<CSpriteRender>(step, s_pSpriteDevice);
    if (!sheet)
        return;
    sheet->Read(sheetName, 0);
    font = TrackedNew<CTextRender>("initGameSystem", START_CATEGORY, GetGlyphMapPages(), GLYPH_MAP_PAGES,
                                   GLYPH_PAGE_SIZE)
               .release();
    if (!font)
        return;
    font->SetFont(sheet, 0, end, 5, heightLimit);
    font->LoadKerning(kerningName, KERNING_EXCLUSIONS);
}

// The engine's animation cache serves the loader; the game's stands in
// while the engine has none.
CAnim* LoaderAddAnimation(const char* path)
{
    CAnimManager* manager = g_pAnimManager ? g_pAnimManager : g_pGameAnimManager;
    return manager ? manager->AddAnimation(path) : nullptr;
}

CSpriteRender* MakeSheet(const char* step, const char* name, uint32_t flags)
{
    CSpriteRender* sheet = Make<CSpriteRender>(step, s_pSpriteDevice);
    if (sheet)
        sheet->Read(name, flags);
    return sheet;
}
// The game rules' calls into the front end and the level script.
void InstallGameCalls()
{
    g_pfnHLOLevelEvent = SendHLOLevelEvent;
    g_GameCalls.menuFlow = getMenuFlow;
    g_GameCalls.goToScreen = goToScreen;
    g_GameCalls.clearPendingSwitch = []
    {
        g_FadeOutPending = 0;
        g_FadeInPending = 0;
    };
    g_GameCalls.levelScriptBound = [] { return GetLevelCallbacks() ? 1 : 0; };
    g_GameCalls.levelEvent = [](int32_t code, int32_t* args)
    {
        LevelCallbacks* callbacks = GetLevelCallbacks();
        return callbacks && callbacks->LevelEvent ? callbacks->LevelEvent(code, args) : 0;
    };
    // The inventory key asks the screen switch's lock; the carousels scroll
    // with the menus' axis tests.
    g_GameCalls.screenSwitchLocked = isScreenSwitchLocked;
    g_GameCalls.menuAxisUp = menuAxisUp;
    g_GameCalls.menuAxisDown = menuAxisDown;
    // The level scripts' screen calls and music cues.
    g_ScriptUpwardCalls.setupGameScreen = []() -> int32_t
    {
        CMenuScreen* screen = getMenuScreen(SCREEN_IN_GAME);
        return screen && screen->Setup() ? 1 : 0;
    };
    g_ScriptUpwardCalls.setScreenSwitchLocked = setScreenSwitchLocked;
    g_ScriptUpwardCalls.goToScreen = goToScreen;
    g_ScriptUpwardCalls.interfaceBank = getInterfaceSoundBank;
    g_ScriptUpwardCalls.languageVariant = [] { return g_UniformVariant; };
    g_GameCalls.restoringSavedGame = [] { return g_pGame && g_pGame->IsRestorePending() ? 1 : 0; };
    g_GameCalls.setScreenSwitchLocked = setScreenSwitchLocked;
    g_GameCalls.restoreGameViews = []
    {
        setupGameScreen();
        SetupPlayerCameras(g_pRenderDevice ? g_pRenderDevice->GetViewportCount() : 1);
    };
    InstallCutSceneControl();
    // The players' pause key waits for the end of a screen fade; the
    // soldiers read the players who control them.
    g_PlayerScreenCalls.screenFading = [] { return g_FadeOutPending || g_FadeInPending ? 1 : 0; };
    // The players walk the in-game screen's squad list.
    g_PlayerScreenCalls.getSquadMember = getSquadMember;
    g_PlayerScreenCalls.cycleSquadMember = cycleSquadMember;
    g_PlayerScreenCalls.refreshGameScreenUnit = refreshGameScreenUnit;
    g_PlayerScreenCalls.firstAvailableSquadMember = firstAvailableSquadMember;
    g_PlayerScreenCalls.nextSquadMember = nextSquadMember;
    // Back on the game screen from the pause or objectives menu, the menus
    // take input again.
    g_PlayerScreenCalls.clearMenuInputConsumed = clearSelectionHighlight;
    // The soldiers' squad slots follow the two-player mode and its split.
    g_GruntSquadSlotLinks.twoPlayerSplit = []() -> int32_t
    { return g_SplitScreenSettings.m_SplitScreen ? g_SplitScreenSettings.m_LayoutKind : -1; };
    g_GruntSquadSlotLinks.squadSlotChanged = setupGameScreen;
    InstallPlayerUnitLinks();
    InstallPlayerOverlayLinks();
    InstallPlayerContextLinks();
    InstallGruntInteractionLinks();
    InstallGruntKeyLinks();
    // The objectives ask the units for health, deaths and regions.
    InstallMissionUnitQueries();
    // The units ask the level's guard areas where objects stand.
    InstallGuardAreaLinks();
    // The soldiers' landings raise dust through the timed callback ring.
    InstallGruntBodyLinks();
    // A line a level script gave a face animation of its own plays it.
    g_GruntSpeechLinks.scriptKeyAnim = [](int32_t line) { return FindScriptKeyAnim(uint32_t(line)); };
    g_MissionWorldCalls.uniformSet = [] { return g_UniformVariant; };
    InstallHudUnitCalls();
}
} // namespace

int32_t initGameSystem()
{
    g_LaunchCancelled = 0;
    s_Started = 1;
    // 1: the joint-name and connector-name tables of the animation system;
    // the loader's animation slots load through the animation cache.
    animSetJointNameTable(g_GameJointNames, GAME_JOINT_COUNT);
    animSetConnectorNameTable(g_GameConnectorNames);
    g_LoaderServices.AddAnimation = LoaderAddAnimation;
    // 2: the world's name tables belong to the world; then the desktop's screen saver.
    SaveAndDisableScreenSaver();

    // 3: Global Heap, random tables, input, the working directory.
    g_pGlobalHeap = Make<CLinearBuffer>("GlobalHeap", 1024000, "Global Heap");
    StartupTrace("RandomTables");
    CoreInitRandomTables(uint32_t(PlatformCalendarSeconds()));
    if (!StartupTrace("Input"))
    {
        s_InputMade = InputInitialise(g_hInstance, g_hMainWindow) ? 1 : 0;
        SetJoystickAxisThresholds(0.3f, 0.0f, 0.0f, 0.0f);
    }
    SetWorkDirectory();
    // 4
    ReadPathList("PathList");
    // 5
    g_pLocale = Make<CLocale>("CLocale");
    g_pMission = Make<CMission>("CMission");
    installMapMissionLink();
    installReviewLink();
    InstallCombatLinks();
    InstallGameCalls();
    InstallMovieEvents();

    // 6: the engine; the render device shows the launch dialog through the callback.
    int32_t replay = g_pMission ? g_pMission->m_Replay : 0;
    s_EngineMade = 1;
    if (StartupTrace("OrvaneCreate") ||
        !OrvaneCreate(g_hInstance, g_hMainWindow, DeviceSelectCallback, 1, replay))
    {
        ReleaseInput();
        if (!g_LaunchCancelled)
            ReportStartupFailure("Failed to initialise Orvane");
        return 0;
    }
    // The frames draw and present on the device the engine has just made.
    InstallFrameDeviceLink();
    // 7: the shrub thinning of the less-shrubs setting belongs to the environment.

    // 8
    SetWorkDirectory();
    if (!StartupTrace("UserFolder"))
        s_UserFolderMade = initUserFolder();
    if (!StartupTrace("ControlMapper"))
    {
        CreateControlMapper();
        s_ControlMapperMade = 1;
    }
    ClipCursorToWindow();
    for (void*& slot : g_ViewportCameraSlots)
        slot = nullptr;

    // 9: rows 11 to 31.
    g_pGame = Make<CGame>("CGame");
    // The current profile: the menus create, choose, load and save it.
    g_pProfileSettings = Make<CProfileSettings>("CProfileSettings");
    installMenuProfileLink();
    installMissionProfileLink();
    installGameSaveLink();
    g_pDifficultySettings = Make<CDifficultySettings>("CDifficultySettings");
    g_pCheat = Make<CCheat>("CCheat");
    StartupTrace("CLoader");
    g_Loader = CLoader();
    g_pGameStats = Make<CGameStats>("CGameStats");
    g_pSoundManager = Make<CSoundManager>("CSoundManager");
    if (g_pSoundManager && (StartupTrace("CSoundManager::Initialise") || !g_pSoundManager->Initialise()))
        ReportError("Failed to initialise SoundManager!");
    g_pRepellerManager = Make<CRepellerManager>("CRepellerManager", 225);
    g_pTimedEventList = Make<CTimedEventList>("CTimedEventList", 10);
    InstallTimedEventShots();
    g_pWaypointManager = Make<CWaypointManager>("CWaypointManager");
    StartupTrace("LadderList");
    g_LadderList.Clear();
    g_pWorldText = Make<CWorldText>("CWorldText", 16);
    g_pScreenText = Make<CScreenText>("CScreenText", 24);
    g_pFadeMessages = Make<CFadeMessages>("CFadeMessages", 48);
    g_pCoverPointManager = Make<CCoverPointManager>("CCoverPointManager");
    // The level file hands its waypoint, cover point and route marker
    // sections to the routing managers.
    g_RoutingSectionReaders = {
        [](char** cursor, int32_t version, int32_t replay)
        { return g_pWaypointManager ? g_pWaypointManager->Read(cursor, version, replay) : 0; },
        [](char** cursor, int32_t version)
        { return g_pCoverPointManager ? g_pCoverPointManager->Read(cursor, version) : 0; },
        CMarkerManager::ReadText,
    };
    g_pWorldEventRing = Make<CWorldEventRing>("CWorldEventRing", 50);
    if (g_pWorldEventRing)
        g_pWorldEventRing->SetClock(g_pGameClock);
    g_pExplosionManager = Make<CExplosionManager>("CExplosionManager", 20);
    if (g_pExplosionManager)
    {
        g_pExplosionManager->SetClock(g_pGameClock);
        // Blasts shake the cameras near them.
        g_pExplosionManager->SetCameraShakeHook(
            [](const FVEC3& point, float range, float magnitude, float delay, float duration)
            {
                if (g_pCameraManager)
                    g_pCameraManager->ShakeCamerasNear(point, range, magnitude, delay, duration);
            });
    }
    // Row 27: the 32 trails the tracer rounds and particle groups draw, with the
    // game clock, and the level's anti-aircraft guns that fire them.
    g_pTrailManager = Make<CTrailManager>("CAATracerManager", 32);
    if (g_pTrailManager)
    {
        g_pTrailManager->SetClock(g_pGameClock);
        g_pAATracerManager = TrackedNew<CAATracerManager>("initGameSystem", START_CATEGORY, 32).release();
        if (g_pAATracerManager)
        {
            g_pAATracerManager->SetClock(g_pGameClock);
            g_pfnReadTracerSection = [](char** cursor, int32_t version)
            {
                return g_pAATracerManager ? g_pAATracerManager->Read(cursor, version)
                                          : SkipTracerSection(cursor, version);
            };
        }
    }
    g_pParticleGroupManager = Make<CParticleGroupManager>("CParticleGroupManager", 50, PARTICLE_GRAVITY);
    if (g_pParticleGroupManager)
    {
        g_pParticleGroupManager->SetClock(g_pGameClock);
        // Groups keep game callback codes in saved games, never pointers.
        g_pParticleGroupManager->SetGameCallbacks(getGameCallback, getGameCallbackCode);
        InstallGameCallbacks();
        InstallGruntDamageLinks();
        g_ImpactLinks.interfaceBank = getInterfaceSoundBank;
        g_ImpactLinks.countSceneryHit = []
        {
            if (g_pGameStats)
                g_pGameStats->Add(CGameStats::SHOTS_HIT_SCENERY);
        };
        g_ImpactLinks.corpseManager = [] { return g_pCorpseManager; };
        // The anti-aircraft guns' rounds fly as particle groups.
        if (g_pAATracerManager)
            g_pAATracerManager->SetFireCallback(CParticleGroupManager::FireTracer, g_pParticleGroupManager);
        // A lever thrown opens the doors it is linked to.
        SetSwitchCallback(DoorSwitchCallback);
    }
    if (!StartupTrace("TrackedValues"))
        TrackedValuesCreate();
    g_pParticleSystem =
        Make<CParticleSystem>("CParticleSystem", g_ParticleTypes, PARTICLE_CAPACITY, g_pGameClock);
    g_pAttachedEmitters = Make<CAttachedEmitters>("CAttachedEmitters", 15, 8);

    // 10-11: rows 32 and 33. The game's callback look-up belongs to the game rules.
    StartupTrace("DeviceSettings");
    if (g_pRenderDevice)
        g_pRenderDevice->SetUseDeviceBuffers(1);
    if (CCamera* camera = CCamera::GetCurrent())
    {
        camera->SetFov(70.0f, 8.0f, 6400.0f);
        camera->SetDefaultFov(70.0f);
        camera->SetFarDistance(6400.0f);
    }

    // 12: rows 34 to 43.
    g_pScreenEffects = Make<CScreenEffects>("CScreenEffects", -1);
    for (int32_t view = 0; view < VIEWPORT_EFFECTS; ++view)
        g_pViewScreenEffects[view] = Make<CScreenEffects>("CScreenEffects", view);
    g_pTerminal = Make<CTerminal>("CTerminal", g_pRenderDevice, g_pGameClock, g_pInterfaceClock, nullptr,
                                  g_pScreenEffects, 10);
    if (!StartupTrace("LocalPlayers"))
    {
        g_pPlayerManager->RemoveAll();
        g_pPlayerManager->AddPlayer();
        if (IsOptionSet('p'))
            g_pPlayerManager->AddPlayer();
    }
    g_pHLOManager = Make<CHLOManager>("CHLOManager", 3, 10, 1);
    g_pEmitterManager = Make<CEmitterManager>("CEmitterManager", 40);
    g_pGameAnimManager = Make<CAnimManager>("CAnimManager");
    for (int32_t i = 0; i < 2; ++i)
        g_pTextTicker[i] = Make<CTextTicker>("CTextTicker", g_pScreenText, i);
    g_pMessageTicker = Make<CMessageTicker>("CMessageTicker", MESSAGE_TICKER_COLOUR, 3);
    // The squad showcase types its announcements on the heads-up ticker.
    g_pfnHudTextTicker = []() -> CTextTicker* { return g_pTextTicker[0]; };
    g_pfnScreenTextTicker = [](int32_t n) -> CTextTicker*
    { return n == 0 || n == 1 ? g_pTextTicker[n] : nullptr; };

    // 13
    SetWorkDirectory();
    ReadPathList("PathListAgain");

    // 14: the debug key mappings (registered with option 'M' only).
    keyRemoveAllMappings();
    keyInitDebugMappings();

    // 15: the state rule tables; a table that fails is reported and left out.
    g_pUpperBodyRules = Make<CRuleSet>("CRuleSet");
    if (g_pUpperBodyRules)
        g_pUpperBodyRules->Load("UpperBodyStateRules.txt");
    g_pMovementRules = Make<CRuleSet>("CRuleSet");
    if (g_pMovementRules)
        g_pMovementRules->Load("MovementStateRules.txt");
    g_pVehicleRules = Make<CRuleSet>("CRuleSet");
    if (g_pVehicleRules)
        g_pVehicleRules->Load("VehicleStateRules.txt");

    // 16-18: the fonts, the in-game sprite sheet, the terminal's font, all drawn
    // through the render device with the interface textures.
    if (g_pRenderDevice && g_pBackdropTextureManager)
        s_pSpriteDevice = TrackedNew<CRenderSpriteDevice>("initGameSystem", START_CATEGORY, g_pRenderDevice,
                                                          CCamera::GetCurrent(), g_pBackdropTextureManager,
                                                          g_pScreenEffects)
                              .release();
    MakeFont("MediumFont", "font_m.img", "font_m.krn", 200, 0, g_pMediumFontSheet, g_pMediumFont);
    MakeFont("SmallFont", "font_s.img", "font_s.krn", 245, 17, g_pSmallFontSheet, g_pSmallFont);
    MakeFont("LargeFont", "font_l.img", "font_l.krn", 245, 17, g_pLargeFontSheet, g_pLargeFont);
    g_pInterfaceSheet = MakeSheet("InterfaceSheet", "zeb_int.img", 2);
    if (g_pTerminal)
        g_pTerminal->SetContext(g_pRenderDevice, g_pGameClock, g_pInterfaceClock, g_pSmallFont,
                                g_pScreenEffects);
    if (g_pWorldText)
        g_pWorldText->SetFont(g_pMediumFont);
    for (CScreenText* block : {g_pScreenText, static_cast<CScreenText*>(g_pFadeMessages)})
        if (block)
        {
            block->SetFont(g_pMediumFont);
            block->SetEffects(g_pScreenEffects);
        }
    CScreenEffects::SetMessageFont(g_pMediumFont);

    // 19: the video player, none with option h.
    if (!IsOptionSet('h') && !StartupTrace("CVideo"))
    {
        g_pVideo = CVideo::Create();
        // Movie sound tracks play through the game's sound device.
        if (g_pVideo && g_pSoundManager && g_pSoundManager->GetDevice())
        {
            s_pMovieSound =
                TrackedNew<CMovieSound>("initGameSystem", START_CATEGORY, g_pSoundManager->GetDevice())
                    .release();
            MovieSetSoundSystem(s_pMovieSound);
        }
    }

    // 20: the screen overlay effects and the menu font height.
    StartupTrace("ScreenOverlayEffects");
    InitScreenOverlayEffects();
    StartupTrace("MenuFontHeight");
    SetMenuFonts(g_pSmallFont, g_pMediumFont, g_pLargeFont, g_pInterfaceSheet);
    measureMenuFontHeight();

    // 21
    g_pEffectsSheet = MakeSheet("EffectsSheet", "Effects.img", 2);
    // The heads-up display and the players' screens draw on the interface
    // sheet and the effects sheet with the menu fonts.
    g_HudSheets.effects = g_pEffectsSheet;
    g_HudSheets.interfaceSheet = g_pInterfaceSheet;
    g_HudSheets.smallFont = g_pSmallFont;
    g_HudSheets.screenFonts[0] = g_pSmallFont;
    g_HudSheets.screenFonts[1] = g_pMediumFont;
    g_HudSheets.screenFonts[2] = g_pLargeFont;
    g_HudSheets.terminal = g_pTerminal;
    g_HudSheets.drawMenuFrame = drawMenuFrame;
    for (CLocalPlayer& player : g_pPlayerManager->m_Players)
        player.SetScreenRenderContext(g_pSmallFont, g_pLargeFont, g_pInterfaceSheet, g_HudSheets.sounds);
    if (g_pVertexShaderManager)
        g_pVertexShaderManager->LoadAll();
    if (g_pPixelShaderManager)
        g_pPixelShaderManager->LoadAll();

    // 23: the front-end backdrop, then every pending interface texture.
    StartupTrace("Backdrop");
    g_pFeEffects->InitialiseBackdrop();
    g_pFeEffects->RefreshSpriteSheets();
    g_pfnSetSquadMemberModel = [](int32_t member, CHLOGrunt* soldier)
    {
        if (g_pFeEffects)
            g_pFeEffects->SetSquadMemberModel(member, soldier);
    };
    if (g_pBackdropTextureManager)
    {
        StartupTrace("InterfaceTextures");
        g_pBackdropTextureManager->LoadPending(nullptr, 0);
    }

    // 24-25
    StartupTrace("Menus");
    createGameMenus();
    InstallQuestionCalls();
    // The pause menu rescales the interface sheet as play draws it.
    g_pfnRescaleSpriteLayer = [] { SetSpriteScreenScale(g_pInterfaceSheet); };
    g_pfnResetProfileSettings = []
    {
        if (g_pProfileSettings)
            g_pProfileSettings->SetDefaults();
    };
    g_pfnSetDifficultyLevel = [](int32_t level)
    {
        if (g_pDifficultySettings)
            g_pDifficultySettings->level = level;
    };
    StartupTrace("HLOCallbacks");
    InstallHLOCallbacks();
    g_GruntAnimSlots = {FindAnimSlot, [](int32_t slot) -> const CAnim* {
                            return slot >= 0 && slot < ANIM_SLOT_COUNT ? AnimSlotTable[slot].anim : nullptr;
                        }};
    ResetGruntAnimSlots();
    if (g_pCheat)
    {
        StartupTrace("Cheats");
        g_pCheat->AddCheat("test", NoCheat);
        g_pCheat->AddCheat("problem", NoCheat);
    }

    // 26: a stat table that fails ends the program, with the loader's reason.
    if (StartupTrace("DataTables") || !LoadDataTables())
    {
        ReportStartupFailure("Failed to load the data tables.\n%s", GetDataTablesFailure());
        return 0;
    }

    // 27: both clocks run; the render device scrolls by the game clock.
    StartupTrace("RunClocks");
    if (g_pGameClock)
        g_pGameClock->SetRunning(1);
    if (g_pInterfaceClock)
        g_pInterfaceClock->SetRunning(1);
    if (g_pRenderDevice)
        g_pRenderDevice->SetScrollClock(g_pGameClock);
    if (g_pTerminal)
        g_pTerminal->Clear();

    // 28: option s is the European variant.
    StartupTrace("LanguageVariant");
    SetLanguageVariant(IsOptionSet('s') ? 0 : 1);

    // 29: trails draw with sprite 27 of the effects sheet.
    if (g_pOrderTable)
        g_pOrderTable->SetTrailSprite(g_pEffectsSheet, 27);
    // The environment's glows and the sky's sun, moon and night-vision glow.
    GiveGlowSprites();
    // 30-31
    StartupTrace("SoundThread");
    StartSoundThread();
    StartupTrace("ScreenLayout");
    ComputeScreenLayout();
    ShowWindow(g_hMainWindow, SW_SHOWNORMAL);
    return 1;
}

void ComputeScreenLayout()
{
    g_ScreenLayout.marginLeft = 5;
    g_ScreenLayout.marginTop = 5;
    float width = g_pInterfaceSheet ? g_pInterfaceSheet->GetWidth(25) : 0.0f;
    float height = g_pInterfaceSheet ? g_pInterfaceSheet->GetHeight(25) : 0.0f;
    g_ScreenLayout.panelWidth = int32_t(width) + g_ScreenLayout.marginLeft;
    g_ScreenLayout.panelHeight = int32_t(height) + g_ScreenLayout.marginTop;
    float fontHeight = float(measureMenuFontHeight());
    int32_t a = int32_t(0.333f * fontHeight);
    int32_t b = a - int32_t(-0.333f * fontHeight);
    g_ScreenLayout.thirdHeight[0] = g_ScreenLayout.thirdHeight[1] = a;
    g_ScreenLayout.twoThirdsHeight[0] = g_ScreenLayout.twoThirdsHeight[1] = b;
}

void gameShutDown()
{
    if (!s_Started)
        return;
    s_Started = 0;
    // 1
    StartupTrace("~SoundThread");
    StopSoundThread();
    StartupTrace("~DataTables");
    statsShutDown();

    // 2
    g_pFeEffects->ShutdownBackdrop();
    Release("~CHLOManager", g_pHLOManager);
    ForgetSoundBanks();
    // A movie still playing (the window closed during it) plays its sound
    // track through the sound manager's device: that sound goes before the
    // device does, and the video player closes on silence later.
    if (s_pMovieSound)
        s_pMovieSound->Stop();
    Release("~CSoundManager", g_pSoundManager);
    Release("~CWaypointManager", g_pWaypointManager);
    Release("~CTerminal", g_pTerminal);
    Release("~CWorldText", g_pWorldText);
    Release("~CScreenText", g_pScreenText);
    Release("~CFadeMessages", g_pFadeMessages);
    Release("~CGameStats", g_pGameStats);
    Release("~CParticleGroupManager", g_pParticleGroupManager);
    Release("~CCoverPointManager", g_pCoverPointManager);
    Release("~CScreenEffects", g_pScreenEffects);
    for (CScreenEffects*& effects : g_pViewScreenEffects)
        Release("~CScreenEffects", effects);
    if (g_pTrackedValues)
    {
        StartupTrace("~TrackedValues");
        TrackedValuesDelete();
    }
    Release("~CParticleSystem", g_pParticleSystem);
    Release("~CTimedEventList", g_pTimedEventList);
    Release("~CWorldEventRing", g_pWorldEventRing);
    Release("~CExplosionManager", g_pExplosionManager);
    Release("~CAATracerManager", g_pTrailManager);
    if (g_pAATracerManager)
        TrackedDelete("gameShutDown", g_pAATracerManager);
    Release("~CRepellerManager", g_pRepellerManager);
    Release("~CRuleSet", g_pUpperBodyRules);
    Release("~CRuleSet", g_pMovementRules);
    Release("~CRuleSet", g_pVehicleRules);
    Release("~CDifficultySettings", g_pDifficultySettings);
    if (g_pLocale)
        g_pLocale->Release();
    Release("~CLocale", g_pLocale);
    Release("~CCheat", g_pCheat);
    Release("~CEmitterManager", g_pEmitterManager);
    Release("~CAnimManager", g_pGameAnimManager);
    g_JointTableList.Purge();
    Release("~CAttachedEmitters", g_pAttachedEmitters);
    for (CTextTicker*& ticker : g_pTextTicker)
        Release("~CTextTicker", ticker);
    shutDownGameMenus();
    Release("~CMessageTicker", g_pMessageTicker);

    // 4: the video player.
    if (g_pVideo)
    {
        StartupTrace("~CVideo");
        g_pVideo->Close();
        TrackedDelete("closeFMV", g_pVideo);
    }
    MovieSetSoundSystem(nullptr);
    TrackedDelete("gameShutDown", s_pMovieSound);

    // 5: fonts and sprite sheets; the menus lose their copies first.
    SetMenuFonts(nullptr, nullptr, nullptr, nullptr);
    Release("~SmallFont", g_pSmallFont);
    Release("~MediumFont", g_pMediumFont);
    Release("~LargeFont", g_pLargeFont);
    g_pPlayerManager->RemoveAll();
    g_HudSheets = {};
    Release("~SmallFont", g_pSmallFontSheet);
    Release("~MediumFont", g_pMediumFontSheet);
    Release("~LargeFont", g_pLargeFontSheet);
    Release("~InterfaceSheet", g_pInterfaceSheet);
    Release("~EffectsSheet", g_pEffectsSheet);
    TrackedDelete("gameShutDown", s_pSpriteDevice);

    // 6
    keyRemoveAllMappings();
    if (s_ControlMapperMade)
    {
        StartupTrace("~ControlMapper");
        DestroyControlMapper();
        s_ControlMapperMade = 0;
    }
    s_UserFolderMade = 0;
    if (s_EngineMade)
    {
        StartupTrace("~OrvaneCreate");
        RemoveFrameDeviceLink();
        OrvaneShutdown();
        s_EngineMade = 0;
    }
    ReleaseInput();
    removeMissionProfileLink();
    removeMenuProfileLink();
    Release("~CProfileSettings", g_pProfileSettings);
    Release("~CGame", g_pGame);
    Release("~CMission", g_pMission);
    Release("~GlobalHeap", g_pGlobalHeap);

    // 7-8
    RestoreScreenSaver();
    FreePathList();
}

int32_t SendLevelEventToScript(int32_t code, int32_t* args)
{
    LevelCallbacks* callbacks = GetLevelCallbacks();
    const int32_t answer = callbacks && callbacks->LevelEvent ? callbacks->LevelEvent(code, args) : 0;
    if (code == EVENT_DEAD_UNIT_REMOVED && args)
        g_pLevelInformation->ReArmSpawnPoint(args[0]);
    return answer;
}

int32_t SendHLOLevelEvent(int32_t code, int32_t* args)
{
    BroadcastHLOEventToMovies(code, args);
    return SendLevelEventToScript(code, args);
}
