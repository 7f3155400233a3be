// Stand-in for the cut-scene side: no movies and a camera manager that only
// keeps its clock.

#include "movie/CameraManager.h"
#include "movie/EMovieManager.h"

CEMovieManager::CEMovieManager() = default;
CEMovieManager::~CEMovieManager() = default;

CCameraManager::CCameraManager(CCamera*) {}
CCameraManager::~CCameraManager() = default;
CGameClock* CCameraManager::SetClock(CGameClock* clock)
{
    CGameClock* previous = m_pClock;
    m_pClock = clock;
    return previous;
}
void CCameraManager::Reset() {}
void CCameraManager::CreateDefaultCamera() {}
