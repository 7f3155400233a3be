#include "app/Shell.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Log.h"
#include "app/LevelFrame.h"
#include "app/LevelStop.h"
#include "app/ProgramEntry.h"
#include "game/GameServices.h"
#include "render/screen/Video.h"
#include "sound/SoundManager.h"

#include <cstdio>
#include <cstring>

int32_t g_UsVariant = 1;

namespace
{
constexpr int32_t ENTRY_KIND_ATTRACT_MOVIE = 1;
constexpr int32_t ENTRY_KIND_LEVEL = 3;
} // namespace

void ShellAdvance()
{
    g_pFeEffects->ReleaseBackdrop();
    EndCurrentStage();
    CMissionSequence* sequence = g_pMissionSequence;
    int32_t kind = sequence->GetCurrentEntryKind();
    if (kind == ENTRY_KIND_NONE && !sequence->m_Custom)
    {
        // No entry and no level named: the level list has nothing to offer
        // without a level folder, so the front end is entered again.
        LogWarning("ShellAdvance", "no campaign entry and no level named; back to the front end");
        sequence->SelectFrontEnd();
        kind = sequence->GetCurrentEntryKind();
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
    levelShutDown();
    if (g_pGameClock)
        g_pGameClock->Reset();
    if (g_pInterfaceClock)
        g_pInterfaceClock->Reset();
}

void EnterFrontEnd()
{
    g_pPlayerManager->RemoveAll();
    g_pPlayerManager->AddPlayer();
    if (g_pSoundManager)
        g_pSoundManager->SetSoundCache("data\\Sound\\FrontEnd.sch");
    startFrontEndScreens();
    AppState = APPSTATE_FRONT_END;
    resetScreenSwitch();
    int32_t flow = getMenuFlow();
    if (flow == 13 || flow == 14 || flow == 16 || flow == 17)
        goToScreen(13);
    else if (g_FrontEndReturn)
    {
        g_FrontEndReturn = 0;
        goToScreen(12);
    }
    else
        goToScreen(SCREEN_MAIN_MENU);
    g_ShellFrontEndMenu = 0;
}

void EnterLevel()
{
    g_pPlayerManager->RemoveAll();
    g_pPlayerManager->AddPlayer();
    AppState = APPSTATE_IN_LEVEL;
    CMissionSequence* sequence = g_pMissionSequence;
    const char* name = sequence->m_Custom ? sequence->m_CustomLevelName : "";
    if (!levelInitialise(name))
        RequestQuit();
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
    g_pVideo->Play();
    return 1;
}

void EnterMovie()
{
    CMissionSequence* sequence = g_pMissionSequence;
    char fileName[300];
    MakeMovieFileName(fileName, sizeof(fileName), sequence->m_CustomLevelName,
                      sequence->GetCurrentEntryKind(), g_UsVariant);
    if (OpenAndPlayVideo(fileName) != 1)
    {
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

void SetCustomLevelName(const char* name)
{
    CMissionSequence* sequence = g_pMissionSequence;
    strncpy(sequence->m_CustomLevelName, name ? name : "", sizeof(sequence->m_CustomLevelName) - 1);
    sequence->m_CustomLevelName[sizeof(sequence->m_CustomLevelName) - 1] = 0;
    sequence->m_Custom = 1;
}
