// The soldier whose hit destroys a vehicle: by its propulsion he says his
// line and counts it among the vehicles he destroyed (his kill count and his
// mission counter); a fixed mount counts only when the level script says so,
// and an aircraft's or fixed mount's line is the one the level script gives.

#include "records/StatRecords.h"
#include "support/LogCapture.h"
#include "units/GruntTestWorld.h"
#include "units/objects/HLOVehicle.h"
#include "world/files/HLOPlacement.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int32_t EVENT_QUERY_KILL_LINE_CODE = 92;
constexpr int32_t EVENT_QUERY_COUNT_KILL_CODE = 98;
constexpr int32_t KILL_LINES = 1396 | 1396 << 16;

// A vehicle of another side on a bare instance.
class Target : public CHLOVehicle
{
public:
    explicit Target(const VehicleStats* record) : CHLOVehicle(Placement(), record)
    {
        body = TrackedNew<CEnvInstance>("VehicleKillCredit", MEMCAT_DEFAULT);
        instance = body.get();
        health = 100.0f;
    }
    ~Target() override { instance = nullptr; }
    static HLOPlacement Placement()
    {
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_VEHICLE;
        placement.bytes[0] = 1;
        placement.id = 960;
        return placement;
    }
    TrackedPtr<CEnvInstance> body;
};

// What the level script answers and what it was asked: the count query's
// answer, and the kill line's query block (rewritten with the script's line
// in its low half when one is set).
struct Script
{
    int32_t countAnswer = 0;
    int32_t killLine = 0;
    // The two words after the lines word the script fills, when set.
    int32_t speechWords[2] = {0, 0};
    std::vector<std::vector<int32_t>> lineQueries;
    int32_t countQueries = 0;
};
Script* s_Script = nullptr;

class VehicleKillCredit : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        s_Script = &script;
        gruntWorldSender = g_pfnHLOLevelEvent;
        g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
        {
            if (code == EVENT_QUERY_COUNT_KILL_CODE)
            {
                ++s_Script->countQueries;
                return s_Script->countAnswer;
            }
            if (code == EVENT_QUERY_KILL_LINE_CODE)
            {
                s_Script->lineQueries.push_back({args[0], args[1], args[2], args[3], args[4]});
                if (s_Script->killLine)
                    args[2] = (args[2] & int32_t(0xffff0000)) | s_Script->killLine;
                if (s_Script->speechWords[0] || s_Script->speechWords[1])
                {
                    args[3] = s_Script->speechWords[0];
                    args[4] = s_Script->speechWords[1];
                }
            }
            return 0;
        };
    }
    void TearDown() override
    {
        g_pfnHLOLevelEvent = gruntWorldSender;
        s_Script = nullptr;
        vehicles.clear();
        GruntWorld::TearDown();
    }
    Target* Make(int32_t propulsion)
    {
        records.push_back(std::make_unique<Records>());
        Records& r = *records.back();
        r.propulsion.propulsionType = propulsion;
        r.base.propulsion = &r.propulsion;
        r.base.maxHealth = 100;
        r.stats.statType = STAT_MACHINE;
        r.stats.name = const_cast<char*>("Target");
        r.stats.baseStats = &r.base;
        vehicles.push_back(TrackedNew<Target>("VehicleKillCredit", MEMCAT_DEFAULT, &r.stats));
        return vehicles.back().get();
    }
    // He destroys a fresh vehicle of the propulsion; whether he spoke.
    int32_t Destroy(CHLOGrunt* killer, int32_t propulsion)
    {
        Target* target = Make(propulsion);
        clock.m_Time += 5000;
        killer->lastSpeechTime = 0;
        target->ApplyHit(500.0f, killer);
        EXPECT_EQ(target->health, 0.0f);
        return killer->lastSpeechTime == clock.m_Time ? 1 : 0;
    }

    struct Records
    {
        PropulsionStats propulsion{};
        BaseVehicleStats base{};
        VehicleStats stats{};
    };
    std::vector<std::unique_ptr<Records>> records;
    std::vector<TrackedPtr<Target>> vehicles;
    Script script;
    HLOLevelEventSender gruntWorldSender = nullptr;
};
} // namespace

