// The item script functions, called through the script function table as a
// level script calls them, against a rifleman of the demo pack who also
// carries a medical kit, binoculars and three grenades.

#include "script/ScriptFuncs.h"
#include "script/UnitScriptWorld.h"

#include "game/GameOptions.h"

#include <functional>
#include <string>

namespace
{
// Calls the item slots on real items in a soldier's inventory and checks the answer, the state of
// the item or soldier, and the warning logged. SetUp builds the base world, fills the inventory,
// rebuilds the id lookup and clears the log, in that order. Slots are given ids and not pointers,
// so an object made or renumbered in a test must be in the manager's lookup before a slot can find
// it. Refused calls are expected to answer 0, log a reason and leave the state as it was.
class ItemSlots : public UnitScriptWorld
{
protected:
    void SetUp() override
    {
        UnitScriptWorld::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone; without this check
        // the code below would go on with a world that is half built.
        if (HasFatalFailure())
            return;
        const struct
        {
            const char* stat;
            int32_t statType;
            uint32_t count;
            HLOID id;
        } carried[] = {
            {"MediKit", STAT_MEDI_KIT, 1, 1401},
            {"Binoculars", STAT_BINOCULARS, 0, 1402},
            {"Grenade", STAT_WEAPON, 3, 1403},
        };
        for (const auto& c : carried)
        {
            CHLOItem* item = MakeLyingPackItem(c.stat, c.statType, c.count, c.id);
            ASSERT_NE(item, nullptr) << c.stat;
            // A null return means the soldier did not take the item, and the tests would then look
            // for something he lacks.
            ASSERT_NE(soldier->AddInventoryItem(item, 1, 1), nullptr) << c.stat;
        }
        // The items have their ids by now; the slots look objects up by id, so the lookup is
        // rebuilt after the last one is added.
        pack.manager->BuildIDLookupArray();
        // Drops what the setup logged, so a test that expects no warnings sees just those of its
        // own calls.
        log->Clear();
    }
    void TearDown() override
    {
        // This array is global and outlives the fixture. Its entries are cleared before the base
        // takes the world down, so none is left pointing at a unit of this test.
        for (CHLO*& unit : SavedPlayerUnits)
            unit = nullptr;
        UnitScriptWorld::TearDown();
    }
    // Gives the first item of that stat type in slot order, or null. Slots can be empty, hence the
    // null check before the item is asked.
    CHLOItem* Carried(int32_t statType)
    {
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
            if (soldier->inventory[i] && soldier->inventory[i]->StatType() == statType)
                return soldier->inventory[i];
        return nullptr;
    }
    // Asks the item itself whether it is a hand grenade, since SetUp adds the grenades under the
    // general STAT_WEAPON type.
    CHLOItem* CarriedGrenade()
    {
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
            if (soldier->inventory[i] && soldier->inventory[i]->IsHandGrenade())
                return soldier->inventory[i];
        return nullptr;
    }
    // A soldier of the enemy's row: a rifle, a grenade and a key, no kit.
    CHLOGrunt* Enemy(HLOID id)
    {
        CHLOGrunt* made = Place("Enemy_Soldier", 1, 3);
        if (made)
        {
            // The id is changed after the soldier was placed, so the lookup has to be rebuilt or
            // the slots would not find him by the new one.
            made->id = id;
            pack.manager->BuildIDLookupArray();
        }
        return made;
    }
};
} // namespace

TEST_F(ItemSlots, GivenRifleIsCarriedAndTakenBackOutOrIntoTheWorld)
{
    CHLOItem* rifle = Rifle(1300);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(t.GruntHasItem(soldier->id, rifle->id), 0);
    EXPECT_EQ(t.GruntGiveItem(soldier->id, rifle->id), 1);
    EXPECT_EQ(rifle->owner, soldier);
    EXPECT_EQ(t.GruntHasItem(soldier->id, rifle->id), 1);
    // Asking for an item he does not carry is a plain question: the 0 above logged nothing.
    EXPECT_EQ(Warnings(), "");

    EXPECT_EQ(t.GruntTakeItemObject(soldier->id, rifle->id), 1);
    EXPECT_EQ(rifle->owner, nullptr);
    EXPECT_EQ(t.GruntHasItem(soldier->id, rifle->id), 0);
    // Taken a second time the rifle has no owner any more, so the call answers 0 and, unlike the
    // question above, logs a warning.
    EXPECT_EQ(t.GruntTakeItemObject(soldier->id, rifle->id), 0);
    EXPECT_NE(Warnings().find("does not carry item 1300"), std::string::npos);

    // Made inactive first, so that finding it active at the end shows that the Keep slot itself
    // put it back into the world.
    rifle->SetActive(0);
    ASSERT_EQ(t.GruntGiveItem(soldier->id, rifle->id), 1);
    EXPECT_EQ(t.GruntTakeItemObjectKeep(soldier->id, rifle->id), 1);
    EXPECT_EQ(rifle->owner, nullptr);
    EXPECT_EQ(rifle->IsActive(), 1) << "put back into the world";
}

