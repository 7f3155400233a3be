/*
 * Holds the game's texts for one language, found by a numeric id. They come either from source
 * tables, where SetLocaleFile reads a first file and appends others to it, or from one compiled
 * cache that LoadCompiledBinary reads and checks. SaveCompiledBinary runs through the languages of
 * the sources, writes them as a cache and then switches over to it. The two forms own their memory
 * differently and m_Compiled tells which is in place; a compiled table holds a single language and
 * cannot be switched by SelectLanguage. Lookups rely on the table being sorted by id.
 */
#include "render/text/Locale.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/WideString.h"
#include "Tessaro3/Core/files/Files.h"
#include "platform/fs/PlatformFs.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{

// GetString and GetMissingString hand out this same array, so a caller can recognise a missing
// text by comparing pointers.
const char16_t s_MissingString[] = u"*no string*";

// A name's code is firstCode plus its place in the list, so the order of the names is fixed by the
// glyph map. PS2_X stands at place 7 and gets 0xFF48.
struct TokenGroup
{
    char16_t firstCode;
    const char* const* names;
    uint32_t count;
};

const char* const s_Ps2Tokens[] = {"PS2_DPAD_UP", "PS2_DPAD_RIGHT", "PS2_DPAD_DOWN", "PS2_DPAD_LEFT",
                                   "PS2_SQUARE",  "PS2_CIRCLE",     "PS2_TRIANGLE",  "PS2_X",
                                   "PS2_SELECT",  "PS2_START",      "PS2_R1",        "PS2_L1",
                                   "PS2_L2",      "PS2_R2"};
// These 25 codes, 0xFF61 to 0xFF79, cross two glyph runs of the map; inserting a name would shift
// the codes of those behind it.
const char* const s_XbTokens[] = {"XB_DPAD_UP",
                                  "XB_DPAD_RIGHT",
                                  "XB_DPAD_DOWN",
                                  "XB_DPAD_LEFT",
                                  "XB_X",
                                  "XB_B",
                                  "XB_Y",
                                  "XB_A",
                                  "XB_WHITE",
                                  "XB_BLACK",
                                  "XB_L",
                                  "XB_R",
                                  "XB_START",
                                  "XB_BACK",
                                  "XB_ANALOGUE_LEFT_F",
                                  "XB_ANALOGUE_LEFT_S",
                                  "XB_ANALOGUE_LEFT_I",
                                  "XB_ANALOGUE_RIGHT_FSI",
                                  "XB_L_F",
                                  "XB_L_S",
                                  "XB_L_I",
                                  "XB_R_FSI",
                                  "XB_ANALOGUE_LEFT",
                                  "XB_ANALOGUE_RIGHT",
                                  "XB_LR"};
const char* const s_NgcTokens[] = {"NGC_CONTROLSTICK",
                                   "NGC_CSTICK",
                                   "NGC_DPAD_UP",
                                   "NGC_DPAD_DOWN",
                                   "NGC_DPAD_LEFT",
                                   "NGC_DPAD_RIGHT",
                                   "NGC_A",
                                   "NGC_B",
                                   "NGC_X",
                                   "NGC_Y",
                                   "NGC_Z",
                                   "NGC_L",
                                   "NGC_R",
                                   "NGC_STARTPAUSE"};

const TokenGroup s_TokenGroups[] = {
    {0xFF41, s_Ps2Tokens, sizeof s_Ps2Tokens / sizeof *s_Ps2Tokens},
    {0xFF61, s_XbTokens, sizeof s_XbTokens / sizeof *s_XbTokens},
    {0xFF8C, s_NgcTokens, sizeof s_NgcTokens / sizeof *s_NgcTokens},
};
// The lists hold 14 + 25 + 14 = 53 names; a change to one of them must be matched in TOKEN_COUNT.
static_assert(sizeof s_Ps2Tokens / sizeof *s_Ps2Tokens + sizeof s_XbTokens / sizeof *s_XbTokens +
                  sizeof s_NgcTokens / sizeof *s_NgcTokens ==
              CLocale::TOKEN_COUNT);

const char* const s_LanguageFolders[] = {"English\\", "French\\",   "German\\",   "Spanish\\",
                                         "Italian\\", "Japanese\\", "American\\", "Polish\\"};

// The "SLOC" tag, the header word, the language count and the string count, four bytes each.
constexpr uint32_t LOC_HEADER_BYTES = 16;
constexpr uint32_t BLF_COMPLETE = 0;
constexpr uint32_t BLF_INCOMPLETE = 0xFFFFFFFFu;
// Longest file record name a cache may carry; our names are paths.
constexpr uint32_t BLF_MAX_NAME = 1024;

// First occurrence of a four-byte tag at or after from, or -1.
int64_t FindTag(const uint8_t* data, uint32_t length, const char* tag, uint32_t from)
{
    // Goes byte by byte, because language names have any length and a tag may follow at any
    // address.
    for (uint32_t i = from; i + 4 <= length; ++i)
        if (std::memcmp(data + i, tag, 4) == 0)
            return i;
    return -1;
}

// Length in units of the UTF-16 text at pos, its terminator lying before end;
// -1 when it has none there.
int64_t Utf16Length(const uint8_t* data, uint32_t pos, uint32_t end)
{
    // Steps by whole units, so two zero bytes belonging to different units do not end the text: 41
    // 00 00 42 holds the units 0x0041 and 0x4200. Comparing bytes also spares any need for
    // alignment.
    for (uint32_t p = pos; p + 2 <= end; p += 2)
        if (data[p] == 0 && data[p + 1] == 0)
            return (p - pos) / 2;
    return -1;
}

