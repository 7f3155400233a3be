// A vehicle's effects and engine sounds: exhaust puffs while crewed, a smoke
// plume as dense as its propulsion damage, the engine's start, stop, idle
// and running loops, a wheeled vehicle's gears and brake, and a tank
// cannon's reload loop.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "dynamics/WheeledDynObject.h"
#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ParticleSystem.h"

#include <cmath>

namespace
{
constexpr SoundEventId ENGINE_START = 86;
constexpr SoundEventId ENGINE_STOP = 3664;
constexpr SoundEventId ENGINE_RUNNING = 3790;
constexpr SoundEventId ENGINE_IDLE = 2886;
constexpr SoundEventId AIRCRAFT_ENGINE = 3712;
constexpr SoundEventId ROCKET_ENGINE = 2208;
constexpr SoundEventId BRAKE_LOOP = 2997;
constexpr SoundEventId CANNON_RELOADING = 960;
constexpr SoundEventId CANNON_RELOADED = 3876;
// The key turned as a driver takes his seat, and the engine cut as he leaves it.
constexpr SoundEventId ENGINE_SEAT_START = 3584;
constexpr SoundEventId ENGINE_SEAT_STOP = 1134;
constexpr float IDLE_RANGE_SCALE = 0.75f;
constexpr float SECOND_LAYER_RANGE_SCALE = 0.6666667f;
constexpr float BRAKE_RANGE = 400.0f;
constexpr uint32_t ONE_SHOT_PRIORITY = 7;
// The cannon's reload loop plays while the wait is at least this long (ms).
constexpr uint32_t CANNON_WAIT_LOOP_MS = 500;
constexpr float EXHAUST_INTERVAL = 0.25f;
constexpr float EXHAUST_SPEED = 20.0f;
constexpr uint32_t EXHAUST_COLOUR = 0x80808080;
constexpr float DAMAGE_SMOKE_HEIGHT = 150.0f;
constexpr uint32_t DAMAGE_SMOKE_FLAGS = 0x8 | 0x40 | 0x20 | 0x10 | 0x200;

// Without a game clock the number stays 0, which SoundStep takes for a gap after its first sample,
// so speeds then go unaveraged.
uint32_t FrameNumber()
{
    return g_pGameClock ? g_pGameClock->m_FrameCount : 0;
}
} // namespace

// ---- Sound objects ----

namespace
{
// Gives the caller a loop to keep and later hand to Release, or null without a sound manager or
// bank. A range of zero or less leaves maxDistance as the sound object was created.
SoundObject* MakeLoop(CSoundBank* bank, SoundEventId event, const FVEC3& at, float range)
{
    if (!g_pSoundManager || !bank)
        return nullptr;
    SoundObject* loop = g_pSoundManager->CreateSoundObjectForEvent(bank, event, &at);
    if (loop && range > 0.0f)
        loop->maxDistance = range;
    return loop;
}

// Takes the slot by reference and leaves it null in every case, even without a manager, so an
// empty slot can be released too and a later test of the slot tells whether a loop is held.
void Release(SoundObject*& loop)
{
    if (loop && g_pSoundManager)
        g_pSoundManager->ReleaseSoundObject(&loop);
    loop = nullptr;
}

void PlayOnce(CSoundBank* bank, SoundEventId event, const FVEC3& at, float range)
{
    if (g_pSoundManager && bank)
        g_pSoundManager->PlayEvent(bank, event, &at, range, 0, ONE_SHOT_PRIORITY);
}
} // namespace

void CHLOVehicle::ReleaseSounds()
{
    Release(engineSound);
    Release(engineSound2);
    Release(turretSound);
    Release(cannonSound);
}

// Reacts to the throttle crossing zero, not to its size. On wheels or tracks 0 to 0.4 plays the
// start and begins the running loop, 0.4 to 0.9 changes nothing, and 0.9 to 0 plays the stop and
// begins the idle loop. An old throttle of zero counts as a start without a look at the new one,
// so call it for real changes.
void CHLOVehicle::EngineThrottleSound(float oldThrottle, float newThrottle)
{
    const int32_t propulsion = GetPropulsion();
    const FVEC3 at = GetPosition();
    if (propulsion == PROPULSION_WHEELS || propulsion == PROPULSION_TRACKS)
    {
        if (engineSoundRange == 0.0f)
            return;
        if (oldThrottle != 0.0f)
        {
            if (newThrottle != 0.0f)
                return;
            PlayOnce(soundBank, ENGINE_STOP, at, engineSoundRange);
            Release(engineSound);
            Release(engineSound2);
            // The idle loop lives in engineSound2 with engineSound empty. SoundStep relies on
            // that: its brake code uses the same slot but runs only while engineSound is held, so
            // it can't release the idle loop.
            engineSound2 = MakeLoop(soundBank, ENGINE_IDLE, at, engineSoundRange * IDLE_RANGE_SCALE);
            return;
        }
        PlayOnce(soundBank, ENGINE_START, at, engineSoundRange);
        Release(engineSound);
        Release(engineSound2);
        engineSound = MakeLoop(soundBank, ENGINE_RUNNING, at, engineSoundRange);
        return;
    }
    if (propulsion == PROPULSION_ROCKET && engineSoundRange != 0.0f && oldThrottle == 0.0f)
    {
        Release(engineSound);
        Release(engineSound2);
        engineSound = MakeLoop(soundBank, ROCKET_ENGINE, at, engineSoundRange);
    }
}

