#pragma once
// The game: the saved game (the whole running game in one fixed buffer of
// 232,182 bytes, written and read as a ".sav" file) and the profile buffer.

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstdint>

class CHLO;
class CTimedEventList;

// The largest number a saved game may hold in a float field: beyond it, or
// not a number at all, the file is damaged.
constexpr float LARGEST_SAVED_NUMBER = 1.0e7f;

// What the saved game asks of the layers above the game rules; the program
// entry installs them. Until then: no level script, no timed events, variant
// 0, no profile, and the messages only logged.
struct GameSaveCalls
{
    CTimedEventList* (*timedEvents)();
    // The bound level script's state size, save and load callbacks (asked
    // only while a level script is bound).
    int32_t (*scriptStateSize)();
    uint8_t* (*scriptSave)(uint8_t* cursor);
    uint8_t* (*scriptLoad)(uint8_t* cursor);
    int32_t (*languageVariant)();
    void (*setLanguageVariant)(int32_t variant);
    // The current profile's id (its first field), 0 with none.
    uint32_t (*profileId)();
    // A message of the text id on the full screen for the time.
    void (*showMessage)(uint32_t textId, int32_t milliseconds);
    // A saved game of another version: the message screen that goes back to
    // the load screen.
    void (*refuseVersion)();
};
extern GameSaveCalls g_GameSaveCalls;

class CGame
{
public:
    enum : uint32_t
    {
        PROFILE_BUFFER_SIZE = 316,
        SAVE_BUFFER_SIZE = 232182,
        HEADER_SIZE = 128,
        SAVE_VERSION = 34,
        // The first byte after the header and the mission record.
        LEVEL_STATE_OFFSET = 5116,
        // The room a mission's level script has for its state, whatever the
        // state's own size: its save callback answers the cursor after it.
        SCRIPT_STATE_SLOT = 140,
    };

    CGame();
    virtual ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    uint8_t* GetProfileBuffer() { return m_ProfileBuffer; }
    uint32_t GetProfileBufferSize() const { return PROFILE_BUFFER_SIZE; }

    // Writes the running game into the buffer and, with a name, the name's
    // ".sav" file in the file layer's working folder (through a temporary
    // file, so a failure never costs the last good save). With messageOnly
    // nothing is written and the "cannot save" message shows. 1, or 0 when
    // the game does not fit or the file cannot be written (nothing written).
    virtual int32_t SaveGame(const char* name, int32_t messageOnly);
    // Reads the name's ".sav" file (a null name applies the buffer as it is),
    // applies its header and mission and leaves the level's state for the
    // level start. 0 with a message for a file that is missing, of another
    // size or of another version; the running game is then unchanged.
    int32_t LoadGame(const char* name);
    void ApplyLoadedGame();
    // Level start: the object counts of the header (unless a loaded game
    // waits), then a waiting loaded game's state.
    void CountObjects();
    // The level's objects of the type that a save writes a record for, and
    // its environment instances that keep their damage in one.
    static uint32_t CountSavedObjects(uint32_t type);
    static uint32_t CountSavedEnvInstances();
    // Level start, with a loaded header waiting: night vision back on for
    // every local player who wore it when the game was saved.
    void RestoreNightVision();
    // The waiting loaded game's level state; 0 (nothing of it applied, the
    // reason in GetRestoreFailure) when a record holds a value out of range.
    int32_t RestoreLevel();
    const char* GetRestoreFailure() const { return m_RestoreFailure; }
    // The file the waiting (or last) loaded game came from, "(memory)" for
    // the buffer kept in memory.
    const char* GetLoadedFrom() const { return m_LoadedFrom; }
    // A loaded game whose level could not start: nothing of it waits for the
    // next level start.
    void ForgetLoadedGame();

    uint8_t* GetSaveBuffer() { return m_SaveBuffer.get(); }
    // Why the last save's file could not be written (an errno value); 0 when
    // it was, or when the save failed before its file.
    int32_t GetSaveWriteError() const { return m_SaveWriteError; }
    int32_t IsRestorePending() const { return m_RestorePending; }

    uint8_t m_HeaderImage[HEADER_SIZE] = {};
    uint32_t m_HeaderRestorePending = 0;
    uint32_t m_RestorePending = 0;
    uint32_t m_VariantChanged = 0;

    // The record writers and readers (GameSave.cpp, GameRestore.cpp); each
    // takes the cursor and answers the cursor after its record, null when
    // the record does not fit before the end.
    uint8_t* WriteAll(uint8_t* cursor, uint8_t* end);
    uint8_t* WriteHeader(uint8_t* cursor);
    void ReadHeader(const uint8_t* cursor);
    void ApplyHeader();

private:
    uint8_t m_ProfileBuffer[PROFILE_BUFFER_SIZE];
    TrackedArray<uint8_t> m_SaveBuffer;
    // The file the waiting loaded game came from, for the messages about it.
    char m_LoadedFrom[1024] = "(memory)";
    char m_RestoreFailure[1400] = "";
    int32_t m_SaveWriteError = 0;
};
