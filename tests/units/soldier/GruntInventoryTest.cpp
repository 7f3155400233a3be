// The soldier's inventory with the demo pack's stat tables and the game's
// factory: the merge rules of weapons, ammunition and medical kits, the 25
// slot limit, taking in hand, removing single-use weapons, emptying, and
// picking up and dropping through the soldier with the level events.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/HLOFactory.h"
#include "game/stats/StatTables.h"
#include "records/StatRecords.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each entry holds the event code and its first two arguments. The list is static because the
// sender hook captures nothing; SetUp clears it.
std::vector<std::vector<int32_t>>& InventoryEvents()
{
    static std::vector<std::vector<int32_t>> events;
    return events;
}
// What the level script answers to the drop and pick-up queries (-1: no
// script, the block's answer stands).
int32_t& QueryAnswer()
{
    static int32_t answer = -1;
    return answer;
}

class GruntInventoryWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both sets of links are saved before the pack starts and put back after it stops, so
        // nothing changed in between reaches a later test.
        savedItemLinks = g_ItemLinks;
        savedWeaponLinks = g_WeaponLinks;
        pack.Start("GruntInventoryTest");
        savedClock = g_pGameClock;
        clock.m_Time = 5000;
        g_pGameClock = &clock;
        savedSender = g_pfnHLOLevelEvent;
        InventoryEvents().clear();
        QueryAnswer() = -1;
        g_pfnHLOLevelEvent = [](int32_t code, int32_t* args)
        {
            // Recorded before the answer is written, so a query counts as raised whatever the
            // script says to it.
            InventoryEvents().push_back({code, args[0], args[1]});
            // The third argument is written for the two queries only, and only when a test has set
            // an answer; other events pass through unchanged.
            if ((code == GRUNTEVENT_QUERY_DROP_ITEM || code == GRUNTEVENT_QUERY_PICKUP) && QueryAnswer() >= 0)
                args[2] = QueryAnswer();
            return 0;
        };
        LocalSide = 0;
        // Made last, once the clock, the event hook and the pack he is built from are in place.
        soldier = MakePackSoldier("SAS_Rifleman", 0);
        ASSERT_NE(soldier, nullptr);
    }
    void TearDown() override
    {
        g_pfnHLOLevelEvent = savedSender;
        g_pGameClock = savedClock;
        pack.Stop();
        g_ItemLinks = savedItemLinks;
        g_WeaponLinks = savedWeaponLinks;
    }
    // An item lying in the level, made from its stat row, with a count.
    CHLOItem* Lying(const char* stat, int32_t statType, uint32_t count)
    {
        // The number rises with every item, so no two items of a test share an id and the checks
        // by id stay unambiguous.
        return MakeLyingPackItem(stat, statType, count, nextId++);
    }
    CHLOItem* Carried(const char* stat, int32_t statType, uint32_t count)
    {
        CHLOItem* item = Lying(stat, statType, count);
        // Getting the same item back means it was taken with a place of its own; a refusal gives
        // nullptr.
        EXPECT_EQ(soldier->AddInventoryItem(item, 1, 0), item) << stat;
        return item;
    }
    int32_t Slots() const { return soldier->CarriedCount(); }
    // Counts the recorded events with this code since the last SetUp.
    int32_t Raised(int32_t code) const
    {
        int32_t n = 0;
        for (const auto& e : InventoryEvents())
            n += e[0] == code ? 1 : 0;
        return n;
    }

    PackObjects pack;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    HLOLevelEventSender savedSender = nullptr;
    ItemLinks savedItemLinks{};
    WeaponLinks savedWeaponLinks{};
    CHLOGrunt* soldier = nullptr;
    // SetUp does not set this back, so the ids go on rising when a test runs SetUp again between
    // its cases.
    HLOID nextId = 100;
};

// What a pick-up gives: what he carried, what he picks up, and the counts
// and places afterwards.
struct MergeCase
{
    const char* name;
    const char* carriedStat;
    int32_t carriedType;
    // The unit depends on the item: rounds for a weapon, packs for ammunition, uses for a medical
    // kit.
    uint32_t carriedCount;
    const char* pickedStat;
    int32_t pickedType;
    uint32_t pickedCount;
    // Also the number of pick-up events expected, since a refused item raises none.
    int32_t accepted;        // the pick-up took
    int32_t mergedIntoCarry; // the carried item holds the result
    uint32_t carriedAfter;
    uint32_t pickedAfter;
    // Checked through the owner: 1 when the picked item now belongs to the soldier, 0 when it only
    // gave its count away or was refused.
    int32_t pickedInSlot;
    int32_t pickedActive; // still lying in the world, active
};
} // namespace

