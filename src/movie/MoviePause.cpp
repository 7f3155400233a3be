/*
 * Switches the two clocks, the sound effects and the optional black-out between paused and
 * running, with s_Paused as the state that the next call is judged by. Only a change of state
 * acts, so pauses are not counted: after two pauses, one resume starts the game again.
 */
#include "movie/MoviePause.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "render/screen/ScreenEffects.h"
#include "sound/SoundManager.h"

namespace
{
int32_t s_Paused = 0;
// The black-out was already running when the pause began: the resume leaves it alone.
int32_t s_BlackoutLeftAlone = 0;

void SetClockRunning(CGameClock* clock, int32_t running)
{
    if (clock && (clock->m_Running != 0) != (running != 0))
        clock->SetRunning(running);
}
} // namespace

void PauseGameForMovie(int32_t pause, int32_t flags)
{
    if (!g_pGameClock)
        return;
    if (!s_Paused && pause == 1)
    {
        if (!(flags & PAUSE_KEEP_GAME_CLOCK))
            SetClockRunning(g_pGameClock, 0);
        if (!(flags & PAUSE_KEEP_REAL_CLOCK))
            SetClockRunning(g_pInterfaceClock, 0);
        s_BlackoutLeftAlone = 0;
        if (flags & PAUSE_BLACKOUT)
        {
            int32_t bars = g_pScreenEffects ? g_pScreenEffects->GetBarState() : CScreenEffects::BARS_IDLE;
            // The black-out call is a toggle, so it is made only while the bars are idle or
            // opening; during a closing black-out it would turn them back.
            if (bars == CScreenEffects::BARS_IDLE || bars == CScreenEffects::BARS_OPENING)
            {
                if (g_pScreenEffects)
                    g_pScreenEffects->ToggleBlackout();
            }
            else
                s_BlackoutLeftAlone = 1;
        }
        if (g_pSoundManager)
            g_pSoundManager->PauseEffects(1);
    }
    else if (s_Paused && pause == 0)
    {
        if (!s_BlackoutLeftAlone && g_pScreenEffects)
        {
            int32_t bars = g_pScreenEffects->GetBarState();
            if (bars == CScreenEffects::BARS_CLOSING || bars == CScreenEffects::BARS_CLOSED)
                g_pScreenEffects->ToggleBlackout();
        }
        if (g_pSoundManager)
            g_pSoundManager->PauseEffects(0);
        // The flags of the pause are not remembered. A resume needs the same clock flags, or a
        // clock that the pause stopped stays stopped.
        if (!(flags & PAUSE_KEEP_GAME_CLOCK))
            SetClockRunning(g_pGameClock, 1);
        if (!(flags & PAUSE_KEEP_REAL_CLOCK))
            SetClockRunning(g_pInterfaceClock, 1);
    }
    s_Paused = pause;
}

int32_t IsMoviePlaying()
{
    return s_Paused;
}
