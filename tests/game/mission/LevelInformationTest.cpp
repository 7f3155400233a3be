// The mission script information reader: areas with their zone hashes and
// members, spawn points by version, damage zones, objective descriptions and
// the objectives they make; and texts that are cut short, carry negative
// counts or over-long names.

#include "game/mission/LevelInformation.h"
#include "Tessaro3/Base/Hashes.h"
#include "game/mission/Mission.h"
#include "support/LogCapture.h"
#include "support/files/PrivateFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Feeds mission texts, whole and damaged, to CLevelInformation and checks the tables it builds.
// One pass of the reader fills areas, spawn points, damage zones and objective descriptions in
// that order, so a field misread early would shift everything after it. Reading also reaches
// outside the object: it reports guard members through s_pfnMarkGuardMember and creates objectives
// in g_pMission. The fixture redirects both, to s_Members and to a mission of its own, and puts
// them back afterwards.
std::vector<int32_t> s_Members;

class LevelInformationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedMission = g_pMission;
        g_pMission = &mission;
        savedMark = CLevelInformation::s_pfnMarkGuardMember;
        // The lambda captures nothing, as a plain function pointer requires, so the ids go to a
        // file-level list.
        CLevelInformation::s_pfnMarkGuardMember = [](int32_t id) { s_Members.push_back(id); };
        s_Members.clear();
    }
    void TearDown() override
    {
        info.ReleaseLevelInformation();
        g_pMission = savedMission;
        CLevelInformation::s_pfnMarkGuardMember = savedMark;
    }

    // A file of the version with one spawn point of two units and the given
    // trigger lists, one damage zone and one description.
    static std::string File(int32_t version, const std::string& triggers, const std::string& zone)
    {
        return "MISSION_SCRIPT_INFO\nVERSION " + std::to_string(version) +
               "\nAREAS 2\n\"North Gate\" ZONES 3 ZoneA ZoneB zonec MEMBERS 2 5 31 Guard1 6 32 Guard2\n"
               "South ZONES 0 MEMBERS 0\n"
               "some words the reader skips END_AREAS\n"
               "SPAWNPOINTS 1 1\nSPAWN First 1 10.5 -2.0 300.25 2 -1 30 South 41 A 42 B " +
               triggers + "\nDAMAGE ZONES 1\n" + zone +
               "\nOBJECTIVE DESCRIPTIONS 1\n"
               "DESC Main MISSION_FAILED 250 ANY_HLO_DESTROYED 0 Done Start OBJECTIVE_STATUS_ACTIVE "
               "MainTitle Second 7 REGIONS 1 3 R3 HLOS 2 41 A 42 B -1 0 DESCS 1 0 MARKERS 2 1 2 3 4 5 "
               "6\nEND\n";
    }

    CLevelInformation info;
    CMission mission;
    CMission* savedMission = nullptr;
    void (*savedMark)(int32_t) = nullptr;
};
} // namespace

