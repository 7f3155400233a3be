// The dynamics record tool writes each kind of ".dyn" record as the game's
// reader reads it back, field for field, with its wheel, road-wheel and part
// lists; an unknown key or a line of the wrong length is refused.
#include "dynamics/DynamicData.h"
#include "dynamics/DynamicDataManager.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Each test gets a private folder holding the description, the written record and the tool's error
// output. Run fills it, Read fetches a file from it, and manager parses the record as the game
// would.
class DynWrite : public ::testing::Test
{
protected:
    // The stream is a temporary, so the description is flushed and closed before the tool starts.
    // Returns the raw status of std::system: 0 is success, and tests compare with nothing else.
    // Every run overwrites the files of the one before.
    int Run(const std::string& text)
    {
        std::ofstream(dir + "/record.dyndesc") << text;
        const std::string command = BinaryDir() + "/tools/dynwrite " + dir + "/record.dyndesc " + dir +
                                    "/record.dyn 2>" + dir + "/err";
        return std::system(command.c_str());
    }
    // A file that does not exist reads as an empty string, so a missing record shows up in the
    // checks on the text rather than here.
    std::string Read(const char* name) const
    {
        std::ifstream in(dir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Built while the fixture is constructed, when the current test is already known; its name
    // keeps tests of this fixture out of each other's folders.
    std::string dir = []
    {
        const std::string d = std::filesystem::temp_directory_path().string() + "/dynwrite_" +
                              std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(d);
        return d;
    }();
    // Runs even when an ASSERT has left the test body early, so the folder goes either way.
    ~DynWrite() override { std::filesystem::remove_all(dir); }
    CDynamicDataManager manager;
};

TEST_F(DynWrite, AWheeledRecordReadsBackWithItsWheelsAndParts)
{
    ASSERT_EQ(Run("kind wheeled\n"
                  "drive 15\ndrive2 20\nsteering 1\nmass 60\ninertia 160 80 350\ncentre 0 10 0\n"
                  "box 160 50 350\ntravel 20\nwheelbase 240\nwheelmass 2\ncornering 30\n"
                  "wheel 3 35 1 0 80 -40 120 35 0 0 0 jeep_wheel\n"
                  "wheel 1 35 1 1 -80 -40 -120 35 0 0 0 jeep_wheel\n"
                  "part 80 20 0 80 0 0 jeep_door\n"),
              0)
        << Read("err");
    const std::string text = Read("record.dyn");
    WheeledVehicleDynData* r = manager.ParseWheeledVehicleData(text.c_str(), "record.dyn");
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->driveTorque, 15.0f);
    EXPECT_FLOAT_EQ(r->secondDriveTorque, 20.0f);
    EXPECT_FLOAT_EQ(r->mass, 60.0f);
    EXPECT_FLOAT_EQ(r->inertiaBox[2], 350.0f);
    EXPECT_FLOAT_EQ(r->centreOfMass[1], 10.0f);
    EXPECT_FLOAT_EQ(r->suspensionTravel, 20.0f);
    // The description names no damping, so 0.7 is a default filled in on the way. The same holds
    // for the second cornering friction of 50 below, as the text gives only "cornering 30".
    EXPECT_FLOAT_EQ(r->suspensionDampingRatio, 0.7f);
    EXPECT_FLOAT_EQ(r->corneringFriction, 30.0f);
    EXPECT_FLOAT_EQ(r->secondCorneringFriction, 50.0f);
    EXPECT_FLOAT_EQ(r->wheelbase, 240.0f);
    // Asserted rather than expected, because the checks below index the list up to the second
    // wheel.
    ASSERT_EQ(r->wheelCount, 2);
    EXPECT_EQ(r->wheels[0].flags, 3);
    EXPECT_EQ(r->wheels[1].masterWheel, 1);
    EXPECT_FLOAT_EQ(r->wheels[1].position[2], -120.0f);
    EXPECT_STREQ(r->wheels[1].objectName, "jeep_wheel");
    ASSERT_EQ(r->partCount, 1);
    EXPECT_FLOAT_EQ(r->parts[0].openAngle, 80.0f);
    EXPECT_STREQ(r->parts[0].objectName, "jeep_door");
    manager.FreeRecord(r);
}

TEST_F(DynWrite, TrackedHeliAndPlaneRecordsReadBack)
{
    // Parts of a tracked record take a longer line than those of a wheeled one, ten values against
    // seven: here 1.5 reads back as the speed and the 1 after it as the first hinge axis
    // component.
    ASSERT_EQ(
        Run("kind tracked\ndrive 3\ndrive2 4\nmass 300\nlefttrack tank_track_l\nrighttrack tank_track_r\n"
            "tracklength 1400\nroadwheel 160 30 0 0 120 -40 -200 30 0 0 0 tank_roadwheel\n"
            "part 0 120 -50 -90 0 1.5 1 0 0 tank_hatch\n"),
        0)
        << Read("err");
    // The text is a temporary that is gone after this statement, so the checks below read the
    // record without it.
    TrackedVehicleDynData* tank = manager.ParseTrackedVehicleData(Read("record.dyn").c_str(), "record.dyn");
    ASSERT_NE(tank, nullptr);
    EXPECT_FLOAT_EQ(tank->driveFactor, 3.0f);
    EXPECT_STREQ(tank->rightTrackName, "tank_track_r");
    EXPECT_FLOAT_EQ(tank->trackLength, 1400.0f);
    ASSERT_EQ(tank->roadWheelCount, 1);
    EXPECT_EQ(tank->roadWheels[0].flags, 160);
    ASSERT_EQ(tank->partCount, 1);
    EXPECT_FLOAT_EQ(tank->parts[0].speed, 1.5f);
    EXPECT_FLOAT_EQ(tank->parts[0].hingeAxis[0], 1.0f);
    manager.FreeRecord(tank);

    ASSERT_EQ(Run("kind heli\nforward 1500\nvertical 400\npitch 20\nroll 30\nrotor1 1 ROTOR_MAIN\n"
                  "rotor2 0 ROTOR_TAIL\n"),
              0)
        << Read("err");
    HeliDynData* heli = manager.ParseHeliData(Read("record.dyn").c_str(), "record.dyn");
    ASSERT_NE(heli, nullptr);
    EXPECT_FLOAT_EQ(heli->rollLimit, 30.0f);
    EXPECT_EQ(heli->secondRotorAxis, 0);
    EXPECT_STREQ(heli->firstRotorName, "ROTOR_MAIN");
    manager.FreeRecord(heli);

    ASSERT_EQ(Run("kind plane\nspeed 3000\nclimb 500\npropeller 1 2 PROPELLER\n"), 0) << Read("err");
    PlaneDynData* plane = manager.ParsePlaneData(Read("record.dyn").c_str(), "record.dyn");
    ASSERT_NE(plane, nullptr);
    // Another default: the description gives speed and climb but no pitch.
    EXPECT_FLOAT_EQ(plane->pitchLimit, 70.0f);
    EXPECT_EQ(plane->hasPropeller, 1);
    EXPECT_STREQ(plane->propellerName, "PROPELLER");
    manager.FreeRecord(plane);
}

// Each case breaks one thing only. The roadwheel line has its full twelve values and is wrong just
// for a wheeled record, the wheel line stops after seven of twelve, and boat is no known kind.
TEST_F(DynWrite, UnknownKeysAndShortLinesAreRefused)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"kind wheeled\nroadwheel 1 2 3 4 5 6 7 8 9 10 11 x\n", "unknown key roadwheel for a wheeled record"},
        {"kind wheeled\nwheel 3 35 1 0 80 -40 120\n", "wheel takes 12 value(s)"},
        {"kind boat\n", "kind is simple, wheeled, tracked, heli or plane"},
    };
    for (const Case& c : cases)
    {
        // The tool must both fail and say why: a non-zero status alone would also come from a tool
        // that could not start. The error file is rewritten on every run, so the message found
        // belongs to this case.
        EXPECT_NE(Run(c.text), 0) << c.text;
        EXPECT_NE(Read("err").find(c.message), std::string::npos) << Read("err");
    }
}
} // namespace
