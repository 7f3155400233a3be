// The callbacks of rounds, thrown grenades and spent cartridges: what a round
// does where it hits (glass, decals, dust, chips, sounds, ricochets, rounds
// that go through, damage to what it hits, explosions), how cartridges and
// grenades come to rest, and the drifting flare.

#include "units/weapons/ProjectileImpacts.h"

#include "Tessaro3/Base/Random.h"
#include "dynamics/RagDollDynObject.h"
#include "records/StatRecords.h"
#include "render/lights/Lights.h"
#include "render/textures/SurfaceManager.h"
#include "routing/QuadTree.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOBoid.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOTarget.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/Glazier.h"
#include "world/WorldGlobals.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/effects/WorldEventRing.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cmath>

// Decides what a projectile does when its flight meets something or runs out.
// ProjectileImpactCallback is the main path: it takes damage and blast from the weapon's record,
// passes rounds without an explosion to BulletImpactCallback for marks, sounds, ricochets and
// passing through, lets HurtObject harm what was hit, then sets off smoke or an explosion. The
// callbacks steer the flight through the particle group itself, where Restart sends a round on and
// a return before the blast keeps a grenade going. A flare that burns out its flight unhit starts
// a drifting group, and FlareCallback shares a single dynamic light among such groups through
// file-level state. Entries of g_ImpactLinks may be null and are tested before use.
ImpactLinks g_ImpactLinks = {};

