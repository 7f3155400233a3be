// The in-game squad screen over soldiers made by the game's factory from the
// demo pack's stat tables: which soldiers make the squad list and in which
// order, the player controls' squad walk over it, the health bar and the
// control indicator, and the keys it takes while the screens hold the
// player's pause control.

#include "Screens/ingame/SoldierMenu.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "game/GameServices.h"
#include "support/demo/MenuDriver.h"
#include "support/world/SquadWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Places real soldiers in the demo world and checks the squad screen against them. A test places
// soldiers by stat name, sets the player's controlled unit and then calls Setup; the item and
// squad-walk checks that follow read the state Setup left, so a changed squad or controlled unit
// needs a new Setup before them. Squad positions count up from 1, while item ids count up from
// 1201 in the opposite order. SetUp switches the global pause flag on and TearDown puts back the
// value it found, because the global outlives the test.
class SoldierMenuTest : public SquadPlayerWorld
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside the base SetUp returns from that function alone. The wrapper
        // makes this SetUp stop as well, before it asks for the menu of a world that was not
        // built.
        ASSERT_NO_FATAL_FAILURE(SquadPlayerWorld::SetUp());
        savedTake = g_MenusTakePauseControl;
        g_MenusTakePauseControl = 1;
        // The cast is not checked at run time and the assertion below catches a null alone, so 19
        // has to remain the id of this screen.
        menu = static_cast<CSoldierMenu*>(getMenuScreen(19));
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override
    {
        g_MenusTakePauseControl = savedTake;
        SquadPlayerWorld::TearDown();
    }
    // Counting up before use gives each soldier of a test his own id, the first one 1.
    CHLOGrunt* Place(const char* stat, uint8_t side = 0) { return Soldier(stat, side, ++lastId); }
    std::vector<CHLOGrunt*> SquadOrder() const
    {
        std::vector<CHLOGrunt*> order;
        // Positions are 1-based. An empty position is skipped, so the result shows the order of
        // the members but not a gap between them.
        for (int32_t n = 1; n <= SQUAD_PANEL_COUNT; ++n)
            if (CHLOGrunt* soldier = menu->GetSquadMember(n))
                order.push_back(soldier);
        return order;
    }

    MenuDriver driver;
    HLOID lastId = 0;
    CSoldierMenu* menu = nullptr;
    // TearDown writes this back even when SetUp stopped before copying the global, and the initial
    // 1 is what the global gets then.
    int32_t savedTake = 1;
};
} // namespace

TEST_F(SoldierMenuTest, TheSquadIsTheLocalSidesPlayableSoldiersBySquadPositionInReverseItems)
{
    CHLOGrunt* engineer = Place("SAS_Engineer");
    CHLOGrunt* rifleman = Place("SAS_Rifleman");
    Place("Enemy_Soldier", 1);
    // Placed on the default side 0 like the squad, so it is not his side that keeps him out of the
    // expected list.
    Place("Villager");
    CHLOGrunt* hidden = Place("SAS_Heavy");
    CHLOGrunt* sniper = Place("SAS_Sniper");
    CHLOGrunt* heavy = Place("SAS_Heavy");
    ASSERT_TRUE(engineer && rifleman && hidden && sniper && heavy);
    // A squad member kept out of the squad display by his instance.
    hidden->instance->m_Flags |= 0x20000;
    // Set before Setup, because the selection checked below follows from the controlled unit.
    player->m_pControlledUnit = sniper;
    menu->Setup();

    EXPECT_EQ(SquadOrder(), (std::vector<CHLOGrunt*>{rifleman, sniper, heavy, engineer}));
    // The widget draws the four panels.
    EXPECT_EQ(menu->GetWidget()->GetEntryCount(), 4);
    // The items hold the squad from the last member up: 1201 is the engineer.
    const struct
    {
        int16_t id;
        CHLOGrunt* soldier;
    } items[] = {{1201, engineer}, {1202, heavy}, {1203, sniper}, {1204, rifleman}, {1205, nullptr}};
    // With n members, position p is item 1201 + (n - p): the sniper at position 2 of 4 is 1201 + 2
    // = 1203. The id after the last member gives null.
    for (const auto& row : items)
        EXPECT_EQ(menu->ItemSoldier(row.id), row.soldier) << row.id;
    // The player's soldier is the selected item.
    EXPECT_EQ(menu->GetWidget()->GetSelectedId(), 1203);
    EXPECT_EQ(getSquadMember(2), sniper);
}

TEST_F(SoldierMenuTest, ASquadOfOneHasOneItemAndEqualPositionsKeepTheListOrder)
{
    CHLOGrunt* first = Place("SAS_Rifleman");
    menu->Setup();
    EXPECT_EQ(menu->GetSquadCount(), 1);
    EXPECT_EQ(menu->ItemSoldier(1201), first);
    EXPECT_EQ(menu->GetSquadMember(1), first);
    EXPECT_EQ(menu->GetSquadMember(2), nullptr);
    // Position 0 lies below the 1-based range and answers null, as does position 2 past the single
    // member.
    EXPECT_EQ(menu->GetSquadMember(0), nullptr);

    CHLOGrunt* second = Place("SAS_Rifleman");
    menu->Setup();
    ASSERT_EQ(SquadOrder().size(), 2u);
    // The manager's list order decides between the two riflemen.
    std::vector<CHLOGrunt*> listed;
    // The expected order is read from the manager instead of being written down, so the test does
    // not depend on whether a new object joins the list at its front or its end.
    for (CHLO* object = pack.manager->GetFirstActive(0, HLOTYPE_GRUNT); object; object = object->next)
        listed.push_back(static_cast<CHLOGrunt*>(object));
    EXPECT_EQ(SquadOrder(), listed);
    EXPECT_NE(first, second);
}

