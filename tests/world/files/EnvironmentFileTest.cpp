// The environment file reader: whole files and broken ones, the demo level as
// the build writes it (through its catalog, as the level start reads it), and
// the octree file written from it and read back.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "engine/EngineRoot.h"
#include "render/RenderContext.h"
#include "render/lights/Lights.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/PrivateFolder.h"
#include "world/LevelWorld.h"
#include "world/Sky.h"
#include "world/SwitchManager.h"
#include "world/SwitchStats.h"
#include "world/WorldParts.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"
#include "world/env/Zone.h"
#include "world/files/HLOPlacement.h"
#include "world/files/LoadingProgress.h"
#include "world/files/SectionText.h"
#include "world/space/OcTree.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
// EnvironmentFileDemoTest opens demo.dat from this folder, so the demo tests need the game data
// built beside the test binary first.
const std::string kGameData = BinaryDir() + "/gamedata";

// Everything after the switches section, as a version 106 file has it.
const char* const kTail = "FS 1000 FE 9000 XS 1000 XE 9000\n"
                          "L UNDEFINED T 1 Y 0 S 0 0 0 C 0 H 0 F 0\nL UNDEFINED T 1 Y 0 S 0 0 0 C 0 H 0 F 0\n"
                          "A 0 0 0 1 A 0 0 0 1 A 0 0 0 1 A 0 0 0 1\n"
                          "A 0 0 0 1 A 0 0 0 1 A 0 0 0 1 A 0 0 0 1\n"
                          "A 0 0 0 1 A 0 0 0 1 A 0 0 0 1 A 0 0 0 1\n"
                          "A 0 0 0 1 A 0 0 0 1 A 0 0 0 1 A 0 0 0 1\n"
                          "A 0 0 0 1 A 0 0 0 1 A 0 0 0 1 A 0 0 0 1\n"
                          "A 0 0 0 1 A 0 0 0 1 A 0 0 0 1 A 0 0 0 1\n"
                          "A 0 0 0 1 A 0 0 0 1 A 0 0 0 1 A 0 0 0 1\n"
                          "TOD 12 FL 0 A 10 B 20 C 4 D 10 E 0.5 F 1 25 0.6\n"
                          "<GLAZIER> 16 </GLAZIER>\n<EMIT> </EMIT>\nGARDEN 0 0 ENDGARDEN END\nAAGUNS 0\n"
                          "TEXANIM 1 2 3 4 5 6 7 8 9 10\n"
                          "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nNAMES 0\n"
                          "RS\nA 0\nB 2\nC 128\nD 64\nE 255\nF 0\nG 128\nH 255\nI 1.0\nJ 0\nK 1.0\n";

// A whole version 106 file: one instance of an object no file holds, one
// high-level object record, a region and a switch without models.
std::string WholeFile()
{
    // The other tests find their places in this text by searching for words such as ENDL, "0 2 7
    // 300" or NUMSWITCHES and taking the first hit. A new record that repeats one of those words
    // earlier in the text would move their cuts.
    return std::string("Version 106\n\"Test level\"\n12\n0\n"
                       "ENVI 0 0 0 \"Lost\" 0 \"NoSuchObject\" NOTEXTURE 1 2 3 0 0 0 1 1 1 0 0\n"
                       "  0 2 7 300 -1\n"
                       "ENDI\nENDPCLINKS\nHLOUX\n"
                       "HLO 0 0 \"NoSuchVehicle\" \"Root\" NOTEXTURE 0 0 0 0 90 0 1 0 0\n"
                       "  \"Jeep\" 1 101 \"Jeep1\" 0 0 0 0 0 1 1 0 0\n"
                       "  0 0 0 0 0 0 0 0 0 0 0 0 \"NONE\" \"NONE\" 0 0\n"
                       "  0 0 0 -1 1 1 0 100 -400 0 100 100 1 1 0 -1 0\n"
                       "HLOX\nHLOSX\nENDPCLINKS\nENDP\nENDL\nENDENVS\nENDWAYPTS\nENDCOVERPOINTS\nENDMARKERS\n"
                       "1\nREGION \"Pad\" 1 10 0 10 50\nEND\n"
                       "NUMSWITCHES 1\nSWITCH \"S1\" \"Root\" 0 0 0 0 0 0 \"Button\" \"Pad\" -1 -1 -1\n") +
           kTail;
}

// Set back to 0 in the fixture's constructor, so each test counts from its own start.
int32_t s_FactoryCalls = 0;
// Returning null means no game object is made; the count alone tells how many records got through
// the reader as far as the factory.
CHLO* CountingFactory(HLOPlacement*)
{
    s_FactoryCalls++;
    return nullptr;
}

