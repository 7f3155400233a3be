// High-level object records of the environment file: the name by variant,
// the bits each record sets, connector objects and what reaches the factory.

#include "world/files/HLOPlacement.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "engine/EngineRoot.h"
#include "world/LevelWorld.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Holds copies, so the tests can look at a placement after the reader has finished with its own.
std::vector<HLOPlacement> s_Made;
CHLO* Recorder(HLOPlacement* placement)
{
    s_Made.push_back(*placement);
    return nullptr;
}

// A version 106 record after its leading word; names and connectors given.
std::string Record(const std::string& names, const std::string& stat = "Jeep",
                   const std::string& connectors = "0")
{
    // The names come with their quotes from the caller. The closing word lets a test check that
    // the cursor stopped right behind the record.
    return "0 0 " + names + " \"Root\" NOTEXTURE 1 2 3 0 90 0 1 0 -4 \"" + stat +
           "\" 1 101 \"Jeep1\" 0 1 1 0 1 1 1 0 0\n"
           "0 0 0 0 0 0 0 0 0 0 0 0 \"NONE\" \"NONE\" 0 0\n"
           "0 0 0 -1 1 1 0 100 -400 0 100 100 1 0 8 1 2 3 4 5 6 7 9 -1 " +
           connectors + " next";
}

class HLOPlacementTest : public level_world::LevelWorld
{
protected:
    HLOPlacementTest()
    {
        for (const char* name : {"jeep", "jeep_us", "Zeb_RADIOPACK", "HAT_OF_NOBODY"})
            AddObject(name);
        // These tests read a record without a file header, so the version that decides its layout
        // is set by hand.
        g_EnvFileVersion = 106;
        s_Made.clear();
        // The placement list and s_Made outlive a test, so both are emptied before each.
        ClearLevelPlacements();
    }

    // The text is taken by value because the cursor needs writable characters, and the remainder
    // is copied out before that text goes away. The result is the reader's own word on whether the
    // record was complete.
    bool Read(std::string text, int32_t names, std::string* rest = nullptr)
    {
        char* cursor = text.data();
        bool whole = false;
        ReadHLOPlacement(m_World, &cursor, Recorder, names, 0, &whole);
        if (rest)
            *rest = cursor;
        return whole;
    }
};

TEST_F(HLOPlacementTest, ARecordReachesTheFactoryWholeAndIsKeptInTheLevelsList)
{
    std::string rest;
    ASSERT_TRUE(Read(Record("\"jeep\"", std::string(40, 'S')), 0, &rest));
    EXPECT_EQ(rest, "next");
    ASSERT_EQ(s_Made.size(), 1u);
    const HLOPlacement& made = s_Made[0];
    EXPECT_STREQ(made.objectName, "jeep");
    EXPECT_EQ(made.object, m_World->FindObjectByFileName("jeep"));
    EXPECT_EQ(made.id, 101);
    EXPECT_EQ(made.position, FVEC3(1, 2, 3));
    EXPECT_EQ(made.bytes[0], 1);
    EXPECT_EQ(made.bytes[2], 0) << "a negative third byte becomes 0";
    // Forty characters go in and 34 are kept: a long stat name is shortened and does not spoil the
    // fields behind it.
    EXPECT_EQ(std::string(made.statName), std::string(34, 'S'));
    EXPECT_EQ(made.objectFlags, HLOFLAG_1 | HLOFLAG_8 | HLOFLAG_200);
    EXPECT_EQ(made.instanceFlags & EIFLAG_RESAMPLE_LIGHTS, 0u) << "a third value of 1 clears it";
    EXPECT_EQ(made.inheritLights, 0);
    // The record lists eight lights, 1 2 3 4 5 6 7 9, and the first six are kept.
    ASSERT_EQ(made.lightCount, 6);
    EXPECT_EQ(made.lights[5], 6);
    EXPECT_EQ(GetLevelPlacements().size(), 1u);
}

TEST_F(HLOPlacementTest, TheVariantIndexChoosesTheNameAndAnEmptySlotTakesTheFirst)
{
    m_World->m_Variant = 1;
    ASSERT_TRUE(Read(Record("\"jeep\" \"jeep_us\""), 2));
    // Two names are given, so variant 3 has an empty slot and falls back to the first.
    m_World->m_Variant = 3;
    ASSERT_TRUE(Read(Record("\"jeep\" \"jeep_us\""), 2));
    ASSERT_EQ(s_Made.size(), 2u);
    EXPECT_STREQ(s_Made[0].objectName, "jeep_us");
    EXPECT_STREQ(s_Made[1].objectName, "jeep");
}

TEST_F(HLOPlacementTest, ConnectorNamesAreFoundWhateverTheirCaseAndAnUnlistedOneIsTold)
{
    LogCapture log;
    ASSERT_TRUE(Read(Record("\"jeep\"", "Jeep", "2 Head 0 zeb_radiopack Back 0 hat_of_nobody"), 0));
    ASSERT_EQ(s_Made.size(), 1u);
    EXPECT_FALSE(log.Contains("\"ZEB_RADIOPACK\" needed")) << log.Text();
    // An object of this name was added in the constructor, so the message concerns the list of
    // known connectors and not a missing object.
    EXPECT_TRUE(log.Contains("\"HAT_OF_NOBODY\" needed")) << log.Text();
    EXPECT_NE(m_World->FindObjectByFileName("zeb_radiopack")->m_Flags & EOFLAG_HLO_CONNECTOR, 0u);
    EXPECT_STREQ(s_Made[0].connectors[0].attachPoint, "HEAD");
}

TEST_F(HLOPlacementTest, AnUnknownObjectOrACutRecordMakesNothing)
{
    LogCapture log;
    // The record itself is complete, so the result is true although nothing is made.
    EXPECT_TRUE(Read(Record("\"NoSuchThing\""), 0));
    EXPECT_TRUE(log.Contains("Unable to load data for HLO NoSuchThing")) << log.Text();
    const std::string whole = Record("\"jeep\"", "Jeep", "1 Head 0 zeb_radiopack");
    // The cuts end before the connector's object name, so every one of them lacks part of the
    // record.
    for (size_t length = 0; length < whole.find("zeb_radiopack"); length += 3)
        EXPECT_FALSE(Read(whole.substr(0, length), 0)) << length;
    // The text ends two numbers after 2000000000; however large that value, the record is reported
    // as incomplete.
    EXPECT_FALSE(Read("0 0 \"jeep\" \"Root\" NOTEXTURE 0 0 0 0 0 0 0 0 0 S 1 1 N 0 0 0 0 0 1 1 0 0 "
                      "0 0 0 0 0 0 0 0 0 0 0 0 NONE NONE 0 2000000000 1 2",
                      0));
    EXPECT_TRUE(s_Made.empty());
}
} // namespace
