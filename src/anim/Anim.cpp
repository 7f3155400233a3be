/*
 * Loads a skeletal animation from its text or from a binary cache into one set of tracks, bounds
 * and events, and writes that cache. Read is the main way in: it may try the cache first,
 * otherwise it parses the text, adds the events from the file beside it and may then encode the
 * result for the next load. ParseBinary and EncodeBinary have to agree on one layout: header,
 * bounds, events, a table of track offsets, then the tracks. ParseText adds to what the object
 * holds, so Clear must come before it; ParseBinary calls Clear itself.
 */
#include "anim/Anim.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/fs/PlatformFs.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int ANIM_TEXT_CATEGORY = 15;
constexpr int ANIM_BINARY_CATEGORY = 79;
constexpr size_t ANIM_PATH_SIZE = 512;

// Consumes one word whether or not it matches, so a failed test cannot be repeated at the same
// place. The word starts empty, so a scan that stores nothing counts as a mismatch.
int32_t ExpectToken(char** cursor, const char* expected)
{
    char word[TEXTSCAN_WORD_SIZE];
    word[0] = 0;
    sscanf1(cursor, "%s", word);
    return std::strcmp(word, expected) == 0;
}

// The path with another extension; 0 when it does not fit.
int32_t WithExtension(const char* path, const char* extension, char (&out)[ANIM_PATH_SIZE])
{
    // The copy needs room for the closing zero as well: 511 characters pass, 512 do not. Whether
    // the new extension still fits is ReplaceExtension's answer.
    if (!path || std::strlen(path) >= sizeof(out))
        return 0;
    std::strcpy(out, path);
    return ReplaceExtension(out, extension, sizeof(out));
}

// Every float goes through a little-endian byte buffer, so the file does not depend on the byte
// order of the machine that writes it.
void PutFloats(std::vector<uint8_t>& out, const float* v, int n)
{
    for (int i = 0; i < n; ++i)
    {
        uint8_t b[4];
        StoreLEFloat(b, v[i]);
        out.insert(out.end(), b, b + 4);
    }
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    StoreLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

void GetFloats(const uint8_t* p, float* v, int n)
{
    for (int i = 0; i < n; ++i)
        v[i] = LoadLEFloat(p + 4 * i);
}

// Writes 12 floats for the box, 4 for each of its six planes and 4 for the sphere: 40 floats, the
// 160 bytes of PRB_BOUNDS_BYTES. LoadBounds picks them up by position, so the two must change
// together.
void PutBounds(std::vector<uint8_t>& out, const FrameBounds& b)
{
    const float box[12] = {b.box.min.x,         b.box.min.y,    b.box.min.z,         b.box.max.x,
                           b.box.max.y,         b.box.max.z,    b.box.halfExtents.x, b.box.halfExtents.y,
                           b.box.halfExtents.z, b.box.centre.x, b.box.centre.y,      b.box.centre.z};
    PutFloats(out, box, 12);
    for (const FPLANE& p : b.box.planes)
    {
        const float plane[4] = {p.a, p.b, p.c, p.d};
        PutFloats(out, plane, 4);
    }
    const float sphere[4] = {b.sphere.centre.x, b.sphere.centre.y, b.sphere.centre.z, b.sphere.radius};
    PutFloats(out, sphere, 4);
}

void LoadBounds(const uint8_t* p, FrameBounds& b)
{
    float v[40];
    GetFloats(p, v, 40);
    b.box.min = FVEC3(v[0], v[1], v[2]);
    b.box.max = FVEC3(v[3], v[4], v[5]);
    b.box.halfExtents = FVEC3(v[6], v[7], v[8]);
    b.box.centre = FVEC3(v[9], v[10], v[11]);
    // Plane i starts at float 12 + 4 * i: plane 0 takes 12 to 15 and plane 5 takes 32 to 35, just
    // before the sphere at 36.
    for (int i = 0; i < 6; ++i)
        b.box.planes[i] = FPLANE{v[12 + 4 * i], v[13 + 4 * i], v[14 + 4 * i], v[15 + 4 * i]};
    b.sphere.Set(FVEC3(v[36], v[37], v[38]), v[39]);
}
} // namespace

