#include "app/Shell.h"

#include "Screens/FlowMenus.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MessageMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/ingame/PlayerMessages.h"
#include "Screens/options/KeyBindMenus.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/CommandLine.h"
#include "app/DataTables.h"
#include "app/GameSystem.h"
#include "app/Loader.h"
#include "app/ProfileSettings.h"
#include "app/ProgramEntry.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "app/level/LevelStop.h"
#include "engine/EngineRoot.h"
#include "game/DifficultySettings.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "game/GameSetupDialog.h"
#include "game/UserFolder.h"
#include "game/controls/ControlMapper.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/LevelPack.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "platform/dialog/Dialog.h"
#include "platform/fs/PlatformFs.h"
#include "platform/module/Module.h"
#include "platform/time/PlatformTime.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffects.h"
#include "render/screen/Video.h"
#include "render/text/Locale.h"
#include "render/textures/TextureManager.h"
#include "script/LevelScriptInterface.h"
#include "sound/SoundManager.h"
#include "units/InputLabels.h"
#include "units/objects/TimedEventList.h"
#include "world/Sky.h"
#include "world/env/Environment.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

CSoundBank* g_pFrontEndMusic = nullptr;
char g_LevelNames[LEVEL_NAME_SLOTS][LEVEL_NAME_LENGTH];
int32_t g_LevelNameCount = 0;

namespace
{
constexpr int32_t FRONT_END_MUSIC_EVENT = 23;

// The front end opens on the main menu unless a flow code or the return
// from the attract movies names another screen.
int32_t FirstFrontEndScreen()
{
    int32_t flow = getMenuFlow();
    if (flow == 13 || flow == 14 || flow == 16 || flow == 17)
        return 13;
    CMissionSequence* sequence = g_pMissionSequence;
    if (sequence->m_FrontEndReturn)
    {
        sequence->m_FrontEndReturn = 0;
        return 12;
    }
    return SCREEN_MAIN_MENU;
}

// Catalog slot 0, which serves the shell and the movies.
void OpenDefaultCatalog()
{
    OpenCatalog(0, nullptr, 1, 1);
}

int AddLevelName(const char* path, void*)
{
    if (g_LevelNameCount >= LEVEL_NAME_SLOTS)
    {
        LogWarning("ChooseLevelDialog", "more than %d levels; %s is not listed", LEVEL_NAME_SLOTS, path);
        return 1;
    }
    const char* name = GetCatalogEntryName(path);
    std::snprintf(g_LevelNames[g_LevelNameCount], LEVEL_NAME_LENGTH, "%s", name);
    ++g_LevelNameCount;
    return 0;
}

// A level-script plug-in of the plug-in folder ("Demo.so") is listed under the
// name the data gives it ("Demo.dll"), once.
int AddPluginLevelName(const char* path, void*)
{
    char name[LEVEL_NAME_LENGTH];
    std::snprintf(name, sizeof name, "%s", GetFileNamePart(path));
    char* dot = std::strrchr(name, '.');
    if (!dot || size_t(dot - name) + 5 > sizeof name)
        return 0;
    std::strcpy(dot, ".dll");
    for (int32_t i = 0; i < g_LevelNameCount; ++i)
        if (strcasecmp(g_LevelNames[i], name) == 0)
            return 0;
    return AddLevelName(name, nullptr);
}

} // namespace

void ShellAdvance()
{
    if (IsCatalogOpen() && GetCurrentCatalogId() != 0)
    {
        CloseCatalog();
        OpenDefaultCatalog();
    }
    g_pFeEffects->ReleaseBackdrop();
    EndCurrentStage();
    CMissionSequence* sequence = g_pMissionSequence;
    if (sequence->GetEntryKind() == ENTRY_KIND_NONE && !sequence->m_Custom)
    {
        // A dialog that was cancelled names nothing, and nothing is looked up:
        // the front end comes back rather than a level without a name.
        if (const char* name = PickCustomLevel())
        {
            if (!sequence->SelectByName(name))
                SetCustomLevelName(name);
        }
        else
            sequence->SelectFrontEnd();
    }
    int32_t kind = sequence->GetEntryKind();
    if (kind != ENTRY_KIND_NONE && sequence->m_ReturnToFrontEnd)
    {
        sequence->ReturnToFrontEnd();
        kind = sequence->GetEntryKind();
    }
    if (kind == ENTRY_KIND_NONE)
        EnterLevel();
    else if (kind == ENTRY_KIND_FRONT_END)
        EnterFrontEnd();
    else if (kind == ENTRY_KIND_ATTRACT_MOVIE || kind == ENTRY_KIND_BRIEFING_MOVIE ||
             kind == ENTRY_KIND_STORY_MOVIE || kind == ENTRY_KIND_MULTI_PART_MOVIE)
        EnterMovie();
    else if (kind == ENTRY_KIND_LEVEL)
        EnterLevel();
    sequence->m_Request = 0;
}

