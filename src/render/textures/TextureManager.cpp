/*
 * Keeps a doubly linked list of texture pages, found by name without extension or case and shared
 * through a reference count. Adding a name, directly or from an object file's texture list,
 * creates an empty page at the tail and marks the set as having new pages. The batch load then
 * gives pages their device textures, with a second pass over the character catalog for those the
 * open catalog lacks. List order is the page index, with "Default" made first and skipped by the
 * batch.
 */
#include "render/textures/TextureManager.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/RenderDevice.h"

#include <cstring>
#include <strings.h>

namespace
{
// The bytes an open object file still holds after its read position.
uint32_t BytesLeft(CFileCache2* file)
{
    // Comparing before subtracting keeps the unsigned difference from wrapping: size 100 at
    // position 120 gives 0, not a huge count.
    const int32_t size = file->GetSize();
    return size > 0 && uint32_t(size) > file->GetReadPosition() ? uint32_t(size) - file->GetReadPosition()
                                                                : 0;
}

void StripExtension(const char* name, char* out, size_t outSize)
{
    std::snprintf(out, outSize, "%s", name ? name : "");
    char* dot = std::strrchr(out, '.');
    // A point followed by a separator belongs to a folder, so "maps.old/brick" stays whole while
    // "brick.tga" becomes "brick".
    if (dot && !std::strpbrk(dot, "\\/:"))
        *dot = '\0';
}
} // namespace

CTextureManager::CTextureManager() : m_CharacterCatalog(0), m_PageCount(0), m_pHead(nullptr), m_NewPages(0)
{
    TrackedPtr<ListNode<CTexturePage>> node =
        TrackedNew<ListNode<CTexturePage>>("CTextureManager::CTextureManager", MEMCAT_DEFAULT);
    if (!node || !node->m_pData)
        return;
    node->m_pData->SetTextureName("Default");
    node->m_pData->m_References = 1;
    m_pHead = node.release();
    m_PageCount = 1;
}

CTextureManager::~CTextureManager()
{
    Purge();
}

CTexturePage* CTextureManager::AddTexture(const char* name, uint32_t flags)
{
    char wanted[CTexturePage::PATH_SIZE];
    StripExtension(name, wanted, sizeof wanted);
    // Follows the walk to the tail, so that a new page is appended and the indexes of the existing
    // ones do not move.
    ListNode<CTexturePage>* last = nullptr;
    for (ListNode<CTexturePage>* node = m_pHead; node; node = node->m_pNext)
    {
        last = node;
        CTexturePage* page = node->m_pData;
        if (page && strcasecmp(page->GetName(), wanted) == 0)
        {
            // A page found by name keeps the options of its first request; the flags of this call
            // are not merged in.
            ++page->m_References;
            if (m_CharacterCatalog)
                page->m_Options |= CTexturePage::OPTION_CHARACTER_CATALOG;
            return page;
        }
    }
    TrackedPtr<ListNode<CTexturePage>> node =
        TrackedNew<ListNode<CTexturePage>>("CTextureManager::AddTexture", MEMCAT_DEFAULT);
    if (!node || !node->m_pData)
    {
        LogError("CTextureManager::AddTexture", "texture %s: out of memory for its page", wanted);
        return nullptr;
    }
    CTexturePage* page = node->m_pData;
    page->SetTextureName(wanted);
    page->m_Options = flags;
    page->m_References = 1;
    if (m_CharacterCatalog)
        page->m_Options |= CTexturePage::OPTION_CHARACTER_CATALOG;
    ListNode<CTexturePage>* added = node.release();
    added->m_pPrev = last;
    if (last)
        last->m_pNext = added;
    else
        m_pHead = added;
    ++m_PageCount;
    m_NewPages = 1;
    return page;
}

void CTextureManager::Unlink(ListNode<CTexturePage>* node)
{
    if (node->m_pPrev)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        m_pHead = node->m_pNext;
    if (node->m_pNext)
        node->m_pNext->m_pPrev = node->m_pPrev;
    node->m_pPrev = node->m_pNext = nullptr;
    TrackedDelete("CTextureManager::RemoveTexture", node);
    --m_PageCount;
}

void CTextureManager::RemoveTexture(CTexturePage* page)
{
    if (!page || IsCatalogBuildMode())
        return;
    for (ListNode<CTexturePage>* node = m_pHead; node; node = node->m_pNext)
    {
        if (node->m_pData != page)
            continue;
        // "Default" stays page 0 whatever its callers release.
        if (--page->m_References <= 0 && node != m_pHead)
            Unlink(node);
        else if (page->m_References < 0)
            page->m_References = 0;
        // Unlink may have deleted the node, so the loop must not go on to read its next pointer.
        return;
    }
}

