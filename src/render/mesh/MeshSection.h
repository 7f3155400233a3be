#pragma once
// Reading a mesh section of an object file field by field: every value is a
// little-endian read that knows how many bytes of the file remain, and a bad
// section is refused with the file, the section and the reason.

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"

#include <cstdint>

struct MESHVERTEX;

class MeshSectionReader
{
public:
    MeshSectionReader(CFileCache2* file, const char* owner, const char* section)
        : m_pFile(file), m_pOwner(owner), m_pSection(section)
    {
    }

    uint64_t Remaining() const
    {
        const int32_t size = FileGetSize(m_pFile);
        const uint32_t at = m_pFile->GetReadPosition();
        return size > 0 && uint32_t(size) > at ? uint32_t(size) - at : 0;
    }
    // True when count records of the size fit in what remains.
    bool Fits(uint64_t count, uint64_t size) const { return count * size <= Remaining(); }

    bool Bytes(void* out, uint32_t count) { return FileRead(out, 1, count, m_pFile) == count; }
    bool U32(uint32_t& out)
    {
        uint8_t b[4];
        out = 0;
        if (!Bytes(b, 4))
            return false;
        out = LoadLE32(b);
        return true;
    }
    bool I32(int32_t& out)
    {
        uint32_t v = 0;
        const bool ok = U32(v);
        out = int32_t(v);
        return ok;
    }
    bool F32(float& out)
    {
        uint8_t b[4];
        out = 0.0f;
        if (!Bytes(b, 4))
            return false;
        out = LoadLEFloat(b);
        return true;
    }
    bool U16s(uint16_t* out, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t b[2];
            if (!Bytes(b, 2))
                return false;
            out[i] = LoadLE16(b);
        }
        return true;
    }
    bool Skip(uint64_t bytes)
    {
        if (bytes > Remaining())
            return false;
        uint8_t scratch[256];
        while (bytes > 0)
        {
            const uint32_t n = bytes > sizeof scratch ? uint32_t(sizeof scratch) : uint32_t(bytes);
            if (!Bytes(scratch, n))
                return false;
            bytes -= n;
        }
        return true;
    }
    bool Vertices(MESHVERTEX* out, uint32_t count);

    // Logs the refusal and answers 0.
    int32_t Fail(const char* reason) const
    {
        LogError(m_pOwner, "%s: %s section: %s", m_pFile->GetName(), m_pSection, reason);
        return 0;
    }
    CFileCache2* GetFile() const { return m_pFile; }

private:
    CFileCache2* m_pFile;
    const char* m_pOwner;
    const char* m_pSection;
};

// The 36 bytes of a mesh vertex from little-endian bytes.
void LoadMeshVertex(const uint8_t* bytes, MESHVERTEX& out);
// Every index below the vertex count.
bool IndicesBelow(const uint16_t* indices, int32_t count, int32_t vertexCount);