void EndCurrentStage()
{
    if (g_pRenderDevice)
        g_pRenderDevice->UnbindAll();
    levelShutDown();
    // What the stage allocated is reported as left over after the reset.
    SetAllocationPhase(0);
    if (g_pTimedEventList)
        g_pTimedEventList->Clear();
    OrvaneResetEnvironment(g_pMission ? g_pMission->m_Replay : 0);
    SetAllocationPhase(1);
    SetMemoryReportMode(1);
    SetMemoryReportMode(2);
    GiveGlowSprites();
    g_pMissionSequence->ResetIdleTimer();
    if (g_pGameClock)
        g_pGameClock->Reset();
    if (g_pInterfaceClock)
        g_pInterfaceClock->Reset();
}

void GiveGlowSprites()
{
    // The reset may have made a new environment, and with it a new sky: the
    // sun, moon and night-vision glow are sprites 96, 97 and 98 of the sheet.
    if (g_pEnvironment)
        g_pEnvironment->SetGlowSprite(g_pEffectsSheet);
    if (g_pSky)
        g_pSky->SetSprites(g_pEffectsSheet, 96, 97, 98);
}

void ForgetSoundBanks()
{
    g_pFrontEndMusic = nullptr;
    forgetInterfaceSounds();
}

void EnterFrontEnd()
{
    if (IsCatalogOpen())
        CloseCatalog();
    OpenCatalog(1, FRONT_END_CATALOG, 0, 0);
    if (g_pEnvironment)
        g_pEnvironment->SetLevelNames(FRONT_END_LEVEL_NAME, nullptr, nullptr);
    clearPlayerMessages();
    g_pPlayerManager->RemoveAll();
    g_pPlayerManager->AddPlayer();
    if (g_pProfileSettings)
        g_pProfileSettings->SetDefaults();
    g_pFeEffects->ReleaseScenes();
    LoadLocalisation(nullptr, 1);
    if (g_pSoundManager)
    {
        ForgetSoundBanks();
        g_pSoundManager->SetSoundCache("data\\Sound\\FrontEnd.sch");
        if (!g_pFrontEndMusic)
            g_pFrontEndMusic = g_pSoundManager->LoadSoundBank(FRONT_END_MUSIC_BANK, 0);
    }
    g_pFeEffects->StartTransition();
    startFrontEndScreens();
    if (g_pMessageTicker)
        g_pMessageTicker->SetText(nullptr, nullptr, 0, 0, 0, 0);
    AppState = APPSTATE_FRONT_END;
    resetScreenSwitch();
    goToScreen(FirstFrontEndScreen());
    if (g_pGlobalHeap)
        g_pGlobalHeap->Reset();
    ResetLevelLists();
    if (!IsOptionSet('t') && g_pTextureManager)
    {
        uint32_t started = timeGetTime();
        g_pTextureManager->LoadPending(nullptr, 0);
        LogInfo("EnterFrontEnd", "textures loaded in %u ms", timeGetTime() - started);
    }
    ResumeSoundThread();
    if (g_pSoundManager && g_pFrontEndMusic)
        g_pSoundManager->PlayMusic(g_pFrontEndMusic, FRONT_END_MUSIC_EVENT, 1);
    g_FrontEndReturn = 0;
    // A movie watched from the movie selection is over once the front end is
    // back: the campaign's next step goes on from its own entry again.
    g_pMissionSequence->m_MovieFlag = 0;
}

