/*
 * Reads, checks, edits, groups and writes the graph of route markers. A file goes from
 * loadRouteMarkers through ReadRouteMarkers, which takes the header apart, to ReadMarkers, which
 * fills the table made by makeMarkers; Validate and AssignGroups are separate steps for the
 * caller. Links are one-way 16-bit indices in five slots, where 0xFFFF is an empty slot that may
 * lie between used ones. Grouping relies on the leaf flags and the quad tree, because back links
 * are added only between markers whose leaves touch. RemoveMarker and MarkDirty set m_Changed,
 * which DecayWeights later turns into one callback.
 */
#include "routing/MarkerManager.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/TextScan.h"
#include "routing/QuadTree.h"
#include "routing/RoutingFiles.h"
#include "routing/RoutingWorld.h"
#include "sound/SoundByteReader.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t DROP_LINE_FLAGS = 0x900001C;
constexpr float MARKER_ABOVE_GROUND = 50.0f;
constexpr uint32_t DECAY_MARKERS_PER_FRAME = 50;
constexpr float DECAY_PER_SECOND = 5.0f;
constexpr uint16_t MARKER_TEXT_SECOND_NAME = 0x80;

// The bytes of one marker record of a ".rmd" file by its version.
size_t MarkerRecordBytes(uint32_t version)
{
    // These sizes must match what ReadMarkerRecord consumes, since ReadMarkers checks the length
    // with them. Position and links take 12 + 10 bytes; version 0 adds group, flags and 2 skipped
    // bytes for 28, versions 2 and 3 add weight, flags and a one-byte group for 29, and the rest
    // have version 0's layout plus a weight for 32.
    switch (version)
    {
    case 0:
        return 28;
    case 2:
    case 3:
        return 29;
    default:
        return 32;
    }
}

void ReadMarkerRecord(SoundByteReader& reader, uint32_t version, RouteMarkerRecord& marker)
{
    reader.F32(marker.position.x);
    reader.F32(marker.position.y);
    reader.F32(marker.position.z);
    // Versions 2 and 3 hold the weight before the links, later layouts at the end. Version 0 has
    // none, so the marker keeps the weight it already had, 1 in a new table.
    if (version == 2 || version == 3)
        reader.F32(marker.weight);
    for (uint16_t& link : marker.links)
        reader.U16(link);
    // Versions 2 and 3 differ only in the order of group and flags.
    if (version == 2)
    {
        reader.U8(marker.group);
        reader.U16(marker.flags);
        return;
    }
    if (version == 3)
    {
        reader.U16(marker.flags);
        reader.U8(marker.group);
        return;
    }
    uint16_t group = 0;
    reader.U16(group);
    // The group is 16 bits wide here but one byte in memory, so 257 becomes 1. AssignGroups
    // numbers the groups again anyway.
    marker.group = uint8_t(group);
    reader.U16(marker.flags);
    reader.Skip(2);
    if (version != 0)
        reader.F32(marker.weight);
}

// Returns false so that Validate can log and fail in one statement.
bool Refuse(uint32_t index, const char* reason)
{
    LogError("CMarkerManager::Validate", "route marker %u: %s", index, reason);
    return false;
}

TrackedPtr<CMarkerManager> RefuseFile(const char* fileName, const char* reason, uint32_t value)
{
    LogError("loadRouteMarkers", "route marker file %s: %s (%u)", fileName, reason, value);
    return nullptr;
}
} // namespace

CMarkerManager::CMarkerManager(uint32_t count)
{
    makeMarkers(count);
}

CMarkerManager::~CMarkerManager() = default;

int32_t CMarkerManager::makeMarkers(uint32_t n)
{
    m_pMarkers = TrackedNewArray<RouteMarkerRecord>("CMarkerManager::makeMarkers", MEMCAT_DEFAULT, n);
    // The count falls to 0 when the allocation fails, so loops up to m_Count never touch a null
    // table.
    m_Count = m_pMarkers ? n : 0;
    return m_pMarkers != nullptr;
}

