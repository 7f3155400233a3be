// A vehicle's damage and destruction: blasts by the direction they come
// from, projectiles by the hit region of the model they strike, the damage
// levels of its propulsion and weapons, the lethal hit with its fuse, the
// final blast that leaves a burning wreck (which stays active), and the crew
// thrown out of it.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "anim/AnimInstance.h"
#include "dynamics/AircraftDynamics.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/TankDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "records/StatRecords.h"
#include "render/RenderContext.h"
#include "render/lights/Lights.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "units/objects/VehicleStates.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <cmath>

namespace
{
constexpr int32_t EVENT_VEHICLE_DESTROYED_CODE = 6;
constexpr int32_t EVENT_VEHICLE_HIT_CODE = 32;
constexpr int32_t EVENT_QUERY_KILL_LINE_CODE = 92;
constexpr int32_t EVENT_QUERY_COUNT_KILL_CODE = 98;
// The cut-scenes' game event of a destroyed vehicle.
constexpr int32_t MOVIE_EVENT_VEHICLE_DESTROYED = 12;
// The lethal hit throws the vehicle up at 3 m/s (the push is its body's
// mass times this).
constexpr float LETHAL_PUSH = 3.0f;
// A destroyed searchlight's sound: an event of the shared bank.
constexpr SoundEventId SEARCHLIGHT_DESTROYED_SOUND = 67;
constexpr float SEARCHLIGHT_DESTROYED_RANGE = 500.0f;
// A destroyed searchlight sparks for this long, from 50 above its position,
// in orange and yellow.
constexpr uint32_t SEARCHLIGHT_SPARKS_MS = 3000;
constexpr float SEARCHLIGHT_SPARKS_RAISE = 50.0f;
const FVEC3 SEARCHLIGHT_SPARK_LOW(0.95f, 0.55f, 0.0f);
const FVEC3 SEARCHLIGHT_SPARK_HIGH(1.0f, 0.65f, 0.0f);
// The soldier's mission counter of vehicles destroyed.
constexpr int32_t COUNTER_VEHICLES_DESTROYED = 5;
// The HLO flag cleared at the lethal hit.
constexpr uint32_t HLOFLAG_200_CLEARED_AT_DEATH = 0x200;
// Explosion flag words of the lethal hit, the final blast (aircraft and the
// rest) and the burning wreck's small blasts.
constexpr uint32_t LETHAL_BLAST_FLAGS = 0x37b1a;
constexpr uint32_t AIRCRAFT_BLAST_FLAGS = 0x15b1a;
constexpr uint32_t FINAL_BLAST_FLAGS = 0x35b1a;
constexpr uint32_t BURNING_BLAST_FLAGS = 0x42;
constexpr float BLAST_RAISE = 75.0f;
constexpr float FINAL_BLAST_DAMAGE = 50.0f;
constexpr SoundEventId FINAL_EXPLOSION_SOUND = 31;
constexpr float FINAL_EXPLOSION_RANGE = 1000.0f;
constexpr uint32_t FINAL_EXPLOSION_PRIORITY = 7;
// The instance's second flag word: the vehicle was wrecked.
constexpr uint32_t EIFLAG2_WRECKED = 0x4000000;
// Object kind of an animated model.
constexpr int32_t OBJECT_KIND_ANIMATED = 4;
// The goat's fuse never burns down.
constexpr float NEVER = 1e11f;
// Kill lines by propulsion.
constexpr int32_t LINE_WHEELED_KILL = 3573;
constexpr int32_t LINE_TRACKED_KILL = 1524;
constexpr int32_t LINE_HELICOPTER_KILL = 446;
constexpr int32_t LINE_OTHER_KILL = 1396;
// The unit hits the first gunner takes when the weapon region is wrecked.
constexpr float GUNNER_HIT_LOCAL = 25.0f;
constexpr float GUNNER_HIT_OTHER = 50.0f;
// The hit a local rider takes when his vehicle is destroyed.
constexpr float LOCAL_RIDER_HIT = 50.0f;

int32_t SendLevelEvent(int32_t code, int32_t* args)
{
    // Without a level script the answer is 0 and the arguments keep what the caller put in them,
    // so callers fill in usable defaults first.
    return g_pfnHLOLevelEvent ? g_pfnHLOLevelEvent(code, args) : 0;
}

int32_t IsAircraftType(int32_t propulsion)
{
    // In the final stage these types get their own blast flags, an emitter at half scale and no
    // ring of flame on the ground.
    return propulsion == PROPULSION_AIRPLANE || propulsion == PROPULSION_ROCKET ||
                   propulsion == PROPULSION_CHINOOK || propulsion == PROPULSION_APACHE
               ? 1
               : 0;
}

void RaiseVehicleHit(CHLOVehicle* vehicle, CHLO* attacker)
{
    if (!attacker)
        return;
    int32_t args[2] = {vehicle->GetId(), attacker->GetId()};
    SendLevelEvent(EVENT_VEHICLE_HIT_CODE, args);
}

// The line a soldier says for destroying an aircraft or a fixed mount: the
// level script may put another in the low half of the lines word and fill
// the two words the speech call takes after it (without a script the usual
// line is said with both words 0).
void SayKillLine(CHLOGrunt& killer, CHLOVehicle& vehicle)
{
    // The usual line fills both halves of the word: 1396 is 0x574, so the script sees 0x05740574.
    // Only the low half is read back, so a script that changes just the high half changes nothing
    // here.
    int32_t args[5] = {killer.GetId(), vehicle.GetId(),
                       int32_t(uint32_t(LINE_OTHER_KILL) | uint32_t(LINE_OTHER_KILL) << 16), 0, 0};
    SendLevelEvent(EVENT_QUERY_KILL_LINE_CODE, args);
    const int32_t line = int32_t(uint32_t(args[2]) & 0xffffu);
    killer.Speak(line, line, 1, 1, 0, 0, args[3], args[4]);
}

// The soldier who destroyed the vehicle: by its propulsion, his line and
// whether it counts among the vehicles he destroyed. A soldier whose remarks
// are off says nothing but is counted alike.
void CreditKill(CHLOGrunt& killer, CHLOVehicle& vehicle)
{
    int32_t line = 0;
    int32_t counted = 0;
    // Propulsions that are not listed, such as the goat's, leave through the default case: no line
    // and no count.
    switch (vehicle.GetPropulsion())
    {
    case PROPULSION_WHEELS:
        line = LINE_WHEELED_KILL;
        counted = 1;
        break;
    case PROPULSION_TRACKS:
    case PROPULSION_HALFTRACKS:
        line = LINE_TRACKED_KILL;
        counted = 1;
        break;
    case PROPULSION_CHINOOK:
    case PROPULSION_APACHE:
        line = LINE_HELICOPTER_KILL;
        counted = 1;
        break;
    case PROPULSION_AIRPLANE:
    case PROPULSION_ROCKET:
        line = LINE_OTHER_KILL;
        counted = 1;
        break;
    case PROPULSION_NONE:
    case PROPULSION_SEARCHLIGHT:
    {
        // A fixed mount counts only when the level script says so.
        int32_t args[1] = {vehicle.GetId()};
        // Only an answer of exactly 1 counts the kill. Without a script the answer is 0, so a
        // fixed mount then adds nothing to the totals.
        counted = SendLevelEvent(EVENT_QUERY_COUNT_KILL_CODE, args) == 1 ? 1 : 0;
        line = LINE_OTHER_KILL;
        break;
    }
    default:
        return;
    }
    if (counted)
    {
        ++killer.vehicleKills;
        ++killer.counters[COUNTER_VEHICLES_DESTROYED];
    }
    if (killer.flags2 & GRUNT2_SILENT)
        return;
    // The line number also picks the way of speaking: aircraft of the airplane and rocket kinds
    // and fixed mounts share it, and for them the script is asked first.
    if (line == LINE_OTHER_KILL)
        SayKillLine(killer, vehicle);
    else
        killer.Speak(line, line, 1, 1, 0, 0, nullptr);
}
} // namespace

