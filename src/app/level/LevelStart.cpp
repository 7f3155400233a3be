/*
 * Starts a level from its name and leaves either a level ready for its first frame or a recorded
 * reason why there is none. levelInitialise runs the load steps in a fixed order: catalog and pool
 * sizes, strings, surface tables, sounds, the level description with its environment, octrees,
 * routing, textures, cameras and, last, a loaded game's state. A failing step writes its reason
 * into one static buffer, and the common end of levelInitialise then shuts the level down. The
 * environment can also be read from inside a script through the loader's services, so its refusal
 * is kept in a static flag that is looked at once the description has run. A replayed mission
 * skips many of the file-reading steps.
 */
#include "app/level/LevelStart.h"
#include "game/Game.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/MapViewScreens.h"
#include "Screens/ingame/PlayerMessages.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/DataTables.h"
#include "app/GameSystem.h"
#include "app/Loader.h"
#include "app/ProgramEntry.h"
#include "app/StartupTrace.h"
#include "app/level/LevelAnimEvents.h"
#include "app/level/LevelFiles.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelLensFlares.h"
#include "app/level/LevelStop.h"
#include "app/level/LevelWorldImage.h"
#include "app/level/LoadingScreens.h"
#include "dynamics/DynamicDataManager.h"
#include "engine/EngineRoot.h"
#include "game/DifficultySettings.h"
#include "game/GameCallbacks.h"
#include "game/GameOptions.h"
#include "game/GameServices.h"
#include "game/KeyLockList.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "game/player/PlayerViewOverlay.h"
#include "game/stats/StatResources.h"
#include "movie/EMovieManager.h"
#include "movie/MoviePause.h"
#include "platform/time/PlatformTime.h"
#include "platform/win/Win.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "render/lights/DecalManager.h"
#include "render/lights/Lights.h"
#include "render/lights/ShadowVolume.h"
#include "render/mesh/VBufferObject.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/DebugDraw.h"
#include "render/text/FadeMessages.h"
#include "render/text/Locale.h"
#include "render/text/ScreenText.h"
#include "render/text/Terminal.h"
#include "render/text/TextRender.h"
#include "render/text/WorldText.h"
#include "render/textures/SurfaceManager.h"
#include "render/textures/TextureManager.h"
#include "routing/CoverPointManager.h"
#include "routing/QuadTree.h"
#include "routing/RoutingWorld.h"
#include "script/LoaderServices.h"
#include "script/ScriptFuncs.h"
#include "sound/SoundManager.h"
#include "units/AIHandler.h"
#include "units/objects/HLOBoid.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/objects/TimedEventList.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/Sky.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/files/LoadingProgress.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// Counts the terminating zero. The snprintf calls that fill these buffers cut a longer name
// instead of running past the end.
constexpr int32_t NAME_SIZE = 260;
constexpr int32_t FAILURE_SIZE = 1024;
// The name prefix the four training-level libraries share.
constexpr const char* TRAINING_PREFIX = "Drillon";
constexpr const char* SOLDIER_BOXES[] = {"BipedStandDynBox", "BipedKneelDynBox", "BipedProneDynBox"};
constexpr const char* DECAL_TEXTURES[] = {"TestDecal.png", "LeftPrintDecal.png", "RightPrintDecal.png"};
// Indexed by difficulty level, 0 to 3. ApplyDifficultyFactors counts to 4 by itself, so a longer
// or shorter table needs that loop changed too.
constexpr float DIFFICULTY_FACTORS[] = {0.4f, 0.8f, 1.3f, 1.6f};
// The surface kinds of the decal table.
constexpr int32_t DECAL_KINDS = 21;
constexpr uint32_t PRESS_A_KEY_TEXT = 0x2A5CC3A8u;

// The game clock's alert window: the level frame's enemy-blast alert runs
// while it is on.
constexpr uint32_t ALERT_PERIOD_MS = 10000;

// 1 from the moment the level's name has passed its check until the load steps have returned,
// whether they succeeded or not. A start refused for its name never sets it.
int32_t s_Loading = 0;
char s_LevelTitle[NAME_SIZE];
char s_LevelFolder[NAME_SIZE];
char s_LevelName[NAME_SIZE];
// Emptied at the beginning of each level start, so it holds text only when the latest start
// failed.
char s_Failure[FAILURE_SIZE];

// Answers from the mission's flag at the time of the call. levelInitialise clears that flag near
// its end, so calls made after that point, such as those in FinishLevelLoad, get 0 even when the
// start began as a replay.
int32_t IsReplaying()
{
    return g_pMission ? g_pMission->m_Replay : 0;
}

// Set by Refuse when a waiting close request, not the step itself, ended the start. It lets the
// caller tell a player who is leaving from a level that cannot be loaded.
int32_t s_StoppedForQuit = 0;
// An environment was refused during this level start (by whichever road),
// and why.
int32_t s_EnvironmentRefused = 0;
char s_EnvironmentWhy[FAILURE_SIZE / 2];

// A step of the level start: 1 to go on, 0 when the trace hook makes it fail
// or the program was asked to end.
int32_t Step(const char* name)
{
    // The trace hook is asked first, so a step is traced even when a close request is already
    // waiting.
    return StartupTrace(name) || QuitAskedWhileLoading() ? 0 : 1;
}

