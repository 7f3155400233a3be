// The give-and-take list on the demo level as the program runs it: with a
// squad mate in front of the player's soldier, the prompt names the mate and
// E (ACTION) held opens the list on the soldier's own items to give from,
// letting E go closes it; with the squad mate dead, the list opens on the
// dead man's items to take from.

#include "Screens/FrontEnd.h"
#include "app/ProgramEntry.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerScreens.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

class DemoGiveTake : public PlayedDemoLevelTest
{
protected:
    DemoGiveTake() : PlayedDemoLevelTest("demogivetake") {}
    // As the program has it: the front end's backdrop is not drawn in play,
    // so a soldier drawn in the last frame counts as seen.
    void SetUp() override
    {
        saved = g_pfnFrontEndShown;
        g_pfnFrontEndShown = FrontEndShown;
        PlayedDemoLevelTest::SetUp();
    }
    void TearDown() override
    {
        PlayedDemoLevelTest::TearDown();
        g_pfnFrontEndShown = saved;
    }
    FrontEndShownCheck saved = nullptr;
};
} // namespace

TEST_F(DemoGiveTake, DemoGiveTakeActionInFrontOfASquadMateOpensTheListWhileHeld)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* sniper = Soldier(SNIPER);
    ASSERT_NE(sniper, nullptr);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    // He steps up behind the sniper: the sniper stands 150 units in front of
    // him (both face -z).
    const FVEC3 there = sniper->GetPosition();
    rifleman->instance->SetPosition(FVEC3(there.x, there.y, there.z + 150.0f), 1);
    Frames(3);
    ASSERT_EQ(player->m_ContextAction, 10u) << "a comrade to give to";
    // The prompt names him after the give text.
    const std::string name = sniper->GetDisplayName();
    ASSERT_FALSE(name.empty());
    const std::u16string prompt = getContextPromptLine(player, rifleman);
    const std::u16string named = u" " + std::u16string(name.begin(), name.end());
    ASSERT_GT(prompt.size(), named.size());
    EXPECT_EQ(prompt.substr(prompt.size() - named.size()), named);

    Play({{KEY_E}, {}});
    Frames(2);
    EXPECT_EQ(player->m_TransferScreenOpen, 1);
    EXPECT_EQ(player->m_pTransferPartner, sniper);
    EXPECT_EQ(player->m_ContextAction, 10u) << "kept while the list is open";
    Play({{}, {KEY_E}});
    Frames(1);
    EXPECT_EQ(player->m_TransferScreenOpen, 0) << "ACTION let go closes the list";
    EXPECT_EQ(player->m_pTransferPartner, nullptr);

    // Dead, he has kit to take.
    sniper->health = 0.0f;
    Frames(1);
    ASSERT_EQ(player->m_ContextAction, 9u);
    Play({{KEY_E}, {}});
    EXPECT_EQ(player->m_TransferScreenOpen, 1);
    EXPECT_EQ(player->m_pTransferPartner, sniper);
    ASSERT_NE(player->WeaponScreenItem(1061), nullptr);
    EXPECT_EQ(player->WeaponScreenItem(1061)->owner, sniper) << "the list shows the dead man's items";
    Play({{}, {KEY_E}});
}
