#pragma once
// Error reports, debug traces, debug channels, the floating-point control
// word and the developer-machine test.

#include <cstdint>

// Reports an error and returns the button pressed. Nothing is shown to the
// player (only the program's own message boxes reach the user) and the answer
// is always 1 (OK); the text goes to stderr so that failures stay visible in
// logs and test output. Callers that name an owner window pass only the format.
int ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with a message-box type first.
int ReportError(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formatted debug trace on stderr; prints nothing in a release build.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// bits AND the debug channel mask (0: no channel is on). The vehicle code asks
// for channel 2048 before its engine messages.
constexpr uint32_t DEBUG_CHANNEL_VEHICLE = 2048;
uint32_t IsDebugChannelOn(uint32_t bits);

// 1 when the user name is one of our developers' names (compared without
// regard to case); enables extra diagnostics in a few places.
int IsDeveloperMachine();

// The floating-point control word: the rounding mode and the trapped
// exceptions, as the C library numbers them (an opaque value to callers).
// Callers save it before a call that may change it (loading a level script,
// creating the render device) and restore it afterwards; Save/Restore keep the
// whole floating-point environment.
void SaveFPUControlWord();
void RestoreFPUControlWord();
uint32_t GetFPUControlWord();
void SetFPUControlWord(uint32_t word);
