/*
 * Checks how text records of dynamic data become structs, which fields each format version has or
 * gets by default, and how bad text is refused. WheeledFile and TrackedFile write a record for a
 * given version, and the tests pass it to the static parsers, whose results they free with
 * FreeRecord. The later tests go through a CDynamicDataManager instead: it turns a model name into
 * the name of a .dyn file, reads that and keeps the record, so those records are not freed by the
 * test.
 */
#include "dynamics/DynamicDataManager.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/LooseFileFolder.h"
#include "world/files/ObjectFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{

// The first number is the version. The numbers differ where fields could be mixed up: 40 50 60
// comes twice, but the triples 1 2 3 and 4 5 6 tell the centre of mass from the box offset, so a
// parser that slips by one field fails the checks.
const char* const kSimpleV5 = "5 0\n"
                              "12.5 0.75\n"
                              "40 50 60\n"
                              "1 2 3\n"
                              "30\n"
                              "2\n"
                              "10\n"
                              "0 0 0\n"
                              "40 50 60\n"
                              "4 5 6\n"
                              "3\n";

// Covers both ends of the simple format: a version 5 record with every field present, and a
// version 2 record whose missing fields must take fixed defaults without shifting the fields after
// them.
TEST(DynamicDataManagerTest, SimpleRecordReadsFieldsAndVersionDefaults)
{
    SimpleDynData* r = CDynamicDataManager::ParseSimpleData(kSimpleV5, "crate.dyn");
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->mass, 12.5f);
    EXPECT_FLOAT_EQ(r->worldFriction, 0.75f);
    EXPECT_FLOAT_EQ(r->inertiaBox[2], 60.0f);
    EXPECT_FLOAT_EQ(r->centreOfMass[1], 2.0f);
    EXPECT_FLOAT_EQ(r->uprightAngle, 30.0f);
    EXPECT_EQ(r->modelKind, 2);
    EXPECT_FLOAT_EQ(r->boxOffset[2], 6.0f);
    EXPECT_EQ(r->effectFlags, 3);
    CDynamicDataManager::FreeRecord(r);

    // Version 2: no world friction (2.0) and no effect flags (0).
    SimpleDynData* old =
        CDynamicDataManager::ParseSimpleData("2 0 3 1 1 1 0 0 0 -1 1 25 0 0 0 1 1 1 0 0 0", "b.dyn");
    ASSERT_NE(old, nullptr);
    EXPECT_FLOAT_EQ(old->mass, 3.0f);
    EXPECT_FLOAT_EQ(old->worldFriction, 2.0f);
    EXPECT_FLOAT_EQ(old->uprightAngle, -1.0f);
    EXPECT_FLOAT_EQ(old->sphereRadius, 25.0f);
    EXPECT_EQ(old->effectFlags, 0);
    CDynamicDataManager::FreeRecord(old);
}

// Writes a wheeled record whose layout follows the version: from 2 on there is a second drive
// torque, from 5 on two cornering frictions, and before 5 a spare float after the wheelbase. The
// counts are written as given, even out of range. With -1 the loops write no entries, which leaves
// a record with just a bad count.
std::string WheeledFile(int version, int wheels, int parts)
{
    std::string t = std::to_string(version) + " 0\n100\n";
    if (version >= 2)
        t += "200\n";
    t += "30 45 1500 1 2 3 4 5 6 7 8 9 10 11 12\n"; // steering, ride height, mass, four triples
    t += "20 21 22 23 24 25 26 27 28\n";            // suspension to loose-ground softness
    if (version >= 5)
        t += "60 8\n";
    t += "250\n";
    // A parser that failed to skip this 999 would take it for the wheel mass, which is the 35
    // written next.
    if (version < 5)
        t += "999\n";
    t += "35\n" + std::to_string(wheels) + "\n";
    // The triple 10 20 30 is the wheel's position. Its 20 is the height that version 5 keeps and
    // version 4 replaces.
    for (int i = 0; i < wheels; ++i)
        t += "3 30 1 0 10 20 30 28 0 0 0 wheel" + std::to_string(i) + "\n";
    t += std::to_string(parts) + "\n";
    for (int k = 0; k < parts; ++k)
        t += "1 2 3 0 90 0 door" + std::to_string(k) + "\n";
    return t;
}

