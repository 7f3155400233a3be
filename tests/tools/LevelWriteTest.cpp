// levelwrite on small manifests: what it writes of the entries a level script
// addresses by index and of the level's other files, and what it refuses.

#include "support/files/CheckoutPaths.h"
#include "support/files/LooseFileFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
class LevelWrite : public ::testing::Test
{
protected:
    // Runs levelwrite on the manifest's lines; its exit code.
    int Write(const std::string& lines)
    {
        std::ofstream(dir + "/Test.level") << lines;
        const std::string command = BinaryDir() + "/tools/levelwrite " + dir + "/Test.level " + dir + " " +
                                    dir + " 2>" + dir + "/err";
        return std::system(command.c_str());
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(dir + "/" + name);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Has(const std::string& name, const std::string& text) const
    {
        return Read(name).find(text) != std::string::npos;
    }

    LooseFileFolder folder{"levelwrite"};
    const std::string dir = folder.Path();
};
} // namespace

// Indexes a script passes are the entries' own: the ranges it leaves sparse
// hold inert entries out of play, so every index up to the highest names an
// entry of the right kind.
TEST_F(LevelWrite, SparseIndexesAreFilledWithInertEntries)
{
    ASSERT_EQ(Write("level Test Test\n"
                    "region 3 sphere Far  0 0 0 100\n"
                    "region 0 box Near  0 0 0  0 0 0  -1 0 -1  1 1 1\n"
                    "region sphere Next  5 0 5 50\n"
                    "waypoint 2 Two  0 0 0  0 -1\n"
                    "emitter 1 Smoke 6  0 0 0  0 0 0  0 0 0  1  1 1  0  1 1  0.2 0.3  48\n"
                    "camera 1 Second Zone  0 0 0  0 0 0\n"
                    "soundenv 1 Hum Garage  0 100 0  1 0.4 300 1500 0.3 4000 9000 1\n"),
              0)
        << Read("err");
    const std::string env = Read("Test.env");
    // Regions 0 to 4: Near, two fillers, Far and Next (given no index, after
    // the highest).
    EXPECT_NE(env.find("5\nREGION \"Near\""), std::string::npos) << env;
    EXPECT_NE(
        env.find("REGION \"Unused1\" 1 0 -100000 0 1\nREGION \"Unused2\" 1 0 -100000 0 1\nREGION \"Far\""),
        std::string::npos);
    EXPECT_NE(env.find("REGION \"Far\" 1 0 0 0 100\nREGION \"Next\""), std::string::npos);
    EXPECT_NE(env.find("NEWENVWAYPT 0 0 \"Unused0\" 0 -100000 0"), std::string::npos);
    EXPECT_NE(env.find("NEWENVWAYPT 1 0 \"Unused1\""), std::string::npos);
    EXPECT_NE(env.find("<EMIT>\n*Unused0 "), std::string::npos);
    EXPECT_NE(env.find("\"Unused0\"  1 1 1 1\n*Smoke "), std::string::npos);
    EXPECT_NE(env.find("2\nCAMFREE \"Unused0\" 0 \"Zone\""), std::string::npos);
    // Each sound environment opens with the keyword the game's reader
    // passes over before the sample's name.
    EXPECT_NE(env.find("ENDL\nENV \"Hum\" \"Unused0\" 0 -100000 0 1 "), std::string::npos) << env;
    EXPECT_NE(env.find("\nENV \"Hum\" \"Garage\" 0 100 0 1 "), std::string::npos) << env;
}

// Sound environments as the game reads them: each record opens with its
// word, the filler of an unused index too, and the block ends with
// "ENDENVS".
TEST_F(LevelWrite, SoundEnvironmentRecordsOpenWithTheirWord)
{
    ASSERT_EQ(Write("level Test Test\n"
                    "soundenv 1 Hum Engine  10 20 30  1 0.8 500 4000 0.8 0 0 1\n"),
              0)
        << Read("err");
    const std::string env = Read("Test.env");
    EXPECT_NE(env.find("ENV \"Hum\" \"Unused0\" 0 -100000 0 1"), std::string::npos) << env;
    EXPECT_NE(env.find("ENV \"Hum\" \"Engine\" 10 20 30 1  0.8 500 4000 0.8  0 0  1\nENDENVS"),
              std::string::npos)
        << env;
}

// A waypoint's facing, and its branch: both next indexes in one word, the
// first in the low half, with the percentage that takes the first.
TEST_F(LevelWrite, WaypointsKeepTheirFacingAndBranch)
{
    ASSERT_EQ(Write("level Test Test\n"
                    "waypoint 0 Fork  10 0 20  500 1  facing 0 90 0  branch 2 30\n"
                    "waypoint 1 Left  0 0 0  0 -1\n"
                    "waypoint 2 Right  0 0 0  0 -1\n"),
              0)
        << Read("err");
    EXPECT_TRUE(Has("Test.env", "NEWENVWAYPT 0 0 \"Fork\" 10 0 20  0 90 0  500 131073  7 7  30  0\n"));
}

