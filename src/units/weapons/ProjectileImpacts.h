#pragma once
// Where rounds, thrown grenades and spent cartridges end their flight: the
// impact and step callbacks that their particle groups carry as game callback
// codes, the marks and bursts a round leaves on a surface, ricochets and
// rounds that go through, the damage a round does to what it hits, and the
// explosion of an explosive round.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CCorpseManager;
class CEnvInstance;
class CHLO;
class CHLOWeapon;
class CLocalPlayer;
class CSoundBank;
class CParticleGroup;
struct CollisionResult;
struct WeaponStats;

// Impact callbacks (codes 103, 104, 105): the hit record is null when the
// flight ended without a hit. BulletImpactCallback has no code of its own.
void ProjectileImpactCallback(CParticleGroup* group, CollisionResult* hit);
void ShellBounceCallback(CParticleGroup* group, CollisionResult* hit);
void ReleaseAttachedCallback(CParticleGroup* group, CollisionResult* hit);
void BulletImpactCallback(CParticleGroup* group, CollisionResult* hit);

// Step callbacks: the attached particle follows the group (107, 109, 110);
// a drifting flare's smoke, lens flare and light (112).
void FollowAttachedCallback(CParticleGroup* group);
void FlareCallback(CParticleGroup* group);
// The drifting flare a FLARE GUN round turns into where its flight ends: it
// sinks slowly for 15 s with FlareCallback as its step; none when no group is free.
CParticleGroup* StartDriftingFlare(CEnvInstance* startInstance, const FVEC3& position);

// Dust, the surface's impact burst and the weapon's decal at a hit point.
void PlaceImpactDecal(CollisionResult* hit, CHLOWeapon* owner, const FVEC3* point);
// The speed kept by a bouncing round.
float ReboundFactor(CollisionResult* hit, CParticleGroup* group);
// Soldiers within 800 of the point (of the local side only, or of every
// side) are asked to flee from it.
void RequestFleeNear(const FVEC3* point, int32_t localSideOnly);

// What impacts, damage and death ask of the layers above the units: the
// cameras of the local players in use (how many were written, at most max),
// the level's impact bank and the interface bank, the statistic "Shots That
// Hit Scenery", the difficulty factor of the current level, the mission's
// objective check, a player's damage flash, the corpse pool and the lens
// flares of the players' screens. The game and
// the program install them; an entry left null gives no camera, no bank, no
// count, the factor 1, no check, no flash and no corpse.
struct ImpactLinks
{
    int32_t (*playerCameras)(FVEC3* out, int32_t max);
    CSoundBank* (*impactBank)();
    CSoundBank* (*interfaceBank)();
    void (*countSceneryHit)();
    float (*difficultyFactor)();
    void (*checkObjectives)();
    void (*damageFlash)(CLocalPlayer* player, int32_t durationMs, int32_t red);
    // The player's screen points to where the shot that hit his soldier came
    // from; null shows nothing.
    void (*hitDirection)(CLocalPlayer* player, const FVEC3& attacker);
    CCorpseManager* (*corpseManager)();
    // A lens flare on every player's screen at a point (a drifting flare's
    // glow), the colour's top byte its brightness; null draws none.
    void (*lensFlare)(const FVEC3& point, uint32_t colour);
    // A game event for the cut-scenes' triggers (kind, subject, key,
    // value); null tells none.
    void (*movieEvent)(int32_t kind, CHLO* subject, int32_t key, int32_t value);
};
extern ImpactLinks g_ImpactLinks;
// The flare light passes to the first flare of a level.
void ResetFlareLight();

// Whether a round of the record (none: damage 1.0, half speed) at this speed
// goes through a surface of that penetration value.
int32_t RoundGoesThrough(const WeaponStats* record, float speed, float penetration);
// The push a soldier killed by a round of the class takes, the round having
// flown `distance` from its start (shotguns weaken with it).
float DeathPushAmount(int32_t weaponClass, float distance);
// The record an impact reads: the grenade launcher's for a round with flag
// 0x40000, else its owner's (none without an owner).
const WeaponStats* ImpactRecord(const CParticleGroup* group);