TEST_F(GruntInventoryWorld, PickUpsMergeByKind)
{
    // The demo's rifle magazine holds 30 rounds; a pack of rifle ammunition
    // is one magazine.
    const MergeCase cases[] = {
        {"a second rifle gives its rounds", "M16", STAT_WEAPON, 60, "M16", STAT_WEAPON, 30, 1, 1, 90, 0, 0,
         1},
        {"an empty second rifle is refused", "M16", STAT_WEAPON, 60, "M16", STAT_WEAPON, 0, 0, 0, 60, 0, 0,
         1},
        {"ammunition goes into its rifle", "M16", STAT_WEAPON, 30, "Rifle_Ammo", STAT_AMMO, 2, 1, 1, 90, 0, 0,
         0},
        {"ammunition joins a carried pack", "Rifle_Ammo", STAT_AMMO, 1, "Rifle_Ammo", STAT_AMMO, 3, 1, 1, 4,
         0, 0, 0},
        {"a second medical kit gives its uses", "MediKit", STAT_MEDI_KIT, 2, "MediKit", STAT_MEDI_KIT, 3, 1,
         1, 5, 0, 0, 0},
        {"a new kind takes a slot", "Pistol", STAT_WEAPON, 13, "Binoculars", STAT_BINOCULARS, 0, 1, 0, 13, 0,
         1, 0},
        {"a rifle takes the carried pack's rounds", "Rifle_Ammo", STAT_AMMO, 2, "M16", STAT_WEAPON, 30, 1, 0,
         2, 90, 1, 0},
    };
    // Ammunition turns into rounds in a weapon: a rifle with 30 that takes 2 packs has 30 + 2 * 30
    // = 90. In the last case the new rifle also shows 90, while the carried pack keeps its count
    // of 2.
    for (const MergeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each case first closes the world before it
        // and then opens its own, with a new soldier and an empty event list. The framework's own
        // TearDown closes the last one.
        TearDown();
        SetUp();
        CHLOItem* carried = Carried(c.carriedStat, c.carriedType, c.carriedCount);
        CHLOItem* picked = Lying(c.pickedStat, c.pickedType, c.pickedCount);
        ASSERT_TRUE(carried && picked);
        const int32_t took = soldier->PickUpWithMessage(picked);
        EXPECT_EQ(took, c.accepted);
        EXPECT_EQ(Raised(GRUNTEVENT_ITEM_PICKED_UP), c.accepted);
        // Only a case that merges into the carried item demands that he still has it; for the
        // others the second half makes the check true.
        EXPECT_EQ(soldier->HasItemWithID(carried->GetId()) || !c.mergedIntoCarry, 1);
        EXPECT_EQ(carried->GetCount(), c.carriedAfter);
        EXPECT_EQ(picked->GetCount(), c.pickedAfter);
        EXPECT_EQ(picked->owner == soldier, c.pickedInSlot == 1);
        EXPECT_EQ(picked->IsActive(), c.pickedActive);
    }
}

TEST_F(GruntInventoryWorld, TheMedicalKitCountFollowsTheCarriedKit)
{
    CHLOItem* kit = Carried("MediKit", STAT_MEDI_KIT, 2);
    EXPECT_EQ(soldier->mediKitCount, 2);
    soldier->PickUpWithMessage(Lying("MediKit", STAT_MEDI_KIT, 3));
    EXPECT_EQ(soldier->mediKitCount, 5);
    // Taken from the item directly, not through the soldier, so his own count can only be right if
    // the kit passes the change on.
    kit->SubtractCount(1);
    EXPECT_EQ(soldier->mediKitCount, 4) << "the carried kit writes its count into its carrier";
    EXPECT_EQ(soldier->FindMediKit(), kit);
}

