#pragma once
// The stat tables of a folder loaded in the order the data table step uses,
// each file read whole with a zero after it, for tests and benchmarks that
// need the real loaders on real files. Missing files are skipped.

#include "Tessaro3/Base/Log.h"
#include "game/stats/StatTables.h"
#include "world/SwitchStats.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct StatTableFile
{
    const char* name;
    int32_t (*loader)(char* text, int32_t length);
};

// The rows of a table file (its lines that hold anything but white space).
inline uint32_t StatTableRows(const std::string& path)
{
    std::ifstream in(path);
    uint32_t rows = 0;
    for (std::string line; std::getline(in, line);)
        rows += line.find_first_not_of(" \t\r") != std::string::npos ? 1u : 0u;
    return rows;
}

inline const std::vector<StatTableFile>& StatTableFiles()
{
    static const std::vector<StatTableFile> files = {
        {"Weaps.txt", loadWeaponStats},
        {"Inven.txt", loadInventoryStats},
        {"Props.txt", loadPropulsionStats},
        {"HStat.txt", loadBaseHumanStats},
        {"VStat.txt", loadBaseVehicleStats},
        {"fNames.txt", loadFirstNames},
        {"sNames.txt", loadSurnames},
        {"CSkins_SAS_R.txt", [](char* t, int32_t n) { return loadCharSkinStats(t, n, 0, 0); }},
        {"CSkins_SAS_S.txt", [](char* t, int32_t n) { return loadCharSkinStats(t, n, 0, 1); }},
        {"CSkins_SAS_H.txt", [](char* t, int32_t n) { return loadCharSkinStats(t, n, 0, 2); }},
        {"CSkins_SAS_C.txt", [](char* t, int32_t n) { return loadCharSkinStats(t, n, 0, 3); }},
        {"CSkins_US_R.txt", [](char* t, int32_t n) { return loadCharSkinStats(t, n, 1, 0); }},
        {"CSkins_US_S.txt", [](char* t, int32_t n) { return loadCharSkinStats(t, n, 1, 1); }},
        {"CSkins_US_H.txt", [](char* t, int32_t n) { return loadCharSkinStats(t, n, 1, 2); }},
        {"CSkins_US_C.txt", [](char* t, int32_t n) { return loadCharSkinStats(t, n, 1, 3); }},
        {"ConnObjs.txt", loadConnectorObjectsStats},
        {"Units.txt", loadHumanStats},
        {"Vehicle.txt", loadVehicleStats},
        {"featStat.txt", loadObjectStats},
        {"Structs.txt", loadStructureStats},
        {"Feats.txt", loadFeatureStats},
        {"Doors.txt", loadDoorStats},
        {"Targets.txt", loadTargetStats},
        {"Switches.txt", [](char* t, int32_t n) { return loadSwitchStats(t, n, 19); }},
        {"UnitWpns.txt", [](char* t, int32_t n) { return loadUnitItems(t, n, 1); }},
        {"HSkills.txt", loadHumanSkills},
        {"VehWpns.txt", [](char* t, int32_t n) { return loadUnitItems(t, n, 0); }},
        {"AlternativeVehicles.txt", loadAlternativeVehs},
        {"ExMods.txt", loadExperienceModifiers},
    };
    return files;
}

// The bytes of a file, or empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads every table found in the folder from texts already read (one per file
// of StatTableFiles, empty for a missing one). The name of the first table
// whose loader refused goes to failed. 1 when all loaded.
inline int32_t LoadStatTableTexts(const std::vector<std::string>& texts, const char** failed = nullptr)
{
    statsInit();
    const std::vector<StatTableFile>& files = StatTableFiles();
    for (size_t i = 0; i < files.size() && i < texts.size(); ++i)
    {
        if (texts[i].empty())
            continue;
        // The loaders only read the text.
        if (!files[i].loader(const_cast<char*>(texts[i].c_str()), int32_t(texts[i].size())))
        {
            if (failed)
                *failed = files[i].name;
            return 0;
        }
    }
    return 1;
}

inline std::vector<std::string> ReadStatTableTexts(const std::string& folder)
{
    std::vector<std::string> texts;
    for (const StatTableFile& file : StatTableFiles())
        texts.push_back(ReadWholeFile(folder + "/" + file.name));
    return texts;
}
