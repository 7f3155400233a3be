#pragma once
// The engine's one message channel. Every error, warning and note the engine
// prints goes through here with a severity and the place it comes from (a
// function or a file name), so a run's output reads the same everywhere and a
// test can capture it. ReportError keeps its role on top of this channel.
//
//     LogError("CCatalog::Open", "catalog %s: not found", path);
//
// Lines go to stderr as "error: CCatalog::Open: catalog x: not found".

#include <cstdarg>
#include <cstdint>

enum class LogSeverity : uint32_t
{
    Error = 0,
    Warning = 1,
    Info = 2,
};

void LogMessage(LogSeverity severity, const char* where, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void LogMessageV(LogSeverity severity, const char* where, const char* format, va_list args);

#define LogError(where, ...) LogMessage(LogSeverity::Error, where, __VA_ARGS__)
#define LogWarning(where, ...) LogMessage(LogSeverity::Warning, where, __VA_ARGS__)
#define LogInfo(where, ...) LogMessage(LogSeverity::Info, where, __VA_ARGS__)

// Notes (LogSeverity::Info) are printed only when this is on; errors and
// warnings always are. Off by default.
void LogSetVerbose(bool verbose);

// A sink sees every line (severity, place, text without a line end) instead of
// stderr while it is installed. It may run on any thread, one line at a time.
// Returns the sink it replaces; pass null to go back to stderr.
using LogSink = void (*)(LogSeverity severity, const char* where, const char* text, void* context);
struct LogSinkBinding
{
    LogSink sink;
    void* context;
};
LogSinkBinding LogSetSink(LogSink sink, void* context);
