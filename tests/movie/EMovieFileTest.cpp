// Movie files read from small texts: the version gates of the header and the
// events, the scenes' single tracks in time order, the triggers and their
// bindings, and every broken form refused or skipped with the movie kept
// sound.

#include "movie/EMovie.h"
#include "script/MovieEvents.h"
#include "support/LogCapture.h"
#include "support/world/RecordingScriptTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One event line: its name, the flags and unused words the version asks for,
// the time, the eight kind words and the values.
std::string Event(int32_t version, const char* name, float time, const std::vector<std::string>& kinds,
                  const std::string& values, int32_t flags = 0)
{
    std::string line = "EVENT \"" + std::string(name) + "\"";
    if (version >= 1)
        line += " " + std::to_string(flags);
    if (version >= 4)
        line += " 0";
    if (version >= 7)
        line += " 0";
    line += " " + std::to_string(time) + " 1.0";
    for (size_t i = 0; i < 8; ++i)
        line += " " + (i < kinds.size() ? kinds[i] : std::string("MEVAR_NOVAR"));
    return line + " " + values + "\n";
}

std::string Header(int32_t version, uint32_t flags = 0)
{
    std::string text = "VERSION " + std::to_string(version) + "\n";
    if (version >= 12)
        text += "FLAGS " + std::to_string(flags) + "\n";
    if (version >= 2)
    {
        if (version >= 3)
            text += "LOCALEFILE \"Demo.loc\"\n";
        if (version >= 13)
            text += "SOUNDBANK \"\"\n";
        if (version < 12)
            text += "USECAMERA 0\n";
        text += "INITCAMERAID NO_CAMERA\n";
        if (version < 12)
            text += "SECONDFLAG 1\n";
        text += "HEADER 1.0 2.0 3.0\n";
    }
    return text + "MOVIE\n";
}

class EMovieFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallMovieEvents();
        SetMovieEventScriptTable(fake.Table());
    }
    void TearDown() override { SetMovieEventScriptTable(nullptr); }

    int32_t Read(CEMovie& movie, std::string text) { return movie.ReadText(text.data(), "test.txt"); }
    static std::vector<int32_t> Ids(const CEMovieTrack* track)
    {
        std::vector<int32_t> ids;
        for (const CEMovieEvent* event = track->m_pEvents; event; event = event->m_pNext)
            ids.push_back(event->m_Id);
        return ids;
    }

    CRecordingScriptTable fake;
};
} // namespace

// The header's fields by version: flags words from 12 on, the two header
// flags as words before; the name and the scene list follow.
TEST_F(EMovieFile, TheHeaderIsReadAsItsVersionWritesIt)
{
    {
        CEMovie movie;
        ASSERT_EQ(Read(movie, Header(12, 0x41) + "\"Flagged\"\n0\n"), 1);
        EXPECT_EQ(movie.m_Version, 12);
        EXPECT_EQ(movie.m_Flags, 0x41u);
        EXPECT_EQ(movie.m_UseInitialCamera, 1);
        EXPECT_EQ(movie.m_SecondHeaderFlag, 1);
        EXPECT_EQ(movie.m_pInitialCamera, nullptr) << "NO_CAMERA looks nothing up";
        EXPECT_FLOAT_EQ(movie.m_HeaderFloats[2], 3.0f);
        EXPECT_FLOAT_EQ(movie.m_HeaderFloats[3], 1.0f);
        EXPECT_STREQ(movie.m_Name, "Flagged");
    }
    {
        CEMovie movie;
        ASSERT_EQ(Read(movie, Header(11) + "\"Old\"\n0\n"), 1);
        EXPECT_EQ(movie.m_Flags, 0u);
        EXPECT_EQ(movie.m_UseInitialCamera, 0);
        EXPECT_EQ(movie.m_SecondHeaderFlag, 1);
    }
}

// A file without a version line is read as the oldest version, whatever
// file was read before it.
TEST_F(EMovieFile, AFileWithoutAVersionIsReadAsTheOldest)
{
    CEMovie first;
    ASSERT_EQ(Read(first, Header(13) + "\"First\"\n0\n"), 1);
    CEMovie second;
    const std::string text = "MOVIE \"Second\" 1\nSCENE \"Only\" 1\nTRACK \"T\" 1\n" +
                             Event(0, "ME_ENABLELETTERBOX", 0.0f, {}, "");
    ASSERT_EQ(Read(second, text), 1);
    EXPECT_EQ(second.m_Version, 0);
    ASSERT_NE(second.m_pScenes, nullptr);
    ASSERT_NE(second.m_pScenes->m_pTracks, nullptr);
    EXPECT_EQ(Ids(second.m_pScenes->m_pTracks), (std::vector<int32_t>{20}));
}

