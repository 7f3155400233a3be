#pragma once
// Pieces that fly off destroyed objects: each a fragment mesh carried by a
// ballistic particle group with a faint trail, optionally burning, bouncing
// off what it hits and lying on the ground to fade. Fifteen slots; when all
// are taken the oldest burst gives way to a more important one.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;
class CLinearBuffer;
class CParticleGroup;
struct CollisionResult;

class CAttachedEmitters
{
public:
    static constexpr int32_t SAVE_RECORD_SIZE = 8;

    enum : uint32_t
    {
        SLOT_TAGGED = 0x1,
        SLOT_USED = 0x2,
        SLOT_LATEST = 0x4,
        SLOT_BURNING = 0x8,
    };

    struct Slot
    {
        uint32_t key;
        CParticleGroup* group;
        Slot* link;
        uint32_t level;
        uint32_t startNumber;
        uint32_t flags;
        float flameCountdown;
    };

    CAttachedEmitters(int32_t capacity, int32_t taggedLimit);
    virtual ~CAttachedEmitters();
    CAttachedEmitters(const CAttachedEmitters&) = delete;
    CAttachedEmitters& operator=(const CAttachedEmitters&) = delete;

    // The slots from the level's buffer, then Clear; 0 when they do not fit.
    int32_t Allocate(CLinearBuffer* buffer);
    void Forget() { m_pSlots = nullptr; }
    void Clear();
    void SetDefaultModel(CEnvObject* model) { m_pDefaultModel = model; }

    // A burst of pieces from the instance's box.
    void Start(CEnvInstance* instance, CEnvObject* model, int32_t pieces, uint32_t level, int32_t big,
               float spread, int32_t burning);
    void ReleaseSlot(Slot* slot);
    int32_t IndexOf(const Slot* slot) const;
    Slot* GetSlot(int32_t index) const
    {
        return (m_pSlots && index >= 0 && index < m_Capacity) ? &m_pSlots[index] : nullptr;
    }
    int32_t GetUsedCount() const { return m_Used; }
    int32_t GetCapacity() const { return m_Capacity; }

    // capacity records of SAVE_RECORD_SIZE bytes; the cursor behind them.
    uint8_t* Save(uint8_t* cursor) const;
    // Null when the bytes up to end are fewer than the records.
    const uint8_t* Load(const uint8_t* cursor, const uint8_t* end);

    static void DebrisHitCallback(CParticleGroup* group, CollisionResult* hit);
    static void DebrisUpdateCallback(CParticleGroup* group);

private:
    Slot* TakeSlot(uint32_t& key, Slot* previous);
    Slot* OldestLatest();
    void EmitFlames(Slot& slot, float intensity);

    Slot* m_pSlots;
    int32_t m_Used;
    int32_t m_Capacity;
    int32_t m_TaggedLimit;
    int32_t m_Tagged;
    int32_t m_NextIndex;
    Slot* m_pOldestLatest;
    CEnvObject* m_pDefaultModel;
    Slot* m_pOldestTagged;
    uint32_t m_StartCounter;
};

extern CAttachedEmitters* g_pAttachedEmitters;