namespace
{
// Projectile flags the impacts read.
constexpr uint32_t PROJ_VISUAL = 0x2;
// A round without this bit neither ricochets nor bounces: both impact callbacks and the cartridge
// callback test it before they restart the group.
constexpr uint32_t PROJ_BOUNCES = 0x4;
constexpr uint32_t PROJ_MOVING = 0x10;
// Lets BulletImpactCallback try to send the round on through the surface; RoundGoesThrough then
// decides by damage and speed.
constexpr uint32_t PROJ_PENETRATES = 0x800;
// Works only together with PROJ_PENETRATES: such a round passes through a soldier whatever its
// damage and speed.
constexpr uint32_t PROJ_THROUGH_SOLDIERS = 0x8000;
// The round takes its numbers from the unique grenade launcher record in g_WeaponLinks instead of
// from its owner weapon's record.
constexpr uint32_t PROJ_LAUNCHER_RECORD = 0x40000;
// Birds this near a round's path take fright.
constexpr float NEAR_MISS_RADIUS = 300.0f;

// Surface flags the impacts read.
constexpr uint32_t SURF_DECALS = 0x20;
constexpr uint32_t SURF_CHIPS = 0x80;
constexpr uint32_t SURF_DUST = 0x100;
constexpr uint32_t SURF_CHIP_MARK = 0x200;
constexpr uint32_t SURF_EFFECT = 0x400;

constexpr SoundEventId GLASS_SOUND = 67;
constexpr SoundEventId RICOCHET_SOUND = 7;
constexpr SoundEventId BODY_HIT_SOUND = 4024;
constexpr SoundEventId EXPLOSION_SOUND = 31;
constexpr uint32_t SOUND_PRIORITY = 7;

// World distance from a local camera within which an impact shows its effects; ImpactSeen compares
// its square, so no root is taken.
constexpr float SEEN_RANGE = 1000.0f;
constexpr float SEEN_RANGE_PLAYER_SHOT = 5000.0f;
constexpr float FLEE_RANGE = 800.0f;
// A body that already is a rag doll takes pushes from rounds only for this long after the
// soldier's death.
constexpr uint32_t RAG_DOLL_PUSH_AGE_MS = 4000;
// The factor handed to Restart for a round that went through, against 0.1 to 0.6 for a rebound.
constexpr float THROUGH_SPEED = 0.6f;
// A drifting flare's lens flare: its colour and full brightness.
constexpr uint32_t FLARE_COLOUR = 0xFFE6B2;
constexpr uint32_t FLARE_ALPHA = 0xCC;

// The flare light: whether a flare may take it, and the flare that holds it
// with that flare's start time.
int32_t s_FlareMayTakeLight = 1;
CParticleGroup* s_pFlareHolder = nullptr;
// Kept beside the pointer because the same group object may later carry another flight; a
// differing start time shows that the light's holder is gone.
uint32_t s_FlareHolderStart = 0;
FVEC3 s_FleePoint;

CColour Scaled(const CColour& c, float k)
{
    return CColour(c.r * k, c.g * k, c.b * k, c.a * k);
}

uint32_t Now()
{
    return HLOGameTime();
}

// The weapon that owns the group, or null when the group has no owner or the owner is not a
// weapon, so callers must cope with a round that has no weapon.
CHLOWeapon* OwnerWeapon(const CParticleGroup* group)
{
    CHLO* owner = group ? group->m_pOwner : nullptr;
    return owner && owner->type == HLOTYPE_WEAPON ? static_cast<CHLOWeapon*>(owner) : nullptr;
}

CHLOGrunt* AsSoldier(CHLO* object)
{
    return object && object->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(object) : nullptr;
}

// A soldier, a flock member or a Goat: they bleed rather than chip.
int32_t IsLiving(CHLO* object)
{
    if (!object)
        return 0;
    if (object->type == HLOTYPE_GRUNT || object->type == HLOTYPE_BOID)
        return 1;
    return object->type == HLOTYPE_VEHICLE && VehiclePropulsion(object) == PROPULSION_GOAT ? 1 : 0;
}

// The IsUnit test has to come first, since only a unit may be cast to CHLOUnit to read its player.
int32_t UnderPlayerControl(CHLO* unit)
{
    return unit && unit->IsUnit() && static_cast<CHLOUnit*>(unit)->player ? 1 : 0;
}

// Silent when the bank is null or not loaded, so callers can pass on whatever bank they hold
// without testing it.
void PlayAt(CSoundBank* bank, SoundEventId event, const FVEC3& point, float radius)
{
    if (bank && g_pSoundManager && g_pSoundManager->IsBankLoaded(bank))
        g_pSoundManager->PlayEvent(bank, event, &point, radius, 0, SOUND_PRIORITY);
}

// A noise the AI hears: a soldier makes one only once his quiet time has
// passed, unless it is forced.
void BroadcastImpactNoise(CHLO* source, const FVEC3& point, uint32_t duration, float radius, int32_t force)
{
    CHLOUnit* unit = source && source->IsUnit() ? static_cast<CHLOUnit*>(source) : nullptr;
    const uint32_t now = Now();
    // The signed difference keeps the test right when the millisecond clock wraps. With now 1000
    // and a next time of 1400 it is -400, so the noise is dropped; at 1400 or later it goes out.
    if (!force && unit && int32_t(now - unit->nextImpactNoiseTime) < 0)
        return;
    if (g_pWorldEventRing)
    {
        WorldEventRequest noise{};
        noise.position = point;
        noise.kind = 0;
        noise.duration = duration;
        noise.radius = radius;
        noise.owner = source;
        noise.priority = 0;
        g_pWorldEventRing->Add(noise);
    }
    // The next unforced noise waits 1000 to 1500 ms. A forced noise sets this time too, so a
    // ricochet also delays the unit's next ordinary impact noise.
    if (unit)
        unit->nextImpactNoiseTime = now + uint32_t(RandomFloatRange(1.0f, 1.5f) * 1000.0f);
}

// Some local player's camera lies within range of the point (a soldier of the
// local side under player control sees his own shots from further).
int32_t ImpactSeen(const FVEC3& point, CHLO* shooter)
{
    constexpr int32_t MAX_CAMERAS = 4;
    FVEC3 cameras[MAX_CAMERAS];
    // Without the link there are no cameras, so every impact counts as unseen and
    // BulletImpactCallback stops after its glass and noise.
    const int32_t count = g_ImpactLinks.playerCameras ? g_ImpactLinks.playerCameras(cameras, MAX_CAMERAS) : 0;
    const float range =
        shooter && shooter->IsGrunt() && shooter->side == LocalSide && UnderPlayerControl(shooter)
            ? SEEN_RANGE_PLAYER_SHOT
            : SEEN_RANGE;
    // The count is capped at the array's size in case the link reports more cameras than it was
    // given room for.
    for (int32_t i = 0; i < std::min(count, MAX_CAMERAS); i++)
        if (LengthSquared(cameras[i] - point) <= range * range)
            return 1;
    return 0;
}

CSoundBank* ImpactBank()
{
    return g_ImpactLinks.impactBank ? g_ImpactLinks.impactBank() : nullptr;
}

int32_t PointInView(const FVEC3& point)
{
    return g_pEnvironment && g_pEnvironment->IsPointInAnyView(point);
}

// The hit polygon's plane normal in world space.
FVEC3 WorldNormal(const CollisionResult& hit)
{
    // A hit without an instance has its plane in world space already; with one, the plane is local
    // and goes through the instance's matrix. Normalising afterwards removes any scale that matrix
    // carries.
    FVEC3 normal = hit.plane.Normal();
    if (hit.instance)
        hit.instance->m_Matrix.TransformNormal(hit.plane.Normal(), normal);
    return Normalised(normal);
}

// Null when the hit has no polygon or the surface manager is not there; callers then leave out
// what depends on the surface.
const _SURFACEPROP* HitSurface(const CollisionResult& hit)
{
    return hit.polygon && g_pSurfaceManager ? g_pSurfaceManager->Find(hit.polygon->surface) : nullptr;
}

// The pane breaks and the impact bank's glass sound plays; the record keeps
// only its side bit, so no solid hit remains.
void BreakGlass(CollisionResult& hit)
{
    // Clearing the other flags matters to BulletImpactCallback, which tests CRFLAG_POINT right
    // afterwards and so stops at the pane. The side bit that is left tells Shatter which way to
    // break it.
    hit.flags &= CRFLAG_GLASS_FRONT;
    const FVEC3 point = hit.glassPoint;
    if (g_pGlazier)
        g_pGlazier->Shatter(hit.glassPane, (hit.flags & CRFLAG_GLASS_FRONT) ? 1 : -1, &point);
    PlayAt(ImpactBank(), GLASS_SOUND, point, 500.0f);
}

// The ricochet sound (unless a soldier was hit) and the forced noise of it.
void RicochetNoise(const CParticleGroup& group, CHLO* hitObject, const FVEC3& point)
{
    if (!AsSoldier(hitObject))
        PlayAt(g_ImpactLinks.interfaceBank ? g_ImpactLinks.interfaceBank() : nullptr, RICOCHET_SOUND, point,
               300.0f);
    // Being forced, this noise ignores the shooter's quiet time. It is placed at the group's own
    // position, not at the sound's point.
    BroadcastImpactNoise(group.m_pShooter, group.m_Position, 500, 1000.0f, 1);
}

void ThrowChips(const CParticleGroup& group, const _SURFACEPROP& surface, const FVEC3& point, float yaw,
                float pitch)
{
    if (!g_pParticleGroupManager)
        return;
    // The second surface colour is packed as 0xRRGGBB in its low 24 bits and becomes 0 to 1 per
    // channel: 0xFF8000 gives red 1.0, green about 0.5 and blue 0.
    const float red = float((surface.m_Colours[1] >> 16) & 0xFF) / 255.0f;
    const float green = float((surface.m_Colours[1] >> 8) & 0xFF) / 255.0f;
    const float blue = float(surface.m_Colours[1] & 0xFF) / 255.0f;
    for (int32_t i = 0; i < 8; i++)
    {
        ParticleGroupRequest chip;
        chip.Clear();
        chip.startInstance = group.m_pStartInstance;
        chip.start = point;
        chip.kind = PGKIND_LAUNCH;
        // The visual flag alone: a chip neither bounces nor penetrates, and an impact callback
        // would treat it as a visual round.
        chip.flags = PROJ_VISUAL;
        // Chips scatter around the rebound angles the caller took from the hit normal, up to 20
        // degrees sideways and 30 up or down.
        chip.yaw = yaw + RandomFloatRange(-20.0f, 20.0f);
        chip.pitch = pitch + RandomFloatRange(-30.0f, 30.0f);
        chip.speed = RandomFloatRange(2.0f, 8.0f) * 100.0f;
        chip.trailRed = chip.trailGreen = chip.trailBlue = 1.0f;
        chip.trailAlpha = 0.2f;
        CParticleGroup* started = g_pParticleGroupManager->StartGroup(chip);
        // When one chip cannot be started the remaining ones are given up; those already flying
        // stay.
        if (!started)
            return;
        started->SetLifetime(uint32_t(RandomFloatRange(0.2f, 0.6f) * 1000.0f));
        if (CTrail* trail = started->m_pTrail)
        {
            // The trail's colour replaces the white of the request, so chips take the tint of the
            // surface they broke from.
            trail->m_Width = RandomFloatRange(2.0f, 5.0f);
            trail->m_Colour.r = red;
            trail->m_Colour.g = green;
            trail->m_Colour.b = blue;
            if (surface.m_Flags & SURF_CHIP_MARK)
                trail->m_Header |= 0x40;
        }
    }
}

// The surface's impact sound, from the weapon's bank when it holds the event,
// else from the surface's own.
void PlaySurfaceSound(const CHLOWeapon* weapon, const _SURFACEPROP& surface, const FVEC3& point)
{
    // Only the low 16 bits hold the sound event; 0 means that the surface has no impact sound.
    const SoundEventId event = SoundEventId(surface.m_Values[0] & 0xFFFF);
    if (!event || !g_pSoundManager)
        return;
    CSoundBank* bank = weapon ? weapon->soundBank : nullptr;
    // The weapon's bank is used only if it is loaded and holds the event; otherwise the surface's
    // bank is tried, and PlayAt checks in turn that this one is loaded.
    if (!bank || !g_pSoundManager->IsBankLoaded(bank) || !g_pSoundManager->HasEvent(bank, event))
        bank = surface.m_pSoundBank;
    PlayAt(bank, event, point, 400.0f);
}

int32_t IsClass(const WeaponStats* record, int32_t c)
{
    return record && record->weaponClass == c ? 1 : 0;
}

int32_t IsAntiTank(const WeaponStats* record)
{
    return IsClass(record, WEAPON_ANTI_TANK) || IsClass(record, WEAPON_ANTI_TANK_WITH_DELAY);
}

// The anti-tank skill of the shooter with the weapon that fired the round: a
// soldier's spent tube may have left his hands before its rocket lands.
float AntiTankSkill(CHLO* shooter, const CHLOWeapon* weapon, float value)
{
    // Without a shooter, or with one that is not a unit, no skill applies and the value comes back
    // unchanged.
    if (!shooter || !shooter->IsUnit())
        return value;
    if (CHLOGrunt* soldier = AsSoldier(shooter); soldier && weapon)
        return soldier->GetSkillFactorWith(11, value, weapon);
    return static_cast<CHLOUnit*>(shooter)->GetSkillFactor(11, value);
}

// A soldier killed (or hit again once dead) by a round is pushed as a rag doll.
void DeathPush(CHLOGrunt& soldier, const CParticleGroup& group, const WeaponStats* record, const FVEC3& point,
               int32_t wasAlive)
{
    const int32_t c = record ? record->weaponClass : WEAPON_CLASS_INVALID;
    float push = DeathPushAmount(c, Length(point - group.m_Start));
    if (!wasAlive)
        push *= 0.3f;
    // These are the classes to which DeathPushAmount gives 120. Their push is small already, so
    // the ground does not reduce it further; a class that joins that group there belongs here too.
    const bool light = c == 7 || c == 8 || c == 10 || c == 13 || c == 15 || c == 16;
    if (!light && soldier.groundLeaf && !soldier.groundLeaf->Routable())
        push *= 0.7f;
    // A soldier without a rag doll gets one now, whatever the time since his death. The age limit
    // holds only for one that exists, and BeginRagDoll may leave none, hence the second test.
    if (!soldier.ragDoll)
        soldier.BeginRagDoll();
    else if (Now() - soldier.deathTime > RAG_DOLL_PUSH_AGE_MS)
        return;
    if (!soldier.ragDoll)
        return;
    // The push follows the last step of the flight, not the line from the muzzle. If both points
    // coincide the vector stays zero, which avoids a division by zero and gives no force.
    FVEC3 along = point - group.m_PrevPosition;
    if (LengthSquared(along) > 0.0f)
        along = Normalised(along);
    static_cast<CRagDollDynObject*>(soldier.ragDoll)->ApplyForce(point, along * push);
}

// What a round does to the object it hit.
void HurtObject(CParticleGroup& group, CollisionResult* hit, const WeaponStats* record, float damage,
                float radius, const FVEC3& point)
{
    CHLO* object = hit ? hit->owner : nullptr;
    CHLO* shooter = group.m_pShooter;
    const int32_t c = record ? record->weaponClass : WEAPON_CLASS_INVALID;
    // Skill is applied before the test for zero, so a value that skill brings to 0 does nothing at
    // all.
    if (IsAntiTank(record))
        damage = AntiTankSkill(shooter, OwnerWeapon(&group), damage);
    if (damage == 0.0f || !hit)
        return;
    if (!object)
    {
        if (hit->instance)
            hit->instance->Damage(damage, 0);
        if (g_ImpactLinks.countSceneryHit)
            g_ImpactLinks.countSceneryHit();
        return;
    }
    switch (object->type)
    {
    case HLOTYPE_VEHICLE:
    {
        // A soldier's pistol does nothing to a wheeled vehicle and his sniper
        // rifle a fifth of its damage.
        if (shooter && shooter->IsGrunt() && VehiclePropulsion(object) == PROPULSION_WHEELS)
            damage *= c == WEAPON_SNIPER_RIFLE ? 0.2f : c == WEAPON_PISTOL ? 0.0f : 1.0f;
        if (damage == 0.0f)
            return;
        // -1 stands for no particular region, used when the hit carries no instance to search.
        const int32_t region = hit->instance ? hit->instance->FindHitRegion(point) : -1;
        auto* vehicle = static_cast<CHLOVehicle*>(object);
        const float before = vehicle->health;
        // The damage is clamped before the cast because a float outside the range of uint16_t has
        // no defined conversion.
        vehicle->ProjectileHit(uint16_t(std::clamp(damage, 0.0f, 65535.0f)), shooter, region);
        // A goat killed by an exploding round bursts, once: a round into its
        // remains bursts nothing more.
        if (radius != 0.0f && VehiclePropulsion(object) == PROPULSION_GOAT && before > 0.0f &&
            vehicle->health <= 0.0f)
            SpawnGiblets(vehicle);
        return;
    }
    case HLOTYPE_GRUNT:
    {
        CHLOGrunt& soldier = *static_cast<CHLOGrunt*>(object);
        // An exploding round that would more than kill a soldier of another side goes to TryGib in
        // place of the ordinary hit. Soldiers of the local side take the path below however great
        // the damage.
        if (radius != 0.0f && damage > soldier.health && soldier.side != LocalSide)
        {
            soldier.TryGib(damage, 0, shooter, 0);
            return;
        }
        const int32_t joint =
            soldier.NearestJointToPoint(point, shooter && shooter->IsGrunt() && UnderPlayerControl(shooter));
        // Must be read before ReactToIncomingFire, which can take his last health. Both the kill
        // credit and the weaker push on a corpse depend on the state before this hit.
        const int32_t wasAlive = soldier.health > 0.0f;
        soldier.ReactToIncomingFire(group.m_Yaw, joint, int32_t(damage), c, shooter, hit);
        if (CHLOGrunt* killer = AsSoldier(shooter); killer && wasAlive && soldier.health <= 0.0f)
            killer->CreditSilentKill(&soldier, record, 0);
        // A flare never pushes a body, and a soldier who survived the hit gets no rag doll.
        if (c == WEAPON_FLARE_GUN || soldier.health > 0.0f)
            return;
        DeathPush(soldier, group, record, point, wasAlive);
        return;
    }
    case HLOTYPE_FEATURE:
        static_cast<CHLOFeature*>(object)->TakeImpact(damage, shooter, group.m_PrevPosition);
        return;
    case HLOTYPE_DESTRUCTIBLE:
        // The cap at 32767 keeps a large damage from overflowing the 16-bit amount.
        static_cast<CHLODestructible*>(object)->TakeDamageAmount(int16_t(std::min(damage, 32767.0f)),
                                                                 shooter);
        return;
    case HLOTYPE_WEAPON:
        static_cast<CHLOWeapon*>(object)->TriggerByHit(float(int32_t(damage)), shooter);
        return;
    case HLOTYPE_TARGET:
        static_cast<CHLOTarget*>(object)->NotifyHit(float(int32_t(damage)), shooter);
        return;
    case HLOTYPE_BOID:
        static_cast<CBoid*>(object)->Startle();
        return;
    default:
        // Items and doors take no hits.
        return;
    }
}
} // namespace

