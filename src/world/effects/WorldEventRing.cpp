/*
 * Holds world events in a fixed ring and offers them to units that may notice them. Add fills a
 * record, Update ages the live ones and frees those past their duration, and TestUnit hands a unit
 * the first event it can perceive. Allocate must succeed first, since without records Add returns
 * 0 and the other two do nothing useful. A record is in use just while its state is
 * WORLD_EVENT_LIVE.
 */
#include "world/effects/WorldEventRing.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"

#include <cmath>

CWorldEventRing::CWorldEventRing(int32_t events)
    : m_pRecords(nullptr), m_NextIndex(0), m_Capacity(events > 0 ? events : 0), m_pCurrent(nullptr),
      m_pClock(nullptr)
{
}

CWorldEventRing::~CWorldEventRing()
{
    // The records belong to the level's buffer.
    m_pRecords = nullptr;
}

int32_t CWorldEventRing::Allocate(CLinearBuffer* buffer)
{
    m_pRecords = nullptr;
    if (!buffer || m_Capacity == 0)
        return 0;
    void* memory = buffer->Alloc(int32_t(sizeof(WorldEvent)) * m_Capacity, int32_t(alignof(WorldEvent)));
    if (!memory)
        return 0;
    m_pRecords = static_cast<WorldEvent*>(memory);
    // The buffer's memory is raw, and Clear resets just state and value, so the other fields get
    // their first values here.
    for (int32_t i = 0; i < m_Capacity; ++i)
        m_pRecords[i] = WorldEvent{};
    Clear();
    return 1;
}

void CWorldEventRing::Clear()
{
    m_NextIndex = 0;
    m_pCurrent = nullptr;
    if (!m_pRecords)
        return;
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        m_pRecords[i].state = WORLD_EVENT_FREE;
        m_pRecords[i].value = 0;
    }
}

int32_t CWorldEventRing::Add(const WorldEventRequest& request)
{
    if (!m_pRecords || m_Capacity == 0)
        return 0;
    // Live events of higher priority are passed over; the first free record or
    // event of no higher priority takes the new one.
    int32_t index = m_NextIndex;
    bool found = false;
    for (int32_t step = 0; step < m_Capacity; ++step)
    {
        const WorldEvent& e = m_pRecords[index];
        if (e.state != WORLD_EVENT_LIVE || e.priority <= request.priority)
        {
            found = true;
            break;
        }
        index = index + 1 < m_Capacity ? index + 1 : 0;
    }
    // After a full circle the index is back at m_NextIndex. Priority 3 takes that record even
    // though a live event of higher priority holds it; lower requests are refused.
    if (!found && request.priority != 3)
        return 0;
    WorldEvent& e = m_pRecords[index];
    e.position = request.position;
    e.kind = request.kind;
    e.duration = request.duration;
    e.radius = request.radius;
    e.owner = request.owner;
    e.priority = request.priority;
    e.value = request.value;
    e.state = WORLD_EVENT_LIVE;
    e.startTime = m_pClock ? m_pClock->m_Time : 0;
    e.currentRadius = 0.0f;
    m_NextIndex = index + 1 < m_Capacity ? index + 1 : 0;
    return 1;
}

void CWorldEventRing::Update()
{
    // The pointer lasts from a TestUnit hit to the next Update, which may free the record.
    m_pCurrent = nullptr;
    if (!m_pRecords)
        return;
    const uint32_t now = m_pClock ? m_pClock->m_Time : 0;
    const float dt = m_pClock ? m_pClock->GetFrameDelta() : 0.0f;
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        WorldEvent& e = m_pRecords[i];
        if (e.state != WORLD_EVENT_LIVE)
            continue;
        // Compared as an age so that the 32-bit clock may wrap under an event.
        if (now - e.startTime > e.duration)
        {
            e.state = WORLD_EVENT_FREE;
            continue;
        }
        // With a delta of 0.1 the radius grows by 3000, so an event of radius 2000 reaches its
        // limit in one step.
        e.currentRadius += dt * SPREAD_RATE;
        if (e.currentRadius > e.radius)
            e.currentRadius = e.radius;
    }
}

// Records are tried in array order, so the unit gets the first match, not the nearest, and at most
// one event per call.
void CWorldEventRing::TestUnit(CWorldEventPerceiver* unit)
{
    if (!m_pRecords || !unit)
        return;
    const CHLO* self = unit->GetEventSelf();
    const FVEC3 at = unit->GetEventPosition();
    for (int32_t i = 0; i < m_Capacity; ++i)
    {
        const WorldEvent& e = m_pRecords[i];
        if (e.state != WORLD_EVENT_LIVE || (self && e.owner == self) || !unit->AcceptsStimulus(e))
            continue;
        const FVEC3 d = at - e.position;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // With a factor of 0.5, an event of radius 1000 is noticed from less than 500 away.
        if (distance < unit->GetPerceptionFactor() * e.radius)
        {
            m_pCurrent = &e;
            unit->HandleWorldEvent(e);
            return;
        }
    }
}
