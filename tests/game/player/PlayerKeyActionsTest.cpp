// The ACTION key's context actions of keys, item exchange and dropped
// explosives over hand-made layouts: a locked door in the soldier's way with
// or without its key, a locked vehicle, a dead or living comrade in front of
// him, a dropped explosive near him with a bomb defusing kit in hand; and
// what pressing ACTION (or FIRE) does with each.

#include "game/ContextActionWorld.h"
#include "support/files/ItemRecords.h"
#include "units/objects/HLODoor.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks which context action the player's soldier is offered and what carrying it out changes. A
// test lays out a door, vehicle, comrade or charge, then Offered() returns the action's number, 0
// for none, and Offered(true) also executes it. Locks pair a key's item id with the id of the
// locked object in a list owned by the fixture. Items belong to the fixture or the test, while
// soldiers hold bare pointers to them, so those pointers are cleared before the world goes down.
constexpr int32_t KEY_ID = 555;
constexpr int32_t DOOR_ID = 900;

class PlayerKeyActions : public ContextActionWorld
{
protected:
    void SetUp() override
    {
        ContextActionWorld::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failed base SetUp would
        // otherwise run on into the lines below with no soldier.
        if (HasFatalFailure())
            return;
        g_pKeyLockList = &locks;
        InstallPlayerContextLinks();
        // His standard kit could bring offers of its own, such as a reload, and hide the one under
        // test.
        EmptyHands(soldier);
        player.CreateWeaponScreen();
        keyRecord = TestItemRecord(STAT_KEY);
        kitRecord = TestItemRecord(STAT_BOMB_DEFUSING_KIT);
        rifleRecord = TestWeaponRecord(WEAPON_ASSAULT_RIFLE);
        chargeRecord = TestWeaponRecord(WEAPON_C4_CHARGE);
    }
    void TearDown() override
    {
        player.DestroyScreens();
        for (CHLOGrunt* s : placed)
            EmptyHands(s);
        // TearDown runs even when SetUp stopped early, and then there may be no soldier.
        if (soldier)
        {
            soldier->doorInPassage = nullptr;
            // A test that ends at a failed ASSERT never reaches its own cleanup, so the tracked
            // explosives are dropped here as well.
            for (CHLOWeapon*& dropped : soldier->droppedWeapons)
                dropped = nullptr;
            EmptyHands(soldier);
        }
        // A global that the comrade test switches off for one row; setting it here keeps an early
        // end from carrying over to the next test.
        g_ItemTransferSwitch = 1;
        ContextActionWorld::TearDown();
    }
    static void EmptyHands(CHLOGrunt* s)
    {
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            s->inventory[slot] = nullptr;
        s->heldItem = s->previousItem = nullptr;
    }
    // The fixture owns the item and the soldier gets a bare pointer; a growing vector moves the
    // owners, not the items, so earlier pointers stay good. The id matters for keys, because the
    // lock list is matched against it.
    CHLOItem* Carry(CHLOGrunt* who, int32_t slot, const InventoryStats* record, uint32_t count, int32_t id)
    {
        items.push_back(MakeTestItem("PlayerKeyActionsTest", record, count));
        CHLOItem* item = items.back().get();
        item->id = id;
        item->owner = who;
        who->inventory[slot] = item;
        return item;
    }
    CHLOGrunt* Comrade(float z, float health)
    {
        CHLOGrunt* other = Place("SAS_Sniper", 0, 3);
        other->instance->SetPosition(FVEC3(0.0f, 0.0f, z), 0);
        other->instance->m_LastDrawnFrame = g_RenderFrame;
        EmptyHands(other);
        other->health = health;
        // Remembered so that TearDown empties his hands too, before the items are destroyed.
        placed.push_back(other);
        return other;
    }
    // May return null, which the caller has to check. The tests position the door through its
    // instance, so one is supplied if the door came without it.
    CHLODoor* Door()
    {
        CHLODoor* door = MakePackDoor("Door_Wood", DOOR_ID);
        // A door without a use point: only his key action reaches it.
        if (door)
            door->doorFlags &= ~(DOOR_AUTO_OPEN | DOOR_AUTO_CLOSE);
        if (door && !door->instance)
            door->instance =
                bodies.emplace_back(TrackedNew<CEnvInstance>("PlayerKeyActionsTest", MEMCAT_DEFAULT)).get();
        return door;
    }
    // Keeps the order of the script events, so position i here is the same event as
    // ScriptEvents()[i].
    std::vector<int32_t> CodesSent() const
    {
        std::vector<int32_t> codes;
        for (const auto& e : ScriptEvents())
            codes.push_back(e[0]);
        return codes;
    }

