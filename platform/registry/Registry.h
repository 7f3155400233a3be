#pragma once
// The settings store the game reaches through registry calls. Keys live in one
// text file, $XDG_CONFIG_HOME/QuillonII/registry.ini (XDG_CONFIG_HOME defaults
// to ~/.config), with one "[root\key path]" section per key and one
// "name"=type:data line per value. Every change rewrites the file atomically
// (temporary file, flush, rename). A file that cannot be read or parsed reads
// as an empty store, with a warning on stderr, and is kept aside as ".bad"
// before the first write replaces it. Temporary files that an interrupted
// write left (their writer no longer runs) are removed at the next load or
// save. Values hold up to 1 MiB and names up to 16383 characters; larger ones
// are refused when set, so that every line the store writes reads back.
//
// Key paths and value names compare without regard to case, as on Windows.

#include <cstdint>

struct RegistryKeyHandle;
using HKEY = RegistryKeyHandle*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002));

constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_WRITE_FAULT = 29;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_MORE_DATA = 234;

constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below root (or below another open key).
long RegOpenKeyExA(HKEY root, const char* subKey, uint32_t options, uint32_t access, HKEY* result);
// Opens the key, making it and every key above it when missing.
long RegCreateKeyExA(HKEY root, const char* subKey, uint32_t reserved, char* keyClass, uint32_t options,
                     uint32_t access, void* security, HKEY* result, uint32_t* disposition);
// data may be null to ask for the size. With a buffer smaller than the value,
// ERROR_MORE_DATA and the size needed are returned and nothing is copied.
long RegQueryValueExA(HKEY key, const char* valueName, uint32_t* reserved, uint32_t* type, uint8_t* data,
                      uint32_t* dataSize);
long RegSetValueExA(HKEY key, const char* valueName, uint32_t reserved, uint32_t type, const uint8_t* data,
                    uint32_t dataSize);
long RegCloseKey(HKEY key);

// Forgets what is held in memory; the next call reads the settings file again
// (its location is taken from the environment again too).
void RegistryReload();
// The settings file in use (after the first call that needed it).
const char* RegistryFilePath();