TEST_F(SoldierMenuTest, TheSquadWalkSkipsTheDeadAndTheControlledAndWraps)
{
    CHLOGrunt* rifleman = Place("SAS_Rifleman");
    CHLOGrunt* sniper = Place("SAS_Sniper");
    CHLOGrunt* heavy = Place("SAS_Heavy");
    CHLOGrunt* engineer = Place("SAS_Engineer");
    ASSERT_TRUE(rifleman && sniper && heavy && engineer);
    // Items: 1201 engineer, 1202 heavy, 1203 sniper, 1204 rifleman.
    struct Case
    {
        const char* name;
        CHLOGrunt* controlled;
        CHLOGrunt* dying;      // health 0, not yet really dead
        CHLOGrunt* reallyDead; // past dying
        int32_t backwards;
        int32_t allowDying;
        CHLOGrunt* expected;
    };
    // Forward means the next higher item id, which is the next lower squad position: from the
    // sniper at 1203 it reaches the rifleman at 1204, and from there it wraps to the engineer at
    // 1201. With the rifleman passed over, the same walk from 1203 also ends at 1201.
    const Case cases[] = {
        {"forward from the sniper", sniper, nullptr, nullptr, 0, 0, rifleman},
        {"forward wraps from the last item", rifleman, nullptr, nullptr, 0, 0, engineer},
        {"backwards from the sniper", sniper, nullptr, nullptr, 1, 0, heavy},
        {"backwards wraps from the first item", engineer, nullptr, nullptr, 1, 0, rifleman},
        {"a dying soldier is skipped", sniper, rifleman, nullptr, 0, 0, engineer},
        {"unless dying ones are allowed", sniper, rifleman, nullptr, 0, 1, rifleman},
        {"a really dead one never", sniper, nullptr, rifleman, 0, 1, engineer},
    };
    for (const Case& c : cases)
    {
        // The four soldiers are shared by all cases, so each case first undoes the deaths of the
        // one before.
        for (CHLOGrunt* soldier : {rifleman, sniper, heavy, engineer})
        {
            soldier->health = soldier->GetMaxHealth();
            soldier->flags2 &= ~GRUNT2_REALLY_DEAD;
        }
        if (c.dying)
            c.dying->health = 0.0f;
        if (c.reallyDead)
        {
            c.reallyDead->health = 0.0f;
            // Zero health alone counts as dying; it takes this flag as well to make a soldier one
            // that allowDying does not bring back.
            c.reallyDead->flags2 |= GRUNT2_REALLY_DEAD;
        }
        player->m_pControlledUnit = c.controlled;
        menu->Setup();
        EXPECT_EQ(menu->CycleSquadMember(player, c.backwards, c.allowDying), c.expected) << c.name;
    }
}

TEST_F(SoldierMenuTest, WithNoOtherSoldierTheWalkEndsAtTheSelectedOne)
{
    CHLOGrunt* rifleman = Place("SAS_Rifleman");
    CHLOGrunt* sniper = Place("SAS_Sniper");
    sniper->health = 0.0f;
    sniper->flags2 |= GRUNT2_REALLY_DEAD;
    player->m_pControlledUnit = rifleman;
    menu->Setup();
    // The sniper is really dead, so even with dying soldiers allowed the walk finds nobody else
    // and comes back to its start.
    EXPECT_EQ(cycleSquadMember(player, 0, 1), rifleman);
    // Without a selected item the player keeps his own soldier.
    player->m_pControlledUnit = nullptr;
    menu->Setup();
    EXPECT_EQ(menu->CycleSquadMember(player, 0, 0), nullptr);
    // The first soldier from the last item that the player may take over.
    EXPECT_EQ(firstAvailableSquadMember(player), rifleman);
    // The test calls no Setup after this change, yet the answer below turns from the rifleman to
    // null: his own soldier is not one the player may take over.
    player->m_pControlledUnit = rifleman;
    EXPECT_EQ(firstAvailableSquadMember(player), nullptr);
}

