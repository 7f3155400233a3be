// The training frame's speech tracker, target table and held doors, driven
// through the test training library with a small world behind the table.

#include "Levels/Training/TrainingWorld.h"
#include "fixtures/levels/TestTraining.h"
#include "support/TableCaseName.h"
#include "support/world/LevelScriptSlots.h"

#include <ostream>

using namespace training_world;

namespace
{
// A target window's states.
enum : int32_t
{
    WINDOW_WAITING = 0,
    WINDOW_RAISED = 1,
    WINDOW_HIT = 2,
    WINDOW_EXPIRED = 3,
};

class TrainingFrame : public TrainingWorld
{
protected:
    void SetUp() override
    {
        fake.SetAnswer(0, 1);
        Load("/tests/plugins", "TestTraining.dll");
        if (HasFatalFailure())
            return;
        Bind();
    }
    int32_t Finished(int32_t delay)
    {
        Event(TEST_TRAINING_LINE_FINISHED, {delay, -1});
        return lastBlock[1];
    }
};

constexpr HLOID SPEAKER = 40;

// How the speaker behaves when his line is asked for.
enum class Speaker
{
    TALKS,        // speaks the line for lineLength
    NEVER_STARTS, // the line is never heard
    NEVER_ENDS,   // he talks on and on
    MISSING,      // no such object
    DEAD,         // killed
    BUSY,         // still on another line for 1000 ms
};

struct SpeechCase
{
    const char* name;
    Speaker speaker;
    int32_t startAt;      // the game time the line is asked for
    int32_t finishedFrom; // ms after the request from which the line counts as finished
    int32_t finishedBy;   // ... and by which it must
    int32_t says;         // times the line is heard
};

const SpeechCase kSpeechCases[] = {
    {"a line that plays ends with its speaker", Speaker::TALKS, 1000, 1500, 1600, 1},
    {"a line never heard is given up after two seconds", Speaker::NEVER_STARTS, 1000, 2000, 2100, 1},
    {"a line never ending is given up after twenty seconds", Speaker::NEVER_ENDS, 1000, 20000, 20200, 1},
    // The game answers "speaking" for an id that names nothing: the line
    // would otherwise wait its twenty seconds.
    {"a missing speaker is silent at once", Speaker::MISSING, 1000, 0, 100, 0},
    {"a dead speaker is silent at once", Speaker::DEAD, 1000, 0, 100, 0},
    // The game drops a line asked of a speaker still talking: it is said
    // once he is silent, and heard through.
    {"a line asked of a busy speaker is said after his other line", Speaker::BUSY, 1000, 2500, 2600, 1},
    // A line finished at game time 0 is finished like any other.
    {"a line finished at time zero counts", Speaker::MISSING, 0, 0, 100, 0},
};

class TrainingSpeech : public TrainingFrame, public ::testing::WithParamInterface<SpeechCase>
{
};
void PrintTo(const SpeechCase& c, std::ostream* out)
{
    *out << c.name;
}
} // namespace

