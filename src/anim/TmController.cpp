/*
 * Plays key tracks on joints through entries of a joint override list. CTmController::Update()
 * runs its players in turn; each applies the next key when its time has come, eases the current
 * values towards the targets and writes one matrix to the entries of its channels. Give a player
 * its list with Bind(), then its track with SetTrack(), then call ResetToDefaults() for the first
 * key and the time base. Track, list and instance are plain pointers that must outlive the
 * updates.
 */
#include "anim/TmController.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/Random.h"
#include "anim/AnimInstance.h"

namespace
{
const QUATERNION kRestRotation{0.0f, 0.0f, 0.0f, 1.0f};
const FVEC3 kRestPosition{0.0f, 0.0f, 0.0f};
const FVEC3 kRestScale{1.0f, 1.0f, 1.0f};
} // namespace

// The clock counts milliseconds: 2500 gives 2.5. Without a clock the time is 0.
float TmClockSeconds(const CGameClock* clock)
{
    return clock ? float(clock->m_Time) / 1000.0f : 0.0f;
}

void CTmTrackPlayer::Bind(CAnimInstance* instance, JointOverrideList* list)
{
    m_pInstance = instance;
    m_pList = list;
    if (instance)
        instance->SetJointOverrides(list);
}

void CTmTrackPlayer::SetChannelCount(int32_t n)
{
    m_ChannelCount = n < 0 ? 0 : n > TM_PLAYER_CHANNELS ? TM_PLAYER_CHANNELS : n;
}

// Leaves m_ChannelCount and the list's count alone: the channel is written only when
// m_ChannelCount exceeds i, and the pose applies the entry only when the list's count exceeds
// entryNumber.
void CTmTrackPlayer::SetChannel(int32_t i, int32_t entryNumber, uint32_t jointHash)
{
    if (i < 0 || i >= TM_PLAYER_CHANNELS || entryNumber < 0 || entryNumber >= JOINT_OVERRIDE_CAPACITY)
        return;
    m_ChannelEntries[i] = entryNumber;
    m_ChannelHashes[i] = jointHash;
}

// For a usable track m_NextKey is left as it was, so call ResetToDefaults() afterwards to make it
// index the new keys.
void CTmTrackPlayer::SetTrack(const CTmKeyTrack* track)
{
    m_pTrack = track;
    if (!track || (track->flags & TMKEY_DISABLED_OR_RESTART))
    {
        m_CurrentKey = m_NextKey = -1;
        return;
    }
    // Only RUNNING survives from the player; the other bits come from the track. Track flags 0x9
    // on a stopped player give 0x1, REPEAT alone.
    m_PlayerFlags = (track->flags & ~RUNNING) | (m_PlayerFlags & RUNNING);
    m_DelayMin = track->delayMin;
    m_DelayMax = track->delayMax;
    // A player drives at most two channels; each channel keeps the entry of
    // the list it took first, so binding track after track never runs the
    // list past its ten entries.
    int32_t wanted = track->ChannelCount();
    if (wanted > TM_PLAYER_CHANNELS)
        wanted = TM_PLAYER_CHANNELS;
    int32_t channels = 0;
    for (int32_t i = 0; i < wanted; ++i)
    {
        if (m_ChannelEntries[i] < 0)
        {
            // A full list ends the loop with fewer channels: at count 9, channel 0 takes entry 9
            // and channel 1 gets none.
            if (!m_pList || m_pList->count < 0 || m_pList->count >= JOINT_OVERRIDE_CAPACITY)
                break;
            m_ChannelEntries[i] = m_pList->count++;
        }
        m_ChannelHashes[i] = track->jointHashes[size_t(i)];
        ++channels;
    }
    m_ChannelCount = channels;
}

int32_t CTmTrackPlayer::NextUsableKey(int32_t from) const
{
    if (!m_pTrack)
        return -1;
    for (int32_t k = from; k < int32_t(m_pTrack->keys.size()); ++k)
        if (!(m_pTrack->keys[size_t(k)].flags & TMKEY_SKIPPED))
            return k;
    return -1;
}

