// "HStat.txt", "fNames.txt", "sNames.txt", the eight skin files,
// "ConnObjs.txt", "Units.txt", "HSkills.txt" and "ExMods.txt".

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "game/stats/StatLoading.h"
#include "game/stats/StatRowReader.h"
#include "game/stats/StatTables.h"

#include <cstdio>
#include <cstring>

namespace
{
// Loads the tables that describe soldiers: base stats, names, skins, connector objects, unit
// records, skills and experience modifiers. Later tables point into earlier ones, which sets the
// order of calls: both name tables come before skins and units, base stats before units, and units
// before skills. Most loaders fill an allocated table of one record per row through LoadStatRows,
// while connectors and experience modifiers go into fixed global arrays and skills are added to
// unit records already loaded. Each loader returns 1 on success and 0 on the first row it can't
// use, leaving what was stored so far in place.
const char BASE_HUMAN_FORMAT[] = "%[^','],%d,%d,%d,%d,%d,%d,%f,%d,%f,%f,%f,%f,%d,%f,%d,%f,%f";
// The starred conversion reads a number and drops it, so it gives the loaders no column to ask
// for.
const char NAME_FORMAT[] = "%[^','],%*d";
const char SKIN_FORMAT[] = "%[^','],%[^','],%[^','],%[^','],%[^','],%*d";
const char CONNECTOR_FORMAT[] = "%[^','],%[^','],%[^','],%[^','],%*d";
const char HUMAN_FORMAT[] =
    "%[^','],%[^','],%[^','],%[^','],%[^','],%[^','],\t\t\t%[^','],%[^','],%[^','],%d,%[^','],"
    "%[^','],%[^','],%[^','],%d";
const char SKILL_FORMAT[] = "%[^','],%[^','],%d";
const char EXPERIENCE_FORMAT[] = "%[^','],%d,%f,%f,%f,%f,%f,%f,%f,%f,\t\t\t%f,%f,%f,%f,%f,%f,%f,%f";

// Indexed by side, and the letters below by class. Both must keep the order of the side and class
// numbers, because they build the skin file's name.
const char* const SKIN_SIDE_PREFIXES[SKIN_SIDES] = {"SAS_", "US_", "RU_", "IR_"};
const char SKIN_CLASS_LETTERS[SKIN_CLASSES] = {'R', 'S', 'H', 'C'};

// The first record of a name table whose key is the name's; null for "-1".
NameRecord* FindName(NameRecord* table, uint32_t count, const char* name)
{
    // The text -1 stands for no name in the files, so it is answered before hashing.
    if (strcmp(name, "-1") == 0)
        return nullptr;
    // Only the hashes are compared, never the text. A null table, or a name with no record, gives
    // null without a report.
    uint32_t key = HashName(name);
    for (uint32_t i = 0; table && i < count; ++i)
        if (table[i].key == key)
            return &table[i];
    return nullptr;
}

// Both name loaders share this. The table and count are references, so the caller's globals are
// filled directly. Each key comes from the name as stored in the record, and it must be made with
// the same hash FindName uses, or no look-up would match.
int32_t LoadNames(const char* fileName, const char* owner, const char* outOfMemory, const char* text,
                  int32_t length, NameRecord*& table, uint32_t& count)
{
    CStatRowReader r(fileName, text, StatLength(length), NAME_FORMAT);
    return LoadStatRows(r, owner, outOfMemory, table, count,
                        [&](NameRecord& n)
                        {
                            if (!r.CopyName(n.name, sizeof n.name, 1, "name", nullptr, 0))
                                return false;
                            n.key = HashName(n.name);
                            return true;
                        });
}

// One skill a class has by default: its bit in the skill mask, and the level stored at the index
// derived from that bit.
struct ClassSkill
{
    uint32_t bit;
    uint8_t level;
};

// The row is the class number, so the rows must stay in class order. loadHumanSkills writes these
// into the first human record of each class.
const ClassSkill CLASS_SKILLS[SKIN_CLASSES][3] = {
    {{2, 3}, {1, 2}, {256, 1}},  // RIFLEMAN: SMG/ASSAULT RIFLE, PISTOL, COMBAT ENG
    {{4, 3}, {2, 2}, {1, 1}},    // SNIPER: SNIPER, SMG/ASSAULT RIFLE, PISTOL
    {{8, 2}, {16, 3}, {1, 1}},   // HEAVY WEAPONS: MACHINE GUN, A-T/GRENADE, PISTOL
    {{64, 3}, {256, 2}, {2, 1}}, // COMBAT ENGINEER: MEDIC, COMBAT ENG, SMG/ASSAULT RIFLE
};
} // namespace

