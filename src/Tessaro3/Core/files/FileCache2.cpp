/*
 * Reads one data file at a time, either from the current catalog's stream or from a loose file,
 * through a separate block buffer for each source. Read copies out of the buffer and calls Fill
 * when the position lies outside it. Fill also passes each loose block on to the catalog being
 * built and to the tree copy, so those receive just what has been read. Close therefore reads a
 * file being built to its end before it lets go of the stream.
 */
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Base/Log.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/fs/PlatformFs.h"

#include <cctype>
#include <cstring>
#include <zlib.h>

namespace
{
void CopyUpper(char* destination, const char* source, size_t size)
{
    // Cuts a long name to size - 1 characters and terminates it in either case. The cast matters
    // because toupper is undefined for negative char values.
    size_t i = 0;
    for (; source[i] && i + 1 < size; ++i)
        destination[i] = char(toupper((unsigned char)source[i]));
    destination[i] = 0;
}

// Build mode records a file unless plain access is in force or the file's
// entry was already in the slot.
bool BuildsEntry(uint32_t mode)
{
    // Comparing the three masked bits with FILEMODE_BUILD demands that it is set and the other two
    // are clear.
    return (mode & (FILEMODE_BUILD | FILEMODE_PLAIN_ACCESS | FILEMODE_REUSED_ENTRY)) == FILEMODE_BUILD;
}
} // namespace

CFileCache2::CFileCache2(int32_t blockSize)
    : m_name{}, m_block{nullptr, nullptr}, m_blocks{}, m_blockSize(blockSize), m_baseOffset(0),
      m_readPosition(0), m_size(0), m_catalogStream(nullptr), m_looseStream(nullptr), m_buildEntry(nullptr),
      m_mode(0), m_open(0), m_building(0), m_treeCopy(0), m_seekCount(0)
{
    if (m_blockSize <= 0)
        m_blockSize = FILE_CACHE_BLOCK_SIZE;
    for (uint8_t*& block : m_block)
    {
        block = TrackedNewArray<uint8_t>("CFileCache2::CFileCache2", 11, size_t(m_blockSize) + BLOCK_SLACK)
                    .release();
    }
    Reset();
}

CFileCache2::~CFileCache2()
{
    if (m_looseStream)
        fclose(m_looseStream);
    for (uint8_t*& block : m_block)
    {
        TrackedDeleteArray("CFileCache2::~CFileCache2", block);
        block = nullptr;
    }
}

// Forgets the open file and marks both buffers empty. It also takes the stream pointer from the
// current catalog, which owns it; this class closes loose streams alone.
void CFileCache2::Reset()
{
    // A loose file left open when a catalog opens or closes would lose its
    // stream for good; close it here.
    if (m_looseStream)
    {
        fclose(m_looseStream);
        m_looseStream = nullptr;
    }
    // Matches where the catalog leaves its stream after reading the header, so a first read from
    // there needs no seek.
    m_blocks[SOURCE_CATALOG] = Block{0, 0, uint32_t(CATALOG_HEADER_BYTES)};
    m_blocks[SOURCE_LOOSE] = Block{0, 0, 0};
    m_open = 0;
    m_size = 0;
    m_readPosition = 0;
    m_baseOffset = 0;
    m_building = 0;
    m_treeCopy = 0;
    m_buildEntry = nullptr;
    m_mode = GetFilingMode();
    CCatalog* catalog = GetCurrentCatalog();
    m_catalogStream = (m_mode & FILEMODE_READ_CATALOGS) && catalog ? catalog->GetStream() : nullptr;
}