// The source needs no terminator, since length decides what is copied. The result is null when
// memory runs out, and its owner frees it with FreeNarrow.
char* CopyNarrow(const char* source, size_t length, const char* owner)
{
    char* copy = TrackedNewArray<char>(owner, MEMCAT_DEFAULT, length + 1).release();
    if (copy)
    {
        std::memcpy(copy, source, length);
        copy[length] = 0;
    }
    return copy;
}

// Takes the pointer by reference and clears it, so freeing the same member again does nothing.
void FreeNarrow(char*& text)
{
    if (text)
    {
        TrackedDeleteArray("CLocale::Shutdown", text);
        text = nullptr;
    }
}

void FreeWide(char16_t*& text)
{
    if (text)
    {
        TrackedDeleteArray("CLocale::Shutdown", text);
        text = nullptr;
    }
}

// Unlike the two above, this takes the pointer by value: a caller that may come past again has to
// clear its own.
void FreeBytes(uint8_t* bytes)
{
    if (bytes)
    {
        TrackedDeleteArray("CLocale", bytes);
    }
}

// The "%" arguments of one text: the character after each "%" that starts the
// text or does not follow a backslash.
struct TextArguments
{
    uint8_t count;
    char16_t kinds[CLocale::MAX_ARGUMENTS];
};

// "%d of %s" gives the kinds 'd' and 's', while "\%" is passed over. A "%" at the very end records
// the terminator, 0, as its kind. When there are too many, the first MAX_ARGUMENTS are kept.
void CollectArguments(const char16_t* text, TextArguments* out)
{
    out->count = 0;
    if (!text)
        return;
    for (size_t i = 0; text[i]; ++i)
    {
        if (text[i] != u'%' || (i > 0 && text[i - 1] == u'\\'))
            continue;
        if (out->count == CLocale::MAX_ARGUMENTS)
        {
            ReportError("Error too many arguments in string to test");
            return;
        }
        out->kinds[out->count++] = text[i + 1];
    }
}

using ByteVector = std::vector<uint8_t, OwnedAllocator<uint8_t>>;

// Words are stored little-endian whatever the machine, matching the LoadLE32 calls that read the
// cache.
void PutWord(ByteVector& out, uint32_t value)
{
    uint8_t b[4];
    StoreLE32(b, value);
    out.insert(out.end(), b, b + 4);
}

} // namespace

// A validated source table in memory: where its parts lie.
struct CLocale::LocFile
{
    // Points into the caller's buffer and owns nothing, so the struct is of use only until that
    // buffer is freed.
    const uint8_t* data;
    uint32_t length;
    uint32_t headerWord;
    uint32_t languageCount;
    uint32_t stringCount;
    uint32_t languageStart; // first language entry
    uint32_t languageEnd;   // the "LEND" tag
    uint32_t stringStart;   // first string entry
    uint32_t stringEnd;     // the final "SEND" tag
};

namespace
{

// Walks the language entries; calls back with each index, code and name. 0
// when an entry runs past "LEND" or the callback refuses one.
template <class F> int ForEachLanguageImpl(const CLocale::LocFile& file, F&& callback)
{
    uint32_t pos = file.languageStart;
    for (uint32_t k = 0; k < file.languageCount; ++k)
    {
        // An entry is a four-byte code and a zero-terminated name, 12 bytes for "English". The
        // difference is unsigned and would wrap for a position past the end, hence the second
        // test.
        if (file.languageEnd - pos < 4 || pos > file.languageEnd)
            return 0;
        uint32_t code = LoadLE32(file.data + pos);
        pos += 4;
        const uint8_t* name = file.data + pos;
        const void* zero = std::memchr(name, 0, file.languageEnd - pos);
        if (!zero)
            return 0;
        uint32_t nameLength = uint32_t(static_cast<const uint8_t*>(zero) - name);
        if (!callback(k, code, reinterpret_cast<const char*>(name), nameLength))
            return 0;
        pos += nameLength + 1;
    }
    return 1;
}

int ParseLocFile(const uint8_t* data, uint32_t length, CLocale::LocFile* out)
{
    // The smallest length is the 16-byte header plus the four tags LANG, LEND, STRN and SEND.
    if (!data || length < LOC_HEADER_BYTES + 16 || std::memcmp(data, "SLOC", 4) != 0)
        return 0;
    // Tags are looked for after the fixed header: its header word and counts
    // are numbers, and one whose bytes happen to spell a tag must not be
    // taken for it. Every file our writer makes parses the same either way.
    int64_t send = FindTag(data, length, "SEND", LOC_HEADER_BYTES);
    // The first "SEND" must be the file's last four bytes, so a truncated file or one with bytes
    // after the tag is refused.
    if (send != int64_t(length) - 4)
        return 0;
    int64_t lang = FindTag(data, length, "LANG", LOC_HEADER_BYTES);
    int64_t lend = FindTag(data, length, "LEND", LOC_HEADER_BYTES);
    int64_t strn = FindTag(data, length, "STRN", LOC_HEADER_BYTES);
    // Each closing tag must lie behind its opening one, or the area sizes computed from them below
    // would wrap.
    if (lang < 0 || lend < lang + 4 || strn < 0 || send < strn + 4)
        return 0;
    out->data = data;
    out->length = length;
    out->headerWord = LoadLE32(data + 4);
    out->languageCount = LoadLE32(data + 8);
    out->stringCount = LoadLE32(data + 12);
    out->languageStart = uint32_t(lang) + 4;
    out->languageEnd = uint32_t(lend);
    out->stringStart = uint32_t(strn) + 4;
    out->stringEnd = uint32_t(send);
    // Each language entry takes at least five bytes, each string entry twelve:
    // counts beyond that cannot be true of this file.
    if (out->languageCount == 0 || out->languageCount > (out->languageEnd - out->languageStart) / 5)
        return 0;
    // Twelve bytes are the id, the language code and the two-byte terminators of an empty key and
    // an empty text.
    if (out->stringCount > (out->stringEnd - out->stringStart) / 12)
        return 0;
    // A trial walk that accepts every entry. Once it has passed, later walks over the same file
    // can fail only when their callback refuses.
    return ForEachLanguageImpl(*out, [](uint32_t, uint32_t, const char*, uint32_t) { return 1; });
}

// The whole file, or null. The caller frees it with FreeBytes.
uint8_t* LoadWhole(const char* name, int32_t* length)
{
    char* data = nullptr;
    if (!loadFile(name, &data, length, nullptr, MEMCAT_DEFAULT))
        return nullptr;
    return reinterpret_cast<uint8_t*>(data);
}

} // namespace

