// The launch of a shot's rounds and of a thrown grenade as particle groups,
// and the firing effects at a soldier's muzzle.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "render/lights/Lights.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/WorldGlobals.h"
#include "world/Sky.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float TRACER_SPEED = 5000.0f;
constexpr float AIRCRAFT_TRACER_SPEED = 20000.0f;
constexpr uint32_t TRACER_LIFETIME_MS = 1500;
constexpr uint32_t TRACER_FLAGS = 0x16;
constexpr float TRACER_LIGHT_RANGE = 250.0f;
// The tracer's ribbon: its kind bits replaced by this type, drawn in its own
// colour (not lit by the world's ambient) with the first blend mode.
constexpr uint32_t TRACER_TRAIL_TYPE = 3;
// A targeted shot is given this speed in place of the record's, and SpawnProjectiles then sets no
// lifetime from it: with a fog end of 5000 the round would live half a millisecond, which cuts
// down to 0.
constexpr float TARGETED_SPEED = 10000000.0f;
// The temporary-light list of rounds and tracers, and the light a flare or
// an anti-tank round carries.
constexpr int32_t ROUND_LIGHT_LIST = 3;
constexpr float ROUND_LIGHT_RANGE = 5000.0f;
constexpr CColour ROUND_LIGHT_AMBIENT(0.2f, 0.18f, 0.14f, 1.0f);
constexpr CColour ROUND_LIGHT_DIFFUSE(0.8f, 0.72f, 0.56f, 1.0f);
constexpr float MODEL_SPIN = 200.0f;
// The ring a first-person anti-tank shot shakes the player's camera by.
constexpr float ANTI_TANK_SHAKE = 10.0f;
constexpr float ANTI_TANK_SHAKE_MS = 400.0f;
// The rider's action in which a passenger keeps his own weapon in hand.
constexpr int32_t ACTION_PASSENGER_WITH_WEAPON = 64;
constexpr float RADIANS_PER_DEGREE = float(M_PI) / 180.0f;

struct ClassFlags
{
    int32_t weaponClass;
    uint32_t flags;
};
// Searched by class in FlagsOfClass; a class that is not listed gets 0, and the anti-tank classes
// are settled before the table is read. Bit 0x40000 makes ImpactRecord read the grenade launcher's
// record, so it must stay on that class alone.
constexpr ClassFlags kClassFlags[] = {
    {WEAPON_ASSAULT_RIFLE, 0x900},
    {WEAPON_SUB_MACHINE_GUN, 0x900},
    {WEAPON_PISTOL, 0x900},
    {WEAPON_MACHINE_GUN, 0x900},
    {WEAPON_GRENADE_LAUNCH_RIFLE, 0x900},
    {WEAPON_SNIPER_RIFLE, 0x8900},
    {WEAPON_GRENADE, 0x4},
    {WEAPON_GRENADE_LAUNCHER, 0x40000},
    {WEAPON_SHOTGUN, 0x100},
    {WEAPON_AUTOMATIC_SHOTGUN, 0x100},
    {WEAPON_SMOKE_GRENADE, 0x8},
    {WEAPON_FAKE_MORTAR, 0x8},
    {WEAPON_FLARE_GUN, 0x1000C},
};

int32_t IsAntiTankClass(int32_t weaponClass)
{
    return weaponClass == WEAPON_ANTI_TANK || weaponClass == WEAPON_ANTI_TANK_WITH_DELAY;
}

// Anti-tank flags depend on how the weapon is fired, so they cannot sit in the table. A placed
// weapon wins over the view: with placedFlag set the result is 0x10000 even in first person.
// Otherwise bit 0x20 is added only outside first person.
uint32_t FlagsOfClass(const CHLOWeapon& weapon, int32_t weaponClass, int32_t firstPerson)
{
    if (IsAntiTankClass(weaponClass))
        return weapon.placedFlag ? 0x10000u : (firstPerson ? 0x8u : 0x28u);
    for (const ClassFlags& c : kClassFlags)
        if (c.weaponClass == weaponClass)
            return c.flags;
    return 0;
}

