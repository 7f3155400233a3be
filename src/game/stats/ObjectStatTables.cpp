// "featStat.txt", "Structs.txt", "Feats.txt", "Doors.txt" and "Targets.txt".

#include "Tessaro3/Core/SystemFunctions.h"
#include "game/stats/StatLoading.h"
#include "game/stats/StatRowReader.h"
#include "game/stats/StatTables.h"

namespace
{
// Turns the comma-separated text of five tables into arrays of records held in globals. Each
// loader gives a row reader its text and a scan format, and LoadStatRows allocates one cleared
// record per row and calls the loader's lambda to fill it. A lambda that returns false ends the
// load with 0, but the table and its full count stay set, with the later records still cleared.
// Structure and feature rows look up an object stat by name, so the object table has to be loaded
// before those two. Column numbers in the lambdas count from 1 and must match the order of the
// conversions in the formats.
const char OBJECT_FORMAT[] = "%[^','],%d,%d,%f,%d";
// The bracket conversion reads up to the next comma or apostrophe and needs at least one
// character. The tabs match any run of white space, even none, so they don't count as a column.
const char FEATURE_FORMAT[] = "%[^','],%[^','],%[^','],%[^','],\t\t\t%[^','],%[^','],%d,%[^','],%d";
const char STRUCTURE_FORMAT[] = "%[^','],%[^','],%[^','],%[^','],\t\t\t%[^','],%[^','],%d";
const char DOOR_FORMAT[] = "%[^','],%[^','],%[^','],%[^','],%[^','],\t\t%f,%f,%f,%f,%f,%f,%d,%d,%f,%f,%f";
const char TARGET_FORMAT[] = "%[^','],%[^','],%[^','],%f,%f,%f,%f,%f,%f,%d,%d,%f,%f,%f";

// The name, type and the three resource names every object head takes from
// columns 1 to 4 (texture: textureColumn, 0 for none). 0 stops the load.
int32_t ReadHead(CStatRowReader& r, StatHead& head, int32_t type, int32_t textureColumn)
{
    // The name goes in first, and each later step runs only if the one before it succeeded.
    if (!setStatName(head, r.HoldName(1, "Name")))
        return 0;
    head.statType = type;
    if (!setStatModelName(&head, r, 2) || !setStatDestroyedModelName(&head, r, 3))
        return 0;
    // With textureColumn 0 the test ends here with 1 and no column is read as a texture. Targets
    // rely on this, because their column 4 is already a number.
    return textureColumn == 0 || setStatTextureName(&head, r, textureColumn);
}
} // namespace

// Fills the records that structures and features refer to by name, one per row.
int32_t loadObjectStats(char* text, int32_t length)
{
    CStatRowReader r("featStat.txt", text, StatLength(length), OBJECT_FORMAT);
    return LoadStatRows(r, "loadObjectStats", "loadObjectStats - Out of memory", g_ObjectStats,
                        g_NumObjectStats,
                        [&](ObjectStats& o)
                        {
                            if (!r.CopyName(o.name, sizeof o.name, 1, "StatName", nullptr, 0))
                                return false;
                            // The cast keeps the low 16 bits, so the file's values have to stay
                            // within 0 to 65535.
                            o.maxHealth = uint16_t(r.Int(2));
                            o.armour = int16_t(r.Int(3));
                            // Stored at a hundred times the file's figure: 2.5 in column 4 becomes
                            // 250.
                            o.explosionRadius = r.Float(4) * 100.0f;
                            o.explosionDamage = uint16_t(r.Int(5));
                            return true;
                        });
}

// Each structure keeps a pointer to its object stat, found by the name in column 5. A name that
// isn't found stops the whole load instead of leaving a structure without one.
int32_t loadStructureStats(char* text, int32_t length)
{
    CStatRowReader r("Structs.txt", text, StatLength(length), STRUCTURE_FORMAT);
    return LoadStatRows(r, "loadStructureStats", "Structure Stats - Out of memory", g_StructureStats,
                        g_NumStructureStats,
                        [&](StructureStats& s)
                        {
                            if (!setStatName(s, r.HoldName(1, "Name")))
                                return false;
                            s.statType = STAT_BUILDING;
                            s.objectStats = findObjectStats(r.Text(5));
                            if (!s.objectStats)
                            {
                                // The structure's own name is set before the look-up, so the
                                // message can already show it.
                                ReportError("Invalid Object Stat %s for Structure %s", r.Text(5), s.name);
                                return false;
                            }
                            // The chain stops at the first name that fails, and the columns after
                            // it are not taken over.
                            if (!setStatModelName(&s, r, 2) || !setStatDestroyedModelName(&s, r, 3) ||
                                !setStatTextureName(&s, r, 4) ||
                                !r.CopyName(s.destructionEffectName, sizeof s.destructionEffectName, 6,
                                            "destructionEffectName"))
                                return false;
                            s.experiencePoints = int16_t(r.Int(7));
                            return true;
                        });
}

