// The manager's lists, the per-frame update, IDs and look-ups.

#include "units/objects/HLOManager.h"

#include "Tessaro3/Core/SystemFunctions.h"
#include "sound/SoundManager.h"
#include "world/env/EnvInstance.h"

// Keeps the level's objects in linked lists, one active and one inactive for each pair of side and
// type, and updates, saves and finds them there. CreateHLO builds an object through the installed
// factory and links it; Activate and Deactivate move it between its two lists, and PurgeHLOs frees
// whatever is linked. HLOFLAG_ACTIVE must agree with the list an object is in. AssignIDs gives out
// IDs, from which BuildIDLookupArray makes the table that GetHLOByID reads.
CHLOManager* g_pHLOManager = nullptr;
uint32_t CHLOManager::s_ListWalks = 0;

namespace
{
constexpr int32_t MAX_LOOKUP_ID = 1000;
} // namespace

CHLOManager::CHLOManager(int32_t sides, int32_t types, int32_t)
    : sideCount(static_cast<uint8_t>(sides)), typeCount(static_cast<uint8_t>(types))
{
    const size_t cells = size_t(sideCount) * typeCount;
    activeLists = TrackedNewArray<CHLO*>("CHLOManager::CHLOManager", MEMCAT_DEFAULT, cells);
    inactiveLists = TrackedNewArray<CHLO*>("CHLOManager::CHLOManager", MEMCAT_DEFAULT, cells);
    setupHandlers = TrackedNewArray<HLOHandler>("CHLOManager::CHLOManager", MEMCAT_DEFAULT, typeCount);
    preUpdateHooks = TrackedNewArray<HLOHandler>("CHLOManager::CHLOManager", MEMCAT_DEFAULT, typeCount);
    // With both counts at 0 no loop visits a cell and CreateHLO refuses each placement, so the
    // missing arrays are never read.
    if (!activeLists || !inactiveLists || !setupHandlers || !preUpdateHooks)
        sideCount = typeCount = 0;
}

CHLOManager::~CHLOManager()
{
    PurgeHLOs();
}

// The answer depends on the current HLOFLAG_ACTIVE, so the flag may change only while the object
// is unlinked: Unlink, change it, then Link.
CHLO** CHLOManager::ListHead(CHLO* object)
{
    if (object->side >= sideCount || object->type >= typeCount)
        return nullptr;
    const int32_t cell = Cell(object->side, static_cast<int32_t>(object->type));
    return (object->flags & HLOFLAG_ACTIVE) ? &activeLists[cell] : &inactiveLists[cell];
}

// Visits objects until match answers true. When not interleaved, all active lists come before the
// inactive ones, so an active object wins over an inactive duplicate. match must not unlink the
// object, as its next pointer is read afterwards.
template <class F> CHLO* CHLOManager::Walk(int32_t interleaved, F match)
{
    ++s_ListWalks;
    for (int32_t pass = 0; pass < (interleaved ? 1 : 2); ++pass)
        for (int32_t s = 0; s < sideCount; ++s)
            for (int32_t t = 0; t < typeCount; ++t)
                for (int32_t list = 0; list < 2; ++list)
                {
                    if (!interleaved && list != pass)
                        continue;
                    for (CHLO* object = (list ? inactiveLists : activeLists)[Cell(s, t)]; object;
                         object = object->next)
                        if (match(object))
                            return object;
                }
    return nullptr;
}

CHLO* CHLOManager::CreateHLO(HLOPlacement* placement)
{
    if (!placement || placement->bytes[0] >= sideCount || !factory)
        return nullptr;
    CHLO* object = factory(placement);
    if (!object)
        return nullptr;
    // An object no list can hold would never be updated, found or freed.
    if (object->type >= typeCount || object->side >= sideCount)
    {
        ReportError("CHLOManager::CreateHLO : \"%s\" has type %u, outside the object lists", placement->name,
                    object->type);
        TrackedDelete("CHLOManager::CreateHLO", object);
        return nullptr;
    }
    Link(object);
    // The object is already in the inactive list; Deactivate relinks it there and, on the way,
    // hides its instance and ends its collision.
    if (!(object->flags & HLOFLAG_ACTIVE))
        Deactivate(object);
    return object;
}