namespace
{
// A level that cannot start ends the program: the player is told why in a
// message box over the game's window first (the text also goes to stderr).
// An unattended run (option u) has nobody to answer the box and shows none.
void ShowLevelStartFailure(const char* name)
{
    if (IsOptionSet('u'))
        return;
    char text[1400];
    std::snprintf(text, sizeof text, "The level \"%s\" cannot be started.\n\n%s", name ? name : "",
                  GetLevelStartFailure());
    ShowMouseCursor(1);
    MessageBoxA(g_hMainWindow, text, "Quillon II", MB_OK);
}

// A loaded game whose level cannot start (its level, or its own records,
// refused) is told in a box naming the saved game; the game goes on at the
// load menu, where another can be chosen. Nothing of the file stays waiting.
void ReturnToLoadMenu(const char* name)
{
    CGame* game = g_pGame;
    const std::string file = game->GetLoadedFrom();
    game->ForgetLoadedGame();
    if (!IsOptionSet('u'))
    {
        char text[1800];
        std::snprintf(text, sizeof text,
                      "The saved game \"%s\" cannot be loaded: its level \"%s\" cannot be started.\n\n%s",
                      file.c_str(), name ? name : "", GetLevelStartFailure());
        ShowMouseCursor(1);
        MessageBoxA(g_hMainWindow, text, "Quillon II", MB_OK);
    }
    g_pMissionSequence->SelectFrontEnd();
    EnterFrontEnd();
    goToScreen(SCREEN_LOAD_GAME);
}

// After the level it was given, an unattended run walks the campaign by
// itself; the first level of that walk the pack lacks is named once and ends
// the run, as nobody is there to choose another. A level that was asked for
// (a custom one or the one named on the command line) is never passed over.
bool UnattendedWalkEndsAt(const char* name)
{
    if (!IsOptionSet('u') || g_pMissionSequence->m_Custom || !name || IsLevelInPack(name) ||
        strcasecmp(name, g_CommandLineName) == 0)
        return false;
    LogWarning("EnterLevel", "level %s is not in the data pack: the unattended run ends here", name);
    return true;
}

// A campaign level the pack lacks ("continue" after a level whose successor
// is not in the pack) is not started: the player is told so in the front
// end. A level that was asked for by name is started, and its failure said.
bool CampaignLevelMissing(const char* name)
{
    return !IsOptionSet('u') && !g_pMissionSequence->m_Custom && name && !IsLevelInPack(name) &&
           strcasecmp(name, g_CommandLineName) != 0;
}
} // namespace

void EnterLevel()
{
    CMissionSequence* sequence = g_pMissionSequence;
    const char* name = sequence->m_Custom ? sequence->m_CustomLevelName : sequence->GetEntryName();
    if (UnattendedWalkEndsAt(name))
    {
        RequestQuit();
        return;
    }
    if (CampaignLevelMissing(name))
    {
        LogWarning("EnterLevel", "level %s is not in the data pack: back to the front end", name);
        sequence->SelectFrontEnd();
        EnterFrontEnd();
        frontEndShowLevelNotInPack(frontEndBackToMainMenu);
        return;
    }
    // The level's sounds take the banks' place.
    ForgetSoundBanks();
    g_pPlayerManager->RemoveAll();
    g_pPlayerManager->AddPlayer();
    if (g_SplitScreenSettings.m_SplitScreen)
        // At most the four records the manager has, whatever the set-up asks.
        while (g_pPlayerManager->m_PlayerCount < g_SplitScreenSettings.m_LocalPlayers)
            if (!g_pPlayerManager->AddPlayer())
                break;
    AppState = APPSTATE_IN_LEVEL;
    const bool loadedGame = g_pGame && g_pGame->IsRestorePending();
    if (!levelInitialise(name))
    {
        // Asked to end while it loaded: the program ends as asked, no box.
        if (LevelStartStoppedForQuit())
        {
            RequestQuit();
            return;
        }
        if (loadedGame)
        {
            ReturnToLoadMenu(name);
            return;
        }
        ShowLevelStartFailure(name);
        RequestFailureQuit();
        return;
    }
    FlushMouseInput();
    ClearKeyStates();
}

void MakeMovieFileName(char* out, size_t size, const char* entryName, int32_t kind, int32_t usVariant)
{
    const char* suffix = kind == ENTRY_KIND_STORY_MOVIE ? (usVariant ? "US" : "UK") : "";
    std::snprintf(out, size, "data\\FMV\\%sPAL%s.bik", entryName ? entryName : "", suffix);
}

int32_t OpenAndPlayVideo(const char* fileName)
{
    if (!g_pVideo)
        return 0;
    int32_t opened = g_pVideo->Open(fileName);
    if (opened != 1)
        return opened;
    g_pVideo->m_Loop = 0;
    if (g_pScreenEffects)
        g_pScreenEffects->SetBlackout(0);
    g_pVideo->m_Callback = nullptr;
    g_pVideo->m_CallbackUser = nullptr;
    g_pVideo->m_Mode = 3;
    g_pVideo->Play();
    return 1;
}

