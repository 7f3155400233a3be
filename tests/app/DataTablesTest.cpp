// The data tables are read in their fixed order through the Global Heap,
// which is left as it was whatever a loader answers; missing tables are
// reported by name with the folders searched; the language comes from the
// registry and option j.

#include "app/DataTables.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/RegistryKey.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/CommandLine.h"
#include "app/GameSystem.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LooseFileFolder.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// One entry for each call of Record: the table's text and the two numbers of its list entry. The
// order of s_Seen is the order of the calls, so a test can check what was loaded and when.
struct Seen
{
    std::string text;
    int32_t first;
    int32_t second;
};
std::vector<Seen> s_Seen;
// Calls are counted from 0, so -1 matches none of them and every table is accepted until a test
// sets another index.
int32_t s_Refuse = -1; // the call that answers 0

// The call is stored before the answer is worked out, so a refused table is still found in s_Seen.
// With s_Refuse at 1, the first call has index 0 and answers 1, and the second has index 1 and
// answers 0.
int32_t Record(char* text, int32_t length, int32_t first, int32_t second)
{
    // The text is copied by its length, without relying on a terminating zero, and the copy does
    // not depend on the buffer the loader was handed.
    s_Seen.push_back({std::string(text, size_t(length)), first, second});
    return int32_t(s_Seen.size()) - 1 != s_Refuse;
}

// The context is the vector that LoadLogged passes to LogSetSink. Each message becomes one
// element, "where: text", so the number of elements is the number of messages.
void Capture(LogSeverity, const char* where, const char* text, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(std::string(where) + ": " + text);
}

// Loads the list with the log captured.
int32_t LoadLogged(const DataTableEntry* list, int32_t count, std::vector<std::string>& log)
{
    LogSetSink(Capture, &log);
    const int32_t loaded = LoadDataTableList(list, count);
    // The sink holds a pointer to the caller's vector, which is a local of the test, so it has to
    // be removed before that vector goes away.
    LogSetSink(nullptr, nullptr);
    return loaded;
}

// Each test gets its own small heap, three tables on disk and empty records. The records are
// file-wide and outlive the fixture, which is why SetUp resets them.
class DataTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Seen.clear();
        s_Refuse = -1;
        // release() hands the buffer over to the plain global pointer, so TearDown must delete it.
        g_pGlobalHeap =
            TrackedNew<CLinearBuffer>("DataTablesTest", MEMCAT_DEFAULT, 4096, "Global Heap").release();
        ASSERT_NE(g_pGlobalHeap, nullptr);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
        {
            // The stream closes at the end of each round, so the file is complete before a test
            // reads it. Its content repeats its name, which lets s_Seen tell the tables apart.
            std::ofstream out(folder / name, std::ios::binary);
            out << "table " << name;
        }
        // This is the folder the tests expect to see named as searched when a table is missing.
        SetWorkDirectoryTo((folder.string() + "/").c_str());
    }
    void TearDown() override { TrackedDelete("DataTablesTest", g_pGlobalHeap); }
    // The tables of the test are named by absolute path.
    const char* Name(const char* file)
    {
        // The list entries keep the returned pointer. A std::list never moves its elements when it
        // grows, so earlier pointers stay valid; a vector could move the strings and leave them
        // dangling.
        names.push_back((folder / file).string());
        return names.back().c_str();
    }

    LooseFileFolder tables{"tables"};
    // Members are initialised in the order they are declared, so tables must stay above folder.
    fs::path folder = tables.Path();
    std::list<std::string> names;
};
} // namespace