// The size goes back to the bare object because ParseText adds to it. The name hash, header value,
// event time mode and list link keep their values.
void CAnim::Clear()
{
    m_Tracks.clear();
    m_Bounds.clear();
    m_Events.clear();
    m_TrackCount = 0;
    m_FrameCount = 0;
    m_Size = int32_t(sizeof(CAnim));
    m_FramesPerSecond = 2.0f;
}

// A negative frame counts as frame 0 and one past the end wraps round: with 10 records, frame 12
// gives record 2. Without bounds the result is null, so the caller needs a fallback.
const FrameBounds* CAnim::GetBounds(int32_t frame) const
{
    if (m_Bounds.empty())
        return nullptr;
    if (frame < 0)
        frame = 0;
    return &m_Bounds[size_t(frame) % m_Bounds.size()];
}

// The label words are scanned and dropped, so only the order of the values decides where they go.
// The box is set from its two corners alone; the centre and radius read after it belong to the
// sphere.
int32_t CAnim::ReadBounds(char** cursor, FrameBounds& bounds)
{
    char w[TEXTSCAN_WORD_SIZE];
    float ignored = 0.0f;
    FVEC3 mn(0.0f, 0.0f, 0.0f), mx(0.0f, 0.0f, 0.0f), c(0.0f, 0.0f, 0.0f);
    float radius = 0.0f;
    sscanf1(cursor, "%s%f", w, &ignored);
    sscanf1(cursor, "%s%f%f%f", w, &mn.x, &mn.y, &mn.z);
    sscanf1(cursor, "%f%f%f", &mx.x, &mx.y, &mx.z);
    sscanf1(cursor, "%s%f", w, &ignored);
    sscanf1(cursor, "%s%f%f%f", w, &c.x, &c.y, &c.z);
    sscanf1(cursor, "%s%f", w, &radius);
    bounds.box.Set(mn, mx);
    bounds.sphere.Set(c, radius);
    return 1;
}

