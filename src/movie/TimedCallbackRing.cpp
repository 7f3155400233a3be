#include "movie/TimedCallbackRing.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "world/Sky.h"

#include <cstring>

void InitTimedCallbackRecord(TimedCallbackRecord* record)
{
    std::memset(record, 0, sizeof *record);
    record->kind = TIMED_CALLBACK_FREE;
    record->flags = TCB_EXPIRES;
    record->interval = -1;
    record->lastRun = -1;
}

TimedCallbackRecord* AddSkyFlash(CTimedCallbackRing* ring, uint32_t delayMs, uint32_t cycle)
{
    if (!ring)
        return nullptr;
    TimedCallbackRequest request{};
    request.callback = [](TimedCallbackRecord* record) { CSky::FlashTimer(record->user[0]); };
    request.delay = delayMs;
    request.flags = TCB_ONCE | TCB_NOT_SAVED;
    request.user[0] = cycle;
    return ring->Add(request);
}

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
    return clock ? clock->m_Time : 0;
}

TimedCallbackRecord* CTimedCallbackRing::Add(const TimedCallbackRequest& request)
{
    if (!m_pRecords)
        return nullptr;
    int32_t i = m_Cursor;
    int32_t tried = 0;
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
    r.lastRun = int32_t(r.startTime);
    r.position = request.position;
    r.interval = request.interval;
    r.callback = request.callback;
    r.flags = request.flags;
    r.duration = request.duration;
    r.extra = request.extra;
    r.key = request.key;
    std::memcpy(r.user, request.user, sizeof r.user);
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
        if (now > r.startTime && int64_t(now) >= int64_t(r.lastRun) + int64_t(r.interval))
        {
            r.lastRun = int32_t(now);
            if (r.callback && (gameRuns || (r.flags & TCB_REAL_CLOCK)))
                r.callback(&r);
            // A record its own callback freed is left as it is.
            if (r.kind == TIMED_CALLBACK_PENDING && (r.flags & TCB_ONCE))
                FreeRecord(&r);
        }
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
