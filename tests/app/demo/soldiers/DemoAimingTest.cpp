// Zoom, sway, target keys and force feedback in the demo level as the program
// runs them: recorded key presses reach the input layer as window messages,
// the level frame turns them into the player's control states, and the
// player's view, aim and controller follow the squad's items: the sniper's
// scope and the rifleman's binoculars zoom, a raised scope sways and steadies,
// the target keys walk the tracked threats, and shots rumble.

#include "Tessaro3/Core/Options.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerManager.h"
#include "movie/CameraManager.h"
#include "records/StatRecords.h"
#include "support/demo/DemoLevelSession.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace recorded_input;

class DemoAiming : public PlayedDemoLevelTest
{
protected:
    DemoAiming() : PlayedDemoLevelTest("demoaiming") {}
    static CHLOItem* ItemNamed(CHLOGrunt* soldier, const char* name)
    {
        for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            if (CHLOItem* item = soldier->inventory[slot];
                item && std::strcmp(item->GetStats()->name, name) == 0)
                return item;
        return nullptr;
    }
    float Fov() const { return g_pCameraManager->GetFieldOfView(player->m_pCamera->m_CameraId); }
};
} // namespace

TEST_F(DemoAiming, TheZoomRangeIsTheItemInHandsOwn)
{
    // The rifleman's kit and the sniper's rifle; {zooms, narrowest, widest}.
    struct Row
    {
        HLOID soldier;
        const char* item; // null: an empty hand
        int32_t zooms;
        float narrowest, widest;
    };
    const Row rows[] = {
        {402, "Sniper_Rifle", 1, 5.0f, 20.0f}, // a scope: the record's minFOV and fieldOfView
        {401, "Binoculars", 1, 10.0f, 60.0f},  // an optic: its damage and roundsPerPack columns
        {401, "M16M203", 0, 35.0f, 35.0f},     // a weapon without a scope keeps the defaults
        {401, "MediKit", 0, 35.0f, 35.0f},     // so does any other item
        {401, nullptr, 0, 70.0f, 70.0f},       // an empty hand sees the plain view
    };
    for (const Row& row : rows)
    {
        CHLOGrunt* soldier = Soldier(row.soldier);
        ASSERT_NE(soldier, nullptr);
        player->SetControlledUnit(soldier);
        CHLOItem* item = row.item ? ItemNamed(soldier, row.item) : nullptr;
        ASSERT_TRUE(!row.item || item) << row.item;
        soldier->EquipItem(item);
        int32_t zooms = -1;
        float narrowest = 0.0f, widest = 0.0f;
        player->GetItemZoom(&zooms, &narrowest, &widest);
        const char* name = row.item ? row.item : "(empty hand)";
        EXPECT_EQ(zooms, row.zooms) << name;
        EXPECT_EQ(narrowest, row.narrowest) << name;
        EXPECT_EQ(widest, row.widest) << name;
    }
}

TEST_F(DemoAiming, TheSnipersScopeZoomsWithTheZoomKeysBetweenItsTwoLevels)
{
    Tap(KEY_2);
    CHLOGrunt* sniper = Soldier(402);
    ASSERT_EQ(player->m_pControlledUnit, sniper);
    ASSERT_NE(sniper->GetCurrentItem(), nullptr);
    ASSERT_EQ(sniper->GetCurrentItem()->WeaponClass(), WEAPON_SNIPER_RIFLE);
    Tap(KEY_V);
    Frames(1);
    ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_HEAD);
    // The view opens at the scope's widest field of view.
    EXPECT_EQ(Fov(), 20.0f);
    EXPECT_EQ(player->m_FogFarBoost, 0.0f);

    struct Step
    {
        int32_t key;
        float fov;
        float fogBoost;
        int32_t changed;
    };
    const Step steps[] = {
        {KEY_EQUALS, 5.0f, 1000.0f, 1}, // in: the narrowest view, and the fog moves back
        {KEY_EQUALS, 5.0f, 1000.0f, 0}, // in again at the narrowest: nothing happens
        {KEY_MINUS, 20.0f, 0.0f, 1},    // out: the widest again
        {KEY_MINUS, 20.0f, 0.0f, 0},
    };
    for (const Step& step : steps)
    {
        const uint32_t zoomTimeBefore = player->m_ZoomTime;
        Tap(step.key);
        EXPECT_EQ(Fov(), step.fov) << step.key;
        EXPECT_EQ(player->m_FogNearBoost, step.fogBoost) << step.key;
        EXPECT_EQ(player->m_FogFarBoost, step.fogBoost) << step.key;
        EXPECT_EQ(player->m_ZoomTime != zoomTimeBefore, step.changed != 0) << step.key;
    }
    // Zoomed in, the look turns slower: the field of view scales the look.
    Tap(KEY_EQUALS);
    ASSERT_EQ(Fov(), 5.0f);
    // Leaving the view brings the plain field of view back.
    Tap(KEY_V);
    Frames(1);
    EXPECT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_FOLLOW);
    EXPECT_EQ(Fov(), 70.0f);
}

