// The cut-scene player on small movies: triggers start the bound scene, its
// events run at their times on the game or the real clock, skips jump to the
// closing scene or end the cut-scene in full, and broadcasts match triggers
// by kind and subject.

#include "movie/EMovie.h"
#include "movie/EMovieManager.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "units/objects/HLO.h"
#include "units/objects/HLOManager.h"
#include "world/WorldGlobals.h"
#include "world/files/HLOPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Events the tests run; each records its id and the movie time it ran at.
constexpr int32_t EV_A = 37;
constexpr int32_t EV_B = 38;
constexpr int32_t EV_C = 20;

std::vector<std::pair<int32_t, float>>* s_pRan = nullptr;
CGameClock* s_pClockForLog = nullptr;

void RecordEvent(TimedCallbackRecord* record)
{
    auto* event = reinterpret_cast<CEMovieEvent*>(record->userWords[TIMED_RECORD_OBJECT_WORD]);
    if (s_pRan)
        s_pRan->push_back({event->m_Id, s_pClockForLog ? float(s_pClockForLog->m_Time) / 1000.0f : 0.0f});
}

struct Calls
{
    int32_t skipPressed = 0;
    int32_t scriptedEnds = 0;
    int32_t cameraEnds = 0;
    int32_t controlOff = 0;
    int32_t starts = 0;
} s_Calls;

struct SubjectObject : CHLO
{
    explicit SubjectObject(uint8_t objectSide) : CHLO(HLOPlacement(), nullptr) { side = objectSide; }
};

class EMoviePlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedRoutines.assign(std::begin(g_MovieEventRoutines), std::end(g_MovieEventRoutines));
        savedCalls = g_MoviePlayerCalls;
        savedManager = g_pEMovieManager;
        savedGame = g_pGameClock;
        savedReal = g_pInterfaceClock;
        for (int32_t id : {EV_A, EV_B, EV_C})
            g_MovieEventRoutines[id] = {RecordEvent, nullptr, nullptr, nullptr};
        g_MovieEventRoutines[ME_ACTIVATESCENE].execute = nullptr;
        s_Calls = {};
        g_MoviePlayerCalls = {};
        g_MoviePlayerCalls.isSkipPressed = [] { return s_Calls.skipPressed; };
        g_MoviePlayerCalls.endScriptedCutScene = [](CEMovie*, CEMovieScene*) { ++s_Calls.scriptedEnds; };
        g_MoviePlayerCalls.endCutSceneCameras = [](CEMovie*, CEMovieScene*) { ++s_Calls.cameraEnds; };
        g_MoviePlayerCalls.setPlayerControl = [](int32_t on) { s_Calls.controlOff += on ? 0 : 1; };
        g_MoviePlayerCalls.startCutScene = [](int32_t) { ++s_Calls.starts; };
        g_pEMovieManager = &manager;
        g_pGameClock = &game;
        g_pInterfaceClock = &real;
        game.SetRunning(1);
        real.SetRunning(1);
        s_pRan = &ran;
        s_pClockForLog = &game;
    }
    void TearDown() override
    {
        manager.Purge();
        std::copy(savedRoutines.begin(), savedRoutines.end(), g_MovieEventRoutines);
        g_MoviePlayerCalls = savedCalls;
        g_pEMovieManager = savedManager;
        g_pGameClock = savedGame;
        g_pInterfaceClock = savedReal;
        s_pRan = nullptr;
        s_pClockForLog = nullptr;
    }

    // A movie of version 13 from its scenes' text and its trigger lines.
    CEMovie* Movie(const std::string& scenes, int32_t sceneCount, const std::string& triggers,
                   uint32_t flags = 0)
    {
        CEMovie* movie = manager.AddMovie(nullptr, "Test");
        std::string text = "VERSION 13\nFLAGS " + std::to_string(flags) +
                           "\nLOCALEFILE x\nSOUNDBANK \"\"\nINITCAMERAID NO_CAMERA\nHEADER 0 0 0\nMOVIE\n"
                           "\"Test\" " +
                           std::to_string(sceneCount) + "\n" + scenes + triggers;
        EXPECT_EQ(movie->ReadText(text.data(), "test"), 1);
        movie->m_pfnSceneStart = ApplyMovieStartFlags;
        return movie;
    }
    static std::string Scene(const char* name, const std::vector<std::pair<int32_t, float>>& events)
    {
        std::string text =
            std::string("SCENE \"") + name + "\" 1\nTRACK \"T\" " + std::to_string(events.size()) + "\n";
        static const char* names[] = {"ME_ENABLEAI", "ME_DISABLEAI", "ME_ENABLELETTERBOX"};
        for (const auto& [id, time] : events)
        {
            const char* eventName = id == EV_A ? names[0] : id == EV_B ? names[1] : names[2];
            text += std::string("EVENT \"") + eventName + "\" 0 0 0 " + std::to_string(time) +
                    " 1.0 MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR "
                    "MEVAR_NOVAR MEVAR_NOVAR\n";
        }
        return text;
    }
    void Frame(uint32_t milliseconds)
    {
        game.m_Time += milliseconds;
        real.m_Time += milliseconds;
        manager.Update();
    }

    CEMovieManager manager;
    CGameClock game, real;
    std::vector<std::pair<int32_t, float>> ran;
    std::vector<MovieEventRoutines> savedRoutines;
    MoviePlayerCalls savedCalls{};
    CEMovieManager* savedManager = nullptr;
    CGameClock* savedGame = nullptr;
    CGameClock* savedReal = nullptr;
};
} // namespace

