#pragma once
// A man of the demo level's squad whom no player controls, stood at room A's
// north side (300, 0, 880) to be sent somewhere; his mates step back to room
// A's west wall, out of his way. Null when the squad is not all there or
// every man of it is a player's.

#include "support/demo/DemoIds.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"

inline CHLOGrunt* SquadManToSend()
{
    using namespace demo_ids;
    CHLOGrunt* sent = nullptr;
    for (HLOID id : {RIFLEMAN, SNIPER, SQUAD_HEAVY, ENGINEER})
    {
        auto* soldier = static_cast<CHLOGrunt*>(g_pHLOManager->GetHLOByID(id));
        if (!soldier)
            return nullptr;
        if (!sent && !soldier->player)
            sent = soldier;
        else
            soldier->instance->SetPosition(FVEC3(100, 0, float(id - RIFLEMAN + 1) * 150.0f), 1);
    }
    if (sent)
        sent->instance->SetPosition(FVEC3(300, 0, 880), 1);
    return sent;
}
