// How far the soldier's reload has come, for the heads-up read-out's bar.

#include "units/soldier/HLOGrunt.h"

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "records/StatRecords.h"
#include "units/weapons/HLOItem.h"

#include <algorithm>

namespace
{
// The upper-body states of a reload (a magazine change, a cut-short one).
constexpr int32_t RELOAD_STATE = 9;
constexpr int32_t RELOAD_CUT_STATE = 10;
} // namespace

int32_t CHLOGrunt::IsReloading() const
{
    return upperBodyState == RELOAD_STATE || upperBodyState == RELOAD_CUT_STATE;
}

float CHLOGrunt::GetReloadProgress()
{
    const uint32_t now = g_pGameClock ? g_pGameClock->m_Time : 0;
    const CHLOItem* item = heldItem;
    const auto* record = item && item->IsWeapon() ? static_cast<const WeaponStats*>(item->stat) : nullptr;
    const float duration = GetSkillFactor(3, record ? record->repeatTimeMs : 0.0f);
    // A reload that takes no time is done at once.
    if (duration <= 0.0f)
        return 1.0f;
    return std::min(1.0f, float(now - reloadStartTime) / duration);
}
