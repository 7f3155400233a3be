#pragma once
// Collects every line of the engine's log while the holder lives, each as
// "<severity>: <where>: <text>\n" as the log prints them (notes included),
// and puts the previous sink back when it goes.

#include "Tessaro3/Core/Log.h"

#include <string>

class LogCapture
{
public:
    LogCapture() { m_previous = LogSetSink(&LogCapture::Collect, this); }
    ~LogCapture() { LogSetSink(m_previous.sink, m_previous.context); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything collected.
    const std::string& Text() const { return m_text; }
    bool Contains(const std::string& part) const { return m_text.find(part) != std::string::npos; }
    // Everything collected, emptying the capture.
    std::string Take()
    {
        std::string taken;
        taken.swap(m_text);
        return taken;
    }

private:
    static void Collect(LogSeverity severity, const char* where, const char* text, void* context)
    {
        LogCapture* self = static_cast<LogCapture*>(context);
        self->m_text += severity == LogSeverity::Error     ? "error: "
                        : severity == LogSeverity::Warning ? "warning: "
                                                           : "info: ";
        if (*where)
        {
            self->m_text += where;
            self->m_text += ": ";
        }
        self->m_text += text;
        self->m_text += '\n';
    }

    LogSinkBinding m_previous{};
    std::string m_text;
};
