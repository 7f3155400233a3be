// The vehicle's corners as cover: its box footprint in the ground plane and
// the cover record it keeps for each corner, which the soldiers fill when
// they shelter behind it, and which go back to the free records when the
// vehicle leaves the world.

#include "routing/CoverPointManager.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

namespace
{
// A soldier who holds, heads for or chose the record lets all his covers go
// (his evasion onto it ends); one whose last search found it forgets it.
void LetGoOfCorner(CHLOGrunt* soldier, const CCoverPoint* record)
{
    if (soldier->coverCandidate == record || soldier->coverTarget == record || soldier->coverPoint == record)
        soldier->ReleaseCovers();
    if (soldier->bestCover == record)
        soldier->bestCover = nullptr;
}
} // namespace

void CHLOVehicle::GetFootprintCorners(FVEC3* out, float margin)
{
    const FVEC3 at = GetPosition();
    const AABBOX* box = instance ? instance->GetObjectData() : nullptr;
    if (!box)
    {
        for (int32_t i = 0; i < 5; ++i)
            out[i] = at;
        return;
    }
    // Round the box so that the outside lies left of each edge: an enemy
    // beyond an edge sees that face.
    const float x0 = box->min.x - margin, x1 = box->max.x + margin;
    const float z0 = box->min.z - margin, z1 = box->max.z + margin;
    const FVEC3 local[4] = {FVEC3(x0, 0.0f, z0), FVEC3(x0, 0.0f, z1), FVEC3(x1, 0.0f, z1),
                            FVEC3(x1, 0.0f, z0)};
    for (int32_t i = 0; i < 4; ++i)
    {
        instance->TransformPoint(local[i], out[i]);
        out[i].y = at.y;
    }
    out[4] = out[0];
}

CCoverPoint* CHLOVehicle::GetCornerCoverRecord(int32_t corner)
{
    if (corner < 0 || corner > 3 || !g_pCoverPointManager)
        return nullptr;
    CCoverPoint*& record = cornerCover[corner];
    if (!record)
    {
        // Taken out of the free records at once (in use, not yet enabled, so
        // no cover search offers it): a record left free here could be handed
        // to another vehicle or a body and be shared.
        record = g_pCoverPointManager->FindFreeRecord();
        if (record)
        {
            record->Reset();
            record->m_Flags |= COVER_IN_USE;
            record->m_Word2 |= COVER_DYNAMIC;
        }
    }
    if (record && record->InUse() && record->Enabled() && record->m_pOccupant)
        return nullptr;
    return record;
}

void CHLOVehicle::ReleaseCornerCover(int32_t tellSoldiers)
{
    for (CCoverPoint*& record : cornerCover)
    {
        if (!record)
            continue;
        if (tellSoldiers && g_pHLOManager)
            g_pHLOManager->ForEachHLO(
                -1,
                [](CHLO* object, void* context)
                {
                    if (object->IsGrunt())
                        LetGoOfCorner(static_cast<CHLOGrunt*>(object),
                                      static_cast<const CCoverPoint*>(context));
                    return 0;
                },
                record, 1);
        // Reset leaves the record free (neither in use nor enabled).
        record->Reset();
        record = nullptr;
    }
}
