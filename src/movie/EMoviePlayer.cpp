// The cut-scene player: the manager of a level's movies, the per-frame
// trigger tests and broadcasts that start them, the scenes whose tracks run
// their events on the movie's clock, skipping, and the end of a cut-scene.

#include "movie/EMovie.h"
#include "movie/EMovieManager.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "movie/CutSceneEnd.h"
#include "movie/TriggerPlayerObjects.h"
#include "records/StatRecords.h"
#include "routing/WaypointManager.h"
#include "rules/RuleSet.h"
#include "sound/SoundManager.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <strings.h>
#include <vector>

MoviePlayerCalls g_MoviePlayerCalls = {};

CutSceneEndCalls g_CutSceneEndCalls = {[] {}};

void RestoreGameAfterCutScene()
{
    g_CutSceneEndCalls.resetPlayerViews();
}

namespace
{
int32_t s_LevelStartMoviePending = 0;

// Sounds that ended on the sound thread, waiting for the main thread.
struct FinishedSound
{
    int32_t key;
    int32_t event;
};
std::mutex s_FinishedLock;
std::vector<FinishedSound, OwnedAllocator<FinishedSound>> s_Finished{
    OwnedAllocator<FinishedSound>("OnMovieSoundFinished")};

// The sound event each actor last started speaking, so that the end of his
// talk names the line that ended. Actors are kept by id: one may be gone
// by the time his sound ends.
struct ActorTalk
{
    HLOID actor;
    int32_t event;
};
std::vector<ActorTalk, OwnedAllocator<ActorTalk>> s_Talks{OwnedAllocator<ActorTalk>("CEMovieManager talks")};

struct LoopedSound
{
    CEMovie* movie;
    void* handle;
};
std::vector<LoopedSound, OwnedAllocator<LoopedSound>> s_LoopedSounds{
    OwnedAllocator<LoopedSound>("KeepMovieLoopedSound")};

uint32_t ClockTime(const CGameClock* clock)
{
    return clock ? clock->m_Time : 0;
}

float ClockSeconds(const CGameClock* clock)
{
    if (!clock)
        return 0.0f;
    const uint32_t units = clock->m_UnitsPerSecond ? clock->m_UnitsPerSecond : 1000u;
    return float(clock->m_Time) / float(units);
}

// A unit's point for the region and waypoint tests: its position raised by
// half the height of its object.
FVEC3 SubjectPoint(const CHLO* object)
{
    FVEC3 point = object->GetPosition();
    if (object->instance && object->instance->m_pObject)
    {
        const AABBOX& box = object->instance->m_pObject->m_BoxA;
        point.y += (box.max.y - box.min.y) * 0.5f;
    }
    return point;
}

bool IsDeadObject(CHLO* object)
{
    if (!object)
        return false;
    if (object->IsUnit())
        return !static_cast<CHLOUnit*>(object)->IsAlive();
    return false;
}

// Whether one of the trigger's subjects passes the test.
template <class Test> bool AnySubject(const CEMovieTrigger& trigger, Test test)
{
    if (trigger.subject)
        return test(trigger.subject);
    if (trigger.subjectFlags & TRIGGER_CURRENT_PLAYER)
    {
        CHLO* current = GetTriggerPlayerObject();
        return current && test(current);
    }
    if (trigger.subjectFlags & TRIGGER_ANY_PLAYER)
        for (int32_t i = 0; i < GetTriggerPlayerObjectCount(); ++i)
            if (CHLO* unit = GetTriggerPlayerObjectAt(i); unit && test(unit))
                return true;
    return false;
}

void StopPlaying(CEMovie* movie)
{
    movie->m_pCurrentScene = nullptr;
    movie->m_Playing = 0;
    movie->m_pfnSkipTest = nullptr;
    ReleaseMovieLoopedSounds(movie);
}
} // namespace

// ---------------------------------------------------------------------------
// Look-ups

void MovieTokenLookup::Sort()
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

