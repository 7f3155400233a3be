#pragma once
// The level's regions: named boxes and spheres of the world that scripts,
// emitters and units ask about, read from the environment file's regions
// section.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "Tessaro3/Core/memory/ListTemp.h"

#include <cstdint>

enum : int32_t
{
    REGION_BOX = 0,
    REGION_SPHERE = 1,
};

struct _REGION
{
    int32_t kind;
    uint32_t nameHash;
    OBBOX box;
    FVEC3 centre;
    float radius;
};

LIST_NODE_OWNER_TEXTS(struct, _REGION);

class CRegionManager
{
public:
    CRegionManager();
    ~CRegionManager();
    CRegionManager(const CRegionManager&) = delete;
    CRegionManager& operator=(const CRegionManager&) = delete;

    // The section body at the cursor: a count, the records and a closing word.
    // The text's end ends the records; a record cut short is not added. 1 when
    // the section was read whole, 0 when the text ended inside it.
    int32_t Read(char** cursor);
    int32_t Add(const _REGION& region);
    void ArrayFromList(int32_t dropList);
    _REGION* GetRegion(int32_t n) const;
    _REGION* FindRegion(uint32_t hash) const;
    _REGION* FindRegionByName(const char* name) const;
    int32_t IndexOf(uint32_t hash) const;
    int32_t GetCount() const { return m_Count; }
    int32_t GetTotalAdded() const { return m_TotalAdded; }
    static int32_t IsPointInRegion(const _REGION* region, const FVEC3& point);
    static void RandomPointInRegion(const _REGION* region, FVEC3& out);

private:
    void Free();

    int32_t m_Count = 0;
    int32_t m_TotalAdded = 0;
    ListNode<_REGION>* m_pList = nullptr;
    ListNode<_REGION>* m_pLast = nullptr;
    _REGION* m_pArray = nullptr;
    int32_t m_ArrayValid = 0;
    int32_t m_Changed = 0;
};

// The region manager, made by the engine root.
extern CRegionManager* g_pRegionManager;
