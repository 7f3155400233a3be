// The squad that carries over from mission to mission: the results a
// completed mission collects (awards, a promotion, experience, the records
// of each squad soldier) and the records each soldier takes back when the
// next mission's level starts.

#include "game/mission/Mission.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/GameServices.h"
#include "game/LocalSide.h"
#include "game/stats/StatTables.h"
#include "records/StatRecords.h"
#include "units/SquadDisplay.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"

#include <cstring>

namespace
{
constexpr int32_t SOLDIER = 1;
constexpr int32_t SCREEN_SOLDIER_REVIEW = 21;
// A soldier whose instance carries this flag is kept out of the squad's
// records (a soldier shown, not played).
constexpr uint32_t INSTANCE_NOT_IN_SQUAD = 0x20000;
constexpr int32_t TOP_RANK = 11;

uint32_t Now()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0;
}

// Character types SOLDIER, POW and MISSILE EXPERT make up the squad.
bool IsSquadSoldier(const CHLOGrunt& soldier)
{
    const HumanStats* human = soldier.GetHumanStats();
    if (!human)
        return false;
    const int32_t type = human->characterType;
    return type == CHARACTER_SOLDIER || type == CHARACTER_POW || type == CHARACTER_MISSILE_EXPERT;
}

bool KeptOutOfSquad(const CHLOGrunt& soldier)
{
    return soldier.instance && (soldier.instance->m_Flags & INSTANCE_NOT_IN_SQUAD);
}

// Calls f for the active soldiers of the local side until f returns false, and does nothing when
// there is no side. The next link is read after f returns, so f must not take the soldier out of
// the list.
template <class F> void ForEachActiveLocalSoldier(F f)
{
    if (!g_pHLOManager || int8_t(LocalSide) < 0)
        return;
    for (CHLO* object = g_pHLOManager->GetFirstActive(LocalSide, SOLDIER); object; object = object->next)
        if (auto* soldier = dynamic_cast<CHLOGrunt*>(object))
            if (!f(*soldier))
                return;
}

// The nine values of one inventory slot: kind, count, mode and for a weapon
// its six magazine and fire-state words.
void SnapshotSlot(const CHLOItem* item, uint32_t* slot)
{
    if (!item)
    {
        // An empty slot gets its kind alone; the other eight words keep their old contents.
        slot[0] = 0;
        return;
    }
    const StatHead* stat = static_cast<const StatHead*>(item->stat);
    slot[0] = stat && stat->name ? HashName(stat->name) : item->statNameHash;
    slot[1] = item->GetCount();
    slot[2] = item->fireMode;
    const auto* weapon = dynamic_cast<const CHLOWeapon*>(item);
    // An item that is no weapon gets six zeros. The order of the words is part of the saved game,
    // as WriteSaveRecord stores them by number.
    const uint32_t words[6] = {weapon ? weapon->altRounds : 0u,      weapon ? weapon->spentRounds : 0u,
                               weapon ? weapon->burstRemaining : 0u, weapon ? weapon->looseRounds : 0u,
                               weapon ? weapon->altSpentRounds : 0u, weapon ? weapon->altLooseRounds : 0u};
    std::memcpy(slot + 3, words, sizeof(words));
}
} // namespace

int32_t CMission::FindSquadIndex(CHLO* object) const
{
    auto* soldier = dynamic_cast<CHLOGrunt*>(object);
    if (!soldier || !IsSquadSoldier(*soldier))
        return -1;
    for (int32_t n = 0; n < SQUAD_SIZE; ++n)
        if (m_Squad[n].Occupied() && m_Squad[n].unitId == uint32_t(soldier->id))
            return n;
    return -1;
}

