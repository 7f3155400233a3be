// The demo level's soldiers as the program starts them: after a few level
// frames each plays, on his body layer, the animation that the pack's
// animation script loaded for the anim slot of his stance or move, and his
// look tracks write his head and spine joints.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "app/ProgramEntry.h"
#include "app/Shell.h"
#include "app/level/LevelFrame.h"
#include "app/level/LevelStart.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class DemoSquadAnimation : public DemoLevelTestBase
{
protected:
    DemoSquadAnimation() : DemoLevelTestBase("demosquad") {}
    static const CAnim* SlotAnimation(const char* slot)
    {
        return g_GruntAnimSlots.get(g_GruntAnimSlots.find(slot));
    }
};
} // namespace

TEST_F(DemoSquadAnimation, EachSoldierPlaysTheAnimationOfHisStance)
{
    DemoLevelSession::PlayFrames(10);
    const struct
    {
        HLOID id;
        const char* slot;
    } soldiers[] = {
        {401, "STANDING_STANCE_WITH_"},
        {402, "KNEELING_STANCE_WITH_"},
        {404, "CRAWLING_STANCE_WITH_"},
    };
    for (const auto& s : soldiers)
    {
        auto* soldier = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(s.id));
        ASSERT_NE(soldier, nullptr) << s.id;
        CAnimInstance* body = soldier->GetAnimInstance();
        ASSERT_NE(body, nullptr) << s.id;
        // The slot of his weapon set: the weapon he holds chose it.
        static const char* const SETS[GRUNT_WEAPON_ANIM_SETS] = {"PISTOL", "RIFLE", "LAW"};
        ASSERT_GE(soldier->weaponAnimSet, 0);
        ASSERT_LT(soldier->weaponAnimSet, GRUNT_WEAPON_ANIM_SETS);
        const std::string slot = std::string(s.slot) + SETS[soldier->weaponAnimSet];
        const CAnim* wanted = SlotAnimation(slot.c_str());
        ASSERT_NE(wanted, nullptr) << slot << " has no animation in the pack";
        ASSERT_GT(body->GetLayerCount(), 0);
        EXPECT_EQ(body->GetLayer(0)->m_pAnim, wanted) << s.id << " " << slot;
        // His look tracks have written his head and spine joints.
        EXPECT_EQ(soldier->faceChannels.entries[0].hash, HashName("BIP01 HEAD"));
        EXPECT_TRUE(soldier->faceChannels.entries[0].active);
    }
    // The opponents on their rounds walk with the guard patrol, or run.
    bool patrolled = false, ran = false;
    for (int32_t i = 0; i < 60 && !(patrolled && ran); i++)
    {
        DemoLevelSession::PlayFrame();
        for (HLOID id : {501, 502, 503})
        {
            CAnimInstance* body = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id))->GetAnimInstance();
            const CAnim* playing = body && body->GetLayerCount() ? body->GetLayer(0)->m_pAnim : nullptr;
            for (const char* set : {"PISTOL", "RIFLE"})
            {
                patrolled =
                    patrolled || playing == SlotAnimation(("GUARD_PATROL_WITH_" + std::string(set)).c_str());
                ran = ran || playing == SlotAnimation(("STANDING_RUN_WITH_" + std::string(set)).c_str());
            }
        }
    }
    EXPECT_TRUE(patrolled);
    EXPECT_TRUE(ran);
}
