#pragma once
// The decals of the world: marks left on instances by hits and blasts.

#include <cstdint>

class CEnvInstance;

class CDecalManager
{
public:
    // Decals are made only when enabled (the device supports depth bias).
    explicit CDecalManager(int32_t enabled);
    ~CDecalManager();
    CDecalManager(const CDecalManager&) = delete;
    CDecalManager& operator=(const CDecalManager&) = delete;

    void Clear();
    void RemoveForInstance(CEnvInstance* instance);
    int32_t IsEnabled() const { return m_Enabled; }

private:
    int32_t m_Enabled;
};
