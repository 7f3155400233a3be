/*
 * Keeps a cache of key animations as a singly linked list, so that a name already loaded is
 * answered from memory. LoadAnim drives the rest: it checks the name, strips its extension, looks
 * it up by hash, then tries the plain folder and, when that gives nothing, the language folder.
 * Only an animation that was read successfully is named and appended. The list owns its nodes
 * until Purge deletes them, so pointers handed out by the lookups must not be kept beyond that.
 */
#include "anim/TmKeyAnimManager.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/fs/PlatformFs.h"
#include "render/text/Locale.h"

#include <cstdio>
#include <cstring>
#include <vector>

CTmKeyAnimManager* g_pTmKeyAnimManager = nullptr;

namespace
{
constexpr const char* KEY_ANIM_FOLDER = "Data\\Characters\\KeyAnims\\";

CTmKeyAnim* ReadFile(const char* path, CTmKeyAnim* anim)
{
    CFileCache2* file = FileOpen(path, 0);
    if (!file)
        return nullptr;
    const int32_t size = FileGetSize(file);
    // A size of zero or less gives an empty buffer and skips the read, so ReadChunks then sees 0
    // bytes.
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    const uint32_t got = bytes.empty() ? 0 : FileRead(bytes.data(), 1, uint32_t(bytes.size()), file);
    FileClose(file);
    // The count really read is passed on, not the size asked for, so a short read is parsed only
    // as far as it goes.
    if (!anim->ReadChunks(bytes.data(), got))
    {
        LogWarning("CTmKeyAnimManager::LoadAnim", "%s: %u bytes, too short for a key animation", path, got);
        return nullptr;
    }
    return anim;
}
} // namespace

CTmKeyAnim* CTmKeyAnimManager::FindByHash(uint32_t hash) const
{
    for (CTmKeyAnim* a = m_pFirst; a; a = a->m_pNext)
        if (a->m_NameHash == hash)
            return a;
    return nullptr;
}

CTmKeyAnim* CTmKeyAnimManager::GetAnim(int32_t n) const
{
    // The walk stops at the end of the list, so an n at or past the count gives null. A negative n
    // skips the loop and would give the first node, hence the test on return.
    CTmKeyAnim* a = m_pFirst;
    for (int32_t i = 0; a && i < n; ++i)
        a = a->m_pNext;
    return n < 0 ? nullptr : a;
}

void CTmKeyAnimManager::FindAnimFile(const char* name) const
{
    if (!IsCatalogBuildMode())
        return;
    char path[512];
    SetUseSearchPaths(0);
    std::snprintf(path, sizeof(path), "%s%s", KEY_ANIM_FOLDER, name);
    if (CFileCache2* f = FileOpen(path, 0))
        FileClose(f);
    for (int32_t language = 0; language < 8; ++language)
    {
        std::snprintf(path, sizeof(path), "%s%s%s", KEY_ANIM_FOLDER, getLanguageFolder(language), name);
        if (CFileCache2* f = FileOpen(path, 0))
            FileClose(f);
    }
    SetUseSearchPaths(1);
}

CTmKeyAnim* CTmKeyAnimManager::ReadFromFolder(const char* name, CTmKeyAnim* anim) const
{
    char path[512];
    // snprintf returns the length it needed, so a result of 512 or more means a cut path, which is
    // refused rather than opened.
    if (std::snprintf(path, sizeof(path), "%s%s", KEY_ANIM_FOLDER, name) >= int(sizeof(path)))
        return nullptr;
    return ReadFile(path, anim);
}

CTmKeyAnim* CTmKeyAnimManager::ReadFromLanguageFolder(const char* name, CTmKeyAnim* anim) const
{
    // The locale's current language; English without a locale.
    const char* folder = getLanguageFolder(g_pLocale ? g_pLocale->m_CurrentLanguage : 0);
    char path[512];
    if (!folder ||
        std::snprintf(path, sizeof(path), "%s%s%s", KEY_ANIM_FOLDER, folder, name) >= int(sizeof(path)))
        return nullptr;
    return ReadFile(path, anim);
}

CTmKeyAnim* CTmKeyAnimManager::LoadAnim(const char* name)
{
    if (!name || !*name)
        return nullptr;
    // Names come from level scripts and movie files: they name files inside
    // the key animation folders, never a way out of them.
    if (!FsIsContainedName(name))
    {
        LogWarning("CTmKeyAnimManager::LoadAnim", "\"%s\" is not a file name inside the data folder", name);
        return nullptr;
    }
    char stripped[256];
    // The 4 held back leave room for ".kan": at most 251 characters pass, 255 with the extension.
    if (std::strlen(name) >= sizeof(stripped) - 4)
        return nullptr;
    std::strcpy(stripped, name);
    // The last dot counts as an extension only with no separator after it: "walk.kan" becomes
    // "walk", while "v1.2\walk" stays whole.
    if (char* dot = std::strrchr(stripped, '.'); dot && !std::strpbrk(dot, "\\/"))
        *dot = 0;
    if (CTmKeyAnim* cached = FindByHash(HashStringNoCase(stripped)))
        return cached;
    TrackedPtr<CTmKeyAnim> anim = TrackedNew<CTmKeyAnim>("CTmKeyAnimManager::LoadAnim", 63);
    if (!anim)
        return nullptr;
    char file[260];
    std::snprintf(file, sizeof(file), "%s.kan", stripped);
    FindAnimFile(file);
    const int32_t build = IsCatalogBuildMode();
    if (build)
    {
        SetUseSearchPaths(0);
        BeginPlainFileAccess();
    }
    CTmKeyAnim* read = ReadFromFolder(file, anim.get());
    if (!read)
        read = ReadFromLanguageFolder(file, anim.get());
    if (build)
    {
        EndPlainFileAccess();
        SetUseSearchPaths(1);
    }
    // Tested only after the build-mode switches are undone, so a failed load does not leave them
    // set.
    if (!read)
        return nullptr;
    anim->SetName(stripped);
    CTmKeyAnim* kept = anim.release();
    if (m_pLast)
        m_pLast->m_pNext = kept;
    else
        m_pFirst = kept;
    m_pLast = kept;
    ++m_Count;
    return kept;
}

void CTmKeyAnimManager::Purge()
{
    while (m_pFirst)
    {
        // The link is read before its node is deleted.
        CTmKeyAnim* next = m_pFirst->m_pNext;
        TrackedDelete("CTmKeyAnimManager::Purge", m_pFirst);
        m_pFirst = next;
    }
    m_pLast = nullptr;
    m_Count = 0;
}
