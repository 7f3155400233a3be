/*
 * Runs scheduled callbacks from a fixed array of records, which Add fills in ring order and Update
 * walks from the first slot to the last. The flags of a record choose its clock, so Add and Update
 * both ask TimeOf for the time it is measured against. Allocate must succeed before Add can store
 * a record, and SetClocks must supply a clock before a record on it can fall due. Saving and
 * restoring also need the callback conversions, since a saved game holds codes in place of
 * function pointers.
 */
#include "movie/TimedCallbackRing.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "platform/module/Module.h"
#include "world/WorldGlobals.h"
#include "world/Sky.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <cstring>

void InitTimedCallbackRecord(TimedCallbackRecord* record)
{
    std::memset(record, 0, sizeof *record);
    record->kind = TIMED_CALLBACK_FREE;
    record->flags = TCB_EXPIRES;
    record->interval = -1;
    record->lastRunTime = -1;
}

TimedCallbackRecord* AddSkyFlash(CTimedCallbackRing* ring, uint32_t delayMs, uint32_t cycle)
{
    if (!ring)
        return nullptr;
    TimedCallbackRequest request{};
    // The lambda captures nothing, so it converts to the plain function pointer that a record
    // holds; the cycle travels in the first user word instead.
    request.callback = [](TimedCallbackRecord* record) { CSky::FlashTimer(uint32_t(record->userWords[0])); };
    request.delay = delayMs;
    request.flags = TCB_ONCE | TCB_NOT_SAVED;
    request.userWords[0] = intptr_t(cycle);
    return ring->Add(request);
}

// Keys start at 1, which keeps the first ones apart from the 0 of a request that sets no key.
CTimedCallbackRing::CTimedCallbackRing(int32_t records)
    : m_pRecords(nullptr), m_Cursor(0), m_Capacity(records > 0 ? records : 0), m_Pending(0), m_NextKey(1),
      m_pGameClock(nullptr), m_pRealClock(nullptr)
{
}

CTimedCallbackRing::~CTimedCallbackRing() = default;

void CTimedCallbackRing::SetClocks(CGameClock* gameClock, CGameClock* realClock)
{
    m_pGameClock = gameClock;
    m_pRealClock = realClock;
}

int32_t CTimedCallbackRing::Allocate(CLinearBuffer* buffer)
{
    m_pRecords = nullptr;
    if (!buffer || m_Capacity <= 0)
        return 0;
    m_pRecords = static_cast<TimedCallbackRecord*>(buffer->Alloc(
        int32_t(sizeof(TimedCallbackRecord)) * m_Capacity, int32_t(alignof(TimedCallbackRecord))));
    Clear();
    return m_pRecords ? 1 : 0;
}

void CTimedCallbackRing::Clear()
{
    m_Cursor = 0;
    m_Pending = 0;
    if (!m_pRecords)
        return;
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        std::memset(&m_pRecords[i], 0, sizeof(TimedCallbackRecord));
        m_pRecords[i].kind = TIMED_CALLBACK_FREE;
    }
}

uint32_t CTimedCallbackRing::TimeOf(uint32_t flags) const
{
    const CGameClock* clock = (flags & TCB_REAL_CLOCK) ? m_pRealClock : m_pGameClock;
    // Without its clock a record sees time 0, which is never past its start, so it neither runs
    // nor expires.
    return clock ? clock->m_Time : 0;
}

TimedCallbackRecord* CTimedCallbackRing::Add(const TimedCallbackRequest& request)
{
    if (!m_pRecords)
        return nullptr;
    int32_t i = m_Cursor;
    int32_t tried = 0;
    // The search skips protected records only; a pending one without protection is overwritten.
    // With 4 records, the cursor at 3 and records 3 and 0 protected, the request lands in record 1
    // and the cursor moves to 2.
    while (tried < m_Capacity && (m_pRecords[i].flags & TCB_PROTECTED))
    {
        i = (i + 1) % m_Capacity;
        ++tried;
    }
    if (tried == m_Capacity)
    {
        // Every record is protected: only a protected request overwrites the one at the cursor.
        if (!(request.flags & TCB_PROTECTED))
            return nullptr;
        i = m_Cursor;
    }
    TimedCallbackRecord& r = m_pRecords[i];
    r.startTime = TimeOf(request.flags) + request.delay;
    // Counting the start as the last run puts the first run one interval after it. Added at 5000
    // with delay 500 and interval 200, a record starts at 5500 and first runs in an update at 5700
    // or later.
    r.lastRunTime = int32_t(r.startTime);
    r.position[0] = request.position.x;
    r.position[1] = request.position.y;
    r.position[2] = request.position.z;
    r.interval = request.interval;
    r.callback = request.callback;
    r.flags = request.flags;
    r.duration = request.duration;
    r.extra = request.extra;
    r.key = request.key;
    std::memcpy(r.userWords, request.userWords, sizeof r.userWords);
    r.kind = TIMED_CALLBACK_PENDING;
    m_Cursor = (i + 1) % m_Capacity;
    return &r;
}