// The folders a data file is looked for in: the working folder, then the
// search path list, or the catalog being read.
void DescribeFoldersTried(char* out, size_t size)
{
    // snprintf returns the length the whole text would have had, so after a cut "used" can be
    // larger than "size". Each later append therefore tests used < size first: without it, size -
    // used would wrap round to a huge unsigned number.
    size_t used = size_t(std::snprintf(out, size, "%s", GetWorkDirectory()));
    if (GetFilingMode() & FILEMODE_READ_CATALOGS)
    {
        if (CCatalog* catalog = GetCurrentCatalog(); catalog && used < size)
            used += size_t(std::snprintf(out + used, size - used, ", catalog %d", GetCurrentCatalogId()));
        return;
    }
    // The list ends at its first null slot or after PATHLIST_SLOTS entries. A working folder
    // "data" with the entries "a" and "b" gives "data, a, b".
    if (PathList list = GetActivePathList())
        for (int32_t i = 0; i < PATHLIST_SLOTS && list[i] && used < size; i++)
            used += size_t(std::snprintf(out + used, size - used, ", %s", list[i]));
}

// Records why the level start failed, with the level and the folders tried.
int32_t Refuse(const char* level, const char* what)
{
    // Tested before the reason is looked at: a step stopped by a close request also comes here
    // with a reason of its own, which would blame the level's files for it. This road logs
    // information, not an error.
    if (QuitAskedWhileLoading())
    {
        s_StoppedForQuit = 1;
        std::snprintf(s_Failure, sizeof s_Failure, "level %s: the program was asked to end while it loaded",
                      level);
        LogInfo("levelInitialise", "%s", s_Failure);
        return 0;
    }
    char folders[768];
    DescribeFoldersTried(folders, sizeof folders);
    std::snprintf(s_Failure, sizeof s_Failure, "level %s: %s (looked in %s)", level, what, folders);
    LogError("levelInitialise", "%s", s_Failure);
    // Always 0, so that a failing step can record its reason and leave with a single "return
    // Refuse(...)".
    return 0;
}

int32_t StartsWithNoCase(const char* name, const char* prefix)
{
    // A name shorter than the prefix ends the loop too, because its terminating zero differs from
    // the prefix's next character. The casts matter: tolower is undefined for negative values,
    // which a plain char can hold for letters outside ASCII.
    for (; *prefix; ++prefix, ++name)
        if (std::tolower(static_cast<unsigned char>(*name)) !=
            std::tolower(static_cast<unsigned char>(*prefix)))
            return 0;
    return 1;
}

// The level's name without folder and extension, in upper case.
void MakeLevelTitle(char* out, size_t size, const char* levelName)
{
    // Only the last dot and what follows it are cut below, so "maps/Ridge.two.env" becomes
    // "RIDGE.TWO".
    std::snprintf(out, size, "%s", GetFileNamePart(levelName));
    if (char* dot = std::strrchr(out, '.'))
        *dot = 0;
    for (char* c = out; *c; ++c)
        *c = char(std::toupper(static_cast<unsigned char>(*c)));
}

// Either pointer may be null when the caller wants only the other value. Without a current camera
// nothing is written, so the caller's variables keep what they held.
void CurrentCameraAxes(FVEC3* eye, FVEC3* forward)
{
    const CCamera* camera = CCamera::GetCurrent();
    if (!camera)
        return;
    if (eye)
        *eye = camera->GetPosition();
    if (forward)
        *forward = camera->GetForward();
}

// A render effect pack the stat resources name, read into the world.
int32_t LoadRenderEffectsPack(const char* fileName)
{
    return g_LevelFileCalls.loadRenderEffects(g_pEnvironment, fileName);
}

// Fills in the factors but leaves the chosen level alone, since option 'k' may have set it earlier
// in the same start.
void ApplyDifficultyFactors()
{
    CDifficultySettings* settings = g_pDifficultySettings;
    if (!settings)
        return;
    for (int32_t level = 0; level < 4; level++)
        settings->SetFactor(level, DIFFICULTY_FACTORS[level]);
    settings->scale = 1.0f;
    settings->enabled = 1;
}

// Returns 0 only when "Default.spl" cannot be loaded. A replay, or a missing heap or surface
// manager, counts as success with nothing read, so PreEnvLoad goes on.
int32_t ReadSurfaceTables()
{
    if (IsReplaying() || !g_pGlobalHeap || !g_pSurfaceManager)
        return 1;
    // The file's text lives on the global heap only until this position is popped. Both ways out
    // below must pop it, and no pointer into the text may be kept after that.
    const int32_t position = g_pGlobalHeap->PushPosition();
    char* text = nullptr;
    int32_t length = 0;
    if (!loadFile("Default.spl", &text, &length, g_pGlobalHeap, 15))
    {
        g_pGlobalHeap->PopToPosition(position);
        return 0;
    }
    char* cursor = text;
    // Read gets the address of a separate cursor, so it can move through the text while "text"
    // keeps pointing at its start.
    g_pSurfaceManager->Read(&cursor, 0);
    g_pSurfaceManager->ArrayFromList(0);
    g_pSurfaceManager->ReadDecals("Default.sdl", g_pTextureManager, DECAL_KINDS, g_pGlobalHeap);
    g_pGlobalHeap->PopToPosition(position);
    return 1;
}