// The order of the stages matters: awards are judged on points without the bonus, then the
// promotion raises a rank, and only then does the second pass add the bonus and copy the soldiers,
// so the records hold the new award and rank. StoreProfileResult comes last because it reads the
// times added in that pass.
void CMission::CollectSquadResults()
{
    // The squad's soldiers carry nothing over from a level outside the
    // campaign missions.
    if (m_LevelIndex > 9)
    {
        ClearSquadRecords();
        return;
    }
    resetSquadDisplay();
    ForEachActiveLocalSoldier(
        [this](CHLOGrunt& soldier)
        {
            recordSquadSkills(&soldier);
            recordSquadSkillBits(&soldier);
            if (!IsSquadSoldier(soldier) || KeptOutOfSquad(soldier))
                return true;
            // One award at most, on the points before the bonus.
            for (int32_t n = 0; n < AWARD_COUNT; ++n)
            {
                const uint32_t bit = 1u << n;
                // A threshold of 0 switches its award off. With thresholds of 100 and 200, a
                // soldier with 250 points and no awards gets bit 1; if he already holds bit 1, he
                // gets bit 2.
                if (m_AwardThresholds[n] != 0 && soldier.expPoints >= int32_t(m_AwardThresholds[n]) &&
                    !(soldier.awards & bit))
                {
                    soldier.GrantAward(bit, 1);
                    break;
                }
            }
            return true;
        });
    if (m_PromotionEnabled)
        PromoteBestScorer();

    int32_t nextInOrder = 0;
    ForEachActiveLocalSoldier(
        [&](CHLOGrunt& soldier)
        {
            if (!IsSquadSoldier(soldier) || KeptOutOfSquad(soldier))
                return true;
            int32_t n = -1;
            // A single mission fills the records in list order whatever the ids, and a sixth
            // soldier gets none.
            if (m_SingleMission)
                n = nextInOrder < SQUAD_SIZE ? nextInOrder++ : -1;
            else
            {
                // A soldier known from an earlier mission keeps his record; a new one takes the
                // first free record, and is left out when none is free.
                n = FindSquadIndex(&soldier);
                for (int32_t i = 0; n < 0 && i < SQUAD_SIZE; ++i)
                    if (!m_Squad[i].Occupied())
                        n = i;
            }
            if (n < 0)
                return true;
            SquadMemberRecord& record = m_Squad[n];
            const bool alive = soldier.health > 0.0f;
            // The dead are recorded too, and their health lets RestoreSquadMember refuse them, but
            // they get no bonus, tallies or mission count.
            if (alive)
            {
                recordSquadExperience(&soldier);
                soldier.AddExperiencePoints(int32_t(m_BonusPoints));
                soldier.ApplyExperience(int32_t(m_ExperienceCap));
            }
            record.unitId = uint32_t(soldier.id);
            record.experience = soldier.expTotal;
            record.skinKey = soldier.profile ? soldier.profile->key : 0;
            record.rank = soldier.listPriority;
            record.awards = soldier.awards;
            record.health = soldier.health;
            for (int32_t i = 0; i < GRUNT_SKILLS; ++i)
                record.skills[i] = soldier.GetSkillLevelByIndex(i);
            // Stays -1 when the soldier holds nothing, or holds an item that is in none of his
            // slots.
            record.currentSlot = -1;
            for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
            {
                const CHLOItem* item = soldier.inventory ? soldier.inventory[slot] : nullptr;
                SnapshotSlot(item, record.inventory[slot]);
                if (item && item == soldier.heldItem)
                    record.currentSlot = slot;
            }
            if (alive)
            {
                // Tallies add up over missions: a row at 300 with a counter of 200 becomes 500.
                // Row 8 takes the game clock's time instead, which StoreProfileResult compares as
                // the squad's time.
                for (int32_t row = 0; row < 8; ++row)
                    record.tallies[row] += soldier.counters[row];
                record.tallies[8] += Now();
                ++record.missionCount;
            }
            return true;
        });
    StoreProfileResult();
}

void CMission::SnapshotSquadExperience()
{
    ForEachActiveLocalSoldier(
        [](CHLOGrunt& soldier)
        {
            soldier.SnapshotExperience();
            return true;
        });
}

// Raises one soldier at most, by one rank. The highest points win, then the kills, so 50 points
// with 4 kills beat 50 with 3; when both are equal, the later in the list wins.
void CMission::PromoteBestScorer()
{
    CHLOGrunt* best = nullptr;
    bool stopped = false;
    ForEachActiveLocalSoldier(
        [&](CHLOGrunt& soldier)
        {
            if (KeptOutOfSquad(soldier))
                return true;
            // A fallen soldier leaves the squad without a promotion.
            if (soldier.health <= 0.0f)
            {
                // One fallen soldier cancels the promotion for the whole squad, even when a best
                // was already found. Soldiers kept out of the squad are passed over first, so they
                // cannot cause this.
                stopped = true;
                return false;
            }
            // Soldiers at the top rank are passed over, so the promotion goes to the best of the
            // rest.
            if (soldier.listPriority >= TOP_RANK)
                return true;
            if (!best || soldier.expPoints > best->expPoints ||
                (soldier.expPoints == best->expPoints && soldier.kills >= best->kills))
                best = &soldier;
            return true;
        });
    if (stopped || !best || best->expPoints < int32_t(m_PromotionMinScore) || best->listPriority >= TOP_RANK)
        return;
    recordSquadRank(best);
    ++best->listPriority;
}

void CMission::RestoreSquadMember(CHLO* object)
{
    auto* soldier = dynamic_cast<CHLOGrunt*>(object);
    if (!soldier || !IsSquadSoldier(*soldier))
        return;
    // A match needs the id and a recorded health above 0, so a soldier recorded dead finds none.
    // Without a match he stays as the level made him, except on the review screen, where he is
    // switched off.
    int32_t match = -1;
    for (int32_t n = 0; n < SQUAD_SIZE && match < 0; ++n)
        if (m_Squad[n].unitId == uint32_t(soldier->id) && m_Squad[n].health > 0.0f)
            match = n;
    if (match >= 0)
    {
        ApplySquadRecord(soldier, match);
        return;
    }
    if (g_CurrentScreenId == SCREEN_SOLDIER_REVIEW)
    {
        soldier->SetActive(0);
        soldier->health = 0.0f;
    }
}

// Puts back skin, experience, rank, skills and awards; the recorded health, inventory and tallies
// are not applied here.
void CMission::ApplySquadRecord(CHLO* object, int32_t n)
{
    auto* soldier = dynamic_cast<CHLOGrunt*>(object);
    if (!soldier || n < 0 || n >= SQUAD_SIZE)
        return;
    const SquadMemberRecord& record = m_Squad[n];
    const HumanStats* human = soldier->GetHumanStats();
    // Set before the check below, so a soldier kept out of the squad still gets the recorded skin
    // but none of the rest.
    soldier->SetProfile(
        findCharSkin(record.skinKey, g_MissionWorldCalls.uniformSet(), human ? human->soldierClass : 255));
    if (KeptOutOfSquad(*soldier))
        return;
    // The record holds no level; it is worked out again from the recorded points.
    soldier->SetExpLevel(experienceLevelFromPoints(uint32_t(record.experience)));
    soldier->expTotal = record.experience;
    soldier->listPriority = int8_t(record.rank);
    for (int32_t i = 0; i < GRUNT_SKILLS; ++i)
        soldier->SetSkillLevelByIndex(i, record.skills[i]);
    soldier->awards = record.awards;
}
