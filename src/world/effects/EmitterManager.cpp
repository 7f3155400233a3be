/*
 * Runs the level's particle emitters: an enabled one counts down and then spawns a particle or
 * launches a group with a trail, provided a camera is near. Read fills the slots in the order of
 * the level text, and DrawEmitters passes the enabled ones to Run while the game clock runs.
 * Triggering, stopping and restoring work on EMITTER_ENABLED, which decides whether a slot runs.
 * Saved states refer to emitters by slot index, so LoadState belongs after the same level has been
 * read.
 */
#include "world/effects/EmitterManager.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "render/Colour.h"
#include "sound/SoundManager.h"
#include "world/WorldGlobals.h"
#include "world/effects/ExplosionManager.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/RegionManager.h"
#include "world/files/SectionText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CEmitterManager* g_pEmitterManager = nullptr;

namespace
{
constexpr int32_t FIRST_VERSION = 38;
constexpr int32_t REGION_VERSION = 53;
constexpr float VIEW_REACH = 1.4f;
constexpr float JITTER = 0.04f;
constexpr float LIGHT_RANGE = 250.0f;
constexpr uint8_t FILLER = 255;

// Shifts a flagged colour channel by up to 0.04 either way without clamping, so 1.0 can come out
// as 1.04.
float Jitter(float value, uint32_t flags)
{
    return (flags & EMITTER_COLOUR_JITTER) ? value + RandomFloatRange(-JITTER, JITTER) : value;
}

float Between(float a, float b)
{
    return RandomFloatRange(a, b);
}

// A lifetime drawn between the emitter's two, in whole milliseconds (none
// below zero, whatever the level file gives).
uint32_t LifetimeMs(const CEmitter& e)
{
    // The upper bound stays below the largest 32-bit value, as converting a larger float would be
    // undefined. A draw of 1.5 s gives 1500.
    return uint32_t(std::clamp(Between(e.lifetimeMin, e.lifetimeMax) * 1000.0f, 0.0f, 4.0e9f));
}

FVEC3 RandomVelocity(const CEmitter& e)
{
    return FVEC3(Between(e.velocityMin.x, e.velocityMax.x), Between(e.velocityMin.y, e.velocityMax.y),
                 Between(e.velocityMin.z, e.velocityMax.z));
}

// Whether the point lies near the camera of one of the world's views.
int32_t NearAnyView(const FVEC3& point)
{
    const CEnvironment* world = g_pEnvironment;
    if (!world)
        return 0;
    // At least one view is tested, even when the count is 0.
    const int32_t views = std::clamp(world->m_ViewCount, 1, ENVIRONMENT_VIEWS);
    for (int32_t i = 0; i < views; i++)
    {
        const CCamera& camera = world->m_Views[i];
        const float reach = camera.GetFarDistance();
        // The factor applies to the squared distance, so the real reach is about 1.18 times the
        // far distance: 1183 units for a far distance of 1000.
        if (LengthSquared(point - camera.GetPosition()) < VIEW_REACH * reach * reach)
            return 1;
    }
    return 0;
}
} // namespace

CEmitterManager::CEmitterManager(int32_t slots)
    : m_SlotCount(std::max(slots, 1)), m_Slots(TrackedNewArray<CEmitter>("CEmitterManager::CEmitterManager",
                                                                         MEMCAT_DEFAULT, size_t(m_SlotCount)))
{
    // Without memory the count drops to 0, which turns the loops over the slots into no-ops.
    if (!m_Slots)
        m_SlotCount = 0;
    Reset();
}

void CEmitterManager::Reset()
{
    for (int32_t i = 0; i < m_SlotCount; i++)
        std::memset(static_cast<void*>(&m_Slots[size_t(i)]), 0, sizeof(CEmitter));
}

