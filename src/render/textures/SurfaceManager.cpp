/*
 * Holds the records that a surface id indexes, with their collision flags, sound banks and decals.
 * Read fills a linked list from text, ArrayFromList copies it into an array for direct indexing,
 * and Find uses whichever form is current. The collision trees reach the records through two hooks
 * and a file-level pointer to one manager, and mark the surfaces they use; CountSounds and
 * LoadSounds then go by those marks. So the order is Read, then the marking, then LoadSounds, with
 * ReadDecals after Read because its table is sized by the surface count.
 */
#include "render/textures/SurfaceManager.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
// The manager whose records the collision trees read.
CSurfaceManager* s_pServing = nullptr;

// 1 while a word is left in the text after the cursor.
bool TextLeft(const char* cursor)
{
    // Works on its own copy of the pointer, so the caller's position does not move.
    while (*cursor == ' ' || *cursor == '\t' || *cursor == '\r' || *cursor == '\n')
        ++cursor;
    return *cursor != '\0';
}

int32_t TreeSurfaceFlags(uint16_t surface, uint32_t* collisionFlags)
{
    const _SURFACEPROP* record = s_pServing ? s_pServing->Find(surface) : nullptr;
    // With no serving manager, or an id past the table, the result is 0 and *collisionFlags is
    // left as it was.
    if (!record)
        return 0;
    *collisionFlags = record->m_CollisionFlags;
    return 1;
}

void TreeMarkSurface(uint16_t surface)
{
    if (_SURFACEPROP* record = s_pServing ? s_pServing->Find(surface) : nullptr)
        record->m_Flags |= _SURFACEPROP::FLAG_USED;
}

// A text item (quoted or bare) kept in a field of size bytes; a longer one is
// cut there, the whole item being consumed.
void ReadItem(char** cursor, char* out, size_t size, const char* what)
{
    char word[TEXTSCAN_WORD_SIZE];
    ReadKeywordString(cursor, nullptr, word);
    if (std::strlen(word) >= size)
        LogWarning("CSurfaceManager::Read", "%s \"%s\" is longer than %d characters: cut", what, word,
                   int(size) - 1);
    const size_t length = std::min(std::strlen(word), size - 1);
    std::memcpy(out, word, length);
    out[length] = '\0';
}
} // namespace

CSurfaceManager::CSurfaceManager()
    : m_SurfaceCount(0), m_pHead(nullptr), m_pArray(nullptr), m_ArrayValid(0), m_Modified(0),
      m_pImageNames(nullptr), m_pDecals(nullptr), m_DecalKinds(0), m_DecalRows(0)
{
    // One all-zero record, so that id 0 resolves before any table is read.
    _SURFACEPROP record;
    std::memset(&record, 0, sizeof record);
    Append(record);
    m_Modified = 0;
    // The manager built last takes over the hooks.
    s_pServing = this;
    SetFBSPSurfaceHooks(TreeSurfaceFlags, TreeMarkSurface);
}

CSurfaceManager::~CSurfaceManager()
{
    // A newer manager may have taken the hooks over; destroying an older one must not unhook it.
    if (s_pServing == this)
    {
        s_pServing = nullptr;
        SetFBSPSurfaceHooks(nullptr, nullptr);
    }
    DeleteList();
    TrackedDeleteArray("CSurfaceManager::~CSurfaceManager", m_pArray);
    TrackedDeleteArray("CSurfaceManager::~CSurfaceManager", m_pDecals);
}

void CSurfaceManager::DeleteList()
{
    ListNode<_SURFACEPROP>* node = m_pHead;
    while (node)
    {
        ListNode<_SURFACEPROP>* next = node->m_pNext;
        node->m_pPrev = node->m_pNext = nullptr;
        TrackedDelete("CSurfaceManager::DeleteList", node);
        node = next;
    }
    m_pHead = nullptr;
}

void CSurfaceManager::Append(const _SURFACEPROP& record)
{
    TrackedPtr<ListNode<_SURFACEPROP>> node =
        TrackedNew<ListNode<_SURFACEPROP>>("CSurfaceManager::Add", MEMCAT_DEFAULT);
    if (!node || !node->m_pData)
    {
        LogError("CSurfaceManager::Add", "out of memory for surface %d", m_SurfaceCount);
        return;
    }
    *node->m_pData = record;
    // The tail is searched for on each call, so building a table takes time that grows with the
    // square of its size.
    ListNode<_SURFACEPROP>* last = m_pHead;
    while (last && last->m_pNext)
        last = last->m_pNext;
    ListNode<_SURFACEPROP>* added = node.release();
    added->m_pPrev = last;
    if (last)
        last->m_pNext = added;
    else
        m_pHead = added;
    ++m_SurfaceCount;
    m_Modified = 1;
    // Sends Find back to the list until ArrayFromList copies the records again.
    m_ArrayValid = 0;
}