// Expects a cleared object, since it appends tracks and adds to m_Size. A failure can come after
// some members are set, which is why Read calls Clear when the result is 0.
int32_t CAnim::ParseText(char* text, const char* nameForMessages)
{
    char w[TEXTSCAN_WORD_SIZE];
    char* cursor = text;
    int32_t trackCount = 0;
    sscanf1(&cursor, "%s%d", w, &m_HeaderValue);
    sscanf1(&cursor, "%s%d", w, &trackCount);
    // A text without tracks counts as read. Its bounds are not looked at, and the frame count
    // stays 0 after a Clear.
    if (trackCount <= 0)
        return 1;
    int32_t boundsCount = 0;
    if (!ExpectToken(&cursor, "BoundsData") || !ExpectToken(&cursor, "{"))
    {
        LogWarning("CAnim::Read", "%s: no BoundsData section", nameForMessages);
        return 0;
    }
    // The test that follows keeps a damaged count from causing a huge resize. It is loose on
    // purpose: with 1200 characters left, up to 101 records pass.
    sscanf1(&cursor, "%s%d", w, &boundsCount);
    // A bounds record takes at least six lines of text.
    if (boundsCount < 0 || size_t(boundsCount) > std::strlen(cursor) / 12 + 1)
    {
        LogWarning("CAnim::Read", "%s: bounds count %d does not fit the file", nameForMessages, boundsCount);
        return 0;
    }
    if (!ExpectToken(&cursor, "BoundsInfo") || !ExpectToken(&cursor, "{"))
    {
        LogWarning("CAnim::Read", "%s: no BoundsInfo section", nameForMessages);
        return 0;
    }
    m_Bounds.resize(size_t(boundsCount));
    for (FrameBounds& b : m_Bounds)
    {
        ReadBounds(&cursor, b);
        m_Size += int32_t(PRB_BOUNDS_BYTES);
    }
    // The first brace closes BoundsInfo, the second BoundsData; the track blocks begin right after
    // them.
    if (!ExpectToken(&cursor, "}") || !ExpectToken(&cursor, "}"))
    {
        ReportError("Error reading end section in PI2 file ");
        m_Bounds.clear();
        return 0;
    }
    // Starts at 1, so an animation whose blocks are all skipped still has one frame.
    m_FrameCount = 1;
    for (int32_t block = 0; block < trackCount && *cursor; ++block)
    {
        // Blank space is skipped before the end test, so empty lines after the last block end the
        // loop and do not become a track.
        while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r' || *cursor == '\n')
            ++cursor;
        if (!*cursor)
            break;
        CPRSAnim track;
        track.Read(&cursor);
        // Unused blocks leave no entry, so an index into m_Tracks need not be the block's number:
        // if the second of three blocks is unused, the third becomes track 1.
        if (!(track.m_Flags & CPRSAnim::FLAG_USED))
            continue;
        // Only the first block sets the rate. When that block is unused, the loop has already
        // moved on and the default of 2.0 stays.
        if (block == 0)
            m_FramesPerSecond = float(track.m_FramesPerSecond);
        if (track.KeyCount() > m_FrameCount)
            m_FrameCount = track.KeyCount();
        // Counts what the track takes in the binary form: 4 bytes in the offset table, 16 of
        // header and 28 for each key, so 10 keys add 300. This has to come before the move below,
        // which empties the track.
        m_Size += 4 + 16 + int32_t(PRB_KEY_BYTES) * track.KeyCount();
        m_Tracks.push_back(std::move(track));
    }
    m_TrackCount = int32_t(m_Tracks.size());
    return 1;
}

void CAnim::AddAnimEvent(const AnimEvent& event)
{
    m_Events.push_back(event);
}

int32_t CAnim::ReadAnimEventsText(char* text)
{
    m_Events.clear();
    char* cursor = text;
    int32_t version = 0, mode = 1, count = 0;
    sscanf1(&cursor, "%d", &version);
    sscanf1(&cursor, "%d", &mode);
    sscanf1(&cursor, "%d", &count);
    m_EventTimeMode = mode;
    // An event takes at least two numbers: a count the text cannot hold is cut there.
    size_t room = std::strlen(cursor) / 2 + 1;
    if (count < 0)
        count = 0;
    if (size_t(count) > room)
        count = int32_t(room);
    for (int32_t i = 0; i < count && *cursor; ++i)
    {
        AnimEvent e;
        sscanf1(&cursor, "%d", &e.kind);
        sscanf1(&cursor, "%f", &e.time);
        // Only kind 1 has a vector in the text. Scanning three numbers for another kind would
        // swallow the start of the next event.
        if (e.kind == 1)
            sscanf1(&cursor, "%f%f%f", &e.vector.x, &e.vector.y, &e.vector.z);
        AddAnimEvent(e);
    }
    return 1;
}

int32_t CAnim::ReadAnimEvents(const char* path)
{
    if (!FileExists(path))
        return 1;
    char* text = nullptr;
    int32_t length = 0;
    if (!loadFile(path, &text, &length, nullptr, ANIM_TEXT_CATEGORY) || !text)
        return 0;
    // The events are stored as plain values that do not point into the text, so it can be released
    // straight away.
    ReadAnimEventsText(text);
    TrackedDeleteArray("CAnim::ReadAnimEvents", text);
    return 1;
}