TEST_F(LevelInformationTest, LevelInfoReadsAreasSpawnPointsZonesAndDescriptions)
{
    // In version 4 the enable list comes before the disable list: "1 7 R7" is one enabling region,
    // 7, and "1 8 R8" one disabling region, 8.
    ASSERT_EQ(info.ReadMissionScriptInfo(File(4, "1 7 R7 1 8 R8", "Fire 1 1 -1 9 R9").c_str(), "t.si"), 1);
    ASSERT_EQ(info.GetAreaCount(), 2u);
    // Zone hashes, letter case aside, sorted descending and ended by 0.
    std::vector<uint32_t> hashes = {HashStringNoCase("ZoneA"), HashStringNoCase("ZoneB"),
                                    HashStringNoCase("ZONEC")};
    // Sorting through reverse iterators gives descending order.
    std::sort(hashes.rbegin(), hashes.rend());
    const uint32_t* zones = info.GetZoneHashes(0);
    ASSERT_NE(zones, nullptr);
    for (size_t n = 0; n < 3; ++n)
        EXPECT_EQ(zones[n], hashes[n]);
    // The 0 ends the list, so a walk needs no separate count.
    EXPECT_EQ(zones[3], 0u);
    uint32_t count = 0;
    const AreaMember* members = info.GetMembers(0, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(members[1].hloId, 32);
    EXPECT_EQ(members[1].value, 6);
    // The hook gets the members' ids in file order, not their values 5 and 6.
    EXPECT_EQ(s_Members, (std::vector<int32_t>{31, 32}));

    ASSERT_EQ(info.GetSpawnPointCount(), 1u);
    SpawnPoint* point = info.GetSpawnPoint(0);
    EXPECT_EQ(point->position.z, 300.25f);
    // The spawn point names "South", the second area, so its index is 1.
    EXPECT_EQ(point->area, 1);
    EXPECT_EQ(point->remaining, -1);
    EXPECT_EQ(point->reenableDelay, 30u);
    EXPECT_EQ(point->state, 2u); // enabled at start
    EXPECT_EQ(point->unitIds[1], 42);
    EXPECT_EQ(point->enableRegionCount, 1u);
    EXPECT_EQ(point->enableRegions[0], 7);
    EXPECT_EQ(point->disableRegions[0], 8);
    EXPECT_EQ(info.IsUnitInLiveSpawnGroup(41), 1);
    EXPECT_EQ(info.HasActiveSpawnPoint(), 1);

    const DamageZone* zone = info.GetDamageZone(0);
    ASSERT_NE(zone, nullptr);
    // The zone line "Fire 1 1 -1 9 R9" gives otherObjects from its second number, then the rate -1
    // and region 9.
    EXPECT_EQ(zone->otherObjects, 1);
    EXPECT_EQ(zone->rate, -1);
    EXPECT_EQ(zone->region, 9);

    ObjectiveDescription* d = info.GetObjective(0);
    ASSERT_NE(d, nullptr);
    // Action, condition and status are words in the text and are turned into their enum values.
    EXPECT_EQ(d->action, MISSION_FAILED);
    EXPECT_EQ(d->actionValue, 250);
    EXPECT_EQ(d->condition, ANY_HLO_DESTROYED);
    EXPECT_EQ(d->target, 0);
    EXPECT_EQ(d->status, OBJECTIVE_STATUS_ACTIVE);
    EXPECT_EQ(d->spare, 7);
    EXPECT_EQ(d->regions[0], 3);
    EXPECT_EQ(d->hloIdCount, 2u);
    EXPECT_EQ(d->descriptionCount, 1u);
    // The six marker numbers form two points, (1, 2, 3) and (4, 5, 6), so the second point's y is
    // 5.
    EXPECT_EQ(d->positions[1].y, 5.0f);
    // The titled description made an objective, shown, with both markers.
    CMissionObjective* objective = mission.FindObjective(d->objectiveId);
    ASSERT_NE(objective, nullptr);
    EXPECT_EQ(objective->flags, CMissionObjective::FLAG_CREATED | CMissionObjective::FLAG_LISTED |
                                    CMissionObjective::FLAG_GUIDING);
    EXPECT_EQ(objective->markerPositions[1].x, 4.0f);
    EXPECT_NE(objective->GetTextId(1), -1);
}

TEST_F(LevelInformationTest, LevelInfoVersionsGateTriggerListsAndZoneFields)
{
    // Version 1: no trigger lists, three zone numbers.
    ASSERT_EQ(info.ReadMissionScriptInfo(File(1, "", "Fire 1 5 9 R9").c_str(), "t.si"), 1);
    EXPECT_EQ(info.GetSpawnPoint(0)->disableRegionCount, 0u);
    // Version 1 has no field for other objects, so it stays 0 and the 5 after the first number is
    // the rate.
    EXPECT_EQ(info.GetDamageZone(0)->otherObjects, 0);
    EXPECT_EQ(info.GetDamageZone(0)->rate, 5);
    // A correct value this late in the text shows that the reader used up exactly the fields
    // version 1 has.
    EXPECT_EQ(info.GetObjective(0)->hloIds[1], 42);
    // Versions 2 and 3: only the disable list.
    ASSERT_EQ(info.ReadMissionScriptInfo(File(3, "1 8 R8", "Fire 1 0 5 9 R9").c_str(), "t.si"), 1);
    EXPECT_EQ(info.GetSpawnPoint(0)->enableRegionCount, 0u);
    EXPECT_EQ(info.GetSpawnPoint(0)->disableRegions[0], 8);
    EXPECT_EQ(info.GetDamageZone(0)->region, 9);
    EXPECT_EQ(info.GetObjective(0)->regions[0], 3);
}

TEST_F(LevelInformationTest, LevelInfoRefusesAnotherFirstWordAndAMissingFile)
{
    // The result is 0 only because of the first word; texts damaged later on still give 1 in the
    // tests below.
    EXPECT_EQ(info.ReadMissionScriptInfo("MISSION_INFO 1", "t.si"), 0);
    EXPECT_EQ(info.GetObjectiveCount(), 0u);
    EXPECT_EQ(info.LoadMissionScriptInfo("no_such_level.si"), 0);
}

TEST_F(LevelInformationTest, LevelInfoTextsCutShortOrWithBadCountsEndCleanly)
{
    // No end word for the areas: the skip stops at the end of the text.
    EXPECT_EQ(info.ReadMissionScriptInfo("mission_script_info V 2 AREAS 1 A ZONES 1 Z MEMBERS 0 more words",
                                         "t.si"),
              1);
    // The area itself was read before the skip began. The skip then used up the rest, so the later
    // tables are empty.
    EXPECT_EQ(info.GetAreaCount(), 1u);
    EXPECT_EQ(info.GetSpawnPointCount(), 0u);
    EXPECT_EQ(info.GetObjectiveCount(), 0u);
    // Negative counts are none; a count past the text asks for no more than it holds.
    EXPECT_EQ(info.ReadMissionScriptInfo("MISSION_SCRIPT_INFO V 4 AREAS -3 END_AREAS SPAWNPOINTS -1 0 "
                                         "DAMAGE ZONES -5 OBJECTIVE DESCRIPTIONS 2000000000",
                                         "t.si"),
              1);
    EXPECT_EQ(info.GetAreaCount(), 0u);
    EXPECT_EQ(info.GetSpawnPointCount(), 0u);
    EXPECT_EQ(info.GetDamageZoneCount(), 0u);
    // The text claims two billion descriptions but ends there, so the table must be bounded by the
    // text's length, not by the claimed count.
    EXPECT_LT(info.GetObjectiveCount(), 100u);
    // A cut text ends in the middle of a description: what is missing reads as 0.
    const std::string whole = File(4, "0 0", "Fire 1 0 5 9 R9");
    // The first cut, 20 characters, keeps just the opening word and its line break.
    for (size_t cut : {size_t(20), whole.size() / 2, whole.size() - 30})
        EXPECT_EQ(info.ReadMissionScriptInfo(whole.substr(0, cut).c_str(), "t.si"), 1) << cut;
}

TEST_F(LevelInformationTest, LevelInfoADamagedFileIsToldWithTheFileAndThePlace)
{
    const std::string whole = File(4, "0 0", "Fire 1 0 5 9 R9");
    LogCapture log;
    ASSERT_EQ(info.ReadMissionScriptInfo(whole.c_str(), "Level.si"), 1);
    // The undamaged text logs nothing, so any message in the cases below comes from the damage.
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    struct Case
    {
        const char* what;
        std::string text;
        const char* told;
        uint32_t objectives;
    };
    std::string nonsense = whole;
    // The 18 characters replaced are "SPAWN First 1 10.5", which puts "lorem" where the x
    // coordinate belongs.
    nonsense.replace(nonsense.find("SPAWN First 1 10.5"), 18, "SPAWN First 1 lorem ipsum");
    // The number is how many descriptions remain. A cut inside the description keeps the one
    // already begun, while the bad number stops the reading at the spawn point, before any
    // description. Dropping the last 4 characters removes "END" and its line break, after
    // everything has been read.
    const Case cases[] = {
        {"cut in the middle of a description", whole.substr(0, whole.find("REGIONS 1")),
         "Level.si is damaged: line 12, in objective description 1 of 1: the text ends", 1},
        {"a word where a number belongs", nonsense,
         "in spawn point 1 of 1: a number belongs here (\"lorem\")", 0},
        {"no closing label", whole.substr(0, whole.size() - 4), "in the closing label: the text ends", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this a message from the case before could satisfy the check.
        log.Clear();
        EXPECT_EQ(info.ReadMissionScriptInfo(c.text.c_str(), "Level.si"), 1);
        EXPECT_TRUE(log.Contains(c.told)) << log.Text();
        EXPECT_EQ(info.GetObjectiveCount(), c.objectives) << "what could be read is kept";
    }
}

TEST_F(LevelInformationTest, LevelInfoLongNamesAreCutAndTheRestOfTheWordSkipped)
{
    const std::string longArea(80, 'a');
    const std::string longZone(200, 'z');
    const std::string text = "MISSION_SCRIPT_INFO V 2 AREAS 1 " + longArea + " ZONES 1 " + longZone +
                             " MEMBERS 1 3 77 Guard END_AREAS SPAWNPOINTS 1 0 S X 0 0 0 0 1 0 0 " + longArea +
                             " 0 DAMAGE ZONES 0 OBJECTIVE DESCRIPTIONS 0 END";
    ASSERT_EQ(info.ReadMissionScriptInfo(text.c_str(), "t.si"), 1);
    // The name is cut to 63 characters before it is hashed, so the hash of the full 200-character
    // word would not match.
    EXPECT_EQ(info.GetZoneHashes(0)[0], HashStringNoCase(std::string(63, 'z').c_str()));
    uint32_t count = 0;
    // The member is found only if the rest of the long zone name was skipped; otherwise the
    // leftover letters would be taken as the next word.
    ASSERT_NE(info.GetMembers(0, &count), nullptr);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(s_Members, std::vector<int32_t>{77});
    // The spawn point's area name is cut as the area's was, so they still match.
    EXPECT_EQ(info.GetSpawnPoint(0)->area, 0);
}

TEST_F(LevelInformationTest, LevelInfoUnknownAreaAndUntitledDescriptions)
{
    const std::string text =
        "MISSION_SCRIPT_INFO V 4 AREAS 0 END_AREAS SPAWNPOINTS 1 0 S X 0 0 0 0 0 0 0 "
        "UNKNOWN_AREA 0 0 DAMAGE ZONES 0 OBJECTIVE DESCRIPTIONS 1 DESC D NONE 0 "
        "SCRIPT_TRIGGERED -1 \"\" \"\" OBJECTIVE_STATUS_BOGUS \"\" \"\" 0 REGIONS 0 HLOS 0 "
        "-1 0 DESCS 0 MARKERS 0 END";
    ASSERT_EQ(info.ReadMissionScriptInfo(text.c_str(), "t.si"), 1);
    EXPECT_EQ(info.GetSpawnPoint(0)->area, -1);
    EXPECT_EQ(info.GetSpawnPoint(0)->state, 0u);
    ObjectiveDescription* d = info.GetObjective(0);
    // 255 marks a description that made no objective.
    EXPECT_EQ(d->objectiveId, 255);
    // An unknown status word reads as inactive.
    EXPECT_EQ(d->status, OBJECTIVE_STATUS_INACTIVE);
    EXPECT_EQ(d->completionTextId, 0xFFFFFFFFu);
    // Marker operations on a description without an objective do nothing.
    FVEC3 point(1.0f, 2.0f, 3.0f);
    // Index 0 is a description without an objective, and index 5 lies past the only description;
    // both calls must leave the mission's list empty.
    info.ObjectiveAddPositionMarker(0, &point);
    info.ObjectiveClearMarkers(5);
    EXPECT_EQ(mission.m_Objectives, nullptr);
}

TEST_F(LevelInformationTest, LevelInfoLoadsAFileFromDisk)
{
    PrivateFolder folder("LevelInfoTest", "Q2_LEVEL_INFO_TEST_FOLDER");
    const std::string path = (folder.Path() / "Level.si").string();
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(path) << File(4, "0 0", "Fire 1 0 5 9 R9");
    EXPECT_EQ(info.LoadMissionScriptInfo(path.c_str()), 1);
    EXPECT_EQ(info.GetObjectiveCount(), 1u);
    info.ReleaseLevelInformation();
    // After a release the look-up gives null rather than a pointer into the old table.
    EXPECT_EQ(info.GetObjective(0), nullptr);
    EXPECT_EQ(info.failureDeadline, 0u);
}
