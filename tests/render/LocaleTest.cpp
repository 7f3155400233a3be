/*
 * Writes small string tables and compiled caches to a folder on disk, then checks what CLocale
 * makes of them. A table goes in through SetLocaleFile, with 0 for the first file and 1 for one
 * appended to it, and texts come out by a number hashed from their key. SaveCompiledBinary turns
 * the loaded tables into a .blf cache that LoadCompiledBinary reads back. The language is a public
 * field that must be set before a load, while a change after loading also needs SelectLanguage,
 * which reads the files again. The later tests cut, overwrite or remove those files and check that
 * lookups still give a text or the missing string.
 */
#include "render/text/Locale.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "support/files/LooseFileFolder.h"
#include "tools/common/LocWriter.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A string table as the game reads it; languages are (code, name) pairs.
std::string MakeLoc(const std::vector<std::pair<uint32_t, std::string>>& languages,
                    const std::vector<LocRow>& strings, uint32_t headerWord = 0x100,
                    int32_t declaredCount = -1)
{
    // Tests that pass declaredCount use it to make the table claim a number of strings other than
    // the rows given, such as 2 for three rows.
    return MakeLocBytes(languages, strings, headerWord, declaredCount);
}

// The order here sets the order of the texts in a row: the first text is English, language 0, and
// the second is French, language 1.
const std::vector<std::pair<uint32_t, std::string>> kTwoLanguages = {{0, "English"}, {1, "French"}};

