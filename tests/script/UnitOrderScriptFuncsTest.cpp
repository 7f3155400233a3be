// The unit-order script functions and the game-wide switches, called through
// the script function table as a level script calls them.

#include "script/UnitScriptLookup.h"
#include "script/UnitScriptWorld.h"

#include "render/screen/ScreenEffects.h"
#include "render/text/Terminal.h"

#include <functional>
#include <string>

namespace
{
using UnitOrderSlots = UnitScriptWorld;
} // namespace

// The lowest health a soldier had stays when he is healed, and is what a
// script hands on to another soldier.
TEST_F(UnitOrderSlots, LowestHealthFollowsTheHitsAndIsCopied)
{
    CHLOGrunt* other = Soldier(1, 1005);
    ASSERT_NE(other, nullptr);
    // The value is one byte, a share of the maximum health with 255 for full, so an unhurt soldier
    // starts at 255.
    EXPECT_EQ(soldier->lowestHealth, 255);
    soldier->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
    // Dividing by the damage factor cancels the scaling of the hit, so exactly half the maximum is
    // lost. That gives 255 * 0.5 = 127.5, hence the margin of 1 in the next check.
    soldier->ApplyHit(soldier->GetMaxHealth() * 0.5f / soldier->damageFactor, nullptr);
    EXPECT_NEAR(soldier->lowestHealth, 127, 1);
    const uint8_t lowest = soldier->lowestHealth;
    soldier->Heal(soldier->GetMaxHealth());
    EXPECT_EQ(soldier->lowestHealth, lowest);
    t.GruntCopyLowestHealth(soldier->id, other->id);
    EXPECT_EQ(other->lowestHealth, lowest);
    // 200 differs from the value copied before, so a write by either refused call would show.
    other->lowestHealth = 200;
    t.GruntCopyLowestHealth(soldier->id, door->id);
    t.GruntCopyLowestHealth(MISSING_ID, other->id);
    EXPECT_EQ(other->lowestHealth, 200);
    // The text is fetched once so that both messages are looked for in the same log.
    const std::string warnings = Warnings();
    EXPECT_NE(warnings.find("not a soldier"), std::string::npos);
    EXPECT_NE(warnings.find("no object has the id 9999"), std::string::npos);
}

// A forced target outlasts the unit's own threat updates and keeps every
// other object from being engaged until the script clears it.
TEST_F(UnitOrderSlots, ForcedTargetHoldsUntilCleared)
{
    CHLOGrunt* enemy = Soldier(2, 1005);
    CHLOGrunt* bystander = Soldier(2, 1006);
    ASSERT_TRUE(enemy && bystander);
    // Setting answers with the target, clearing answers with the unit itself, and both answer null
    // when refused.
    EXPECT_EQ(t.UnitSetForcedTarget(soldier->id, enemy->id), AsScriptObject(enemy));
    // The clock is moved far on before the update, so a target that lapsed with time would be
    // gone.
    clock.m_Time += 600000;
    soldier->UpdateThreats();
    EXPECT_EQ(soldier->forcedTarget, enemy);
    soldier->SetEngageTarget(bystander);
    EXPECT_NE(soldier->engageTarget, bystander);
    EXPECT_EQ(t.UnitClearForcedTarget(soldier->id), AsScriptObject(soldier));
    EXPECT_EQ(soldier->forcedTarget, nullptr);
    // The same call that was turned away above now works, which shows that the forced target was
    // what blocked it.
    soldier->SetEngageTarget(bystander);
    EXPECT_EQ(soldier->engageTarget, bystander);

    EXPECT_EQ(t.UnitSetForcedTarget(soldier->id, MISSING_ID), nullptr);
    EXPECT_EQ(t.UnitSetForcedTarget(door->id, enemy->id), nullptr);
    EXPECT_EQ(t.UnitClearForcedTarget(MISSING_ID), nullptr);
    // None of the refused calls may leave a target behind.
    EXPECT_EQ(soldier->forcedTarget, nullptr);
    EXPECT_NE(Warnings().find("not a unit"), std::string::npos);
}

// The two orders differ in reach. The lock takes only active units of the player's side, while the
// stay flag goes to all units, whatever their side, kind or activity.
TEST_F(UnitOrderSlots, WholeSidesAreHeldAndToldToStay)
{
    CHLOGrunt* own = Soldier(0, 1005);
    CHLOGrunt* idle = Soldier(0, 1006);
    ASSERT_TRUE(own && idle);
    idle->SetActive(0);
    ScriptVehicle* jeep = Vehicle(2, 1200);
    t.LockPlayerSideUnits();
    EXPECT_NE(own->unitFlags & UNIT_HELD, 0u);
    EXPECT_EQ(idle->unitFlags & UNIT_HELD, 0u) << "not active";
    EXPECT_EQ(soldier->unitFlags & UNIT_HELD, 0u) << "another side";

    t.SetAllUnitsStayFlag(1);
    // A braced list needs one common type, so soldiers and the vehicle are all cast to their
    // shared base.
    for (CHLOUnit* unit : {static_cast<CHLOUnit*>(soldier), static_cast<CHLOUnit*>(own),
                           static_cast<CHLOUnit*>(idle), static_cast<CHLOUnit*>(jeep)})
        EXPECT_NE(unit->unitFlags & UNIT_STAY, 0u) << unit->id;
    t.SetAllUnitsStayFlag(0);
    EXPECT_EQ(idle->unitFlags & UNIT_STAY, 0u);
    EXPECT_EQ(jeep->unitFlags & UNIT_STAY, 0u);
}

