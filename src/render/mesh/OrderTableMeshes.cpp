// The mesh items of the order table: transparent vertex buffers, lit scenery
// and vertex-animated parts.

#include "render/OrderTable.h"
#include "render/RenderDevice.h"
#include "render/mesh/MeshLights.h"
#include "render/mesh/VAnimObject.h"
#include "render/mesh/VertexBuffer.h"

// Works in 64 bits so that adding the bias cannot overflow before the clamp.
int32_t COrderTable::MeshBucket(const FVEC3& point, int32_t bias, uint32_t flags) const
{
    int64_t bucket = BucketIndex(point);
    // Clamped before the bias so that the bias counts from the last bucket: with 100 buckets,
    // index 250 and bias -5 give 94, where a single clamp at the end would give 99.
    if (bucket > m_BucketCount - 1)
        bucket = m_BucketCount - 1;
    bucket += bias;
    if (bucket < 0)
        bucket = 0;
    if (bucket > m_BucketCount - 1)
        bucket = m_BucketCount - 1;
    if (flags & DRAWOPT_FARTHEST)
        bucket = m_BucketCount - 1;
    // Tested last, so it wins when both flags are set.
    if (flags & DRAWOPT_NEAREST)
        bucket = 0;
    return int32_t(bucket);
}

// Without a light set, the current lighting is left alone, unlike the two draws below, which then
// switch it off. Z writing is forced on for the item and restored afterwards.
void COrderTable::DrawBufferItem(OrderBufferItem* item)
{
    if (!item->buffer)
        return;
    const uint32_t zWrite = m_pDevice->SetZWrite(1);
    const uint32_t lighting = m_pDevice->GetLighting();
    if (m_pLights)
    {
        m_pDevice->SetLighting(MeshLightsActivate(m_pLights, item->lights) > 0 ? 1 : 0);
        if (item->hasSelection)
            CLightSelection::Set(item->selectionIndices, item->selectionWeights);
    }
    m_pDevice->SetWorldMatrix(&item->world);
    item->buffer->Render(item->pageOverride, (item->flags & 1) ? &item->options : nullptr);
    m_pDevice->SetLighting(int32_t(lighting));
    m_pDevice->SetBilinearFilter(1);
    m_pDevice->SetZWrite(zWrite);
}

void COrderTable::DrawSceneryItem(OrderSceneryItem* item)
{
    if (!item->draw)
        return;
    const uint32_t lighting = m_pDevice->GetLighting();
    m_pDevice->SetLighting(MeshLightsActivate(m_pLights, item->lights) > 0 ? 1 : 0);
    item->draw(item->object, item->argument);
    m_pDevice->SetLighting(int32_t(lighting));
    // The item's lights are switched off so that they do not light whatever is drawn next.
    MeshLightsDeactivate(m_pLights);
}

void COrderTable::DrawVAnimItem(OrderVAnimItem* item)
{
    if (!item->part)
        return;
    const uint32_t lighting = m_pDevice->GetLighting();
    m_pDevice->SetLighting(MeshLightsActivate(m_pLights, item->lights) > 0 ? 1 : 0);
    m_pDevice->SetWorldMatrix(&item->world);
    item->part->Render(item->time, item->value, item->pageOverride);
    m_pDevice->SetLighting(int32_t(lighting));
    // The filter is set to 1, not restored to an earlier value.
    m_pDevice->SetBilinearFilter(1);
}
