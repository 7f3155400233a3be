#pragma once
// The game's data tables, read once at start-up in a fixed order; the
// language from the registry and option j; the locale's string tables for
// the front end, a movie or a level.

#include <cstdint>

// One table file and its loader. Loaders take the text, its length and the
// two extra arguments of the table (unused ones are 0).
struct DataTableEntry
{
    const char* fileName;
    int32_t (*loader)(char* text, int32_t length, int32_t first, int32_t second);
    int32_t first;
    int32_t second;
};

constexpr int32_t DATA_TABLE_COUNT = 29;
// The game's tables in the order they are read.
extern const DataTableEntry g_DataTables[DATA_TABLE_COUNT];

// The US-variant flag, and whether the locale's loading texts take their
// narrow form (set once the language was chosen here).
extern int32_t& g_USVariant;
extern int32_t g_NarrowText;

// 1 when every present table loaded, 0 when a loader failed (it has said why).
int32_t LoadDataTables();
// The same over a list of the caller's.
int32_t LoadDataTableList(const DataTableEntry* entries, int32_t count);
// Why the last load answered 0 (the table and the reason); empty after a load
// that succeeded.
const char* GetDataTablesFailure();
void ReadLanguageSetting();
void SetupLanguage();
void SetLanguageVariant(int32_t flag);
void LoadLocalisation(const char* tableName, int32_t setup);