    std::vector<CHLOGrunt*> placed;
    CKeyLockList locks;
    InventoryStats keyRecord{}, kitRecord{};
    WeaponStats rifleRecord{}, chargeRecord{};
    std::vector<TrackedPtr<CHLOItem>> items;
};
} // namespace

TEST_F(PlayerKeyActions, KeyActionsALockedDoorInHisWayAsksForItsKey)
{
    CHLODoor* door = Door();
    ASSERT_NE(door, nullptr);
    door->instance->SetPosition(FVEC3(0.0f, 0.0f, 120.0f), 0);
    door->SetRotation(FVEC3(0.0f, 90.0f, 0.0f));
    soldier->doorInPassage = door;
    // Not locked: his interaction object offers nothing, and nothing else
    // counts while he has one (his rifle would offer a reload).
    CHLOItem* rifle = Carry(soldier, 0, &rifleRecord, 10, 41);
    soldier->heldItem = rifle;
    EXPECT_EQ(Offered(), 0u);

    // Ties the door to the key by their ids; from here on the same layout gives 14 or 13 instead
    // of nothing.
    ASSERT_EQ(locks.Add(KEY_ID, DOOR_ID, -1), 1);
    EXPECT_EQ(Offered(true), 14u) << "locked, and he carries no key";
    EXPECT_EQ(soldier->heldItem, rifle) << "the prompt alone";

    // Carrying the key in a slot is enough for the door: the rifle is still in hand when 13 is
    // offered.
    CHLOItem* key = Carry(soldier, 1, &keyRecord, 1, KEY_ID);
    ASSERT_EQ(Offered(), 13u);
    EXPECT_EQ(soldier->heldItem, rifle) << "offering changes nothing";
    EXPECT_EQ(player.m_pContextTarget, door);

    // ACTION: the key is taken in hand, the script hears it and may move the
    // pose; he stands 100 units back from that pose facing along it.
    Script() = [](int32_t code, int32_t* args)
    {
        if (code == 93)
        {
            // The argument slot holds a pointer to the position and not the position itself, so a
            // write through it moves the point the game goes on to use.
            float* position = *reinterpret_cast<float**>(args + 2);
            position[0] += 50.0f;
        }
    };
    // Drops the events of the earlier offers, since the checks below pick events by their
    // position.
    ScriptEvents().clear();
    ASSERT_EQ(Offered(true), 13u);
    EXPECT_EQ(soldier->heldItem, key);
    const std::vector<int32_t> codes = CodesSent();
    // Fatal, because the elements 1 and 2 are read next.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[1], 64) << "the key in hand is told";
    EXPECT_EQ(ScriptEvents()[1][0], 64);
    EXPECT_EQ(codes[2], 93) << "then the use position is offered";
    EXPECT_EQ(ScriptEvents()[2][1], DOOR_ID);
    EXPECT_EQ(soldier->useTarget, door);
    FVEC3 rotation;
    soldier->GetRotation(rotation);
    EXPECT_NEAR(rotation.y, 270.0f, 0.01f) << "the door's orientation turned by 180 degrees";
    // 100 units back against a facing of 270 degrees: +x from the moved point.
    EXPECT_NEAR(soldier->GetPosition().x, 150.0f, 0.5f);
    // The script moved x alone and a facing of 270 degrees has no z part, so z stays at the door's
    // 120, while x is 0 + 50 + 100 = 150.
    EXPECT_NEAR(soldier->GetPosition().z, 120.0f, 0.5f);
    EXPECT_EQ(locks.IsLocked(DOOR_ID), 1) << "the door opens at the end of his unlock action, not here";
}

