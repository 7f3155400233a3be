// "Weaps.txt", "Inven.txt", "UnitWpns.txt" and "VehWpns.txt".

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "game/stats/StatLoading.h"
#include "game/stats/StatRowReader.h"
#include "game/stats/StatTables.h"

#include <cmath>
#include <cstring>

namespace
{
// One conversion per column, 79 in all. ReadWeaponRow asks for columns by their place here,
// counted from 1: the eight leading texts are columns 1 to 8, the first %d is column 9 and the
// closing %f is column 79. Adding or dropping a conversion shifts the numbers of the columns
// behind it.
const char WEAPON_FORMAT[] =
    "%[^','],%[^','],%[^','],%[^','],\t\t\t%[^','],%[^','],%[^','],%[^','],%d,%d,%f,%d,%f,%d,%d,%d,%f,%f,"
    "\t\t\t%d,%f,%d,%f,%d,%f,%f,%[^','],%d,%d,%d,%d,%[^','],%[^','],\t\t\t%[^','],%[^','],%[^','],%[^','],"
    "%[^','],%[^','],%[^','],%d,\t\t\t%d,%d,%d,%d,%f,%f,%f,%f,%f,%d,%d,%d,%d,%d,%d,%d,%f,%[^','],\t\t\t%[^','"
    "],"
    "%[^','],%[^','],%[^','],%[^','],%d,%d,%d,%f,%[^','],\t\t\t%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f";

const char INVENTORY_FORMAT[] =
    "%[^','],%[^','],%[^','],%[^','], \t\t\t%[^','],%[^','],%[^','],%[^','],%d,%d,%f,%d,%[^','],%f";

const char UNIT_ITEMS_FORMAT[] = "%[^','],%[^','],%[^','],%d";

// Integer columns that must fit a byte or a 16-bit field: the message, then 0.
int32_t Within(int32_t value, int32_t limit, const char* message, const char* name)
{
    // The limit itself passes: with 255, a value of 255 is accepted, while 256 is reported and the
    // caller gives up the row.
    if (value > limit)
    {
        ReportError(message, name);
        return 0;
    }
    return 1;
}

// Tracer components outside 0 to 1 are reported and become 1.
float TracerComponent(float value, const char* component, const char* name)
{
    // Both ends are accepted. Unlike Within, a bad value does not stop the load: 1.2 or -0.5 is
    // reported and that component becomes 1.0.
    if (value < 0.0f || value > 1.0f)
    {
        ReportError("loadWeaponStats:Invalid %s tracer component (should be between 0 and 1) %s", component,
                    name);
        return 1.0f;
    }
    return value;
}

// Indexed by weapon class, so the entries must keep the order of the class values. A null entry
// makes ReadWeaponRow leave shadowName as it is in the cleared record.
const char* const SHADOW_NAMES[WEAPON_CLASS_INVALID] = {
    "Rifle_Shadow",    "Rifle_Shadow", "Sniper_Shadow", "Pistol_Shadow", "Rifle_Shadow", "AntiTank_Shadow",
    "AntiTank_Shadow", nullptr,        nullptr,         "Rifle_Shadow",  "Knife_Shadow", "Rifle_Shadow",
    "Rifle_Shadow",    nullptr,        "Rifle_Shadow",  nullptr,         nullptr,        nullptr,
    "Pistol_Shadow",   nullptr,        "Rifle_Shadow",
};

// One row of "Weaps.txt" into a cleared record; 0 when the load must stop.
int32_t ReadWeaponRow(CStatRowReader& r, WeaponStats& w)
{
    w.statType = STAT_WEAPON;
    if (!setStatModelName(&w, r, 2) || !setStatDestroyedModelName(&w, r, 3) || !setStatTextureName(&w, r, 4))
        return 0;
    if (!setStatName(w, r.Text(1)))
        return 0;
    const char* name = w.name;
    w.nameKey = HashString(name);
    w.interfaceImage = int16_t(interfaceImageFromName(r.Text(5)));
    w.weaponClass = weaponClassFromName(r.Text(6));
    // An invalid class has to stop here, because the class later indexes SHADOW_NAMES, which has
    // no entry for it.
    if (w.weaponClass == WEAPON_CLASS_INVALID)
    {
        ReportError("loadWeaponStats:Invalid weapon class for weapon %s", name);
        return 0;
    }
    w.connectorKey = connectorKeyFromName(r.Text(7));
    w.secondConnectorKey = r.IsNone(8) ? 0 : connectorKeyFromName(r.Text(8));
    w.optionFlag = r.Int(9) != 0;
    w.allowRun = r.Int(10) != 0;
    w.repeatTimeMs = StatWholeMs(r.Float(11));
    // The limit is tested on the full integer, before the cast: 300 rounds cut to a byte would
    // quietly become 44. The other columns checked through Within follow the same order.
    if (!Within(r.Int(12), 255, "loadWeaponStats: numRoundsPerBurst is outside of limits for weapon %s",
                name))
        return 0;
    w.numRoundsPerBurst = uint8_t(r.Int(12));
    w.column13Ms = StatWholeMs(r.Float(13));
    if (!Within(r.Int(14), 255, "loadWeaponStats: numExplosions is outside of limits for weapon %s", name))
        return 0;
    w.numExplosions = uint8_t(r.Int(14));
    if (!Within(r.Int(15), 255, "loadWeaponStats: maximum magazines is outside of limits for weapon %s",
                name))
        return 0;
    w.maxMagazines = uint8_t(r.Int(15));
    w.roundsPerPack = uint16_t(r.Int(16));
    // A report without a stop, in contrast to the limits above: a pack of 12000 keeps its value
    // and the row loads on.
    if (w.roundsPerPack > 9999)
        ReportError("loadWeaponStats: RoundsPerMag > 9999 - interface problems - %s", name);
    w.aiFireDelayMs = StatWholeMs(r.Float(17));
    // Radii, ranges and speeds are multiplied by 100 for the record, so 2.5 in the table becomes
    // 250.
    w.explosionRadius = r.Float(18) * 100.0f;
    if (!Within(r.Int(19), 65535, "loadWeaponStats: explosiveDamage is outside of limits for weapon %s",
                name))
        return 0;
    w.explosiveDamage = uint16_t(r.Int(19));
    w.column20Ms = StatWholeMs(r.Float(20));
    if (!Within(r.Int(21), 65535, "loadWeaponStats: incenDamage is outside of limits for weapon %s", name))
        return 0;
    w.incenDamage = uint16_t(r.Int(21));
    w.column22 = r.Float(22) * 100.0f;
    if (!Within(r.Int(23), 65535, "loadWeaponStats: damage is outside of limits for weapon %s", name))
        return 0;
    w.damage = uint16_t(r.Int(23));
    w.projectileSpeed = r.Float(24) * 100.0f;
    w.column25 = r.Float(25) * 100.0f;
    const char* fireOnMove = r.Text(26);
    if (strcmp(fireOnMove, "NO") == 0)
        w.fireOnMove = FIRE_ON_MOVE_NO;
    else if (strcmp(fireOnMove, "PARTIAL") == 0)
        w.fireOnMove = FIRE_ON_MOVE_PARTIAL;
    else if (strcmp(fireOnMove, "YES") == 0)
        w.fireOnMove = FIRE_ON_MOVE_YES;
    else
    {
        ReportError("loadWeaponStats: Invalid fire on move flag for weapon %s", name);
        return 0;
    }
    w.column27Flag = r.Int(27) != 0;
    w.column28Flag = r.Int(28) != 0;
    w.column29Flag = r.Int(29) != 0;
    if (!Within(r.Int(30), 255, "loadWeaponStats: Surface to Air is outside of limits for weapon %s", name))
        return 0;
    // Folds the column into three grades: 0 or less gives 1, 1 to 50 gives 2 and 51 to 255 gives
    // 3. Larger figures were turned away just above.
    w.surfaceToAir = r.Int(30) <= 0 ? 1 : r.Int(30) <= 50 ? 2 : 3;
    w.movementModel = movementModelFromName(r.Text(31));
    if (w.movementModel == MOVEMENT_INVALID)
    {
        ReportError("loadWeaponStats:Invalid movement model for weapon %s", name);
        return 0;
    }
    // Slot 0 comes from column 32, but column 33 holds the extra texture, so slot 1 reads column
    // 34. The text columns end at 39, which leaves room up to slot 6.
    if (!r.CopyName(w.modelSlots[0].modelSlotName, sizeof w.modelSlots[0].modelSlotName, 32,
                    "modelSlotName") ||
        !r.CopyName(w.extraTextureName, sizeof w.extraTextureName, 33, "extraTextureName"))
        return 0;
    for (int32_t slot = 1; slot < WEAPON_MODEL_SLOTS; ++slot)
        if (!r.CopyName(w.modelSlots[slot].modelSlotName, sizeof w.modelSlots[slot].modelSlotName, 33 + slot,
                        "modelSlotName"))
            return 0;
    static const char* const SIZE_MESSAGES[4] = {
        "loadWeaponStats: muzzleSize is greater than 65535 for weapon %s",
        "loadWeaponStats: muzzle2Size is greater than 65535 for weapon %s",
        "loadWeaponStats: ejectSize is greater than 65535 for weapon %s",
        "loadWeaponStats: flashSize is greater than 65535 for weapon %s",
    };
    // The order of these pointers must match SIZE_MESSAGES and columns 40 to 43. Sizes are divided
    // by 100, the reverse of the lengths: 250 becomes 2.5.
    float* sizes[4] = {&w.muzzleSize, &w.muzzle2Size, &w.ejectSize, &w.flashSize};
    for (int32_t i = 0; i < 4; ++i)
    {
        if (!Within(r.Int(40 + i), 65535, SIZE_MESSAGES[i], name))
            return 0;
        *sizes[i] = float(r.Int(40 + i)) / 100.0f;
    }
    w.tracer = r.Int(44) != 0;
    w.tracerRed = TracerComponent(r.Float(45), "red", name);
    w.tracerGreen = TracerComponent(r.Float(46), "green", name);
    w.tracerBlue = TracerComponent(r.Float(47), "blue", name);
    w.tracerAlpha = TracerComponent(r.Float(48), "alpha", name);
    w.column49 = r.Float(49);
    // The table gives seconds: 2.5 becomes 2500 milliseconds. The check for timed weapons further
    // down relies on this being set first.
    w.timerMs = StatTruncate(r.Float(57) * 1000.0f);
    // The first animation has a field of its own, which is why the loop below runs one short of
    // WEAPON_ANIM_SLOTS. Its slot 0 reads column 59.
    if (!r.CopyName(w.animName0, sizeof w.animName0, 58, "animation", ".prs"))
        return 0;
    for (int32_t slot = 0; slot < WEAPON_ANIM_SLOTS - 1; ++slot)
        if (!r.CopyName(w.anims[slot].name, sizeof w.anims[slot].name, 59 + slot, "animation", ".prs"))
            return 0;
    w.fieldOfView = uint8_t(r.Int(64));
    if (!Within(r.Int(65), 255, "loadWeaponStats: numBullets is outside of limits for weapon %s", name))
        return 0;
    w.numBullets = uint8_t(r.Int(65));
    w.minFOV = uint8_t(r.Int(66));
    w.column67 = r.Float(67);
    if (!r.CopyName(w.SoundBankName, sizeof w.SoundBankName, 68, "SoundBankName", ".sbk"))
        return 0;
    w.noiseRadius = r.Float(69) * 100.0f;
    w.reloadNoiseRadius = r.Float(70) * 100.0f;
    if (!Within(r.Int(71), 65535, "loadWeaponStats: recoilDirection is outside of limits for weapon %s",
                name))
        return 0;
    w.recoilDirection = uint16_t(r.Int(71));
    w.engageRange = r.Float(72) * 100.0f;
    w.column73Range = r.Float(73) * 100.0f;
    w.column74 = r.Float(74) * 100.0f;
    w.column75 = r.Float(75) * 100.0f;
    w.column76 = r.Float(76);
    w.lineCheckLength = r.Float(77) * 100.0f;
    w.audioRadius = r.Float(78) * 100.0f;
    // A zero radius is repaired and does not stop the load. The 1.0 is set after the factor of
    // 100, so it equals 0.01 in the table.
    if (w.audioRadius == 0.0f && w.weaponClass != WEAPON_FIST)
    {
        ReportError("loadWeaponStats:Invalid audio radius (0) for weapon %s", name);
        w.audioRadius = 1.0f;
    }
    w.column79 = r.Float(79) * 100.0f;

    // Fire modes: single shots for every weapon that is not an explosive,
    // then one mode per flag column.
    w.fireModes = isExplosiveWeaponClass(&w) ? 0 : FIREMODE_SINGLE;
    // Entry i belongs to column 50 + i, so the order is that of the table. Column 53, the fourth,
    // sets two bits at once.
    static const uint32_t MODE_OF_COLUMN[7] = {
        FIREMODE_BURST, FIREMODE_4,  FIREMODE_8,  FIREMODE_TIMED | FIREMODE_TIMED_2,
        FIREMODE_16,    FIREMODE_64, FIREMODE_128};
    for (int32_t i = 0; i < 7; ++i)
        if (r.Int(50 + i) != 0)
            w.fireModes |= MODE_OF_COLUMN[i];
    // Weapons outside the explosive classes began with FIREMODE_SINGLE, so this catches an
    // explosive whose seven mode columns are all zero.
    if (w.fireModes == 0)
    {
        ReportError("loadWeaponStats:No firemode set for weapon %s", name);
        return 0;
    }
    // Added after the check for an empty mode set, so that this bit cannot stand in for a mode the
    // table failed to give.
    if (w.weaponClass == WEAPON_GRENADE_LAUNCH_RIFLE)
        w.fireModes |= FIREMODE_GRENADE;
    if ((w.fireModes & FIREMODE_BURST) && w.numRoundsPerBurst == 0)
        ReportError("loadWeaponStats:Invalid numRoundsPerBurst for weapon %s", name);
    // A timed weapon needs a delay of at least one millisecond. 0.0005 in the table truncates to
    // 0, is reported and ends as 10000, which is ten seconds.
    if ((w.fireModes & FIREMODE_TIMED) && w.timerMs < 1)
    {
        ReportError("loadWeaponStats:Timer value not set for Timed weapon %s", name);
        w.timerMs = 10000;
    }
    // A field of view of 0 skips these checks. Otherwise both values are first brought into 1 to
    // 70 and then compared: 90 with a minimum of 0 becomes 70 with 1.
    if (w.fieldOfView != 0)
    {
        if (w.fieldOfView > 70)
        {
            ReportError("loadWeaponStats:fieldOfView is > %f for weapon %s", 70.0, name);
            w.fieldOfView = 70;
        }
        if (w.minFOV == 0)
        {
            ReportError("loadWeaponStats:minFOV is < %f for weapon %s", 1.0, name);
            w.minFOV = 1;
        }
        else if (w.minFOV > 70)
        {
            ReportError("loadWeaponStats:minFOV is > %f for weapon %s", 70.0, name);
            w.minFOV = 70;
        }
        // Crossed limits are not swapped but replaced by the full span: 20 with a minimum of 40
        // ends as 70 with 1.
        if (w.minFOV > w.fieldOfView)
        {
            ReportError("loadWeaponStats:minFOV is greather than fieldOfView for weapon %s", name);
            w.minFOV = 1;
            w.fieldOfView = 70;
        }
    }
    const char* shadow = SHADOW_NAMES[w.weaponClass];
    if (shadow)
        strcpy(w.shadowName, shadow);
    return 1;
}

// The sine of 45 degrees as the game's fast table gives it.
float Sin45()
{
    const float radians = 0.785398163f;
    // While the fast table has no entries the library sine takes over, so weapons can be loaded
    // before that table is filled.
    return FastTrigEntryCount() > 0 ? FastSin(radians) : std::sin(radians);
}

// Keeps direct pointers to the launcher, the launcher rifle, the fist and the grenade. The
// argument must be the record's final place in g_WeaponStats, since its address is stored. A
// second weapon of such a class is reported, and the later one replaces the earlier.
void TakeUniqueWeapon(WeaponStats* weapon)
{
    switch (weapon->weaponClass)
    {
    case WEAPON_GRENADE_LAUNCHER:
        if (g_pGrenadeLauncherStats)
            ReportError("More than one grenade launcher has been loaded!");
        g_pGrenadeLauncherStats = weapon;
        weapon->fireModes |= FIREMODE_GRENADE;
        break;
    case WEAPON_GRENADE_LAUNCH_RIFLE:
        if (g_pGrenadeLauncherRifleStats)
            ReportError("More than one grenadeLauncher/rifle has been loaded!");
        g_pGrenadeLauncherRifleStats = weapon;
        break;
    case WEAPON_FIST:
        if (g_pFistStats)
            ReportError("More than one fist has been loaded!");
        g_pFistStats = weapon;
        strcpy(weapon->ModelName, "Knife01_Combat");
        break;
    case WEAPON_GRENADE:
    {
        if (g_pGrenadeStats)
            ReportError("More than one grenade stat has been loaded!");
        g_pGrenadeStats = weapon;
        // The speed already carries the factor of 100, and so does the range: a table speed of 20
        // gives v = 2000 and 4000000 / (1.7071 * 981), about 2389.
        const float v = weapon->projectileSpeed;
        grenadeThrowRange = v * v / ((Sin45() + 1.0f) * 981.0f);
        break;
    }
    default:
        break;
    }
}
} // namespace

