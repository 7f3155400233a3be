#include "Tessaro3/Core/Log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
// The sink and the verbose switch are read on every line from any thread.
std::mutex g_LogLock;
LogSinkBinding g_LogSink = {nullptr, nullptr};
std::atomic<bool> g_LogVerbose{false};

const char* SeverityName(LogSeverity severity)
{
    switch (severity)
    {
    case LogSeverity::Error:
        return "error";
    case LogSeverity::Warning:
        return "warning";
    case LogSeverity::Info:
        return "info";
    }
    return "?";
}
} // namespace

void LogSetVerbose(bool verbose)
{
    g_LogVerbose.store(verbose);
}

LogSinkBinding LogSetSink(LogSink sink, void* context)
{
    std::lock_guard<std::mutex> hold(g_LogLock);
    LogSinkBinding previous = g_LogSink;
    g_LogSink = {sink, context};
    return previous;
}

void LogMessageV(LogSeverity severity, const char* where, const char* format, va_list args)
{
    // Formatting into a fixed line keeps the channel free of heap use, so the
    // memory tracker and allocation failures can log too.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    if (!where)
        where = "";

    std::lock_guard<std::mutex> hold(g_LogLock);
    if (g_LogSink.sink)
    {
        g_LogSink.sink(severity, where, text, g_LogSink.context);
        return;
    }
    if (severity == LogSeverity::Info && !g_LogVerbose.load())
        return;
    if (*where)
        std::fprintf(stderr, "%s: %s: %s\n", SeverityName(severity), where, text);
    else
        std::fprintf(stderr, "%s: %s\n", SeverityName(severity), text);
    std::fflush(stderr);
}

void LogMessage(LogSeverity severity, const char* where, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogMessageV(severity, where, format, args);
    va_end(args);
}
