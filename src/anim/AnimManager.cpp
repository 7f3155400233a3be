/*
 * Keeps loaded animations in a singly linked list that owns them. AddAnimation returns a cached
 * entry or loads and appends one, while RemoveAnimation and Flush free them and keep m_TotalSize
 * in step. Callers get plain pointers, so they must stop using an animation before it is removed
 * or flushed.
 */
#include "anim/AnimManager.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"

CAnimManager* g_pAnimManager = nullptr;

CAnimManager::~CAnimManager()
{
    Flush();
}

CAnim* CAnimManager::Find(uint32_t nameHash) const
{
    for (CAnim* a = m_pHead; a; a = a->m_pNext)
        if (a->m_NameHash == nameHash)
            return a;
    return nullptr;
}

int32_t CAnimManager::Holds(const CAnim* anim) const
{
    for (const CAnim* a = m_pHead; a; a = a->m_pNext)
        if (a == anim)
            return 1;
    return 0;
}

int32_t CAnimManager::Count() const
{
    int32_t n = 0;
    for (CAnim* a = m_pHead; a; a = a->m_pNext)
        ++n;
    return n;
}

CAnim* CAnimManager::AddAnimation(const char* path)
{
    if (!path || !*path)
        return nullptr;
    // Only the title is hashed, so two paths with the same title share whichever animation was
    // loaded first.
    const uint32_t hash = HashName(GetPathTitle(path));
    if (CAnim* cached = Find(hash))
        return cached;
    TrackedPtr<CAnim> anim = TrackedNew<CAnim>("CAnimManager::AddAnimation", 79);
    // A failed read leaves the animation with the TrackedPtr, which frees it; the list sees only
    // complete ones.
    if (!anim || !anim->Read(path))
        return nullptr;
    anim->m_NameHash = hash;
    CAnim* kept = anim.release();
    // Walking the links rather than the nodes lets an empty list take the same path.
    CAnim** link = &m_pHead;
    while (*link)
        link = &(*link)->m_pNext;
    *link = kept;
    m_TotalSize += kept->m_Size;
    return kept;
}

int32_t CAnimManager::RemoveAnimation(CAnim* anim)
{
    for (CAnim** link = &m_pHead; *link; link = &(*link)->m_pNext)
        if (*link == anim)
        {
            *link = anim->m_pNext;
            // The size must be read before the delete.
            m_TotalSize -= anim->m_Size;
            TrackedDelete("CAnimManager::RemoveAnimation", anim);
            return 1;
        }
    return 0;
}

void CAnimManager::Flush()
{
    while (m_pHead)
    {
        CAnim* next = m_pHead->m_pNext;
        TrackedDelete("CAnimManager::Flush", m_pHead);
        m_pHead = next;
    }
    m_TotalSize = 0;
}

// Reaches only animations cached at the time of the call.
void CAnimManager::SetEventHandler(AnimEventHandler handler)
{
    for (CAnim* a = m_pHead; a; a = a->m_pNext)
        for (AnimEvent& e : a->m_Events)
            e.handler = handler;
}
