/*
 * Holds one registry key at a time and reads or writes 4-byte values in it. Open and Create both
 * go through Attach and differ only in the function that yields the key and in the status left on
 * failure. Reading, writing and closing need a held key and otherwise answer 0 with STATUS_NO_KEY.
 */
#include "Tessaro3/Core/files/RegistryKey.h"

#include <cstring>

CRegistryKey::CRegistryKey() : m_root(nullptr), m_path(nullptr), m_key(nullptr), m_status(STATUS_NO_KEY) {}

CRegistryKey::~CRegistryKey()
{
    if (m_key)
        Close();
}

namespace
{
long OpenExisting(HKEY root, const char* path, HKEY* key)
{
    return RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, key);
}

long CreateOrOpen(HKEY root, const char* path, HKEY* key)
{
    // An existing key is opened and a missing one is made; the null last argument means that
    // nobody asks which of the two happened.
    return RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr);
}
} // namespace

int CRegistryKey::Open(HKEY root, const char* path)
{
    return Attach(root, path, OpenExisting, STATUS_OPEN_FAILED);
}

int CRegistryKey::Create(HKEY root, const char* path)
{
    return Attach(root, path, CreateOrOpen, STATUS_CREATE_FAILED);
}

int CRegistryKey::Attach(HKEY root, const char* path, long (*open)(HKEY root, const char* path, HKEY* key),
                         int32_t failStatus)
{
    // The old key goes first, so after a failed attempt the object holds no key at all.
    if (m_key)
        Close();
    m_root = root;
    m_path = path;
    HKEY key = nullptr;
    if (open(root, path, &key) != ERROR_SUCCESS)
    {
        m_status = failStatus;
        return 0;
    }
    m_key = key;
    m_status = STATUS_OK;
    return 1;
}

int CRegistryKey::ReadDWORD(const char* valueName, uint32_t* out)
{
    if (!m_key)
    {
        m_status = STATUS_NO_KEY;
        return 0;
    }
    uint8_t bytes[4];
    // Goes in as the room in bytes and comes back as the number of bytes stored, which the copy
    // below relies on.
    uint32_t size = sizeof(bytes);
    uint32_t type = 0;
    if (RegQueryValueExA(m_key, valueName, nullptr, &type, bytes, &size) != ERROR_SUCCESS)
    {
        m_status = STATUS_READ_FAILED;
        return 0;
    }
    // A value shorter than 4 bytes fills only its own bytes; the rest of out
    // keeps what it held, as the 4-byte read into out always did.
    memcpy(out, bytes, size);
    m_status = STATUS_OK;
    return 1;
}

int CRegistryKey::WriteDWORD(const char* valueName, uint32_t value)
{
    if (!m_key)
    {
        m_status = STATUS_NO_KEY;
        return 0;
    }
    uint8_t bytes[4];
    // The bytes keep the machine's own order, and ReadDWORD copies them back the same way.
    memcpy(bytes, &value, sizeof(bytes));
    if (RegSetValueExA(m_key, valueName, 0, REG_DWORD, bytes, sizeof(bytes)) != ERROR_SUCCESS)
    {
        m_status = STATUS_WRITE_FAILED;
        return 0;
    }
    m_status = STATUS_OK;
    return 1;
}

int CRegistryKey::Close()
{
    if (!m_key)
    {
        m_status = STATUS_NO_KEY;
        return 0;
    }
    RegCloseKey(m_key);
    // Cleared so that the destructor or a second Close does not close the handle again.
    m_key = nullptr;
    m_status = STATUS_OK;
    return 1;
}