// Adds a single turn, so the input must lie above -360: -30 becomes 330, but -400 becomes -40.
// Values of 360 and more pass through unchanged.
float WrapDegrees(float degrees)
{
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

// The group's lifetime: the time its speed takes to cover the fog's end.
uint32_t LifetimeForSpeed(float speed)
{
    // A fog end of 3000 at speed 1500 gives 2 s, returned as 2000 ms. Without a sky, or with a
    // speed of 0 or less, the result is 0.
    const float fogEnd = g_pSky ? g_pSky->GetFogEnd() : 0.0f;
    return speed > 0.0f ? uint32_t(fogEnd / speed * 1000.0f) : 0u;
}

int32_t PlayerControlled(CHLO* unit)
{
    return unit && g_ItemLinks.isPlayerControlled ? g_ItemLinks.isPlayerControlled(unit) : 0;
}

CHLOGrunt* AsGrunt(CHLO* object)
{
    return object && object->IsGrunt() ? static_cast<CHLOGrunt*>(object) : nullptr;
}

CHLOVehicle* AsVehicle(CHLO* object)
{
    return object && object->type == HLOTYPE_VEHICLE ? static_cast<CHLOVehicle*>(object) : nullptr;
}

// A light of the rounds' list goes with the group: switched on, given to
// it, with its range and base colours. Without a free light the group flies
// dark.
void LightGroup(CParticleGroup* group, float range, const CColour& ambient, const CColour& diffuse)
{
    CLights* lights = g_pLights;
    if (!group || !lights)
        return;
    // The slot is asked for only once the group is known to exist, so a failed start takes no
    // light from the list.
    const uint8_t light = lights->AddDynamicLight(ROUND_LIGHT_LIST, D3DLIGHT_POINT);
    if (light == LIGHT_NONE)
        return;
    lights->Enable(light);
    group->SetLight(light);
    lights->SetRange(light, range);
    lights->SetBaseColours(light, ambient, diffuse);
}

// The direction (yaw, pitch up positive) from the origin to a point, each
// brought into 0..360.
void AnglesTowards(const FVEC3& origin, const FVEC3& point, float& yaw, float& pitch)
{
    const FVEC3 d = point - origin;
    // Yaw 0 points along +z and 90 along +x. For d = (100, 100, 0) the yaw is 90 and the pitch 45;
    // the same point below the origin gives a pitch of -45, wrapped to 315.
    yaw = WrapDegrees(std::atan2(d.x, d.z) / RADIANS_PER_DEGREE);
    pitch = WrapDegrees(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) / RADIANS_PER_DEGREE);
}

// The tracer that goes with every second eligible shot of a gun: a short
// lit streak along the shot's base direction.
void LaunchTracer(CHLOWeapon* weapon, CHLO* shooter, CEnvInstance* zone, const FVEC3& origin, float yaw,
                  float pitch)
{
    const WeaponStats* record = weapon->GetWeaponStats();
    CHLOVehicle* vehicle = AsVehicle(shooter);
    // The -1 stands for a shooter that is no vehicle, which then gets the ordinary tracer speed.
    const int32_t propulsion = vehicle ? vehicle->GetPropulsion() : -1;
    ParticleGroupRequest tracer;
    tracer.Clear();
    tracer.kind = PGKIND_FREE_FLIGHT;
    tracer.flags = TRACER_FLAGS;
    tracer.startInstance = zone;
    tracer.start = origin;
    tracer.yaw = WrapDegrees(yaw);
    tracer.pitch = pitch;
    tracer.speed = propulsion == PROPULSION_CHINOOK || propulsion == PROPULSION_APACHE ? AIRCRAFT_TRACER_SPEED
                                                                                       : TRACER_SPEED;
    tracer.trailRed = record->tracerRed;
    tracer.trailGreen = record->tracerGreen;
    tracer.trailBlue = record->tracerBlue;
    tracer.trailAlpha = record->tracerAlpha;
    tracer.owner = weapon;
    tracer.shooter = shooter;
    tracer.hitCallback = ProjectileImpactCallback;
    CParticleGroup* group = g_pParticleGroupManager->StartGroup(tracer);
    if (!group)
        return;
    // The lifetime is fixed and not taken from the fog, so the reach follows the speed: 5000 for
    // 1.5 s covers 7500 units, an aircraft's 20000 covers 30000.
    group->SetLifetime(TRACER_LIFETIME_MS);
    if (CTrail* trail = group->m_pTrail)
    {
        // The caller launches a tracer only when lineCheckLength is above 0, so the ribbon always
        // has a width here.
        trail->m_Width = record->lineCheckLength;
        // The old kind bits are cleared before the new type is put in, because a plain OR would
        // mix the two kinds. The rest of the header is kept.
        trail->m_Header =
            uint16_t((trail->m_Header & ~TRAIL_KIND_MASK) | (TRACER_TRAIL_TYPE & TRAIL_KIND_MASK));
        trail->m_Header = uint16_t((trail->m_Header & ~TRAIL_AMBIENT) | TRAIL_BLEND_1);
    }
    // The ambient part is black, so the light shows purely as the diffuse tracer colour of the
    // record, the same four values the ribbon is given.
    LightGroup(group, TRACER_LIGHT_RANGE, CColour(0.0f, 0.0f, 0.0f, 1.0f),
               CColour(record->tracerRed, record->tracerGreen, record->tracerBlue, record->tracerAlpha));
}
} // namespace

