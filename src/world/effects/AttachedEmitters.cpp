/*
 * Throws bursts of debris from an object's box and keeps a slot for each launched piece. Start
 * takes slots through TakeSlot and launches particle groups that point back at their slots. The
 * groups then drive the two static callbacks: one moves, fades and burns the fragment, the other
 * bounces it, lays it down or gives the slot back. The pieces of a burst are linked from newest to
 * oldest, and SLOT_LATEST marks the newest, which is the one weighed when a full pool needs room.
 * Load needs the particle groups to be in place already.
 */
#include "world/effects/AttachedEmitters.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "world/effects/LevelRecords.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/ParticleSystem.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/space/CollisionResult.h"

#include <algorithm>
#include <cstring>

CAttachedEmitters* g_pAttachedEmitters = nullptr;

namespace
{
constexpr uint32_t DEBRIS_GROUP_FLAGS = PGFLAG_TRAIL | PGFLAG_BOUNCES | PGFLAG_COLLIDES | PGFLAG_RAY_VARIANT;
constexpr uint32_t BIG_GROUP_FLAGS = 0x4002;
constexpr float BOUNCE_SPEED = 50.0f;
constexpr float FLAMES_PER_SECOND = 15.0f;
constexpr uint32_t LEVELS[5] = {0x0fffffff, 0x1fffffff, 0x2fffffff, 0x3fffffff, 0x4fffffff};

// Turns a level into the small index that a save record holds in one byte; a value outside the
// table becomes the last index, 4.
uint8_t LevelIndex(uint32_t level)
{
    for (uint8_t i = 0; i < 5; i++)
        if (LEVELS[i] == level)
            return i;
    return 4;
}

// The user data is read as a slot only under PGFLAG_DEBRIS, because without that flag nothing here
// vouches for what the pointer refers to.
CAttachedEmitters::Slot* SlotOf(const CParticleGroup* group)
{
    return (group && (group->m_Flags & PGFLAG_DEBRIS))
               ? static_cast<CAttachedEmitters::Slot*>(group->m_pUserData)
               : nullptr;
}
} // namespace

// The capacity stops at 255 because save records keep slot indices in single bytes.
CAttachedEmitters::CAttachedEmitters(int32_t capacity, int32_t taggedLimit)
    : m_pSlots(nullptr), m_Used(0), m_Capacity(std::clamp(capacity, 0, 255)), m_TaggedLimit(taggedLimit),
      m_Tagged(0), m_NextIndex(0), m_pOldestLatest(nullptr), m_pDefaultModel(nullptr),
      m_pOldestTagged(nullptr), m_StartCounter(0)
{
}

CAttachedEmitters::~CAttachedEmitters() = default;

// The slots come out of the level's buffer, so the destructor frees nothing and Forget merely
// drops the pointer.
int32_t CAttachedEmitters::Allocate(CLinearBuffer* buffer)
{
    m_pSlots = AllocateLevelRecords<Slot>(buffer, m_Capacity);
    if (!m_pSlots)
        return 0;
    Clear();
    return 1;
}

// Empties the pool without releasing any group. The start counter and the default model survive.
void CAttachedEmitters::Clear()
{
    if (m_pSlots)
        std::memset(static_cast<void*>(m_pSlots), 0, sizeof(Slot) * size_t(m_Capacity));
    m_Used = 0;
    m_Tagged = 0;
    m_NextIndex = 0;
    m_pOldestLatest = nullptr;
    m_pOldestTagged = nullptr;
}

// Gives -1 for a pointer outside the array, which is how ReleaseSlot ignores the null that SlotOf
// may hand it.
int32_t CAttachedEmitters::IndexOf(const Slot* slot) const
{
    if (!m_pSlots || slot < m_pSlots || slot >= m_pSlots + m_Capacity)
        return -1;
    return int32_t(slot - m_pSlots);
}

