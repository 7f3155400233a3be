// Items and weapons on the demo level as the program starts it: the squad's
// soldiers are made with the items of their stat rows (ammunition absorbed
// into the rifle it feeds, a weapon in hand, a voice), a soldier picks up the
// level's pickups, drops one back, and fires his rifle: the rounds and the
// tracer fly as particle groups, the flash shows at his muzzle and the level
// frames run on with them in flight.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "app/LevelFrame.h"
#include "app/LevelStart.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "game/StatRecords.h"
#include "support/PrivateFolder.h"
#include "support/RoomLevel.h"
#include "units/HLOGrunt.h"
#include "units/HLOManager.h"
#include "units/HLOWeapon.h"
#include "world/EnvInstance.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

const fs::path kGameData = fs::path(Q2_BINARY_DIR) / "gamedata";

// These ids must match the objects placed in Demo.env, since the tests look them up by number.
enum : HLOID
{
    RIFLE_PICKUP = 301,
    PISTOL_PICKUP = 302,
    GRENADE_PICKUP = 303,
    MEDI_KIT_PICKUP = 304,
    ENGINEER = 404,
};

// Each test runs the real start-up on its own copy of the data pack. TearDown also runs after a
// skip or a failed assertion in SetUp, so started and moved record how far SetUp came and only
// that much is undone.
class DemoArms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::exists(kGameData / "Levels" / "Demo" / "Demo.env"))
            GTEST_SKIP() << "the demo data pack is not built";
        // The level runs from a copy, so files written to the current folder do not end up in the
        // built data pack.
        fs::copy(kGameData, data.Path(), fs::copy_options::recursive);
        here = fs::current_path();
        fs::current_path(data.Path());
        moved = true;
        ASSERT_EQ(room_level::StartGameSystem(), 1);
        started = true;
        AppState = APPSTATE_IN_LEVEL;
        ASSERT_EQ(levelInitialise("Demo.env"), 1) << GetLevelStartFailure();
        goToScreen(SCREEN_IN_GAME);
    }
    void TearDown() override
    {
        // The system is stopped while the data folder is still the current one. The private
        // folders are members and are removed only after TearDown.
        if (started)
            room_level::StopGameSystem();
        if (moved)
            fs::current_path(here);
        AppState = APPSTATE_FRONT_END;
    }
    static void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; i++)
        {
            // The clock is moved by hand, 40 units before each frame, so 25 frames add 1000 units
            // however fast the machine is.
            g_pGameClock->m_Time += 40;
            LevelFrame();
        }
    }
    // The cast is not checked, so the caller must know the type behind the id. An id without an
    // object gives null, which the tests assert on before use.
    template <class T> static T* Object(HLOID id) { return static_cast<T*>(g_pHLOManager->GetHLOByID(id)); }
    // Returns a readable word instead of null when an item, its stats or its name is absent, so a
    // failed comparison prints something useful.
    static const char* StatName(const CHLOItem* item)
    {
        return item && item->GetStats() && item->GetStats()->name ? item->GetStats()->name : "(none)";
    }
    static int32_t LiveParticles(int32_t type)
    {
        int32_t n = 0;
        // Walks every slot of the particle pool, since live particles may lie anywhere in it, and
        // counts those that are both live and of the given type.
        for (uint32_t i = 0; i < g_pParticleSystem->GetCapacity(); i++)
        {
            const CParticle* p = g_pParticleSystem->GetParticle(int32_t(i));
            n += p && p->GetState() == PF_STATE_LIVE && p->m_Type == type ? 1 : 0;
        }
        return n;
    }

    PrivateFolder settings{"demoarms-settings", "XDG_DATA_HOME"};
    PrivateFolder data{"demoarms", "Q2_DEMO_ARMS_TEST_FOLDER"};
    fs::path here;
    bool moved = false;
    bool started = false;
};
} // namespace

