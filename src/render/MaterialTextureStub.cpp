// Stand-in for the texture and material caches: object-file sections are read
// past with their counts checked against the file, and materials are kept as
// plain records.

#include "Tessaro3/Core/FileCache2.h"
#include "Tessaro3/Core/Files.h"
#include "Tessaro3/Core/Log.h"
#include "render/MaterialManager.h"
#include "render/TextureManager.h"

#include <cstring>

namespace
{
int32_t SkipSection(CFileCache2* file, const char* tag, uint32_t entryBytes, const char* where)
{
    char got[4] = {};
    int32_t count = 0;
    if (FileRead(got, 1, 4, file) != 4 || std::memcmp(got, tag, 4) != 0)
    {
        LogError(where, "%s section not found in .EVO file", tag);
        return 0;
    }
    // The product is taken in 64 bits: a count of 0x40000000 with 68-byte entries would wrap to 0
    // in 32 bits and pass.
    if (FileRead(&count, 4, 1, file) != 1 || count < 0 ||
        uint64_t(count) * entryBytes > uint64_t(FileGetSize(file)) - file->GetReadPosition())
    {
        LogError(where, "%s: %s count does not fit the file", file->GetName(), tag);
        return 0;
    }
    // A short read gives 0 as well. On success the file stands just past the entries: 3 of 56
    // bytes move it on by 168.
    return FileRead(nullptr, 1, uint32_t(count) * entryBytes, file) == uint32_t(count) * entryBytes;
}
} // namespace

CTextureManager::CTextureManager() = default;
CTextureManager::~CTextureManager() = default;
void CTextureManager::Purge() {}
int32_t CTextureManager::ReadTEXL(CFileCache2* file)
{
    return SkipSection(file, "TEXL", 68, "CTextureManager::ReadTEXL");
}

CMaterialManager::CMaterialManager() = default;
CMaterialManager::~CMaterialManager() = default;
void CMaterialManager::Purge()
{
    // Ids are array indices, so those given out before a purge later name whatever is added in
    // their place.
    m_Count = 0;
}
int32_t CMaterialManager::AddMaterial(const MaterialColours& colours)
{
    // Equality is byte for byte, so 0.0 and -0.0 make two materials. Searching before the capacity
    // check lets a full table still find what it holds.
    for (int32_t i = 0; i < m_Count; i++)
        if (std::memcmp(&m_Materials[i], &colours, sizeof colours) == 0)
            return i;
    if (m_Count >= kCapacity)
        return -1;
    m_Materials[m_Count] = colours;
    return m_Count++;
}
int32_t CMaterialManager::GetMaterialCount() const
{
    return m_Count;
}
int32_t CMaterialManager::ReadMATL(CFileCache2* file)
{
    return SkipSection(file, "MATL", 56, "CMaterialManager::ReadMATL");
}