// With an engine range set, both ways begin by emptying the engine slots. Leaving ends in the stop
// sound alone, boarding an active vehicle in the idle loop and the start sound, and boarding one
// out of play in silence.
void CHLOVehicle::DriverSeatSound(int32_t entering)
{
    if (engineSoundRange == 0.0f)
        return;
    const FVEC3 at = GetPosition();
    Release(engineSound);
    // Whatever loop was left (a running loop's idle, a brake) gives way to
    // the engine's new state: no second loop is left playing unowned.
    Release(engineSound2);
    if (!entering)
    {
        PlayOnce(soundBank, ENGINE_SEAT_STOP, at, engineSoundRange);
        return;
    }
    if (!IsActive())
        return;
    engineSound2 = MakeLoop(soundBank, ENGINE_IDLE, at, engineSoundRange * IDLE_RANGE_SCALE);
    PlayOnce(soundBank, ENGINE_SEAT_START, at, engineSoundRange);
}

// Rebuilds the loops from the present propulsion, throttle and driver, without the one-shots of
// EngineThrottleSound. A ground vehicle's loop restarts on each call; with no throttle and no
// driver its slots stay as they were.
void CHLOVehicle::UpdateEngineSound()
{
    if (engineSoundRange == 0.0f)
        return;
    const FVEC3 at = GetPosition();
    switch (GetPropulsion())
    {
    case PROPULSION_WHEELS:
    case PROPULSION_TRACKS:
        if (throttle != 0.0f)
        {
            Release(engineSound);
            Release(engineSound2);
            engineSound = MakeLoop(soundBank, ENGINE_RUNNING, at, engineSoundRange);
        }
        else if (GetDriver())
        {
            Release(engineSound);
            Release(engineSound2);
            engineSound2 = MakeLoop(soundBank, ENGINE_IDLE, at, engineSoundRange * IDLE_RANGE_SCALE);
        }
        break;
    case PROPULSION_AIRPLANE:
    case PROPULSION_CHINOOK:
    case PROPULSION_APACHE:
        // Each aircraft layer is made only when its slot is empty, so repeated calls neither
        // restart nor double it. The second reaches two thirds as far: 600 units for a range of
        // 900.
        if (!engineSound)
            engineSound = MakeLoop(soundBank, AIRCRAFT_ENGINE, at, engineSoundRange);
        if (!engineSound2)
            engineSound2 =
                MakeLoop(soundBank, ROCKET_ENGINE, at, engineSoundRange * SECOND_LAYER_RANGE_SCALE);
        break;
    case PROPULSION_ROCKET:
        if (throttle != 0.0f)
        {
            Release(engineSound);
            Release(engineSound2);
            engineSound = MakeLoop(soundBank, ROCKET_ENGINE, at, engineSoundRange);
        }
        break;
    default:
        break;
    }
}

// ---- The sound step ----