TEST_F(DataTablesTest, TheGameReadsItsTwentyNineTablesInTheirFixedOrder)
{
    // The array has the size of the real table list: one name too many does not compile, and one
    // too few leaves a null pointer that fails the comparison below.
    const char* names[DATA_TABLE_COUNT] = {
        "Weaps.txt",        "Inven.txt",        "Props.txt",        "HStat.txt",
        "VStat.txt",        "fNames.txt",       "sNames.txt",       "CSkins_SAS_R.txt",
        "CSkins_SAS_S.txt", "CSkins_SAS_H.txt", "CSkins_SAS_C.txt", "CSkins_US_R.txt",
        "CSkins_US_S.txt",  "CSkins_US_H.txt",  "CSkins_US_C.txt",  "ConnObjs.txt",
        "Units.txt",        "Vehicle.txt",      "featStat.txt",     "Structs.txt",
        "Feats.txt",        "Doors.txt",        "Targets.txt",      "Switches.txt",
        "UnitWpns.txt",     "HSkills.txt",      "VehWpns.txt",      "AlternativeVehicles.txt",
        "ExMods.txt",
    };
    for (int32_t i = 0; i < DATA_TABLE_COUNT; ++i)
        EXPECT_STREQ(g_DataTables[i].fileName, names[i]) << i;
    // Entry 9 is CSkins_SAS_H.txt and entry 12 is CSkins_US_S.txt, so the first number tells the
    // two skin sets apart and the second tells the kinds within a set.
    EXPECT_EQ(g_DataTables[9].first, 0);  // set 0
    EXPECT_EQ(g_DataTables[9].second, 2); // kind 2
    EXPECT_EQ(g_DataTables[12].first, 1);
    EXPECT_EQ(g_DataTables[23].first, 19); // switches
    EXPECT_EQ(g_DataTables[24].first, 1);  // soldiers' items
    EXPECT_EQ(g_DataTables[26].first, 0);  // vehicles' items
}

TEST_F(DataTablesTest, PresentTablesGoToTheirLoadersAndMissingOnesAreNamed)
{
    const DataTableEntry list[] = {{Name("a.txt"), Record, 0, 0},
                                   {Name("gone.txt"), Record, 0, 0},
                                   {Name("b.txt"), Record, 4, 5},
                                   {Name("c.txt"), Record, 0, 0}};
    // The push is undone at once. Only the position is kept, to be compared after the load.
    int32_t before = g_pGlobalHeap->PushPosition();
    g_pGlobalHeap->PopToPosition(before);
    std::vector<std::string> log;
    // A missing table does not fail the load: three of the four are found and the answer is still
    // 1.
    EXPECT_EQ(LoadLogged(list, 4, log), 1);

    ASSERT_EQ(s_Seen.size(), 3u);
    EXPECT_EQ(s_Seen[0].text, "table a.txt");
    EXPECT_EQ(s_Seen[1].text, "table b.txt");
    // The neighbouring entries carry 0 and 0, so 4 and 5 show that the loader gets the numbers of
    // its own entry.
    EXPECT_EQ(s_Seen[1].first, 4);
    EXPECT_EQ(s_Seen[1].second, 5);
    EXPECT_EQ(s_Seen[2].text, "table c.txt");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("gone.txt"), std::string::npos);
    EXPECT_NE(log[0].find(folder.string()), std::string::npos);
    EXPECT_EQ(g_pGlobalHeap->PushPosition(), before);
}

TEST_F(DataTablesTest, ARefusedTableEndsTheLoadAndLeavesTheHeapAsItWas)
{
    const DataTableEntry list[] = {
        {Name("a.txt"), Record, 0, 0}, {Name("b.txt"), Record, 0, 0}, {Name("c.txt"), Record, 0, 0}};
    // The refusal is tried on the first, the middle and the last table, each time with the same
    // heap position expected afterwards.
    for (int32_t refuse = 0; refuse < 3; ++refuse)
    {
        s_Seen.clear();
        s_Refuse = refuse;
        int32_t before = g_pGlobalHeap->PushPosition();
        g_pGlobalHeap->PopToPosition(before);
        std::vector<std::string> log;
        EXPECT_EQ(LoadLogged(list, 3, log), 0);
        // The refused call is recorded and none follows it. With refuse at 1, a.txt and b.txt are
        // seen and c.txt is not, which makes 2.
        EXPECT_EQ(int32_t(s_Seen.size()), refuse + 1);
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find(list[refuse].fileName), std::string::npos);
        EXPECT_EQ(g_pGlobalHeap->PushPosition(), before) << refuse;
        // The check above pushed a position of its own; it is taken back so that the next round
        // starts from the same place.
        g_pGlobalHeap->PopToPosition(before);
    }
}