// Gives the point where a shot of this weapon starts on its holder. The holder's position is
// written first as a fallback, so out is filled even when null is returned; null means that no
// connector matrix was found. With a null holder or out, nothing is written.
const _MATRIX* CHLOWeapon::GetAimPointOnTarget(CHLO* holder, FVEC3* out)
{
    if (!holder || !out)
        return nullptr;
    *out = holder->GetPosition();
    if (holder->IsGrunt())
        return g_WeaponLinks.aimPoint ? g_WeaponLinks.aimPoint(holder, this, *out) : nullptr;
    if (CHLOVehicle* vehicle = AsVehicle(holder))
    {
        // A vehicle whose model lacks the mount's connector fires from where it stands.
        FVEC3 muzzle;
        // The muzzle goes into a local first, so a failed lookup cannot overwrite the position
        // already in out.
        const _MATRIX* connector = vehicle->GetMuzzlePosition(0, this, &muzzle);
        if (connector)
            *out = muzzle;
        return connector;
    }
    return nullptr;
}

// Angles in degrees, x the pitch with down positive and y the yaw; SpawnProjectiles negates x for
// the particle group. It starts from the shooter's own rotation, which a vehicle mount or crew
// seat replaces with its connector's direction and a soldier using his own weapon corrects by his
// aim. A null shooter gives zeros.
FVEC3 CHLOWeapon::GetShotAngles(CHLO* shooter)
{
    FVEC3 angles(0.0f, 0.0f, 0.0f);
    if (!shooter)
        return angles;
    shooter->GetRotation(angles);
    // A connector that cannot say where it points leaves the rotation.
    FVEC3 connector;
    if (CHLOVehicle* vehicle = AsVehicle(shooter))
    {
        const int32_t mount = vehicle->GetMountIndex(this);
        if (mount >= 0 && vehicle->GetWeaponConnectorPos(&connector, mount))
            angles = connector;
    }
    else if (CHLOGrunt* soldier = AsGrunt(shooter))
    {
        // A passenger who keeps his own weapon in hand takes the other branch although he is in a
        // vehicle, since his shot follows his body and aim and not a mount of the vehicle.
        if (soldier->vehicle && soldier->action != ACTION_PASSENGER_WITH_WEAPON)
        {
            const int32_t seat = soldier->vehicle->GetCrewIndex(soldier);
            if (seat >= 0 && soldier->vehicle->GetWeaponConnectorPos(
                                 &connector, soldier->vehicle->SeatToWeaponIndex(seat)))
                angles = connector;
        }
        else
        {
            angles = angles + soldier->aim;
            // The slope is taken off twice: a pitch of 10 on a slope of 4 becomes 2, which the
            // caller turns into a launch pitch of -2.
            angles.x -= 2.0f * soldier->groundSlope;
        }
    }
    return angles;
}

// Finds the zone a round must start in when the muzzle reaches through a portal while the shooter
// still stands on the near side. The portal search runs from the shooter to the point; when it
// finds nothing, the shooter's own zone is used.
CEnvInstance* CHLOWeapon::ZoneForPoint(CHLO* shooter, const FVEC3& point)
{
    if (!shooter)
        return nullptr;
    CEnvInstance* own = shooter->zone;
    FVEC3 q = shooter->GetPosition();
    // Raising the start to the point's height keeps the tested line level, so the height of the
    // muzzle above the shooter's position does not tilt it.
    q.y = point.y;
    CEnvInstance* behind = g_pEnvironment ? g_pEnvironment->FindPortalZone(own, q, point) : nullptr;
    return behind ? behind : own;
}

