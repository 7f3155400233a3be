// One zone's block of the octree file: the input is the block. An accepted
// tree is resolved against a small instance table and walked by every walk,
// so that a node or leaf the reader let through unchecked shows up as a fault.

#include "render/ViewVolume.h"
#include "world/env/EnvInstance.h"
#include "world/env/Zone.h"
#include "world/space/OcTree.h"

#include <cstddef>
#include <cstdint>

namespace
{
uint32_t g_leaves = 0;
void CountLeaf(COcTree* leaf, void*)
{
    ++g_leaves;
    if (const OcLeaf* contents = leaf->GetLeafContents())
        for (uint32_t i = 0; i < contents->count; i++)
            g_leaves += contents->entries ? contents->entries[i]->m_TableNumber : 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CEnvInstance s_Instances[4];
    static CEnvInstance* s_Table[4] = {&s_Instances[0], &s_Instances[1], &s_Instances[2], &s_Instances[3]};
    for (uint32_t i = 0; i < 4; i++)
        s_Instances[i].m_TableNumber = i;

    CZone zone(nullptr);
    size_t used = 0;
    if (!ReadZoneOcTree(zone, data, size, &used, "fuzz.OCT"))
        return 0;
    COcTree* tree = zone.GetOcTree();
    tree->ResolveLeafIndices(s_Table, 4);
    const FVEC3 centre = tree->GetCentre();
    const float h = tree->GetHalfSize();
    tree->VisitSphere(centre, h * 0.5f, CountLeaf, nullptr);
    tree->VisitSegment(centre - FVEC3(h * 2, h * 0.3f, h * 1.5f), centre + FVEC3(h * 2, h * 0.2f, h * 1.1f),
                       CountLeaf, nullptr);
    tree->VisitSegment(centre + FVEC3(1, 2, 3), centre + FVEC3(h * 0.7f, -h * 0.6f, h * 0.1f), CountLeaf,
                       nullptr);
    const float box[6] = {centre.x - h, centre.y - h * 0.5f, centre.z - h, centre.x,
                          centre.y,     centre.z + h * 0.25f};
    CViewVolume volume;
    volume.FromBox(box, nullptr);
    tree->VisitViewVolume(volume, centre, CountLeaf, nullptr);
    tree->FindLeaf(centre + FVEC3(h * 0.3f, -h * 0.3f, h * 0.9f));
    OcBytes again;
    AppendZoneOcTree(zone, again);
    return 0;
}
