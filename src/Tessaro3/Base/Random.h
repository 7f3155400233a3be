#pragma once
// Random tables, scalar angle helpers and the sine table for fast trigonometry.

#include <cstdint>

// The game's one shared generator, with the range of the Microsoft C runtime's
// rand(): 0..32767. Everything that "calls rand" uses this one.
constexpr int32_t RAND15_MAX = 32767;
void SeedRand15(uint32_t seed);
int32_t Rand15();
// One draw of the same generator from a state the caller keeps.
int32_t Rand15From(uint32_t& state);

// Below this a float counts as zero (angles, planes, signs).
constexpr float FLOAT_TOLERANCE = 7.6e-6f;

constexpr int32_t RANDOM_TABLE_SIZE = 2048;
void CoreInitRandomTables(uint32_t seed);
float RandomFloat(float x);
float RandomFloatRange(float a, float b);
int32_t RandomInt();
int32_t RandomIntBelow(int32_t n);
int32_t RandomIntRange(int32_t a, int32_t b);
// Read positions, for tests and diagnostics.
int32_t RandomFloatPosition();
int32_t RandomIntPosition();

float ApproachValue(float current, float target, float step);
float AngleAddWrapped(float a, float b);
float AngleDifference(float a, float b);
float TurnAngleTowards(float current, float target, float step, float deadBand, int32_t wrap);
int32_t FloatWithin(float a, float b, float tolerance);
int32_t FloatNearlyEqual(float a, float b);
int32_t SignWithTolerance(float x);
int32_t SolveQuadratic(float a, float b, float c, float& r1, float& r2);
const char* StripFolders(const char* path);

int32_t CoreInitTrigLookupTable(int32_t size);
void CoreShutdownTrigLookupTable();
float FastSin(float radians);
float FastCos(float radians);
// Table shape, for tests: entry count and the cosine's quarter offset.
int32_t FastTrigEntryCount();
int32_t FastTrigQuarter();
float FastTrigEntry(int32_t index);
