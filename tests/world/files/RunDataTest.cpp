// The pool sizes file: its lines read one by one, the pools sized from it,
// and the file written from a load and read back.

#include "world/files/RunData.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "engine/EngineRoot.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "support/files/PrivateFolder.h"
#include "world/LevelWorld.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace
{
// The seven pool lines all bear the same name, so a line's place tells which pool it sizes. Their
// counts all differ, which makes a value that lands in the wrong pool show up. The dynamics lines
// are told apart by name and end in a carriage return and line feed.
const char* const kWritten = "\"Loading Bar\" 41\n"
                             "\"UNKNOWN_RELEASE\" 300\n\"UNKNOWN_RELEASE\" 12\n\"UNKNOWN_RELEASE\" 301\n"
                             "\"UNKNOWN_RELEASE\" 302\n\"UNKNOWN_RELEASE\" 303\n\"UNKNOWN_RELEASE\" 304\n"
                             "\"UNKNOWN_RELEASE\" 305\n"
                             "\"DynamicObjects\" 20\r\n\"MeBodies\" 30\r\n\"MeModels\" 40\r\n";

TEST(RunDataTest, AWrittenFileGivesEveryCountAndNoFileEveryDefault)
{
    // Null stands for a file that was not found; the parser then fills in each default, with -1
    // for an unknown number of loading steps.
    const RunData none = ParseRunData(nullptr, "LEVEL.FAS");
    EXPECT_EQ(none.loadingSteps, -1);
    EXPECT_EQ(none.pools[0], 2000);
    EXPECT_EQ(none.pools[1], 10);
    EXPECT_EQ(none.pools[6], 5000);
    EXPECT_EQ(none.dynamics[1], 250);

    const RunData read = ParseRunData(kWritten, "LEVEL.FAS");
    EXPECT_EQ(read.loadingSteps, 41);
    const int32_t pools[RUNDATA_POOLS] = {300, 12, 301, 302, 303, 304, 305};
    for (int i = 0; i < RUNDATA_POOLS; i++)
        EXPECT_EQ(read.pools[i], pools[i]) << i;
    EXPECT_EQ(read.dynamics[0], 20);
    EXPECT_EQ(read.dynamics[1], 30);
    EXPECT_EQ(read.dynamics[2], 40);
}

TEST(RunDataTest, ABadLineLeavesOnlyItsOwnPoolAtItsDefault)
{
    struct Case
    {
        const char* what;
        std::string from;
        std::string to;
        // The index of the pool expected to fall back to its default, or -1 when the changed line
        // is still good and no pool should.
        int32_t pool;
    };
    // Each case changes the third pool line, index 2. The count 4294967597 is 2 to the 32nd plus
    // 301, so cut to 32 bits it would look like the right answer. For the line without a count,
    // the parser must not take the number of the next line.
    const Case cases[] = {
        {"a misnamed pool line", "\"UNKNOWN_RELEASE\" 301", "\"Bogus\" 301", 2},
        {"the pool's own name", "\"UNKNOWN_RELEASE\" 301", "\"EnvObjects\" 301", -1},
        {"a zero count", "\"UNKNOWN_RELEASE\" 301", "\"UNKNOWN_RELEASE\" 0", 2},
        {"a negative count", "\"UNKNOWN_RELEASE\" 301", "\"UNKNOWN_RELEASE\" -5", 2},
        {"a count past 32 bits", "\"UNKNOWN_RELEASE\" 301", "\"UNKNOWN_RELEASE\" 4294967597", 2},
        {"a line without a count", "\"UNKNOWN_RELEASE\" 301", "\"UNKNOWN_RELEASE\"", 2},
    };
    const int32_t pools[RUNDATA_POOLS] = {300, 12, 301, 302, 303, 304, 305};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = kWritten;
        text.replace(text.find(c.from), c.from.size(), c.to);
        LogCapture log;
        const RunData read = ParseRunData(text.c_str(), "LEVEL.FAS");
        // A bad line still uses up its place: the pools after it keep their own counts instead of
        // moving up by one.
        for (int i = 0; i < RUNDATA_POOLS; i++)
            EXPECT_EQ(read.pools[i], i == c.pool ? RUNDATA_POOL_DEFAULTS[i] : pools[i]) << i;
        EXPECT_EQ(read.dynamics[2], 40);
        if (c.pool >= 0)
        {
            EXPECT_TRUE(log.Contains("LEVEL.FAS")) << "says so, naming the file: " << log.Text();
        }
    }
    // Dynamics lines follow the same rule, so only the misnamed one falls back, to 250.
    std::string misnamed = kWritten;
    misnamed.replace(misnamed.find("MeBodies"), 8, "MeBoxes");
    const RunData read = ParseRunData(misnamed.c_str(), "LEVEL.FAS");
    EXPECT_EQ(read.dynamics[0], 20);
    EXPECT_EQ(read.dynamics[1], 250);
    EXPECT_EQ(read.dynamics[2], 40);
    // The last line has no line end and must still give 77, while pools with no line at all keep
    // their defaults.
    const RunData cut = ParseRunData("\"Loading Bar\" 9\n\"UNKNOWN_RELEASE\" 77", "LEVEL.FAS");
    EXPECT_EQ(cut.pools[0], 77);
    EXPECT_EQ(cut.pools[1], 10);
}

