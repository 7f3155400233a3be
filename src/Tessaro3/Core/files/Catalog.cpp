/*
 * Keeps the table of one catalog slot in memory and either serves lookups from it for a gzip
 * stream or grows a catalog file. The filing mode decides the route when the slot is opened.
 * Reading decodes the whole header once and leaves the stream open for others to read from.
 * Building adds an entry, appends that file's bytes, and rewrites the header at the end. The
 * running count of data bytes gives the next entry its offset, so one file's data must be appended
 * before the next entry is added.
 */
#include "Tessaro3/Core/files/Catalog.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "platform/fs/PlatformFs.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace
{
// Used when Open gets no name; the id must then be a valid index into this table.
const char* const kDefaultNames[CATALOG_SLOT_COUNT] = {"catalog.dat", "mission.dat", "chardata.dat"};

bool CopyPath(char* destination, const char* source)
{
    size_t length = strlen(source);
    // The terminator needs a place, so at most 255 characters fit. On refusal the destination is
    // left unchanged.
    if (length >= CATALOG_PATH_SIZE)
        return false;
    memcpy(destination, source, length + 1);
    return true;
}

bool WriteZeros(FILE* file, size_t count)
{
    // Written in blocks: the 32768 header bytes go out as 8 writes of 4096.
    static const uint8_t zeros[4096] = {};
    while (count > 0)
    {
        size_t n = count < sizeof(zeros) ? count : sizeof(zeros);
        if (fwrite(zeros, 1, n, file) != n)
            return false;
        count -= n;
    }
    return true;
}

CatalogEntry DecodeEntry(const uint8_t* header, int index)
{
    // Entry 3 starts at byte 36, with its key there, its offset at byte 40 and its size at byte
    // 44.
    const uint8_t* p = header + index * CATALOG_ENTRY_BYTES;
    return CatalogEntry{LoadLE32(p), LoadLE32(p + 4), LoadLE32(p + 8)};
}

// One header image at a time: reading and rebuilding both decode through it.
uint8_t g_header[CATALOG_HEADER_BYTES];
} // namespace

// An entry of three zeros is unused and is not counted as cleared. Cleared entries become zeros in
// place, so the others keep their indices.
int ParseCatalogHeader(const uint8_t* header, CatalogEntry* entries)
{
    int cleared = 0;
    for (int i = 0; i < CATALOG_MAX_ENTRIES; ++i)
    {
        CatalogEntry entry = DecodeEntry(header, i);
        bool used = entry.key != 0 || entry.offset != 0 || entry.size != 0;
        // The sum is taken in 64 bits: offset 0xfffffff0 with size 0x20 would wrap to 0x10 in 32
        // bits and pass. Data may start at 32768 exactly, the first byte after the header.
        if (used && (entry.offset < uint32_t(CATALOG_HEADER_BYTES) ||
                     uint64_t(entry.offset) + entry.size > 0xffffffffull))
        {
            entry = CatalogEntry{0, 0, 0};
            ++cleared;
        }
        entries[i] = entry;
    }
    return cleared;
}

void BuildCatalogHeader(const CatalogEntry* entries, uint8_t* header)
{
    for (int i = 0; i < CATALOG_MAX_ENTRIES; ++i)
    {
        uint8_t* p = header + i * CATALOG_ENTRY_BYTES;
        StoreLE32(p, entries[i].key);
        StoreLE32(p + 4, entries[i].offset);
        StoreLE32(p + 8, entries[i].size);
    }
    // Copies bytes encoded by the loop above, so it must come after it.
    memcpy(header + CATALOG_TABLE_BYTES, header, CATALOG_FILLER_BYTES);
}

CCatalog::CCatalog()
    : m_entries{}, m_path{}, m_dirty(0), m_count(0), m_hint(0), m_dataWritten(0), m_reuse(0),
      m_stream(nullptr)
{
}

CCatalog::~CCatalog()
{
    CloseStream();
}

// Harmless without a stream. A CFileCache2 holds a copy of this pointer and fetches it again in
// its Open and Reset.
void CCatalog::CloseStream()
{
    if (m_stream)
    {
        gzclose(m_stream);
        m_stream = nullptr;
    }
}

// Leaves the path, the reuse flag and the stream alone; Open deals with those itself.
void CCatalog::ClearTable()
{
    memset(m_entries, 0, sizeof(m_entries));
    m_dirty = 0;
    m_count = 0;
    m_hint = 0;
    m_dataWritten = 0;
}

