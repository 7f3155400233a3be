#include "app/Shell.h"
#include "Screens/CheatMovieMenus.h"
#include "Screens/FlowMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/CommandLine.h"
#include "app/DataTables.h"
#include "app/GameSystem.h"
#include "app/ProgramEntry.h"
#include "app/level/LevelStart.h"
#include "engine/EngineRoot.h"
#include "game/Game.h"
#include "game/GameServices.h"
#include "movie/TimedCallbackRing.h"
#include "platform/dialog/Dialog.h"
#include "platform/module/Module.h"
#include "platform/win/Win.h"
#include "render/screen/Video.h"
#include "sound/SoundManager.h"
#include "support/LogCapture.h"
#include "support/demo/CampaignEntries.h"
#include "support/demo/MenuDriver.h"
#include "support/devices/TestWindow.h"
#include "support/files/LooseFilesMode.h"
#include "support/files/PrivateFolder.h"
#include "tools/common/SoundWriters.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_pMissionSequence;
        g_pMissionSequence = &sequence;
        AppState = APPSTATE_SHELL;
    }
    void TearDown() override
    {
        g_pMissionSequence = saved;
        g_FrontEndReturn = 0;
        setMenuFlow(0);
        AppState = APPSTATE_FRONT_END;
    }
    MenuDriver menus;
    CMissionSequence sequence;
    CMissionSequence* saved = nullptr;
    // The shell reads loose files here.
    LooseFilesMode looseFiles;
};

std::vector<std::string> s_Backdrop;

struct RecordingBackdrop : CFeEffects
{
    void Render() override {}
    void Update() override {}
    void ReleaseBackdrop() override { s_Backdrop.push_back("release"); }
    void StartTransition() override { s_Backdrop.push_back("transition"); }
    int32_t HasCurrentScene() override { return 0; }
    float GetCurrentSceneFade() override { return 0.0f; }
};

// What the player does in the level list: choose an index, or cancel (-1).
int32_t s_Choice = -1;
std::vector<std::string> s_Listed;

void PickLevel(HDLG dialog, void*)
{
    s_Listed.clear();
    for (int32_t i = 0; i < g_LevelNameCount; ++i)
        s_Listed.push_back(g_LevelNames[i]);
    if (s_Choice < 0 || s_Choice >= g_LevelNameCount)
    {
        DialogPress(dialog, IDCANCEL); // never left waiting for a person
        return;
    }
    DialogSelect(dialog, 1000, s_Choice);
    DialogPress(dialog, IDOK);
}

// The plug-in folder a test lists, put back when the test ends.
class PluginFolderFor
{
public:
    explicit PluginFolderFor(const std::filesystem::path& folder) : m_saved(GetPluginFolder())
    {
        SetPluginFolder(folder.c_str());
    }
    ~PluginFolderFor() { SetPluginFolder(m_saved.c_str()); }

private:
    std::string m_saved;
};
} // namespace

