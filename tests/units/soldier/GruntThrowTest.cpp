// The soldier's throw step: in the throw states a hand grenade leaves his
// hand once the throw animation passes its release frame and his hand is
// clear of scenery, or at once when a cooked grenade has burned too long;
// the throw leaves the arming latch set and takes the upper body on to the
// state after the throw; the last grenade gives way to his previous item;
// an enemy soldier the grenade flies at is warned. The scenery between his
// chest and his hand and the AI's grenade warning are doubles.

#include "anim/Anim.h"
#include "anim/AnimInstance.h"
#include "anim/AnimLayer.h"
#include "support/world/RagDollSkeleton.h"
#include "units/AIHandler.h"
#include "units/GruntTestWorld.h"
#include "units/weapons/HLOWeapon.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// What his upper-body layer does in a case.
enum ThrowLayer
{
    THROW_PLAYING,
    THROW_ENDED,
    THROW_NONE,        // no throw animation plays
    THROW_NOT_STARTED, // the state's animation has not been started yet
};

enum : int32_t
{
    UPPER_GRENADE_THROW = 7,
    UPPER_GRENADE_THROWN = 8,
    UPPER_THROW_EARLY = 27,
};

struct Seen
{
    int32_t blocked = 0;
    int32_t lineTests = 0;
    std::vector<FVEC3> warnings;
};
Seen& Doubles()
{
    static Seen seen;
    return seen;
}

CAnim TenFrames()
{
    CAnim anim;
    anim.m_FrameCount = 10;
    return anim;
}

class GruntThrowWorld : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        Doubles() = Seen{};
        savedLine = g_pfnGruntBodyLineBlocked;
        savedWarning = g_pfnWarnOfGrenade;
        g_pfnGruntBodyLineBlocked = [](CHLOGrunt*, const FVEC3&, const FVEC3&)
        {
            ++Doubles().lineTests;
            return Doubles().blocked;
        };
        g_pfnWarnOfGrenade = [](const FVEC3& point, int32_t flag)
        {
            if (flag == 1)
                Doubles().warnings.push_back(point);
        };
    }
    void TearDown() override
    {
        g_pfnWarnOfGrenade = savedWarning;
        g_pfnGruntBodyLineBlocked = savedLine;
        GruntWorld::TearDown();
        animBodies.clear();
    }
    // A soldier of the side with the skeleton body at the point.
    CHLOGrunt* Thrower(const char* stat, uint8_t side, const FVEC3& at)
    {
        CHLOGrunt* soldier = Place(stat, side, 3);
        if (!soldier)
            return nullptr;
        animBodies.push_back(std::make_unique<CAnimInstance>());
        CAnimInstance* body = animBodies.back().get();
        EXPECT_EQ(body->Create(0, skeleton.Root(), nullptr, nullptr, at, FVEC3(0.0f, 0.0f, 0.0f), nullptr, 2),
                  1);
        body->Invalidate();
        body->UpdatePose(1, 0);
        soldier->instance = body;
        // His upper-body layer plays a ten-frame throw.
        if (CAnimLayer* layer = body->GetLayer(1))
        {
            layer->m_pAnim = &throwAnim;
            layer->m_Flags = uint8_t((layer->m_Flags | CAnimLayer::PLAYING) & ~CAnimLayer::ENDED);
        }
        return soldier;
    }
    // The pack's grenades in his inventory and in his hand, shown, in the
    // upper-body state; with a skeleton body its upper-body layer at the
    // frame.
    CHLOWeapon* ReadyToThrow(CHLOGrunt* soldier, uint32_t count, int32_t state, float frame)
    {
        auto* grenade = static_cast<CHLOWeapon*>(Item("Grenade", STAT_WEAPON));
        if (!grenade)
            return nullptr;
        grenade->count = count;
        soldier->AddInventoryItem(grenade, 1, 1);
        soldier->previousItem = soldier->heldItem;
        soldier->heldItem = grenade;
        grenade->owner = soldier;
        soldier->flags2 |= GRUNT2_ITEM_MODEL_SHOWN;
        soldier->SetUpperBodyState(state);
        soldier->flags2 |= GRUNT2_UPPER_ANIM_VALID;
        if (CAnimInstance* body = soldier->GetAnimInstance())
            body->SetLayerFrame(1, frame);
        return grenade;
    }
    // A grenade cooked the time before now (the trigger held).
    void Cook(CHLOWeapon* grenade, uint32_t ms)
    {
        grenade->triggerPressed = 1;
        grenade->triggerPressTime = clock.m_Time - ms;
    }
    // One of two grenades cooked past 3 s and thrown at his engaged enemy.
    CHLOWeapon* ThrowCookedAt(CHLOGrunt* thrower, CHLOGrunt* enemy)
    {
        CHLOWeapon* grenade = ReadyToThrow(thrower, 2, UPPER_GRENADE_THROW, 0.0f);
        if (!grenade)
            return nullptr;
        Cook(grenade, 3500);
        thrower->engageTarget = enemy;
        thrower->ThrowStep();
        return grenade;
    }

    RagDollSkeleton skeleton;
    CAnim throwAnim = TenFrames();
    std::vector<std::unique_ptr<CAnimInstance>> animBodies;
    GruntBodyLineTest savedLine = nullptr;
    GrenadeWarning savedWarning = nullptr;
};
} // namespace