// Refuses while another file is open, so Close must come between two calls. In catalog mode
// nothing is read yet: the entry gives the base offset and size, and positions count from that
// base.
int CFileCache2::Open(const char* name)
{
    if (!name || m_open || !IsUsable())
        return 0;
    // A bit left by an earlier file would keep this one from being recorded. It must be cleared
    // before m_mode takes its copy of the mode.
    SetFilingModeBits(0, FILEMODE_REUSED_ENTRY);
    char upper[NAME_SIZE];
    CopyUpper(upper, name, sizeof(upper));
    m_mode = GetFilingMode();
    // The entry name is kept in its own copy: the tree copy below looks up
    // entry names too and would overwrite the shared buffer before the build
    // entry and the log line use it.
    char entryName[NAME_SIZE];
    snprintf(entryName, sizeof(entryName), "%s", GetCatalogEntryName(upper));
    uint32_t key = HashStringNoCase(entryName);

    if (m_mode & FILEMODE_READ_CATALOGS)
    {
        CCatalog* catalog = GetCurrentCatalog();
        CatalogEntry* entry = nullptr;
        // Moves the catalog's hint, so files opened in stored order are found quickly.
        if (!catalog || !catalog->FindEntry(key, &entry, 1))
            return 0;
        // The stream may have been reopened since the last reset.
        m_catalogStream = catalog->GetStream();
        memcpy(m_name, upper, sizeof(m_name));
        m_baseOffset = entry->offset;
        m_readPosition = 0;
        m_size = int32_t(entry->size);
        m_open = 1;
        return 1;
    }

    FILE* stream = FsOpen(name, "rb");
    if (!stream)
    {
        LogWarning("CFileCache2::Open", "open error, filename=%s", upper);
        return 0;
    }
    m_looseStream = stream;
    m_baseOffset = 0;
    m_blocks[SOURCE_LOOSE] = Block{0, 0, 0};
    m_readPosition = 0;
    // The length is measured by GetSize when it is first needed.
    m_size = SIZE_UNMEASURED;
    memcpy(m_name, upper, sizeof(m_name));
    m_open = 1;
    m_building = 0;
    m_buildEntry = nullptr;
    m_treeCopy = 0;

    // Creates the copy here; Fill reopens it to add each block. If it cannot be created,
    // m_treeCopy stays 0 and Fill leaves it out.
    if (m_mode & FILEMODE_TREE_COPY)
    {
        if (FILE* copy = CopyFileToCatalogTree(m_name, 0, (m_mode & FILEMODE_TREE_COPY_FLAT) ? 1 : 0))
        {
            fclose(copy);
            m_treeCopy = 1;
        }
    }

    if (BuildsEntry(m_mode))
    {
        CCatalog* catalog = GetCurrentCatalog();
        m_buildEntry = catalog ? catalog->AddEntry(entryName, key) : nullptr;
        // The mode is asked for again because AddEntry may just have set the reuse bit, which the
        // copy in m_mode does not show.
        m_building = (m_buildEntry && !(GetFilingMode() & FILEMODE_REUSED_ENTRY)) ? 1 : 0;
    }

    if (m_mode & FILEMODE_LOG)
    {
        // The folder part is everything up to the last separator (the entry
        // name itself is a copy, not a pointer into the name).
        char source[NAME_SIZE];
        size_t folderLength = 0;
        for (size_t i = 0; upper[i]; ++i)
            if (upper[i] == '\\' || upper[i] == '/' || upper[i] == ':')
                folderLength = i + 1;
        memcpy(source, m_name, folderLength);
        source[folderLength] = 0;
        int32_t size = GetSize();
        CatalogLog("file:[%s] source:[%s] use:[%s] size:[%d] hash:[%x]\n", entryName, source, "unknown_use",
                   size, key);
    }
    return 1;
}

// Measures a loose file once and keeps the result. A failure on the way leaves the size at 0, so
// the file reads as empty.
int32_t CFileCache2::GetSize()
{
    if (m_size == SIZE_UNMEASURED && m_looseStream)
    {
        m_size = 0;
        long here = ftell(m_looseStream);
        if (fseek(m_looseStream, 0, SEEK_END) == 0)
        {
            long end = ftell(m_looseStream);
            // Files of 2 GB and more are not data files; they read as empty.
            if (end > 0 && end < long(SIZE_UNMEASURED))
                m_size = int32_t(end);
        }
        // Fill tracks the stream position by itself, so the stream must return to where it was.
        if (here < 0 || fseek(m_looseStream, here, SEEK_SET) != 0)
            m_size = 0;
    }
    return m_size;
}

