/*
 * Feeds table texts to the stat loaders and checks the records, look-ups, refusals and logged
 * messages that result. Some tests run the whole load on the demo pack with a few files replaced,
 * so that references from one table to another are tested too; others hand one text straight to
 * one loader. The records live in global tables shared by the tests, so the fixture initialises
 * them before a test and shuts them down after it, and a second full load comes after a shutdown.
 * A table has to be loaded before the one whose rows name its records.
 */
#include "game/stats/StatTables.h"
#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "rules/RuleSet.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/StatTablePack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// Holds the helpers that make table texts: Pack starts from the demo pack's files and Weapon from
// one complete rifle row, so a case states just what it changes.
class StatTables : public ::testing::Test
{
protected:
    void SetUp() override { statsInit(); }
    void TearDown() override { statsShutDown(); }

    // The demo pack's texts with some files replaced ("" drops a file).
    static std::vector<std::string> Pack(const std::map<std::string, std::string>& replaced = {})
    {
        std::vector<std::string> texts = ReadStatTableTexts(DataTreeDir());
        const std::vector<StatTableFile>& files = StatTableFiles();
        for (size_t i = 0; i < files.size(); ++i)
        {
            // Files are matched by name, and the texts keep the order of StatTableFiles, since a
            // text's place in the list is what tells which table it is.
            auto found = replaced.find(files[i].name);
            if (found != replaced.end())
                texts[i] = found->second;
        }
        return texts;
    }

    // Columns are counted from 1, so column 6 sets columns[5], and the number has to lie within
    // the row. A value goes in as it stands; a comma inside one would shift the columns after it.
    static std::string Row(std::vector<std::string> columns, const std::map<int, std::string>& set)
    {
        for (const auto& [column, value] : set)
            columns[size_t(column - 1)] = value;
        std::string row;
        for (size_t i = 0; i < columns.size(); ++i)
            row += (i ? "," : "") + columns[i];
        return row + "\n";
    }

    // A weapon row from the demo rifle with some columns changed.
    static std::string Weapon(const std::map<int, std::string>& set)
    {
        // Eighty columns, which the tests refer to by number: 1 name, 2 model, 6 class, 11 time
        // between shots, 16 rounds, 50 to 54 fire modes, 57 timer, 58 first animation, 68 sound
        // bank, 78 audio radius. A column added or removed here moves the numbers of those after
        // it.
        std::string rifle =
            "M16,m16,-1,-1,IMAGE_WEAPON_AK47,ASSAULT RIFLE,HAND_R,-1,0,1,0.1,3,0.0,0,6,30,0.5,-1.0,"
            "0,0.0,0,0.0,25,900.0,0.0,YES,0,0,0,0,DIRECT,-1,-1,-1,-1,-1,-1,-1,-1,100,0,50,100,1,"
            "1.0,0.8,0.2,1.0,1.5,1,0,0,0,0,0,0,0.0,m16_fire,m16_reload,-1,-1,-1,-1,0,1,0,0.5,m16,"
            "30.0,5.0,0,30.0,30.0,0.0,0.0,0.0,2.0,40.0,5.0,0.0";
        std::vector<std::string> columns;
        size_t start = 0;
        // Cuts at each comma and leaves start behind the last one; the final column has no comma
        // after it and is added below.
        for (size_t comma; (comma = rifle.find(',', start)) != std::string::npos; start = comma + 1)
            columns.push_back(rifle.substr(start, comma - start));
        columns.push_back(rifle.substr(start));
        return Row(columns, set);
    }

    // The weapon loader refuses a table without a fist, so the weapon texts that are meant to get
    // past that check include this row. Column 78 at 0 gives the fist no audio radius, which the
    // loader does not let other weapons have.
    static std::string Fist() { return Weapon({{1, "Fist"}, {6, "FIST"}, {78, "0"}}); }
    static std::string Grenade()
    {
        // A grenade has single fire (column 50) off and column 54 on. The 10 in column 24 is the
        // throwing speed from which the loader works out grenadeThrowRange.
        return Weapon({{1, "Grenade"}, {6, "GRENADE"}, {50, "0"}, {54, "1"}, {24, "10"}});
    }

    static int32_t Load(int32_t (*loader)(char*, int32_t), std::string text)
    {
        return loader(text.data(), int32_t(text.size()));
    }
};
} // namespace

// Nine objects for one class and side, more than the table has room for; the rows differ in the
// connector name alone.
std::string NinthConnector()
{
    std::string rows;
    for (int i = 0; i < 9; ++i)
        rows += "SNIPER,C" + std::to_string(i) + ",Obj,US,0\n";
    return rows;
}

