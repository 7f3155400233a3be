#pragma once
// One animation playing on an animated instance: the current frame, loops,
// rate, which joints it may drive and with what priority, its blend and hold
// timers, its event cursor and the map from the instance's joints to tracks.

#include <cstddef>
#include <cstdint>
#include <vector>

class CAnim;
class CAnimInstance;
class CEnvObject;

constexpr int32_t ANIM_LOOP_FOREVER = -99999;
constexpr int32_t ANIM_LOOP_FROZEN = -99998;
constexpr uint16_t ANIM_REMAP_NONE = 0xFFFF;

class CAnimLayer
{
public:
    static constexpr uint8_t BLEND_REQUESTED = 0x01;
    static constexpr uint8_t CLEAR_AT_END = 0x02;
    static constexpr uint8_t PLAYING = 0x04;
    static constexpr uint8_t WRAPPED = 0x08;
    static constexpr uint8_t HOLDING = 0x10;
    static constexpr uint8_t BLENDING = 0x20;
    static constexpr uint8_t ENDED = 0x40;
    static constexpr uint8_t RATE_FROM_ANIM = 0x80;

    void CreateRemapTable(int32_t count);
    void BuildRemap(const CEnvObject* nodes, const CAnim* anim);
    int32_t SetAnim(const CAnim* anim, float startFrame);
    void SetLoops(int32_t loops, int32_t clearAtEnd);
    // Once per frame; 1 when the hold time ran out or the animation was
    // cleared at its end. changed is set when the frame moved.
    int32_t Step(float dt, int32_t& changed);
    void ResetEventCursor();
    void FireEvents(CAnimInstance* instance);

    // The track for a joint number, or ANIM_REMAP_NONE.
    uint16_t TrackFor(int32_t joint) const
    {
        return joint >= 0 && joint < int32_t(m_Remap.size()) ? m_Remap[size_t(joint)] : ANIM_REMAP_NONE;
    }

    const CAnim* m_pAnim = nullptr;
    float m_StartFrame = 0.0f;
    float m_Frame = 0.0f;
    float m_Advance = 0.0f;
    int32_t m_Loops = 0;
    float m_BlendRate = 0.0f;
    int32_t m_EventCursor = -1; // index of the next event, -1 none
    float m_LastEventTime = 0.0f;
    uint32_t m_Mask = 0;
    uint8_t m_Priority = 0;
    float m_HoldTime = 0.0f;
    float m_FrameRate = 0.0f;
    // The frame count of the animation as a float, as the owner last copied it.
    float m_Length = 0.0f;
    std::vector<uint16_t> m_Remap;
    uint8_t m_Flags = 0;
    // The loop counter has been charged for this pass over the last frame.
    uint8_t m_PassCounted = 0;
    // The loops ran out while a joint still blended: the layer ends once it is done.
    uint8_t m_EndPending = 0;
};