TEST_F(ShellTest, TheEntryKindChoosesTheStageAndTheFirstScreen)
{
    struct Case
    {
        const char* what;
        int32_t kind;
        int32_t custom;
        int32_t flow;
        int32_t frontEndReturn;
        int32_t state;
        int32_t screen;
        const char* logged;
    };
    const Case cases[] = {
        {"front end", ENTRY_KIND_FRONT_END, 0, 0, 0, APPSTATE_FRONT_END, SCREEN_MAIN_MENU, ""},
        {"front end, mission list flow", ENTRY_KIND_FRONT_END, 0, 14, 0, APPSTATE_FRONT_END, 13, ""},
        {"front end, return from the attract movies", ENTRY_KIND_FRONT_END, 0, 15, 1, APPSTATE_FRONT_END, 12,
         ""},
        {"custom level not found", ENTRY_KIND_NONE, 1, 0, 0, APPSTATE_IN_LEVEL, 0, "level Training2: "},
        // The level list cannot be shown without the game's window: nothing is
        // picked, and the front end comes back rather than a level without a name.
        {"nothing named", ENTRY_KIND_NONE, 0, 0, 0, APPSTATE_FRONT_END, SCREEN_MAIN_MENU, ""},
        {"movie without a player", ENTRY_KIND_BRIEFING_MOVIE, 0, 0, 0, APPSTATE_SHELL, 0, ""},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        resetScreenSwitch();
        AppState = APPSTATE_SHELL;
        sequence.m_Current = CampaignEntryOfKind(c.kind);
        sequence.m_Custom = 0;
        sequence.m_CustomLevelName[0] = 0;
        if (c.custom)
            SetCustomLevelName("Training2");
        setMenuFlow(c.flow);
        sequence.m_FrontEndReturn = c.frontEndReturn;
        g_FrontEndReturn = 1;
        sequence.m_Request = SCREEN_RESULT_SHELL;
        ShellAdvance();
        EXPECT_EQ(AppState, c.state) << c.what;
        EXPECT_EQ(getCurrentScreen(), c.screen) << c.what;
        EXPECT_EQ(sequence.m_Request, 0) << c.what;
        EXPECT_EQ(sequence.m_FrontEndReturn, 0) << c.what;
        // The program's own return flag is cleared by the front end only.
        EXPECT_EQ(g_FrontEndReturn, c.state == APPSTATE_FRONT_END ? 0 : 1) << c.what;
        g_FrontEndReturn = 0;
        if (IsCatalogOpen())
            CloseCatalog();
        if (*c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
        }
    }
    // The failed level start asked for the quit.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
}

// A level that cannot start says why in a message box over the game's window
// before the program ends; an unattended run (option u) has nobody to answer
// one and shows none.
TEST_F(ShellTest, ALevelThatCannotStartSaysWhyInAMessageBox)
{
    static std::vector<std::string> boxes;
    SetMessageBoxHook(
        [](HWND, const char* text, const char* caption, UINT)
        {
            boxes.push_back(std::string(caption) + "|" + text);
            return IDOK;
        });
    for (const int32_t unattended : {0, 1})
    {
        boxes.clear();
        if (unattended)
            SetOption('u', 1);
        else
            ClearOption('u');
        AppState = APPSTATE_SHELL;
        sequence.m_Current = -1;
        SetCustomLevelName("Training2");
        sequence.m_Request = SCREEN_RESULT_SHELL;
        ShellAdvance();
        if (unattended)
            EXPECT_TRUE(boxes.empty());
        else
        {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("Quillon II|The level \"Training2\" cannot be started.", 0), 0u)
                << boxes[0];
            EXPECT_NE(boxes[0].find(GetLevelStartFailure()), std::string::npos) << boxes[0];
            EXPECT_NE(std::string(GetLevelStartFailure()).find("level Training2: "), std::string::npos);
        }
        if (IsCatalogOpen())
            CloseCatalog();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    ClearOption('u');
    SetMessageBoxHook(nullptr);
    sequence.m_Custom = 0;
    sequence.m_CustomLevelName[0] = 0;
}

// A loaded game whose level cannot start does not end the program: the box
// names the saved game and says why, and the game goes on at the front end's
// load menu with nothing of the file waiting.
TEST_F(ShellTest, ALoadedGameWhoseLevelCannotStartNamesTheSaveAndGoesBackToTheLoadMenu)
{
    static std::vector<std::string> boxes;
    boxes.clear();
    SetMessageBoxHook(
        [](HWND, const char* text, const char* caption, UINT)
        {
            boxes.push_back(std::string(caption) + "|" + text);
            return IDOK;
        });
    ClearOption('u');
    CGame game;
    CGame* savedGame = g_pGame;
    g_pGame = &game;
    game.m_RestorePending = 1;
    AppState = APPSTATE_SHELL;
    sequence.m_Current = -1;
    SetCustomLevelName("Training2");
    sequence.m_Request = SCREEN_RESULT_SHELL;
    ShellAdvance();
    g_pGame = savedGame;
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].rfind("Quillon II|The saved game \"(memory)\" cannot be loaded: its level \"Training2\" "
                       "cannot be started.",
                       0),
        0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find(GetLevelStartFailure()), std::string::npos) << boxes[0];
    EXPECT_EQ(game.IsRestorePending(), 0);
    EXPECT_EQ(AppState, APPSTATE_FRONT_END);
    EXPECT_EQ(getCurrentScreen(), SCREEN_LOAD_GAME);
    MSG message;
    EXPECT_EQ(PeekMessageA(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE), 0)
        << "the program was asked to end";
    if (IsCatalogOpen())
        CloseCatalog();
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    sequence.m_Custom = 0;
    sequence.m_CustomLevelName[0] = 0;
}

