#pragma once
// The game's callbacks that particle groups and timed callbacks may carry,
// each known by a code from 100 to 115 so that saved games keep codes, never
// function pointers; the level's explosion and impact sound banks with the
// explosion sounds; and the landing-dust puff.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CParticleGroup;
class CSoundBank;
struct CollisionResult;
struct SoundObject;

constexpr int32_t GAME_CALLBACK_FIRST = 100;
constexpr int32_t GAME_CALLBACK_COUNT = 16;
constexpr int32_t GAME_CALLBACK_NONE = 255;

// code = 100 + index; an entry is filled by the code that owns the callback
// (several codes may share one function).
extern void* ParticleCallbackTable[GAME_CALLBACK_COUNT];
// Fills the entry of a code from 100 to 115; any other code is ignored.
void SetGameCallback(int32_t code, void* callback);

// 100 + the index of the first entry equal to the callback; 255 for none.
int32_t getGameCallbackCode(void* callback);
// The entry of a code read as a signed byte; null outside 100..115.
void* getGameCallback(int32_t code);

// The level's explosion bank ("Explosion.sbk") and impact bank ("Impact.sbk").
extern CSoundBank* g_pExplosionBank;
extern CSoundBank* g_pImpactBank;
void LoadImpactBanks();
// The impact bank while the sound manager still holds it, else none. It is
// also the shared bank of common effects (a landing soldier's thud).
CSoundBank* LoadedImpactBank();
// Event 2030 of the explosion bank at the position (range 3000).
void playExplosionSound(const FVEC3& position);
// A sound object for event 3318 of the explosion bank (range 400).
SoundObject* createEmitterSound(const FVEC3& position);

// The landing-dust puff at a position, coloured by the surface when that
// surface asks for it. The timed callback that a landing schedules hands over
// the position and the surface id its record keeps.
void spawnImpactParticle(const FVEC3& position, uint32_t surface);

// The collision of a bouncing piece of debris (code 100): it rebounds off a
// polygon while it moves, off a soldier always, and otherwise comes to rest.
void DebrisCollisionCallback(CParticleGroup* group, CollisionResult* hit);
// A projectile hitting an object or the scenery (code 101): a hit of 5 to
// what it hit, the round's impact effects and a noise the AI hears.
void ProjectileHitCallback(CParticleGroup* group, CollisionResult* hit);
// Finds the nine giblet models in the environment, loading those it lacks.
void loadGibletModels();
// Fills the table with the game's callbacks (done once at start-up).
void InstallGameCallbacks();