// Fires one shot: finds origin and base direction, widens or narrows the cone, fills a single
// request, then starts numBullets groups from it, changing only yaw and pitch between them. Recoil
// and shot times follow once for the whole shot. It does nothing without a shooter or a group
// manager.
void CHLOWeapon::SpawnProjectiles(CHLO* shooter, const FVEC3* point, int32_t targeted, CHLO* target, int32_t)
{
    if (!shooter || !IsWeapon() || !g_pParticleGroupManager)
        return;
    const WeaponStats* record = GetWeaponStats();
    const int32_t c = record->weaponClass;
    CHLOGrunt* soldier = AsGrunt(shooter);
    const int32_t firstPerson = g_WeaponLinks.firstPerson ? g_WeaponLinks.firstPerson(shooter) : 0;
    ParticleGroupRequest request;
    request.Clear();
    // Counts shots, not rounds: a weapon that sends out eight bullets at once adds 1.
    if (soldier)
        ++soldier->counters[0];

    const FVEC3 angles = GetShotAngles(shooter);
    FVEC3 origin;
    GetAimPointOnTarget(shooter, &origin);
    // Without a point the line is drawn 1000 units ahead on the level, from the yaw alone: at yaw
    // 90 it ends at origin + (1000, 0, 0).
    if (soldier)
        soldier->RecordShotLine(
            origin, point ? *point
                          : origin + FVEC3(1000.0f * std::sin(angles.y * RADIANS_PER_DEGREE), 0.0f,
                                           1000.0f * std::cos(angles.y * RADIANS_PER_DEGREE)));
    float baseYaw = angles.y;
    // The sign turns because the shot angles count pitch downwards as positive and the group
    // request counts it upwards.
    float basePitch = -angles.x;
    if (firstPerson && soldier)
    {
        // The round goes where the player's sight line met something.
        const PlayerUnitView view = ReadPlayerUnitView(soldier->player);
        // The sight line and the muzzle start at different places, so the direction is worked out
        // anew from the muzzle to the point seen. When the sight met nothing, the weapon's own
        // angles stay.
        if (view.sightDistance != PLAYER_SIGHT_NOTHING)
            AnglesTowards(origin, view.sightHitPoint, baseYaw, basePitch);
    }
    CEnvInstance* startZone = ZoneForPoint(shooter, origin);

    // Degrees to either side of the base direction. The factors below change only the first
    // round's cone; later rounds go back to column49.
    float cone = record->column49;
    if (soldier && soldier->engageTarget && soldier->engageTarget->IsGrunt())
    {
        auto* enemy = static_cast<CHLOGrunt*>(soldier->engageTarget);
        // The error is added before the stance factor, so it is multiplied too: a cone of 1 with
        // an error of 0.5 becomes 6 against a player's soldier in stance 0.
        cone += soldier->GetTargetAimError();
        // The other side aims worse still at a player's soldier lying or crouching.
        if (soldier->IsOtherSide() && enemy->IsOwnSide())
            cone *= enemy->stance == 0 ? 4.0f : (enemy->stance == 1 ? 2.0f : 1.0f);
    }
    const int32_t cutScene = g_ItemLinks.cutSceneRunning ? g_ItemLinks.cutSceneRunning() : 0;
    // A cone of 0 skips the whole scatter block below, so the first round goes exactly along the
    // base direction.
    if (c == WEAPON_SNIPER_RIFLE && (cutScene || firstPerson))
        cone = 0.0f;
    if (IsOptionSet('z') && shooter->side == LocalSide)
        cone *= 0.1f;
    if (firstPerson)
        cone *= 0.75f;
    // The base angles stay untouched, because the tracer flies along them and the later rounds
    // scatter around them.
    float yaw = baseYaw, pitch = basePitch;
    if (cone > 0.0f)
    {
        if (soldier)
        {
            if (IsOwnSide())
                cone *= soldier->sightFactor;
            if (g_ItemLinks.skillFactor)
                cone = g_ItemLinks.skillFactor(shooter, 4, cone);
        }
        // A higher difficulty factor tightens the other side's fire: 2 halves the cone. The floor
        // of 0.01 keeps a factor of 0 from dividing by zero.
        if (shooter->side != LocalSide && g_WeaponLinks.difficultyFactor)
            cone /= std::max(g_WeaponLinks.difficultyFactor(4), 0.01f);
        // A player firing a sniper rifle without looking through it is heavily punished: a cone of
        // 0.1 becomes 5 degrees. In first person the cone is already 0 and this is not reached.
        if (soldier && PlayerControlled(shooter) && !firstPerson && c == WEAPON_SNIPER_RIFLE)
            cone *= 50.0f;
        // Yaw and pitch are drawn separately, so the shots fill a square around the base direction
        // and not a circle.
        yaw += RandomFloatRange(-cone, cone);
        pitch += RandomFloatRange(-cone, cone);
    }
    if (c == WEAPON_SNIPER_RIFLE)
        LogInfo("CHLOWeapon::SpawnProjectiles", "FireCone = %.2f", cone);

    uint32_t flags = FlagsOfClass(*this, c, firstPerson) | 0x10;
    request.startInstance = startZone;
    request.speed = record->projectileSpeed * (c == WEAPON_SNIPER_RIFLE ? 1.5f : 1.0f);
    const int32_t homing = record->movementModel == MOVEMENT_HOMING_DIRECT;
    // The order of the cases matters: a targeted shot is ballistic whatever the weapon's movement
    // model or class, and homing comes before the anti-tank test. Only the last case can launch a
    // tracer.
    if (targeted)
    {
        // A targeted shot needs a point to come down on; without one it ends here, before any
        // round is started or recoil applied.
        if (!point)
            return;
        request.kind = PGKIND_BALLISTIC;
        request.target = *point;
        request.highArc = 1;
        request.speed = TARGETED_SPEED;
    }
    else if (homing)
    {
        // With neither a target nor a point there is nowhere to steer to, so the round flies
        // freely along yaw and pitch.
        request.kind = target || point ? PGKIND_STRAIGHT : PGKIND_FREE_FLIGHT;
        if (target)
        {
            // A building or a gun on a stand does not move: the round flies
            // to where it stands.
            request.target = target->GetPosition();
            CHLOVehicle* vehicle = AsVehicle(target);
            if (target->type != HLOTYPE_DESTRUCTIBLE &&
                !(vehicle && vehicle->GetPropulsion() == PROPULSION_NONE))
            {
                // The flag and the target object are set together; for a target that stands still,
                // only the position taken above is used.
                flags |= PGFLAG_HOMING;
                request.targetObject = target;
            }
        }
        else if (point)
            request.target = *point;
    }
    else if (IsAntiTankClass(c))
    {
        request.kind = PGKIND_FREE_FLIGHT;
        if (soldier && PlayerControlled(soldier) && soldier->player)
            g_PlayerShotLinks.shakeCamera(soldier->player, ANTI_TANK_SHAKE, 0.0f, ANTI_TANK_SHAKE_MS);
    }
    else
    {
        // A grenade launch rifle counts as a launcher only while its fire mode is the grenade; its
        // bullets fly free like those of other rifles.
        const int32_t launcher = c == WEAPON_GRENADE_LAUNCHER || c == WEAPON_VEHICLE_GRENADE_LAUNCHER ||
                                 c == WEAPON_FLARE_GUN || c == WEAPON_FAKE_MORTAR ||
                                 (c == WEAPON_GRENADE_LAUNCH_RIFLE && fireMode == FIREMODE_GRENADE);
        request.kind = launcher ? PGKIND_LAUNCH : PGKIND_FREE_FLIGHT;
        // A tracer goes with every second eligible shot (every shot in a cut-scene).
        if (record->lineCheckLength > 0.0f &&
            (!soldier || (g_WeaponLinks.inLineOfFire && g_WeaponLinks.inLineOfFire(shooter))) &&
            (++tracerCounter >= 2 || cutScene))
        {
            // The counter is raised last in the condition, so shots that fail the earlier tests do
            // not count. Eligible shots take it to 1 and then 2, and the second launches the
            // tracer and starts again from 0.
            tracerCounter = 0;
            LaunchTracer(this, shooter, startZone, origin, baseYaw, basePitch);
        }
    }
    request.start = origin;
    request.owner = this;
    // A placed weapon's rounds carry the unit that placed it as their shooter, while the tracer
    // above carries the one firing.
    request.shooter = placedBy ? placedBy : shooter;
    request.hitCallback = ProjectileImpactCallback;
    CEnvObject* model = record->modelSlots[0].modelSlot;
    // Without a model no particle is attached below, so the following step is set only when there
    // is something to follow.
    if (model)
        request.updateCallback = FollowAttachedCallback;
    if (firstPerson)
        flags |= 0x80;
    if (soldier && shooter->side != LocalSide)
        flags |= 0x200;
    if (model)
        flags |= 0x8;
    // Copied once into the request shared by all rounds, so every flag must be added before this
    // line.
    request.flags = flags;
    const int32_t lit = c == WEAPON_FLARE_GUN || IsAntiTankClass(c);
    // With numBullets at 0 no group is started, yet the recoil after the loop still applies.
    for (uint32_t round = 0; round < record->numBullets; ++round)
    {
        request.yaw = WrapDegrees(yaw);
        request.pitch = pitch;
        CParticleGroup* group = g_pParticleGroupManager->StartGroup(request);
        if (group)
        {
            if (lit)
                LightGroup(group, ROUND_LIGHT_RANGE, ROUND_LIGHT_AMBIENT, ROUND_LIGHT_DIFFUSE);
            // The lifetime uses the speed actually requested, so a sniper round at 1.5 times the
            // speed lives two thirds as long and still ends at the fog's end.
            if (!targeted)
                group->SetLifetime(LifetimeForSpeed(request.speed));
            if (model && g_pParticleSystem)
                if (CParticle* carried = g_pParticleSystem->Spawn(origin, PT_GRENADE, model))
                {
                    g_pParticleGroupManager->AttachParticle(group, carried);
                    // Read from the group after its own lifetime has been set, so that model and
                    // group end together; done earlier it would copy the starting value.
                    carried->SetLifetime(group->m_Lifetime);
                    const float r = RandomFloatRange(-MODEL_SPIN, MODEL_SPIN);
                    if (homing)
                    {
                        // A homing round's model is turned along its flight and rolls about one
                        // axis, while other models tumble about all three.
                        GetDirectionAngles(request.target - origin, carried->m_Angles);
                        carried->m_AngularVelocity = FVEC3(0.0f, 0.0f, r);
                    }
                    else
                        carried->m_AngularVelocity = FVEC3(r, r, r);
                    carried->m_Flags |= PF_ROTATING;
                }
        }
        // The rounds after the first spread by the record's own cone.
        if (!targeted)
        {
            // Scatter starts from the base angles each time, so it does not add up from round to
            // round: base yaw 30 with a cone of 2 stays between 28 and 32. A targeted shot keeps
            // its angles, as all its rounds share one target point.
            yaw = baseYaw + RandomFloatRange(-record->column49, record->column49);
            pitch = basePitch + RandomFloatRange(-record->column49, record->column49);
        }
    }
    if (soldier)
        ApplyShotToSoldier(soldier, cutScene);
}

