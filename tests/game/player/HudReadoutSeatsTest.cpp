// The player's weapon read-out beyond the item on foot, read back from the
// real device: the reload bar in the player's viewport, whose filled part is
// the reload still to come, and the seat of a riding soldier (asked of a
// double of the vehicle).

#include "game/player/HudPanels.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerScreens.h"
#include "records/StatRecords.h"
#include "support/demo/MenuFrameFixture.h"
#include "support/world/RecordingVehicle.h"
#include "support/world/SquadWorld.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The seat that the vehicle double reports. It is a static because the hook is a lambda without
// captures and cannot reach the fixture.
int32_t s_ReadoutSeat = CREW_SEAT_NOT_ABOARD;

// Joins the drawing fixture with the squad world, because the read-out needs both a device to draw
// on and a living soldier. The world starts after the device and stops before it.
class HudReadoutTest : public MenuFrameFixture, public SquadWorldParts
{
protected:
    void SetUp() override
    {
        MenuFrameFixture::SetUp();
        Start();
        clock.m_Time = 10000;
        g_HudSheets = {&sheet, &sheet, &font};
        *device.GetViewportRecord(0) = D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f};
        // The whole table is saved, then one entry is replaced. The other vehicle calls stay as
        // they were.
        savedVehicle = g_PlayerCrewVehicleCalls;
        g_PlayerCrewVehicleCalls.getCrewSeat = [](CHLOVehicle*, CHLOGrunt*, int32_t* index)
        {
            *index = 0;
            return s_ReadoutSeat;
        };
        std::strcpy(rifle.DestroyedModelName, "-1");
        std::strcpy(rifle.SoundBankName, "-1");
        rifle.statType = STAT_WEAPON;
        rifle.weaponClass = WEAPON_ASSAULT_RIFLE;
        rifle.roundsPerPack = 30;
        rifle.repeatTimeMs = 2000.0f;
        rifle.interfaceImage = 40;
        HLOPlacement placement{};
        placement.objectType = HLOTYPE_WEAPON;
        weapon = TrackedNew<CHLOWeapon>("HudReadoutTest", MEMCAT_DEFAULT, placement, &rifle, 0u);
        weapon->count = 30;
        soldier = Soldier("SAS_Rifleman", 0, 1);
        // The soldier gets a plain pointer, while the fixture's TrackedPtr keeps the weapon alive.
        soldier->heldItem = weapon.get();
        soldier->player = &player;
    }
    void TearDown() override
    {
        // The soldier belongs to the squad world, but these pointers lead to members of the
        // fixture. They are cleared before Stop, so that ending the world does not follow them.
        soldier->heldItem = nullptr;
        soldier->player = nullptr;
        soldier->vehicle = nullptr;
        g_PlayerCrewVehicleCalls = savedVehicle;
        g_HudSheets = {};
        Stop();
        MenuFrameFixture::TearDown();
    }

    CLocalPlayer player;
    // Declared before the weapon that is built on it. Members are destroyed in reverse order, so
    // the weapon goes first and its record outlives it.
    WeaponStats rifle{};
    TrackedPtr<CHLOWeapon> weapon;
    CHLOGrunt* soldier = nullptr;
    PlayerCrewVehicleCalls savedVehicle{};
    RecordingVehicle vehicle;
};
} // namespace