// Reads one emitter in the fixed order of the level text. On failure the slot may be half filled;
// Read clears it.
int32_t CEmitterManager::ReadEmitter(char** cursor, int32_t version, CEmitter& e)
{
    SectionReader in{cursor};
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.initialCountdown = in.Float();
    e.countdown = e.initialCountdown;
    in.Floats(&e.position.x, 3);
    e.particleType = in.Int();
    in.Floats(&e.velocityMin.x, 3);
    in.Floats(&e.velocityMax.x, 3);
    e.size = in.Float();
    e.targetSizeB = in.Float();
    e.targetSizeA = in.Float();
    // The type is checked before it serves as an index into the type table on the next step.
    if (!in.ok || e.particleType < 0 || e.particleType >= PT_COUNT)
        return 0;
    const ParticleTypeDef& type = g_ParticleTypes[e.particleType];
    // Files from version 53 on carry a growth rate and a region, where 0 means no region. Older
    // ones take the rate and the growing flag from the particle type.
    if (version >= REGION_VERSION)
    {
        e.growthRate = in.Float();
        const int32_t region = in.Int();
        if (region && g_pRegionManager)
            e.region = g_pRegionManager->FindRegion(uint32_t(region));
    }
    else
    {
        e.growthRate = type.growthRate;
        if (type.flags & PF_GROWING)
            e.flags |= EMITTER_GROWING;
    }
    e.lifetimeMin = in.Float();
    e.lifetimeMax = in.Float();
    e.activeTime = in.Float();
    e.initialActiveTime = e.activeTime;
    e.intervalMin = in.Float();
    e.intervalMax = in.Float();
    char word[TEXTSCAN_WORD_SIZE];
    in.Word(word);
    if (!in.ok)
        return 0;
    // This word stands for an emitter without an instance. Any other name must be found in the
    // level, or the whole section fails.
    if (std::strcmp(word, "-NULL_OBJECT-") != 0)
    {
        e.instance = g_pEnvironment ? g_pEnvironment->FindInstance(word) : nullptr;
        if (!e.instance)
        {
            LogError("CEmitterManager::Read", "the emitter's instance \"%s\" is not in the level", word);
            return 0;
        }
    }
    const uint32_t flags = uint32_t(in.Int());
    // For older files the growing bit set from the particle type above wins over the one in the
    // text.
    if (version < REGION_VERSION)
        e.flags = (flags & ~EMITTER_GROWING) | (e.flags & EMITTER_GROWING);
    else
        e.flags = flags;
    in.Name(word);
    CopySectionName(e.name, word, sizeof e.name);
    e.nameHash = HashString(e.name);
    e.red = in.Float();
    e.green = in.Float();
    e.blue = in.Float();
    e.alpha = in.Float();
    if (!in.ok)
        return 0;
    // An untimed emitter never runs out, so a tiny delay would have it spawn on nearly every frame
    // for good. Timed ones are exempt because they end by themselves.
    if (!(e.flags & EMITTER_TIMED) && e.intervalMin < MIN_INTERVAL)
    {
        if (!IsDeveloperMachine())
            LogWarning("CEmitterManager::Read",
                       "Particle Emitter \"%s\" has too small a delay: %f\n It has been set to the mininum "
                       "acceptable delay: 0.2 seconds\n",
                       e.name, double(e.intervalMin));
        e.intervalMin = MIN_INTERVAL;
        // Raised as well so that the range isn't left upside down.
        if (e.intervalMax < MIN_INTERVAL)
            e.intervalMax = MIN_INTERVAL;
    }
    // Keeps the level's choice in a second bit for RestoreEnabled, whatever that bit held in the
    // text. EMITTER_SAVED marks the slot for SaveState; slots from AllocEmitter start without it.
    e.flags = (e.flags & ~EMITTER_START_ENABLED) |
              ((e.flags & EMITTER_ENABLED) ? EMITTER_START_ENABLED : 0u) | EMITTER_SAVED;
    return 1;
}

// Reads the section between its two tags; a word starting with an asterisk opens an emitter.
// Versions before 38 count as read with the cursor untouched. On failure the emitters read earlier
// stay in their slots.
int32_t CEmitterManager::Read(char** cursor, int32_t version)
{
    if (version < FIRST_VERSION)
        return 1;
    char word[TEXTSCAN_WORD_SIZE];
    if (!ReadSectionWord(cursor, word) || std::strcmp(word, "<EMIT>") != 0)
        return 0;
    int32_t next = 0;
    for (;;)
    {
        if (!ReadSectionWord(cursor, word))
            return 0;
        if (word[0] != '*')
            break;
        CEmitter scratch;
        // A level with more emitters than slots: the rest are read and dropped.
        CEmitter& e = next < m_SlotCount ? m_Slots[size_t(next)] : scratch;
        // Equality holds just once, at the first emitter too many, so the warning isn't repeated.
        if (next == m_SlotCount)
            LogWarning("CEmitterManager::Read", "the level lists more than %d emitters; the rest are dropped",
                       m_SlotCount);
        // A faulty emitter fails the section even if it would have been dropped.
        if (!ReadEmitter(cursor, version, e))
        {
            if (next < m_SlotCount)
                std::memset(static_cast<void*>(&e), 0, sizeof e);
            return 0;
        }
        next++;
    }
    return std::strcmp(word, "</EMIT>") == 0 ? 1 : 0;
}

