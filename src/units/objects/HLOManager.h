#pragma once
// The manager of every high-level object of the running level (soldiers,
// vehicles, features, doors...): one singly linked list per (side, type,
// active or inactive), the per-frame update, IDs and look-ups.

#include "Tessaro3/Base/MemoryTracker.h"
#include "units/objects/HLO.h"

#include <cstdint>

using HLOHandler = void (*)(CHLO* head);
using HLOSaveWriter = uint8_t* (*)(CHLO* object, uint8_t* cursor);
using HLOStatLookup = void* (*)(uint32_t key, int32_t type);

class CHLOManager
{
public:
    CHLOManager(int32_t sides, int32_t types, int32_t unused);
    virtual ~CHLOManager();
    CHLOManager(const CHLOManager&) = delete;
    CHLOManager& operator=(const CHLOManager&) = delete;

    CHLO* CreateHLO(HLOPlacement* placement);
    void Link(CHLO* object);
    void Unlink(CHLO* object);
    void Activate(CHLO* object);
    void Deactivate(CHLO* object);
    void SetTypeHandlers(int32_t type, HLOHandler setupHandler, HLOHandler preUpdateHook);
    void UpdateAll();
    CHLO* GetFirstActive(int32_t side, int32_t type);
    CHLO* GetFirstInactive(int32_t side, int32_t type);
    template <class F> void ForEachActive(int32_t side, int32_t type, F function)
    {
        for (CHLO* object = GetFirstActive(side, type); object;)
        {
            CHLO* following = object->next;
            function(object);
            object = following;
        }
    }
    template <class F> void ForEachActiveOfType(int32_t type, F function)
    {
        for (int32_t s = 0; s < sideCount; ++s)
            ForEachActive(s, type, function);
    }
    int32_t ForEachHLO(int32_t side, int32_t (*function)(CHLO* object, void* context), void* context,
                       int32_t alsoInactive);
    int32_t CountHLOs(int32_t type, int32_t which, int32_t side, uint32_t mask);
    uint8_t* FoldHLOs(uint8_t* accumulator, uint32_t mask);
    HLOID NextFreeID();
    HLOID AssignIDs();
    int32_t BuildIDLookupArray();
    CHLO* GetHLOByID(HLOID id);
    CHLO* GetTypedHLOByID(HLOID id, int32_t expectedType, int32_t unused);
    int32_t IsValidID(HLOID id);
    CHLO* FindByID(HLOID id);
    CHLO* FindByIDInList(HLOID id, int32_t side, int32_t type);
    HLOID GetIDByKey(uint32_t key);
    CHLO* FindByKey(uint32_t key);
    void PurgeHLOs();

    // Per frame, the number of list walks of the look-ups and iterations.
    static uint32_t s_ListWalks;

    TrackedArray<CHLO*> activeLists;
    TrackedArray<CHLO*> inactiveLists;
    CHLO* updateCursor = nullptr;
    uint8_t sideCount;
    uint8_t typeCount;
    TrackedArray<HLOHandler> setupHandlers;
    TrackedArray<HLOHandler> preUpdateHooks;
    HLOFactoryCallback factory = nullptr;
    HLOSaveWriter saveCallback = nullptr;
    HLOStatLookup statLookup = nullptr;
    TrackedArray<CHLO*> idArray;
    int32_t topID = 0;
    uint32_t creationFlag = 0;

private:
    CHLO** ListHead(CHLO* object);
    int32_t Cell(int32_t side, int32_t type) const { return side * typeCount + type; }
    // Every object of every list, sides then types, the active lists first
    // (or each cell's active list, then its inactive list, when interleaved).
    template <class F> CHLO* Walk(int32_t interleaved, F match);
};

// The one manager of the running program.
extern CHLOManager* g_pHLOManager;

// CHLOManager::CreateHLO through the global manager, after clearing its
// creation flag; handed to the environment reader.
CHLO* CreateHLO_callback(HLOPlacement* placement);

// Installs the factory, the save writer and the stat look-up in the global manager.
void InstallHLOCallbacks();
