#pragma once
// A viewport's player camera: where the viewport looks from, following the
// player's unit or steered freely. The level start makes one per viewport.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CCamera;

class CPlayerCamera
{
public:
    explicit CPlayerCamera(int32_t viewport);
    virtual ~CPlayerCamera();
    CPlayerCamera(const CPlayerCamera&) = delete;
    CPlayerCamera& operator=(const CPlayerCamera&) = delete;

    // Places the world camera for this viewport's view.
    virtual void Update(CCamera* camera);
    void SetView(const FVEC3& position, const FVEC3& angles)
    {
        m_Position = position;
        m_Angles = angles;
    }

    int32_t m_Viewport;
    int32_t m_ViewMode = 0;
    int32_t m_Active = 0;
    FVEC3 m_Position{0.0f, 0.0f, 0.0f};
    FVEC3 m_Angles{0.0f, 0.0f, 0.0f};
};
