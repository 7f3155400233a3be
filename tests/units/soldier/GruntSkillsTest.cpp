// The soldier's item-dependent skills and skill factors, the cheat level
// bonus, silent-kill credit, the squad display comparisons and profile names.

#include "units/GruntTestWorld.h"
#include "units/SquadDisplay.h"
#include "units/weapons/HLOWeapon.h"

namespace
{
class GruntSkillsWorld : public GruntWorld
{
protected:
    // The experience table and the unit options are globals. Both are saved before a test changes
    // them.
    void SetUp() override
    {
        GruntWorld::SetUp();
        savedRows = g_pGruntExperienceRows;
        savedOptions = g_UnitOptions;
        // Row r's modifier k is 100 r + k, its threshold 1000 r.
        for (int32_t r = 0; r < EXPERIENCE_LEVELS; ++r)
        {
            rows[r].threshold = 1000.0f * float(r);
            // The numbers name their own place, so a wrong result shows which row and modifier
            // were read: 608 is row 6, modifier 8.
            for (int32_t k = 0; k < EXPERIENCE_MODIFIERS; ++k)
                rows[r].modifiers[k] = float(100 * r + k);
        }
        // The global now points into this fixture, so it must be put back before the fixture is
        // destroyed.
        g_pGruntExperienceRows = rows;
    }
    // Undone here for every test, including one that a failed ASSERT has ended early.
    void TearDown() override
    {
        g_UnitOptions = savedOptions;
        g_pGruntExperienceRows = savedRows;
        GruntWorld::TearDown();
    }
    // Gives the record behind the item made for the class, or null if no item was made. The record
    // stays const for the caller.
    const WeaponStats* Record(const char* stat, int32_t weaponClass)
    {
        CHLOItem* item = WeaponOfClass(stat, weaponClass);
        return item ? static_cast<const WeaponStats*>(item->stat) : nullptr;
    }
    ExperienceModifiers rows[EXPERIENCE_LEVELS]{};
    const ExperienceModifiers* savedRows = nullptr;
    UnitGameOptions savedOptions{};
};

// Static so that the notice link's lambda, which captures nothing, can add to it.
std::vector<std::string>& Notices()
{
    static std::vector<std::string> notices;
    return notices;
}
} // namespace

TEST_F(GruntSkillsWorld, EachItemIsCoveredByItsSkillWhenHeHasIt)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    const struct
    {
        const char* stat;
        int32_t statType;
        // The bit expected from the skill mask, with 0 for an item that no skill covers.
        uint32_t skill;
    } cases[] = {
        {"M16", STAT_WEAPON, 2},
        {"M16M203", STAT_WEAPON, 2},
        {"Sniper_Rifle", STAT_WEAPON, 4},
        {"Pistol", STAT_WEAPON, 1},
        {"SAW", STAT_WEAPON, 8},
        {"LAW", STAT_WEAPON, 16},
        {"Grenade", STAT_WEAPON, 16},
        {"C4", STAT_WEAPON, 256},
        {"M203", STAT_WEAPON, 0},
        {"Fist", STAT_WEAPON, 0},
        {"MediKit", STAT_MEDI_KIT, 64},
        {"Radio", STAT_RADIO, 1024},
        {"Binoculars", STAT_BINOCULARS, 0},
    };
    for (const auto& c : cases)
    {
        CHLOItem* item = Item(c.stat, c.statType);
        ASSERT_NE(item, nullptr) << c.stat;
        // 0x7ff sets eleven bits, 1 to 1024, so he has every skill the table names.
        soldier->skills = 0x7ff;
        EXPECT_EQ(soldier->GetSkillForItem(item), c.skill) << c.stat;
        // Takes away just the covering bit: for the sniper rifle 0x7ff becomes 0x7fb. All other
        // skills remain, and none of them may stand in for it.
        soldier->skills = 0x7ff & ~c.skill;
        EXPECT_EQ(soldier->GetSkillForItem(item), 0u) << c.stat;
    }
    EXPECT_EQ(soldier->GetSkillForItem(nullptr), 0u);
}

