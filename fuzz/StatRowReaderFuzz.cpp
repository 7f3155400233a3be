// The stat tables' row reader: the first byte picks a table loader (every
// comma-separated table, the white-space separated vehicle table and the skin
// tables), the rest is the table's text. The tables a loader looks names up
// in are the ones earlier inputs left, released every few runs.

#include "Tessaro3/Base/Log.h"
#include "game/stats/StatRowReader.h"
#include "game/stats/StatTables.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void Silent(LogSeverity, const char*, const char*, void*) {}

using Loader = int32_t (*)(char*, int32_t);

int32_t SkinLoader(char* text, int32_t length)
{
    return loadCharSkinStats(text, length, int32_t(length % 2), int32_t(length % 4));
}
int32_t SoldierItems(char* text, int32_t length)
{
    return loadUnitItems(text, length, 1);
}
int32_t VehicleItems(char* text, int32_t length)
{
    return loadUnitItems(text, length, 0);
}

const Loader LOADERS[] = {
    loadWeaponStats,    loadInventoryStats,   loadPropulsionStats,
    loadBaseHumanStats, loadBaseVehicleStats, loadFirstNames,
    loadSurnames,       SkinLoader,           loadConnectorObjectsStats,
    loadHumanStats,     loadVehicleStats,     loadObjectStats,
    loadStructureStats, loadFeatureStats,     loadDoorStats,
    loadTargetStats,    SoldierItems,         loadHumanSkills,
    VehicleItems,       loadAlternativeVehs,  loadExperienceModifiers,
};
constexpr size_t LOADER_COUNT = sizeof LOADERS / sizeof LOADERS[0];
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogSetSink(Silent, nullptr);
    statsInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static uint32_t runs = 0;
    if (size < 1 || size > 65536)
        return 0;
    // The loaders are handed the text with its zero, as whole-file loads give it.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The loaders of tables with a record per row (the first sixteen but the
    // connector objects) make their table afresh, so the tables go first; the
    // others write into what earlier inputs loaded.
    size_t which = data[0] % LOADER_COUNT;
    if (++runs % 64 == 0 || (which < 16 && which != 8))
        statsShutDown();
    LOADERS[which](text.data(), int32_t(text.size()));

    // The reader itself, over every row, with a format of every conversion.
    CStatRowReader reader("Fuzz.txt", text.data(), uint32_t(text.size()), "%[^','],%d, \t%f,%*d,%[^','],%d");
    while (reader.GetRowNumber() < reader.GetRowCount())
    {
        if (!reader.NextRow())
            break;
        char field[36];
        reader.CopyName(field, sizeof field, 1, "name", ".sbk");
    }
    return 0;
}