TEST_F(GruntInventoryWorld, TwentyFiveSlotsHoldNoMoreButAmmunitionStillMerges)
{
    // The rifle must be in before the slots fill up: the ammunition below can be taken only
    // because it needs no slot.
    CHLOItem* rifle = Carried("M16", STAT_WEAPON, 30);
    // Binoculars do not merge, so each pair takes a slot until all 25 are used. The assertion also
    // ends the loop if one is refused, as the number of slots would then never grow.
    while (Slots() < GRUNT_INVENTORY_SLOTS)
        ASSERT_NE(soldier->AddInventoryItem(Lying("Binoculars", STAT_BINOCULARS, 0), 0, 0), nullptr);
    CHLOItem* radio = Lying("Radio", STAT_RADIO, 0);
    EXPECT_EQ(soldier->CanPickUp(radio), 0);
    EXPECT_EQ(soldier->PickUpWithMessage(radio), 0);
    EXPECT_EQ(radio->IsActive(), 1) << "a refused item stays in the world";
    EXPECT_EQ(radio->owner, nullptr);
    // One pack is one magazine, so the rifle goes from 30 to 60 rounds while the number of slots
    // in use stays the same.
    CHLOItem* ammo = Lying("Rifle_Ammo", STAT_AMMO, 1);
    EXPECT_EQ(soldier->CanPickUp(ammo), 1);
    EXPECT_EQ(soldier->PickUpWithMessage(ammo), 1);
    EXPECT_EQ(rifle->GetCount(), 60u);
    EXPECT_EQ(Slots(), GRUNT_INVENTORY_SLOTS);
}

TEST_F(GruntInventoryWorld, PickingUpAWeaponTakesItInHandAndDroppingPutsItBack)
{
    CHLOItem* fist = Carried("Fist", STAT_WEAPON, 0);
    // The fist has to be in hand first: it is the reason the rifle is taken up at once, and it
    // becomes the previous item.
    soldier->EquipItem(fist);
    CHLOItem* rifle = Lying("M16", STAT_WEAPON, 30);
    ASSERT_EQ(soldier->FindNearestPickup(), rifle) << "the rifle lies at his feet, in his zone";
    ASSERT_EQ(soldier->PickUpWithMessage(rifle), 1);
    EXPECT_EQ(soldier->heldItem, rifle) << "a weapon picked up with a fist in hand is taken in hand";
    EXPECT_EQ(soldier->previousItem, fist);
    EXPECT_EQ(rifle->IsActive(), 0) << "carried items are inactive";
    EXPECT_EQ(rifle->owner, soldier);

    // An answer of 0 refuses the drop; -1 further down leaves the block's own answer standing.
    QueryAnswer() = 0;
    EXPECT_EQ(soldier->DropItem(rifle, 0), 0) << "the level script keeps the rifle with him";
    EXPECT_EQ(soldier->heldItem, rifle);
    QueryAnswer() = -1;
    EXPECT_EQ(soldier->DropItem(fist, 0), 0) << "the fist is never dropped";
    ASSERT_EQ(soldier->DropItem(rifle, 0), 1);
    EXPECT_EQ(soldier->heldItem, nullptr);
    EXPECT_EQ(rifle->owner, nullptr);
    EXPECT_EQ(rifle->IsActive(), 1);
    EXPECT_EQ(soldier->HasItemWithID(rifle->GetId()), 0);
    // One query for the drop the script refused and one for the drop that went through: the fist
    // was turned down without asking.
    EXPECT_EQ(Raised(GRUNTEVENT_QUERY_DROP_ITEM), 2);
    EXPECT_EQ(Raised(GRUNTEVENT_ITEM_DROPPED), 1);

    soldier->EquipItem(fist);
    soldier->RestorePreviousItem();
    EXPECT_EQ(soldier->heldItem, fist) << "the dropped rifle is no longer his to take back";
}

