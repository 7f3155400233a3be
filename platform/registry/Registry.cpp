/*
 * Keeps registry keys and values in one in-memory store backed by a text file. Calls that look up
 * or change keys take g_lock and run EnsureLoaded, which parses the file once until RegistryReload
 * asks for a fresh read. Creating a key or setting a value edits a copy of the store, writes it
 * with SaveStore and makes it live only when the write succeeded, so a failed save leaves memory
 * as it was. A handle carries a key's path and not a pointer to the key, so each use looks the key
 * up again.
 */
#include "platform/registry/Registry.h"
#include "Tessaro3/Base/Log.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Base/TextScan.h"
#include "platform/fs/TemporaryFiles.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using RegString = std::basic_string<char, std::char_traits<char>, OwnedAllocator<char>>;
template <class T> using RegVector = std::vector<T, OwnedAllocator<T>>;

constexpr uint32_t HANDLE_MAGIC = 0x4B455931; // "KEY1"
constexpr size_t MAX_VALUE_BYTES = 1 << 20;
// Value names as long as Windows allows; key paths of up to 32767 characters.
constexpr size_t MAX_VALUE_NAME = 16383;
constexpr size_t MAX_KEY_PATH = 32767;
// The longest line the writer can make: a name with every character escaped,
// "=hex(4294967295):" and three characters a byte; or a key's "[path]".
constexpr size_t MAX_LINE_BYTES = 2 * MAX_VALUE_NAME + 2 + 18 + 3 * MAX_VALUE_BYTES + 2;
static_assert(MAX_LINE_BYTES > MAX_KEY_PATH + 2);

RegString MakeString(const char* text = "")
{
    return RegString(text, OwnedAllocator<char>("Registry"));
}

struct Value
{
    RegString name = MakeString();
    uint32_t type = 0;
    RegVector<uint8_t> data{OwnedAllocator<uint8_t>("Registry")};
};

struct Key
{
    RegString path = MakeString(); // "HKEY_LOCAL_MACHINE\SOFTWARE\..." without a trailing backslash
    RegVector<Value> values{OwnedAllocator<Value>("Registry")};
};

using Store = RegVector<Key>;
} // namespace

// The path is a copy, so a handle outlives changes to the store's vectors and a reload. Whether
// its key still exists is found out at each call.
struct RegistryKeyHandle
{
    RegistryKeyHandle(uint32_t magicValue, const RegString& keyPath) : magic(magicValue), path(keyPath) {}

    uint32_t magic;
    RegString path;
};

namespace
{
// Guards the store, the flags and g_filePath. The helpers below take no lock themselves; the
// public calls hold it around them.
std::mutex g_lock;
bool g_loaded = false;
bool g_setAside = false; // a garbled file must be kept aside before it is replaced
char g_filePath[4096];

// Built on first use, so it doesn't depend on the order in which static objects are constructed.
Store& TheStore()
{
    static Store store{OwnedAllocator<Key>("Registry")};
    return store;
}

// Compares byte by byte. The casts matter because tolower is undefined for negative char values
// other than EOF.
bool EqualNoCase(const RegString& a, const RegString& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i]))
            return false;
    return true;
}

// Key paths are unique in a store (letter case aside), so the first match is the key.
Key* FindKey(Store& store, const RegString& path)
{
    for (Key& key : store)
        if (EqualNoCase(key.path, path))
            return &key;
    return nullptr;
}

// Searches the live store; the overload above also serves copies and stores still being parsed.
// The pointer points into the vector, so adding a key can invalidate it.
Key* FindKey(const RegString& path)
{
    return FindKey(TheStore(), path);
}

Value* FindValue(Key& key, const RegString& name)
{
    for (Value& value : key.values)
        if (EqualNoCase(value.name, name))
            return &value;
    return nullptr;
}

// A relative or empty XDG_CONFIG_HOME is ignored in favour of HOME, and without HOME the path
// starts at the current folder.
void ComputeFilePath()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        snprintf(g_filePath, sizeof(g_filePath), "%s/QuillonII/registry.ini", config);
    else
    {
        const char* home = getenv("HOME");
        snprintf(g_filePath, sizeof(g_filePath), "%s/.config/QuillonII/registry.ini", home ? home : ".");
    }
}

// Parsing ------------------------------------------------------------------