// Checks the length of all records before reading the first, so a refused call leaves the markers
// as they were. Three version 3 markers need 87 bytes; bytes after the last record are ignored.
int32_t CMarkerManager::ReadMarkers(const uint8_t* data, size_t size, uint32_t version, uint32_t count)
{
    // The product is made in 64 bits so that it cannot wrap where size_t is 32 bits wide.
    if (count > m_Count || uint64_t(count) * MarkerRecordBytes(version) > size)
        return 0;
    SoundByteReader reader(data, size);
    for (uint32_t i = 0; i < count; i++)
        ReadMarkerRecord(reader, version, m_pMarkers[i]);
    return 1;
}

int32_t CMarkerManager::ReadText(char** cursor, int32_t version)
{
    char word[TEXTSCAN_WORD_SIZE];
    sscanf1(cursor, "%s", word);
    while (std::strcmp(word, "ENDMARKERS") != 0)
    {
        if (std::strcmp(word, "NEWENVMARKER") != 0)
        {
            LogError("CMarkerManager::ReadText", "\"%s\" where a route marker or ENDMARKERS belongs",
                     *word ? word : "(end of text)");
            return 0;
        }
        int32_t index = 0, flags = 0;
        FVEC3 position;
        sscanf1(cursor, "%d %f%f%f", &index, &position.x, &position.y, &position.z);
        // Older texts have no flags; the 0 then also means that no second name is expected below.
        if (version >= 24)
            sscanf1(cursor, "%d", &flags);
        // All five link slots are in the text even when unused, and from version 43 each also has
        // a weight and a value.
        for (int32_t slot = 0; slot < MARKER_LINKS; slot++)
        {
            int32_t link = 0, value = 0;
            float weight = 0.0f;
            sscanf1(cursor, "%d ", &link);
            if (version >= 43)
                sscanf1(cursor, "%f %d ", &weight, &value);
        }
        // One buffer serves for the name, the optional second name and finally the next keyword,
        // which the loop condition then tests.
        sscanf1(cursor, "%s", word);
        if (flags & MARKER_TEXT_SECOND_NAME)
            sscanf1(cursor, "%s", word);
        sscanf1(cursor, "%s", word);
    }
    return 1;
}

int32_t CMarkerManager::Validate()
{
    for (uint32_t i = 0; i < m_Count; i++)
    {
        RouteMarkerRecord& marker = m_pMarkers[i];
        if (!std::isfinite(marker.position.x) || !std::isfinite(marker.position.y) ||
            !std::isfinite(marker.position.z))
            return Refuse(i, "its position is no number");
        // A comparison with NaN is false, so the negated test refuses NaN along with negative
        // weights; isfinite is there for infinity.
        if (!(marker.weight >= 0.0f) || !std::isfinite(marker.weight))
            return Refuse(i, "its weight is negative or no number");
        bool linked = false;
        for (uint16_t link : marker.links)
        {
            if (link == 0xFFFF)
                continue;
            if (link == i)
                return Refuse(i, "it links to itself");
            if (link >= m_Count)
                return Refuse(i, "a link lies past the markers");
            linked = true;
        }
        // The flag is only set here, never cleared. If a later marker is refused, the flags set so
        // far remain.
        if (!linked)
            marker.flags |= MARKER_ISOLATED;
    }
    return 1;
}

// The index is not checked, so it must be below GetCount(). Moving a marker does not set
// m_Changed.
RouteMarkerRecord& CMarkerManager::SetMarkerPosition(uint32_t index, const FVEC3& position)
{
    m_pMarkers[index].position = position;
    return m_pMarkers[index];
}