// ---- Blasts and projectiles ----

float CHLOVehicle::ArmourReducedDamage(float amount, int32_t region)
{
    const VehicleStats* stats = GetVehicleStats();
    // The result can be zero or negative when the armour outweighs the hit. It is not clamped
    // here; callers treat anything not above 0 as a hit that was stopped.
    return amount - RegionArmour(stats ? stats->baseStats : nullptr, region);
}

void CHLOVehicle::ApplyScaledDamage(float amount, CHLO* attacker)
{
    if (IsOtherSide())
    {
        // The damage is divided by the factor, so a factor of 2 turns a hit of 30 into 15. A
        // missing hook counts as 1, and a factor of 0 or less leaves the amount alone, which also
        // avoids dividing by zero.
        const float factor = g_WeaponLinks.difficultyFactor ? g_WeaponLinks.difficultyFactor(4) : 1.0f;
        if (factor > 0.0f)
            amount /= factor;
    }
    ApplyVehicleHit(Hit{amount, attacker, 1, 1.0f, 0});
}

void CHLOVehicle::ApplyHit(float amount, CHLO* attacker)
{
    ApplyVehicleHit(Hit{amount, attacker, 1, 1.0f, 0});
}

void CHLOVehicle::TakeDamage(const FVEC3* direction, float amount, float, CHLO* attacker, int32_t)
{
    FVEC3 rotation;
    GetRotation(rotation);
    // The region comes from the blast's direction against the vehicle's yaw alone; pitch and roll
    // play no part. A missing direction is taken as (0, 0, 1).
    const int32_t region = BlastHitRegion(rotation.y, direction ? *direction : FVEC3(0.0f, 0.0f, 1.0f));
    const float d = ArmourReducedDamage(amount, region);
    if (d > 0.0f)
    {
        const float before = health;
        ApplyScaledDamage(d, attacker);
        // A goat bursts once, from the blast that kills it.
        if (GetPropulsion() == PROPULSION_GOAT && before > 0.0f && health <= 0.0f)
            SpawnGiblets(this);
    }
    // The event is raised even if the armour stopped the whole blast, so the script hears of
    // attacks that did no harm.
    RaiseVehicleHit(this, attacker);
}