bool ParseQuoted(const char*& p, RegString& out)
{
    if (*p != '"')
        return false;
    ++p;
    out.clear();
    while (*p && *p != '"')
    {
        if (*p == '\\')
        {
            ++p;
            if (*p != '\\' && *p != '"')
                return false;
        }
        out.push_back(*p++);
    }
    if (*p != '"')
        return false;
    ++p;
    return true;
}

// Accepts the two forms SaveStore writes, dword: and hex(type):. On false the value may be half
// filled, so the caller must drop it.
bool ParseValueLine(const char* p, Value& value)
{
    if (!ParseQuoted(p, value.name) || *p++ != '=')
        return false;
    if (strncmp(p, "dword:", 6) == 0)
    {
        p += 6;
        uint32_t v = 0;
        int digits = 0;
        for (; HexValue(*p) >= 0; ++p, ++digits)
            v = (v << 4) | uint32_t(HexValue(*p));
        // Exactly eight digits and then the end of the line, as %08x writes them. Longer runs push
        // high digits out of v, but the count rejects them here.
        if (digits != 8 || *p)
            return false;
        value.type = REG_DWORD;
        value.data.resize(4);
        // Stored in the machine's own byte order, as a caller's uint32_t would be; SaveStore
        // copies it back the same way before printing.
        memcpy(value.data.data(), &v, 4);
        return true;
    }
    if (strncmp(p, "hex(", 4) == 0)
    {
        p += 4;
        char* end = nullptr;
        unsigned long type = strtoul(p, &end, 10);
        if (end == p || *end != ')' || end[1] != ':' || type > 0xFFFFFFFFul)
            return false;
        p = end + 2;
        value.type = uint32_t(type);
        value.data.clear();
        // Two hex digits make a byte: "0a,ff" gives 10 and 255. Nothing after the colon is a valid
        // empty value, and a comma after the last byte is accepted.
        while (*p)
        {
            int high = HexValue(p[0]);
            // The second digit is looked at only when the first is valid, so the scan can't step
            // past the terminating zero.
            int low = high >= 0 ? HexValue(p[1]) : -1;
            if (low < 0 || value.data.size() >= MAX_VALUE_BYTES)
                return false;
            value.data.push_back(uint8_t(high * 16 + low));
            p += 2;
            if (*p == ',')
                ++p;
            else if (*p)
                return false;
        }
        return true;
    }
    return false;
}

// One line without its end into line; false at the end of the file. A line
// longer than the writer makes, or one holding a zero byte, is marked too long.
bool ReadLine(FILE* file, RegString& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    char chunk[8192];
    bool any = false;
    while (fgets(chunk, sizeof(chunk), file))
    {
        any = true;
        size_t length = strlen(chunk);
        bool ended = length > 0 && chunk[length - 1] == '\n';
        // fgets stops at a newline, a full buffer or the end of the file. A shorter chunk with
        // none of these means strlen met a zero byte early.
        if (!ended && length < sizeof(chunk) - 1 && !feof(file))
            tooLong = true; // a zero byte inside the line
        // The rest of an overlong line is still read but not stored, so memory stays bounded and
        // the next call starts on a new line.
        if (line.size() + length > MAX_LINE_BYTES)
            tooLong = true;
        else
            line.append(chunk, length);
        if (ended)
            break;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return any;
}

// Reads the file into a fresh store; false (with the line number) when garbled.
bool ParseFile(FILE* file, Store& store, int& badLine)
{
    RegString text = MakeString();
    bool tooLong = false;
    int number = 0;
    // The section that value lines belong to. It stays null until the first "[path]" line, so a
    // value before any section makes the file garbled.
    Key* current = nullptr;
    while (ReadLine(file, text, tooLong))
    {
        ++number;
        if (tooLong)
        {
            badLine = number;
            return false;
        }
        const char* line = text.c_str();
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p || *p == ';' || *p == '#')
            continue;
        if (*p == '[')
        {
            // The last bracket must end the line and the path may not be empty: "[]" and "[a] x"
            // are both refused.
            const char* end = strrchr(p, ']');
            if (!end || end[1] || end == p + 1)
            {
                badLine = number;
                return false;
            }
            Key key;
            key.path.assign(p + 1, size_t(end - p - 1));
            // A repeated section is an error, which keeps paths unique for FindKey. A repeated
            // value name is not: the later line replaces the earlier one.
            if (FindKey(store, key.path))
            {
                badLine = number;
                return false;
            }
            store.push_back(std::move(key));
            // Taken anew after each push_back, since growth can move the keys. No key is added
            // while value lines use the pointer.
            current = &store.back();
            continue;
        }
        Value value;
        if (!current || !ParseValueLine(p, value))
        {
            badLine = number;
            return false;
        }
        if (Value* existing = FindValue(*current, value.name))
            *existing = std::move(value);
        else
            current->values.push_back(std::move(value));
    }
    // ReadLine returns false for a read error as well as for the end of the file. Without this
    // check a partly read file would pass as complete.
    if (ferror(file))
    {
        badLine = number + 1;
        return false;
    }
    return true;
}

