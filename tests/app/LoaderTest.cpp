/*
 * Runs small level scripts and test libraries through the global loader and checks what reaches
 * its neighbours. The fixture swaps the loader's services for fakes that note each environment and
 * animation request, writes scripts into a private folder and hands their paths to Load. Results
 * are read from three places: the noted requests, the global animation slot table and the log.
 * Slots, services and the bound library are global state, so each test starts from cleared slots
 * and TearDown puts everything back. The library tests bind small plugins by file name and look at
 * the callbacks, version state and release order.
 */
#include "app/Loader.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"

#include "platform/module/Module.h"
#include "script/AnimSlots.h"
#include "script/LoaderServices.h"
#include "script/ScriptFunctionTable.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LooseFileFolder.h"
#include "support/world/RecordingScriptTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The loader's neighbours, recorded.
struct Neighbours
{
    std::vector<std::string> environments;
    std::vector<std::string> animations;
    // What the fake LoadEnvironment returns; a test sets 0 to make the ENVIRONMENT command fail.
    int32_t environmentResult = 1;
    int32_t replaying = 0;
};
// The fake services are lambdas without captures, so they reach the running test's records through
// this pointer.
Neighbours* s_neighbours = nullptr;
// A recognisable non-null address that is compared but never dereferenced in these tests.
CAnim* const kAnim = reinterpret_cast<CAnim*>(uintptr_t(0x1000));

class Loader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_neighbours = &neighbours;
        saved = g_LoaderServices;
        g_LoaderServices.LoadEnvironment = [](const char* name)
        {
            s_neighbours->environments.push_back(name);
            return s_neighbours->environmentResult;
        };
        // The path "missing.prs" stands for an animation that cannot be loaded; other paths give
        // the same marker.
        g_LoaderServices.AddAnimation = [](const char* path) -> CAnim*
        {
            s_neighbours->animations.push_back(path);
            return std::string(path) == "missing.prs" ? nullptr : kAnim;
        };
        g_LoaderServices.IsLevelReplaying = [] { return s_neighbours->replaying; };
        // Clearing does nothing during a replay, so the fakes, with replaying at 0, are installed
        // first.
        ClearAnimSlots();
        SetWorkDirectory();
        SetPluginFolder((BinaryDir() + "/tests/plugins").c_str());
    }
    void TearDown() override
    {
        // Clearing and freeing run while the fakes are still in place; the pointer goes last
        // because the fakes dereference it.
        ClearAnimSlots();
        g_Loader.FreeLevelLibrary();
        g_LoaderServices = saved;
        s_neighbours = nullptr;
    }

    std::string Write(const char* name, const std::string& text)
    {
        std::filesystem::path path = folder / name;
        // The stream is a temporary, so the file is flushed and closed before its path is
        // returned. Binary mode keeps line ends such as "\r\n" as the test wrote them.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The last animation slot message of the log: a slot that cannot take its
    // animation is told there, and nothing waits for the player.
    std::string LastAnimSlotMessage() const
    {
        const std::string where = "LoadAnimSlot: ";
        const std::vector<std::string>& lines = messages.Lines();
        // Searching from the back finds the newest message, and rfind at position 0 matches only
        // lines that begin with the prefix.
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (line->rfind(where, 0) == 0)
                return line->substr(where.size());
        return "";
    }

    LogCapture messages;
    Neighbours neighbours;
    LoaderServices saved{};
    LooseFileFolder loose{"loader-scripts"};
    // Initialised from loose, so it must stay declared after it.
    std::filesystem::path folder{loose.Path()};
};
} // namespace

TEST_F(Loader, CommandsAreFoundByExactName)
{
    // An id of -1 stands for no command found: lower case, a longer word and the empty string must
    // not match.
    struct
    {
        const char* word;
        int32_t id;
    } const cases[] = {{"BEGIN", 0},   {"//", 1},  {"SOUND", 2}, {"ENVIRONMENT", 3}, {"ANIM", 4},
                       {"INCLUDE", 5}, {"END", 6}, {"end", -1},  {"ENDX", -1},       {"", -1}};
    for (const auto& c : cases)
    {
        const LoaderCommand* command = CLoader::FindCommand(c.word);
        EXPECT_EQ(command ? command->id : -1, c.id) << c.word;
    }
}