void CHLOVehicle::ProjectileHit(uint16_t amount, CHLO* attacker, int32_t region)
{
    if (health == 0.0f)
        return;
    // The event comes before the CanBeDamaged and armour tests, so a vehicle that cannot be hurt
    // still reports who fired at it. One with no health left reports nothing.
    RaiseVehicleHit(this, attacker);
    if (!CanBeDamaged())
        return;
    const float d = ArmourReducedDamage(float(amount), region);
    if (d <= 0.0f)
        return;
    int32_t levelMaxed = 0;
    if (region >= VEHICLE_REGION_NONE && region <= VEHICLE_REGION_BODY_RIGHT)
    {
        ApplyScaledDamage(d, attacker);
        AfterHit(attacker, 0, region);
        return;
    }
    const int32_t propulsionRegion =
        region >= VEHICLE_REGION_PROPULSION_FIRST && region <= VEHICLE_REGION_PROPULSION_LAST;
    const int32_t weaponRegion =
        region >= VEHICLE_REGION_WEAPON_FIRST && region <= VEHICLE_REGION_WEAPON_LAST;
    if (propulsionRegion || weaponRegion)
    {
        // The reference picks which of the two damage levels this hit raises, so the new level is
        // written straight into the member. While it stays below 4, nothing is taken from the
        // vehicle's health here.
        int32_t& level = propulsionRegion ? propulsionDamage : weaponDamage;
        level = RaiseDamageLevel(level, d, health);
        // The level's top costs the vehicle the whole hit, with no difficulty scaling.
        if (level >= 4)
        {
            ApplyVehicleHit(Hit{d, attacker, 1, 1.0f, 0});
            levelMaxed = 1;
        }
    }
    AfterHit(attacker, levelMaxed, region);
}

void CHLOVehicle::AfterHit(CHLO* attacker, int32_t levelMaxed, int32_t region)
{
    if (!crew)
        return;
    if (levelMaxed == 1 && region >= VEHICLE_REGION_WEAPON_FIRST && region <= VEHICLE_REGION_WEAPON_LAST &&
        weaponCount > 0 && crewCount > 1 && crew[1])
        crew[1]->ApplyHit(crew[1]->IsOwnSide() ? GUNNER_HIT_LOCAL : GUNNER_HIT_OTHER, attacker);
    for (int32_t i = 0; i < crewCount; ++i)
    {
        CHLOGrunt* rider = crew[i];
        if (!rider || rider->health != 0.0f)
            continue;
        if (!rider->IsOwnSide())
            break;
        // A dead rider of the own side is taken out at once. The crew entry is read afresh on each
        // turn of the loop, as leaving can change the table.
        rider->ExitVehicle(0, 0, 0);
    }
}

int32_t CHLOVehicle::IsDamaged()
{
    const VehicleStats* stats = GetVehicleStats();
    // Any difference from the full health counts, and a vehicle without a record is reported as
    // undamaged.
    return stats && stats->baseStats && health != float(stats->baseStats->maxHealth) ? 1 : 0;
}

// ---- Collisions ----

namespace
{
// A dead rider left in the vehicle: his seat is emptied and he no longer
// points at the vehicle (a link kept would put his body back aboard).
void ClearDeadRider(CHLOGrunt*& seat, const CHLOVehicle* ride)
{
    // The pointer is cleared only if it still names this vehicle, so a man already tied to another
    // one keeps that link. The seat is taken by reference so that the crew entry itself becomes
    // null.
    if (seat && seat->vehicle == ride)
        seat->vehicle = nullptr;
    seat = nullptr;
}

CHLOVehicle* AsVehicle(CHLO* object)
{
    // The type is tested before the cast because static_cast checks nothing. A null object gives
    // null, so owners can be passed straight in.
    return object && object->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(object) : nullptr;
}

void Record(CHLOVehicle* vehicle, float amount, CHLO* other)
{
    // The impact is only noted on the vehicle; its health does not change here. A later impact
    // overwrites an earlier one, so the amounts do not add up.
    vehicle->collisionDamage = amount;
    vehicle->collisionOther = other;
}
} // namespace

