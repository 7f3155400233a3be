#pragma once
// In-engine cut-scenes: a movie file read into scenes, each scene one track
// of timed events, with the triggers that start the movie and the bindings of
// triggers to scenes. The events' routines (what each event builds at load
// time and does when it runs) are installed by the script functions, which
// they call; the player runs the events on the movie's clock.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "movie/TimedCallbackRecord.h"

#include <cstdint>

class CEMovie;
class CEMovieScene;
class CEMovieTrack;
class CEMovieEvent;
class CGameClock;
class CHLO;
class CSoundBank;
class CEnvInstance;

// The kinds of an event's values, as the movie files name them.
enum MovieVariableKind : int32_t
{
    MEVAR_NOVAR = 0,
    MEVAR_HLOID,
    MEVAR_WAYPOINTID,
    MEVAR_CAMERAID,
    MEVAR_PANIM,
    MEVAR_COLOUR,
    MEVAR_DURATION,
    MEVAR_SPEED,
    MEVAR_PSCENE,
    MEVAR_PSOUND,
    MEVAR_PITEM,
    MEVAR_REGIONID,
    MEVAR_LIGHTID,
    MEVAR_STRINGID,
    MEVAR_PARTICLEID,
    MEVAR_COUNT,
    MEVAR_POSX,
    MEVAR_POSY,
    MEVAR_POSZ,
    MEVAR_ROTX,
    MEVAR_ROTY,
    MEVAR_ROTZ,
    MEVAR_HOURS,
    MEVAR_MINUTES,
    MEVAR_SECONDS,
    MEVAR_VEHICLEPOS,
    MEVAR_MOVEMENTSTATE,
    MEVAR_INSTANCEID,
    MEVAR_PARTICLEEMITTER,
    MEVAR_DISTANCE,
    MEVAR_EXPLEVEL,
    MEVAR_JOINT,
    MEVAR_EFFECTSPRITE,
    MEVAR_WIDTH,
    MEVAR_HEIGHT,
    MEVAR_SKYPROPERTY,
    MEVAR_TEXTRENDERER,
    MEVAR_NOINERTIA,
    MEVAR_HOLDLASTFRAME,
    MEVAR_KILLTYPE,
    MEVAR_RGBACOLOUR,
    MEVAR_EXPLOSIONTYPE,
    MEVAR_ENABLE,
    MEVAR_ALERTNESSLEVEL,
    MEVAR_PRIORITY,
    MEVAR_PKEYANIM,
    MEVAR_SOUNDEVENT,
    MEVAR_SOUNDEVENTID,
    MEVAR_HASPOSITION,
    MEVAR_KIND_COUNT
};

// The trigger kinds.
enum MovieTriggerKind : int32_t
{
    TTYPE_UNKNOWN = -1,
    TTYPE_UNDEFINED = 0,
    TTYPE_MANUAL,
    TTYPE_LEVEL_START,
    TTYPE_TIMED,
    TTYPE_HLO_IN_REGION,
    TTYPE_HLO_REACHED_WAYPOINT,
    TTYPE_HLO_DEAD,
    TTYPE_SOUND_STARTED,
    TTYPE_SOUND_FINISHED,
    TTYPE_ACTOR_TALKSTART,
    TTYPE_ACTOR_TALKSTOP,
    TTYPE_STRUCTURE_DESTROYED,
    TTYPE_VEHICLE_DESTROYED,
    TTYPE_FEATURE_DESTROYED,
    TTYPE_KIND_COUNT
};

// Subject flags of a trigger; 0 is a named object.
enum : uint32_t
{
    TRIGGER_CURRENT_PLAYER = 1,
    TRIGGER_ANY_PLAYER = 2,
    TRIGGER_ANY_ENEMY = 4,
    TRIGGER_ANY = 8,
};

// Movie flags, as they act when the movie starts.
enum : uint32_t
{
    EMOVIE_BLACK_AT_START = 0x01,
    EMOVIE_SKIPPABLE = 0x02,
    EMOVIE_SCRIPTED = 0x04,
    EMOVIE_REAL_CLOCK = 0x08,
    EMOVIE_PAUSE_GAME = 0x10,
    EMOVIE_FREEZE_OBJECTS = 0x20,
    EMOVIE_INITIAL_CAMERA = 0x40,
    EMOVIE_FREEZE_UNITS = 0x80,
};

constexpr int32_t MOVIE_EVENT_COUNT = 129;
constexpr int32_t MOVIE_EVENT_VALUES = 8;
constexpr int32_t MOVIE_NAME_LENGTH = 64;

constexpr int32_t ME_NOP = 0;
constexpr int32_t ME_ACTIVATESCENE = 1;
constexpr int32_t ME_MOVIEFINISH = 14;

// One value of an event as read: the field its kind fills.
struct MovieVariable
{
    int32_t value;
    float number;
    void* pointer;
    char name[MOVIE_NAME_LENGTH];
};

// An event's row of the vocabulary: its file name, its editor keyword, the
// kinds of its eight values and what its parameter block keeps.
struct MovieEventVocabulary
{
    const char* fileName;
    const char* keyword;
    int32_t kinds[MOVIE_EVENT_VALUES];
    const char* shape;
};
const MovieEventVocabulary& GetMovieEventVocabulary(int32_t id);

