// The AI handler: each level frame a bounded share of the AI work. Soldiers
// take their AI slice, vehicles their AI step, one flock its update and the
// other kinds of objects their secondary update (doors, features, targets...),
// each kind from its own cursor over the active lists. Attacks roll over, the
// enemies near the first player's soldier are counted for the music and the
// soldiers are renumbered every second.

#include "units/AIHandler.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOBoid.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/GeometricTests.h"
#include "world/effects/ExplosionManager.h"

namespace
{
// The HLO type of each cursor kind.
constexpr uint32_t KIND_TYPES[AIKIND_COUNT] = {HLOTYPE_GRUNT,  HLOTYPE_VEHICLE,      HLOTYPE_FEATURE,
                                               HLOTYPE_TARGET, HLOTYPE_DESTRUCTIBLE, HLOTYPE_WEAPON,
                                               HLOTYPE_DOOR,   HLOTYPE_CORPSE};
// The other kinds in the order a frame takes them.
constexpr int32_t OTHER_KINDS[6] = {AIKIND_FEATURES, AIKIND_TARGETS, AIKIND_DESTRUCTIBLES,
                                    AIKIND_WEAPONS,  AIKIND_DOORS,   AIKIND_CORPSES};
constexpr uint32_t RENUMBER_MS = 1000;
constexpr float LISTENER_GROWTH = 100.0f;
// A soldier's blast test samples one of these joints a slice.
constexpr int32_t BLAST_JOINT_FIRST = 7;
constexpr int32_t BLAST_JOINT_LAST = 21;
constexpr int32_t JOINT_HEAD = 21;
constexpr float PLAYER_VIEW_CONE = 67.5f;
// A flying vehicle senses while alert (unit flags) and not frozen (second
// unit flag word).
constexpr uint32_t VEHICLE_ALERT = 0x400;
constexpr uint32_t VEHICLE_THREATS_FROZEN = 0x4;
// The mission states after which no AI runs: failed and completed.
constexpr int32_t MISSION_FAILED = 1;
constexpr int32_t MISSION_COMPLETED = 2;

AIHandlerCursor FirstActive(uint32_t type)
{
    if (g_pHLOManager)
        for (int32_t side = 0; side < HLO_SIDE_COUNT; side++)
            if (CHLO* head = g_pHLOManager->GetFirstActive(side, int32_t(type)))
                return AIHandlerCursor{side, head};
    return AIHandlerCursor{0, nullptr};
}

// The unit an object of a unit type is (null for anything else in its list).
CHLOUnit* AsUnit(CHLO* object)
{
    return object && object->IsUnit() ? static_cast<CHLOUnit*>(object) : nullptr;
}

void DrawFan(const FVEC3& apex, float heading, float coneAngle, float length, uint32_t colour)
{
    DrawViewConeFan(apex, heading, coneAngle, length, 0.0f, 0, colour);
}
} // namespace

CAIHandler* g_pAIHandler = nullptr;
AIHandlerLinks g_AIHandlerLinks = {nullptr,
                                   nullptr,
                                   nullptr,
                                   GetFirstBoidBox,
                                   [](CBoidBox* flock) { return flock ? flock->next : nullptr; },
                                   [](CBoidBox* flock)
                                   {
                                       if (flock)
                                           flock->Update();
                                   },
                                   nullptr};
ViewConeDrawer g_pfnDrawViewCone = DrawFan;
// A grenade warning: the soldiers near the point are asked to get away from it.
GrenadeWarning g_pfnWarnOfGrenade = [](const FVEC3& point, int32_t) { RequestFleeNear(&point, 0); };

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
    m_Flock = g_AIHandlerLinks.firstFlock ? g_AIHandlerLinks.firstFlock() : nullptr;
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
// Objects from the cursor take their step (which answers whether the object
// counts) until count of them counted, the cursor moving on after each; the
// slice stops when the cursor comes back to where it began or cannot move,
// so it never takes more than one lap. A cursor left on an object that left
// the active lists first gives way to the first active object of its kind.
template <typename Step>
void RunSlice(CAIHandler& handler, uint32_t count, AIHandlerCursor& cursor, uint32_t type, Step step)
{
    if (cursor.object && !cursor.object->IsActive())
        cursor = FirstActive(type);
    CHLO* start = cursor.object;
    const int32_t startSide = cursor.side;
    for (uint32_t handled = 0; handled < count && cursor.object;)
    {
        CHLO* current = cursor.object;
        handled += step(current);
        handler.AdvanceCursor(cursor);
        if (!cursor.object)
        {
            // Back to where the slice began; a start that left the active
            // lists meanwhile gives way to the first active object.
            cursor = start->IsActive() ? AIHandlerCursor{startSide, start} : FirstActive(type);
            return;
        }
        if (cursor.object == start || cursor.object == current)
            return;
    }
}
} // namespace