void CTmTrackPlayer::ResetToDefaults(const CGameClock* clock)
{
    m_RotCurrent = m_RotStart = kRestRotation;
    m_PosCurrent = m_PosStart = kRestPosition;
    m_ScaleCurrent = m_ScaleStart = kRestScale;
    m_TimeBase = TmClockSeconds(clock);
    m_NextKey = NextUsableKey(0);
    m_CurrentKey = -1;
    m_Flags &= ~TRANSITION_FINISHED;
    m_PlayerFlags &= ~FINISHED;
}

void CTmTrackPlayer::SetRotationTarget(const QUATERNION& q)
{
    // A key that interrupts a transition starts from the value reached so far.
    m_RotStart = m_RotCurrent;
    m_RotTarget = q;
}

void CTmTrackPlayer::SetPositionTarget(const FVEC3& v)
{
    m_PosStart = m_PosCurrent;
    m_PosTarget = v;
}

void CTmTrackPlayer::SetScaleTarget(const FVEC3& v)
{
    m_ScaleStart = m_ScaleCurrent;
    m_ScaleTarget = v;
}

// Borrows the key's angle conversion and changes only the current value: a running Evaluate() with
// TMKEY_ROTATION set overwrites it.
void CTmTrackPlayer::SetRotation(const FVEC3& angles, int32_t remap)
{
    CTmKey key;
    key.flags = remap ? (m_Flags & TMKEY_AXIS_BITS) : 0;
    key.SetRotationFromAngles(angles);
    m_RotCurrent = key.rotation;
}

void CTmTrackPlayer::SetRestartAtEnd(int32_t on)
{
    // In m_Flags this bit means restart; the same bit in the track's flags disables the track.
    if (on)
        m_Flags |= TMKEY_DISABLED_OR_RESTART;
    else
        m_Flags &= ~TMKEY_DISABLED_OR_RESTART;
}

// Clock time goes on while stopped: a 2 s transition stopped after 0.5 s and resumed 1 s later
// continues at 1.5 / 2 = 0.75. Update() also keeps applying keys meanwhile.
void CTmTrackPlayer::SetRunning(int32_t on)
{
    if (on)
        m_PlayerFlags |= RUNNING;
    else
        m_PlayerFlags &= ~RUNNING;
}

// Keeps m_TimeBase, unlike ResetToDefaults(), so keys whose time has passed are applied again, one
// per Update().
void CTmTrackPlayer::Rewind(int32_t markFinished)
{
    m_CurrentKey = -1;
    m_NextKey = NextUsableKey(0);
    if (markFinished)
        m_PlayerFlags |= FINISHED;
    else
        m_PlayerFlags &= ~FINISHED;
}

void CTmTrackPlayer::ApplyDefaults(const CGameClock* clock)
{
    if (!(m_Flags & TMKEY_ROTATION))
        m_RotTarget = kRestRotation;
    if (!(m_Flags & TMKEY_POSITION))
        m_PosTarget = kRestPosition;
    if (!(m_Flags & TMKEY_SCALE))
        m_ScaleTarget = kRestScale;
    m_Flags &= ~TRANSITION_FINISHED;
    m_StartTime = TmClockSeconds(clock);
}

void CTmTrackPlayer::Start(const CGameClock* clock, float duration)
{
    // With both indices at -1, Update() applies no key until ResetToDefaults() or Rewind() picks
    // one.
    m_CurrentKey = m_NextKey = -1;
    m_Duration = duration;
    ResetCurve(0.2f, 0.2f);
    SetRotationTarget(kRestRotation);
    SetPositionTarget(kRestPosition);
    SetScaleTarget(kRestScale);
    ApplyDefaults(clock);
    m_PlayerFlags &= ~FINISHED;
}