void CEmitterManager::ReleaseSound(CEmitter& e)
{
    if (e.sound && g_pSoundManager)
        g_pSoundManager->ReleaseSoundObject(&e.sound);
    e.sound = nullptr;
}

// Starts the loop for flame emitters only, and not while a sound is held. It plays at the region's
// centre if there is a region, since particles appear all over it, else at the position carried
// along by the instance.
void CEmitterManager::StartFlameSound(CEmitter& e)
{
    if (e.particleType != PT_FLAME || e.sound || !g_pExplosionManager)
        return;
    FVEC3 at = e.position;
    if (e.region)
        at = e.region->kind == REGION_SPHERE ? e.region->centre : e.region->box.centre;
    else if (e.instance)
        e.instance->TransformPoint(e.position, at);
    e.sound = static_cast<SoundObject*>(g_pExplosionManager->StartLoopingSound(at));
}

// Read starts no sounds, so emitters enabled by the level need this call to be heard.
void CEmitterManager::StartSounds()
{
    for (int32_t i = 0; i < m_SlotCount; i++)
        if (m_Slots[size_t(i)].flags & EMITTER_ENABLED)
            StartFlameSound(m_Slots[size_t(i)]);
}

// A slot is free when it is neither enabled nor reserved, so a stopped level emitter without
// EMITTER_RESERVED can be taken and loses its settings. The new slot is enabled but otherwise
// zero; the caller has to fill it before the next DrawEmitters, which would find its countdown
// already spent.
CEmitter* CEmitterManager::AllocEmitter()
{
    for (int32_t i = 0; i < m_SlotCount; i++)
    {
        CEmitter& e = m_Slots[size_t(i)];
        if (e.flags & (EMITTER_ENABLED | EMITTER_RESERVED))
            continue;
        std::memset(static_cast<void*>(&e), 0, sizeof e);
        e.flags = EMITTER_ENABLED;
        return &e;
    }
    return nullptr;
}

int32_t CEmitterManager::IndexOf(const CEmitter* emitter) const
{
    if (!emitter || !m_Slots || emitter < &m_Slots[0] || emitter >= &m_Slots[0] + m_SlotCount)
        return -1;
    return int32_t(emitter - &m_Slots[0]);
}

// A stopped emitter is found only if it is reserved. With equal hashes the lowest slot wins.
CEmitter* CEmitterManager::FindEmitter(uint32_t nameHash) const
{
    for (int32_t i = 0; i < m_SlotCount; i++)
    {
        CEmitter& e = m_Slots[size_t(i)];
        if ((e.flags & (EMITTER_ENABLED | EMITTER_RESERVED)) && e.nameHash == nameHash)
            return &e;
    }
    return nullptr;
}

// Starts the emitter over from its level values. Run leaves the active time of a finished timed
// emitter below zero, so without the reset it would be switched off again at once.
void CEmitterManager::TriggerEmitter(CEmitter* e)
{
    if (!e)
        return;
    e->flags |= EMITTER_ENABLED;
    e->activeTime = e->initialActiveTime;
    e->countdown = e->initialCountdown;
    e->booster = nullptr;
    e->sound = nullptr;
    StartFlameSound(*e);
}

void CEmitterManager::StopEmitter(CEmitter* e)
{
    if (!e)
        return;
    e->flags &= ~EMITTER_ENABLED;
    e->booster = nullptr;
    ReleaseSound(*e);
}

// Sets only the enabled bit back to the level's choice; timers and sounds stay as they are.
void CEmitterManager::RestoreEnabled()
{
    for (int32_t i = 0; i < m_SlotCount; i++)
    {
        CEmitter& e = m_Slots[size_t(i)];
        e.flags = (e.flags & ~EMITTER_ENABLED) | ((e.flags & EMITTER_START_ENABLED) ? EMITTER_ENABLED : 0u);
    }
}