// Passes the shot on to the soldier: recoil, the times of his last and last loud shot, and the
// notice that he fired. It runs once per shot, however many rounds were sent.
void CHLOWeapon::ApplyShotToSoldier(CHLOGrunt* soldier, int32_t cutScene)
{
    const WeaponStats* record = GetWeaponStats();
    // Recoil strength, halved for every class but the grenade launcher and cut to a third for an
    // own-side soldier in a cut-scene: 12 becomes 6, then 1.98. The cut-scene factor never reaches
    // a player-controlled soldier.
    float k = record->column67;
    if (record->weaponClass != WEAPON_GRENADE_LAUNCHER)
        k *= 0.5f;
    int32_t recoil = 1;
    if (PlayerControlled(soldier))
    {
        // A player aiming with the stick, not the mouse, keeps his aim steady.
        const PlayerUnitView view = ReadPlayerUnitView(soldier->player);
        if (!view.mouseAimed && !view.aimRate && (view.aimYawInput != 0.0f || view.aimPitchInput != 0.0f))
        {
            recoil = 0;
            // Clearing the rate as well as skipping the new recoil keeps an error rate left from
            // earlier shots from acting on the steadied aim.
            soldier->aimErrorRate = FVEC3(0.0f, 0.0f, 0.0f);
        }
    }
    else if (cutScene && soldier->IsOwnSide())
        k *= 0.33f;
    if (recoil)
        soldier->AddRecoil(k, float(record->recoilDirection));
    const uint32_t now = ItemNow();
    soldier->lastShotTime = now;
    // Loud means strictly above 800; a radius of exactly 800 leaves the loud time as it was. Both
    // stamps use the same reading of the clock.
    if (record->noiseRadius > 800.0f)
        soldier->lastLoudShotTime = now;
    if (g_WeaponLinks.playerFired)
        g_WeaponLinks.playerFired(soldier);
}

