// A follower near his leader answers the leader's stance change only once a
// hold of his own of 0.2 to 0.8 s has passed since the change, whether or not
// he has changed stance himself before.

#include "units/GruntTestWorld.h"

namespace
{
class GruntFollowerModes : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        leader = Place("SAS_Rifleman", 0, STANCE_RUN);
        follower = Place("SAS_Rifleman", 0, STANCE_RUN);
        ASSERT_NE(leader, nullptr);
        ASSERT_NE(follower, nullptr);
        // The leader is the player's soldier; his follower stands beside him.
        leader->instance->SetPosition(FVEC3(100.0f, 0.0f, 0.0f), 1);
        follower->leader = leader;
        follower->behaviour = BEHAVIOUR_FOLLOW_LEADER;
    }
    CHLOGrunt* leader = nullptr;
    CHLOGrunt* follower = nullptr;
};
} // namespace

TEST_F(GruntFollowerModes, AFollowerTakesHisLeadersChangeOnlyAfterAHoldOfHisOwn)
{
    struct Case
    {
        bool changedBefore;
        const char* what;
    };
    const Case table[] = {
        {false, "a follower who has kept the stance he was placed in"},
        {true, "a follower who has changed stance before"},
    };
    for (const Case& c : table)
    {
        SCOPED_TRACE(c.what);
        if (c.changedBefore)
        {
            ASSERT_EQ(follower->SetStanceWithDelay(STANCE_WALK, 1), 1);
            ASSERT_EQ(leader->SetStanceWithDelay(STANCE_WALK, 1), 1);
            clock.m_Time += 1000;
            follower->FollowerMode();
            ASSERT_EQ(follower->stance, STANCE_WALK);
        }
        ASSERT_EQ(leader->SetStanceWithDelay(STANCE_KNEEL, 1), 1);
        const uint32_t changed = leader->stanceChangeTime;
        // His turns come every frame; he kneels once his hold has passed.
        uint32_t took = 0;
        for (int32_t frame = 0; frame < 30 && !took; ++frame)
        {
            clock.m_Time += 40;
            follower->FollowerMode();
            if (follower->stance == STANCE_KNEEL)
                took = HLOGameTime();
        }
        ASSERT_NE(took, 0u) << "he follows the change";
        EXPECT_GE(took - changed, 200u);
        EXPECT_LE(took - changed, 840u);
        // Back to the start for the next case.
        leader->SetStanceWithDelay(STANCE_RUN, 0);
        follower->SetStanceWithDelay(STANCE_RUN, 0);
        clock.m_Time += 1000;
    }
}