CHLO* CreateHLO_callback(HLOPlacement* placement)
{
    if (!g_pHLOManager)
        return nullptr;
    g_pHLOManager->creationFlag = 0;
    return g_pHLOManager->CreateHLO(placement);
}

// Inserts before the first entry whose priority is not higher: with 5, 3, 1 in the list, a new 3
// goes between 5 and the old 3. A negative priority goes straight to the head.
void CHLOManager::Link(CHLO* object)
{
    CHLO** head = ListHead(object);
    if (!head)
        return;
    CHLO* passed = nullptr;
    if (object->listPriority >= 0)
        for (CHLO* walk = *head; walk && object->listPriority < walk->listPriority; walk = walk->next)
            passed = walk;
    CHLO** slot = passed ? &passed->next : head;
    object->next = *slot;
    *slot = object;
}

void CHLOManager::Unlink(CHLO* object)
{
    CHLO** head = ListHead(object);
    if (!head)
        return;
    for (CHLO** slot = head; *slot; slot = &(*slot)->next)
        if (*slot == object)
        {
            *slot = object->next;
            object->next = nullptr;
            return;
        }
}

void CHLOManager::Activate(CHLO* object)
{
    Unlink(object);
    object->flags |= HLOFLAG_ACTIVE;
    if (!object->zone)
        object->FindZone();
    if (object->instance)
    {
        object->instance->ShowTree();
        if (!(object->flags & HLOFLAG_NOT_COLLIDABLE))
            object->instance->SetCollidable(1, 1);
    }
    Link(object);
}

void CHLOManager::Deactivate(CHLO* object)
{
    // UpdateAll goes on from updateCursor. If A's Update deactivates the next object B, the cursor
    // moves to C here; left on B, it would follow B into the inactive list.
    if (object == updateCursor)
        updateCursor = object->next;
    Unlink(object);
    object->flags &= ~HLOFLAG_ACTIVE;
    if (object->instance)
    {
        object->instance->HideTree();
        object->instance->SetCollidable(0, 1);
    }
    Link(object);
}

// The setup handler runs at once for each side that has active objects of this type, with the list
// head; a side without any gets no call.
void CHLOManager::SetTypeHandlers(int32_t type, HLOHandler setupHandler, HLOHandler preUpdateHook)
{
    if (type < 0 || type >= typeCount)
        return;
    setupHandlers[type] = setupHandler;
    preUpdateHooks[type] = preUpdateHook;
    if (setupHandler)
        for (int32_t s = 0; s < sideCount; ++s)
            if (CHLO* head = activeLists[Cell(s, type)])
                setupHandler(head);
}

void CHLOManager::UpdateAll()
{
    for (int32_t s = 0; s < sideCount; ++s)
        for (int32_t t = 0; t < typeCount; ++t)
        {
            CHLO* object = activeLists[Cell(s, t)];
            if (!object)
                continue;
            if (preUpdateHooks[t])
                preUpdateHooks[t](object);
            while (object)
            {
                // Taken before Update, since an object that deactivates itself there is relinked
                // and its next pointer then leads into the inactive list.
                updateCursor = object->next;
                object->flags &= ~HLOFLAG_MOVED;
                object->Update();
                if (object->MovedSinceLastFrame())
                    object->flags |= HLOFLAG_MOVED;
                object->lastPosition = object->GetPosition();
                object = updateCursor;
            }
        }
    updateCursor = nullptr;
}

CHLO* CHLOManager::GetFirstActive(int32_t side, int32_t type)
{
    if (side < 0 || side >= sideCount || type < 0 || type >= typeCount)
        return nullptr;
    ++s_ListWalks;
    return activeLists[Cell(side, type)];
}

CHLO* CHLOManager::GetFirstInactive(int32_t side, int32_t type)
{
    if (side < 0 || side >= sideCount || type < 0 || type >= typeCount)
        return nullptr;
    return inactiveLists[Cell(side, type)];
}