void CTimedCallbackRing::Update()
{
    m_Pending = 0;
    if (!m_pRecords)
        return;
    const bool gameRuns = m_pGameClock && m_pGameClock->m_Running;
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        TimedCallbackRecord& r = m_pRecords[i];
        if (r.kind != TIMED_CALLBACK_PENDING)
            continue;
        const uint32_t now = TimeOf(r.flags);
        // The interval counts from the update that ran the record, not from a fixed grid: after a
        // run at 5716 with interval 200 the next comes at 5916 or later, and intervals missed in a
        // long frame are not made up.
        if (now > r.startTime && int64_t(now) >= int64_t(r.lastRunTime) + int64_t(r.interval))
        {
            r.lastRunTime = int32_t(now);
            if (r.callback && (gameRuns || (r.flags & TCB_REAL_CLOCK)))
                r.callback(&r);
            // A record its own callback freed is left as it is.
            if (r.kind == TIMED_CALLBACK_PENDING && (r.flags & TCB_ONCE))
                FreeRecord(&r);
        }
        // Expiry is tested after the run, so a due record still gets a last call in the update
        // that frees it. The duration counts from the delayed start: start 5500 and duration 1000
        // free it once the clock is past 6500.
        if (r.kind == TIMED_CALLBACK_PENDING && (r.flags & TCB_EXPIRES) &&
            int64_t(now) > int64_t(r.startTime) + int64_t(r.duration))
            FreeRecord(&r);
        ++m_Pending;
    }
}

void CTimedCallbackRing::FreeRecord(TimedCallbackRecord* record)
{
    if (!record)
        return;
    // Resetting the flags matters as much as the kind: Add looks only at TCB_PROTECTED, so a
    // protected slot would otherwise stay blocked after it was freed.
    record->kind = TIMED_CALLBACK_FREE;
    record->flags = 0;
    record->callback = nullptr;
}

void CTimedCallbackRing::RemoveWhere(uint32_t flags, const uint32_t* key)
{
    if (!m_pRecords)
        return;
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        TimedCallbackRecord& r = m_pRecords[i];
        // A record must carry all the given flags, so 0 matches any record, and a null key leaves
        // the key out of the test.
        if (r.kind == TIMED_CALLBACK_PENDING && (r.flags & flags) == flags && (!key || r.key == *key))
            FreeRecord(&r);
    }
}

void CTimedCallbackRing::RemoveByKey(uint32_t key)
{
    RemoveWhere(0, &key);
}

void CTimedCallbackRing::RemoveCutSceneEventsByKey(uint32_t key)
{
    RemoveWhere(TCB_CUT_SCENE, &key);
}

void CTimedCallbackRing::RemoveAllCutSceneEvents()
{
    RemoveWhere(TCB_CUT_SCENE, nullptr);
}

void CTimedCallbackRing::RemoveCallbacksIn(ModuleRecord* module)
{
    for (int32_t i = 0; m_pRecords && i < m_Capacity; ++i)
    {
        TimedCallbackRecord& r = m_pRecords[i];
        if (r.kind == TIMED_CALLBACK_PENDING && r.callback &&
            ModuleContainsAddress(module, reinterpret_cast<const void*>(r.callback)))
            FreeRecord(&r);
    }
}

int32_t CTimedCallbackRing::IsSaved(const TimedCallbackRecord& record) const
{
    return record.kind == TIMED_CALLBACK_PENDING && !(record.flags & TCB_NOT_SAVED) && m_pfnToId &&
           m_pfnToId(record.callback) >= 0;
}

int32_t CTimedCallbackRing::CountPending() const
{
    int32_t count = 0;
    for (int32_t i = 0; m_pRecords && i < m_Capacity; ++i)
        count += IsSaved(m_pRecords[i]);
    return count;
}