// After the level it was given, an unattended run goes on through the
// campaign by itself; the first level of that walk the pack lacks ends the
// run, named once and with no error. The level named on the command line is
// never passed over that way: it cannot start, and that is an error.
TEST_F(ShellTest, AnUnattendedWalkEndsQuietlyAtALevelThePackLacks)
{
    const struct
    {
        const char* name;
        const char* commandLineName;
        bool quiet;
    } cases[] = {
        {"the campaign's next level", "Demo.env", true},
        {"the level the command line named", "Drillon01.dll", false},
    };
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateTestWindow(window, "ShellTest"));
    HWND savedWindow = g_hMainWindow;
    g_hMainWindow = window;
    SetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDOK; });
    SetOption('u', 1);
    for (const auto& c : cases)
    {
        std::snprintf(g_CommandLineName, sizeof g_CommandLineName, "%s", c.commandLineName);
        LogCapture log;
        AppState = APPSTATE_SHELL;
        sequence.SelectTrainingLevel(0);
        ASSERT_STREQ(sequence.GetEntryName(), "Drillon01.dll");
        ShellAdvance();
        MSG message;
        bool closing = false;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            closing = closing || (message.message == WM_CLOSE && message.hwnd == window);
        EXPECT_TRUE(closing) << c.name;
        if (c.quiet)
        {
            EXPECT_EQ(log.Complaints(),
                      "warning: EnterLevel: level Drillon01.dll is not in the data pack: the "
                      "unattended run ends here\n")
                << c.name;
            EXPECT_EQ(AppState, APPSTATE_SHELL) << "no level started";
        }
        else
            EXPECT_NE(log.Complaints().find("error: levelInitialise"), std::string::npos) << c.name;
        if (IsCatalogOpen())
            CloseCatalog();
    }
    ClearOption('u');
    SetMessageBoxHook(nullptr);
    g_CommandLineName[0] = 0;
    g_hMainWindow = savedWindow;
    DestroyWindow(window);
}

// "Continue" into a campaign level the pack lacks tells the player so and
// leaves him in the front end: no level starts, no box shows and the program
// goes on.
TEST_F(ShellTest, ACampaignLevelThePackLacksLeadsBackToTheFrontEnd)
{
    static int32_t boxes;
    boxes = 0;
    SetMessageBoxHook(
        [](HWND, const char*, const char*, UINT)
        {
            ++boxes;
            return IDOK;
        });
    ClearOption('u');
    g_CommandLineName[0] = 0;
    LogCapture log;
    AppState = APPSTATE_SHELL;
    sequence.SelectTrainingLevel(0);
    ASSERT_STREQ(sequence.GetEntryName(), "Drillon01.dll");
    sequence.m_Request = SCREEN_RESULT_SHELL;
    ShellAdvance();
    MSG message;
    bool closing = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        closing = closing || message.message == WM_CLOSE;
    EXPECT_FALSE(closing);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(AppState, APPSTATE_FRONT_END);
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_FRONT_END);
    EXPECT_EQ(g_CurrentScreenId, SCREEN_MESSAGE);
    EXPECT_TRUE(log.Contains("level Drillon01.dll is not in the data pack: back to the front end"))
        << log.Text();
    if (IsCatalogOpen())
        CloseCatalog();
    SetMessageBoxHook(nullptr);
}