// The region and switch managers are members that the world reaches through globals, so they live
// exactly as long as one test. The text being read is a member too, and stays in place after Read
// returns.
class EnvironmentFileTest : public level_world::LevelWorld
{
protected:
    // The Button row serves the switch in WholeFile and names no models. The length passed leaves
    // out the array's closing zero, and the array itself is writable because the loader takes a
    // plain char pointer.
    EnvironmentFileTest()
    {
        g_pRegionManager = &m_Regions;
        g_pSwitchManager = &m_Switches;
        char table[] = "Button,NONE,NONE,0,0,0,0,0,0,0.5\n";
        loadSwitchStats(table, int32_t(sizeof table - 1), 19);
        s_FactoryCalls = 0;
    }
    // The globals are cleared here because both managers are destroyed right after this body; a
    // pointer left behind would dangle in the next test.
    ~EnvironmentFileTest() override
    {
        releaseSwitchStats();
        g_pRegionManager = nullptr;
        g_pSwitchManager = nullptr;
    }

    // Copies the text because the reader moves a cursor through writable characters and needs the
    // end as one past the last of them. The result is 1 for a level that was read and 0 for one
    // that was refused. The closing 0 marks a first start; the replay test calls the world
    // directly to pass 1.
    int32_t Read(const std::string& text)
    {
        m_Text = text;
        char* cursor = m_Text.data();
        return m_World->Read(&cursor, m_Text.data() + m_Text.size(), CountingFactory, nullptr, nullptr, 0);
    }

    // Walks the world's linked list from its head, so an empty world gives 0.
    int32_t InstanceCount() const
    {
        int32_t count = 0;
        for (CEnvInstance* instance = m_World->m_pInstances; instance; instance = instance->m_pNext)
            count++;
        return count;
    }

    CRegionManager m_Regions;
    CSwitchManager m_Switches;
    std::string m_Text;
};

TEST_F(EnvironmentFileTest, AWholeFileIsReadToItsEndWithWhatCannotBeFoundReported)
{
    // The capture has to exist before the read, or the messages checked below would go by unseen.
    LogCapture log;
    // Missing objects are reported but do not refuse the level: the result is still 1.
    ASSERT_EQ(Read(WholeFile()), 1) << log.Text();
    EXPECT_EQ(g_EnvFileVersion, 106);
    EXPECT_TRUE(log.Contains("Unable to find object")) << log.Text();
    EXPECT_TRUE(log.Contains("Unable to load data for HLO NoSuchVehicle")) << log.Text();
    // The crawl object is no file either: said so, and the level has no crawl instance.
    EXPECT_TRUE(log.Contains("InvisPoly")) << log.Text();
    EXPECT_EQ(m_World->m_pCrawlInstance, nullptr);
    EXPECT_EQ(m_Regions.GetCount(), 1);
    EXPECT_EQ(m_Switches.GetCount(), 1);
    // The vehicle's object is missing, so its record is read past without a call to the factory.
    EXPECT_EQ(s_FactoryCalls, 0);
    // The texture-animation values land in the device's slot order.
    EXPECT_EQ(m_World->m_TexCoordAnim[4], 1.0f);
    // The TEXANIM values equal their own place in the line, which makes the mapping readable: the
    // first value lands in slot 4, the ninth in slot 0 and the fifth in slot 8.
    EXPECT_EQ(m_World->m_TexCoordAnim[0], 9.0f);
    EXPECT_EQ(m_World->m_TexCoordAnim[8], 5.0f);
}

// A restarted level (a replay) keeps the sound environments its first start
// read: reading them again would add them twice, until the manager is full.
TEST_F(EnvironmentFileTest, AReplayKeepsTheSoundEnvironmentsOfTheFirstStart)
{
    CSoundManager sound;
    CSoundManager* const kept = g_pSoundManager;
    // The manager is a local, so the old pointer must be put back before the test returns. That is
    // why the checks below are EXPECT: a failed ASSERT would return early and leave the global
    // pointing at a dead object.
    g_pSoundManager = &sound;
    std::string file = WholeFile();
    const std::string ends = "ENDL\nENDENVS";
    // The sound environment goes between ENDL and ENDENVS, a section that is empty in WholeFile.
    file.replace(file.find(ends), ends.size(),
                 "ENDL\n\"Birds.wav\" \"Birds\" 0 0 0 1 1 100 1000 1 0 0 1\nENDENVS");
    EXPECT_EQ(Read(file), 1);
    EXPECT_NE(sound.GetEnvironment(0), nullptr);
    // One first start and sixty replays would give 61 entries if each start added its own, so a
    // single slip already shows at index 1.
    for (int32_t start = 0; start < 60; ++start)
    {
        // The text is assigned afresh for each start, so every replay begins at the first
        // character of an unchanged file. The closing 1 in the call below is what marks the
        // replay.
        m_Text = file;
        char* cursor = m_Text.data();
        m_World->Read(&cursor, m_Text.data() + m_Text.size(), CountingFactory, nullptr, nullptr, 1);
    }
    EXPECT_NE(sound.GetEnvironment(0), nullptr);
    EXPECT_EQ(sound.GetEnvironment(1), nullptr) << "a replay added the level's sound environment again";
    g_pSoundManager = kept;
}