// Returns 1, or 0 at the first failure, and rows stored before it stay in g_WeaponStats. Ammo
// items and unit items look weapons up by name, so this load has to come before theirs.
int32_t loadWeaponStats(char* text, int32_t length)
{
    CStatRowReader reader("Weaps.txt", text, StatLength(length), WEAPON_FORMAT);
    // Cleared before the rows are read: pointers left from an earlier load would refer to that
    // load's records and set off the duplicate reports.
    g_pGrenadeLauncherStats = nullptr;
    g_pGrenadeLauncherRifleStats = nullptr;
    g_pFistStats = nullptr;
    g_pGrenadeStats = nullptr;
    if (!AllocateStatTable("statsAllocWeapons", reader.GetRowCount(), g_WeaponStats, g_NumWeaponStats))
        return 0;
    for (uint32_t i = 0; i < g_NumWeaponStats; ++i)
    {
        if (!reader.NextRow())
            return 0;
        WeaponStats row{};
        if (!ReadWeaponRow(reader, row))
        {
            // The row has not reached the table yet, so its name array would be lost if it were
            // not deleted here.
            TrackedDeleteArray("loadWeaponStats", row.name);
            return 0;
        }
        g_WeaponStats[i] = row;
        TakeUniqueWeapon(&g_WeaponStats[i]);
    }
    // Checked after the last row, because the launcher may stand below the rifle in the table.
    if (g_pGrenadeLauncherRifleStats && !g_pGrenadeLauncherStats)
    {
        ReportError("GRENADE/RIFLE stat does not have a GRENADE_LAUNCHER \t\t\t\tstat associated with it!");
        return 0;
    }
    if (!g_pFistStats)
    {
        ReportError("FIST stat has not been loaded");
        return 0;
    }
    // A missing grenade is reported but the load still succeeds, so g_pGrenadeStats can be null
    // afterwards. The fist pointer, by contrast, is set whenever 1 is returned.
    if (!g_pGrenadeStats)
        ReportError("Grenade stat has not been loaded");
    return 1;
}