// Gives back the slot but leaves its group alone, and keeps the burst's chain whole. With C linked
// to B and B to A, releasing B links C to A, while releasing C makes B the latest.
void CAttachedEmitters::ReleaseSlot(Slot* slot)
{
    if (IndexOf(slot) < 0 || !(slot->flags & SLOT_USED))
        return;
    if ((slot->flags & SLOT_LATEST) && slot->link)
        slot->link->flags |= SLOT_LATEST;
    // Newer pieces of the burst chain past the slot that goes.
    for (int32_t i = 0; i < m_Capacity; i++)
        if (m_pSlots[i].link == slot)
            m_pSlots[i].link = slot->link;
    if (slot->flags & SLOT_TAGGED)
        m_Tagged--;
    m_Used--;
    // The cached candidate is dropped when the slot it names goes or when another piece has just
    // become the latest; OldestLatest then searches again.
    if (m_pOldestLatest == slot || (slot->flags & SLOT_LATEST))
        m_pOldestLatest = nullptr;
    if (m_pOldestTagged == slot)
        m_pOldestTagged = nullptr;
    slot->group = nullptr;
    slot->link = nullptr;
    slot->flags = 0;
}

// Finds the lowest key among the newest pieces of the bursts and caches it. On equal keys the
// later slot in the array wins.
CAttachedEmitters::Slot* CAttachedEmitters::OldestLatest()
{
    if (m_pOldestLatest)
        return m_pOldestLatest;
    Slot* oldest = nullptr;
    for (int32_t i = 0; i < m_Capacity; i++)
    {
        Slot& s = m_pSlots[i];
        if ((s.flags & SLOT_USED) && (s.flags & SLOT_LATEST) && (!oldest || s.key <= oldest->key))
            oldest = &s;
    }
    m_pOldestLatest = oldest;
    return oldest;
}

// Hands out a free slot or, when the pool is full, takes over the one OldestLatest picks, then
// puts it at the head of the burst that previous belongs to. Null means no slot for this piece;
// key may have been raised by then, so the caller has to keep using the same variable.
CAttachedEmitters::Slot* CAttachedEmitters::TakeSlot(uint32_t& key, Slot* previous)
{
    Slot* slot = nullptr;
    if (m_Used < m_Capacity)
    {
        // Fewer used slots than capacity means the capacity is at least 1, so the remainder is
        // defined. The search starts behind the slot taken last and goes round the array once.
        int32_t index = m_NextIndex % m_Capacity;
        for (int32_t step = 0; step < m_Capacity && !slot; step++)
        {
            if (!(m_pSlots[index].flags & SLOT_USED))
                slot = &m_pSlots[index];
            index = (index + 1) % m_Capacity;
        }
        if (!slot)
            return nullptr;
        m_NextIndex = index;
        m_Used++;
    }
    else
    {
        Slot* victim = OldestLatest();
        // A slot with the current start number belongs to the burst being started, which must not
        // eat its own pieces.
        if (!victim || victim->startNumber == m_StartCounter)
            return nullptr;
        // A key that doesn't beat the victim's fails but goes up by one for the next piece. Two
        // equal keys of 0x0fffffff fail once; the next piece comes with 0x10000000 and wins if the
        // victim's key hasn't changed.
        if (key <= victim->key)
        {
            key++;
            return nullptr;
        }
        for (Slot* s = victim->link; s; s = s->link)
            s->key = s->level;
        // Both cached slots were chosen by key and the loop above rewrites keys, so neither choice
        // can be kept.
        m_pOldestLatest = nullptr;
        m_pOldestTagged = nullptr;
        // The victim was the newest of its burst, so the next older piece takes over as the one to
        // be weighed.
        if (victim->link)
            victim->link->flags |= SLOT_LATEST;
        for (int32_t i = 0; i < m_Capacity; i++)
            if (m_pSlots[i].link == victim)
                m_pSlots[i].link = nullptr;
        if (victim->flags & SLOT_TAGGED)
            m_Tagged--;
        if (CParticleGroup* group = victim->group)
            group->Release();
        slot = victim;
    }
    const uint32_t flags = slot->flags & SLOT_TAGGED;
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    slot->flags = flags | SLOT_USED | SLOT_LATEST;
    slot->startNumber = m_StartCounter;
    // Only the head of a chain may carry SLOT_LATEST, so the piece before gives it up as the new
    // one links to it.
    if (previous)
        previous->flags &= ~SLOT_LATEST;
    slot->link = previous;
    slot->key = key;
    if (m_pOldestLatest && key <= m_pOldestLatest->key)
        m_pOldestLatest = slot;
    if (m_Tagged >= m_TaggedLimit && m_pOldestTagged && m_pOldestTagged->key < key)
    {
        m_pOldestTagged->flags &= ~SLOT_TAGGED;
        m_Tagged--;
        if (m_pOldestTagged->group)
            m_pOldestTagged->group->m_Flags &= ~PGFLAG_BOUNCES;
        m_pOldestTagged = m_pOldestTagged->link;
    }
    else if (m_pOldestTagged && key <= m_pOldestTagged->key)
        m_pOldestTagged = slot;
    return slot;
}

