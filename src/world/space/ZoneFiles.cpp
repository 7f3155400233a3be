// The zones' data from files: the portal section of the environment file and
// the octree file that saves the zones' octrees between runs.

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Files.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/files/LevelFileWrite.h"
#include "world/files/LoadingProgress.h"
#include "world/files/SectionText.h"
#include "world/space/OcTree.h"
#include "world/space/Portal.h"

#include <cstdio>
#include <cstring>

namespace
{
bool AtEnd(char** cursor)
{
    return TextAtEnd(cursor);
}

// Reads one record of a list with the format; false when the cursor did not
// move (a word that is no number stops a list, however long its count).
template <typename... Out> bool ReadListItem(char** cursor, const char* format, Out*... out)
{
    const char* before = *cursor;
    sscanf1(cursor, format, out...);
    return *cursor != before;
}

// Turns one portal record into a portal owned by the instance the record names. The fields are
// read strictly in file order and the whole record is consumed before any test can reject it, so
// the cursor stands at the next record even when this one makes no portal. A rejected record
// simply returns; the caller gets no result and goes on.
void ReadPortalRecord(CEnvironment& world, char** cursor, int32_t version)
{
    char name[TEXTSCAN_WORD_SIZE];
    char ownerName[TEXTSCAN_WORD_SIZE];
    char targetName[TEXTSCAN_WORD_SIZE];
    ReadKeywordString(cursor, nullptr, name);
    // Fields that came with later versions keep their defaults when the file is older. A version
    // 50 record has this value, the sphere and the second number, but not the third number or the
    // pairs, so third stays 1 and no pairs are added.
    int32_t value = -1;
    if (version >= 42)
        sscanf1(cursor, "%d", &value);
    ReadKeywordString(cursor, nullptr, ownerName);
    ReadKeywordString(cursor, nullptr, targetName);
    // Unused here, but the two numbers must still be consumed or the plane would be read from the
    // wrong place.
    int32_t ignored[2];
    sscanf1(cursor, "%d%d", &ignored[0], &ignored[1]);
    FPOLYGON polygon{};
    sscanf1(cursor, "%f%f%f%f", &polygon.plane.a, &polygon.plane.b, &polygon.plane.c, &polygon.plane.d);
    int32_t count = 0;
    sscanf1(cursor, "%d", &count);
    // Only noted at this point: returning now would leave the rest of the record in the text, to
    // be taken for the next one.
    bool countBad = count < 0 || count > int32_t(FPOLYGON_MAX_VERTICES);
    // Points past the polygon's capacity are read and dropped; the text's end ends the list.
    for (int32_t i = 0; i < count && !AtEnd(cursor); i++)
    {
        FVEC3 p;
        if (!ReadListItem(cursor, "%f%f%f", &p.x, &p.y, &p.z))
            break;
        if (uint32_t(i) < FPOLYGON_MAX_VERTICES)
            polygon.vertices[polygon.count++] = p;
    }
    BSPHERE sphere{};
    // Tells a sphere that was read from the zeroed one, so that for files before version 7
    // AddPortal gets a null pointer instead of a sphere of radius 0.
    bool haveSphere = false;
    int32_t second = 0;
    if (version >= 7)
    {
        sscanf1(cursor, "%f%f%f%f", &sphere.centre.x, &sphere.centre.y, &sphere.centre.z, &sphere.radius);
        sscanf1(cursor, "%d", &second);
        haveSphere = true;
    }
    int32_t third = 1;
    if (version >= 71)
        sscanf1(cursor, "%d", &third);
    int32_t pairs[2][2];
    int32_t pairCount = 0;
    if (version >= 79)
    {
        int32_t n = 0;
        sscanf1(cursor, "%d", &n);
        for (int32_t i = 0; i < n && !AtEnd(cursor); i++)
        {
            int32_t source = 0;
            int32_t target = 0;
            if (!ReadListItem(cursor, "%d%d", &source, &target))
                break;
            // The portal keeps two pairs, each once: a pair repeated does not
            // take the place of the one after it.
            bool kept = false;
            // Compared as bytes because AddLightPair is given bytes: 257 and 1 are the same number
            // there, so (257, 2) after (1, 2) counts as a repeat. Further distinct pairs beyond
            // two are still read, to keep the cursor in step, but not kept.
            for (int32_t k = 0; k < pairCount; k++)
                kept = kept ||
                       (uint8_t(pairs[k][0]) == uint8_t(source) && uint8_t(pairs[k][1]) == uint8_t(target));
            if (!kept && pairCount < 2)
            {
                pairs[pairCount][0] = source;
                pairs[pairCount][1] = target;
                pairCount++;
            }
        }
    }

    if (countBad)
    {
        LogError("CEnvironment::ReadPortals",
                 "portal \"%s\": %d points, at most %u are allowed; portal removed", name, count,
                 FPOLYGON_MAX_VERTICES);
        return;
    }
    // Compares every point with all earlier ones, not just its neighbour, and does so before
    // repeats are dropped, so the warning and the portal's flag reflect the points as the file
    // gave them.
    bool duplicates = false;
    for (uint32_t i = 0; i < polygon.count && !duplicates; i++)
        for (uint32_t j = 0; j < i; j++)
            if (polygon.vertices[i] == polygon.vertices[j])
            {
                duplicates = true;
                break;
            }
    if (duplicates)
        LogWarning("CEnvironment::ReadPortals",
                   "Portal contains duplicate points\n\nPortal Name : \"%s\"\nPortal Owner : \"%s\"\nPortal "
                   "Target : \"%s\"\nNumPoints : %d\n\nTHIS PORTAL COULD CAUSE THE GAME TO CRASH AND MUST BE "
                   "FIXED IN THE EDITOR\n\nCLICK \"CANCEL\" TO DELETE THIS PORTAL\n",
                   name, ownerName, targetName, count);
    // A point repeated next to its twin adds no corner: the shape is tested,
    // and the portal made, without the repeat.
    FPOLYGON shape = polygon;
    // Rebuilds the list from the front while the copied plane stays as it is. Points A B B C
    // become A B C; in A B A C the second A is kept, since its neighbours differ.
    shape.count = 0;
    for (uint32_t i = 0; i < polygon.count; i++)
        if (shape.count == 0 || !(polygon.vertices[i] == shape.vertices[shape.count - 1]))
            shape.vertices[shape.count++] = polygon.vertices[i];
    // The outline is closed, so the last point is also next to the first: A B C A becomes A B C.
    // Stopping at one point keeps a list of equal points from comparing a point with itself.
    while (shape.count > 1 && shape.vertices[shape.count - 1] == shape.vertices[0])
        shape.count--;
    if (shape.count < 3)
    {
        LogError("CEnvironment::ReadPortals", "portal \"%s\": %d points make no polygon; portal removed",
                 name, count);
        return;
    }
    if (!IsPolygonFlatConvex(shape.vertices, int32_t(shape.count)))
        return;
    polygon = shape;
    CEnvInstance* owner = world.FindInstance(ownerName);
    CEnvInstance* target = world.FindInstance(targetName);
    if (!owner || !target)
    {
        LogError("CEnvironment::ReadPortals",
                 "Unable to create portal \"%s\"\n\nOwner or target not found\n\nOwner \"%s\"\nTarget "
                 "\"%s\"\n\nPortal "
                 "removed",
                 name, ownerName, targetName);
        return;
    }
    // The portal is made from the cleaned outline, and both instances were looked up by name, so
    // they must already be in the world when the portals are read.
    CPortal* portal = owner->AddPortal(target, polygon, haveSphere ? &sphere : nullptr, value, second, third);
    if (!portal)
        return;
    portal->m_DuplicatePoints = duplicates ? 1 : 0;
    for (int32_t i = 0; i < pairCount; i++)
        portal->AddLightPair(uint8_t(pairs[i][0]), uint8_t(pairs[i][1]));
}
} // namespace

