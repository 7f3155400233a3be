/*
 * Supplies cheap random numbers, scalar and angle helpers, and sine and cosine by table lookup.
 * One linear congruential generator fills two tables of 2048 entries, and the Random functions
 * then read through them in a cycle instead of running the generator. Floats and integers keep
 * separate read positions, so draws of one kind do not shift the other. Both the random tables and
 * the sine table must be built by their init functions before their readers give useful results.
 */
#include "Tessaro3/Base/Random.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <cmath>

namespace
{
uint32_t s_Rand15State = 1;

float s_RandomFloats[RANDOM_TABLE_SIZE];
int32_t s_RandomInts[RANDOM_TABLE_SIZE];
int32_t s_RandomFloatPosition = 0;
int32_t s_RandomIntPosition = 0;

constexpr int32_t kTrigCategory = 75;
float* s_SineTable = nullptr;
int32_t s_SineCount = 0;
int32_t s_SineQuarter = 0;
// Table entries per radian, the inverse of the angle step between neighbouring entries.
float s_SineScale = 0.0f;

float NextTableFloat()
{
    const float value = s_RandomFloats[s_RandomFloatPosition];
    // The mask replaces a modulo and relies on the table size being a power of two: 2047 + 1 gives
    // 0.
    s_RandomFloatPosition = (s_RandomFloatPosition + 1) & (RANDOM_TABLE_SIZE - 1);
    return value;
}

int32_t NextTableInt()
{
    const int32_t value = s_RandomInts[s_RandomIntPosition];
    s_RandomIntPosition = (s_RandomIntPosition + 1) & (RANDOM_TABLE_SIZE - 1);
    return value;
}
} // namespace

void SeedRand15(uint32_t seed)
{
    s_Rand15State = seed;
}

int32_t Rand15From(uint32_t& state)
{
    // The classic linear congruential generator with the top bits of the state
    // as a 15-bit result.
    state = state * 214013u + 2531011u;
    return int32_t((state >> 16) & 0x7FFFu);
}

int32_t Rand15()
{
    return Rand15From(s_Rand15State);
}

// The floats take the first 2048 draws and the integers the next 2048, so swapping the loops would
// change every sequence a given seed produces. The shared generator is left 4096 draws past the
// seed.
void CoreInitRandomTables(uint32_t seed)
{
    SeedRand15(seed);
    const float toUnit = 1.0f / 32767.0f;
    for (int32_t i = 0; i < RANDOM_TABLE_SIZE; ++i)
        s_RandomFloats[i] = float(Rand15()) * toUnit;
    for (int32_t i = 0; i < RANDOM_TABLE_SIZE; ++i)
        s_RandomInts[i] = Rand15();
    s_RandomFloatPosition = 0;
    s_RandomIntPosition = 0;
}

float RandomFloat(float x)
{
    return x * NextTableFloat();
}

float RandomFloatRange(float a, float b)
{
    const float value = a + NextTableFloat() * (b - a);
    // Rounding in the sum could land just past b, so the result is capped there.
    return value < b ? value : b;
}

int32_t RandomInt()
{
    return NextTableInt();
}

int32_t RandomIntBelow(int32_t n)
{
    // Returns before a table entry is used, so the read position stays put.
    if (n == 0)
        return 0;
    return int32_t(uint32_t(NextTableInt()) % uint32_t(n));
}

// Both ends are included. For a = -2 and b = 3 the span is 6, and a table value of 20 leaves 2,
// giving 0.
int32_t RandomIntRange(int32_t a, int32_t b)
{
    const uint32_t span = uint32_t(b) - uint32_t(a) + 1u;
    const uint32_t value = uint32_t(NextTableInt());
    // A full 32-bit span wraps to 0; every value is then in range as it is.
    return int32_t(uint32_t(a) + (span ? value % span : value));
}

int32_t RandomFloatPosition()
{
    return s_RandomFloatPosition;
}

int32_t RandomIntPosition()
{
    return s_RandomIntPosition;
}

float ApproachValue(float current, float target, float step)
{
    if (current < target)
    {
        const float next = current + step;
        return next < target ? next : target;
    }
    if (current > target)
    {
        const float next = current - step;
        return next > target ? next : target;
    }
    return target;
}

float AngleAddWrapped(float a, float b)
{
    float r = a + b;
    if (r < 0.0f)
        r += 360.0f;
    else if (r > 360.0f)
        r -= 360.0f;
    return r;
}

