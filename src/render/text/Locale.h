#pragma once
// Every text the game shows, as UTF-16 strings found by a 32-bit text id in the
// current language. Texts come from string tables (".loc", all languages in one
// file) or from the compiled cache (".blf", every language ready to load).
//
// Source tables and caches are data from outside: every count, offset and
// length in them is checked against the bytes read before it is used.

#include <atomic>
#include <cstdint>

class CLocale
{
public:
    enum
    {
        MAX_FILES = 8,
        MAX_KEY_LENGTH = 255,
        MAX_TEXT_LENGTH = 1023,
        MAX_ARGUMENTS = 8,
        TOKEN_COUNT = 53,
    };

    // One string of the table. In source form text and key are owned one by
    // one; in compiled form the entries and all texts are one block and key is null.
    struct StringEntry
    {
        uint32_t id;
        char16_t* text;
        char* key;
    };

    CLocale();
    ~CLocale();
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

    void SetLocaleFile(const char* fileName, int32_t append);
    // Reads one language from listed file fileIndex (from data when given,
    // else loading the file again). 1 on success.
    int32_t SetLocaleFromFile(int32_t language, int32_t fileIndex, const uint8_t* data, int32_t length);
    int32_t SelectLanguage(int32_t language);
    int32_t LoadCompiledBinary(const char* name, int32_t check);
    int32_t SaveCompiledBinary(const char* name);

    const char16_t* GetString(uint32_t id) const;
    // How many look-ups have found no string (and given the missing-string
    // text) since the locale was made.
    uint32_t GetMissCount() const { return m_MissCount.load(std::memory_order_relaxed); }
    static const char16_t* GetMissingString();
    static uint32_t GetTextId(const char* key);
    int32_t GetLanguageCount() const { return m_LanguageCount; }
    const char* GetLanguageName(int32_t index) const;

    void Shutdown();
    void Release();
    void SortStrings();

    // The text with controller-button tokens expanded and the two character
    // substitutions made, at most MAX_TEXT_LENGTH characters, in an allocation
    // of exactly its length plus the terminator. sourceUnits bounds the source.
    static char16_t* CopyUnicodeString(const char16_t* source, uint32_t sourceUnits);
    // The glyph code of a token name (narrowed to 8 bits, case-sensitive), 0 when none.
    static char16_t FindToken(const char16_t* name, uint32_t length);

    // Read-only views for tests and the level stop.
    int32_t GetStringCount() const { return m_StringCount; }
    const StringEntry* GetEntries() const { return m_pStrings; }
    int32_t GetFileCount() const { return m_FileCount; }
    const char* GetFileName(int32_t index) const;
    int32_t IsCompiled() const { return m_Compiled; }
    int32_t IsSourceForm() const { return m_SourceForm; }

    // The language index whose strings are loaded; the owner sets it directly
    // (kept below the language count by the owner).
    int32_t m_CurrentLanguage;

    // A validated source table in memory: where its parts lie.
    struct LocFile;

private:
    void FreeTable();
    void FreeNames();
    int32_t ReadLanguage(const LocFile& file, int32_t language);
    int32_t AddFileName(const char* fileName);
    // Whether a file of that name (any case) is listed.
    int32_t IsListed(const char* fileName) const;
    // Moves the listed names out into names (MAX_FILES slots); the count.
    int32_t TakeFileNames(char** names);
    // Reads the named sources, in order, into the emptied locale (the first
    // starts it, the others are appended) and frees the names.
    void ReadSources(char** names, int32_t count);
    // Whether an appended file fits the first: header word, language count, names.
    int32_t MatchesFirstFile(const LocFile& file) const;

    StringEntry* m_pStrings;
    char* m_pFileNames[MAX_FILES];
    char** m_ppLanguageNames;
    int32_t m_SourceForm;
    int32_t m_Compiled;
    int32_t m_LanguageCount;
    int32_t m_StringCount;
    int32_t m_PreviousCount;
    int32_t m_FileCount;
    uint32_t m_HeaderWord;
    int32_t m_Append;
    int32_t m_BlockLength;
    int32_t m_Sorted;
    mutable std::atomic<uint32_t> m_MissCount{0};
};

// The folder of a language's localised files ("English\" ...), null for an
// index outside 0..7.
const char* getLanguageFolder(int32_t index);

// The game's locale, made by the start-up.
extern CLocale* g_pLocale;
