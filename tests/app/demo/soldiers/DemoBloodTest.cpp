// Blood sprays from a soldier hit on the demo level: three drops for each
// step of the struck joint's spray size, from the joint, none from the
// limbs' ends or the head; a body already dead still bleeds, and where gore is not
// shown nothing sprays.

#include "render/text/Locale.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "support/devices/LiveParticles.h"
#include "units/AIHandler.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoBlood = PlayedDemoLevelIn<"demoblood">;

constexpr float DROP_REACH = 40.0f;

TEST_F(DemoBlood, AHitSpraysDropsFromTheStruckJointByItsSize)
{
    g_pAIHandler->SetOtherSidesAIFlag(0);
    CHLOGrunt* lookout = Soldier(LOOKOUT);
    ASSERT_NE(lookout, nullptr);
    lookout->health = 1000.0f;

    struct Case
    {
        const char* joint;
        int32_t number;
        int32_t drops;
    };
    const Case cases[] = {
        {"joint 1", 1, 0},    {"joint 4", 4, 6},    {"joint 7", 7, 9},   {"joint 11", 11, 12},
        {"joint 17", 17, 12}, {"joint 19", 19, 18}, {"the head", 21, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.joint);
        FVEC3 at = lookout->GetPosition();
        ASSERT_TRUE(lookout->GetBonePosition(c.number, &at));
        const int32_t before = LiveParticlesNear(PT_BLOOD_CLOUD, at, DROP_REACH);
        lookout->ReactToIncomingFire(90.0f, c.number, 1, 1, nullptr, nullptr);
        EXPECT_EQ(LiveParticlesNear(PT_BLOOD_CLOUD, at, DROP_REACH) - before, c.drops);
        Frames(15);
    }

    // Where gore is not shown (the German release), no drop.
    ASSERT_NE(g_pLocale, nullptr);
    const int32_t language = g_pLocale->m_CurrentLanguage;
    g_pLocale->m_CurrentLanguage = 2;
    FVEC3 chest = lookout->GetPosition();
    ASSERT_TRUE(lookout->GetBonePosition(17, &chest));
    int32_t before = LiveParticlesNear(PT_BLOOD_CLOUD, chest, DROP_REACH);
    lookout->ReactToIncomingFire(90.0f, 17, 1, 1, nullptr, nullptr);
    EXPECT_EQ(LiveParticlesNear(PT_BLOOD_CLOUD, chest, DROP_REACH), before);
    g_pLocale->m_CurrentLanguage = language;

    // Dead, he still bleeds where he is hit.
    lookout->ReactToIncomingFire(90.0f, 17, 5000, 1, nullptr, nullptr);
    ASSERT_LE(lookout->health, 0.0f);
    Frames(15);
    ASSERT_TRUE(lookout->GetBonePosition(17, &chest));
    before = LiveParticlesNear(PT_BLOOD_CLOUD, chest, DROP_REACH);
    lookout->ReactToIncomingFire(90.0f, 17, 1, 1, nullptr, nullptr);
    EXPECT_EQ(LiveParticlesNear(PT_BLOOD_CLOUD, chest, DROP_REACH) - before, 12);
}
} // namespace