void CAIHandler::UpdateOtherTypes(uint32_t count, AIHandlerCursor& cursor)
{
    if (!cursor.object)
        return;
    RunSlice(*this, count, cursor, cursor.object->type,
             [](CHLO* object)
             {
                 object->SecondaryUpdate();
                 return 1u;
             });
}

void CAIHandler::UpdateGrunts(uint32_t count)
{
    const uint32_t now = HLOGameTime();
    RunSlice(
        *this, count, m_Cursors[AIKIND_GRUNTS], HLOTYPE_GRUNT,
        [now](CHLO* object)
        {
            // Only a soldier has a soldier's slice.
            if (!object->IsGrunt())
                return 1u;
            auto* soldier = static_cast<CHLOGrunt*>(object);
            soldier->AIPreStep();
            if (!soldier->vehicle || soldier->NeedsRiderUpdate())
            {
                FVEC3 point;
                if (g_pExplosionManager &&
                    soldier->GetBonePosition(RandomIntRange(BLAST_JOINT_FIRST, BLAST_JOINT_LAST), &point))
                    g_pExplosionManager->ApplyToUnit(soldier, &point);
            }
            if (soldier->IsUpdateSuspended())
                return 1u;
            if (soldier->health > 0.0f)
            {
                // A leader re-forms his squad when one of them lags, and
                // says his squad order once his voice is free.
                if (soldier->FollowersLagging())
                    soldier->PlaceFollowers();
                soldier->SpeakSquadOrder();
                soldier->UpdateBehaviour();
            }
            if ((soldier->unitFlags & UNIT_AI_ACTIVE) && soldier->health > 0.0f)
            {
                if (soldier->CanAutoTarget() && soldier->lastThreatUpdateTime < now)
                    soldier->UpdateThreats();
                soldier->AIStep();
            }
            return 1u;
        });
}

void CAIHandler::UpdateVehicles(uint32_t count)
{
    RunSlice(*this, count, m_Cursors[AIKIND_VEHICLES], HLOTYPE_VEHICLE,
             [](CHLO* object)
             {
                 // Only a vehicle has a vehicle's step; a wrecked one is passed
                 // over without counting.
                 if (!object->IsUnit())
                     return 1u;
                 auto* vehicle = static_cast<CHLOVehicle*>(object);
                 if (vehicle->health <= 0.0f)
                     return 0u;
                 if (g_AIHandlerLinks.vehiclePreStep)
                     g_AIHandlerLinks.vehiclePreStep(vehicle);
                 if (g_AIHandlerLinks.vehicleSuspended && g_AIHandlerLinks.vehicleSuspended(vehicle))
                     return 1u;
                 // Ground vehicles sense through their crews.
                 if (!(vehicle->unitFlags2 & VEHICLE_THREATS_FROZEN) &&
                     (vehicle->unitFlags & VEHICLE_ALERT) && vehicle->IsFlying())
                     vehicle->UpdateThreats();
                 if (g_AIHandlerLinks.vehicleStep)
                     g_AIHandlerLinks.vehicleStep(vehicle);
                 return 1u;
             });
}

void CAIHandler::StepFlocks()
{
    // A flock made after the level started is reached too.
    if (!m_Flock)
        ResetFlockCursor();
    if (!m_Flock)
        return;
    if (g_AIHandlerLinks.updateFlock)
        g_AIHandlerLinks.updateFlock(m_Flock);
    CBoidBox* next = g_AIHandlerLinks.nextFlock ? g_AIHandlerLinks.nextFlock(m_Flock) : nullptr;
    m_Flock = next ? next : (g_AIHandlerLinks.firstFlock ? g_AIHandlerLinks.firstFlock() : nullptr);
}

