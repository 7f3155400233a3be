#pragma once
// Reads token-and-value text files (the render-effect files and the like):
// tokens are separated by any of "= \n\r\t", with optional comments, quoting
// and case folding.

#include <cstdint>

class CFileParser
{
public:
    enum Options : uint32_t
    {
        SKIP_COMMENTS = 0x01,
        QUOTES = 0x02, // a double quote toggles a mode in which only line breaks end a token
        UPPER_CASE = 0x04,
        LOWER_CASE = 0x08,
        SEMICOLON_COMMENTS = 0x10, // ';' to the line's end instead of "//" and "/* */"
    };
    enum
    {
        NAME_SIZE = 260,
        VALUE_SIZE = 256,
    };

    CFileParser();
    ~CFileParser();

    CFileParser(const CFileParser&) = delete;
    CFileParser& operator=(const CFileParser&) = delete;

    // 0 when the file cannot be loaded or is empty.
    int Open(const char* path, uint32_t options);

    // Each returns 1; a keyed read returns 0 when the key token differs or is
    // empty. With no file open they read nothing and return 0.
    int ReadToken(char* buffer, int32_t size);
    int ReadFloat(float* out);
    int ReadString(char* buffer, int32_t size);
    int ReadKeyInt(const char* key, int32_t* out);
    int ReadKeyFloat(const char* key, float* out);
    int ReadKeyString(const char* key, char* buffer, int32_t size);

    const char* GetFileName() const { return m_fileName; }
    const char* GetLastTokenStart() const { return m_tokenStart; }

private:
    void Free();
    void SkipWhiteSpace();
    bool SkipComment();
    bool IsSeparator(char c) const;
    int MatchKey(const char* key);

    char m_fileName[NAME_SIZE];
    const char* m_separators;
    uint32_t m_options;
    char* m_text;
    char* m_cursor;
    char* m_tokenStart;
    int32_t m_textSize;
    int32_t m_ownsText;
};