// An event's parameter block: the values of its eight positions as the
// event keeps them, plus what its allocator resolved at load time.
struct MovieEventParams
{
    int32_t values[MOVIE_EVENT_VALUES] = {};
    float numbers[MOVIE_EVENT_VALUES] = {};
    void* pointers[MOVIE_EVENT_VALUES] = {};
    // A name the event keeps as text (an item or scene name), owned.
    char* text = nullptr;
    // Resolved at load time: an animation, a key-frame animation, a sample
    // key, the scene an activation starts.
    void* resource = nullptr;
    int32_t key = -1;
    CEMovieScene* scene = nullptr;
};

// What each event does, installed by the script functions: the handler run
// with a timed-callback record whose object word holds the event; the
// allocator building the parameter block from the eight values; the end
// routine run once after the whole file is read; the free routine releasing
// what the block owns.
struct MovieEventRoutines
{
    void (*execute)(TimedCallbackRecord* record);
    void (*allocate)(CEMovieEvent* event, const MovieVariable* values);
    void (*end)(CEMovie* movie, CEMovieEvent* event);
    void (*release)(CEMovieEvent* event);
};
extern MovieEventRoutines g_MovieEventRoutines[MOVIE_EVENT_COUNT];

// What the player asks of the script functions when a movie starts, skips
// and ends.
struct MoviePlayerCalls
{
    void (*setPlayerControl)(int32_t on);
    void (*fadeScreenDown)(float milliseconds, int32_t red, int32_t green, int32_t blue);
    int32_t (*isSkipPressed)();
    void (*startCutScene)(int32_t freezeUnits);
    void (*startCutSceneOnRealClock)(int32_t freezeUnits);
    void (*endCutSceneCameras)(CEMovie* movie, CEMovieScene* scene);
    // The full end of a scripted cut-scene: its camera events cleared, the
    // game camera back, the letter box off, the AI and the player's control
    // back, and the level script told.
    void (*endScriptedCutScene)(CEMovie* movie, CEMovieScene* scene);
    void (*freezeAllObjects)();
    void (*releaseLoopedSound)(void* handle);
};
extern MoviePlayerCalls g_MoviePlayerCalls;

// The event id of an "ME_*" name (any case), 0 when none.
int32_t LookupMovieEventId(const char* name);
// Name tables of the value kinds (any case); -1 when not found.
int32_t LookupMovieParticleKind(const char* name);
int32_t LookupMovieExperienceLevel(const char* name);
int32_t LookupMovieJoint(const char* name);
int32_t LookupMovieKillType(const char* name);
int32_t LookupMovieAlertnessLevel(const char* name);
int32_t LookupMovieVariableKind(const char* name);
// The file name of a value kind ("MEVAR_NOVAR" for one outside the table).
const char* MovieVariableKindName(int32_t kind);
int32_t LookupMovieTriggerKind(const char* name);

class CEMovieEvent
{
public:
    explicit CEMovieEvent(CEMovieTrack* track);
    ~CEMovieEvent();
    CEMovieEvent(const CEMovieEvent&) = delete;
    CEMovieEvent& operator=(const CEMovieEvent&) = delete;

    int32_t Read(char** cursor);
    // One value of the kind; 0 when it cannot be read or a name that must
    // resolve is refused.
    int32_t ReadVariable(char** cursor, int32_t kind, MovieVariable* out);
    int32_t IsDisabled() const { return (m_Flags & 3u) != 0; }
    void Execute();

    uint32_t m_Flags = 0;
    int32_t m_Id = ME_NOP;
    float m_Time = 0.0f;
    float m_Second = 1.0f;
    TrackedPtr<MovieEventParams> m_pParams;
    CEMovieTrack* m_pTrack = nullptr;
    CEMovieEvent* m_pNext = nullptr;
};

class CEMovieTrack
{
public:
    CEMovieTrack(CEMovieScene* scene, const char* name);
    ~CEMovieTrack();
    CEMovieTrack(const CEMovieTrack&) = delete;
    CEMovieTrack& operator=(const CEMovieTrack&) = delete;

    int32_t Read(char** cursor);
    // After the last event whose time is not greater: equal times keep the
    // order they were inserted in.
    void InsertEvent(CEMovieEvent* event);
    void Start(CGameClock* clock);
    void Update(CGameClock* clock);
    void Stop() { m_pCursor = nullptr; }

    char m_Name[MOVIE_NAME_LENGTH] = {};
    int32_t m_EventCount = 0;
    CEMovieEvent* m_pEvents = nullptr;
    CEMovieScene* m_pScene = nullptr;
    float m_StartTime = 0.0f;
    CEMovieEvent* m_pCursor = nullptr;
    CEMovieTrack* m_pNext = nullptr;
};

class CEMovieScene
{
public:
    CEMovieScene(CEMovie* movie, const char* name);
    ~CEMovieScene();
    CEMovieScene(const CEMovieScene&) = delete;
    CEMovieScene& operator=(const CEMovieScene&) = delete;