// LoadStatRows gets a lambda that fills one record from the current row and gives false for a bad
// one. Weapons must be loaded first for the ammo lookup.
int32_t loadInventoryStats(char* text, int32_t length)
{
    CStatRowReader r("Inven.txt", text, StatLength(length), INVENTORY_FORMAT);
    return LoadStatRows(
        r, "statsAllocInventory", nullptr, g_InventoryStats, g_NumInventoryStats,
        [&](InventoryStats& item)
        {
            if (!setStatName(item, r.Text(1)))
                return false;
            const char* name = item.name;
            item.nameKey = HashString(name);
            item.statType = statTypeFromName(r.Text(2));
            if (item.statType == STAT_NONE)
            {
                ReportError("Invalid item type for record %s", name);
                return false;
            }
            if (!setStatModelName(&item, r, 3) || !setStatDestroyedModelName(&item, r, 4) ||
                !setStatTextureName(&item, r, 5))
                return false;
            item.interfaceImage = int16_t(interfaceImageFromName(r.Text(6)));
            item.connectorKey = connectorKeyFromName(r.Text(7));
            if (!r.IsNone(8))
            {
                item.ammoWeapon = findWeaponStats(r.Text(8));
                // An ammo item keeps a pointer to its weapon's record. A name without a weapon
                // stops the load instead of leaving ammo that fits nothing.
                if (!item.ammoWeapon)
                {
                    ReportError("loadInventoryStats: Unable to find weapon for ammo item %s", name);
                    return false;
                }
            }
            if (r.Int(9) > 255)
            {
                ReportError("loadInventoryStats: roundsPerPack is outside of limits for item %s", name);
                return false;
            }
            item.roundsPerPack = uint16_t(r.Int(9));
            if (r.Int(10) > 65535)
            {
                ReportError("loadInventoryStats: damage is outside of limits for item %s", name);
                return false;
            }
            item.damage = uint16_t(r.Int(10));
            item.repeatTimeMs = StatWholeMs(r.Float(11));
            item.optionFlag = r.Int(12) != 0;
            if (!r.CopyName(item.SoundBankName, sizeof item.SoundBankName, 13, "SoundBankName", ".sbk"))
                return false;
            item.column14 = r.Float(14);
            // Binoculars and laser designators keep their zoom in these two fields.
            if (item.statType == STAT_BINOCULARS || item.statType == STAT_LASER_DESIGNATOR)
            {
                // Here roundsPerPack is the widest view and is kept within 1 to 70: both 0 and 90
                // are reported and become 70.
                if (item.roundsPerPack == 0 || item.roundsPerPack > 70)
                {
                    ReportError("loadInventoryStats:invalid maxFOV(roundsPerPack) %d for item %s",
                                item.roundsPerPack, name);
                    item.roundsPerPack = 70;
                }
                if (item.damage == 0)
                {
                    ReportError("loadInventoryStats:invalid minFOV(damage) %d for item %s", item.damage,
                                name);
                    item.damage = 1;
                }
                // Crossed limits are reported but kept as they are, unlike the check for weapons,
                // which resets both.
                if (item.damage > item.roundsPerPack)
                    ReportError("loadInventoryStats:minFOV(damage) is greater \t\t\t\t\tthan maxFOV "
                                "(roundsPerPack) for "
                                "item %s",
                                name);
            }
            return true;
        });
}