TEST_F(Loader, RunsEachCommandUntilEnd)
{
    // The comment hides its ANIM, "junk" is skipped, and the lower-case "end" does not stop the
    // script. The real END does, so the wave animation is requested but the one after END never
    // is.
    std::string path = Write("level.loa", "BEGIN\r\n"
                                          "// a comment ANIM X y.prs\r\n"
                                          "junk SOUND a b 1.0 2.0 3.0 4\n"
                                          "ENVIRONMENT \"Test Level.env\"\n"
                                          "ANIM SCRIPTED_ANIM_2 wave.prs\n"
                                          "end\n"
                                          "END\n"
                                          "ANIM SCRIPTED_ANIM_3 after.prs\n");
    EXPECT_EQ(g_Loader.Load(path.c_str()), 1);
    EXPECT_EQ(neighbours.environments, (std::vector<std::string>{"Test Level.env"}));
    EXPECT_EQ(neighbours.animations, (std::vector<std::string>{"wave.prs"}));
    EXPECT_EQ(AnimSlotTable[SCRIPTED_ANIM_2].anim, kAnim);
    EXPECT_EQ(AnimSlotTable[SCRIPTED_ANIM_3].anim, nullptr);
}

TEST_F(Loader, FailuresStopTheScript)
{
    EXPECT_EQ(g_Loader.Load((folder / "nowhere.loa").string().c_str()), 0) << "missing file";
    // The ANIM command itself is valid; the script fails because the text runs out before an END.
    EXPECT_EQ(g_Loader.Load(Write("noend.loa", "BEGIN ANIM SCRIPTED_ANIM_1 a.prs\n").c_str()), 0);

    // With the environment refused, the ANIM behind it on the same line must not run, so its slot
    // stays empty.
    neighbours.environmentResult = 0;
    EXPECT_EQ(g_Loader.Load(Write("env.loa", "ENVIRONMENT bad.env ANIM SCRIPTED_ANIM_4 b.prs END").c_str()),
              0);
    EXPECT_EQ(AnimSlotTable[SCRIPTED_ANIM_4].anim, nullptr) << "nothing runs after a failed command";

    EXPECT_EQ(g_Loader.Load(Write("anim.loa", "ANIM NO_SUCH_SLOT c.prs END").c_str()), 0);
    EXPECT_EQ(LastAnimSlotMessage(), "Anim slot name not defined in code!: c.prs");

    // A name longer than its buffer fails the command instead of running
    // into the next one.
    EXPECT_EQ(g_Loader.Load(Write("long.loa", "ENVIRONMENT " + std::string(60, 'e') + ".env END").c_str()),
              0);
    // The same holds for a slot name of 300 characters, far longer than any real one.
    EXPECT_EQ(g_Loader.Load(Write("longanim.loa", "ANIM " + std::string(300, 'A') + " x.prs END").c_str()),
              0);
}

