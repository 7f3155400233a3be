// The local players: control tests through the control mapper's bindings,
// control states over recorded frames of input, the axis values of keys and
// controller axes, the manager's records and its saved block.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "game/controls/ControlIds.h"
#include "game/controls/ControlMapper.h"
#include "game/player/PlayerManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int32_t KEY_W = 17;
constexpr int32_t KEY_A = 30;
constexpr int32_t KEY_LEFT = 331;
constexpr int32_t KEY_RIGHT = 333;

int32_t Key(int32_t code)
{
    return MakeInputCode(INPUT_KIND_KEY, code);
}

// A mapper of its own behind the global pointer, a game clock, and clean
// device states; all put back afterwards.
struct LocalPlayerFixture : ::testing::Test
{
    CControlMapper mapper;
    CControlMapper* savedMapper = nullptr;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    int32_t savedJoysticks = 0;
    CLocalPlayer player;

    void SetUp() override
    {
        ASSERT_EQ(mapper.Create(1, 3, CONTROL_COUNT), 1);
        savedMapper = g_pControlMapper;
        g_pControlMapper = &mapper;
        savedClock = g_pGameClock;
        g_pGameClock = &clock;
        savedJoysticks = g_JoystickCount;
        g_JoystickCount = 0;
        ClearKeyStates();
        player.Init();
        player.m_DeviceIndex = 0;
    }
    void TearDown() override
    {
        ClearKeyStates();
        for (JoystickInput& input : g_JoystickInputs[0])
            input = JoystickInput{0, JOYFLAG_UP, 0.0f};
        g_JoystickCount = savedJoysticks;
        g_pGameClock = savedClock;
        g_pControlMapper = savedMapper;
    }
    // One frame of the recording: the key's state, then the control step.
    int32_t Frame(int32_t key, int32_t state, uint32_t time)
    {
        g_KeyStates[key] = state;
        clock.m_Time = time;
        player.UpdateControlStates(0);
        return player.m_ControlStates[CONTROL_FIRE];
    }
};
} // namespace

TEST_F(LocalPlayerFixture, AHeldKeyGivesPressedHeldReleasedUp)
{
    mapper.SetMapping(0, 1, CONTROL_FIRE, Key(KEY_W));
    struct Step
    {
        int32_t keyState;
        int32_t controlState;
    };
    const Step recording[] = {
        {BUTTON_UP, 1}, {BUTTON_PRESSED, 6}, {BUTTON_HELD, 4},    {BUTTON_HELD, 4}, {BUTTON_RELEASED, 4},
        {BUTTON_UP, 9}, {BUTTON_UP, 1},      {BUTTON_CLICKED, 6}, {BUTTON_UP, 9},
    };
    uint32_t time = 1000;
    std::vector<int32_t> states;
    for (const Step& step : recording)
    {
        const int32_t state = Frame(KEY_W, step.keyState, time);
        EXPECT_EQ(state, step.controlState) << "frame at " << time;
        time += 40;
    }
    // The press time is the frame in which the state became 6 (the click's).
    EXPECT_EQ(player.m_ControlPressTimes[CONTROL_FIRE], 1000u + 7 * 40);
    player.ResetControlStates();
    EXPECT_EQ(player.m_ControlStates[CONTROL_FIRE], 1);
    EXPECT_EQ(player.m_ControlPressTimes[CONTROL_FIRE], 0u);
}

TEST_F(LocalPlayerFixture, ControlTestsByKindAndDevice)
{
    mapper.SetMapping(0, 0, CONTROL_ACTION, MakeInputCode(INPUT_KIND_JOY_BUTTON, 2));
    mapper.SetMapping(0, 1, CONTROL_ACTION, MakeInputCode(INPUT_KIND_JOY_HAT, 0));
    mapper.SetMapping(0, 0, CONTROL_FIRE, MakeInputCode(INPUT_KIND_MOUSE_BUTTON, 0));
    g_JoystickInputs[0][2] = JoystickInput{1, JOYFLAG_WENT_DOWN | JOYFLAG_DOWN, 1.0f};
    // Without a controller the player reads none: bit 1 is cleared every frame.
    player.Update();
    EXPECT_EQ(player.m_InputDevices & 2u, 0u);
    EXPECT_EQ(player.TestControl(CONTROL_ACTION, CONTROL_STATE_DOWN), 0);
    player.m_InputDevices |= 2;
    EXPECT_EQ(player.TestControl(CONTROL_ACTION, CONTROL_STATE_DOWN), 1);
    EXPECT_EQ(player.TestControlPressed(CONTROL_ACTION), 1);
    EXPECT_EQ(player.TestControl(CONTROL_ACTION, CONTROL_STATE_RELEASED), 0);
    // A mouse button answers "down" whatever the flags ask.
    g_MouseButtonStates[0] = BUTTON_HELD;
    EXPECT_EQ(player.TestControl(CONTROL_FIRE, CONTROL_STATE_RELEASED), 1);
    g_MouseButtonStates[0] = BUTTON_UP;
    // A record never added reads no input at all.
    player.m_DeviceIndex = -1;
    EXPECT_EQ(player.TestControl(CONTROL_ACTION, CONTROL_STATE_DOWN), 0);
}