// The launcher flag is looked at before the owner, so a grenade fired from a rifle's launcher gets
// the launcher's numbers. Null when the group is null or has no weapon.
const WeaponStats* ImpactRecord(const CParticleGroup* group)
{
    if (group && (group->m_Flags & PROJ_LAUNCHER_RECORD))
        return g_WeaponLinks.grenadeLauncher;
    const CHLOWeapon* weapon = OwnerWeapon(group);
    return weapon ? weapon->GetWeaponStats() : nullptr;
}

int32_t RoundGoesThrough(const WeaponStats* record, float speed, float penetration)
{
    const float o = record ? float(record->damage) / 255.0f : 1.0f;
    const float t = record && record->projectileSpeed > 0.0f ? speed / record->projectileSpeed : 0.5f;
    return o * t >= penetration ? 1 : 0;
}

// The force by weapon class. Only classes 11 and 12 lose force with distance: 800 at the start
// point, 600 at 250 units, and the floor of 1 from 1000 units on. Unlisted classes, the invalid
// one included, give 1.
float DeathPushAmount(int32_t weaponClass, float distance)
{
    switch (weaponClass)
    {
    case 0:
    case 1:
    case 2:
    case 4:
    case 14:
        return 800.0f;
    case 3:
        return 600.0f;
    case 5:
    case 6:
    case 9:
    case 18:
    case 19:
    case 20:
        return 1200.0f;
    case 7:
    case 8:
    case 10:
    case 13:
    case 15:
    case 16:
        return 120.0f;
    case 11:
    case 12:
        return std::max(800.0f * (1.0f - std::min(distance, 1000.0f) / 1000.0f), 1.0f);
    default:
        return 1.0f;
    }
}

