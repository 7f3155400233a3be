#pragma once
// The game's cameras, driven by a clock.

class CCamera;
class CGameClock;

class CCameraManager
{
public:
    explicit CCameraManager(CCamera* camera);
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    // Returns the clock it ran on.
    CGameClock* SetClock(CGameClock* clock);
    CGameClock* GetClock() const { return m_pClock; }
    void Reset();
    void CreateDefaultCamera();

private:
    CGameClock* m_pClock = nullptr;
};