using RunDataWorldTest = level_world::LevelWorld;

// A level that needed large pools gets them on its next run; only a count
// whose block no program could hold is refused, with the file named.
TEST_F(RunDataWorldTest, LargePoolCountsAreTakenAndOnlyImpossibleBlocksAreRefused)
{
    PrivateFolder folder("rundata", "Q2_TEST_RUNDATA_FOLDER");
    const std::string levelFolder = folder.Path().string();
    m_World->SetLevelNames("BIG", levelFolder.c_str(), "BIG");
    std::string text = kWritten;
    // The 21 characters are the quoted name, a space and three digits. The first replacement hits
    // pool 0 and the second pool 5.
    text.replace(text.find("\"UNKNOWN_RELEASE\" 300"), 21, "\"UNKNOWN_RELEASE\" 2147483647");
    text.replace(text.find("\"UNKNOWN_RELEASE\" 304"), 21, "\"UNKNOWN_RELEASE\" 250000");
    const RunData read = ParseRunData(text.c_str(), "BIG.FAS");
    EXPECT_EQ(read.pools[0], 2147483647) << "the parser takes what the writer can write";
    EXPECT_EQ(read.pools[5], 250000);

    LogCapture log;
    // The block size is judged here and not in the parser. Pool 5 gets its 250000 entries even
    // though pool 0, handled in the same call, is refused and made at its default size.
    m_World->ReadRunData(text.data(), 0);
    EXPECT_EQ(g_MatrixPool.GetCapacity(), 250000);
    EXPECT_EQ(g_EnvInstancePool.GetCapacity(), RUNDATA_POOL_DEFAULTS[0]);
    EXPECT_TRUE(log.Contains("BIG.FAS")) << log.Text();
    EXPECT_TRUE(log.Contains("EnvInstances")) << log.Text();
}

TEST_F(RunDataWorldTest, ALoadsCountsAreWrittenWholeAndSizeThePoolsOfTheNextRun)
{
    PrivateFolder folder("rundata", "Q2_TEST_RUNDATA_FOLDER");
    const std::string levelFolder = folder.Path().string();
    m_World->SetLevelNames("LEVEL", levelFolder.c_str(), "LEVEL");
    std::string text = kWritten;
    // Sizes the pools from the text first, so that the counts written later can be told from the
    // capacities read here.
    m_World->ReadRunData(text.data(), 0);
    EXPECT_EQ(g_EnvInstancePool.GetCapacity(), 300);
    EXPECT_EQ(g_EnvObjectPool.GetCapacity(), 301);
    EXPECT_EQ(m_World->m_DynamicsCounts[2], 40);

    CEnvObject* object = AddObject("thing");
    for (int i = 0; i < 5; i++)
        m_World->CreateInstance(nullptr, object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
    // The file must hold the number of entries in use, 5 instances and 1 object, and not the
    // capacities of 300 and 301.
    ASSERT_EQ(m_World->WriteOneRunData(57), 1);
    // A single entry in the folder shows that writing left no second file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    // Binary mode keeps the carriage returns, which the last check on the text looks for.
    std::ifstream in(folder.Path() / "LEVEL.FAS", std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    const RunData read = ParseRunData(written.str().c_str(), "LEVEL.FAS");
    EXPECT_EQ(read.loadingSteps, 57);
    EXPECT_EQ(read.pools[0], 5);
    EXPECT_EQ(read.pools[2], 1);
    EXPECT_EQ(read.pools[3], 302) << "the buffer lines are carried over";
    EXPECT_EQ(read.dynamics[0], 20);
    EXPECT_NE(written.str().find("\"MeModels\" 40\r\n"), std::string::npos);

    // A replay reads the file back through the level's own path: the
    // instances are made again, the object definitions stay, and the
    // dynamics lines are read too.
    ResetWorld();
    // Cleared by hand, so that the 20 expected below can only have come from the file.
    m_World->m_DynamicsCounts[0] = 0;
    ASSERT_EQ(m_World->LoadOneRunData(1), 1);
    EXPECT_EQ(m_World->m_ExpectedLoadingSteps, 57);
    EXPECT_EQ(m_World->m_DynamicsCounts[0], 20);
    EXPECT_EQ(g_EnvObjectPool.GetNext(), 1);
    EXPECT_EQ(m_World->m_pObjects, object);

    m_World->SetLevelNames("ABSENT", levelFolder.c_str(), "ABSENT");
    LogCapture log;
    // A missing file must also overwrite what the last load left: the steps go from 57 to -1 and
    // the second dynamics count from 30 to 250.
    EXPECT_EQ(m_World->LoadOneRunData(1), 0);
    EXPECT_EQ(m_World->m_ExpectedLoadingSteps, -1);
    EXPECT_EQ(m_World->m_DynamicsCounts[1], 250);
    EXPECT_TRUE(log.Contains("NO FAS FILE FOUND")) << log.Text();
}
} // namespace