// ---- Firing effects at a soldier's muzzle ----

namespace
{
constexpr int32_t MUZZLE_FLASH_SLOT = 3;
constexpr int32_t CARTRIDGE_SLOT = 5;
constexpr float SHELL_VIEWER_RANGE = 600.0f;
constexpr uint32_t SHELL_LIFETIME_MS = 1500;
// These three are callback codes that GameCallback turns into functions, so they must agree with
// the codes listed in ProjectileImpacts.h.
constexpr int32_t SHELL_BOUNCE_CALLBACK = 104;
constexpr int32_t SHELL_RELEASE_CALLBACK = 105;
constexpr int32_t SHELL_FOLLOW_CALLBACK = 110;
constexpr int32_t MUZZLE_LIGHT_LIST = 2;
constexpr float TANK_HATCH_BLAST_RADIUS = 1000.0f;

// A particle that grows from its size to a random target over its lifetime.
void GrowOverLife(CParticle* p, float size, float targetLow, float targetHigh)
{
    p->SetSize(size);
    p->SetTargetSize(RandomFloatRange(targetLow, targetHigh));
    // Growth per second from a lifetime in milliseconds: 20 to 80 over 2000 ms gives 30. The
    // lifetime must therefore be set before this is called; a lifetime of 0 gives no growth
    // instead of a division by zero.
    p->m_GrowthRate = p->m_Lifetime ? (p->m_TargetSize - p->m_Size) * 1000.0f / float(p->m_Lifetime) : 0.0f;
}

int32_t IsAntiTankRecord(const WeaponStats* record)
{
    return IsAntiTankClass(record->weaponClass);
}
} // namespace