CLocale::CLocale()
    : m_CurrentLanguage(0), m_pStrings(nullptr), m_pFileNames{}, m_ppLanguageNames(nullptr), m_SourceForm(1),
      m_Compiled(0), m_LanguageCount(0), m_StringCount(0), m_PreviousCount(0), m_FileCount(0),
      m_HeaderWord(0), m_Append(0), m_BlockLength(0), m_Sorted(1)
{
}

CLocale::~CLocale()
{
    Shutdown();
}

const char16_t* CLocale::GetMissingString()
{
    return s_MissingString;
}

uint32_t CLocale::GetTextId(const char* key)
{
    return HashStringNoCase(key ? key : "");
}

// Also null after a cache was loaded, because the cache carries no language names and the count is
// then 0.
const char* CLocale::GetLanguageName(int32_t index) const
{
    if (index < 0 || index >= m_LanguageCount || !m_ppLanguageNames)
        return nullptr;
    return m_ppLanguageNames[index];
}

const char* CLocale::GetFileName(int32_t index) const
{
    return (index >= 0 && index < m_FileCount) ? m_pFileNames[index] : nullptr;
}

const char* getLanguageFolder(int32_t index)
{
    // The bound is the number of folders in the table above and must grow with it.
    if (index < 0 || index >= 8)
        return nullptr;
    return s_LanguageFolders[index];
}

// Matches whole names of exactly the given length, case included. 0 means no such name, and
// CopyUnicodeString then keeps the bracket as plain text.
char16_t CLocale::FindToken(const char16_t* name, uint32_t length)
{
    for (const TokenGroup& group : s_TokenGroups)
    {
        for (uint32_t t = 0; t < group.count; ++t)
        {
            const char* token = group.names[t];
            if (std::strlen(token) != length)
                continue;
            uint32_t i = 0;
            while (i < length && char(uint8_t(name[i])) == token[i])
                ++i;
            if (i == length)
                return char16_t(group.firstCode + t);
        }
    }
    return 0;
}

// Makes the stored form of a text: button names in brackets become single characters. "Press
// [PS2_X]" shrinks from 13 units to 7, the last being 0xFF48. MAX_TEXT_LENGTH limits the units
// written, not those read, and longer texts are cut there. The caller owns the copy, which is null
// when memory runs out.
char16_t* CLocale::CopyUnicodeString(const char16_t* source, uint32_t sourceUnits)
{
    char16_t out[MAX_TEXT_LENGTH + 1];
    uint32_t n = 0;
    uint32_t i = 0;
    while (i < sourceUnits && source[i] && n < MAX_TEXT_LENGTH)
    {
        char16_t c = source[i];
        if (c == u'[')
        {
            uint32_t close = i + 1;
            while (close < sourceUnits && source[close] && source[close] != u']')
                ++close;
            if (close < sourceUnits && source[close] == u']')
            {
                char16_t code = FindToken(source + i + 1, close - i - 1);
                if (code)
                {
                    out[n++] = code;
                    i = close + 1;
                    continue;
                }
            }
            // Without a closing bracket or a known name only the "[" is taken here, and what
            // follows runs through the loop as ordinary text.
            out[n++] = c;
            ++i;
            continue;
        }
        // The glyph map has no glyph for these two characters, but it has one for each
        // replacement.
        if (c == 0x2019)
            c = 0x27;
        else if (c == 0x03CD)
            c = 0xFA;
        out[n++] = c;
        ++i;
    }
    char16_t* copy = TrackedNewArray<char16_t>("CLocale::CopyUnicodeString", MEMCAT_DEFAULT, n + 1).release();
    if (copy)
    {
        std::memcpy(copy, out, n * sizeof(char16_t));
        copy[n] = 0;
    }
    return copy;
}

// m_Compiled decides how the memory is given back, so it must still describe the current table
// when this runs.
void CLocale::FreeTable()
{
    if (m_pStrings)
    {
        if (m_Compiled)
        {
            // Entries and texts are one block.
            uint8_t* block = reinterpret_cast<uint8_t*>(m_pStrings);
            TrackedDeleteArray("CLocale::Shutdown", block);
        }
        else
        {
            // In the source form each text and key is an allocation of its own, and the entry
            // array is another.
            for (int32_t i = 0; i < m_StringCount; ++i)
            {
                FreeWide(m_pStrings[i].text);
                FreeNarrow(m_pStrings[i].key);
            }
            TrackedDeleteArray("CLocale::Shutdown", m_pStrings);
        }
    }
    m_pStrings = nullptr;
    m_StringCount = 0;
    m_PreviousCount = 0;
    m_Sorted = 1;
}