int32_t MovieTokenLookup::Position(uint32_t key) const
{
    auto at = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const Entry& entry, uint32_t k) { return entry.key < k; });
    return at != entries.end() && at->key == key ? int32_t(at - entries.begin()) : -1;
}

int32_t MovieTokenLookup::Find(uint32_t key) const
{
    const int32_t position = Position(key);
    return position < 0 ? -1 : entries[size_t(position)].value;
}

// ---------------------------------------------------------------------------
// Triggers

int32_t CEMovieTrigger::Test(CGameClock* clock)
{
    if (kind == TTYPE_UNDEFINED || !armed)
        return fired;
    bool fires = false;
    switch (kind)
    {
    case TTYPE_MANUAL:
        if (fired)
        {
            armed = 0;
            return 1;
        }
        return 0;
    case TTYPE_LEVEL_START:
        fires = true;
        break;
    case TTYPE_TIMED:
        // Seconds of the trigger's clock since the level began.
        fires = ClockSeconds(clock) >= seconds;
        break;
    case TTYPE_HLO_IN_REGION:
    {
        const _REGION* area = g_pRegionManager ? g_pRegionManager->FindRegion(region) : nullptr;
        fires =
            area && AnySubject(*this, [&](CHLO* unit)
                               { return CRegionManager::IsPointInRegion(area, SubjectPoint(unit)) != 0; });
        break;
    }
    case TTYPE_HLO_REACHED_WAYPOINT:
        if (radius > 0.0f && g_pWaypointManager && g_pWaypointManager->GetWaypoint(waypoint))
        {
            const FVEC3 target = g_pWaypointManager->GetPosition(waypoint);
            fires = AnySubject(*this,
                               [&](CHLO* unit)
                               {
                                   const FVEC3 d = SubjectPoint(unit) - target;
                                   return d.x * d.x + d.y * d.y + d.z * d.z <= radius * radius;
                               });
        }
        break;
    case TTYPE_HLO_DEAD:
        // The named subject (or a listed one) lies dead.
        fires = AnySubject(*this, [](CHLO* unit) { return IsDeadObject(unit); });
        break;
    default:
        break;
    }
    if (fires)
    {
        fired = 1;
        armed = 0;
    }
    return fired;
}

// ---------------------------------------------------------------------------
// Tracks and scenes

void CEMovieTrack::Start(CGameClock* clock)
{
    m_pCursor = m_pEvents;
    while (m_pCursor && m_pCursor->IsDisabled())
        m_pCursor = m_pCursor->m_pNext;
    m_StartTime = ClockSeconds(clock);
    Update(clock);
}

void CEMovieTrack::Update(CGameClock* clock)
{
    if (!m_pCursor)
        return;
    const float elapsed = ClockSeconds(clock) - m_StartTime;
    while (m_pCursor && m_pCursor->m_Time <= elapsed)
    {
        CEMovieEvent* event = m_pCursor;
        event->Execute();
        if (!m_pCursor)
            return;
        // A handler that started another scene of this movie leaves this
        // track's cursor where it was; the next event follows it.
        if (m_pCursor == event)
        {
            m_pCursor = event->m_pNext;
            while (m_pCursor && m_pCursor->IsDisabled())
                m_pCursor = m_pCursor->m_pNext;
        }
    }
}

void CEMovieScene::Start(CGameClock* clock)
{
    if (m_Starting)
    {
        LogWarning("CEMovieScene::Start", "scene \"%s\" asks to start itself while starting; it runs once",
                   m_Name);
        return;
    }
    m_Starting = 1;
    if (m_pMovie)
        m_pMovie->m_pCurrentScene = this;
    for (CEMovieTrack* track = m_pTracks; track; track = track->m_pNext)
        track->Start(clock);
    m_Starting = 0;
}

void CEMovieScene::Stop()
{
    for (CEMovieTrack* track = m_pTracks; track; track = track->m_pNext)
        track->Stop();
}

// ---------------------------------------------------------------------------
// The movie's play

