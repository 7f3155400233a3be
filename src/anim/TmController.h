/*
 * Connects key tracks to joint overrides with two classes: CTmController owns a linked list of
 * CTmTrackPlayer objects, and each player turns one track into a matrix for its channels. A player
 * keeps start, current and target values; a key sets the targets, and Update() moves the current
 * values. m_Flags describes the present transition, m_PlayerFlags the playback of the track as a
 * whole.
 */
#pragma once
// Key-frame controllers: named track players that evaluate eased transitions
// between keys each frame and write the result into entries of a joint
// override list, which the instance's pose applies to the named joints.

#include "Tessaro3/Core/EaseCurve.h"
#include "anim/JointOverrideList.h"
#include "anim/TmKeyAnim.h"

#include <cstdint>

class CAnimInstance;
class CGameClock;

// A player has room for two channels.
constexpr int32_t TM_PLAYER_CHANNELS = 2;

class CTmTrackPlayer
{
public:
    // Flags.
    static constexpr uint32_t TRANSITION_FINISHED = 0x4000;
    // Player flags.
    static constexpr uint32_t REPEAT = 0x1;
    // Set by Update() once no key is left, even while the last transition still moves.
    static constexpr uint32_t FINISHED = 0x4;
    static constexpr uint32_t RUNNING = 0x8;

    void Bind(CAnimInstance* instance, JointOverrideList* list);
    void SetChannelCount(int32_t n);
    void SetChannel(int32_t i, int32_t entryNumber, uint32_t jointHash);
    void SetTrack(const CTmKeyTrack* track);
    void Start(const CGameClock* clock, float duration);
    void ResetToDefaults(const CGameClock* clock);
    void Update(const CGameClock* clock);
    void Evaluate(const CGameClock* clock, int32_t running);
    void ApplyKey(const CGameClock* clock, const CTmKey& key);
    void ApplyDefaults(const CGameClock* clock);
    void SetRotationTarget(const QUATERNION& q);
    void SetPositionTarget(const FVEC3& v);
    void SetScaleTarget(const FVEC3& v);
    void SetRotation(const FVEC3& angles, int32_t remap);
    void ResetCurve(float a, float b) { m_Curve = EaseCurve{1.0f, 1.0f, a, b, 1.0f, 0.0f}; }
    void SetDuration(float d) { m_Duration = d; }
    void SetRestartAtEnd(int32_t on);
    void SetRepeatDelay(float mn, float mx)
    {
        m_DelayMin = mn;
        m_DelayMax = mx;
    }
    void SetRunning(int32_t on);
    void Rewind(int32_t markFinished);

    uint32_t m_NameHash = 0;
    // Holds the axis and part bits of the last key applied, the restart bit and
    // TRANSITION_FINISHED.
    uint32_t m_Flags = 0;
    CAnimInstance* m_pInstance = nullptr;
    EaseCurve m_Curve{0.4f, 0.4f, 0.2f, 0.2f, 0.2f, 0.2f};
    JointOverrideList* m_pList = nullptr;
    int32_t m_ChannelCount = 0;
    uint32_t m_ChannelHashes[TM_PLAYER_CHANNELS] = {0, 0};
    // Entry of m_pList for each channel; -1 until SetChannel() or SetTrack() gives one, which
    // later tracks keep.
    int32_t m_ChannelEntries[TM_PLAYER_CHANNELS] = {-1, -1};
    float m_Duration = 1.0f;
    float m_StartTime = 0.0f;
    // Eased value of the previous Evaluate(), to tell a falling curve from a rising one.
    float m_LastEased = 0.0f;
    QUATERNION m_RotTarget{0, 0, 0, 1}, m_RotCurrent{0, 0, 0, 1}, m_RotStart{0, 0, 0, 1};
    FVEC3 m_PosTarget{0, 0, 0}, m_PosCurrent{0, 0, 0}, m_PosStart{0, 0, 0};
    FVEC3 m_ScaleTarget{1, 1, 1}, m_ScaleCurrent{1, 1, 1}, m_ScaleStart{1, 1, 1};
    uint32_t m_PlayerFlags = 0;
    // Seconds to wait before a repeat; a negative minimum means no wait.
    float m_DelayMin = -1.0f;
    float m_DelayMax = -1.0f;
    float m_LastTime = 0.0f;
    const CTmKeyTrack* m_pTrack = nullptr;
    int32_t m_CurrentKey = -1;
    int32_t m_NextKey = -1;
    // Clock time in seconds that key times are counted from.
    float m_TimeBase = 0.0f;
    CTmTrackPlayer* m_pNext = nullptr;

private:
    int32_t NextUsableKey(int32_t from) const;
};

class CTmController
{
public:
    // Frees the players, so pointers from AddTrack() and GetTrack() end with the controller.
    ~CTmController() { Purge(); }

    CTmTrackPlayer* AddTrack(const char* name);
    CTmTrackPlayer* AddPausedTrack(const char* name);
    CTmTrackPlayer* GetTrack(int32_t n) const;
    void Update(const CGameClock* clock);
    void Purge();

    CAnimInstance* m_pInstance = nullptr;
    int32_t m_TrackCount = 0;
    CTmTrackPlayer* m_pFirst = nullptr;
    CTmTrackPlayer* m_pLast = nullptr;
};

// The clock's current time in seconds.
float TmClockSeconds(const CGameClock* clock);
