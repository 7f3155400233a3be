/*
 * Defines the two shared manager pointers as null and a manager that loads nothing.
 */
#include "render/TextureManager.h"

CTextureManager* g_pWorldTextureManager = nullptr;
CTextureManager* g_pInterfaceTextureManager = nullptr;

CTextureManager::CTextureManager() = default;
CTextureManager::~CTextureManager() = default;
void CTextureManager::LoadAllPending() {}
