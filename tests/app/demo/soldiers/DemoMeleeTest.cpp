// The player's soldier with the combat knife from room A's floor, striking
// room B's walker through the level frame (FIRE pressed): from behind and
// close the walker is grabbed and dies without a sound of the blade; face to
// face the blade strikes him; out of reach nothing happens.

#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "support/world/SoldierActions.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

constexpr HLOID KNIFE = 305;
constexpr int32_t RULE_STOP = 27;

using DemoMelee = PlayedDemoLevelIn<"demomelee">;

void PutAt(CHLOGrunt* soldier, const FVEC3& at, float yaw)
{
    soldier->instance->SetPosition(at, 1);
    soldier->SetRotation(FVEC3(0.0f, yaw, 0.0f));
    soldier->aim = FVEC3(0.0f, 0.0f, 0.0f);
    CEnvInstance* zone = g_pEnvironment->FindZoneAt(at + FVEC3(0.0f, 50.0f, 0.0f));
    soldier->SetZone(zone);
    soldier->SetRegionLink(zone);
    soldier->SyncZoneLink();
}

enum class Outcome
{
    Grabbed,
    Struck,
    Missed,
};

struct MeleeCase
{
    const char* name;
    HLOID victim;
    float distance;  // from the walker, along the line the striker faces
    float walkerYaw; // 90: looking the way the striker looks (his back to him)
    Outcome expected;
};

const MeleeCase kCases[] = {
    {"close behind him", ROOM_B_BEAT, 70.0f, 90.0f, Outcome::Grabbed},
    {"close, face to face", ROOM_B_CROSSING, 70.0f, 270.0f, Outcome::Struck},
    {"close, beside him looking away", SENTRY, 70.0f, 0.0f, Outcome::Grabbed},
    {"out of reach behind him", LOOKOUT, 320.0f, 90.0f, Outcome::Missed},
    {"out of reach face to face", YARD_GUARD, 320.0f, 270.0f, Outcome::Missed},
};
} // namespace

TEST_F(DemoMelee, TheKnifeKillsFromBehindStrikesFaceToFaceAndMissesOutOfReach)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    auto* knife = static_cast<CHLOWeapon*>(g_pHLOManager->GetHLOByID(KNIFE));
    ASSERT_TRUE(rifleman && knife);
    ASSERT_EQ(player->GetSoldier(), rifleman);
    g_pAIHandler->SetOwnSideAIFlag(0);
    g_pAIHandler->SetOtherSidesAIFlag(0);
    PutAt(rifleman, knife->GetPosition(), 0.0f);
    ASSERT_EQ(rifleman->PickUpWithMessage(knife), 1);
    rifleman->EquipItem(knife);
    // Each man in turn stands in room B; the striker comes up on him from
    // the west, facing east. The man of the case before is taken away.
    const FVEC3 stand(1400.0f, 0.0f, 500.0f);
    CHLOGrunt* before = nullptr;
    for (const MeleeCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        if (before)
            before->SetActive(0);
        CHLOGrunt* victim = Soldier(c.victim);
        ASSERT_NE(victim, nullptr);
        before = victim;
        victim->SetActive(1);
        victim->SetStay(1);
        victim->ApplyStateRule(RULE_STOP);
        PutAt(victim, stand, c.walkerYaw);
        PutAt(rifleman, stand - FVEC3(c.distance, 0.0f, 0.0f), 90.0f);
        Frames(3);
        ASSERT_EQ(rifleman->heldItem, knife);
        const float health = victim->health;

        // FIRE pressed; the fight is watched for two seconds.
        Play({{KEY_LCTRL}, {}});
        bool stabbed = false, grabbed = false;
        for (int32_t frame = 0; frame < 50; ++frame)
        {
            if (frame == 3)
                Play({{}, {KEY_LCTRL}});
            else
                Frames(1);
            stabbed = stabbed || rifleman->action == ACTION_KNIFE_ATTACK;
            grabbed = grabbed || victim->action == ACTION_KNIFE_KILL;
        }

        switch (c.expected)
        {
        case Outcome::Grabbed:
            EXPECT_LE(victim->health, 0.0f) << "the grabbed man dies";
            EXPECT_TRUE(grabbed) << "in the silent kill's death";
            EXPECT_TRUE(stabbed) << "the striker's kill";
            break;
        case Outcome::Struck:
            EXPECT_LT(victim->health, health) << "the blade strikes him";
            EXPECT_FALSE(grabbed) << "a man who sees him coming is not grabbed";
            break;
        case Outcome::Missed:
            EXPECT_EQ(victim->health, health);
            EXPECT_FALSE(grabbed || stabbed);
            break;
        }
    }
}
