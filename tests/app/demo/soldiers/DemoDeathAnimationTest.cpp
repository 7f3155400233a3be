// On the demo level through the level frame, a soldier killed by a round goes
// into the death his hit reaction chose (by the weapon and the joint hit) and
// plays the animation the pack's animation script gives it.

#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using DemoDeathAnimation = DemoLevelIn<"demodeathanimation">;

CHLOGrunt* Soldier(HLOID id)
{
    return static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id));
}
} // namespace

TEST_F(DemoDeathAnimation, ASoldierKilledByARoundPlaysTheDeathOfHisHitReaction)
{
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_NE(rifleman, nullptr);
    struct Case
    {
        HLOID victim;
        int32_t joint;
        int32_t weaponClass;
        const char* death; // the slot name the death's action starts with
        const char* what;
    };
    const Case cases[] = {
        {503, 17, WEAPON_MACHINE_GUN, "MG_DEATH", "a burst in the chest"},
        {505, 17, WEAPON_SHOTGUN, "SHOTGUN_DEATH", "a shotgun's round"},
        {507, 21, WEAPON_ASSAULT_RIFLE, "HEADSHOT_DEATH", "a round in the head"},
    };
    for (const Case& c : cases)
    {
        CHLOGrunt* victim = Soldier(c.victim);
        ASSERT_NE(victim, nullptr) << c.what;
        victim->ReactToIncomingFire(0.0f, c.joint, 5000, c.weaponClass, rifleman, nullptr);
        ASSERT_LE(victim->health, 0.0f) << c.what;
        DemoLevelSession::PlayFrame();
        const std::string slot = GruntActionTable[victim->action].slotName;
        EXPECT_EQ(slot.rfind(c.death, 0), 0u) << c.what << ": " << slot;
        const CAnim* death = g_GruntAnimSlots.get(g_GruntAnimSlots.find(slot.c_str()));
        EXPECT_NE(death, nullptr) << c.what << ": " << slot << " has no animation in the pack";
        CAnimInstance* body = victim->GetAnimInstance();
        ASSERT_NE(body, nullptr) << c.what;
        ASSERT_GT(body->GetLayerCount(), 0) << c.what;
        EXPECT_EQ(body->GetLayer(0)->m_pAnim, death) << c.what;
    }
}
