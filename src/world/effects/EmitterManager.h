#pragma once
// The level's placed particle sources (chimney smoke, fires, dust, sparks,
// steam) in a table of 40 slots: read from the environment file, emitting
// through the particle system each frame, triggered, stopped and found by
// scripts, blown about by low-flying vehicles, saved with the game. Vehicles
// take free slots for emitters of their own.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CHLO;
struct _REGION;
struct SoundObject;

enum : uint32_t
{
    EMITTER_ENABLED = 0x1,
    EMITTER_TIMED = 0x2,
    EMITTER_RESERVED = 0x4,
    EMITTER_COLOURED = 0x8,
    EMITTER_GROWING = 0x10,
    EMITTER_FITTED_GROWTH = 0x20,
    EMITTER_COLOUR_JITTER = 0x40,
    EMITTER_START_ENABLED = 0x80,
    EMITTER_SAVED = 0x100,
    EMITTER_LOCAL_VELOCITY = 0x200,
    EMITTER_ADDITIVE = 0x400,
    EMITTER_PROJECTILES = 0x1000,
};

struct CEmitter
{
    static constexpr int32_t NAME_SIZE = 128;

    float countdown;
    float initialCountdown;
    FVEC3 position;
    int32_t particleType;
    float intervalMin, intervalMax;
    FVEC3 velocityMin;
    FVEC3 velocityMax;
    float size;
    float targetSizeB, targetSizeA;
    float growthRate;
    float lifetimeMin, lifetimeMax;
    float activeTime;
    float initialActiveTime;
    _REGION* region;
    float red, green, blue, alpha;
    CEnvInstance* instance;
    uint32_t flags;
    char name[NAME_SIZE];
    uint32_t nameHash;
    CHLO* booster;
    float boostRadius;
    SoundObject* sound;
};

class CEmitterManager
{
public:
    static constexpr int32_t SAVE_RECORD_SIZE = 16;
    static constexpr float MIN_INTERVAL = 0.2f;

    explicit CEmitterManager(int32_t slots);
    virtual ~CEmitterManager() = default;
    CEmitterManager(const CEmitterManager&) = delete;
    CEmitterManager& operator=(const CEmitterManager&) = delete;

    // The emitter section; 1, or 0 for a malformed section.
    int32_t Read(char** cursor, int32_t version);
    void Reset();
    void StartSounds();
    // Runs every enabled emitter with the game clock's frame delta.
    void DrawEmitters();
    CEmitter* AllocEmitter();
    CEmitter* FindEmitter(uint32_t nameHash) const;
    // The emitter's position in the records, -1 for null or one not of them.
    int32_t IndexOf(const CEmitter* emitter) const;
    void TriggerEmitter(CEmitter* emitter);
    void StopEmitter(CEmitter* emitter);
    void RestoreEnabled();
    void SetBoost(CHLO* object, float radius);
    // count records of SAVE_RECORD_SIZE bytes; the number of real ones.
    int32_t SaveState(uint8_t** cursor, int32_t count) const;
    // Reads until a filler record or count records; 0 when the bytes up to end are too few.
    int32_t LoadState(const uint8_t** cursor, const uint8_t* end, int32_t count);

    CEmitter* GetEmitter(int32_t index) const
    {
        return (m_Slots && index >= 0 && index < m_SlotCount) ? &m_Slots[size_t(index)] : nullptr;
    }
    int32_t GetSlotCount() const { return m_SlotCount; }

private:
    void Run(CEmitter& e, int32_t index, float dt);
    void StartFlameSound(CEmitter& e);
    void ReleaseSound(CEmitter& e);
    int32_t ReadEmitter(char** cursor, int32_t version, CEmitter& e);

    int32_t m_SlotCount;
    TrackedArray<CEmitter> m_Slots;
};

extern CEmitterManager* g_pEmitterManager;