// Temporary files ----------------------------------------------------------

// Removes the temporary files that writes killed before their rename left
// beside the settings file.
void RemoveStaleTemporaries()
{
    char folder[sizeof(g_filePath)];
    snprintf(folder, sizeof(folder), "%s", g_filePath);
    char* slash = strrchr(folder, '/');
    if (!slash)
        return;
    *slash = 0;
    // The folder part is empty when the file lies directly under the root, hence "/".
    FsRemoveStaleTemporaries(folder[0] ? folder : "/", slash + 1);
}

// Expects g_lock to be held.
void EnsureLoaded()
{
    if (g_loaded)
        return;
    // Set before reading, so a failed load isn't tried again, or warned about again, on every
    // call; the store stays empty until RegistryReload.
    g_loaded = true;
    g_setAside = false;
    ComputeFilePath();
    RemoveStaleTemporaries();
    Store& store = TheStore();
    store.clear();
    FILE* file = fopen(g_filePath, "rb");
    if (!file)
    {
        // A missing file is the normal first start and needs no warning. With any other error a
        // file may exist, so it is marked to be kept aside.
        if (errno != ENOENT)
        {
            LogWarning("Registry", "cannot read settings file \"%s\" (%s); starting with no settings",
                       g_filePath, strerror(errno));
            g_setAside = true;
        }
        return;
    }
    // Parsed apart from the live store, so a file that turns out garbled halfway leaves none of
    // its keys behind.
    Store fresh{OwnedAllocator<Key>("Registry")};
    int badLine = 0;
    bool ok = ParseFile(file, fresh, badLine);
    fclose(file);
    if (!ok)
    {
        LogWarning("Registry",
                   "settings file \"%s\" is garbled at line %d; starting with no settings "
                   "(the file is kept as \"%s.bad\" when settings are next saved)",
                   g_filePath, badLine, g_filePath);
        g_setAside = true;
        return;
    }
    store = std::move(fresh);
}

// Writing ------------------------------------------------------------------

bool MakeFolders(const char* filePath)
{
    char folder[sizeof(g_filePath)];
    snprintf(folder, sizeof(folder), "%s", filePath);
    char* slash = strrchr(folder, '/');
    if (!slash || slash == folder)
        return true;
    *slash = 0;
    // Starts after the first character so that a leading slash doesn't lead to an mkdir of an
    // empty name.
    for (char* p = folder + 1; *p; ++p)
    {
        if (*p == '/')
        {
            *p = 0;
            if (mkdir(folder, 0700) != 0 && errno != EEXIST)
                return false;
            *p = '/';
        }
    }
    return mkdir(folder, 0700) == 0 || errno == EEXIST;
}

void WriteQuoted(FILE* file, const RegString& text)
{
    fputc('"', file);
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            fputc('\\', file);
        fputc(c, file);
    }
    fputc('"', file);
}

