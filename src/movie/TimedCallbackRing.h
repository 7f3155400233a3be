#pragma once
// Callbacks scheduled on the game clocks: a fixed ring of records, each a
// callback to run at a time and optionally again at an interval, on the game
// clock or the real clock. Particles, the sky, timed events, units, cameras
// and cut-scenes add records; the level frame updates the ring.

#include "Tessaro3/Core/geometry/Maths.h"
#include "movie/TimedCallbackRecord.h"

#include <cstddef>
#include <cstdint>

class CGameClock;
class CLinearBuffer;
struct ModuleRecord;

using TimedCallback = ScriptRingCallback;

// Record kinds.
constexpr int32_t TIMED_CALLBACK_PENDING = 99;
constexpr int32_t TIMED_CALLBACK_FREE = 100;

// Record flags.
enum : uint32_t
{
    TCB_EXPIRES = 0x1,     // freed once its duration has passed since its start
    TCB_PROTECTED = 0x2,   // not overwritten by a later request
    TCB_ONCE = 0x4,        // freed after its first run
    TCB_CUT_SCENE = 0x8,   // a cut-scene or camera event
    TCB_REAL_CLOCK = 0x10, // runs on the real clock
    TCB_NOT_SAVED = 0x20,
};

// What CTimedCallbackRing::Add takes; every field 0 unless set.
struct TimedCallbackRequest
{
    TimedCallback callback;
    FVEC3 position;
    uint32_t key;
    uint32_t delay;   // ms
    int32_t interval; // ms
    uint32_t flags;
    uint32_t duration; // ms
    intptr_t userWords[7];
    ScriptInstance* extra;
};

// A record prepared outside the ring: free, expiring, never run.
void InitTimedCallbackRecord(TimedCallbackRecord* record);

// The game's conversions between callbacks and the codes saved games keep:
// a code with its top bit set means the callback has none (not saved).
using TimedCallbackToId = int32_t (*)(TimedCallback callback);
using TimedCallbackFromId = TimedCallback (*)(int32_t id);

// Bytes of one saved record.
constexpr size_t TIMED_CALLBACK_SAVE_ENTRY = 72;

class CTimedCallbackRing;
// Schedules the sky's next flash phase (CSky::FlashTimer with the cycle) as
// a one-off record, not saved: a restored sky starts its cycle again.
TimedCallbackRecord* AddSkyFlash(CTimedCallbackRing* ring, uint32_t delayMs, uint32_t cycle);

class CTimedCallbackRing
{
public:
    explicit CTimedCallbackRing(int32_t records);
    ~CTimedCallbackRing();
    CTimedCallbackRing(const CTimedCallbackRing&) = delete;
    CTimedCallbackRing& operator=(const CTimedCallbackRing&) = delete;

    void SetClocks(CGameClock* gameClock, CGameClock* realClock);
    void SetCallbackConversions(TimedCallbackToId toId, TimedCallbackFromId fromId)
    {
        m_pfnToId = toId;
        m_pfnFromId = fromId;
    }
    // The records from the level's linear buffer, cleared; 1 when allocated.
    int32_t Allocate(CLinearBuffer* buffer);
    // Drops the records (the level's buffer owns them).
    void Forget() { m_pRecords = nullptr; }
    void Clear();
    uint32_t NextKey() { return m_NextKey++; }
    // The stored record, or none when every record is protected and the
    // request is not (or the ring has no records).
    TimedCallbackRecord* Add(const TimedCallbackRequest& request);
    // Once per in-level frame.
    void Update();
    void RemoveByKey(uint32_t key);
    void RemoveCutSceneEventsByKey(uint32_t key);
    void RemoveAllCutSceneEvents();
    // Frees the records whose callback lies in a level-script library that is
    // about to be released.
    void RemoveCallbacksIn(ModuleRecord* module);
    static void FreeRecord(TimedCallbackRecord* record);

    // Saved games: the pending records that are saved (not flagged 0x20,
    // with a callback that has a code), then one 72-byte entry each in ring
    // order. WriteSave writes them (when write is not 0) into size bytes and
    // answers the end of what it wrote, or null when they do not fit.
    int32_t CountPending() const;
    uint8_t* WriteSave(uint8_t* buffer, size_t size, int32_t write) const;
    // Clears the ring and restores count entries (at most the ring's
    // capacity) into records 0, 1, ...; the end of what it read, or null when
    // the count's entries are more than the size bytes hold (the ring is then
    // left clear).
    const uint8_t* ReadSave(const uint8_t* buffer, size_t size, uint32_t count);

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetPendingCount() const { return m_Pending; }
    TimedCallbackRecord* GetRecord(int32_t index) const
    {
        return m_pRecords && index >= 0 && index < m_Capacity ? &m_pRecords[index] : nullptr;
    }

private:
    uint32_t TimeOf(uint32_t flags) const;
    int32_t IsSaved(const TimedCallbackRecord& record) const;
    void RemoveWhere(uint32_t flags, const uint32_t* key);

    TimedCallbackRecord* m_pRecords;
    int32_t m_Cursor;
    int32_t m_Capacity;
    int32_t m_Pending;
    uint32_t m_NextKey;
    CGameClock* m_pGameClock;
    CGameClock* m_pRealClock;
    TimedCallbackToId m_pfnToId = nullptr;
    TimedCallbackFromId m_pfnFromId = nullptr;
};
