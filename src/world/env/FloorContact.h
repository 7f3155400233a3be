#pragma once
// One floor polygon under a point, re-projected cheaply each frame: the
// player camera and the soldiers' ground-position queries keep one.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CEnvObject;
struct FBSPPOLY;
struct CollisionResult;

class CFloorContact
{
public:
    CFloorContact();
    void Clear();
    void SetFromHit(const CollisionResult& hit);
    // 1 with the floor height under the point; 0 when off the polygon (which
    // is then forgotten), without a polygon, or on a frame this contact skips.
    int32_t Update(const FVEC3& point, float* heightOut);
    // The ray from the first point through the second onto the floor: 1 with
    // the world point when it lies on the polygon.
    int32_t UpdateSegment(const FVEC3& from, const FVEC3& to, FVEC3* pointOut);

    int32_t m_Id;
    FPLANE m_Plane;
    CEnvInstance* m_pInstance;
    CEnvObject* m_pObject;
    const FBSPPOLY* m_pPolygon;

    // Contacts made since the program started.
    static int32_t s_Count;

private:
    int32_t SkipsThisFrame() const;
};

// The point taken down onto the polygon (in the instance's space) along the
// instance's down direction, in world space: 1 when the point lies over it.
int32_t ProjectPointOntoFloor(const CEnvInstance& instance, const FBSPPOLY& polygon, const FPLANE& plane,
                              const FVEC3& point, FVEC3& out);
