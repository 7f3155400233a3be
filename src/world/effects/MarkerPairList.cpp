/*
 * Keeps a fixed list of ladders as pairs of world-space end points and finds the end closest to a
 * given point. The AddFromObject overloads hand on to one another: the model's connectors are
 * looked up, the instance turns them into world space, and the last step works out the yaw and
 * stores the entry through Add. A missing connector travels down that chain as a null pointer. The
 * search works on the stored points alone, so an entry does not follow its object if that moves
 * later.
 */
#include "world/effects/MarkerPairList.h"

#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"

#include <cmath>

MarkerPairList g_LadderList = {};

int32_t MarkerPairList::Add(const MarkerPair& entry)
{
    if (count < 0 || count >= CAPACITY)
        return 0;
    entries[count++] = entry;
    return 1;
}

int32_t MarkerPairList::AddFromObject(CHLO* owner, const FVEC3* bottom, const FVEC3* top)
{
    if (!bottom)
        return 1;
    if (!top)
        return 0;
    MarkerPair entry = {};
    entry.bottom = *bottom;
    entry.top = *top;
    FVEC3 angles;
    GetAnglesBetweenPoints(*top, *bottom, angles);
    entry.yaw = angles.y;
    entry.flags = 0;
    entry.owner = owner;
    return Add(entry);
}

int32_t MarkerPairList::AddFromObject(CHLO* owner, const CEnvInstance& instance, const FVEC3* bottom,
                                      const FVEC3* top)
{
    if (!bottom)
        return 1;
    if (!top)
        return 0;
    FVEC3 worldBottom, worldTop;
    instance.TransformPoint(*bottom, worldBottom);
    instance.TransformPoint(*top, worldTop);
    return AddFromObject(owner, &worldBottom, &worldTop);
}

int32_t MarkerPairList::AddFromObject(CHLO* owner, const CEnvInstance& instance)
{
    FVEC3 bottom, top;
    const CEnvObject* model = instance.m_pObject;
    // An instance without a model counts as one without a bottom connector: nothing is added and
    // the result is still 1.
    const bool hasBottom = model && model->GetConnectorPosition(3, bottom);
    const bool hasTop = model && model->GetConnectorPosition(4, top);
    return AddFromObject(owner, instance, hasBottom ? &bottom : nullptr, hasTop ? &top : nullptr);
}

float MarkerPairList::FindNearestEnd(const FVEC3& point, int32_t* index, int32_t* end) const
{
    int32_t bestIndex = -1;
    int32_t bestEnd = 0;
    float best = 0.0f;
    for (int32_t i = 0; i < count && i < CAPACITY; ++i)
    {
        const MarkerPair& e = entries[i];
        if (e.flags & 1)
            continue;
        // A top at y 500 is measured from y 306.9.
        const FVEC3 raisedTop(e.top.x, e.top.y - TOP_REACH, e.top.z);
        const FVEC3 ends[2] = {e.bottom, raisedTop};
        for (int32_t which = 0; which < 2; ++which)
        {
            const FVEC3 d = point - ends[which];
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // The strict comparison lets the earlier entry win a tie, and the bottom win over the
            // top of the same ladder.
            if (bestIndex < 0 || distance < best)
            {
                best = distance;
                bestIndex = i;
                bestEnd = which;
            }
        }
    }
    if (index)
        *index = bestIndex;
    if (end)
        *end = bestEnd;
    return bestIndex < 0 ? 0.0f : best;
}