int32_t VehicleCollisionCallback(CEnvInstance* instance, float amount, CEnvInstance* other)
{
    CHLOVehicle* v = instance ? AsVehicle(instance->m_pOwner) : nullptr;
    if (!v)
        return 1;
    CHLO* o = other ? other->m_pOwner : nullptr;
    // The ground or scenery: the whole impact, whatever the side.
    if (!o)
    {
        Record(v, amount, nullptr);
        return 1;
    }
    CHLOVehicle* ov = AsVehicle(o);
    // A vehicle of any side counts as local once a rider of the own side is in it, so a captured
    // one is sorted by its crew.
    const int32_t otherLocal = o->IsOwnSide() || (ov && ov->HasCrew() && ov->HasLocalCrew());
    int32_t twoVehicles = 0;
    if (otherLocal)
    {
        // Against a local object, only a vehicle of another side with no local rider takes harm.
        // It notes the full impact if the other is no vehicle or if its own front armour is 0 or
        // unknown.
        if (!v->IsOtherSide() || v->HasLocalCrew())
            return 1;
        const VehicleStats* stats = v->GetVehicleStats();
        const int32_t unarmoured = !stats || !stats->baseStats || stats->baseStats->frontArmour == 0;
        if (!ov || unarmoured)
            Record(v, amount, o);
        else
            twoVehicles = 1;
    }
    else
    {
        // Not crewed only by riders of other sides.
        if (!v->IsOwnSide() || (v->HasCrew() && !v->HasLocalCrew()))
            return 1;
        if (!ov)
            Record(v, amount, o);
        else
            twoVehicles = 1;
    }
    // Between two vehicles both note a tenth of the impact, each with the other as the cause: an
    // impact of 80 becomes 8 and 8. If either has no health left, neither notes anything, so
    // pushing a wreck costs nothing.
    if (twoVehicles && v->health > 0.0f && ov->health > 0.0f)
    {
        Record(v, amount * 0.1f, ov);
        Record(ov, amount * 0.1f, v);
    }
    return 1;
}

// ---- The hit and the destruction ----

