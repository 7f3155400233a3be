// The vehicle's corners as cover: its box footprint in the ground plane and
// the cover record it keeps for each corner, which the soldiers fill when
// they shelter behind it.

#include "routing/CoverPointManager.h"
#include "units/objects/HLOVehicle.h"
#include "world/env/EnvInstance.h"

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
        record = g_pCoverPointManager->FindFreeRecord();
    if (record && record->InUse() && record->Enabled() && record->m_pOccupant)
        return nullptr;
    return record;
}