// Launches up to the given number of pieces. Each try may end without a slot, in which case the
// piece shows only its puff of dust. The start counter goes up on every way out, so that a later
// burst can tell these slots from its own.
void CAttachedEmitters::Start(CEnvInstance* instance, CEnvObject* model, int32_t pieces, uint32_t level,
                              int32_t big, float spread, int32_t burning)
{
    if (!model)
        model = m_pDefaultModel;
    CParticleGroupManager* groups = g_pParticleGroupManager;
    const AABBOX* box = instance ? instance->GetObjectData() : nullptr;
    if (!model || !m_pSlots || !groups || !box)
    {
        m_StartCounter++;
        return;
    }
    FVEC3 position;
    instance->GetPosition(position);
    const FVEC3 centre = position + box->centre;
    uint32_t key = level;
    Slot* previous = nullptr;
    for (int32_t piece = 0; piece < pieces; piece++)
    {
        // Remembered to tell two failures apart: a raised key means the next piece has a better
        // chance, an unchanged one with no piece launched yet means that trying on is pointless.
        const uint32_t keyBefore = key;
        Slot* slot = TakeSlot(key, previous);
        // A burst with nothing to take over stops; one that lost a tie tries again.
        if (!slot && !previous && key == keyBefore)
            break;
        // A random point in the box scaled by spread: a half extent of 100 and a spread of 0.5 put
        // it within 50 units of the centre on that axis.
        const FVEC3 launch = centre + FVEC3(box->halfExtents.x * spread * RandomFloatRange(-1.0f, 1.0f),
                                            box->halfExtents.y * spread * RandomFloatRange(-1.0f, 1.0f),
                                            box->halfExtents.z * spread * RandomFloatRange(-1.0f, 1.0f));
        if (slot)
        {
            slot->level = level;
            slot->flameCountdown = 0.01f;
            slot->flags |= SLOT_USED | (burning ? SLOT_BURNING : 0u);
            FVEC3 angles;
            // The heading runs from the centre through the launch point, so pieces fly outwards.
            // Only the yaw is used; the pitch is 0, or 30 to 60 for a big burst.
            GetDirectionAngles(launch - centre, angles);
            ParticleGroupRequest r;
            r.Clear();
            r.startInstance = instance->GetRoot();
            r.start = launch;
            r.yaw = angles.y;
            r.pitch = 0.0f;
            r.speed = 100.0f * RandomFloatRange(1.0f, 2.5f);
            r.kind = PGKIND_LAUNCH;
            r.flags = DEBRIS_GROUP_FLAGS;
            r.hitCallback = DebrisHitCallback;
            r.updateCallback = DebrisUpdateCallback;
            r.trailRed = r.trailGreen = r.trailBlue = 1.0f;
            r.trailAlpha = 0.25f;
            if (big)
            {
                r.speed *= 2.0f;
                r.flags |= BIG_GROUP_FLAGS;
                r.pitch = RandomFloatRange(30.0f, 60.0f);
            }
            // When no group starts, ReleaseSlot also hands SLOT_LATEST back to the piece before,
            // and previous stays as it was for the next try.
            CParticleGroup* group = groups->StartGroup(r);
            if (!group)
                ReleaseSlot(slot);
            else
            {
                if (group->m_pTrail)
                    group->m_pTrail->m_Width = RandomFloatRange(10.0f, 20.0f);
                // The flag and the user data belong together: SlotOf needs both to lead the
                // callbacks back to the slot.
                group->m_Flags |= PGFLAG_DEBRIS;
                group->SetLifetime(uint32_t(RandomFloatRange(2500.0f, 3000.0f)));
                if (g_pParticleSystem)
                    if (CParticle* fragment = g_pParticleSystem->Spawn(launch, PT_FRAGMENT, model))
                    {
                        fragment->m_AngularVelocity =
                            FVEC3(RandomFloatRange(0.0f, 400.0f), RandomFloatRange(0.0f, 400.0f),
                                  RandomFloatRange(0.0f, 400.0f));
                        fragment->m_Flags |= PF_ROTATING | PF_LIT;
                        fragment->SetSize(RandomFloatRange(50.0f, 200.0f));
                        groups->AttachParticle(group, fragment);
                    }
                if (slot->group && slot->group != group)
                    slot->group->Release();
                slot->group = group;
                group->m_pUserData = slot;
                previous = slot;
            }
        }
        // Dust doesn't depend on the slot, so a burst that finds the pool full can still be seen.
        if (g_pParticleSystem)
            if (CParticle* dust = g_pParticleSystem->Spawn(launch, PT_DUST_SWIRL, nullptr))
            {
                dust->m_Direction = FVEC3(RandomFloatRange(-10.0f, 10.0f), RandomFloatRange(0.0f, 30.0f),
                                          RandomFloatRange(-10.0f, 10.0f));
                dust->m_Speed = 1.0f;
                dust->SetSize(800.0f);
                dust->SetTargetSize(RandomFloatRange(100.0f, 800.0f));
                dust->SetLifetime(uint32_t(RandomFloatRange(500.0f, 1500.0f)));
                dust->m_Flags |= PF_MOVING;
            }
    }
    m_StartCounter++;
}