// The share of speed kept after a bounce: little for trails and visual rounds, more for a flare,
// 0.2 for the rest. The trail test comes first, so a flare with a trail gets 0.1.
float ReboundFactor(CollisionResult*, CParticleGroup* group)
{
    if (!group)
        return 0.2f;
    if (group->m_pTrail || (group->m_Flags & PROJ_VISUAL))
        return 0.1f;
    return IsClass(ImpactRecord(group), WEAPON_FLARE_GUN) ? 0.6f : 0.2f;
}

// A cartridge keeps bouncing while it is fast, and off a soldier at any speed so that it does not
// settle on him. A slow one, one without the bounce flag, or one whose flight ended without a
// polygon is laid to rest.
void ShellBounceCallback(CParticleGroup* group, CollisionResult* hit)
{
    if (!group)
        return;
    if (hit && hit->polygon)
    {
        const FVEC3 point = hit->GetWorldPoint();
        if ((group->m_Flags & PROJ_BOUNCES) && (group->m_Speed > 50.0f || AsSoldier(hit->owner)))
        {
            float yaw = 0.0f, pitch = 0.0f;
            HitNormalToAngles(*hit, group->m_PrevPosition, &yaw, &pitch);
            group->Restart(point, 0.7f, yaw, pitch);
            return;
        }
    }
    // The cartridge comes to rest where it lies.
    if (CParticle* shell = group->m_pParticle)
    {
        shell->m_Flags &= ~PF_ROTATING;
        shell->m_AngularVelocity.x = 0.0f;
        shell->m_AngularVelocity.z = 0.0f;
        // Lifts the shell a little above the surface it stopped on.
        shell->m_Position.y += 2.0f;
        shell->SetLifetime(uint32_t(RandomFloatRange(3.0f, 5.0f) * 1000.0f));
        shell->m_Flags |= 0x8800;
    }
    // The particle got a lifetime of its own above, 3 to 5 seconds, because the group gives it up
    // here and no longer carries it.
    if (g_pParticleGroupManager)
        g_pParticleGroupManager->AttachParticle(group, nullptr);
}

