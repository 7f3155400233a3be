// Items and weapons on the demo level as the program starts it: the squad's
// soldiers are made with the items of their stat rows (ammunition absorbed
// into the rifle it feeds, a weapon in hand, a voice), a soldier picks up the
// level's pickups, drops one back, and fires his rifle: the rounds and the
// tracer fly as particle groups, the flash shows at his muzzle and the level
// frames run on with them in flight.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/level/LevelFrame.h"
#include "records/StatRecords.h"
#include "render/RenderDevice.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/devices/LiveParticles.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace demo_ids;

// The window's last picture as rows of RGB bytes (none without a device).
std::vector<uint8_t> ReadPicture(uint32_t& w, uint32_t& h)
{
    std::vector<uint8_t> rgb;
    IDirect3DDevice9* device = g_pD3DDevice;
    if (!device)
        return rgb;
    w = device->GetTargetWidth();
    h = device->GetTargetHeight();
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(
            device->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr)))
        return rgb;
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(device->GetFrontBufferData(0, surface)) &&
        SUCCEEDED(surface->LockRect(&locked, nullptr, 0)))
    {
        rgb.resize(size_t(w) * h * 3);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const uint8_t* px =
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch) + x * 4;
                uint8_t* out = &rgb[(size_t(y) * w + x) * 3];
                out[0] = px[2];
                out[1] = px[1];
                out[2] = px[0];
            }
        surface->UnlockRect();
    }
    surface->Release();
    return rgb;
}

// The window's last picture written as a PNG to the path the variable names
// (none: nothing is written), to look at what a shot shows.
void WritePicture(const char* variable)
{
    const char* path = std::getenv(variable);
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> rgb = path ? ReadPicture(w, h) : std::vector<uint8_t>{};
    if (!rgb.empty())
        stbi_write_png(path, int(w), int(h), 3, rgb.data(), int(w) * 3);
}

// The pixels of the window's last picture in a tracer's orange-yellow: red
// and green bright, hardly any blue.
int32_t TracerPixels()
{
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> rgb = ReadPicture(w, h);
    int32_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += rgb[i] >= 170 && rgb[i + 1] >= 100 && rgb[i] - rgb[i + 2] >= 100 ? 1 : 0;
    return n;
}

class DemoArms : public DemoLevelTestBase
{
protected:
    // The tracers and flashes are counted on the picture.
    DemoArms() : DemoLevelTestBase("demoarms", "Demo.env", DemoDisplay::Smallest, DemoPixels::Filled) {}
    static void Frames(int32_t count) { DemoLevelSession::PlayFrames(count); }
    template <class T> static T* Object(HLOID id) { return static_cast<T*>(g_pHLOManager->GetHLOByID(id)); }
    static const char* StatName(const CHLOItem* item)
    {
        return item && item->GetStats() && item->GetStats()->name ? item->GetStats()->name : "(none)";
    }
};
} // namespace

TEST_F(DemoArms, TheSquadIsMadeWithTheItemsOfItsStatRows)
{
    auto* engineer = Object<CHLOGrunt>(ENGINEER);
    ASSERT_NE(engineer, nullptr);
    ASSERT_NE(engineer->heldItem, nullptr);
    EXPECT_STREQ(StatName(engineer->heldItem), "M16") << "the first real weapon is taken in hand";
    EXPECT_EQ(engineer->heldItem->GetCount(), 150u) << "one magazine and four packs of ammunition absorbed";
    EXPECT_EQ(engineer->heldItem->owner, engineer);
    EXPECT_EQ(engineer->heldItem->IsActive(), 0);
    EXPECT_STREQ(StatName(engineer->inventory[0]), "Fist") << "the default item comes first";
    ASSERT_NE(engineer->FindMediKit(), nullptr);
    EXPECT_EQ(engineer->mediKitCount, 6) << "two kits of three uses";
    EXPECT_EQ(engineer->FindAmmoPackFor(engineer->heldItem), nullptr) << "no pack is left over";
    EXPECT_NE(engineer->soundBank, nullptr) << "his voice bank";
    for (HLOID id : {RIFLE, PISTOL, GRENADE, MEDI_KIT})
    {
        auto* pickup = Object<CHLOItem>(id);
        ASSERT_NE(pickup, nullptr) << id;
        EXPECT_EQ(pickup->owner, nullptr) << id;
        EXPECT_TRUE(pickup->IsActive()) << id;
    }
}