TEST_F(GruntSkillsWorld, ASkilledHandReadsTheExperienceRowsAboveHisLevel)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    soldier->expLevel = 3;
    soldier->skills = 2;
    // Index 1 belongs to skill bit 2, since 1 << 1 is 2.
    soldier->skillLevels[1] = 2;
    soldier->heldItem = nullptr;
    EXPECT_FLOAT_EQ(soldier->GetSkillFactor(9, 1.0f), 308.0f); // row 3, modifier 8
    soldier->heldItem = Item("M16", STAT_WEAPON);
    EXPECT_FLOAT_EQ(soldier->GetSkillFactor(9, 1.0f), 608.0f); // row 3 + level 2 + 1
    // This factor stays on row 3 although the skilled weapon is still in his hand, and the base
    // multiplies it: 2 times 302 is 604.
    EXPECT_FLOAT_EQ(soldier->GetSkillFactor(3, 2.0f), 2.0f * 302.0f);
    // A skilled soldier of level 9 reads row 14.
    soldier->expLevel = 9;
    // 9 + 4 + 1 makes row 14, and factor 5 reads modifier 4 there, hence 1404.
    soldier->skillLevels[1] = 4;
    EXPECT_FLOAT_EQ(soldier->GetSkillFactor(5, 1.0f), 1404.0f);
    // For factor 17 the base comes back unchanged, with nothing read from a row.
    EXPECT_FLOAT_EQ(soldier->GetSkillFactor(17, 5.0f), 5.0f);
}

TEST_F(GruntSkillsWorld, TheCheatBonusRaisesTheLocalSideAndTheNoviceCheatTheOthers)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(enemy, nullptr);
    soldier->expLevel = 7;
    enemy->expLevel = 5;
    // 7 + 5 would be 12, but the level stops at 9. The enemy keeps his 5.
    setCheatLevelBonus(5);
    EXPECT_EQ(soldier->GetExpLevel(), 9);
    EXPECT_EQ(enemy->GetExpLevel(), 5);
    // The enemy's level now reads 0; his stored expLevel is not touched by the test.
    setCheatOption4(1);
    EXPECT_EQ(enemy->GetExpLevel(), 0);
    setCheatOption4(0);
    setCheatLevelBonus(0);
    EXPECT_EQ(soldier->GetExpLevel(), 7);
}

