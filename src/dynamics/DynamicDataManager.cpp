/*
 * Loads .dyn tuning files into typed records and caches them by name. A Get call hashes the name
 * and searches that kind's list; on a miss it runs the matching Load, which reads the file into
 * the one shared text buffer, parses it and closes the buffer. Parsing goes through a CDynReader
 * whose first fault stops all later reads, so the field functions run straight through without
 * checks, and the record comes out whole or is freed. Records from Get belong to the manager,
 * those from Load or Parse to the caller.
 */
#include "dynamics/DynamicDataManager.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Files.h"
#include "world/files/ObjectFile.h"

#include <cstdio>
#include <cstring>

CDynamicDataManager* g_pDynamicDataManager = nullptr;

namespace
{
// The terminator counts, so a name can have at most NAME_SIZE - 1 characters.
constexpr size_t NAME_SIZE = TEXTSCAN_WORD_SIZE;
// Room for the text of one number and its terminator, so at most 63 characters.
constexpr size_t TOKEN_SIZE = 64;

// A fixed set of characters: unlike isspace it does not depend on the locale, and it accepts
// negative char values.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Looks at the first character only. Whether the rest of the token is a number is settled by Int
// and Float.
bool IsNumberStart(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// The source need not be terminated, as length characters are copied and a zero is added. A length
// of 0 gives an empty string; null means that memory ran out. The caller owns the copy.
char* CopyName(const char* text, size_t length, const char* owner)
{
    TrackedArray<char> copy = TrackedNewArray<char>(owner, MEMCAT_DEFAULT, length + 1);
    if (!copy)
        return nullptr;
    std::memcpy(copy.get(), text, length);
    copy[length] = 0;
    return copy.release();
}

// Reads the fields of one file in order; the first fault is logged with the
// file's name and ends the read.
class CDynReader
{
public:
    // Neither string is copied, so both must outlive the reader. The text must end in a zero,
    // which is the reader's only sign of its end.
    CDynReader(const char* text, const char* fileName)
        : m_p(text), m_File(fileName ? fileName : "?"), m_Ok(true)
    {
    }

    bool Ok() const { return m_Ok; }
    int32_t Version() const { return m_Version; }

    // The result is false in every case, so callers can return it directly. Only the first fault
    // is logged, because whatever follows it is no longer read from a known position.
    bool Fail(const char* reason, const char* field)
    {
        if (m_Ok)
            LogError("CDynamicDataManager", "dynamic data \"%s\": %s (%s)", m_File, reason, field);
        m_Ok = false;
        return false;
    }

    // The version decides which fields the readers below expect. The second number is read only to
    // move past it.
    bool Header()
    {
        int32_t unused = 0;
        return Int(m_Version, "version") && Int(unused, "second header value");
    }

    bool Int(int32_t& out, const char* field)
    {
        // Cleared first, so that the field holds 0 when no token can be read.
        out = 0;
        char token[TOKEN_SIZE];
        if (!Token(token, field))
            return false;
        char* cursor = token;
        sscanf1(&cursor, "%d", &out);
        // The scanner moves the cursor past what it used, so anything left over is a fault: "1.5"
        // read as a whole number stops at the point and is refused.
        return *cursor == 0 || Fail("a field is not a number", field);
    }

    bool Float(float& out, const char* field)
    {
        out = 0.0f;
        char token[TOKEN_SIZE];
        if (!Token(token, field))
            return false;
        char* cursor = token;
        sscanf1(&cursor, "%f", &out);
        return *cursor == 0 || Fail("a field is not a number", field);
    }

    bool Triple(float out[3], const char* field)
    {
        // The first fault ends the triple; the components after it keep what they held, which is 0
        // in a new record.
        return Float(out[0], field) && Float(out[1], field) && Float(out[2], field);
    }

    // Both ends are allowed: with a limit of 8, the counts 0 and 8 pass while -1 and 9 are
    // refused.
    bool Count(int32_t& out, int32_t most, const char* field)
    {
        if (!Int(out, field))
            return false;
        if (out < 0 || out > most)
        {
            char reason[64];
            std::snprintf(reason, sizeof(reason), "count %d is outside 0 to %d", out, most);
            // Set to 0 only after the message has taken the bad value, so that nobody can loop
            // past the end of the array with it.
            out = 0;
            return Fail(reason, field);
        }
        return true;
    }

    // A count checked against the list it sizes, then each entry read in turn
    // until the first fault.
    template <class Item, size_t N, class ReadItem>
    void List(int32_t& count, Item (&items)[N], const char* field, ReadItem readItem)
    {
        // The result can be ignored because every fault clears m_Ok, which the loop tests before
        // each entry. The limit N is deduced from the array itself, so it follows any change of
        // the array's size.
        Count(count, int32_t(N), field);
        for (int32_t i = 0; i < count && m_Ok; ++i)
            readItem(items[i], i);
    }

    // An axis number must be 0, 1 or 2; refuses the record otherwise.
    void Axis(int32_t axis, const char* reason, const char* field)
    {
        // Skipped after an earlier fault, when the axis may never have been read and the first
        // message already tells the cause.
        if (m_Ok && (axis < 0 || axis > 2))
            Fail(reason, field);
    }

    bool Name(char*& out, bool quoted, const char* field)
    {
        return quoted ? Quoted(out, field) : Word(out, field);
    }

    // Takes everything up to the next white space, so a name with a space in it cannot be read
    // this way. On failure out is null; on success it holds a copy that the record owns.
    bool Word(char*& out, const char* field)
    {
        out = nullptr;
        if (!m_Ok)
            return false;
        if (!SkipSpace())
            return Fail("the file ends early", field);
        const char* start = m_p;
        while (*m_p && !IsSpace(*m_p))
            ++m_p;
        return Keep(start, size_t(m_p - start), "ReadAndAllocateString", out, field);
    }

    // A name without an opening quote is read as a bare word. Between quotes white space is kept,
    // there is no escape character, and an empty pair gives an empty name rather than null.
    bool Quoted(char*& out, const char* field)
    {
        out = nullptr;
        if (!m_Ok)
            return false;
        if (!SkipSpace())
            return Fail("the file ends early", field);
        if (*m_p != '"')
        {
            const char* start = m_p;
            while (*m_p && !IsSpace(*m_p))
                ++m_p;
            return Keep(start, size_t(m_p - start), "ReadAndAllocateQuotedString", out, field);
        }
        const char* start = ++m_p;
        while (*m_p && *m_p != '"')
            ++m_p;
        if (*m_p != '"')
            return Fail("a quoted name has no closing quote", field);
        const size_t length = size_t(m_p - start);
        // Steps over the closing quote; otherwise the next field would start on it.
        ++m_p;
        return Keep(start, length, "ReadAndAllocateQuotedString", out, field);
    }

private:
    // False means that only white space was left, so a caller that still needs a field reports an
    // early end.
    bool SkipSpace()
    {
        while (*m_p && IsSpace(*m_p))
            ++m_p;
        return *m_p != 0;
    }

    // The next white-space separated token, for the game's number scanner.
    bool Token(char* token, const char* field)
    {
        if (!m_Ok)
            return false;
        if (!SkipSpace())
            return Fail("the file ends early", field);
        if (!IsNumberStart(*m_p))
            return Fail("a field is not a number", field);
        size_t length = 0;
        while (m_p[length] && !IsSpace(m_p[length]))
            ++length;
        // A token of 64 characters is already too long, since the terminator needs the last place.
        // It is refused rather than cut, because a cut number would read as a different value.
        if (length >= TOKEN_SIZE)
            return Fail("a field is not a number", field);
        std::memcpy(token, m_p, length);
        token[length] = 0;
        m_p += length;
        return true;
    }

    bool Keep(const char* start, size_t length, const char* owner, char*& out, const char* field)
    {
        // Refuses a long name outright, unlike ReadAndAllocateString, which shortens it.
        if (length >= NAME_SIZE)
            return Fail("a name is too long", field);
        out = CopyName(start, length, owner);
        if (!out)
            return Fail("out of memory", field);
        return true;
    }

    const char* m_p;
    const char* m_File;
    // Never set back to true: one fault condemns the whole record.
    bool m_Ok;
    int32_t m_Version = 0;
};

template <class T> TrackedPtr<T> NewRecord(const char* owner)
{
    TrackedPtr<T> record = TrackedNew<T>(owner, MEMCAT_DEFAULT);
    // The zeroing is relied on later: names not yet read must be null when FreeRecord runs on a
    // half-filled record, and fields that an older version lacks are meant to read as 0.
    if (record)
        std::memset(static_cast<void*>(record.get()), 0, sizeof(T));
    else
        LogError(owner, "out of memory");
    return record;
}

void FreeName(char*& name)
{
    TrackedDeleteArray("CDynamicDataManager::FreeRecord", name);
}

// Refuses a partly read record: its names go with it.
template <class T> T* Finish(TrackedPtr<T>& record, const CDynReader& reader)
{
    if (reader.Ok())
        return record.release();
    // Taken out of the TrackedPtr so that FreeRecord, which knows about the names, is the one to
    // delete it. Left inside, the record would be deleted a second time.
    T* partial = record.release();
    CDynamicDataManager::FreeRecord(partial);
    return nullptr;
}

// The nodes hold untyped pointers, so T must be the kind stored in the list given; nothing checks
// the cast.
template <class T> T* FindCached(CDynamicDataManager::Node* list, uint32_t hash)
{
    for (CDynamicDataManager::Node* node = list; node; node = node->next)
        if (node->hash == hash)
            return static_cast<T*>(node->record);
    return nullptr;
}

// T selects the FreeRecord overload and with it the names that are freed, so it has to match the
// kind of the list. The list head is null afterwards.
template <class T> void FreeList(CDynamicDataManager::Node*& list)
{
    while (list)
    {
        // Read before the node is deleted, as it cannot be read from the node afterwards.
        CDynamicDataManager::Node* next = list->next;
        CDynamicDataManager::FreeRecord(static_cast<T*>(list->record));
        TrackedDelete("CDynamicDataManager::~CDynamicDataManager", list);
        list = next;
    }
}
} // namespace

CDynamicDataManager::CDynamicDataManager()
    : m_pBuffer(nullptr), m_pWheeled(nullptr), m_pTracked(nullptr), m_pHeli(nullptr), m_pPlane(nullptr),
      m_pSimple(nullptr)
{
}

// Every record handed out by a Get call ends here, so whatever still points at one must be
// finished with it first.
CDynamicDataManager::~CDynamicDataManager()
{
    CloseDynamicFile();
    FreeList<WheeledVehicleDynData>(m_pWheeled);
    FreeList<TrackedVehicleDynData>(m_pTracked);
    FreeList<HeliDynData>(m_pHeli);
    FreeList<PlaneDynData>(m_pPlane);
    FreeList<SimpleDynData>(m_pSimple);
}

// Leaves the text in m_pBuffer and the name with its .dyn extension in fileName, where the parsers
// take it for their messages. The text belongs to the manager and lasts until the next open or
// close. Null for a missing or empty name, one that does not fit, an absent file or a failed read.
char* CDynamicDataManager::OpenDynamicFile(const char* name, char* fileName, size_t fileNameSize)
{
    if (!name || !*name)
        return nullptr;
    ShowLoadingText("dynamic data", name);
    // snprintf returns the length it wanted to write, so a result equal to the buffer size already
    // means a cut name: 10 characters do not fit in 10 bytes.
    if (std::snprintf(fileName, fileNameSize, "%s", name) >= int(fileNameSize) ||
        !ReplaceExtension(fileName, ".dyn", fileNameSize))
    {
        LogError("CDynamicDataManager", "dynamic data \"%s\": the name is too long", name);
        return nullptr;
    }
    if (!FileExists(fileName))
    {
        LogError("CDynamicDataManager", "dynamic data \"%s\": not found", fileName);
        return nullptr;
    }
    int32_t length = 0;
    // Text still held from an earlier file is freed first, because loadFile is about to set the
    // same pointer.
    CloseDynamicFile();
    if (!loadFile(fileName, &m_pBuffer, &length, nullptr, MEMCAT_DEFAULT) || !m_pBuffer)
    {
        LogError("CDynamicDataManager", "dynamic data \"%s\": could not be read", fileName);
        m_pBuffer = nullptr;
        return nullptr;
    }
    return m_pBuffer;
}

void CDynamicDataManager::CloseDynamicFile()
{
    TrackedDeleteArray("CDynamicDataManager::CloseDynamicFile", m_pBuffer);
}

// ---------------------------------------------------------------- parsers

namespace
{
// One record from one file: a zeroed record, the header, then the kind's own
// fields; a record with a fault in it is refused whole.
template <class T, class ReadFields>
T* ParseRecord(const char* owner, const char* text, const char* fileName, ReadFields readFields)
{
    TrackedPtr<T> r = NewRecord<T>(owner);
    if (!r)
        return nullptr;
    CDynReader in(text, fileName);
    // The result is not tested: after a fault the reads that follow take nothing more from the
    // text, and Finish refuses the record. The header must come first because the next line passes
    // its version on.
    in.Header();
    readFields(*r, in, in.Version());
    return Finish(r, in);
}

// The ride height and body shared by wheeled and tracked vehicles.
template <class T> void ReadVehicleBody(T& r, CDynReader& in)
{
    // The order of the calls is the order of the numbers in the file, here and in all the field
    // readers, so they cannot be rearranged.
    in.Float(r.rideHeight, "ride height");
    in.Float(r.mass, "mass");
    in.Triple(r.inertiaBox, "inertia box");
    in.Triple(r.centreOfMass, "centre of mass");
    in.Triple(r.collisionBox, "collision box");
    in.Triple(r.collisionOffset, "collision offset");
}
void ReadSimpleFields(SimpleDynData& r, CDynReader& in, int32_t v)
{
    in.Float(r.mass, "mass");
    // The value for files below version 5; from 5 on the file's own number replaces it.
    r.worldFriction = 2.0f;
    if (v >= 5)
        in.Float(r.worldFriction, "world friction");
    in.Triple(r.inertiaBox, "inertia box");
    in.Triple(r.centreOfMass, "centre of mass");
    in.Float(r.uprightAngle, "upright limit");
    in.Int(r.modelKind, "model kind");
    // Sphere and box are both read whatever the model kind, since the file carries both sets of
    // numbers and skipping one would shift the fields after it.
    in.Float(r.sphereRadius, "sphere radius");
    in.Triple(r.sphereOffset, "sphere offset");
    in.Triple(r.boxEdges, "box edges");
    in.Triple(r.boxOffset, "box offset");
    if (v >= 3)
        in.Int(r.effectFlags, "effect flags");
}

void ReadWheeledVehicleFields(WheeledVehicleDynData& r, CDynReader& in, int32_t v)
{
    in.Float(r.driveTorque, "drive torque");
    // A version 1 file with a drive torque of 200 gets a second torque of 300.
    if (v >= 2)
        in.Float(r.secondDriveTorque, "second drive torque");
    else
        r.secondDriveTorque = 1.5f * r.driveTorque;
    in.Float(r.steeringMaximum, "steering maximum");
    ReadVehicleBody(r, in);
    in.Float(r.suspensionTravel, "suspension travel");
    in.Float(r.suspensionFifth, "suspension");
    in.Float(r.suspensionDampingRatio, "suspension damping");
    in.Float(r.suspensionLowerShare, "suspension lower share");
    in.Float(r.suspensionSpringDivisor, "suspension spring divisor");
    in.Float(r.groundSecondarySlip, "ground slip");
    in.Float(r.groundSoftness, "ground softness");
    in.Float(r.reserved, "reserved");
    in.Float(r.looseGroundSoftness, "loose-ground softness");
    // The layout changes here: from version 5 the two frictions stand before the wheelbase, while
    // older files have neither and get fixed values.
    if (v >= 5)
    {
        in.Float(r.secondCorneringFriction, "cornering friction");
        in.Float(r.corneringFriction, "cornering friction");
    }
    else
    {
        r.secondCorneringFriction = 50.0f;
        r.corneringFriction = -1.0f;
    }
    in.Float(r.wheelbase, "wheelbase");
    // Older files hold one more number here. It must be consumed, or it would be taken as the
    // wheel mass and every later field would be read one place off.
    if (v < 5)
    {
        float ignored = 0.0f;
        in.Float(ignored, "old field");
    }
    in.Float(r.wheelMass, "wheel mass");
    in.List(r.wheelCount, r.wheels, "wheel count",
            [&](WheelDynData& w, int32_t i)
            {
                in.Int(w.flags, "wheel flags");
                in.Float(w.radius, "wheel radius");
                in.Float(w.steeringFactor, "wheel steering");
                in.Int(w.masterWheel, "master wheel");
                in.Triple(w.position, "wheel position");
                // In older files the wheel's own height is read but gives way to the vehicle's
                // ride height, which ReadVehicleBody has already filled in.
                if (v < 5)
                    w.position[1] = r.rideHeight;
                in.Float(w.collisionRadius, "wheel collision radius");
                in.Triple(w.collisionOffset, "wheel collision offset");
                in.Word(w.objectName, "wheel object name");
                // List has settled wheelCount before the first entry, so it can be used here. With
                // 4 wheels, a master of 4 or -1 on wheel 2 becomes 2, which keeps the index inside
                // the filled entries.
                if (w.masterWheel < 0 || w.masterWheel >= r.wheelCount)
                    w.masterWheel = i;
            });
    in.List(r.partCount, r.parts, "part count",
            [&](WheeledPartDynData& p, int32_t)
            {
                in.Triple(p.hingePosition, "part hinge");
                in.Float(p.openAngle, "part open angle");
                in.Float(p.closedAngle, "part closed angle");
                in.Float(p.thirdAngle, "part angle");
                in.Word(p.objectName, "part object name");
            });
}

void ReadTrackedVehicleFields(TrackedVehicleDynData& r, CDynReader& in, int32_t v)
{
    in.Float(r.driveFactor, "drive factor");
    // A version 1 file with a drive factor of 3 gets a second factor of 6.
    if (v >= 2)
        in.Float(r.secondDriveFactor, "second drive factor");
    else
        r.secondDriveFactor = 2.0f * r.driveFactor;
    ReadVehicleBody(r, in);
    in.Word(r.leftTrackName, "left track");
    in.Word(r.rightTrackName, "right track");
    in.Float(r.trackLength, "track length");
    in.List(r.roadWheelCount, r.roadWheels, "road-wheel count",
            [&](RoadWheelDynData& w, int32_t)
            {
                in.Int(w.flags, "road-wheel flags");
                in.Float(w.radius, "road-wheel radius");
                in.Float(w.keptFloat, "road-wheel");
                in.Int(w.keptInt, "road-wheel");
                in.Triple(w.position, "road-wheel position");
                in.Float(w.collisionRadius, "road-wheel collision radius");
                in.Triple(w.collisionOffset, "road-wheel collision offset");
                in.Word(w.objectName, "road-wheel object name");
            });
    // Files below version 7 have no parts section, so partCount stays 0 and reading on would fail
    // at the end of the file.
    if (v < 7)
        return;
    in.List(r.partCount, r.parts, "part count",
            [&](TrackedPartDynData& p, int32_t)
            {
                in.Triple(p.hingePosition, "part hinge");
                in.Float(p.openAngle, "part open angle");
                in.Float(p.closedAngle, "part closed angle");
                // Set before the version test, so that version 7 keeps it and later versions
                // overwrite it.
                p.speed = 3.0f;
                if (v >= 8)
                    in.Float(p.speed, "part speed");
                in.Triple(p.hingeAxis, "part axis");
                in.Word(p.objectName, "part object name");
            });
}

void ReadHeliFields(HeliDynData& r, CDynReader& in, int32_t v)
{
    in.Float(r.forwardSpeedLimit, "forward speed limit");
    in.Float(r.verticalSpeedLimit, "vertical speed limit");
    in.Float(r.pitchLimit, "pitch limit");
    in.Float(r.rollLimit, "roll limit");
    in.Int(r.firstRotorAxis, "first rotor axis");
    // Version 0 files hold the rotor names as bare words; all others may quote them, which allows
    // spaces.
    in.Name(r.firstRotorName, v != 0, "first rotor connector");
    in.Int(r.secondRotorAxis, "second rotor axis");
    in.Name(r.secondRotorName, v != 0, "second rotor connector");
    // A bad axis found here still refuses the record, and Finish then frees the two names already
    // read.
    in.Axis(r.firstRotorAxis, "a rotor axis is not 0, 1 or 2", "rotor axis");
    in.Axis(r.secondRotorAxis, "a rotor axis is not 0, 1 or 2", "rotor axis");
}

void ReadPlaneFields(PlaneDynData& r, CDynReader& in, int32_t v)
{
    in.Float(r.speedLimit, "speed limit");
    in.Float(r.climbLimit, "climb limit");
    in.Float(r.pitchLimit, "pitch limit");
    in.Float(r.bankLimit, "bank limit");
    // Leaves hasPropeller at 0 and the name null, and skips the axis check too.
    if (v < 4)
        return;
    in.Int(r.hasPropeller, "has propeller");
    in.Int(r.propellerAxis, "propeller axis");
    in.Quoted(r.propellerName, "propeller connector");
    // Checked even when hasPropeller is 0, so a plane without a propeller still needs an axis from
    // 0 to 2 in its file.
    in.Axis(r.propellerAxis, "the propeller axis is not 0, 1 or 2", "propeller axis");
}
} // namespace

// Works on text already in memory and opens no file; fileName serves only the messages. The caller
// owns the result and gives it to FreeRecord. Null when any field is at fault. The other Parse
// functions follow the same rules.
SimpleDynData* CDynamicDataManager::ParseSimpleData(const char* text, const char* fileName)
{
    return ParseRecord<SimpleDynData>("CDynamicDataManager::LoadSimpleData", text, fileName,
                                      ReadSimpleFields);
}

WheeledVehicleDynData* CDynamicDataManager::ParseWheeledVehicleData(const char* text, const char* fileName)
{
    return ParseRecord<WheeledVehicleDynData>("CDynamicDataManager::LoadWheeledVehicleData", text, fileName,
                                              ReadWheeledVehicleFields);
}

TrackedVehicleDynData* CDynamicDataManager::ParseTrackedVehicleData(const char* text, const char* fileName)
{
    return ParseRecord<TrackedVehicleDynData>("CDynamicDataManager::LoadTrackedVehicleData", text, fileName,
                                              ReadTrackedVehicleFields);
}

HeliDynData* CDynamicDataManager::ParseHeliData(const char* text, const char* fileName)
{
    return ParseRecord<HeliDynData>("CDynamicDataManager::LoadHeliData", text, fileName, ReadHeliFields);
}

PlaneDynData* CDynamicDataManager::ParsePlaneData(const char* text, const char* fileName)
{
    return ParseRecord<PlaneDynData>("CDynamicDataManager::LoadPlaneData", text, fileName, ReadPlaneFields);
}

// This kind holds no strings of its own, so deleting the record is enough.
void CDynamicDataManager::FreeRecord(SimpleDynData* record)
{
    TrackedDelete("CDynamicDataManager::FreeRecord", record);
}

void CDynamicDataManager::FreeRecord(WheeledVehicleDynData* record)
{
    if (!record)
        return;
    // Covers every slot rather than the first wheelCount; slots that were never read hold null
    // names from the zeroed record.
    for (WheelDynData& w : record->wheels)
        FreeName(w.objectName);
    for (WheeledPartDynData& p : record->parts)
        FreeName(p.objectName);
    TrackedDelete("CDynamicDataManager::FreeRecord", record);
}

// The instance pointers of the tracks, wheels and parts are left alone, as the record does not own
// them.
void CDynamicDataManager::FreeRecord(TrackedVehicleDynData* record)
{
    if (!record)
        return;
    FreeName(record->leftTrackName);
    FreeName(record->rightTrackName);
    for (RoadWheelDynData& w : record->roadWheels)
        FreeName(w.objectName);
    for (TrackedPartDynData& p : record->parts)
        FreeName(p.objectName);
    TrackedDelete("CDynamicDataManager::FreeRecord", record);
}

void CDynamicDataManager::FreeRecord(HeliDynData* record)
{
    if (!record)
        return;
    // The names go first, since their pointers are lost once the record is deleted.
    FreeName(record->firstRotorName);
    FreeName(record->secondRotorName);
    TrackedDelete("CDynamicDataManager::FreeRecord", record);
}

void CDynamicDataManager::FreeRecord(PlaneDynData* record)
{
    if (!record)
        return;
    FreeName(record->propellerName);
    TrackedDelete("CDynamicDataManager::FreeRecord", record);
}

// ---------------------------------------------------------------- loaders

#define DYN_LOADER(Type, Load, Parse)                                                                        \
    Type* CDynamicDataManager::Load(const char* name)                                                        \
    {                                                                                                        \
        char fileName[RESOLVED_NAME_SIZE];                                                                   \
        const char* text = OpenDynamicFile(name, fileName, sizeof(fileName));                                \
        if (!text)                                                                                           \
            return nullptr;                                                                                  \
        Type* record = Parse(text, fileName);                                                                \
        CloseDynamicFile();                                                                                  \
        return record;                                                                                       \
    }

// Each loader reads the file anew and caches nothing. The text can be closed right after parsing
// because the names were copied out of it. The Get functions call these on a miss and keep only a
// success, so a file that failed is tried again at the next Get.
DYN_LOADER(SimpleDynData, LoadSimpleData, ParseSimpleData)
DYN_LOADER(WheeledVehicleDynData, LoadWheeledVehicleData, ParseWheeledVehicleData)
DYN_LOADER(TrackedVehicleDynData, LoadTrackedVehicleData, ParseTrackedVehicleData)
DYN_LOADER(HeliDynData, LoadHeliData, ParseHeliData)
DYN_LOADER(PlaneDynData, LoadPlaneData, ParsePlaneData)
#undef DYN_LOADER

#define DYN_GETTER(Type, Get, Load, list)                                                                    \
    Type* CDynamicDataManager::Get(const char* name)                                                         \
    {                                                                                                        \
        if (!name)                                                                                           \
            return nullptr;                                                                                  \
        const uint32_t hash = HashName(name);                                                                \
        if (Type* cached = FindCached<Type>(list, hash))                                                     \
            return cached;                                                                                   \
        Type* record = Load(name);                                                                           \
        if (!record)                                                                                         \
            return nullptr;                                                                                  \
        Node* node = TrackedNew<Node>("CDynamicDataManager::" #Get, MEMCAT_DEFAULT).release();               \
        if (!node)                                                                                           \
        {                                                                                                    \
            FreeRecord(record);                                                                              \
            return nullptr;                                                                                  \
        }                                                                                                    \
        node->hash = hash;                                                                                   \
        node->record = record;                                                                               \
        node->next = list;                                                                                   \
        list = node;                                                                                         \
        return record;                                                                                       \
    }

DYN_GETTER(SimpleDynData, GetSimpleData, LoadSimpleData, m_pSimple)
DYN_GETTER(WheeledVehicleDynData, GetWheeledVehicleData, LoadWheeledVehicleData, m_pWheeled)
DYN_GETTER(TrackedVehicleDynData, GetTrackedVehicleData, LoadTrackedVehicleData, m_pTracked)
DYN_GETTER(HeliDynData, GetHeliData, LoadHeliData, m_pHeli)
DYN_GETTER(PlaneDynData, GetPlaneData, LoadPlaneData, m_pPlane)
#undef DYN_GETTER

char* ReadAndAllocateString(char** cursor)
{
    if (!*cursor)
        return nullptr;
    char* p = *cursor;
    while (*p && IsSpace(*p))
        ++p;
    if (!*p)
    {
        *cursor = p;
        // The cursor now rests on the final zero, so further calls return null as well.
        return nullptr;
    }
    char* begin = p;
    while (*p && !IsSpace(*p))
        ++p;
    *cursor = p;
    const size_t length = size_t(p - begin);
    // A word that is too long is cut to NAME_SIZE - 1 characters, though the cursor has already
    // passed all of it, so the next call starts at the following word.
    return CopyName(begin, length < NAME_SIZE ? length : NAME_SIZE - 1, "ReadAndAllocateString");
}

char* ReadAndAllocateQuotedString(char** cursor)
{
    if (!*cursor)
        return nullptr;
    char value[NAME_SIZE];
    // Makes the buffer a valid empty string, so the strlen below has a terminator to find even if
    // nothing is written to it.
    value[0] = 0;
    char* p = *cursor;
    // Only p looks ahead, to tell an empty rest from a name; the caller's cursor still stands
    // before the white space when ReadKeywordStringN receives it.
    while (*p && IsSpace(*p))
        ++p;
    if (!*p)
    {
        *cursor = p;
        return nullptr;
    }
    ReadKeywordStringN(cursor, nullptr, value, int32_t(sizeof(value)));
    return CopyName(value, std::strlen(value), "ReadAndAllocateQuotedString");
}
