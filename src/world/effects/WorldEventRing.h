#pragma once
// The ring of recent world events that units can notice: each spreads out from
// its place at 30,000 units a second up to its radius and lives for its duration.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CGameClock;
class CHLO;
class CLinearBuffer;

constexpr int32_t WORLD_EVENT_LIVE = 99;
constexpr int32_t WORLD_EVENT_FREE = 100;

// What a caller hands to CWorldEventRing::Add.
struct WorldEventRequest
{
    FVEC3 position;
    int32_t kind;
    uint32_t duration;
    float radius;
    CHLO* owner;
    int32_t priority;
    int32_t value;
};

struct WorldEvent
{
    FVEC3 position;
    int32_t state;
    int32_t kind;
    uint32_t startTime;
    uint32_t duration;
    float radius;
    float currentRadius;
    int32_t value;
    CHLO* owner;
    int32_t priority;
};

// The side of a unit the ring tests: the high-level object's stimulus test,
// perception factor and event handler.
class CWorldEventPerceiver
{
public:
    virtual ~CWorldEventPerceiver() = default;
    virtual CHLO* GetEventSelf() const = 0;
    virtual FVEC3 GetEventPosition() const = 0;
    virtual int32_t AcceptsStimulus(const WorldEvent& event) = 0;
    virtual float GetPerceptionFactor() const = 0;
    virtual void HandleWorldEvent(const WorldEvent& event) = 0;
};

class CWorldEventRing
{
public:
    static constexpr float SPREAD_RATE = 30000.0f;

    explicit CWorldEventRing(int32_t events);
    virtual ~CWorldEventRing();
    CWorldEventRing(const CWorldEventRing&) = delete;
    CWorldEventRing& operator=(const CWorldEventRing&) = delete;

    void SetClock(CGameClock* clock) { m_pClock = clock; }
    // Records from the level's buffer, then Clear; 0 when they do not fit.
    int32_t Allocate(CLinearBuffer* buffer);
    void Forget() { m_pRecords = nullptr; }
    void Clear();
    int32_t Add(const WorldEventRequest& request);
    void Update();
    void TestUnit(CWorldEventPerceiver* unit);

    const WorldEvent* GetEvent(int32_t index) const
    {
        return (m_pRecords && index >= 0 && index < m_Capacity) ? &m_pRecords[index] : nullptr;
    }
    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetNextIndex() const { return m_NextIndex; }

private:
    WorldEvent* m_pRecords;
    int32_t m_NextIndex;
    int32_t m_Capacity;
    const WorldEvent* m_pCurrent;
    CGameClock* m_pClock;
};

extern CWorldEventRing* g_pWorldEventRing;