void CTextureManager::LoadPending(TextureProgressFn progress, int32_t)
{
    if (!m_NewPages)
        return;
    // Cleared before the walk, so a page added during the batch marks the set again for the next
    // call.
    m_NewPages = 0;
    const int32_t catalogs = (GetFilingMode() & FILEMODE_READ_CATALOGS) ? 1 : 0;
    int32_t loaded = 0;
    int32_t leftOver = 0;
    auto step = [&]()
    {
        // Runs after the count has been raised: pages 1, 3 and 5 report, 2 and 4 do not. The
        // second pass continues the same count.
        if (progress && (loaded == 1 || (loaded > 1 && (loaded & 1) == 1)))
            progress(nullptr, 0, 0, 1);
    };
    for (ListNode<CTexturePage>* node = m_pHead ? m_pHead->m_pNext : nullptr; node; node = node->m_pNext)
    {
        CTexturePage* page = node->m_pData;
        if (!page)
            continue;
        if (page->m_Options & CTexturePage::OPTION_CHARACTER_CATALOG)
        {
            leftOver = 1;
            continue;
        }
        if (page->m_pTexture)
            continue;
        // With catalogs a miss here is not final, since the character catalog is searched next;
        // without them it is reported at once.
        page->m_MissingQuiet = uint8_t(catalogs);
        const int32_t ok = page->Load();
        page->m_MissingQuiet = 0;
        if (!ok && catalogs)
        {
            // The mark stays on the page, so later batches leave it to the second pass directly.
            page->m_Options |= CTexturePage::OPTION_CHARACTER_CATALOG;
            leftOver = 1;
            continue;
        }
        ++loaded;
        step();
    }
    if (!leftOver)
        return;
    // The pages of characters come from the character catalog; outside
    // catalog mode the loose files serve every name and no catalog changes.
    const int kept = catalogs ? CloseCatalog() : -1;
    if (catalogs)
        ReopenCatalog(CATALOG_CHARACTER_ID);
    for (ListNode<CTexturePage>* node = m_pHead ? m_pHead->m_pNext : nullptr; node; node = node->m_pNext)
    {
        CTexturePage* page = node->m_pData;
        if (!page || !(page->m_Options & CTexturePage::OPTION_CHARACTER_CATALOG) || page->m_pTexture)
            continue;
        // The quiet mark is off here, so a page missing from this catalog too is now reported.
        page->Load();
        ++loaded;
        step();
    }
    if (catalogs)
    {
        CloseCatalog();
        if (kept >= 0)
            ReopenCatalog(kept);
    }
}

void CTextureManager::EnsureLoaded(CTexturePage* page)
{
    if (page && !page->m_pTexture)
        page->Load();
}

CTexturePage* CTextureManager::GetPage(int32_t n) const
{
    // The index is a position in the list: removing page 2 turns page 3 into page 2, so an index
    // must not be kept across a removal.
    if (n < 0 || n >= m_PageCount)
        return nullptr;
    ListNode<CTexturePage>* node = m_pHead;
    for (int32_t i = 0; node && i < n; ++i)
        node = node->m_pNext;
    return node ? node->m_pData : nullptr;
}

CTexturePage* CTextureManager::FindById(uint32_t nameKey) const
{
    // The key is a hash of the file title alone; if two pages share it, the earlier in the list is
    // returned.
    for (ListNode<CTexturePage>* node = m_pHead; node; node = node->m_pNext)
        if (node->m_pData && node->m_pData->m_NameKey == nameKey)
            return node->m_pData;
    return nullptr;
}

int32_t CTextureManager::ReadTEXL(CFileCache2* file)
{
    if (!file)
        return 0;
    char tag[4] = {};
    if (FileRead(tag, 1, 4, file) != 4 || std::memcmp(tag, "TEXL", 4) != 0)
    {
        ReportError("TEXL section not found in .EVO file");
        return 0;
    }
    int32_t count = 0;
    // The product is taken in 64 bits: 3 entries need 204 bytes, but 63161284 entries would wrap
    // to 16 in 32 bits and pass the check.
    if (FileReadInt32(&count, file) != 1 || count < 0 || uint64_t(count) * TEXL_ENTRY_BYTES > BytesLeft(file))
    {
        ReportError("TEXL section of %s: %d texture entries do not fit the %u bytes left", file->GetName(),
                    count, BytesLeft(file));
        return 0;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t entry[TEXL_ENTRY_BYTES];
        if (FileRead(entry, 1, TEXL_ENTRY_BYTES, file) != TEXL_ENTRY_BYTES)
        {
            ReportError("TEXL section of %s: entry %d is cut short", file->GetName(), i);
            return 0;
        }
        char name[TEXL_NAME_BYTES + 1];
        // A name may fill its 64 bytes without a terminator, hence the extra byte.
        std::memcpy(name, entry + 4, TEXL_NAME_BYTES);
        name[TEXL_NAME_BYTES] = '\0';
        // Eight bytes include the terminator, so "Default2" is not taken for page 0.
        if (std::memcmp(name, "Default", 8) == 0)
            continue;
        if (!AddTexture(name, CTexturePage::OPTION_MIPMAPS))
        {
            ReportError("Bad texture file.\n\"%s\"\n", name);
            return 0;
        }
    }
    return 1;
}

void CTextureManager::Purge()
{
    ListNode<CTexturePage>* node = m_pHead;
    while (node)
    {
        // Read before the node is deleted. Pages go whatever their count, so pointers got from
        // AddTexture and GetPage end here.
        ListNode<CTexturePage>* next = node->m_pNext;
        node->m_pPrev = node->m_pNext = nullptr;
        TrackedDelete("CTextureManager::Purge", node);
        node = next;
    }
    m_pHead = nullptr;
    m_PageCount = 0;
    m_NewPages = 0;
    if (g_pRenderDevice)
        g_pRenderDevice->ResetPalettes();
}
