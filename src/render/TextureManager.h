#pragma once
// The texture cache of one render context: pages by name, shared by
// reference count, and the texture list section of object files.

#include <cstdint>

class CFileCache2;

class CTextureManager
{
public:
    CTextureManager();
    ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // Releases every page.
    void Purge();
    // Reads the "TEXL" section at the file's position and adds its textures:
    // 1 on success, 0 after reporting why.
    int32_t ReadTEXL(CFileCache2* file);
};
