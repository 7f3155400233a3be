#pragma once
// One open key of the settings registry. Every operation answers 1 or 0 and
// leaves its outcome in the status, so that callers can keep their defaults for
// values that cannot be read.

#include "platform/registry/Registry.h"

#include <cstdint>

class CRegistryKey
{
public:
    enum Status : int32_t
    {
        STATUS_OK = 1,
        STATUS_NO_KEY = -1,
        STATUS_OPEN_FAILED = -2,
        STATUS_CREATE_FAILED = -3,
        STATUS_READ_FAILED = -4,
        STATUS_WRITE_FAILED = -5,
    };

    CRegistryKey();
    virtual ~CRegistryKey();

    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // The path is kept, not copied: it must outlive the key.
    int Open(HKEY root, const char* path);
    int Create(HKEY root, const char* path);
    // Stores the value's first 4 bytes whatever its type; out is untouched on failure.
    int ReadDWORD(const char* valueName, uint32_t* out);
    int WriteDWORD(const char* valueName, uint32_t value);
    int Close();

    int32_t GetStatus() const { return m_status; }
    int IsOpen() const { return m_key != nullptr; }

private:
    // Open and Create: closes the held key, then takes the one open yields,
    // leaving failStatus when it yields none.
    int Attach(HKEY root, const char* path, long (*open)(HKEY root, const char* path, HKEY* key),
               int32_t failStatus);

    HKEY m_root;
    const char* m_path;
    HKEY m_key;
    int32_t m_status;
};