// Unit rows name one of these records in column 6 and keep a pointer to it, so this table has to
// be in place before loadHumanStats runs.
int32_t loadBaseHumanStats(char* text, int32_t length)
{
    CStatRowReader r("HStat.txt", text, StatLength(length), BASE_HUMAN_FORMAT);
    return LoadStatRows(r, "loadBaseHumanStats", "loadBaseHumanStats - Out of memory", g_BaseHumanStats,
                        g_NumBaseHumanStats,
                        [&](BaseHumanStats& s)
                        {
                            if (!r.CopyName(s.name, sizeof s.name, 1, "name", nullptr, 0))
                                return false;
                            s.maxHealth = uint16_t(r.Int(2));
                            s.column3 = int16_t(r.Int(3));
                            s.column4 = int16_t(r.Int(4));
                            s.column5 = int16_t(r.Int(5));
                            s.column6 = int16_t(r.Int(6));
                            s.viewAngle = uint16_t(r.Int(7));
                            // Scaled by 100: a range of 60 in the file is kept as 6000.
                            s.visualRange = r.Float(8) * 100.0f;
                            s.column9 = int16_t(r.Int(9));
                            s.column10 = r.Float(10);
                            s.column11 = r.Float(11);
                            s.column12 = r.Float(12);
                            s.column13 = r.Float(13);
                            s.column14 = uint16_t(r.Int(14));
                            s.column15 = r.Float(15);
                            s.skillScale = uint16_t(r.Int(16));
                            s.column17 = r.Float(17);
                            // Seconds in the file, whole milliseconds in the record: 0.25 becomes
                            // 250. StatTruncate cuts toward zero, limits values too large for 32
                            // bits and turns NaN into 0.
                            s.sightDelayMs = StatTruncate(r.Float(18) * 1000.0f);
                            return true;
                        });
}

// Must run before the skins and units are loaded. Their look-ups would otherwise give null first
// names without any report.
int32_t loadFirstNames(char* text, int32_t length)
{
    return LoadNames("fNames.txt", "loadFirstNames", "loadFirstNames - Out of memory", text, length,
                     g_FirstNames, g_NumFirstNames);
}

// The same holds for surnames, which skins and units also look up as they load.
int32_t loadSurnames(char* text, int32_t length)
{
    return LoadNames("sNames.txt", "loadSurnames", "loadSurames - Out of memory", text, length, g_Surnames,
                     g_NumSurnames);
}

// Loads the skins of one side and class, so it is called once for each pair. The text is passed
// in; the file name built here only labels the reader.
int32_t loadCharSkinStats(char* text, int32_t length, int32_t side, int32_t soldierClass)
{
    // Checked first because both numbers index the prefix and letter arrays as well as the global
    // tables.
    if (side < 0 || side >= SKIN_SIDES || soldierClass < 0 || soldierClass >= SKIN_CLASSES)
    {
        LogError("loadCharSkinStats", "no skin table for side %d and class %d", side, soldierClass);
        return 0;
    }
    char fileName[32];
    // The first side with the second class gives CSkins_SAS_S.txt.
    snprintf(fileName, sizeof fileName, "CSkins_%s%c.txt", SKIN_SIDE_PREFIXES[side],
             SKIN_CLASS_LETTERS[soldierClass]);
    CStatRowReader r(fileName, text, StatLength(length), SKIN_FORMAT);
    CharSkinStats*& table = g_CharSkinStats[side][soldierClass];
    uint32_t& count = g_NumCharSkinStats[side][soldierClass];
    // The size is the fixed SKINS_PER_TABLE, not the reader's row count, and the count is set
    // before any row is read.
    if (!AllocateStatTable("loadCharSkinStats", SKINS_PER_TABLE, table, count))
    {
        ReportError("loadCharSkinStats - Out of memory");
        return 0;
    }
    // Exactly two rows, whatever the file holds.
    for (uint32_t i = 0; i < SKINS_PER_TABLE; ++i)
    {
        CharSkinStats& skin = table[i];
        if (!r.ReadRow(i) ||
            !r.CopyName(skin.faceTextureName, sizeof skin.faceTextureName, 2, "faceTextureName", nullptr,
                        0) ||
            !r.CopyName(skin.profileTextureName, sizeof skin.profileTextureName, 3, "profileTextureName",
                        nullptr, 0))
            return 0;
        skin.key = HashName(r.Text(1));
        // A null name is accepted here: the skin then simply has no first name of its own. The
        // surname works the same way.
        skin.firstName = FindName(g_FirstNames, g_NumFirstNames, r.Text(4));
        skin.surname = FindName(g_Surnames, g_NumSurnames, r.Text(5));
    }
    return 1;
}