// Gets the octrees by one of three roads: built and read back (option 'c'), only read (options 'd'
// and 'r'), or read if the file is there and otherwise built. "ok" is written only on failure, so
// the caller must set it to 1 beforehand.
void LoadOctrees(const char* level, int32_t* ok)
{
    CEnvironment* environment = g_pEnvironment;
    if (IsOptionSet('c'))
    {
        environment->BuildOcTrees(1);
        environment->BuildZoneList();
    }
    // Option 'c' comes through here as well, after building, so the trees in use are those read
    // from the file. On this road a failed read refuses the level; nothing is built in its place.
    if (IsOptionSet('c') || IsOptionSet('d') || IsOptionSet('r'))
    {
        if (!environment->LoadOcTrees())
        {
            ReportError(
                "Cannot find level OCTREE data %s - Ensure Level has been run at least once without -r",
                level);
            *ok = Refuse(level, "its octree data (\".OCT\") cannot be read");
        }
        return;
    }
    // From loose files the pack's octree file is read when it belongs to the
    // level: the game writes one only where there is none (or a stale one),
    // so a played pack stays as it was installed.
    if (FileExists(environment->GetLevelFileName("OCT")) && environment->LoadOcTrees())
        return;
    // Reached when there is no octree file and also when there is one but LoadOcTrees turned it
    // down. This road cannot refuse the level.
    environment->BuildOcTrees(1);
}

// The press-a-key screen: the level waits for the player.
void ShowPressAKey()
{
    // Without a device, strings or a font there is nothing to show, and the function returns
    // without waiting, so the level starts at once.
    CRenderDevice* device = g_pRenderDevice;
    if (!device || !g_pLocale || !g_pMediumFont)
        return;
    const int32_t width = int32_t(device->GetWidth());
    const int32_t height = int32_t(device->GetHeight());
    device->BeginScene();
    device->SetFogEnable(0);
    device->SetZEnable(0);
    device->SetAlphaBlend(1);
    device->SetAlphaTest(1, 8);
    // The black band begins at 86 per cent of the height: on a screen 600 pixels high it runs from
    // 516 to 600. The text box below has the same height but lies 20 pixels lower, from 536 to
    // 620.
    drawScreenRect(0, int32_t(0.86f * float(height)), width, height, 0xFF000000u, 1);
    g_pMediumFont->SetColour(0xFFFFFFFFu);
    const TextBox box = {0, int32_t(0.86f * float(height)) + 20, width, height + 20};
    g_pMediumFont->DrawTextBox(g_pLocale->GetString(PRESS_A_KEY_TEXT), &box, 12, 0, 1, nullptr, 0, nullptr,
                               -1);
    device->EndScene();
    device->Present();
    device->SetZEnable(1);
    // Blocks until there is input, so it has to come after Present; otherwise the player would be
    // waited for without having been asked.
    WaitForAnyInput(0);
}
} // namespace

// Set by levelInitialise on a start that is not a replay and has a sound manager. A replay leaves
// the pointer as it was.
CSoundBank* g_pLevelMusicBank = nullptr;

int32_t IsLevelLoading()
{
    return s_Loading;
}

// Points at the static buffer itself, so the text changes with the next level start. Copy it if it
// has to last longer.
const char* GetLevelStartFailure()
{
    return s_Failure;
}

// Connects decals, lights and shadows to the world without their knowing its classes. The hooks
// hold no object: each one reads the global pointer when it is called, so a sky or environment
// replaced later is picked up by itself. Where the pointer is null the hook gives a neutral
// answer, such as noon for the hour or "not visible".
void InstallLevelHooks()
{
    CDecalManager::s_pTriangleSource = VBufferDecalTriangles;
    // An instance counts as drawn only when the frame number stored in it equals the current one,
    // so no flag has to be cleared between frames.
    CDecalManager::s_Hooks.instanceDrawn = [](CEnvInstance* instance) -> int32_t
    { return instance && instance->m_LastDrawnFrame == g_RenderFrame ? 1 : 0; };
    CDecalManager::s_Hooks.selectLights = [](CEnvInstance* instance)
    {
        if (instance)
            instance->Draw();
    };
    CLights::s_Hooks.timeOfDay = []() -> float { return g_pSky ? g_pSky->GetHour() : 12.0f; };
    CLights::s_Hooks.isVisibleInAnyView = [](const FVEC3& position, const FVEC3& direction) -> int32_t
    { return g_pEnvironment ? g_pEnvironment->IsVisibleInAnyView(position, direction) : 0; };
    CLights::s_Hooks.isPointInAnyView = [](const FVEC3& position) -> int32_t
    { return g_pEnvironment ? g_pEnvironment->IsPointInAnyView(position) : 0; };
    CLights::s_Hooks.cameraAxes = CurrentCameraAxes;
    CLights::s_Hooks.advanceGlowWindow = []
    {
        if (g_pEnvironment)
            g_pEnvironment->AdvanceGlowWindow();
    };
    CLights::s_Hooks.currentView = GetRenderedView;
    // The night-vision light follows the goggles of the view being drawn.
    CLights::s_Hooks.nightVisionOn = []() -> int32_t
    {
        // The view number indexes an array of VIEWPORT_EFFECTS entries, so it is checked at both
        // ends before use. A view outside the range, or one without screen effects, has no night
        // vision. The lens flare hook below makes the same test and then draws nothing.
        const int32_t view = GetRenderedView();
        const CScreenEffects* effects =
            view >= 0 && view < VIEWPORT_EFFECTS ? g_pViewScreenEffects[view] : nullptr;
        return effects && effects->GetNightVision() ? 1 : 0;
    };
    // A light's glow flares on the screen of the view being drawn, without
    // the sky test, the edge fade or the no-rise flag.
    CLights::s_Hooks.lensFlare = [](const FVEC3& position, uint32_t colour, float scale)
    {
        const int32_t view = GetRenderedView();
        if (view >= 0 && view < VIEWPORT_EFFECTS && g_pViewScreenEffects[view])
            g_pViewScreenEffects[view]->UpdateLensFlare(position, colour, scale, 0, 0, 0, GameFrameDelta());
    };
    g_ShadowHooks.hourOfDay = []() -> float { return g_pSky ? g_pSky->GetHour() : 12.0f; };
    g_ShadowHooks.environmentFlags = []() -> uint32_t
    { return g_pEnvironment ? g_pEnvironment->m_EnvFlags : 0u; };
    if (g_pEnvironment)
        g_pEnvironment->SetParticleSystem(g_pParticleSystem);
    if (g_pTerminal)
    {
        g_pTerminal->SetContext(g_pRenderDevice, g_pGameClock, g_pInterfaceClock, g_pSmallFont,
                                g_pScreenEffects);
        g_pTerminal->Clear();
    }
    if (g_pScreenEffects)
        g_pScreenEffects->SetTextRender(g_pMediumFont);
    if (g_pWorldText)
        g_pWorldText->SetFont(g_pMediumFont);
    if (g_pScreenText)
        g_pScreenText->SetFont(g_pMediumFont);
    if (g_pFadeMessages)
        g_pFadeMessages->SetFont(g_pMediumFont);
    CScreenEffects::SetMessageFont(g_pMediumFont);
}