TEST_F(DemoArms, ASoldierPicksUpDropsAndFiresThroughTheLevelFrame)
{
    auto* engineer = Object<CHLOGrunt>(ENGINEER);
    ASSERT_NE(engineer, nullptr);
    auto* rifle = Object<CHLOItem>(RIFLE);
    auto* pistol = Object<CHLOItem>(PISTOL);
    ASSERT_TRUE(rifle && pistol);
    CHLOItem* carried = engineer->heldItem;
    ASSERT_NE(carried, nullptr);

    // He stands beside the pickups in room A.
    engineer->instance->SetPosition(FVEC3(200.0f, 0.0f, 250.0f), 0);
    EXPECT_EQ(engineer->FindNearestPickup(), rifle);
    ASSERT_EQ(engineer->PickUpWithMessage(rifle), 1);
    EXPECT_EQ(carried->GetCount(), 180u) << "the rifle's rounds join his own";
    EXPECT_EQ(rifle->GetCount(), 0u);
    EXPECT_TRUE(rifle->IsActive()) << "the emptied rifle stays on the floor";
    ASSERT_EQ(engineer->PickUpWithMessage(pistol), 1);
    EXPECT_EQ(pistol->owner, engineer);
    EXPECT_FALSE(pistol->IsActive());
    EXPECT_EQ(engineer->heldItem, carried) << "his rifle stays in hand";
    ASSERT_EQ(engineer->DropItem(pistol, 0), 1);
    EXPECT_EQ(pistol->owner, nullptr);
    EXPECT_TRUE(pistol->IsActive());
    Frames(25);
    EXPECT_LT(pistol->GetPosition().y, 60.0f) << "the dropped pistol has fallen to the floor";

    // The player's soldier fires two shots of his rifle where the camera
    // follows him: the rounds, the second one's tracer, the flash at his
    // muzzle and the cartridges.
    CHLOGrunt* shooter = nullptr;
    g_pHLOManager->ForEachActive(0, HLOTYPE_GRUNT,
                                 [&](CHLO* object)
                                 {
                                     if (!shooter && static_cast<CHLOGrunt*>(object)->QueryState(1))
                                         shooter = static_cast<CHLOGrunt*>(object);
                                 });
    ASSERT_NE(shooter, nullptr) << "the player is handed a soldier of the squad";
    RenderLevel(1); // the frame's views: the effects show only in one
    auto* weapon = shooter->GetHeldWeapon();
    ASSERT_NE(weapon, nullptr);
    const uint32_t rounds = weapon->GetCount();
    shooter->nearestViewerDistance = 100.0f;
    const int32_t groupsBefore = g_pParticleGroupManager->GetLiveCount();
    ASSERT_EQ(weapon->FireShot(shooter, nullptr, 0, nullptr, -1), 1);
    EXPECT_EQ(LiveParticles(PT_MUZZLEFLASH), 1);
    EXPECT_GE(LiveParticles(PT_SPENTCARTRIDGE), 1);
    g_pGameClock->m_Time += 100;
    ASSERT_EQ(weapon->FireShot(shooter, nullptr, 0, nullptr, -1), 1);
    EXPECT_GE(g_pParticleGroupManager->GetLiveCount(), groupsBefore + 5)
        << "two rounds, a tracer and two cartridges in flight";
    EXPECT_EQ(weapon->GetCount(), rounds - 2);
    EXPECT_EQ(shooter->lastShotTime, g_pGameClock->m_Time);
    EXPECT_EQ(shooter->counters[0], 2u) << "his shots are counted";
    Frames(10);
    EXPECT_EQ(LiveParticles(PT_MUZZLEFLASH), 0) << "the flash lasts a moment";
}