// Spawns flames at about 15 a second while the piece burns. Intensity scales both the countdown's
// fall and its refill, so it changes the size and life of the flames but not their rate.
void CAttachedEmitters::EmitFlames(Slot& slot, float intensity)
{
    const CParticleGroup* group = slot.group;
    const CParticleGroupManager* groups = g_pParticleGroupManager;
    // The test for a positive intensity also guards the loop below: a refill of zero would never
    // bring the countdown above zero.
    if (!(slot.flags & SLOT_BURNING) || !group || !groups || !g_pParticleSystem || intensity <= 0.0f)
        return;
    const float dt = groups->GetClock() ? groups->GetClock()->GetFrameDelta() : 0.0f;
    slot.flameCountdown -= dt * intensity;
    if (slot.flameCountdown > 0.0f)
        return;
    int32_t n = 0;
    // Counts the flames that are due. At intensity 0.5 and a step of 0.1 s a countdown of 0.01
    // falls to -0.04; two refills of 0.033 bring it to about 0.027, so n is 2.
    while (slot.flameCountdown <= 0.0f)
    {
        n++;
        slot.flameCountdown += intensity / FLAMES_PER_SECOND;
    }
    const CParticle* fragment = group->m_pParticle;
    // Flames grow with the fragment's mesh: a radius of 30 doubles them, and without a mesh the
    // factor is 1.
    const float k = (fragment && fragment->m_pObject) ? fragment->m_pObject->m_SphereA.radius / 15.0f : 1.0f;
    // The loop above ran at least once, so n isn't zero. The flames are spaced by an n-th of the
    // last move: a move of 30 with three flames puts them 10 apart.
    const FVEC3 step = (group->m_Position - group->m_PrevPosition) / float(n);
    for (int32_t i = 0; i < n; i++)
    {
        const FVEC3 point = group->m_Position + step * float(i);
        CParticle* flame = g_pParticleSystem->Spawn(point, PT_SCALEABLE_FLAME, nullptr);
        if (!flame)
            return;
        flame->SetSize(RandomFloatRange(40.0f, 100.0f) * k * intensity);
        flame->SetLifetime(
            uint32_t(RandomIntRange(int32_t(intensity * 100.0f), int32_t(intensity * 300.0f))));
        if (RandomIntBelow(10) == 0)
            g_pParticleSystem->Spawn(point, PT_ALPHA_SMOKE, nullptr);
    }
}