// Sorts connector rows into fixed groups, one for each pair of side and class, filling each group
// from the front.
int32_t loadConnectorObjectsStats(char* text, int32_t length)
{
    CStatRowReader r("ConnObjs.txt", text, StatLength(length), CONNECTOR_FORMAT);
    // A zero connectorKey marks a free entry, so the array must be cleared first. Without this a
    // second load would add its rows behind the old ones until the groups ran full.
    memset(g_ConnectorObjects, 0, sizeof g_ConnectorObjects);
    while (r.GetRowNumber() < r.GetRowCount())
    {
        if (!r.NextRow())
            return 0;
        int32_t side = sideFromName(r.Text(4));
        // The table has room for two sides. Rows of higher sides are passed over before their
        // class word is looked at, so an unknown word there doesn't stop the load.
        if (side >= 2)
            continue;
        const char* word = r.Text(1);
        int32_t soldierClass;
        if (strcmp(word, "SNIPER") == 0)
            soldierClass = CLASS_SNIPER;
        else if (strcmp(word, "HEAVY WEAPONS") == 0)
            soldierClass = CLASS_HEAVY_WEAPONS;
        else if (strcmp(word, "COMBAT ENGINEER") == 0)
            soldierClass = CLASS_COMBAT_ENGINEER;
        else if (strcmp(word, "RIFLEMAN") == 0)
            soldierClass = CLASS_RIFLEMAN;
        else
            return 0;
        // The two sides of a class lie next to each other: side 1 with class 2 gives group 1 + 2 *
        // 2 = 5. Code that reads the array has to use the same formula.
        ConnectorObjectEntry* group = g_ConnectorObjects[side + 2 * soldierClass];
        int32_t entry = 0;
        while (entry < CONNECTORS_PER_GROUP && group[entry].connectorKey != 0)
            ++entry;
        if (entry == CONNECTORS_PER_GROUP)
        {
            ReportError("loadConnectorObjectsStats: Not enough space allocated for Connectors");
            return 0;
        }
        // The name is copied before the key is set, so an entry counts as taken only once its name
        // is stored.
        if (!r.CopyName(group[entry].objectName, sizeof group[entry].objectName, 3, "objectName", nullptr, 0))
            return 0;
        group[entry].connectorKey = HashName(r.Text(2));
    }
    return 1;
}

// Builds the unit records and ties each to its base stats and names. Unknown base stats or an
// unknown experience level stop the load, while a first name or surname that isn't found is left
// null.
int32_t loadHumanStats(char* text, int32_t length)
{
    CStatRowReader r("Units.txt", text, StatLength(length), HUMAN_FORMAT);
    return LoadStatRows(
        r, "loadHumanStats", "loadHumanStats - Out of memory", g_HumanStats, g_NumHumanStats,
        [&](HumanStats& h)
        {
            if (!setStatName(h, r.Text(1)))
                return false;
            h.statType = STAT_HUMAN;
            if (!r.CopyName(h.ModelName, sizeof h.ModelName, 3, "ModelName") ||
                !r.CopyName(h.column4Text, sizeof h.column4Text, 4, "column4Text") ||
                !r.CopyName(h.DestroyedModelName, sizeof h.DestroyedModelName, 5, "DestroyedModelName"))
                return false;
            h.baseStats = findBaseHumanStats(r.Text(6));
            if (!h.baseStats)
            {
                ReportError("loadHumanStats: Invalid base stat %s for Human %s", r.Text(6), h.name);
                return false;
            }
            h.interfaceImage = int16_t(interfaceImageFromName(r.Text(7)));
            h.experienceLevel = experienceLevelFromName(r.Text(11));
            // EXPERIENCE_LEVELS, one past the last level, is the answer for an unknown word. It
            // must not be kept, since levels index the experience table.
            if (h.experienceLevel == EXPERIENCE_LEVELS)
            {
                ReportError("loadHumanStats:Invalid Experience Level %s", r.Text(11));
                return false;
            }
            h.experiencePoints = int16_t(r.Int(10));
            h.itemSlotCount = uint8_t(r.Int(15));
            h.characterType = characterTypeFromName(r.Text(2));
            h.firstName = FindName(g_FirstNames, g_NumFirstNames, r.Text(8));
            h.surname = FindName(g_Surnames, g_NumSurnames, r.Text(9));
            if (!r.CopyName(h.column12Text, sizeof h.column12Text, 12, "column12Text", nullptr, 0))
                return false;
            // A key of 0 stands for no profile, so an empty choice in column 14 is not hashed.
            h.profileKey = r.IsNone(14) ? 0 : HashName(r.Text(14));
            h.soldierClass = uint8_t(soldierClassFromName(r.Text(13)));
            return true;
        });
}

