// The object manager: list order, activation, the per-frame update, IDs and look-ups.

#include "units/objects/HLOManager.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Tests the object manager's lists, one active and one inactive for each pair of side and type.
// The fixture installs a manager of three sides and ten types as the global one, with a factory
// whose objects log their updates through this pointer. Tests create objects from placements,
// change their state or side, and then check list order, update order or look-up results. The
// pointer is set only between SetUp and TearDown; outside that an update logs nothing.
std::vector<CHLO*>* s_Updated = nullptr;

// An object that records its updates and may deactivate another during its own.
class RecordingHLO : public CHLO
{
public:
    using CHLO::CHLO;
    // Logs itself before deactivating the other object, so the log holds the call order even when
    // the object takes itself out of the list.
    void Update() override
    {
        if (s_Updated)
            s_Updated->push_back(this);
        if (deactivateOnUpdate)
            deactivateOnUpdate->SetActive(0);
    }
    CHLO* deactivateOnUpdate = nullptr;
};

CHLO* Build(HLOPlacement* placement)
{
    return TrackedNew<RecordingHLO>("HLOManagerTest", MEMCAT_DEFAULT, *placement, nullptr).release();
}

class HLOManagerLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = TrackedNew<CHLOManager>("HLOManagerTest", MEMCAT_DEFAULT, 3, 10, 1);
        manager->factory = Build;
        g_pHLOManager = manager.get();
        s_Updated = &updated;
    }
    void TearDown() override
    {
        // gtest calls TearDown before it destroys the fixture's members, so neither global is left
        // pointing at a dead vector or manager.
        s_Updated = nullptr;
        g_pHLOManager = nullptr;
    }

    // The defaults give an active object with ID -1, which AssignIDs later replaces with a real
    // one. CreateHLO_callback takes no manager, so SetUp must have installed the global one first.
    CHLO* Make(uint8_t side, uint32_t type, int8_t priority, uint32_t flags = HLOFLAG_ACTIVE, HLOID id = -1,
               uint32_t key = 0)
    {
        HLOPlacement placement{};
        placement.bytes[0] = side;
        placement.objectType = type;
        placement.bytes[1] = priority;
        placement.objectFlags = flags;
        placement.id = id;
        placement.key = key;
        return CreateHLO_callback(&placement);
    }

    std::vector<CHLO*> List(CHLO* head)
    {
        std::vector<CHLO*> objects;
        for (; head; head = head->next)
            objects.push_back(head);
        return objects;
    }

    TrackedPtr<CHLOManager> manager;
    std::vector<CHLO*> updated;
};
} // namespace

TEST_F(HLOManagerLists, PrioritiesOrderEachListAndNegativeGoesToTheHead)
{
    CHLO* five = Make(0, 2, 5);
    CHLO* threeA = Make(0, 2, 3);
    CHLO* threeB = Make(0, 2, 3);
    CHLO* three = Make(0, 2, 3);
    // A new object goes in front of the first one whose priority is not higher than its own, so
    // equal priorities come out newest first.
    EXPECT_EQ(List(manager->GetFirstActive(0, 2)), (std::vector<CHLO*>{five, three, threeB, threeA}));
    CHLO* head = Make(0, 2, -1);
    EXPECT_EQ(manager->GetFirstActive(0, 2), head);
    // A head with a negative priority stops the walk at once.
    CHLO* seven = Make(0, 2, 7);
    EXPECT_EQ(manager->GetFirstActive(0, 2), seven);
}

TEST_F(HLOManagerLists, CreationRefusesBadSidesAndKeepsInactivePlacementsInactive)
{
    // Sides run from 0 to 2 and types from 0 to 9; creating on side 3 gives null, and so do the
    // list look-ups with side -1 or type 10 below.
    EXPECT_EQ(Make(3, 2, 0), nullptr);
    CHLO* sleeping = Make(1, 7, 0, 0);
    ASSERT_NE(sleeping, nullptr);
    EXPECT_EQ(manager->GetFirstActive(1, 7), nullptr);
    EXPECT_EQ(manager->GetFirstInactive(1, 7), sleeping);
    EXPECT_EQ(manager->GetFirstActive(-1, 7), nullptr);
    EXPECT_EQ(manager->GetFirstInactive(1, 10), nullptr);
}

TEST_F(HLOManagerLists, ActivationMovesBetweenListsAndStampsTheTimeOnce)
{
    CHLO* object = Make(2, 8, 0, 0);
    object->SetActive(1);
    EXPECT_EQ(manager->GetFirstActive(2, 8), object);
    EXPECT_EQ(manager->GetFirstInactive(2, 8), nullptr);
    EXPECT_TRUE(object->flags & HLOFLAG_ACTIVE);
    // A marker value: a second SetActive(1) on an active object must not stamp the time again.
    object->activationTime = 1234;
    object->SetActive(1);
    EXPECT_EQ(object->activationTime, 1234u);
    object->SetActive(0);
    EXPECT_EQ(manager->GetFirstActive(2, 8), nullptr);
    EXPECT_EQ(manager->GetFirstInactive(2, 8), object);
    EXPECT_EQ(manager->CountHLOs(8, 3, -1, 0), 1);
    EXPECT_EQ(manager->CountHLOs(8, 1, -1, 0), 0);
}

TEST_F(HLOManagerLists, SideChangesRelinkIntoTheNewSidesList)
{
    CHLO* object = Make(0, 3, 0);
    object->SetSide(2);
    EXPECT_EQ(manager->GetFirstActive(0, 3), nullptr);
    EXPECT_EQ(manager->GetFirstActive(2, 3), object);
    // A side no list exists for is refused: the object stays where it is.
    object->SetSide(3);
    EXPECT_EQ(object->side, 2);
    EXPECT_EQ(manager->GetFirstActive(2, 3), object);
}