void CAIHandler::UpdateSlices()
{
    UpdateGrunts(m_GruntCount);
    UpdateVehicles(m_VehicleCount);
    StepFlocks();
    for (int32_t i = 0; i < 6; i++)
        UpdateOtherTypes(m_OtherCounts[i], m_Cursors[OTHER_KINDS[i]]);
}

void CAIHandler::CountNearbyEnemies()
{
    m_NearbyEnemies = 0;
    CHLO* unit = g_AIHandlerLinks.firstPlayerUnit ? g_AIHandlerLinks.firstPlayerUnit() : nullptr;
    if (!unit || !g_pHLOManager)
        return;
    const FVEC3 at = unit->GetPosition();
    const float range2 = m_NearbyRange * m_NearbyRange;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; side++)
        if (side != unit->side)
            g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                         [&](CHLO* object)
                                         {
                                             // The dead are no threat to raise the music.
                                             if (AsUnit(object) && AsUnit(object)->health > 0.0f &&
                                                 LengthSquared(object->GetPosition() - at) < range2)
                                                 m_NearbyEnemies++;
                                         });
}

void CAIHandler::RenumberGrunts()
{
    const uint32_t now = HLOGameTime();
    if (now < m_NextRenumberTime || !g_pHLOManager)
        return;
    m_NextRenumberTime = now + RENUMBER_MS;
    uint32_t number = 0;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; side++)
        g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         if (CHLOUnit* unit = AsUnit(object))
                                             unit->updateCount = number++;
                                     });
}

void CAIHandler::Update()
{
    if (g_pGameClock && !g_pGameClock->m_Running)
        return;
    const int32_t mission = g_GruntMovementLinks.missionState();
    if (mission == MISSION_FAILED || mission == MISSION_COMPLETED || !g_pHLOManager)
        return;
    g_pHLOManager->ForEachActive(LocalSide, HLOTYPE_GRUNT,
                                 [](CHLO* object)
                                 {
                                     if (CHLOUnit* unit = AsUnit(object))
                                         unit->nearestPlayerUnitDistance += LISTENER_GROWTH;
                                 });
    for (int32_t side = 0; side < HLO_SIDE_COUNT; side++)
        for (uint32_t type : {uint32_t(HLOTYPE_GRUNT), uint32_t(HLOTYPE_VEHICLE)})
            g_pHLOManager->ForEachActive(side, int32_t(type),
                                         [](CHLO* object)
                                         {
                                             CHLOUnit* unit = AsUnit(object);
                                             if (!unit)
                                                 return;
                                             unit->attacksLastFrame = unit->attacksThisFrame;
                                             unit->attacksThisFrame = 0;
                                         });
    UpdateSlices();
    CountNearbyEnemies();
    RenumberGrunts();
}

uint32_t CAIHandler::ViewConeColour(CHLOUnit* unit)
{
    if (!unit->engageTarget)
        return VIEW_CONE_CALM;
    return unit->IsFullyAwareOf(unit->engageTarget) ? VIEW_CONE_AWARE : VIEW_CONE_WARY;
}

void CAIHandler::DrawViewCone(CHLOUnit* unit)
{
    if (unit->health <= 0.0f)
        return;
    FVEC3 apex = unit->GetPosition() + FVEC3(0.0f, 100.0f, 0.0f);
    if (unit->IsGrunt())
        unit->GetBonePosition(JOINT_HEAD, &apex);
    float yaw = 0.0f, coneAngle = 0.0f;
    unit->GetViewCone(&yaw, &coneAngle);
    if (unit->player)
        coneAngle = PLAYER_VIEW_CONE;
    g_pfnDrawViewCone(apex, yaw, coneAngle, unit->GetViewDistance(), ViewConeColour(unit));
}

void CAIHandler::DrawViewCones()
{
    if (!m_ViewConeDisplay.master || !g_pHLOManager)
        return;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; side++)
    {
        const int32_t shown = side == LocalSide ? m_ViewConeDisplay.ownSide : m_ViewConeDisplay.otherSides;
        if (shown)
            g_pHLOManager->ForEachActive(side, HLOTYPE_GRUNT,
                                         [](CHLO* object)
                                         {
                                             if (CHLOUnit* unit = AsUnit(object))
                                                 DrawViewCone(unit);
                                         });
    }
}
