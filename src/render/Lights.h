#pragma once
// The light set: a fixed array of light records that mirror the device's
// hardware lights, numbered from the set's hardware base, and resent to the
// device after a device reset.

#include "Tessaro3/Core/MemoryTracker.h"
#include "platform/d3d9/D3D9.h"

#include <cstdint>

enum : uint32_t
{
    LIGHTFLAG_ENGINE = 0x1,
    LIGHTFLAG_IN_USE = 0x2,
    LIGHTFLAG_ON = 0x4,
    LIGHTFLAG_LIT = 0x8,
};

struct LightRecord
{
    uint32_t nameKey;
    uint32_t flags;
    D3DLIGHT9 hardware;
};

class CLights
{
public:
    explicit CLights(int32_t count);
    ~CLights();
    CLights(const CLights&) = delete;
    CLights& operator=(const CLights&) = delete;

    int32_t GetCount() const { return m_Count; }
    LightRecord* GetLight(int32_t index)
    {
        return index >= 0 && index < m_Count ? &m_pRecords[index] : nullptr;
    }
    int32_t GetHardwareBase() const { return m_HardwareBase; }
    void SetHardwareBase(int32_t base) { m_HardwareBase = base; }

    // Sends every light in use to the device again (after a device reset).
    void ResendAll();

    // Switches a light on or off (its device light too while it is in use).
    void SetEnabled(int32_t index, int32_t on);
    int32_t IsEnabled(int32_t index) const;
    // Switches off the device lights of every light in use.
    void ResetHardware();
    // Forgets every light.
    void ResetAll();
    // The front end's fixed lights.
    void CreateStandardLights();

private:
    int32_t m_Count;
    TrackedArray<LightRecord> m_pRecords;
    int32_t m_HardwareBase;
};
