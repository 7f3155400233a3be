#pragma once
// The cache of skeletal animations: each animation is loaded once, keyed by
// the hash of its file title, and shared by every instance that plays it.

#include "anim/Anim.h"

#include <cstdint>

class CAnimManager
{
public:
    CAnimManager() = default;
    virtual ~CAnimManager();
    CAnimManager(const CAnimManager&) = delete;
    CAnimManager& operator=(const CAnimManager&) = delete;

    // The cached animation for the path, loaded on first use; null when it
    // cannot be read.
    CAnim* AddAnimation(const char* path);
    CAnim* Find(uint32_t nameHash) const;
    // 1 when the animation is one of the cache's.
    int32_t Holds(const CAnim* anim) const;
    // 1 when the animation was cached here and is freed, else 0.
    int32_t RemoveAnimation(CAnim* anim);
    void Flush();
    void SetEventHandler(AnimEventHandler handler);
    int32_t Count() const;

    int32_t m_TotalSize = 0;
    CAnim* m_pHead = nullptr;
};

// The engine's animation cache (null before the start-up makes it).
extern CAnimManager* g_pAnimManager;
