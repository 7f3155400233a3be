#pragma once
// The readers under test take file names, so each input is written to a
// scratch file of this process first (in /dev/shm when there is one, to keep
// the disk out of the loop) and removed when the process ends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

class FuzzScratchFile
{
public:
    explicit FuzzScratchFile(const char* suffix)
    {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : getenv("TMPDIR");
        if (!folder || !*folder)
            folder = "/tmp";
        snprintf(m_path, sizeof(m_path), "%s/q2fuzz-%ld-%s", folder, long(getpid()), suffix);
    }
    ~FuzzScratchFile() { remove(m_path); }

    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

    // Replaces the file's bytes; false when it could not be written whole.
    bool Write(const uint8_t* data, size_t size) const
    {
        FILE* file = fopen(m_path, "wb");
        if (!file)
            return false;
        bool whole = fwrite(data, 1, size, file) == size;
        return fclose(file) == 0 && whole;
    }

    const char* Path() const { return m_path; }

private:
    char m_path[512];
};