TEST_F(GruntSkillsWorld, ASilentKillOfAnUnawareEnemyIsCredited)
{
    CHLOGrunt* killer = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* victim = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(killer, nullptr);
    ASSERT_NE(victim, nullptr);
    // Only the address is used, to make the killer count as under a player. There is no player
    // object behind it.
    alignas(16) static unsigned char playerStandIn[16];
    killer->player = reinterpret_cast<CLocalPlayer*>(playerStandIn);
    killer->expLevel = 2;
    g_UnitOptions.difficulty = 1;
    g_GruntRuleLinks.silentKillNotice = [](CHLOGrunt* k) { Notices().push_back(k->GetDisplayName()); };
    const int32_t points = victim->GetHumanStats()->experiencePoints;
    // With 0 points the rows that earn something could not be told from those that earn nothing.
    ASSERT_GT(points, 0);
    const WeaponStats* knife = Record("Pistol", WEAPON_COMBAT_KNIFE);
    ASSERT_NE(knife, nullptr);
    // Record returns a const pointer, so the change goes through the list that owns the copies. It
    // has to come before the next Record call, which adds another record at the back.
    records.back()->noiseRadius = 50.0f; // a knife is quiet
    const WeaponStats* rifle = Record("M16", WEAPON_ASSAULT_RIFLE);
    const WeaponStats* grenade = Record("Grenade", WEAPON_GRENADE);
    const struct
    {
        const char* what;
        const WeaponStats* weapon;
        int32_t silent;
        int32_t alertness;
        // The victim's state scales the award: with a record worth 10 points, a relaxed victim
        // brings 20 and a sleeping one 30.
        int32_t earned;
    } cases[] = {
        {"a knife kill of an alarmed enemy", knife, 0, ALERTNESS_ALARMED, points},
        {"a rifle kill of an alarmed enemy", rifle, 0, ALERTNESS_ALARMED, 0},
        {"a grenade kill without the silent flag", grenade, 0, ALERTNESS_WARY, 0},
        {"a grenade kill with it", grenade, 1, ALERTNESS_WARY, points},
        {"a sleeping victim", knife, 0, ALERTNESS_SLEEPING, 3 * points},
        {"a relaxed victim", knife, 0, ALERTNESS_RELAXED, 2 * points},
        {"neither weapon nor silent flag", nullptr, 0, ALERTNESS_WARY, 0},
    };
    for (const auto& c : cases)
    {
        victim->health = 0.0f;
        victim->alertness = c.alertness;
        // The points add up from row to row, so each row is judged by its difference.
        const int32_t before = killer->expPoints;
        killer->CreditSilentKill(victim, c.weapon, c.silent);
        EXPECT_EQ(killer->expPoints - before, c.earned) << c.what;
    }
    // Only dead victims, only killers under a player, never in a cut-scene.
    Notices().clear();
    victim->alertness = ALERTNESS_WARY;
    // Each of the three calls breaks one condition: a living victim, then a running cut-scene,
    // then a killer without a player. What the step before changed is put back first.
    victim->health = 10.0f;
    killer->CreditSilentKill(victim, knife, 0);
    victim->health = 0.0f;
    g_GruntRuleLinks.cutSceneRunning = [] { return 1; };
    killer->CreditSilentKill(victim, knife, 0);
    g_GruntRuleLinks.cutSceneRunning = [] { return 0; };
    killer->player = nullptr;
    killer->CreditSilentKill(victim, knife, 0);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(GruntSkillsWorld, SquadDisplayComparisonsAskTheRecordOfTheMissionStart)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    CHLOGrunt* enemy = Place("Enemy_Soldier", 1, 3);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(enemy, nullptr);
    soldier->id = 401;
    enemy->id = 501;
    // The record is global, so whatever was recorded earlier has to go before the empty case can
    // be checked.
    resetSquadDisplay();
    // Nothing recorded: nothing differs.
    EXPECT_EQ(soldier->GetRankAboveClassDefault(), 0);
    EXPECT_EQ(soldier->SkillDiffersFromClassDefault(0), 0);
    // Recorded at mission start, then earned during it.
    soldier->listPriority = 3;
    soldier->awards = 0x5;
    soldier->expLevel = 2;
    std::fill(std::begin(soldier->skillLevels), std::end(soldier->skillLevels), uint8_t(1));
    // The casts give both pointers one type, which the braced list needs in order to be looped
    // over.
    for (CHLO* unit : {static_cast<CHLO*>(soldier), static_cast<CHLO*>(enemy)})
    {
        recordSquadRank(unit);
        recordSquadExperience(unit);
        recordSquadSkillBits(unit);
        recordSquadSkills(unit);
    }
    EXPECT_EQ(soldier->GetRankAboveClassDefault(), 0);
    EXPECT_EQ(soldier->ExpLevelDiffersFromClassDefault(), 0);
    // From here on he differs from what was recorded: the priority goes from 3 to 4, giving a rank
    // difference of 1.
    soldier->listPriority = 4;
    soldier->awards = 0x7;
    soldier->expLevel = 3;
    soldier->skillLevels[3] = 2;
    EXPECT_EQ(soldier->GetRankAboveClassDefault(), 1);
    // Awards went from 0x5 to 0x7, so the only new bit is 0x2.
    EXPECT_EQ(soldier->GetExtraSkills(), 0x2u);
    EXPECT_EQ(soldier->ExpLevelDiffersFromClassDefault(), 1);
    // Entry 3 went from 1 to 2, while entry 4 still has the recorded 1.
    EXPECT_EQ(soldier->SkillDiffersFromClassDefault(3), 1);
    EXPECT_EQ(soldier->SkillDiffersFromClassDefault(4), 0);
    EXPECT_EQ(soldier->SkillDiffersFromClassDefault(11), 0); // level 0 against level 0
    // Another side's soldier compares with nothing.
    enemy->listPriority = 9;
    EXPECT_EQ(enemy->GetRankAboveClassDefault(), 0);
    // Leaves no record behind for the tests that follow.
    resetSquadDisplay();
}

TEST_F(GruntSkillsWorld, AProfileNamesTheSoldierInPlaceOfHisStatRecord)
{
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    ASSERT_NE(soldier, nullptr);
    const HumanStats* human = soldier->GetHumanStats();
    ASSERT_NE(human, nullptr);
    // A stat record may come without a surname; an empty string is then expected as the display
    // name.
    const std::string statSurname = human->surname ? human->surname->name : "";
    EXPECT_EQ(soldier->GetDisplayName(), statSurname);
    // The profile only points to these two locals, so they have to live for as long as the soldier
    // uses it.
    NameRecord first{"Ada", 1}, last{"Moran", 2};
    CharSkinStats profile{};
    profile.firstName = &first;
    profile.surname = &last;
    soldier->SetProfile(&profile);
    EXPECT_EQ(soldier->profileId, 0xffff);
    EXPECT_STREQ(soldier->GetDisplayName(), "Moran");
    EXPECT_STREQ(soldier->GetFirstName(), "Ada");
    // Taking the profile off brings the stat record's name back, and it also lets go of the locals
    // before they run out of scope.
    soldier->SetProfile(nullptr);
    // Without a profile the id is the interface image of his stat record, cut to 16 bits.
    EXPECT_EQ(soldier->profileId, uint16_t(human->interfaceImage));
    EXPECT_EQ(soldier->GetDisplayName(), statSurname);
}