TEST_F(HLOManagerLists, UpdateRunsSidesOuterTypesInnerAndSurvivesDeactivation)
{
    CHLO* lateSide = Make(1, 0, 0);
    CHLO* lateType = Make(0, 9, 0);
    CHLO* first = Make(0, 2, 2);
    auto* deactivating = static_cast<RecordingHLO*>(Make(0, 2, 1));
    CHLO* skipped = Make(0, 2, 0);
    CHLO* last = Make(0, 2, -2);
    // "last" went to the head; order: last, first, deactivating, skipped.
    deactivating->deactivateOnUpdate = skipped;
    // The skipped object is taken out while its predecessor updates, so the manager must not go on
    // to a successor it picked before the call.
    manager->UpdateAll();
    EXPECT_EQ(updated, (std::vector<CHLO*>{last, first, deactivating, lateType, lateSide}));
    updated.clear();
    // Deactivating itself continues with its successor.
    deactivating->deactivateOnUpdate = deactivating;
    skipped->SetActive(1);
    manager->UpdateAll();
    EXPECT_EQ(updated.size(), 6u);
    EXPECT_EQ(manager->GetFirstInactive(0, 2), deactivating);
}

TEST_F(HLOManagerLists, IdsAreAssignedAfterTheHighestAndLookedUpByArrayOrWalk)
{
    CHLO* seven = Make(0, 1, 0, HLOFLAG_ACTIVE, 7);
    CHLO* a = Make(1, 2, 0);
    CHLO* b = Make(0, 5, 0, 0);
    // IDs continue from the highest in use, 7, and the result is the next free one. Side 0 is
    // numbered before side 1, so b gets 8 though it was created after a.
    EXPECT_EQ(manager->AssignIDs(), 10);
    EXPECT_EQ(b->id, 8);
    EXPECT_EQ(a->id, 9);
    // Before the array exists the look-up walks the lists.
    EXPECT_EQ(manager->GetHLOByID(9), a);
    CHLO* hidden = Make(2, 2, 0, HLOFLAG_ACTIVE | HLOFLAG_NO_ID_LOOKUP, 3);
    CHLO* twin = Make(0, 0, 0, 0, 7);
    ASSERT_EQ(manager->BuildIDLookupArray(), 1);
    // Two objects share ID 7; the array answers with the active one, not the inactive twin.
    EXPECT_EQ(manager->GetHLOByID(7), seven);
    EXPECT_NE(manager->GetHLOByID(7), twin);
    EXPECT_EQ(manager->GetHLOByID(3), nullptr);
    EXPECT_EQ(manager->FindByID(3), hidden);
    EXPECT_EQ(manager->GetHLOByID(-1), nullptr);
    EXPECT_EQ(manager->GetHLOByID(-5), nullptr);
    EXPECT_EQ(manager->GetHLOByID(11), nullptr);
    EXPECT_EQ(manager->IsValidID(8), 1);
    EXPECT_EQ(manager->IsValidID(4), 0);
    // Objects spawned later stay out of the array.
    CHLO* late = Make(0, 2, 0, HLOFLAG_ACTIVE, 5);
    EXPECT_EQ(manager->GetHLOByID(5), nullptr);
    EXPECT_EQ(manager->FindByID(5), late);
}

TEST_F(HLOManagerLists, AnArrayAboveAThousandIsRefusedAndLookUpsWalk)
{
    CHLO* far = Make(0, 2, 0, HLOFLAG_ACTIVE, 1001);
    EXPECT_EQ(manager->BuildIDLookupArray(), 0);
    EXPECT_EQ(manager->GetHLOByID(1001), far);
}

TEST_F(HLOManagerLists, KeysFindTheFirstObjectAndItsId)
{
    Make(0, 2, 0, 0, 4, 0xabc);
    CHLO* active = Make(1, 2, 0, HLOFLAG_ACTIVE, 6, 0xabc);
    // GetIDByKey prefers the active object on side 1, while FindByKey stops at the inactive one on
    // side 0.
    EXPECT_EQ(manager->GetIDByKey(0xabc), 6);
    // The key search takes each cell's active list, then its inactive list.
    EXPECT_EQ(manager->FindByKey(0xabc)->id, 4);
    EXPECT_EQ(manager->GetIDByKey(0x123), -1);
    EXPECT_EQ(manager->FindByKey(0x123), nullptr);
    (void)active;
}

TEST_F(HLOManagerLists, SetUpHandlersRunOnEachSidesActiveHeadAndPurgeEmptiesAll)
{
    // Static, so the lambda below can reach it without a capture; it outlives the test, hence the
    // clearing.
    static std::vector<CHLO*> heads;
    heads.clear();
    CHLO* doorA = Make(0, 7, 0);
    Make(1, 7, 0, 0);
    CHLO* doorC = Make(2, 7, 0);
    manager->SetTypeHandlers(
        7, [](CHLO* head) { heads.push_back(head); }, nullptr);
    // Side 1 has only an inactive door, so the handler is not called for it.
    EXPECT_EQ(heads, (std::vector<CHLO*>{doorA, doorC}));
    manager->PurgeHLOs();
    EXPECT_EQ(manager->CountHLOs(7, 3, -1, 0), 0);
    EXPECT_EQ(manager->FindByID(0), nullptr);
}