TEST_P(TrainingSpeech, LineFinishesWhenItShould)
{
    const SpeechCase& c = GetParam();
    now = c.startAt;
    EXPECT_EQ(Finished(0), 0) << "no line was ever said";
    switch (c.speaker)
    {
    case Speaker::NEVER_STARTS:
        mute.insert(SPEAKER);
        break;
    case Speaker::NEVER_ENDS:
        lineLength = 1000000;
        break;
    case Speaker::MISSING:
        missing.insert(SPEAKER);
        break;
    case Speaker::DEAD:
        dead.insert(SPEAKER);
        break;
    case Speaker::BUSY:
        talkingUntil[SPEAKER] = now + 1000;
        break;
    default:
        break;
    }
    Event(TEST_TRAINING_SAY, {500, SPEAKER});
    Take();
    const int32_t asked = now;
    int32_t finishedAt = -1;
    while (now < asked + 30000 && finishedAt < 0)
    {
        Frame();
        if (Finished(0))
            finishedAt = now;
    }
    ASSERT_GE(finishedAt, 0) << c.name << ": never finished";
    EXPECT_GE(finishedAt - asked, c.finishedFrom) << c.name;
    EXPECT_LE(finishedAt - asked, c.finishedBy) << c.name;
    int32_t says = 0;
    for (const Said& s : said)
        says += s.speaker == SPEAKER && s.line == 500;
    EXPECT_EQ(says, c.says) << c.name << ": the line is heard when it is said";
    if (c.speaker == Speaker::BUSY)
    {
        EXPECT_GE(said.back().at, asked + 1000) << "said once the speaker was silent";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrainingSpeech, ::testing::ValuesIn(kSpeechCases),
                         TableCaseName<SpeechCase>);

TEST_F(TrainingFrame, FinishedForCountsFromTheLineEnd)
{
    missing.insert(SPEAKER);
    Event(TEST_TRAINING_SAY, {500, SPEAKER});
    const int32_t done = now;
    EXPECT_EQ(Finished(0), 0) << "strictly after the finish time";
    now = done + 1000;
    EXPECT_EQ(Finished(1000), 0);
    now = done + 1001;
    EXPECT_EQ(Finished(1000), 1);
    // A new line makes the old finish time void.
    missing.clear();
    Event(TEST_TRAINING_SAY, {501, SPEAKER});
    EXPECT_EQ(Finished(0), 0);
}

// ---------------------------------------------------------------------------
// Target table.

namespace
{
struct Window
{
    HLOID target;
    int32_t startMs;
    int32_t durationMs;
};
struct Hit
{
    int32_t at; // ms after the run's start
    HLOID target;
    int32_t closes;
};
struct TableCase
{
    const char* name;
    std::vector<Window> windows;
    std::vector<Hit> hits;
    int32_t runMs;
    std::vector<int32_t> states; // at the end
    int32_t allClosed;
    // Ms after the run's start at which a target was lowered by expiry (the
    // down sound plays there); -1 for none.
    std::vector<std::pair<HLOID, int32_t>> lowered;
};

const TableCase kTableCases[] = {
    {"an unhit window closes when it is over", {{7, 1000, 2000}}, {}, 4000, {WINDOW_EXPIRED}, 1, {{7, 3000}}},
    {"a hit closes the raised window", {{7, 1000, 2000}}, {{1500, 7, 1}}, 4000, {WINDOW_HIT}, 1, {}},
    {"a hit before the window opens scores nothing",
     {{7, 1000, 2000}},
     {{500, 7, 0}},
     4000,
     {WINDOW_EXPIRED},
     1,
     {{7, 3000}}},
    {"a hit after the window closed scores nothing",
     {{7, 1000, 2000}},
     {{3500, 7, 0}},
     4000,
     {WINDOW_EXPIRED},
     1,
     {{7, 3000}}},
    {"one hit closes both raised windows of a target",
     {{7, 0, 3000}, {7, 2000, 2000}},
     {{2500, 7, 2}},
     5000,
     {WINDOW_HIT, WINDOW_HIT},
     1,
     {}},
    // The first window's end must not lower a target the second still shows:
    // the target stays up to be hit in the second window.
    {"an expiring window leaves a target another window shows",
     {{7, 0, 3000}, {7, 2000, 2000}},
     {{3500, 7, 1}},
     5000,
     {WINDOW_EXPIRED, WINDOW_HIT},
     1,
     {}},
    {"a target shown twice goes down when its last window ends",
     {{7, 0, 3000}, {7, 2000, 2000}},
     {},
     5000,
     {WINDOW_EXPIRED, WINDOW_EXPIRED},
     1,
     {{7, 4000}}},
    {"a window without a length stays up until hit", {{7, 0, 0}}, {}, 70000, {WINDOW_RAISED}, 0, {}},
    {"a window without a length closes on its hit", {{7, 0, 0}}, {{60000, 7, 1}}, 61000, {WINDOW_HIT}, 1, {}},
};

class TrainingTargets : public TrainingFrame, public ::testing::WithParamInterface<TableCase>
{
};
void PrintTo(const TableCase& c, std::ostream* out)
{
    *out << c.name;
}
} // namespace

TEST_P(TrainingTargets, WindowsRiseCloseAndScore)
{
    const TableCase& c = GetParam();
    std::vector<int32_t> block = {int32_t(c.windows.size())};
    for (const Window& w : c.windows)
        block.insert(block.end(), {w.target, 0, w.startMs, w.durationMs});
    Event(TEST_TRAINING_START_RUN, block);
    const int32_t start = now;
    size_t nextHit = 0;
    std::vector<std::pair<HLOID, int32_t>> lowered;
    while (now < start + c.runMs)
    {
        Frame();
        for (const ScriptCall& call : log)
            if (call.slot == SLOT_TARGET_SET_RAISED && call.Float(1) == 0.0)
                lowered.push_back({HLOID(call.Int(0)), now - start});
        if (nextHit < c.hits.size() && now - start >= c.hits[nextHit].at)
        {
            Event(TEST_TRAINING_HIT, {c.hits[nextHit].target, -1});
            EXPECT_EQ(lastBlock[1], c.hits[nextHit].closes) << c.name << ": hit " << nextHit;
            Take(); // the hit lowers the target: not a window's end
            ++nextHit;
        }
    }
    Event(TEST_TRAINING_STATES, {});
    for (size_t i = 0; i < c.states.size(); ++i)
        EXPECT_EQ(lastBlock[i], c.states[i]) << c.name << ": window " << i;
    EXPECT_EQ(lastBlock[TEST_TRAINING_MAX_WINDOWS], c.allClosed) << c.name;
    // Lowered by expiry: within a frame of the window's end.
    ASSERT_EQ(lowered.size(), c.lowered.size()) << c.name;
    for (size_t i = 0; i < lowered.size(); ++i)
    {
        EXPECT_EQ(lowered[i].first, c.lowered[i].first) << c.name;
        EXPECT_GT(lowered[i].second, c.lowered[i].second) << c.name;
        EXPECT_LE(lowered[i].second, c.lowered[i].second + 2 * FRAME_MS) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrainingTargets, ::testing::ValuesIn(kTableCases),
                         TableCaseName<TableCase>);

// ---------------------------------------------------------------------------
// Held doors.

namespace
{
constexpr HLOID DOOR = 60;
constexpr HLOID SOLDIER = 61;
constexpr int32_t SLOT_DOOR_IS_SLIDING = 331;

struct DoorCase
{
    const char* name;
    std::vector<int32_t> routines; // 0 hold, 1 auto-close, 2 release, 3 close
    int32_t sliding;
    float distance;
    bool reopened;
};

const DoorCase kDoorCases[] = {
    // The game opens only sliding doors by themselves when approached.
    {"a held swinging door found closed opens for a soldier near it", {0}, 0, 300.0f, true},
    {"a held swinging door stays shut while the soldier is far", {0}, 0, 800.0f, false},
    {"a sliding door is left to the game", {0}, 1, 300.0f, false},
    {"a door set to close by itself is not held", {0, 1}, 0, 300.0f, false},
    {"a released door is not held", {0, 2}, 0, 300.0f, false},
    {"a door the script closed is not held", {0, 3}, 0, 300.0f, false},
};

class TrainingDoors : public TrainingFrame, public ::testing::WithParamInterface<DoorCase>
{
};
void PrintTo(const DoorCase& c, std::ostream* out)
{
    *out << c.name;
}
} // namespace

TEST_P(TrainingDoors, HeldDoorsOpenAgainOnApproach)
{
    const DoorCase& c = GetParam();
    positions[DOOR] = {0.0f, 0.0f, 1000.0f};
    positions[SOLDIER] = {0.0f, 0.0f, 1000.0f - c.distance};
    Set(SLOT_DOOR_IS_SLIDING, DOOR, c.sliding);
    Keyed(SLOT_DOOR_IS_SLIDING);
    Set(SLOT_UNIT_IS_NOT_FLAG2, DOOR, 0); // closed
    Keyed(SLOT_UNIT_IS_NOT_FLAG2);
    for (int32_t routine : c.routines)
        Event(TEST_TRAINING_DOOR, {DOOR, routine, SOLDIER});
    Take();
    Frame();
    bool opened = false;
    for (const ScriptCall& call : log)
        opened |= call.slot == SLOT_DOOR_SET_OPEN && call.Int(0) == DOOR && call.Float(1) != 0.0;
    EXPECT_EQ(opened, c.reopened) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TrainingDoors, ::testing::ValuesIn(kDoorCases),
                         TableCaseName<DoorCase>);

TEST_F(TrainingFrame, StateSizeIsZeroAndSavingMovesNothing)
{
    EXPECT_EQ(callbacks->LevelStateSize(), 0);
    uint8_t slot[8] = {};
    EXPECT_EQ(callbacks->LevelSaveState(slot), slot);
    EXPECT_EQ(callbacks->LevelLoadState(slot), slot);
}

TEST_F(TrainingFrame, CommonCodesEndTheMissionOrAreTaken)
{
    EXPECT_EQ(Event(EVENT_QUERY_TRAINING, {7}), 1);
    EXPECT_EQ(lastBlock[0], 7) << "the sender's answer stands";
    EXPECT_EQ(Event(EVENT_CUTSCENE_ENDED, {}), 1);
    EXPECT_EQ(Event(EVENT_GAME_LOADED, {}), 0) << "a training level is never restored";
    Take();
    EXPECT_EQ(Event(EVENT_MISSION_COMPLETE, {}), 1);
    Take();
    EXPECT_EQ(Ended(), 2);
    EXPECT_EQ(CountKept(SLOT_END_MISSION), 1u) << "no award thresholds, only the end";
}

// The four courses keep no saved state: whatever a saved game's slot holds,
// their load reads none of it and asks the game for nothing.
TEST(TrainingCourses, ASavedGamesSlotIsNeitherReadNorApplied)
{
    SetPluginFolder((BinaryDir() + "/Levels").c_str());
    for (const char* course : {"Drillon01.dll", "Drillon02.dll", "Drillon03.dll", "Drillon04.dll"})
    {
        SCOPED_TRACE(course);
        ModuleHandle module = LoadLibraryA(course);
        ASSERT_NE(module, nullptr) << ModuleLastError();
        const auto setup = reinterpret_cast<LevelSetupFunction>(GetProcAddress(module, "LevelSetup"));
        CRecordingScriptTable fake;
        fake.SetAnswer(0, 1);
        LevelCallbacks* callbacks = setup ? setup(fake.Table()) : nullptr;
        ASSERT_NE(callbacks, nullptr);
        fake.Clear();
        uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES];
        std::memset(slot, 0xA5, sizeof slot);
        EXPECT_EQ(callbacks->LevelStateSize(), 0);
        EXPECT_EQ(callbacks->LevelLoadState(slot), slot);
        EXPECT_TRUE(fake.calls.empty());
        FreeLibrary(module);
    }
}