// Versions 4, 5 and 1 are enough to see each rule from both sides: fields read from the text
// against defaults, and the wheel height taken from the wheel's line or from the ride height.
TEST(DynamicDataManagerTest, WheeledVersionRules)
{
    WheeledVehicleDynData* v4 =
        CDynamicDataManager::ParseWheeledVehicleData(WheeledFile(4, 4, 1).c_str(), "jeep.dyn");
    ASSERT_NE(v4, nullptr);
    EXPECT_FLOAT_EQ(v4->secondDriveTorque, 200.0f);
    EXPECT_FLOAT_EQ(v4->secondCorneringFriction, 50.0f);
    EXPECT_FLOAT_EQ(v4->corneringFriction, -1.0f);
    EXPECT_FLOAT_EQ(v4->wheelbase, 250.0f);
    EXPECT_FLOAT_EQ(v4->wheelMass, 35.0f); // the extra float is skipped
    ASSERT_EQ(v4->wheelCount, 4);
    // The text gives each wheel a height of 20, but a version 4 record takes the ride height of 45
    // from the vehicle's own line.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(v4->wheels[i].position[1], 45.0f); // the ride height
    EXPECT_STREQ(v4->wheels[3].objectName, "wheel3");
    // The text carries just the object's name, so the instance pointer must start out null and not
    // hold leftover memory.
    EXPECT_EQ(v4->wheels[3].instance, nullptr);
    EXPECT_STREQ(v4->parts[0].objectName, "door0");
    CDynamicDataManager::FreeRecord(v4);

    WheeledVehicleDynData* v5 =
        CDynamicDataManager::ParseWheeledVehicleData(WheeledFile(5, 2, 0).c_str(), "jeep.dyn");
    ASSERT_NE(v5, nullptr);
    EXPECT_FLOAT_EQ(v5->secondCorneringFriction, 60.0f);
    EXPECT_FLOAT_EQ(v5->corneringFriction, 8.0f);
    EXPECT_FLOAT_EQ(v5->wheels[0].position[1], 20.0f);
    CDynamicDataManager::FreeRecord(v5);

    // Version 1 has a single drive torque, 100, and the second is expected at 150, half as much
    // again. With no wheels and no parts the record must still load: a count of 0 is valid.
    WheeledVehicleDynData* v1 =
        CDynamicDataManager::ParseWheeledVehicleData(WheeledFile(1, 0, 0).c_str(), "old.dyn");
    ASSERT_NE(v1, nullptr);
    EXPECT_FLOAT_EQ(v1->secondDriveTorque, 150.0f);
    CDynamicDataManager::FreeRecord(v1);
}

// Writes a tracked record by version: from 2 on a second drive factor, from 7 on a list of parts,
// from 8 on a speed for each part. Before version 7 the parts argument has no effect.
std::string TrackedFile(int version, int parts)
{
    std::string t = std::to_string(version) + " 0\n10\n";
    if (version >= 2)
        t += "30\n";
    t += "40 30000 1 2 3 4 5 6 7 8 9 10 11 12 trackL trackR 600\n2\n";
    for (int i = 0; i < 2; ++i)
        t += "32 40 0 0 1 2 3 40 0 0 0 road" + std::to_string(i) + "\n";
    if (version >= 7)
    {
        t += std::to_string(parts) + "\n";
        for (int k = 0; k < parts; ++k)
        {
            t += "1 2 3 0 45 ";
            if (version >= 8)
                t += "1.5 ";
            t += "0 1 0 hatch\n";
        }
    }
    return t;
}