void CHLOWeapon::ShowFireEffects(CHLO* soldier, int32_t showShell)
{
    // The effects sit at the points of the weapon's model where it hangs on
    // the soldier; without its muzzle, or out of every view, there is nothing
    // to show.
    auto* grunt = soldier && soldier->IsGrunt() ? static_cast<CHLOGrunt*>(soldier) : nullptr;
    FVEC3 muzzle;
    const _MATRIX* connector =
        grunt && IsWeapon() ? grunt->GetWeaponConnectorPoint(0, this, &muzzle) : nullptr;
    if (!connector || (g_pEnvironment && !g_pEnvironment->IsPointInAnyView(muzzle)))
        return;
    const WeaponStats* record = GetWeaponStats();
    const int32_t firstPerson = g_WeaponLinks.firstPerson ? g_WeaponLinks.firstPerson(soldier) : 0;
    // A rocket fired from a tank's hatch blasts about the tank.
    if (record->modelSlots[MUZZLE_FLASH_SLOT].modelSlot && grunt->vehicle && IsAntiTankRecord(record) &&
        grunt->vehicle->GetPropulsion() == PROPULSION_TRACKS && g_pExplosionManager)
        g_pExplosionManager->AddExplosion(
            muzzle, grunt->vehicle->regionLink ? grunt->vehicle->regionLink : grunt->vehicle->zone,
            TANK_HATCH_BLAST_RADIUS, 0.0f, nullptr, 0, EXPFLAG_HARMFUL, grunt->vehicle, 0.0f, 0.0f);
    if (record->modelSlots[MUZZLE_FLASH_SLOT].modelSlot && !firstPerson)
    {
        const int32_t riding = grunt->vehicle && grunt->action != ACTION_PASSENGER_WITH_WEAPON;
        const int32_t moving =
            PlayerControlled(soldier) && (soldier->HasMoved() || (grunt->flags3 & GRUNT3_ROTATED));
        MuzzleFlash(connector, &muzzle, riding, moving);
    }
    // The breech: the model's third point.
    FVEC3 breech;
    // A model without this point still shows its flash, but neither back blast nor cartridge,
    // since both start here.
    const _MATRIX* breechConnector = grunt->GetWeaponConnectorPoint(2, this, &breech);
    if (!breechConnector)
        return;
    if (IsAntiTankRecord(record))
    {
        // Points from the muzzle back to the breech, the way the blast leaves. When both points
        // coincide the vector stays zero, as it has no length to divide by.
        FVEC3 direction = breech - muzzle;
        if (LengthSquared(direction) > 0.0f)
            direction = Normalised(direction);
        BackBlast(&breech, &direction);
    }
    if (showShell == 1 && soldier->IsOwnSide() && grunt->nearestViewerDistance < SHELL_VIEWER_RANGE &&
        record->modelSlots[CARTRIDGE_SLOT].modelSlot)
    {
        // The first column of the connector's matrix, which EjectShell uses to choose the side the
        // cartridge leaves by.
        const FVEC3 axis(breechConnector->m[0][0], breechConnector->m[1][0], breechConnector->m[2][0]);
        EjectShell(&breech, &axis, soldier->regionLink ? soldier->regionLink : soldier->zone, 1);
    }
}

// Shows one shot's flash model, a short light, a night glow and, for a moving player's soldier,
// some smoke. The effects after the flash depend on it: when it cannot be spawned, none of them
// appears.
void CHLOWeapon::MuzzleFlash(const _MATRIX* connector, const FVEC3* point, int32_t riding, int32_t moving)
{
    const WeaponStats* record = GetWeaponStats();
    if (!point || !g_pParticleSystem || !record->modelSlots[MUZZLE_FLASH_SLOT].modelSlot)
        return;
    CParticle* flash =
        g_pParticleSystem->Spawn(*point, PT_MUZZLEFLASH, record->modelSlots[MUZZLE_FLASH_SLOT].modelSlot);
    if (!flash)
        return;
    _MATRIX m;
    m.Identity();
    // On foot the flash gets a random roll so that repeated shots look different; a rider's gets a
    // fixed tilt. This turn comes before the connector's matrix, so it acts in the weapon's own
    // axes.
    if (riding)
        m.RotateX(-90.0f);
    else
        m.RotateY(float(RandomIntBelow(360)));
    if (connector)
        m.Multiply(*connector);
    // Set after the multiplication, so the given point replaces whatever translation the connector
    // brought in.
    m.SetTranslation(*point);
    // Between 75 and 125 percent of the record's size: 40 gives 30 to 50.
    const float s = RandomFloatRange(0.75f * record->muzzleSize, 1.25f * record->muzzleSize);
    m.Scale(1.0f, s, 1.0f);
    std::memcpy(flash->m_Matrix, &m, sizeof flash->m_Matrix);
    flash->m_Flags |= PF_OWNER_MATRIX;
    if (CLights* lights = g_pLights)
    {
        const uint8_t light = lights->AddDynamicLight(MUZZLE_LIGHT_LIST, D3DLIGHT_POINT);
        if (light != LIGHT_NONE)
        {
            lights->Enable(light);
            lights->SetPosition(light, *point);
            lights->SetRange(light, IsAntiTankRecord(record) ? 4000.0f : 500.0f);
            lights->SetDiffuse(light, CColour(0.6f, 0.5f, 0.4f, 1.0f), 0.0f);
        }
    }
    float r = RandomFloatRange(0.8f, 1.0f);
    // Blue at half of red and green gives a warm yellow: 0.9 gives (0.9, 0.9, 0.45).
    flash->SetColourRGBA(r, r, r * 0.5f, 1.0f);
    flash->m_Flags |= PF_TIMED;
    if (moving)
        if (CParticle* smoke = g_pParticleSystem->Spawn(*point, PT_GUN_SMOKE, nullptr))
        {
            smoke->SetSize(RandomFloatRange(20.0f, 30.0f));
            smoke->SetLifetime(uint32_t(RandomFloatRange(1.0f, 1.5f) * 1000.0f));
        }
    if (CParticle* glow = g_pParticleSystem->SpawnFlash(*point, 250.0f, 100))
    {
        glow->m_Flags |= PF_NIGHT_ONLY;
        r = RandomFloatRange(0.0f, 0.8f);
        glow->SetColourRGBA(r, r, r * 0.5f, 1.0f);
    }
}

