#include "app/DataTables.h"

#include "Screens/FlowMenus.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Catalog.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/files/RegistryKey.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "app/CommandLine.h"
#include "app/GameSystem.h"
#include "game/mission/Mission.h"
#include "game/stats/StatTables.h"
#include "platform/fs/PlatformFs.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"
#include "world/SwitchStats.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

// The menus' variant flag: the uniform choice and the language variant are one.
int32_t& g_USVariant = g_UniformVariant;
int32_t g_NarrowText = 0;

namespace
{
constexpr int FILE_CATEGORY = 15;
constexpr int32_t LANGUAGE_COUNT = 8;
constexpr const char* LANGUAGE_KEY = "SOFTWARE\\Hollinby\\Quillon II\\";

// Adapters from the loaders' own shapes to the table's.
template <int32_t (*Loader)(char*, int32_t)> int32_t Plain(char* text, int32_t length, int32_t, int32_t)
{
    return Loader(text, length);
}
int32_t Skins(char* text, int32_t length, int32_t set, int32_t kind)
{
    return loadCharSkinStats(text, length, set, kind);
}
int32_t Switches(char* text, int32_t length, int32_t fields, int32_t)
{
    return loadSwitchStats(text, length, fields);
}
int32_t UnitItems(char* text, int32_t length, int32_t humans, int32_t)
{
    return loadUnitItems(text, length, humans);
}

// Where a missing table was looked for: the working folder and each folder
// of the search path list.
std::string SearchedFolders()
{
    std::string folders = GetWorkDirectory();
    if (PathList list = GetActivePathList())
        for (int32_t i = 0; i < PATHLIST_SLOTS && list[i]; ++i)
            folders.append(", ").append(list[i]);
    return folders;
}

// Why the last load failed, for the start-up's report to the player.
char s_Failure[1024] = "";

__attribute__((format(printf, 1, 2))) void SetDataTablesFailure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_Failure, sizeof s_Failure, format, args);
    va_end(args);
    LogError("LoadDataTables", "%s", s_Failure);
}

// loadFile reads no empty file; an empty table is no table.
bool IsEmptyFile(const char* name)
{
    CFileCache2* file = FileOpen(name, 0);
    if (!file)
        return false;
    const int32_t size = FileGetSize(file);
    FileClose(file);
    return size == 0;
}
} // namespace

const DataTableEntry g_DataTables[DATA_TABLE_COUNT] = {
    {"Weaps.txt", Plain<loadWeaponStats>, 0, 0},
    {"Inven.txt", Plain<loadInventoryStats>, 0, 0},
    {"Props.txt", Plain<loadPropulsionStats>, 0, 0},
    {"HStat.txt", Plain<loadBaseHumanStats>, 0, 0},
    {"VStat.txt", Plain<loadBaseVehicleStats>, 0, 0},
    {"fNames.txt", Plain<loadFirstNames>, 0, 0},
    {"sNames.txt", Plain<loadSurnames>, 0, 0},
    {"CSkins_SAS_R.txt", Skins, 0, 0},
    {"CSkins_SAS_S.txt", Skins, 0, 1},
    {"CSkins_SAS_H.txt", Skins, 0, 2},
    {"CSkins_SAS_C.txt", Skins, 0, 3},
    {"CSkins_US_R.txt", Skins, 1, 0},
    {"CSkins_US_S.txt", Skins, 1, 1},
    {"CSkins_US_H.txt", Skins, 1, 2},
    {"CSkins_US_C.txt", Skins, 1, 3},
    {"ConnObjs.txt", Plain<loadConnectorObjectsStats>, 0, 0},
    {"Units.txt", Plain<loadHumanStats>, 0, 0},
    {"Vehicle.txt", Plain<loadVehicleStats>, 0, 0},
    {"featStat.txt", Plain<loadObjectStats>, 0, 0},
    {"Structs.txt", Plain<loadStructureStats>, 0, 0},
    {"Feats.txt", Plain<loadFeatureStats>, 0, 0},
    {"Doors.txt", Plain<loadDoorStats>, 0, 0},
    {"Targets.txt", Plain<loadTargetStats>, 0, 0},
    {"Switches.txt", Switches, 19, 0},
    {"UnitWpns.txt", UnitItems, 1, 0},
    {"HSkills.txt", Plain<loadHumanSkills>, 0, 0},
    {"VehWpns.txt", UnitItems, 0, 0},
    {"AlternativeVehicles.txt", Plain<loadAlternativeVehs>, 0, 0},
    {"ExMods.txt", Plain<loadExperienceModifiers>, 0, 0},
};

int32_t LoadDataTables()
{
    statsInit();
    return LoadDataTableList(g_DataTables, DATA_TABLE_COUNT);
}