TEST_F(UnitOrderSlots, SoldierTimerStartsAtTheGameClock)
{
    // A clock other than 0 keeps a started timer apart from a reset one, which holds 0.
    clock.m_Time = 4321;
    t.GruntStartTimer(soldier->id);
    EXPECT_EQ(soldier->scriptTimer, 4321u);
    t.GruntResetTimer(soldier->id);
    EXPECT_EQ(soldier->scriptTimer, 0u);
    t.GruntStartTimer(door->id);
    EXPECT_NE(Warnings().find("not a soldier"), std::string::npos);
}

namespace
{
// The terminal and the screen effects of the start-up, made for the test.
class GameSwitchSlots : public ::testing::Test
{
protected:
    // The globals are saved before they are replaced, because the slots under test reach the
    // terminal and the effects only through them.
    void SetUp() override
    {
        savedTerminal = g_pTerminal;
        savedEffects = g_pScreenEffects;
        for (int32_t i = 0; i < VIEWPORT_EFFECTS; ++i)
            savedViews[i] = g_pViewScreenEffects[i];
        // The overlay colour is static and shared by all effects objects, so putting the pointers
        // back would not restore it.
        savedColour = CScreenEffects::GetOverlayColour();
        terminal = TrackedNew<CTerminal>("GameSwitchSlots", MEMCAT_DEFAULT, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, 10);
        g_pTerminal = terminal.get();
        full = TrackedNew<CScreenEffects>("GameSwitchSlots", MEMCAT_DEFAULT, -1);
        g_pScreenEffects = full.get();
        for (int32_t i = 0; i < VIEWPORT_EFFECTS; ++i)
        {
            views[i] = TrackedNew<CScreenEffects>("GameSwitchSlots", MEMCAT_DEFAULT, i);
            g_pViewScreenEffects[i] = views[i].get();
        }
    }
    void TearDown() override
    {
        // The test framework runs this before the fixture's members are destroyed, so the globals
        // stop pointing at the test's objects while those still exist.
        g_pTerminal = savedTerminal;
        g_pScreenEffects = savedEffects;
        for (int32_t i = 0; i < VIEWPORT_EFFECTS; ++i)
            g_pViewScreenEffects[i] = savedViews[i];
        CScreenEffects::SetOverlayColour(savedColour);
    }
    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    // These members own the objects made for the test; the saved pointers below are only kept to
    // be put back.
    TrackedPtr<CTerminal> terminal;
    TrackedPtr<CScreenEffects> full;
    TrackedPtr<CScreenEffects> views[VIEWPORT_EFFECTS];
    CTerminal* savedTerminal = nullptr;
    CScreenEffects* savedEffects = nullptr;
    CScreenEffects* savedViews[VIEWPORT_EFFECTS] = {};
    uint32_t savedColour = 0;
};
} // namespace

TEST_F(GameSwitchSlots, TerminalValueAnswersThePreviousOne)
{
    EXPECT_EQ(t.SetTerminalValue(7), 0);
    EXPECT_EQ(t.SetTerminalValue(-3), 7);
    EXPECT_EQ(t.SetTerminalValue(0), -3);
    // Only the global is emptied. The fixture still owns the terminal, and with none to be found
    // the slot answers 0.
    g_pTerminal = nullptr;
    EXPECT_EQ(t.SetTerminalValue(5), 0);
}

TEST_F(GameSwitchSlots, OverlayScaleReachesEveryViewAndColourIsPacked)
{
    EXPECT_FLOAT_EQ(full->GetOverlayAlphaScale(), 0.5f);
    t.SetScreenEffectScale(0.75f);
    EXPECT_FLOAT_EQ(full->GetOverlayAlphaScale(), 0.75f);
    for (auto& view : views)
        EXPECT_FLOAT_EQ(view->GetOverlayAlphaScale(), 0.75f);
    // Each part runs from 0 to 1 and is packed into one byte: 175 / 255 comes back as 175 in bits
    // 16 to 23, and an alpha of 1 fills the top byte with 0xFF.
    const float gas[4] = {175.0f / 255.0f, 209.0f / 255.0f, 142.0f / 255.0f, 1.0f};
    t.SetScreenEffectColour(gas);
    EXPECT_EQ(CScreenEffects::GetOverlayColour() & 0xFF000000u, 0xFF000000u);
    EXPECT_EQ((CScreenEffects::GetOverlayColour() >> 16) & 0xFFu, 175u);
    // A null colour is ignored, so the red part set before must still be there.
    t.SetScreenEffectColour(nullptr);
    EXPECT_EQ((CScreenEffects::GetOverlayColour() >> 16) & 0xFFu, 175u);
}
