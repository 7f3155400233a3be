/*
 * Builds the matrices of one view and answers culling and projection questions with them. SetFov,
 * SetView and SetObjectMatrix keep their results in the camera; the Apply methods send them on
 * through the installed device link and do nothing without one. Near and far distances are shared
 * by all cameras, so SetFov on one camera changes what the next projection of another is built
 * with. The visibility tests read the stored view volume, so call UpdateViewVolume after changing
 * the lens or the position.
 */
#include "render/Camera.h"

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "platform/d3d9/D3D9.h"
#include "render/CameraDevice.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr float kDegToRad = 0.017453292f;
constexpr float kSegmentTestLength = 100000.0f;

float s_SharedNear = 8.0f;
float s_SharedFar = 1000.0f;
CCamera* s_pCurrentCamera = nullptr;
const CameraDeviceLink* s_pDeviceLink = nullptr;

bool DeviceExists()
{
    return s_pDeviceLink && s_pDeviceLink->DeviceExists && s_pDeviceLink->DeviceExists();
}

struct Clip
{
    float x, y, z, w;
};

Clip TransformToClip(const _MATRIX& m, const FVEC3& p)
{
    Clip c;
    c.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    c.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    c.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    c.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    return c;
}

} // namespace

void SetCameraDeviceLink(const CameraDeviceLink* link)
{
    s_pDeviceLink = link;
}

const CameraDeviceLink* GetCameraDeviceLink()
{
    return s_pDeviceLink;
}

float CCamera::GetSharedNear()
{
    return s_SharedNear;
}

float CCamera::GetSharedFar()
{
    return s_SharedFar;
}

CCamera::CCamera()
{
    // The zero fill also wipes what the member constructors set up, so the view volume is assigned
    // afresh right after it. The viewport size must be in place before SetFov, which divides by
    // the width.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_ViewVolume = CViewVolume();
    m_ViewportWidth = 640.0f;
    m_ViewportHeight = 480.0f;
    m_Near = 8.0f;
    m_Far = 10000.0f;
    m_FarRead = 10000.0f;
    SetFov(70.0f, 8.0f, 10000.0f);
    m_DefaultFov = 70.0f;
    SetFarDistance(10000.0f);
    m_Object.Identity();
    SetView(FVEC3(0.0f, 0.0f, 0.0f), FVEC3(0.0f, 0.0f, 0.0f));
    UpdateViewVolume();
    if (DeviceExists())
    {
        if (s_pDeviceLink->SetDeviceProjection)
            s_pDeviceLink->SetDeviceProjection(&m_Projection);
        if (s_pDeviceLink->SetDeviceView)
            s_pDeviceLink->SetDeviceView(&m_View);
        if (s_pDeviceLink->SetDeviceWorld)
            s_pDeviceLink->SetDeviceWorld(&m_Object);
    }
}

CCamera::~CCamera()
{
    if (s_pCurrentCamera == this)
        s_pCurrentCamera = nullptr;
}

void CCamera::Publish()
{
    s_pCurrentCamera = this;
}

CCamera* CCamera::GetCurrent()
{
    return s_pCurrentCamera;
}

int32_t CCamera::SetFov(float fovDegrees, float nearDistance, float farDistance)
{
    m_Fov = fovDegrees;
    m_Near = nearDistance;
    if (nearDistance >= 0.0f)
        s_SharedNear = nearDistance;
    if (farDistance >= 0.0f)
        s_SharedFar = farDistance;

    if (s_pDeviceLink && s_pDeviceLink->GetViewport)
        if (const D3DVIEWPORT9* vp = s_pDeviceLink->GetViewport())
        {
            m_ViewportWidth = float(vp->Width);
            m_ViewportHeight = float(vp->Height);
        }

    m_FovRadians = fovDegrees * kDegToRad;
    m_HalfFovRadians = m_FovRadians * 0.5f;
    m_CosHalfFov = std::cos(m_HalfFovRadians);

    const float n = s_SharedNear;
    const float f = s_SharedFar;
    const float s = std::sin(m_HalfFovRadians);
    // Equal distances would divide by zero in q, and a zero angle in cot. On this return the
    // projection and detail scale keep their former values, though the angle, distances and
    // viewport size have already changed.
    if (std::fabs(f - n) < 0.01f || std::fabs(s) < 0.01f)
        return 0;

    const float cot = std::cos(m_HalfFovRadians) / s;
    // With near 8 and far 10000, q is about 1.0008 and the offset about -8.0064: a depth of 8
    // gives z 0, and a depth of 10000 gives z equal to w, so 1 after the divide.
    const float q = f / (f - n);
    std::memset(&m_Projection, 0, sizeof m_Projection);
    m_Projection.m[0][0] = cot * m_ViewportHeight / m_ViewportWidth;
    m_Projection.m[1][1] = cot;
    m_Projection.m[2][2] = q;
    m_Projection.m[2][3] = 1.0f;
    m_Projection.m[3][2] = -n * q;
    UpdateDetailScale();
    return 1;
}

void CCamera::UpdateDetailScale()
{
    float width = m_ViewportWidth, height = m_ViewportHeight;
    if (s_pDeviceLink && s_pDeviceLink->GetBackBufferSize)
        s_pDeviceLink->GetBackBufferSize(&width, &height);
    // Area ratio times the larger axis ratio: a 1280 x 960 back buffer over a 640 x 480 viewport
    // gives 2 * 2 * 2 = 8, equal sizes give 1.
    const float a = width / m_ViewportWidth;
    const float b = height / m_ViewportHeight;
    m_DetailScale = a * b * (a > b ? a : b);
}

