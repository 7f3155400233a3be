#pragma once
// The level's key locks: which doors and other objects are locked and which
// key item opens them. The level script fills the list; the player's context
// action and the soldiers' use-point searches ask it, and the unlock action
// opens the doors and clears the lock.

#include <cstdint>

constexpr int32_t KEYLOCK_ENTRIES = 10;

struct KeyLockEntry
{
    int32_t keyItem;
    int32_t firstObject;
    int32_t secondObject;
};

class CKeyLockList
{
public:
    CKeyLockList();
    virtual ~CKeyLockList();

    // The next entry; 0 (nothing added) once all ten are used.
    int32_t Add(int32_t keyItem, int32_t object, int32_t secondObject);
    int32_t KeyFits(int32_t keyItem, int32_t object) const;
    int32_t IsLocked(int32_t object) const;
    // The key of the first entry naming the object, -1 when none.
    int32_t GetKeyItem(int32_t object) const;
    void Unlock(int32_t keyItem, int32_t object);
    // The active doors the key locks together with the object take flag 0x8
    // and open.
    void OpenDoors(int32_t keyItem, int32_t object) const;

    KeyLockEntry entries[KEYLOCK_ENTRIES];
    uint32_t count;

private:
    // Whether one of the first count entries names the object (and has the
    // key, unless the key is ignored).
    const KeyLockEntry* Find(int32_t object, bool anyKey, int32_t keyItem) const;
};

// The running level's list, from level start to level stop.
extern CKeyLockList* g_pKeyLockList;
