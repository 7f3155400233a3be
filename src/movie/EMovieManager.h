#pragma once
// The cut-scene movie manager of a stage: the level's movies, loaded from the
// environment text's movie list, tested for their triggers and played once
// per in-level frame.

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstdint>
#include <vector>

class CEMovie;
class CEMovieScene;
class CHLO;

// A name look-up: key = case-insensitive name hash, value = index; sorted
// by key.
struct MovieTokenLookup
{
    struct Entry
    {
        uint32_t key;
        int32_t value;
    };
    std::vector<Entry, OwnedAllocator<Entry>> entries{OwnedAllocator<Entry>("MovieTokenLookup")};
    void Sort();
    // The entry's value, or -1.
    int32_t Find(uint32_t key) const;
    // The entry's position in the sorted list, or -1.
    int32_t Position(uint32_t key) const;
};

class CEMovieManager
{
public:
    CEMovieManager();
    ~CEMovieManager();
    CEMovieManager(const CEMovieManager&) = delete;
    CEMovieManager& operator=(const CEMovieManager&) = delete;

    // The environment text's movie list: a label, a count and that many file
    // names; each file read into a movie of its own (kept when it fails).
    int32_t ReadMovieList(char** cursor);
    CEMovie* AddMovie(const char* fileName, const char* name);
    CEMovie* FindMovie(const char* name) const;
    void Update();
    void BroadcastEvent(int32_t kind, CHLO* object, int32_t key, int32_t value);
    void RunInitialiseScenes();
    void SetSceneStartCallback(void (*callback)(CEMovie*, CEMovieScene*));
    void Purge();
    void CreateRuleSetLookup();
    void CreateEffectSpriteLookup(const uint32_t* nameHashes, int32_t count);

    // A sound that ended (noted from any thread); the main thread's update
    // hands it to the triggers.
    void NoteSoundFinished(int32_t soundKey, int32_t soundEvent);

    int32_t GetMovieCount() const { return m_MovieCount; }
    CEMovie* GetFirstMovie() const { return m_pMovies; }
    const MovieTokenLookup& GetRuleSetLookup() const { return m_RuleSetLookup; }
    const MovieTokenLookup& GetEffectSpriteLookup() const { return m_EffectSpriteLookup; }

private:
    void DrainFinishedSounds();

    int32_t m_MovieCount = 0;
    CEMovie* m_pMovies = nullptr;
    MovieTokenLookup m_RuleSetLookup;
    MovieTokenLookup m_EffectSpriteLookup;
};

// Set-up at every environment load (and, with no cursor, by a level script):
// the movies destroyed, the look-ups rebuilt, and with a cursor of an
// environment of version 79 or later the movie list read.
void InitEMovieSystem(char** cursor, int32_t environmentVersion);
// The level's start-up arms the movies bound to a level-start trigger.
void ArmLevelStartMovies();
int32_t IsLevelStartMoviePending();
// The sound manager's sound-finished callback: the soldiers speaking with
// that sound key end their talk.
int32_t OnMovieSoundFinished(int32_t soundKey);
// The broadcast of a game event to every movie; nothing without a manager.
void BroadcastMovieEvent(int32_t kind, CHLO* object, int32_t key, int32_t value);