// Given twice, or given while another soldier carries it, the item would sit
// in two slots; merged into itself it loses its rounds.
TEST_F(ItemSlots, AnItemSomebodyCarriesIsNotGivenAgain)
{
    CHLOItem* rifle = Rifle(1300);
    ASSERT_NE(rifle, nullptr);
    CHLOGrunt* other = Soldier(1, 1005);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(t.GruntGiveItem(soldier->id, rifle->id), 1);
    const uint32_t rounds = rifle->GetCount();
    // With no rounds to start with, a merge that loses them would go unnoticed.
    ASSERT_GT(rounds, 0u);
    // Refused for the carrier himself as well as for another soldier in the next call.
    EXPECT_EQ(t.GruntGiveItem(soldier->id, rifle->id), 0);
    EXPECT_EQ(t.GruntGiveItem(other->id, rifle->id), 0);
    EXPECT_EQ(rifle->GetCount(), rounds);
    EXPECT_EQ(rifle->owner, soldier);
    EXPECT_EQ(t.GruntHasItem(other->id, rifle->id), 0);
    EXPECT_NE(Warnings().find("carried by soldier 1001 already"), std::string::npos);
}

TEST_F(ItemSlots, MedicalKitCountAndHold)
{
    CHLOItem* kit = Carried(STAT_MEDI_KIT);
    ASSERT_NE(kit, nullptr);
    ASSERT_GT(kit->GetCount(), 0u);
    EXPECT_EQ(t.GruntHasMediKitLeft(soldier->id), 1);
    EXPECT_EQ(t.GruntEquipMediKit(soldier->id), 1);
    EXPECT_EQ(soldier->heldItem, kit);
    // The id -2 is answered for the medical kit without naming the item: 1 while it is in hand, 0
    // once the hand is empty.
    EXPECT_EQ(t.GruntIsHoldingItem(soldier->id, -2), 1);
    EXPECT_EQ(t.GruntIsHoldingItem(soldier->id, kit->id), 1);

    t.GruntSetMediKitCount(soldier->id, 2);
    EXPECT_EQ(kit->GetCount(), 2u);
    EXPECT_EQ(soldier->heldItem, kit) << "a kit with uses stays in hand";
    // The count is unsigned, so a -1 let through would become 4294967295 uses. The call is refused
    // and the 2 stays.
    t.GruntSetMediKitCount(soldier->id, -1);
    EXPECT_EQ(kit->GetCount(), 2u);
    EXPECT_NE(Warnings().find("count of -1"), std::string::npos);

    t.GruntEmptyMediKit(soldier->id);
    EXPECT_EQ(kit->GetCount(), 0u);
    // Emptying takes the kit out of his hand, while setting the count to 2 left it there.
    EXPECT_EQ(soldier->heldItem, nullptr);
    EXPECT_EQ(t.GruntHasMediKitLeft(soldier->id), 0);
    EXPECT_EQ(t.GruntIsHoldingItem(soldier->id, -2), 0) << "nothing held";
    // Equipping asks whether he carries a kit, not whether uses are left, so the same kit gives 0
    // above and 1 here.
    EXPECT_EQ(t.GruntEquipMediKit(soldier->id), 1) << "an empty kit is still carried";

    CHLOGrunt* enemy = Enemy(1006);
    ASSERT_NE(enemy, nullptr);
    // Compares just whether he holds something, as his row may put a weapon in his hand from the
    // start.
    const int32_t heldBefore = enemy->heldItem != nullptr;
    EXPECT_EQ(t.GruntEquipMediKit(enemy->id), 0);
    EXPECT_EQ(enemy->heldItem != nullptr, heldBefore);
    EXPECT_EQ(t.GruntHasMediKitLeft(enemy->id), 0);
    // This slot returns nothing, so the warning is what shows that the call was refused.
    t.GruntEmptyMediKit(enemy->id);
    EXPECT_NE(Warnings().find("soldier 1006 carries no medical kit"), std::string::npos);
}

