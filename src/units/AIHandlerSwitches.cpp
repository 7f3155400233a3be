// The AI handler's two AI switches: one for the units of the local side, one
// for the units of every other side. A unit copies its side's switch into its
// AI-on bit when it is activated; a change of switch reaches every unit at
// once.

#include "units/AIHandler.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

namespace
{
struct SwitchChange
{
    int32_t ownSide;
    int32_t on;
};

void ApplySwitch(int32_t ownSide, int32_t on)
{
    if (!g_pHLOManager)
        return;
    SwitchChange change{ownSide, on};
    g_pHLOManager->ForEachHLO(
        -1,
        [](CHLO* object, void* context) -> int32_t
        {
            const auto& c = *static_cast<SwitchChange*>(context);
            if (!object->IsUnit() || (object->IsOwnSide() ? 1 : 0) != c.ownSide)
                return 0;
            auto* unit = static_cast<CHLOUnit*>(object);
            if (c.on == 1)
                unit->unitFlags |= UNIT_AI_ACTIVE;
            else
                unit->unitFlags &= ~UNIT_AI_ACTIVE;
            return 0;
        },
        &change, 1);
}
} // namespace

void CAIHandler::SetOwnSideAIFlag(int32_t on)
{
    g_UnitOptions.ownSideAI = on;
    ApplySwitch(1, on);
}

void CAIHandler::SetOtherSidesAIFlag(int32_t on)
{
    g_UnitOptions.otherSidesAI = on;
    ApplySwitch(0, on);
}

void EnableAI()
{
    if (g_pAIHandler)
    {
        g_pAIHandler->SetOwnSideAIFlag(1);
        g_pAIHandler->SetOtherSidesAIFlag(1);
    }
    g_GruntAIDisabledWord = 0;
}