// Carries the fragment along with its group and fades it over the group's lifetime. The same fade
// factor is the intensity of the flames, so fire and fragment die down together.
void CAttachedEmitters::DebrisUpdateCallback(CParticleGroup* group)
{
    Slot* slot = SlotOf(group);
    CParticle* fragment = group ? group->m_pParticle : nullptr;
    const CParticleGroupManager* groups = g_pParticleGroupManager;
    const uint32_t now = groups ? groups->GetNow() : 0;
    if (fragment)
    {
        fragment->m_Position = group->m_Position;
        const float elapsed = float(now - group->m_StartTime2);
        // A lifetime of 0 is replaced by 1 to keep the division below defined.
        const float lifetime = group->m_Lifetime ? float(group->m_Lifetime) : 1.0f;
        const float f =
            std::clamp(fragment->m_FadeFactor - elapsed * fragment->m_FadeFactor / lifetime, 0.0f, 1.0f);
        if (slot && g_pAttachedEmitters)
            g_pAttachedEmitters->EmitFlames(*slot, f);
        // With a fade factor and base alpha of 1, a piece 1500 ms into a life of 3000 has f at 0.5
        // and an alpha of 127. Only the top byte of the colour is replaced.
        const uint32_t alpha = uint32_t(f * fragment->m_BaseAlpha * 255.0f) & 0xFFu;
        fragment->m_Colour = (fragment->m_Colour & 0x00FFFFFFu) | (alpha << 24);
    }
    if (slot)
        slot->key -= now;
}

// Has three outcomes: a fast piece that hits an instance bounces, any other hit lays the fragment
// down, and a call without a hit ends the piece. A landed piece keeps its slot until that last
// call.
void CAttachedEmitters::DebrisHitCallback(CParticleGroup* group, CollisionResult* hit)
{
    if (!group)
        return;
    if (hit && hit->instance && (group->m_Flags & PGFLAG_BOUNCES) && group->m_Speed > BOUNCE_SPEED)
    {
        float yaw = 0.0f;
        float pitch = 0.0f;
        HitNormalToAngles(*hit, group->m_PrevPosition, &yaw, &pitch);
        group->ReleaseTrail();
        group->Restart(hit->GetWorldPoint(), 0.6f, yaw, pitch);
        return;
    }
    CParticle* fragment = group->m_pParticle;
    if (fragment && hit)
    {
        // From here the fragment lives on its own: it gets a lifetime and PF_FADING because the
        // update callback can't reach it once the group lets go of it.
        fragment->SetLifetime(group->m_Lifetime);
        fragment->m_Flags = (fragment->m_Flags | PF_FADING) & ~PF_ROTATING;
        // Clearing these two angles lays the piece flat and keeps its heading; the 2 units of
        // height lift it off the surface.
        fragment->m_Angles.x = 0.0f;
        fragment->m_Angles.z = 0.0f;
        fragment->m_Position = hit->GetWorldPoint() + FVEC3(0.0f, 2.0f, 0.0f);
        // Detached so that the ReleaseParticle call at the group's end doesn't take the fragment
        // lying on the ground.
        group->m_pParticle = nullptr;
        return;
    }
    if (!hit)
    {
        group->ReleaseParticle();
        // The slot has to be looked up before the flag and the user data are cleared, since SlotOf
        // needs both.
        if (g_pAttachedEmitters)
            g_pAttachedEmitters->ReleaseSlot(SlotOf(group));
        group->m_Flags &= ~PGFLAG_DEBRIS;
        group->m_pUserData = nullptr;
    }
}

