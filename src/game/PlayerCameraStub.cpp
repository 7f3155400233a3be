// Stand-in for the player cameras: with no units to follow, a viewport's
// camera looks from the view it was given.

#include "game/PlayerCamera.h"

#include "render/Camera.h"

CPlayerCamera::CPlayerCamera(int32_t viewport) : m_Viewport(viewport) {}

CPlayerCamera::~CPlayerCamera() = default;

void CPlayerCamera::Update(CCamera* camera)
{
    if (!camera)
        return;
    camera->SetView(m_Position, m_Angles);
    camera->UpdateViewVolume();
}