void CHLOVehicle::ApplyVehicleHit(const Hit& hit)
{
    // A vehicle dies in two steps through this method. The hit that empties its health sets
    // HLOFLAG_DESTROYED and dueTime; a second call at or after dueTime clears the flag and makes
    // the final blast and the wreck. Once health is 0 and the flag is clear, ordinary hits return
    // at the test below, so the final stage is not repeated. A restoring hit skips this test and
    // the first step.
    const uint32_t now = HLOGameTime();
    if (!hit.restoring)
    {
        if (flags & HLOFLAG_DESTROYED)
        {
            if (now < dueTime)
                return;
        }
        else if (health == 0.0f)
            return;
    }
    CHLOUnit::ApplyHit(hit.amount, hit.attacker);
    // Even a restoring hit goes no further while health is left.
    if (health > 0.0f)
        return;
    flags &= ~HLOFLAG_200_CLEARED_AT_DEATH;
    const int32_t propulsion = GetPropulsion();
    // 255 stands for no light; AttachVehicleSearchlights gives out indexes below that. The lamp
    // goes dark at the lethal hit and does not wait for the final stage.
    if (propulsion == PROPULSION_SEARCHLIGHT && lightIndex != 255 && instance && instance->m_pResources &&
        instance->m_pResources->GetLights())
        instance->m_pResources->GetLights()->SetEnabled(lightIndex, 0);
    if (!hit.restoring && !(flags & HLOFLAG_DESTROYED))
    {
        // The lethal hit: a push up, credit, events and the fuse.
        CHLO* attacker = hit.attacker;
        ApplyImpulse(FVEC3(0.0f, 1.0f, 0.0f), GetDynamicsFactor() * LETHAL_PUSH, nullptr);
        if (attacker && attacker->type == HLOTYPE_GRUNT)
            CreditKill(*static_cast<CHLOGrunt*>(attacker), *this);
        // The convoy behind stops and comes apart; the one in front forgets it.
        for (CHLOVehicle* rear = chainRear; rear;)
        {
            // The next vehicle is read before the links are cleared, or the walk would lose the
            // rest of the convoy. If the chain leads back to this vehicle, the walk ends there.
            CHLOVehicle* next = rear->chainRear;
            rear->chainFront = rear->chainRear = nullptr;
            if (rear->throttle != 0.0f)
                rear->SetThrottle(rear->throttleLimit < 0.0f ? rear->throttleLimit : 0.0f, rear->IsActive());
            rear->SetDriveInput(0.0f);
            rear->driveMode = DRIVE_IDLE;
            rear = next == this ? nullptr : next;
        }
        if (chainFront)
            chainFront->chainRear = nullptr;
        int32_t args[2] = {id, attacker ? attacker->GetId() : -1};
        SendLevelEvent(EVENT_VEHICLE_DESTROYED_CODE, args);
        if (g_ImpactLinks.movieEvent)
            g_ImpactLinks.movieEvent(MOVIE_EVENT_VEHICLE_DESTROYED, this, 0, 0);
        if (g_ImpactLinks.checkObjectives)
            g_ImpactLinks.checkObjectives();
        // A burning vehicle shelters nobody.
        ReleaseCornerCover(1);
        flags |= HLOFLAG_DESTROYED;
        // The fuse is 200 to 400 ms: a vehicle hit at 10000 gets a dueTime from 10200 up to 10400.
        // Hits before that moment are turned away at the top, and WreckStep makes the final call
        // once the time has passed.
        dueTime = now + uint32_t(RandomFloatRange(0.2f, 0.4f) * 1000.0f);
        if (propulsion == PROPULSION_GOAT)
        {
            // burnTimer only spaces the small blasts in WreckStep, so this value keeps them from
            // coming. dueTime is already set and is tested there first.
            burnTimer = NEVER;
            return;
        }
        if (propulsion == PROPULSION_SEARCHLIGHT)
        {
            burnTimer = NEVER;
            ReleaseCrewOnDestruction(attacker);
            destroyedTime = now;
            CSoundBank* shared = g_ImpactLinks.impactBank ? g_ImpactLinks.impactBank() : nullptr;
            const FVEC3 at = GetPosition();
            if (g_pSoundManager && shared)
                g_pSoundManager->PlayEvent(shared, SEARCHLIGHT_DESTROYED_SOUND, &at,
                                           SEARCHLIGHT_DESTROYED_RANGE, 0, FINAL_EXPLOSION_PRIORITY);
            return;
        }
        if (instance)
        {
            // The bounds are brought up to date before the radius is read, as the blast is sized
            // by it. The damage argument is 0, so this first explosion hurts nobody by that
            // figure; the final one passes FINAL_BLAST_DAMAGE.
            instance->UpdateBounds();
            if (g_pExplosionManager)
                g_pExplosionManager->AddExplosion(GetPosition() + FVEC3(0.0f, BLAST_RAISE, 0.0f), zone,
                                                  instance->m_Sphere.radius, 0.0f, attacker, 1,
                                                  LETHAL_BLAST_FLAGS, this, 0.0f, 0.0f);
        }
        burnTimer = RandomFloatRange(0.1f, 0.3f);
        ReleaseCrewOnDestruction(attacker);
        return;
    }
    // With the flag gone and health at 0, further ordinary hits are refused at the top of the
    // method.
    flags &= ~HLOFLAG_DESTROYED;

    // The final stage.
    ReleaseSounds();
    engineSoundRange = 0.0f;
    // A goat leaves no wreck: it stops here, before the models, dynamics and blast are handled.
    if (propulsion == PROPULSION_GOAT)
        return;
    for (CEnvInstance* model : wheelModels)
        if (model)
            model->HideTree();
    for (CEnvInstance* model : partModels)
        if (model)
            model->HideTree();
    for (CEnvInstance* model : trackModels)
        if (model)
            model->HideTree();
    // Wheeled and tracked bodies stay in the simulation as wrecks, with their inputs zeroed first
    // so that they do not drive on. Aircraft bodies are switched off and taken out of the dynamics
    // manager instead.
    if (wheeledDynamics && (wheeledDynamics->m_Flags & DYNFLAG_ENABLED))
    {
        throttle = 0.0f;
        wheeledDynamics->SetDriveInput(0.0f);
        wheeledDynamics->MakeWreck();
    }
    else if (trackedDynamics && (trackedDynamics->m_Flags & DYNFLAG_ENABLED))
    {
        throttle = 0.0f;
        trackedDynamics->SetTrackInputs(0.0f, 0.0f);
        trackedDynamics->MakeWreck();
    }
    else
    {
        CDynObject* flyer = heliDynamics ? static_cast<CDynObject*>(heliDynamics) : planeDynamics;
        if (flyer && (flyer->m_Flags & DYNFLAG_ENABLED))
        {
            flyer->SetEnabled(0);
            if (g_pDynamicsManager)
                g_pDynamicsManager->RemoveObject(flyer);
        }
    }
    // A restored wreck gets no blast, sound or debris, as its explosion belongs to the past.
    if (!hit.restoring && propulsion != PROPULSION_SEARCHLIGHT && instance)
    {
        instance->UpdateBounds();
        const float radius = instance->m_Sphere.radius * hit.blastScale;
        const FVEC3 at = GetPosition();
        const int32_t aircraft = IsAircraftType(propulsion);
        const float emitterScale = aircraft ? 0.5f : 1.0f;
        // The ring is about 1/2.3 of the blast radius: a radius of 460 gives a ring of 200.
        if (g_pExplosionManager && !aircraft)
            g_pExplosionManager->SpawnFlameRing(at, radius * 0.43478262f, 0.6f);
        if (g_pSoundManager && soundBank)
            g_pSoundManager->PlayEvent(soundBank, FINAL_EXPLOSION_SOUND, &at, FINAL_EXPLOSION_RANGE, 0,
                                       FINAL_EXPLOSION_PRIORITY);
        if (g_pExplosionManager)
            g_pExplosionManager->AddExplosion(
                at + FVEC3(0.0f, BLAST_RAISE, 0.0f), zone, radius, FINAL_BLAST_DAMAGE, nullptr, 0,
                aircraft ? AIRCRAFT_BLAST_FLAGS : FINAL_BLAST_FLAGS, this, 0.0f, 0.0f);
        if (destructionModel)
            StartEmitter(destructionModel, 8, 1, emitterScale, 1);
        CEnvironment::AddTreeToShadows(instance);
    }
    int32_t refused = 0;
    if (instance)
    {
        // An animated wreck model cannot go on an instance whose present model is not animated, so
        // the swap is refused before it is tried.
        if (wreckSwap.object && wreckSwap.object->m_Type == OBJECT_KIND_ANIMATED && instance->m_pObject &&
            instance->m_pObject->m_Type != OBJECT_KIND_ANIMATED)
            refused = 1;
        instance->m_Flags2 |= EIFLAG2_WRECKED;
    }
    // A wreck needs leave from the hit, something to swap in and an instance. If a wreck object is
    // named, the swap's own result decides as well; for a swap by value alone the result is not
    // looked at.
    int32_t wreck = hit.allowWreck == 1 && (wreckSwap.object || wreckSwap.value) && !refused && instance;
    // A model the instance cannot take (an animated one of another skeleton)
    // is refused as well.
    if (wreck && wreckSwap.object)
        wreck = SwapEnvInstanceObject(instance, &wreckSwap);
    else if (wreck)
        SwapEnvInstanceObject(instance, &wreckSwap);
    // With a wreck the vehicle stays active, visible and solid, and anyone still aboard is marked
    // dead and unseated. Without one it is made inactive.
    if (wreck)
    {
        for (int32_t i = 0; crew && i < crewCount; ++i)
            if (CHLOGrunt* rider = crew[i])
            {
                rider->SetReallyDead();
                ClearDeadRider(crew[i], this);
            }
        // A restored wreck skips this, because RestoreWreck sets both times from the moment the
        // wreck was made and starts smoke and fire with the time they have left.
        if (!hit.restoring)
        {
            wreckTime = now;
            states->m_StateStartTime = now;
            if (propulsion != PROPULSION_SEARCHLIGHT)
            {
                StartWreckSmoke(45.0f);
                StartWreckFire(30.0f);
            }
        }
        instance->SetVisible(1, 0);
        instance->SetCollidable(1, 0);
    }
    else
        SetActive(0);
}

