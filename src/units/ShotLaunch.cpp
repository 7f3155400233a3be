// The launch of a shot's rounds and of a thrown grenade as particle groups,
// and the firing effects at a soldier's muzzle.

#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/Random.h"
#include "game/StatRecords.h"
#include "units/HLOWeapon.h"
#include "units/ProjectileImpacts.h"
#include "world/EnvInstance.h"
#include "world/Sky.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
// Speeds are in units per second and lifetimes in milliseconds, so a tracer covers at most 5000 *
// 1.5 = 7500 units.
constexpr float TRACER_SPEED = 5000.0f;
constexpr uint32_t TRACER_LIFETIME_MS = 1500;
constexpr uint32_t TRACER_FLAGS = 0x16;
constexpr float TARGETED_SPEED = 10000000.0f;

struct ClassFlags
{
    int32_t weaponClass;
    uint32_t flags;
};
// Classes whose flags depend on the class alone. A class missing here gets 0 from FlagsOfClass,
// and SpawnProjectiles still adds 0x10 and the flags for view, side and model.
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

uint32_t FlagsOfClass(const CHLOWeapon& weapon, int32_t weaponClass, int32_t firstPerson)
{
    // Anti-tank flags depend on the weapon's placed state and the view, so they are settled before
    // the table is searched.
    if (weaponClass == WEAPON_ANTI_TANK || weaponClass == WEAPON_ANTI_TANK_WITH_DELAY)
        return weapon.placedFlag ? 0x10000u : (firstPerson ? 0x8u : 0x28u);
    for (const ClassFlags& c : kClassFlags)
        if (c.weaponClass == weaponClass)
            return c.flags;
    return 0;
}

float WrapDegrees(float degrees)
{
    // Adds a single turn, and only to negative angles: -10 becomes 350, while 370 stays 370.
    // Callers pass a yaw that scatter may have pushed just below zero.
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

// The group's lifetime: the time its speed takes to cover the fog's end.
uint32_t LifetimeForSpeed(float speed)
{
    // With a fog end of 3000 and a speed of 6000 the result is 500 ms. Without a sky the fog end
    // is 0 and so is the lifetime; a speed of 0 or less also gives 0, which avoids the division.
    const float fogEnd = g_pSky ? g_pSky->GetFogEnd() : 0.0f;
    return speed > 0.0f ? uint32_t(fogEnd / speed * 1000.0f) : 0u;
}

int32_t PlayerControlled(CHLO* unit)
{
    return unit && g_ItemLinks.isPlayerControlled ? g_ItemLinks.isPlayerControlled(unit) : 0;
}
} // namespace

