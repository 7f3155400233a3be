#pragma once
// One view of the world: eye and angles, lens, the projection, view, object and
// billboard matrices and the view volume used for culling. Projections are
// left-handed with the vertical field of view; depth runs 0 at near to 1 at far.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/ViewVolume.h"

#include <cstdint>

struct BSPHERE;
struct D3DVIEWPORT9;

class CCamera
{
public:
    CCamera();
    // A camera that goes away stops being the current one.
    ~CCamera();

    void Publish();
    static CCamera* GetCurrent();

    // Field of view in degrees; a near or far that is negative keeps the shared value.
    int32_t SetFov(float fovDegrees, float nearDistance, float farDistance);
    void SetView(const FVEC3& position, const FVEC3& angles);
    const _MATRIX& SetObjectMatrix(const FVEC3& position, const FVEC3& angles);
    const _MATRIX& GetBillboardMatrix(const FVEC3& point);
    void ResetObjectMatrix() { m_Object.Identity(); }

    void ApplyProjection() const;
    void ApplyView() const;
    void ApplyObjectMatrix() const;
    void ApplyBillboardMatrix() const;

    void SetFarDistance(float distance);
    float GetFarDistance() const { return m_FarRead; }
    float GetFov() const { return m_Fov; }
    float GetDefaultFov() const { return m_DefaultFov; }
    void SetDefaultFov(float degrees) { m_DefaultFov = degrees; }
    float GetHalfFovRadians() const { return m_HalfFovRadians; }
    const _MATRIX& GetProjectionMatrix() const { return m_Projection; }
    const _MATRIX& GetViewMatrix() const { return m_View; }
    const _MATRIX& GetObjectMatrix() const { return m_Object; }
    const CViewVolume& GetViewVolume() const { return m_ViewVolume; }
    float GetDetailScale() const { return m_DetailScale; }
    const FVEC3& GetPosition() const { return m_Position; }
    const FVEC3& GetAngles() const { return m_Angles; }
    const FVEC3& GetForward() const { return m_Forward; }
    const FVEC3& GetUp() const { return m_Up; }
    const FVEC3& GetRight() const { return m_Right; }
    float GetViewportWidth() const { return m_ViewportWidth; }
    float GetViewportHeight() const { return m_ViewportHeight; }

    // The viewport rectangle of the view being drawn (not owned), read by ProjectPoints.
    void SetViewport(const D3DVIEWPORT9* viewport) { m_pViewport = viewport; }

    void UpdateViewVolume();
    int32_t ContainsPoint(const FVEC3& point) const;
    int32_t TestSegment(const FVEC3& point, const FVEC3& direction) const;
    int32_t TestSphere(const BSPHERE& sphere, int32_t* crossing) const;
    bool IsBehindEye(const FVEC3& point) const;
    float GetPointScale(const FVEC3& point) const;

    // Screen x, y and depth per point; reciprocalW (when given) gets 1/w of the last point.
    void ProjectPoints(const FVEC3* points, FVEC3* out, int32_t count, float* reciprocalW) const;
    // Four floats per point: x/w + 1, 1 - y/w, z/w, 1/w.
    void ProjectTrailPoints(const FVEC3* points, float* out, int32_t count) const;

    // The near and far distances every projection is built with.
    static float GetSharedNear();
    static float GetSharedFar();

private:
    void UpdateDetailScale();

    FVEC3 m_Position;
    FVEC3 m_Angles;
    _MATRIX m_Projection;
    _MATRIX m_View;
    _MATRIX m_Object;
    _MATRIX m_Billboard;
    FVEC3 m_Forward;
    FVEC3 m_Up;
    FVEC3 m_Right;
    float m_DefaultFov;
    float m_Fov;
    float m_FovRadians;
    float m_HalfFovRadians;
    float m_CosHalfFov;
    float m_Near;
    float m_Far;
    float m_FarRead;
    float m_FarSquared;
    float m_ViewportWidth;
    float m_ViewportHeight;
    CViewVolume m_ViewVolume;
    const D3DVIEWPORT9* m_pViewport;
    float m_DetailScale;
};
