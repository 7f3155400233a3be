#pragma once
// The filing system's mode, the three catalog slots and the data-file object.
//
// Slot 0 "catalog.dat" serves movies and shell stages, slot 1 ("mission.dat"
// by default) the front end or the level being played, slot 2 "chardata.dat"
// (the character catalog) the stat tables, environment objects and textures.

#include <cstdint>
#include <cstdio>

class CCatalog;
class CFileCache2;

// Mode word bits.
constexpr uint32_t FILEMODE_READ_CATALOGS = 0x01;
constexpr uint32_t FILEMODE_BUILD = 0x02;
constexpr uint32_t FILEMODE_TREE_COPY = 0x04;
constexpr uint32_t FILEMODE_LOG = 0x08;
constexpr uint32_t FILEMODE_PLAIN_ACCESS = 0x10;
constexpr uint32_t FILEMODE_REUSED_ENTRY = 0x20;
constexpr uint32_t FILEMODE_TREE_COPY_FLAT = 0x80;

constexpr int CATALOG_SLOT_COUNT = 3;
constexpr int CATALOG_CHARACTER_ID = 2;
constexpr int32_t FILE_CACHE_BLOCK_SIZE = 32768;

// Makes the data-file object with the given mode (InitialiseFileCaches in
// app/FileCachesStartup.h takes it from the command line).
void InitialiseFileCachesMode(uint32_t mode);
void ShutdownFilingSystem();

uint32_t GetFilingMode();
int IsCatalogBuildMode();
void BeginPlainFileAccess();
void EndPlainFileAccess();

// Makes slot id current and opens it. Returns 1; 0 for a bad id, or when
// reading catalogs and the catalog cannot be read (the slot is still current,
// with an empty table, so that the caller's CloseCatalog stays paired).
int OpenCatalog(int id, const char* fileName, int reopen, int reuse);
// Returns the id that was current, or -1 when none was.
int CloseCatalog();
int ReopenCatalog(int id);
void FlushCatalogHeader();
int IsCatalogOpen();
int GetCurrentCatalogId();
CCatalog* GetCurrentCatalog();
CCatalog* GetCatalogSlot(int id);

int CatalogFindFile(const char* name);
// The name without drive and folders, in a buffer its next call overwrites.
const char* GetCatalogEntryName(const char* name);
// Copies a zero-terminated text; returns the address after the source's zero.
const char* CopyStringAdvance(const char* source, char* destination);

// The data-file object, made on first use when the engine has not made it.
CFileCache2* GetFileCache();
// The data-file object when no file is open in it and the name opens; else null.
CFileCache2* OpenCachedFile(const char* name);

// Creates (or, with append, opens at its end) the copy of a data file in the
// "leveldata" tree; null when it cannot be made.
FILE* CopyFileToCatalogTree(const char* name, int append, int flat);

// Appends a line to "cata.log", emptying it first on its first use in the run.
void CatalogLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Internal to the file layer: the mode word itself.
void SetFilingModeBits(uint32_t set, uint32_t clear);
