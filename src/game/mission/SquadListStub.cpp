// The stand-in of the in-game screen's squad list and screen switch for the
// player code: the squad is the local side's active soldiers of the player's
// side whose instance is not hidden, at most four, in the order of their
// placements; no screen fades and no menu input is kept.

#include "game/LocalSide.h"
#include "game/player/LocalPlayer.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <algorithm>

namespace
{
constexpr uint32_t EIFLAG_HIDDEN_SQUAD_MEMBER = 0x20000;
constexpr int32_t SQUAD_SIZE = 4;

// Fills the squad in list order; the count.
int32_t BuildSquad(CHLOGrunt* (&squad)[SQUAD_SIZE])
{
    int32_t count = 0;
    if (!g_pHLOManager || int8_t(LocalSide) < 0)
        return 0;
    for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, HLOTYPE_GRUNT); object && count < SQUAD_SIZE;
         object = object->next)
    {
        if (object->instance && (object->instance->m_Flags & EIFLAG_HIDDEN_SQUAD_MEMBER))
            continue;
        squad[count++] = static_cast<CHLOGrunt*>(object);
    }
    // The squad's order is the order of their placements.
    std::sort(squad, squad + count, [](const CHLOGrunt* a, const CHLOGrunt* b) { return a->id < b->id; });
    return count;
}

// The player may take the soldier over: nobody else controls him and he is
// of the player's slot.
int32_t MayTakeOver(CLocalPlayer* player, CHLOGrunt* soldier, int32_t allowDying)
{
    if (soldier->player && soldier->player != player)
        return 0;
    if (soldier->GetFriendlySlot() != player->m_MapperPlayer)
        return 0;
    if (soldier->IsReallyDead())
        return 0;
    return soldier->health > 0.0f || allowDying ? 1 : 0;
}

CHLOGrunt* GetSquadMember(int32_t n)
{
    CHLOGrunt* squad[SQUAD_SIZE] = {};
    const int32_t count = BuildSquad(squad);
    return n >= 1 && n <= count ? squad[n - 1] : nullptr;
}

// From the squad entry of "from", one entry at a time forward (backwards 0)
// or back with wrapping: the first soldier the test accepts; "from" itself
// when none does.
template <typename Accept> CHLOGrunt* WalkSquad(CHLOGrunt* from, int32_t backwards, Accept accept)
{
    CHLOGrunt* squad[SQUAD_SIZE] = {};
    const int32_t count = BuildSquad(squad);
    int32_t start = 0;
    for (int32_t i = 0; i < count; ++i)
        if (squad[i] == from)
            start = i;
    for (int32_t step = 1; step <= count; ++step)
    {
        const int32_t i = backwards ? (start - step + count * 2) % count : (start + step) % count;
        if (squad[i] == from || accept(squad[i]))
            return squad[i];
    }
    return from;
}

CHLOGrunt* CycleSquadMember(CLocalPlayer* player, int32_t backwards, int32_t allowDying)
{
    CHLOGrunt* own = player ? player->GetSoldier() : nullptr;
    return WalkSquad(own, backwards,
                     [&](CHLOGrunt* soldier) { return MayTakeOver(player, soldier, allowDying); });
}

CHLOGrunt* FirstAvailable(CLocalPlayer* player)
{
    CHLOGrunt* squad[SQUAD_SIZE] = {};
    const int32_t count = BuildSquad(squad);
    for (int32_t i = 0; player && i < count; ++i)
        if (squad[i]->health > 0.0f && squad[i] != player->GetSoldier() && MayTakeOver(player, squad[i], 0))
            return squad[i];
    return nullptr;
}

// The next living soldier after the player's order target, the target when
// there is none.
CHLOGrunt* NextSquadMember(CLocalPlayer* player, int32_t backwards)
{
    if (!player)
        return nullptr;
    return WalkSquad(player->m_pSelectedMember, backwards,
                     [&](CHLOGrunt* soldier) {
                         return soldier != player->GetSoldier() && soldier->health > 0.0f &&
                                MayTakeOver(player, soldier, 0);
                     });
}
} // namespace

PlayerScreenCalls g_PlayerScreenCalls = {
    GetSquadMember, CycleSquadMember, [](CLocalPlayer*) {}, [] { return 0; },
    [] {},          FirstAvailable,   NextSquadMember,
};