TEST_F(DemoArms, ASoldierSeenFromTheSideFiresABurst)
{
    // The heavy weapons man stands across the player's view in room A and
    // fires his machine gun along the room: the flash, the tracers and the
    // cartridges show in the picture the level frame draws.
    auto* gunner = Object<CHLOGrunt>(SQUAD_HEAVY);
    ASSERT_NE(gunner, nullptr);
    gunner->instance->SetPosition(FVEC3(420.0f, 0.0f, 560.0f), 0);
    gunner->SetRotation(FVEC3(0.0f, 270.0f, 0.0f));
    gunner->nearestViewerDistance = 100.0f;
    gunner->flags3 |= GRUNT3_LINE_OF_FIRE;
    auto* weapon = gunner->GetHeldWeapon();
    ASSERT_NE(weapon, nullptr);
    EXPECT_STREQ(StatName(weapon), "SAW");
    // Few frames: the unattended level (option u) ends its mission after a
    // second of the clock, which the slow software renderer soon passes.
    Frames(1);
    RenderLevel(1);
    int32_t flashes = 0;
    for (int32_t shot = 0; shot < 3; ++shot)
    {
        ASSERT_EQ(weapon->FireShot(gunner, nullptr, 0, nullptr, -1), 1);
        flashes += LiveParticles(PT_MUZZLEFLASH) > 0;
        g_pGameClock->m_Time += 40;
        g_pParticleGroupManager->Update();
        g_pParticleSystem->Update();
    }
    // The flash lives for the frame of its shot: drawn before it next steps.
    ASSERT_EQ(weapon->FireShot(gunner, nullptr, 0, nullptr, -1), 1);
    RenderLevel(1);
    WritePicture("Q2_DEMO_ARMS_PICTURE");
    EXPECT_EQ(flashes, 3) << "every shot flashes at his muzzle where the player's camera sees it";
}

// The machine gunner's burst seen from the side: his tracers streak along
// the room as bright lines of their colour, each a hand's width across (not
// a broad pale smear), on the picture the level frame draws.
TEST_F(DemoArms, TheTracersOfABurstStreakAcrossThePicture)
{
    auto* gunner = Object<CHLOGrunt>(SQUAD_HEAVY);
    ASSERT_NE(gunner, nullptr);
    gunner->instance->SetPosition(FVEC3(420.0f, 0.0f, 560.0f), 0);
    gunner->SetRotation(FVEC3(0.0f, 270.0f, 0.0f));
    auto* weapon = gunner->GetHeldWeapon();
    ASSERT_NE(weapon, nullptr);
    const WeaponStats* record = weapon->GetWeaponStats();
    EXPECT_GT(record->lineCheckLength, 0.0f) << "it fires tracers";
    EXPECT_LE(record->lineCheckLength, 30.0f) << "a streak, not a band metres wide";
    Frames(1);
    RenderLevel(1);
    const int32_t before = TracerPixels();
    int32_t most = 0;
    for (int32_t shot = 0; shot < 12; ++shot)
    {
        gunner->flags3 |= GRUNT3_LINE_OF_FIRE;
        ASSERT_EQ(weapon->FireShot(gunner, nullptr, 0, nullptr, -1), 1);
        g_pGameClock->m_Time += 40;
        g_pParticleGroupManager->Update();
        g_pParticleSystem->Update();
        g_pTrailManager->Update();
        RenderLevel(1);
        most = std::max(most, TracerPixels() - before);
    }
    WritePicture("Q2_DEMO_ARMS_TRACERS");
    // A band metres wide but pale shows a few hundred of them at most.
    EXPECT_GT(most, 400) << "the tracers show in their colour";
}
