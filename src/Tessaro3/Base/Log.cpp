#include "Tessaro3/Base/Log.h"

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
// The length of the UTF-8 sequence at p (at most `left` bytes), or 0 when
// the bytes there are no whole, shortest-form sequence of a character.
size_t Utf8SequenceLength(const unsigned char* p, size_t left)
{
    size_t length;
    uint32_t c;
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        length = 2, c = p[0] & 0x1Fu;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF)
        length = 3, c = p[0] & 0x0Fu;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4)
        length = 4, c = p[0] & 0x07u;
    else
        return 0;
    if (length > left)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3Fu);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c <= 0x9F))
        return 0; // overlong, out of range, a surrogate or a C1 control
    return length;
}

// Bytes a terminal would act on (control codes, broken UTF-8) are written as
// \xNN: a message may quote a damaged data file. Line breaks and tabs stay.
void EscapeUnprintable(const char* text, char* out, size_t outSize)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t left = std::strlen(text);
    size_t used = 0;
    while (left && used + 5 < outSize)
    {
        size_t sequence = p[0] >= 0x80 ? Utf8SequenceLength(p, left) : 1;
        if (sequence && (p[0] >= 0x20 || p[0] == '\n' || p[0] == '\t') && p[0] != 0x7F)
        {
            if (used + sequence >= outSize)
                break;
            std::memcpy(out + used, p, sequence);
        }
        else
        {
            sequence = 1;
            std::snprintf(out + used, outSize - used, "\\x%02X", p[0]);
            used += 3;
        }
        used += sequence;
        p += sequence;
        left -= sequence;
    }
    out[used] = '\0';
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
    char raw[1024];
    std::vsnprintf(raw, sizeof raw, format, args);
    char text[4 * sizeof raw];
    EscapeUnprintable(raw, text, sizeof text);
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