TEST_F(PlayerKeyActions, KeyActionsALockedVehicleTakesTheKeyInHandAndFireAlsoUsesIt)
{
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_VEHICLE;
    placement.id = 700;
    // A plain object with the vehicle type and an id will do here, since the lock is found by the
    // id 700.
    auto vehicle = TrackedNew<CHLO>("PlayerKeyActionsTest", MEMCAT_DEFAULT, placement, nullptr, 0u);
    vehicle->type = HLOTYPE_VEHICLE;
    vehicle->id = 700;
    EXPECT_EQ(player.ChooseVehicleKeyAction(soldier, vehicle.get()), 0u) << "not locked";
    locks.Add(KEY_ID, 700, -1);
    EXPECT_EQ(player.ChooseVehicleKeyAction(soldier, vehicle.get()), 14u) << "nothing in hand";
    CHLOItem* wrong = Carry(soldier, 0, &keyRecord, 1, KEY_ID + 1);
    soldier->heldItem = wrong;
    EXPECT_EQ(player.ChooseVehicleKeyAction(soldier, vehicle.get()), 14u) << "another key in hand";
    CHLOItem* key = Carry(soldier, 1, &keyRecord, 1, KEY_ID);
    soldier->heldItem = key;
    ASSERT_EQ(player.ChooseVehicleKeyAction(soldier, vehicle.get()), 13u);
    // FIRE pressed carries out a key action as ACTION does.
    player.m_ContextAction = 13;
    player.m_ControlStates[CONTROL_ACTION] = 1;
    player.m_ControlStates[CONTROL_FIRE] = 6;
    player.ExecuteContextAction(soldier);
    // Unlike the door, which stays locked until his action ends, the vehicle is unlocked within
    // this call.
    EXPECT_EQ(locks.IsLocked(700), 0) << "the vehicle's lock entry is removed";
    EXPECT_EQ(soldier->heldItem, key);
}

TEST_F(PlayerKeyActions, KeyActionsADeadComradeGivesAndALivingOneTakes)
{
    CHLOItem* rifle = Carry(soldier, 0, &rifleRecord, 10, 41);
    soldier->heldItem = rifle;
    rifle->count = 30; // a full magazine: no reload on offer
    CHLOGrunt* dead = Comrade(150.0f, 0.0f);
    CHLOItem* charge = Carry(dead, 0, &chargeRecord, 1, 42);
    ASSERT_EQ(Offered(), 9u) << "a dead comrade in front of him with kit";

    // ACTION: the list opens on the dead man's items.
    ASSERT_EQ(Offered(true), 9u);
    EXPECT_EQ(player.m_TransferScreenOpen, 1);
    EXPECT_EQ(player.m_pTransferPartner, dead);
    ASSERT_NE(player.WeaponScreenItem(1061), nullptr);
    EXPECT_EQ(player.WeaponScreenItem(1061), charge);
    player.ShowItemScreen(0);

    // A dead man with nothing left offers nothing to take.
    dead->inventory[0] = nullptr;
    // Tested as "not 9" because some other action may still be offered.
    EXPECT_NE(Offered(), 9u);
    // Takes the dead man out of reach, so that the offers below depend on the living comrade
    // alone.
    dead->instance->SetPosition(FVEC3(0.0f, 0.0f, 5000.0f), 0);

    CHLOGrunt* living = Comrade(150.0f, 100.0f);
    ASSERT_EQ(Offered(), 10u) << "a living comrade in front of him";
    ASSERT_EQ(Offered(true), 10u);
    EXPECT_EQ(player.m_TransferScreenOpen, 1);
    EXPECT_EQ(player.m_pTransferPartner, living);
    EXPECT_EQ(player.WeaponScreenItem(1061), rifle) << "giving lists his own items";
    player.ShowItemScreen(0);

    struct Layout
    {
        float z;
        int32_t transfers;
        bool cookingAntiTank;
        uint32_t offered;
        const char* what;
    };
    // The first row is the case that works; the others change one condition at a time, so a 0
    // points at that condition.
    const Layout layouts[] = {
        {150.0f, 1, false, 10u, "in reach"},
        {201.0f, 1, false, 0u, "past 200 units"},
        {-150.0f, 1, false, 0u, "behind him"},
        {150.0f, 0, false, 0u, "item transfers switched off"},
        {150.0f, 1, true, 0u, "arming a delayed anti-tank weapon"},
    };
    WeaponStats delayed = TestWeaponRecord(WEAPON_ANTI_TANK_WITH_DELAY);
    CHLOItem* launcher = Carry(soldier, 2, &delayed, 1, 43);
    for (const Layout& layout : layouts)
    {
        living->instance->SetPosition(FVEC3(0.0f, 0.0f, layout.z), 0);
        g_ItemTransferSwitch = layout.transfers;
        soldier->heldItem = layout.cookingAntiTank ? launcher : rifle;
        // Pressed later than released, so the trigger counts as still held. Set in all rows, but
        // it matters just in the one where the launcher is in hand.
        launcher->triggerPressTime = 10;
        launcher->triggerReleaseTime = 0;
        EXPECT_EQ(Offered(), layout.offered) << layout.what;
    }
}