TEST_F(LocalPlayerFixture, AxesGoBeforeKeysAndTheFirstControlIsNegative)
{
    mapper.SetMapping(0, 0, CONTROL_TURN_LEFT, Key(KEY_LEFT));
    mapper.SetMapping(0, 0, CONTROL_TURN_RIGHT, MakeInputCode(INPUT_KIND_JOY_AXIS, JOY_Z_VALUE));
    mapper.SetMapping(0, 2, CONTROL_TURN_RIGHT, Key(KEY_RIGHT));
    struct Row
    {
        float axis;
        int32_t left, right;
        float value;
    };
    const Row rows[] = {
        {0.0f, 0, 0, 0.0f},     {0.0f, 1, 0, -1.0f},
        {0.0f, 0, 1, 1.0f},     {0.0f, 1, 1, -1.0f}, // both keys: the negative control is tested first
        {0.5f, 1, 0, 0.5f},                          // the axis wins while it is not 0
        {-0.25f, 0, 1, -0.25f},
    };
    for (const Row& row : rows)
    {
        g_JoystickInputs[0][JOY_Z_VALUE].value = row.axis;
        g_KeyStates[KEY_LEFT] = row.left ? BUTTON_HELD : BUTTON_UP;
        g_KeyStates[KEY_RIGHT] = row.right ? BUTTON_HELD : BUTTON_UP;
        g_KeyboardMoved = 0;
        EXPECT_EQ(player.GetAxisValue(CONTROL_TURN_LEFT, CONTROL_TURN_RIGHT), row.value)
            << row.axis << " " << row.left << row.right;
        EXPECT_EQ(g_KeyboardMoved, row.axis == 0.0f && (row.left || row.right)) << row.axis;
    }
    // A single control gives a value that is never negative.
    g_KeyStates[KEY_LEFT] = BUTTON_HELD;
    EXPECT_EQ(player.GetAxisValue(CONTROL_TURN_LEFT, CONTROL_NONE), 1.0f);
}

TEST_F(LocalPlayerFixture, TheFrameStepTurnsKeysIntoMoveInputs)
{
    mapper.SetMapping(0, 0, CONTROL_FORWARD, Key(KEY_W));
    mapper.SetMapping(0, 0, CONTROL_STRAFE_LEFT, Key(KEY_A));
    g_KeyStates[KEY_W] = BUTTON_HELD;
    g_KeyStates[KEY_A] = BUTTON_HELD;
    player.Update();
    EXPECT_EQ(player.m_ForwardInput, -1.0f); // forward is negative
    EXPECT_EQ(player.m_StrafeInput, -1.0f);
    EXPECT_EQ(player.m_TurnInput, 0.0f);
    EXPECT_EQ(player.m_ControlStates[CONTROL_FORWARD], 6);
    g_KeyStates[KEY_W] = BUTTON_UP;
    player.Update();
    EXPECT_EQ(player.m_PrevForwardInput, -1.0f);
    EXPECT_EQ(player.m_ForwardInput, 0.0f);
    EXPECT_EQ(player.m_ControlStates[CONTROL_FORWARD], 9);
    // An inactive record reads nothing.
    player.m_Active = 0;
    g_KeyStates[KEY_W] = BUTTON_HELD;
    player.Update();
    EXPECT_EQ(player.m_ForwardInput, 0.0f);
}

TEST(PlayerManagerTest, PlayersAreAddedInOrderAndTheirSavedWordsComeBack)
{
    CPlayerManager manager;
    EXPECT_EQ(manager.m_PlayerCount, 0);
    EXPECT_EQ(manager.m_Players[0].m_DeviceIndex, -1);
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i)
    {
        CLocalPlayer* player = manager.AddPlayer();
        ASSERT_EQ(player, &manager.m_Players[i]);
        EXPECT_EQ(player->m_DeviceIndex, i);
        EXPECT_EQ(player->m_MapperPlayer, i);
        EXPECT_EQ(player->m_Active, 1u);
    }
    EXPECT_EQ(manager.AddPlayer(), nullptr);
    manager.m_Players[1].m_InputDevices = 3;
    manager.m_Players[3].m_Active = 0;
    uint8_t block[CPlayerManager::SAVE_SIZE + 4] = {};
    EXPECT_EQ(manager.WriteSave(block), block + CPlayerManager::SAVE_SIZE);

    CPlayerManager restored;
    restored.AddPlayer();
    EXPECT_EQ(restored.ReadSave(block), block + CPlayerManager::SAVE_SIZE);
    EXPECT_EQ(restored.m_PlayerCount, 1); // the count stays as the level start made it
    EXPECT_EQ(restored.m_Players[1].m_InputDevices, 3u);
    EXPECT_EQ(restored.m_Players[3].m_Active, 0u);

    // A count beyond the four records restores only the four.
    block[4] = 200;
    EXPECT_EQ(restored.ReadSave(block), block + CPlayerManager::SAVE_SIZE);
    manager.RemoveAll();
    EXPECT_EQ(manager.m_PlayerCount, 0);
    EXPECT_EQ(manager.GetPlayer(0), nullptr);
}

// A player added again for the next level starts with no order state of the
// last: the all-follow key's next order is follow, no member is chosen and
// no screen or pointing view is open.
TEST(PlayerManagerTest, APlayerAddedForTheNextLevelKeepsNoOrderState)
{
    CPlayerManager manager;
    CLocalPlayer* player = manager.AddPlayer();
    ASSERT_NE(player, nullptr);
    player->m_SquadFollowing = 1;
    player->m_PointingView = 1;
    player->m_OrderScreenOpen = 1;
    player->m_WeaponScreenOpen = 1;
    player->m_AdvanceFacing = 45.0f;
    manager.RemoveAll();
    player = manager.AddPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_SquadFollowing, 0);
    EXPECT_EQ(player->m_PointingView, 0);
    EXPECT_EQ(player->m_OrderScreenOpen, 0);
    EXPECT_EQ(player->m_WeaponScreenOpen, 0);
    EXPECT_EQ(player->m_AdvanceFacing, 0.0f);
    EXPECT_EQ(player->m_pSelectedMember, nullptr);
}