class Locale : public ::testing::Test
{
protected:
    // An existing file of that name is replaced, which the damage tests use to rewrite one path
    // many times.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = dir + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // caller can open the returned path at once and find all the bytes there.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Read(const std::string& path)
    {
        // A file that cannot be opened gives an empty string, so callers check the size or
        // contents themselves.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // GenStrs-like table: two strings, English and French.
    std::string WriteGen(const std::string& name = "GenStrs.loc")
    {
        return Write(name, MakeLoc(kTwoLanguages,
                                   {{CLocale::GetTextId("OK"), "OK", {u"OK", u"D'accord"}},
                                    {CLocale::GetTextId("CANCEL"), "CANCEL", {u"Cancel", u"Annuler"}}}));
    }
    std::string WriteTitle(const std::string& name = "TitleStrs.loc")
    {
        // PRESS_KEY gets its id as a plain number, so a test can look it up without going through
        // GetTextId.
        return Write(name,
                     MakeLoc(kTwoLanguages,
                             {{CLocale::GetTextId("MISSION_TITLE"), "MISSION_TITLE", {u"Bridge", u"Pont"}},
                              {0x2A5CC3A8, "PRESS_KEY", {u"Press a key %d", u"Appuyez %d"}}}));
    }
    std::u16string Get(const CLocale& locale, const char* key)
    {
        return locale.GetString(CLocale::GetTextId(key));
    }

    // Members are initialised in the order they are declared and dir is taken from folder, so
    // folder has to stay above it.
    LooseFileFolder folder{"locale"};
    const std::string& dir = folder.Path();
};

TEST_F(Locale, LooksUpEachLanguageAndMissingTexts)
{
    CLocale locale;
    EXPECT_EQ(std::u16string(locale.GetString(1)), u"*no string*");
    // This compares pointers, not text: an unknown id gives the same shared string as
    // GetMissingString, so a caller can detect a miss by address.
    EXPECT_EQ(locale.GetString(1), CLocale::GetMissingString());

    locale.SetLocaleFile(WriteGen().c_str(), 0);
    locale.SetLocaleFile(WriteTitle().c_str(), 1);
    ASSERT_EQ(locale.GetLanguageCount(), 2);
    EXPECT_STREQ(locale.GetLanguageName(1), "French");
    EXPECT_EQ(locale.GetStringCount(), 4);
    // The table was built with "OK" and is asked for "ok"; both spellings hash to one id because
    // GetTextId ignores case.
    EXPECT_EQ(Get(locale, "ok"), u"OK");
    EXPECT_EQ(Get(locale, "Mission_Title"), u"Bridge");
    EXPECT_EQ(std::u16string(locale.GetString(0x2A5CC3A8)), u"Press a key %d");
    EXPECT_EQ(Get(locale, "NOT_THERE"), u"*no string*");

    // Both files are read again here, the appended one included, so texts of each table change to
    // French together.
    locale.m_CurrentLanguage = 1;
    EXPECT_EQ(locale.SelectLanguage(1), 1);
    EXPECT_EQ(Get(locale, "CANCEL"), u"Annuler");
    EXPECT_EQ(Get(locale, "MISSION_TITLE"), u"Pont");

    // Shutdown drops the strings but keeps the chosen language, so tables loaded afterwards would
    // be read in French.
    locale.Shutdown();
    EXPECT_EQ(locale.m_CurrentLanguage, 1);
    EXPECT_EQ(locale.GetStringCount(), 0);
    EXPECT_EQ(Get(locale, "CANCEL"), u"*no string*");
}

// A table read later that gives a text id again (a level's own loading-screen
// header over the general one) is the one looked up, for every such id and in
// every language, however the ids fall in the table.
TEST_F(Locale, ATableReadLaterGivesTheTextOfAnIdAgain)
{
    // The level table repeats the ids where i divides by 3, which is 22 of the 64, and adds one of
    // its own. TEXT_3 must then give "level" and TEXT_4 "general". Having many hashed ids spreads
    // the repeats over the table instead of testing one lucky position.
    std::vector<LocRow> general, level;
    for (int i = 0; i < 64; ++i)
    {
        const std::string key = "TEXT_" + std::to_string(i);
        general.push_back({CLocale::GetTextId(key.c_str()), key, {u"general", u"general fr"}});
        if (i % 3 == 0)
            level.push_back({CLocale::GetTextId(key.c_str()), key, {u"level", u"level fr"}});
    }
    level.push_back({CLocale::GetTextId("LEVEL_ONLY"), "LEVEL_ONLY", {u"own", u"own fr"}});
    CLocale locale;
    locale.SetLocaleFile(Write("GenStrs.loc", MakeLoc(kTwoLanguages, general)).c_str(), 0);
    locale.SetLocaleFile(Write("M01Strs.loc", MakeLoc(kTwoLanguages, level)).c_str(), 1);
    for (int language = 0; language < 2; ++language)
    {
        SCOPED_TRACE(language);
        locale.m_CurrentLanguage = language;
        // Language 0 is selected again too, so the later table has to win after a fresh read as
        // well as after the first load.
        ASSERT_EQ(locale.SelectLanguage(language), 1);
        const std::u16string suffix = language ? u" fr" : u"";
        for (int i = 0; i < 64; ++i)
        {
            const std::string key = "TEXT_" + std::to_string(i);
            EXPECT_EQ(Get(locale, key.c_str()), (i % 3 == 0 ? u"level" : u"general") + suffix) << key;
        }
        EXPECT_EQ(Get(locale, "LEVEL_ONLY"), u"own" + suffix);
    }
}

TEST_F(Locale, ExpandsControllerTokensAndSubstitutions)
{
    struct Case
    {
        std::u16string source;
        std::u16string expected;
    };
    // Tokens match by exact case, and an unknown or unclosed one is left as it stands. In
    // "[[XB_B]" the first bracket stays as text and the token is found from the second. The last
    // case has no token: the curly apostrophe becomes a plain one and U+03CD becomes U+00FA.
    const Case cases[] = {
        {u"Press [XB_A] now", u"Press \uFF68 now"},
        {u"[PS2_DPAD_UP][PS2_R2]", u"\uFF41\uFF4E"},
        {u"[XB_DPAD_UP][XB_LR]", u"\uFF61\uFF79"},
        {u"[NGC_CONTROLSTICK][NGC_STARTPAUSE]", u"\uFF8C\uFF99"},
        {u"[xb_a] stays", u"[xb_a] stays"},
        {u"[NOT_A_TOKEN]", u"[NOT_A_TOKEN]"},
        {u"open [XB_A", u"open [XB_A"},
        {u"[[XB_B]", u"[\uFF66"},
        {u"it\u2019s \u03CD", u"it's \u00FA"},
    };
    for (const Case& c : cases)
    {
        // The length counts UTF-16 units without the terminator.
        char16_t* copy = CLocale::CopyUnicodeString(c.source.c_str(), uint32_t(c.source.size()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::u16string(copy), c.expected) << std::string(c.source.begin(), c.source.end());
        // The copy belongs to the caller and has to be released through the tracked delete, not a
        // plain delete[].
        TrackedDeleteArray("LocaleTest", copy);
    }
}

TEST_F(Locale, CutsLongTextsAndKeys)
{
    std::string longKey(300, 'K');
    std::u16string longText(2000, u'x');
    CLocale locale;
    locale.SetLocaleFile(Write("Long.loc", MakeLoc({{0, "English"}}, {{7, longKey, {longText}}})).c_str(), 0);
    ASSERT_EQ(locale.GetStringCount(), 1);
    // The 2000 units are cut to 1023 and the 300 characters of the key to 255, which makes 1024
    // and 256 with a terminator. The string is still found, because the lookup goes by id 7 and
    // not by the shortened key.
    EXPECT_EQ(std::u16string(locale.GetString(7)).size(), 1023u);
    EXPECT_EQ(std::string(locale.GetEntries()[0].key), std::string(255, 'K'));
}

TEST_F(Locale, AppendRefusesRepeatsAndStrangers)
{
    CLocale locale;
    std::string gen = WriteGen();
    locale.SetLocaleFile(gen.c_str(), 0);
    ASSERT_EQ(locale.GetStringCount(), 2);

    std::string upper = gen;
    // Starting at dir.size() leaves the folder as it is and changes just the name, so
    // "/GenStrs.loc" becomes "/GENSTRS.LOC". The append below must treat that as the file already
    // loaded.
    for (size_t i = dir.size(); i < upper.size(); ++i)
        upper[i] = char(toupper(upper[i]));
    locale.SetLocaleFile(upper.c_str(), 1);
    EXPECT_EQ(locale.GetFileCount(), 1);
    EXPECT_EQ(locale.GetStringCount(), 2);

    // A language the first file does not list, another header word, another
    // language count: each adds nothing.
    const std::string strangers[] = {
        MakeLoc({{0, "English"}, {1, "Klingon"}}, {{9, "A", {u"a", u"b"}}}),
        MakeLoc(kTwoLanguages, {{9, "A", {u"a", u"b"}}}, 0x200),
        MakeLoc({{0, "English"}}, {{9, "A", {u"a"}}}),
    };
    // The number gives each stranger a new file name. Under a shared name the second and third
    // could be turned away as repeats, and the test would not reach the check it is meant for.
    int n = 0;
    for (const std::string& bytes : strangers)
    {
        locale.SetLocaleFile(Write("Stranger" + std::to_string(n++) + ".loc", bytes).c_str(), 1);
        EXPECT_EQ(locale.GetStringCount(), 2);
        EXPECT_EQ(std::u16string(locale.GetString(9)), u"*no string*");
    }
    // Read again for another language, the refused files stay refused.
    locale.m_CurrentLanguage = 1;
    // SelectLanguage goes through the files anew, so the checks against the first file must hold
    // on this path as well as on append.
    locale.SelectLanguage(1);
    EXPECT_EQ(locale.GetStringCount(), 2);
    EXPECT_EQ(std::u16string(locale.GetString(9)), u"*no string*");
}

TEST_F(Locale, TooManyStringsFailsAndLeavesATableInOrder)
{
    CLocale locale;
    locale.SetLocaleFile(WriteGen().c_str(), 0);
    // Three rows are given but the table declares 2, so the read fails at the surplus one.
    std::string bytes = MakeLoc(
        kTwoLanguages, {{30, "A", {u"a", u"A"}}, {5, "B", {u"b", u"B"}}, {20, "C", {u"c", u"C"}}}, 0x100, 2);
    locale.SetLocaleFile(Write("TooMany.loc", bytes).c_str(), 1);
    // The two strings of the first table plus the two declared ones give 4: what was read before
    // the failure is kept.
    EXPECT_EQ(locale.GetStringCount(), 4);
    // Read directly, the same file reports the failure.
    CLocale direct;
    EXPECT_EQ(
        direct.SetLocaleFromFile(0, 0, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())),
        0);
    const CLocale::StringEntry* e = locale.GetEntries();
    // The failed read must still leave the ids in rising order, although the rows were given as
    // 30, 5, 20.
    for (int32_t i = 1; i < locale.GetStringCount(); ++i)
        EXPECT_LE(e[i - 1].id, e[i].id);
    EXPECT_EQ(Get(locale, "OK"), u"OK");
    EXPECT_EQ(std::u16string(locale.GetString(30)), u"a");
}

TEST_F(Locale, SelectLanguageIgnoresOnlyTheFirstFilesOutcome)
{
    CLocale locale;
    locale.SetLocaleFile((dir + "/Missing.loc").c_str(), 0);
    // A first file that does not exist is still listed, and selecting a language still reports
    // success with no strings loaded.
    EXPECT_EQ(locale.GetFileCount(), 1);
    EXPECT_EQ(locale.SelectLanguage(0), 1);

    CLocale other;
    other.SetLocaleFile(WriteGen().c_str(), 0);
    other.SetLocaleFile(WriteTitle().c_str(), 1);
    fs::remove(dir + "/TitleStrs.loc");
    // A missing appended file makes the result 0, yet the texts of the first file are loaded and
    // usable. A result of 0 therefore does not mean an empty table.
    EXPECT_EQ(other.SelectLanguage(0), 0);
    EXPECT_EQ(Get(other, "OK"), u"OK");
}

TEST_F(Locale, CacheRoundTripsEveryLanguage)
{
    std::string gen = WriteGen();
    std::string title = WriteTitle();
    CLocale locale;
    locale.SetLocaleFile(gen.c_str(), 0);
    locale.SetLocaleFile(title.c_str(), 1);
    ASSERT_EQ(locale.SaveCompiledBinary((dir + "/Default").c_str()), 1);
    EXPECT_EQ(locale.IsCompiled(), 1);
    // Compiling gives up the language list but keeps the list of source files, which later calls
    // compare new paths with.
    EXPECT_EQ(locale.GetLanguageCount(), 0);
    EXPECT_EQ(locale.GetFileCount(), 2);
    EXPECT_EQ(Get(locale, "MISSION_TITLE"), u"Bridge");
    // In compiled form, a source the cache lists is not read again.
    locale.SetLocaleFile(title.c_str(), 1);
    EXPECT_EQ(locale.IsCompiled(), 1);
    EXPECT_EQ(locale.GetFileCount(), 2);

    std::string cache = Read(dir + "/Default.blf");
    ASSERT_GE(cache.size(), 4u);
    // A finished cache starts with a zero word. The test for stale caches puts 0xFFFFFFFF there
    // and expects the load to be refused.
    EXPECT_EQ(LoadLE32(reinterpret_cast<const uint8_t*>(cache.data())), 0u);

    const char* keys[] = {"OK", "CANCEL", "MISSION_TITLE", "PRESS_KEY"};
    for (int32_t language = 0; language < 2; ++language)
    {
        // The same tables read from source in the same language serve as the reference for the
        // compiled texts.
        CLocale source;
        source.m_CurrentLanguage = language;
        source.SetLocaleFile(gen.c_str(), 0);
        source.SetLocaleFile(title.c_str(), 1);
        CLocale compiled;
        // The language has to be set before the load, since that decides which texts are taken
        // from the cache.
        compiled.m_CurrentLanguage = language;
        ASSERT_EQ(compiled.LoadCompiledBinary((dir + "/Default").c_str(), 1), 1);
        for (const char* key : keys)
            EXPECT_EQ(Get(compiled, key), Get(source, key)) << key << " in language " << language;
    }
    CLocale beyond;
    // The cache holds languages 0 and 1, so 2 is the first index past the end and the load must
    // fail.
    beyond.m_CurrentLanguage = 2;
    EXPECT_EQ(beyond.LoadCompiledBinary((dir + "/Default").c_str(), 0), 0);

    // With one language its block follows the offset table at once: offset 0.
    std::string single = Write("Single.loc", MakeLoc({{0, "English"}}, {{5, "FIVE", {u"Five"}}}));
    CLocale one;
    one.SetLocaleFile(single.c_str(), 0);
    ASSERT_EQ(one.SaveCompiledBinary((dir + "/Single").c_str()), 1);
    EXPECT_EQ(one.IsCompiled(), 1);
    EXPECT_EQ(std::u16string(one.GetString(5)), u"Five");
}

// A level's cache written by a start that read fewer tables (the level
// without its script) must not hide the texts of a table the next start adds.
TEST_F(Locale, ASourceTheCacheDoesNotListIsReadAfterTheListedOnes)
{
    std::string gen = WriteGen();
    std::string late = Write("Late.loc", MakeLoc(kTwoLanguages, {{77, "L", {u"Late", u"Tard"}}}));
    {
        CLocale writer;
        writer.SetLocaleFile(gen.c_str(), 0);
        ASSERT_EQ(writer.SaveCompiledBinary((dir + "/Level").c_str()), 1);
    }
    // The first index is the language; the second is 0 for the text of "OK" and 1 for the text
    // with id 77.
    const std::u16string expected[][2] = {{u"OK", u"Late"}, {u"D'accord", u"Tard"}};
    for (int32_t language = 0; language < 2; ++language)
    {
        CLocale locale;
        locale.m_CurrentLanguage = language;
        ASSERT_EQ(locale.LoadCompiledBinary((dir + "/Level").c_str(), 0), 1);
        // The cache does not list Late.loc, so the locale leaves its compiled form and reads both
        // tables from source, the listed one first. That is why the file count becomes 2 and
        // IsCompiled becomes 0.
        locale.SetLocaleFile(late.c_str(), 1);
        EXPECT_EQ(locale.IsCompiled(), 0) << language;
        EXPECT_EQ(locale.GetFileCount(), 2) << language;
        EXPECT_EQ(Get(locale, "OK"), expected[language][0]) << language;
        EXPECT_EQ(std::u16string(locale.GetString(77)), expected[language][1]) << language;
        EXPECT_EQ(locale.m_CurrentLanguage, language);
    }

    // A file that is not there, or a listed source gone: the cache is kept.
    CLocale missing;
    ASSERT_EQ(missing.LoadCompiledBinary((dir + "/Level").c_str(), 0), 1);
    missing.SetLocaleFile((dir + "/Absent.loc").c_str(), 1);
    EXPECT_EQ(missing.IsCompiled(), 1);
    fs::remove(gen);
    // Late.loc exists, but going back to the sources would also need the listed table that was
    // just removed. The append is dropped, so "OK" still comes from the cache and id 77 stays
    // missing.
    missing.SetLocaleFile(late.c_str(), 1);
    EXPECT_EQ(missing.IsCompiled(), 1);
    EXPECT_EQ(Get(missing, "OK"), u"OK");
    EXPECT_EQ(std::u16string(missing.GetString(77)), u"*no string*");
}

TEST_F(Locale, StaleOrIncompleteCacheIsRefused)
{
    std::string gen = WriteGen();
    CLocale locale;
    locale.SetLocaleFile(gen.c_str(), 0);
    // The name ends in .loc here, yet the cache is written as Default.blf: the extension is
    // replaced, not added to.
    ASSERT_EQ(locale.SaveCompiledBinary((dir + "/Default.loc").c_str()), 1);
    std::string cachePath = dir + "/Default.blf";
    std::string cache = Read(cachePath);

    // Touch the source after the cache was written.
    fs::last_write_time(gen, fs::last_write_time(cachePath) + std::chrono::seconds(5));
    CLocale checked;
    // With 1 as the second argument the load compares file times and refuses a cache older than
    // its source, here by five seconds. With 0 the times are ignored, and the same object can load
    // the cache after the refusal.
    EXPECT_EQ(checked.LoadCompiledBinary(cachePath.c_str(), 1), 0);
    EXPECT_EQ(checked.GetStringCount(), 0);
    EXPECT_EQ(checked.LoadCompiledBinary(cachePath.c_str(), 0), 1);

    std::string interrupted = cache;
    StoreLE32(reinterpret_cast<uint8_t*>(interrupted.data()), 0xFFFFFFFFu);
    Write("Default.blf", interrupted);
    CLocale broken;
    EXPECT_EQ(broken.LoadCompiledBinary(cachePath.c_str(), 0), 0);
    EXPECT_EQ(std::u16string(broken.GetString(CLocale::GetTextId("OK"))), u"*no string*");
}

// Offsets, block sizes and text offsets come from the file: every prefix and
// a run of damaged copies must be refused or read without touching memory
// outside what was read.
TEST_F(Locale, DamagedCachesAreRefusedCleanly)
{
    CLocale locale;
    locale.SetLocaleFile(WriteGen().c_str(), 0);
    locale.SetLocaleFile(WriteTitle().c_str(), 1);
    ASSERT_EQ(locale.SaveCompiledBinary((dir + "/Default").c_str()), 1);
    std::string cachePath = dir + "/Default.blf";
    const std::string cache = Read(cachePath);

    // Lengths run from an empty file to one byte short of the whole. A refused load must also
    // leave no strings behind.
    for (size_t length = 0; length < cache.size(); ++length)
    {
        Write("Default.blf", cache.substr(0, length));
        CLocale cut;
        cut.m_CurrentLanguage = 1;
        EXPECT_EQ(cut.LoadCompiledBinary(cachePath.c_str(), 0), 0) << length;
        EXPECT_EQ(cut.GetStringCount(), 0);
    }

    // Large words at each position: offsets, sizes and text offsets pointing
    // far beyond the file.
    for (size_t at = 4; at + 4 <= cache.size(); at += 4)
    {
        // The loop starts at 4 to keep the leading word intact. 0x7FFFFFF0 sits near the top of
        // the signed range, where adding to it can overflow; 0xFFFFFFFF is -1 when signed; and
        // 0x00010001 is 65537, which is too small to overflow when added to another small offset.
        for (uint32_t value : {0x7FFFFFF0u, 0xFFFFFFFFu, 0x00010001u})
        {
            std::string bad = cache;
            StoreLE32(reinterpret_cast<uint8_t*>(bad.data() + at), value);
            Write("Default.blf", bad);
            CLocale damaged;
            damaged.m_CurrentLanguage = 1;
            // A changed word may fall where the load does not notice it, so success is allowed.
            // Each entry must then still have a text pointer.
            if (damaged.LoadCompiledBinary(cachePath.c_str(), 0))
            {
                for (int32_t i = 0; i < damaged.GetStringCount(); ++i)
                    EXPECT_NE(damaged.GetEntries()[i].text, nullptr);
            }
        }
    }

    // The fixed seed gives the same random sequence in each run, so a failure can be repeated.
    std::mt19937 random(9);
    for (int round = 0; round < 300; ++round)
    {
        std::string bad = cache;
        // Two writes can hit one position or store the value already there, so up to four bytes
        // change and some copies may still load.
        for (int flips = 0; flips < 4; ++flips)
            bad[random() % bad.size()] = char(random());
        Write("Default.blf", bad);
        CLocale damaged;
        if (damaged.LoadCompiledBinary(cachePath.c_str(), 0))
        {
            // Looking up by id also runs the search over ids that may be damaged or out of order.
            // A miss gives the missing string, so the result is never null here.
            for (int32_t i = 0; i < damaged.GetStringCount(); ++i)
                EXPECT_NE(damaged.GetString(damaged.GetEntries()[i].id), nullptr);
        }
    }
}

TEST_F(Locale, DamagedSourcesAddNothing)
{
    const std::string good = MakeLoc(kTwoLanguages, {{1, "A", {u"a", u"A"}}, {2, "B", {u"b", u"B"}}});
    // Even a cut inside the last row must leave nothing, not the complete first row. This differs
    // from a table with too many strings, which keeps the rows that were read.
    for (size_t length = 0; length < good.size(); ++length)
    {
        std::string path = Write("Cut.loc", good.substr(0, length));
        CLocale locale;
        locale.SetLocaleFile(path.c_str(), 0);
        EXPECT_EQ(locale.GetStringCount(), 0) << length;
    }
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round)
    {
        std::string bad = good;
        for (int flips = 0; flips < 3; ++flips)
            bad[random() % bad.size()] = char(random());
        std::string path = Write("Bad.loc", bad);
        CLocale locale;
        locale.SetLocaleFile(path.c_str(), 0);
        // The count is not checked, because damage confined to a text can leave a table that loads
        // normally.
        for (int32_t i = 0; i < locale.GetStringCount(); ++i)
            EXPECT_NE(locale.GetString(locale.GetEntries()[i].id), nullptr);
    }
    // A string count far beyond the file is refused before anything is made.
    std::string huge = MakeLoc(kTwoLanguages, {{1, "A", {u"a", u"A"}}}, 0x100, 0x7FFFFFFF);
    CLocale locale;
    // The declared count is 0x7FFFFFFF while the file holds one row.
    locale.SetLocaleFile(Write("Huge.loc", huge).c_str(), 0);
    EXPECT_EQ(locale.GetStringCount(), 0);
}