// Prepares what the environment's reading relies on: decal textures, surface tables, dynamics
// records and the soldiers' boxes. The surface tables are the only step whose failure is reported;
// levelInitialise names "Default.spl" as the cause for that reason.
int32_t PreEnvLoad()
{
    // Stores the control word that ReadEnvironment restores once the environment's text has been
    // read, so this has to run before any environment is loaded.
    SaveFPUControlWord();
    ClearLoadingProgress();
    if (g_pRenderDevice)
    {
        g_pRenderDevice->SetAlphaBlend(1);
        g_pRenderDevice->SetAlphaTest(1, 8);
    }
    if (g_pTextureManager)
        for (const char* texture : DECAL_TEXTURES)
            g_pTextureManager->AddTexture(texture, 0);
    if (!ReadSurfaceTables())
        return 0;
    // Made anew for each load, before the models below are read. levelInitialise deletes it when
    // the load is over, on success and on failure alike.
    TrackedDelete("PreEnvLoad", g_pDynamicDataManager);
    g_pDynamicDataManager = TrackedNew<CDynamicDataManager>("PreEnvLoad", MEMCAT_DEFAULT).release();
    loadGibletModels();
    if (g_pEnvironment)
        for (const char* box : SOLDIER_BOXES)
            g_pEnvironment->FindOrLoadObject(-1, box, 1, nullptr);
    return 1;
}

// The mission script information of a campaign mission (not of a training
// level); a level named on its own reads its own when it has one.
void LoadLevelScriptInfo(const char* fileName)
{
    char path[NAME_SIZE];
    std::snprintf(path, sizeof path, "%s", fileName);
    char* dot = std::strrchr(path, '.');
    // The new ending ".si" needs four bytes with its zero. In a buffer of 260 a dot at offset 256
    // still fits (256 + 4 = 260), while one at 257 does not, and the function then leaves without
    // reading anything.
    if (!dot || size_t(dot - path) + 4 > sizeof path)
        return;
    std::snprintf(dot, sizeof path - size_t(dot - path), ".si");
    CMissionSequence* sequence = g_pMissionSequence;
    // With a sequence entry that is not a training level the file is asked for without a look
    // whether it exists. Without an entry it is read only if it exists: "Ridge.env" on its own
    // takes "Ridge.si" when that is there. A training entry meets neither condition.
    const bool campaign = sequence->GetEntry() && !sequence->IsTrainingLevel();
    const bool custom = !sequence->GetEntry() && FileExists(path);
    if (campaign || custom)
        g_pLevelInformation->LoadMissionScriptInfo(path);
}

namespace
{
// Returns 1 when the environment's text was read. A file that cannot be loaded or read leaves its
// reason in s_EnvironmentWhy; a missing world or a null name leaves none, and levelInitialise then
// reports just "refused".
int32_t ReadEnvironment(const char* fileName)
{
    CEnvironment* environment = g_pEnvironment;
    if (!environment || !fileName)
        return 0;
    if (g_pRenderDevice)
        g_pRenderDevice->SetScreenZoom(1.0f);
    resetOverlayState();
    ResetSkyFogControls();
    DrawLoadingSectionText(0, 0, 0, 0.0f);
    // The level's folder comes from the place where the file was found, not from the name asked
    // for, since the search path may lead elsewhere. If the name cannot be resolved, its own
    // folder part is used.
    const char* resolved = ResolveFilePath(fileName, 0);
    std::snprintf(s_LevelFolder, sizeof s_LevelFolder, "%s", GetFolderPart(resolved ? resolved : fileName));
    MakeLevelTitle(s_LevelTitle, sizeof s_LevelTitle, fileName);
    environment->SetLevelNames(s_LevelTitle, s_LevelFolder, s_LevelTitle);
    char* text = nullptr;
    int32_t length = 0;
    // No heap is passed, so the text is an array of its own and belongs to this function. It is
    // released by TrackedDeleteArray below, whether the reading worked or not.
    if (!loadFile(fileName, &text, &length, nullptr, 15))
    {
        // A file that is there but holds nothing is told apart from one
        // that is missing.
        const char* why = "not found";
        if (CFileCache2* file = FileOpen(fileName, 0))
        {
            why = FileGetSize(file) <= 0 ? "the file is empty" : "the file cannot be read";
            FileClose(file);
        }
        std::snprintf(s_EnvironmentWhy, sizeof s_EnvironmentWhy, "%s: %s", fileName, why);
        LogError("LoadEnvironment", "environment %s", s_EnvironmentWhy);
        return 0;
    }
    environment->SetGlowSprite(g_pEffectsSheet);
    if (!IsReplaying())
        environment->InitialiseGlassManager(400);
    environment->m_Variant = g_USVariant;
    // The reader moves this cursor; "text" has to stay at the start because it is needed for the
    // release, and text + length marks the end.
    char* cursor = text;
    const int32_t read =
        g_LevelFileCalls.read(environment, &cursor, text + length, LoadingProgress, IsReplaying());
    if (!read)
        std::snprintf(s_EnvironmentWhy, sizeof s_EnvironmentWhy, "%s: its text cannot be read", fileName);
    if (read)
        g_LevelFileCalls.regionArrayFromList();
    TrackedDeleteArray("LoadEnvironment", text);
    // Puts back the control word saved before the load, in case the reading changed it, and saves
    // it again so that a later restore finds a saved word.
    RestoreFPUControlWord();
    SaveFPUControlWord();
    if (read)
        LoadLevelScriptInfo(fileName);
    return read ? 1 : 0;
}
} // namespace