// Ties the object to the enabled emitters within the radius that lie below it. A later call
// replaces an earlier booster; Run drops it when the object is inactive or too far off.
void CEmitterManager::SetBoost(CHLO* object, float radius)
{
    if (!object)
        return;
    const FVEC3 at = g_pfnHLOPosition(object);
    for (int32_t i = 0; i < m_SlotCount; i++)
    {
        CEmitter& e = m_Slots[size_t(i)];
        if ((e.flags & EMITTER_ENABLED) && e.position.y < at.y &&
            LengthSquared(e.position - at) <= radius * radius)
        {
            e.booster = object;
            e.boostRadius = radius;
        }
    }
}

// Takes one emitter through a frame: active time, countdown, place, view test, boost, then a
// launch or a spawn. The countdown is drawn anew only after one of these succeeds.
void CEmitterManager::Run(CEmitter& e, int32_t index, float dt)
{
    if (e.flags & EMITTER_TIMED)
    {
        // Tested before the subtraction, so the emitter stops on the call after its time has
        // dropped below zero.
        if (e.activeTime < 0.0f)
        {
            e.flags &= ~EMITTER_ENABLED;
            e.booster = nullptr;
            ReleaseSound(e);
            return;
        }
        e.activeTime -= dt;
    }
    e.countdown -= dt;
    if (e.countdown >= 0.0f)
        return;
    FVEC3 point = e.position;
    if (e.region)
        CRegionManager::RandomPointInRegion(e.region, point);
    else if (e.instance)
        e.instance->TransformPoint(e.position, point);
    // The countdown stays below zero here, so an emitter out of view tries each frame and fires as
    // soon as a camera is near enough.
    if (!NearAnyView(point))
        return;
    float boost = 0.0f;
    if (e.booster)
    {
        if (g_pfnIsHLOActive(e.booster))
        {
            // The boost falls evenly with distance: 25 units away with a radius of 100 gives 0.75,
            // and at the radius the booster is let go.
            const float d = Length(g_pfnHLOPosition(e.booster) - e.position);
            if (d >= e.boostRadius)
                e.booster = nullptr;
            else
                boost = 1.0f - d / e.boostRadius;
        }
        else
            e.booster = nullptr;
    }
    if (e.flags & EMITTER_PROJECTILES)
    {
        CParticleGroupManager* groups = g_pParticleGroupManager;
        if (!groups)
            return;
        const FVEC3 v = RandomVelocity(e);
        FVEC3 angles;
        // An x angle above 180 is folded to a negative one before its sign is turned: 330 becomes
        // -30, and the group launches with a pitch of 30.
        GetDirectionAngles(v, angles);
        ParticleGroupRequest r;
        r.Clear();
        r.startInstance = e.instance ? e.instance->GetRoot() : nullptr;
        r.start = point;
        r.speed = Length(v);
        r.yaw = angles.y;
        // The direction's angles give the pitch downwards; a group's rises.
        r.pitch = -(angles.x > 180.0f ? angles.x - 360.0f : angles.x);
        r.kind = PGKIND_LAUNCH;
        r.flags = PGFLAG_TRAIL;
        r.trailRed = Jitter(e.red, e.flags);
        r.trailGreen = Jitter(e.green, e.flags);
        r.trailBlue = Jitter(e.blue, e.flags);
        r.trailAlpha = e.alpha;
        CParticleGroup* g = groups->StartGroup(r);
        if (!g)
            return;
        g->SetLifetime(LifetimeMs(e));
        e.countdown = Between(e.intervalMin, e.intervalMax);
        if (CTrail* trail = g->m_pTrail)
        {
            // A size of 100 gives a trail 3 to 8 units wide.
            trail->m_Width = e.size * 0.01f * Between(3.0f, 8.0f);
            trail->m_Header = uint16_t((trail->m_Header | TRAIL_BLEND_1) & ~TRAIL_AMBIENT);
        }
        const uint8_t light = AddEffectLight(point, LIGHT_RANGE, CColour(0.0f, 0.0f, 0.0f, 0.0f));
        if (light != 255)
            g->SetLight(light);
        return;
    }
    CParticle* p = g_pParticleSystem ? g_pParticleSystem->Spawn(point, e.particleType, nullptr) : nullptr;
    if (!p)
        return;
    p->m_EmitterIndex = uint8_t(index);
    if (e.flags & EMITTER_ADDITIVE)
        p->m_Flags |= PF_ADDITIVE;
    e.countdown = Between(e.intervalMin, e.intervalMax);
    FVEC3 v = RandomVelocity(e);
    // Spreads the particles sideways and holds back their rise. A boost of 0.75 multiplies x and z
    // by 4.75 and y by 0.25. This comes before the turn below, so it acts along the emitter's own
    // axes.
    if (boost > 0.0f)
    {
        v.x *= 1.0f + 5.0f * boost;
        v.z *= 1.0f + 5.0f * boost;
        v.y *= 1.0f - boost;
    }
    if ((e.flags & EMITTER_LOCAL_VELOCITY) && e.instance)
    {
        FVEC3 turned;
        e.instance->m_Matrix.TransformNormal(v, turned);
        v = turned;
    }
    // The direction holds the whole velocity, length included, so the speed is just 1.
    p->m_Direction = v;
    p->m_Speed = 1.0f;
    if (e.flags & EMITTER_COLOURED)
        p->SetColourRGBA(Jitter(e.red, e.flags), Jitter(e.green, e.flags), Jitter(e.blue, e.flags), e.alpha);
    p->SetSize(e.size);
    p->SetLifetime(LifetimeMs(e));
    p->m_Flags |= PF_MOVING;
    // The emitter's flag has the last word on growth: the other branch clears a PF_GROWING that
    // the particle may have brought with its type.
    if (e.flags & EMITTER_GROWING)
    {
        p->SetTargetSize(Between(e.targetSizeA, e.targetSizeB));
        p->m_Flags |= PF_GROWING;
        // StartGrowth comes after the size, target size and lifetime are set; without this flag
        // the emitter's own rate is used.
        if (e.flags & EMITTER_FITTED_GROWTH)
            p->StartGrowth();
        else
            p->m_GrowthRate = e.growthRate;
    }
    else
        p->m_Flags &= ~PF_GROWING;
}

