#pragma once
// Instances taken out of the world's line and sphere tests for a while: each
// instance given, with everything hung under it (a vehicle's wheels and guns,
// its riders), until the holder goes out of scope, when every instance gets
// back the switches it had.

#include <cstdint>

class CEnvInstance;

class CInstancesOutOfTests
{
public:
    CInstancesOutOfTests() = default;
    explicit CInstancesOutOfTests(CEnvInstance* root) { Hide(root); }
    ~CInstancesOutOfTests() { Restore(); }
    CInstancesOutOfTests(const CInstancesOutOfTests&) = delete;
    CInstancesOutOfTests& operator=(const CInstancesOutOfTests&) = delete;

    // The instance and, unless `children` is 0, all under it; none does
    // nothing. An instance hidden twice comes back as it was before the
    // first time.
    void Hide(CEnvInstance* root, int32_t children = 1);
    // Every hidden instance as it was, the last hidden first.
    void Restore();

private:
    static constexpr int32_t MOST = 64;
    void HideTree(CEnvInstance* instance, int32_t children);
    struct Hidden
    {
        CEnvInstance* instance;
        uint32_t flags;
    };
    Hidden m_Hidden[MOST]{};
    int32_t m_Count = 0;
};
