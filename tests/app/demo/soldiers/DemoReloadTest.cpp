// The player's rifleman on the demo level, played through the player's keys:
// he carries spare magazines for the rifle in his hand, the fire key fires
// it with a flash at its muzzle and its rounds leave bullet holes where they
// hit, and ACTION (E or Space) reloads it from his spares, an empty magazine
// as well as a partly spent one.

#include "render/lights/DecalManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "support/devices/LiveParticles.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoReload = PlayedDemoLevelIn<"demoreload">;
} // namespace

TEST_F(DemoReload, TheRiflemanFiresWithAFlashAndActionReloadsHimFromHisSpares)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    CHLOWeapon* rifle = rifleman->GetHeldWeapon();
    ASSERT_NE(rifle, nullptr);
    const uint32_t magazine = rifle->Capacity();
    ASSERT_GT(magazine, 0u);
    EXPECT_GT(rifle->GetCount(), magazine) << "he carries no spare magazine for the rifle in his hand";

    // The fire key held for a few frames: rounds leave the magazine, and the
    // frame of a shot draws its flash.
    int32_t flashes = 0;
    Play({{KEY_LCTRL}, {}});
    for (int32_t i = 0; i < 8; ++i)
    {
        flashes += LiveParticles(PT_MUZZLEFLASH) > 0;
        Play({});
    }
    Play({{}, {KEY_LCTRL}});
    ASSERT_GT(rifle->spentRounds, 0u) << "the fire key fired nothing";
    EXPECT_GT(flashes, 0) << "no shot showed a flash at the muzzle";
    const uint32_t before = rifle->GetCount();
    Frames(5);

    // ACTION: the magazine is full again and a spare one is used up.
    Tap(KEY_E);
    for (int32_t i = 0; i < 50 && rifle->spentRounds != 0; ++i)
        Play({});
    EXPECT_EQ(rifle->spentRounds, 0u) << "ACTION did not reload";
    EXPECT_LT(rifle->GetCount(), before) << "the reload took no rounds from his spares";
}

TEST_F(DemoReload, TheRiflemansRoundsLeaveBulletHolesInTheWallHeFaces)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    // In room A, 300 short of its south wall and facing it.
    rifleman->instance->SetPosition(FVEC3(500.0f, 0.0f, 300.0f), 0);
    rifleman->SetRotation(FVEC3(0.0f, 180.0f, 0.0f));
    Frames(3);
    ASSERT_EQ(g_pDecalManager->GetDrawnCount(), 0u);
    Play({{KEY_LCTRL}, {}});
    Frames(8);
    Play({{}, {KEY_LCTRL}});
    Frames(5);
    EXPECT_GT(g_pDecalManager->GetDrawnCount(), 0u) << "no bullet hole is drawn";
}

TEST_F(DemoReload, EitherActionKeyReloadsAMagazineThatIsPartlySpentOrEmpty)
{
    constexpr int32_t KEY_SPACE = 57;
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    ASSERT_EQ(player->m_pControlledUnit, rifleman);
    CHLOWeapon* rifle = rifleman->GetHeldWeapon();
    ASSERT_NE(rifle, nullptr);
    const uint32_t magazine = rifle->Capacity();
    struct Case
    {
        const char* what;
        int32_t key;
        uint32_t spent;
    } cases[] = {
        {"E, three rounds fired", KEY_E, 3},
        {"E, the magazine empty", KEY_E, magazine},
        {"Space, three rounds fired", KEY_SPACE, 3},
        {"Space, the magazine empty", KEY_SPACE, magazine},
    };
    for (const Case& c : cases)
    {
        // The rounds fired as the fire key fires them: out of the count and
        // into the spent ones.
        rifle->SubtractCount(c.spent);
        rifle->spentRounds = c.spent;
        ASSERT_GE(rifle->GetCount(), magazine) << c.what << ": no spare magazine left for the case";
        Frames(3);
        Tap(c.key);
        for (int32_t i = 0; i < 100 && rifle->spentRounds != 0; ++i)
            Play({});
        EXPECT_EQ(rifle->spentRounds, 0u) << c.what << ": the action key did not reload";
        Frames(10);
    }
}
