#pragma once
// One catalog slot: a packed file of up to 2600 data files indexed by the
// case-blind hash of their names without folders, read through the gzip
// interface (so it may be stored compressed or plain), or written in build
// mode while the game reads the loose files it is to hold.
//
// On disk (all numbers 32-bit little-endian): 2600 entries of {key, offset,
// size} (31200 bytes), 1568 filler bytes (zeros in a new catalog, a copy of the
// first 1568 bytes of the entry table after a rewrite; readers ignore them),
// then the files' data back to back from offset 32768.

#include <cstddef>
#include <cstdint>

struct gzFile_s;

constexpr int CATALOG_MAX_ENTRIES = 2600;
constexpr int CATALOG_ENTRY_BYTES = 12;
constexpr int CATALOG_TABLE_BYTES = CATALOG_MAX_ENTRIES * CATALOG_ENTRY_BYTES;
constexpr int CATALOG_FILLER_BYTES = 1568;
constexpr int CATALOG_HEADER_BYTES = 32768;
constexpr int CATALOG_PATH_SIZE = 256;
static_assert(CATALOG_TABLE_BYTES == 31200);
static_assert(CATALOG_TABLE_BYTES + CATALOG_FILLER_BYTES == CATALOG_HEADER_BYTES);

struct CatalogEntry
{
    uint32_t key;
    uint32_t offset;
    uint32_t size;
};

// Decodes a header image (CATALOG_HEADER_BYTES bytes) into entries. Entries
// whose data would lie inside the header or past 4 GB are cleared. Returns
// the number of entries cleared so.
int ParseCatalogHeader(const uint8_t* header, CatalogEntry* entries);
// Encodes the entries into a header image, filler included.
void BuildCatalogHeader(const CatalogEntry* entries, uint8_t* header);

class CCatalog
{
public:
    CCatalog();
    ~CCatalog();

    CCatalog(const CCatalog&) = delete;
    CCatalog& operator=(const CCatalog&) = delete;

    // Returns 1; 0 when, reading catalogs, neither the name nor the name with
    // ".gz" gives a whole header (the table is then empty) or the name does
    // not fit the slot.
    int Open(int id, const char* name, int reopen, int reuse);
    int FindEntry(uint32_t key, CatalogEntry** entry, int moveHint);
    // Build mode: the entry that receives a file's data, or null when the slot
    // is full. With the reuse flag an entry of the same key is handed back
    // (and mode bit 0x20 set) so that its data is not appended again.
    CatalogEntry* AddEntry(const char* entryName, uint32_t key);
    // Appends to the catalog file; 1 when all n bytes were written. The bytes
    // written, all or some, count as data written.
    int AppendData(const void* bytes, uint32_t n);
    // Rewrites the header in build mode when an entry was added.
    void WriteHeader();
    // Closes the compressed stream, if any.
    void CloseStream();

    const char* GetPath() const { return m_path; }
    gzFile_s* GetStream() const { return m_stream; }
    int32_t GetCount() const { return m_count; }
    uint32_t GetDataWritten() const { return m_dataWritten; }
    int IsDirty() const { return m_dirty; }
    const CatalogEntry& GetEntry(int index) const { return m_entries[index]; }

private:
    void ClearTable();
    void OpenForBuild(int reopen);
    int OpenForReading();

    CatalogEntry m_entries[CATALOG_MAX_ENTRIES];
    char m_path[CATALOG_PATH_SIZE];
    int32_t m_dirty;
    int32_t m_count;
    int32_t m_hint;
    uint32_t m_dataWritten;
    int32_t m_reuse;
    gzFile_s* m_stream;
};