// The one entrance for all kinds of level: levelInitialise calls it directly for an environment
// file, and scripts reach it through the loader's services. Only levelInitialise resets the
// refusal flag, so one failed call refuses the whole start even if a later call succeeds.
int32_t LoadEnvironment(const char* fileName)
{
    const int32_t read = ReadEnvironment(fileName);
    // A level script may go on past a refused environment: the level start
    // refuses the level for it all the same.
    if (!read)
        s_EnvironmentRefused = 1;
    return read;
}

void FinishLevelLoad()
{
    // Files are written only when the game runs from loose files: not while catalogs are read or
    // built, and not with option 'r', which also makes LoadOctrees rely on existing octree data.
    if (!(GetFilingMode() & (FILEMODE_READ_CATALOGS | FILEMODE_BUILD)) && !IsOptionSet('r'))
    {
        // The pool sizes of a level that has its file are the pack's: the
        // file is written only for a level that came without one. (The
        // compiled strings are written only when no fresh cache was read.)
        if (g_pEnvironment && !FileExists(g_pEnvironment->GetLevelFileName("FAS")))
            g_LevelFileCalls.writeOneRunData(g_pEnvironment, GetLoadingProgressCount());
        if (!IsReplaying() && g_pLocale && g_pEnvironment)
            g_pLocale->SaveCompiledBinary(g_pEnvironment->GetLevelFileName("BLF"));
    }
    ClearLoadingProgress();
    // Option 'u' and the front end's own level start without waiting for a key.
    if (!IsOptionSet('u') && AppState != APPSTATE_FRONT_END)
        ShowPressAKey();
    SetLoadingSectionShown(0);
    // Follows the wait on purpose: a reset before it would leave the key that ended the wait to be
    // taken as the level's first input.
    ResetPlayerInput();
    InputUpdate();
    checkCheatModeSequence();
    AttachVehicleSearchlights(g_pLights);
}

int32_t QuitAskedWhileLoading()
{
    MSG message;
    // PM_NOREMOVE leaves the close message in the queue, so every later call answers 1 as well and
    // the program's message loop still receives it. PeekMessage sees only the calling thread's
    // queue, so this must run on the thread that owns the window.
    return PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) ? 1 : 0;
}

int32_t LevelStartStoppedForQuit()
{
    return s_StoppedForQuit;
}