// Between commands a value is read as the keyword reader reads it: a quoted
// string is one word, so the words inside it are never taken for commands.
TEST_F(Loader, AQuotedWordBetweenCommandsIsOneWord)
{
    // Result and animations together show where quoting ended: an END inside quotes must not stop
    // the script, while an unterminated quote swallows the rest, END included, and gives 0 with no
    // animation.
    struct
    {
        const char* name;
        std::string text;
        int32_t result;
        std::vector<std::string> animations;
    } const cases[] = {
        {"END inside quotes", "BEGIN \"notes END here\" ANIM SCRIPTED_ANIM_1 a.prs END", 1, {"a.prs"}},
        {"a command inside quotes", "\"ANIM SCRIPTED_ANIM_2 b.prs\" END", 1, {}},
        {"quotes across lines", "\"first\nEND\nlast\" ANIM SCRIPTED_ANIM_3 c.prs END", 1, {"c.prs"}},
        {"a quoted command", "\"ANIM\" SCRIPTED_ANIM_4 d.prs \"END\"", 1, {"d.prs"}},
        {"unterminated quotes", "BEGIN \"END ANIM SCRIPTED_ANIM_5 e.prs END", 0, {}},
        {"a long quoted word",
         "\"" + std::string(300, 'x') + " END\" ANIM SCRIPTED_ANIM_1 f.prs END",
         1,
         {"f.prs"}},
        {"a long bare word", std::string(300, 'y') + "END ANIM SCRIPTED_ANIM_1 g.prs END", 1, {"g.prs"}},
    };
    for (const auto& c : cases)
    {
        neighbours = Neighbours{};
        // Several cases use SCRIPTED_ANIM_1, and a slot that is already filled does not request
        // its animation again, so without clearing the later cases would record nothing.
        ClearAnimSlots();
        EXPECT_EQ(g_Loader.Load(Write("quoted.loa", c.text).c_str()), c.result) << c.name;
        EXPECT_EQ(neighbours.animations, c.animations) << c.name;
    }
}

// Cut-off, empty and garbled scripts fail cleanly; a command cut off before
// its name asks no loader for a nameless file.
TEST_F(Loader, ShortEmptyAndGarbledScriptsFail)
{
    // END alone is the shortest script that succeeds. Commands with missing arguments fail, and so
    // does text that ends without END, even where nothing in it is wrong.
    struct
    {
        const char* name;
        std::string text;
        int32_t result;
    } const cases[] = {
        {"empty", "", 0},
        {"only white space", " \r\n\t\n", 0},
        {"only END", "END", 1},
        {"only BEGIN", "BEGIN", 0},
        {"only a comment", "// END", 0},
        {"only SOUND", "SOUND", 0},
        {"only ENVIRONMENT", "ENVIRONMENT", 0},
        {"only ANIM", "ANIM", 0},
        {"ANIM without a file", "ANIM SCRIPTED_ANIM_1", 0},
        {"only INCLUDE", "INCLUDE", 0},
        {"empty quoted name", "ENVIRONMENT \"\" END", 0},
        {"unterminated quote", "ENVIRONMENT \"open.env END", 0},
        {"binary", std::string("\x01\xff\x7f\x00END", 7), 0},
        {"no END", "BEGIN // nothing else\n", 0},
    };
    for (const auto& c : cases)
    {
        neighbours = Neighbours{};
        EXPECT_EQ(g_Loader.Load(Write("garbled.loa", c.text).c_str()), c.result) << c.name;
        // An environment request is tolerated here as long as it carries a name.
        for (const std::string& name : neighbours.environments)
            EXPECT_FALSE(name.empty()) << c.name;
        EXPECT_TRUE(neighbours.animations.empty()) << c.name;
        // The include depth must return to 0 after a failure too, or it would carry over into the
        // next script.
        EXPECT_EQ(g_Loader.m_depth, 0) << c.name;
    }
}