TEST_F(StatTables, EveryTableOfTheDemoPackLoads)
{
    LogCapture log;
    const char* failed = nullptr;
    std::vector<std::string> texts = ReadStatTableTexts(DataTreeDir());
    for (size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_FALSE(texts[i].empty()) << StatTableFiles()[i].name;
        EXPECT_LT(texts[i].size(), 1024000u) << StatTableFiles()[i].name;
    }
    ASSERT_EQ(LoadStatTableTexts(texts, &failed), 1) << (failed ? failed : "");
    // What follows the << is evaluated only if the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();

    // The rules the loaders and the rest of the game rely on.
    ASSERT_NE(g_pFistStats, nullptr);
    ASSERT_NE(g_pGrenadeStats, nullptr);
    ASSERT_NE(g_pGrenadeLauncherStats, nullptr);
    ASSERT_NE(g_pGrenadeLauncherRifleStats, nullptr);
    EXPECT_STREQ(g_pFistStats->ModelName, "Knife01_Combat");
    for (uint32_t i = 0; i < g_NumWeaponStats; ++i)
    {
        const WeaponStats& w = g_WeaponStats[i];
        EXPECT_NE(w.fireModes, 0u) << w.name;
        // The fist is the one weapon whose audio radius may be 0; another weapon with 0 in the
        // table gets 1 at load.
        if (&w != g_pFistStats)
        {
            EXPECT_GT(w.audioRadius, 0.0f) << w.name;
        }
    }
    for (uint32_t i = 0; i < g_NumInventoryStats; ++i)
        if (g_InventoryStats[i].statType == STAT_AMMO)
        {
            EXPECT_NE(g_InventoryStats[i].ammoWeapon, nullptr) << g_InventoryStats[i].name;
        }
    bool classes[4] = {};
    // A soldier without a class holds a number above 3 and has to be passed over before the class
    // is used as an index. The classes need a soldier each: the skills loader, for one, refuses a
    // set without a combat engineer.
    for (uint32_t i = 0; i < g_NumHumanStats; ++i)
        if (g_HumanStats[i].soldierClass < 4)
            classes[g_HumanStats[i].soldierClass] = true;
    EXPECT_TRUE(classes[0] && classes[1] && classes[2] && classes[3]);
    for (uint32_t i = 0; i < g_NumBaseVehicleStats; ++i)
    {
        EXPECT_LE(g_BaseVehicleStats[i].crewSize, 8);
        EXPECT_LE(g_BaseVehicleStats[i].gearCount, 5);
    }
    for (int side = 0; side < 2; ++side)
        for (int soldierClass = 0; soldierClass < 4; ++soldierClass)
            EXPECT_EQ(g_NumCharSkinStats[side][soldierClass], 2u);
    // Strictly rising thresholds let points pick out one level; with two equal ones, no number of
    // points would lead to the lower of the two levels.
    for (int level = 1; level < EXPERIENCE_LEVELS; ++level)
        EXPECT_GT(g_ExperienceModifiers[level].threshold, g_ExperienceModifiers[level - 1].threshold);
    EXPECT_EQ(g_NumVehicleStats, StatTableRows(DataTreeDir() + "/Vehicle.txt")); // every row, none skipped
    VehicleStats* jeep = findVehicleStats("Jeep");
    ASSERT_NE(jeep, nullptr);
    EXPECT_EQ(jeep->alternatives[0], findVehicleStats("Jeep_Desert"));
    EXPECT_EQ(jeep->weapons[0], findWeaponStats("M2_Vehicle"));
    EXPECT_STREQ(jeep->embarkAnimNames[0], "JEEP_IN_D.prs");
    EXPECT_EQ(jeep->seatConnectorKeys[0], HashName("SEAT_D"));
    EXPECT_EQ(jeep->seatConnectorKeys[4], 0u);
    EXPECT_FLOAT_EQ(jeep->boardingRange, 300.0f);
    EXPECT_EQ(findVehicleStats("Goat")->baseStats->propulsion->propulsionType, PROPULSION_GOAT);
    EXPECT_NE(findBirdFeature(), nullptr);
}

TEST_F(StatTables, TheDemoRuleTablesHaveTheDesignedCounts)
{
    struct Case
    {
        const char* file;
        int32_t states;
        int32_t rules;
    };
    for (const Case& c : {Case{"MovementStateRules.txt", 139, 128}, Case{"UpperBodyStateRules.txt", 39, 27},
                          Case{"VehicleStateRules.txt", 20, 17}})
    {
        std::string text = ReadWholeFile(DataTreeDir() + "/" + c.file);
        CRuleSet rules(nullptr);
        EXPECT_EQ(rules.Parse(c.file, text.c_str(), uint32_t(text.size())), 1) << c.file;
        EXPECT_EQ(rules.GetStateCount(), c.states) << c.file;
        EXPECT_EQ(rules.GetRuleCount(), c.rules) << c.file;
    }
}

