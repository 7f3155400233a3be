#pragma once
// Collects the log's lines while it lives, for tests that check a message.

#include "Tessaro3/Core/Log.h"

#include <string>
#include <vector>

class LogCapture
{
public:
    LogCapture() { m_Previous = LogSetSink(&LogCapture::Sink, this); }
    ~LogCapture() { LogSetSink(m_Previous.sink, m_Previous.context); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(const std::string& text) const
    {
        for (const std::string& line : m_Lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    const std::vector<std::string>& Lines() const { return m_Lines; }
    void Clear() { m_Lines.clear(); }

private:
    static void Sink(LogSeverity, const char* where, const char* text, void* context)
    {
        static_cast<LogCapture*>(context)->m_Lines.push_back(std::string(where) + ": " + text);
    }
    LogSinkBinding m_Previous;
    std::vector<std::string> m_Lines;
};
