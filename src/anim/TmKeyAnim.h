#pragma once
// Key animations of the key-frame controllers (".kan"): named tracks of eased
// keys that turn a few joints (head, torso, jaw, eyes) on top of the skeletal
// animation. Files live under "Data\Characters\KeyAnims\", with one folder per
// language for the speech-bound ones.

#include "Tessaro3/Core/EaseCurve.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Key and track flags.
constexpr uint32_t TMKEY_POSITION = 0x1;
constexpr uint32_t TMKEY_ROTATION = 0x2;
constexpr uint32_t TMKEY_SCALE = 0x4;
constexpr uint32_t TMKEY_DISABLED_OR_RESTART = 0x10;
constexpr uint32_t TMKEY_ORDER_XZY = 0x40;
constexpr uint32_t TMKEY_ORDER_YXZ = 0x80;
constexpr uint32_t TMKEY_ORDER_YZX = 0x100;
constexpr uint32_t TMKEY_ORDER_ZXY = 0x200;
constexpr uint32_t TMKEY_ORDER_ZYX = 0x400;
constexpr uint32_t TMKEY_NEGATE_XZ = 0x800;
constexpr uint32_t TMKEY_NEGATE_Y = 0x1000;
constexpr uint32_t TMKEY_AXIS_BITS = 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000;
constexpr uint32_t TMKEY_SKIPPED = 0x8000;

// Sizes in the file.
constexpr size_t KAN_NAME_BYTES = 64;
constexpr size_t KAN_CHUNK_BYTES = 8;
constexpr size_t KAN_ANIM_HEADER_BYTES = KAN_NAME_BYTES + 8;
constexpr size_t KAN_TRACK_HEADER_BYTES = KAN_NAME_BYTES + 24;
constexpr size_t KAN_KEY_BYTES = 92;
constexpr size_t KAN_CHANNEL_BYTES = 4 + KAN_NAME_BYTES;

// A bounded little-endian reader over a file image: reads past the end give 0
// and mark the reader short.
struct KanReader
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool shortRead = false;

    size_t Remaining() const { return at < size ? size - at : 0; }
    uint32_t U32();
    float F32();
    void Skip(size_t n);
};

// Negation, then axis order, by the flags.
FVEC3 TmRemapVector(uint32_t flags, const FVEC3& v);

class CTmKey
{
public:
    void Read(KanReader& r);
    void SetRotationFromAngles(const FVEC3& degrees);
    FVEC3 NegateAxes(const FVEC3& v) const;
    FVEC3 SwapAxes(const FVEC3& v) const;
    void SetPosition(const FVEC3& v) { position = TmRemapVector(flags, v); }
    void SetScale(const FVEC3& v) { scale = TmRemapVector(flags, v); }

    uint32_t flags = TMKEY_POSITION | TMKEY_ROTATION | TMKEY_SCALE;
    EaseCurve curve{0.4f, 0.4f, 0.2f, 0.2f, 0.2f, 0.2f};
    float time = 0.0f;
    float duration = 1.0f;
    QUATERNION rotation{0.0f, 0.0f, 0.0f, 1.0f};
    FVEC3 position{0.0f, 0.0f, 0.0f};
    FVEC3 scale{1.0f, 1.0f, 1.0f};
};

class CTmKeyTrack
{
public:
    void Add(const CTmKey& key) { keys.push_back(key); }
    void SetInfluenceCount(int32_t n) { jointHashes.assign(size_t(n < 0 ? 0 : n), 0u); }
    void Read(KanReader& r);
    int32_t ChannelCount() const { return int32_t(jointHashes.size()); }

    uint32_t nameHash = 0;
    uint32_t flags = 0;
    float delayMin = 0.0f;
    float delayMax = 0.0f;
    std::vector<CTmKey> keys;
    std::vector<uint32_t> jointHashes;
};

class CTmKeyAnim
{
public:
    CTmKeyAnim() { SetName("NoName"); }
    CTmKeyTrack* AddTrack(const char* name);
    // Reads the chunks of a file image; 0 when it holds no animation header.
    int32_t ReadChunks(const uint8_t* data, size_t size);
    void Purge();
    void SetName(const char* name);

    uint32_t m_NameHash = 0;
    std::vector<CTmKeyTrack> m_Tracks;
    CTmKeyAnim* m_pNext = nullptr;
};