// One file of the demo pack replaced at a time: how the whole load ends.
TEST_F(StatTables, LoaderCasesPerFile)
{
    std::string name35(35, 'n');
    struct Case
    {
        const char* what;
        const char* file;
        std::string text;
        int32_t result;
        const char* failedFile; // the table that ended the load
        const char* message;    // part of a logged line, or null
    };
    // Sound bank and animation names get .sbk or .prs added before they are measured, so 34
    // characters plus 4 make 38 and are refused although 34 alone would fit. The vehicle's embark
    // animation is refused at 31 + 4 = 35. An empty text takes the file away: doors and skills may
    // be missing, and the load still returns 1. The cases on references, such as Clip naming
    // NoSuchGun, show the load ending in the file that holds the missing name.
    const Case cases[] = {
        {"missing doors are skipped", "Doors.txt", "", 1, nullptr, nullptr},
        {"missing skills are skipped", "HSkills.txt", "", 1, nullptr, nullptr},
        {"weapon model name too long", "Weaps.txt", Fist() + Weapon({{2, name35}}), 0, "Weaps.txt",
         "Weaps.txt row 2: ModelName"},
        {"weapon sound bank of 34 characters with .sbk", "Weaps.txt",
         Fist() + Weapon({{68, std::string(34, 'b')}}), 0, "Weaps.txt", "SoundBankName"},
        {"weapon animation of 34 characters with .prs", "Weaps.txt",
         Fist() + Weapon({{58, std::string(34, 'a')}}), 0, "Weaps.txt", "animation"},
        {"no fist", "Weaps.txt", Grenade(), 0, "Weaps.txt", "FIST stat has not been loaded"},
        {"bad weapon class", "Weaps.txt", Fist() + Weapon({{6, "BAZOOKA"}}), 0, "Weaps.txt",
         "loadWeaponStats:Invalid weapon class for weapon M16"},
        {"grenade without fire mode", "Weaps.txt", Fist() + Weapon({{6, "GRENADE"}, {50, "0"}}), 0,
         "Weaps.txt", "loadWeaponStats:No firemode set for weapon M16"},
        {"rifle grenade launcher without launcher", "Weaps.txt",
         Fist() + Weapon({{6, "GRENADE LAUNCH/RIFLE"}}), 0, "Weaps.txt", "does not have a GRENADE_LAUNCHER"},
        {"ammunition naming a missing weapon", "Inven.txt",
         "Clip,AMMO,clip,-1,-1,-1,BELT,NoSuchGun,30,0,0.0,0,-1,0.0\n", 0, "Inven.txt",
         "loadInventoryStats: Unable to find weapon for ammo item Clip"},
        {"bad item type", "Inven.txt", "Thing,GADGET,thing,-1,-1,-1,BELT,-1,1,0,0.0,0,-1,0.0\n", 0,
         "Inven.txt", "Invalid item type for record Thing"},
        {"propulsion name too long", "Props.txt", name35 + ",Wheels,bank,0\n", 0, "Props.txt",
         "Props.txt row 1: PropulsionName"},
        {"bad propulsion type", "Props.txt", "Legs,Hover,bank,0\n", 0, "Props.txt",
         "loadPropulsionStats: Invalid Prop type for Legs"},
        {"base vehicle naming no propulsion", "VStat.txt",
         "Cart,10,0,0,0,0,1.0,0,1.0,0,0,2,Hover,0,100,0,0,0,0,0,0,0,0,0,0,0,1,1,1,1,1,1,1\n", 0, "VStat.txt",
         "loadBaseVehicleStats: Invalid propulsion name Hover"},
        {"blank line in soldiers", "Units.txt",
         "SAS_Rifleman,SOLDIER,m,-1,-1,Soldier_Base,-1,-1,-1,1,Rookie,-1,RIFLEMAN,-1,4\n\n", 0, "Units.txt",
         "Units.txt row 2: blank line"},
        {"soldier with unknown base", "Units.txt",
         "Odd,SOLDIER,m,-1,-1,No_Base,-1,-1,-1,1,Rookie,-1,RIFLEMAN,-1,4\n", 0, "Units.txt",
         "loadHumanStats: Invalid base stat No_Base for Human Odd"},
        {"soldier model name too long", "Units.txt",
         "Odd,SOLDIER," + name35 + ",-1,-1,Soldier_Base,-1,-1,-1,1,Rookie,-1,RIFLEMAN,-1,4\n", 0, "Units.txt",
         "Units.txt row 1: ModelName"},
        {"skin file of one line", "CSkins_US_H.txt", "P,F,Q,John,Smith,0", 0, "CSkins_US_H.txt",
         "CSkins_US_H.txt row 2: the file ends before this row"},
        {"skin file of one line and its newline", "CSkins_US_H.txt", "P,F,Q,John,Smith,0\n", 0,
         "CSkins_US_H.txt", "CSkins_US_H.txt row 2: blank line"},
        {"ninth connector object", "ConnObjs.txt", "OPFOR_ROW,X,Obj,OPFOR,0\n" + NinthConnector(), 0,
         "ConnObjs.txt", "loadConnectorObjectsStats: Not enough space allocated for Connectors"},
        {"vehicle with unknown base", "Vehicle.txt",
         "Cart cart -1 -1 NoBase 1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 "
         "-1 -1 "
         "-1 -1 -1 -1 -1 -1 0 0 0 0 0 0 0 0 -1 -1 -1 0 0 1.0\n",
         0, "Vehicle.txt", "loadVehicleStats: Invalid base stat NoBase for Vehicle Cart"},
        {"vehicle embark animation of 31 characters", "Vehicle.txt",
         "Cart cart -1 -1 Jeep_Base 1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 " +
             std::string(31, 'e') +
             " -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 0 0 0 0 0 0 0 -1 -1 -1 0 0 1.0\n",
         0, "Vehicle.txt", "Vehicle.txt row 1: embarkAnimName"},
        {"object stat name too long", "featStat.txt", name35 + ",1,0,-1,0\n", 0, "featStat.txt",
         "featStat.txt row 1: StatName"},
        {"feature of a missing object stat", "Feats.txt", "Box,box,-1,-1,No_Stat,CRATE,0,-1,0\n", 0,
         "Feats.txt", "Invalid Object Stat No_Stat for Feature Box"},
        {"feature of an unknown type", "Feats.txt", "Box,box,-1,-1,Crate_Stat,SOFA,0,-1,0\n", 0, "Feats.txt",
         "Unknown Feature Type"},
        {"structure of a missing object stat", "Structs.txt", "Hut,hut,-1,-1,No_Stat,-1,0\n", 0,
         "Structs.txt", "Invalid Object Stat No_Stat for Structure Hut"},
        {"too many items for a soldier", "UnitWpns.txt",
         "Enemy_Soldier,M16,WEAPON,1\nEnemy_Soldier,Pistol,WEAPON,1\nEnemy_Soldier,Grenade,WEAPON,1\n"
         "Enemy_Soldier,LAW,WEAPON,1\n",
         0, "UnitWpns.txt", "loadUnitItems:Trying to allocate too many Items for Human Enemy_Soldier"},
        {"item of a bad type word", "UnitWpns.txt", "Enemy_Soldier,M16,GUN,1\n", 0, "UnitWpns.txt",
         "loadUnitItems:Invalid unit type"},
        {"item given to a vehicle", "VehWpns.txt", "Jeep,MediKit,MEDI KIT,1\n", 0, "VehWpns.txt",
         "loadUnitItems:Trying to assign non-weapon to vehicle Jeep"},
        {"skill of an unknown soldier", "HSkills.txt", "Nobody,SNIPER,2\n", 0, "HSkills.txt",
         "loadHumanSkills:Invalid Human Stat Nobody"},
        {"unknown skill", "HSkills.txt", "SAS_Sniper,JUGGLING,2\n", 0, "HSkills.txt",
         "loadHumanSkills:Invalid Skill JUGGLING"},
        {"SAS as an alternative", "AlternativeVehicles.txt", "Jeep,Jeep_Desert,SAS,0\n", 0,
         "AlternativeVehicles.txt", "loadAlternativeVehs:Shouldn't be setting SAS as an alternative"},
        {"alternative with other connectors", "AlternativeVehicles.txt", "Jeep,Tank,RUSSIAN,0\n", 0,
         "AlternativeVehicles.txt", "must match"},
        {"unknown experience level", "ExMods.txt", "Legend,100,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n", 0,
         "ExMods.txt", "loadExperienceModifiers:Invalid Experience Level Legend"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const char* failed = nullptr;
        EXPECT_EQ(LoadStatTableTexts(Pack({{c.file, c.text}}), &failed), c.result);
        if (c.failedFile)
        {
            EXPECT_STREQ(failed ? failed : "", c.failedFile);
        }
        if (c.message)
        {
            EXPECT_TRUE(log.Contains(c.message))
                << (log.Lines().empty() ? "(no message)" : log.Lines().back());
        }
        // The tables are global, so they are emptied before the next case. After the last case
        // TearDown calls this again, so it has to bear a second call in a row, and a load has to
        // work after it without a new statsInit.
        statsShutDown();
    }
}

TEST_F(StatTables, WeaponRowRules)
{
    LogCapture log;
    // One text with a row for each rule: Burst adds column 51 to the single fire it has from the
    // rifle, Charge is a timed weapon with no time set, BigMag and HugeMag have 12000 and 70000
    // rounds, and Quiet has an audio radius of 0.
    std::string text = Fist() + Grenade() + Weapon({{1, "Burst"}, {51, "1"}}) +
                       Weapon({{1, "Charge"}, {6, "C4 CHARGE"}, {50, "0"}, {53, "1"}, {57, "0"}}) +
                       Weapon({{1, "Scope"}, {6, "SNIPER RIFLE"}, {64, "20"}, {66, "30"}}) +
                       Weapon({{1, "BigMag"}, {16, "12000"}}) + Weapon({{1, "HugeMag"}, {16, "70000"}}) +
                       Weapon({{1, "Quiet"}, {78, "0"}}) + Weapon({{1, "Launcher"}, {6, "GRENADE LAUNCHER"}});
    ASSERT_EQ(Load(loadWeaponStats, text), 1);
    EXPECT_EQ(g_pFistStats->audioRadius, 0.0f);
    EXPECT_EQ(g_pGrenadeStats->fireModes, FIREMODE_16);
    // Column 24 is in metres: 10 becomes 1000 centimetres a second, and 1,000,000 / (1.7071 x 981)
    // is about 597. The tolerance of 1 allows for rounding in the constants.
    EXPECT_NEAR(grenadeThrowRange, 1000.0f * 1000.0f / (1.7071f * 981.0f), 1.0f);
    EXPECT_EQ(findWeaponStats("Burst")->fireModes, FIREMODE_SINGLE | FIREMODE_BURST | FIREMODE_4);
    // Column 53 makes the charge a timed weapon and column 57 gives it no time, so the loader puts
    // in 10 seconds and logs it instead of refusing the row.
    EXPECT_EQ(findWeaponStats("Charge")->timerMs, 10000);
    EXPECT_TRUE(log.Contains("loadWeaponStats:Timer value not set for Timed weapon Charge"));
    EXPECT_EQ(findWeaponStats("Scope")->fieldOfView, 70);
    EXPECT_EQ(findWeaponStats("Scope")->minFOV, 1);
    EXPECT_EQ(findWeaponStats("BigMag")->roundsPerPack, 12000);
    EXPECT_TRUE(log.Contains("RoundsPerMag > 9999 - interface problems - BigMag"));
    // The round count is kept in 16 bits: 70000 - 65536 = 4464. The test for more than 9999 sees
    // the number after it was cut, so HugeMag brings no message where BigMag's 12000 does.
    EXPECT_EQ(findWeaponStats("HugeMag")->roundsPerPack, 4464);
    EXPECT_FALSE(log.Contains("HugeMag"));
    EXPECT_EQ(findWeaponStats("Quiet")->audioRadius, 1.0f);
    EXPECT_EQ(g_pGrenadeLauncherStats->fireModes & FIREMODE_GRENADE, FIREMODE_GRENADE);
    // Seconds in the table, milliseconds in the record: the rifle's 0.1 becomes 100.
    EXPECT_FLOAT_EQ(findWeaponStats("Burst")->repeatTimeMs, 100.0f);
    EXPECT_STREQ(findWeaponStats("Burst")->SoundBankName, "m16.sbk");
    EXPECT_STREQ(findWeaponStats("Burst")->animName0, "m16_fire.prs");
    EXPECT_STREQ(findWeaponStats("Scope")->shadowName, "Sniper_Shadow");
    EXPECT_EQ(findWeaponStats("Burst")->connectorKey, HashName("HAND_R"));
    EXPECT_EQ(isExplosiveWeaponClass(g_pGrenadeStats), 1);
    EXPECT_EQ(weaponClassCategory(findWeaponStats("Burst")), 1);
    EXPECT_EQ(isDirectFireWeapon(findWeaponStats("Burst")), 1);
    EXPECT_EQ(forbidsRunning(findWeaponStats("Burst")), 0);
}

TEST_F(StatTables, ShortRowsAndLastLinesFollowTheRowRules)
{
    // The fifth and sixth numbers of a short row are the row before's.
    ASSERT_EQ(Load(loadBaseHumanStats, "Full,100,1,2,3,4,90,5.0,6,1,2,3,4,7,50,80,9,1.5\nShort,60,8,9,10\n"),
              1);
    ASSERT_EQ(g_NumBaseHumanStats, 2u);
    // Short has five columns, so its sixth and seventh are the 4 and the 90 still held from Full,
    // and the later ones are carried over too. Carried numbers are converted like read ones: 5.0
    // becomes 500, and 1.5 seconds becomes 1500 milliseconds.
    const BaseHumanStats& s = g_BaseHumanStats[1];
    EXPECT_EQ(s.maxHealth, 60);
    EXPECT_EQ(s.column5, 10);
    EXPECT_EQ(s.column6, 4);
    EXPECT_EQ(s.viewAngle, 90);
    EXPECT_FLOAT_EQ(s.visualRange, 500.0f);
    EXPECT_EQ(s.sightDelayMs, 1500);
    // Three rows, the last without its newline: two records.
    ASSERT_EQ(Load(loadFirstNames, "Al,0\nBo,0\nCy,0"), 1);
    EXPECT_EQ(g_NumFirstNames, 2u);
    // A short target row leaves the state and time 0, not the row before's.
    ASSERT_EQ(Load(loadTargetStats, "T1,t,-1,0,0,0,0,0,0,2,500,0,0,0\nT2,t,-1,1,2\n"), 1);
    // T2 stops after its fifth column, while T1 has 2 and 500 in columns 10 and 11. The zeros show
    // that this table does not take over carried numbers as the soldier table above does; T1 keeps
    // its own 500.
    EXPECT_EQ(g_TargetStats[1].initialState, 0);
    EXPECT_EQ(g_TargetStats[1].moveTimeMs, 0);
    EXPECT_EQ(g_TargetStats[0].moveTimeMs, 500);
    // Door pivots are in centimetres.
    ASSERT_EQ(Load(loadDoorStats, "D,d,-1,-1,creak,0,0,0,0,90,0,2,1000,0.5,0,0\n"), 1);
    EXPECT_FLOAT_EQ(g_DoorStats[0].pivotOffset[0], 50.0f);
    EXPECT_STREQ(g_DoorStats[0].SoundBankName, "creak.sbk");
}

TEST_F(StatTables, VehicleRowsAreNeverSkipped)
{
    // The scanner passes the line end after the last column; every row still loads.
    ASSERT_EQ(Load(loadPropulsionStats, "W,Wheels,b,0\n"), 1);
    ASSERT_EQ(Load(loadBaseVehicleStats,
                   "Car,10,0,0,0,0,1.0,0,1.0,0,0,12,W,0,100,0,0,0,0,0,0,0,0,0,0,0,1,1,1,1,1,"
                   "1,7\n"),
              1);
    // The row asks for a crew of 12 and for 7 gears; the loader holds both to their limits, 8 and
    // 5, and still accepts the row.
    EXPECT_EQ(g_BaseVehicleStats[0].crewSize, 8);
    EXPECT_EQ(g_BaseVehicleStats[0].gearCount, 5);
    // Vehicle rows are split at white space, unlike the comma-separated tables, so this tail
    // begins with a blank and follows directly on the base name and the 1.
    std::string row =
        " -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 "
        "-1 0 0 0 0 0 0 0 0 -1 -1 -1 0 0 1.0\n";
    std::string text;
    for (const char* name : {"A", "B", "C", "D"})
        text += std::string(name) + " model -1 -1 Car 1" + row;
    ASSERT_EQ(Load(loadVehicleStats, text), 1);
    ASSERT_EQ(g_NumVehicleStats, 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(g_VehicleStats[i].name), std::string(1, char('A' + i)));
    // A comma after a token stays in the name: tokens end only at white space.
    statsShutDown();
    // The shutdown took the propulsion and base records with it, so both are loaded again before
    // the vehicle row that names Car.
    ASSERT_EQ(Load(loadPropulsionStats, "W,Wheels,b,0\n"), 1);
    ASSERT_EQ(Load(loadBaseVehicleStats,
                   "Car,10,0,0,0,0,1.0,0,1.0,0,0,2,W,0,100,0,0,0,0,0,0,0,0,0,0,0,1,1,1,1,1,1,"
                   "2\n"),
              1);
    ASSERT_EQ(Load(loadVehicleStats, "A, model -1 -1 Car 1" + row), 1);
    EXPECT_STREQ(g_VehicleStats[0].name, "A,");
}

TEST_F(StatTables, AlternativeVehicleNeedsMatchingSeats)
{
    LogCapture log;
    std::vector<std::string> texts = Pack({{"AlternativeVehicles.txt", "Jeep,Jeep_Desert,RUSSIAN,0\n"}});
    ASSERT_EQ(LoadStatTableTexts(texts), 1);
    // RUSSIAN fills place 1 and leaves place 0 empty, where the demo pack's own file puts
    // Jeep_Desert: the place depends on the side named in the row. The pair is accepted because
    // the seat connectors agree; Jeep with Tank is refused in LoaderCasesPerFile.
    EXPECT_EQ(findVehicleStats("Jeep")->alternatives[1], findVehicleStats("Jeep_Desert"));
    EXPECT_EQ(findVehicleStats("Jeep")->alternatives[0], nullptr);
}

TEST_F(StatTables, LookUpsByNameAndType)
{
    ASSERT_EQ(LoadStatTableTexts(Pack()), 1);
    EXPECT_EQ(findStatRecord("SAS_Sniper", STAT_HUMAN), findHumanStats("SAS_Sniper"));
    EXPECT_EQ(findStatRecord("Tank", STAT_MACHINE), findVehicleStats("Tank"));
    EXPECT_EQ(findStatRecord("Hut", STAT_BUILDING), findStructureStats("Hut"));
    EXPECT_EQ(findStatRecord("Crate", STAT_FEATURE), findFeatureStats("Crate"));
    EXPECT_EQ(findStatRecord("Pistol", STAT_WEAPON), findWeaponStats("Pistol"));
    EXPECT_EQ(findStatRecord("Door_Wood", STAT_DOOR), findDoorStats("Door_Wood"));
    EXPECT_EQ(findStatRecord("Target_Popup", STAT_TARGET), findTargetStats("Target_Popup"));
    // The type picks the table to search: Tank exists as a machine and is not found among the
    // soldiers.
    EXPECT_EQ(findStatRecord("Tank", STAT_HUMAN), nullptr);
    EXPECT_EQ(findStatRecord("pistol", STAT_WEAPON), nullptr); // letter case counts
    // Any item type searches every item: ammunition found as a phrase book.
    InventoryStats* ammo = findInventoryStats("Rifle_Ammo");
    ASSERT_NE(ammo, nullptr);
    EXPECT_EQ(ammo->statType, STAT_AMMO);
    EXPECT_EQ(findStatRecord("Rifle_Ammo", STAT_PHRASE_BOOK), ammo);
    EXPECT_EQ(findStatRecordByHash(HashName("Rifle_Ammo"), STAT_PHRASE_BOOK), ammo);
    for (int32_t type : {0, 13, 23, 28, -1})
        EXPECT_EQ(findStatRecord("Rifle_Ammo", type), nullptr) << type;
    EXPECT_EQ(findStatRecordByHash(HashName("Lever"), STAT_SWITCH), nullptr);
    EXPECT_EQ(isInventoryStatType(ammo), 1);
    EXPECT_EQ(isInventoryStatType(findWeaponStats("Pistol")), 0);
    EXPECT_NE(findBaseHumanStats("Soldier_Base"), nullptr);
    EXPECT_EQ(findBaseHumanStats("soldier_base"), nullptr);
    EXPECT_NE(findObjectStats("Crate_Stat"), nullptr);
    EXPECT_NE(findPropulsionStats("Tracks_Tank"), nullptr);

    HumanStats* rifleman = findHumanStats("SAS_Rifleman");
    EXPECT_EQ(rifleman->baseStats, findBaseHumanStats("Soldier_Base"));
    EXPECT_STREQ(rifleman->firstName->name, "John");
    EXPECT_EQ(rifleman->items[0], findWeaponStats("M16M203"));
    EXPECT_EQ(rifleman->itemCounts[2], 3);
    EXPECT_EQ(rifleman->skills & 2u, 2u);
    // Skills are kept in two ways: a bit in skills, and a level at the index of that bit. Bit
    // value 2 is index 1, so the 3 is read from skillLevels[1].
    EXPECT_EQ(rifleman->skillLevels[skillIndexFromBit(2)], 3);
    EXPECT_EQ(rifleman->classSkills, 2u | 1u | 256u); // first rifleman: the class defaults
    CharSkinStats* skin = findCharSkin(rifleman->profileKey, 0, rifleman->soldierClass);
    ASSERT_NE(skin, nullptr);
    EXPECT_STREQ(skin->faceTextureName, "Face_SAS_R1");
    EXPECT_EQ(findCharSkin(HashName("Nobody"), 0, 0), nullptr);
    // CLASS_NONE is no place in the skin tables, which have four classes a side; the look-up
    // returns null for it.
    EXPECT_EQ(findCharSkin(rifleman->profileKey, 0, CLASS_NONE), nullptr);
    // Connector objects: OPFOR and RUSSIAN rows are skipped.
    EXPECT_EQ(g_ConnectorObjects[0][0].connectorKey, HashName("Belt"));
    // The third place of side 0, class 0 is unused and has key 0, so the skipped rows took up no
    // place.
    EXPECT_EQ(g_ConnectorObjects[0][2].connectorKey, 0u);
}

// A name held by two records finds the first; a table loaded again is
// searched anew, never through what the last load left.
TEST_F(StatTables, LookUpsFindTheFirstRecordOfANameOnEveryLoad)
{
    std::vector<std::string> texts = Pack();
    const std::vector<StatTableFile>& files = StatTableFiles();
    // A second SAS_Sniper goes to the end of the soldiers, with another first name, so that the
    // record found tells which of the two was taken.
    for (size_t i = 0; i < files.size(); ++i)
        if (std::string(files[i].name) == "Units.txt")
            texts[i] +=
                "SAS_Sniper,SOLDIER,sas_soldier,Voice.sbk,sas_dead,Soldier_Base,IMAGE_WEAPON_SAW,Second,"
                "Sniper,50,Regular,-1,SNIPER,Profile_SAS_S1,4\n";
    ASSERT_EQ(LoadStatTableTexts(texts), 1);
    HumanStats* sniper = findHumanStats("SAS_Sniper");
    ASSERT_NE(sniper, nullptr);
    EXPECT_STREQ(sniper->firstName->name, "Mark");
    EXPECT_EQ(findStatRecordByHash(HashName("SAS_Sniper"), STAT_HUMAN), sniper);

    statsShutDown();
    // The new soldier table has one row, so the item and skill files are dropped: their demo rows
    // name soldiers that are no longer there, and a skill for an unknown soldier ends the load.
    ASSERT_EQ(
        LoadStatTableTexts(Pack({{"Units.txt", "Other,SOLDIER,sas_soldier,Voice.sbk,sas_dead,Soldier_Base,"
                                               "IMAGE_WEAPON_SAW,Only,One,50,Regular,-1,SNIPER,"
                                               "Profile_SAS_S1,4\n"},
                                 {"UnitWpns.txt", ""},
                                 {"HSkills.txt", ""}})),
        1);
    // This name was in the last load and is not in this one; finding it would mean that the search
    // went through left-over records.
    EXPECT_EQ(findHumanStats("SAS_Sniper"), nullptr);
    HumanStats* other = findHumanStats("Other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other, &g_HumanStats[0]);
}

// The object tables hold their names to 34 characters: a longer one is
// reported with the file, the row and the column, kept to its first 34
// characters, and the load goes on.
TEST_F(StatTables, LongObjectNamesAreReportedAndHeld)
{
    const std::string long40 = "Long_" + std::string(35, 'x');
    const std::string held = long40.substr(0, 34);
    struct Case
    {
        const char* file;
        std::string text;
        const char* column;
        // The finders return different record types, so their addresses do not convert to one
        // pointer type; each lambda wraps one and returns the common head.
        StatHead* (*find)(const char*);
    };
    const Case cases[] = {
        {"Feats.txt", long40 + ",crate01,-1,-1,Crate_Stat,CRATE,5,-1,0\n", "Feats.txt row 1: FeatureName",
         [](const char* n) -> StatHead* { return findFeatureStats(n); }},
        {"Structs.txt", long40 + ",hut01,-1,-1,Wall_Stat,-1,50\n", "Structs.txt row 1: Name",
         [](const char* n) -> StatHead* { return findStructureStats(n); }},
        {"Doors.txt", long40 + ",door01,-1,-1,door_wood,0,0,0,0,90,0,0,1000,0.5,0,0\n",
         "Doors.txt row 1: Name", [](const char* n) -> StatHead* { return findDoorStats(n); }},
        {"Targets.txt", long40 + ",target01,-1,0,0,0,-90,0,0,2,500,0,0,0\n", "Targets.txt row 1: Name",
         [](const char* n) -> StatHead* { return findTargetStats(n); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        LogCapture log;
        ASSERT_EQ(LoadStatTableTexts(Pack({{c.file, c.text}})), 1);
        EXPECT_TRUE(
            log.Contains(std::string(c.column) + " \"" + long40 + "\" has a name greater than 34 characters"))
            << (log.Lines().empty() ? "(no message)" : log.Lines().back());
        // The record is found under the shortened name, so its look-up key was taken after the
        // cut.
        StatHead* record = c.find(held.c_str());
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, held.c_str());
        statsShutDown();
    }
    // A feature's object stat name is held the same way before it is looked up.
    LogCapture log;
    // This time the load fails: the shortened name matches no object stat, and the message shows
    // the 34 characters that were looked for.
    EXPECT_EQ(LoadStatTableTexts(Pack({{"Feats.txt", "Box,box,-1,-1," + long40 + ",CRATE,0,-1,0\n"}})), 0);
    EXPECT_TRUE(log.Contains("Feats.txt row 1: StatName"));
    EXPECT_TRUE(log.Contains("Invalid Object Stat " + held + " for Feature Box"));
}

// Every record keeps the key its look-ups compare from the moment its name is
// set: a look-up hashes the asked name only, whatever the table's size.
TEST_F(StatTables, RecordsKeepTheirLookUpKeys)
{
    std::string structures;
    for (int i = 0; i < 300; ++i)
        structures += "Hut" + std::to_string(i) + ",hut01,-1,-1,Wall_Stat,-1,50\n";
    ASSERT_EQ(LoadStatTableTexts(Pack({{"Structs.txt", structures}})), 1);
    ASSERT_EQ(g_NumStructureStats, 300u);
    for (uint32_t i = 0; i < g_NumStructureStats; ++i)
        ASSERT_EQ(g_StructureStats[i].lookUpKey, HashName(g_StructureStats[i].name)) << i;
    // One generic lambda serves the record types, since each has a name and a lookUpKey. An empty
    // table counts as failed; without that, a table that did not load would pass.
    const auto keysTaken = [](const auto* table, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (table[i].lookUpKey != HashName(table[i].name))
                return false;
        return count > 0;
    };
    EXPECT_TRUE(keysTaken(g_HumanStats, g_NumHumanStats));
    EXPECT_TRUE(keysTaken(g_VehicleStats, g_NumVehicleStats));
    EXPECT_TRUE(keysTaken(g_WeaponStats, g_NumWeaponStats));
    EXPECT_TRUE(keysTaken(g_InventoryStats, g_NumInventoryStats));
    EXPECT_TRUE(keysTaken(g_FeatureStats, g_NumFeatureStats));
    EXPECT_TRUE(keysTaken(g_DoorStats, g_NumDoorStats));
    EXPECT_TRUE(keysTaken(g_TargetStats, g_NumTargetStats));
    EXPECT_EQ(findStructureStats("Hut299"), &g_StructureStats[299]);
    // The key is the one taken at load: a name changed in place afterwards is
    // not hashed again by the look-ups.
    g_StructureStats[5].name[0] = 'X';
    // Hut5 is still found although the record now reads Xut5, so code that renames a record has to
    // take its key again if the new name is to be found.
    EXPECT_EQ(findStructureStats("Hut5"), &g_StructureStats[5]);
}

TEST_F(StatTables, SoldierTables)
{
    LogCapture log;
    // A first name not in the names table loads as none; skill level 7 is kept as 0.
    std::vector<std::string> texts =
        Pack({{"Units.txt", "Rifle,SOLDIER,m,-1,-1,Soldier_Base,-1,Nobody,Smith,1,Rookie,-1,RIFLEMAN,-1,4\n"
                            "Snipe,SOLDIER,m,-1,-1,Soldier_Base,-1,John,-1,1,Green,-1,SNIPER,-1,4\n"
                            "Heavy,SOLDIER,m,-1,-1,Soldier_Base,-1,John,-1,1,Green,-1,HEAVY WEAPONS,-1,4\n"
                            "Eng,SOLDIER,m,-1,-1,Soldier_Base,-1,John,-1,1,Green,-1,COMBAT ENGINEER,-1,4\n"},
              {"UnitWpns.txt", ""},
              {"HSkills.txt", "Snipe,SNIPER,7\nSnipe,PISTOL,1\nSnipe,PISTOL,3\n"}});
    ASSERT_EQ(LoadStatTableTexts(texts), 1);
    EXPECT_EQ(findHumanStats("Rifle")->firstName, nullptr);
    EXPECT_STREQ(findHumanStats("Rifle")->surname->name, "Smith");
    HumanStats* sniper = findHumanStats("Snipe");
    // SNIPER is bit 4 and PISTOL bit 1. Level 7 is out of range, so that skill is held at level 0,
    // but its bit stays set; the second PISTOL row replaces the first one's level 1 with 3.
    EXPECT_EQ(sniper->skills, 4u | 1u);
    EXPECT_EQ(sniper->skillLevels[skillIndexFromBit(4)], 0);
    EXPECT_EQ(sniper->skillLevels[skillIndexFromBit(1)], 3);
    EXPECT_TRUE(log.Contains("loadHumanSkills:Invalid Skill level for Snipe"));
    statsShutDown();

    // Without a combat engineer the skills table refuses after its last row.
    LogCapture refused;
    const char* failed = nullptr;
    // Rifleman, sniper and heavy weapons are there, which leaves class 3, the combat engineer, as
    // the number in the message. The check comes with the skills table, so that is the file named
    // as failed.
    texts =
        Pack({{"Units.txt", "Rifle,SOLDIER,m,-1,-1,Soldier_Base,-1,-1,-1,1,Rookie,-1,RIFLEMAN,-1,4\n"
                            "Snipe,SOLDIER,m,-1,-1,Soldier_Base,-1,-1,-1,1,Green,-1,SNIPER,-1,4\n"
                            "Heavy,SOLDIER,m,-1,-1,Soldier_Base,-1,-1,-1,1,Green,-1,HEAVY WEAPONS,-1,4\n"},
              {"UnitWpns.txt", ""},
              {"HSkills.txt", "Snipe,SNIPER,2\n"}});
    EXPECT_EQ(LoadStatTableTexts(texts, &failed), 0);
    EXPECT_STREQ(failed, "HSkills.txt");
    EXPECT_TRUE(refused.Contains("loadHumanSkills:Invalid US Skin Type 3"));

    // A skin file of five rows gives two records.
    statsShutDown();
    // The lambda fixes side 1 and class 2, because the skin loader takes two numbers more than
    // Load can pass.
    ASSERT_EQ(Load([](char* t, int32_t n) { return loadCharSkinStats(t, n, 1, 2); },
                   "A,f,p,-1,-1,0\nB,f,p,-1,-1,0\nC,f,p,-1,-1,0\nD,f,p,-1,-1,0\nE,f,p,-1,-1,0\n"),
              1);
    EXPECT_EQ(g_NumCharSkinStats[1][2], 2u);
    // The second record is row B, so the records come from neighbouring rows and the rest of the
    // five is left out.
    EXPECT_EQ(g_CharSkinStats[1][2][1].key, HashName("B"));
}

TEST_F(StatTables, ExperienceLevelsAndRanks)
{
    std::string text;
    const char* levels[] = {"Rookie",     "Green",        "Trained",   "Regular",     "Veteran",
                            "Expert",     "Professional", "Guard",     "Crack",       "Elite",
                            "Specialist", "Skill One",    "Skill Two", "Skill Three", "Skill Four"};
    // In reverse order: rows may come in any order.
    for (int level = 14; level >= 0; --level)
        text += std::string(levels[level]) + "," + std::to_string(level * 100) +
                ",1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n";
    ASSERT_EQ(Load(loadExperienceModifiers, text), 1);
    struct Case
    {
        uint32_t points;
        int32_t level;
        int32_t rank;
    };
    // The thresholds are level x 100. 99 is below Green's 100 and stays at level 0; 850 lies
    // between 800 and 900, level 8. 5000 is above the highest threshold, 1400, yet points lead no
    // higher than level 9. The rank is the level plus 1, held to 9, so 850 and 5000 share it.
    for (const Case& c : {Case{99, 0, 1}, Case{100, 1, 2}, Case{850, 8, 9}, Case{5000, 9, 9}})
    {
        EXPECT_EQ(experienceLevelFromPoints(c.points), c.level) << c.points;
        EXPECT_EQ(experienceRankFromPoints(c.points), c.rank) << c.points;
    }
    // A level never named keeps zeros.
    for (ExperienceModifiers& row : g_ExperienceModifiers)
        row = {};
    // The loader writes just the rows it reads, so the table is zeroed by hand above; otherwise
    // the thresholds of the first load would still be there.
    ASSERT_EQ(Load(loadExperienceModifiers, "Trained,300,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n"), 1);
    EXPECT_EQ(g_ExperienceModifiers[1].threshold, 0.0f);
    EXPECT_EQ(g_ExperienceModifiers[2].threshold, 300.0f);
}

TEST_F(StatTables, WordTables)
{
    EXPECT_EQ(statTypeFromName("NIGHT VISION GOGGLES"), 17);
    EXPECT_EQ(statTypeFromName("weapon"), STAT_NONE);
    EXPECT_EQ(sideFromName("OPFOR"), 3);
    EXPECT_EQ(sideFromName("Martians"), 0);
    // The index is the place of the single bit: 1024 is 2 to the 10th. 3 has two bits set and so
    // no single place, which gives 255.
    EXPECT_EQ(skillIndexFromBit(1024), 10);
    EXPECT_EQ(skillIndexFromBit(3), 255);
    // The table's -1 for no class becomes 255, above the four class indexes, so a test for below 4
    // passes it over.
    EXPECT_EQ(soldierClassFromName("-1"), 255);
    EXPECT_EQ(interfaceImageFromName("IMAGE_WIRECUTTERS"), 177);
    EXPECT_EQ(interfaceImageFromName("-1"), -1);
    EXPECT_EQ(propulsionTypeFromName("Huey"), 13);
    EXPECT_EQ(weaponClassFromName("VEHICLE GRENADE LAUNCHER"), 20);
    EXPECT_EQ(experienceLevelFromName("Skill Four"), 14);
}

TEST_F(StatTables, NoBirdWithoutABirdFeature)
{
    // Object stats come first because the feature row looks up Box_Stat by name while it loads.
    ASSERT_EQ(Load(loadObjectStats, "Box_Stat,10,0,-1,0\n"), 1);
    ASSERT_EQ(Load(loadFeatureStats, "Box,box,-1,-1,Box_Stat,CRATE,0,-1,0\n"), 1);
    EXPECT_EQ(findBirdFeature(), nullptr);
    // The table's -1 is scaled to centimetres like a real radius and becomes -100, so code that
    // asks whether there is a radius has to test for below 0, not for -1.
    EXPECT_FLOAT_EQ(g_ObjectStats[0].explosionRadius, -100.0f);
}

// The use key's defusing runs as the defusing action the soldier's movement
// steps watch (113), and its end leads out of it: a start into the charge
// placing pose (30) was never asked whether the work was done.
TEST_F(StatTables, TheDefuseRulesLeadIntoAndOutOfTheDefusingAction)
{
    constexpr int32_t STANCE = 2, KNEEL_LOOP = 12, DEFUSE_NUKE = 113;
    constexpr int32_t RULE_DEFUSE_START = 93, RULE_DEFUSE_END = 94;
    std::string text = ReadWholeFile(DataTreeDir() + "/MovementStateRules.txt");
    CRuleSet rules(nullptr);
    ASSERT_EQ(rules.Parse("MovementStateRules.txt", text.c_str(), uint32_t(text.size())), 1);
    struct Case
    {
        int32_t rule, from, to;
    };
    // GetEntry gives the state that a rule leads to from a given state. The start rule leads from
    // 2 and from 12 into 113, the end rule from 113 back to 2.
    for (const Case& c :
         {Case{RULE_DEFUSE_START, STANCE, DEFUSE_NUKE}, Case{RULE_DEFUSE_START, KNEEL_LOOP, DEFUSE_NUKE},
          Case{RULE_DEFUSE_END, DEFUSE_NUKE, STANCE}})
        EXPECT_EQ(rules.GetEntry(c.rule, c.from), c.to) << "rule " << c.rule << " from " << c.from;
}