// A level-start trigger fires at the first update: the scene's event at time
// 0 runs in that frame, the later one once its time has passed.
TEST_F(EMoviePlayer, EventsRunAtTheirTimesFromTheFrameTheTriggerFires)
{
    game.m_Time = 10000;
    real.m_Time = 10000;
    CEMovie* movie = Movie(Scene("Intro", {{EV_A, 0.0f}, {EV_B, 1.5f}}), 1,
                           "TRIGGERS 1\n\"Go\" TTYPE_LEVEL_START 0\nBINDINGS 0\n");
    EXPECT_TRUE(ran.empty());
    Frame(0);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].first, EV_A);
    EXPECT_EQ(movie->m_Playing, 1);
    EXPECT_EQ(movie->m_Started, 1);
    Frame(1000);
    EXPECT_EQ(ran.size(), 1u);
    Frame(500);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1].first, EV_B);
    // Fired once: it does not start again.
    movie->m_Playing = 0;
    Frame(100);
    EXPECT_EQ(ran.size(), 2u);
}

// A movie flagged for the real clock runs while the game clock stands.
TEST_F(EMoviePlayer, ARealClockMovieRunsWhileTheGameClockStands)
{
    CEMovie* movie = Movie(Scene("S", {{EV_A, 0.0f}, {EV_B, 0.5f}}), 1,
                           "TRIGGERS 1\n\"Go\" TTYPE_MANUAL 0\nBINDINGS 0\n", EMOVIE_REAL_CLOCK);
    movie->FindManualTrigger(nullptr)->SetFired();
    Frame(0);
    ASSERT_EQ(ran.size(), 1u);
    real.m_Time += 600;
    manager.Update();
    EXPECT_EQ(ran.size(), 2u) << "the real clock moved, the game clock did not";
}