TEST_F(ShellTest, MovieFileNames)
{
    char name[300];
    MakeMovieFileName(name, sizeof(name), "FIN", ENTRY_KIND_STORY_MOVIE, 1);
    EXPECT_STREQ(name, "data\\FMV\\FINPALUS.bik");
    MakeMovieFileName(name, sizeof(name), "FIN", ENTRY_KIND_STORY_MOVIE, 0);
    EXPECT_STREQ(name, "data\\FMV\\FINPALUK.bik");
    MakeMovieFileName(name, sizeof(name), "B01", ENTRY_KIND_BRIEFING_MOVIE, 1);
    EXPECT_STREQ(name, "data\\FMV\\B01PAL.bik");
}

TEST_F(ShellTest, StagesChangeCatalogsAndTheBackdropTakesItsTransition)
{
    RecordingBackdrop backdrop;
    CFeEffects* savedEffects = g_pFeEffects;
    g_pFeEffects = &backdrop;
    s_Backdrop.clear();

    // Into the front end from the default catalog: the front end's own.
    OpenCatalog(0, nullptr, 0, 0);
    sequence.m_Current = CampaignEntryOfKind(ENTRY_KIND_FRONT_END);
    ShellAdvance();
    EXPECT_EQ(GetCurrentCatalogId(), 1);
    EXPECT_STREQ(GetCatalogSlot(1)->GetPath(), "FrontEnd.dat");
    EXPECT_EQ(s_Backdrop, (std::vector<std::string>{"release", "transition"}));

    // A movie that cannot play leaves the catalog it found and moves on.
    sequence.m_Current = CampaignEntryOfKind(ENTRY_KIND_BRIEFING_MOVIE);
    AppState = APPSTATE_SHELL;
    EnterMovie();
    EXPECT_EQ(GetCurrentCatalogId(), 1);
    EXPECT_EQ(AppState, APPSTATE_SHELL);

    // Leaving the front end for a level goes through the default catalog.
    {
        LogCapture log;
        sequence.m_Current = CampaignEntryOfKind(ENTRY_KIND_NONE);
        SetCustomLevelName("Nowhere");
        // The front-end music is forgotten when a level starts (never played
        // here: the test has no sound manager).
        g_pFrontEndMusic = reinterpret_cast<CSoundBank*>(&backdrop);
        ShellAdvance();
        EXPECT_EQ(GetCurrentCatalogId(), 0);
        EXPECT_EQ(g_pFrontEndMusic, nullptr);
        EXPECT_TRUE(log.Contains("level Nowhere: ")) << log.Text();
    }
    CloseCatalog();
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
    g_pFeEffects = savedEffects;
}