// Values whose reading depends on the version: text ids from 11, the
// inertia from 5 and the held last frame from 6 (read as 0 and 1 without
// taking a word before), and object names from 9 (none before).
TEST_F(EMovieFile, ValuesFollowTheirVersionGates)
{
    struct Case
    {
        int32_t version;
        const char* name;
        std::vector<std::string> kinds;
        std::string values;
        int32_t position;
        int32_t expected;
    };
    const Case cases[] = {
        {4,
         "ME_STARTUNITMOVE",
         {"MEVAR_HLOID", "MEVAR_WAYPOINTID", "MEVAR_NOINERTIA"},
         "UNDEFINED UNDEFINED",
         2,
         0},
        {5,
         "ME_STARTUNITMOVE",
         {"MEVAR_HLOID", "MEVAR_WAYPOINTID", "MEVAR_NOINERTIA"},
         "UNDEFINED UNDEFINED 7",
         2,
         7},
        {5,
         "ME_GRUNTPLAYANIMONCE",
         {"MEVAR_HLOID", "MEVAR_PANIM", "MEVAR_HOLDLASTFRAME"},
         "UNDEFINED Wave",
         2,
         1},
        {6,
         "ME_GRUNTPLAYANIMONCE",
         {"MEVAR_HLOID", "MEVAR_PANIM", "MEVAR_HOLDLASTFRAME"},
         "UNDEFINED Wave 0",
         2,
         0},
        {8, "ME_UNITKILL", {"MEVAR_HLOID"}, "Leader", 0, -1},
        {13, "ME_GRUNTKILL", {"MEVAR_HLOID", "MEVAR_KILLTYPE"}, "UNDEFINED SHOT_HEADSHOT", 1, 82},
        {13, "ME_GRUNTKILL", {"MEVAR_HLOID", "MEVAR_KILLTYPE"}, "UNDEFINED NO_SUCH_DEATH", 1, -1},
        {13,
         "ME_REGIONPARTICLES",
         {"MEVAR_REGIONID", "MEVAR_DURATION", "MEVAR_COUNT", "MEVAR_PARTICLEID"},
         "UNDEFINED 1.0 5 pt_leaf",
         3,
         19},
    };
    for (const Case& c : cases)
    {
        CEMovie movie;
        // The event's values end the file's scene, and an enable-letter-box
        // event after it shows the reader stayed in step.
        const std::string text = Header(c.version) + "\"M\" 1\nSCENE \"S\" 1\nTRACK \"T\" 2\n" +
                                 Event(c.version, c.name, 0.0f, c.kinds, c.values) +
                                 Event(c.version, "ME_ENABLELETTERBOX", 1.0f, {}, "");
        ASSERT_EQ(Read(movie, text), 1) << c.name << " v" << c.version;
        const CEMovieEvent* event = movie.m_pScenes->m_pTracks->m_pEvents;
        ASSERT_NE(event, nullptr);
        ASSERT_NE(event->m_pParams, nullptr) << c.name;
        EXPECT_EQ(event->m_pParams->values[c.position], c.expected) << c.name << " v" << c.version;
        ASSERT_NE(event->m_pNext, nullptr) << c.name << " v" << c.version;
        EXPECT_EQ(event->m_pNext->m_Id, 20) << c.name << " v" << c.version;
    }
    // Text ids are kept from version 11; before, they read as none.
    for (const int32_t version : {10, 11})
    {
        CEMovie movie;
        movie.m_Version = version;
        CEMovieScene* scene = movie.AddScene("S");
        CEMovieEvent event(scene->AddTrack("T"));
        std::string text = " 4660";
        char* cursor = text.data();
        MovieVariable value;
        ASSERT_EQ(event.ReadVariable(&cursor, MEVAR_STRINGID, &value), 1);
        EXPECT_EQ(value.value, version >= 11 ? 4660 : 0);
    }
}