TEST(DynamicDataManagerTest, TrackedVersionRules)
{
    // The parts column is the count expected, not the one asked for: the builder is always asked
    // for one part, and versions 1 and 6 have no place to write it. Version 1 derives the second
    // factor 20 from the first one's 10. Version 7 has a part but no speed for it, so 3.0 is the
    // default, while version 8 reads 1.5.
    struct Case
    {
        int version;
        float secondDrive;
        int parts;
        float speed;
    } cases[] = {{1, 20.0f, 0, 0.0f}, {6, 30.0f, 0, 0.0f}, {7, 30.0f, 1, 3.0f}, {8, 30.0f, 1, 1.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        TrackedVehicleDynData* r =
            CDynamicDataManager::ParseTrackedVehicleData(TrackedFile(c.version, 1).c_str(), "t.dyn");
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->secondDriveFactor, c.secondDrive);
        EXPECT_STREQ(r->rightTrackName, "trackR");
        EXPECT_EQ(r->roadWheelCount, 2);
        EXPECT_EQ(r->partCount, c.parts);
        if (c.parts)
        {
            EXPECT_FLOAT_EQ(r->parts[0].speed, c.speed);
            EXPECT_FLOAT_EQ(r->parts[0].hingeAxis[1], 1.0f);
        }
        CDynamicDataManager::FreeRecord(r);
    }
}

// Quotes let a name hold a space, as in "main rotor", and the plain word tail is accepted in the
// same record. A version 3 plane has no propeller fields at all, so the flag must be 0 and the
// name null; version 4 reads them.
TEST(DynamicDataManagerTest, AircraftNamesAreQuotedFromVersionOne)
{
    HeliDynData* h = CDynamicDataManager::ParseHeliData("1 0 10 5 20 30 1 \"main rotor\" 2 tail", "h.dyn");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->firstRotorName, "main rotor");
    EXPECT_STREQ(h->secondRotorName, "tail");
    CDynamicDataManager::FreeRecord(h);

    PlaneDynData* old = CDynamicDataManager::ParsePlaneData("3 0 50 10 20 30", "p.dyn");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->hasPropeller, 0);
    EXPECT_EQ(old->propellerName, nullptr);
    CDynamicDataManager::FreeRecord(old);
    PlaneDynData* p = CDynamicDataManager::ParsePlaneData("4 0 50 10 20 30 1 2 \"prop\"", "p.dyn");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->hasPropeller, 1);
    EXPECT_STREQ(p->propellerName, "prop");
    CDynamicDataManager::FreeRecord(p);
}

TEST(DynamicDataManagerTest, BadRecordsAreRefusedWithFileAndReason)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"too many wheels", WheeledFile(5, 9, 0), "count 9 is outside 0 to 8"},
        {"negative wheels", WheeledFile(5, -1, 0), "count -1 is outside 0 to 8"},
        {"too many parts", WheeledFile(5, 1, 5), "count 5 is outside 0 to 4"},
        {"ends early", WheeledFile(5, 3, 0).substr(0, 120), "the file ends early"},
        {"not a number", "5 0 12 abc", "a field is not a number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A capture for each case, so that a message logged for an earlier row cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_EQ(CDynamicDataManager::ParseWheeledVehicleData(c.text.c_str(), "bad.dyn"), nullptr);
        EXPECT_TRUE(log.Contains("\"bad.dyn\"")) << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
    }
    LogCapture log;
    EXPECT_EQ(CDynamicDataManager::ParseTrackedVehicleData(TrackedFile(7, 5).c_str(), "tank.dyn"), nullptr);
    EXPECT_TRUE(log.Contains("count 5 is outside 0 to 4"));
    EXPECT_EQ(CDynamicDataManager::ParseHeliData("1 0 1 2 3 4 0 \"open", "h.dyn"), nullptr);
    EXPECT_TRUE(log.Contains("no closing quote"));
}