TEST_F(DemoArms, TheSquadIsMadeWithTheItemsOfItsStatRows)
{
    auto* engineer = Object<CHLOGrunt>(ENGINEER);
    ASSERT_NE(engineer, nullptr);
    ASSERT_NE(engineer->heldItem, nullptr);
    EXPECT_STREQ(StatName(engineer->heldItem), "M16") << "the first real weapon is taken in hand";
    // One magazine and four packs make five loads, and 150 / 5 is 30, the same amount the rifle
    // pickup adds in the next test.
    EXPECT_EQ(engineer->heldItem->GetCount(), 150u) << "one magazine and four packs of ammunition absorbed";
    EXPECT_EQ(engineer->heldItem->owner, engineer);
    // A carried item has an owner and is not active in the level; a pickup on the floor is the
    // reverse, as the loop below checks.
    EXPECT_EQ(engineer->heldItem->IsActive(), 0);
    EXPECT_STREQ(StatName(engineer->inventory[0]), "Fist") << "the default item comes first";
    ASSERT_NE(engineer->FindMediKit(), nullptr);
    EXPECT_EQ(engineer->mediKitCount, 6) << "two kits of three uses";
    EXPECT_EQ(engineer->FindAmmoPackFor(engineer->heldItem), nullptr) << "no pack is left over";
    EXPECT_NE(engineer->soundBank, nullptr) << "his voice bank";
    for (HLOID id : {RIFLE_PICKUP, PISTOL_PICKUP, GRENADE_PICKUP, MEDI_KIT_PICKUP})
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
    auto* rifle = Object<CHLOItem>(RIFLE_PICKUP);
    auto* pistol = Object<CHLOItem>(PISTOL_PICKUP);
    ASSERT_TRUE(rifle && pistol);
    CHLOItem* carried = engineer->heldItem;
    ASSERT_NE(carried, nullptr);

    // He stands beside the pickups in room A.
    engineer->instance->SetPosition(FVEC3(200.0f, 0.0f, 250.0f), 0);
    EXPECT_EQ(engineer->FindNearestPickup(), rifle);
    ASSERT_EQ(engineer->PickUpWithMessage(rifle), 1);
    // The count rises from 150 to 180: the pickup's 30 rounds move over and leave it at 0.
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
    // Gives the dropped pistol 1000 clock units of level frames in which to fall.
    Frames(25);
    EXPECT_LT(pistol->GetPosition().y, 60.0f) << "the dropped pistol has fallen to the floor";

    // The player's soldier fires two shots of his rifle where the camera
    // follows him: the rounds, the second one's tracer, the flash at his
    // muzzle and the cartridges.
    CHLOGrunt* shooter = nullptr;
    // The callback visits every active soldier, and the test on shooter keeps the first match. The
    // cast holds because only HLOTYPE_GRUNT objects are asked for.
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
    // Set by hand so that the shooter counts as close to a viewer when the shots make their
    // effects.
    shooter->nearestViewerDistance = 100.0f;
    const int32_t groupsBefore = g_pParticleGroupManager->GetLiveCount();
    ASSERT_EQ(weapon->FireShot(shooter, nullptr, 0, nullptr, -1), 1);
    EXPECT_EQ(LiveParticles(PT_MUZZLEFLASH), 1);
    EXPECT_GE(LiveParticles(PT_SPENTCARTRIDGE), 1);
    // The second shot gets a later time than the first, so the lastShotTime check below can only
    // be met by the second.
    g_pGameClock->m_Time += 100;
    ASSERT_EQ(weapon->FireShot(shooter, nullptr, 0, nullptr, -1), 1);
    // Two rounds, one tracer and two cartridges make the 5. The count before the shots is added
    // because other groups may already be alive.
    EXPECT_GE(g_pParticleGroupManager->GetLiveCount(), groupsBefore + 5)
        << "two rounds, a tracer and two cartridges in flight";
    EXPECT_EQ(weapon->GetCount(), rounds - 2);
    EXPECT_EQ(shooter->lastShotTime, g_pGameClock->m_Time);
    EXPECT_EQ(shooter->counters[0], 2u) << "his shots are counted";
    // Ten frames add 400 clock units, which is longer than the flash may last.
    Frames(10);
    EXPECT_EQ(LiveParticles(PT_MUZZLEFLASH), 0) << "the flash lasts a moment";
}