// With reopen the stored path is used and the name ignored, unless the slot has no path yet. The
// old stream and table are dropped even when the new name turns out too long.
int CCatalog::Open(int id, const char* name, int reopen, int reuse)
{
    m_reuse = reuse;
    if (reopen && !m_path[0])
        reopen = 0;
    if (GetFilingMode() & FILEMODE_LOG)
        CatalogLog("opened catalog [%s] id=%d reopen=%d\n", name ? name : "(null)", id, reopen);

    // Copied aside first because the wanted name may be m_path itself, which is written below.
    char path[CATALOG_PATH_SIZE];
    const char* wanted = reopen ? m_path : (name ? name : kDefaultNames[id]);
    bool fits = CopyPath(path, wanted);

    // A stream left open by an earlier use of the slot would be lost here.
    CloseStream();
    ClearTable();
    if (!fits)
    {
        LogError("CCatalog::Open", "catalog name too long: %s", wanted);
        m_path[0] = 0;
        return 0;
    }
    memcpy(m_path, path, sizeof(m_path));

    uint32_t mode = GetFilingMode();
    // Building is tested first, so it wins when both mode bits are set.
    if (mode & FILEMODE_BUILD)
    {
        OpenForBuild(reopen);
        return 1;
    }
    if (mode & FILEMODE_READ_CATALOGS)
        return OpenForReading();
    return 1;
}

// Reopening takes over the old entries and continues behind the existing data. Any other case
// creates the file with an empty header, which WriteHeader fills in later. Failures are logged,
// not returned.
void CCatalog::OpenForBuild(int reopen)
{
    if (reopen)
    {
        LogInfo("CCatalog::OpenForBuild", "open catalog [%s]", m_path);
        FILE* file = FsOpen(m_path, "rb");
        bool whole = false;
        long fileLength = 0;
        if (file)
        {
            // The header is little-endian on every host, as the reader and
            // WriteHeader take it. Entries are kept as stored (not checked as
            // the reader checks them) so that adding to the catalog keeps every
            // entry it had.
            whole = fread(g_header, 1, sizeof(g_header), file) == sizeof(g_header);
            if (whole)
                for (int i = 0; i < CATALOG_MAX_ENTRIES; ++i)
                    m_entries[i] = DecodeEntry(g_header, i);
            if (fseek(file, 0, SEEK_END) == 0)
                fileLength = ftell(file);
            fclose(file);
        }
        if (whole)
        {
            m_count = CATALOG_MAX_ENTRIES;
            // A zero key marks the end of the used entries, so new ones are placed from the first
            // such index on.
            for (int i = 0; i < CATALOG_MAX_ENTRIES; ++i)
                if (m_entries[i].key == 0)
                {
                    m_count = i;
                    break;
                }
            if (m_count > 0)
            {
                const CatalogEntry& last = m_entries[m_count - 1];
                // This is the amount the header accounts for: a last entry at offset 40000 with
                // 500 bytes gives 40500 - 32768 = 7732.
                m_dataWritten = last.offset + last.size - uint32_t(CATALOG_HEADER_BYTES);
            }
            // New data goes to the end of the file, so the next entry's offset
            // must come from the file's length whatever the header claims.
            uint32_t onDisk =
                fileLength > CATALOG_HEADER_BYTES ? uint32_t(fileLength - CATALOG_HEADER_BYTES) : 0;
            // The file's own length decides: 50000 bytes on disk mean 17232 of data, and the next
            // entry gets offset 32768 + 17232 = 50000.
            if (onDisk != m_dataWritten)
            {
                LogWarning("CCatalog::OpenForBuild",
                           "catalog %s: header accounts for %u bytes of data, the file holds %u", m_path,
                           m_dataWritten, onDisk);
                m_dataWritten = onDisk;
            }
            m_hint = 0;
            return;
        }
        // Nothing usable to add to: start the catalog afresh, so that data is
        // never appended to a file without its header.
        ClearTable();
        if (file)
            LogWarning("CCatalog::OpenForBuild",
                       "catalog %s: header is incomplete; the catalog is built anew", m_path);
    }
    FILE* file = FsOpen(m_path, "wb");
    if (!file)
    {
        LogError("CCatalog::OpenForBuild", "catalog %s: cannot be created", m_path);
        return;
    }
    // Reserves the header's room, so that the first appended file lands at offset 32768.
    bool ok = WriteZeros(file, CATALOG_HEADER_BYTES);
    if (fclose(file) != 0 || !ok)
        LogError("CCatalog::OpenForBuild", "catalog %s: header could not be written", m_path);
}