// Writes a record for every slot, used or not, so the block's size depends on the capacity alone.
// A record left at zero lacks SLOT_USED, and Load passes over it.
uint8_t* CAttachedEmitters::Save(uint8_t* cursor) const
{
    const CParticleGroupManager* groups = g_pParticleGroupManager;
    for (int32_t i = 0; i < m_Capacity; i++)
    {
        uint8_t* r = cursor + size_t(i) * SAVE_RECORD_SIZE;
        std::memset(r, 0, SAVE_RECORD_SIZE);
        const Slot* s = m_pSlots ? &m_pSlots[i] : nullptr;
        if (!s || !(s->flags & SLOT_USED) || !s->group || s->group->m_State == PGSTATE_FREE || !groups)
            continue;
        StoreLE32(r, s->key);
        r[4] = uint8_t(groups->IndexOf(s->group));
        // A slot's own index stands for no link, because 0 is a valid index.
        r[5] = uint8_t(s->link ? IndexOf(s->link) : i);
        r[6] = LevelIndex(s->level);
        // SLOT_BURNING isn't among the saved bits, so a restored piece no longer burns.
        r[7] = uint8_t(s->flags & (SLOT_USED | SLOT_LATEST | SLOT_TAGGED));
    }
    return cursor + size_t(m_Capacity) * SAVE_RECORD_SIZE;
}

// Rebuilds slots and counts from the records. The pool is emptied first, so it stays empty when
// the data is too short.
const uint8_t* CAttachedEmitters::Load(const uint8_t* cursor, const uint8_t* end)
{
    Clear();
    if (!cursor || !end || end < cursor || size_t(end - cursor) < size_t(m_Capacity) * SAVE_RECORD_SIZE)
    {
        LogError("CAttachedEmitters::Load", "the saved debris slots are cut short");
        return nullptr;
    }
    const CParticleGroupManager* groups = g_pParticleGroupManager;
    for (int32_t i = 0; i < m_Capacity && m_pSlots; i++)
    {
        const uint8_t* r = cursor + size_t(i) * SAVE_RECORD_SIZE;
        Slot& s = m_pSlots[i];
        CParticleGroup* group = groups ? groups->GetGroup(r[4]) : nullptr;
        // A record counts only if its group is marked as debris and already points at this very
        // slot; otherwise the slot stays free.
        if (!(r[7] & SLOT_USED) || !group || SlotOf(group) != &s)
            continue;
        s.flags = r[7] & (SLOT_USED | SLOT_LATEST | SLOT_TAGGED);
        s.key = LoadLE32(r);
        s.group = group;
        // The link may name a slot whose record comes later; its address is already fixed, so the
        // order doesn't matter.
        s.link = (r[5] != i) ? GetSlot(r[5]) : nullptr;
        s.level = LEVELS[std::min<uint8_t>(r[6], 4)];
        s.flameCountdown = 0.01f;
        m_Used++;
        if (s.flags & SLOT_TAGGED)
            m_Tagged++;
    }
    return cursor + size_t(m_Capacity) * SAVE_RECORD_SIZE;
}