// ---- The wreck ----

void CHLOVehicle::RestoreWreck(uint32_t madeAt)
{
    constexpr uint32_t SMOKE_MS = 45000;
    constexpr uint32_t FIRE_MS = 30000;
    // The last field marks the hit as restoring, which leads straight to the final stage without a
    // fuse, credit or blast. The times are set afterwards.
    ApplyVehicleHit(Hit{1.0f, nullptr, 1, 1.0f, 1});
    wreckTime = madeAt;
    states->m_StateStartTime = madeAt;
    const int32_t propulsion = GetPropulsion();
    if (propulsion == PROPULSION_GOAT || propulsion == PROPULSION_SEARCHLIGHT)
        return;
    // Smoke lasts 45 s and fire 30 s from the making of the wreck. A wreck made 20 s ago gets 25 s
    // of smoke and 10 s of fire; one made 50 s ago gets neither. The tests come before the
    // unsigned subtractions, which would otherwise wrap to huge times.
    const uint32_t since = HLOGameTime() - madeAt;
    if (since < SMOKE_MS)
        StartWreckSmoke(float(SMOKE_MS - since) / 1000.0f);
    if (since < FIRE_MS)
        StartWreckFire(float(FIRE_MS - since) / 1000.0f);
}

void CHLOVehicle::WreckStep()
{
    if (HLOGameTime() > dueTime)
    {
        // The hit is for whatever health is left. As dueTime has passed, ApplyVehicleHit lets it
        // through although the vehicle is already flagged destroyed, and goes on to the final
        // stage.
        ApplyVehicleHit(Hit{health, nullptr, 1, 1.0f, 0});
        return;
    }
    burnTimer -= GameFrameDelta();
    // While the fuse runs, a small blast comes every 0.1 to 0.3 s. Its damage argument is 0, so it
    // is there to be seen and not to hurt.
    if (burnTimer <= 0.0f)
    {
        if (instance)
        {
            instance->UpdateBounds();
            if (g_pExplosionManager)
                g_pExplosionManager->AddExplosion(instance->m_Sphere.centre, zone, instance->m_Sphere.radius,
                                                  0.0f, nullptr, 0, BURNING_BLAST_FLAGS, this, 0.0f, 0.0f);
        }
        burnTimer = RandomFloatRange(0.1f, 0.3f);
    }
    // Riders still aboard are thrown out before the final blast. The seat is emptied last, after
    // the rider has been placed, shown and has finished leaving.
    for (int32_t i = 0; crew && i < crewCount; ++i)
    {
        CHLOGrunt* rider = crew[i];
        if (!rider || !EjectCrewMember(rider))
            continue;
        if (rider->instance)
            rider->instance->ShowTree();
        rider->FinishLeaving();
        crew[i] = nullptr;
    }
}