// Tries the stored name, then the same name with ".gz". On success the stream stands just behind
// the header, which is the position CFileCache2::Reset assumes.
int CCatalog::OpenForReading()
{
    char real[FS_MAX_PATH];
    if (FsResolveExisting(m_path, real, sizeof(real)))
        m_stream = gzopen(real, "rb");
    // A path of 255 characters plus ".gz" and the terminator takes 259 bytes, exactly this size.
    char withGz[CATALOG_PATH_SIZE + 3];
    snprintf(withGz, sizeof(withGz), "%s.gz", m_path);
    if (!m_stream && FsResolveExisting(withGz, real, sizeof(real)))
    {
        // The slot keeps the name that opened, so that a reopen finds it again.
        if (!CopyPath(m_path, withGz))
        {
            LogError("CCatalog::OpenForReading", "catalog name too long: %s", withGz);
            return 0;
        }
        m_stream = gzopen(real, "rb");
    }
    if (!m_stream)
    {
        char folder[FS_MAX_PATH];
        DescribeDiskFolder(m_path, folder, sizeof(folder));
        LogError("CCatalog::OpenForReading", "catalog %s: not found (nor %s) in the folder %s", m_path,
                 GetFileNamePart(withGz), folder);
        return 0;
    }

    int got = gzread(m_stream, g_header, CATALOG_HEADER_BYTES);
    if (got != CATALOG_HEADER_BYTES)
    {
        LogError("CCatalog::OpenForReading", "catalog %s: header is truncated or unreadable", m_path);
        CloseStream();
        return 0;
    }
    int cleared = ParseCatalogHeader(g_header, m_entries);
    if (cleared)
        LogWarning("CCatalog::OpenForReading",
                   "catalog %s: %d entries point outside the file and are ignored", m_path, cleared);
    // The whole table is searched when reading, since unused or cleared entries may lie between
    // good ones.
    m_count = CATALOG_MAX_ENTRIES;
    m_hint = 0;
    return 1;
}

// Searches circularly from the hint. With moveHint the next search starts behind the entry found,
// so files requested in catalog order match on the first comparison. The entry returned points
// into the table and is not a copy.
int CCatalog::FindEntry(uint32_t key, CatalogEntry** entry, int moveHint)
{
    if (m_count <= 0)
        return 0;
    int start = (m_hint >= 0 && m_hint < m_count) ? m_hint : 0;
    for (int n = 0; n < m_count; ++n)
    {
        // With 2600 entries and a hint of 2599 the order is 2599, 0, 1 and so on, so each entry is
        // tested once.
        int i = (start + n) % m_count;
        if (m_entries[i].key == key)
        {
            if (entry)
                *entry = &m_entries[i];
            if (moveHint)
                m_hint = i + 1;
            return 1;
        }
    }
    return 0;
}

// A new entry starts with size 0; the caller adds to it as data is appended. The pointer stays
// valid because the table is a fixed array.
CatalogEntry* CCatalog::AddEntry(const char* entryName, uint32_t key)
{
    if (m_reuse)
    {
        // The mode bit tells the caller that the data is already there, since the returned pointer
        // looks the same for old and new entries.
        for (int i = 0; i < m_count; ++i)
            if (m_entries[i].key == key)
            {
                SetFilingModeBits(FILEMODE_REUSED_ENTRY, 0);
                return &m_entries[i];
            }
    }
    if (GetCurrentCatalogId() == CATALOG_CHARACTER_ID)
        LogInfo("CCatalog::AddEntry", "Creating new entry in character catalog! [%s]", entryName);
    if (m_count >= CATALOG_MAX_ENTRIES)
    {
        LogError("CCatalog::AddEntry", "catalog %s is full (%d files): %s is left out", m_path,
                 CATALOG_MAX_ENTRIES, entryName);
        return nullptr;
    }
    CatalogEntry& entry = m_entries[m_count++];
    entry = CatalogEntry{key, uint32_t(CATALOG_HEADER_BYTES) + m_dataWritten, 0};
    m_dirty = 1;
    return &entry;
}

// Opens and closes the file on each call. If it cannot be opened, nothing is counted.
int CCatalog::AppendData(const void* bytes, uint32_t n)
{
    FILE* file = FsOpen(m_path, "ab+");
    if (!file)
        return 0;
    // Count what the file really grew by, so that the next entry's offset
    // matches where its data lands even after a short or failed write.
    long before = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    size_t written = fwrite(bytes, 1, n, file);
    bool flushed = fflush(file) == 0;
    long after = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    fclose(file);
    // If the file grew from 40000 to 42000 bytes during a write of 4096, 2000 are counted,
    // whatever fwrite reported. That count stands only when a position could not be measured.
    if (before >= 0 && after >= before)
        written = size_t(after - before);
    m_dataWritten += uint32_t(written);
    return (flushed && written == n) ? 1 : 0;
}

// Encodes the sizes as they are now, so it belongs after the data has been appended. The dirty
// flag survives a failure, which lets a later call try again.
void CCatalog::WriteHeader()
{
    if (!(GetFilingMode() & FILEMODE_BUILD) || !m_dirty)
        return;
    // Opened for update because "wb" would cut off the data behind the header.
    FILE* file = FsOpen(m_path, "rb+");
    if (!file)
    {
        LogError("CCatalog::WriteHeader", "catalog %s: header could not be rewritten", m_path);
        return;
    }
    BuildCatalogHeader(m_entries, g_header);
    bool ok = fwrite(g_header, 1, sizeof(g_header), file) == sizeof(g_header);
    fseek(file, 0, SEEK_END);
    ok = fclose(file) == 0 && ok;
    if (!ok)
        LogError("CCatalog::WriteHeader", "catalog %s: header could not be rewritten", m_path);
    else
        m_dirty = 0;
}
