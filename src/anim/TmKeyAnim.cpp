/*
 * Decodes a binary block into tracks and their keys. ReadChunks() passes one KanReader down
 * through CTmKeyTrack::Read() and CTmKey::Read(), so each must consume exactly its own bytes for
 * the next to start at the right offset. Track, channel and key counts are cut to what the
 * remaining bytes could hold before anything is sized by them. Rotations are converted from angles
 * while reading; positions and scales stay as stored until a player applies the key.
 */
#include "anim/TmKeyAnim.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"

#include <cmath>
#include <cstring>

uint32_t KanReader::U32()
{
    if (Remaining() < 4)
    {
        // Moving to the end makes later reads fail too, so a cut block yields zeros from here on,
        // not values from shifted offsets.
        at = size;
        shortRead = true;
        return 0;
    }
    uint32_t v = LoadLE32(data + at);
    if (IsDataBigEndian())
        v = SwapBytes32(v);
    at += 4;
    return v;
}

float KanReader::F32()
{
    uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void KanReader::Skip(size_t n)
{
    if (Remaining() < n)
    {
        at = size;
        shortRead = true;
        return;
    }
    at += n;
}

// Signs change before the order does, so the negate bits refer to the stored axes: (1, 2, 3) with
// TMKEY_NEGATE_XZ and TMKEY_ORDER_XZY becomes (-1, -3, 2). If several order bits are set, the
// first one tested wins.
FVEC3 TmRemapVector(uint32_t flags, const FVEC3& v)
{
    FVEC3 n = v;
    if (flags & TMKEY_NEGATE_XZ)
    {
        n.x = -n.x;
        n.z = -n.z;
    }
    if (flags & TMKEY_NEGATE_Y)
        n.y = -n.y;
    if (flags & TMKEY_ORDER_XZY)
        return FVEC3(n.x, n.z, n.y);
    if (flags & TMKEY_ORDER_YXZ)
        return FVEC3(n.y, n.x, n.z);
    if (flags & TMKEY_ORDER_YZX)
        return FVEC3(n.y, n.z, n.x);
    if (flags & TMKEY_ORDER_ZXY)
        return FVEC3(n.z, n.x, n.y);
    if (flags & TMKEY_ORDER_ZYX)
        return FVEC3(n.z, n.y, n.x);
    return n;
}

FVEC3 CTmKey::NegateAxes(const FVEC3& v) const
{
    return TmRemapVector(flags & (TMKEY_NEGATE_XZ | TMKEY_NEGATE_Y), v);
}

FVEC3 CTmKey::SwapAxes(const FVEC3& v) const
{
    return TmRemapVector(flags & (TMKEY_AXIS_BITS & ~(TMKEY_NEGATE_XZ | TMKEY_NEGATE_Y)), v);
}

void CTmKey::SetRotationFromAngles(const FVEC3& degrees)
{
    const FVEC3 a = TmRemapVector(flags, degrees);
    // The rotation about y, then about x, then about z.
    const float k = 3.14159265358979f / 360.0f;
    // k turns degrees into half the angle in radians, as a quaternion needs: 90 degrees give
    // 0.785, with sine and cosine both 0.707.
    const QUATERNION qy{0.0f, std::sin(a.y * k), 0.0f, std::cos(a.y * k)};
    const QUATERNION qx{std::sin(a.x * k), 0.0f, 0.0f, std::cos(a.x * k)};
    const QUATERNION qz{0.0f, 0.0f, std::sin(a.z * k), std::cos(a.z * k)};
    const QUATERNION yx = *QuaternionMultiplyTemp(qx, qy);
    rotation = *QuaternionMultiplyTemp(qz, yx);
    flags |= TMKEY_ROTATION;
}

void CTmKey::Read(KanReader& r)
{
    r.Skip(KAN_CHUNK_BYTES);
    flags = r.U32();
    r.U32();
    float c[6];
    for (float& v : c)
        v = r.F32();
    curve = EaseCurve{c[0], c[1], c[2], c[3], c[4], c[5]};
    time = r.F32();
    duration = r.F32();
    FVEC3 angles;
    angles.x = r.F32();
    angles.y = r.F32();
    angles.z = r.F32();
    for (int i = 0; i < 4; ++i)
        r.F32();
    FVEC3 p, s;
    p.x = r.F32();
    p.y = r.F32();
    p.z = r.F32();
    s.x = r.F32();
    s.y = r.F32();
    s.z = r.F32();
    position = p;
    scale = s;
    // Needs the flags read above for the axis remap, and sets TMKEY_ROTATION, so each key read
    // here drives the rotation.
    SetRotationFromAngles(angles);
}

void CTmKeyTrack::Read(KanReader& r)
{
    r.Skip(KAN_CHUNK_BYTES);
    r.Skip(KAN_NAME_BYTES);
    flags = r.U32();
    delayMin = r.F32();
    delayMax = r.F32();
    nameHash = r.U32();
    uint32_t keyCount = r.U32();
    uint32_t channelCount = r.U32();
    // Counts are bounded by the bytes that could hold them.
    if (channelCount > r.Remaining() / KAN_CHANNEL_BYTES)
    {
        LogWarning("CTmKeyTrack::Read", "track 0x%X: %u channels do not fit the file", nameHash,
                   channelCount);
        channelCount = uint32_t(r.Remaining() / KAN_CHANNEL_BYTES);
    }
    SetInfluenceCount(int32_t(channelCount));
    // Reads one hash per element, so jointHashes must hold channelCount elements, or the names and
    // keys after it start at a wrong offset.
    for (uint32_t& h : jointHashes)
        h = r.U32();
    r.Skip(size_t(channelCount) * KAN_NAME_BYTES);
    if (keyCount > r.Remaining() / (KAN_CHUNK_BYTES + KAN_KEY_BYTES))
    {
        LogWarning("CTmKeyTrack::Read", "track 0x%X: %u keys do not fit the file", nameHash, keyCount);
        keyCount = uint32_t(r.Remaining() / (KAN_CHUNK_BYTES + KAN_KEY_BYTES));
    }
    keys.clear();
    keys.reserve(keyCount);
    for (uint32_t i = 0; i < keyCount; ++i)
    {
        CTmKey key;
        key.Read(r);
        Add(key);
    }
}

CTmKeyTrack* CTmKeyAnim::AddTrack(const char* name)
{
    m_Tracks.emplace_back();
    m_Tracks.back().nameHash = HashStringNoCase(name ? name : "");
    // Purge() and ReadChunks() destroy the track, so no player may still use this pointer after
    // them.
    return &m_Tracks.back();
}

void CTmKeyAnim::Purge()
{
    m_Tracks.clear();
    SetName("NoName");
}

void CTmKeyAnim::SetName(const char* name)
{
    m_NameHash = HashStringNoCase(name ? name : "");
}

int32_t CTmKeyAnim::ReadChunks(const uint8_t* data, size_t size)
{
    KanReader r{data, size, 0, false};
    // A block too small for the headers leaves the present tracks and name hash alone; past this
    // point the result is 1, even when the track count is cut.
    if (size < KAN_CHUNK_BYTES + KAN_ANIM_HEADER_BYTES)
        return 0;
    r.Skip(KAN_CHUNK_BYTES);
    r.Skip(KAN_NAME_BYTES);
    m_NameHash = r.U32();
    uint32_t trackCount = r.U32();
    const size_t smallest = KAN_CHUNK_BYTES + KAN_TRACK_HEADER_BYTES;
    if (trackCount > r.Remaining() / smallest)
    {
        LogWarning("CTmKeyAnim::ReadChunks", "%u tracks do not fit the file", trackCount);
        trackCount = uint32_t(r.Remaining() / smallest);
    }
    m_Tracks.clear();
    m_Tracks.resize(trackCount);
    for (CTmKeyTrack& t : m_Tracks)
        t.Read(r);
    return 1;
}