void CLocale::FreeNames()
{
    for (char*& name : m_pFileNames)
        FreeNarrow(name);
    m_FileCount = 0;
    if (m_ppLanguageNames)
    {
        // Needs the language count as it was when the names were made, so the count is cleared
        // only afterwards.
        for (int32_t i = 0; i < m_LanguageCount; ++i)
            FreeNarrow(m_ppLanguageNames[i]);
        TrackedDeleteArray("CLocale::Shutdown", m_ppLanguageNames);
        m_ppLanguageNames = nullptr;
    }
    m_LanguageCount = 0;
}

void CLocale::Shutdown()
{
    // The table goes first, while m_Compiled still tells its form. m_CurrentLanguage is left
    // alone.
    FreeTable();
    FreeNames();
    m_SourceForm = 1;
    m_Compiled = 0;
    m_HeaderWord = 0;
    m_Append = 0;
    m_BlockLength = 0;
}

void CLocale::Release()
{
    Shutdown();
}

// In order of id; entries of one id keep their order, the file read last
// first (its entries lead the table), so that its text is the one found.
void CLocale::SortStrings()
{
    if (m_pStrings && m_StringCount > 1)
        std::stable_sort(m_pStrings, m_pStrings + m_StringCount,
                         [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    m_Sorted = 1;
}

const char16_t* CLocale::GetString(uint32_t id) const
{
    // The first entry of the id: a later table's text over an earlier one's.
    const StringEntry* entry = nullptr;
    if (m_pStrings && m_StringCount > 0)
    {
        const StringEntry* begin = m_pStrings;
        const StringEntry* end = begin + m_StringCount;
        const StringEntry* first =
            std::lower_bound(begin, end, id, [](const StringEntry& e, uint32_t want) { return e.id < want; });
        if (first != end && first->id == id)
            entry = first;
    }
    // The text belongs to the table. Appending a file moves the pointer into the new table and
    // keeps the text alive, but a language change or Shutdown frees it. An entry whose text could
    // not be copied counts as a miss.
    if (entry && entry->text)
        return entry->text;
    m_MissCount.fetch_add(1, std::memory_order_relaxed);
    return s_MissingString;
}

// An appended file must have the first file's header word and language count, and each of its
// language names must occur there. Order and codes may differ, as ReadLanguage goes by name.
int32_t CLocale::MatchesFirstFile(const LocFile& file) const
{
    if (file.headerWord != m_HeaderWord || int32_t(file.languageCount) != m_LanguageCount)
        return 0;
    return ForEachLanguageImpl(file,
                               [this](uint32_t, uint32_t, const char* name, uint32_t)
                               {
                                   for (int32_t k = 0; k < m_LanguageCount; ++k)
                                       if (m_ppLanguageNames[k] &&
                                           strcasecmp(m_ppLanguageNames[k], name) == 0)
                                           return 1;
                                   return 0;
                               });
}

// Gives the index of the new name, or -1 when the list is full or memory runs out.
int32_t CLocale::AddFileName(const char* fileName)
{
    if (m_FileCount >= MAX_FILES)
        return -1;
    char* copy = CopyNarrow(fileName, std::strlen(fileName), "CLocale::SetLocaleFile");
    if (!copy)
        return -1;
    m_pFileNames[m_FileCount] = copy;
    return m_FileCount++;
}

int32_t CLocale::IsListed(const char* fileName) const
{
    for (int32_t i = 0; i < m_FileCount; ++i)
        if (m_pFileNames[i] && strcasecmp(m_pFileNames[i], fileName) == 0)
            return 1;
    return 0;
}

// Ownership passes to names, which needs room for MAX_FILES pointers. The names thus outlive a
// Shutdown, which would free those still in the list.
int32_t CLocale::TakeFileNames(char** names)
{
    const int32_t count = m_FileCount;
    for (int32_t f = 0; f < count; ++f)
    {
        names[f] = m_pFileNames[f];
        m_pFileNames[f] = nullptr;
    }
    m_FileCount = 0;
    return count;
}

void CLocale::ReadSources(char** names, int32_t count)
{
    // The first file starts a fresh table and the others are appended in their old order, which
    // keeps later texts ahead of earlier ones. The names were handed over by TakeFileNames and end
    // here.
    for (int32_t f = 0; f < count; ++f)
        SetLocaleFile(names[f], f > 0);
    for (int32_t f = 0; f < count; ++f)
        FreeNarrow(names[f]);
}

void CLocale::SetLocaleFile(const char* fileName, int32_t append)
{
    if (!fileName)
        return;
    if (m_Compiled && append)
    {
        // The cache holds the sources it lists. One it does not list was not
        // read when the cache was written (a level started without its
        // script writes the cache the scripted start then finds): the listed
        // sources are read again and this one after them, or its texts would
        // be missing. Without every source at hand the cache is kept.
        if (IsListed(fileName) || !FileExists(fileName))
            return;
        // Every source is looked for before anything is taken apart, since the cached table cannot
        // be put back after the Shutdown below.
        for (int32_t f = 0; f < m_FileCount; ++f)
            if (!FileExists(m_pFileNames[f]))
                return;
        char* names[MAX_FILES] = {};
        const int32_t count = TakeFileNames(names);
        const int32_t language = m_CurrentLanguage;
        Shutdown();
        m_CurrentLanguage = language;
        ReadSources(names, count);
    }
    if (!append)
        Shutdown();
    else
    {
        if (IsListed(fileName))
            return;
        // The first file is read as a fresh start even when appending was asked for, because it
        // sets the header word and languages that later files are compared with.
        if (m_FileCount == 0)
            append = 0;
    }
    // The name is listed before the file is read and stays listed when reading fails, so the same
    // name is not appended again but SelectLanguage does try it again.
    int32_t fileIndex = AddFileName(fileName);
    if (fileIndex < 0)
        return;

    int32_t length = 0;
    uint8_t* data = LoadWhole(fileName, &length);
    if (!data)
        return;
    LocFile file;
    if (!ParseLocFile(data, uint32_t(length), &file))
    {
        FreeBytes(data);
        return;
    }
    // Marks how many entries ReadLanguage has to carry over when it appends.
    m_PreviousCount = m_StringCount;
    m_BlockLength = length;
    m_Append = append;

    if (append)
    {
        if (!MatchesFirstFile(file))
        {
            FreeBytes(data);
            return;
        }
    }
    else
    {
        m_HeaderWord = file.headerWord;
        m_ppLanguageNames =
            TrackedNewArray<char*>("CLocale::SetLocaleFile", MEMCAT_DEFAULT, file.languageCount).release();
        if (!m_ppLanguageNames)
        {
            FreeBytes(data);
            return;
        }
        m_LanguageCount = int32_t(file.languageCount);
        ForEachLanguageImpl(file,
                            [this](uint32_t k, uint32_t, const char* name, uint32_t length)
                            {
                                m_ppLanguageNames[k] = CopyNarrow(name, length, "CLocale::SetLocaleFile");
                                return 1;
                            });
    }
    // ReadLanguage copies the keys and texts it takes, so the file's bytes can go right after it.
    ReadLanguage(file, m_CurrentLanguage);
    FreeBytes(data);
}

// Reads one language either from data, which stays the caller's, or from the listed file
// fileIndex. m_Append must be set beforehand: when it is 0 the table is emptied first, and a
// failed read then leaves it empty.
int32_t CLocale::SetLocaleFromFile(int32_t language, int32_t fileIndex, const uint8_t* data, int32_t length)
{
    if (m_Compiled)
        return 0;
    if (!m_Append)
        FreeTable();
    if (data)
    {
        LocFile file;
        if (length <= 0 || !ParseLocFile(data, uint32_t(length), &file))
            return 0;
        return ReadLanguage(file, language);
    }
    const char* name = GetFileName(fileIndex);
    if (!name)
        return 0;
    int32_t loadedLength = 0;
    uint8_t* loaded = LoadWhole(name, &loadedLength);
    if (!loaded)
        return 0;
    LocFile file;
    int32_t result = 0;
    // A file that would have been refused when it was added stays refused when
    // it is read again for another language.
    if (ParseLocFile(loaded, uint32_t(loadedLength), &file) && (fileIndex == 0 || MatchesFirstFile(file)))
        result = ReadLanguage(file, language);
    FreeBytes(loaded);
    return result;
}

int32_t CLocale::ReadLanguage(const LocFile& file, int32_t language)
{
    // Entries carry the file's own language code, which is looked up by the language's name
    // because files may number languages differently. The index itself serves as the code when
    // there is no name or this file lacks it.
    uint32_t code = uint32_t(language);
    const char* wanted = GetLanguageName(language);
    if (wanted)
    {
        bool found = false;
        ForEachLanguageImpl(file,
                            [&](uint32_t, uint32_t entryCode, const char* name, uint32_t)
                            {
                                if (!found && strcasecmp(name, wanted) == 0)
                                {
                                    code = entryCode;
                                    found = true;
                                }
                                return 1;
                            });
    }

    int32_t kept = 0;
    StringEntry* keptEntries = nullptr;
    if (m_Append)
    {
        // When appending, the old entries stay where they are until the new table exists, so a
        // failed allocation loses nothing.
        kept = std::min(m_PreviousCount, m_StringCount);
        keptEntries = m_pStrings;
    }
    else
        FreeTable();
    // Summed in 64 bits, since the total must fit the signed m_StringCount.
    int64_t count = int64_t(file.stringCount) + kept;
    if (count > 0x7FFFFFFF)
        return 0;
    StringEntry* table =
        TrackedNewArray<StringEntry>("CLocale::SetLocaleFromFile", MEMCAT_DEFAULT, size_t(count ? count : 1))
            .release();
    if (!table)
        return 0;

    std::vector<char16_t, OwnedAllocator<char16_t>> scratch(
        OwnedAllocator<char16_t>("CLocale::SetLocaleFromFile"));
    // Damage found in the loop breaks out instead of returning: the strings read so far and the
    // kept ones still go into the new table, and only the result reports the failure.
    int32_t result = 1;
    uint32_t taken = 0;
    uint32_t pos = file.stringStart;
    const uint32_t end = file.stringEnd;
    while (pos < end)
    {
        if (end - pos < 8)
        {
            result = 0;
            break;
        }
        // An entry is an id, a language code, a key and a text, the last two in terminated UTF-16.
        // With pos 100, key "OK" and text "Yes", the key starts at 108, the text at 114 and the
        // next entry at 122.
        uint32_t id = LoadLE32(file.data + pos);
        uint32_t entryCode = LoadLE32(file.data + pos + 4);
        uint32_t keyPos = pos + 8;
        int64_t keyUnits = Utf16Length(file.data, keyPos, end);
        if (keyUnits < 0)
        {
            result = 0;
            break;
        }
        uint32_t textPos = keyPos + uint32_t(keyUnits + 1) * 2;
        int64_t textUnits = Utf16Length(file.data, textPos, end);
        if (textUnits < 0)
        {
            result = 0;
            break;
        }
        pos = textPos + uint32_t(textUnits + 1) * 2;
        // Entries of other languages are skipped only after pos has moved on, so they are still
        // checked and stepped over.
        if (entryCode != code)
            continue;
        if (taken == file.stringCount)
        {
            // More strings for this language than the file declares.
            result = 0;
            break;
        }
        StringEntry& entry = table[taken++];
        entry.id = id;
        // Long keys are cut and only each unit's low byte is kept. Lookups are not affected,
        // because the id is read from the file and not made from the key.
        uint32_t keyLength = uint32_t(std::min<int64_t>(keyUnits, MAX_KEY_LENGTH));
        char key[MAX_KEY_LENGTH + 1];
        for (uint32_t i = 0; i < keyLength; ++i)
            key[i] = char(file.data[keyPos + 2 * i]);
        entry.key = CopyNarrow(key, keyLength, "CLocale::SetLocaleFromFile");
        // The file's units are little-endian and may lie at odd addresses, so they are put
        // together here before CopyUnicodeString reads them.
        scratch.resize(size_t(textUnits) + 1);
        for (uint32_t i = 0; i < uint32_t(textUnits); ++i)
            scratch[i] = char16_t(LoadLE16(file.data + textPos + 2 * i));
        scratch[size_t(textUnits)] = 0;
        entry.text = CopyUnicodeString(scratch.data(), uint32_t(textUnits));
    }

    // The new file's strings lead and the kept ones follow: 3 declared strings and 5 kept ones
    // fill places 0 to 2 and 3 to 7. The stable sort then leaves the newer entry first among equal
    // ids, where GetString finds it.
    for (int32_t i = 0; i < kept; ++i)
        table[file.stringCount + uint32_t(i)] = keptEntries[i];
    if (keptEntries)
    {
        // Texts and keys moved to the new table; the same is true of any
        // entries past the previous count, which an earlier failure could leave.
        for (int32_t i = kept; i < m_StringCount; ++i)
        {
            FreeWide(keptEntries[i].text);
            FreeNarrow(keptEntries[i].key);
        }
        TrackedDeleteArray("CLocale::SetLocaleFromFile", keptEntries);
    }
    m_pStrings = table;
    m_StringCount = int32_t(count);
    m_PreviousCount = m_StringCount;
    m_Sorted = 0;
    SortStrings();
    return result;
}

// Reads all listed files again for another language. It does not record the language in
// m_CurrentLanguage; that is left to the caller. With a compiled table it returns 0 and changes
// nothing.
int32_t CLocale::SelectLanguage(int32_t language)
{
    if (!m_SourceForm || m_Compiled)
        return 0;
    int32_t result = 1;
    for (int32_t i = 0; i < m_FileCount; ++i)
    {
        // Steers both SetLocaleFromFile and ReadLanguage: the first file replaces the table and
        // the rest add to it.
        m_Append = i > 0;
        if (!m_Append)
            FreeTable();
        m_PreviousCount = m_StringCount;
        int32_t read = SetLocaleFromFile(language, i, nullptr, 0);
        if (i > 0 && !read)
            result = 0;
    }
    m_Append = 0;
    return result;
}

int32_t CLocale::LoadCompiledBinary(const char* name, int32_t check)
{
    if (!name)
        return 0;
    char path[FS_MAX_PATH];
    if (std::strlen(name) >= sizeof path)
        return 0;
    std::strcpy(path, name);
    if (!ReplaceExtension(path, ".BLF", sizeof path))
        return 0;
    CFileCache2* file = FileOpen(path, 0);
    // Up to this point a failure leaves the current table in place.
    if (!file)
        return 0;
    int32_t size = FileGetSize(file);
    uint8_t* data = nullptr;
    if (size > 0)
    {
        data =
            TrackedNewArray<uint8_t>("CLocale::LoadCompiledBinary", MEMCAT_DEFAULT, size_t(size)).release();
    }
    // A short read counts as no data, but the file is closed before that is acted on.
    if (data && FileRead(data, 1, uint32_t(size), file) != uint32_t(size))
    {
        FreeBytes(data);
        data = nullptr;
    }
    FileClose(file);

    // The old table is given up before the new contents are checked, so from here on a failure
    // leaves no table at all, and the caller has to fall back on the sources.
    int32_t language = m_CurrentLanguage;
    Shutdown();
    m_CurrentLanguage = language;
    if (!data)
        return 0;

    const uint32_t length = uint32_t(size);
    uint32_t pos = 0;
    auto word = [&](uint32_t* out)
    {
        // pos never passes length, so the difference cannot wrap, and a failed read leaves pos
        // where it was.
        if (length - pos < 4)
            return false;
        *out = LoadLE32(data + pos);
        pos += 4;
        return true;
    };
    // Drops the file bytes and the file names collected so far, keeping only the language. It sees
    // data by reference, so a buffer already freed must have been set to null.
    auto fail = [&]()
    {
        FreeBytes(data);
        Shutdown();
        m_CurrentLanguage = language;
        return 0;
    };

    uint32_t completion = BLF_INCOMPLETE;
    uint32_t fileCount = 0;
    if (!word(&completion) || completion != BLF_COMPLETE || !word(&fileCount) || fileCount > MAX_FILES)
        return fail();

    char cachePath[FS_MAX_PATH] = "";
    if (check)
    {
        const char* resolved = ResolveFilePath(path, 0);
        if (!resolved || std::strlen(resolved) >= sizeof cachePath)
            return fail();
        std::strcpy(cachePath, resolved);
    }
    for (uint32_t f = 0; f < fileCount; ++f)
    {
        uint32_t nameLength = 0;
        // The stored length includes the terminator, so a name of five letters has 6. The length
        // is compared with the bytes left before the last byte is looked at.
        if (!word(&nameLength) || nameLength == 0 || nameLength > BLF_MAX_NAME || nameLength > length - pos ||
            data[pos + nameLength - 1] != 0)
            return fail();
        const char* sourceName = reinterpret_cast<const char*>(data + pos);
        pos += nameLength;
        // A zero inside the name would make strlen come out shorter than the stored length, and
        // such a cache is refused.
        if (std::strlen(sourceName) != nameLength - 1 || AddFileName(sourceName) < 0)
            return fail();
        if (check)
        {
            const char* resolved = ResolveFilePath(sourceName, 0);
            // A source newer than the cache makes the cache stale. A source that cannot be found
            // is no reason to refuse, so a cache works without its sources.
            if (resolved && IsFileNewer(resolved, cachePath))
                return fail();
        }
    }

    uint32_t stringCount = 0;
    uint32_t languageCount = 0;
    if (!word(&stringCount) || !word(&languageCount) || language < 0 || uint32_t(language) >= languageCount)
        return fail();
    // An offset still 0 was never written; but language k's block lies at
    // least past the offset words that follow its own, so with one language
    // its block starts right after the table and 0 is its true offset.
    uint32_t offset = 0;
    // The words are read up to the language's own, which leaves pos right behind it, where its
    // offset counts from. With 3 languages, language 0 needs at least 8 to clear the two words
    // that follow.
    for (int32_t k = 0; k <= language; ++k)
        if (!word(&offset) || offset < 4 * (languageCount - 1 - uint32_t(k)) ||
            (offset == 0 && languageCount > 1))
            return fail();
    // The offset counts from the end of the language's own offset word.
    if (offset > length - pos)
        return fail();
    pos += offset;
    uint32_t blockSize = 0;
    if (!word(&blockSize) || blockSize > length - pos)
        return fail();
    const uint8_t* block = data + pos;
    // Dividing instead of multiplying keeps a huge count from overflowing; after this stringCount
    // * 8 fits the block.
    if (stringCount > blockSize / 8)
        return fail();
    const uint32_t entryBytes = stringCount * 8;
    const uint32_t textUnits = (blockSize - entryBytes) / 2;

    // Entries and texts in one allocation, as the cache keeps them.
    size_t tableBytes = sizeof(StringEntry) * size_t(stringCount ? stringCount : 1);
    // One spare unit holds a closing zero behind the last text. The texts follow whole entries, so
    // they are aligned for their units.
    size_t total = tableBytes + sizeof(char16_t) * (size_t(textUnits) + 1);
    uint8_t* native =
        TrackedNewArray<uint8_t>("CLocale::LoadCompiledBinary", MEMCAT_DEFAULT, total).release();
    if (!native)
        return fail();
    StringEntry* entries = reinterpret_cast<StringEntry*>(native);
    char16_t* texts = reinterpret_cast<char16_t*>(native + tableBytes);
    for (uint32_t i = 0; i < textUnits; ++i)
        texts[i] = char16_t(LoadLE16(block + entryBytes + 2 * i));
    texts[textUnits] = 0;
    bool good = true;
    for (uint32_t i = 0; i < stringCount && good; ++i)
    {
        // Stored offsets count from the block's start, entry list included. Equal ids are
        // accepted, as a table with appended files may hold several, and the search still finds
        // the first.
        uint32_t id = LoadLE32(block + 8 * i);
        uint32_t textOffset = LoadLE32(block + 8 * i + 4);
        // A text must start inside the text area on a unit boundary and end
        // with its terminator inside the block; ids must rise for the search.
        if (textOffset < entryBytes || textOffset >= blockSize || ((textOffset - entryBytes) & 1) ||
            (i > 0 && id < entries[i - 1].id))
        {
            good = false;
            break;
        }
        uint32_t first = (textOffset - entryBytes) / 2;
        uint32_t u = first;
        while (u < textUnits && texts[u])
            ++u;
        if (u >= textUnits)
            good = false;
        entries[i].id = id;
        entries[i].text = texts + first;
        // Keys are not part of the cache, and the texts point into the shared block, so neither is
        // freed entry by entry.
        entries[i].key = nullptr;
    }
    FreeBytes(data);
    // Cleared because fail() below would otherwise free the same bytes again.
    data = nullptr;
    if (!good)
    {
        FreeBytes(native);
        return fail();
    }
    m_pStrings = entries;
    m_StringCount = int32_t(stringCount);
    m_PreviousCount = m_StringCount;
    m_Compiled = 1;
    m_SourceForm = 0;
    m_Sorted = 1;
    return 1;
}

int32_t CLocale::SaveCompiledBinary(const char* name)
{
    // A compiled table holds one language only, so there is nothing from which the others could be
    // written.
    if (m_Compiled || !name)
        return 0;
    char path[FS_MAX_PATH];
    if (std::strlen(name) >= sizeof path)
        return 0;
    std::strcpy(path, name);
    if (!ReplaceExtension(path, ".blf", sizeof path))
        return 0;

    const int32_t language = m_CurrentLanguage;
    const int32_t languageCount = m_LanguageCount;
    const uint32_t stringCount = uint32_t(m_StringCount);
    // The cache is put together in memory, so that the offset words can be filled in once the
    // block positions are known. Its first word says incomplete until the file has been written in
    // full.
    ByteVector out(OwnedAllocator<uint8_t>("CLocale::SaveCompiledBinary"));
    PutWord(out, BLF_INCOMPLETE);
    PutWord(out, uint32_t(m_FileCount));
    for (int32_t f = 0; f < m_FileCount; ++f)
    {
        uint32_t length = uint32_t(std::strlen(m_pFileNames[f])) + 1;
        PutWord(out, length);
        out.insert(out.end(), m_pFileNames[f], m_pFileNames[f] + length);
    }
    PutWord(out, stringCount);
    PutWord(out, uint32_t(languageCount));
    // Kept as an index and not as a pointer, because the vector may move its bytes as it grows.
    const size_t offsetTable = out.size();
    for (int32_t k = 0; k < languageCount; ++k)
        PutWord(out, 0);

    std::vector<TextArguments, OwnedAllocator<TextArguments>> arguments(
        size_t(stringCount), TextArguments{}, OwnedAllocator<TextArguments>("CLocale::SaveCompiledBinary"));
    bool consistent = true;
    for (int32_t k = 0; k < languageCount && consistent; ++k)
    {
        m_CurrentLanguage = k;
        SelectLanguage(k);
        if (!m_Sorted)
            SortStrings();
        if (uint32_t(m_StringCount) != stringCount)
        {
            // Every block must hold the header's count, or the cache could
            // not be read back; such tables keep being read from the sources.
            ReportError("String table %s: language %s holds %d strings, %u expected", path,
                        GetLanguageName(k) ? GetLanguageName(k) : "?", m_StringCount, stringCount);
            consistent = false;
            break;
        }
        size_t blockStart = out.size();
        // Counts from the end of this language's own word. With the table at 100 and two
        // languages, the first block starts at 108 and its offset is 108 - 104 = 4.
        StoreLE32(out.data() + offsetTable + 4 * size_t(k),
                  uint32_t(blockStart - (offsetTable + 4 * size_t(k) + 4)));
        // Eight bytes per entry, then the texts with their terminators. The texts "Hi" and "" make
        // 16 + 6 + 2 = 24 bytes, with offsets 16 and 22. A null text is sized as an empty one and
        // written as one below.
        uint32_t blockSize = 8 * stringCount;
        for (uint32_t i = 0; i < stringCount; ++i)
            blockSize += 2 * uint32_t((m_pStrings[i].text ? WideStrLen(m_pStrings[i].text) : 0) + 1);
        PutWord(out, blockSize);
        uint32_t textOffset = 8 * stringCount;
        for (uint32_t i = 0; i < stringCount; ++i)
        {
            PutWord(out, m_pStrings[i].id);
            PutWord(out, textOffset);
            textOffset += 2 * uint32_t((m_pStrings[i].text ? WideStrLen(m_pStrings[i].text) : 0) + 1);
        }
        for (uint32_t i = 0; i < stringCount; ++i)
        {
            const char16_t* text = m_pStrings[i].text ? m_pStrings[i].text : u"";
            for (; *text; ++text)
            {
                out.push_back(uint8_t(*text));
                out.push_back(uint8_t(*text >> 8));
            }
            out.push_back(0);
            out.push_back(0);

            TextArguments found;
            CollectArguments(m_pStrings[i].text, &found);
            // The first language sets the pattern and the others are compared with it place by
            // place, which relies on the tables being sorted by id. A difference is only reported;
            // the cache is still written.
            if (k == 0)
                arguments[i] = found;
            else if (found.count != arguments[i].count ||
                     std::memcmp(found.kinds, arguments[i].kinds, found.count * sizeof(char16_t)) != 0)
                ReportError("String %s in has different arguments in different languages",
                            m_pStrings[i].key ? m_pStrings[i].key : "?");
        }
    }
    // Only the number is restored here. The table still holds the language read last, until one of
    // the two ways out below replaces it.
    m_CurrentLanguage = language;

    int32_t written = 0;
    if (consistent)
    {
        FILE* stream = FsOpen(path, "wb");
        if (stream)
        {
            // The completion word goes last, so that an interrupted write
            // leaves a cache that no reader accepts.
            uint8_t zero[4] = {0, 0, 0, 0};
            // The body is flushed before the seek back to the first word, and a failure at any
            // step stops the chain before the file is marked complete.
            written = std::fwrite(out.data(), 1, out.size(), stream) == out.size() &&
                      std::fflush(stream) == 0 && std::fseek(stream, 0, SEEK_SET) == 0 &&
                      std::fwrite(zero, 1, 4, stream) == 4;
            // Closing can still fail to write out buffered bytes, so its result counts too.
            if (std::fclose(stream) != 0)
                written = 0;
        }
        else
            // A read-only data folder is no fault: the tables keep being
            // read from their sources.
            LogInfo("CLocale::SaveCompiledBinary", "string cache %s cannot be created", path);
    }
    if (!written)
    {
        SelectLanguage(language);
        return 0;
    }

    // Load the cache back from where it was written; should that fail, the
    // sources are read again so that the game never runs without its texts.
    char* names[MAX_FILES] = {};
    // The names must be taken before Shutdown, which would free them, because ReadSources needs
    // them if the cache cannot be loaded.
    const int32_t fileCount = TakeFileNames(names);
    Shutdown();
    m_CurrentLanguage = language;
    // No check against the sources is asked for, since the cache has just been made from them.
    const int32_t loaded = LoadCompiledBinary(path, 0);
    if (!loaded)
        ReadSources(names, fileCount);
    else
        for (int32_t f = 0; f < fileCount; ++f)
            FreeNarrow(names[f]);
    return loaded;
}

CLocale* g_pLocale = nullptr;