TEST_F(DataTablesTest, AnEmptyTableIsSkippedAndLeftEmpty)
{
    std::ofstream(folder / "empty.txt", std::ios::binary).close();
    const DataTableEntry list[] = {
        {Name("a.txt"), Record, 0, 0}, {Name("empty.txt"), Record, 0, 0}, {Name("b.txt"), Record, 0, 0}};
    std::vector<std::string> log;
    EXPECT_EQ(LoadLogged(list, 3, log), 1);
    // The loader is not called for the empty file, so b.txt is the second call although it is
    // third in the list.
    ASSERT_EQ(s_Seen.size(), 2u);
    EXPECT_EQ(s_Seen[1].text, "table b.txt");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("empty.txt: empty"), std::string::npos) << log[0];
    // A skipped table is logged but does not count as a failure, so the failure text stays empty.
    EXPECT_STREQ(GetDataTablesFailure(), "");
}

// A table that refuses because an earlier one was missing: the missing one is
// named first, and the refusal names it again with the folders searched.
TEST_F(DataTablesTest, AMissingTableIsNamedBeforeTheRefusalItCauses)
{
    const DataTableEntry list[] = {{Name("Weaps.txt"), Record, 0, 0}, {Name("a.txt"), Record, 0, 0}};
    // The fixture writes no Weaps.txt, so that entry never reaches Record and a.txt becomes call
    // 0, the one refused.
    s_Refuse = 0;
    std::vector<std::string> log;
    EXPECT_EQ(LoadLogged(list, 2, log), 0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("Weaps.txt: not found (searched " + folder.string()), std::string::npos) << log[0];
    const std::string failure = GetDataTablesFailure();
    EXPECT_NE(failure.find("a.txt: its table was refused"), std::string::npos) << failure;
    EXPECT_NE(failure.find("not found before it: " + (folder / "Weaps.txt").string()), std::string::npos)
        << failure;
    // The logged refusal contains the same text that GetDataTablesFailure returns.
    EXPECT_NE(log[1].find(failure), std::string::npos) << log[1];
}

namespace
{
class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_pLocale = TrackedNew<CLocale>("LanguageTest", MEMCAT_DEFAULT).release();
        g_pSoundManager = TrackedNew<CSoundManager>("LanguageTest", MEMCAT_DEFAULT).release();
        // Parsing a new line drops the letters of the previous one, so no option j from another
        // test can override the language.
        ParseCommandLine("-d");
        g_USVariant = 0;
        // The settings are read from the test's own folder.
        RegistryReload();
    }
    void TearDown() override
    {
        TrackedDelete("LanguageTest", g_pLocale);
        TrackedDelete("LanguageTest", g_pSoundManager);
        ParseCommandLine("-d");
        // The language stored here stays in this folder: later tests read
        // the settings of theirs again.
        RegistryReload();
    }
    void StoreLanguage(uint32_t value)
    {
        CRegistryKey key;
        key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Hollinby\\Quillon II\\");
        key.WriteDWORD("Language", value);
    }
    PrivateFolder settings{"language", "XDG_CONFIG_HOME"};
};
} // namespace

