/*
 * Plays one animation on a layer. SetAnim picks the animation and start frame; SetLoops follows
 * it, since a loop count is stored only while an animation is set. Step then moves the frame,
 * charges the loop counter and wraps or ends the layer, and FireEvents calls the handlers of
 * events the current time has reached. They share m_Flags, m_Frame and the event cursor: PLAYING
 * gates both movement and events, and a wrap rewinds the cursor.
 */
#include "anim/AnimLayer.h"

#include "anim/Anim.h"
#include "anim/ModelNode.h"

void CAnimLayer::CreateRemapTable(int32_t count)
{
    // A negative count gives an empty table; otherwise joint i starts on track i until BuildRemap
    // matches by name.
    m_Remap.resize(size_t(count < 0 ? 0 : count));
    for (size_t i = 0; i < m_Remap.size(); ++i)
        m_Remap[i] = uint16_t(i);
}

// Each search starts just after the previous match and wraps round, so a chain in track order
// finds its track at the first compare. With no animation, the joints reached here become
// ANIM_REMAP_NONE; entries no node refers to keep their old value.
void CAnimLayer::BuildRemap(const CEnvObject* nodes, const CAnim* anim)
{
    const int32_t tracks = anim ? int32_t(anim->m_Tracks.size()) : 0;
    int32_t start = 0, matched = 0;
    for (const CEnvObject* node = nodes; node; node = node->m_pNextLevel)
    {
        const int32_t j = node->m_NodeIndex;
        if (j < 0 || j >= int32_t(m_Remap.size()))
            continue;
        m_Remap[size_t(j)] = ANIM_REMAP_NONE;
        if (matched >= tracks)
            continue;
        int32_t found = -1;
        for (int32_t t = start; t < tracks && found < 0; ++t)
            if (anim->m_Tracks[size_t(t)].m_NameHash == node->m_NodeHash)
                found = t;
        for (int32_t t = 0; found < 0 && t < start; ++t)
            if (anim->m_Tracks[size_t(t)].m_NameHash == node->m_NodeHash)
                found = t;
        if (found >= 0 && found < ANIM_REMAP_NONE)
        {
            m_Remap[size_t(j)] = uint16_t(found);
            ++matched;
            // With 4 tracks, a match on track 3 sends the next search back to track 0.
            start = (found + 1) % tracks;
        }
    }
}

int32_t CAnimLayer::SetAnim(const CAnim* anim, float f)
{
    if (anim)
    {
        // An animation without frames starts at frame 0 (reducing by a count
        // of 0 would never end).
        const int32_t count = anim->m_FrameCount;
        // The negated test also turns a NaN start frame into 0.
        if (count < 1 || !(f >= 0.0f))
            f = 0.0f;
        else if (f >= float(count))
        {
            // Drops whole lengths at once: with 30 frames, 65 becomes 65 - 30 * 2 = 5. The check
            // below catches rounding that lands outside the range.
            f -= float(count) * float(int64_t(f / float(count)));
            if (f >= float(count) || f < 0.0f)
                f = 0.0f;
        }
        m_Flags &= uint8_t(~(WRAPPED | ENDED));
        m_pAnim = anim;
        m_StartFrame = m_Frame = f;
        m_FrameRate = anim->m_FramesPerSecond;
        m_Flags |= PLAYING;
        m_PassCounted = 0;
        m_EndPending = 0;
        ResetEventCursor();
    }
    else
    {
        m_Flags &= uint8_t(~PLAYING);
        m_Flags |= ENDED;
        m_pAnim = nullptr;
        m_EventCursor = -1;
        m_PassCounted = 0;
        m_EndPending = 0;
    }
    return 1;
}

void CAnimLayer::SetLoops(int32_t loops, int32_t clearAtEnd)
{
    if (m_pAnim)
    {
        // A single frame is its own last frame, so each Step uses up a loop. A count of 0 would
        // run out on the first Step; 2 goes to 1, 0, -1 and runs out on the third.
        m_Loops = (loops == 0 && m_pAnim->m_FrameCount <= 1 && clearAtEnd == 1) ? 2 : loops;
        m_Flags |= PLAYING;
        m_EndPending = 0;
    }
    if (clearAtEnd)
        m_Flags |= CLEAR_AT_END;
    else
        m_Flags &= uint8_t(~CLEAR_AT_END);
}