void CSurfaceManager::Add(const _SURFACEPROP& record)
{
    // After ArrayFromList dropped the list the records live in the array
    // alone: they go back into the list before it grows.
    if (!m_pHead && m_pArray && m_SurfaceCount > 0)
    {
        const int32_t count = m_SurfaceCount;
        // Append counts each record again, so the count restarts at 0. The array is not freed
        // here, which also keeps the argument good if it refers into the array.
        m_SurfaceCount = 0;
        for (int32_t i = 0; i < count; ++i)
            Append(m_pArray[i]);
    }
    Append(record);
}

// Translates bits of two flag words into the bits the trees read. With material value 0, flags
// 0x10002 and material flags 0x10 the result is 1 | 0x100 | 0x42 | 0x4 = 0x147; with a non-zero
// material value the same flags give 0x100 | 0x2 | 0x4 = 0x106.
uint32_t CSurfaceManager::DeriveCollisionFlags(const _SURFACEPROP& r)
{
    const uint32_t start = r.m_MaterialValue == 0.0f ? 1u : 0u;
    uint32_t flags = start;
    if (r.m_Flags & 0x10000)
        flags |= 0x100;
    if (r.m_Flags & 0x20000)
        flags |= 0x200;
    if (r.m_Flags & 0x2)
        flags |= start ? 0x42u : 0x2u;
    if (r.m_MaterialFlags & 0x10)
        flags |= 0x4;
    if (r.m_MaterialFlags & 0x20)
        flags |= 0x8;
    if (r.m_MaterialFlags & 0x40)
        flags |= 0x10;
    if (r.m_MaterialFlags & 0x4)
        flags |= 0x80;
    return flags;
}

int32_t CSurfaceManager::Read(char** cursor, int32_t)
{
    DeleteList();
    TrackedDeleteArray("CSurfaceManager::Read", m_pArray);
    // DeleteList leaves the count alone, and Append goes on counting from it, so ids restart here.
    m_SurfaceCount = 0;
    m_ArrayValid = 0;

    char title[TEXTSCAN_WORD_SIZE];
    int32_t version = 0, count = 0;
    sscanf1(cursor, "%s%d", title, &version);
    sscanf1(cursor, "%d", &count);
    if (count < 0)
        count = 0;
    if (count > MAX_SURFACES)
    {
        LogWarning("CSurfaceManager::Read", "surface table holds %d surfaces; ids reach only %d", count,
                   int(MAX_SURFACES));
        count = MAX_SURFACES;
    }
    for (int32_t id = 0; id < count; ++id)
    {
        _SURFACEPROP r;
        std::memset(&r, 0, sizeof r);
        // For an older version no fields are read: the records stay zero and DeriveCollisionFlags
        // returns 1 for them.
        if (version >= 4)
        {
            char name[TEXTSCAN_WORD_SIZE];
            ReadKeywordString(cursor, nullptr, name);
            uint32_t skipped = 0;
            int32_t materialFlags = 0, flags = 0;
            sscanf1(cursor, "%08x%08x%08x%08x%08x%08x%f%d%d", &skipped, &r.m_Colours[0], &r.m_Colours[1],
                    &r.m_Colours[2], &r.m_Colours[3], &r.m_Colours[4], &r.m_MaterialValue, &materialFlags,
                    &flags);
            r.m_MaterialFlags = uint32_t(materialFlags);
            // Both bits are dropped from the file's value; FLAG_INVISIBLE is then decided by the
            // name alone, without regard to case.
            r.m_Flags = uint32_t(flags) & ~(_SURFACEPROP::FLAG_INVISIBLE | _SURFACEPROP::FLAG_BLOCKING);
            if (strcasecmp(name, "INVISIBLE") == 0 || strcasecmp(name, "BLOCKING INVISIBLE") == 0)
                r.m_Flags |= _SURFACEPROP::FLAG_INVISIBLE;
            if (version >= 5)
                ReadItem(cursor, r.m_SoundBankName, sizeof r.m_SoundBankName, "sound bank name");
            for (int32_t& value : r.m_Values)
                sscanf1(cursor, "%d", &value);
            // The effect block is expected in the text just for records with this flag; reading it
            // for others would swallow part of the next surface.
            if (r.m_Flags & _SURFACEPROP::FLAG_EFFECT)
            {
                CSurfaceEffect& e = r.m_Effect;
                int32_t images = 0;
                sscanf1(cursor, "%d", &images);
                if (images < 0 || images > CSurfaceEffect::MAX_IMAGES)
                    LogWarning("CSurfaceManager::Read",
                               "surface %d (%s): %d impact images, at most %d are kept", id, name, images,
                               int(CSurfaceEffect::MAX_IMAGES));
                // The count comes from the file: the list ends with the text.
                for (int32_t i = 0; i < images && TextLeft(*cursor); ++i)
                {
                    char image[TEXTSCAN_WORD_SIZE];
                    int32_t colour = 0;
                    ReadKeywordString(cursor, nullptr, image);
                    sscanf1(cursor, "%d", &colour);
                    // Surplus images are still read, so that the cursor reaches the numbers that
                    // follow the list.
                    if (i >= CSurfaceEffect::MAX_IMAGES)
                        continue;
                    e.m_ImageIds[i] = m_pImageNames ? FindIdByName(m_pImageNames, image) : -1;
                    e.m_ImageColours[i] = uint32_t(colour);
                    e.m_ImageCount = i + 1;
                }
                sscanf1(cursor, "%d%d%d%f%f%f%f", &e.m_Flags, &e.m_MaxCount, &e.m_MinCount,
                        &e.m_SpeedStraight, &e.m_Speed45, &e.m_SizeHigh, &e.m_SizeLow);
            }
        }
        // A mark in the file does not count; the trees set it afresh through TreeMarkSurface.
        r.m_Flags &= ~_SURFACEPROP::FLAG_USED;
        r.m_CollisionFlags = DeriveCollisionFlags(r);
        Append(r);
    }
    m_ArrayValid = 0;
    // Append set this for the records it added; a table just read counts as unmodified.
    m_Modified = 0;
    return 1;
}