// Counts and offsets are checked against size before the bytes they lead to are read. The tracks
// are built in a local vector and the members are filled only after the last check, so a refused
// file leaves the object cleared, not half loaded.
int32_t CAnim::ParseBinary(const uint8_t* data, size_t size, const char* name)
{
    Clear();
    if (!data || size < PRB_HEADER_BYTES)
    {
        LogWarning("CAnim::ReadBinary", "%s: %zu bytes, shorter than the header", name, size);
        return 0;
    }
    const int32_t header = LoadLES32(data);
    const int32_t trackCount = LoadLES32(data + 4);
    const int32_t boundsCount = LoadLES32(data + 8);
    const int32_t eventCount = LoadLES32(data + 12);
    const int32_t frameCount = LoadLES32(data + 16);
    const int32_t timeMode = LoadLES32(data + 20);
    if (trackCount < 0 || boundsCount < 0 || eventCount < 0 || frameCount < 0)
    {
        LogWarning("CAnim::ReadBinary", "%s: negative count in the header", name);
        return 0;
    }
    // The sum is made in 64 bits, because a large count times 160 would wrap in 32. With 2 bounds
    // and 1 event the table starts at 32 + 320 + 40 = 392.
    const uint64_t tableAt = uint64_t(PRB_HEADER_BYTES) + uint64_t(boundsCount) * PRB_BOUNDS_BYTES +
                             uint64_t(eventCount) * PRB_EVENT_BYTES;
    if (tableAt + uint64_t(trackCount) * 4 > size)
    {
        LogWarning("CAnim::ReadBinary", "%s: %d bounds, %d events and %d tracks do not fit %zu bytes", name,
                   boundsCount, eventCount, trackCount, size);
        return 0;
    }
    std::vector<CPRSAnim> tracks;
    tracks.resize(size_t(trackCount));
    int32_t largest = 0;
    for (int32_t i = 0; i < trackCount; ++i)
    {
        const uint32_t at = LoadLE32(data + tableAt + 4 * uint64_t(i));
        if (uint64_t(at) + PRB_TRACK_HEADER_BYTES > size)
        {
            LogWarning("CAnim::ReadBinary", "%s: track %d at offset %u lies outside the file", name, i, at);
            return 0;
        }
        const uint8_t* p = data + at;
        CPRSAnim& t = tracks[size_t(i)];
        t.m_NameHash = LoadLE32(p);
        t.m_Flags = LoadLE32(p + 4);
        const uint16_t keyCount = LoadLE16(p + 8);
        t.m_FramesPerSecond = LoadLE16(p + 10);
        // The whole key run is checked before the resize: a track at offset 400 with 3 keys needs
        // 400 + 16 + 84 = 500 bytes.
        if (uint64_t(at) + PRB_TRACK_HEADER_BYTES + uint64_t(keyCount) * PRB_KEY_BYTES > size)
        {
            LogWarning("CAnim::ReadBinary", "%s: the %u keys of track %d run past the file", name, keyCount,
                       i);
            return 0;
        }
        t.m_Keys.resize(keyCount);
        // The last four bytes of the track header are not read; EncodeBinary fills them with a
        // constant.
        const uint8_t* k = p + PRB_TRACK_HEADER_BYTES;
        for (POSROTKEY& key : t.m_Keys)
        {
            float v[7];
            GetFloats(k, v, 7);
            key.position = FVEC3(v[0], v[1], v[2]);
            key.rotation = QUATERNION{v[3], v[4], v[5], v[6]};
            k += PRB_KEY_BYTES;
        }
        if (keyCount > largest)
            largest = keyCount;
    }
    m_HeaderValue = header;
    m_TrackCount = trackCount;
    m_EventTimeMode = timeMode;
    m_Bounds.resize(size_t(boundsCount));
    for (int32_t i = 0; i < boundsCount; ++i)
        LoadBounds(data + PRB_HEADER_BYTES + uint64_t(i) * PRB_BOUNDS_BYTES, m_Bounds[size_t(i)]);
    m_Events.resize(size_t(eventCount));
    // In a 40-byte event the kind is at 0, the time at 4 and the vector at 16; the other bytes are
    // filler. A handler is an address of the running program, so it starts null and is not taken
    // from the file.
    const uint8_t* e = data + PRB_HEADER_BYTES + uint64_t(boundsCount) * PRB_BOUNDS_BYTES;
    for (AnimEvent& ev : m_Events)
    {
        ev.kind = LoadLES32(e);
        ev.time = LoadLEFloat(e + 4);
        ev.handler = nullptr;
        ev.vector = FVEC3(LoadLEFloat(e + 16), LoadLEFloat(e + 20), LoadLEFloat(e + 24));
        e += PRB_EVENT_BYTES;
    }
    m_Tracks = std::move(tracks);
    // The stored frame count drives the layers; it is never below the longest
    // track, so every frame a layer reaches has a key.
    m_FrameCount = frameCount < largest ? largest : frameCount;
    if (trackCount > 0)
        m_FramesPerSecond = float(m_Tracks[0].m_FramesPerSecond);
    m_Size = int32_t(sizeof(CAnim)) + int32_t(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
    return 1;
}

int32_t CAnim::ReadBinary(const char* path)
{
    if (!path || !FileExists(path))
        return 0;
    char* data = nullptr;
    int32_t length = 0;
    if (!loadFile(path, &data, &length, nullptr, ANIM_BINARY_CATEGORY) || !data)
        return 0;
    LogInfo("CAnim::ReadBinary", "Load binary anim : %s", path);
    // A negative length becomes 0, which ParseBinary refuses as shorter than the header.
    int32_t ok = ParseBinary(reinterpret_cast<const uint8_t*>(data), size_t(length < 0 ? 0 : length), path);
    TrackedDeleteArray("CAnim::ReadBinary", data);
    if (ok)
        m_NameHash = HashName(GetPathTitle(path));
    return ok;
}

// The counts come from the vectors, not from m_TrackCount, so the header matches the records that
// follow it.
std::vector<uint8_t> CAnim::EncodeBinary() const
{
    std::vector<uint8_t> out;
    PutU32(out, uint32_t(m_HeaderValue));
    PutU32(out, uint32_t(m_Tracks.size()));
    PutU32(out, uint32_t(m_Bounds.size()));
    PutU32(out, uint32_t(m_Events.size()));
    PutU32(out, uint32_t(m_FrameCount));
    PutU32(out, uint32_t(m_EventTimeMode));
    // Two filler words bring the six values, 24 bytes, up to the 32 of PRB_HEADER_BYTES.
    PutU32(out, 0);
    PutU32(out, 0);
    for (const FrameBounds& b : m_Bounds)
        PutBounds(out, b);
    for (const AnimEvent& e : m_Events)
    {
        PutU32(out, uint32_t(e.kind));
        PutFloats(out, &e.time, 1);
        PutU32(out, 0);
        PutU32(out, 0);
        const float v[3] = {e.vector.x, e.vector.y, e.vector.z};
        PutFloats(out, v, 3);
        PutU32(out, 0);
        PutU32(out, 0);
        PutU32(out, 0);
    }
    // Must be worked out before the table is appended, because out grows with it. With 392 bytes
    // written and 2 tracks, the first track starts at 400; if it has 3 keys, the second starts at
    // 500.
    uint32_t offset = uint32_t(out.size() + 4 * m_Tracks.size());
    for (const CPRSAnim& t : m_Tracks)
    {
        PutU32(out, offset);
        offset += PRB_TRACK_HEADER_BYTES + PRB_KEY_BYTES * uint32_t(t.m_Keys.size());
    }
    for (const CPRSAnim& t : m_Tracks)
    {
        PutU32(out, t.m_NameHash);
        PutU32(out, t.m_Flags);
        uint8_t b[4];
        StoreLE16(b, uint16_t(t.m_Keys.size()));
        StoreLE16(b + 2, t.m_FramesPerSecond);
        out.insert(out.end(), b, b + 4);
        PutU32(out, 0xFFFFFFFFu);
        for (const POSROTKEY& k : t.m_Keys)
        {
            const float v[7] = {k.position.x, k.position.y, k.position.z, k.rotation.x,
                                k.rotation.y, k.rotation.z, k.rotation.w};
            PutFloats(out, v, 7);
        }
    }
    return out;
}

int32_t CAnim::WriteBinary(const char* name) const
{
    FILE* file = FsOpen(name, "wb");
    if (!file)
        return 0;
    std::vector<uint8_t> bytes = EncodeBinary();
    bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing is tested too, since buffered bytes may fail to reach the disk only then. A file
    // that is not whole is removed so that a later load does not find it.
    bool closed = std::fclose(file) == 0;
    if (!whole || !closed)
    {
        LogWarning("CAnim::WriteBinary", "%s: could not be written whole", name);
        FsRemoveFile(name);
        return 0;
    }
    return 1;
}

int32_t CAnim::Read(const char* path)
{
    char binaryPath[ANIM_PATH_SIZE];
    char eventPath[ANIM_PATH_SIZE];
    if (!WithExtension(path, ".prb", binaryPath) || !WithExtension(path, ".aed", eventPath))
    {
        LogWarning("CAnim::Read", "animation path too long");
        return 0;
    }
    const uint32_t mode = GetFilingMode();
    const int32_t catalogRead = (mode & FILEMODE_READ_CATALOGS) && !(mode & FILEMODE_BUILD);
    const int32_t build = IsCatalogBuildMode();
    // A missing or refused cache is no error here: the text is tried next.
    if ((IsOptionSet('r') || catalogRead) && ReadBinary(binaryPath))
        return 1;
    if (build)
        BeginPlainFileAccess();
    // ReadBinary can fail before it clears anything, so the object may still hold an earlier
    // animation.
    Clear();
    char* text = nullptr;
    int32_t length = 0;
    int32_t result = 0;
    const int32_t loaded = loadFile(path, &text, &length, nullptr, ANIM_TEXT_CATEGORY) && text;
    if (loaded)
    {
        result = ParseText(text, path);
        if (!result)
            Clear();
    }
    // Has to come after the Clear above, which would drop the events, and before WriteBinary,
    // which stores them in the cache.
    ReadAnimEvents(eventPath);
    // The cache goes beside the text it was made from, where the reader looks,
    // and only inside the data folder: a text read from anywhere else leaves
    // no file behind, and a cache there already, no older than its text, is
    // kept as it is (a played pack is only read).
    if (result && !IsOptionSet('q') && !catalogRead)
    {
        char cachePath[ANIM_PATH_SIZE];
        const char* resolved = ResolveFilePath(path, 0);
        if (resolved && WithExtension(resolved, ".prb", cachePath))
        {
            char current[FS_MAX_PATH] = "";
            const char* dataFolder = GetWorkDirectory();
            // With no work directory set, the current directory serves as the data folder.
            if (!dataFolder[0] && FsGetCurrentDirectory(current, sizeof current))
                dataFolder = current;
            if (!FsIsInside(dataFolder, cachePath))
                LogInfo("CAnim::Read", "%s: no cache is written outside the data folder", path);
            else if (!FileExistsOnDisk(cachePath) || IsFileNewer(resolved, cachePath))
                WriteBinary(cachePath);
        }
    }
    // In a build the parsed text is given up and the cache is read back in its place, so the
    // result is 0 when that cache cannot be read.
    if (build)
    {
        EndPlainFileAccess();
        Clear();
        result = ReadBinary(binaryPath);
    }
    if (text)
        TrackedDeleteArray("CAnim::Read", text);
    if (result)
        m_NameHash = HashName(GetPathTitle(path));
    return result;
}