TEST_F(EnvironmentFileTest, TheLoadersFogOverridesReplaceTheSkysFog)
{
    // Both values differ from the file's own fog of 1000 and 9000, so the checks can tell which of
    // the two the sky took.
    SetFogOverrideEnabled(1);
    SetFogStartOverride(700.0f);
    SetFogEndOverride(5000.0f);
    const int32_t read = Read(WholeFile());
    // The overrides are global. They are reset before the first ASSERT, so that a failing check
    // cannot leave them switched on for later tests; the read's result is held in a variable for
    // the same reason.
    ResetSkyFogControls();
    ASSERT_EQ(read, 1);
    ASSERT_NE(m_World->m_pSky, nullptr);
    EXPECT_EQ(m_World->m_pSky->GetFogStart(), 700.0f);
    EXPECT_EQ(m_World->m_pSky->GetFogEnd(), 5000.0f);
}

TEST_F(EnvironmentFileTest, ACutOrUnendedSectionRefusesTheLevelNamingItsLine)
{
    const std::string whole = WholeFile();
    struct Case
    {
        const char* what;
        std::string text;
    };
    // Takes out the first occurrence and keeps everything after it, so the reader meets the next
    // section where the end word should stand. If the part is not there, the check fails and the
    // text comes back whole.
    auto without = [&](const std::string& part)
    {
        std::string text = whole;
        const size_t at = text.find(part);
        EXPECT_NE(at, std::string::npos) << part;
        return at == std::string::npos ? text : text.erase(at, part.size());
    };
    // Keeps what stands before the first occurrence. ENDPCLINKS occurs twice in the file, so a cut
    // there ends at the first one. A word that is not found gives the whole file, which is not
    // refused, so a plain cut then fails its case.
    auto cutAt = [&](const std::string& part) { return whole.substr(0, whole.find(part)); };
    // The cases are of three kinds: a missing end word, a record cut in the middle, and a count
    // far larger than the records behind it, up to 2147483647, the largest 32-bit int. ENDP is
    // searched with its line break so that it does not match ENDPCLINKS. The case with a word
    // after the huge count keeps the rest of the file intact, so the word alone has to stop the
    // list.
    const std::vector<Case> cases = {
        {"no ENDI", cutAt("ENDI")},
        {"no first link end", cutAt("ENDPCLINKS")},
        {"no HLOX", without("HLOX\n")},
        {"no ENDP", cutAt("ENDP\n")},
        {"no ENDL", cutAt("ENDL")},
        {"no ENDMARKERS", cutAt("ENDMARKERS")},
        {"a cut object record", cutAt("\"Jeep\"")},
        {"a cut instance record", cutAt("0 2 7 300")},
        {"a region count past its records", cutAt("1\nREGION") + "900000000\nREGION \"Pad\" 1 10 0 10 50\n"},
        {"a switch count past its records",
         cutAt("NUMSWITCHES") + "NUMSWITCHES 2000000000\nSWITCH \"S1\" \"Root\" 0 0 0 0 0 0 \"Button\"\n"},
        {"a light count past the text", cutAt("0 2 7 300") + "0 1000000000 7 7 7"},
        {"a huge light count before a word",
         cutAt("0 2 7 300") + "0 2147483647 7 x\n" + whole.substr(whole.find("ENDI"))},
        {"no </GLAZIER>", cutAt("</GLAZIER>")},
        {"no ENDGARDEN", cutAt("ENDGARDEN")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so a message logged by an earlier case cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_EQ(Read(c.text), 0);
        EXPECT_TRUE(log.Contains("line ")) << log.Text();
        EXPECT_TRUE(log.Contains("the level is refused")) << log.Text();
        // A refused read may have made some of the level already; the next case starts from an
        // empty world.
        ResetWorld();
    }
}

TEST_F(EnvironmentFileTest, EveryCutOfAWholeFileEndsTheReadWithinTheText)
{
    const std::string whole = WholeFile();
    LogCapture log;
    // Steps of 7 give lengths 0, 7, 14 and so on, which fall in the middle of words and numbers as
    // well as between them. The results are not compared, as the point is that each read comes
    // back. The whole text is left out of the loop and read last, to show that the cut reads did
    // no lasting harm.
    for (size_t length = 0; length < whole.size(); length += 7)
    {
        Read(whole.substr(0, length));
        ResetWorld();
    }
    EXPECT_EQ(Read(whole), 1);
}

TEST_F(EnvironmentFileTest, AFirstWordOtherThanVersionIsVersionZeroAndALaterVersionIsReported)
{
    char text[] = "Nonsense ENDI";
    char* cursor = text;
    // Starts at 5 so that the 0 checked below must have been written by the call. The unknown word
    // is used up all the same: the cursor ends on ENDI.
    int32_t version = 5;
    ReadEnvironmentVersion(&version, &cursor);
    EXPECT_EQ(version, 0);
    EXPECT_STREQ(cursor, "ENDI");

    LogCapture log;
    // The lower-case word is accepted as the version word, since 107 gets as far as being compared
    // and reported.
    char later[] = "version 107";
    cursor = later;
    ReadEnvironmentVersion(&version, &cursor);
    EXPECT_EQ(version, 0);
    EXPECT_TRUE(log.Contains("later vesion")) << log.Text();
}

TEST_F(EnvironmentFileTest, AnInstanceLightListKeepsItsFirstSixLightsInAscendingOrder)
{
    CEnvObject* object = AddObject("lit");
    object->m_BoxA.Set(FVEC3(0, 0, 0), FVEC3(10, 10, 10));
    CEnvInstance* instance =
        m_World->CreateInstance("Lit", object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
    ASSERT_NE(instance, nullptr);
    LogCapture log;
    // The first 8 is the count, and the list is 9 3 255 7 1 5 2 4. The first six are 9 3 255 7 1
    // 5; 255 takes one of those places but is not kept, which leaves 1 3 5 7 9 after sorting. The
    // 2 and 4 are dropped, yet the cursor moves past them to the next word.
    char text[] = "8 9 3 255 7 1 5 2 4 next";
    char* cursor = text;
    EXPECT_TRUE(ReadInstanceLights(instance, &cursor));
    EXPECT_STREQ(cursor, "next");
    EXPECT_TRUE(log.Contains("has 8 active lights")) << log.Text();
    ASSERT_EQ(instance->m_LightCount, 5);
    const uint8_t wanted[5] = {1, 3, 5, 7, 9};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(instance->m_Lights[i], wanted[i]) << i;
}

// The demo level, read from its catalog as the level start reads it.
// While the catalog is built, a record naming an object per variant is read
// again for each other variant, so that every variant's object reaches the
// catalog; what those reads make is marked as made for another variant.
TEST_F(EnvironmentFileTest, BuildingTheCatalogReadsAFourNameRecordForEveryVariant)
{
    // Static because the factory lambda below captures nothing and can still reach a static. It
    // outlives the test, so it is cleared before use.
    static std::vector<std::pair<std::string, uint32_t>> s_Made;
    s_Made.clear();
    for (const char* name : {"Car0", "Car1", "Car2", "Car3"})
        AddObject(name);
    std::string text = WholeFile();
    // Six is the length of the HLOSX line, which the new text puts back at its end. The record
    // thus lands in the section between HLOX and HLOSX, where records carry four names.
    text.replace(text.find("HLOSX\n"), 6,
                 "HLO 0 0 \"Car0\" \"Car1\" \"Car2\" \"Car3\" \"Root\" NOTEXTURE 0 0 0 0 90 0 1 0 0\n"
                 "  \"Jeep\" 1 102 \"Jeep2\" 0 0 0 0 0 1 1 0 0\n"
                 "  0 0 0 0 0 0 0 0 0 0 0 0 \"NONE\" \"NONE\" 0 0\n"
                 "  0 0 0 -1 1 1 0 100 -400 0 100 100 1 1 0 -1 0\nHLOSX\n");
    // Each call starts from an empty world and an empty list. The file mode is global, so it goes
    // back to 0 before the result is returned and before a check can fail.
    const auto read = [&](bool building)
    {
        s_Made.clear();
        ResetWorld();
        InitialiseFileCachesMode(building ? FILEMODE_BUILD : 0);
        m_Text = text;
        char* cursor = m_Text.data();
        LogCapture log;
        const int32_t result = m_World->Read(
            &cursor, m_Text.data() + m_Text.size(),
            [](HLOPlacement* placement) -> CHLO*
            {
                // The other flag bits are masked away, so the comparison depends on the name and
                // the extra-variant mark alone.
                s_Made.emplace_back(placement->objectName, placement->objectFlags & HLOFLAG_EXTRA_VARIANT);
                return nullptr;
            },
            nullptr, nullptr, 0);
        InitialiseFileCachesMode(0);
        return result;
    };
    const int32_t variant = m_World->m_Variant;
    // The expected lists below rest on variant 0, where Car0 is the level's own choice.
    ASSERT_EQ(variant, 0);
    // Without the build mode the record is read once, for the current variant, and carries no
    // mark.
    ASSERT_EQ(read(false), 1);
    ASSERT_EQ(s_Made.size(), 1u);
    EXPECT_EQ(s_Made[0].first, "Car0");
    EXPECT_EQ(s_Made[0].second, 0u);

    ASSERT_EQ(read(true), 1);
    // The level's own variant comes first and unmarked, then the others in order. The single-name
    // record of WholeFile adds nothing, as its object is missing.
    const std::vector<std::pair<std::string, uint32_t>> wanted = {
        {"Car0", 0u},
        {"Car1", uint32_t(HLOFLAG_EXTRA_VARIANT)},
        {"Car2", uint32_t(HLOFLAG_EXTRA_VARIANT)},
        {"Car3", uint32_t(HLOFLAG_EXTRA_VARIANT)},
    };
    EXPECT_EQ(s_Made, wanted);
    EXPECT_EQ(m_World->m_Variant, variant) << "the variant comes back";
    // The extra reads change world state while they run; a variant or extra-load mark left behind
    // would colour everything read after this record.
    EXPECT_EQ(m_World->m_ExtraLoad, 0);
}

// A number read where a word stands takes nothing of the text: the list it
// counts ends there, however large its count, and the read says it failed.
TEST_F(EnvironmentFileTest, ACountedListStopsAtTheFirstWordThatIsNoNumber)
{
    struct Case
    {
        const char* text;
        const char* rest;
    };
    // In the first case 7 is taken and the list stops before the word, so the 9 behind it is not
    // reached. In the second the opening quote stays in the text. In the last a lone minus sign is
    // no number either, and the cursor stands at the end of the text.
    const Case cases[] = {
        {"2147483647 7 word 9", "word 9"},
        {"3 1 2 \"three\"", "\"three\""},
        {"2147483647 -", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        char* cursor = text.data();
        // No instance is handed over: these lists all fail, and just the result and the cursor are
        // of interest.
        EXPECT_FALSE(ReadInstanceLights(nullptr, &cursor));
        EXPECT_STREQ(cursor, c.rest);
    }
    int32_t values[2];
    char words[] = "12 ENDI";
    char* cursor = words;
    // Two numbers are wanted and one is there. The call fails but has stored the first; the second
    // is not checked, as nothing gave it a value.
    EXPECT_FALSE(ReadSectionInts(&cursor, values, 2));
    EXPECT_EQ(values[0], 12);
}

// The loader asks, record by record, whether the program was asked to end:
// once it says so, the read stops and the level is refused.
TEST_F(EnvironmentFileTest, AStopAskedWhileTheFileIsReadRefusesTheLevel)
{
    static int32_t s_Asked = 0;
    s_Asked = 0;
    // An answer other than 0 asks for the stop, and this one gives it at the first question. The
    // count shows that the reader did ask.
    SetLoadingStopQuery(
        []
        {
            ++s_Asked;
            return int32_t(1);
        });
    LogCapture log;
    const int32_t read = Read(WholeFile());
    // The query is global, so it is removed before any check; left in place it would stop the
    // second read below as well.
    SetLoadingStopQuery(nullptr);
    EXPECT_EQ(read, 0);
    EXPECT_GT(s_Asked, 0);
    EXPECT_TRUE(log.Contains("asked to end")) << log.Text();
    ResetWorld();
    // The same text reads whole after a reset, so a stopped read leaves no state that would refuse
    // the next one.
    EXPECT_EQ(Read(WholeFile()), 1);
}

// Uses the same Read, but with the text of Demo.env in place of WholeFile. The catalog stays open
// until the destructor, so files loaded during a test can come from it.
class EnvironmentFileDemoTest : public EnvironmentFileTest
{
protected:
    // The mode is set before the catalog is opened, and the file is loaded after both. If the
    // catalog cannot be opened, the text stays empty and the tests stop at their check of m_Open.
    EnvironmentFileDemoTest()
    {
        InitialiseFileCachesMode(FILEMODE_READ_CATALOGS);
        m_Open = OpenCatalog(1, (kGameData + "/demo.dat").c_str(), 0, 0);
        char* text = nullptr;
        int32_t length = 0;
        if (m_Open && loadFile("Demo.env", &text, &length, nullptr, MEMCAT_DEFAULT))
        {
            // The text is copied by its length, and the loaded buffer is then freed here, since
            // loadFile leaves it to the caller.
            m_Text.assign(text, size_t(length));
            TrackedDeleteArray("EnvironmentFileDemoTest", text);
        }
        m_World->SetLevelNames("DEMO", "", "DEMO");
        static const IdNameEntry kGlowImages[] = {{0, "IMAGE_GLOW"}, {-1, nullptr}};
        m_Lights.SetGlowSprite(kGlowImages);
        // The demo level's switch is a Lever, with one model for each position, unlike the Button
        // row of the base class. The base destructor releases the table.
        char table[] = "Lever,lever_off,lever_on,0.0,0.0,0.0,0.0,0.0,-45.0,1.0\n";
        loadSwitchStats(table, int32_t(sizeof table - 1), 19);
    }
    ~EnvironmentFileDemoTest() override
    {
        if (m_Open)
            CloseCatalog();
    }
    int32_t m_Open = 0;
};

TEST_F(EnvironmentFileDemoTest, TheDemoLevelComesUpWithItsRoomsTilesLightsRegionsAndSwitch)
{
    ASSERT_EQ(m_Open, 1);
    ASSERT_FALSE(m_Text.empty());
    LogCapture log;
    ASSERT_EQ(Read(std::string(m_Text)), 1) << log.Text();
    EXPECT_FALSE(log.Contains("error")) << log.Text();
    // Fifteen placed instances (the step in room B, the yard fence's two
    // shares, the yard verge's two and the yard's rock among them), the crawl
    // instance and the lever's two models.
    EXPECT_EQ(InstanceCount(), 18);
    ASSERT_NE(m_World->m_pCrawlInstance, nullptr);
    EXPECT_EQ(m_World->m_pCrawlInstance->m_Flags & EIFLAG_CRAWL, EIFLAG_CRAWL);
    CEnvInstance* zoneA = m_World->FindInstance("ZoneA");
    CEnvInstance* zoneB = m_World->FindInstance("ZoneB");
    ASSERT_NE(zoneA, nullptr);
    ASSERT_NE(zoneB, nullptr);
    ASSERT_NE(zoneB->m_pZone, nullptr);
    EXPECT_EQ(zoneB->m_pZone->GetPortalCount(), 2);
    EXPECT_EQ(m_World->FindInstance("Crate1")->m_pParent, zoneA);
    EXPECT_EQ(m_World->FindInstance("TileA")->m_Kind, 11);
    for (int light : {10, 11, 12, 13})
        EXPECT_NE(m_Lights.GetLight(light), nullptr) << light;
    // A room lamp reaches as far as its range: attenuation 1, 0, 5 / range squared.
    if (const LightRecord* lamp = m_Lights.GetLight(13))
    {
        const float range = lamp->hardware.Range;
        EXPECT_FLOAT_EQ(lamp->hardware.Attenuation0, 1.0f);
        EXPECT_FLOAT_EQ(lamp->hardware.Attenuation1, 0.0f);
        // Multiplying back by the squared range should give 5. With a range of 100 the factor is
        // 0.0005, and 0.0005 * 100 * 100 = 5; the tolerance covers the rounding of floats.
        EXPECT_NEAR(lamp->hardware.Attenuation2 * range * range, 5.0f, 1e-3f);
    }
    for (const char* name : {"DoorAB", "LeverArea", "Yard"})
        EXPECT_NE(m_Regions.FindRegionByName(name), nullptr) << name;
    ASSERT_EQ(m_Switches.GetCount(), 1);
    CSwitch* lever = m_Switches.GetSwitch(0);
    EXPECT_NE(lever->m_pOffModel, nullptr);
    EXPECT_NE(lever->m_pOnModel, nullptr);
    EXPECT_EQ(lever->GetRegion(), m_Regions.FindRegionByName("LeverArea"));
    // Every object record (the jeep, the door, the crates, targets and barrel
    // among them) reaches the factory once.
    EXPECT_GE(s_FactoryCalls, 6);
    // A placement is kept for each record handed to the factory, even though this factory returns
    // null.
    EXPECT_EQ(GetLevelPlacements().size(), size_t(s_FactoryCalls));
    EXPECT_STREQ(GetLevelPlacements()[0].name, "Jeep1");
    // The four pickups of room A, with the stat records they name.
    const struct
    {
        const char* name;
        const char* stat;
        int32_t statType;
    } pickups[] = {{"Rifle1", "M16", 5},
                   {"Pistol1", "Pistol", 5},
                   {"Grenade1", "Grenade", 5},
                   {"MediKit1", "MediKit", 8}};
    for (const auto& pickup : pickups)
    {
        const auto& placements = GetLevelPlacements();
        const auto found =
            std::find_if(placements.begin(), placements.end(),
                         [&](const HLOPlacement& p) { return std::strcmp(p.name, pickup.name) == 0; });
        // Has to be an ASSERT: going on with the end iterator would read past the list.
        ASSERT_NE(found, placements.end()) << pickup.name;
        EXPECT_STREQ(found->statName, pickup.stat);
        EXPECT_EQ(found->statType, pickup.statType);
    }
    EXPECT_NE(m_World->m_pHeightMap, nullptr);
    // The catalog's octree file numbers the instances of the world the level
    // start makes (its soldiers, pickups and animations besides the file's
    // own 18): this bare world is not that world, and the file is refused.
    EXPECT_EQ(m_World->LoadOcTrees(), 0) << log.Text();
    EXPECT_TRUE(log.Contains("this level has 18")) << log.Text();
    // A refused octree file leaves the zones without trees.
    EXPECT_EQ(zoneB->m_pZone->GetOcTree(), nullptr);
}

// The read lists the zones itself: the level start builds their octrees
// straight after it, and a point in a room finds that room's zone.
// A link to a parent the level lacks names the child by its name's key, as
// instances are named in messages; an object named with its ".pi2" and
// without is one object, read once.
TEST_F(EnvironmentFileDemoTest, AMissingParentNamesTheChildByItsKeyAndAnObjectNamedBothWaysIsOne)
{
    ASSERT_TRUE(m_Open);
    std::string text = m_Text;
    // An ASSERT inside a lambda leaves the lambda and not the test, so after a failed replacement
    // the test goes on with that part of the text unchanged.
    const auto replace = [&](const std::string& from, const std::string& to)
    {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("Crate1 ZoneA 0", "Crate1 NoSuchZone 0");
    replace("\"TileA\" 5 \"tile_a\"", "\"TileA\" 5 \"tile_a.pi2\"");
    // TileB is pointed at the object of TileA, written without the ending, so both spellings occur
    // in one level.
    replace("\"TileB\" 5 \"tile_b\"", "\"TileB\" 5 \"tile_a\"");
    LogCapture log;
    ASSERT_EQ(Read(text), 1) << log.Text();
    // Sixteen characters are enough: the prefix takes three, a 32-bit key at most eight hex
    // digits, and the closing zero one.
    char key[16];
    std::snprintf(key, sizeof key, "#0x%X", GetNameKey("Crate1"));
    EXPECT_TRUE(log.Contains(std::string("Unable to find parent\n\nObject \"") + key)) << log.Text();
    const CEnvInstance* a = m_World->FindInstance("TileA");
    const CEnvInstance* b = m_World->FindInstance("TileB");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_pObject, b->m_pObject);
    EXPECT_EQ(m_World->FindObjectByFileName("tile_a.pi2"), a->m_pObject);
}

TEST_F(EnvironmentFileDemoTest, TheReadListsTheZonesWhoseOctreesTheLevelStartBuilds)
{
    ASSERT_EQ(m_Open, 1);
    ASSERT_EQ(Read(std::string(m_Text)), 1);
    CEnvInstance* zoneA = m_World->FindInstance("ZoneA");
    CEnvInstance* zoneB = m_World->FindInstance("ZoneB");
    ASSERT_GT(m_World->m_ZoneCount, 3u);
    m_World->BuildOcTrees(0);
    for (const char* name : {"ZoneA", "ZoneB", "ZoneC"})
        EXPECT_NE(m_World->FindInstance(name)->m_pZone->GetOcTree(), nullptr) << name;
    // The two points differ in x alone, 500 against 1500, which moves from one room to its
    // neighbour.
    EXPECT_EQ(m_World->FindZoneAt(FVEC3(500.0f, 150.0f, 500.0f)), zoneA);
    EXPECT_EQ(m_World->FindZoneAt(FVEC3(1500.0f, 150.0f, 500.0f)), zoneB);
}

TEST_F(EnvironmentFileDemoTest, TheDemoLevelsOctreeFileIsWrittenWholeAndReadBack)
{
    ASSERT_EQ(m_Open, 1);
    ASSERT_EQ(Read(std::string(m_Text)), 1);
    PrivateFolder folder("octree", "Q2_TEST_OCTREE_FOLDER");
    const std::string levelFolder = folder.Path().string();
    // The folder has to be set before the trees are built, since the build writes DEMO.OCT into
    // it.
    m_World->SetLevelNames("DEMO", levelFolder.c_str(), "DEMO");
    ASSERT_GT(m_World->m_ZoneCount, 3u);
    m_World->BuildOcTrees(1);
    const std::filesystem::path file = folder.Path() / "DEMO.OCT";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    OcBytes expected{OwnedAllocator<uint8_t>("EnvironmentFileDemoTest")};
    // The file names instances by number, so the instance table must stand while the trees are
    // written, and is freed straight afterwards.
    m_World->BuildInstanceTable();
    m_World->WriteOcTrees(expected);
    m_World->FreeInstanceTable();
    ASSERT_EQ(bytes.size(), expected.size());
    // The built trees are removed first, so that a tree found below can have come from the file
    // alone.
    m_World->RemoveOcTrees();
    ASSERT_EQ(m_World->ReadOcTrees(bytes.data(), bytes.size(), "DEMO.OCT"), 1);
    CEnvInstance* zoneB = m_World->FindInstance("ZoneB");
    ASSERT_NE(zoneB->m_pZone->GetOcTree(), nullptr);
    OcBytes again{OwnedAllocator<uint8_t>("EnvironmentFileDemoTest")};
    m_World->BuildInstanceTable();
    m_World->WriteOcTrees(again);
    m_World->FreeInstanceTable();
    // Writing the trees that were read back gives the bytes of the file again, so nothing was lost
    // on the way in.
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));

    // A leaf that names an instance past the table refuses the whole file.
    std::vector<uint8_t> damaged = bytes;
    // The file ends with a four-byte number, low byte first. The check below makes sure that the
    // last leaf is not empty, so this number names an instance. Setting its top byte to 0x7f makes
    // it at least 2130706432, far past the table.
    const size_t lastNumber = damaged.size() - 4;
    ASSERT_GT(damaged[lastNumber - 4] + damaged[lastNumber - 3], 0) << "the last leaf holds an instance";
    damaged[lastNumber + 3] = 0x7f;
    LogCapture log;
    EXPECT_EQ(m_World->ReadOcTrees(damaged.data(), damaged.size(), "DEMO.OCT"), 0);
    EXPECT_TRUE(log.Contains("names an instance past")) << log.Text();
    // This zone had a tree before the damaged file was read, so a refusal also takes away what was
    // there.
    EXPECT_EQ(zoneB->m_pZone->GetOcTree(), nullptr);
}

// The demo level's glass, emitter and shrubs come in with it, and its barrel
// explodes when it is destroyed: the blast breaks the window pane.
TEST_F(EnvironmentFileDemoTest, TheDemoLevelsPaneSmokeAndShrubsAreReadAndItsBarrelExplodes)
{
    ASSERT_EQ(m_Open, 1);
    CGameClock clock;
    clock.m_Running = 1;
    clock.m_Time = 1000;
    clock.m_FrameDelta = 0.05f;
    // Locals are destroyed in reverse order, so the explosion manager goes before the buffer and
    // the clock it was given.
    CLinearBuffer buffer(1 << 16, "explosions");
    CExplosionManager explosions(20);
    explosions.SetClock(&clock);
    ASSERT_EQ(explosions.Allocate(&buffer), 1);
    CEmitterManager emitters(40);
    // Both globals and the glass manager must be in place before the read, because the file's
    // emitter and pane are handed to them while it runs.
    g_pExplosionManager = &explosions;
    g_pEmitterManager = &emitters;
    m_World->InitialiseGlassManager(400);
    LogCapture log;
    const int32_t read = Read(std::string(m_Text));
    // Cleared before the first check, as the emitter manager is a local. The explosion manager
    // stays set, since the barrel's blast needs it later.
    g_pEmitterManager = nullptr;
    ASSERT_EQ(read, 1) << log.Text();
    EXPECT_FALSE(log.Contains("error")) << log.Text();

    ASSERT_NE(g_pGlazier, nullptr);
    ASSERT_EQ(g_pGlazier->GetPaneCount(), 1);
    const CEmitter* smoke = emitters.FindEmitter(HashString("YardSmoke"));
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->particleType, int32_t(PT_ALPHA_SMOKE));
    ASSERT_NE(m_World->m_pShrubbery, nullptr);
    ASSERT_EQ(m_World->m_pShrubbery->GetListCount(), 1);
    EXPECT_EQ(m_World->m_pShrubbery->GetList(0)->count, 4) << "five shrubs at the default density";
    EXPECT_NE(m_World->m_pShrubbery->GetList(0)->shrubs[0].object->object, nullptr);
    // The tile refers to its shrubs by index, and 0 is the one list there is.
    EXPECT_EQ(m_World->FindInstance("TileA")->m_VegetationIndex, 0);

    m_World->BuildOcTrees(0);
    CEnvInstance* barrel = m_World->FindInstance("Barrel1");
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(barrel->Damage(5.0f, 0), 0) << "ten points of health";
    // The first hit left 5 of the 10 points, so 20 is more than enough to destroy the barrel.
    barrel->Damage(20.0f, 0);
    const Explosion* blast = explosions.GetExplosion(0);
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->flags & (EXPFLAG_LIVE | EXPFLAG_FIERY | EXPFLAG_SOUND),
              EXPFLAG_LIVE | EXPFLAG_FIERY | EXPFLAG_SOUND);
    EXPECT_FLOAT_EQ(blast->radius, 600.0f);
    EXPECT_NE(barrel->m_Flags & EIFLAG_HIDDEN, 0u);
    // The blast does its work over time: ten updates of 50 take the clock from 1000 to 1500, each
    // step matching the frame delta of 0.05.
    for (int i = 0; i < 10; i++)
    {
        clock.m_Time += 50;
        explosions.Update();
    }
    EXPECT_NE(g_pGlazier->GetPane(0)->flags & PANE_BROKEN, 0u);
    g_pExplosionManager = nullptr;
}
} // namespace