namespace
{
CEmitter* TakeEmitter(CEmitter* kept)
{
    // An emitter the vehicle already holds is used again, so starting the smoke twice does not
    // take a second one from the manager.
    if (kept)
        return kept;
    return g_pEmitterManager ? g_pEmitterManager->AllocEmitter() : nullptr;
}
} // namespace

void CHLOVehicle::StartWreckSmoke(float seconds)
{
    CEmitter* e = TakeEmitter(smokeEmitter);
    if (!e)
        return;
    smokeEmitter = e;
    e->red = e->green = e->blue = 0.1f;
    e->alpha = 0.7f;
    e->instance = instance;
    e->position = FVEC3(0.0f, 0.0f, 0.0f);
    e->velocityMin = FVEC3(25.0f, 75.0f, 25.0f);
    e->velocityMax = FVEC3(50.0f, 150.0f, 70.0f);
    e->particleType = PT_ALPHA_SMOKE;
    e->intervalMin = 0.4f;
    e->intervalMax = 0.8f;
    e->size = 200.0f;
    e->targetSizeA = 1500.0f;
    e->targetSizeB = 2300.0f;
    e->lifetimeMin = 7.0f;
    e->lifetimeMax = 10.0f;
    // The running value and its initial copy are set to the same time. The caller passes what is
    // left of the smoke, which for a restored wreck is less than the full 45 s.
    e->activeTime = e->initialActiveTime = seconds;
    e->countdown = e->initialCountdown = 0.0f;
    e->flags |= EMITTER_COLOURED | 0x272u;
    smokeEmitterIndex = g_pEmitterManager ? g_pEmitterManager->IndexOf(e) : -1;
}

void CHLOVehicle::StartWreckFire(float seconds)
{
    CEmitter* e = g_pEmitterManager ? g_pEmitterManager->AllocEmitter() : nullptr;
    if (!e)
        return;
    e->instance = instance;
    e->position = FVEC3(0.0f, 0.0f, 0.0f);
    e->velocityMin = FVEC3(-5.0f, 0.0f, -5.0f);
    e->velocityMax = FVEC3(5.0f, 5.0f, 5.0f);
    e->particleType = PT_FLAME;
    e->intervalMin = 0.7f;
    e->intervalMax = 1.0f;
    // A tracked vehicle burns with flames twice the size: 400, 500 and 800 in place of 200, 250
    // and 400. Half-tracks get the smaller ones, as only PROPULSION_TRACKS is tested.
    const int32_t tracked = GetPropulsion() == PROPULSION_TRACKS;
    e->size = tracked ? 400.0f : 200.0f;
    e->targetSizeA = tracked ? 500.0f : 250.0f;
    e->targetSizeB = tracked ? 800.0f : 400.0f;
    e->lifetimeMin = 1.0f;
    e->lifetimeMax = 2.0f;
    e->countdown = e->initialCountdown = 0.5f;
    e->activeTime = e->initialActiveTime = seconds;
    e->flags |= EMITTER_TIMED | 0x232u;
    // The trigger starts the flame's looping sound at the emitter.
    g_pEmitterManager->TriggerEmitter(e);
    fireEmitterIndex = g_pEmitterManager->IndexOf(e);
}

void CHLOVehicle::SearchlightSparks()
{
    // About half of the calls make a spark, by the random test. The window is 3000 ms from
    // destroyedTime: a lamp destroyed at 10000 sparks up to 12999.
    if (GetPropulsion() != PROPULSION_SEARCHLIGHT || health != 0.0f ||
        HLOGameTime() >= destroyedTime + SEARCHLIGHT_SPARKS_MS || RandomInt() % 2 != 0)
        return;
    StartSpark(g_pParticleGroupManager, zone, GetPosition() + FVEC3(0.0f, SEARCHLIGHT_SPARKS_RAISE, 0.0f),
               SEARCHLIGHT_SPARK_LOW, SEARCHLIGHT_SPARK_HIGH);
}

// ---- The crew of a destroyed vehicle ----