TEST_F(SoldierMenuTest, TheHealthBarShowsHealthHealingAndTheDyingTime)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman");
    ASSERT_NE(soldier, nullptr);
    const float maximum = soldier->GetMaxHealth();
    ASSERT_GT(maximum, 0.0f);
    struct Case
    {
        const char* name;
        float health; // fraction of the maximum
        float pending;
        uint32_t sinceDeath;
        bool reallyDead;
        float filled, health_; // widths of a 78-pixel bar
    };
    // The filled width counts health plus pending healing, capped at the maximum: (0.5 + 0.25) *
    // 78 = 58.5, while 0.75 + 0.5 stops at 78. For a dying soldier both widths show the time left,
    // (180 - 90) / 180 * 78 = 39. The last row died just now, which would be a full bar by time,
    // so its 0 comes from the flag.
    const Case cases[] = {
        {"full health", 1.0f, 0.0f, 0, false, 78.0f, 78.0f},
        {"half health", 0.5f, 0.0f, 0, false, 39.0f, 39.0f},
        {"half health and a quarter coming", 0.5f, 0.25f, 0, false, 58.5f, 39.0f},
        {"healing never fills past the maximum", 0.75f, 0.5f, 0, false, 78.0f, 58.5f},
        {"a sliver of health still shows a pixel", 0.001f, 0.0f, 0, false, 1.0f, 1.0f},
        {"dying for 90 of the 180 seconds", 0.0f, 0.0f, 90000, false, 39.0f, 39.0f},
        {"dying past the 180 seconds", 0.0f, 0.0f, 400000, false, 0.0f, 0.0f},
        {"really dead", 0.0f, 0.0f, 0, true, 0.0f, 0.0f},
    };
    // Larger than the longest sinceDeath in the table, so the unsigned subtraction for deathTime
    // does not wrap: 500000 - 400000 = 100000.
    const uint32_t now = 500000;
    for (const Case& c : cases)
    {
        soldier->health = c.health * maximum;
        soldier->pendingHeal = c.pending * maximum;
        soldier->deathTime = now - c.sinceDeath;
        // Changes just the one bit, and clears it explicitly because the same soldier serves all
        // rows.
        soldier->flags2 =
            c.reallyDead ? (soldier->flags2 | GRUNT2_REALLY_DEAD) : (soldier->flags2 & ~GRUNT2_REALLY_DEAD);
        const CSoldierMenu::HealthBar bar = CSoldierMenu::MeasureHealthBar(soldier, 78.0f, now);
        EXPECT_NEAR(bar.filled, c.filled, 0.01f) << c.name;
        EXPECT_NEAR(bar.health, c.health_, 0.01f) << c.name;
    }
}

TEST_F(SoldierMenuTest, TheControlIndicatorRunsItsAlphaTable)
{
    // One row per step, one column per sprite. The full 255 is first reached by the last sprite in
    // row 4 and by the first sprite in row 7, so the bright spot travels from the last to the
    // first.
    const uint8_t rows[10][4] = {{63, 63, 63, 63},     {63, 63, 63, 63},     {63, 63, 63, 63},
                                 {63, 63, 127, 191},   {63, 127, 191, 255},  {127, 191, 255, 255},
                                 {191, 255, 191, 255}, {255, 191, 127, 191}, {191, 127, 63, 63},
                                 {127, 63, 63, 63}};
    for (int32_t row = 0; row < 10; ++row)
        for (int32_t sprite = 0; sprite < 4; ++sprite)
            EXPECT_EQ(CSoldierMenu::ControlIndicatorAlphas(row)[sprite], rows[row][sprite])
                << row << " " << sprite;
}

TEST_F(SoldierMenuTest, OnlyAPlayersOwnSlotsPlayableFreeSoldiersMayBeTakenOver)
{
    CHLOGrunt* rifleman = Place("SAS_Rifleman");
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1);
    CHLOGrunt* villager = Place("Villager");
    EXPECT_TRUE(CSoldierMenu::MayTakeOver(player, rifleman));
    EXPECT_FALSE(CSoldierMenu::MayTakeOver(player, enemy));
    EXPECT_FALSE(CSoldierMenu::MayTakeOver(player, villager));
    player->m_pControlledUnit = rifleman;
    EXPECT_FALSE(CSoldierMenu::MayTakeOver(player, rifleman));
    player->m_MapperPlayer = 1;
    // Released together with the slot change, so the refusal below comes from the player's slot
    // and not from the soldier being his own already.
    player->m_pControlledUnit = nullptr;
    EXPECT_FALSE(CSoldierMenu::MayTakeOver(player, rifleman));
}

TEST_F(SoldierMenuTest, WhileTheScreensTakeThePauseControlMenuBackOpensThePauseMenu)
{
    Place("SAS_Rifleman");
    struct Case
    {
        int32_t control;
        int32_t takesPause;
        int32_t expected;
    };
    const Case cases[] = {
        {CONTROL_MENU_BACK, 1, SCREEN_PAUSE},
        {CONTROL_MENU_BACK, 0, 19},
        {CONTROL_OBJECTIVES, 1, 19},
    };
    for (const Case& c : cases)
    {
        g_MenusTakePauseControl = c.takesPause;
        // The first case ends on the pause screen, so the switch state is reset before the squad
        // screen is entered again.
        resetScreenSwitch();
        goToScreen(19);
        driver.Settle();
        MenuDriver::s_Controls[0][c.control] = CONTROL_PRESSED;
        driver.Frame();
        driver.Settle();
        EXPECT_EQ(g_CurrentScreenId, c.expected) << c.control << " " << c.takesPause;
    }
}
