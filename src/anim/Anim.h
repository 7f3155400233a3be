#pragma once
// A skeletal animation loaded from disk and shared by every animated instance:
// its joint tracks, per-frame bounds and timed events. Read from the text form
// (".prs" with its event file ".aed") or from the binary cache (".prb"), which
// is parsed into these same structures and written beside the text it came from.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "anim/PRSAnim.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CAnimInstance;
struct AnimEvent;

using AnimEventHandler = void (*)(AnimEvent* event, CAnimInstance* instance);

// Bounds of one frame (160 bytes in the binary form).
struct FrameBounds
{
    AABBOX box;
    BSPHERE sphere;
};
static_assert(sizeof(FrameBounds) == 160);

struct AnimEvent
{
    int32_t kind = 0;
    float time = 0.0f; // seconds or frames, by the animation's event time mode
    AnimEventHandler handler = nullptr;
    FVEC3 vector{0.0f, 0.0f, 0.0f}; // kind 1 only
};

// Sizes of the binary form.
constexpr uint32_t PRB_HEADER_BYTES = 32;
constexpr uint32_t PRB_BOUNDS_BYTES = 160;
constexpr uint32_t PRB_EVENT_BYTES = 40;
constexpr uint32_t PRB_TRACK_HEADER_BYTES = 16;
constexpr uint32_t PRB_KEY_BYTES = 28;

class CAnim
{
public:
    CAnim() = default;
    CAnim(const CAnim&) = delete;
    CAnim& operator=(const CAnim&) = delete;
    CAnim(CAnim&&) = default;
    CAnim& operator=(CAnim&&) = default;

    // Loads the animation of a ".prs" path (binary first when asked for): 1 or 0.
    int32_t Read(const char* path);
    // Events of an ".aed" file: 1 also when there is no such file, 0 when it
    // cannot be read.
    int32_t ReadAnimEvents(const char* path);
    int32_t ReadAnimEventsText(char* text);
    void AddAnimEvent(const AnimEvent& event);
    // The binary cache: parsed field by field; 0 on a missing or faulty file.
    int32_t ReadBinary(const char* path);
    int32_t ParseBinary(const uint8_t* data, size_t size, const char* nameForMessages);
    // Writes the binary form to a file on disk (the name as the resolver maps it).
    int32_t WriteBinary(const char* name) const;
    std::vector<uint8_t> EncodeBinary() const;
    // Parses the text form of an animation (".prs"): 1 when the sections were read.
    int32_t ParseText(char* text, const char* nameForMessages);
    static int32_t ReadBounds(char** cursor, FrameBounds& bounds);
    void Clear();

    const CPRSAnim* GetTrack(int32_t i) const { return &m_Tracks[size_t(i)]; }
    const FrameBounds* GetBounds(int32_t frame) const;

    uint32_t m_NameHash = 0;
    int32_t m_HeaderValue = 0;
    int32_t m_TrackCount = 0;
    int32_t m_FrameCount = 0;
    int32_t m_Size = int32_t(sizeof(CAnim));
    float m_FramesPerSecond = 2.0f;
    std::vector<CPRSAnim> m_Tracks;
    std::vector<FrameBounds> m_Bounds;
    std::vector<AnimEvent> m_Events;
    int32_t m_EventTimeMode = 1;
    CAnim* m_pNext = nullptr;
};
