/*
 * Turns animation records into little-endian words and writes them to a stream. Each function
 * gathers a record's words in a WordWriter and flushes them in one write, so the layout on file
 * follows the order of the calls here and not the layout of the structures in memory. A failed
 * write ends the function with 0, and the records written before it stay in the stream.
 */
#include "Tessaro3/Core/files/RecordWriters.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Core/files/Files.h"

namespace
{
struct WordWriter
{
    // Sized for the largest record. Float and Word do not check the room, so Flush must come
    // before more than 40 words gather.
    uint8_t bytes[BOUNDS_RECORD_WORDS * 4];
    int count = 0;

    void Float(float v) { StoreLEFloat(bytes + 4 * count++, v); }
    void Word(uint32_t v) { StoreLE32(bytes + 4 * count++, v); }
    void Vector(const FVEC3& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    bool Flush(FILE* stream)
    {
        bool ok = FileWriteStream(bytes, 4, uint32_t(count), stream) == uint32_t(count);
        // The count returns to 0 even after a failed write, so the writer can take the next
        // record.
        count = 0;
        return ok;
    }
};
} // namespace

// The box vectors take 12 of the 40 words and the sphere 4, which leaves room for six planes of 4
// words. A count of 0 writes nothing and returns 1.
int WriteBoundsRecords(const FrameBounds* records, int32_t count, FILE* stream)
{
    WordWriter w;
    for (int32_t i = 0; i < count; ++i)
    {
        const FrameBounds& r = records[i];
        w.Vector(r.box.min);
        w.Vector(r.box.max);
        w.Vector(r.box.halfExtents);
        w.Vector(r.box.centre);
        for (const FPLANE& plane : r.box.planes)
        {
            w.Float(plane.a);
            w.Float(plane.b);
            w.Float(plane.c);
            w.Float(plane.d);
        }
        w.Vector(r.sphere.centre);
        w.Float(r.sphere.radius);
        if (!w.Flush(stream))
            return 0;
    }
    return 1;
}

int WriteVectorRecord(const FVEC3& vector, FILE* stream)
{
    WordWriter w;
    w.Vector(vector);
    w.Word(0);
    w.Word(0);
    return w.Flush(stream) ? 1 : 0;
}

int WriteEventRecord(int32_t kind, float time, const FVEC3& vector, FILE* stream)
{
    WordWriter w;
    w.Word(uint32_t(kind));
    w.Float(time);
    w.Word(0); // handler
    w.Word(0);
    // The first 4 words must go out before WriteVectorRecord, which writes its 5 through a writer
    // of its own; the link makes 10.
    if (!w.Flush(stream) || !WriteVectorRecord(vector, stream))
        return 0;
    w.Word(0); // link
    return w.Flush(stream) ? 1 : 0;
}

int WriteTrackKeys(const POSROTKEY* keys, int32_t count, FILE* stream)
{
    WordWriter w;
    for (int32_t i = 0; i < count; ++i)
    {
        w.Vector(keys[i].position);
        w.Float(keys[i].rotation.x);
        w.Float(keys[i].rotation.y);
        w.Float(keys[i].rotation.z);
        w.Float(keys[i].rotation.w);
        if (!w.Flush(stream))
            return 0;
    }
    return 1;
}