// A scene's track blocks are read into one track, named after the last,
// holding every event in time order; equal times keep file order.
TEST_F(EMovieFile, ASceneKeepsOneTrackOfAllItsBlocksInTimeOrder)
{
    CEMovie movie;
    const int32_t v = 13;
    const std::string text = Header(v) + "\"M\" 1\nSCENE \"S\" 3\n" + "TRACK \"A\" 2\n" +
                             Event(v, "ME_ENABLEAI", 2.0f, {}, "") + Event(v, "ME_DISABLEAI", 0.5f, {}, "") +
                             "TRACK \"B\" 1\n" + Event(v, "ME_ENABLELETTERBOX", 1.0f, {}, "") +
                             "TRACK \"C\" 2\n" + Event(v, "ME_DISABLELETTERBOX", 1.0f, {}, "") +
                             Event(v, "ME_NOP", 0.0f, {}, "") + "TRIGGERS 0\nBINDINGS 0\n";
    ASSERT_EQ(Read(movie, text), 1);
    ASSERT_EQ(movie.m_pScenes->m_TrackCount, 1);
    const CEMovieTrack* track = movie.m_pScenes->m_pTracks;
    EXPECT_STREQ(track->m_Name, "C");
    EXPECT_EQ(Ids(track), (std::vector<int32_t>{0, 38, 20, 21, 37}));
}

// An event name this game does not know is read by the kinds its line names
// (so the file stays in step), reported, and kept as a no-operation.
TEST_F(EMovieFile, AnUnknownEventIsSkippedByItsOwnKinds)
{
    CEMovie movie;
    const int32_t v = 13;
    LogCapture log;
    const std::string text =
        Header(v) + "\"M\" 1\nSCENE \"S\" 1\nTRACK \"T\" 2\n" +
        Event(v, "ME_SOMETHING_NEW", 0.0f, {"MEVAR_HLOID", "MEVAR_DURATION", "MEVAR_PITEM"},
              "UNDEFINED 2.5 \"Two words\"") +
        Event(v, "ME_ACTIVATECAMERA", 1.0f, {"MEVAR_CAMERAID"}, "UNDEFINED");
    ASSERT_EQ(Read(movie, text), 1);
    EXPECT_EQ(Ids(movie.m_pScenes->m_pTracks), (std::vector<int32_t>{0, 13}));
    EXPECT_TRUE(log.Contains("ME_SOMETHING_NEW"));
}

// From version 10 the triggers and bindings are read; a binding whose scene
// or trigger is missing is left out with a message; before 10 one manual
// trigger is bound to the first scene.
TEST_F(EMovieFile, TriggersAndBindings)
{
    {
        CEMovie movie;
        const std::string text = Header(9) + "\"Old\" 2\nSCENE \"First\" 0\nSCENE \"Second\" 0\n";
        ASSERT_EQ(Read(movie, text), 1);
        ASSERT_EQ(movie.m_TriggerCount, 1);
        EXPECT_EQ(movie.m_pTriggers[0].kind, TTYPE_MANUAL);
        EXPECT_EQ(movie.m_pTriggers[0].armed, 1);
        ASSERT_EQ(movie.m_BindingCount, 1);
        EXPECT_STREQ(movie.m_pBindings[0].scene->m_Name, "First");
        EXPECT_EQ(movie.FindManualTrigger(nullptr), &movie.m_pTriggers[0]);
    }
    {
        CEMovie movie;
        LogCapture log;
        const std::string text = Header(13) + "\"New\" 2\nSCENE \"Intro\" 0\nSCENE \"Finished\" 0\n"
                                              "TRIGGERS 4\n"
                                              "\"Go\" TTYPE_LEVEL_START 0\n"
                                              "\"Talk\" TTYPE_ACTOR_TALKSTOP 0 <Any_Player_Hlo> 12\n"
                                              "\"Clock\" TTYPE_TIMED 0 2.5\n"
                                              "\"Odd\" TTYPE_WHATEVER 0\n"
                                              "BINDINGS 3\n"
                                              "\"intro\" \"GO\"\n"
                                              "\"Missing\" \"Talk\"\n"
                                              "\"Finished\" \"Nobody\"\n";
        ASSERT_EQ(Read(movie, text), 1);
        ASSERT_EQ(movie.m_TriggerCount, 4);
        EXPECT_EQ(movie.m_pTriggers[1].subjectFlags, uint32_t(TRIGGER_ANY_PLAYER));
        EXPECT_EQ(movie.m_pTriggers[1].soundEvent, 12);
        EXPECT_FLOAT_EQ(movie.m_pTriggers[2].seconds, 2.5f);
        EXPECT_EQ(movie.m_pTriggers[3].kind, TTYPE_UNKNOWN);
        EXPECT_EQ(movie.m_pTriggers[3].armed, 0);
        ASSERT_EQ(movie.m_BindingCount, 1) << "the two bindings that find nothing are left out";
        EXPECT_EQ(movie.m_pBindings[0].scene, movie.m_pScenes);
        EXPECT_EQ(movie.m_pBindings[0].trigger, &movie.m_pTriggers[0]);
        EXPECT_EQ(movie.m_pFinishedScene, movie.m_pScenes->m_pNext);
        EXPECT_TRUE(log.Contains("Missing"));
        EXPECT_TRUE(log.Contains("Nobody"));
    }
}