TEST_F(Loader, IncludesNestAndRefuseThemselves)
{
    // Included names are short and relative, as in the game's data; here
    // they are found in the script folder.
    std::filesystem::path previous = std::filesystem::current_path();
    // Included names are relative, so the script folder has to be the current one while these
    // scripts run.
    std::filesystem::current_path(folder);
    Write("inner.loa", "ANIM SCRIPTED_ANIM_5 inner.prs END");
    EXPECT_EQ(
        g_Loader.Load(Write("outer.loa", "INCLUDE inner.loa ANIM SCRIPTED_ANIM_1 outer.prs END").c_str()), 1);
    // An include runs in place: inner.prs is requested before the outer script's own animation.
    EXPECT_EQ(neighbours.animations, (std::vector<std::string>{"inner.prs", "outer.prs"}));

    // A failed include fails the including script as well, so its following ANIM never runs.
    Write("bad.loa", "ANIM NO_SUCH_SLOT x.prs END");
    EXPECT_EQ(
        g_Loader.Load(Write("outer2.loa", "INCLUDE bad.loa ANIM SCRIPTED_ANIM_3 never.prs END").c_str()), 0);
    EXPECT_EQ(AnimSlotTable[SCRIPTED_ANIM_3].anim, nullptr);

    // Direct and mutual inclusion both have to end in failure instead of recursing without end,
    // with the depth unwound to 0 afterwards.
    Write("self.loa", "INCLUDE self.loa END");
    EXPECT_EQ(g_Loader.Load("self.loa"), 0);
    Write("ping.loa", "INCLUDE pong.loa END");
    Write("pong.loa", "INCLUDE ping.loa END");
    EXPECT_EQ(g_Loader.Load("ping.loa"), 0);
    EXPECT_EQ(g_Loader.m_depth, 0);
    // The name is 34 characters long, too long for an included file.
    EXPECT_EQ(g_Loader.Load(Write("toolong.loa", "INCLUDE " + std::string(30, 'i') + ".loa END").c_str()), 0);
    std::filesystem::current_path(previous);
}

// Names a script gives for files stay inside the data folder: absolute
// names, drives and ".." parts are failed commands, reported with the name,
// and nothing is looked for under them.
TEST_F(Loader, NamesOutsideTheDataFolderAreRefused)
{
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directories(folder / "sub");
    // Working from "sub" puts up.loa one level above, so "../up.loa" names a file that does exist
    // and a failure cannot be blamed on a missing one.
    std::filesystem::current_path(folder / "sub");
    Write("up.loa", "ANIM COWER up.prs END");
    const std::string absolute = (folder / "anims" / "x.prs").string();
    // The cases cover both separators, a climb hidden in the middle of a path, absolute names and
    // a drive letter.
    const std::string cases[] = {
        "INCLUDE ../up.loa END",           "INCLUDE \"..\\up.loa\" END",
        "ANIM COWER " + absolute + " END", "ANIM COWER anims/../../x.prs END",
        "ENVIRONMENT /x.env END",          "ENVIRONMENT C:\\x.env END",
    };
    for (const std::string& script : cases)
    {
        SCOPED_TRACE(script);
        // A new capture for each script keeps an earlier script's message from satisfying the
        // check.
        LogCapture log;
        // Load itself accepts a full path; the restriction applies to the names inside the script.
        EXPECT_EQ(g_Loader.Load(Write("leaves.loa", script).c_str()), 0);
        EXPECT_TRUE(log.Contains("is not a name inside the data folder")) << log.Text();
        EXPECT_TRUE(neighbours.animations.empty());
        EXPECT_TRUE(neighbours.environments.empty());
        EXPECT_EQ(AnimSlotTable[COWER].anim, nullptr);
    }
    // Relative names without ".." still run.
    Write("sub/in.loa", "ANIM COWER \"anims\\in.prs\" END");
    EXPECT_EQ(g_Loader.Load(Write("goes.loa", "INCLUDE in.loa ENVIRONMENT lvl\\a.env END").c_str()), 1);
    // The backslash reaches the environment loader unchanged.
    EXPECT_EQ(neighbours.environments, (std::vector<std::string>{"lvl\\a.env"}));
    std::filesystem::current_path(previous);
}

TEST_F(Loader, AnEnvironmentLevelIncludesTheAnimationScript)
{
    // A level described by an environment file runs the INCLUDE command on
    // the quoted name before it reads the environment.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    Write("animations.loa", "BEGIN ANIM COWER cower.prs END");
    const LoaderCommand* include = CLoader::FindCommand("INCLUDE");
    ASSERT_NE(include, nullptr);
    // The handler is called past the command word, so the text holds just its argument. It must
    // move the cursor over the closing quote to the end, where the caller would read on.
    const char* text = "\"animations.loa\"";
    const char* cursor = text;
    EXPECT_EQ(include->handler(&g_Loader, &cursor), 1);
    EXPECT_EQ(*cursor, '\0');
    EXPECT_EQ(AnimSlotTable[COWER].anim, kAnim);
    EXPECT_EQ(g_Loader.m_error, 0);
    std::filesystem::current_path(previous);
}

