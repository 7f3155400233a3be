/*
 * Loads level plug-ins by the names found in game data and looks up their exports. LoadLibraryA
 * runs the whole path: PluginPathForName turns the name into an absolute file path in the plug-in
 * folder, WholePluginFile checks that the file is complete, and dlopen maps it. The resulting
 * ModuleRecord is the handle the other calls take, until FreeLibrary deletes it. The plug-in
 * folder and the last error text are shared by the whole process, so a later failure overwrites an
 * earlier message.
 */
#include "platform/module/Module.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <link.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>

// The path is kept beside the loader's handle so that a failed look-up can name the plug-in.
struct ModuleRecord
{
    void* handle;
    char path[4096];
};

namespace
{
char s_pluginFolder[4096];
// Large enough for two full 4096-byte paths and the words around them.
char s_lastError[9000];

void SetError(const char* format, const char* a, const char* b = "")
{
    std::snprintf(s_lastError, sizeof(s_lastError), format, a, b);
}

// A program at /opt/game/run gives "/opt/game/Levels". If the link cannot be read, the relative
// "Levels" is stored, and PluginPathForName makes it absolute from the current folder.
void DefaultPluginFolder()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string folder = error ? std::string("Levels") : (program.parent_path() / "Levels").string();
    std::snprintf(s_pluginFolder, sizeof(s_pluginFolder), "%s", folder.c_str());
}

bool IsBareFileName(const char* name)
{
    // Refusing a leading point also refuses "..". Backslash and colon are ordinary characters in
    // Linux file names, but mean folders and drives in Windows-style data names. The cast keeps
    // bytes from 0x80 up from counting as negative and so as control characters.
    if (!name || !name[0] || name[0] == '.')
        return false;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':' || static_cast<unsigned char>(*c) < 0x20)
            return false;
    return true;
}

// The file holds every part the loader maps: a file cut inside its loaded
// segments would fault inside the loader itself, where nothing can report it.
// The ELF header and program headers are checked against the file's size.
bool WholePluginFile(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
    {
        SetError("%s cannot be opened (%s)", path, std::strerror(errno));
        return false;
    }
    struct Closer
    {
        FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{file};
    struct stat status = {};
    if (fstat(fileno(file), &status) != 0)
    {
        SetError("%s cannot be examined (%s)", path, std::strerror(errno));
        return false;
    }
    const uint64_t size = uint64_t(status.st_size);
    Elf64_Ehdr header = {};
    if (std::fread(&header, 1, sizeof header, file) != sizeof header ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    {
        SetError("%s is not a 64-bit ELF library%s", path);
        return false;
    }
    // The table of program headers starts at e_phoff: 9 entries of 56 bytes after a 64-byte ELF
    // header end at 64 + 504 = 568. The loop below steps by sizeof(Elf64_Phdr), so a different
    // entry size is refused.
    const uint64_t headersEnd = uint64_t(header.e_phoff) + uint64_t(header.e_phnum) * header.e_phentsize;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || headersEnd > size)
    {
        SetError("%s is cut short: its program headers end past its end%s", path);
        return false;
    }
    for (uint32_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment = {};
        if (std::fseek(file, long(header.e_phoff + uint64_t(i) * sizeof segment), SEEK_SET) != 0 ||
            std::fread(&segment, 1, sizeof segment, file) != sizeof segment)
        {
            SetError("%s cannot be read%s", path);
            return false;
        }
        // Only PT_LOAD segments are mapped. The length is compared with what is left after the
        // offset, which avoids adding two large numbers: in a 1000-byte file, a segment at 900
        // with 200 bytes fails because 200 > 100. p_memsz is not checked, since it may exceed the
        // file part by zero-filled memory.
        if (segment.p_type == PT_LOAD &&
            (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
        {
            char where[64];
            std::snprintf(where, sizeof where, "%llu bytes", static_cast<unsigned long long>(size));
            SetError("%s is cut short: a loaded segment ends past its %s", path, where);
            return false;
        }
    }
    return true;
}

bool EndsWithNoCase(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}
} // namespace

// A null or empty folder brings back the default, which GetPluginFolder works out at its next
// call.
void SetPluginFolder(const char* folder)
{
    std::snprintf(s_pluginFolder, sizeof(s_pluginFolder), "%s", folder ? folder : "");
}

const char* GetPluginFolder()
{
    if (!s_pluginFolder[0])
        DefaultPluginFolder();
    return s_pluginFolder;
}

int32_t PluginPathForName(const char* name, char* path, uint32_t pathSize)
{
    if (!path || pathSize == 0)
        return 0;
    // Cleared first, so each failure below leaves an empty path for the caller.
    path[0] = '\0';
    if (!IsBareFileName(name))
    {
        SetError("level library name \"%s\" is not a plain file name%s", name ? name : "");
        return 0;
    }
    // "Tarvel01.dll" and "Tarvel01" both become "Tarvel01.so".
    std::string file = name;
    if (EndsWithNoCase(file, ".dll"))
        file.resize(file.size() - 4);
    file += ".so";

    std::filesystem::path folder = std::filesystem::absolute(GetPluginFolder());
    std::filesystem::path found = folder / file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(found, error))
    {
        // Data names come in any letter case; the plug-in files have one.
        found.clear();
        // Reached only when the exact spelling is not there. The first entry that matches without
        // regard to case wins, and a folder that cannot be listed yields no entries, so the name
        // ends as not found.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        {
            std::string candidate = entry.path().filename().string();
            if (strcasecmp(candidate.c_str(), file.c_str()) == 0 && entry.is_regular_file(error))
            {
                found = entry.path();
                break;
            }
        }
    }
    if (found.empty())
    {
        SetError("level library \"%s\" is not in the plug-in folder %s", name, folder.string().c_str());
        return 0;
    }
    std::string full = found.string();
    if (full.size() + 1 > pathSize)
    {
        SetError("level library path for \"%s\" is too long%s", name);
        return 0;
    }
    std::memcpy(path, full.c_str(), full.size() + 1);
    return 1;
}

