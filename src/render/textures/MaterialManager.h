#pragma once
// The cache of materials, found by key. The world set is remade at every
// environment reset; the interface set lives for the whole run.

#include "Tessaro3/Core/memory/ListTemp.h"
#include "render/textures/Material.h"

#include <cstdint>

class CFileCache2;

LIST_NODE_OWNER_TEXTS(class, CMaterial);

class CMaterialManager
{
public:
    enum
    {
        MATL_ENTRY_BYTES = 14 * 4,
    };
    // Two colours match when every channel lies within this.
    static constexpr float MATCH_TOLERANCE = 7.6e-6f;

    // Holds the default material: colour A opaque white, B opaque black,
    // power 0, C opaque black.
    CMaterialManager();
    ~CMaterialManager();
    CMaterialManager(const CMaterialManager&) = delete;
    CMaterialManager& operator=(const CMaterialManager&) = delete;

    // The stored material with these values, or a new one.
    CMaterial* AddMaterial(const D3DCOLORVALUE& colourA, const D3DCOLORVALUE& colourB, float power,
                           const D3DCOLORVALUE& colourC);
    CMaterial* FindMaterial(uint32_t key) const;
    CMaterial* GetMaterial(int32_t n) const;
    // The object file's material list; 1, or 0 after a report.
    int32_t ReadMATL(CFileCache2* file);
    void Purge();

    int32_t GetMaterialCount() const { return m_MaterialCount; }

private:
    int32_t m_MaterialCount;
    ListNode<CMaterial>* m_pHead;
};