void CHLOVehicle::SoundStep()
{
    const int32_t propulsion = GetPropulsion();
    const FVEC3 at = GetPosition();
    const float dt = GameFrameDelta();
    // The signed speed along the vehicle's nose feeds the gear and brake pitches below.
    // DriverInputWheeled reads it too and halves a negative throttle while it is below zero.
    if (propulsion == PROPULSION_WHEELS)
    {
        FVEC3 forward(0.0f, 0.0f, 1.0f);
        if (instance)
        {
            FVEC3 origin, tip;
            // Transforming the origin and a point one unit ahead, then subtracting, cancels the
            // vehicle's position and leaves its heading.
            instance->TransformPoint(FVEC3(0.0f, 0.0f, 0.0f), origin);
            instance->TransformPoint(FVEC3(0.0f, 0.0f, 1.0f), tip);
            forward = Normalised(tip - origin);
        }
        // Without a wheeled body the speed comes from the way covered since lastPosition, which
        // must still hold the earlier position here: 2 units in 0.02 seconds give 100. A frame of
        // no length gives 0 instead of a division by zero.
        if (wheeledDynamics)
        {
            FVEC3 v;
            wheeledDynamics->GetVelocity(v);
            forwardSpeed = Dot(v, forward);
        }
        else
            forwardSpeed = dt > 0.0f ? Dot(at - lastPosition, forward) / dt : 0.0f;
        const uint32_t frame = FrameNumber();
        // A missed frame makes the eight samples stale, so all are refilled with the present
        // speed. On consecutive frames the oldest is replaced and the mean taken, which damps
        // jumps in pitch: seven samples of 100 and a new 180 give 110.
        if (uint32_t(speedSampleFrame) + 1 != frame)
        {
            for (float& sample : speedSamples)
                sample = forwardSpeed;
            speedSampleIndex = 0;
        }
        else
        {
            speedSamples[speedSampleIndex] = forwardSpeed;
            speedSampleIndex = (speedSampleIndex + 1) % 8;
            float sum = 0.0f;
            for (float sample : speedSamples)
                sum += sample;
            forwardSpeed = sum / 8.0f;
        }
        speedSampleFrame = int32_t(frame);
    }
    if (g_pSoundManager)
    {
        if (engineSound)
        {
            g_pSoundManager->SetSoundObjectPosition(engineSound, &at);
            if (propulsion == PROPULSION_WHEELS)
            {
                const VehicleStats* stats = GetVehicleStats();
                const BaseVehicleStats* base = stats ? stats->baseStats : nullptr;
                const int32_t gears = base ? base->gearCount : 0;
                const float* values = base ? base->gearValues : nullptr;
                const float pitch = EngineGearPitch(gearState, forwardSpeed, gears, values, HLOGameTime());
                const float brake = EngineBrakePitch(forwardSpeed, throttle, gears, values);
                // On wheels engineSound2 holds the brake loop while the engine runs. It is made at
                // the first positive brake pitch, kept while that lasts, and released once the
                // pitch is zero or below.
                if (brake > 0.0f)
                {
                    if (!engineSound2)
                        engineSound2 = MakeLoop(soundBank, BRAKE_LOOP, at, BRAKE_RANGE);
                    if (engineSound2)
                        g_pSoundManager->SetSoundObjectPitch(engineSound2, brake);
                }
                else
                    Release(engineSound2);
                g_pSoundManager->SetSoundObjectPitch(engineSound, pitch);
            }
            else if (propulsion == PROPULSION_TRACKS)
                g_pSoundManager->SetSoundObjectPitch(engineSound, throttle + 1.0f);
        }
        if (engineSound2)
            g_pSoundManager->SetSoundObjectPosition(engineSound2, &at);
        if (turretSound)
            g_pSoundManager->SetSoundObjectPosition(turretSound, &at);
    }
    // The type is tested before the cast to CHLOWeapon below, which checks nothing itself.
    if (!mainGun || !soundBank || mainGun->type != HLOTYPE_WEAPON)
        return;
    CHLOGrunt* gunner = GetMountGunner(GetMountIndex(mainGun));
    const uint32_t wait =
        static_cast<CHLOWeapon*>(mainGun)->TimeUntilReady(gunner ? static_cast<CHLO*>(gunner) : this);
    if (cannonSound)
    {
        // The wait is told once per reload, not every frame.
        if (!cannonWaitLogged)
        {
            LogInfo("CHLOVehicle::SoundStep", "waiting for cannon to stop this=%p sound=%p ticksleft=%u",
                    static_cast<void*>(this), static_cast<void*>(cannonSound), wait);
            cannonWaitLogged = 1;
        }
        // The same 500 ms starts and ends the loop. A wait of 2300 begins it, and the first frame
        // that reads 499 or less swaps it for the reloaded sound, shortly before the gun is ready.
        // A wait that starts below 500 gets neither sound.
        if (wait < CANNON_WAIT_LOOP_MS)
        {
            Release(cannonSound);
            PlayOnce(soundBank, CANNON_RELOADED, at, engineSoundRange * 0.5f);
        }
        else if (g_pSoundManager)
            g_pSoundManager->SetSoundObjectPosition(cannonSound, &at);
    }
    else if (wait >= CANNON_WAIT_LOOP_MS)
    {
        // When no loop can be made, cannonSound stays null and the next step tries again. Clearing
        // the flag gives the new reload its own log line.
        cannonSound = MakeLoop(soundBank, CANNON_RELOADING, at, engineSoundRange * 0.5f);
        cannonWaitLogged = 0;
    }
}

// ---- Effects ----