CGameClock* CEMovie::GetClock() const
{
    return (m_Flags & EMOVIE_REAL_CLOCK) ? g_pInterfaceClock : g_pGameClock;
}

void CEMovie::Reset()
{
    if (m_pCurrentScene)
        m_pCurrentScene->Stop();
    m_Playing = 0;
    m_Started = 0;
    m_pCurrentScene = nullptr;
    m_StartTime = 0;
    for (CEMovieScene* scene = m_pScenes; scene; scene = scene->m_pNext)
        scene->m_Initialised = 0;
    if (m_TriggerCount > 0)
        m_pTriggers[0].Rearm();
    ReleaseMovieLoopedSounds(this);
}

void CEMovie::StartBoundScene(CEMovieScene* scene)
{
    if (m_pfnSceneStart)
        m_pfnSceneStart(this, scene);
    if (m_pfnStart)
        m_pfnStart((m_Flags & EMOVIE_FREEZE_UNITS) ? 1 : 0);
    if (scene)
        scene->Start(GetClock());
}

int32_t CEMovie::TestTriggers()
{
    CGameClock* clock = GetClock();
    int32_t any = 0;
    for (int32_t i = 0; i < m_BindingCount; ++i)
    {
        CEMovieBinding& binding = m_pBindings[i];
        if (!binding.trigger || !binding.trigger->Test(clock))
            continue;
        any = 1;
        if (m_Playing)
            continue;
        if (!m_Started)
            StartBoundScene(binding.scene);
        if (!m_Playing && !m_Started)
        {
            m_Started = 1;
            m_Playing = 1;
            m_StartTime = ClockTime(clock);
        }
    }
    return any;
}

int32_t CEMovie::SubjectMatches(const CEMovieTrigger& trigger, const CHLO* object)
{
    if (!object)
        return 0;
    if ((trigger.subjectFlags & TRIGGER_ANY_PLAYER) && object->side == 0)
        return 1;
    if ((trigger.subjectFlags & TRIGGER_ANY_ENEMY) && object->side != 0)
        return 1;
    return trigger.subject && trigger.subject == object ? 1 : 0;
}

void CEMovie::HandleEvent(int32_t kind, CHLO* object, int32_t key, int32_t /*value*/)
{
    for (int32_t i = 0; i < m_BindingCount; ++i)
    {
        CEMovieBinding& binding = m_pBindings[i];
        CEMovieTrigger* trigger = binding.trigger;
        if (!trigger || !trigger->armed || trigger->kind != kind)
            continue;
        bool qualifies = false;
        switch (kind)
        {
        case TTYPE_HLO_REACHED_WAYPOINT:
            qualifies = trigger->radius <= 0.0f && key == trigger->waypoint;
            break;
        case TTYPE_HLO_DEAD:
        case TTYPE_STRUCTURE_DESTROYED:
        case TTYPE_VEHICLE_DESTROYED:
        case TTYPE_FEATURE_DESTROYED:
            qualifies = true;
            break;
        case TTYPE_ACTOR_TALKSTART:
        case TTYPE_ACTOR_TALKSTOP:
            qualifies = trigger->soundEvent < 0 || trigger->soundEvent == key;
            break;
        default:
            break;
        }
        if (!qualifies || !SubjectMatches(*trigger, object))
            continue;
        if (!m_Playing)
        {
            StartBoundScene(binding.scene);
            m_Playing = 1;
            m_StartTime = ClockTime(GetClock());
        }
        trigger->armed = 0;
    }
}

void CEMovie::EndAfterSkip()
{
    CEMovieScene* scene = m_pCurrentScene;
    if (scene)
        scene->Stop();
    if (m_pfnEnd)
        m_pfnEnd(this, scene);
    else if ((m_Flags & EMOVIE_SCRIPTED) && g_MoviePlayerCalls.endScriptedCutScene)
        // A scripted movie took the player's control, the AI and the
        // screen: skipped without a closing scene it gives them all back.
        g_MoviePlayerCalls.endScriptedCutScene(this, scene);
    StopPlaying(this);
}

