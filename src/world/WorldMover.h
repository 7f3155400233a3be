#pragma once
// What a soldier or vehicle moves with: a wanted direction and speed,
// gravity, pushes and one-off displacements turned into one collision-tested
// move per frame against the world, keeping the mover on its floor, letting
// it fall, reporting the landing with the fall height, and remembering the
// floor polygon under it.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;
struct FBSPPOLY;
struct _SURFACEPROP;
struct CollisionResult;

// Called on landing with the caller's data and the height fallen.
using MoverLandedCallback = void (*)(void* userData, float fallHeight);

enum : uint32_t
{
    MOVER_FLOOR_FOLLOWING = 0x1,
    MOVER_MODE_2 = 0x2,
    MOVER_NOT_RESTING = 0x4,
    MOVER_FORGET_FLOOR = 0x8,
    MOVER_MODE_CHANGED = 0x20,
    MOVER_PROBE_ALWAYS = 0x40,
    MOVER_FLOOR_CACHED = 0x80,
    MOVER_COLLIDES = 0x100,
    MOVER_DEFAULT_200 = 0x200,
    MOVER_FULL_STEP = 0x400,
    MOVER_PUSHED = 0x800,
    MOVER_BALLISTIC = 0x1000,
    MOVER_CLEAR_FLAGS = 0x761,
};

// Step results.
enum : int32_t
{
    MOVER_MOVED = 0,
    MOVER_LANDED = 1,
    MOVER_HIT = 2,
};

class CWorldMover
{
public:
    static constexpr int32_t MAX_SPHERES = 4;
    static constexpr int32_t MAX_FLOOR_ENTRIES = 4;

    struct Sphere
    {
        FVEC3 offset;
        float radius;
    };

    void Clear();
    void Reset();
    void SetMode(uint32_t bits);
    void SetLineTestFlags(uint32_t value) { m_LineTestFlags = value | 0x80; }
    void SetPoint(int32_t index, const FVEC3& offset, float radius);
    void SetPushVelocity(const FVEC3& velocity);
    void StampFloorTime();
    int32_t IsSettled() const { return (m_OnFloor && m_PushVelocity.y == 0.0f) ? 1 : 0; }
    FVEC3 GetDirection() const { return Normalised(m_LastDisplacement); }
    float GetSpeed() const { return Length(m_LastDisplacement); }
    _SURFACEPROP* GetFloorSurface() const;
    // Sphere index swept towards position + target (target relative to the
    // position) with the instance left out: 1 when it meets something.
    int32_t TestLineFromPoint(CEnvInstance* instance, int32_t index, const FVEC3& target);
    // One frame's move; MOVER_MOVED, MOVER_LANDED or MOVER_HIT. slideOut may be null.
    int32_t Step(CEnvInstance* instance, MoverLandedCallback landed, void* userData, uint32_t collisionMask,
                 float* slideOut);
    // The floor under the point: 1 with its surface id and height, 0 without
    // a test or without a floor (the cached surface id is still given).
    int32_t ProbeFloor(const FVEC3& point, int32_t* surfaceOut, float* floorHeightOut);
    // The height of the cached floor polygon under the point; 0 when the
    // point does not lie over it.
    int32_t ReprojectFloor(const FVEC3& point, float* heightOut);
    // Adds a world hit to the floor list: its polygon's surface id, its
    // instance and the polygon's normal in world space.
    void RecordFloorHit(const CollisionResult& hit);

    // Fields, in the order the design lists them.
    int32_t m_SphereCount;
    Sphere m_Spheres[MAX_SPHERES];
    FVEC3 m_Position;
    FVEC3 m_DirectionBias;
    FVEC3 m_SteeringVector;
    float m_SteeringWeight;
    FVEC3 m_ExtraDirection;
    float m_Unused;
    FVEC3 m_WantedDirection;
    float m_WantedSpeed;
    float m_MinimumSpeed;
    float m_LastStepLength;
    CEnvInstance* m_pZone;
    CEnvInstance* m_pFloorInstance;
    CEnvObject* m_pFloorObject;
    const FBSPPOLY* m_pFloorPolygon;
    FPLANE m_FloorPlane;
    int32_t m_FloorCount;
    int32_t m_FloorSurfaces[MAX_FLOOR_ENTRIES];
    FVEC3 m_FloorNormals[MAX_FLOOR_ENTRIES];
    CEnvInstance* m_pFloorInstances[MAX_FLOOR_ENTRIES];
    FVEC3 m_BallisticDirection;
    float m_BallisticSpeed;
    float m_FallSpeed;
    float m_LastFloorTime;
    int32_t m_OnFloor;
    float m_HeightAboveFloor;
    float m_FallStartHeight;
    float m_LastFallHeight;
    FVEC3 m_OneStepDisplacement;
    float m_Gravity;
    int32_t m_StillnessCounter;
    _SURFACEPROP* m_pFloorSurface;
    FVEC3 m_LastDisplacement;
    FVEC3 m_LastMovement;
    FVEC3 m_PushVelocity;
    uint32_t m_Flags;
    uint32_t m_LineTestFlags;

private:
    void AddFloorEntry(int32_t surface, CEnvInstance* instance, const FVEC3& normal);
    void Settle(float now);
};