// Acts only when the flight ends without a hit; on a hit the group keeps its particle.
void ReleaseAttachedCallback(CParticleGroup* group, CollisionResult* hit)
{
    if (group && !hit)
        group->ReleaseParticle();
}

void FollowAttachedCallback(CParticleGroup* group)
{
    if (group && group->m_pParticle)
        group->m_pParticle->m_Position = group->m_Position;
}

// Effects of a round on what it struck. It deals no damage: ProjectileImpactCallback calls
// HurtObject afterwards, so the early returns here never spare a target.
void BulletImpactCallback(CParticleGroup* group, CollisionResult* hit)
{
    if (!group || !hit)
        return;
    CHLOWeapon* weapon = OwnerWeapon(group);
    const WeaponStats* record = weapon ? weapon->GetWeaponStats() : nullptr;
    if (hit->flags & CRFLAG_GLASS_A)
        BreakGlass(*hit);
    if (!(hit->flags & CRFLAG_POINT))
        return;
    const FVEC3 point = hit->GetWorldPoint();
    CHLO* shooter = group->m_pShooter;
    CHLO* object = hit->owner;

    // Only soldiers of their own side's making, as IsOwnSide tells, raise this noise, and it
    // respects the quiet time. It comes before the camera test, so the AI hears impacts that no
    // player sees.
    if (shooter && shooter->IsGrunt() && shooter->IsOwnSide())
        BroadcastImpactNoise(shooter, point, 750, record ? std::max(record->column79, 300.0f) : 1000.0f, 0);
    // Away from the cameras everything below is skipped, which includes ricochets and passing
    // through as well as marks and sounds.
    if (!ImpactSeen(point, shooter))
        return;
    const int32_t inView = PointInView(point);
    const int32_t living = IsLiving(object);
    if (inView && !living)
        PlaceImpactDecal(hit, weapon, &point);

    float yaw = 0.0f, pitch = 0.0f;
    HitNormalToAngles(*hit, group->m_PrevPosition, &yaw, &pitch);
    // A ricochet needs the bounce flag, more than 1500 of speed and a target that does not bleed,
    // and even then happens about half the time.
    if ((group->m_Flags & PROJ_BOUNCES) && group->m_Speed > 1500.0f && !living && (RandomInt() & 1))
    {
        if (group->m_pTrail || (group->m_Flags & PROJ_VISUAL))
            group->m_Kind = PGKIND_LAUNCH;
        group->Restart(point, ReboundFactor(hit, group), yaw, pitch);
        RicochetNoise(*group, object, point);
    }

    const _SURFACEPROP* surface = HitSurface(*hit);
    if (!surface)
        return;
    if (group->m_Flags & PROJ_PENETRATES)
    {
        const bool soldier = AsSoldier(object) != nullptr;
        if (((group->m_Flags & PROJ_THROUGH_SOLDIERS) && soldier) ||
            RoundGoesThrough(record, group->m_Speed, surface->m_MaterialValue))
        {
            FVEC3 direction;
            DirectionFromAngles(FVEC3(-group->m_Pitch, group->m_Yaw, 0.0f), direction);
            // The new start lies a little beyond the struck point, so the round does not begin on
            // the surface it just passed. The group's pitch has the opposite sign to the one
            // DirectionFromAngles takes, hence the minus above.
            group->Restart(point + direction, THROUGH_SPEED, group->m_Yaw, group->m_Pitch);
        }
    }
    // Living targets enter here whatever their surface flags and leave with the body sound, so
    // they give neither chips nor the surface's own sound.
    if ((surface->m_Flags & SURF_CHIPS) || living)
    {
        if (living)
        {
            PlayAt(ImpactBank(), BODY_HIT_SOUND, point, 200.0f);
            return;
        }
        if (inView)
            ThrowChips(*group, *surface, point, yaw, pitch);
    }
    PlaySurfaceSound(weapon, *surface, point);
}

