#pragma once
// Little-endian reads over a run of bytes that knows how many remain: the
// readers of ".sbk" files and of the sound cache's chunks never read past the
// end of the file or of the chunk they are in.

#include "Tessaro3/Base/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct SoundByteReader
{
    const uint8_t* cursor = nullptr;
    size_t remaining = 0;

    SoundByteReader() = default;
    SoundByteReader(const uint8_t* data, size_t length) : cursor(data), remaining(length) {}

    bool U8(uint8_t& v)
    {
        if (remaining < 1)
            return false;
        v = *cursor;
        Advance(1);
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (remaining < 2)
            return false;
        v = LoadLE16(cursor);
        Advance(2);
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (remaining < 4)
            return false;
        v = LoadLE32(cursor);
        Advance(4);
        return true;
    }
    bool F32(float& v)
    {
        if (remaining < 4)
            return false;
        v = LoadLEFloat(cursor);
        Advance(4);
        return true;
    }
    bool Bytes(void* destination, size_t n)
    {
        if (remaining < n)
            return false;
        if (n)
            std::memcpy(destination, cursor, n);
        Advance(n);
        return true;
    }
    bool Skip(size_t n)
    {
        if (remaining < n)
            return false;
        Advance(n);
        return true;
    }
    // A reader over the next n bytes, which this one passes over; false when
    // fewer remain.
    bool Sub(size_t n, SoundByteReader& out)
    {
        if (remaining < n)
            return false;
        out = SoundByteReader(cursor, n);
        Advance(n);
        return true;
    }

private:
    void Advance(size_t n)
    {
        cursor += n;
        remaining -= n;
    }
};