// Skips: none within 100 ms of the start; after, a movie with a closing
// scene jumps to it once; a scripted movie without one ends the cut-scene
// in full, and a plain one through its end callback.
TEST_F(EMoviePlayer, SkipsJumpToTheClosingSceneOrEndTheCutScene)
{
    struct Case
    {
        const char* what;
        bool finished;
        uint32_t flags;
        int32_t scriptedEnds, cameraEnds;
    };
    const Case cases[] = {
        {"closing scene", true, EMOVIE_SKIPPABLE | EMOVIE_SCRIPTED, 0, 0},
        {"scripted, no closing scene", false, EMOVIE_SKIPPABLE | EMOVIE_SCRIPTED, 1, 0},
        {"plain, no closing scene", false, EMOVIE_SKIPPABLE, 0, 1},
    };
    for (const Case& c : cases)
    {
        SetUp();
        const std::string scenes = Scene("Main", {{EV_A, 0.0f}, {EV_B, 10.0f}}) +
                                   (c.finished ? Scene("Finished", {{EV_C, 0.0f}}) : std::string());
        CEMovie* movie =
            Movie(scenes, c.finished ? 2 : 1, "TRIGGERS 1\n\"Go\" TTYPE_MANUAL 0\nBINDINGS 0\n", c.flags);
        movie->FindManualTrigger(nullptr)->SetFired();
        Frame(0);
        EXPECT_EQ(s_Calls.controlOff, (c.flags & EMOVIE_SCRIPTED) ? 1 : 0) << c.what;
        s_Calls.skipPressed = 1;
        Frame(50);
        EXPECT_EQ(movie->m_pCurrentScene, movie->m_pScenes) << c.what << ": no skip within 100 ms";
        Frame(100);
        if (c.finished)
        {
            EXPECT_EQ(movie->m_pCurrentScene, movie->m_pFinishedScene) << c.what;
            EXPECT_EQ(ran.back().first, EV_C) << c.what;
            EXPECT_EQ(movie->m_pfnSkipTest, nullptr) << c.what;
            EXPECT_EQ(movie->m_Playing, 1) << c.what;
        }
        else
        {
            EXPECT_EQ(movie->m_Playing, 0) << c.what;
            EXPECT_EQ(movie->m_Started, 1) << c.what;
            EXPECT_EQ(movie->m_pCurrentScene, nullptr) << c.what;
        }
        EXPECT_EQ(s_Calls.scriptedEnds, c.scriptedEnds) << c.what;
        EXPECT_EQ(s_Calls.cameraEnds, c.cameraEnds) << c.what;
        Frame(20000);
        EXPECT_EQ(std::count_if(ran.begin(), ran.end(), [](const auto& r) { return r.first == EV_B; }), 0)
            << c.what << ": the skipped scene's later event never runs";
        TearDown();
    }
}

// Broadcasts match by kind, key and subject; a match disarms the trigger and
// starts the movie only when it is not playing.
TEST_F(EMoviePlayer, BroadcastsMatchTriggersByKindKeyAndSubject)
{
    SubjectObject ours(0), theirs(1);
    ours.id = 5;
    theirs.id = 6;
    CEMovie* movie = Movie(Scene("S", {{EV_A, 0.0f}}), 1,
                           "TRIGGERS 3\n"
                           "\"Talk\" TTYPE_ACTOR_TALKSTART 0 <Any_Player_Hlo> 12\n"
                           "\"Wreck\" TTYPE_VEHICLE_DESTROYED 0 <Any_Enemy_Hlo>\n"
                           "\"Stop\" TTYPE_ACTOR_TALKSTOP 0 <Any_Player_Hlo> 12\n"
                           "BINDINGS 3\n\"S\" \"Talk\"\n\"S\" \"Wreck\"\n\"S\" \"Stop\"\n");
    BroadcastMovieEvent(TTYPE_ACTOR_TALKSTART, &ours, 13, 0);
    BroadcastMovieEvent(TTYPE_ACTOR_TALKSTART, &theirs, 12, 0);
    BroadcastMovieEvent(TTYPE_VEHICLE_DESTROYED, &ours, 0, 0);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(movie->m_pTriggers[0].armed, 1);
    BroadcastMovieEvent(TTYPE_ACTOR_TALKSTART, &ours, 12, 0);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(movie->m_pTriggers[0].armed, 0);
    // Already playing: a further match disarms without starting again.
    BroadcastMovieEvent(TTYPE_VEHICLE_DESTROYED, &theirs, 0, 0);
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(movie->m_pTriggers[1].armed, 0);
    // The end of a talk names the line that ended (line 12), so a trigger
    // waiting for the end of that line fires.
    CHLOManager objects(3, 10, 1);
    CHLOManager* savedObjects = g_pHLOManager;
    g_pHLOManager = &objects;
    ours.type = HLOTYPE_GRUNT;
    ours.id = 5;
    ours.flags |= HLOFLAG_ACTIVE;
    ours.soundKey = 77;
    objects.Link(&ours);
    EXPECT_EQ(movie->m_pTriggers[2].armed, 1);
    OnMovieSoundFinished(77);
    EXPECT_EQ(movie->m_pTriggers[2].armed, 1) << "the sound thread's note waits for the main thread";
    manager.Update();
    EXPECT_EQ(movie->m_pTriggers[2].armed, 0);
    objects.Unlink(&ours);
    g_pHLOManager = savedObjects;
}