void CEmitterManager::DrawEmitters()
{
    const CGameClock* clock = g_pGameClock;
    // A stopped clock freezes the emitters, countdowns included.
    if (!clock || !clock->m_Running)
        return;
    const float dt = clock->GetFrameDelta();
    for (int32_t i = 0; i < m_SlotCount; i++)
        if (m_Slots[size_t(i)].flags & EMITTER_ENABLED)
            Run(m_Slots[size_t(i)], i, dt);
}

// Writes exactly count records. With three marked emitters and a count of 5 it writes three and
// two fillers and returns 3; marked emitters past the count are left out.
int32_t CEmitterManager::SaveState(uint8_t** cursor, int32_t count) const
{
    uint8_t* w = *cursor;
    int32_t written = 0;
    for (int32_t i = 0; i < m_SlotCount && written < count; i++)
    {
        const CEmitter& e = m_Slots[size_t(i)];
        if (!(e.flags & EMITTER_SAVED))
            continue;
        uint8_t* r = w + size_t(written) * SAVE_RECORD_SIZE;
        std::memset(r, 0, SAVE_RECORD_SIZE);
        r[0] = uint8_t(i);
        StoreLEFloat(r + 4, e.countdown);
        StoreLEFloat(r + 8, e.activeTime);
        StoreLE32(r + 12, e.flags);
        written++;
    }
    for (int32_t i = written; i < count; i++)
    {
        uint8_t* r = w + size_t(i) * SAVE_RECORD_SIZE;
        std::memset(r, 0, SAVE_RECORD_SIZE);
        r[0] = FILLER;
    }
    *cursor = w + size_t(std::max(count, 0)) * SAVE_RECORD_SIZE;
    return written;
}

// Checks the length of the whole block before it touches an emitter. Only the two timers and the
// flags come back; sounds are left alone.
int32_t CEmitterManager::LoadState(const uint8_t** cursor, const uint8_t* end, int32_t count)
{
    const uint8_t* r = *cursor;
    if (!r || !end || end < r || size_t(end - r) < size_t(std::max(count, 0)) * SAVE_RECORD_SIZE)
    {
        LogError("CEmitterManager::LoadState", "the saved emitters are cut short");
        return 0;
    }
    for (int32_t i = 0; i < count; i++, r += SAVE_RECORD_SIZE)
    {
        // SaveState puts fillers behind the real records, so the first one ends the loop. The
        // cursor still moves past the whole block.
        if (r[0] == FILLER)
            break;
        // A record whose index fits no slot is passed over and the rest still load.
        CEmitter* e = GetEmitter(r[0]);
        if (!e)
            continue;
        e->countdown = LoadLEFloat(r + 4);
        e->activeTime = LoadLEFloat(r + 8);
        e->flags = LoadLE32(r + 12);
    }
    *cursor += size_t(std::max(count, 0)) * SAVE_RECORD_SIZE;
    return 1;
}