// The stand-in campaign goes from the front end back into the front end: the
// new sound cache frees every bank, and the music and the menus' sounds must
// be the banks loaded afterwards, not the ones freed.
TEST_F(ShellTest, EnteringTheFrontEndAgainTakesTheBanksLoadedAfterTheCacheFreedTheOldOnes)
{
    PrivateFolder data{"shellbanks", "Q2_SHELL_TEST_FOLDER"};
    const std::string folder = data.Path().string();
    for (const char* name : {"Interface.sbk", "FrontEndMusic.sbk"})
    {
        const std::string file =
            SoundBankFile({"Tick"}, {{23, {SoundEntryDesc{}}}, {2324, {SoundEntryDesc{}}}});
        std::ofstream(folder + "/" + name, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    }
    // The banks are found through the search paths, as the game finds its data.
    std::ofstream(folder + "/PathList.ini") << "\"" << folder << "\"\nEND\n";
    const std::string savedFolder = GetWorkDirectory();
    SetWorkDirectoryTo((folder + "/").c_str());
    ASSERT_EQ(LoadPathList((folder + "/PathList.ini").c_str()), 1);
    CSoundManager manager;
    CSoundManager* savedManager = g_pSoundManager;
    g_pSoundManager = &manager;

    for (int32_t entry = 0; entry < 2; ++entry)
    {
        SCOPED_TRACE(entry);
        sequence.m_Current = CampaignEntryOfKind(ENTRY_KIND_FRONT_END);
        ShellAdvance();
        ASSERT_NE(g_pFrontEndMusic, nullptr);
        EXPECT_EQ(manager.IsBankLoaded(g_pFrontEndMusic), 1);
        ASSERT_NE(getInterfaceSoundBank(), nullptr);
        EXPECT_EQ(manager.IsBankLoaded(getInterfaceSoundBank()), 1);
        // Every widget's move sound plays from the bank loaded now.
        for (int32_t id : {SCREEN_MAIN_MENU, SCREEN_SINGLE_PLAYER, SCREEN_DIFFICULTY})
            EXPECT_EQ(getMenuScreen(id)->GetWidget()->GetMoveSoundBank(), getInterfaceSoundBank()) << id;
        EndCurrentStage();
    }
    // Whatever frees the banks leaves no pointer to them.
    ForgetSoundBanks();
    manager.Purge();
    EXPECT_EQ(g_pFrontEndMusic, nullptr);
    EXPECT_EQ(getInterfaceSoundBank(), nullptr);
    EXPECT_EQ(getMenuScreen(SCREEN_MAIN_MENU)->GetWidget()->GetMoveSoundBank(), nullptr);

    g_pSoundManager = savedManager;
    CloseCatalog();
    FreePathList();
    SetWorkDirectoryTo(savedFolder.c_str());
}

TEST_F(ShellTest, TheLevelListNamesTheLibrariesThenTheLoaderScriptsOfTheFolderThenThePlugIns)
{
    PrivateFolder folder{"shell", "Q2_SHELL_TEST_FOLDER"};
    for (const char* name : {"Tarvel01.dll", "Drill.LOA", "readme.txt", "Orvane.dll"})
        std::ofstream(folder.Path() / name) << "x";
    std::filesystem::create_directories(folder.Path() / "sub");
    std::ofstream(folder.Path() / "sub" / "Hidden.dll") << "x";
    // The level-script plug-ins: one the data folder names already, one of
    // its own.
    std::filesystem::create_directories(folder.Path() / "plugins");
    for (const char* name : {"Orvane.so", "Demo.so", "notes.txt"})
        std::ofstream(folder.Path() / "plugins" / name) << "x";
    PluginFolderFor plugins(folder.Path() / "plugins");

    ASSERT_EQ(ListLevelFiles(folder.Path().c_str()), 4);
    std::vector<std::string> names(g_LevelNames, g_LevelNames + g_LevelNameCount);
    ASSERT_EQ(names.size(), 4u);
    // The libraries first, then the loader scripts, then the plug-ins under
    // their data names; no folder in a name, none twice.
    EXPECT_TRUE(names[0] == "Orvane.dll" || names[0] == "Tarvel01.dll") << names[0];
    EXPECT_TRUE(names[1] == "Orvane.dll" || names[1] == "Tarvel01.dll") << names[1];
    EXPECT_EQ(names[2], "Drill.LOA");
    EXPECT_EQ(names[3], "Demo.dll");
    std::filesystem::remove_all(folder.Path() / "plugins");

    // More files than slots: the table is full and the rest left out.
    for (int32_t i = 0; i < LEVEL_NAME_SLOTS + 2; ++i)
        std::ofstream(folder.Path() / ("L" + std::to_string(i) + ".loa")) << "x";
    LogCapture log;
    EXPECT_EQ(ListLevelFiles(folder.Path().c_str()), LEVEL_NAME_SLOTS);
    EXPECT_TRUE(log.Contains("is not listed")) << log.Text();
}

TEST_F(ShellTest, PickingALevelStartsItDirectlyAndCancellingNamesNothing)
{
    HWND window = nullptr;
    ASSERT_NO_FATAL_FAILURE(CreateTestWindow(window, "ShellTest"));
    HWND savedWindow = g_hMainWindow;
    g_hMainWindow = window;
    SetDialogDriver(PickLevel, nullptr);

    // The game lists the folder it runs in (and no plug-ins).
    PrivateFolder folder{"shellpick", "Q2_SHELL_TEST_FOLDER"};
    PluginFolderFor plugins(folder.Path() / "plugins");
    for (const char* name : {"Alpha.loa", "Beta.dll"})
        std::ofstream(folder.Path() / name) << "x";
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    SetWorkDirectory();

    s_Choice = -1;
    g_DirectStart = 0;
    EXPECT_EQ(PickCustomLevel(), nullptr);
    EXPECT_EQ(g_DirectStart, 0);
    EXPECT_EQ(s_Listed, (std::vector<std::string>{"Beta.dll", "Alpha.loa"}));

    s_Choice = 1;
    const char* picked = PickCustomLevel();
    ASSERT_NE(picked, nullptr);
    EXPECT_STREQ(picked, "Alpha.loa");
    EXPECT_EQ(g_DirectStart, 1);

    // Through the shell: a name the campaign does not know becomes the custom
    // level, which the level start then looks for.
    {
        LogCapture log;
        sequence.m_Current = CampaignEntryOfKind(ENTRY_KIND_NONE);
        sequence.m_Custom = 0;
        s_Choice = 0;
        ShellAdvance();
        EXPECT_EQ(sequence.m_Custom, 1);
        EXPECT_STREQ(sequence.m_CustomLevelName, "Beta.dll");
        EXPECT_TRUE(log.Contains(
            "level Beta.dll: \"Beta.dll\" names no level of the pack: it is not in the data pack"))
            << log.Text();
        if (IsCatalogOpen())
            CloseCatalog();
    }
    ASSERT_EQ(chdir(previous), 0);
    SetWorkDirectory();
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }

    SetDialogDriver(nullptr, nullptr);
    g_hMainWindow = savedWindow;
    DestroyWindow(window);
    g_DirectStart = 0;
}