// Reads records until the word "ENDP" and returns 1, or returns 0 when the text runs out or the
// program is asked to end. Any other word starts a record and is not itself checked. A portal that
// is refused does not fail the section.
int32_t CEnvironment::ReadPortals(char** cursor, int32_t version, const char* title)
{
    char word[TEXTSCAN_WORD_SIZE];
    for (;;)
    {
        if (AtEnd(cursor))
        {
            LogError("CEnvironment::ReadPortals", "the portal section ends without \"ENDP\"");
            return 0;
        }
        sscanf1(cursor, "%s", word);
        if (std::strcmp(word, "ENDP") == 0)
            return 1;
        // Comes after the test for "ENDP", so a section already read to its end succeeds even if a
        // stop was requested meanwhile.
        LoadingProgressStep(title);
        if (LoadingMustStop())
        {
            LogError("CEnvironment::ReadPortals", "the program was asked to end while the level loaded");
            return 0;
        }
        ReadPortalRecord(*this, cursor, version);
    }
}

// Numbers the instances from 0 in list order and makes the array that maps each number back to its
// instance. The numbers depend on that order alone, so they match between a saved octree file and
// a later run only if the list is the same.
void CEnvironment::BuildInstanceTable()
{
    FreeInstanceTable();
    uint32_t count = 0;
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        instance->m_TableNumber = count++;
    if (count == 0)
        return;
    TrackedArray<CEnvInstance*> table =
        TrackedNewArray<CEnvInstance*>("CEnvironment::BuildInstanceTable", MEMCAT_DEFAULT, count);
    // The count is still 0 here after the free above, so lookups by number give null instead of
    // reaching into a missing table.
    if (!table)
    {
        LogError("CEnvironment::BuildInstanceTable", "no memory for a table of %u instances", count);
        return;
    }
    uint32_t at = 0;
    for (CEnvInstance* instance = m_pInstances; instance; instance = instance->m_pNext)
        table[at++] = instance;
    m_ppInstanceTable = table.release();
    m_InstanceTableCount = count;
}

