#pragma once
// Texture pages and their loading.

#include <cstdint>

class CTextureManager
{
public:
    CTextureManager();
    virtual ~CTextureManager();
    // Loads every page added but not loaded.
    void LoadAllPending();
};

// The world and the interface sets.
extern CTextureManager* g_pWorldTextureManager;
extern CTextureManager* g_pInterfaceTextureManager;