// A soldier's items beyond his kit are written in his placement's list, in
// order (the game puts the first in his hand), as a vehicle's riders are.
TEST_F(LevelWrite, ASoldiersItemsAreWrittenInOrderInHisPlacement)
{
    ASSERT_EQ(Write("level Test Test\n"
                    "hlo Man soldier  10 0 20  90  2 SAS_Rifleman 1 22 stance 3  item C4 5 1  item Grenade 5 2\n"),
              0)
        << Read("err");
    EXPECT_TRUE(Has("Test.env", "  0 0  2 \"C4\" 5 1 \"Grenade\" 5 2  -1 ")) << Read("Test.env");
}

// A steady vehicle's placement carries its switch (the second of the three
// after its waypoint and activity); others leave it clear.
TEST_F(LevelWrite, ASteadyPlacementCarriesItsSwitch)
{
    ASSERT_EQ(Write("level Test Test\n"
                    "hlo Truck jeep  0 60 0  180  1 Jeep 2 30  dynamic steady waypoint 5\n"
                    "hlo Car jeep  0 60 0  180  1 Jeep 2 31  waypoint 6\n"),
              0)
        << Read("err");
    EXPECT_TRUE(Has("Test.env", "\"Jeep\" 2 30 \"Truck\" 5 0  0 1 0  1  ")) << Read("Test.env");
    EXPECT_TRUE(Has("Test.env", "\"Jeep\" 2 31 \"Car\" 6 0  0 0 0  1  ")) << Read("Test.env");
}

// What a manifest cannot mean is refused with the line that says it.
TEST_F(LevelWrite, ManifestFaultsAreRefused)
{
    const struct
    {
        const char* what;
        const char* manifest;
        const char* message;
    } cases[] = {
        {"an index taken twice", "region 1 sphere A 0 0 0 1\nregion 1 sphere B 0 0 0 1\n",
         "region index 1 is taken"},
        {"a branch without a second path", "waypoint 0 A 0 0 0 0 1 branch 2\n",
         "statement waypoint is incomplete"},
        {"a line in a voice never declared", "strings T\nsay Nobody 12\n", "voice Nobody is not declared"},
        {"an objective on a region that is not there",
         "strings T\nobjective Goal NONE 0 SCRIPT_TRIGGERED -1 - - OBJECTIVE_STATUS_ACTIVE - - 0 regions 4\n",
         "no region has index 4"},
        {"an area member that is not there", "strings T\narea Yard zones zone_a members 77\n",
         "no object has id 77"},
    };
    for (const auto& c : cases)
    {
        EXPECT_NE(Write(std::string("level Test Test\n") + c.manifest), 0) << c.what;
        EXPECT_NE(Read("err").find(c.message), std::string::npos) << c.what << ": " << Read("err");
    }
}

// A level with a string table gets its mission script information and the
// sources of its texts and speech from the same manifest: objectives name
// their regions and objects, each line is an event of the level's bank in its
// speaker's voice.
TEST_F(LevelWrite, TheLevelsOtherFilesComeFromItsManifest)
{
    ASSERT_EQ(Write("level Test Test\n"
                    "strings T09Strs\n"
                    "text 0x12345678 T09_TITLE A title\n"
                    "text - T09_HINT Press %s\n"
                    "region 2 sphere Goal  0 0 0 100\n"
                    "hlo Guard soldier  0 0 0  0  1 Enemy_Soldier 1 501  active\n"
                    "area Guard_Room zones zone_a members 501\n"
                    "objective Reach MISSION_COMPLETE 0 ANY_ALIVE_PLAYER_HLO_IN_REGION -1 - - "
                    "OBJECTIVE_STATUS_ACTIVE T09_TITLE - 0 regions 2 hlos 501 markers 1 2 3\n"
                    "voice Sergeant chirp 300 200 400 0.5\n"
                    "say Sergeant 10 11\n"
                    "sound 292 Down tone 300 100 0.4\n"
                    "loading size 8 8\n"),
              0)
        << Read("err");
    EXPECT_TRUE(Has("Test.si", "AREAS 1\n\"Guard Room\" ZONES 1 zone_a MEMBERS 1 1 501 Guard\n"));
    EXPECT_TRUE(Has("Test.si",
                    "DESC Reach MISSION_COMPLETE 0 ANY_ALIVE_PLAYER_HLO_IN_REGION -1 \"\" \"\" "
                    "OBJECTIVE_STATUS_ACTIVE\n    T09_TITLE \"\" 0\n    REGIONS 1 2 Goal\n    HLOS 1 501 "
                    "Guard\n"));
    EXPECT_TRUE(Has("Test.si", "MARKERS 1 1 2 3\n"));
    EXPECT_TRUE(Has("T09Strs.strtab", "0x12345678\tT09_TITLE\tA title\n\tT09_HINT\tPress %s\n"));
    EXPECT_TRUE(Has("Test.sbkdesc", "event 10 Sergeant "));
    EXPECT_TRUE(Has("Test.sbkdesc", "event 11 Sergeant "));
    EXPECT_TRUE(Has("Test.sbkdesc", "event 292 Down "));
    EXPECT_TRUE(Has("test.schdesc", "sample Sergeant 22050 4 chirp 300 200 400 0.5\n"));
    EXPECT_TRUE(Has("TestLoad.bmpdesc", "size 8 8\n"));
    EXPECT_TRUE(Has("test.catlist", "Levels\\Test\\Test.env\n"));
    EXPECT_TRUE(Has("test.catlist", "T09Strs.loc\ndata\\Sound\\Test.sbk\n"));
}
