// Where a soldier's items meet his body and his death: the model of an item
// hung at its connector and the points of that model (the muzzle a weapon
// fires from), the items a dead enemy tosses away, and what a soldier says
// when a round hits him.

#include "anim/AnimInstance.h"
#include "anim/Connector.h"
#include "records/StatRecords.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

namespace
{
constexpr int32_t ACTION_PASSENGER_WITH_WEAPON = 64;

const InventoryStats* RecordOf(const CHLOItem* item)
{
    return item ? item->GetStats() : nullptr;
}
} // namespace

const _MATRIX* CHLOGrunt::GetWeaponConnectorPoint(int32_t index, CHLOItem* item, FVEC3* out)
{
    // A rider's weapon is the vehicle's: its model carries it at the mount
    // (a passenger who keeps his own weapon ready holds it on his body).
    CAnimInstance* body = vehicle && action != ACTION_PASSENGER_WITH_WEAPON
                              ? dynamic_cast<CAnimInstance*>(vehicle->instance)
                              : GetAnimInstance();
    const InventoryStats* record = RecordOf(item);
    if (!body || !record || !out)
        return nullptr;
    const int32_t c = body->FindConnector(record->connectorKey);
    const CConnector* connector = body->GetConnector(c);
    const CEnvObject* model = body->GetAttached(c);
    if (!connector || !(connector->m_Flags & CConnector::ACTIVE) || !model)
        return nullptr;
    FVEC3 local;
    if (!model->GetConnectorPosition(index, local))
        return nullptr;
    const _MATRIX* matrix = body->GetConnectorMatrix(c);
    if (!matrix)
        return nullptr;
    matrix->TransformPoint(local, *out);
    return matrix;
}

void CHLOGrunt::HangItemModel(CHLOItem* item)
{
    // The record's model resolves at level start, after the start kit was
    // made; until then the item's own object (the one its stat names) hangs.
    CAnimInstance* body = GetAnimInstance();
    const InventoryStats* record = RecordOf(item);
    CEnvObject* model = record && record->model  ? record->model
                        : item && item->instance ? item->instance->m_pObject
                                                 : nullptr;
    if (!body || !model)
        return;
    const int32_t c = body->FindConnector(record->connectorKey);
    if (c >= 0 && body->GetAttached(c) != model)
        body->AttachToConnector(c, model);
}

void CHLOGrunt::DropInventoryAtDeath()
{
    if (IsOwnSide() || !(unitFlags & UNIT_DROP_INVENTORY))
        return;
    // Each drop asks the level script (the FIST and a rider's items stay),
    // and may move the other pieces of a single-use weapon into a later
    // slot, so every slot is read afresh.
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (inventory[i])
            DropItem(inventory[i], 0);
    // A gunner of a fixed mount does not stay at the gun.
    if (IsActive() && RidesFixedMount())
        g_GruntVehicleLinks.leaveVehicle(this);
}

void CHLOGrunt::SayRoundHit(int32_t wasAlive)
{
    if (health > 0.0f)
        SayHit();
    else if (wasAlive && !vehicle)
        SayDeathCry();
}