TEST_F(GruntThrowWorld, TheGrenadeLeavesHisHandAtTheReleaseFrameWithHisHandClear)
{
    struct Case
    {
        const char* what;
        int32_t state;
        float frame;
        uint32_t cookedMs; // 0: the trigger is up
        int32_t blocked;
        int32_t thrown;
        int32_t modelHidden;
        ThrowLayer layer = THROW_PLAYING;
    } cases[] = {
        {"before the release frame he waits", UPPER_GRENADE_THROW, 3.4f, 0, 0, 0, 0},
        {"past the release frame he throws", UPPER_GRENADE_THROW, 3.6f, 0, 0, 1, 1},
        {"scenery between chest and hand holds the throw", UPPER_GRENADE_THROW, 3.6f, 0, 1, 0, 0},
        {"the early throw state lets go past frame 2.6", UPPER_THROW_EARLY, 2.7f, 0, 0, 1, 1},
        {"the early throw state waits before frame 2.6", UPPER_THROW_EARLY, 2.5f, 0, 0, 0, 0},
        {"a cooked grenade held past 3 s goes at once, in view", UPPER_GRENADE_THROW, 0.5f, 3001, 0, 1, 0},
        {"a cooked grenade held 3 s waits for the frame", UPPER_GRENADE_THROW, 0.5f, 3000, 0, 0, 0},
        {"a forced throw still needs a clear hand", UPPER_GRENADE_THROW, 0.5f, 3001, 1, 0, 0},
        {"a throw animation ended short of the frame lets go", UPPER_GRENADE_THROW, 3.0f, 0, 0, 1, 1,
         THROW_ENDED},
        {"with no throw animation the grenade goes", UPPER_GRENADE_THROW, 0.0f, 0, 0, 1, 1, THROW_NONE},
        {"a throw not yet started waits", UPPER_GRENADE_THROW, 3.6f, 0, 0, 0, 0, THROW_NOT_STARTED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CHLOGrunt* soldier = Thrower("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(soldier, nullptr);
        CHLOWeapon* grenade = ReadyToThrow(soldier, 3, c.state, c.frame);
        ASSERT_NE(grenade, nullptr);
        soldier->flags2 &= ~GRUNT2_ARMING_LATCH;
        soldier->flags2 |= GRUNT2_EVADE_BLOCKED;
        if (c.cookedMs)
            Cook(grenade, c.cookedMs);
        CAnimLayer* layer = soldier->GetAnimInstance()->GetLayer(1);
        ASSERT_NE(layer, nullptr);
        if (c.layer == THROW_ENDED)
            layer->m_Flags |= CAnimLayer::ENDED;
        if (c.layer == THROW_NONE)
            layer->m_Flags &= uint8_t(~CAnimLayer::PLAYING);
        if (c.layer == THROW_NOT_STARTED)
            soldier->flags2 &= ~GRUNT2_UPPER_ANIM_VALID;
        Doubles().blocked = c.blocked;
        soldier->ThrowStep();
        EXPECT_EQ(grenade->GetCount(), c.thrown ? 2u : 3u);
        EXPECT_EQ(soldier->heldItem, grenade) << "grenades are left: he keeps one in hand";
        EXPECT_EQ((soldier->flags2 & GRUNT2_ARMING_LATCH) != 0, c.thrown != 0);
        EXPECT_EQ(soldier->upperBodyState, c.thrown ? UPPER_GRENADE_THROWN : c.state);
        EXPECT_EQ((soldier->flags2 & GRUNT2_EVADE_BLOCKED) == 0, c.thrown != 0);
        EXPECT_EQ((soldier->flags2 & GRUNT2_AFTER_THROW) != 0, c.thrown != 0);
        EXPECT_EQ((soldier->flags2 & GRUNT2_ITEM_MODEL_SHOWN) == 0, c.modelHidden != 0);
    }
}

TEST_F(GruntThrowWorld, NothingIsThrownWithoutAGrenadeLeft)
{
    CHLOGrunt* soldier = Thrower("SAS_Rifleman", 0, FVEC3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(soldier, nullptr);
    CHLOWeapon* grenade = ReadyToThrow(soldier, 0, UPPER_GRENADE_THROW, 3.6f);
    ASSERT_NE(grenade, nullptr);
    soldier->flags2 &= ~GRUNT2_ARMING_LATCH;
    soldier->ThrowStep();
    EXPECT_EQ(soldier->upperBodyState, UPPER_GRENADE_THROW);
    EXPECT_EQ(soldier->flags2 & GRUNT2_ARMING_LATCH, 0u);
    EXPECT_EQ(Doubles().lineTests, 0);
}

// The soldiers below have no skeleton: the grenades are cooked past 3 s.
TEST_F(GruntThrowWorld, TheLastGrenadeThrownGivesWayToHisPreviousItem)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    CHLOItem* rifle = Item("M16", STAT_WEAPON);
    ASSERT_NE(rifle, nullptr);
    soldier->AddInventoryItem(rifle, 1, 1);
    soldier->EquipItem(rifle);
    CHLOWeapon* grenade = ReadyToThrow(soldier, 1, UPPER_GRENADE_THROW, 0.0f);
    ASSERT_NE(grenade, nullptr);
    ASSERT_EQ(soldier->previousItem, rifle);
    Cook(grenade, 3500);
    soldier->ThrowStep();
    EXPECT_EQ(grenade->GetCount(), 0u);
    EXPECT_EQ(soldier->heldItem, rifle);
    EXPECT_EQ(soldier->upperBodyState, UPPER_GRENADE_THROWN);
}

TEST_F(GruntThrowWorld, AnEnemySoldierTheGrenadeFliesAtIsWarned)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_TRUE(soldier && enemy);
    enemy->instance->SetPosition(FVEC3(0.0f, 0.0f, 900.0f), 0);
    CHLOWeapon* grenade = ThrowCookedAt(soldier, enemy);
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(grenade->GetCount(), 1u);
    ASSERT_EQ(Doubles().warnings.size(), 1u);
    EXPECT_EQ(Doubles().warnings[0].z, 900.0f);

    // A soldier of another side warns nobody and lets go of the item.
    Doubles().warnings.clear();
    CHLOWeapon* enemyGrenade = ThrowCookedAt(enemy, soldier);
    ASSERT_NE(enemyGrenade, nullptr);
    EXPECT_EQ(enemyGrenade->GetCount(), 1u);
    EXPECT_TRUE(Doubles().warnings.empty());
    EXPECT_EQ(enemy->heldItem, nullptr);
}