// Puts one item per row into the slots of a soldier or a vehicle. The unit, weapon and inventory
// tables must be loaded before. A bad row ends the load with 0, and slots filled until then stay
// filled.
int32_t loadUnitItems(char* text, int32_t length, int32_t soldiers)
{
    CStatRowReader r(soldiers ? "UnitWpns.txt" : "VehWpns.txt", text, StatLength(length), UNIT_ITEMS_FORMAT);
    while (r.GetRowNumber() < r.GetRowCount())
    {
        if (!r.NextRow())
            return 0;
        int32_t type = statTypeFromName(r.Text(3));
        if (type == STAT_NONE)
        {
            ReportError("loadUnitItems:Invalid unit type");
            return 0;
        }
        HumanStats* human = nullptr;
        VehicleStats* vehicle = nullptr;
        if (soldiers)
        {
            human = findHumanStats(r.Text(1));
            if (!human)
            {
                ReportError("loadUnitItems:Invalid Human Stat %s", r.Text(1));
                return 0;
            }
        }
        else
        {
            vehicle = findVehicleStats(r.Text(1));
            if (!vehicle)
            {
                ReportError("loadUnitItems:Invalid Vehicle Stat %s", r.Text(1));
                return 0;
            }
        }
        // The type column decides where to look: STAT_WEAPON searches the weapons, other types
        // search the inventory.
        InventoryStats* item =
            type == STAT_WEAPON ? findWeaponStats(r.Text(2)) : findInventoryStats(r.Text(2));
        if (!item)
        {
            ReportError("loadUnitItems:Invalid Item Stat %s", r.Text(2));
            return 0;
        }
        // Vehicle slots hold WeaponStats pointers, and the static_cast at the end of the loop
        // depends on this check.
        if (!soldiers && item->statType != STAT_WEAPON)
        {
            ReportError("loadUnitItems:Trying to assign non-weapon to vehicle %s", r.Text(1));
            return 0;
        }
        // Both kinds have 25 slots, whatever count a type declares.
        uint32_t slotCount = human ? human->itemSlotCount : vehicle->weaponSlotCount;
        if (slotCount > uint32_t(UNIT_ITEM_SLOTS))
            slotCount = UNIT_ITEM_SLOTS;
        // Takes the first empty slot, so items stand in the order of the rows, and an item named
        // twice occupies two slots.
        uint32_t slot = 0;
        while (slot < slotCount &&
               (human ? human->items[slot] != nullptr : vehicle->weapons[slot] != nullptr))
            ++slot;
        // Also reached by a unit that declares no slots: a slotCount of 0 ends the search at once.
        if (slot == slotCount)
        {
            ReportError("loadUnitItems:Trying to allocate too many Items for Human %s", r.Text(1));
            return 0;
        }
        if (human)
        {
            human->items[slot] = item;
            human->itemCounts[slot] = r.Int(4);
        }
        else
        {
            vehicle->weapons[slot] = static_cast<WeaponStats*>(item);
            vehicle->weaponCounts[slot] = r.Int(4);
        }
    }
    return 1;
}
