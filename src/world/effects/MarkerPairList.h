#pragma once
// The level's ladders: one entry per placed object whose model has a bottom
// and a top connector; soldiers look for the nearest ladder end to climb.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CHLO;
class CEnvInstance;

struct MarkerPair
{
    FVEC3 bottom; // connector 3, world space
    FVEC3 top;    // connector 4, world space
    float unused;
    float yaw;     // degrees, from the bottom point to the top point
    int32_t flags; // bit 0: skipped by the nearest-end search
    CHLO* owner;
};

struct MarkerPairList
{
    static constexpr int32_t CAPACITY = 20;
    // The top end is reached from this far below it.
    static constexpr float TOP_REACH = 193.1f;

    void Clear() { count = 0; }
    // 1, or 0 when the list is full.
    int32_t Add(const MarkerPair& entry);
    // The owner's model connectors 3 and 4, already in world space (null when
    // the model lacks one): without a bottom nothing is added and the result
    // is 1; a bottom without a top gives 0.
    int32_t AddFromObject(CHLO* owner, const FVEC3* bottom, const FVEC3* top);
    // The same with the connectors in the model's space, turned into world
    // space through the owner's instance.
    int32_t AddFromObject(CHLO* owner, const CEnvInstance& instance, const FVEC3* bottom, const FVEC3* top);
    // The same with connectors 3 (bottom) and 4 (top) of the instance's model.
    int32_t AddFromObject(CHLO* owner, const CEnvInstance& instance);
    // The distance to the nearest end; index -1 and distance 0 without entries.
    float FindNearestEnd(const FVEC3& point, int32_t* index, int32_t* end) const;

    MarkerPair entries[CAPACITY];
    int32_t count;
};

extern MarkerPairList g_LadderList;