// Works as the structure loader does, with one more check: the word in column 6 must name a known
// feature type. Either failed look-up stops the load.
int32_t loadFeatureStats(char* text, int32_t length)
{
    CStatRowReader r("Feats.txt", text, StatLength(length), FEATURE_FORMAT);
    return LoadStatRows(r, "loadFeatureStats", "Feature Stats - Out of memory", g_FeatureStats,
                        g_NumFeatureStats,
                        [&](FeatureStats& f)
                        {
                            if (!setStatName(f, r.HoldName(1, "FeatureName")))
                                return false;
                            f.statType = STAT_FEATURE;
                            f.objectStats = findObjectStats(r.HoldName(5, "StatName"));
                            if (!f.objectStats)
                            {
                                ReportError("Invalid Object Stat %s for Feature %s", r.Text(5), f.name);
                                return false;
                            }
                            // FEATURE_UNKNOWN is the answer for a word that matches no type, so it
                            // is never kept in a table that loaded fully.
                            f.featureType = featureTypeFromName(r.Text(6));
                            if (f.featureType == FEATURE_UNKNOWN)
                            {
                                ReportError("Invalid Feature type for record %s", r.Text(5));
                                return false;
                            }
                            if (!setStatModelName(&f, r, 2) || !setStatDestroyedModelName(&f, r, 3) ||
                                !setStatTextureName(&f, r, 4) ||
                                !r.CopyName(f.destructionEffectName, sizeof f.destructionEffectName, 8,
                                            "destructionEffectName"))
                                return false;
                            f.experiencePoints = int16_t(r.Int(7));
                            f.column9 = uint8_t(r.Int(9));
                            return true;
                        });
}

// Doors need no other table. Their head comes from columns 1 to 4 through ReadHead, the sound bank
// from column 5 and the numbers from columns 6 to 16.
int32_t loadDoorStats(char* text, int32_t length)
{
    CStatRowReader r("Doors.txt", text, StatLength(length), DOOR_FORMAT);
    return LoadStatRows(
        r, "loadDoorStats", "Door Stats - Out of memory", g_DoorStats, g_NumDoorStats,
        [&](DoorStats& d)
        {
            if (!ReadHead(r, d, STAT_DOOR, 4) ||
                !r.CopyName(d.SoundBankName, sizeof d.SoundBankName, 5, "SoundBankName", ".sbk"))
                return false;
            // Three vectors are filled side by side, one axis per pass. With k = 1 the pass reads
            // columns 7, 10 and 15. Columns 12 and 13 are whole numbers and are read after the
            // loop.
            for (int32_t k = 0; k < 3; ++k)
            {
                d.poseOffset[k] = r.Float(6 + k);
                d.rotationOffset[k] = r.Float(9 + k);
                // Only the pivot is scaled by 100; the pose and rotation offsets keep the file's
                // figures.
                d.pivotOffset[k] = r.Float(14 + k) * 100.0f;
            }
            d.initialFlags = r.Int(12);
            d.moveTimeMs = r.Int(13);
            return true;
        });
}

// A target row has no texture or sound bank, so its numbers begin at column 4.
int32_t loadTargetStats(char* text, int32_t length)
{
    CStatRowReader r("Targets.txt", text, StatLength(length), TARGET_FORMAT);
    return LoadStatRows(r, "loadTargetStats", "Target Stats - Out of memory", g_TargetStats, g_NumTargetStats,
                        [&](TargetStats& t)
                        {
                            if (!ReadHead(r, t, STAT_TARGET, 0))
                                return false;
                            // As for doors, one axis per pass: k = 2 reads columns 6, 9 and 14.
                            // Here the third vector is kept unscaled, unlike a door's pivot.
                            for (int32_t k = 0; k < 3; ++k)
                            {
                                t.poseOffset[k] = r.Float(4 + k);
                                t.rotationOffset[k] = r.Float(7 + k);
                                t.column12Vector[k] = r.Float(12 + k);
                            }
                            // These two are scanned straight into the cleared record: a short row
                            // leaves them 0, not the row before's values.
                            t.initialState = r.GetColumnsRead() >= 10 ? r.Int(10) : 0;
                            t.moveTimeMs = r.GetColumnsRead() >= 11 ? r.Int(11) : 0;
                            return true;
                        });
}