// Works out one aim direction and one request, then starts a particle group per bullet from that
// request, changing only yaw and pitch between rounds. The optional link functions refine the aim;
// where one is not installed, the shooter's own rotation and position stand.
void CHLOWeapon::SpawnProjectiles(CHLO* shooter, const FVEC3* point, int32_t targeted, CHLO* target, int32_t)
{
    if (!shooter || !IsWeapon() || !g_pParticleGroupManager)
        return;
    const WeaponStats* record = GetWeaponStats();
    const int32_t c = record->weaponClass;
    const int32_t soldier = shooter->IsGrunt();
    const int32_t firstPerson = g_WeaponLinks.firstPerson ? g_WeaponLinks.firstPerson(shooter) : 0;
    ParticleGroupRequest request;
    request.Clear();

    // The body's rotation and position are filled in first, as fallbacks that the links may
    // overwrite.
    FVEC3 angles;
    shooter->GetRotation(angles);
    if (g_WeaponLinks.aimAngles)
        g_WeaponLinks.aimAngles(shooter, angles);
    FVEC3 origin = shooter->GetPosition();
    if (g_WeaponLinks.aimPoint)
        g_WeaponLinks.aimPoint(shooter, this, origin);
    // The unscattered direction is kept apart because the tracer and the later rounds start from
    // it, not from the first round's scattered aim. Pitch has the opposite sign to the rotation's
    // x: 10 there launches at -10.
    const float baseYaw = angles.y;
    const float basePitch = -angles.x;

    // The cone is a half-angle: a value of 2 lets yaw and pitch each stray up to 2 degrees either
    // way. The factors below multiply, so 2 with the 'z' option, on the local side in first
    // person, becomes 2 * 0.1 * 0.75 = 0.15.
    float cone = record->column49;
    const int32_t cutScene = g_ItemLinks.cutSceneRunning ? g_ItemLinks.cutSceneRunning() : 0;
    if (c == WEAPON_SNIPER_RIFLE && (cutScene || firstPerson))
        cone = 0.0f;
    if (IsOptionSet('z') && shooter->side == LocalSide)
        cone *= 0.1f;
    if (firstPerson)
        cone *= 0.75f;
    float yaw = baseYaw, pitch = basePitch;
    // A zero cone skips the whole block, so skill and difficulty cannot bring scatter back to a
    // sniper rifle in first person or a cut-scene.
    if (cone > 0.0f)
    {
        if (g_ItemLinks.skillFactor && soldier)
            cone = g_ItemLinks.skillFactor(shooter, 4, cone);
        // A larger factor tightens the aim of the other sides: 2 halves the cone. The floor of
        // 0.01 prevents division by zero and limits the widening to a hundredfold.
        if (shooter->side != LocalSide && g_WeaponLinks.difficultyFactor)
            cone /= std::max(g_WeaponLinks.difficultyFactor(4), 0.01f);
        // A player's soldier firing a sniper rifle outside first person scatters widely: a cone of
        // 0.1 becomes 5 degrees.
        if (soldier && PlayerControlled(shooter) && !firstPerson && c == WEAPON_SNIPER_RIFLE)
            cone *= 50.0f;
        yaw += RandomFloatRange(-cone, cone);
        pitch += RandomFloatRange(-cone, cone);
    }

    uint32_t flags = FlagsOfClass(*this, c, firstPerson) | 0x10;
    request.startInstance = zone;
    // The lifetime is later derived from this speed, so a faster sniper round lives for a shorter
    // time over the same distance.
    request.speed = record->projectileSpeed * (c == WEAPON_SNIPER_RIFLE ? 1.5f : 1.0f);
    if (targeted)
    {
        // A targeted shot without a point ends here, before any group has been started.
        if (!point)
            return;
        request.kind = PGKIND_BALLISTIC;
        request.target = *point;
        request.highArc = 1;
        request.speed = TARGETED_SPEED;
    }
    else if (record->movementModel == MOVEMENT_HOMING_DIRECT)
    {
        // A target takes precedence over a point; with neither, the round flies freely along the
        // aim.
        request.kind = target || point ? PGKIND_STRAIGHT : PGKIND_FREE_FLIGHT;
        if (target)
        {
            request.target = target->GetPosition();
            // A destructible is aimed at where it stands at launch, without homing; any other
            // target is handed over as an object to follow.
            if (target->type != HLOTYPE_DESTRUCTIBLE)
            {
                flags |= PGFLAG_HOMING;
                request.targetObject = target;
            }
        }
        else if (point)
            request.target = *point;
    }
    else
    {
        // The grenade launch rifle counts as a launcher only in its grenade fire mode; otherwise
        // its rounds fly like bullets.
        const int32_t launcher = c == WEAPON_GRENADE_LAUNCHER || c == WEAPON_VEHICLE_GRENADE_LAUNCHER ||
                                 c == WEAPON_FLARE_GUN || c == WEAPON_FAKE_MORTAR ||
                                 (c == WEAPON_GRENADE_LAUNCH_RIFLE && fireMode == FIREMODE_GRENADE);
        request.kind = launcher ? PGKIND_LAUNCH : PGKIND_FREE_FLIGHT;
        // A tracer goes with every second eligible shot (every shot in a cut-scene).
        if (c != WEAPON_ANTI_TANK && c != WEAPON_ANTI_TANK_WITH_DELAY && record->lineCheckLength > 0.0f &&
            (!soldier || (g_WeaponLinks.inLineOfFire && g_WeaponLinks.inLineOfFire(shooter))) &&
            (++tracerCounter >= 2 || cutScene))
        {
            // The counter rises only when the earlier conditions hold, so ineligible shots do not
            // advance it. From 0, the first eligible shot makes it 1 and the second makes it 2,
            // which sends a tracer and starts the count again.
            tracerCounter = 0;
            ParticleGroupRequest tracer;
            tracer.Clear();
            tracer.kind = PGKIND_FREE_FLIGHT;
            tracer.flags = TRACER_FLAGS;
            tracer.startInstance = zone;
            tracer.start = origin;
            // The tracer follows the base aim, so it does not show where the scattered round goes.
            tracer.yaw = WrapDegrees(baseYaw);
            tracer.pitch = basePitch;
            tracer.speed = TRACER_SPEED;
            tracer.trailRed = record->tracerRed;
            tracer.trailGreen = record->tracerGreen;
            tracer.trailBlue = record->tracerBlue;
            tracer.trailAlpha = record->tracerAlpha;
            tracer.owner = this;
            tracer.shooter = shooter;
            tracer.hitCallback = ProjectileImpactCallback;
            if (CParticleGroup* group = g_pParticleGroupManager->StartGroup(tracer))
                group->SetLifetime(TRACER_LIFETIME_MS);
        }
    }
    request.start = origin;
    request.owner = this;
    // A weapon that somebody placed names him as the shooter, not the unit passed in.
    request.shooter = placedBy ? placedBy : shooter;
    request.hitCallback = ProjectileImpactCallback;
    if (record->modelSlots[0].modelSlot)
        request.updateCallback = FollowAttachedCallback;
    if (firstPerson)
        flags |= 0x80;
    if (soldier && shooter->side != LocalSide)
        flags |= 0x200;
    if (record->modelSlots[0].modelSlot)
        flags |= 0x8;
    request.flags = flags;
    // A record with numBullets at 0 starts no round, though a tracer may already have gone.
    for (uint32_t round = 0; round < record->numBullets; ++round)
    {
        // The first round uses the adjusted cone. With column49 at 4 in first person, and no skill
        // or difficulty change, it strays up to 3 degrees and the later ones up to 4.
        request.yaw = WrapDegrees(yaw);
        request.pitch = pitch;
        CParticleGroup* group = g_pParticleGroupManager->StartGroup(request);
        // A targeted group keeps the lifetime StartGroup left it with, since its speed here is the
        // fixed TARGETED_SPEED and not the record's.
        if (group && !targeted)
            group->SetLifetime(LifetimeForSpeed(request.speed));
        if (group && record->modelSlots[0].modelSlot && g_pParticleSystem)
            if (CParticle* model =
                    g_pParticleSystem->Spawn(origin, PT_GRENADE, record->modelSlots[0].modelSlot))
            {
                g_pParticleGroupManager->AttachParticle(group, model);
                // Read after the group's lifetime has been set above, so that model and group
                // expire together.
                model->SetLifetime(group->m_Lifetime);
            }
        // The rounds after the first spread by the record's own cone.
        yaw = baseYaw + RandomFloatRange(-record->column49, record->column49);
        pitch = basePitch + RandomFloatRange(-record->column49, record->column49);
    }
}

