// The cover points a soldier holds, given up when he dies: the cover he
// shelters at counts one more use, and every cover he chose, heads for or
// holds lets him go.

#include "routing/CoverPointManager.h"
#include "units/soldier/HLOGrunt.h"

namespace
{
constexpr uint16_t NO_COVER_RECORD = 0xffff;

CCoverPoint* Cover(const void* record)
{
    return static_cast<CCoverPoint*>(const_cast<void*>(record));
}
} // namespace

void CHLOGrunt::ReleaseCoverPoints()
{
    for (const void** record : {&coverCandidate, &coverTarget, &coverPoint})
    {
        if (*record)
            Cover(*record)->ReleaseOccupant(this);
        *record = nullptr;
    }
    // A soldier of another side than the local one keeps his record indices.
    if (IsOtherSide() || !g_pCoverPointManager)
        return;
    for (uint16_t& index : coverRecords)
    {
        if (index == NO_COVER_RECORD)
            continue;
        if (CCoverPoint* record = g_pCoverPointManager->GetCoverPoint(index))
            record->ReleaseOccupant(this);
        index = NO_COVER_RECORD;
    }
}

void CHLOGrunt::ReleaseCoverAtDeath()
{
    if (coverPoint)
        Cover(coverPoint)->AdvanceUse();
    ReleaseCoverPoints();
}

void CHLOGrunt::ResetCoverWait()
{
    coverValueA = coverValueB = 0;
    // The cover he leaves is free for others again.
    if (coverPoint && coverPoint != coverTarget && coverPoint != coverCandidate)
        Cover(coverPoint)->ReleaseOccupant(this);
    coverPoint = nullptr;
    coverTime = 0;
    EndEvade();
}