void CEMovie::Update()
{
    CEMovieScene* scene = m_pCurrentScene;
    if (!scene)
        return;
    CGameClock* clock = GetClock();
    for (CEMovieTrack* track = scene->m_pTracks; track && m_pCurrentScene == scene; track = track->m_pNext)
        track->Update(clock);
    if (!m_pfnSkipTest || m_pCurrentScene == m_pFinishedScene || !m_pCurrentScene)
        return;
    if (ClockTime(clock) - m_StartTime < 100u)
        return;
    if (!m_pfnSkipTest())
        return;
    if (m_pFinishedScene)
    {
        m_pCurrentScene->Stop();
        m_pfnSkipTest = nullptr;
        m_pFinishedScene->Start(clock);
    }
    else
        EndAfterSkip();
}

void ApplyMovieStartFlags(CEMovie* movie, CEMovieScene* /*scene*/)
{
    const uint32_t flags = movie->m_Flags;
    const MoviePlayerCalls& calls = g_MoviePlayerCalls;
    if ((flags & EMOVIE_BLACK_AT_START) && calls.fadeScreenDown)
        calls.fadeScreenDown(0.0f, 0, 0, 0);
    if (flags & EMOVIE_SCRIPTED)
    {
        if (calls.setPlayerControl)
            calls.setPlayerControl(0);
        movie->m_pfnStart =
            (flags & EMOVIE_PAUSE_GAME) ? calls.startCutSceneOnRealClock : calls.startCutScene;
    }
    if (flags & EMOVIE_SKIPPABLE)
        movie->m_pfnSkipTest = calls.isSkipPressed;
    if (!(flags & EMOVIE_SCRIPTED))
    {
        movie->m_pfnEnd = calls.endCutSceneCameras;
        if (g_pGameClock)
        {
            g_pGameClock->SetRunning((flags & EMOVIE_PAUSE_GAME) ? 0 : 1);
        }
    }
    if ((flags & EMOVIE_FREEZE_OBJECTS) && calls.freezeAllObjects)
        calls.freezeAllObjects();
}

// ---------------------------------------------------------------------------
// Looped sounds of events

void KeepMovieLoopedSound(CEMovie* movie, void* handle)
{
    if (handle)
        s_LoopedSounds.push_back({movie, handle});
}

void ForgetMovieLoopedSound(void* handle)
{
    std::erase_if(s_LoopedSounds, [&](const LoopedSound& sound) { return sound.handle == handle; });
}

void ReleaseMovieLoopedSounds(CEMovie* movie)
{
    for (size_t i = 0; i < s_LoopedSounds.size();)
    {
        if (s_LoopedSounds[i].movie != movie)
        {
            ++i;
            continue;
        }
        void* handle = s_LoopedSounds[i].handle;
        s_LoopedSounds.erase(s_LoopedSounds.begin() + std::ptrdiff_t(i));
        if (g_MoviePlayerCalls.releaseLoopedSound)
            g_MoviePlayerCalls.releaseLoopedSound(handle);
    }
}

// ---------------------------------------------------------------------------
// The manager

CEMovieManager::CEMovieManager() = default;

CEMovieManager::~CEMovieManager()
{
    Purge();
}

void CEMovieManager::Purge()
{
    m_RuleSetLookup.entries.clear();
    m_EffectSpriteLookup.entries.clear();
    while (CEMovie* movie = m_pMovies)
    {
        m_pMovies = movie->m_pNext;
        TrackedDelete("CEMovieManager::Purge", movie);
    }
    m_MovieCount = 0;
    s_Talks.clear();
}

void CEMovieManager::CreateRuleSetLookup()
{
    m_RuleSetLookup.entries.clear();
    const CRuleSet* rules = g_pMovementRules;
    for (int32_t i = 0; rules && i < rules->GetStateCount(); ++i)
        m_RuleSetLookup.entries.push_back({rules->GetStateNameHash(i), i});
    m_RuleSetLookup.Sort();
}