// Gives null for a number past the table, and for every number while no table is built, since the
// count is then 0.
CEnvInstance* CEnvironment::GetInstanceByNumber(uint32_t number) const
{
    return number < m_InstanceTableCount ? m_ppInstanceTable[number] : nullptr;
}

void CEnvironment::FreeInstanceTable()
{
    TrackedDeleteArray("CEnvironment::FreeInstanceTable", m_ppInstanceTable);
    m_InstanceTableCount = 0;
}

// Needs the instance table in place, and leaf numbers already checked against its count. Zones not
// created or without a tree are skipped.
void CEnvironment::ResolveAllLeafIndices()
{
    for (uint32_t i = 0; i < m_ZoneCount; i++)
        if (m_ppZones[i]->m_pZone && m_ppZones[i]->m_pZone->GetOcTree())
            m_ppZones[i]->m_pZone->GetOcTree()->ResolveLeafIndices(m_ppInstanceTable, m_InstanceTableCount);
}

// Writes the instance count as four little-endian bytes (300 gives 2C 01 00 00), then one entry
// per zone in array order. Entries carry no zone number here, so a zone that can't be created
// still gets four zero bytes to hold its place.
void CEnvironment::WriteOcTrees(OcBytes& out)
{
    uint8_t word[4];
    StoreLE32(word, m_InstanceTableCount);
    out.insert(out.end(), word, word + 4);
    for (uint32_t i = 0; i < m_ZoneCount; i++)
    {
        CZone* zone = m_ppZones[i]->CreateZone();
        if (zone)
            AppendZoneOcTree(*zone, out);
        else
            out.insert(out.end(), 4, 0);
    }
}

// Builds the tree of each zone and, when asked, saves them all to the level's OCT file.
void CEnvironment::BuildOcTrees(int32_t write)
{
    BuildInstanceTable();
    for (uint32_t i = 0; i < m_ZoneCount; i++)
        m_ppZones[i]->BuildZoneOcTree();
    if (write)
    {
        OcBytes bytes{OwnedAllocator<uint8_t>("CEnvironment::BuildOcTrees")};
        WriteOcTrees(bytes);
        WriteLevelFileAtomically(GetLevelFileName("OCT"), bytes.data(), bytes.size(),
                                 "CEnvironment::BuildOcTrees");
    }
    // Must follow the writing: the file's leading count is taken from the table's count, which
    // this sets to 0.
    FreeInstanceTable();
}