void CTmTrackPlayer::ApplyKey(const CGameClock* clock, const CTmKey& key)
{
    // The axis bits must be in place before TmRemapVector() uses m_Flags below; the assignment
    // also drops the previous key's other bits.
    m_Flags = key.flags & TMKEY_AXIS_BITS;
    m_Curve = key.curve;
    m_Duration = key.duration;
    m_StartTime = TmClockSeconds(clock);
    if (key.flags & TMKEY_ROTATION)
    {
        SetRotationTarget(key.rotation);
        m_Flags |= TMKEY_ROTATION;
        // Without this reset, a last value of 1 followed by 0.1 would give d = -0.9 in Evaluate()
        // and count as a falling curve.
        m_LastEased = 0.0f;
    }
    if (key.flags & TMKEY_POSITION)
    {
        SetPositionTarget(TmRemapVector(m_Flags, key.position));
        m_Flags |= TMKEY_POSITION;
        m_LastEased = 0.0f;
    }
    if (key.flags & TMKEY_SCALE)
    {
        SetScaleTarget(TmRemapVector(m_Flags, key.scale));
        m_Flags |= TMKEY_SCALE;
        m_LastEased = 0.0f;
    }
    SetRestartAtEnd((key.flags & TMKEY_DISABLED_OR_RESTART) != 0);
    m_Flags &= ~TRANSITION_FINISHED;
}

void CTmTrackPlayer::Update(const CGameClock* clock)
{
    if (!m_pTrack || (m_pTrack->flags & TMKEY_DISABLED_OR_RESTART))
        return;
    const float now = TmClockSeconds(clock);
    if (!(m_PlayerFlags & RUNNING))
        m_LastTime = 0.0f;
    else if (!((m_PlayerFlags & FINISHED) && (m_Flags & TRANSITION_FINISHED)))
        m_LastTime = now;
    if (m_NextKey >= 0)
    {
        const CTmKey& key = m_pTrack->keys[size_t(m_NextKey)];
        // Key times count from m_TimeBase: with a base of 10 s, a key at 2.5 s starts once the
        // clock reaches 12.5 s. At most one key is applied per call.
        if (now - m_TimeBase >= key.time)
        {
            ApplyKey(clock, key);
            m_CurrentKey = m_NextKey;
            m_NextKey = NextUsableKey(m_NextKey + 1);
        }
    }
    else if (m_CurrentKey >= 0)
    {
        // A repeat waits for the last transition to end, which does not happen while that key's
        // restart bit is set.
        if ((m_Flags & TRANSITION_FINISHED) && (m_PlayerFlags & REPEAT))
        {
            m_Flags &= ~TRANSITION_FINISHED;
            ResetToDefaults(clock);
            // Moving the base ahead makes now - m_TimeBase negative during the wait: after a 3 s
            // delay, a key at 1 s starts 4 s from now.
            if (m_DelayMin >= 0.0f)
                m_TimeBase += m_DelayMax > m_DelayMin ? RandomFloatRange(m_DelayMin, m_DelayMax) : m_DelayMin;
        }
        else
            m_PlayerFlags |= FINISHED;
    }
    // A finished transition is not evaluated again; its last matrix stays in the list.
    if (m_pList && !(m_Flags & TRANSITION_FINISHED))
        Evaluate(clock, (m_PlayerFlags & RUNNING) != 0);
}

