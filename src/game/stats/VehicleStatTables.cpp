// "Props.txt", "VStat.txt", "Vehicle.txt" and "AlternativeVehicles.txt".

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Base/TextScan.h"
#include "game/stats/StatLoading.h"
#include "game/stats/StatRowReader.h"
#include "game/stats/StatTables.h"

#include <cstring>

namespace
{
// Columns are numbered from 1 in the order of this string: three texts that end at a comma or an
// apostrophe, then an integer that loadPropulsionStats never asks for.
const char PROPULSION_FORMAT[] = "%[^','],%[^','],%[^','],%*d";
// The column numbers in loadBaseVehicleStats count the conversions here: texts are 1 and 13, the
// last run of floats is 21 to 32 and the gear count is 33. A conversion added in the middle shifts
// every number after it.
const char BASE_VEHICLE_FORMAT[] =
    "%[^','],%d,%d,%d,%d,%d,%f,%d,%f,%d,\t\t\t%d,%d,%[^','],%f,%f,%f,%d,%d,%d,%d,%f,%f,%"
    "f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d";
const char ALTERNATIVE_FORMAT[] = "%[^','],%[^','],%[^','],%*d";

inline bool IsSpace(char c)
{
    // The range '\t' to '\r' takes in tab, newline, vertical tab, form feed and carriage return,
    // so the '\r' of a Windows line end counts as space too.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Changes the text in place and only touches a to z; digits, punctuation and accented bytes stay
// as they are.
void UpperCase(char* text)
{
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = char(*text - 'a' + 'A');
}

// One white-space separated table row being read with the game's scanner.
struct VehicleRow
{
    uint32_t number; // 1-based
    // ReadVehicleRow hands its address to sscanf1, so each call continues where the one before
    // stopped.
    const char* cursor;

    // Copies a token into a fixed field (with the suffix), upper-cased when
    // asked; "-1" gives an empty field. 0 when it does not fit (reported).
    int32_t Name(char* field, uint32_t capacity, const char* token, const char* fieldName, const char* suffix,
                 bool upper) const
    {
        // The suffix is left off here, so an absent animation gives an empty field and not a bare
        // ".prs".
        if (strcmp(token, "-1") == 0)
        {
            field[0] = 0;
            return 1;
        }
        size_t length = strlen(token);
        size_t suffixLength = suffix ? strlen(suffix) : 0;
        // The 1 is for the closing zero: with ".prs" and a field of 16 bytes, 11 characters fit
        // (11 + 4 + 1) and 12 do not.
        if (length > CStatRowReader::NAME_LIMIT || length + suffixLength + 1 > capacity)
        {
            LogError("CStatRowReader", "Vehicle.txt row %u: %s \"%s\" is too long for its field", number,
                     fieldName, token);
            return 0;
        }
        memcpy(field, token, length + 1);
        // Upper-casing comes before the suffix is added, so "drive" with ".prs" becomes
        // "DRIVE.prs".
        if (upper)
            UpperCase(field);
        // The suffix starts on the zero copied with the token and brings its own zero.
        if (suffixLength)
            memcpy(field + length, suffix, suffixLength + 1);
        return 1;
    }
};

// Key 0 stands for no connector, which loadAlternativeVehs relies on when it compares two
// vehicles. The token is upper-cased in its own buffer first, to give the same key as
// connectorKeyFromName.
uint32_t UpperKey(char* token)
{
    if (strcmp(token, "-1") == 0)
        return 0;
    UpperCase(token);
    return HashName(token);
}

// Reads one row strictly in column order, since the cursor only moves forward: a read added,
// dropped or moved shifts all the later columns. Returns 0 when loading must stop.
int32_t ReadVehicleRow(VehicleRow& row, VehicleStats& v)
{
    char token[5][TEXTSCAN_WORD_SIZE];
    int32_t value = 0;
    sscanf1(&row.cursor, "%s,%s,%s,%s,%s,%d,", token[0], token[1], token[2], token[3], token[4], &value);
    v.statType = STAT_MACHINE;
    // A vehicle must have a model. Name would accept "-1" as an empty field, so it is refused here
    // first, without a message.
    if (strcmp(token[1], "-1") == 0)
        return 0;
    if (!row.Name(v.ModelName, sizeof v.ModelName, token[1], "ModelName", nullptr, false) ||
        !row.Name(v.DestroyedModelName, sizeof v.DestroyedModelName, token[2], "DestroyedModelName", nullptr,
                  false) ||
        !row.Name(v.textureName, sizeof v.textureName, token[3], "textureName", nullptr, false))
        return 0;
    // The name must be set before the base stat look-up, because the error message there prints
    // v.name.
    if (!setStatName(v, token[0]))
        return 0;
    // The base table has to be loaded by now, and the comparison is case-sensitive.
    v.baseStats = findBaseVehicleStats(token[4]);
    if (!v.baseStats)
    {
        ReportError("loadVehicleStats: Invalid base stat %s for Vehicle %s", token[4], v.name);
        return 0;
    }
    v.experiencePoints = int16_t(value);
    // The columns are grouped by kind, not by seat: all seat connectors, then all exits, embark
    // animations, disembark animations and seat values. Each group has VEHICLE_SEATS columns
    // whatever the crew size. token[0] is reused throughout, which is fine because setStatName has
    // made its own copy of the name.
    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
    {
        sscanf1(&row.cursor, "%s,", token[0]);
        v.seatConnectorKeys[seat] = UpperKey(token[0]);
    }
    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
    {
        sscanf1(&row.cursor, "%s,", token[0]);
        v.exitConnectorKeys[seat] = UpperKey(token[0]);
    }
    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
    {
        sscanf1(&row.cursor, "%s,", token[0]);
        if (!row.Name(v.embarkAnimNames[seat], sizeof v.embarkAnimNames[seat], token[0], "embarkAnimName",
                      ".prs", true))
            return 0;
    }
    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
    {
        sscanf1(&row.cursor, "%s,", token[0]);
        if (!row.Name(v.disembarkAnimNames[seat], sizeof v.disembarkAnimNames[seat], token[0],
                      "disembarkAnimName", ".prs", true))
            return 0;
    }
    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
    {
        sscanf1(&row.cursor, "%d,", &value);
        v.seatValues[seat] = int16_t(value);
    }
    int32_t tail = 0;
    int32_t slots = 0;
    float range = 0.0f;
    sscanf1(&row.cursor, "%s,%s,%s,%d,%d,%f", token[0], token[1], token[2], &tail, &slots, &range);
    if (!row.Name(v.destructionEffectName, sizeof v.destructionEffectName, token[0], "destructionEffectName",
                  nullptr, false))
        return 0;
    // Labels are keyed with HashString on the text as written, unlike the connectors, which use
    // HashName on upper-cased text. "-1" gives 0.
    v.driverLabelId = strcmp(token[1], "-1") == 0 ? 0 : HashString(token[1]);
    v.passengerLabelId = strcmp(token[2], "-1") == 0 ? 0 : HashString(token[2]);
    v.tailFlag = tail != 0;
    v.weaponSlotCount = uint8_t(slots);
    // Scaled by 100 on loading, so 2.5 in the table is stored as 250.
    v.boardingRange = range * 100.0f;
    return 1;
}
} // namespace

// The lambda fills one record from the reader's current row, and returning false stops the load.
// This table must be built before loadBaseVehicleStats, which looks propulsions up by name.
int32_t loadPropulsionStats(char* text, int32_t length)
{
    CStatRowReader r("Props.txt", text, StatLength(length), PROPULSION_FORMAT);
    return LoadStatRows(
        r, "statsAllocPropulsion", nullptr, g_PropulsionStats, g_NumPropulsionStats,
        [&](PropulsionStats& p)
        {
            if (!r.CopyName(p.PropulsionName, sizeof p.PropulsionName, 1, "PropulsionName", nullptr, 0) ||
                !r.CopyName(p.SoundBankName, sizeof p.SoundBankName, 3, "SoundBankName", nullptr, 0))
                return false;
            // An unknown word does not fail inside the look-up but comes back as a type of its
            // own, so it has to be tested for here.
            p.propulsionType = propulsionTypeFromName(r.Text(2));
            if (p.propulsionType == PROPULSION_INVALID)
            {
                ReportError("loadPropulsionStats: Invalid Prop type for %s", p.PropulsionName);
                return false;
            }
            return true;
        });
}

int32_t loadBaseVehicleStats(char* text, int32_t length)
{
    CStatRowReader r("VStat.txt", text, StatLength(length), BASE_VEHICLE_FORMAT);
    return LoadStatRows(
        r, "loadBaseVehicleStats", "loadBaseVehicleStats - Out of memory", g_BaseVehicleStats,
        g_NumBaseVehicleStats,
        [&](BaseVehicleStats& b)
        {
            if (!r.CopyName(b.name, sizeof b.name, 1, "name", nullptr, 0))
                return false;
            b.maxHealth = uint16_t(r.Int(2));
            b.frontArmour = int16_t(r.Int(3));
            b.sideArmour = int16_t(r.Int(4));
            b.rearArmour = int16_t(r.Int(5));
            b.mount1YawArc = int16_t(r.Int(6));
            b.column7 = r.Float(7) * 100.0f;
            b.mount2YawArc = int16_t(r.Int(8));
            b.column9 = r.Float(9) * 100.0f;
            b.column10Flag = r.Int(10) != 0;
            b.column11 = int16_t(r.Int(11));
            // The crew size is cut to its byte before the limit is applied, so no
            // value from the table can give more seats than the records have.
            b.crewSize = uint8_t(r.Int(12));
            // A column of 260 has become 4 by now and passes, while -1 has become 255 and is
            // limited. An excess is reported but does not stop the load.
            if (b.crewSize > VEHICLE_SEATS)
            {
                ReportError(
                    "loadBaseVehicleStats: Unhandled crew size for vehicle \t\t\t\tstat %s - limiting to %d",
                    b.name, VEHICLE_SEATS);
                b.crewSize = VEHICLE_SEATS;
            }
            // A vehicle may have no propulsion, and then the field is not written. A name that is
            // given but not found stops the load.
            if (!r.IsNone(13))
            {
                b.propulsion = findPropulsionStats(r.Text(13));
                if (!b.propulsion)
                {
                    ReportError("loadBaseVehicleStats: Invalid propulsion name %s", r.Text(13));
                    return false;
                }
            }
            b.column14 = r.Float(14);
            b.column15 = r.Float(15);
            b.column16 = r.Float(16);
            b.mount1PitchLimit1 = int16_t(r.Int(17));
            b.mount1PitchLimit2 = int16_t(r.Int(18));
            b.mount2PitchLimit1 = int16_t(r.Int(19));
            b.mount2PitchLimit2 = int16_t(r.Int(20));
            // Each offset has three neighbouring columns: the eye takes 21 to 23 and the aim 24 to
            // 26.
            for (int32_t k = 0; k < 3; ++k)
            {
                b.cameraEyeOffset[k] = r.Float(21 + k) * 100.0f;
                b.cameraAimOffset[k] = r.Float(24 + k) * 100.0f;
            }
            b.engineSoundRange = r.Float(27) * 100.0f;
            // Every gear column is read, even those beyond gearCount. They start at 28 and the
            // count is in 33, so VEHICLE_GEARS cannot exceed 5 without a change to the format and
            // the column numbers.
            for (int32_t k = 0; k < VEHICLE_GEARS; ++k)
                b.gearValues[k] = r.Float(28 + k) * 100.0f;
            b.gearCount = uint8_t(r.Int(33));
            if (b.gearCount > VEHICLE_GEARS)
            {
                ReportError("loadBaseVehicleStats: Too many gears for stat %s - max %d", b.name,
                            VEHICLE_GEARS);
                b.gearCount = VEHICLE_GEARS;
            }
            return true;
        });
}

int32_t loadVehicleStats(char* text, int32_t length)
{
    // The game's scanner reads up to a zero, so it is given a copy that surely
    // ends in one.
    const uint32_t size = StatLength(length);
    // One row is counted for each newline, so the table can be allocated once at its full size
    // before any row is read.
    uint32_t rows = 0;
    for (uint32_t i = 0; i < size; ++i)
        rows += text[i] == '\n';
    TrackedArray<char> copy = TrackedNewArray<char>("loadVehicleStats", MEMCAT_DEFAULT, size_t(size) + 1);
    if (!copy || !AllocateStatTable("loadVehicleStats", rows, g_VehicleStats, g_NumVehicleStats))
    {
        ReportError("loadVehicleStats - Out of memory");
        return 0;
    }
    memcpy(copy.get(), text, size);
    const char* start = copy.get();
    // The text ends at its first zero. If a zero stood in the middle, the rows counted after it
    // would be refused below as blank.
    const char* end = start + strlen(start);
    const char* rowStart = start;
    for (uint32_t i = 0; i < rows; ++i)
    {
        VehicleRow row{i + 1, rowStart};
        const char* lineEnd = static_cast<const char*>(memchr(rowStart, '\n', size_t(end - rowStart)));
        const char* p = rowStart;
        // Looks for anything but white space before the line end. Without this test the scanner
        // would skip a blank line and fill the record from the following row.
        while (p < (lineEnd ? lineEnd : end) && IsSpace(*p))
            ++p;
        if (rowStart >= end || p == (lineEnd ? lineEnd : end))
        {
            LogError("CStatRowReader", "Vehicle.txt row %u: blank line", row.number);
            return 0;
        }
        if (!ReadVehicleRow(row, g_VehicleStats[i]))
            return 0;
        // The scanner passes the white space after the last column, line ends
        // included, so the row ends at the first newline after the row's last
        // character, not after the cursor (which may stand on the next row).
        const char* last = row.cursor;
        // If the row ends "2.5\r\n" and the next starts "Tank", the cursor may stand on the T.
        // Stepping back over the white space ends just after the 5, the search finds that row's
        // own newline, and the next row starts at the T. Searching from the T would lose the Tank
        // row.
        while (last > rowStart && IsSpace(last[-1]))
            --last;
        const char* newline = static_cast<const char*>(memchr(last, '\n', size_t(end - last)));
        rowStart = newline ? newline + 1 : end;
    }
    return 1;
}

// Links records that loadVehicleStats has already built, and stores plain pointers into
// g_VehicleStats, so that table must stay in place afterwards. Links made by earlier rows remain
// when a later row fails.
int32_t loadAlternativeVehs(char* text, int32_t length)
{
    CStatRowReader r("AlternativeVehicles.txt", text, StatLength(length), ALTERNATIVE_FORMAT);
    while (r.GetRowNumber() < r.GetRowCount())
    {
        if (!r.NextRow())
            return 0;
        uint32_t key = HashName(r.Text(1));
        VehicleStats* vehicle = nullptr;
        // Stops at the first record whose key matches; records without a name are passed over.
        for (uint32_t i = 0; g_VehicleStats && i < g_NumVehicleStats && !vehicle; ++i)
            if (g_VehicleStats[i].name && HashName(g_VehicleStats[i].name) == key)
                vehicle = &g_VehicleStats[i];
        if (!vehicle)
        {
            ReportError("loadAlternativeVehs:Invalid Vehicle Stat %s", r.Text(1));
            return 0;
        }
        VehicleStats* alternative = findVehicleStats(r.Text(2));
        if (!alternative)
        {
            ReportError("loadAlternativeVehs:Invalid Alternative Vehicle Stat %s", r.Text(2));
            return 0;
        }
        int32_t side = sideFromName(r.Text(3));
        // sideFromName also gives 0 for a word it does not know, so a misspelt side ends here with
        // the same message.
        if (side == 0)
        {
            ReportError("loadAlternativeVehs:Shouldn't be setting SAS as an alternative");
            return 0;
        }
        if (!vehicle->baseStats || !alternative->baseStats ||
            vehicle->baseStats->crewSize != alternative->baseStats->crewSize)
        {
            ReportError("loadAlternativeVehs:Number of crew must match for both vehicles - %s", r.Text(1));
            return 0;
        }
        // Only the presence of a connector has to agree, seat by seat; the keys themselves may
        // differ. A seat with an exit on one vehicle and none on the other is refused.
        for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
        {
            if ((vehicle->seatConnectorKeys[seat] == 0) != (alternative->seatConnectorKeys[seat] == 0) ||
                (vehicle->exitConnectorKeys[seat] == 0) != (alternative->exitConnectorKeys[seat] == 0))
            {
                ReportError("loadAlternativeVehs:Connectors for both vehicles must match- %s", r.Text(1));
                return 0;
            }
        }
        if (vehicle->weaponSlotCount != alternative->weaponSlotCount)
        {
            ReportError("loadAlternativeVehs:Number of weapons must match for both vehicles - %s", r.Text(1));
            return 0;
        }
        // Side 0 has been refused, so the array starts at side 1: side 1 is stored in
        // alternatives[0]. A later row for the same vehicle and side replaces the earlier one.
        vehicle->alternatives[side - 1] = alternative;
    }
    return 1;
}