// Writes the whole store to a temporary file and renames it over the settings file, so a reader
// sees either the old file or the new one. It works on g_filePath and needs g_lock held and
// EnsureLoaded run before.
bool SaveStore(const Store& store)
{
    if (!MakeFolders(g_filePath))
        return false;
    if (g_setAside)
    {
        char bad[sizeof(g_filePath) + 8];
        snprintf(bad, sizeof(bad), "%s.bad", g_filePath);
        if (rename(g_filePath, bad) != 0 && errno != ENOENT)
            return false;
        // Cleared once the file has moved, so that a later save doesn't replace the ".bad" copy
        // with a good file.
        g_setAside = false;
    }
    RemoveStaleTemporaries();
    char temporary[sizeof(g_filePath) + 32];
    if (!FsTemporaryName(g_filePath, temporary, sizeof(temporary)))
        return false;
    FILE* file = fopen(temporary, "wb");
    if (!file)
        return false;
    fputs("; Quillon II settings: one [key] section per registry key.\n", file);
    for (const Key& key : store)
    {
        fprintf(file, "\n[%s]\n", key.path.c_str());
        for (const Value& value : key.values)
        {
            WriteQuoted(file, value.name);
            // A REG_DWORD whose size isn't 4 can come from a hex(4) line in the file. It takes the
            // hex form below, which keeps its bytes as they are.
            if (value.type == REG_DWORD && value.data.size() == 4)
            {
                uint32_t v;
                memcpy(&v, value.data.data(), 4);
                fprintf(file, "=dword:%08x\n", v);
            }
            else
            {
                fprintf(file, "=hex(%u):", value.type);
                for (size_t i = 0; i < value.data.size(); ++i)
                    fprintf(file, i ? ",%02x" : "%02x", value.data[i]);
                fputc('\n', file);
            }
        }
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file. fclose comes first in its expression so that the file is closed even
    // after a failed flush.
    bool ok = fflush(file) == 0 && fsync(fileno(file)) == 0;
    ok = (fclose(file) == 0) && ok;
    if (!ok || rename(temporary, g_filePath) != 0)
    {
        unlink(temporary);
        return false;
    }
    return true;
}

// Key paths ----------------------------------------------------------------

bool RootName(HKEY root, RegString& out)
{
    if (root == HKEY_LOCAL_MACHINE)
        out = MakeString("HKEY_LOCAL_MACHINE");
    else if (root == HKEY_CURRENT_USER)
        out = MakeString("HKEY_CURRENT_USER");
    else if (root && root->magic == HANDLE_MAGIC)
        out = root->path;
    else
        return false;
    return true;
}

// Joins root and sub-key, folding runs of backslashes and dropping a trailing one.
bool FullPath(HKEY root, const char* subKey, RegString& out)
{
    if (!RootName(root, out))
        return false;
    if (!subKey)
        return true;
    for (const char* p = subKey; *p;)
    {
        while (*p == '\\')
            ++p;
        if (!*p)
            break;
        const char* end = p;
        while (*end && *end != '\\')
            ++end;
        // Brackets and newlines would break the "[path]" line that ParseFile has to read back.
        if (end - p > 255 || memchr(p, ']', size_t(end - p)) || memchr(p, '\n', size_t(end - p)))
            return false;
        out.push_back('\\');
        out.append(p, size_t(end - p));
        if (out.size() > MAX_KEY_PATH)
            return false;
        p = end;
    }
    return true;
}

// The caller of the registry call owns the handle from here and gives it back through RegCloseKey.
HKEY NewHandle(const RegString& path)
{
    return TrackedNew<RegistryKeyHandle>("RegOpenKeyExA", MEMCAT_DEFAULT, HANDLE_MAGIC, path).release();
}

// True only for handles made by NewHandle. The predefined roots can serve as a starting point for
// open and create, but not for query, set or close.
bool ValidHandle(HKEY key)
{
    return key && key != HKEY_LOCAL_MACHINE && key != HKEY_CURRENT_USER && key->magic == HANDLE_MAGIC;
}
} // namespace

long RegOpenKeyExA(HKEY root, const char* subKey, uint32_t, uint32_t, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_lock);
    EnsureLoaded();
    RegString path = MakeString();
    if (!FullPath(root, subKey, path))
        return ERROR_INVALID_HANDLE;
    if (!FindKey(path))
        return ERROR_FILE_NOT_FOUND;
    HKEY handle = NewHandle(path);
    if (!handle)
        return ERROR_WRITE_FAULT;
    *result = handle;
    return ERROR_SUCCESS;
}