TEST_F(GruntInventoryWorld, RemovingAHeldChargeLeavesTheOtherPiecesInHand)
{
    // The two pieces here and the one added below make three, and the checks follow them: 3 and 0
    // after the merge, 1 and 2 after the removal.
    CHLOItem* first = Carried("C4", STAT_WEAPON, 2);
    EXPECT_EQ(soldier->AddInventoryItem(Lying("C4", STAT_WEAPON, 0), 0, 0), nullptr)
        << "an empty charge is refused";
    CHLOItem* second = Lying("C4", STAT_WEAPON, 1);
    ASSERT_EQ(soldier->AddInventoryItem(second, 0, 0), second)
        << "single-use weapons keep items of their own";
    EXPECT_EQ(first->GetCount(), 3u) << "its pieces went to the carried charge";
    EXPECT_EQ(second->GetCount(), 0u);
    CHLOItem* const before = Carried("M16", STAT_WEAPON, 30);
    // Taking the rifle in hand before the charge makes it the previous item, which the removal
    // must leave alone.
    soldier->EquipItem(before);
    soldier->EquipItem(first);
    // The removed charge goes with a single piece. The other two move to the second charge, which
    // takes its place in his hand, so nothing is lost from the three.
    soldier->RemoveInventoryItem(first, 1, 0);
    EXPECT_EQ(first->GetCount(), 1u);
    EXPECT_EQ(second->GetCount(), 2u);
    EXPECT_EQ(soldier->heldItem, second);
    EXPECT_EQ(soldier->previousItem, before) << "what he held before the charges is still the one to put back";
}

// The last use of a medical kit puts the kit away only from his hand: used
// up from the weapon screen, the weapon he holds stays where it is.
TEST_F(GruntInventoryWorld, AUsedUpKitIsPutAwayOnlyFromHisHand)
{
    CHLOItem* fist = Carried("Fist", STAT_WEAPON, 0);
    CHLOItem* rifle = Carried("M16", STAT_WEAPON, 30);
    CHLOItem* kit = Carried("MediKit", STAT_MEDI_KIT, 1);
    struct Case
    {
        const char* what;
        bool kitInHand;
    };
    const Case cases[] = {
        {"used from the weapon screen with the rifle in hand", false},
        {"used from his hand", true},
    };
    for (const Case& c : cases)
    {
        // Both cases use the same kit, and the first one empties it, so its single use is given
        // back here.
        kit->SetCount(1);
        // The order decides what lies behind the hand. With the rifle held, the fist is the
        // previous item, so a wrong putting away would bring up the fist. With the kit taken up
        // after the rifle, the rifle is the previous item and comes back. Both cases must
        // therefore end with the rifle.
        soldier->EquipItem(fist);
        soldier->EquipItem(rifle);
        if (c.kitInHand)
            soldier->EquipItem(kit);
        // Half his health leaves room for a heal, and the pending heal is cleared so that nothing
        // carries over from the case before.
        soldier->health = soldier->GetMaxHealth() * 0.5f;
        soldier->pendingHeal = 0.0f;
        // Moving the clock on gives each case a time of its own, so the heal time checked below
        // cannot be the one left by the earlier case.
        clock.m_Time += 60000;
        kit->UseOn(soldier, soldier, 0);
        EXPECT_EQ(kit->GetCount(), 0u) << c.what;
        EXPECT_EQ(soldier->healTime, clock.m_Time) << c.what << ": the heal is given";
        EXPECT_EQ(soldier->heldItem, rifle) << c.what;
    }
}

TEST_F(GruntInventoryWorld, EmptyingKeepsTheFistTheKitAndTheGrenades)
{
    CHLOItem* fist = Carried("Fist", STAT_WEAPON, 0);
    CHLOItem* kit = Carried("MediKit", STAT_MEDI_KIT, 3);
    CHLOItem* grenade = Carried("Grenade", STAT_WEAPON, 2);
    CHLOItem* rifle = Carried("M16", STAT_WEAPON, 30);
    // With 0 the fist, the kit and the grenades keep their places, but the counts of the last two
    // drop to zero; the rifle loses its owner altogether.
    soldier->EmptyInventory(0);
    EXPECT_TRUE(soldier->HasItemWithID(fist->GetId()));
    EXPECT_EQ(soldier->FindMediKit(), kit);
    EXPECT_EQ(kit->GetCount(), 0u);
    EXPECT_EQ(grenade->owner, soldier);
    EXPECT_EQ(grenade->GetCount(), 0u);
    EXPECT_EQ(rifle->owner, nullptr);
    EXPECT_EQ(soldier->HasUsableItem(0), 0) << "nothing usable is left";
    // With 1 even the fist goes.
    soldier->EmptyInventory(1);
    EXPECT_EQ(fist->owner, nullptr);
}