// Adds a link in one direction only. Returns 0 for a bad index, a link to itself, a link already
// there or five full slots.
int32_t CMarkerManager::AddLink(uint32_t marker, uint32_t target)
{
    if (marker >= m_Count || target == 0xFFFF || target >= m_Count || target == marker)
        return 0;
    uint16_t* links = m_pMarkers[marker].links;
    // All slots are searched for the target before a free one is taken. With links 7, none, 9,
    // adding 9 would otherwise fill the gap and store it twice.
    for (int32_t slot = 0; slot < MARKER_LINKS; slot++)
        if (links[slot] == target)
            return 0;
    for (int32_t slot = 0; slot < MARKER_LINKS; slot++)
        if (links[slot] == 0xFFFF)
        {
            links[slot] = uint16_t(target);
            return 1;
        }
    return 0;
}

int32_t CMarkerManager::RemoveLink(uint32_t marker, uint32_t target)
{
    if (marker >= m_Count)
        return 0;
    // Empties the slot without closing the gap, which is why the loops over links look at all five
    // slots. The link back from the target is not touched.
    for (uint16_t& link : m_pMarkers[marker].links)
        if (link == target)
        {
            link = 0xFFFF;
            return 1;
        }
    return 0;
}

// The record stays in the table, so the indices of the other markers keep their meaning. Only its
// own links are emptied; links from other markers to it remain.
RouteMarkerRecord* CMarkerManager::RemoveMarker(uint32_t index)
{
    if (index >= m_Count)
        return nullptr;
    RouteMarkerRecord& marker = m_pMarkers[index];
    for (uint16_t& link : marker.links)
        link = 0xFFFF;
    marker.flags |= MARKER_ISOLATED;
    if (marker.flags & MARKER_LEAF)
        if (CQuadTree* leaf = CQuadTree::FindLeafAt(marker.position))
            leaf->m_Flags = 0;
    // The changed callback runs at the next DecayWeights, not here.
    m_Changed = 1;
    return &marker;
}

void CMarkerManager::SetLeafFlag(uint32_t marker, int32_t on)
{
    if (on)
        m_pMarkers[marker].flags |= MARKER_LEAF;
    else
        m_pMarkers[marker].flags &= uint16_t(~MARKER_LEAF);
}