// Works in two passes over records loadHumanStats has already made. The file's rows first give
// each named human his skills, one skill per row; then the built-in class skills go to the first
// human of each class.
int32_t loadHumanSkills(char* text, int32_t length)
{
    CStatRowReader r("HSkills.txt", text, StatLength(length), SKILL_FORMAT);
    while (r.GetRowNumber() < r.GetRowCount())
    {
        if (!r.NextRow())
            return 0;
        HumanStats* human = findHumanStats(r.Text(1));
        if (!human)
        {
            ReportError("loadHumanSkills:Invalid Human Stat %s", r.Text(1));
            return 0;
        }
        uint32_t bit = skillFromName(r.Text(2));
        // No bit means the word is no known skill. The load stops here because the bit also gives
        // the index for the level below.
        if (bit == 0)
        {
            ReportError("loadHumanSkills:Invalid Skill %s", r.Text(2));
            return 0;
        }
        // Bits add up over a human's rows. If the same skill comes twice, the later row's level
        // replaces the earlier one.
        human->skills |= bit;
        int32_t level = r.Int(3);
        // Levels index the experience table past the soldier's own row, so a
        // level outside 0 to 4 is never kept.
        if (level > 4 || level < 0)
        {
            // A bad level is reported but doesn't end the load: the human keeps the skill, at
            // level 0.
            ReportError("loadHumanSkills:Invalid Skill level for %s", r.Text(1));
            level = 0;
        }
        human->skillLevels[skillIndexFromBit(bit)] = uint8_t(level);
    }
    for (int32_t soldierClass = 0; soldierClass < SKIN_CLASSES; ++soldierClass)
    {
        // The first match in table order is taken, so the order of the unit rows decides which
        // record carries the class skills. Every class needs at least one human; an empty table
        // fails on class 0.
        HumanStats* first = nullptr;
        for (uint32_t i = 0; g_HumanStats && i < g_NumHumanStats && !first; ++i)
            if (g_HumanStats[i].soldierClass == soldierClass)
                first = &g_HumanStats[i];
        if (!first)
        {
            ReportError("loadHumanSkills:Invalid US Skin Type %d", soldierClass);
            return 0;
        }
        for (const ClassSkill& skill : CLASS_SKILLS[soldierClass])
        {
            // These fields are separate from the skills read from the file. For class 0 the bits
            // are 2, 1 and 256, which adds 259 to the mask.
            first->classSkills |= skill.bit;
            first->classSkillLevels[skillIndexFromBit(skill.bit)] = skill.level;
        }
    }
    return 1;
}

// The level's name in column 1 picks the row of the fixed table, so the file's rows can come in
// any order. A level without a row keeps what it held, and a repeated one takes the last row's
// values.
int32_t loadExperienceModifiers(char* text, int32_t length)
{
    CStatRowReader r("ExMods.txt", text, StatLength(length), EXPERIENCE_FORMAT);
    while (r.GetRowNumber() < r.GetRowCount())
    {
        if (!r.NextRow())
            return 0;
        int32_t level = experienceLevelFromName(r.Text(1));
        if (level == EXPERIENCE_LEVELS)
        {
            ReportError("loadExperienceModifiers:Invalid Experience Level %s", r.Text(1));
            return 0;
        }
        ExperienceModifiers& row = g_ExperienceModifiers[level];
        // Column 2 is treated as unsigned before it becomes a real, so a negative number turns
        // into a very large threshold: -1 gives about 4.29 billion.
        row.threshold = float(uint32_t(r.Int(2)));
        // The format holds sixteen reals, columns 3 to 18, so EXPERIENCE_MODIFIERS can't grow past
        // 16 unless the format grows with it.
        for (int32_t k = 0; k < EXPERIENCE_MODIFIERS; ++k)
            row.modifiers[k] = r.Float(3 + k);
    }
    return 1;
}
