#pragma once
// What the shell needs of the game rules: the campaign sequence (its request
// word carries the current screen's result from frame to frame), the player
// manager, the cheat-key check, the debug key mappings and the split-screen
// settings record. GameRulesStub.cpp stands in for the campaign: a sequence
// of one front-end entry; the pointers always hold an object.

#include "game/KeyMappings.h"
#include "game/PlayerManager.h"

#include <cstdint>

// Campaign entry kinds the shell acts on.
constexpr int32_t ENTRY_KIND_NONE = -1;
constexpr int32_t ENTRY_KIND_FRONT_END = 0;
constexpr int32_t ENTRY_KIND_BRIEFING_MOVIE = 4;
constexpr int32_t ENTRY_KIND_STORY_MOVIE = 5;
constexpr int32_t ENTRY_KIND_MULTI_PART_MOVIE = 6;

class CMissionSequence
{
public:
    virtual ~CMissionSequence() = default;
    // Moves to the next entry and asks the shell to enter it (request 2).
    virtual void Advance();
    virtual int32_t CanStartAttract();
    virtual void UpdateIdle();
    virtual int32_t IsAttractMode();
    virtual int32_t GetCurrentEntryKind();
    // The current entry's name (a level or movie name); empty for none.
    virtual const char* GetEntryName();
    // The first entry (the opening logo movies).
    virtual void SelectFirstEntry();
    virtual void SelectFrontEnd();
    // 1 when an entry of that name (letter case aside) became current.
    virtual int32_t SelectByName(const char* name);
    // The current entry chosen again (the same level is then a replay).
    virtual void Restart(int32_t byStep);
    // The saved game's level is entered next (request 2).
    virtual void RequestLoad();
    // Walks forward to the front-end entry.
    virtual void ReturnToFrontEnd();
    // After a multi-part movie that cannot play: its next part, or the
    // attract mode when the parts are done.
    virtual void AdvanceOrAttract() { Advance(); }
    // The idle time before the attract mode starts counts from now.
    virtual void RestartIdleTimer() {}
    // The entry at a place of the sequence: 1 with its name and kind, 0 past
    // the last entry.
    virtual int32_t FindLevel(int32_t index, const char** name, int32_t* kind);

    int32_t m_Request = 0;
    int32_t m_CurrentKind = ENTRY_KIND_NONE;
    char m_CustomLevelName[256] = {};
    int32_t m_Custom = 0;
    // Set when the attract movies are watched from the extra modes: the front
    // end entered after them opens on the movie selection.
    int32_t m_FrontEndReturn = 0;
    // Set by the campaign when the next shell frame must walk forward to the
    // front-end entry.
    int32_t m_ReturnToFrontEnd = 0;
    // Set when a movie is watched from the movie selection.
    int32_t m_MovieFlag = 0;
};

extern CMissionSequence* g_pMissionSequence;

int32_t checkCheatModeSequence();

// The player and view settings record: the split-screen flag first, then the
// number of local players.
struct CSplitScreenSettings
{
    int32_t m_SplitScreen = 0;
    int32_t m_LocalPlayers = 2;
};

extern CSplitScreenSettings g_SplitScreenSettings;

// The screen showing and the one before it (the menu screens' numbers).
extern int32_t g_CurrentScreenId;
extern int32_t g_PreviousScreenId;