// Signed shortest turn from a to b: 350 to 10 gives -340, corrected to 20. One correction is
// enough while both angles lie within 0 to 360.
float AngleDifference(float a, float b)
{
    float d = b - a;
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return d;
}

float TurnAngleTowards(float current, float target, float step, float deadBand, int32_t wrap)
{
    const float d = AngleDifference(current, target);
    const float magnitude = std::fabs(d);
    if (magnitude <= deadBand)
        return current;
    // Snapping here prevents overshoot; the target is returned as given, without wrapping.
    if (step > magnitude)
        return target;
    float r = d >= 0.0f ? current + step : current - step;
    if (wrap)
    {
        while (r >= 360.0f)
            r -= 360.0f;
        while (r < 0.0f)
            r += 360.0f;
    }
    return r;
}

int32_t FloatWithin(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance ? 1 : 0;
}

int32_t FloatNearlyEqual(float a, float b)
{
    return FloatWithin(a, b, FLOAT_TOLERANCE);
}

int32_t SignWithTolerance(float x)
{
    if (x < -FLOAT_TOLERANCE)
        return -1;
    if (x > FLOAT_TOLERANCE)
        return 1;
    return 0;
}

// The roots are written only when 1 is returned. For 1, -5, 6 they are 2 and 3; a negative a puts
// the larger root in r1.
int32_t SolveQuadratic(float a, float b, float c, float& r1, float& r2)
{
    if (a == 0.0f)
        return 0;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    r1 = (-b - root) / (2.0f * a);
    r2 = (root - b) / (2.0f * a);
    return 1;
}

// The result points into the caller's path. Slashes count only when the path holds no backslash.
const char* StripFolders(const char* path)
{
    const char* lastBackslash = nullptr;
    const char* lastSlash = nullptr;
    for (const char* p = path; *p; ++p)
    {
        if (*p == '\\')
            lastBackslash = p;
        else if (*p == '/')
            lastSlash = p;
    }
    if (lastBackslash)
        return lastBackslash + 1;
    if (lastSlash)
        return lastSlash + 1;
    return path;
}

int32_t CoreInitTrigLookupTable(int32_t size)
{
    if (size > 65536)
        return 0;
    // A size of 4096 gives 2 entries per degree, 720 in all. Counts are multiples of 360, so the
    // quarter is exact.
    const int32_t perDegree = size / 1440;
    const int32_t count = 360 * perDegree;
    if (count <= 0)
        return 0;
    // Sizes rejected above leave the old table in place, but a failed allocation below leaves
    // none.
    CoreShutdownTrigLookupTable();
    float* table =
        TrackedNewArray<float>({"FastTrig", "CoreInitTrigLookupTable"}, kTrigCategory, size_t(count))
            .release();
    if (!table)
        return 0;
    const float step = float(2.0 * M_PI / double(count));
    for (int32_t i = 0; i < count; ++i)
        table[i] = std::sin(float(i) * step);
    s_SineTable = table;
    s_SineCount = count;
    s_SineQuarter = count / 4;
    s_SineScale = 1.0f / step;
    return 1;
}

void CoreShutdownTrigLookupTable()
{
    if (!s_SineTable)
        return;
    TrackedDeleteArray({"FastTrig", "CoreShutdownTrigLookupTable"}, s_SineTable);
    s_SineTable = nullptr;
    s_SineCount = 0;
    s_SineQuarter = 0;
    s_SineScale = 0.0f;
}

float FastSin(float radians)
{
    // Truncation toward zero is part of the result: no rounding, no blending.
    const int32_t i = int32_t(s_SineScale * radians);
    // Adding sixteen turns keeps negative indices valid down to that limit: with 720 entries, -180
    // becomes 11340 and then 540.
    return s_SineTable[(uint32_t(i) + 16u * uint32_t(s_SineCount)) % uint32_t(s_SineCount)];
}

float FastCos(float radians)
{
    const int32_t i = int32_t(s_SineScale * radians);
    // Cosine is sine a quarter turn ahead, so one table serves both.
    return s_SineTable[(uint32_t(i) + uint32_t(s_SineQuarter) + 16u * uint32_t(s_SineCount)) %
                       uint32_t(s_SineCount)];
}

int32_t FastTrigEntryCount()
{
    return s_SineCount;
}

int32_t FastTrigQuarter()
{
    return s_SineQuarter;
}

float FastTrigEntry(int32_t index)
{
    return s_SineTable[index];
}