// Despite the name it also makes dust and the surface's effect. Nothing is drawn for an inactive
// owner of the hit, without a polygon, or when the weapon's record has no extra texture.
void PlaceImpactDecal(CollisionResult* hit, CHLOWeapon* owner, const FVEC3* point)
{
    if (!hit || !point || (hit->owner && !hit->owner->IsActive()) || !owner || !hit->polygon)
        return;
    const WeaponStats* record = owner->GetWeaponStats();
    if (!record || !record->extraTexture)
        return;
    const _SURFACEPROP* surface = HitSurface(*hit);
    if (!surface)
        return;
    const FVEC3 p = *point;
    if ((surface->m_Flags & SURF_DUST) && g_pParticleSystem)
    {
        const uint32_t dust = surface->m_Colours[0];
        // The draw sets both the number of puffs and their lifetimes: with 3 there are three
        // puffs, ending with 2400, 1600 and 800 ms. The last SetLifetime replaces the longer time
        // that was in force when the growth began.
        for (int32_t k = RandomIntRange(3, 6); k >= 1; k--)
        {
            CParticle* puff = g_pParticleSystem->Spawn(p, PT_SPLASH, nullptr);
            if (!puff)
                break;
            DirectionFromAngles(FVEC3(-90.0f, 0.0f, 0.0f), puff->m_Direction);
            puff->m_Flags |= PF_ORIENTED | PF_COLOURED;
            puff->SetColour(dust);
            puff->SetLifetime(uint32_t(k) * 1000u);
            puff->StartGrowth();
            puff->SetLifetime(uint32_t(k) * 800u);
        }
    }
    if (!(surface->m_Flags & (SURF_EFFECT | SURF_DECALS)))
        return;
    const FVEC3 normal = WorldNormal(*hit);
    if (surface->m_Flags & SURF_EFFECT)
        surface->m_Effect.Spawn(p, normal, 0);
    if (!(surface->m_Flags & SURF_DECALS) || !g_pSurfaceManager || !g_pEnvironment)
        return;
    // The decal depends on both the surface and the weapon class, so one wall can show different
    // marks for different guns.
    const SurfaceDecal* decal = g_pSurfaceManager->GetDecal(hit->polygon->surface, record->weaponClass);
    if (!decal || !decal->m_pPage)
        return;
    DecalRequest request{};
    request.texture = decal->m_pPage;
    request.instance = hit->instance;
    // The decal is projected from off the surface back into it. A value of 4 starts it 4 units out
    // along the normal with a depth of 8, reaching as far behind the surface as in front.
    request.position = p + normal * decal->m_Value;
    request.direction = -normal;
    request.size = decal->m_Value;
    request.depth = 2.0f * decal->m_Value;
    request.colour = 0xFFFFFFFF;
    g_pEnvironment->PlaceDecal(request);
}