void CSurfaceManager::ArrayFromList(int32_t dropList)
{
    if (!m_ArrayValid)
    {
        TrackedDeleteArray("CSurfaceManager::ArrayFromList", m_pArray);
        if (m_SurfaceCount > 0)
        {
            TrackedArray<_SURFACEPROP> array = TrackedNewArray<_SURFACEPROP>(
                "CSurfaceManager::ArrayFromList", MEMCAT_DEFAULT, size_t(m_SurfaceCount));
            if (!array)
            {
                LogError("CSurfaceManager::ArrayFromList", "out of memory for %d surfaces", m_SurfaceCount);
                // Returns before the list can be dropped, so the records survive a failed copy.
                return;
            }
            std::memset(array.get(), 0, sizeof(_SURFACEPROP) * size_t(m_SurfaceCount));
            int32_t i = 0;
            for (ListNode<_SURFACEPROP>* node = m_pHead; node && i < m_SurfaceCount; node = node->m_pNext)
                array[size_t(i++)] = *node->m_pData;
            m_pArray = array.release();
        }
        m_ArrayValid = 1;
    }
    if (dropList)
        DeleteList();
}

// Bits outside the mask are ignored. The array is indexed directly, the list walked link by link.
// The pointer leads into one of the two, so a later Read or ArrayFromList can end its life; fetch
// it again after those.
_SURFACEPROP* CSurfaceManager::Find(uint32_t surface) const
{
    const int32_t id = int32_t(surface & SURFACE_ID_MASK);
    if (id >= m_SurfaceCount)
        return nullptr;
    if (m_ArrayValid && m_pArray)
        return &m_pArray[id];
    ListNode<_SURFACEPROP>* node = m_pHead;
    for (int32_t i = 0; node && i < id; ++i)
        node = node->m_pNext;
    return node ? node->m_pData : nullptr;
}

