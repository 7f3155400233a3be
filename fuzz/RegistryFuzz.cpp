// The settings file ("registry.ini"): the input is the file. It is loaded,
// then a value is written and the store read back from the file it wrote:
// whatever the input held, every value the store writes must read back the
// same (a mismatch aborts the run as a crash).

#include "platform/registry/Registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string g_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp";
    const std::string config = std::string(folder) + "/q2fuzz-" + std::to_string(getpid()) + "-config";
    mkdir(config.c_str(), 0700);
    mkdir((config + "/QuillonII").c_str(), 0700);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    g_file = config + "/QuillonII/registry.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = fopen(g_file.c_str(), "wb");
    if (!file)
        return 0;
    const bool whole = fwrite(data, 1, size, file) == size;
    if (fclose(file) != 0 || !whole)
        return 0;
    RegistryReload();

    // Whatever loaded is looked at: a key the file may name and its values.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Hollinby\\Quillon II", 0, KEY_ALL_ACCESS, &key) ==
        ERROR_SUCCESS)
    {
        uint8_t value[64];
        for (const char* name : {"", "Language", "A"})
        {
            uint32_t length = sizeof(value);
            RegQueryValueExA(key, name, nullptr, nullptr, value, &length);
        }
        RegCloseKey(key);
    }

    // A value made of the input's first bytes, under a name made of them too.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    const size_t taken = size < 300 ? size : 300;
    std::string name(reinterpret_cast<const char*>(data), taken < 40 ? taken : 40);
    name = name.substr(0, strnlen(name.c_str(), name.size()));
    const bool set = RegSetValueExA(key, name.c_str(), 0, REG_BINARY, data, uint32_t(taken)) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!set)
        return 0;
    RegistryReload();
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Fuzz", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        abort();
    uint8_t back[300];
    uint32_t length = sizeof(back);
    if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, back, &length) != ERROR_SUCCESS ||
        length != taken || memcmp(back, data, taken) != 0)
        abort();
    RegCloseKey(key);
    return 0;
}