namespace
{
struct PlayingVideo : CVideo
{
    int32_t Open(const char* fileName) override
    {
        opened = fileName;
        return answer;
    }
    void Close() override {}
    int32_t Frame() override { return 0; }
    void Play() override { ++plays; }
    void Stop() override {}
    void Pause() override {}
    void AfterPause() override {}
    void ApplyVolume() override {}
    int32_t answer = 1;
    int32_t plays = 0;
    std::string opened;
};

struct CountingSequence : CMissionSequence
{
    void Advance() override { calls.push_back("Advance"); }
    void AdvanceOrAttract() override { calls.push_back("AdvanceOrAttract"); }
    void ResetIdleTimer() override { calls.push_back("ResetIdleTimer"); }
    const char* GetEntryName() override { return name.c_str(); }
    std::vector<std::string> calls;
    std::string name = "B01";
};
} // namespace

TEST_F(ShellTest, EndingAStageResetsTheEngineAndReportsWhatItLeftBehind)
{
    CountingSequence counting;
    g_pMissionSequence = &counting;
    EndCurrentStage();
    // The reset is followed by the leak report of what the stage kept.
    EXPECT_EQ(GetAllocationPhase(), 1u);
    EXPECT_EQ(GetMemoryReportMode(), 2u);
    ASSERT_NE(g_pEnvironment, nullptr);
    EXPECT_EQ(g_pEnvironment->m_pGlowSprite, static_cast<void*>(g_pEffectsSheet));
    EXPECT_EQ(counting.calls, std::vector<std::string>{"ResetIdleTimer"});
    g_pMissionSequence = &sequence;
}

TEST_F(ShellTest, TheFrontEndNamesItsLevelAndTakesTheLevelListsFromTheResetHeap)
{
    CLinearBuffer heap(64 * 1024, "ShellTest heap");
    CLinearBuffer* savedHeap = g_pGlobalHeap;
    g_pGlobalHeap = &heap;
    sequence.m_Current = CampaignEntryOfKind(ENTRY_KIND_FRONT_END);
    ShellAdvance();
    ASSERT_NE(g_pEnvironment, nullptr);
    EXPECT_STREQ(g_pEnvironment->GetLevelFileName("txt"), "FrontEnd.txt");
    ASSERT_NE(g_pTimedCallbackRing, nullptr);
    EXPECT_NE(g_pTimedCallbackRing->GetRecord(0), nullptr);
    EXPECT_GT(heap.GetUsed(), 0);
    // The next stage's end forgets the heap's records before it is reset.
    EndCurrentStage();
    ASSERT_NE(g_pTimedCallbackRing, nullptr);
    EXPECT_EQ(g_pTimedCallbackRing->GetRecord(0), nullptr);
    CloseCatalog();
    g_pGlobalHeap = savedHeap;
}

