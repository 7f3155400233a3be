// The whole squad's follow order given by its keys in the missions, as a
// player gives it: with the order key (Q) held, K calls every living member
// to follow the player's soldier, and they come after him when he walks off.

#include "support/levels/LevelWalker.h"

#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int32_t KEY_Q = 16; // ORDER
constexpr int32_t KEY_K = 37; // ORDER_ALL_FOLLOW

class SquadOrdersWalk : public level_walk::PackWalk
{
};

CHLOGrunt* Soldier(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->IsGrunt() ? static_cast<CHLOGrunt*>(object) : nullptr;
}
} // namespace

TEST_F(SquadOrdersWalk, TheWholeSquadFollowsItsLeaderOnK)
{
    const struct
    {
        const char* library;
        std::vector<HLOID> members;
        // Where the leader walks off to, 15 m away on open ground (mission
        // 5's squad starts by its yard's north wall).
        FVEC3 away;
    } missions[] = {
        {"Tarvel04.dll", {12, 11, 10}, FVEC3(0.0f, 0.0f, 1500.0f)},
        {"Tarvel05.dll", {47, 43, 45}, FVEC3(0.0f, 0.0f, -1500.0f)},
    };
    for (const auto& mission : missions)
    {
        SCOPED_TRACE(mission.library);
        CLevelWalker walker(std::string("walk-orders-") + mission.library);
        walker.Start(mission.library);
        ASSERT_FALSE(HasFatalFailure());
        CLevelWalker::Wait(8000);
        CLevelWalker::SkipCutScene();
        CLevelWalker::Wait(2000);
        CHLOUnit* leader = CLevelWalker::PlayerUnit();
        ASSERT_NE(leader, nullptr);
        for (HLOID id : mission.members)
            ASSERT_NE(Soldier(id), nullptr) << id;
        CLevelWalker::Hold(KEY_Q);
        CLevelWalker::Wait(200);
        CLevelWalker::Press(KEY_K, 2);
        CLevelWalker::Release(KEY_Q);
        CLevelWalker::Wait(200);
        for (HLOID id : mission.members)
        {
            CHLOGrunt* member = Soldier(id);
            if (member->health <= 0.0f)
                continue;
            EXPECT_EQ(member->behaviour, BEHAVIOUR_FOLLOW_LEADER) << id;
            EXPECT_EQ(member->leader, leader) << id;
        }
        // The leader walks off 15 m: they come after him.
        const FVEC3 from = leader->GetPosition();
        std::vector<float> before;
        for (HLOID id : mission.members)
            before.push_back(Length(Soldier(id)->GetPosition() - (from + mission.away)));
        leader->instance->SetPosition(from + mission.away, 1);
        CLevelWalker::Wait(10000);
        for (size_t i = 0; i < mission.members.size(); ++i)
        {
            CHLOGrunt* member = Soldier(mission.members[i]);
            if (member->health <= 0.0f)
                continue;
            EXPECT_LT(Length(member->GetPosition() - leader->GetPosition()), before[i] - 500.0f)
                << mission.members[i] << " came after him";
        }
        walker.Stop();
    }
}
