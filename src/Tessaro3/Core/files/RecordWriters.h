#pragma once
// Writers of the binary animation cache's records: every field a 32-bit
// little-endian word in field order, no padding. Words that held addresses in
// memory (event handlers, list links) are written as 0: no address is ever
// stored in a file.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>
#include <cstdio>

// One frame's bounds: the box, then the sphere (160 bytes on file).
struct FrameBounds
{
    AABBOX box;
    BSPHERE sphere;
};
static_assert(sizeof(FrameBounds) == 160);

constexpr int BOUNDS_RECORD_WORDS = 40;
constexpr int EVENT_RECORD_WORDS = 10;
constexpr int TRACK_KEY_WORDS = 7;

// Each returns 1 when every word was written, else 0.
int WriteBoundsRecords(const FrameBounds* records, int32_t count, FILE* stream);
// kind, time, handler word, one word, the vector record, the link word.
int WriteEventRecord(int32_t kind, float time, const FVEC3& vector, FILE* stream);
// The vector (3 words) and two words.
int WriteVectorRecord(const FVEC3& vector, FILE* stream);
// Position (3 words) and rotation quaternion (4 words) per key.
int WriteTrackKeys(const POSROTKEY* keys, int32_t count, FILE* stream);