// A negative side means all sides, and the first nonzero result ends the walk and is returned.
// function may deactivate its own object, as the next pointer is saved first, but not the one
// after it. With alsoInactive, an object deactivated this way is met again in the second pass.
int32_t CHLOManager::ForEachHLO(int32_t side, int32_t (*function)(CHLO*, void*), void* context,
                                int32_t alsoInactive)
{
    ++s_ListWalks;
    for (int32_t list = 0; list < (alsoInactive == 1 ? 2 : 1); ++list)
        for (int32_t s = 0; s < sideCount; ++s)
        {
            if (side >= 0 && s != side)
                continue;
            for (int32_t t = 0; t < typeCount; ++t)
                for (CHLO* object = (list ? inactiveLists : activeLists)[Cell(s, t)]; object;)
                {
                    CHLO* following = object->next;
                    if (const int32_t result = function(object, context))
                        return result;
                    object = following;
                }
        }
    return 0;
}

void NotifyAllActiveHLOs()
{
    if (!g_pHLOManager)
        return;
    g_pHLOManager->ForEachHLO(
        -1,
        [](CHLO* object, void*)
        {
            object->OnWorldChanged();
            return 0;
        },
        nullptr, 0);
}

namespace
{
int32_t InstanceMasked(const CHLO* object, uint32_t mask)
{
    return object->instance && (object->instance->m_Flags & mask);
}
} // namespace

// which is a bit mask: 1 counts active objects, 2 inactive ones, 3 both. A negative side counts
// all sides.
int32_t CHLOManager::CountHLOs(int32_t type, int32_t which, int32_t side, uint32_t mask)
{
    if (type < 0 || type >= typeCount)
        return 0;
    ++s_ListWalks;
    int32_t count = 0;
    for (int32_t s = 0; s < sideCount; ++s)
    {
        if (side >= 0 && s != side)
            continue;
        for (int32_t list = 0; list < 2; ++list)
        {
            if (!(which & (1 << list)))
                continue;
            for (CHLO* object = (list ? inactiveLists : activeLists)[Cell(s, type)]; object;
                 object = object->next)
                count += !InstanceMasked(object, mask);
        }
    }
    return count;
}

uint8_t* CHLOManager::FoldHLOs(uint8_t* accumulator, uint32_t mask)
{
    for (int32_t i = 0; i < typeCount; ++i)
    {
        // Starts with the last type and then goes on from the first: with 4 types the order is 3,
        // 0, 1, 2.
        const int32_t t = (i + typeCount - 1) % typeCount;
        for (int32_t s = 0; s < sideCount; ++s)
            for (int32_t list = 0; list < 2; ++list)
                for (CHLO* object = (list ? inactiveLists : activeLists)[Cell(s, t)]; object;
                     object = object->next)
                    if (!InstanceMasked(object, mask) && saveCallback)
                        accumulator = saveCallback(object, accumulator);
    }
    return accumulator;
}

// One above the largest ID in use, so gaps are not filled: 0, 3 and 7 give 8. Without objects the
// answer is 0.
HLOID CHLOManager::NextFreeID()
{
    HLOID largest = -1;
    Walk(1,
         [&](CHLO* object)
         {
             if (object->id > largest)
                 largest = object->id;
             return false;
         });
    return largest + 1;
}

// IDs already given are kept, and the others are numbered in walk order. With 0 and 7 taken, two
// new objects get 8 and 9 and the answer is 10.
HLOID CHLOManager::AssignIDs()
{
    HLOID nextID = NextFreeID();
    Walk(1,
         [&](CHLO* object)
         {
             if (object->id == HLOID_UNASSIGNED)
                 object->id = nextID++;
             return false;
         });
    return nextID;
}

