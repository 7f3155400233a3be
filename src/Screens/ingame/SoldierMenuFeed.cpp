// The in-game screen's part in the players' pop-up screens: the order
// screen's walk of the squad list and the frame step that hands each open
// screen's widget result to the player.

#include "Screens/ingame/SoldierMenu.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerScreens.h"
#include "units/soldier/HLOGrunt.h"

CHLOGrunt* CSoldierMenu::NextAfterCurrent(CLocalPlayer* player, int32_t backwards)
{
    CHLOGrunt* target = player ? player->m_pSelectedMember : nullptr;
    if (m_Count == 0)
        return target;
    int32_t start = -1;
    for (int32_t k = 0; k < m_Count; ++k)
        if (m_Soldiers[k] == target)
            start = k;
    // Without an item for the target the walk takes in every item once,
    // from the first (forwards) or the last.
    const int32_t step = backwards ? m_Count - 1 : 1;
    int32_t k = start >= 0 ? (start + step) % m_Count : (backwards ? m_Count - 1 : 0);
    for (int32_t walked = 0; walked < m_Count; ++walked, k = (k + step) % m_Count)
    {
        if (k == start)
            return target;
        CHLOGrunt* soldier = m_Soldiers[k];
        if (soldier->health > 0.0f && MayTakeOver(player, soldier))
            return soldier;
    }
    return target;
}

void CSoldierMenu::FeedPlayerScreens(CLocalPlayer* player)
{
    // The player's screen step runs each open widget (the weapon screen, the
    // give-and-take list on the same widget, the crew and order screens) and
    // hands its result to that screen's handler.
    if (player)
        player->UpdateScreens();
}