void CEMovieManager::CreateEffectSpriteLookup(const uint32_t* nameHashes, int32_t count)
{
    m_EffectSpriteLookup.entries.clear();
    for (int32_t i = 0; nameHashes && i < count; ++i)
        m_EffectSpriteLookup.entries.push_back({nameHashes[i], i});
    m_EffectSpriteLookup.Sort();
}

CEMovie* CEMovieManager::AddMovie(const char* fileName, const char* name)
{
    CEMovie* movie = TrackedNew<CEMovie>("CEMovieManager::AddMovie", MEMCAT_DEFAULT).release();
    if (!movie)
        return nullptr;
    if (!movie->Read(fileName))
        LogWarning("CEMovieManager::AddMovie", "the movie file \"%s\" cannot be read; its movie never plays",
                   fileName ? fileName : "");
    if (name)
        std::snprintf(movie->m_Name, sizeof movie->m_Name, "%s", name);
    CEMovie** link = &m_pMovies;
    while (*link)
        link = &(*link)->m_pNext;
    *link = movie;
    ++m_MovieCount;
    return movie;
}

int32_t CEMovieManager::ReadMovieList(char** cursor)
{
    char label[256];
    int32_t count = 0;
    if (sscanf1(cursor, "%s %d", label, &count) != 1 || count < 0)
        return 0;
    for (int32_t i = 0; i < count; ++i)
    {
        char name[256] = {};
        if (!ReadKeywordStringN(cursor, nullptr, name, int32_t(sizeof name)) || !name[0])
        {
            LogError("CEMovieManager::ReadMovieList", "movie %d of %d has no file name", i + 1, count);
            return 0;
        }
        CEMovie* movie = AddMovie(name, nullptr);
        if (movie)
            movie->m_pfnSceneStart = ApplyMovieStartFlags;
    }
    return 1;
}

CEMovie* CEMovieManager::FindMovie(const char* name) const
{
    if (!name)
        return nullptr;
    for (CEMovie* movie = m_pMovies; movie; movie = movie->m_pNext)
        if (strcasecmp(movie->m_Name, name) == 0)
            return movie;
    return nullptr;
}

void CEMovieManager::SetSceneStartCallback(void (*callback)(CEMovie*, CEMovieScene*))
{
    for (CEMovie* movie = m_pMovies; movie; movie = movie->m_pNext)
        movie->m_pfnSceneStart = callback;
}

void CEMovieManager::RunInitialiseScenes()
{
    for (CEMovie* movie = m_pMovies; movie; movie = movie->m_pNext)
    {
        CEMovieScene* scene = movie->m_pInitialiseScene;
        if (!scene || scene->m_Initialised)
            continue;
        for (CEMovieTrack* track = scene->m_pTracks; track; track = track->m_pNext)
            for (CEMovieEvent* event = track->m_pEvents; event; event = event->m_pNext)
                event->Execute();
        movie->m_pCurrentScene = scene;
        scene->m_Initialised = 1;
    }
}

void CEMovieManager::NoteSoundFinished(int32_t soundKey, int32_t soundEvent)
{
    std::lock_guard<std::mutex> hold(s_FinishedLock);
    s_Finished.push_back({soundKey, soundEvent});
}

void CEMovieManager::DrainFinishedSounds()
{
    std::vector<FinishedSound, OwnedAllocator<FinishedSound>> finished{
        OwnedAllocator<FinishedSound>("CEMovieManager::Update")};
    {
        std::lock_guard<std::mutex> hold(s_FinishedLock);
        finished.swap(s_Finished);
    }
    CHLOManager* objects = g_pHLOManager;
    if (!objects)
        return;
    for (const FinishedSound& sound : finished)
        for (int32_t side = 0; side < 3 && side < objects->sideCount; ++side)
            for (CHLO* object = objects->GetFirstActive(side, HLOTYPE_GRUNT); object; object = object->next)
            {
                if (int32_t(object->soundKey) != sound.key)
                    continue;
                // The line that ended: the one he last started, if a
                // cut-scene line started it.
                const auto talk =
                    std::find_if(s_Talks.begin(), s_Talks.end(),
                                 [&](const ActorTalk& entry) { return entry.actor == object->id; });
                BroadcastEvent(TTYPE_ACTOR_TALKSTOP, object, talk != s_Talks.end() ? talk->event : -1, 0);
            }
}