// Runs at a hit, and with a null hit when the flight ends by itself, which is how a resting
// grenade comes to explode. Returning early keeps the group in flight or at rest; reaching the end
// releases its particle and sets off the blast.
void ProjectileImpactCallback(CParticleGroup* group, CollisionResult* hit)
{
    if (!group)
        return;
    const WeaponStats* record = ImpactRecord(group);
    CHLOWeapon* weapon = OwnerWeapon(group);
    CHLO* shooter = group->m_pShooter;
    CHLO* object = hit ? hit->owner : nullptr;
    FVEC3 point = hit && (hit->flags & CRFLAG_POINT) ? hit->GetWorldPoint() : group->m_Position;
    // A record without an explosion gives its radius as negative.
    float radius = record ? std::max(record->explosionRadius, 0.0f) : 0.0f;
    float damage = record ? float(record->damage) : 0.0f;
    float blast = record ? float(record->explosiveDamage) : 0.0f;
    const int32_t c = record ? record->weaponClass : WEAPON_CLASS_INVALID;

    // Anti-tank rounds from another side do half harm to vehicles of the local side, both by the
    // direct hit and by the blast: a damage of 200 becomes 100.
    if (IsAntiTank(record) && shooter && shooter->side != LocalSide && object &&
        object->type == HLOTYPE_VEHICLE && object->side == LocalSide)
    {
        damage *= 0.5f;
        blast *= 0.5f;
    }
    // Must come before the choice of path below: with the radius at 0, a trail or visual round of
    // an exploding weapon is treated as a plain bullet, with a tenth of the damage and no
    // explosion.
    if (group->m_pTrail || (group->m_Flags & PROJ_VISUAL))
    {
        damage *= 0.1f;
        radius = 0.0f;
        blast = 0.0f;
    }

    // Birds near the round's path take fright, hit or not.
    StartleBoidsNearPath(group->m_Start, point, NEAR_MISS_RADIUS);

    bool hurt = true;
    if (!hit)
    {
        // A flare that met nothing does not explode: it lets go of its particle and a new drifting
        // group takes over from its position.
        if (c == WEAPON_FLARE_GUN)
        {
            group->ReleaseParticle();
            StartDriftingFlare(group->m_pStartInstance, group->m_Position);
            return;
        }
        hurt = false;
    }
    else if (radius == 0.0f && c != WEAPON_SMOKE_GRENADE && c != WEAPON_PHOS_GRENADE &&
             c != WEAPON_FAKE_MORTAR)
        BulletImpactCallback(group, hit);
    else if (hit->flags & CRFLAG_GLASS_A)
    {
        // A pane does not stop an exploding round: the glass breaks, the group is set live again
        // and nothing is hurt.
        BreakGlass(*hit);
        group->SetState(PGSTATE_LIVE);
        return;
    }
    else if ((hit->flags & CRFLAG_POINT) && (group->m_Flags & PROJ_BOUNCES))
    {
        // Below this speed the grenade stops bouncing. One with a blast radius lies still until
        // its lifetime ends and this callback runs without a hit; meanwhile soldiers nearby are
        // asked to flee.
        if (group->m_Speed < 200.0f)
        {
            if (radius == 0.0f)
            {
                // The group ends and its callback runs again without a hit:
                // a smoke grenade lands where it lies.
                group->SetLifetime(0);
                group->SetState(PGSTATE_LIVE);
                return;
            }
            group->m_Speed = 0.0f;
            if (group->m_pParticle)
                group->m_pParticle->m_Flags &= ~PF_ROTATING;
            point.y += 5.0f;
            group->m_Flags &= ~PROJ_MOVING;
            group->m_Kind = PGKIND_FREE_FLIGHT;
            group->Restart(point, 0.2f, 0.0f, 0.0f);
            RequestFleeNear(&point, 0);
            return;
        }
        float yaw = 0.0f, pitch = 0.0f;
        HitNormalToAngles(*hit, group->m_PrevPosition, &yaw, &pitch);
        group->Restart(point, ReboundFactor(hit, group), yaw, pitch);
        RicochetNoise(*group, object, point);
        // Bounced rounds end here and fly on, except a flare that struck a soldier, which goes on
        // to hurt him and burst.
        if (!(c == WEAPON_FLARE_GUN && AsSoldier(object)))
            return;
    }

    if (hurt)
        HurtObject(*group, hit, record, damage, radius, point);
    // Moves the centre of the effect 30 units off the surface, so that smoke or explosion does not
    // start inside it. Damage was dealt with the true point before this.
    if (hit && (hit->flags & CRFLAG_POINT))
        point += WorldNormal(*hit) * 30.0f;

    if (c == WEAPON_SMOKE_GRENADE)
    {
        FVEC3 ground = point;
        // The smoke starts just above the ground below; if no ground is found it rises from where
        // the grenade is.
        if (g_pEnvironment && g_pEnvironment->FindGround(point, &ground))
            point = ground;
        point.y += 10.0f;
        if (g_pExplosionManager)
            g_pExplosionManager->AddExplosion(point, group->m_pStartInstance, 700.0f, 0.0f, shooter, 1, 0x84,
                                              nullptr, 0.0f, 0.0f);
        if (weapon)
            PlayAt(weapon->soundBank, EXPLOSION_SOUND, point, 1000.0f);
        // The level script reads where the smoke rose while the call lasts.
        int32_t args[HLOEVENT_POINTER_WORDS] = {};
        PutEventPointer(args, &point);
        g_pfnHLOLevelEvent(HLOEVENT_SMOKE_LANDED, args);
    }
    group->ReleaseParticle();
    if (radius == 0.0f)
        return;

    // Skill changes the blast here and the direct damage in HurtObject, so each is scaled once.
    // Hand grenades thrown by soldiers of another side have half the blast.
    if (shooter && shooter->IsGrunt())
    {
        if (IsAntiTank(record))
            blast = AntiTankSkill(shooter, weapon, blast);
        else if (c == WEAPON_GRENADE && shooter->side != LocalSide)
            blast *= 0.5f;
    }
    if (weapon)
        PlayAt(weapon->soundBank, EXPLOSION_SOUND, point, 1000.0f);
    uint32_t flags = 0x2530A;
    if (c == WEAPON_GRENADE || c == WEAPON_GRENADE_LAUNCHER)
        flags = 0x25B0E;
    else if (c == WEAPON_PHOS_GRENADE)
        flags = 0xB35B0E;
    else if (c == WEAPON_FLARE_GUN)
        flags = 0x3530A;
    // The object hit directly is passed along with the blast, and may be null when the fuse ran
    // out or only scenery was hit.
    if (g_pExplosionManager)
        g_pExplosionManager->AddExplosion(point, group->m_pStartInstance, radius, blast, shooter, 1, flags,
                                          object, 0.0f, 0.0f);
}

// Null when the group manager is missing or gives no group. The flare lives 15 seconds, and
// FlareCallback works out its fading from that lifetime.
CParticleGroup* StartDriftingFlare(CEnvInstance* startInstance, const FVEC3& position)
{
    ParticleGroupRequest flare;
    flare.Clear();
    flare.startInstance = startInstance;
    flare.start = position;
    flare.kind = PGKIND_FREE_FLIGHT;
    flare.speed = 100.0f;
    flare.yaw = 180.0f;
    flare.pitch = -40.0f;
    // Holds the visual, bounce and moving bits (0x2, 0x4 and 0x10) together with 0x4000.
    flare.flags = 0x4016;
    flare.updateCallback = FlareCallback;
    CParticleGroup* drifting = g_pParticleGroupManager ? g_pParticleGroupManager->StartGroup(flare) : nullptr;
    if (drifting)
        drifting->SetLifetime(15000);
    return drifting;
}