// Loads the block that should contain the position and returns the bytes read, 0 on failure. The
// caller must check the block again, as a short read may end before the position.
int32_t CFileCache2::Fill(uint32_t position)
{
    Source source = CurrentSource();
    Block& block = m_blocks[source];
    uint8_t* buffer = m_block[source];
    uint32_t blockSize = uint32_t(m_blockSize);

    // No seek is needed if the next block in sequence covers the position, which matters because
    // seeking in a gzip stream means decompressing up to the target. With blocks of 4096 and the
    // stream at 32768, position 33000 is simply read on to, while 40000 seeks to 36864, the block
    // boundary below it.
    if (position < block.streamPosition || uint64_t(position) >= uint64_t(block.streamPosition) + blockSize)
    {
        uint32_t target = position - position % blockSize;
        bool sought =
            source == SOURCE_CATALOG
                ? (m_catalogStream && gzseek(m_catalogStream, z_off_t(target), SEEK_SET) == z_off_t(target))
                : fseek(m_looseStream, long(target), SEEK_SET) == 0;
        ++m_seekCount;
        if (!sought)
        {
            // Emptying the block makes the test in Read fail, which ends its loop.
            block.valid = 0;
            return 0;
        }
        block.streamPosition = target;
    }

    int32_t got = 0;
    if (source == SOURCE_CATALOG)
    {
        int n = m_catalogStream ? gzread(m_catalogStream, buffer, blockSize) : 0;
        got = n > 0 ? n : 0;
    }
    else
        got = int32_t(fread(buffer, 1, blockSize, m_looseStream));
    // The start must be taken before the stream position moves past the block.
    block.start = block.streamPosition;
    block.valid = got;
    block.streamPosition += uint32_t(got);

    // Blocks are appended as they are read, so the entry depends on the file being read front to
    // back.
    if (got > 0 && m_building && m_buildEntry)
    {
        CCatalog* catalog = GetCurrentCatalog();
        uint32_t before = catalog ? catalog->GetDataWritten() : 0;
        int whole = catalog ? catalog->AppendData(buffer, uint32_t(got)) : 0;
        // Only the bytes that reached the catalog belong to the entry; after a
        // failed append the rest of this file is left out, so the entry stays
        // a true (if short) record of what the catalog holds.
        m_buildEntry->size += (catalog ? catalog->GetDataWritten() : 0) - before;
        if (!whole)
        {
            LogError("CFileCache2::Fill", "catalog build: could not append %s to %s; the entry is cut short",
                     m_name, catalog ? catalog->GetPath() : "(no catalog)");
            m_building = 0;
        }
    }
    if (got > 0 && m_treeCopy)
    {
        FILE* copy = CopyFileToCatalogTree(m_name, 1, (m_mode & FILEMODE_TREE_COPY_FLAT) ? 1 : 0);
        if (copy)
        {
            fwrite(buffer, 1, size_t(got), copy);
            fclose(copy);
        }
    }
    return got;
}

// Returns whole elements, though the position moves by bytes: with 10 bytes left, 3 elements of 4
// bytes deliver all 10 and return 2. A null destination skips ahead but still passes through Fill,
// which Close relies on.
uint32_t CFileCache2::Read(void* destination, uint32_t elementSize, uint32_t count)
{
    if (!m_open)
        return 0;
    // Replaces an unmeasured size, on which the limit below depends.
    GetSize();
    if (m_size <= 0 || elementSize == 0)
        return 0;
    Source source = CurrentSource();
    uint64_t wanted = uint64_t(elementSize) * count;
    uint64_t left = uint32_t(m_size) > m_readPosition ? uint32_t(m_size) - m_readPosition : 0;
    uint64_t delivered = 0;
    uint8_t* out = static_cast<uint8_t*>(destination);

    while (wanted > 0 && left > 0)
    {
        Block& block = m_blocks[source];
        uint64_t position = uint64_t(m_baseOffset) + m_readPosition;
        if (position > 0xffffffffull)
            break;
        int64_t offset = int64_t(position) - int64_t(block.start);
        // The second test after Fill catches a failed or short read; without it the loop would
        // never end.
        if (offset < 0 || offset >= block.valid)
        {
            Fill(uint32_t(position));
            offset = int64_t(position) - int64_t(block.start);
            if (offset < 0 || offset >= block.valid)
                break;
        }
        uint64_t take = uint64_t(block.valid - offset);
        // In a catalog the next file's data follows directly, and this limit keeps the read from
        // running into it.
        if (take > left)
            take = left;
        if (take > wanted)
            take = wanted;
        if (out)
        {
            memcpy(out, m_block[source] + offset, size_t(take));
            out += take;
        }
        m_readPosition += uint32_t(take);
        delivered += take;
        wanted -= take;
        left -= take;
    }
    return uint32_t(delivered / elementSize);
}

void CFileCache2::Close()
{
    if (!m_open)
        return;
    if (!m_looseStream)
    {
        // Reading through the rest keeps the catalog stream in file order.
        if (m_size > 0 && m_readPosition < uint32_t(m_size))
            Read(nullptr, 1, uint32_t(m_size) - m_readPosition);
    }
    else
    {
        // The entry grows block by block in Fill, so the unread rest has to pass through it or the
        // catalog would hold a shortened file.
        if (m_building)
        {
            GetSize();
            if (m_size > 0 && m_readPosition < uint32_t(m_size))
                Read(nullptr, 1, uint32_t(m_size) - m_readPosition);
        }
        fclose(m_looseStream);
        m_looseStream = nullptr;
        // A loose block is worthless for the next file. The catalog block is kept, since it may
        // already hold the start of the next entry.
        m_blocks[SOURCE_LOOSE] = Block{0, 0, 0};
    }
    SetFilingModeBits(0, FILEMODE_REUSED_ENTRY);
    m_size = 0;
    m_readPosition = 0;
    m_open = 0;
    m_building = 0;
    m_treeCopy = 0;
    m_buildEntry = nullptr;
}