long RegCreateKeyExA(HKEY root, const char* subKey, uint32_t, char*, uint32_t, uint32_t, void*, HKEY* result,
                     uint32_t* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_lock);
    EnsureLoaded();
    RegString path = MakeString();
    if (!FullPath(root, subKey, path))
        return ERROR_INVALID_HANDLE;
    bool existed = FindKey(path) != nullptr;
    if (!existed)
    {
        // Every key above the new one exists too, as it would on Windows.
        Store changed = TheStore();
        // For "HKEY_CURRENT_USER\Software\Game" the first backslash yields the bare root, which
        // gets no section here, and the second yields "HKEY_CURRENT_USER\Software", added if
        // missing. The full path has no backslash after it and is added below.
        for (size_t i = path.find('\\'); i != RegString::npos; i = path.find('\\', i + 1))
        {
            RegString above = path.substr(0, i);
            if (!FindKey(changed, above) && above.find('\\') != RegString::npos)
            {
                Key key;
                key.path = above;
                changed.push_back(std::move(key));
            }
        }
        Key key;
        key.path = path;
        changed.push_back(std::move(key));
        // One save covers the new key and its missing parents, so either the whole chain is
        // created or none of it.
        if (!SaveStore(changed))
            return ERROR_WRITE_FAULT;
        TheStore() = std::move(changed);
    }
    HKEY handle = NewHandle(path);
    if (!handle)
        return ERROR_WRITE_FAULT;
    *result = handle;
    if (disposition)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

long RegQueryValueExA(HKEY key, const char* valueName, uint32_t*, uint32_t* type, uint8_t* data,
                      uint32_t* dataSize)
{
    if (!ValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_lock);
    EnsureLoaded();
    Key* found = FindKey(key->path);
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    Value* value = FindValue(*found, MakeString(valueName ? valueName : ""));
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    // The type is filled in before the size check, so a caller that gets ERROR_MORE_DATA has it
    // too.
    if (type)
        *type = value->type;
    uint32_t size = uint32_t(value->data.size());
    if (data)
    {
        if (*dataSize < size)
        {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (size)
            memcpy(data, value->data.data(), size);
    }
    if (dataSize)
        *dataSize = size;
    return ERROR_SUCCESS;
}

long RegSetValueExA(HKEY key, const char* valueName, uint32_t, uint32_t type, const uint8_t* data,
                    uint32_t dataSize)
{
    if (!ValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if ((!data && dataSize) || (type == REG_DWORD && dataSize != 4))
        return ERROR_INVALID_PARAMETER;
    if (dataSize > MAX_VALUE_BYTES)
    {
        LogError("RegSetValueExA", "value \"%s\" of %u bytes refused: at most %zu are kept",
                 valueName ? valueName : "", dataSize, MAX_VALUE_BYTES);
        return ERROR_INVALID_PARAMETER;
    }
    RegString name = MakeString(valueName ? valueName : "");
    // A value takes one line of the file, so a line break in its name would split it.
    if (name.find('\n') != RegString::npos || name.find('\r') != RegString::npos)
        return ERROR_INVALID_PARAMETER;
    if (name.size() > MAX_VALUE_NAME)
    {
        LogError("RegSetValueExA", "value name of %zu characters refused: at most %zu are kept", name.size(),
                 MAX_VALUE_NAME);
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    EnsureLoaded();
    // The lookups below must use the copy. Pointers into the live store would change it before the
    // save is known to have worked.
    Store changed = TheStore();
    Key* found = FindKey(changed, key->path);
    if (!found)
        return ERROR_FILE_NOT_FOUND; // the key was deleted behind the handle
    Value* value = FindValue(*found, name);
    if (!value)
    {
        found->values.emplace_back();
        value = &found->values.back();
        value->name = name;
    }
    value->type = type;
    value->data.assign(data, data + dataSize);
    if (!SaveStore(changed))
        return ERROR_WRITE_FAULT;
    TheStore() = std::move(changed);
    return ERROR_SUCCESS;
}

long RegCloseKey(HKEY key)
{
    // The predefined roots were not allocated, so they are refused here and don't reach the
    // delete.
    if (!ValidHandle(key))
        return ERROR_INVALID_HANDLE;
    key->magic = 0;
    TrackedDelete("RegCloseKey", key);
    return ERROR_SUCCESS;
}

// Drops nothing unsaved, since each change is written before it becomes live. Open handles stay
// usable if the file read next still has their keys.
void RegistryReload()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_loaded = false;
    TheStore().clear();
}

const char* RegistryFilePath()
{
    std::lock_guard<std::mutex> lock(g_lock);
    EnsureLoaded();
    // Points at the shared buffer, which the first load after a RegistryReload writes again.
    return g_filePath;
}