// Tries every marker and compares squared distances; on a tie the lower index wins. The result is
// also 0 when there are no markers, so a caller has to check the count first.
uint32_t CMarkerManager::FindNearestMarker(const FVEC3& point) const
{
    uint32_t best = 0;
    float bestDistance = 0.0f;
    for (uint32_t i = 0; i < m_Count; i++)
    {
        const float d = LengthSquared(point - m_pMarkers[i].position);
        if (i == 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int32_t CMarkerManager::LinksTouch(uint32_t a, uint32_t b) const
{
    // Without the leaf flag on both markers there is no pair of leaves to compare, and the answer
    // is no.
    if (a >= m_Count || b >= m_Count || !(m_pMarkers[a].flags & MARKER_LEAF) ||
        !(m_pMarkers[b].flags & MARKER_LEAF))
        return 0;
    const CQuadTree* la = CQuadTree::FindLeafAt(m_pMarkers[a].position);
    const CQuadTree* lb = CQuadTree::FindLeafAt(m_pMarkers[b].position);
    if (!la || !lb)
        return 0;
    const float dx = la->m_CentreX - lb->m_CentreX, dz = la->m_CentreZ - lb->m_CentreZ;
    // The square root of two turns a half size into a half diagonal, so leaves that meet only at a
    // corner still count. With half sizes 100 and 50 the limit is about 212: centres 200 apart
    // touch, centres 250 apart do not.
    return std::sqrt(dx * dx + dz * dz) <= (la->m_HalfSize + lb->m_HalfSize) * 1.4142135f;
}

void CMarkerManager::MakeLinksMutual()
{
    for (uint32_t i = 0; i < m_Count; i++)
        for (int32_t slot = 0; slot < MARKER_LINKS; slot++)
        {
            const uint16_t a = m_pMarkers[i].links[slot];
            // AddLink refuses a back link that exists already or finds no free slot, so a link to
            // a full marker stays one-way.
            if (a != 0xFFFF && LinksTouch(i, a))
                AddLink(a, i);
        }
}

void CMarkerManager::AssignGroups()
{
    // The flood follows links outwards only. Without the back links, the groups would depend more
    // on which marker the flood starts from.
    MakeLinksMutual();
    // Groups read from a file are made again from the links as they are now.
    for (uint32_t i = 0; i < m_Count; i++)
        m_pMarkers[i].group = 0;
    m_Grouped.assign(m_Count, 0);
    uint32_t number = 1;
    m_GroupedCount = 0;
    for (uint32_t i = 0; i < m_Count && m_GroupedCount < m_Count; i++)
    {
        const uint32_t before = m_GroupedCount;
        FloodGroup(i, number);
        // The number moves on only when the flood reached new markers and some are still left, so
        // it ends as the number of groups. With 0, 1, 2 linked and 3, 4 linked, the flood from 0
        // takes three, those from 1 and 2 take none, and the one from 3 takes the last two as
        // group 2. An empty graph reports 1.
        if (m_GroupedCount > before && m_GroupedCount < m_Count)
            number++;
    }
    m_GroupCount = number;
}

void CMarkerManager::FloodGroup(uint32_t marker, uint32_t number)
{
    // Lets FloodGroup be called without AssignGroups before it, when m_Grouped may not yet fit the
    // table.
    if (m_Grouped.size() != m_Count)
        m_Grouped.assign(m_Count, 0);
    if (marker >= m_Count || m_Grouped[marker])
        return;
    // Depth first with links in slot order, on a stack of its own: a long
    // chain of markers would overrun the call stack.
    std::vector<uint32_t, OwnedAllocator<uint32_t>> stack(
        1, marker, OwnedAllocator<uint32_t>("CMarkerManager::FloodGroup"));
    while (!stack.empty())
    {
        const uint32_t m = stack.back();
        stack.pop_back();
        // Several neighbours can push the same marker before its turn comes, so it is tested again
        // when popped. The range test covers links that point past the table.
        if (m >= m_Count || m_Grouped[m])
            continue;
        m_Grouped[m] = 1;
        // Group bytes run 1 to 255 and round again; 0 stays "not grouped".
        m_pMarkers[m].group = uint8_t((number - 1) % 255 + 1);
        m_GroupedCount++;
        // Pushed from the last slot to the first, so that slot 0 comes off the stack first.
        for (int32_t slot = MARKER_LINKS - 1; slot >= 0; slot--)
            if (m_pMarkers[m].links[slot] != 0xFFFF)
                stack.push_back(m_pMarkers[m].links[slot]);
    }
}

void CMarkerManager::DropMarkersToGround(CRoutingWorld& world)
{
    FVEC3 min, max;
    world.GetWorldBox(min, max);
    for (uint32_t i = 0; i < m_Count; i++)
    {
        FVEC3& position = m_pMarkers[i].position;
        FVEC3 hit(0.0f, 0.0f, 0.0f);
        // The line runs down the full height of the world box at the marker's x and z; the
        // marker's old height does not matter. A hit at 120 puts the marker at 170, and without a
        // hit the ground counts as 0, which gives 50.
        const float y = world.LineTestSimple(FVEC3(position.x, max.y, position.z),
                                             FVEC3(position.x, min.y, position.z), DROP_LINE_FLAGS, &hit)
                            ? hit.y
                            : 0.0f;
        position.y = y + MARKER_ABOVE_GROUND;
    }
}

void CMarkerManager::DecayWeights()
{
    const float step = DECAY_PER_SECOND * GameFrameDelta();
    // No marker is visited twice in one call, and an empty table gets no visits, which keeps the
    // modulo below from dividing by 0. With 500 markers each one has its turn every tenth call.
    const uint32_t visits = m_Count < DECAY_MARKERS_PER_FRAME ? m_Count : DECAY_MARKERS_PER_FRAME;
    for (uint32_t k = 0; k < visits; k++)
    {
        float& weight = m_pMarkers[m_DecayCursor].weight;
        if (weight != 1.0f)
            weight = weight - step < 1.0f ? 1.0f : weight - step;
        m_DecayCursor = (m_DecayCursor + 1) % m_Count;
    }
    // One callback stands for all changes since the last call, however many there were.
    if (m_Changed == 1 && m_pChangedCallback)
        m_pChangedCallback();
    m_Changed = 0;
    m_LineTestsThisFrame = 0;
}

TrackedPtr<CMarkerManager> ReadRouteMarkers(const uint8_t* data, size_t size, const char* fileName)
{
    SoundByteReader reader(data, size);
    uint32_t first = 0, version = 0, count = 0;
    if (!reader.U32(first))
        return RefuseFile(fileName, "too short", uint32_t(size));
    // A file without the header value starts directly with its count and is read as version 0: a
    // first word of 120 means 120 markers. The header value cannot be mistaken for a count, as it
    // is far above MAX_ROUTE_MARKERS.
    count = first;
    if (first == RMD_HEADER && !(reader.U32(version) && reader.U32(count)))
        return RefuseFile(fileName, "the header is cut short", uint32_t(size));
    if (count > MAX_ROUTE_MARKERS)
        return RefuseFile(fileName, "more markers than 16-bit indices reach", count);
    // Made empty first, because the constructor cannot report a failed allocation while
    // makeMarkers does.
    TrackedPtr<CMarkerManager> markers = TrackedNew<CMarkerManager>("loadRouteMarkers", MEMCAT_DEFAULT, 0u);
    if (!markers || !markers->makeMarkers(count))
        return nullptr;
    // The reader now stands just behind the header, or behind the count alone in a version 0 file.
    if (!markers->ReadMarkers(reader.cursor, reader.remaining, version, count))
        return RefuseFile(fileName, "the marker records are cut short", count);
    return markers;
}

TrackedPtr<CMarkerManager> loadRouteMarkers(const char* path)
{
    return LoadRoutingFile(path, [path](const uint8_t* data, size_t size)
                           { return ReadRouteMarkers(data, size, path); });
}

void WriteRouteMarkersImage(const CMarkerManager& markers, std::vector<uint8_t, OwnedAllocator<uint8_t>>& out)
{
    constexpr uint32_t WRITTEN_VERSION = 3;
    const size_t record = MarkerRecordBytes(WRITTEN_VERSION);
    // The header takes 12 bytes and each record 29, so two markers make an image of 70 bytes.
    out.assign(12 + record * markers.GetCount(), 0);
    uint8_t* p = out.data();
    StoreLE32(p, RMD_HEADER);
    StoreLE32(p + 4, WRITTEN_VERSION);
    StoreLE32(p + 8, markers.GetCount());
    p += 12;
    // The fields are stored one at a time because the packed record has no room for the padding a
    // struct may hold. Their offsets must match the version 3 branch of ReadMarkerRecord: weight
    // at 12, links from 16 to 25, flags at 26 and the group in the last byte.
    for (uint32_t i = 0; i < markers.GetCount(); i++, p += record)
    {
        const RouteMarkerRecord& marker = markers.GetMarker(i);
        StoreLEFloat(p, marker.position.x);
        StoreLEFloat(p + 4, marker.position.y);
        StoreLEFloat(p + 8, marker.position.z);
        StoreLEFloat(p + 12, marker.weight);
        for (int32_t slot = 0; slot < MARKER_LINKS; slot++)
            StoreLE16(p + 16 + 2 * slot, marker.links[slot]);
        StoreLE16(p + 26, marker.flags);
        p[28] = marker.group;
    }
}