int32_t LoadDataTableList(const DataTableEntry* entries, int32_t count)
{
    s_Failure[0] = 0;
    if (!g_pGlobalHeap)
    {
        SetDataTablesFailure("the Global Heap does not exist");
        return 0;
    }
    // The texts live in the Global Heap only while their loader reads them.
    int32_t position = g_pGlobalHeap->PushPosition();
    if (position < 0)
    {
        SetDataTablesFailure("no free position in the Global Heap");
        return 0;
    }
    // A missing table is named at once with the folders searched: a later
    // table that needs its records then refuses with the cause already said.
    std::string missing;
    for (int32_t i = 0; i < count; ++i)
    {
        const DataTableEntry& entry = entries[i];
        if (!FileExists(entry.fileName))
        {
            LogWarning("LoadDataTables", "%s: not found (searched %s); its table is left empty",
                       entry.fileName, SearchedFolders().c_str());
            missing.append(missing.empty() ? "" : ", ").append(entry.fileName);
            continue;
        }
        if (IsEmptyFile(entry.fileName))
        {
            LogWarning("LoadDataTables", "%s: empty; its table is left empty", entry.fileName);
            continue;
        }
        char* text = nullptr;
        int32_t length = 0;
        if (!loadFile(entry.fileName, &text, &length, g_pGlobalHeap, FILE_CATEGORY))
        {
            SetDataTablesFailure("%s: could not be read", entry.fileName);
            g_pGlobalHeap->PopToPosition(position);
            return 0;
        }
        if (!entry.loader(text, length, entry.first, entry.second))
        {
            if (missing.empty())
                SetDataTablesFailure("%s: its table was refused", entry.fileName);
            else
                SetDataTablesFailure("%s: its table was refused; not found before it: %s (searched %s)",
                                     entry.fileName, missing.c_str(), SearchedFolders().c_str());
            g_pGlobalHeap->PopToPosition(position);
            return 0;
        }
    }
    g_pGlobalHeap->PopToPosition(position);
    return 1;
}

const char* GetDataTablesFailure()
{
    return s_Failure;
}

void ReadLanguageSetting()
{
    uint32_t language = 0;
    CRegistryKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, LANGUAGE_KEY))
    {
        if (!key.ReadDWORD("Language", &language) || language >= LANGUAGE_COUNT)
            language = 0;
        key.Close();
    }
    if (g_pLocale)
    {
        g_NarrowText = 1;
        g_pLocale->m_CurrentLanguage = int32_t(language);
    }
    if (g_pSoundManager)
    {
        int32_t speech = (language >= 1 && language <= 4) ? int32_t(language) : (g_USVariant ? 6 : 0);
        g_pSoundManager->speechLanguage = uint32_t(speech);
    }
}

void SetupLanguage()
{
    ReadLanguageSetting();
    if (!IsOptionSet('j'))
        return;
    int32_t language;
    switch (GetOptionValue('j'))
    {
    case 'F':
        language = 1;
        break;
    case 'G':
        language = 2;
        break;
    case 'S':
        language = 3;
        break;
    case 'I':
        language = 4;
        break;
    default:
        return;
    }
    if (g_pLocale)
    {
        g_NarrowText = 1;
        g_pLocale->m_CurrentLanguage = language;
    }
    if (g_pSoundManager)
        g_pSoundManager->speechLanguage = uint32_t(language);
}

void SetLanguageVariant(int32_t flag)
{
    setLanguageVariant(flag);
}

namespace
{
constexpr const char* DEFAULT_CACHE = "Default.blf";

// The start-up's cache ("Default.blf", in the folder of the tables) is
// written only when it would hold texts and the one there is missing or older
// than a table it was read from (or than the catalog they came from): a
// read-only data folder works, a fresh cache is never rewritten, and a folder
// without the tables gets nothing.
bool DefaultCacheWanted()
{
    if (g_pLocale->GetStringCount() <= 0)
        return false;
    int64_t cacheTime = 0;
    if (!FsGetLastWriteTime(DEFAULT_CACHE, &cacheTime))
        return true;
    if ((GetFilingMode() & FILEMODE_READ_CATALOGS) && GetCurrentCatalog() &&
        IsFileNewer(GetCurrentCatalog()->GetPath(), DEFAULT_CACHE))
        return true;
    for (int32_t f = 0; f < g_pLocale->GetFileCount(); ++f)
    {
        const char* source = g_pLocale->GetFileName(f);
        const char* resolved = source ? ResolveFilePath(source, 0) : nullptr;
        if (resolved && IsFileNewer(resolved, DEFAULT_CACHE))
            return true;
    }
    return false;
}
} // namespace

void LoadLocalisation(const char* tableName, int32_t setup)
{
    if (setup == 1)
        SetupLanguage();
    if (!g_pLocale)
        return;
    auto start = std::chrono::steady_clock::now();
    // Catalogs are built from checked sources and read as they were built.
    int32_t trusted = (GetFilingMode() & (FILEMODE_READ_CATALOGS | FILEMODE_BUILD)) || IsOptionSet('r');
    int32_t replay = g_pMission ? g_pMission->m_Replay : 0;
    int32_t loaded = 0;
    if (!replay)
        loaded = g_pLocale->LoadCompiledBinary(tableName ? tableName : "Default", trusted ? 0 : 1);
    if (!loaded)
        g_pLocale->Release();
    g_pLocale->SetLocaleFile("GenStrs.loc", loaded ? 1 : 0);
    g_pLocale->SetLocaleFile("PCStrs.loc", 1);
    g_pLocale->SetLocaleFile("InvStrs.loc", 1);
    g_pLocale->SetLocaleFile("TitleStrs.loc", 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LogInfo("LoadLocalisation", "Load localisation : %.2f seconds", seconds);
    if (!tableName && DefaultCacheWanted())
        g_pLocale->SaveCompiledBinary("Default");
}
