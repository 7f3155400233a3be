// The AI handler: each frame a soldier's AI slice (his behaviour step and his
// threat update) and the other kinds of objects their secondary update
// (doors, features, targets...), each kind from its own cursor over the
// active lists, and one flock a frame its step. Vehicles have no AI slice of their own here, no
// grenade warning is placed, and the weapon choice leaves the item in hand
// as it is.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "units/AIHandler.h"
#include "units/GameStats.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOBoid.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

namespace
{
// The HLO type of each cursor kind.
constexpr uint32_t KIND_TYPES[AIKIND_COUNT] = {HLOTYPE_GRUNT,  HLOTYPE_VEHICLE,      HLOTYPE_FEATURE,
                                               HLOTYPE_TARGET, HLOTYPE_DESTRUCTIBLE, HLOTYPE_WEAPON,
                                               HLOTYPE_DOOR,   HLOTYPE_CORPSE};
// The other kinds in the order a frame takes them.
constexpr int32_t OTHER_KINDS[6] = {AIKIND_FEATURES, AIKIND_TARGETS, AIKIND_DESTRUCTIBLES,
                                    AIKIND_WEAPONS,  AIKIND_DOORS,   AIKIND_CORPSES};

AIHandlerCursor FirstActive(uint32_t type)
{
    if (g_pHLOManager)
        for (int32_t side = 0; side < HLO_SIDE_COUNT; side++)
            if (CHLO* head = g_pHLOManager->GetFirstActive(side, int32_t(type)))
                return AIHandlerCursor{side, head};
    return AIHandlerCursor{0, nullptr};
}
} // namespace

CAIHandler* g_pAIHandler = nullptr;

CAIHandler::CAIHandler()
{
    for (uint32_t& count : m_OtherCounts)
        count = 1;
    ResetCursors();
}

CAIHandler::~CAIHandler() = default;

int32_t CAIHandler::KindOfType(uint32_t type)
{
    for (int32_t kind = 0; kind < AIKIND_COUNT; kind++)
        if (KIND_TYPES[kind] == type)
            return kind;
    return AIKIND_NONE;
}

void CAIHandler::ResetCursors()
{
    for (int32_t kind = 0; kind < AIKIND_COUNT; kind++)
        m_Cursors[kind] = FirstActive(KIND_TYPES[kind]);
}

void CAIHandler::ResetFlockCursor()
{
    m_FlockCursor = GetFirstBoidBox();
}

void CAIHandler::StepFlocks()
{
    if (!m_FlockCursor)
        m_FlockCursor = GetFirstBoidBox();
    if (!m_FlockCursor)
        return;
    m_FlockCursor->Update();
    m_FlockCursor = m_FlockCursor->next ? m_FlockCursor->next : GetFirstBoidBox();
}

void CAIHandler::OnHLOActivated(CHLO* hlo)
{
    const int32_t kind = hlo ? KindOfType(hlo->type) : AIKIND_NONE;
    if (kind == AIKIND_NONE)
        return;
    AIHandlerCursor& cursor = m_Cursors[kind];
    if (hlo->IsActive())
    {
        if (cursor.object == hlo)
            AdvanceCursor(cursor);
    }
    else if (!cursor.object)
        cursor = AIHandlerCursor{hlo->side, hlo};
}

void CAIHandler::AdvanceCursor(AIHandlerCursor& cursor)
{
    CHLO* current = cursor.object;
    if (!current)
        return;
    if (current->next)
    {
        cursor.object = current->next;
        return;
    }
    if (!g_pHLOManager)
        return;
    int32_t side = cursor.side;
    for (int32_t tries = 0; tries < HLO_SIDE_COUNT; tries++)
    {
        side = side >= HLO_SIDE_COUNT - 1 ? 0 : side + 1;
        CHLO* head = g_pHLOManager->GetFirstActive(side, int32_t(current->type));
        if (!head)
            continue;
        cursor = head == current ? AIHandlerCursor{0, nullptr} : AIHandlerCursor{side, head};
        return;
    }
}

namespace
{
// Up to count objects from the cursor take their step, the cursor moving on
// after each; the slice stops when the cursor comes back to where it began
// or cannot move.
template <typename Step>
void RunSlice(CAIHandler& handler, uint32_t count, AIHandlerCursor& cursor, Step step)
{
    CHLO* start = cursor.object;
    const int32_t startSide = cursor.side;
    for (uint32_t i = 0; i < count && cursor.object; i++)
    {
        CHLO* current = cursor.object;
        step(current);
        handler.AdvanceCursor(cursor);
        if (!cursor.object)
        {
            // Back to where the slice began; a start that left the active
            // lists meanwhile gives way to the first active object.
            cursor = start->IsActive() ? AIHandlerCursor{startSide, start} : FirstActive(start->type);
            return;
        }
        if (cursor.object == start || cursor.object == current)
            return;
    }
}
} // namespace

void CAIHandler::UpdateOtherTypes(uint32_t count, AIHandlerCursor& cursor)
{
    RunSlice(*this, count, cursor, [](CHLO* object) { object->SecondaryUpdate(); });
}

void CAIHandler::UpdateGrunts(uint32_t count)
{
    const uint32_t now = HLOGameTime();
    RunSlice(*this, count, m_Cursors[AIKIND_GRUNTS],
             [now](CHLO* object)
             {
                 // Only a soldier has a soldier's slice.
                 if (!object->IsGrunt())
                     return;
                 auto* soldier = static_cast<CHLOGrunt*>(object);
                 if (soldier->health > 0.0f)
                 {
                     // The leader re-forms his squad when one of them lags,
                     // and says his squad order once his voice is free.
                     if (soldier->FollowersLagging())
                         soldier->PlaceFollowers();
                     soldier->SpeakSquadOrder();
                     soldier->UpdateBehaviour();
                 }
                 if ((soldier->unitFlags & UNIT_AI_ACTIVE) && soldier->health > 0.0f &&
                     soldier->lastThreatUpdateTime < now)
                     soldier->UpdateThreats();
             });
}

void CAIHandler::UpdateSlices()
{
    UpdateGrunts(m_GruntCount);
    StepFlocks();
    for (int32_t i = 0; i < 6; i++)
        UpdateOtherTypes(m_OtherCounts[i], m_Cursors[OTHER_KINDS[i]]);
}

void CAIHandler::Update()
{
    if (g_pGameClock && !g_pGameClock->m_Running)
        return;
    UpdateSlices();
}

GrenadeWarning g_pfnWarnOfGrenade = [](const FVEC3&, int32_t) {};

int32_t CHLOGrunt::ChooseWeapon(int32_t)
{
    return heldItem && heldItem->IsWeapon() && heldItem->GetCount() > 0 ? 1 : 0;
}