ModuleHandle LoadLibraryA(const char* name)
{
    s_lastError[0] = '\0';
    char path[4096];
    if (!PluginPathForName(name, path, sizeof(path)))
        return nullptr;

    if (!WholePluginFile(path))
        return nullptr;
    // Loading a library may run its initialisers, and some change the
    // floating-point modes; the game's results depend on them staying put.
    std::fenv_t environment;
    std::fegetenv(&environment);
    // RTLD_NOW resolves function symbols here, so a missing one fails the load instead of a later
    // call. RTLD_LOCAL keeps a plug-in's exports from serving libraries loaded after it, so two
    // plug-ins may export the same names.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    std::fesetenv(&environment);
    if (!handle)
    {
        const char* why = dlerror();
        SetError("%s", why ? why : path);
        return nullptr;
    }
    ModuleRecord* module = TrackedNew<ModuleRecord>("LoadLibraryA", MEMCAT_DEFAULT).release();
    if (!module)
    {
        // Without a record nobody could release the library later, so it is closed at once.
        dlclose(handle);
        SetError("out of memory loading %s%s", path);
        return nullptr;
    }
    module->handle = handle;
    std::snprintf(module->path, sizeof(module->path), "%s", path);
    return module;
}

void* GetProcAddress(ModuleHandle module, const char* symbol)
{
    if (!module || !symbol)
        return nullptr;
    dlerror();
    void* address = dlsym(module->handle, symbol);
    if (!address)
        SetError("%s has no export %s", module->path, symbol);
    return address;
}

// The record is deleted even when dlclose fails, so the handle must not be used again whatever the
// answer is.
int32_t FreeLibrary(ModuleHandle module)
{
    if (!module)
        return 0;
    int result = dlclose(module->handle);
    TrackedDelete("FreeLibrary", module);
    return result == 0;
}

// Asks the loader which object holds the address, then compares that object with the module by
// load base or, failing that, by file name. An address in no loaded object, such as heap memory,
// gives 0.
int32_t ModuleContainsAddress(ModuleHandle module, const void* address)
{
    if (!module || !address)
        return 0;
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return 0;
    link_map* map = nullptr;
    if (dlinfo(module->handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return 0;
    return info.dli_fbase == reinterpret_cast<void*>(map->l_addr) ||
           (map->l_name && std::strcmp(map->l_name, info.dli_fname) == 0);
}

const char* ModuleLastError()
{
    return s_lastError;
}