void CEMovieManager::BroadcastEvent(int32_t kind, CHLO* object, int32_t key, int32_t value)
{
    if (kind == TTYPE_ACTOR_TALKSTART && object)
    {
        std::erase_if(s_Talks, [&](const ActorTalk& talk) { return talk.actor == object->id; });
        s_Talks.push_back({object->id, key});
    }
    for (CEMovie* movie = m_pMovies; movie; movie = movie->m_pNext)
        movie->HandleEvent(kind, object, key, value);
}

void CEMovieManager::Update()
{
    DrainFinishedSounds();
    for (CEMovie* movie = m_pMovies; movie; movie = movie->m_pNext)
    {
        const int32_t wasPlaying = movie->m_Playing;
        movie->TestTriggers();
        if (wasPlaying)
            movie->Update();
    }
}

// ---------------------------------------------------------------------------
// Set-up and the level's hooks

namespace
{
void OnSoundFinishedHook(SoundKey key)
{
    OnMovieSoundFinished(int32_t(key));
}
} // namespace

void InitEMovieSystem(char** cursor, int32_t environmentVersion)
{
    CEMovieManager* manager = g_pEMovieManager;
    if (!manager)
        return;
    manager->Purge();
    manager->CreateRuleSetLookup();
    // The level's effect sprites are those of the screen effects' sheet,
    // which names none: overlay sprite events give their sprite number.
    manager->CreateEffectSpriteLookup(nullptr, 0);
    if (cursor && environmentVersion >= 79)
    {
        manager->ReadMovieList(cursor);
        manager->RunInitialiseScenes();
        manager->SetSceneStartCallback(ApplyMovieStartFlags);
    }
    if (g_pSoundManager)
        g_pSoundManager->soundFinishedHook = OnSoundFinishedHook;
}

void ArmLevelStartMovies()
{
    s_LevelStartMoviePending = 0;
    if (!g_pEMovieManager)
        return;
    for (CEMovie* movie = g_pEMovieManager->GetFirstMovie(); movie; movie = movie->m_pNext)
        for (int32_t i = 0; i < movie->m_BindingCount; ++i)
        {
            const CEMovieBinding& binding = movie->m_pBindings[i];
            if (!binding.trigger || binding.trigger->kind != TTYPE_LEVEL_START)
                continue;
            if (g_MoviePlayerCalls.fadeScreenDown)
                g_MoviePlayerCalls.fadeScreenDown(0.0f, 0, 0, 0);
            if (g_MoviePlayerCalls.setPlayerControl)
                g_MoviePlayerCalls.setPlayerControl(0);
            movie->m_Flags = EMOVIE_BLACK_AT_START | EMOVIE_SKIPPABLE | EMOVIE_SCRIPTED | EMOVIE_REAL_CLOCK;
            movie->m_pfnStart = g_MoviePlayerCalls.startCutScene;
            movie->m_pfnSkipTest = g_MoviePlayerCalls.isSkipPressed;
            s_LevelStartMoviePending = 1;
            break;
        }
}

int32_t IsLevelStartMoviePending()
{
    return s_LevelStartMoviePending;
}

int32_t OnMovieSoundFinished(int32_t soundKey)
{
    // Called on the sound thread: the main thread's update handles it.
    if (g_pEMovieManager)
        g_pEMovieManager->NoteSoundFinished(soundKey, -1);
    return 1;
}

void BroadcastMovieEvent(int32_t kind, CHLO* object, int32_t key, int32_t value)
{
    if (g_pEMovieManager)
        g_pEMovieManager->BroadcastEvent(kind, object, key, value);
}
