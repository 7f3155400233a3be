// Rounds of the demo level's rifle, fired through the weapon's own shot and
// flown by the level frame: a round into room A's concrete floor leaves a
// bullet hole that the next frames draw, with its burst of dust and chips; a
// round into the doorway's pane breaks it; a round into room B's barrel sets
// it off.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "engine/EngineRoot.h"
#include "render/RenderDevice.h"
#include "render/lights/DecalManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "support/devices/LiveParticles.h"
#include "support/world/ChestMuzzle.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/Glazier.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace
{
using namespace demo_ids;

class DemoImpacts : public ::testing::Test
{
protected:
    explicit DemoImpacts(DemoPixels pixels = DemoPixels::Unfilled)
        : session("demoimpacts", DemoDisplay::Full, pixels)
    {
    }
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        session.Start();
        if (HasFatalFailure())
            return;
        goToScreen(SCREEN_IN_GAME);
        // Watched: the mission must not end after a second of game time; and
        // the player's own narrow fire cone, so the round lands where aimed.
        ClearOption('u');
        // Rounds leave from a soldier's chest as the arms code gives it.
        SetOption('z', 1);
        muzzle.emplace(150.0f);
    }
    void TearDown() override
    {
        muzzle.reset();
        ClearOption('z');
        session.Stop();
    }

    // The shooter turns to the point and the rifle fires one shot at it.
    static void FireAt(CHLO* shooter, const FVEC3& point) { FireFromChest(RIFLE, shooter, point); }
    static void Frames(int32_t count) { DemoLevelSession::PlayFrames(count); }
    static std::vector<uint32_t> Picture() { return DemoLevelSession::Picture(); }
    // With the variable naming a file, the frame is written there (PPM).
    static void Keep(const std::vector<uint32_t>& pixels, const char* variable)
    {
        const char* name = std::getenv(variable);
        if (!name)
            return;
        std::ofstream out(name, std::ios::binary);
        out << "P6\n" << g_pRenderDevice->GetWidth() << " " << g_pRenderDevice->GetHeight() << "\n255\n";
        for (uint32_t p : pixels)
            out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
    }

    DemoLevelSession session;
    std::optional<ChestMuzzle> muzzle;
};
// The same, for the tests that read the picture.
class DemoImpactsSeen : public DemoImpacts
{
protected:
    DemoImpactsSeen() : DemoImpacts(DemoPixels::Filled) {}
};
} // namespace

TEST_F(DemoImpactsSeen, ARoundIntoTheFloorLeavesADrawnBulletHoleAndThrowsDustAndChips)
{
    CHLO* rifleman = g_pHLOManager->GetHLOByID(RIFLEMAN);
    ASSERT_NE(rifleman, nullptr);
    // Room A's floor, in the level's view.
    const FVEC3 target(500.0f, 0.0f, 500.0f);
    Frames(2);
    ASSERT_EQ(g_pDecalManager->GetDrawnCount(), 0u);
    FireAt(rifleman, target);
    int32_t burst = 0, dust = 0, chips = 0;
    for (int32_t i = 0; i < 10; i++)
    {
        Frames(1);
        burst = std::max(burst, LiveParticles(PT_SURFACECHUNK));
        dust = std::max(dust, LiveParticles(PT_SPLASH));
        int32_t flying = 0;
        for (int32_t g = 0; g < g_pParticleGroupManager->GetCapacity(); g++)
        {
            const CParticleGroup* group = g_pParticleGroupManager->GetGroup(g);
            flying += group->m_State == PGSTATE_LIVE && group->m_Kind == PGKIND_LAUNCH && group->m_pTrail;
        }
        chips = std::max(chips, flying);
    }
    EXPECT_GE(burst, 3) << "the concrete's impact burst";
    EXPECT_GE(dust, 3) << "the dust puffs";
    EXPECT_GT(chips, 0) << "the chips";
    EXPECT_GT(g_pDecalManager->GetDrawnCount(), 0u) << "the bullet hole is drawn";

    // Once the dust has settled and the chips have fallen the hole stays.
    Frames(150);
    EXPECT_EQ(LiveParticles(PT_SPLASH), 0);
    EXPECT_GT(g_pDecalManager->GetDrawnCount(), 0u) << "the bullet hole is drawn in every frame";
    Keep(Picture(), "Q2_IMPACTS_PICTURE");
}

TEST_F(DemoImpacts, ARoundBreaksTheDoorwaysPaneAndAnotherSetsOffTheBarrel)
{
    CHLO* guard = g_pHLOManager->GetHLOByID(ROOM_B_BEAT);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(g_pGlazier, nullptr);
    ASSERT_EQ(g_pGlazier->GetPaneCount(), 1);
    ASSERT_EQ(g_pGlazier->GetPane(0)->flags & PANE_BROKEN, 0u);
    FireAt(guard, FVEC3(1005.0f, 125.0f, 500.0f));
    Frames(5);
    EXPECT_NE(g_pGlazier->GetPane(0)->flags & PANE_BROKEN, 0u);

    CEnvInstance* barrel = g_pEnvironment->FindInstance("Barrel1");
    ASSERT_NE(barrel, nullptr);
    FVEC3 centre;
    barrel->GetPosition(centre);
    ASSERT_NE(barrel->m_pDamage, nullptr);
    const float health = barrel->m_pDamage->health;
    ASSERT_GT(health, 0.0f);
    // A rifle round's damage less the barrel's armour at a time.
    bool exploded = false;
    for (int32_t shot = 0; shot < 4 && !exploded; shot++)
    {
        FireAt(guard, centre + FVEC3(0.0f, 40.0f, 0.0f));
        Frames(5);
        exploded = !barrel->m_pDamage || barrel->m_pDamage->health <= 0.0f;
    }
    EXPECT_TRUE(exploded);
}