void CTmTrackPlayer::Evaluate(const CGameClock* clock, int32_t running)
{
    _MATRIX m;
    m.Identity();
    if (running)
    {
        const float now = TmClockSeconds(clock);
        // A transition of no length is over as soon as it starts.
        const float e = m_Duration > 0.0f ? (now - m_StartTime) / m_Duration : 2.0f;
        float t;
        if (e > 1.0f)
        {
            if (m_Flags & TMKEY_DISABLED_OR_RESTART)
            {
                // The next round runs from rest to the same target, counted from now; time past
                // the end is dropped.
                m_StartTime = now;
                m_RotStart = kRestRotation;
                m_PosStart = kRestPosition;
                m_ScaleStart = kRestScale;
                t = 0.0f;
            }
            else
            {
                t = 1.0f;
                m_Flags |= TRANSITION_FINISHED;
            }
        }
        else
            t = e < 0.0f ? 0.0f : e;
        const float f = m_Curve.Evaluate(t);
        const float d = t > 0.0f ? f - m_LastEased : 0.0f;
        m_LastEased = f;
        // When the eased value falls, the parts are blended from rest, not from their start. With
        // rest 0, start 4, target 10 and f going from 0.8 to 0.6, d is -0.2 and the position is 0
        // + 10 * 0.6 = 6, where the start would give 7.6.
        const int32_t fromRest = d < 0.0f || t >= 1.0f;
        if (m_Flags & TMKEY_ROTATION)
            QuaternionSlerp(fromRest && t < 1.0f ? kRestRotation : m_RotStart, m_RotTarget, f, m_RotCurrent);
        if (m_Flags & TMKEY_POSITION)
        {
            const FVEC3 src = fromRest && t < 1.0f ? kRestPosition : m_PosStart;
            m_PosCurrent = src + (m_PosTarget - src) * f;
        }
        if (m_Flags & TMKEY_SCALE)
        {
            const FVEC3 src = fromRest && t < 1.0f ? kRestScale : m_ScaleStart;
            m_ScaleCurrent = src + (m_ScaleTarget - src) * f;
        }
    }
    // A stopped player gets here too and writes its current values; a part without its flag adds
    // nothing to the identity matrix.
    if (m_Flags & TMKEY_ROTATION)
        m.FromQuaternion(m_RotCurrent);
    if (m_Flags & TMKEY_POSITION)
        m.SetTranslation(m_PosCurrent);
    if (m_Flags & TMKEY_SCALE)
        for (int r = 0; r < 3; ++r)
        {
            m.m[r][0] *= r == 0 ? m_ScaleCurrent.x : 1.0f;
            m.m[r][1] *= r == 1 ? m_ScaleCurrent.y : 1.0f;
            m.m[r][2] *= r == 2 ? m_ScaleCurrent.z : 1.0f;
        }
    if (!m_pList)
        return;
    for (int32_t i = 0; i < m_ChannelCount; ++i)
    {
        const int32_t entry = m_ChannelEntries[i];
        if (entry < 0 || entry >= JOINT_OVERRIDE_CAPACITY)
            continue;
        m_pList->entries[entry].matrix = m;
        m_pList->entries[entry].hash = m_ChannelHashes[i];
        m_pList->entries[entry].active = 1;
    }
}

CTmTrackPlayer* CTmController::AddTrack(const char* name)
{
    CTmTrackPlayer* p = AddPausedTrack(name);
    if (p)
        p->SetRunning(1);
    return p;
}

CTmTrackPlayer* CTmController::AddPausedTrack(const char* name)
{
    // The controller owns the player until Purge(). Adding at the tail makes GetTrack() count in
    // the order of adding.
    CTmTrackPlayer* p = TrackedNew<CTmTrackPlayer>("CTmController::AddTrack", 63).release();
    if (!p)
        return nullptr;
    p->m_NameHash = HashStringNoCase(name ? name : "");
    if (m_pLast)
        m_pLast->m_pNext = p;
    else
        m_pFirst = p;
    m_pLast = p;
    ++m_TrackCount;
    return p;
}

CTmTrackPlayer* CTmController::GetTrack(int32_t n) const
{
    CTmTrackPlayer* p = n < 0 ? nullptr : m_pFirst;
    for (int32_t i = 0; p && i < n; ++i)
        p = p->m_pNext;
    return p;
}

void CTmController::Update(const CGameClock* clock)
{
    for (CTmTrackPlayer* p = m_pFirst; p; p = p->m_pNext)
        p->Update(clock);
    if (m_pFirst && m_pInstance)
        m_pInstance->Invalidate();
}

// Frees only the players: the override entries they wrote stay active in the list.
void CTmController::Purge()
{
    while (m_pFirst)
    {
        CTmTrackPlayer* next = m_pFirst->m_pNext;
        TrackedDelete("CTmController::Purge", m_pFirst);
        m_pFirst = next;
    }
    m_pLast = nullptr;
    m_pInstance = nullptr;
    m_TrackCount = 0;
}