namespace
{
// Whether every leaf of the tree names an instance of the table.
bool LeafNumbersBelow(const COcTree& node, uint32_t count)
{
    if (node.m_pLeaf && node.m_pLeaf->numbers)
        for (uint32_t i = 0; i < node.m_pLeaf->count; i++)
            if (node.m_pLeaf->numbers[i] >= count)
                return false;
    if (node.m_pChildren)
        for (int32_t k = 0; k < 8; k++)
            if (!LeafNumbersBelow(node.m_pChildren[k], count))
                return false;
    return true;
}
} // namespace

// Loads the trees of all zones or of none: the first failure stops the loop, and every zone then
// loses its tree, including those already read. Returns nonzero only when the instance count
// matches, each zone reads well, the leaf numbers are in range and no bytes are left over.
int32_t CEnvironment::ReadOcTrees(const uint8_t* data, size_t size, const char* fileName)
{
    BuildInstanceTable();
    int32_t ok = size >= 4;
    if (!ok)
        LogError("CEnvironment::LoadOcTrees", "octree file %s: too short", fileName);
    // Leaves name instances by their number in the world's list: a file
    // written for another list of instances would hand the zones the wrong
    // instances (or none of the rooms), so its count must be the world's.
    const uint32_t writtenCount = ok ? LoadLE32(data) : 0;
    if (ok && writtenCount != m_InstanceTableCount)
    {
        LogError("CEnvironment::LoadOcTrees",
                 "octree file %s: written for a world of %u instances, this level has %u; it does not "
                 "belong to this level",
                 fileName, writtenCount, m_InstanceTableCount);
        ok = 0;
    }
    // Starts past the four bytes of the count; each zone then reports how many bytes it used,
    // which places the next one.
    size_t at = 4;
    for (uint32_t i = 0; i < m_ZoneCount && ok; i++)
    {
        CZone* zone = m_ppZones[i]->CreateZone();
        size_t used = 0;
        ok = zone && ReadZoneOcTree(*zone, data + at, size - at, &used, fileName);
        at += used;
        // Numbers must be checked before they are resolved through the table: with 5 instances, 4
        // is the highest a leaf may hold. Testing ok first also keeps a null zone from being used.
        if (ok && zone->GetOcTree() && !LeafNumbersBelow(*zone->GetOcTree(), m_InstanceTableCount))
        {
            LogError("CEnvironment::LoadOcTrees",
                     "octree file %s: a leaf names an instance past the %u there are", fileName,
                     m_InstanceTableCount);
            ok = 0;
        }
    }
    // Catches a file with more data than this level's zones account for. Two zones using 100 and
    // 60 bytes need a size of 164; at 170, six bytes remain and the file is refused.
    if (ok && at != size)
    {
        LogError("CEnvironment::LoadOcTrees",
                 "octree file %s: %zu bytes follow the trees of the level's %u zones; it does not belong to "
                 "this level",
                 fileName, size - at, m_ZoneCount);
        ok = 0;
    }
    if (ok)
        ResolveAllLeafIndices();
    else
        RemoveOcTrees();
    // Released on success and failure alike, but only after the leaves have been resolved through
    // it.
    FreeInstanceTable();
    return ok;
}

// Returns 0 when the file can't be loaded or its contents are refused, leaving it to the caller to
// get trees another way.
int32_t CEnvironment::LoadOcTrees()
{
    char name[RESOLVED_NAME_SIZE];
    // A null level name is replaced by an empty one, as null must not be passed for %s.
    std::snprintf(name, sizeof name, "%s", m_pLevelName ? m_pLevelName : "");
    ReplaceExtension(name, ".OCT", sizeof name);
    char* data = nullptr;
    int32_t length = 0;
    if (!loadFile(name, &data, &length, nullptr, MEMCAT_DEFAULT))
        return 0;
    const int32_t ok = ReadOcTrees(reinterpret_cast<const uint8_t*>(data), size_t(length), name);
    TrackedDeleteArray("CEnvironment::LoadOcTrees", data);
    return ok;
}