void CHLOWeapon::BackBlast(const FVEC3* point, const FVEC3* direction)
{
    if (!point || !direction || !g_pParticleSystem)
        return;
    const int32_t n = RandomIntRange(3, 7);
    for (int32_t i = 0; i < n; ++i)
    {
        if (CParticle* fire = g_pParticleSystem->Spawn(*point, PT_EXPLOSION, nullptr))
        {
            fire->m_Direction = *direction;
            fire->m_Speed = RandomFloatRange(50.0f, 100.0f);
            GrowOverLife(fire, 20.0f, 60.0f, 120.0f);
            // Replaces only the top byte, the alpha, with 0x80 and keeps the colour; m_BaseAlpha
            // below holds the same 128 as a fraction, so the two must change together.
            fire->m_Colour = (fire->m_Colour & 0x00FFFFFFu) | 0x80000000u;
            fire->m_BaseAlpha = 128.0f / 255.0f;
            fire->m_Flags |= 0x22020;
        }
        if (CParticle* smoke = g_pParticleSystem->Spawn(*point, PT_ALPHA_SMOKE, nullptr))
        {
            smoke->m_Direction = *direction;
            smoke->m_Speed = RandomFloatRange(25.0f, 125.0f);
            GrowOverLife(smoke, 20.0f, 60.0f, 120.0f);
            smoke->m_Flags |= 0x20020;
        }
    }
}

void CHLOWeapon::EjectShell(const FVEC3* point, const FVEC3* axis, CEnvInstance* region, int32_t bounce)
{
    const WeaponStats* record = GetWeaponStats();
    if (!point || !axis || !g_pParticleGroupManager)
        return;
    const float r1 = RandomFloatRange(-0.2f, 0.2f);
    const float r2 = RandomFloatRange(-0.2f, 0.2f);
    FVEC3 angles;
    // The axis is negated with y and z exchanged, and up to 0.2 of jitter is added to x and z.
    // Only the resulting yaw is used; the pitch comes from the clock.
    GetDirectionAngles(FVEC3(r2 - axis->x, -axis->z, r1 - axis->y), angles);
    const float t = g_pGameClock ? float(g_pGameClock->m_Time % 2000) / 2000.0f : 0.0f;
    ParticleGroupRequest request;
    request.Clear();
    request.kind = PGKIND_LAUNCH;
    request.startInstance = region;
    request.start = *point;
    request.yaw = WrapDegrees(angles.y + RandomFloatRange(-10.0f, 10.0f));
    // The throw height swings with game time over a 2 s cycle: 0 degrees at 0 ms, about 28 at 250
    // ms, 40 at 500 ms and 0 again at 1000 ms. Without a clock it is 0.
    request.pitch = std::fabs(40.0f * FastSin(2.0f * float(M_PI) * t));
    request.speed = RandomFloatRange(250.0f, 300.0f);
    if (bounce == 1)
    {
        request.hitCallback = GameCallback<ParticleGroupHitCallback>(SHELL_BOUNCE_CALLBACK);
        request.flags = 0x14;
    }
    else
        request.hitCallback = GameCallback<ParticleGroupHitCallback>(SHELL_RELEASE_CALLBACK);
    request.updateCallback = GameCallback<ParticleGroupUpdateCallback>(SHELL_FOLLOW_CALLBACK);
    request.owner = this;
    CParticleGroup* group = g_pParticleGroupManager->StartGroup(request);
    if (!group)
        return;
    group->SetLifetime(SHELL_LIFETIME_MS);
    if (!g_pParticleSystem || !record->modelSlots[CARTRIDGE_SLOT].modelSlot)
        return;
    if (CParticle* shell =
            g_pParticleSystem->Spawn(*point, PT_SPENTCARTRIDGE, record->modelSlots[CARTRIDGE_SLOT].modelSlot))
    {
        shell->m_AngularVelocity = FVEC3(RandomFloatRange(0.0f, 400.0f), RandomFloatRange(0.0f, 400.0f),
                                         RandomFloatRange(0.0f, 400.0f));
        shell->m_Flags |= 0x840;
        // Attached last, once spin and flags are set; from here the group's step callback moves
        // the cartridge along the flight.
        g_pParticleGroupManager->AttachParticle(group, shell);
    }
}