void CCamera::SetView(const FVEC3& position, const FVEC3& angles)
{
    m_View.Identity();
    m_View.SetTranslation(-position);
    m_View.RotateY(angles.y);
    m_View.RotateX(angles.x);
    m_View.RotateZ(angles.z);
    m_Position = position;
    m_Angles = angles;
    // The axes are read from the columns, because a row vector times the matrix takes its dot
    // product with each column: column 2 gives view depth, so it is the forward direction in world
    // space.
    m_Forward = FVEC3(m_View.m[0][2], m_View.m[1][2], m_View.m[2][2]);
    m_Up = FVEC3(m_View.m[0][1], m_View.m[1][1], m_View.m[2][1]);
    m_Right = FVEC3(m_View.m[0][0], m_View.m[1][0], m_View.m[2][0]);
}

const _MATRIX& CCamera::SetObjectMatrix(const FVEC3& position, const FVEC3& angles)
{
    m_Object.Identity();
    m_Object.RotateY(angles.y);
    m_Object.RotateX(angles.x);
    m_Object.RotateZ(angles.z);
    m_Object.SetTranslation(position);
    return m_Object;
}

const _MATRIX& CCamera::GetBillboardMatrix(const FVEC3& point)
{
    // Negated angles in the reverse order, Z, X, Y, undo the turns of SetView, so geometry drawn
    // with this matrix faces the camera at the given point.
    m_Billboard.Identity();
    m_Billboard.RotateZ(-m_Angles.z);
    m_Billboard.RotateX(-m_Angles.x);
    m_Billboard.RotateY(-m_Angles.y);
    m_Billboard.SetTranslation(point);
    return m_Billboard;
}

void CCamera::ApplyProjection() const
{
    if (s_pDeviceLink && s_pDeviceLink->SetProjectionMatrix)
        s_pDeviceLink->SetProjectionMatrix(&m_Projection);
}

void CCamera::ApplyView() const
{
    if (s_pDeviceLink && s_pDeviceLink->SetViewMatrix)
        s_pDeviceLink->SetViewMatrix(&m_View);
}

void CCamera::ApplyObjectMatrix() const
{
    if (s_pDeviceLink && s_pDeviceLink->SetWorldMatrix)
        s_pDeviceLink->SetWorldMatrix(&m_Object);
}

void CCamera::ApplyBillboardMatrix() const
{
    // Unlike the three methods above, this bypasses the cache, so the cached world matrix does not
    // describe what the device now holds.
    if (s_pDeviceLink && s_pDeviceLink->SetDeviceWorld)
        s_pDeviceLink->SetDeviceWorld(&m_Billboard);
}

void CCamera::SetFarDistance(float distance)
{
    m_Far = distance;
    m_FarRead = distance;
    m_FarSquared = distance * distance;
}

void CCamera::UpdateViewVolume()
{
    m_ViewVolume.FromCamera(*this);
}

int32_t CCamera::ContainsPoint(const FVEC3& point) const
{
    return m_ViewVolume.ContainsPoint(point, nullptr);
}

int32_t CCamera::TestSegment(const FVEC3& point, const FVEC3& direction) const
{
    return m_ViewVolume.TestSegment(point, direction, kSegmentTestLength);
}

int32_t CCamera::TestSphere(const BSPHERE& sphere, int32_t* crossing) const
{
    return m_ViewVolume.TestSphere(sphere.centre, sphere.radius, crossing, nullptr);
}

bool CCamera::IsBehindEye(const FVEC3& point) const
{
    // Measured against the near plane, not the eye itself, and on the stored volume, so it follows
    // the camera only after UpdateViewVolume.
    return m_ViewVolume.m_Planes[m_ViewVolume.m_NearPlane].Distance(point) < 0.0f;
}

float CCamera::GetPointScale(const FVEC3& point) const
{
    _MATRIX combined;
    combined.Copy(m_View);
    combined.Multiply(m_Projection);
    // The projection copies view depth into w, so a point 50 units ahead scales by 0.02; the
    // absolute value keeps the result positive behind the eye.
    return 1.0f / std::fabs(TransformToClip(combined, point).w);
}

void CCamera::ProjectPoints(const FVEC3* points, FVEC3* out, int32_t count, float* reciprocalW) const
{
    _MATRIX combined;
    combined.Copy(m_View);
    combined.Multiply(m_Projection);
    float vx = 0.0f, vy = 0.0f, vw = m_ViewportWidth, vh = m_ViewportHeight;
    if (m_pViewport)
    {
        vx = float(m_pViewport->X);
        vy = float(m_pViewport->Y);
        vw = float(m_pViewport->Width);
        vh = float(m_pViewport->Height);
    }
    float rw = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const Clip c = TransformToClip(combined, points[i]);
        rw = 1.0f / c.w;
        // From -1..1 to pixels: on a 640-wide viewport at X 0, x/w of 0 gives 320 and 1 gives 640.
        // Y is flipped because screen rows grow downwards.
        out[i].x = (c.x * rw + 1.0f) * vw * 0.5f + vx;
        out[i].y = (1.0f - c.y * rw) * vh * 0.5f + vy;
        out[i].z = c.z * rw;
    }
    if (reciprocalW && count > 0)
        *reciprocalW = rw;
}

void CCamera::ProjectTrailPoints(const FVEC3* points, float* out, int32_t count) const
{
    _MATRIX combined;
    combined.Copy(m_View);
    combined.Multiply(m_Projection);
    for (int32_t i = 0; i < count; ++i, out += 4)
    {
        const Clip c = TransformToClip(combined, points[i]);
        const float rw = 1.0f / c.w;
        out[0] = c.x * rw + 1.0f;
        out[1] = 1.0f - c.y * rw;
        out[2] = c.z * rw;
        out[3] = rw;
    }
}