void EnterMovie()
{
    CMissionSequence* sequence = g_pMissionSequence;
    if (g_pRenderDevice)
        g_pRenderDevice->SetAlphaBlend(0);
    int32_t kept = IsCatalogOpen() ? CloseCatalog() : -1;
    OpenDefaultCatalog();
    ForgetSoundBanks();
    if (g_pSoundManager)
        SuspendSoundThread();
    char fileName[300];
    int32_t kind = sequence->GetEntryKind();
    MakeMovieFileName(fileName, sizeof(fileName), sequence->GetEntryName(), kind, g_USVariant);
    // A multi-part movie plays part after part until the next part is not
    // there: that absence is its end, not a fault to report.
    char resolved[1024];
    const bool ended = kind == ENTRY_KIND_MULTI_PART_MOVIE && sequence->m_PartNumber > 1 &&
                       !FsResolveExisting(fileName, resolved, sizeof resolved);
    int32_t played = ended ? 0 : OpenAndPlayVideo(fileName);
    if (played == 1)
    {
        LoadLocalisation(nullptr, 1);
        if (!IsOptionSet('c') && !IsOptionSet('d') && g_pLocale)
        {
            char title[300];
            MovieFileTitle(title, sizeof(title), fileName);
            g_pLocale->SaveCompiledBinary(title);
        }
    }
    // The catalog the movie found current is current again either way.
    CloseCatalog();
    if (kept >= 0)
        ReopenCatalog(kept);
    if (played != 1)
    {
        // The next shell frame enters the entry after the movie.
        if (kind == ENTRY_KIND_MULTI_PART_MOVIE)
            sequence->AdvanceOrAttract();
        else
            sequence->Advance();
        sequence->m_Request = 0;
        return;
    }
    if (g_pGameClock)
        g_pGameClock->SetRunning(1);
    if (g_pInterfaceClock)
        g_pInterfaceClock->SetRunning(1);
    g_pPlayerManager->RemoveAll();
    g_pPlayerManager->AddPlayer();
    AppState = APPSTATE_MOVIE;
}

void MovieFileTitle(char* out, size_t size, const char* fileName)
{
    const char* name = fileName ? fileName : "";
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            name = c + 1;
    std::snprintf(out, size, "%s", name);
    if (char* dot = std::strrchr(out, '.'))
        *dot = 0;
}

void SetCustomLevelName(const char* name)
{
    CMissionSequence* sequence = g_pMissionSequence;
    strncpy(sequence->m_CustomLevelName, name ? name : "", sizeof(sequence->m_CustomLevelName) - 1);
    sequence->m_CustomLevelName[sizeof(sequence->m_CustomLevelName) - 1] = 0;
    sequence->m_Custom = 1;
}

int32_t ListLevelFiles(const char* folder)
{
    std::memset(g_LevelNames, 0, sizeof(g_LevelNames));
    g_LevelNameCount = 0;
    ForEachFileInFolder(0, folder, nullptr, "*.dll", AddLevelName, nullptr);
    ForEachFileInFolder(0, folder, nullptr, "*.loa", AddLevelName, nullptr);
    ForEachFileInFolder(0, GetPluginFolder(), nullptr, "*.so", AddPluginLevelName, nullptr);
    return g_LevelNameCount;
}

int32_t ChooseLevelDialog()
{
    // The file layer's working folder, named in full: the process never
    // changes its own.
    char folder[4096];
    std::snprintf(folder, sizeof(folder), "%s", GetWorkDirectory());
    for (size_t n = std::strlen(folder); n > 1 && (folder[n - 1] == '/' || folder[n - 1] == '\\'); --n)
        folder[n - 1] = 0;
    ListLevelFiles(folder);
    GameSetupChoice choice(g_LevelNames[0], LEVEL_NAME_LENGTH, g_LevelNameCount);
    if (!openGameSetupDialog(&choice, g_hInstance, g_hMainWindow))
        return -1;
    // With no level listed there is nothing to start.
    const int32_t chosen = choice.GetSelection();
    return chosen >= 0 && chosen < g_LevelNameCount ? chosen : -1;
}

const char* PickCustomLevel()
{
    int32_t chosen = ChooseLevelDialog();
    if (chosen < 0)
        return nullptr;
    g_DirectStart = 1;
    SetLanguageVariant(IsOptionSet('s') ? 0 : 1);
    return g_LevelNames[chosen];
}

