// The player's objectives key: OBJECTIVES in play opens the objectives screen
// (18) and OBJECTIVES or Esc there leads back to play (19); the level script
// hears of each change.

#include "Tessaro3/Core/Input.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "game/player/LocalPlayer.h"

namespace
{
constexpr int32_t SCREEN_OBJECTIVES = 18;
constexpr int32_t SCREEN_GAME = 19;
constexpr int32_t KEY_ESCAPE = 1;
constexpr int32_t EVENT_OBJECTIVES_SCREEN = 33;
// The training courses' level indexes lie between the ten missions (0-9) and
// the index a level without a script takes (16), which keeps its objectives.
constexpr int32_t FIRST_TRAINING_INDEX = 10;
constexpr int32_t LEVEL_WITHOUT_SCRIPT = 16;

bool OnTrainingLevel()
{
    const int32_t index = g_pMission ? g_pMission->m_LevelIndex : -1;
    return index >= FIRST_TRAINING_INDEX && index < LEVEL_WITHOUT_SCRIPT;
}
} // namespace

void CLocalPlayer::UpdateObjectivesKey()
{
    if (OnTrainingLevel() || g_PlayerScreenCalls.screenFading())
        return;
    const bool pressed = (m_ControlStates[CONTROL_OBJECTIVES] & CONTROL_STATE_PRESSED) ||
                         (m_ObjectivesOpen && KeyPressed(KEY_ESCAPE));
    if (!pressed || (g_CurrentScreenId != SCREEN_GAME && g_CurrentScreenId != SCREEN_OBJECTIVES))
        return;
    m_ObjectivesOpen = m_ObjectivesOpen ? 0 : 1;
    if (!m_ObjectivesOpen)
    {
        if (g_CurrentScreenId != SCREEN_GAME)
            g_GameCalls.goToScreen(SCREEN_GAME);
        g_PlayerScreenCalls.clearMenuInputConsumed();
    }
    else
        g_GameCalls.goToScreen(SCREEN_OBJECTIVES);
    int32_t args[1] = {m_ObjectivesOpen};
    if (g_GameCalls.levelScriptBound())
        g_GameCalls.levelEvent(EVENT_OBJECTIVES_SCREEN, args);
}