// Runs at each update of a drifting flare: it draws the lens flare, leaves smoke and drives the
// shared light. The last tenth of the life is a fade; of 15000 ms that is from 13500 on, and at
// 14250 the factor is 0.5.
void FlareCallback(CParticleGroup* group)
{
    if (!group)
        return;
    // A fresh heading at each call makes the flare wander instead of drifting in a line.
    group->m_Yaw = RandomFloatRange(0.0f, 359.9f);
    const uint32_t now = Now();
    // A lifetime of 0 counts as fully spent, which avoids the division and leaves the flare dark.
    const float life = group->m_Lifetime ? float(now - group->m_StartTime) / float(group->m_Lifetime) : 1.0f;
    const float f = std::clamp(life, 0.0f, 1.0f);
    if (g_ImpactLinks.lensFlare)
    {
        // Its brightness fades out over the last tenth of its life.
        const uint32_t alpha =
            f < 0.9f ? FLARE_ALPHA : uint32_t((1.0f - (f - 0.9f) * 10.0f) * float(FLARE_ALPHA));
        g_ImpactLinks.lensFlare(group->m_Position, alpha << 24 | FLARE_COLOUR);
    }
    if (f < 0.9f && g_pParticleSystem)
        if (CParticle* smoke = g_pParticleSystem->Spawn(group->m_Position, PT_ADDITIVE_ALPHASMOKE, nullptr))
        {
            smoke->SetColourRGBA(1.0f, 0.4f, 0.2f, 0.5f);
            smoke->SetLifetime(uint32_t(RandomFloatRange(0.2f, 4.0f) * 1000.0f));
            smoke->SetSize(50.0f);
            smoke->SetTargetSize(RandomFloatRange(50.0f, 400.0f));
            smoke->StartGrowth();
            // The smoke mostly rises: 80 to 240 upward against at most 40 to either side. The
            // vector is then split into the speed and unit direction the particle stores.
            const FVEC3 drift(RandomFloatRange(-40.0f, 40.0f), RandomFloatRange(80.0f, 240.0f),
                              RandomFloatRange(-40.0f, 40.0f));
            smoke->m_Speed = Length(drift);
            smoke->m_Direction = smoke->m_Speed > 0.0f ? drift / smoke->m_Speed : FVEC3(0.0f, 1.0f, 0.0f);
            smoke->m_Flags |= PF_MOVING;
        }
    if (!g_pLights)
        return;
    const CColour diffuse(0.8f, 0.72f, 0.56f, 1.0f);
    const CColour ambient(0.2f, 0.18f, 0.14f, 1.0f);
    if (group->m_Light != LIGHT_NONE)
    {
        if (f < 0.9f)
        {
            // The light flickers by drawing a new strength each time between 0.4 and 1; about one
            // call in 32 lets it fall as low as 0.2. Diffuse and ambient are drawn apart.
            const float low = RandomIntBelow(32) == 0 ? 0.2f : 0.4f;
            const float e = RandomFloatRange(low, 1.0f);
            const float e2 = RandomFloatRange(low, 1.0f);
            g_pLights->SetDiffuse(group->m_Light, Scaled(diffuse, e), 0.0f);
            g_pLights->SetAmbient(group->m_Light, Scaled(ambient, e2));
        }
        else
        {
            const float fade = 1.0f - (f - 0.9f) * 10.0f;
            g_pLights->SetDiffuse(group->m_Light, Scaled(diffuse, fade), 0.0f);
            g_pLights->SetAmbient(group->m_Light, Scaled(ambient, fade));
            // A fading flare frees the claim while it still holds the light, so a younger flare
            // can take over at its next update.
            s_FlareMayTakeLight = 1;
        }
        return;
    }
    if (!s_FlareMayTakeLight)
        return;
    // The old holder loses its light before a new one is added, but only if it is still live and
    // has the recorded start time; otherwise the pointer may stand for a different flight.
    if (s_pFlareHolder && s_pFlareHolder != group && s_pFlareHolder->m_State == PGSTATE_LIVE &&
        s_pFlareHolder->m_StartTime == s_FlareHolderStart)
        s_pFlareHolder->ClearLight();
    const uint8_t light = g_pLights->AddDynamicLight(1, D3DLIGHT_SPOT);
    if (light == LIGHT_NONE)
        return;
    g_pLights->SetDirection(light, FVEC3(90.0f, 0.0f, 0.0f));
    s_FlareMayTakeLight = 0;
    s_pFlareHolder = group;
    s_FlareHolderStart = group->m_StartTime;
    g_pLights->SetEnabled(light, 1);
    group->SetLight(light);
    g_pLights->SetBaseColours(light, ambient, diffuse);
    // Sets the light's colours at once instead of at the next update. The claim is already taken,
    // so the nested call cannot come back to this point.
    FlareCallback(group);
}

// Forgets the holder without touching its light or group, so the next flare may claim a light
// without looking at a group from before the reset.
void ResetFlareLight()
{
    s_FlareMayTakeLight = 1;
    s_pFlareHolder = nullptr;
    s_FlareHolderStart = 0;
}

// Asks soldiers with an instance within 800 units of the point to flee, on all sides or only on
// the local one. Without a point or an object manager nothing happens.
void RequestFleeNear(const FVEC3* point, int32_t localSideOnly)
{
    if (!point || !g_pHLOManager)
        return;
    s_FleePoint = *point;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; side++)
    {
        if (localSideOnly && side != int32_t(LocalSide))
            continue;
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); object; object = object->next)
            if (object->instance &&
                LengthSquared(object->GetPosition() - s_FleePoint) <= FLEE_RANGE * FLEE_RANGE)
                static_cast<CHLOGrunt*>(object)->RequestFlee(s_FleePoint);
    }
}
