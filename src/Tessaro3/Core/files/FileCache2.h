#pragma once
// The data-file object: the one open data file of the game, read through a
// block of 32768 bytes from either the current catalog's compressed stream or
// a loose file on disk.
//
// The catalog and loose files each keep their own block. A loose file read
// under plain access in the middle of a catalog pass (sound banks, stat tables)
// then neither leaves its bytes to be taken for catalog data nor throws away
// the catalog block, so the catalog is still read in one forward pass.

#include <cstdint>
#include <cstdio>

struct CatalogEntry;
struct gzFile_s;

class CFileCache2
{
public:
    enum
    {
        NAME_SIZE = 256,
        BLOCK_SLACK = 64,
        SIZE_UNMEASURED = 0x7fffffff,
    };

    explicit CFileCache2(int32_t blockSize);
    ~CFileCache2();

    CFileCache2(const CFileCache2&) = delete;
    CFileCache2& operator=(const CFileCache2&) = delete;

    // 0 when the buffers could not be made.
    int IsUsable() const { return m_block[0] && m_block[1]; }

    int Open(const char* name);
    // Whole elements delivered; a null destination skips.
    uint32_t Read(void* destination, uint32_t elementSize, uint32_t count);
    int32_t Fill(uint32_t streamPosition);
    int32_t GetSize();
    void Close();
    void Reset();

    int IsOpen() const { return m_open; }
    const char* GetName() const { return m_name; }
    uint32_t GetReadPosition() const { return m_readPosition; }
    // Seeks the current source has made since the counters were cleared (for tests and benchmarks).
    uint32_t GetSeekCount() const { return m_seekCount; }
    void ClearSeekCount() { m_seekCount = 0; }

private:
    enum Source
    {
        SOURCE_CATALOG = 0,
        SOURCE_LOOSE = 1,
    };
    struct Block
    {
        int32_t valid;
        uint32_t start;
        uint32_t streamPosition;
    };

    Source CurrentSource() const { return m_looseStream ? SOURCE_LOOSE : SOURCE_CATALOG; }

    char m_name[NAME_SIZE];
    uint8_t* m_block[2];
    Block m_blocks[2];
    int32_t m_blockSize;
    uint32_t m_baseOffset;
    uint32_t m_readPosition;
    int32_t m_size;
    gzFile_s* m_catalogStream;
    FILE* m_looseStream;
    CatalogEntry* m_buildEntry;
    uint32_t m_mode;
    int32_t m_open;
    int32_t m_building; // data read is appended to the build entry
    int32_t m_treeCopy; // data read is appended to the file's copy in the tree
    uint32_t m_seekCount;
};