// By propulsion: whether the kill counts, whether he speaks, and whether his
// line is asked of the level script. A fixed mount counts only on the
// script's 1, yet he speaks either way; a goat or a ski gives nothing.
TEST_F(VehicleKillCredit, ByPropulsionHeSpeaksAndCounts)
{
    struct Case
    {
        const char* what;
        int32_t propulsion;
        int32_t countAnswer;
        int32_t counted, speaks, asksLine;
    } cases[] = {
        {"jeep", PROPULSION_WHEELS, 0, 1, 1, 0},
        {"tank", PROPULSION_TRACKS, 0, 1, 1, 0},
        {"half-track", PROPULSION_HALFTRACKS, 0, 1, 1, 0},
        {"Apache", PROPULSION_APACHE, 0, 1, 1, 0},
        {"aeroplane", PROPULSION_AIRPLANE, 0, 1, 1, 1},
        {"searchlight the script counts", PROPULSION_SEARCHLIGHT, 1, 1, 1, 1},
        {"searchlight the script does not count", PROPULSION_SEARCHLIGHT, 0, 0, 1, 1},
        {"gun on a stand, no script", PROPULSION_NONE, 0, 0, 1, 1},
        {"goat", PROPULSION_GOAT, 1, 0, 0, 0},
        {"ski", PROPULSION_SKI, 1, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* killer = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(killer, nullptr);
        script = Script{};
        script.countAnswer = c.countAnswer;
        EXPECT_EQ(Destroy(killer, c.propulsion), c.speaks) << c.what;
        EXPECT_EQ(killer->vehicleKills, uint32_t(c.counted)) << c.what;
        EXPECT_EQ(killer->counters[5], uint32_t(c.counted)) << c.what << ": the mission's vehicles destroyed";
        ASSERT_EQ(script.lineQueries.size(), size_t(c.asksLine)) << c.what;
        if (c.asksLine)
        {
            EXPECT_EQ(script.lineQueries[0],
                      (std::vector<int32_t>{killer->GetId(), vehicles.back()->GetId(), KILL_LINES, 0, 0}))
                << c.what;
        }
    }
}

// A soldier whose remarks are off says nothing for the kill, and is not
// asked for a line, but the kill counts alike.
TEST_F(VehicleKillCredit, ASilentSoldierIsCountedButSaysNothing)
{
    CHLOGrunt* killer = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(killer, nullptr);
    killer->flags2 |= GRUNT2_SILENT;
    EXPECT_EQ(Destroy(killer, PROPULSION_WHEELS), 0);
    EXPECT_EQ(Destroy(killer, PROPULSION_AIRPLANE), 0);
    EXPECT_TRUE(script.lineQueries.empty());
    EXPECT_EQ(killer->vehicleKills, 2u);
    EXPECT_EQ(killer->counters[5], 2u);
}

// The two words the script leaves after the lines word go on to the speech
// call with the script's line: the first takes the bank's place, and as no
// 32-bit word names a bank here, he says the line from his own bank and the
// word is reported; words of 0 say it from his own bank without a report.
TEST_F(VehicleKillCredit, TheScriptsSpeechWordsGoOnToTheSpeechCall)
{
    CHLOGrunt* killer = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(killer, nullptr);
    LogCapture log;
    script.killLine = 2581;
    EXPECT_EQ(Destroy(killer, PROPULSION_AIRPLANE), 1);
    EXPECT_EQ(log.Complaints(), "");
    script.speechWords[0] = 0x5a5a;
    script.speechWords[1] = 7;
    EXPECT_EQ(Destroy(killer, PROPULSION_SEARCHLIGHT), 1) << "he still speaks";
    EXPECT_TRUE(log.Contains("CHLOGrunt::Speak")) << log.Text();
    EXPECT_TRUE(log.Contains("0x5a5a")) << log.Text();
}
