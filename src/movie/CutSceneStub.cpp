// Stand-in for the cut-scene side: no movies, a camera manager that only
// keeps its clock, and a callback ring that schedules nothing.

#include "movie/CameraManager.h"
#include "movie/EMovieManager.h"
#include "movie/TimedCallbackRing.h"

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

CTimedCallbackRing::CTimedCallbackRing(int32_t) {}
CTimedCallbackRing::~CTimedCallbackRing() = default;
void CTimedCallbackRing::SetClocks(CGameClock*, CGameClock*) {}