TEST_F(ShellTest, TheMovieMenusChoiceStartsItsMovieFileAtOnce)
{
    PlayingVideo video;
    CVideo* savedVideo = g_pVideo;
    g_pVideo = &video;
    const MovieStageStarter savedStarter = g_pfnEnterMovie;
    g_pfnEnterMovie = EnterMovie; // as the program entry installs it
    goToScreen(SCREEN_MOVIE_SELECTION);
    menus.Settle();
    // The second row: the story movie's US variant.
    menus.Choose(21021);
    EXPECT_EQ(video.opened, "data\\FMV\\FINPALUS.bik");
    EXPECT_EQ(video.plays, 1);
    EXPECT_EQ(AppState, APPSTATE_MOVIE);
    EXPECT_EQ(sequence.m_MovieFlag, 1);
    if (IsCatalogOpen())
        CloseCatalog();
    g_USVariant = 0;
    g_pfnEnterMovie = savedStarter;
    g_pVideo = savedVideo;
}

TEST_F(ShellTest, AMovieThatPlaysStartsCleanAndOneThatCannotMovesTheCampaignOn)
{
    PlayingVideo video;
    CVideo* savedVideo = g_pVideo;
    g_pVideo = &video;
    CountingSequence counting;
    g_pMissionSequence = &counting;

    video.m_Loop = 1;
    video.m_Mode = 0;
    video.m_Callback = [](void*, int32_t) {};
    counting.m_Current = CampaignEntryOfKind(ENTRY_KIND_BRIEFING_MOVIE);
    AppState = APPSTATE_SHELL;
    EnterMovie();
    EXPECT_EQ(video.opened, "data\\FMV\\B01PAL.bik");
    EXPECT_EQ(video.plays, 1);
    EXPECT_EQ(video.m_Loop, 0);
    EXPECT_EQ(video.m_Mode, 3);
    EXPECT_EQ(video.m_Callback, nullptr);
    EXPECT_EQ(AppState, APPSTATE_MOVIE);
    EXPECT_TRUE(counting.calls.empty());

    // A multi-part movie that cannot play asks for its next part or the
    // attract mode; any other movie simply moves on.
    video.answer = 0;
    for (int32_t kind : {ENTRY_KIND_MULTI_PART_MOVIE, ENTRY_KIND_STORY_MOVIE})
    {
        counting.m_Current = CampaignEntryOfKind(kind);
        AppState = APPSTATE_SHELL;
        EnterMovie();
        EXPECT_EQ(AppState, APPSTATE_SHELL);
    }
    EXPECT_EQ(counting.calls, (std::vector<std::string>{"AdvanceOrAttract", "Advance"}));
    if (IsCatalogOpen())
        CloseCatalog();
    g_pMissionSequence = &sequence;
    g_pVideo = savedVideo;
}