TEST_F(Loader, AnimationSlots)
{
    // Slot numbers are fixed by position, from 0 to 257; 258 and -1 are refused below.
    EXPECT_EQ(FindAnimSlot("STANDING_PATROL_STANCE_WITH_PISTOL"), 0);
    EXPECT_EQ(FindAnimSlot("DEFUSE_NUKE"), 206);
    EXPECT_EQ(FindAnimSlot("STATS_SCREEN_RIFLE_POSE_DEMOLITION"), 257);
    EXPECT_EQ(FindAnimSlot("defuse_nuke"), -1);

    EXPECT_EQ(LoadAnimSlot("SCRIPTED_ANIM_1", "first.prs"), 1);
    // Loading into a filled slot counts as success but keeps the first animation; the second path
    // is logged and never requested.
    EXPECT_EQ(LoadAnimSlot("SCRIPTED_ANIM_1", "second.prs"), 1);
    EXPECT_EQ(LastAnimSlotMessage(), "Attempt to load anim twice!: second.prs");
    EXPECT_EQ(neighbours.animations, (std::vector<std::string>{"first.prs"}));
    EXPECT_EQ(LoadAnimSlot("SCRIPTED_ANIM_2", "missing.prs"), 0);
    EXPECT_EQ(LastAnimSlotMessage(), "bad anim: missing.prs");

    // A null path has to be caught before the service is called, since the fake builds a string
    // from it. The message then ends with an empty name.
    EXPECT_EQ(LoadAnimSlotByIndex(SCRIPTED_ANIM_4, nullptr), 0);
    EXPECT_EQ(LastAnimSlotMessage(), "bad anim: ");
    EXPECT_EQ(LoadAnimSlotByIndex(258, "x.prs"), 0);
    EXPECT_EQ(LoadAnimSlotByIndex(-1, "x.prs"), 0);
    EXPECT_EQ(LoadAnimSlotByIndex(COWER, "cower.prs"), 1);

    // During a replay even an unknown slot name succeeds, and clearing leaves the table alone. The
    // flag goes back to 0 so that clearing works again here and in TearDown.
    neighbours.replaying = 1;
    EXPECT_EQ(LoadAnimSlot("NO_SUCH", "x.prs"), 1) << "a replay keeps the slots";
    ClearAnimSlots();
    EXPECT_EQ(AnimSlotTable[COWER].anim, kAnim);
    neighbours.replaying = 0;
    ClearAnimSlots();
    EXPECT_EQ(AnimSlotTable[COWER].anim, nullptr);
}

TEST_F(Loader, BindsALibraryAndReleasesIt)
{
    EXPECT_EQ(IsLevelLibraryName("Tarvel01.dll"), 1);
    EXPECT_EQ(IsLevelLibraryName("TARVEL01.DLL"), 1);
    EXPECT_EQ(IsLevelLibraryName("level.loa"), 0);

    // The recording table takes the place of the game's own, so the library's calls are noted by
    // slot number; the first must be slot 0.
    CRecordingScriptTable fake;
    ASSERT_EQ(g_Loader.BindLevelLibrary("TestLevel.dll", fake.Table()), 1);
    ASSERT_NE(GetLevelCallbacks(), nullptr);
    EXPECT_EQ(fake.calls.front().slot, 0);
    EXPECT_EQ(GetLevelCallbacks()->LevelStateSize(), 44);

    // Static because the hook captures nothing, and set to 0 again because a static keeps its
    // value when the test is repeated in one process.
    static int s_released = 0;
    s_released = 0;
    // Adds 1 only if the module is still there and the callbacks are already gone, which pins the
    // order of release: callbacks first, then hooks, then the module.
    AddLevelLibraryReleaseHook([](ModuleRecord* module)
                               { s_released += module != nullptr && GetLevelCallbacks() == nullptr; });
    g_Loader.FreeLevelLibrary();
    EXPECT_EQ(GetLevelCallbacks(), nullptr);
    EXPECT_EQ(g_LevelLibrary.handle, nullptr);
    EXPECT_EQ(s_released, 1) << "pointers into the library are dropped before it goes";
}

