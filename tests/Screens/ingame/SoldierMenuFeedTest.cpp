// The order screen's walk of the in-game screen's squad list: from the
// player's order target over the living soldiers he may take over, wrapping,
// and back to the target when nobody else qualifies.

#include "Screens/MenuRegistry.h"
#include "Screens/ingame/SoldierMenu.h"
#include "game/GameServices.h"
#include "support/demo/MenuDriver.h"
#include "support/world/SquadWorld.h"

#include <gtest/gtest.h>

namespace
{
class SoldierMenuFeedTest : public SquadPlayerWorld
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SquadPlayerWorld::SetUp());
        menu = static_cast<CSoldierMenu*>(getMenuScreen(19));
        ASSERT_NE(menu, nullptr);
    }
    MenuDriver driver;
    CSoldierMenu* menu = nullptr;
};
} // namespace

TEST_F(SoldierMenuFeedTest, TheOrderWalkStartsAtTheTargetAndTakesOnlyTheLiving)
{
    const auto [rifleman, sniper, heavy, engineer] =
        Squad({{"SAS_Rifleman", 0}, {"SAS_Sniper", 0}, {"SAS_Heavy", 0}, {"SAS_Engineer", 0}});
    ASSERT_TRUE(rifleman && sniper && heavy && engineer);
    // Items: 1201 engineer, 1202 heavy, 1203 sniper, 1204 rifleman; the
    // player controls the rifleman, whom no walk may give.
    player->m_pControlledUnit = rifleman;
    struct Case
    {
        const char* name;
        CHLOGrunt* target;
        CHLOGrunt* down; // health 0
        int32_t backwards;
        CHLOGrunt* expected;
    };
    const Case cases[] = {
        {"forward from the sniper passes the player's own soldier and wraps", sniper, nullptr, 0, engineer},
        {"backwards from the sniper", sniper, nullptr, 1, heavy},
        {"forward from the engineer", engineer, nullptr, 0, heavy},
        {"a soldier without health is passed", sniper, heavy, 1, engineer},
        {"a dying soldier is passed even as the next", engineer, heavy, 0, sniper},
        {"without a target the walk starts at the first item", nullptr, nullptr, 0, engineer},
        {"... or backwards at the last one", nullptr, nullptr, 1, sniper},
    };
    for (const Case& c : cases)
    {
        for (CHLOGrunt* soldier : {rifleman, sniper, heavy, engineer})
            soldier->health = soldier->GetMaxHealth();
        if (c.down)
            c.down->health = 0.0f;
        player->m_pSelectedMember = c.target;
        menu->Setup();
        EXPECT_EQ(nextSquadMember(player, c.backwards), c.expected) << c.name;
    }
}

TEST_F(SoldierMenuFeedTest, WithNobodyElseTheOrderWalkStaysOnTheTarget)
{
    const auto [rifleman, sniper, heavy] = Squad({{"SAS_Rifleman", 0}, {"SAS_Sniper", 0}, {"SAS_Heavy", 0}});
    ASSERT_TRUE(rifleman && sniper && heavy);
    player->m_pControlledUnit = rifleman;
    heavy->health = 0.0f;
    player->m_pSelectedMember = sniper;
    menu->Setup();
    EXPECT_EQ(menu->NextAfterCurrent(player, 0), sniper);
    EXPECT_EQ(menu->NextAfterCurrent(player, 1), sniper);
    // Another squad's soldier is never taken: the player's slot differs.
    player->m_MapperPlayer = 1;
    player->m_pSelectedMember = nullptr;
    EXPECT_EQ(menu->NextAfterCurrent(player, 0), nullptr);
    EXPECT_EQ(firstAvailableSquadMember(player), nullptr);
    player->m_MapperPlayer = 0;
    EXPECT_EQ(firstAvailableSquadMember(player), sniper);
}