TEST_F(Locale, CacheThatCannotBeCreatedReportsFailureAndKeepsTheSources)
{
    CLocale locale;
    locale.SetLocaleFile(WriteGen().c_str(), 0);
    // The failed write is expected to print an error, so the output is captured and dropped to
    // keep it out of the test log.
    testing::internal::CaptureStderr();
    EXPECT_EQ(locale.SaveCompiledBinary((dir + "/no/such/folder/Default").c_str()), 0);
    testing::internal::GetCapturedStderr();
    // After the failure the locale is still in source form with its strings and both languages, so
    // saving to a valid path can succeed below.
    EXPECT_EQ(locale.IsCompiled(), 0);
    EXPECT_EQ(Get(locale, "CANCEL"), u"Cancel");
    EXPECT_EQ(locale.GetLanguageCount(), 2);

    // Already compiled: nothing to write.
    ASSERT_EQ(locale.SaveCompiledBinary((dir + "/Default").c_str()), 1);
    EXPECT_EQ(locale.SaveCompiledBinary((dir + "/Again").c_str()), 0);
}

TEST_F(Locale, DifferentArgumentsAreReportedAndTheCacheIsStillWritten)
{
    CLocale locale;
    // SCORE takes a number and then a string in English but the reverse in French, so the order of
    // arguments matters and not just their kinds. In SAME the backslash keeps %x from counting as
    // an argument, which leaves one %d in both languages.
    locale.SetLocaleFile(Write("Args.loc", MakeLoc(kTwoLanguages, {{1, "SCORE", {u"%d of %s", u"%s sur %d"}},
                                                                   {2, "SAME", {u"\\%x %d", u"%d"}}}))
                             .c_str(),
                         0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(locale.SaveCompiledBinary((dir + "/Args").c_str()), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("String SCORE in has different arguments in different languages"), std::string::npos);
    EXPECT_EQ(log.find("String SAME"), std::string::npos);
    // The mismatch is just a warning: the cache is complete, as its zero first word shows.
    EXPECT_EQ(LoadLE32(reinterpret_cast<const uint8_t*>(Read(dir + "/Args.blf").data())), 0u);
}

TEST(LocaleNames, LanguageFoldersAndTextIds)
{
    EXPECT_STREQ(getLanguageFolder(0), "English\\");
    EXPECT_STREQ(getLanguageFolder(7), "Polish\\");
    // Valid indices run from 0 to 7, and an index on either side gives null, which callers have to
    // check before using the folder name.
    EXPECT_EQ(getLanguageFolder(8), nullptr);
    EXPECT_EQ(getLanguageFolder(-1), nullptr);
    // Tables store ids as numbers, so this value is fixed: a different hash would make lookups by
    // key miss the strings in existing tables.
    EXPECT_EQ(CLocale::GetTextId("abc"), 0x016868B4u);
    EXPECT_EQ(CLocale::GetTextId("ABC"), 0x016868B4u);
}

} // namespace