    int32_t Read(char** cursor);
    CEMovieTrack* AddTrack(const char* name);
    void RemoveTrack(CEMovieTrack* track);
    void Start(CGameClock* clock);
    void Stop();

    char m_Name[MOVIE_NAME_LENGTH] = {};
    int32_t m_TrackCount = 0;
    CEMovieTrack* m_pTracks = nullptr;
    CEMovie* m_pMovie = nullptr;
    int32_t m_Initialised = 0;
    // Set while the scene's tracks start, so that an event asking to start
    // the same scene at time zero does not start it again from inside.
    int32_t m_Starting = 0;
    CEMovieScene* m_pNext = nullptr;
};

struct CEMovieTrigger
{
    int32_t kind = TTYPE_UNDEFINED;
    uint32_t subjectFlags = 0;
    int32_t armed = 0;
    int32_t fired = 0;
    uint32_t nameKey = 0;
    CHLO* subject = nullptr;
    float seconds = 0.0f;
    uint32_t region = 0;
    int32_t waypoint = -1;
    float radius = 0.0f;
    int32_t soundEvent = -1;

    int32_t Read(char** cursor);
    int32_t Test(CGameClock* clock);
    void SetFired() { fired = 1; }
    void Rearm()
    {
        fired = 0;
        armed = 1;
    }
};

struct CEMovieBinding
{
    CEMovieScene* scene = nullptr;
    CEMovieTrigger* trigger = nullptr;
};

// The subject flags of a subject word, or 0 with the placed object whose
// script name it is (none when not found).
uint32_t ResolveTriggerSubject(const char* word, CHLO** object);

class CEMovie
{
public:
    CEMovie();
    ~CEMovie();
    CEMovie(const CEMovie&) = delete;
    CEMovie& operator=(const CEMovie&) = delete;

    // Reads "Data\EMovies\<fileName>" (or the current language's folder):
    // 1, or 0 when the file is missing or a scene cannot be read.
    int32_t Read(const char* fileName);
    // The reading of text already in memory (the file's contents).
    int32_t ReadText(char* text, const char* fileName);
    int32_t ReadTriggers(char** cursor);
    int32_t ReadTriggerBindings(char** cursor);

    CEMovieScene* AddScene(const char* name);
    void RemoveScene(CEMovieScene* scene);
    CEMovieScene* FindScene(const char* name) const;
    CEMovieTrigger* FindManualTrigger(const CEMovieScene* scene) const;

    void Reset();
    int32_t TestTriggers();
    void Update();
    void HandleEvent(int32_t kind, CHLO* object, int32_t key, int32_t value);
    static int32_t SubjectMatches(const CEMovieTrigger& trigger, const CHLO* object);
    // The bound scene starts (the movie's start callbacks first).
    void StartBoundScene(CEMovieScene* scene);
    // The current scene's end: the end callback, or for a scripted movie
    // the full end of the cut-scene; the movie then stops playing.
    void EndAfterSkip();
    CGameClock* GetClock() const;

    uint32_t m_Flags = 0;
    int32_t m_UseInitialCamera = 0;
    CEnvInstance* m_pInitialCamera = nullptr;
    int32_t m_SecondHeaderFlag = 0;
    float m_HeaderFloats[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    char m_Name[256] = {};
    uint32_t m_Key = 0;
    TrackedArray<CEMovieTrigger> m_pTriggers;
    int32_t m_TriggerCount = 0;
    TrackedArray<CEMovieBinding> m_pBindings;
    int32_t m_BindingCount = 0;
    CSoundBank* m_pSoundBank = nullptr;
    CEMovieScene* m_pScenes = nullptr;
    int32_t m_SceneCount = 0;
    CEMovieScene* m_pInitialiseScene = nullptr;
    CEMovieScene* m_pFinishedScene = nullptr;
    // The version of the file being read (every file starts from 0).
    int32_t m_Version = 0;

    int32_t m_Playing = 0;
    int32_t m_Started = 0;
    uint32_t m_StartTime = 0;
    CEMovieScene* m_pCurrentScene = nullptr;
    void (*m_pfnSceneStart)(CEMovie* movie, CEMovieScene* scene) = nullptr;
    void (*m_pfnStart)(int32_t argument) = nullptr;
    int32_t (*m_pfnSkipTest)() = nullptr;
    void (*m_pfnEnd)(CEMovie* movie, CEMovieScene* scene) = nullptr;
    CEMovie* m_pNext = nullptr;

private:
    void SetDefaultTriggers();
    void ResolveSceneEvents();
};

// The scene-start callback of every loaded movie: what the movie's flags ask
// when it starts.
void ApplyMovieStartFlags(CEMovie* movie, CEMovieScene* scene);

// Looped sounds that cut-scene events play for a time: each is released by
// its timed callback, or, when that record is cleared with the camera
// events, when its movie ends.
void KeepMovieLoopedSound(CEMovie* movie, void* handle);
void ForgetMovieLoopedSound(void* handle);
void ReleaseMovieLoopedSounds(CEMovie* movie);