int32_t CSurfaceManager::ReadDecals(const char* fileName, CTextureManager* textures, int32_t decalKinds,
                                    CLinearBuffer* buffer)
{
    if (decalKinds < 0)
        decalKinds = 0;
    // With a buffer, the file text is scratch that PopToPosition gives back on both ways out;
    // without one, saved is -1 and the text is a separate allocation, freed at the end.
    const int32_t saved = buffer ? buffer->PushPosition() : -1;
    char* text = nullptr;
    int32_t length = 0;
    if (!loadFile(fileName, &text, &length, saved >= 0 ? buffer : nullptr, MEMCAT_DEFAULT))
    {
        if (saved >= 0)
            buffer->PopToPosition(saved);
        return 0;
    }
    // Reached after a successful load, so a failed one leaves the old decals in place.
    TrackedDeleteArray("CSurfaceManager::ReadDecals", m_pDecals);
    m_DecalKinds = decalKinds;
    m_DecalRows = 0;
    const size_t entries = size_t(m_SurfaceCount) * size_t(decalKinds);
    if (entries)
    {
        TrackedArray<SurfaceDecal> table =
            TrackedNewArray<SurfaceDecal>("CSurfaceManager::ReadDecals", MEMCAT_DEFAULT, entries);
        if (table)
        {
            for (size_t i = 0; i < entries; ++i)
                table[i] = SurfaceDecal{nullptr, 0.0f};
            m_pDecals = table.release();
            // Rows are fixed at the surface count of this moment; for surfaces added later
            // GetDecal returns null.
            m_DecalRows = m_SurfaceCount;
        }
        else
            LogError("CSurfaceManager::ReadDecals", "%s: out of memory for %zu decals", fileName, entries);
    }
    char* cursor = text;
    int32_t unused = 0, rows = 0, perRow = 0;
    sscanf1(&cursor, "%d%d%d", &unused, &rows, &perRow);
    if (perRow < 0)
        perRow = 0;
    if (perRow > decalKinds)
        LogWarning("CSurfaceManager::ReadDecals", "%s: %d decals per surface, only %d kinds are kept",
                   fileName, perRow, decalKinds);
    // The counts come from the file: the read ends with its text, however
    // many rows and decals they promise.
    for (int32_t i = 0; m_pDecals && i < m_SurfaceCount && i < rows && TextLeft(cursor); ++i)
        for (int32_t k = 0; k < perRow && TextLeft(cursor); ++k)
        {
            char name[TEXTSCAN_WORD_SIZE];
            float value = 0.0f;
            ReadKeywordString(&cursor, nullptr, name);
            sscanf1(&cursor, "%f", &value);
            // Decals past the kept kinds are parsed to stay in step: with 3 per row and 2 kinds,
            // the third is dropped and the next row starts in the right place.
            if (k >= decalKinds)
                continue;
            SurfaceDecal& d = m_pDecals[size_t(i) * size_t(decalKinds) + size_t(k)];
            // An empty name gives no page, yet its value is stored.
            d.m_pPage =
                (name[0] && textures) ? textures->AddTexture(name, CTexturePage::OPTION_MIPMAPS) : nullptr;
            d.m_Value = value;
        }
    // The text has to live until here, because the cursor points into it throughout the loop.
    if (saved >= 0)
        buffer->PopToPosition(saved);
    else
        TrackedDeleteArray("CSurfaceManager::ReadDecals", text);
    return 1;
}

const SurfaceDecal* CSurfaceManager::GetDecal(uint32_t surface, int32_t kind) const
{
    const int32_t id = int32_t(surface & SURFACE_ID_MASK);
    if (!m_pDecals || id >= m_DecalRows || kind < 0 || kind >= m_DecalKinds)
        return nullptr;
    // Rows are surfaces and columns are kinds: surface 5, kind 1 of 4 kinds is entry 5 * 4 + 1 =
    // 21.
    return &m_pDecals[size_t(id) * size_t(m_DecalKinds) + size_t(kind)];
}

void CSurfaceManager::CountSounds(int32_t* surfaces, int32_t* used) const
{
    // Counts surfaces marked as used, whether or not they name a sound bank.
    int32_t inUse = 0;
    for (int32_t id = 0; id < m_SurfaceCount; ++id)
        if (const _SURFACEPROP* r = Find(uint32_t(id)); r && (r->m_Flags & _SURFACEPROP::FLAG_USED))
            ++inUse;
    if (surfaces)
        *surfaces = m_SurfaceCount;
    if (used)
        *used = inUse;
}

void CSurfaceManager::LoadSounds()
{
    for (int32_t id = 0; id < m_SurfaceCount; ++id)
    {
        _SURFACEPROP* r = Find(uint32_t(id));
        if (!r)
            continue;
        // Cleared first, so an unmarked or unnamed surface, or a run without a sound manager, ends
        // with a null bank.
        r->m_pSoundBank = nullptr;
        if ((r->m_Flags & _SURFACEPROP::FLAG_USED) && r->m_SoundBankName[0] && g_pSoundManager)
            r->m_pSoundBank = g_pSoundManager->LoadSoundBank(r->m_SoundBankName, 1);
    }
}