TEST_F(DemoAiming, RaisedBinocularsOpenTheViewAtTheirWidestAndZoom)
{
    CHLOGrunt* rifleman = Soldier(401);
    CHLOItem* binoculars = ItemNamed(rifleman, "Binoculars");
    ASSERT_NE(binoculars, nullptr);
    rifleman->EquipItem(binoculars);
    // The new item waits for the fire control to be up once.
    Frames(1);
    // The fire control raises them: the view opens without HEAD_TOGGLE.
    Hold(KEY_LCTRL, 3);
    Frames(1);
    ASSERT_EQ(binoculars->triggerPressed, 1);
    ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_HEAD);
    EXPECT_EQ(Fov(), 60.0f);
    Tap(KEY_EQUALS);
    EXPECT_EQ(Fov(), 10.0f);
    EXPECT_EQ(player->m_FogFarBoost, 1000.0f);
    // Another item in hand inside the view: its widest value, the fog back.
    rifleman->EquipItem(ItemNamed(rifleman, "M16M203"));
    EXPECT_EQ(Fov(), 35.0f);
    EXPECT_EQ(player->m_FogFarBoost, 0.0f);
}

TEST_F(DemoAiming, AShotUnsettlesTheSwayAndTheControllerRumblesForTheRifle)
{
    CHLOGrunt* rifleman = Soldier(401);
    CHLOItem* rifle = rifleman->GetCurrentItem();
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(rifle->WeaponClass(), WEAPON_GRENADE_LAUNCH_RIFLE);
    g_Rumble[0] = RumbleRecord{};
    player->m_SwaySteadyUntil = 0;
    Hold(KEY_LCTRL, 4);
    Frames(1);
    ASSERT_TRUE(rifle->IsWeapon());
    ASSERT_GT(static_cast<CHLOWeapon*>(rifle)->spentRounds, 0u);
    // The weapon told the player of the shot.
    EXPECT_EQ(player->m_SwaySteadyUntil, 0xFFFFFFFFu);
    // A rifle with a launcher kicks the controller's second motor at full
    // strength for 200 ms (no controller is attached; the record is kept).
    EXPECT_EQ(g_Rumble[0].magnitudeA, 0);
    EXPECT_EQ(g_Rumble[0].magnitudeB, 32767);
    EXPECT_EQ(g_Rumble[0].duration, 200u);
    // A hit on the player's soldier shakes both motors.
    g_Rumble[0] = RumbleRecord{};
    rifleman->ApplyHit(1.0f, nullptr);
    EXPECT_EQ(g_Rumble[0].magnitudeA, 8192);
    EXPECT_EQ(g_Rumble[0].magnitudeB, 16384);
    EXPECT_EQ(g_Rumble[0].duration, 300u);
}

TEST_F(DemoAiming, TheTargetKeyWalksTheTrackedThreatsByBearing)
{
    CHLOGrunt* rifleman = Soldier(401);
    // Three of the enemies, each put at a bearing of its own round him: he
    // faces yaw 180 (south, -z).
    const FVEC3 at = rifleman->GetPosition();
    FVEC3 body;
    rifleman->GetRotation(body);
    rifleman->SetRotation(FVEC3(body.x, 180.0f, body.z));
    struct Placed
    {
        HLOID id;
        float dx, dz; // from him
    };
    const Placed placed[] = {
        {501, 0.0f, -1000.0f},     // dead ahead: bearing 0
        {502, 1000.0f, -1000.0f},  // ahead on his left (yaw 135): bearing 45
        {503, -1000.0f, -1000.0f}, // ahead on his right (yaw 225): bearing -45
    };
    CHLOGrunt* enemies[3] = {};
    for (int32_t i = 0; i < 3; ++i)
    {
        enemies[i] = Soldier(placed[i].id);
        ASSERT_NE(enemies[i], nullptr);
        const FVEC3 there = at + FVEC3(placed[i].dx, 0.0f, placed[i].dz);
        enemies[i]->instance->SetPosition(there, 0);
        enemies[i]->mover.m_Position = there;
        rifleman->threats[i] = UnitThreat{enemies[i], {}};
    }
    rifleman->engageTarget = enemies[0];
    EXPECT_NEAR(rifleman->GetBearingTo(enemies[1]), 45.0f, 0.01f);
    EXPECT_NEAR(rifleman->GetBearingTo(enemies[2]), -45.0f, 0.01f);
    // TARGET_NEXT goes on toward greater bearings, turns back at the end.
    player->SetControlMode(0);
    rifleman->unitFlags2 &= ~UNIT2_CYCLE_DIRECTION;
    const HLOID expected[] = {502, 501, 503, 501, 502};
    for (HLOID id : expected)
    {
        // The senses are held still so only the key moves the choice.
        rifleman->threats[0].object = enemies[0];
        // A tap, and a frame for the key's release to be seen.
        Tap(KEY_T);
        Frames(1);
        ASSERT_NE(rifleman->engageTarget, nullptr);
        EXPECT_EQ(rifleman->engageTarget->GetId(), id);
        EXPECT_NE(rifleman->unitFlags2 & CHLOUnit::UNIT2_PLAYER_PICK, 0u);
    }
}
