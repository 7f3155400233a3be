#pragma once
// The mission being played.

#include <cstdint>

class CMission
{
public:
    CMission();
    virtual ~CMission();
    // Ready for the next level: running state, nothing saved.
    virtual void Reset();
    // Leaves the end screens: with toProfile the squad's results go into the
    // profile first; then the campaign moves on.
    virtual void LeaveMissionEnd(int32_t toProfile);
    // Forgets the squad's records of a campaign (a new campaign starts).
    virtual void ClearSquadRecords();

    // The same level started again: level start and shut-down keep loaded data.
    int32_t m_Replay = 0;
    // 0 running, 1 failed, 2 completed.
    int32_t m_State = 0;
    uint8_t m_SavesMade = 0;
    // A mission chosen from the mission list: its end leads back there.
    int32_t m_SingleMission = 0;
};
