#pragma once
// Collects every line of the engine's log while the holder lives and puts the
// previous sink back when it goes. Text() holds the lines as the log prints
// them ("<severity>: <where>: <text>\n", notes included); Lines() holds each
// line as "<where>: <text>".

#include "Tessaro3/Base/Log.h"

#include <sstream>
#include <string>
#include <vector>

class LogCapture
{
public:
    LogCapture() { m_previous = LogSetSink(&LogCapture::Collect, this); }
    ~LogCapture() { LogSetSink(m_previous.sink, m_previous.context); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything collected.
    const std::string& Text() const { return m_text; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    bool Contains(const std::string& part) const { return m_text.find(part) != std::string::npos; }
    // The error and warning lines collected, each with its severity, but
    // those that hold `allowed` when it is given.
    std::string Complaints(const char* allowed = nullptr) const
    {
        std::string complaints;
        std::istringstream text(m_text);
        for (std::string line; std::getline(text, line);)
        {
            const bool complaint = line.rfind("error: ", 0) == 0 || line.rfind("warning: ", 0) == 0;
            if (complaint && (!allowed || line.find(allowed) == std::string::npos))
                complaints += line + "\n";
        }
        return complaints;
    }
    // Everything collected, emptying the capture.
    std::string Take()
    {
        std::string taken;
        taken.swap(m_text);
        m_lines.clear();
        return taken;
    }
    void Clear() { Take(); }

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
        self->m_lines.push_back(std::string(where) + ": " + text);
    }

    LogSinkBinding m_previous{};
    std::string m_text;
    std::vector<std::string> m_lines;
};