TEST_F(PlayerKeyActions, KeyActionsABombDefusingKitWorksOnADroppedExplosiveNearHim)
{
    CHLOItem* kit = Carry(soldier, 0, &kitRecord, 1, 44);
    soldier->heldItem = kit;
    auto made = MakeTestItem("PlayerKeyActionsTest", &chargeRecord, 1);
    auto* charge = static_cast<CHLOWeapon*>(made.get());
    charge->instance =
        bodies.emplace_back(TrackedNew<CEnvInstance>("PlayerKeyActionsTest", MEMCAT_DEFAULT)).get();
    charge->zone = soldier->zone;
    charge->flags |= HLOFLAG_ACTIVE;
    ASSERT_TRUE(charge->IsActive());
    EXPECT_EQ(Offered(), 0u) << "an explosive he does not track";
    // Being near and active gave 0 above; this pointer is what makes the same charge count.
    soldier->droppedWeapons[2] = charge;

    struct Layout
    {
        FVEC3 at;
        CHLOGrunt* owner;
        uint32_t offered;
        const char* what;
    };
    // The limit is strict: 149 is in, 150 is out. The third charge lies at the root of 100² +
    // 100², about 141 units, so it is in reach, and facing plays no part.
    const Layout layouts[] = {
        {FVEC3(0.0f, 0.0f, 149.0f), nullptr, 19u, "149 units away"},
        {FVEC3(0.0f, 0.0f, 150.0f), nullptr, 0u, "150 units away"},
        {FVEC3(-100.0f, 0.0f, -100.0f), nullptr, 19u, "behind him counts too"},
        {FVEC3(0.0f, 0.0f, 50.0f), soldier, 0u, "carried, not lying"},
    };
    for (const Layout& layout : layouts)
    {
        charge->instance->SetPosition(layout.at, 0);
        charge->owner = layout.owner;
        EXPECT_EQ(Offered(), layout.offered) << layout.what;
    }
    charge->owner = nullptr;
    charge->instance->SetPosition(FVEC3(0.0f, 0.0f, 50.0f), 0);
    soldier->heldItem = nullptr;
    EXPECT_EQ(Offered(), 0u) << "without the kit in hand";
    soldier->heldItem = kit;

    // ACTION: he starts working on it; the next ACTION stops him.
    clock.m_Time = 7000;
    ASSERT_EQ(Offered(true), 19u);
    // This flag marks him as working on the charge; with it set, the same layout offers 20,
    // stopping, instead of 19.
    EXPECT_NE(soldier->unitFlags & 0x8000000u, 0u);
    EXPECT_EQ(soldier->placedCharge, charge);
    // The start is stamped with the world clock, set to 7000 just before.
    EXPECT_EQ(soldier->chargeTime, 7000u);
    ASSERT_EQ(Offered(true), 20u);
    EXPECT_EQ(soldier->unitFlags & 0x8000000u, 0u);
    EXPECT_EQ(soldier->placedCharge, nullptr);
    // The charge is a local of this test and dies with it, so he must stop tracking it first.
    soldier->droppedWeapons[2] = nullptr;
}
