#pragma once
// Loose files are read while the holder lives, whatever a program run earlier
// in this process left the filing mode at; the catalog bit comes back after.

#include "Tessaro3/Core/files/FilingSystem.h"

class LooseFilesMode
{
public:
    LooseFilesMode() : m_saved(GetFilingMode()) { SetFilingModeBits(0, FILEMODE_READ_CATALOGS); }
    ~LooseFilesMode() { SetFilingModeBits(m_saved & FILEMODE_READ_CATALOGS, FILEMODE_READ_CATALOGS); }
    LooseFilesMode(const LooseFilesMode&) = delete;
    LooseFilesMode& operator=(const LooseFilesMode&) = delete;

private:
    uint32_t m_saved;
};