TEST_F(ItemSlots, EquipItemByItsId)
{
    CHLOItem* binoculars = Carried(STAT_BINOCULARS);
    ASSERT_NE(binoculars, nullptr);
    // Exists in the world but is never given to the soldier, so the second row fails for not being
    // carried and not for an unknown id.
    CHLOItem* rifle = Rifle(1300);
    ASSERT_NE(rifle, nullptr);
    const struct
    {
        const char* name;
        HLOID item;
        int32_t answer;
        // What he holds after the call. The rows build on each other: the refused second row must
        // leave the binoculars that the first put in his hand, and -1 then empties it.
        CHLOItem* held;
    } cases[] = {
        {"a carried item", binoculars->id, 1, binoculars},
        {"one he lacks", rifle->id, 0, binoculars},
        {"nothing in hand", -1, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(t.GruntEquipItemByKey(soldier->id, c.item), c.answer) << c.name;
        EXPECT_EQ(soldier->heldItem, c.held) << c.name;
    }
    EXPECT_EQ(t.GruntIsHoldingItem(soldier->id, binoculars->id), 0);
}

TEST_F(ItemSlots, DropItemByItsIdPutsItIntoTheWorld)
{
    CHLOItem* binoculars = Carried(STAT_BINOCULARS);
    ASSERT_NE(binoculars, nullptr);
    // Nothing in this test gives him an item 1300, so the call logs a warning and his binoculars
    // are still there for the next one.
    t.GruntDropItemByKey(soldier->id, 1300);
    EXPECT_NE(Warnings().find("does not carry item 1300"), std::string::npos);
    t.GruntDropItemByKey(soldier->id, binoculars->id);
    EXPECT_EQ(binoculars->owner, nullptr);
    EXPECT_EQ(t.GruntHasItem(soldier->id, binoculars->id), 0);
}

TEST_F(ItemSlots, LiveExplosiveIsAGrenadeWithACount)
{
    CHLOItem* grenade = CarriedGrenade();
    ASSERT_NE(grenade, nullptr);
    ASSERT_GT(grenade->GetCount(), 0u);
    EXPECT_EQ(t.GruntHasLiveExplosive(soldier->id), 1);
    // The grenade stays in its slot with a count of 0; carrying one is not enough for the slot to
    // answer 1.
    grenade->SetCount(0);
    EXPECT_EQ(t.GruntHasLiveExplosive(soldier->id), 0);
    EXPECT_EQ(t.GruntHasLiveExplosive(door->id), 0);
    EXPECT_EQ(t.GruntHasLiveExplosive(MISSING_ID), 0);
}

TEST_F(ItemSlots, SetPlayerUnitKeepsItForThePlayer)
{
    Control(0, soldier);
    CHLOGrunt* other = Soldier(0, 1005);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(t.SetPlayerHLO(other->id, 0), 1);
    EXPECT_EQ(players->m_Players[0].m_pControlledUnit, other);
    // The unit is kept in the global array too, under the player's index, so both places must
    // agree.
    EXPECT_EQ(SavedPlayerUnits[0], other);
    const struct
    {
        const char* name;
        HLOID id;
        int32_t player;
        // Part of the expected text. The first three rows name a valid unit, so the player number
        // is their sole fault; the last two name player 0, so the id is.
        const char* warning;
    } refused[] = {
        {"no such player", soldier->id, 1, "no local player 1"},
        {"a negative player", soldier->id, -1, "no local player -1"},
        {"past the four players", soldier->id, 4, "no local player 4"},
        {"a door", door->id, 0, "not a unit"},
        {"no object", MISSING_ID, 0, "no object has the id"},
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ(t.SetPlayerHLO(c.id, c.player), 0) << c.name;
        EXPECT_NE(Warnings().find(c.warning), std::string::npos) << c.name;
        // A refused call must leave the unit set before the loop in control.
        EXPECT_EQ(players->m_Players[0].m_pControlledUnit, other) << c.name;
    }
}

// Slot 458 lets the player's side be hurt, 459 makes it immune; the enemy
// side is left as it was.
TEST_F(ItemSlots, PlayerDamageSwitchesTheOwnSidesImmunity)
{
    // The slots change this game-wide setting, so it is kept here and put back at the end for
    // later tests.
    const int32_t saved = getFriendlyDamage();
    CHLOGrunt* own = Soldier(0, 1005);
    ASSERT_NE(own, nullptr);
    soldier->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
    // Go by the effect and not the name: this member makes the player's side immune, and
    // DisablePlayerDamage lifts the immunity again.
    t.EnablePlayerDamage();
    EXPECT_NE(own->unitFlags & UNIT_DAMAGE_IMMUNE, 0u);
    // His flag was cleared beforehand, so finding it still clear shows that the slot passed over
    // him.
    EXPECT_EQ(soldier->unitFlags & UNIT_DAMAGE_IMMUNE, 0u);
    t.DisablePlayerDamage();
    EXPECT_EQ(own->unitFlags & UNIT_DAMAGE_IMMUNE, 0u);
    EXPECT_EQ(getFriendlyDamage(), 1);
    setFriendlyDamage(saved);
}

// A level script is outside code: every id it gets wrong is logged and
// answered neutrally.
TEST_F(ItemSlots, BadIdsAreAnsweredNeutrally)
{
    CHLOItem* binoculars = Carried(STAT_BINOCULARS);
    ASSERT_NE(binoculars, nullptr);
    const HLOID kit = Carried(STAT_MEDI_KIT)->id;
    const HLOID s = soldier->id;
    const HLOID d = door->id;
    const struct
    {
        const char* name;
        std::function<int32_t(const ScriptFunctionTable&)> call;
        // A fragment that tells the two kinds of mistake apart: an id that finds nothing, and an
        // id that finds an object of the wrong kind.
        const char* warning;
    } cases[] = {
        {"give to no one", [&](const auto& f) { return f.GruntGiveItem(MISSING_ID, binoculars->id); },
         "no object"},
        {"give a door", [&](const auto& f) { return f.GruntGiveItem(s, d); }, "not an item"},
        {"give a soldier", [&](const auto& f) { return f.GruntGiveItem(s, s); }, "not an item"},
        {"give to a door", [&](const auto& f) { return f.GruntGiveItem(d, binoculars->id); },
         "not a soldier"},
        {"take from a door", [&](const auto& f) { return f.GruntTakeItemObject(d, kit); }, "not a soldier"},
        {"keep from no one", [&](const auto& f) { return f.GruntTakeItemObjectKeep(MISSING_ID, kit); },
         "no object"},
        {"has, a door", [&](const auto& f) { return f.GruntHasItem(d, kit); }, "not a soldier"},
        {"kit left, no one", [&](const auto& f) { return f.GruntHasMediKitLeft(MISSING_ID); }, "no object"},
        {"holding, a door", [&](const auto& f) { return f.GruntIsHoldingItem(d, -2); }, "not a soldier"},
        {"equip, no one", [&](const auto& f) { return f.GruntEquipItemByKey(MISSING_ID, -1); }, "no object"},
        {"equip kit, a door", [&](const auto& f) { return f.GruntEquipMediKit(d); }, "not a soldier"},
        {"empty kit, a door",
         [&](const auto& f)
         {
             // The slot returns nothing, so the lambda gives the expected 0 itself and the row
             // fits the common loop; the warning is the real check.
             f.GruntEmptyMediKit(d);
             return 0;
         },
         "not a soldier"},
        {"kit count, no one",
         [&](const auto& f)
         {
             f.GruntSetMediKitCount(MISSING_ID, 1);
             return 0;
         },
         "no object"},
        {"drop, a door",
         [&](const auto& f)
         {
             f.GruntDropItemByKey(d, kit);
             return 0;
         },
         "not a soldier"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.call(t), 0) << c.name;
        EXPECT_NE(Warnings().find(c.warning), std::string::npos) << c.name;
    }
    // Several rows named the binoculars with a wrong receiver, and none of them may have taken
    // them from him.
    EXPECT_EQ(binoculars->owner, soldier);
}