TEST_F(ShellTest, AMultiPartMovieEndsQuietlyAtItsFirstAbsentPart)
{
    PlayingVideo video;
    CVideo* savedVideo = g_pVideo;
    g_pVideo = &video;
    CountingSequence counting;
    g_pMissionSequence = &counting;
    counting.m_Current = CampaignEntryOfKind(ENTRY_KIND_MULTI_PART_MOVIE);
    counting.name = "NoSuchPart2";

    // A later part that is not there ends the movie: nothing is opened and
    // nothing is reported.
    {
        LogCapture log;
        counting.m_PartNumber = 2;
        AppState = APPSTATE_SHELL;
        EnterMovie();
        EXPECT_EQ(video.opened, "");
        EXPECT_EQ(video.plays, 0);
        EXPECT_EQ(counting.calls, (std::vector<std::string>{"AdvanceOrAttract"}));
        EXPECT_EQ(AppState, APPSTATE_SHELL);
        EXPECT_FALSE(log.Contains("error: ") || log.Contains("warning: ")) << log.Text();
    }
    // The first part is always opened: its absence is the player's to report.
    counting.calls.clear();
    counting.m_PartNumber = 1;
    counting.name = "NoSuchPart1";
    AppState = APPSTATE_SHELL;
    EnterMovie();
    EXPECT_EQ(video.opened, "data\\FMV\\NoSuchPart1PAL.bik");
    EXPECT_EQ(video.plays, 1);
    if (IsCatalogOpen())
        CloseCatalog();
    g_pMissionSequence = &sequence;
    g_pVideo = savedVideo;
    AppState = APPSTATE_SHELL;
}

TEST_F(ShellTest, TheStringTablesOfAMovieAreSavedUnderItsFileTitle)
{
    char title[64];
    MovieFileTitle(title, sizeof(title), "data\\FMV\\FINPALUS.bik");
    EXPECT_STREQ(title, "FINPALUS");
    MovieFileTitle(title, sizeof(title), "intro");
    EXPECT_STREQ(title, "intro");
}

TEST_F(ShellTest, ASplitScreenLevelStartsWithEveryLocalPlayer)
{
    CSplitScreenSettings saved = g_SplitScreenSettings;
    // The level start is refused at once for want of a world, so the players
    // the level was entered with stay (a start that failed later would shut
    // the level and its players down), whatever world an earlier test left.
    CEnvironment* world = g_pEnvironment;
    g_pEnvironment = nullptr;
    for (int32_t split : {0, 1})
    {
        LogCapture log;
        g_SplitScreenSettings.m_SplitScreen = split;
        g_SplitScreenSettings.m_LocalPlayers = 3;
        SetCustomLevelName("Nowhere");
        EnterLevel();
        EXPECT_EQ(g_pPlayerManager->m_PlayerCount, split ? 3 : 1) << split;
    }
    // A set-up asking for more players than the four records gets four.
    {
        LogCapture log;
        g_SplitScreenSettings.m_SplitScreen = 1;
        g_SplitScreenSettings.m_LocalPlayers = 9;
        SetCustomLevelName("Nowhere");
        EnterLevel();
        EXPECT_EQ(g_pPlayerManager->m_PlayerCount, 4);
    }
    g_SplitScreenSettings = saved;
    g_pEnvironment = world;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
}

// After a movie watched from the movie selection the front end comes back,
// and the campaign's next step from a level is the entry after it, not the
// front end again.
TEST_F(ShellTest, AMovieWatchedFromTheMovieSelectionSendsOnlyItsOwnEndBackToTheFrontEnd)
{
    sequence.m_MovieFlag = 1;
    sequence.Advance();
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_FRONT_END);
    ShellAdvance();
    EXPECT_EQ(AppState, APPSTATE_FRONT_END);
    EXPECT_EQ(sequence.m_MovieFlag, 0u);
    const int32_t level = CampaignEntryOfKind(ENTRY_KIND_LEVEL);
    sequence.m_Current = level;
    sequence.Advance();
    EXPECT_EQ(sequence.GetCurrentIndex(), level + 1);
    CloseCatalog();
}

TEST_F(ShellTest, TheMenusWayBackToTheFrontEndIsTheFlagTheFrontEndEntryClears)
{
    g_FrontEndReturn = 0;
    EXPECT_EQ(resetMenuFlow(), SCREEN_RESULT_FRONT_END);
    EXPECT_EQ(g_FrontEndReturn, 1);
    sequence.m_Current = CampaignEntryOfKind(ENTRY_KIND_FRONT_END);
    ShellAdvance();
    EXPECT_EQ(g_FrontEndReturn, 0);
    EXPECT_EQ(getCurrentScreen(), SCREEN_MAIN_MENU);
    CloseCatalog();
}