TEST_F(HudReadoutTest, HudReadoutTheReloadBarShowsTheReloadStillToCome)
{
    // The bar: 200 x 12 pixels, centred at (400, 540).
    auto px = Draw([&] { drawHudWeaponReadout(soldier, 100.0f, 100.0f); });
    // The bar covers x 300 to 500 and y 534 to 546. The area searched is about ten pixels larger
    // on each side, so an outline would be found as well.
    EXPECT_EQ(Brightest(px, 290, 525, 511, 556), 0u) << "no reload, no bar";

    // The bar needs this state as well as a start time: the same weapon drew nothing a moment ago.
    soldier->upperBodyState = 9;
    soldier->reloadStartTime = clock.m_Time;
    // The length of a reload depends on the soldier's skill, so the test asks him for it with the
    // rifle's 2000 ms and does not assume a number.
    const float duration = soldier->GetSkillFactor(3, 2000.0f);
    ASSERT_GT(duration, 0.0f);
    clock.m_Time += uint32_t(duration / 4.0f);
    const float done = soldier->GetReloadProgress();
    EXPECT_NEAR(done, 0.25f, 0.01f);
    px = Draw([&] { drawHudWeaponReadout(soldier, 100.0f, 100.0f); });
    // With a quarter done the open part runs from x 300 to about 350 and the filled part from
    // there to 500. The two points at 320 and 450 lie well inside them.
    EXPECT_EQ(Pixel(px, 320, 540), 0u) << "the part done is open";
    EXPECT_EQ(Pixel(px, 450, 540), 0xFFFFFFu) << "the part to come is filled";
    EXPECT_EQ(Pixel(px, 320, 534), 0xFFFFFFu) << "the white outline";

    // Ten milliseconds past the end, where the progress must stop at exactly 1 and not run on.
    clock.m_Time = soldier->reloadStartTime + uint32_t(duration) + 10;
    EXPECT_EQ(soldier->GetReloadProgress(), 1.0f);
    px = Draw([&] { drawHudWeaponReadout(soldier, 100.0f, 100.0f); });
    EXPECT_EQ(Pixel(px, 450, 540), 0u) << "a finished reload leaves the outline only";
}

// The level script that times a defusing reports its progress; the bar shows
// what is still to do, as for a reload.
TEST_F(HudReadoutTest, HudReadoutTheBarShowsTheDefusingStillToDo)
{
    // SetUp does not save this hook, so the test keeps it and puts it back itself.
    const HLOLevelEventSender saved = g_pfnHLOLevelEvent;
    g_pfnHLOLevelEvent = [](int32_t event, int32_t* args)
    {
        if (event == 84)
        {
            const float progress = 0.75f;
            // The argument words are integers, so the float travels as its bit pattern. Assigning
            // it directly would convert 0.75 to 0.
            std::memcpy(&args[1], &progress, sizeof progress);
        }
        return 0;
    };
    // Under this action the progress comes from the level event, not from the reload time. The
    // soldier is in no reload here.
    soldier->action = 113;
    const auto px = Draw([&] { drawHudWeaponReadout(soldier, 100.0f, 100.0f); });
    // Action and hook are put back before the checks, since nothing after the drawing needs them.
    soldier->action = 0;
    g_pfnHLOLevelEvent = saved;
    // At 0.75 the border lies at x 300 + 150 = 450, so 420 is open and 480 is filled.
    EXPECT_EQ(Pixel(px, 420, 540), 0u) << "three quarters are done";
    EXPECT_EQ(Pixel(px, 480, 540), 0xFFFFFFu) << "the last quarter is filled";
    EXPECT_EQ(Pixel(px, 320, 534), 0xFFFFFFu) << "the white outline";
}

TEST_F(HudReadoutTest, HudReadoutARidingSoldierShowsHisSeat)
{
    soldier->vehicle = &vehicle;
    // The static keeps its value between tests and SetUp does not reset it, so the first seat is
    // set here.
    s_ReadoutSeat = CREW_SEAT_NOT_ABOARD;
    auto px = Draw([&] { drawHudWeaponReadout(soldier, 100.0f, 100.0f); });
    EXPECT_EQ(Brightest(px, 90, 60, 200, 200), 0u) << "aboard no seat: nothing";

    s_ReadoutSeat = CREW_SEAT_DRIVER;
    px = Draw([&] { drawHudWeaponReadout(soldier, 100.0f, 100.0f); });
    // Checks only that something is lit around the drawing point. Which sprite it is stays open.
    EXPECT_GT(Brightest(px, 90, 60, 200, 110), 0u) << "the driver's seat sprite";
}