void CHLOVehicle::FindExhaustConnectors()
{
    // Cleared first, so that an early return leaves connectors not found at -1, which the effect
    // steps take as none.
    exhaustConnector = -1;
    afterburnerConnectors[0] = afterburnerConnectors[1] = -1;
    auto* model = dynamic_cast<CAnimInstance*>(instance);
    if (!model || !HasBody())
        return;
    // An aeroplane's afterburners; a missing first one ends the search.
    const int32_t propulsion = GetPropulsion();
    if (propulsion == PROPULSION_AIRPLANE || propulsion == PROPULSION_ROCKET)
    {
        static constexpr const char* AFTERBURNERS[2] = {"CONNECTOR_EXHAUST01", "CONNECTOR_EXHAUST02"};
        for (int32_t k = 0; k < 2; ++k)
        {
            const int32_t connector = model->FindConnector(HashName(AFTERBURNERS[k]));
            if (connector < 0)
                break;
            model->SetConnectorEnabled(connector, 1);
            if (model->GetConnectorNode(connector))
                afterburnerConnectors[k] = connector;
        }
    }
    const int32_t connector = model->FindConnector(HashName("CONNECTOR_EXHAUST"));
    if (connector < 0)
        return;
    model->SetConnectorEnabled(connector, 1);
    if (model->GetConnectorNode(connector))
        exhaustConnector = connector;
}

void CHLOVehicle::AfterburnerStep()
{
    // Flames only behind an aeroplane that moved and was seen last frame.
    if (afterburnerConnectors[0] < 0 || !HasMoved() || !instance || instance->GetFramesSinceDrawn() > 1 ||
        !g_pParticleSystem)
        return;
    auto* model = dynamic_cast<CAnimInstance*>(instance);
    for (int32_t connector : afterburnerConnectors)
    {
        const _MATRIX* matrix = connector >= 0 && model ? model->GetConnectorMatrix(connector) : nullptr;
        if (!matrix)
            continue;
        if (CParticle* flame = g_pParticleSystem->Spawn(matrix->GetTranslation(), PT_AFTERBURNER, nullptr))
            flame->StartGrowth();
    }
}

// Exhaust and damage smoke need a crew; the afterburners are stepped without one and make their
// own tests.
void CHLOVehicle::UpdateEffects()
{
    SearchlightSparks();
    const int32_t propulsion = GetPropulsion();
    if (propulsion != PROPULSION_NONE && propulsion != PROPULSION_SEARCHLIGHT && HasCrew())
        CrewedEffectsStep();
    AfterburnerStep();
}

void CHLOVehicle::CrewedEffectsStep()
{
    if (exhaustConnector >= 0)
    {
        exhaustTimer -= GameFrameDelta();
        if (exhaustTimer <= 0.0f)
        {
            auto* model = dynamic_cast<CAnimInstance*>(instance);
            const _MATRIX* matrix = model ? model->GetConnectorMatrix(exhaustConnector) : nullptr;
            CParticle* puff = matrix && g_pParticleSystem ? g_pParticleSystem->Spawn(matrix->GetTranslation(),
                                                                                     PT_ALPHA_SMOKE, nullptr)
                                                          : nullptr;
            if (puff)
            {
                puff->m_Direction = FVEC3(-matrix->m[2][0], -matrix->m[2][1], matrix->m[2][2]);
                puff->m_Speed = EXHAUST_SPEED;
                puff->m_Flags |= PF_MOVING;
                puff->SetColour(EXHAUST_COLOUR);
            }
            // The timer is set, not added to, so a long frame yields one puff and no burst after
            // it. It is set even when nothing spawned, so the next try also waits a quarter of a
            // second.
            exhaustTimer = EXHAUST_INTERVAL;
        }
    }
    if (propulsionDamage == 0)
        return;
    // The slot is filled before StartWreckSmoke, which is passed no emitter, and the fields are
    // written after it so that the values here stand. If no emitter is free, the slot stays null
    // and a later step tries again.
    if (!smokeEmitter && g_pEmitterManager)
    {
        CEmitter* e = g_pEmitterManager->AllocEmitter();
        if (!e)
            return;
        smokeEmitter = e;
        StartWreckSmoke(0.0f);
        e->position = FVEC3(0.0f, DAMAGE_SMOKE_HEIGHT, 0.0f);
        e->activeTime = e->initialActiveTime = 0.0f;
        e->flags = EMITTER_ENABLED | DAMAGE_SMOKE_FLAGS;
    }
    if (smokeEmitter)
    {
        static constexpr float DENSITY[5] = {0.0f, 0.1f, 0.3f, 0.5f, 0.7f};
        smokeEmitter->red = smokeEmitter->green = smokeEmitter->blue = 0.1f;
        // The clamp keeps the index within the five entries: damage 3 gives 0.5, damage 7 gives
        // 0.7 and a negative value gives 0.
        smokeEmitter->alpha = DENSITY[propulsionDamage < 0 ? 0 : propulsionDamage > 4 ? 4 : propulsionDamage];
    }
}
