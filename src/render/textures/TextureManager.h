#pragma once
// The cache of texture pages. A page is made the first time its name is asked
// for and shared by reference count afterwards; its device texture is made
// later, for every new page at once, by LoadPending (or for one page by
// EnsureLoaded). Two managers exist: the world set, remade at every
// environment reset, and the interface set that the sprite sheets and fonts
// use for the whole run.

#include "Tessaro3/Core/memory/ListTemp.h"
#include "render/textures/TexturePage.h"

#include <cstdint>

class CFileCache2;

LIST_NODE_OWNER_TEXTS(class, CTexturePage);

// The loading screen's step: called as (null, 0, 0, 1).
using TextureProgressFn = void (*)(void* owner, int32_t a, int32_t b, int32_t c);

class CTextureManager
{
public:
    enum
    {
        TEXL_NAME_BYTES = 64,
        TEXL_ENTRY_BYTES = 4 + TEXL_NAME_BYTES,
    };

    // Makes the "Default" page (index 0, never loaded by the batch).
    CTextureManager();
    ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // The page of the name (compared without regard to case, extension
    // removed), its count raised; or a new page with count 1 and the flags.
    CTexturePage* AddTexture(const char* name, uint32_t flags);
    // Drops one reference; the last destroys the page (not in catalog build mode).
    void RemoveTexture(CTexturePage* page);
    // Loads every page that has no texture (the progress step after the
    // first page and then after every second).
    void LoadPending(TextureProgressFn progress, int32_t unused);
    void EnsureLoaded(CTexturePage* page);
    // The n-th page ("Default" is 0), or null.
    CTexturePage* GetPage(int32_t n) const;
    CTexturePage* FindById(uint32_t nameKey) const;
    // The object file's texture list; 1, or 0 after a report.
    int32_t ReadTEXL(CFileCache2* file);
    void SetCharacterCatalog(int32_t on) { m_CharacterCatalog = on; }
    int32_t GetCharacterCatalog() const { return m_CharacterCatalog; }
    // Deletes every page and forgets the device palettes.
    void Purge();

    int32_t GetPageCount() const { return m_PageCount; }
    int32_t HasNewPages() const { return m_NewPages; }

private:
    void Unlink(ListNode<CTexturePage>* node);

    int32_t m_CharacterCatalog;
    int32_t m_PageCount;
    ListNode<CTexturePage>* m_pHead;
    int32_t m_NewPages;
};