// Makes a snapshot: an object created later is not in the table until it is built again. A largest
// ID of 7 gives 8 slots; above MAX_LOOKUP_ID there is no table and GetHLOByID walks the lists.
int32_t CHLOManager::BuildIDLookupArray()
{
    uint32_t largest = 0;
    bool any = false;
    Walk(1,
         [&](CHLO* object)
         {
             if (object->id != HLOID_UNASSIGNED && (!any || uint32_t(object->id) > largest))
             {
                 largest = uint32_t(object->id);
                 any = true;
             }
             return false;
         });
    idArray.reset();
    if (largest > uint32_t(MAX_LOOKUP_ID))
        return 0;
    idArray = TrackedNewArray<CHLO*>("CHLOManager::BuildIDLookupArray", MEMCAT_DEFAULT, size_t(largest) + 1);
    if (!idArray)
        return 0;
    topID = int32_t(largest);
    // Active lists come first and the first entry is kept, so of two objects with the same ID an
    // active one gets the slot.
    Walk(0,
         [&](CHLO* object)
         {
             if (object->id != HLOID_UNASSIGNED && !(object->flags & HLOFLAG_NO_ID_LOOKUP) &&
                 uint32_t(object->id) <= largest && !idArray[size_t(object->id)])
                 idArray[size_t(object->id)] = object;
             return false;
         });
    return 1;
}

// Once there is a table, it alone decides: an object with HLOFLAG_NO_ID_LOOKUP is not found, while
// the list walk used without a table does find it.
CHLO* CHLOManager::GetHLOByID(HLOID id)
{
    if (!idArray)
        return FindByID(id);
    if (id == HLOID_UNASSIGNED || uint32_t(id) > uint32_t(topID))
        return nullptr;
    return idArray[size_t(id)];
}

CHLO* CHLOManager::GetTypedHLOByID(HLOID id, int32_t, int32_t)
{
    return GetHLOByID(id);
}

int32_t CHLOManager::IsValidID(HLOID id)
{
    // Without a table the answer is 0, even for an ID that GetHLOByID would find by walking.
    return idArray && id >= 0 && id <= topID && idArray[size_t(id)];
}

CHLO* CHLOManager::FindByID(HLOID id)
{
    if (id == HLOID_UNASSIGNED)
        return nullptr;
    for (int32_t s = 0; s < sideCount; ++s)
        for (int32_t t = 0; t < typeCount; ++t)
            if (CHLO* found = FindByIDInList(id, s, t))
                return found;
    return nullptr;
}

CHLO* CHLOManager::FindByIDInList(HLOID id, int32_t side, int32_t type)
{
    if (side < 0 || side >= sideCount || type < 0 || type >= typeCount)
        return nullptr;
    ++s_ListWalks;
    for (int32_t list = 0; list < 2; ++list)
        for (CHLO* object = (list ? inactiveLists : activeLists)[Cell(side, type)]; object;
             object = object->next)
            if (object->id == id)
                return object;
    return nullptr;
}

// Active objects of all cells are tried before inactive ones, unlike in FindByKey, so with a
// shared key the two may settle on different objects.
HLOID CHLOManager::GetIDByKey(uint32_t key)
{
    CHLO* found = Walk(0, [&](CHLO* object) { return object->key == key; });
    return found ? found->id : HLOID_UNASSIGNED;
}

CHLO* CHLOManager::FindByKey(uint32_t key)
{
    return Walk(1, [&](CHLO* object) { return object->key == key; });
}

void CHLOManager::PurgeHLOs()
{
    const size_t cells = size_t(sideCount) * typeCount;
    if (g_pSoundManager)
        for (size_t c = 0; c < cells; ++c)
            for (int32_t list = 0; list < 2; ++list)
                for (CHLO* object = (list ? inactiveLists : activeLists)[c]; object; object = object->next)
                    if (object->soundKey)
                        g_pSoundManager->StopKey(object->soundKey);
    for (size_t c = 0; c < cells; ++c)
        for (int32_t list = 0; list < 2; ++list)
        {
            CHLO*& head = (list ? inactiveLists : activeLists)[c];
            while (CHLO* object = head)
            {
                // The list moves on before the delete, as the next pointer is gone with the
                // object.
                head = object->next;
                TrackedDelete("CHLOManager::PurgeHLOs", object);
            }
        }
    idArray.reset();
}