TEST_F(LanguageTest, TheRegistryChoosesTheLanguageAndSpeech)
{
    struct Case
    {
        int32_t stored; // -1: no value
        int32_t usVariant;
        int32_t language;
        int32_t speech;
    };
    // Language 2 keeps its own speech in both variants. Language 5 is kept for the text, but its
    // speech becomes 0, or 6 with the variant. The stored 8 and 99 fall back to language 0, whose
    // speech is again 0 or 6.
    const Case cases[] = {
        {-1, 0, 0, 0}, {2, 0, 2, 2}, {2, 1, 2, 2}, {0, 1, 0, 6},
        {5, 0, 5, 0},  {5, 1, 5, 6}, {8, 0, 0, 0}, {99, 1, 0, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        PrivateFolder fresh{"language-case", "XDG_CONFIG_HOME"};
        if (c.stored >= 0)
            StoreLanguage(uint32_t(c.stored));
        g_USVariant = c.usVariant;
        // Cleared first, so the 1 expected below must come from ReadLanguageSetting.
        g_NarrowText = 0;
        ReadLanguageSetting();
        EXPECT_EQ(g_pLocale->m_CurrentLanguage, c.language);
        EXPECT_EQ(int32_t(g_pSoundManager->speechLanguage), c.speech);
        EXPECT_EQ(g_NarrowText, 1);
    }
}

TEST_F(LanguageTest, OptionJOverridesTheRegistryWithFGSOrI)
{
    // The stored 2 is what -jX must fall back to, since X names no language. The other letters
    // replace it with 1 to 4.
    StoreLanguage(2);
    const std::pair<const char*, int32_t> cases[] = {
        {"-jF", 1}, {"-jG", 2}, {"-jS", 3}, {"-jI", 4}, {"-jX", 2}};
    for (const auto& [line, language] : cases)
    {
        ParseCommandLine(line);
        SetupLanguage();
        EXPECT_EQ(g_pLocale->m_CurrentLanguage, language) << line;
        EXPECT_EQ(int32_t(g_pSoundManager->speechLanguage), language) << line;
    }
}

TEST_F(LanguageTest, TheVariantSetsTheSpeechOfLanguageZeroOnly)
{
    g_pLocale->m_CurrentLanguage = 0;
    SetLanguageVariant(1);
    EXPECT_EQ(int32_t(g_pSoundManager->speechLanguage), 6);
    SetLanguageVariant(0);
    EXPECT_EQ(int32_t(g_pSoundManager->speechLanguage), 0);
    EXPECT_EQ(g_USVariant, 0);
    g_pLocale->m_CurrentLanguage = 2;
    // Assigning the language field does not touch the speech, so both are set by hand before the
    // variant changes.
    g_pSoundManager->speechLanguage = uint32_t(2);
    SetLanguageVariant(1);
    EXPECT_EQ(int32_t(g_pSoundManager->speechLanguage), 2);
    EXPECT_EQ(g_USVariant, 1);
}

TEST_F(LanguageTest, LocalisationCachesTheTablesOnceAndWritesNothingWhereNoTableIs)
{
    const fs::path data = fs::path(BinaryDir()) / "gamedata";
    if (!fs::exists(data / "GenStrs.loc"))
        GTEST_SKIP() << "the demo data pack is not built";
    // The tables are found in the current folder; the cache is written there.
    PrivateFolder work{"localisation", "Q2_LOCALISATION_TEST"};
    for (const char* name : {"GenStrs.loc", "PCStrs.loc", "InvStrs.loc", "TitleStrs.loc"})
        fs::copy_file(data / name, work.Path() / name);
    // The current folder belongs to the whole process, so it is remembered here and restored
    // before the private folders go away.
    const fs::path here = fs::current_path();
    fs::current_path(work.Path());
    SetWorkDirectory();
    LoadLocalisation(nullptr, 1);
    const int32_t strings = g_pLocale->GetStringCount();
    const fs::path cache = work.Path() / "Default.blf";
    ASSERT_TRUE(fs::exists(cache));
    // The next start reads the cache and leaves it as it is: a read-only data
    // folder works.
    const auto written = fs::last_write_time(cache);
    // The strings are dropped first, so the count below comes from the second load and not from
    // the first.
    g_pLocale->Release();
    LoadLocalisation(nullptr, 1);
    EXPECT_EQ(g_pLocale->GetStringCount(), strings);
    EXPECT_EQ(fs::last_write_time(cache), written);
    // A table newer than the cache makes it stale: it is written again.
    fs::last_write_time(work.Path() / "PCStrs.loc", written + std::chrono::seconds(5));
    g_pLocale->Release();
    LoadLocalisation(nullptr, 1);
    // Only the time of PCStrs.loc was moved, not its content, so a later cache time shows that the
    // file's age alone causes the rewrite.
    EXPECT_GT(fs::last_write_time(cache), written);
    fs::current_path(here);
    // Without this check, the equal counts above would also hold for two loads that found nothing.
    EXPECT_GT(strings, 0);
    EXPECT_EQ(g_pLocale->GetFileCount(), 4);

    // Started in a folder without the tables, nothing is written there.
    PrivateFolder elsewhere{"localisation-elsewhere", "Q2_LOCALISATION_ELSEWHERE"};
    fs::current_path(elsewhere.Path());
    SetWorkDirectory();
    // Released again, so that a count of 0 belongs to the load in the empty folder.
    g_pLocale->Release();
    LoadLocalisation(nullptr, 1);
    fs::current_path(here);
    EXPECT_EQ(g_pLocale->GetStringCount(), 0);
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}
