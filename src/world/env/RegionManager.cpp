/*
 * Reads named boxes and spheres from section text, keeps them in order, and answers lookups and
 * point queries on them. Add appends to a linked list, which ArrayFromList copies into a flat
 * array for direct indexing; GetRegion uses the array while it is valid and walks the list
 * otherwise. Lookups by hash or name also end in GetRegion, so the pointers they return refer to
 * the manager's own storage and die when it is freed or rebuilt.
 */
#include "world/env/RegionManager.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "world/files/SectionText.h"

CRegionManager::CRegionManager() = default;

CRegionManager::~CRegionManager()
{
    Free();
}

void CRegionManager::Free()
{
    ListNode<_REGION>::DeleteList(m_pList);
    m_pList = m_pLast = nullptr;
    TrackedDeleteArray("CRegionManager::Free", m_pArray);
    m_ArrayValid = 0;
}

namespace
{
// One record after its leading word; false when the text ended inside it.
bool ReadRegionRecord(char** cursor, _REGION& region)
{
    char word[TEXTSCAN_WORD_SIZE];
    char name[TEXTSCAN_WORD_SIZE];
    // The first word is read only to move the cursor past it. The name survives just as its hash,
    // so later lookups compare hashes, not text.
    if (!ReadSectionWord(cursor, word) || !ReadSectionName(cursor, name) ||
        !ReadSectionInts(cursor, &region.kind, 1))
        return false;
    region.nameHash = HashName(name);
    if (region.kind == REGION_BOX)
    {
        FVEC3 v[4];
        // One read fills all four vectors, which relies on FVEC3 being three packed floats.
        if (!ReadSectionFloats(cursor, &v[0].x, 12))
            return false;
        region.box.PushMatrix(v[2], v[3], v[0], v[1]);
    }
    else if (region.kind == REGION_SPHERE)
    {
        float s[4];
        if (!ReadSectionFloats(cursor, s, 4))
            return false;
        region.centre = FVEC3(s[0], s[1], s[2]);
        region.radius = s[3];
    }
    // A record of another kind also succeeds, with no shape data read: it takes up an index, but
    // no point tests as inside it.
    return true;
}
} // namespace

int32_t CRegionManager::Read(char** cursor)
{
    // Free leaves m_Count alone, so it is reset separately before Add counts up again.
    // m_TotalAdded is not reset and runs on across reads.
    Free();
    m_Count = 0;
    int32_t count = 0;
    bool whole = ReadSectionInts(cursor, &count, 1);
    for (int32_t i = 0; whole && i < count; i++)
    {
        _REGION region{};
        whole = ReadRegionRecord(cursor, region);
        if (whole)
            Add(region);
    }
    char closing[TEXTSCAN_WORD_SIZE];
    // The closing word's text is not compared with anything; reading it shows that the section did
    // not stop early. If the count is 5 and the text ends inside the fourth record, the three
    // regions already added stay and the result is 0.
    whole = whole && ReadSectionWord(cursor, closing);
    m_ArrayValid = 0;
    // Add set this for each region read, so it is cleared last.
    m_Changed = 0;
    if (!whole)
        LogError("CRegionManager::Read", "the regions section ends after %d of its %d regions", m_Count,
                 count);
    return whole ? 1 : 0;
}

int32_t CRegionManager::Add(const _REGION& region)
{
    ListNode<_REGION>* node = TrackedNew<ListNode<_REGION>>("CRegionManager::Add", MEMCAT_DEFAULT).release();
    // The node reaches its region through a pointer, so a node without one is refused too.
    if (!node || !node->m_pData)
    {
        LogError("CRegionManager::Add", "no memory for a region");
        TrackedDelete("CRegionManager::Add", node);
        return -1;
    }
    *node->m_pData = region;
    if (m_pLast)
    {
        m_pLast->m_pNext = node;
        node->m_pPrev = m_pLast;
    }
    else
        m_pList = node;
    m_pLast = node;
    m_TotalAdded++;
    m_Changed = 1;
    m_ArrayValid = 0;
    // The result is the new region's index: the first one added after a reset gets 0.
    return m_Count++;
}

void CRegionManager::ArrayFromList(int32_t dropList)
{
    // With a valid array nothing below runs, so dropList matters only in a call that rebuilds it.
    if (m_ArrayValid)
        return;
    TrackedDeleteArray("CRegionManager::ArrayFromList", m_pArray);
    if (m_Count > 0)
    {
        TrackedArray<_REGION> array =
            TrackedNewArray<_REGION>("CRegionManager::ArrayFromList", MEMCAT_DEFAULT, size_t(m_Count));
        if (!array)
        {
            LogError("CRegionManager::ArrayFromList", "no memory for %d regions", m_Count);
            // Leaving here keeps the list and the cleared m_ArrayValid, so GetRegion goes on
            // walking the list.
            return;
        }
        int32_t at = 0;
        for (ListNode<_REGION>* node = m_pList; node && at < m_Count; node = node->m_pNext)
            array[at++] = *node->m_pData;
        m_pArray = array.release();
    }
    if (dropList)
    {
        ListNode<_REGION>::DeleteList(m_pList);
        m_pList = m_pLast = nullptr;
    }
    m_ArrayValid = 1;
}

_REGION* CRegionManager::GetRegion(int32_t n) const
{
    if (n < 0 || n >= m_Count)
        return nullptr;
    if (m_ArrayValid && m_pArray)
        return &m_pArray[n];
    ListNode<_REGION>* node = m_pList;
    for (int32_t i = 0; node && i < n; i++)
        node = node->m_pNext;
    return node ? node->m_pData : nullptr;
}

// The first match wins when a hash occurs twice. Without a valid array each GetRegion call walks
// from the list's head, so the cost grows with the square of the count.
int32_t CRegionManager::IndexOf(uint32_t hash) const
{
    for (int32_t i = 0; i < m_Count; i++)
    {
        const _REGION* region = GetRegion(i);
        if (region && region->nameHash == hash)
            return i;
    }
    return -1;
}

_REGION* CRegionManager::FindRegion(uint32_t hash) const
{
    // An unknown hash gives index -1, which GetRegion turns into null.
    return GetRegion(IndexOf(hash));
}

_REGION* CRegionManager::FindRegionByName(const char* name) const
{
    return FindRegion(HashName(name));
}

int32_t CRegionManager::IsPointInRegion(const _REGION* region, const FVEC3& point)
{
    if (!region)
        return 0;
    if (region->kind == REGION_BOX)
        return region->box.ContainsPoint(point);
    if (region->kind == REGION_SPHERE)
    {
        const FVEC3 d = point - region->centre;
        // Comparing squares avoids a root, and the surface counts as outside: with radius 5 and an
        // offset of (3, 4, 0), 25 < 25 fails.
        return Dot(d, d) < region->radius * region->radius ? 1 : 0;
    }
    return 0;
}

// A null region or one of another kind leaves the output point untouched.
void CRegionManager::RandomPointInRegion(const _REGION* region, FVEC3& out)
{
    if (!region)
        return;
    if (region->kind == REGION_BOX)
        region->box.RandomPoint(out);
    else if (region->kind == REGION_SPHERE)
    {
        BSPHERE sphere;
        sphere.Set(region->centre, region->radius);
        sphere.RandomPoint(out);
    }
}