TEST_F(Loader, RefusesLibrariesThatDoNotFit)
{
    EXPECT_EQ(g_Loader.BindLevelLibrary("Missing.dll"), 0);
    EXPECT_EQ(g_Loader.BindLevelLibrary("TestLevelNoSetup.dll"), 0);
    // The path leads back to a library that binds under its plain name, so it is the form of the
    // name that is refused.
    EXPECT_EQ(g_Loader.BindLevelLibrary("../plugins/TestLevel.dll"), 0);

    // Built against another table: refused with the version message, and
    // nothing of it stays bound.
    EXPECT_EQ(g_Loader.BindLevelLibrary("TestLevelOldTable.dll"), 0);
    EXPECT_EQ(GetLevelCallbacks(), nullptr);
    EXPECT_EQ(g_LevelLibrary.handle, nullptr);
    // Both sides are at 1.7; the numbers after the colon, 5088 and 2544, are what differ.
    EXPECT_EQ(
        std::string(ScriptVersionMessage()),
        "Level script is out of date and needs re-building : game version 1.7:5088, script version 1.7:2544");
}

// A library that never asked for the interface version is bound on its
// callbacks, with a warning naming it.
TEST_F(Loader, BindsALibraryThatNeverCheckedTheVersionWithAWarning)
{
    struct Captured
    {
        std::vector<std::string> warnings;
    } captured;
    // The sink is a plain function, so the list travels through the context pointer.
    LogSinkBinding previous = LogSetSink(
        [](LogSeverity severity, const char*, const char* text, void* context)
        {
            if (severity == LogSeverity::Warning)
                static_cast<Captured*>(context)->warnings.push_back(text);
        },
        &captured);
    const int32_t bound = g_Loader.BindLevelLibrary("TestLevelNoCheck.dll");
    // The old sink returns before any ASSERT, because a failing ASSERT leaves the test and the log
    // would keep a pointer to the dead local.
    LogSetSink(previous.sink, previous.context);
    ASSERT_EQ(bound, 1);
    ASSERT_NE(GetLevelCallbacks(), nullptr);
    // A state size of 12 tells this library from TestLevel.dll, which reports 44.
    EXPECT_EQ(GetLevelCallbacks()->LevelStateSize(), 12);
    EXPECT_EQ(ScriptVersionChecked(), 0);
    ASSERT_EQ(captured.warnings.size(), 1u);
    EXPECT_NE(captured.warnings[0].find("TestLevelNoCheck.dll"), std::string::npos) << captured.warnings[0];
    EXPECT_NE(captured.warnings[0].find("did not check its interface version"), std::string::npos);
    g_Loader.FreeLevelLibrary();
    EXPECT_EQ(GetLevelCallbacks(), nullptr);
}

TEST_F(Loader, BindsAgainstTheGameTable)
{
    // Without a table argument the library is bound to the game's own, so its calls run real code
    // and end in the fake AddAnimation.
    ASSERT_EQ(g_Loader.BindLevelLibrary("TestLevel.dll"), 1);
    EXPECT_EQ(ScriptVersionAccepted(), 1);
    // The library's init went through the game's slots: its scripted
    // animation went into the slot table.
    EXPECT_EQ(AnimSlotTable[SCRIPTED_ANIM_1].anim, kAnim);
    g_Loader.FreeLevelLibrary();
}
