/*
 * Stores materials in a doubly linked list that grows at the tail, so a material's index is the
 * order in which it was added. ReadMATL feeds the entries of an object file through AddMaterial,
 * which returns an existing material when the values match closely enough. Lookups by key or index
 * walk the list from its head. The list owns the materials, and pointers handed out hold until
 * Purge or destruction.
 */
#include "render/textures/MaterialManager.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"

#include <cmath>
#include <cstring>

namespace
{
bool Near(float a, float b)
{
    // A difference equal to the limit still matches; a NaN compares false and so matches nothing.
    return std::fabs(a - b) <= CMaterialManager::MATCH_TOLERANCE;
}

bool Near(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    return Near(a.r, b.r) && Near(a.g, b.g) && Near(a.b, b.b) && Near(a.a, b.a);
}
} // namespace

CMaterialManager::CMaterialManager() : m_MaterialCount(0), m_pHead(nullptr)
{
    // Becomes material 0. Purge removes it with the rest and does not put it back.
    AddMaterial(D3DCOLORVALUE{1, 1, 1, 1}, D3DCOLORVALUE{0, 0, 0, 1}, 0.0f, D3DCOLORVALUE{0, 0, 0, 1});
}

CMaterialManager::~CMaterialManager()
{
    Purge();
}

CMaterial* CMaterialManager::AddMaterial(const D3DCOLORVALUE& colourA, const D3DCOLORVALUE& colourB,
                                         float power, const D3DCOLORVALUE& colourC)
{
    ListNode<CMaterial>* last = nullptr;
    // The emissive colour is kept as white or black, so an equal material is
    // looked for with the colour it would be stored with.
    const float mean = (colourC.r + colourC.g + colourC.b) / 3.0f;
    // Alpha plays no part in the mean: {0.9, 0.6, 0.3} gives 0.6 and is stored white, while a mean
    // of exactly 0.5 is stored black.
    const D3DCOLORVALUE storedC = mean > 0.5f ? D3DCOLORVALUE{1, 1, 1, 1} : D3DCOLORVALUE{0, 0, 0, 1};
    for (ListNode<CMaterial>* node = m_pHead; node; node = node->m_pNext)
    {
        // Ends up at the tail when nothing matches, ready for the append below.
        last = node;
        const CMaterial* m = node->m_pData;
        if (m && Near(m->m_ColourA, colourA) && Near(m->m_ColourB, colourB) && Near(m->m_Power, power) &&
            Near(m->m_ColourC, storedC))
            return node->m_pData;
    }
    TrackedPtr<ListNode<CMaterial>> node =
        TrackedNew<ListNode<CMaterial>>("CMaterialManager::AddMaterial", MEMCAT_DEFAULT);
    if (!node || !node->m_pData)
    {
        LogError("CMaterialManager::AddMaterial", "out of memory for a material");
        return nullptr;
    }
    CMaterial* material = node->m_pData;
    material->m_ColourA = colourA;
    material->m_ColourB = colourB;
    material->m_Power = power;
    material->m_ColourC = storedC;
    // Comes after the four fields are set, because the key and the device block are computed from
    // them.
    material->CreateMaterial();
    ListNode<CMaterial>* added = node.release();
    added->m_pPrev = last;
    if (last)
        last->m_pNext = added;
    else
        m_pHead = added;
    ++m_MaterialCount;
    return material;
}

CMaterial* CMaterialManager::FindMaterial(uint32_t key) const
{
    for (ListNode<CMaterial>* node = m_pHead; node; node = node->m_pNext)
        if (node->m_pData && node->m_pData->m_Key == key)
            return node->m_pData;
    return nullptr;
}

CMaterial* CMaterialManager::GetMaterial(int32_t n) const
{
    if (n < 0 || n >= m_MaterialCount)
        return nullptr;
    ListNode<CMaterial>* node = m_pHead;
    for (int32_t i = 0; node && i < n; ++i)
        node = node->m_pNext;
    return node ? node->m_pData : nullptr;
}

int32_t CMaterialManager::ReadMATL(CFileCache2* file)
{
    if (!file)
        return 0;
    char tag[4] = {};
    if (FileRead(tag, 1, 4, file) != 4 || std::memcmp(tag, "MATL", 4) != 0)
    {
        ReportError("MATL section not found in .EVO file");
        return 0;
    }
    const int32_t size = file->GetSize();
    // Bytes left once the 4-byte count is read: size 1000 at position 100 leaves 896, room for 16
    // entries of 56 bytes. The product below is taken in 64 bits, so a huge count cannot wrap past
    // the test.
    const uint32_t left = size > 0 && uint32_t(size) > file->GetReadPosition() + 4
                              ? uint32_t(size) - file->GetReadPosition() - 4
                              : 0;
    int32_t count = 0;
    if (FileReadInt32(&count, file) != 1 || count < 0 || uint64_t(count) * MATL_ENTRY_BYTES > left)
    {
        ReportError("MATL section of %s: %d material entries do not fit the %u bytes left", file->GetName(),
                    count, left);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t entry[MATL_ENTRY_BYTES];
        if (FileRead(entry, 1, MATL_ENTRY_BYTES, file) != MATL_ENTRY_BYTES)
        {
            ReportError("MATL section of %s: entry %d is cut short", file->GetName(), i);
            // Entries read before this one stay in the list.
            return 0;
        }
        float v[13];
        // The first 4 bytes of an entry are not used; the thirteen floats start at offsets 4, 8
        // and so on up to 52.
        for (int32_t k = 0; k < 13; ++k)
            v[k] = LoadLEFloat(entry + 4 + 4 * k);
        if (!AddMaterial(D3DCOLORVALUE{v[0], v[1], v[2], v[3]}, D3DCOLORVALUE{v[4], v[5], v[6], v[7]}, v[8],
                         D3DCOLORVALUE{v[9], v[10], v[11], v[12]}))
            return 0;
    }
    return 1;
}

void CMaterialManager::Purge()
{
    ListNode<CMaterial>* node = m_pHead;
    while (node)
    {
        ListNode<CMaterial>* next = node->m_pNext;
        node->m_pPrev = node->m_pNext = nullptr;
        TrackedDelete("CMaterialManager::Purge", node);
        node = next;
    }
    m_pHead = nullptr;
    m_MaterialCount = 0;
}