namespace
{
// The key binding screen edits player 0's slots of the control mapper; the
// default key file comes from the program's folder even while the profile
// screens have the user folder entered.
void InstallMapperCalls()
{
    g_MapperCalls.getMapping = [](int32_t player, int32_t slot, int32_t control)
    { return g_pControlMapper ? g_pControlMapper->GetMapping(player, slot, control) : NO_INPUT; };
    g_MapperCalls.setMapping = [](int32_t player, int32_t slot, int32_t control, int32_t code)
    {
        if (g_pControlMapper)
            g_pControlMapper->SetMapping(player, slot, control, code);
    };
    g_MapperCalls.findDeviceMapping = [](int32_t player, int32_t kind, int32_t control)
    { return g_pControlMapper ? g_pControlMapper->FindDeviceMapping(player, kind, control) : NO_INPUT; };
    g_MapperCalls.clearPlayer = [](int32_t player)
    {
        if (g_pControlMapper)
            g_pControlMapper->ClearPlayer(player);
    };
    g_MapperCalls.loadKeyFile = [](const char* file, int32_t player) -> int32_t
    {
        if (!g_pControlMapper || !file)
            return 0;
        const std::string path = file[0] == '/' ? std::string(file) : std::string(GetProgramFolder()) + file;
        return g_pControlMapper->LoadKeyFile(path.c_str(), player);
    };
    g_MapperCalls.controlFromName = CControlMapper::ControlFromName;
    // The list names inputs in the locale's words, as the game's messages do.
    g_MapperCalls.inputName = [](int32_t code, char16_t* out, int32_t size)
    {
        if (!out || size <= 0)
            return;
        const char16_t* label = GetLocalisedLabel(code);
        int32_t n = 0;
        for (; label && label[n] && n < size - 1; ++n)
            out[n] = label[n];
        out[n] = 0;
    };
}
} // namespace

void InstallQuestionCalls()
{
    g_QuestionCalls.game = [] { return g_pGame; };
    g_QuestionCalls.mission = [] { return g_pMission; };
    g_QuestionCalls.loadProfile = []() -> int32_t
    {
        if (!g_pProfileSettings)
            return 0;
        char16_t name[PROFILE_NAME_UNITS];
        std::memcpy(name, g_pProfileSettings->m_Name, sizeof(name));
        name[PROFILE_NAME_UNITS - 1] = 0;
        return g_pProfileSettings->LoadProfile(name);
    };
    g_QuestionCalls.saveProfile = []() -> int32_t
    { return g_pProfileSettings ? g_pProfileSettings->SaveProfile(g_pProfileSettings->m_Name, 1) : 0; };
    g_QuestionCalls.profileName = []() -> const char16_t*
    { return g_pProfileSettings ? g_pProfileSettings->m_Name : u""; };
    g_QuestionCalls.levelScriptBound = []() -> int32_t { return GetLevelCallbacks() ? 1 : 0; };
    g_MissionCalls.difficultyLevel = getDifficultyLevel;
    // The result screens tell the campaign's last mission (index 9) and the
    // training levels by it.
    g_MissionCalls.levelIndex = []() -> int32_t { return g_pMission ? g_pMission->m_LevelIndex : 0; };
    g_MissionCalls.makeSaveName = [](char* out, int32_t size)
    {
        if (!out || size <= 0)
            return;
        char16_t wide[64] = u"Save";
        if (g_pMission)
            g_pMission->MakeSaveName(wide, int32_t(sizeof wide / sizeof wide[0]));
        // The name is 8-bit text already.
        int32_t n = 0;
        for (; n < size - 1 && wide[n]; ++n)
            out[n] = char(uint8_t(wide[n]));
        out[n] = 0;
    };
    InstallMapperCalls();
    g_MissionCalls.levelStateSize = []() -> int32_t
    {
        LevelCallbacks* callbacks = GetLevelCallbacks();
        return callbacks && callbacks->LevelStateSize ? callbacks->LevelStateSize() : 0;
    };
    // The save allowance of the level at the difficulty, the failure deadline
    // the level information arms, the campaign's training levels and the save
    // made at a mission's end.
    g_MissionCalls.savesLeft = []() -> int32_t { return g_pMission ? g_pMission->GetSavesLeft() : 1; };
    g_MissionCalls.failureDeadlineArmed = []() -> int32_t
    { return g_pLevelInformation && g_pLevelInformation->failureDeadline != 0 ? 1 : 0; };
    g_MissionCalls.isTrainingLevel = []() -> int32_t
    { return g_pMissionSequence ? g_pMissionSequence->IsTrainingLevel() : 0; };
    g_MissionCalls.savedAtMissionEnd = []() -> int32_t
    { return g_pMission && g_pMission->m_SavedFlag ? 1 : 0; };
}