void CHLOWeapon::ShowFireEffects(CHLO* soldier, int32_t)
{
    // The effects sit at the weapon's muzzle connector on the soldier; without
    // one there is nothing to show.
    FVEC3 muzzle;
    if (!soldier || !g_WeaponLinks.aimPoint || !g_WeaponLinks.aimPoint(soldier, this, muzzle))
        return;
}

// Throws one grenade as a launched group that lives as long as its fuse, with a spinning model
// attached when the record has one. Unlike SpawnProjectiles, it applies no skill, difficulty or
// view factor to the spread.
void CHLOWeapon::LaunchGrenade(CHLO* thrower, uint32_t fuseMs)
{
    if (!thrower || !g_pParticleGroupManager || !IsWeapon())
        return;
    const WeaponStats* record = GetWeaponStats();
    FVEC3 angles;
    thrower->GetRotation(angles);
    if (g_WeaponLinks.aimAngles)
        g_WeaponLinks.aimAngles(thrower, angles);
    FVEC3 start = thrower->GetPosition();
    // The throw starts at joint 6 when the link is installed, otherwise at the thrower's position.
    if (g_WeaponLinks.jointPosition)
        g_WeaponLinks.jointPosition(thrower, 6, start);
    // A phosphorus grenade goes without bit 0x4. A smoke grenade that is not phosphorus ends up
    // with 0x1014 | 0x8 = 0x101C.
    uint32_t flags = IsPhosGrenade() ? 0x1010u : 0x1014u;
    if (IsSmokeGrenade())
        flags |= 0x8;
    // Throwers of other sides get twice the spread: 3 becomes 6 degrees either way.
    float spread = record->column49;
    if (thrower->side != LocalSide)
        spread *= 2.0f;
    ParticleGroupRequest request;
    request.Clear();
    request.kind = PGKIND_LAUNCH;
    request.flags = flags;
    request.start = start;
    request.startInstance = thrower->zone;
    request.pitch = -angles.x + (spread > 0.0f ? RandomFloatRange(-spread, spread) : 0.0f);
    request.yaw = WrapDegrees(angles.y + (spread > 0.0f ? RandomFloatRange(-spread, spread) : 0.0f));
    request.speed = record->projectileSpeed;
    request.owner = this;
    request.shooter = thrower;
    request.hitCallback = ProjectileImpactCallback;
    request.updateCallback = FollowAttachedCallback;
    CParticleGroup* group = g_pParticleGroupManager->StartGroup(request);
    if (!group)
        return;
    // The model below gets the same fuse, so neither outlasts the other.
    group->SetLifetime(fuseMs);
    if (record->modelSlots[0].modelSlot && g_pParticleSystem)
        if (CParticle* model = g_pParticleSystem->Spawn(start, PT_GRENADE, record->modelSlots[0].modelSlot))
        {
            // Each axis draws its own spin from 0 to 400, so grenades tumble differently.
            model->m_AngularVelocity = FVEC3(RandomFloatRange(0.0f, 400.0f), RandomFloatRange(0.0f, 400.0f),
                                             RandomFloatRange(0.0f, 400.0f));
            model->m_Flags |= 0x840;
            model->SetLifetime(fuseMs);
            g_pParticleGroupManager->AttachParticle(group, model);
        }
}