void CHLOVehicle::ReleaseCrewOnDestruction(CHLO* attacker)
{
    const int32_t searchlight = GetPropulsion() == PROPULSION_SEARCHLIGHT;
    for (int32_t i = 0; crew && i < crewCount; ++i)
    {
        CHLOGrunt* rider = crew[i];
        if (!rider)
            continue;
        if (rider->IsOwnSide())
        {
            if (!searchlight && rider->CanBeDamaged())
                rider->ApplyHit(LOCAL_RIDER_HIT, attacker);
            // The seat is looked at again because the hit just before may already have taken him
            // out of it; leaving a second time must not happen. On a searchlight he is not hit and
            // simply leaves.
            if (crew[i] == rider)
                rider->ExitVehicle(0, 0, 0);
            continue;
        }
        // Riders of other sides take twice the health they have, so one with 80 takes a hit of
        // 160.
        if (!searchlight && rider->CanBeDamaged())
            rider->ApplyHit(2.0f * rider->health, attacker);
        // On an ordinary vehicle such a rider disappears with it: he is made inactive, his model
        // is released and his seat cleared. At a fixed mount he leaves like anyone else if he is
        // still seated and active.
        if (!IsFixedMount())
        {
            rider->SetActive(0);
            if (rider->instance && dynamic_cast<CAnimInstance*>(instance))
                rider->instance->SetTransformMode(0, 0);
            ClearDeadRider(crew[i], this);
        }
        else if (crew[i] == rider && rider->IsActive())
            rider->ExitVehicle(0, 0, 0);
    }
}

int32_t CHLOVehicle::EjectCrewMember(CHLOGrunt* grunt)
{
    if (!grunt)
        return 0;
    // The three values are a radius, an angle and an angle step, and they carry over from one
    // rider to the next so that the bodies land along a widening spiral. Starting from 1, 0 and 1,
    // the first man lands 300 away at angle 0, the second 318 away at 0.96 radians and the third
    // about 337 away at 1.88. The step is shrunk before it is added.
    const FVEC3 offset(FastSin(ejectSpiral[1]) * ejectSpiral[0] * 300.0f, 0.0f,
                       FastCos(ejectSpiral[1]) * ejectSpiral[0] * 300.0f);
    ejectSpiral[2] *= 0.96f;
    ejectSpiral[0] *= 1.06f;
    ejectSpiral[1] += ejectSpiral[2];
    if (grunt->instance)
    {
        grunt->instance->SetTransformMode(0, 0);
        grunt->instance->SetPosition(GetPosition() + offset, 1);
    }
    grunt->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    if (zone)
        grunt->SetZone(zone);
    return 1;
}

// ---- The searchlights' lights ----

void AttachVehicleSearchlights(CLights* lights)
{
    if (!lights)
        return;
    // Where the beam leaves the lamp, from the weapon's joint.
    const FVEC3 beamOffset(-1.0f, -30.5f, 10.0f);
    // The index must fit the vehicle's 8-bit lightIndex, where 255 means no light, so the walk
    // stops before it.
    for (int32_t index = 0; index < lights->GetCount() && index < 255; ++index)
    {
        LightRecord* light = lights->GetLight(index);
        if (!light || !(light->flags & LIGHTFLAG_IN_USE) || !light->parent)
            continue;
        CHLO* owner = light->parent->m_pOwner;
        if (!owner || owner->type != HLOTYPE_VEHICLE)
            continue;
        auto* vehicle = static_cast<CHLOVehicle*>(owner);
        if (vehicle->GetPropulsion() != PROPULSION_SEARCHLIGHT || vehicle->crewCount < 1 ||
            vehicle->health <= 0.0f)
            continue;
        CHLOItem* item = vehicle->GetSeatWeapon(0);
        if (!item || item->type != HLOTYPE_WEAPON)
            continue;
        auto* weapon = static_cast<CHLOWeapon*>(item);
        light->parent->m_Flags |= EIFLAG_ALWAYS_DRAWN;
        if (weapon->instance)
        {
            weapon->instance->SetCollidable(1, 0);
            weapon->instance->m_Flags |= EIFLAG_HIDDEN_LINE_TESTED;
        }
        FVEC3 aimPoint;
        if (const _MATRIX* joint = weapon->GetAimPointOnTarget(vehicle, &aimPoint))
        {
            // The light follows the lamp as it turns, shining along it.
            light->parentMatrix = joint;
            light->flags |= LIGHTFLAG_ATTACHED;
            lights->SetPosition(index, beamOffset);
            lights->SetDirection(index, FVEC3(0.0f, 0.0f, 0.0f));
        }
        // ApplyVehicleHit uses this index to switch the lamp off when the vehicle is destroyed. It
        // is stored even if no joint was found for the light to follow.
        vehicle->lightIndex = uint8_t(index);
        weapon->mountVehicle = vehicle;
    }
    lights->WidenSpotCones();
}
