#pragma once
// The context actions' test world: the soldiers' world with a player's
// soldier standing at the origin facing +z, the start-up's sine table for the
// view cones, and the level script's events recorded ({code, first word})
// and answered by the test's script function (none: no script is bound and
// every query keeps its default).

#include "Tessaro3/Base/Random.h"
#include "game/GameCalls.h"
#include "game/KeyLockList.h"
#include "game/player/LocalPlayer.h"
#include "units/GruntTestWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
inline std::vector<std::vector<int32_t>>& ScriptEvents()
{
    static std::vector<std::vector<int32_t>> events;
    return events;
}
// The level script's answers by event code.
inline std::function<void(int32_t, int32_t*)>& Script()
{
    static std::function<void(int32_t, int32_t*)> script;
    return script;
}

class ContextActionWorld : public GruntWorld
{
protected:
    static constexpr int32_t ACTION_STANCE = 2;

    void SetUp() override
    {
        GruntWorld::SetUp();
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        savedCalls = g_GameCalls;
        g_GameCalls.levelScriptBound = [] { return Script() ? 1 : 0; };
        g_GameCalls.levelEvent = [](int32_t code, int32_t* args)
        {
            ScriptEvents().push_back({code, args[0]});
            if (Script())
                Script()(code, args);
            return 0;
        };
        ScriptEvents().clear();
        Script() = nullptr;
        soldier = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(soldier, nullptr);
        soldier->SetAction(ACTION_STANCE);
        soldier->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
        player.ResetControlStates();
        player.m_pControlledUnit = soldier;
        soldier->player = &player;
    }
    void TearDown() override
    {
        if (soldier)
        {
            soldier->player = nullptr;
            soldier->heldItem = nullptr;
        }
        g_pKeyLockList = nullptr;
        Script() = nullptr;
        g_GameCalls = savedCalls;
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
    }
    // One frame of the player's context step with ACTION pressed or not.
    uint32_t Offered(bool pressAction = false)
    {
        player.m_ControlStates[CONTROL_ACTION] = pressAction ? 6 : 1;
        player.m_ContextAction = 0;
        player.UpdateContextAction();
        return player.m_ContextAction;
    }

    CHLOGrunt* soldier = nullptr;
    CLocalPlayer player;
    GameUpwardCalls savedCalls{};
};
} // namespace