// The record is kept under the name asked for, so a second request returns the same pointer. A
// failed request must leave nothing behind, or a file that appears later would not be found.
TEST(DynamicDataManagerTest, RecordsAreCachedByNameAndMissingFilesAreRetried)
{
    LooseFileFolder folder{"dyndata"};
    std::ofstream(folder.Path() + "/crate.dyn") << kSimpleV5;
    CDynamicDataManager manager;
    const std::string name = folder.Path() + "/crate.pi2";
    SimpleDynData* first = manager.GetSimpleData(name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.GetSimpleData(name.c_str()), first);
    // The text buffer is needed only while a file is parsed and must be given up afterwards.
    EXPECT_EQ(manager.m_pBuffer, nullptr);

    const std::string missing = folder.Path() + "/barrel.pi2";
    LogCapture log;
    EXPECT_EQ(manager.GetSimpleData(missing.c_str()), nullptr);
    EXPECT_TRUE(log.Contains("barrel.dyn")) << log.Text();
    // The list still holds just the crate: the failed barrel added no empty record.
    EXPECT_EQ(manager.m_pSimple->next, nullptr);
    // The file now exists, and the same manager must read it although its last request for this
    // name failed.
    std::ofstream(folder.Path() + "/barrel.dyn") << kSimpleV5;
    EXPECT_NE(manager.GetSimpleData(missing.c_str()), nullptr);
}

// Kept outside the test because the callback is a lambda without captures, which cannot reach the
// test's local variables.
std::vector<std::string> s_LoadingTexts;

// The loading screen names each dynamic data file as it is read, not a record
// served from the cache.
TEST(DynamicDataManagerTest, EachFileReadShowsItsLoadingText)
{
    LooseFileFolder folder{"dynloading"};
    std::ofstream(folder.Path() + "/crate.dyn") << kSimpleV5;
    s_LoadingTexts.clear();
    SetEvoLoadTextCallback([](const char* text) { s_LoadingTexts.emplace_back(text); });
    CDynamicDataManager manager;
    const std::string name = folder.Path() + "/crate.pi2";
    ASSERT_NE(manager.GetSimpleData(name.c_str()), nullptr);
    ASSERT_NE(manager.GetSimpleData(name.c_str()), nullptr);
    // Taken off before the checks below, as a failed ASSERT returns at once and would leave the
    // callback set.
    SetEvoLoadTextCallback(nullptr);
    ASSERT_EQ(s_LoadingTexts.size(), 1u);
    // The text shows the name as it was asked for, ending in .pi2, not the .dyn file that is
    // opened.
    EXPECT_EQ(s_LoadingTexts[0], "Loading dynamic data \"" + name + "\"");
}

// Both readers skip leading blanks and move the cursor past what they took, so calls can follow
// one another on the same text. What they return belongs to the caller. With only a blank left the
// result is null, not an empty string.
TEST(DynamicDataManagerTest, ReadAndAllocateCopiesTheNextWord)
{
    char text[] = "  first \"second word\" ";
    char* cursor = text;
    char* a = ReadAndAllocateString(&cursor);
    char* b = ReadAndAllocateQuotedString(&cursor);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a, "first");
    EXPECT_STREQ(b, "second word");
    EXPECT_EQ(ReadAndAllocateString(&cursor), nullptr);
    TrackedDeleteArray("test", a);
    TrackedDeleteArray("test", b);
}
} // namespace

namespace
{
// The demo props' records, written by the data tool at build time.
TEST(DynamicDataManagerTest, DemoPropRecordsLoad)
{
    CDynamicDataManager manager;
    const std::string folder = BinaryDir() + "/gamedata/";
    SimpleDynData* crate = manager.GetSimpleData((folder + "crate01.pi2").c_str());
    ASSERT_NE(crate, nullptr);
    EXPECT_FLOAT_EQ(crate->mass, 20.0f);
    EXPECT_FLOAT_EQ(crate->worldFriction, 1.2f);
    EXPECT_EQ(crate->modelKind, 2);
    // A box of the crate model's size, its centre half way up the model.
    EXPECT_FLOAT_EQ(crate->boxEdges[1], 100.0f);
    EXPECT_FLOAT_EQ(crate->centreOfMass[1], 50.0f);
    EXPECT_EQ(crate->effectFlags, 1);
    SimpleDynData* barrel = manager.GetSimpleData((folder + "barrel01.pi2").c_str());
    ASSERT_NE(barrel, nullptr);
    // Kind 1 goes with a sphere radius here, where the crate's kind 2 goes with a box.
    EXPECT_EQ(barrel->modelKind, 1);
    EXPECT_FLOAT_EQ(barrel->sphereRadius, 35.0f);
    EXPECT_FLOAT_EQ(barrel->centreOfMass[1], 35.0f);
}
} // namespace