uint8_t* CTimedCallbackRing::WriteSave(uint8_t* buffer, size_t size, int32_t write) const
{
    if (!write)
        return buffer;
    if (size_t(CountPending()) * TIMED_CALLBACK_SAVE_ENTRY > size)
        return nullptr;
    for (int32_t i = 0; m_pRecords && i < m_Capacity; ++i)
    {
        const TimedCallbackRecord& r = m_pRecords[i];
        if (!IsSaved(r))
            continue;
        // Zeroing the entry first gives the unused bytes 1 to 3 and 65 to 67 a fixed value. The
        // record's key has no place in the entry.
        std::memset(buffer, 0, TIMED_CALLBACK_SAVE_ENTRY);
        buffer[0] = uint8_t(r.kind);
        StoreLE32(buffer + 4, r.flags);
        StoreLE32(buffer + 8, r.startTime);
        StoreLE32(buffer + 12, uint32_t(r.interval));
        StoreLE32(buffer + 16, uint32_t(r.lastRunTime));
        StoreLE32(buffer + 20, r.duration);
        for (int32_t axis = 0; axis < 3; ++axis)
            StoreLEFloat(buffer + 24 + 4 * axis, r.position[axis]);
        // A user word keeps its low 32 bits, which hold the indexes, ids and
        // keys that saved events carry; a pointer means nothing in another run.
        for (int32_t w = 0; w < 7; ++w)
            StoreLE32(buffer + 36 + 4 * w, uint32_t(r.userWords[w]));
        // The code is stored in one byte, so it must lie in 0 to 255 for ReadSave to find the same
        // callback.
        buffer[64] = uint8_t(m_pfnToId(r.callback));
        const auto* instance = reinterpret_cast<const CEnvInstance*>(r.extra);
        StoreLE32(buffer + 68, instance ? instance->m_NameHash : 0u);
        buffer += TIMED_CALLBACK_SAVE_ENTRY;
    }
    return buffer;
}

const uint8_t* CTimedCallbackRing::ReadSave(const uint8_t* buffer, size_t size, uint32_t count)
{
    Clear();
    if (!buffer || size_t(count) * TIMED_CALLBACK_SAVE_ENTRY > size)
        return nullptr;
    // The end follows from the count, not from what the ring can hold: 10 entries read into 8
    // records still move the caller on by 720 bytes.
    const uint8_t* end = buffer + size_t(count) * TIMED_CALLBACK_SAVE_ENTRY;
    const uint32_t kept = m_pRecords ? (count < uint32_t(m_Capacity) ? count : uint32_t(m_Capacity)) : 0;
    for (uint32_t i = 0; i < kept; ++i, buffer += TIMED_CALLBACK_SAVE_ENTRY)
    {
        TimedCallbackRecord& r = m_pRecords[i];
        const uint8_t kind = buffer[0];
        if (kind != TIMED_CALLBACK_PENDING && kind != TIMED_CALLBACK_FREE)
            continue;
        r.kind = kind;
        if (kind != TIMED_CALLBACK_PENDING)
            continue;
        // A record whose code names no callback stays free.
        TimedCallback callback = m_pfnFromId ? m_pfnFromId(buffer[64]) : nullptr;
        if (!callback)
        {
            r.kind = TIMED_CALLBACK_FREE;
            continue;
        }
        r.callback = callback;
        r.flags = LoadLE32(buffer + 4);
        r.startTime = LoadLE32(buffer + 8);
        r.interval = LoadLES32(buffer + 12);
        r.lastRunTime = LoadLES32(buffer + 16);
        r.duration = LoadLE32(buffer + 20);
        for (int32_t axis = 0; axis < 3; ++axis)
            r.position[axis] = LoadLEFloat(buffer + 24 + 4 * axis);
        // A saved word comes back as the signed 32-bit value it was (-1 stays -1).
        for (int32_t w = 0; w < 7; ++w)
            r.userWords[w] = intptr_t(LoadLES32(buffer + 36 + 4 * w));
        const uint32_t hash = LoadLE32(buffer + 68);
        // The instance is found again by its name hash, so the environment must be in place before
        // the ring is restored; otherwise the record comes back with no instance.
        r.extra = reinterpret_cast<ScriptInstance*>(
            hash && g_pEnvironment ? g_pEnvironment->FindInstanceByHash(hash) : nullptr);
    }
    return end;
}
