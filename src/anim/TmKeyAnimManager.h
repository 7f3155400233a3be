#pragma once
// The cache of key animations, loaded by name from the key-animation folder or
// the folder beneath it of the locale's current language.

#include "anim/TmKeyAnim.h"

#include <cstdint>

class CTmKeyAnimManager
{
public:
    CTmKeyAnimManager() = default;
    ~CTmKeyAnimManager() { Purge(); }
    CTmKeyAnimManager(const CTmKeyAnimManager&) = delete;
    CTmKeyAnimManager& operator=(const CTmKeyAnimManager&) = delete;

    CTmKeyAnim* LoadAnim(const char* name);
    CTmKeyAnim* GetAnim(int32_t n) const;
    CTmKeyAnim* FindByHash(uint32_t hash) const;
    void FindAnimFile(const char* name) const;
    CTmKeyAnim* ReadFromFolder(const char* name, CTmKeyAnim* anim) const;
    CTmKeyAnim* ReadFromLanguageFolder(const char* name, CTmKeyAnim* anim) const;
    void Purge();

    int32_t m_Count = 0;
    CTmKeyAnim* m_pFirst = nullptr;
    CTmKeyAnim* m_pLast = nullptr;
};

extern CTmKeyAnimManager* g_pTmKeyAnimManager;
