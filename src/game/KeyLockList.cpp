/*
 * Keeps a fixed array of key and object entries and answers lock questions by a linear search over
 * the first count of them. An object is locked for as long as some entry names it. OpenDoors finds
 * its doors through the same entries that Unlock clears, so it has to run before Unlock.
 */
#include "game/KeyLockList.h"

#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"

CKeyLockList* g_pKeyLockList = nullptr;

namespace
{
// An entry names the object; -1 is no object, so a cleared entry or an empty
// second object never locks "nothing".
bool Names(const KeyLockEntry& entry, int32_t object)
{
    return object != -1 && (entry.firstObject == object || entry.secondObject == object);
}
} // namespace

CKeyLockList::CKeyLockList() : count(0)
{
    for (KeyLockEntry& entry : entries)
        entry = KeyLockEntry{-1, -1, -1};
}

CKeyLockList::~CKeyLockList() = default;

int32_t CKeyLockList::Add(int32_t keyItem, int32_t object, int32_t secondObject)
{
    // Clearing a lock does not lower count, so ten successful adds use the list up even if some of
    // those locks are gone again.
    if (count >= uint32_t(KEYLOCK_ENTRIES))
        return 0;
    entries[count++] = KeyLockEntry{keyItem, object, secondObject};
    return 1;
}

const KeyLockEntry* CKeyLockList::Find(int32_t object, bool anyKey, int32_t keyItem) const
{
    // The earliest entry wins: an object under two keys reports the first one added until that
    // entry is cleared.
    for (uint32_t i = 0; i < count; i++)
        if (Names(entries[i], object) && (anyKey || entries[i].keyItem == keyItem))
            return &entries[i];
    return nullptr;
}

int32_t CKeyLockList::KeyFits(int32_t keyItem, int32_t object) const
{
    return Find(object, false, keyItem) != nullptr;
}

int32_t CKeyLockList::IsLocked(int32_t object) const
{
    // The 0 is only a filler, as the key is not compared when anyKey is set.
    return Find(object, true, 0) != nullptr;
}

int32_t CKeyLockList::GetKeyItem(int32_t object) const
{
    const KeyLockEntry* entry = Find(object, true, 0);
    return entry ? entry->keyItem : -1;
}

void CKeyLockList::Unlock(int32_t keyItem, int32_t object)
{
    // Matches are blanked in place and the loop goes on, so duplicates go too. A lock by another
    // key stays, and the object is then still locked.
    for (uint32_t i = 0; i < count; i++)
        if (entries[i].keyItem == keyItem && Names(entries[i], object))
            entries[i] = KeyLockEntry{-1, -1, -1};
}

void CKeyLockList::OpenDoors(int32_t keyItem, int32_t object) const
{
    if (!g_pHLOManager)
        return;
    for (uint32_t i = 0; i < count; i++)
    {
        const KeyLockEntry& entry = entries[i];
        if (entry.keyItem != keyItem || !Names(entry, object))
            continue;
        // Either object of the entry will do, so a key used on one door of a pair opens both.
        g_pHLOManager->ForEachActiveOfType(HLOTYPE_DOOR,
                                           [&](CHLO* hlo)
                                           {
                                               if (hlo->id != entry.firstObject &&
                                                   hlo->id != entry.secondObject)
                                                   return;
                                               auto* door = static_cast<CHLODoor*>(hlo);
                                               door->doorFlags |= DOOR_AUTO_OPEN;
                                               door->SetClosed(0);
                                           });
    }
}