// Trigger kinds tested each frame: the timed one on its clock, the manual
// one only when fired; unknown and undefined kinds never fire.
TEST_F(EMoviePlayer, FrameTestsByKind)
{
    struct Case
    {
        int32_t kind;
        float seconds;
        bool setFired;
        uint32_t clockMs;
        int32_t fires;
    };
    const Case cases[] = {
        {TTYPE_TIMED, 2.5f, false, 2000, 0},       {TTYPE_TIMED, 2.5f, false, 2500, 1},
        {TTYPE_MANUAL, 0.0f, false, 0, 0},         {TTYPE_MANUAL, 0.0f, true, 0, 1},
        {TTYPE_LEVEL_START, 0.0f, false, 0, 1},    {TTYPE_UNKNOWN, 0.0f, false, 0, 0},
        {TTYPE_SOUND_FINISHED, 0.0f, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        CEMovieTrigger trigger;
        trigger.kind = c.kind;
        trigger.seconds = c.seconds;
        trigger.armed = c.kind == TTYPE_UNKNOWN || c.kind == TTYPE_SOUND_FINISHED ? 0 : 1;
        if (c.setFired)
            trigger.SetFired();
        game.m_Time = c.clockMs;
        EXPECT_EQ(trigger.Test(&game), c.fires) << c.kind << " at " << c.clockMs;
        if (c.fires)
        {
            EXPECT_EQ(trigger.armed, 0) << c.kind;
        }
    }
}

// An activation of the scene that is starting, at time zero, runs once
// rather than starting the scene again from inside itself.
TEST_F(EMoviePlayer, ASceneActivatingItselfAtTimeZeroRunsOnce)
{
    g_MovieEventRoutines[ME_ACTIVATESCENE] = {[](TimedCallbackRecord* record)
                                              {
                                                  auto* event = reinterpret_cast<CEMovieEvent*>(
                                                      record->userWords[TIMED_RECORD_OBJECT_WORD]);
                                                  CEMovie* movie = event->m_pTrack->m_pScene->m_pMovie;
                                                  movie->m_pScenes->Start(movie->GetClock());
                                              },
                                              nullptr, nullptr, nullptr};
    const std::string scene = "SCENE \"Loop\" 1\nTRACK \"T\" 2\n"
                              "EVENT \"ME_ACTIVATESCENE\" 0 0 0 0.0 1.0 MEVAR_PSCENE MEVAR_NOVAR MEVAR_NOVAR "
                              "MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR Loop\n"
                              "EVENT \"ME_ENABLEAI\" 0 0 0 0.0 1.0 MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR "
                              "MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR MEVAR_NOVAR\n";
    CEMovie* movie = Movie(scene, 1, "TRIGGERS 1\n\"Go\" TTYPE_MANUAL 0\nBINDINGS 0\n");
    movie->FindManualTrigger(nullptr)->SetFired();
    Frame(0);
    EXPECT_EQ(ran.size(), 1u);
}

// The movie control slots' manual start: flags 0x80 add the scripted flag;
// a reset makes the movie startable again and re-arms its first trigger.
TEST_F(EMoviePlayer, TheManualStartAndTheReset)
{
    CEMovie* movie = Movie(Scene("S", {{EV_A, 0.0f}}), 1, "TRIGGERS 1\n\"Go\" TTYPE_MANUAL 0\nBINDINGS 0\n");
    movie->FindManualTrigger(nullptr)->SetFired();
    Frame(0);
    ASSERT_EQ(ran.size(), 1u);
    Frame(10);
    EXPECT_EQ(ran.size(), 1u);
    movie->Reset();
    EXPECT_EQ(movie->m_pTriggers[0].armed, 1);
    EXPECT_EQ(movie->m_Started, 0);
    movie->FindManualTrigger(nullptr)->SetFired();
    Frame(10);
    EXPECT_EQ(ran.size(), 2u);
}