// changed is set but not cleared here, so the caller must zero it first.
int32_t CAnimLayer::Step(float dt, int32_t& changed)
{
    int32_t report = 0;
    if (m_Flags & HOLDING)
    {
        m_HoldTime -= dt;
        if (m_HoldTime < 0.0f)
        {
            m_Priority = 0;
            m_HoldTime = 0.0f;
            m_Flags &= uint8_t(~HOLDING);
            report = 1;
        }
    }
    m_Advance = 0.0f;
    if (!(m_Flags & PLAYING) || !m_pAnim)
        return report;
    const float before = m_Frame;
    const int32_t count = m_pAnim->m_FrameCount;
    if (m_Loops != ANIM_LOOP_FROZEN)
    {
        if (count <= 1)
            m_Frame = 0.0f;
        else
        {
            m_Advance = dt * m_FrameRate;
            m_Frame += m_Advance;
        }
    }
    const float last = float(count - 1);
    if (m_Loops != ANIM_LOOP_FROZEN && m_Frame >= last)
    {
        // The counter drops once per pass over the last frame, however many
        // steps the pass spends there.
        int32_t end = m_EndPending;
        // With 30 frames the pass lasts from frame 29 up to 30. A count of 0 drops to -1 on
        // arrival and ends the layer, so n loops give n + 1 plays.
        if (!end && !m_PassCounted)
        {
            m_PassCounted = 1;
            if (m_Loops != ANIM_LOOP_FOREVER && --m_Loops < 0)
                end = 1;
        }
        if (end)
        {
            m_Loops = 0;
            m_Frame = last < 0.0f ? 0.0f : last;
            changed = 1;
            // While a joint blends, the layer stays PLAYING on its last frame. m_EndPending brings
            // the next Step back here without charging the loops again.
            if (m_Flags & BLENDING)
            {
                m_EndPending = 1;
                return report;
            }
            m_EndPending = 0;
            m_Flags &= uint8_t(~PLAYING);
            m_Flags |= ENDED;
            if (m_Flags & CLEAR_AT_END)
            {
                SetAnim(nullptr, 0.0f);
                return 1;
            }
            return report;
        }
        if (count > 1)
        {
            m_Flags |= WRAPPED;
            if (m_Frame >= float(count))
            {
                m_Frame -= float(count) * float(int64_t(m_Frame / float(count)));
                if (m_Frame >= float(count) || m_Frame < 0.0f)
                    m_Frame = 0.0f;
                m_PassCounted = 0;
                ResetEventCursor();
            }
        }
        else
            m_PassCounted = 0;
    }
    if (m_Frame != before)
        changed = 1;
    return report;
}

void CAnimLayer::ResetEventCursor()
{
    m_EventCursor = m_pAnim && !m_pAnim->m_Events.empty() ? 0 : -1;
}

void CAnimLayer::FireEvents(CAnimInstance* instance)
{
    if (!(m_Flags & PLAYING) || !m_pAnim)
        return;
    // Times in seconds need a rate; an animation without one counts in frames.
    const float t = (m_pAnim->m_EventTimeMode != 0 && m_FrameRate > 0.0f) ? m_Frame / m_FrameRate : m_Frame;
    const std::vector<AnimEvent>& events = m_pAnim->m_Events;
    // The events must be sorted by time, because the loop stops at the first one not yet due. One
    // call can fire several.
    while (m_EventCursor >= 0 && m_EventCursor < int32_t(events.size()) &&
           t >= events[size_t(m_EventCursor)].time)
    {
        const AnimEvent& e = events[size_t(m_EventCursor)];
        if (e.handler)
            e.handler(const_cast<AnimEvent*>(&e), instance);
        ++m_EventCursor;
        if (m_EventCursor >= int32_t(events.size()))
            m_EventCursor = -1;
    }
    // When time runs backwards after the last event, the list is armed again; its events can fire
    // from the next call on.
    if (m_EventCursor < 0 && t < m_LastEventTime)
        ResetEventCursor();
    m_LastEventTime = t;
}