// Counts the text cannot hold are not allocated whole: the records there are
// read; huge times and durations are held to the largest a movie may use, and
// a time that is no number fails the event.
TEST_F(EMovieFile, HugeCountsAndTimesAreHeldToWhatTheFileCanHold)
{
    const int32_t v = 13;
    {
        CEMovie movie;
        LogCapture log;
        const std::string text = Header(v) + "\"Big\" 1\nSCENE \"Intro\" 0\n"
                                             "TRIGGERS 2000000000\n\"Go\" TTYPE_LEVEL_START 0\n"
                                             "BINDINGS 2000000000\n\"Intro\" \"Go\"\n";
        ASSERT_EQ(Read(movie, text), 1);
        EXPECT_EQ(movie.m_TriggerCount, 1);
        EXPECT_EQ(movie.m_BindingCount, 1);
    }
    {
        CEMovie movie;
        std::string events = Event(v, "ME_NOP", 0.0f, {}, "");
        events.replace(events.find(" 0.000000 1.0"), 13, " 1e38 -1e38");
        const std::string text =
            Header(v) + "\"Late\" 1\nSCENE \"A\" 1\nTRACK \"T\" 1\n" + events + "TRIGGERS 0\nBINDINGS 0\n";
        ASSERT_EQ(Read(movie, text), 1);
        const CEMovieEvent* event = movie.m_pScenes->m_pTracks->m_pEvents;
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->m_Time, 1.0e6f);
        EXPECT_EQ(event->m_Second, -1.0e6f);
    }
    {
        CEMovie movie;
        LogCapture log;
        std::string events = Event(v, "ME_NOP", 0.0f, {}, "");
        events.replace(events.find(" 0.000000 1.0"), 13, " nan 1.0");
        const std::string text = Header(v) + "\"NaN\" 1\nSCENE \"A\" 1\nTRACK \"T\" 1\n" + events;
        EXPECT_EQ(Read(movie, text), 0);
    }
}

// Broken files: a scene that cannot be read fails the load, the scenes
// before it stay and the movie gets no triggers; a cut header or an empty
// text reads nothing.
TEST_F(EMovieFile, BrokenFilesFailAndKeepWhatWasWhole)
{
    const int32_t v = 13;
    struct Case
    {
        const char* what;
        std::string text;
        int32_t scenes;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"cut header", "VERSION 13\nFLAGS", 0},
        {"more scenes than written", Header(v) + "\"M\" 3\nSCENE \"A\" 0\nSCENE \"B\" 0\n", 2},
        {"event cut short",
         Header(v) +
             "\"M\" 2\nSCENE \"A\" 0\nSCENE \"B\" 1\nTRACK \"T\" 1\nEVENT \"ME_FADESCREENUP\" 0 0 0 0.0",
         1},
        {"a number that is a word", Header(v) + "\"M\" many\n", 0},
    };
    for (const Case& c : cases)
    {
        CEMovie movie;
        LogCapture log;
        EXPECT_EQ(Read(movie, c.text), 0) << c.what;
        EXPECT_EQ(movie.m_SceneCount, c.scenes) << c.what;
        EXPECT_EQ(movie.m_TriggerCount, 0) << c.what;
        EXPECT_EQ(movie.m_BindingCount, 0) << c.what;
    }
}
