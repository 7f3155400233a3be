/*
 * Loads a whole text file and hands it out one token at a time from a single cursor that moves
 * forward only. The typed and keyed reads all go through ReadToken, so options and separators act
 * the same for each. A keyed read spends its key token even when it does not match, so it cannot
 * be retried with another key.
 */
#include "Tessaro3/Core/files/FileParser.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/Files.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr int TEXT_CATEGORY = 15;

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

CFileParser::CFileParser()
    : m_fileName{}, m_separators("= \n\r\t"), m_options(0), m_text(nullptr), m_cursor(nullptr),
      m_tokenStart(nullptr), m_textSize(0), m_ownsText(0)
{
}

CFileParser::~CFileParser()
{
    Free();
}

void CFileParser::Free()
{
    if (m_text && m_ownsText)
    {
        TrackedDeleteArray("CFileParser::~CFileParser", m_text);
    }
    m_text = nullptr;
    m_cursor = nullptr;
    m_tokenStart = nullptr;
    m_textSize = 0;
    m_ownsText = 0;
}

int CFileParser::Open(const char* path, uint32_t options)
{
    Free();
    char* text = nullptr;
    int32_t length = 0;
    if (!loadFile(path, &text, &length, nullptr, TEXT_CATEGORY))
        return 0;
    size_t nameLength = strlen(path);
    if (nameLength >= sizeof(m_fileName))
        nameLength = sizeof(m_fileName) - 1;
    memcpy(m_fileName, path, nameLength);
    m_fileName[nameLength] = 0;
    m_separators = "= \n\r\t";
    m_options = options;
    m_text = text;
    m_cursor = text;
    m_tokenStart = text;
    // Counts the zero byte that loadFile puts after the text; the scans stop on it.
    m_textSize = length + 1;
    m_ownsText = 1;
    return 1;
}

bool CFileParser::IsSeparator(char c) const
{
    // strchr also finds the terminator, so without the zero test the separator skip in ReadToken
    // would run past the end of the text.
    return c != 0 && strchr(m_separators, c) != nullptr;
}

void CFileParser::SkipWhiteSpace()
{
    while (IsWhiteSpace(*m_cursor))
        ++m_cursor;
}

bool CFileParser::SkipComment()
{
    if (m_options & SEMICOLON_COMMENTS)
    {
        if (*m_cursor != ';')
            return false;
        while (*m_cursor && *m_cursor != '\n')
            ++m_cursor;
        return true;
    }
    if (m_cursor[0] == '/' && m_cursor[1] == '*')
    {
        char* end = strstr(m_cursor + 2, "*/");
        m_cursor = end ? end + 2 : m_cursor + strlen(m_cursor);
        return true;
    }
    if (m_cursor[0] == '/' && m_cursor[1] == '/')
    {
        while (*m_cursor && *m_cursor != '\n')
            ++m_cursor;
        return true;
    }
    return false;
}

int CFileParser::ReadToken(char* buffer, int32_t size)
{
    if (!m_text)
    {
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    m_tokenStart = m_cursor;
    SkipWhiteSpace();
    if (m_options & SKIP_COMMENTS)
    {
        while (SkipComment())
            SkipWhiteSpace();
    }

    int32_t stored = 0;
    bool quoted = false;
    while (*m_cursor)
    {
        char c = *m_cursor;
        if ((m_options & QUOTES) && c == '"')
        {
            quoted = !quoted;
            ++m_cursor;
            continue;
        }
        // The quote state is local: an open quote ends at the line break and does not carry into
        // the next token.
        if (quoted ? (c == '\n' || c == '\r') : IsSeparator(c))
            break;
        if ((m_options & UPPER_CASE) && c >= 'a' && c <= 'z')
            c = char(c - 32);
        if ((m_options & LOWER_CASE) && c >= 'A' && c <= 'Z')
            c = char(c + 32);
        // A long token is cut to size - 1 characters, but the cursor still passes all of it.
        if (buffer && stored + 1 < size)
            buffer[stored++] = c;
        ++m_cursor;
    }
    if (buffer && size > 0)
        buffer[stored] = 0;
    // Eats the whole run of separators, so after "scale = 1.5" gives "scale" the cursor stands on
    // the 1.
    while (IsSeparator(*m_cursor))
        ++m_cursor;
    // The end of the text also gives 1, with an empty token; callers can tell it by that.
    return 1;
}

int CFileParser::ReadString(char* buffer, int32_t size)
{
    return ReadToken(buffer, size);
}

int CFileParser::ReadFloat(float* out)
{
    char token[VALUE_SIZE];
    if (!ReadToken(token, sizeof(token)))
        return 0;
    *out = float(atof(token));
    return 1;
}

int CFileParser::MatchKey(const char* key)
{
    if (!m_text)
        return 0;
    // A null key matches without using up a token, so the read takes the next token as its value.
    if (!key)
        return 1;
    char token[VALUE_SIZE];
    ReadToken(token, sizeof(token));
    // Case folding touches only the token, so under UPPER_CASE the key must be passed in capitals.
    return (token[0] && strcmp(token, key) == 0) ? 1 : 0;
}

int CFileParser::ReadKeyInt(const char* key, int32_t* out)
{
    if (!MatchKey(key))
        return 0;
    char token[VALUE_SIZE];
    ReadToken(token, sizeof(token));
    *out = atoi(token);
    return 1;
}

int CFileParser::ReadKeyFloat(const char* key, float* out)
{
    if (!MatchKey(key))
        return 0;
    return ReadFloat(out);
}

int CFileParser::ReadKeyString(const char* key, char* buffer, int32_t size)
{
    if (!MatchKey(key))
        return 0;
    return ReadToken(buffer, size);
}
