#pragma once
// The index of the campaign table's first entry of a kind, for tests that
// need the sequence to stand on an entry of that kind (-1: none current).

#include "game/mission/MissionSequence.h"

inline int32_t CampaignEntryOfKind(int32_t kind)
{
    for (int32_t i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i)
        if (CampaignSequenceTable[i].kind == kind)
            return i;
    return -1;
}