// Returns 1 with the level ready or 0 with the reason recorded. The failure state is cleared
// first, then the name is checked, and only after that is anything of the engine touched. The load
// steps sit in one lambda, so that a single piece of code after it can clean up for every way out.
int32_t levelInitialise(const char* name)
{
    const char* level = name && *name ? name : "(none)";
    s_Failure[0] = 0;
    s_StoppedForQuit = 0;
    s_EnvironmentRefused = 0;
    SetLoadingStopQuery(QuitAskedWhileLoading);
    s_EnvironmentWhy[0] = 0;
    std::snprintf(s_LevelName, sizeof s_LevelName, "%s", name ? name : "");
    if (!g_pEnvironment || !name || !*name)
        return Refuse(level, "the engine has no world to load it into");
    // The name is checked here, once: every step below opens the level's
    // files by the checked name and its parts.
    CheckedLevelName checked;
    char why[256];
    // A name refused here returns before MarkLevelStarted and before s_Loading is set. That road
    // does not pass through levelShutDown, and neither does the test above for a missing world or
    // an empty name.
    if (!CheckLevelName(name, &checked, why, sizeof why))
        return Refuse(level, why);
    MarkLevelStarted();
    ResetScriptFuncsState();
    s_Loading = 1;
    // A return inside this lambda leaves only the load steps, not the function. Code that must run
    // after every outcome belongs behind the lambda; a new step inside should report failure
    // through Refuse, so that a reason is recorded.
    const int32_t ok = [&]() -> int32_t
    {
        // Taken once, because the mission's flag is cleared further down. Steps that depend on how
        // the start began should use this copy.
        const int32_t replay = IsReplaying();
        g_LevelReady = 0;
        if (!Step("Begin"))
            return Refuse(level, "the level start was stopped");
        g_pFeEffects->ReleaseScenes();
        ResetScriptPresentationState();
        ShowMouseCursor(0);
        ClipCursor(nullptr);

        char catalogName[NAME_SIZE];
        MakeLevelCatalogName(catalogName, sizeof catalogName, checked.text);
        if (IsCatalogOpen())
            CloseCatalog();
        const int32_t catalogOpened = OpenCatalog(1, catalogName, 0, 0);
        // A catalog that does not open is a failure only when the filing mode reads from catalogs.
        // With loose files the level goes on without one.
        if (!Step("OpenCatalog") || (!catalogOpened && (GetFilingMode() & FILEMODE_READ_CATALOGS)))
            return Refuse(level, "its catalog cannot be opened");

        MakeLevelTitle(s_LevelTitle, sizeof s_LevelTitle, checked.text);
        // The names have to be set before the first GetLevelFileName below. The folder is still
        // null here; ReadEnvironment sets the names again once it knows where the environment file
        // was found.
        g_pEnvironment->SetLevelNames(s_LevelTitle, nullptr, s_LevelTitle);
        if (!Step("LoadOneRunData") || !g_LevelFileCalls.loadOneRunData(g_pEnvironment, replay))
            return Refuse(level, "its pool sizes (\".FAS\") cannot be read");
        if (!replay)
        {
            LoadLocalisation(g_pEnvironment->GetLevelFileName("BLF"), 0);
            if (!Step("LoadLocalisation"))
                return Refuse(level, "its strings cannot be loaded");
            loadLevelEnvObjects(LoadRenderEffectsPack, g_USVariant);
        }
        if (g_pGlobalHeap)
            g_pGlobalHeap->Reset();
        if (!Step("PreEnvLoad") || !PreEnvLoad())
            return Refuse(level, "the surface table \"Default.spl\" cannot be read");
        ReopenCatalog(1);
        if (IsOptionSet('k'))
        {
            // The option's value is a character: '1' to '4' become levels 0 to 3, so '3' gives
            // level 2, whose factor in the table is 1.3. Any other value leaves the level
            // unchanged.
            const int32_t value = GetOptionValue('k');
            if (value >= '1' && value <= '4' && g_pDifficultySettings)
                g_pDifficultySettings->level = value - '1';
        }
        if (g_pSoundManager)
            g_pSoundManager->musicIntensity.Reset();
        if (!replay)
        {
            char cacheName[NAME_SIZE];
            // ReplaceExtension works in place, so it gets a copy: the unchanged catalog name is
            // needed again for the music bank.
            std::snprintf(cacheName, sizeof cacheName, "%s", catalogName);
            ReplaceExtension(cacheName, ".sch", sizeof cacheName);
            ClearLoadingProgress();
            DrawLoadingSectionText(0, 0, 0, 0.0f);
            // A campaign entry shows its own loading image; the progress
            // screens show the default one.
            const char* image = g_pMissionSequence->GetLoadingScreenName();
            if (!IsLoadingSectionShown() && image && *image)
                ShowLoadingScreen(image, 0, 0, 0, 0.0f, 0, 0);
            // Without a sound manager this counts as read, so a game running without sound can
            // still start the level.
            const int32_t cached = g_pSoundManager ? g_pSoundManager->SetSoundCache(cacheName) : 1;
            if (!Step("SetSoundCache") || !cached)
                return Refuse(level, "its sound cache cannot be read");
            if (g_pSoundManager)
            {
                char bankName[NAME_SIZE];
                std::snprintf(bankName, sizeof bankName, "%s", catalogName);
                // Cuts the last four characters, a dot and three letters, so "Ridge.abc" becomes
                // "Ridge" and the bank "RidgeMusic.sbk". A name of four characters or fewer is
                // emptied, which leaves "Music.sbk". The length given to strncat keeps one byte
                // free for the zero.
                bankName[std::strlen(bankName) > 4 ? std::strlen(bankName) - 4 : 0] = 0;
                std::strncat(bankName, "Music.sbk", sizeof bankName - std::strlen(bankName) - 1);
                g_pLevelMusicBank = g_pSoundManager->LoadSoundBank(bankName, 0);
                LoadImpactBanks();
                ResetFlareLight();
            }
        }
        if (g_pSoundManager)
        {
            g_pSoundManager->musicIntensity.SetLevel(1.0f);
            g_pSoundManager->StopAllEffects();
        }
        if (g_pGameClock)
            g_pGameClock->SetRunning(1);
        if (g_pInterfaceClock)
            g_pInterfaceClock->SetRunning(1);
        if (!Step("AllocMapPtr") || !AllocMapPtr())
            return Refuse(level, "no memory for the map sprite sheet");
        ComputeScreenLayout();
        // The prefix is compared without regard to case, so "drillon01" counts as a training level
        // and keeps the language variant it had.
        if (!g_USVariant && !StartsWithNoCase(checked.stem, TRAINING_PREFIX))
            SetLanguageVariant(1);

        // A loader script's ENVIRONMENT command and a level script read the
        // environment through the loader's services: they are in place
        // before the description runs.
        g_LoaderServices.LoadEnvironment = LoadEnvironment;
        // A level script's own sound bank ("Drillon01.sbk"), whose lines its
        // units say.
        g_LoaderServices.LoadSoundBank = [](const char* bankName, int32_t flag) -> CSoundBank*
        { return g_pSoundManager ? g_pSoundManager->LoadSoundBank(bankName, flag) : nullptr; };
        // The scripts' sample look-ups: the default answers a sample the
        // sound cache does not hold.
        g_LoaderServices.GetSampleId = [](const char* sampleName, int32_t defaultId, int32_t) -> int32_t
        {
            const uint32_t id = g_pSoundManager ? g_pSoundManager->GetSampleId(sampleName) : 0;
            return id ? int32_t(id) : defaultId;
        };
        g_LoaderServices.IsLevelReplaying = IsReplaying;
        g_LoaderServices.LoadWorldImage = LoadWorldImage;
        g_LoaderServices.SetMapImage = CMapViewScreen::SetMapImage;
        g_LoaderServices.SetMapWorldBox = [](const float* maximum, const float* minimum)
        {
            CMapViewScreen::SetWorldBox(FVEC3(maximum[0], maximum[1], maximum[2]),
                                        FVEC3(minimum[0], minimum[1], minimum[2]));
        };
        if (!Step("LevelDescription"))
            return Refuse(level, "the level description was stopped");
        // Large enough for the longest reason: 511 characters from s_EnvironmentWhy and 33 of
        // wording, with the zero, make 545 of the 576 bytes.
        char environmentWhy[FAILURE_SIZE / 2 + 64];
        const auto environmentRefused = [&]
        {
            std::snprintf(environmentWhy, sizeof environmentWhy, "its environment cannot be read (%s)",
                          s_EnvironmentWhy[0] ? s_EnvironmentWhy : "refused");
            return Refuse(level, environmentWhy);
        };
        // One road for each kind of level. A library or a loader script reads its environment
        // through the service set above and can report success although that was refused, so both
        // look at s_EnvironmentRefused as well. An environment file is loaded directly and answers
        // by its result.
        if (checked.kind == LEVEL_KIND_LIBRARY)
        {
            if (!g_Loader.BindLevelLibrary(checked.text))
                return Refuse(level, "its level-script library cannot be bound");
            if (s_EnvironmentRefused)
                return environmentRefused();
        }
        else if (checked.kind == LEVEL_KIND_ENVIRONMENT)
        {
            // An environment file has no loader script of its own, so the common animation script
            // is run for it first. Its result is not looked at.
            g_Loader.Load("animations.loa");
            if (!LoadEnvironment(checked.text))
                return environmentRefused();
            loadLevelWorldImage(checked.text);
        }
        else if (!g_Loader.Load(checked.text) || s_EnvironmentRefused)
            return s_EnvironmentRefused ? environmentRefused() : Refuse(level, "its loader script failed");
        else
            // A loader script's level has no script to load its world image
            // either: it takes the one of its name, as an environment's does.
            loadLevelWorldImage(checked.text);

        // A replay that still has its corpse manager keeps it and only sets the corpses up again.
        // Any other start makes a new manager and loads the models.
        if (!replay || !g_pCorpseManager)
        {
            TrackedDelete("levelInitialise", g_pCorpseManager);
            g_pCorpseManager = TrackedNew<CCorpseManager>("levelInitialise", 10).release();
            if (g_pCorpseManager)
                g_pCorpseManager->LoadModels(16);
        }
        else
            g_pCorpseManager->RecreateCorpses();
        InstallLevelHooks();
        if (!g_pAIHandler)
            g_pAIHandler = TrackedNew<CAIHandler>("levelInitialise", 10).release();
        // A level starts with no grenade thrown.
        g_ThrowSettings.nextGrenadeTime = 0;
        if (!Step("InstallLevelHooks") || !g_pCorpseManager || !g_pAIHandler)
            return Refuse(level, "no memory for the corpses and the AI handler");
        if (g_pMission)
        {
            // A level without a script is outside the campaign's missions.
            if (!GetLevelCallbacks())
                g_pMission->m_LevelIndex = 16;
            g_pMission->BindLevel(checked.text);
        }
        // Level callbacks stand for a level script here and in the lines below. Without them the
        // mission sequence is marked as having no script, and the switch callback is set with 0.
        g_pMissionSequence->m_NoScript = GetLevelCallbacks() ? 0 : 1;
        // A level script decides when the pause key works; without one it
        // always does.
        g_pPlayerManager->m_PauseEnabled = GetLevelCallbacks() ? 0 : 1;
        // Flock members move in one pass over their list each frame; doors
        // bind to the portals beside them.
        if (g_pHLOManager)
        {
            g_pHLOManager->SetTypeHandlers(HLOTYPE_BOID, nullptr, UpdateBoids);
            g_pHLOManager->SetTypeHandlers(HLOTYPE_DOOR, CHLODoor::BindPortals, nullptr);
        }
        g_pAIHandler->ResetFlockCursor();
        // Sets the option to the value it already has, so that the setter's effect is applied in
        // the new level. The second-unit option further down is treated in the same way.
        setFriendlyDamage(getFriendlyDamage());
        g_LevelFileCalls.setSwitchCallback(GetLevelCallbacks() ? 1 : 0);

        // LoadOctrees changes this only when it refuses the level. The reason has been recorded by
        // then, so the test below returns a plain 0; calling Refuse again would overwrite it.
        int32_t octreesOk = 1;
        if (Step("OcTrees"))
            LoadOctrees(level, &octreesOk);
        else
            octreesOk = Refuse(level, "its octrees were stopped");
        if (!octreesOk)
            return 0;
        g_pEnvironment->BuildZoneList();
        TrackedDelete("levelInitialise", g_pKeyLockList);
        g_pKeyLockList = TrackedNew<CKeyLockList>("levelInitialise", 10).release();
        // Three roads to the routing data: a world flagged as having no route markers gets the
        // data made for that case, otherwise the level's stored data is loaded, and if that fails
        // it is constructed from the environment. A replay does none of this.
        if (!replay)
        {
            if (g_pEnvironment->m_EnvFlags & ENVFLAG_NO_ROUTE_MARKERS)
                constructNoRoutingData(EnvironmentRouting());
            else if (!loadInRoutingData(checked.text, 0))
                constructRoutingData(EnvironmentRouting());
        }
        PauseGameForMovie(0, 0);
        // The numbers are given out before BuildIDLookupArray is called further down; the look-up
        // array has to come second, as it is built over them.
        if (g_pHLOManager)
            g_pHLOManager->AssignIDs();
        resolveStatModels();
        loadLevelStatResources(LoadRenderEffectsPack, g_USVariant, replay);
        if (!Step("StatResources"))
            return Refuse(level, "its stat resources were stopped");

        // From the general to the particular: the vehicles' effects, then the common ones except
        // in the front end, and last the level's own file if it has one.
        if (!replay)
        {
            ReopenCatalog(1);
            g_LevelFileCalls.loadRenderEffects(g_pEnvironment, "Vehicles.rfx");
            if (AppState != APPSTATE_FRONT_END)
                g_LevelFileCalls.loadRenderEffects(g_pEnvironment, "RenderEffects.rfx");
            const char* effects = g_pEnvironment->GetLevelFileName("rfx");
            if (FileExists(effects))
                g_LevelFileCalls.loadRenderEffects(g_pEnvironment, effects);
        }
        if (!Step("RenderEffects"))
            return Refuse(level, "its render effects were stopped");
        if (g_pTextureManager && g_pRenderDevice)
            g_pTextureManager->AddTexture("GlossMapNorm", 0);
        // With option 't', and on a replay, the pending textures are not loaded at this point.
        if (!IsOptionSet('t') && !replay && g_pTextureManager)
            g_pTextureManager->LoadPending(TextureLoadingProgress, 0);
        if (!Step("Textures"))
            return Refuse(level, "its textures were stopped");

        AllocateViewportCameras();
        LayOutPlayerViewports();
        // The viewport count is read after LayOutPlayerViewports, which can change it for split
        // screen. In the other order the cameras would be set up for the earlier layout. Without a
        // render device one view is assumed.
        SetupPlayerCameras(g_pRenderDevice ? g_pRenderDevice->GetViewportCount() : 1);
        startGameScreens();
        g_pEnvironment->CheckParents();
        if (!Step("ViewportCameras"))
            return Refuse(level, "its cameras were stopped");
        g_pMissionSequence->ResetIdleTimer();
        // Reset only now, so that the time spent loading does not count as time played in the
        // level.
        if (g_pGameClock)
            g_pGameClock->Reset();
        if (IsCatalogBuildMode())
            FlushCatalogHeader();
        if (g_pHLOManager)
            g_pHLOManager->BuildIDLookupArray();
        GiveLevelLensFlares();
        g_pEnvironment->ClearViews();
        if (g_pSky)
            g_pSky->SetSprites(g_pEffectsSheet, -1, 87, 70);
        ApplyDifficultyFactors();
        levelSetAnimEventHandler();
        if (g_pGameClock)
        {
            // Switches the ten-second alert window on for the game clock only. The interface clock
            // has its window switched off below.
            g_pGameClock->m_WindowSwitch = 1;
            g_pGameClock->m_WindowLength = ALERT_PERIOD_MS;
        }
        if (g_pInterfaceClock)
            g_pInterfaceClock->m_WindowSwitch = 0;
        if (g_pCoverPointManager)
            g_pCoverPointManager->LinkToWorld();
        if (g_pGlobalHeap)
            g_pGlobalHeap->Reset();
        ResetLevelLists();
        if (!Step("ResetLevelLists"))
            return Refuse(level, "its lists were stopped");
        ResumeSoundThread();
        for (CScreenEffects* effects : g_pViewScreenEffects)
            if (effects)
                effects->StopAll();
        if (g_pSoundManager)
            g_pSoundManager->SetMute(0, 0);
        // The replay is used up: a later start reads everything again unless the flag has been set
        // anew. The local copy stays valid for the rest of this function.
        if (g_pMission)
            g_pMission->m_Replay = 0;
        if (CEnvInstance* root = g_pEnvironment->m_pCurrentRoot)
        {
            // A level before may have left the world hidden or out of the
            // line tests.
            root->SetCollidable(1, 0);
            root->SetVisible(1, 0);
            root->ShowTree();
            root->UpdateBounds();
        }
        EnableAI();
        setSecondUnitOption(getSecondUnitOption());
        FinishLevelLoad();
        g_pFeEffects->LoadSquadModels();
        if (!Step("FinishLevelLoad"))
            return Refuse(level, "its finish was stopped");
        menuInputConsumed();
        if (g_pTimedEventList)
            g_pTimedEventList->Clear();
        // The movies that open the level wait for its first frame.
        ArmLevelStartMovies();
        // A loaded game's state goes onto the level made again from its files.
        if (g_pGame)
        {
            // Comes late because the saved state is laid over objects that must already exist,
            // with their numbers assigned and their look-up array built.
            g_pGame->CountObjects();
            g_pGame->RestoreNightVision();
            if (!g_pGame->RestoreLevel())
            {
                // The file is at fault, not the level's folders.
                std::snprintf(s_Failure, sizeof s_Failure, "level %s: %.900s", level,
                              g_pGame->GetRestoreFailure());
                LogError("levelInitialise", "%s", s_Failure);
                return 0;
            }
        }
        // The banks of the surfaces the level's polygons use (footsteps).
        if (!IsReplaying() && g_pSurfaceManager)
            g_pSurfaceManager->LoadSounds();
        // The flame emitters the level starts with are heard from the start.
        if (g_pEmitterManager)
            g_pEmitterManager->StartSounds();
        clearPlayerMessages();
        return 1;
    }();
    // From here on the code runs for success and failure alike.
    s_Loading = 0;
    // The dynamics records serve only the load: the bodies keep what they took.
    TrackedDelete("levelInitialise", g_pDynamicDataManager);
    // Takes down whatever the completed steps had set up, however far the start got. The failure
    // text was written earlier, so the caller can read it after this returns.
    if (!ok)
    {
        // Nothing of a level that failed is left running.
        levelShutDown();
        return 0;
    }
    // The only place that marks the level as ready. The load steps cleared the mark when they
    // began, so a start that fails among them leaves it at 0.
    g_LevelReady = 1;
    return 1;
}
